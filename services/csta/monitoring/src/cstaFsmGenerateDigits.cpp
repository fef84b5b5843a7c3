// The digit-generation states 17 to 23 of both sides: the media-server
// conference is begun (17), both parties' media are moved to it by
// MEDIAINFO (18, 19), the digits are played (21), the conference is kept
// for a further request (20) or released (22); the partner follows from 23.
#include <cstring>

#include "CstaCallMedia.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaFlags.h"
#include "CstaMessageAccess.h"
#include "CstaGenDigits.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmGenerateDigits";
constexpr int32_t kGsCauseNormal = 2;
constexpr int32_t kGsReleaseCause = 16;
constexpr uceModelID_t kGsCollectDigits = 74;
constexpr uint64_t kGsIndMsSdpALeg = 0x1000000000ull;  // the incoming half call takes the MS SDP of leg 0
constexpr uint64_t kGsIndMsSdpBLeg = 0x800000000ull;   // the outgoing half call takes the MS SDP of leg 1
constexpr uint64_t kGsInd3SecureCall = 8;
constexpr size_t kGsEventMessageBase = 72;  // an event's data holds its message from offset 72
constexpr int32_t kGsRenegotiationFinished = 1;
constexpr size_t kGsInfoStageAt = 8;
constexpr size_t kGsInfoMediaTypeAt = 28;
constexpr size_t kGsInfoMediaModeAt = 32;
constexpr size_t kGsInfoSecureAt = 33;

template <typename T>
T gsAt(const uint8_t* data, size_t offset)
{
    T v{};
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

struct sGsMsAnswer
{
    int32_t type = 0;
    bool success = false;
    int32_t index = 0;
};

sGsMsAnswer gsAnswerOf(const UceCallEvent& event)
{
    const uint8_t* data = const_cast<UceCallEvent&>(event).get_data();
    return {gsAt<int32_t>(data, 0), gsAt<uint8_t>(data, CSTA_MS_RSP_SUCCESS_AT) != 0, gsAt<int32_t>(data, CSTA_MS_RSP_INDEX_AT)};
}

UceCallEvent* gsCallEvent(void* event) { return dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event)); }

uceModelID_t gsOwnModel(const sCstaaPcSpecificData& side)
{
    return side.m_localSide == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID;
}

bool gsSilentlyMonitored(const sCstaaPcSpecificData& side)
{
    return (side.m_flags2 & CSTA2_GENDGTS_SILM_MARKS) == CSTA2_GENDGTS_SILM_MARKS;
}

bool gsCollectDigitsRelay()
{
    cServicesContext* services = nullptr;
    if (!UceRWcontext || UceRWcontext->getServicesContext(services) != 0 || !services)
        return false;
    sCmnPcData common;
    services->getCmnPcData(common);
    return common.m_collectDigitsRelay != 0;
}

cSvcMsContext* gsMediaServerContext()
{
    cSvcMsContext* ms = nullptr;
    if (!UceRWcontext || UceRWcontext->getMediaServerContext(ms) != 1)
        return nullptr;
    return ms;
}

// The collect-digits service gets the played digits as the answer to its
// collect request.
void gsRelayDigits(const sCstaaPcSpecificData& side, void* distributor)
{
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(EvUCEMediaSrvrResp);
    handle->set_owner_model_id(kGsCollectDigits);
    uint8_t* data = handle->get_data();
    const int32_t type = CSTA_MS_RSP_COLLECT_DIGITS;
    const int32_t one = 1;
    std::memcpy(data, &type, sizeof type);
    data[CSTA_MS_RSP_SUCCESS_AT] = 1;
    std::memcpy(data + 40, &one, sizeof one);
    std::memset(data + 52, 0, 64);
    std::memcpy(data + 52, side.m_genDigitSeq, strnlen(side.m_genDigitSeq, sizeof side.m_genDigitSeq) % 64);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTransmittingMediaSvrResp: the collected digits could not be raised.");
}

// The MEDIAINFO the half call of the other party is about to pass on: an
// A-side answer at the outgoing half call, a B-side one at the incoming.
bool gsExpectedMediaInfo(const sCstaaPcSpecificData& side, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
        return false;
    uceModelID_t model = 0;
    eUceEventID pic = EvUCENull;
    d->getPIC(model, pic);
    return (model == 2 && side.m_currentEvent == EvUCEMediaInfoA) ||
           (model == 1 && side.m_currentEvent == EvUCEMediaInfoB);
}

int32_t gsMediaInfoAction(UceCallEvent& event)
{
    return gsAt<int32_t>(event.get_data(), offsetof(cUceMediaInfo, m_action) - kGsEventMessageBase);
}

// Digits accepted while the conference was being released, sent once the
// media renegotiation has ended.
int gsSendPendingDigits(sCstaaPcSpecificData& side, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: Sending pending digits after Media renegotiation");
    cSvcMsContext* ms = gsMediaServerContext();
    if (!ms || !ms->isInConference())
    {
        CstaEstablishMediaSvrConf(side.m_localSide, distributor);
        CstaGenDgtsSendInfo(side.m_remoteSide, true, false, distributor);
        return CSTA_GENDGTS_INIT_CONF;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: There is an active conference circuit, reuse it.");
    if (CstaProcessGenDgtsString(distributor))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: Processing Generate Digits outpulse string.");
        CstaSendPosAckResponseMsg(kGsCauseNormal);
        return CSTA_GENDGTS_TRANSMITTING;
    }
    // Nothing to play (a lone '&'): the request is finished here, as the
    // established state finishes it, instead of waiting in Transmitting for
    // an answer that never comes.
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: Outpulse string is empty.");
    CstaSendPosAckResponseMsg(kGsCauseNormal);
    CstaGenDgtsReportGenerated();
    CstaGenDgtsClearMediaSvrConf(side.m_localSide, distributor);
    return CSTA_GENDGTS_WAIT_CONF_RLS;
}
}  // namespace

int CstaGenDgtsHandleFailure(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CstaStopTimer();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsHandleFailure: GenerateDigits fails, releasing...");
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    CstaGenDgtsSendInfo(side->m_remoteSide, false, false, distributor);
    side->m_flags2 &= ~CSTA2_WAIT_SECOND_MS_RESPONSE;
    CstaPrintContextFlags();
    CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
    return CSTA_GENDGTS_WAIT_CONF_RLS;
}

int CstaInitConfMediaSvrResp(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitConfMediaSvrResp: NULL event.");
        return CSTA_NO_STATE_CHANGE;
    }
    const sGsMsAnswer answer = gsAnswerOf(*ev);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitConfMediaSvrResp: MediaSvr response in InitConf type=%d, actionSuccessful=%d.",
               answer.type, answer.success ? 1 : 0);
    CstaStopTimer();
    if (answer.index != 0)
        return CSTA_NO_STATE_CHANGE;
    if (answer.type != CSTA_MS_RSP_BEGIN_CONF || !answer.success)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitConfMediaSvrResp: Failed to connect MediaSvr conference.  MS result=%d.",
                  answer.success ? 1 : 0);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        CstaGenDgtsSendInfo(side->m_remoteSide, false, false, distributor);
        return CSTA_ESTABLISHED;
    }
    // A conference the call cannot use is given up: the request is refused
    // and the conference released, rather than the side waiting here
    // unanswered and unsupervised.
    cSvcMsContext* ms = gsMediaServerContext();
    if (!ms)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitConfMediaSvrResp: Failed to get Media Server Service Context.");
        return CstaGenDgtsHandleFailure(event, distributor);
    }
    static sMsGatewayInfo legA;
    static sMsGatewayInfo legB;
    if (ms->getLegInfo(legA, 0) != cSvcMsContext::kLegOk || ms->getLegInfo(legB, 1) != cSvcMsContext::kLegOk)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInitConfMediaSvrResp: Failed to get MediaInfo from Media Server Service Context.");
        return CstaGenDgtsHandleFailure(event, distributor);
    }
    if (!legA.m_sdpNegotiator.isSdpPresent() || !legB.m_sdpNegotiator.isSdpPresent())
    {
        CSTA_FAIL(CSTA_LVL_ERROR,
                  "CstaInitConfMediaSvrResp: No SDP present in MediaInfo from Media Server Service Context.");
        return CstaGenDgtsHandleFailure(event, distributor);
    }
    const bool secure = UceRWcontext->checkStatusIndication3(kGsInd3SecureCall) && legA.m_sdpNegotiator.isSecureCall() &&
                        legB.m_sdpNegotiator.isSecureCall();
    cServicesContext* services = nullptr;
    UceRWcontext->getServicesContext(services);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitConfMediaSvrResp: Raising MediaInfoB(Def,Req) Event to A side on ITS.");
    UceRWcontext->setStatusIndication(kGsIndMsSdpALeg);
    SvcMwcUtil::sendMediaInfoEvent2(0, services, distributor, true, ePurposeDefault, eActionRequest, false, false, 0, 0,
                                    nullptr, 0, 0, secure, nullptr);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitConfMediaSvrResp: Raising MediaInfoA(Def,Req) Event to B side on OTS.");
    UceRWcontext->setStatusIndication(kGsIndMsSdpBLeg);
    SvcMwcUtil::sendMediaInfoEvent2(1, services, distributor, true, ePurposeDefault, eActionRequest, false, false, 0, 0,
                                    nullptr, 0, 0, secure, nullptr);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInitConfMediaSvrResp: FRN4886 Dynamically Register for MediaInfo Messages");
    CstaGenDgtsRegisterMediaInfo(gsOwnModel(*side), distributor);
    return CSTA_GENDGTS_WAIT_FIRST_MEDIA_INF;
}

int CstaGenDgtsConfMSRespTimeout(void* event, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsConfMSRespTimeout: MediaServer Response Timeout, Release MediaServer.");
    return CstaGenDgtsHandleFailure(event, distributor);
}

int CstaWaitFirstMediaInfMediaInfo(void* event, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitFirstMediaInfMediaInfo: 1st MediaInfo received.");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitFirstMediaInfMediaInfo: Failed retrieving MediaInfo event");
        return CSTA_NO_STATE_CHANGE;
    }
    if (!gsExpectedMediaInfo(*side, distributor))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitFirstMediaInfMediaInfo: MediaInfo received in WaitFirstMediaInf.");
    switch (gsMediaInfoAction(*ev))
    {
    case eActionAck:
        CstaWaitMediaInfMediaSvrModCon(event, distributor);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitFirstMediaInfMediaInfo: Sent Modify Connection Media Server Request.");
        side->m_flags |= CSTA_CONSUME;
        CstaPrintContextFlags();
        return CSTA_GENDGTS_WAIT_SECOND_MEDIA_INF;
    case eActionNack:
        side->m_flags |= CSTA_CONSUME;
        CstaPrintContextFlags();
        return CstaGenDgtsHandleFailure(event, distributor);
    default: return CSTA_NO_STATE_CHANGE;
    }
}

int CstaWaitSecondMediaInfMediaInfo(void* event, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitSecondMediaInfMediaInfo: 2nd MediaInfo received.");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitSecondMediaInfMediaInfo: Failed retrieving MediaInfo event");
        return CSTA_NO_STATE_CHANGE;
    }
    if (!gsExpectedMediaInfo(*side, distributor))
        return CSTA_NO_STATE_CHANGE;
    switch (gsMediaInfoAction(*ev))
    {
    case eActionAck:
        CstaWaitMediaInfMediaSvrModCon(event, distributor);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitSecondMediaInfMediaInfo: Sent Modify Connection Media Server Request.");
        side->m_flags |= CSTA_CONSUME;
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    case eActionNack:
        side->m_flags |= CSTA_CONSUME;
        CstaPrintContextFlags();
        return CstaGenDgtsHandleFailure(event, distributor);
    default: return CSTA_NO_STATE_CHANGE;
    }
}

int CstaWaitSecondMediaInfMediaSvrResp(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitSecondMediaInfMediaSvrResp: NULL event.");
        return CSTA_NO_STATE_CHANGE;
    }
    const sGsMsAnswer answer = gsAnswerOf(*ev);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitSecondMediaInfMediaSvrResp: MediaSvr response type=%d, actionSuccessful=%d.",
               answer.type, answer.success ? 1 : 0);
    CstaStopTimer();
    if (answer.index != 0 || answer.type != CSTA_MS_RSP_MODIFY_CONNECTION || !answer.success)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitSecondMediaInfMediaSvrResp: Failed to send Modify Connection Media Server Request.");
        return CstaGenDgtsHandleFailure(event, distributor);
    }
    if (!(side->m_flags2 & CSTA2_WAIT_SECOND_MS_RESPONSE))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaWaitSecondMediaInfMediaSvrResp: Waiting for 2nd Media Server Modify Connection Response");
        side->m_flags2 |= CSTA2_WAIT_SECOND_MS_RESPONSE;
        CstaPrintContextFlags();
        return CSTA_NO_STATE_CHANGE;
    }
    side->m_flags2 &= ~CSTA2_WAIT_SECOND_MS_RESPONSE;
    CstaPrintContextFlags();
    if (CstaProcessGenDgtsString(distributor))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitSecondMediaInfMediaSvrResp: Processing GenDgts outpulse string.");
        CstaSendPosAckResponseMsg(kGsCauseNormal);
        return CSTA_GENDGTS_TRANSMITTING;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitSecondMediaInfMediaSvrResp: Failed to Process GenDgtsString.");
    return CstaGenDgtsHandleFailure(event, distributor);
}

int CstaTransmittingMediaSvrResp(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    const bool relay = gsCollectDigitsRelay();
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTransmittingMediaSvrResp: NULL event.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingMediaSvrResp: MediaSvr response received in GenDgts Transmitting.");
    CstaStopTimer();
    const sGsMsAnswer answer = gsAnswerOf(*ev);
    if (answer.type != CSTA_MS_RSP_PLAY_DTMF)
        return CSTA_NO_STATE_CHANGE;
    if (!answer.success)
    {
        if (relay || gsSilentlyMonitored(*side))
            return CSTA_ESTABLISHED;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingMediaSvrResp: Outpulsing by MediaSvr failed. Release MediaSvr.");
        CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
        return CSTA_GENDGTS_WAIT_CONF_RLS;
    }
    if (CstaProcessGenDgtsString(distributor))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingMediaSvrResp: More digits to outpulse.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingMediaSvrResp: End of outpulse string. Raise DIGITSGENERATED.");
    CstaGenDgtsReportGenerated();
    if (relay)
    {
        gsRelayDigits(*side, distributor);
        return CSTA_ESTABLISHED;
    }
    if (gsSilentlyMonitored(*side))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingMediaSvrResp: Silent Monitoring In Progress, do not release "
                                    "conference, go to Established State.");
        return CSTA_ESTABLISHED;
    }
    if (CstaGenDgtsMaintainMediaSvrConf())
    {
        CstaCreateTimer(gsOwnModel(*side), EvUCECstaTimeout, CSTA_GENDGTS_KEEP_CONF_MS);
        return CSTA_GENDGTS_CONF_CONN;
    }
    CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
    return CSTA_GENDGTS_WAIT_CONF_RLS;
}

int CstaTransmittingTimeout(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingTimeout: CSTA timeout received in GenDgts Transmitting.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransmittingTimeout: Timeout occured waiting for MediaSvr response. Clearing the "
                                "conference conection.");
    CstaGenDgtsSendInfo(side->m_remoteSide, false, false, distributor);
    CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
    CstaSendMWCInfoMsgToSM(side->m_localSide, UCE_MWCI_MEDIA_INFO_REQ);
    return CSTA_ESTABLISHED;
}

int CstaConfConnTimeout(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaConfConnTimeout: CSTA timeout received in GenDgts ConfConn.");
    CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
    return CSTA_GENDGTS_WAIT_CONF_RLS;
}

int CstaWaitConfRlsMediaSvrResp(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitConfRlsMediaSvrResp: NULL event.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitConfRlsMediaSvrResp: MediaSvr response received in GenDgts WaitConfRls.");
    if (gsAnswerOf(*ev).type == CSTA_MS_RSP_RELEASE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitConfRlsMediaSvrResp: MediaSvr ConfConn is released successfully.");
        CstaRaiseMWCIEvent(side->m_localSide, UCE_MWCI_MEDIA_INFO_REQ, distributor);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitConfRlsMediaSvrResp: Raised UCE_MWCI_MEDIA_INFO_REQ.");
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaGenDgtsCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    UceCallEvent* ev = gsCallEvent(event);
    if (!ev || !side)
        return CSTA_NO_STATE_CHANGE;
    // The current message's record when it is CSTA information, else what
    // the event holds.
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
        std::memcpy(ev->get_data(), static_cast<const void*>(&current->m_cstaInfoData), sizeof(sCstaInfoData));
    const uint8_t* data = ev->get_data();
    const int32_t type = gsAt<int32_t>(data, 0);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: CstaInfoType=%d", type);
    if (type == CSTAINFO_TYPE_MEDIA_RENEGOTIATION && gsAt<int32_t>(data, kGsInfoStageAt) == kGsRenegotiationFinished)
    {
        CstaCheckUpdateCallMedia(gsAt<uint32_t>(data, kGsInfoMediaTypeAt), gsAt<uint8_t>(data, kGsInfoMediaModeAt),
                                 gsAt<uint8_t>(data, kGsInfoSecureAt) != 0);
        if (side->m_currentState != CSTA_GENDGTS_WAIT_CONF_RLS)
            return CSTA_NO_STATE_CHANGE;
        if (side->m_genDigitSeq[0] != '\0' && side->m_request == CSTA_REQ_GENERATEDIGITS)
            return gsSendPendingDigits(*side, distributor);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: MediaInfoA received in GenDgts WaitConfRls. Media renegotiation.");
        CstaGenDgtsSendInfo(side->m_remoteSide, false, true, distributor);
        return CSTA_ESTABLISHED;
    }
    if (type == CSTAINFO_TYPE_GEN_DIGITS && gsAt<uint8_t>(data, CSTA_GENDGTS_INFO_ACTIVE_AT) != 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsCstaInfo: CstaInfo received in GenDgts Receiving.");
        CstaGenDgtsHandleRelease(event, distributor);
        return CSTA_ESTABLISHED;
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaGenDgtsHandleRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (!request || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenDgtsHandleRequest: NULL request.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = CSTA_REQ_INIT;
    if (!request->getRequest(kind))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenDgtsHandleRequest: No request.");
        kind = -1;
    }
    if (kind == CSTA_REQ_CLEARCONNECTION)
    {
        CstaGenDgtsSendInfo(side->m_remoteSide, false, false, distributor);
        CstaGenDgtsHandleRelease(event, distributor);
        CstaProcessClearConnection(event, distributor, kGsReleaseCause);
        CstaSendPosAckResponseMsg(kGsCauseNormal);
        return CSTA_RELEASING;
    }
    if (kind == CSTA_REQ_GENERATEDIGITS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsHandleRequest: GenerateDigits request received in a GenDgts state.");
        if (side->m_currentState == CSTA_GENDGTS_CONF_CONN)
        {
            CstaGenDgtsReqInitContext(request);
            if (!CstaValidGenDigitsString(side->m_genDigitSeq))
            {
                CSTA_FAIL(CSTA_LVL_WARN, "CstaGenDgtsHandleRequest: Invalid GenerateDigits string.");
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
                return CSTA_NO_STATE_CHANGE;
            }
            if (CstaProcessGenDgtsString(distributor))
            {
                CstaSendPosAckResponseMsg(kGsCauseNormal);
                return CSTA_GENDGTS_TRANSMITTING;
            }
            if (side->m_genDigitSeq[0] == '&')
            {
                CstaSendPosAckResponseMsg(kGsCauseNormal);
                CstaGenDgtsReportGenerated();
            }
            else
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
            return CSTA_GENDGTS_WAIT_CONF_RLS;
        }
        if (side->m_currentState == CSTA_GENDGTS_WAIT_CONF_RLS)
        {
            CstaGenDgtsReqInitContext(request);
            if (CstaValidGenDigitsString(side->m_genDigitSeq))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsHandleRequest: Wait for MS to send pending digit(s)");
                return CSTA_NO_STATE_CHANGE;
            }
            CSTA_FAIL(CSTA_LVL_WARN, "CstaGenDgtsHandleRequest: Invalid GenerateDigits string.");
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenDgtsHandleRequest: CSTA request invalid in this state.");
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    return CSTA_NO_STATE_CHANGE;
}

int CstaGenDgtsHandleRelease(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_RELEASING;
    if (side->m_currentState != CSTA_GENDGTS_WAIT_CONF_RLS && side->m_currentState != CSTA_GENDGTS_RECEIVING)
        CstaGenDgtsClearMediaSvrConf(side->m_localSide, distributor);
    if (side->m_localSide == 0 && side->m_currentEvent == EvUCEReleaseReqB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsHandleRelease: Release from B-side.");
        side->m_flags |= CSTA_RELEASEB;
        CstaPrintContextFlags();
    }
    return CSTA_RELEASING;
}

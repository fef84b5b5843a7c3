// The operations digit generation is built from: the side block's digits,
// the media-server requests (begin conference, modify connection, play DTMF,
// release), the information to the partner side and the DIGITSGENERATED
// report.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaGenDigits.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceServiceHost.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaGenerateDigitsFunctions";
constexpr uceModelID_t kGdMediaServer = 58;
constexpr int32_t kGdCauseNormal = 2;
constexpr size_t kGdSdpTextSize = 2560;

// The MEDIAINFO events the conference pre-processes at both half calls.
struct sGdPre
{
    uceModelID_t model;
    int32_t event;
};
constexpr sGdPre kGdMediaInfoPre[] = {{1, EvUCEMediaInfoA}, {1, EvUCEMediaInfoB}, {2, EvUCEMediaInfoB}, {2, EvUCEMediaInfoA}};

uceModelID_t gdModelOf(int32_t side) { return side == 0 ? CSTA_A_MODEL_ID : CSTA_B_MODEL_ID; }

template <typename T>
void gdPut(uint8_t* data, size_t at, T value)
{
    std::memcpy(data + at, &value, sizeof value);
}

// A new media-server request of one item.
void gdFillRequest(UceCallEvent& event, int32_t type, uceModelID_t requester, int32_t index)
{
    uint8_t* data = event.get_data();
    gdPut<int32_t>(data, CSTA_MS_REQ_COUNT_AT, 1);
    gdPut<int32_t>(data, CSTA_MS_REQ_TYPE_AT, type);
    gdPut<uint8_t>(data, CSTA_MS_REQ_FLAG_AT, 1);
    gdPut<int32_t>(data, CSTA_MS_REQ_MODEL_AT, requester);
    gdPut<uint8_t>(data, CSTA_MS_REQ_RESPONSE_AT, 1);
    gdPut<int32_t>(data, CSTA_MS_REQ_INDEX_AT, index);
}

bool gdRaiseToMediaServer(UceEventHandle<UceCallEvent>& handle, void* distributor, const char* what)
{
    handle->set_event_id(EvUCEMediaSrvrReq);
    handle->set_owner_model_id(kGdMediaServer);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: the media-server request could not be raised.", what);
        return false;
    }
    return true;
}

// Registers (or ends) the own model's pre-processing of every MEDIAINFO at
// both half calls.
void gdMediaInfoPreprocessing(uceModelID_t own, void* distributor, bool add)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    UceAbstractModel* model = nullptr;
    UceServiceHost* host = d ? d->get_feature_segment() : nullptr;
    if (!host || host->get_service_instance(own, model) != 0 || !model)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "MediaInfo pre-processing: no service instance of model %d.", own);
        return;
    }
    for (const sGdPre& p : kGdMediaInfoPre)
    {
        if (add)
            d->register_for_preprocessing(p.model, p.event, model, false);
        else
            d->deregister_for_preprocessing(p.model, p.event, model, false);
    }
}
}  // namespace

void CstaGenDgtsRegisterMediaInfo(uceModelID_t own, void* distributor)
{
    gdMediaInfoPreprocessing(own, distributor, true);
}

bool CstaGenDgtsReqInitContext(const cCstaRequest* request)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsReqInitContext: Initializing GenerateDigits data in CSTA context.");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!request || !side)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenDgtsReqInitContext: NULL request.");
        return false;
    }
    std::memset(side->m_genDigitSeq, 0, sizeof side->m_genDigitSeq);
    if (!request->getGenDigits(side->m_genDigitSeq, CSTA_MS_DTMF_BUFFER_SIZE))
        side->m_genDigitSeq[0] = '\0';
    side->m_genDigitSeq[CSTA_MS_DTMF_BUFFER_SIZE - 1] = '\0';
    side->m_genDigitSeqIndex = 0;
    side->m_genDigitPlayedIndex = 0;
    return true;
}

bool CstaValidGenDigitsString(const char* digits)
{
    if (!digits)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaValidGenDigitsString: NULL digit string.");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaValidGenDigitsString: GenDgts string=%s.", digits);
    for (size_t i = 0; digits[i] != '\0'; ++i)
    {
        const char c = digits[i];
        if ((c >= '0' && c <= '9') || c == '#' || c == '*' || c == ',')
            continue;
        if (c == '&' && digits[i + 1] == '\0')
            return true;
        if (g_pCstaSvcCtx)
            g_pCstaSvcCtx->m_genDigitSeq[0] = '\0';
        return false;
    }
    return true;
}

bool CstaGenDgtsPartialDgtStrOutpulsed()
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    const size_t length = strnlen(side->m_genDigitSeq, CSTA_MS_DTMF_BUFFER_SIZE);
    return side->m_genDigitPlayedIndex >= 0 && static_cast<size_t>(side->m_genDigitPlayedIndex) < length;
}

bool CstaProcessGenDgtsString(void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return false;
    side->m_genDigitSeq[CSTA_MS_DTMF_BUFFER_SIZE - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessGenDgtsString: digitSeq=%s, seqIndex=%d, playedIndex=%d.",
               side->m_genDigitSeq, side->m_genDigitSeqIndex, side->m_genDigitPlayedIndex);
    CstaStopTimer();
    const size_t length = strnlen(side->m_genDigitSeq, CSTA_MS_DTMF_BUFFER_SIZE);
    if (side->m_genDigitSeqIndex < 0 || static_cast<size_t>(side->m_genDigitSeqIndex) > length)
        side->m_genDigitSeqIndex = static_cast<int32_t>(length);
    side->m_genDigitPlayedIndex = side->m_genDigitSeqIndex;
    const char next = side->m_genDigitSeq[side->m_genDigitSeqIndex];
    if (next == '&')
    {
        ++side->m_genDigitPlayedIndex;
        return false;
    }
    if (next == '\0')
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessGenDgtsString: End of outpulse string reached.");
        return false;
    }
    // The whole rest of the string goes in one request (at most 32
    // characters and the NUL, so a 32-digit string is played whole).
    char buffer[CSTA_MS_DTMF_BUFFER_SIZE] = {};
    std::memcpy(buffer, side->m_genDigitSeq + side->m_genDigitSeqIndex, length - side->m_genDigitSeqIndex);
    const size_t copied = strnlen(buffer, sizeof buffer);
    if (copied > 0 && buffer[copied - 1] == '&')
        buffer[copied - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessGenDgtsString: Outpulse string=%s.", buffer);
    side->m_genDigitSeqIndex = static_cast<int32_t>(length);
    if (buffer[0] == '\0')
        return false;
    return CstaMediaSvrPlayDtmf(buffer, side->m_remoteSide, distributor);
}

bool CstaMediaSvrPlayDtmf(const char* digits, uceModelID_t leg, void* distributor)
{
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaMediaSvrPlayDtmf: Send MediaSvr request for DTMF with string=%s.", digits);
    const uceModelID_t own = leg == 0 ? CSTA_B_MODEL_ID : CSTA_A_MODEL_ID;
    UceEventHandle<UceCallEvent> handle;
    gdFillRequest(*handle.get(), CSTA_MS_REQ_PLAY_DTMF, own, 0);
    uint8_t* data = handle->get_data();
    gdPut<int32_t>(data, CSTA_MS_REQ_DATA_AT, 1);
    gdPut<int32_t>(data, CSTA_MS_DTMF_LEG_AT, leg);
    // The buffer goes with the event: the media-server model frees it.
    char* buffer = new char[CSTA_MS_DTMF_BUFFER_SIZE]();
    std::strncpy(buffer, digits ? digits : "", CSTA_MS_DTMF_BUFFER_SIZE - 1);
    gdPut<char*>(data, CSTA_MS_DTMF_DIGITS_AT, buffer);
    CstaCreateTimer(own, EvUCECstaTimeout, CSTA_GENDGTS_PLAY_WAIT_MS);
    if (gdRaiseToMediaServer(handle, distributor, "CstaMediaSvrPlayDtmf"))
        return true;
    // Never reached the media server: nothing to wait for.
    delete[] buffer;
    CstaStopTimer();
    return false;
}

bool CstaComposeMediaInfoForLeg(uceModelID_t leg, sSdpParsedData& out)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaComposeMediaInfoForLeg: Building mediaInfo for callSide=%d.", leg);
    cSdpNegotiator copy;
    if (cSdpNegotiator* sdp = UceRWcontext ? UceRWcontext->getSdpNegotiator(leg) : nullptr)
        copy = *sdp;
    static_assert(sizeof(cSdpNegotiator) >= sizeof(sSdpParsedData) + kGdSdpTextSize);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaComposeMediaInfoForLeg: %s leg, address=%s, port=%d, addresstype=%d.",
               leg == 0 ? "A" : "B", copy.getIPAddress(), copy.getMediaPort(),
               static_cast<int>(copy.getIPAddressType()));
    out = copy.getSdpNegotiatorData();
    cSdpNegotiator::displaySDPData(out);
    return true;
}

bool CstaEstablishMediaSvrConf(uceModelID_t side, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaEstablishMediaSvrConf: Generating MediaSvr request to beginConf.");
    const uceModelID_t own = gdModelOf(side);
    UceEventHandle<UceCallEvent> handle;
    gdFillRequest(*handle.get(), CSTA_MS_REQ_BEGIN_CONF, own, 0);
    uint8_t* data = handle->get_data();
    uint8_t* party0 = data + CSTA_MS_REQ_DATA_AT;
    uint8_t* party1 = party0 + CSTA_MS_CONF_PARTY_SIZE;
    uint8_t* party2 = party1 + CSTA_MS_CONF_PARTY_SIZE;
    sSdpParsedData own0{};
    sSdpParsedData other1{};
    CstaComposeMediaInfoForLeg(side, own0);
    CstaComposeMediaInfoForLeg(side == 0 ? 1 : 0, other1);
    std::memcpy(party0 + CSTA_MS_CONF_PARTY_SDP_AT, &own0, sizeof own0);
    gdPut<uint8_t>(party0, 0, 0);
    gdPut<int32_t>(party0, 4, 0);
    gdPut<int32_t>(party0, 8, 0);
    gdPut<uint8_t>(party0, 12, 0);
    std::memcpy(party1 + CSTA_MS_CONF_PARTY_SDP_AT, &other1, sizeof other1);
    gdPut<int32_t>(party1, 0, 0);
    gdPut<int32_t>(party1, 4, 0);
    gdPut<int32_t>(party1, 8, 0);
    gdPut<uint8_t>(party1, 12, 0);
    gdPut<int32_t>(party2, 0, 0);
    gdPut<int32_t>(party2, 12, -1);
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaEstablishMediaSvrConf: A-party connectionMode = %d, B-party connectionMode = %d.",
               own0.sessionMode, other1.sessionMode);
    CstaCreateTimer(own, EvUCECstaTimeout, CSTA_GENDGTS_CONF_WAIT_MS);
    if (gdRaiseToMediaServer(handle, distributor, "CstaEstablishMediaSvrConf"))
        return true;
    CstaStopTimer();
    return false;
}

bool CstaWaitMediaInfMediaSvrModCon(void* /*event*/, void* distributor)
{
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaWaitMediaInfMediaSvrConf: Generating MediaSvr request to Modify Connection.");
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return true;
    const int32_t leg = side->m_currentEvent == EvUCEMediaInfoA ? 0 : 1;
    const uceModelID_t own = gdModelOf(side->m_localSide);
    UceEventHandle<UceCallEvent> handle;
    gdFillRequest(*handle.get(), CSTA_MS_REQ_MODIFY_CONNECTION, own, 0);
    uint8_t* data = handle->get_data();
    gdPut<int32_t>(data, CSTA_MS_REQ_DATA_AT, 1);
    gdPut<uint8_t>(data, CSTA_MS_REQ_DATA_AT + 4, 0);
    gdPut<uint8_t>(data, CSTA_MS_REQ_DATA_AT + 5, 1);
    gdPut<int32_t>(data, CSTA_MS_MODIFY_LEG_AT, leg);
    sSdpParsedData sdp{};
    if (cSdpNegotiator* negotiator = UceRWcontext ? UceRWcontext->getSdpNegotiator(leg) : nullptr)
        sdp = negotiator->getSdpNegotiatorData();
    std::memcpy(data + CSTA_MS_MODIFY_SDP_AT, &sdp, sizeof sdp);
    gdPut<int32_t>(data, 220, 0);
    CstaCreateTimer(own, EvUCECstaTimeout, CSTA_GENDGTS_CONF_WAIT_MS);
    gdRaiseToMediaServer(handle, distributor, "CstaWaitMediaInfMediaSvrModCon");
    return true;
}

bool CstaReleaseMediaSvr(uceModelID_t side, void* distributor)
{
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaReleaseMediaSvr: Generating MediaSvr request for release.");
    const uceModelID_t own = gdModelOf(side);
    UceEventHandle<UceCallEvent> handle;
    gdFillRequest(*handle.get(), CSTA_MS_REQ_RELEASE, own, CSTA_MS_RELEASE_INDEX);
    gdRaiseToMediaServer(handle, distributor, "CstaReleaseMediaSvr");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaReleaseMediaSvr: FRN4886 Dynamically DeRegister for MediaInfo Messages");
    gdMediaInfoPreprocessing(own, distributor, false);
    return true;
}

bool CstaGenDgtsSendInfo(uceModelID_t destSide, bool confActive, bool secondFlag, void* distributor)
{
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaGenDgtsSendInfo: Send CSTAInfo to destSide=%d with confActive=%d.", destSide,
               confActive ? 1 : 0);
    if (!isAuxServiceAssignedtoDn(destSide, CSTA_MASTER_MODEL_ID))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsSendInfo: No CSTAInfo sent to partner. Not CSTA enabled.");
        return true;
    }
    UceEventHandle<UceCallEvent> handle;
    handle->set_event_id(EvUCECstaInfo);
    handle->set_owner_model_id(gdModelOf(destSide));
    uint8_t* data = handle->get_data();
    std::memset(data, 0, sizeof(sCstaInfoData));
    gdPut<int32_t>(data, 0, CSTAINFO_TYPE_GEN_DIGITS);
    gdPut<uint8_t>(data, CSTA_GENDGTS_INFO_ACTIVE_AT, confActive ? 1 : 0);
    gdPut<uint8_t>(data, CSTA_GENDGTS_INFO_SECOND_AT, secondFlag ? 1 : 0);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenDgtsSendInfo: the information could not be raised.");
    return true;
}

bool CstaGenDgtsMaintainMediaSvrConf()
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    bool keep = false;
    if (side && side->m_genDigitSeqIndex > 0 &&
        side->m_genDigitSeqIndex <= static_cast<int32_t>(CSTA_MS_DTMF_BUFFER_SIZE))
        keep = side->m_genDigitSeq[side->m_genDigitSeqIndex - 1] != '&';
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGenDgtsMaintainMediaSvrConf: Invalid seqIndex for GenDgts.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsMaintainMediaSvrConf: maintainConf=%d.", keep ? 1 : 0);
    return keep;
}

void CstaGenDgtsReportGenerated()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    CstaSetDeviceInfo(CSTA_ACTIVE, side->m_localSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    side->m_currentCstaCause = kGdCauseNormal;
    cCstaEvtDigitsGenerated generated(side->m_localSide);
    if (!generated.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "DIGITSGENERATED not sent.");
}

bool CstaGenDgtsClearMediaSvrConf(uceModelID_t side, void* distributor)
{
    CstaStopTimer();
    const sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    if (block && CstaGenDgtsPartialDgtStrOutpulsed() && block->m_currentState == CSTA_GENDGTS_TRANSMITTING)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGenDgtsClearMediaSvrConf: Raising DIGITSGENERATED before MS release.");
        CstaGenDgtsReportGenerated();
    }
    return CstaReleaseMediaSvr(side, distributor);
}

// The API leg's media changes in conference: while the monitored call's two
// sides meet only through the conference circuit, a hold, retrieve or new
// offer of one side is carried out on the media server and answered to that
// side on behalf of the other (states 8 and 7).
#include <cstddef>
#include <cstring>
#include <memory>

#include "SilmCallData.h"
#include "SilmMediaInterfaces.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcMsUtil.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"
#include "silmapiImpact.h"
#include "silmapiLeg.h"
#include "silmapiLegRoutines.h"
#include "silmapiReports.h"

namespace silmService
{
namespace
{
constexpr uint64_t kApiProcessedBit = 0x80;

template <class T>
T bodyValue(const uint8_t* body, size_t messageOffset)
{
    T v;
    std::memcpy(&v, body + messageOffset - sizeof(cUceBaseMsg), sizeof v);
    return v;
}
template <class T>
void bodyField(uint8_t* body, size_t messageOffset, const T& value)
{
    std::memcpy(body + messageOffset - sizeof(cUceBaseMsg), &value, sizeof value);
}

const uint8_t* bodyOf(void* event)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    if (call == nullptr) throw SilmException("No media information in the event");
    return call->get_data();
}
int32_t purposeOf(const uint8_t* body) { return bodyValue<int32_t>(body, offsetof(cUceMediaInfo, m_purpose)); }
int32_t actionOf(const uint8_t* body) { return bodyValue<int32_t>(body, offsetof(cUceMediaInfo, m_action)); }

void modifyPort(int side, int32_t mode, int32_t index, UceDistributor* distributor)
{
    cSilmModifyPortMediaServerReq request;
    request.populate(mode, true, false, side);
    request.setSvcIndex(index);
    if (SilmMediaServerInterface::raise(request, distributor) != 1)
        throw SilmMediaServerException("FAILED sending MSRequest", index);
}

// An answer raised to a side on behalf of the other: side 0's goes to the
// incoming half call as the B side's media information, side 1's to the
// outgoing one as the A side's.
void answerSide(int side, int32_t purpose, int32_t action, bool ackNeeded, UceDistributor* distributor)
{
    if (side == 0)
        SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, distributor, purpose, action, false, ackNeeded, 0, 0, 0, false);
    else
        SilmRaiseMediaInfoEvent(EvUCEMediaInfoA, 2, distributor, purpose, action, false, ackNeeded, 0, 0, 0, false);
}

int32_t serviceIndexOf(void* event, bool& success)
{
    const auto* call = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    sSvcMsResponse answer{};
    if (call != nullptr) std::memcpy(&answer, call->get_data(), sizeof answer);
    success = answer.m_resp.m_success == 1;
    return answer.m_resp.m_serviceIndex;
}

void setNoRevert() { SilmApiABCurrentContext().ab().m_flags |= SILM_API_F_NO_REVERT; }
bool noRevert() { return (SilmApiABCurrentContext().ab().m_flags & SILM_API_F_NO_REVERT) != 0; }

// The circuit is gone: the sides renegotiate between themselves unless the
// conference model asked not to revert; a pending remove-parties request is
// answered.
int circuitDeleted(UceDistributor* distributor)
{
    if (!noRevert()) {
        SilmTraceInfo("Raising Media request.");
        SilmApiABRaiseMediaRenegotiation(0, distributor);
    }
    if ((SilmApiABCurrentContext().ab().m_flags & SILM_API_F_REM_PARTIES_RESP_PENDING) != 0)
        SilmApiABSendRemPartiesResp(CSILM_SUCCESS);
    return 0;
}
}  // namespace

bool SilmApiIsDefReq(int32_t purpose, int32_t action) { return purpose == ePurposeDefault && action == eActionRequest; }
bool SilmApiIsDefAck(int32_t purpose, int32_t action) { return purpose == ePurposeDefault && action == eActionAck; }
bool SilmApiIsDefNack(int32_t purpose, int32_t action) { return purpose == ePurposeDefault && action == eActionNack; }
bool SilmApiIsHoldReq(int32_t purpose, int32_t action) { return purpose == ePurposeHold && action == eActionRequest; }
bool SilmApiIsHoldAck(int32_t purpose, int32_t action) { return purpose == ePurposeHold && action == eActionAck; }
bool SilmApiIsHoldNack(int32_t purpose, int32_t action) { return purpose == ePurposeHold && action == eActionNack; }

namespace
{
void processClcc(int side, int32_t purpose, int32_t action, UceDistributor* distributor)
{
    SilmTraceInfo("SilmApiABProcessMediaInfo_CLCC - side=%d", side);
    if (SilmApiIsDefReq(purpose, action)) {
        SilmReplaceSDPinUCEctxFromMSctx(side == 0 ? 1 : 0);
        answerSide(side, ePurposeDefault, eActionAck, false, distributor);
        SilmApiABNotifyRetrieve(side, distributor);
        SilmApiABConsume();
    } else if (SilmApiIsHoldReq(purpose, action)) {
        answerSide(side, ePurposeHold, eActionAck, false, distributor);
        SilmApiABNotifyHold(side, distributor);
        SilmApiABConsume();
        if (UceRWcontext != nullptr)
            UceRWcontext->setStatusIndication3(side == 0 ? SILM_API_IND3_HELD_A : SILM_API_IND3_HELD_B);
    } else if (SilmApiIsDefAck(purpose, action) || SilmApiIsHoldAck(purpose, action)) {
        SilmApiABConsume();
    } else if (SilmApiIsDefNack(purpose, action)) {
        // A refusal goes on to the other leg as it came.
        SilmTraceInfo("SilmApiABProcessMediaInfoDefNack -side=%d", side);
    } else if (SilmApiIsHoldNack(purpose, action)) {
        SilmTraceInfo("SilmApiABProcessMediaInfoHoldNack -side=%d", side);
    }
}
}  // namespace

int SilmApiABInConference_MediaInfo(void* event, void* second)
{
    SilmTraceInfo("SilmApiABInConference_MediaInfo");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    const uint8_t* body = bodyOf(event);
    if ((bodyValue<uint64_t>(body, offsetof(cUceMediaInfo, m_processedBy)) & kApiProcessedBit) != 0) {
        SilmTraceInfo("Event has already been processed.Ignoring...");
        return -1;
    }
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    const int side = SilmApiSideOfEvent(event);
    context.restoreOrigSdp(side);
    SilmApiABCheckSecurityZoneLevel(event, distributor);
    const int32_t purpose = purposeOf(body);
    const int32_t action = actionOf(body);
    if (SilmIsSurveillanceCircuitActive()) {
        processClcc(side, purpose, action, distributor);
        return -1;
    }
    if (SilmApiIsDefReq(purpose, action)) {
        SilmTraceInfo("SilmApiABProcessMediaInfoDefReq -side= %d", side);
        const int32_t mode = context.getLegPermanentConnMode(side);
        SilmTraceInfo("Requesting permanent connection mode %d in MDCX request", mode);
        modifyPort(side, mode, side == 0 ? 6 : 7, distributor);
    } else if (SilmApiIsDefAck(purpose, action)) {
        SilmTraceInfo("SilmApiABProcessMediaInfoDefAck -side=%d", side);
        modifyPort(side, SILM_API_MODE_CONFERENCE, side == 0 ? 8 : 9, distributor);
    } else if (SilmApiIsHoldReq(purpose, action)) {
        SilmTraceInfo("SilmApiABProcessMediaInfoHoldReq -side=%d", side);
        modifyPort(side, SILM_API_MODE_INACTIVE, side == 0 ? 2 : 3, distributor);
    } else if (SilmApiIsHoldAck(purpose, action)) {
        SilmTraceInfo("SilmApiABProcessMediaInfoHoldAck -side=%d", side);
        modifyPort(side, SILM_API_MODE_INACTIVE, side == 0 ? 4 : 5, distributor);
    } else {
        if (SilmApiIsDefNack(purpose, action)) SilmTraceInfo("SilmApiABProcessMediaInfoDefNack -side=%d", side);
        if (SilmApiIsHoldNack(purpose, action)) SilmTraceInfo("SilmApiABProcessMediaInfoHoldNack -side=%d", side);
        return -1;
    }
    std::memcpy(context.ab().m_pendingMediaInfoData.m_body, body, sizeof context.ab().m_pendingMediaInfoData.m_body);
    SilmApiABConsume();
    return SILM_API_AB_WAIT_MEDIA_SERVER_RESP;
}

int SilmApiABWaitMediaServerResp_MSResp(void* event, void* second)
{
    SilmTraceInfo("SilmApiABWaitMediaServerResp_MSResp");
    UceDistributor* distributor = SilmApiDistributorOf(second);
    bool success = false;
    const int32_t index = serviceIndexOf(event, success);
    if (success) {
        switch (index) {
        case 0: SilmApiABRaiseMediaRenegotiation(0, distributor); return 0;
        case 1: return circuitDeleted(distributor);
        case 2:
        case 3: {
            const int side = index == 2 ? 0 : 1;
            SilmReplaceSDPinUCEctxFromMSctx(1 - side);
            answerSide(side, ePurposeHold, eActionAck, false, distributor);
            SilmApiABNotifyHold(side, distributor);
            return SILM_API_AB_IN_CONFERENCE;
        }
        case 4:
        case 5:
        case 8:
        case 9: return SILM_API_AB_IN_CONFERENCE;
        case 6:
        case 7: {
            const int side = index == 6 ? 0 : 1;
            SilmReplaceSDPinUCEctxFromMSctx(1 - side);
            answerSide(side, ePurposeDefault, eActionAck, false, distributor);
            SilmApiABNotifyRetrieve(side, distributor);
            return SILM_API_AB_IN_CONFERENCE;
        }
        case 10: return SilmApiABSendCreatePortMsReq(0, distributor);
        case 11: return SilmApiABSendCreatePortMsReq(1, distributor);
        case 12:
        case 13: {
            const int side = index == 12 ? 0 : 1;
            SilmReplaceSDPinUCEctxFromMSctx(1 - side);
            // The side is offered the new media.
            if (side == 0)
                SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 2, distributor, ePurposeDefault, eActionRequest, false, true,
                                        0, 0, 0, false);
            else
                SilmRaiseMediaInfoEvent(EvUCEMediaInfoA, 1, distributor, ePurposeDefault, eActionRequest, false, true,
                                        0, 0, 0, false);
            return SILM_API_AB_IN_CONFERENCE;
        }
        default: SilmTraceWarning("Unknown MSS response."); return -1;
        }
    }
    SilmTraceError("A Media server error occured.");
    switch (index) {
    case 1:
        SilmApiABCurrentContext().ab().m_flags &= static_cast<uint8_t>(~SILM_API_F_CIRCUIT_OWNED);
        return circuitDeleted(distributor);
    case 2:
    case 6:
        setNoRevert();
        SilmApiABReraisePendingMediaInfo(0, distributor);
        break;
    case 3:
    case 7:
        setNoRevert();
        SilmApiABReraisePendingMediaInfo(1, distributor);
        break;
    case 10:
    case 12:
        setNoRevert();
        SilmApiABRaiseMediaRenegotiation(1, distributor);
        break;
    case 11:
    case 13:
        setNoRevert();
        SilmApiABRaiseMediaRenegotiation(0, distributor);
        break;
    case 4:
    case 5:
    case 8:
    case 9: break;
    default: return -1;
    }
    return SilmApiABProcessMediaServerError(distributor);
}

void SilmApiABReraisePendingMediaInfo(int side, UceDistributor* distributor)
{
    SilmApiABSvcContext& context = SilmApiABCurrentContext();
    UceEventHandle<UceCallEvent> ev;
    uint8_t* body = ev->get_data();
    std::memcpy(body, context.ab().m_pendingMediaInfoData.m_body, sizeof context.ab().m_pendingMediaInfoData.m_body);
    bodyField(body, offsetof(cUceMediaInfo, m_processedBy),
              bodyValue<uint64_t>(body, offsetof(cUceMediaInfo, m_processedBy)) | kApiProcessedBit);
    const int32_t id = side == 0 ? EvUCEMediaInfoA : EvUCEMediaInfoB;
    const uceModelID_t owner = side == 0 ? 2 : 1;
    const size_t flagsAt = offsetof(cUceMediaInfo, m_existingMsgParametersExt2);
    const uint64_t flags = bodyValue<uint64_t>(body, flagsAt);
    if ((flags & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) != 0 && UceRWcontext != nullptr) {
        auto info = std::make_unique<sLocalContextInfo::sGatewayInfo>();
        if (UceRWcontext->getLegGwInfo(side, *info) == 0 && !info->sdp.isSecureCall())
            bodyField(body, flagsAt, flags & ~static_cast<uint64_t>(UCE_MSGPARAM_EXT2_SECURE_RTP_CALL));
    }
    ev->set_event_id(static_cast<eUceEventID>(id));
    ev->set_owner_model_id(owner);
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("The media information could not be raised");
    SilmTraceInfo("Sent mediaInfo event %d to model %d, with purpose=%d, action=%d, ackNeed=%d", id,
                  static_cast<int>(owner), purposeOf(body), actionOf(body),
                  static_cast<int>(bodyValue<uint8_t>(body, offsetof(cUceMediaInfo, m_ackNeeded))));
}

int SilmApiABSendDeletePortMsReq(int side, UceDistributor* distributor)
{
    const int32_t index = side == 0 ? 10 : 11;
    cSilmRemovePortFromCirquitMediaServerReq request;
    request.deleteSide(side);
    request.setSvcIndex(index);
    if (SilmMediaServerInterface::raise(request, distributor) != 1)
        throw SilmMediaServerException("FAILED sending MSRequest", index);
    return SILM_API_AB_WAIT_MEDIA_SERVER_RESP;
}

int SilmApiABSendCreatePortMsReq(int side, UceDistributor* distributor)
{
    const int32_t index = side == 0 ? 12 : 13;
    sSilmMediaServerInfo circuit{};
    if (!SilmApiABGetMediaServerCircuitInfo(circuit))
        throw SilmMediaServerException("FAILED retrieving the circuit info from the MS context.", index);
    cSilmAddPortToCirquitMediaServerReq request;
    request.populate(circuit.m_circuit, circuit.m_gwIndex, SILM_API_MODE_INACTIVE, 0, side);
    request.setSvcIndex(index);
    if (SilmMediaServerInterface::raise(request, distributor) != 1)
        throw SilmMediaServerException("FAILED sending MS request.", index);
    return SILM_API_AB_WAIT_MEDIA_SERVER_RESP;
}

bool SilmApiABGetMediaServerCircuitInfo(sSilmMediaServerInfo& info)
{
    info = {};
    return SilmGetMediaServerConferenceCircuitInfo(info);
}
}  // namespace silmService

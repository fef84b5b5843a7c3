// Raising the answer and media information on the call's distributor,
// moving SDP between the media-server context, the message being processed
// and the call context, and the display update towards a side.
#include "SilmServiceHelpers.h"

#include <cstring>
#include <memory>

#include "SilmCallData.h"
#include "SilmMwciInterface.h"
#include "SilmSvcContext.h"
#include "SilmTrace.h"
#include "SvcCallServices.h"
#include "SvcFormattedDisplay.h"
#include "SvcMwcUtil.h"
#include "SvcServicesContext.h"
#include "UceAnswer.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
constexpr uint64_t kRenegotiateSdpOnAnswer = 0x80000000ull;  // set 2
constexpr uint64_t kAnswered = 0x40;                         // set 3
constexpr uint64_t kDummySdpB = 0x8000;                      // set 3: the incoming half call's dummy answer
constexpr uint64_t kDummySdpA = 0x10000;                     // set 3
constexpr int32_t kMediaInfoB = 12;                          // the B side's MEDIAINFO message type
constexpr int32_t kAsActive = 5;

// A MEDIAINFO field at its message offset, in the event body (the message
// after its 72-byte header).
template <class T>
void bodyField(uint8_t* body, size_t messageOffset, const T& value)
{
    std::memcpy(body + messageOffset - sizeof(cUceBaseMsg), &value, sizeof value);
}
template <class T>
T bodyValue(const uint8_t* body, size_t messageOffset)
{
    T v;
    std::memcpy(&v, body + messageOffset - sizeof(cUceBaseMsg), sizeof v);
    return v;
}
}  // namespace

int SilmRaiseAnswer(UceDistributor* distributor, bool dummyAnswer, bool renegotiateSdp)
{
    if (UceRWcontext == nullptr) return 0;
    cUceBaseMsg* buffered = nullptr;
    if (!SilmGetBufferedAnswer(buffered) || buffered->m_messageId != UCE_MSGTYPE_ANSWER) {
        SilmTraceError("could not retrieve buffered answer message. Create new");
        auto answer = std::make_unique<cUceAnswer>();
        std::memset(static_cast<void*>(answer.get()), 0, sizeof *answer);
        answer->m_messageId = UCE_MSGTYPE_ANSWER;
        answer->m_sourceContext = UceCurrCtxname;
        answer->m_destContext = UceCurrCtxname;
        answer->m_sourceAliasName.set(UceRWcontext->getMyUceAlias());
        answer->m_callSide = 0;
        if (dummyAnswer) answer->m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_DUMMY_ANSWER;
        if (renegotiateSdp) answer->m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_RENEGOTIATE_SDP;
        UceRWcontext->getBuffMsgList().addMsg(reinterpret_cast<const cUceBaseMsg*>(answer.get()));
    }
    // The incoming half call answers the calling side with that side's own
    // offer for a dummy answer only when the call says so: the flag in the
    // message alone leaves the answer without SDP.
    if (dummyAnswer) UceRWcontext->setStatusIndication3(kDummySdpB);
    if (renegotiateSdp) {
        UceRWcontext->setStatusIndication2(kRenegotiateSdpOnAnswer);
        SilmTraceInfo("Set dummy answer and RENEGOTIATE_SDP flag");
    }
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEAnswer);
    ev->set_owner_model_id(1);
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("The answer could not be raised");
    UceRWcontext->setStatusIndication3(kAnswered);
    UceRWcontext->setASstate(kAsActive);
    return 1;
}

namespace
{
// The names of a media information's purpose and action for the traces.
const char* mediaInfoPurposeName(int32_t purpose)
{
    switch (purpose) {
    case ePurposeDefault: return "ePurposeDefault";
    case ePurposeHold: return "ePurposeHold";
    case ePurposeT38Fax: return "ePurposeT38Fax";
    default: return "unknown purpose";
    }
}
const char* mediaInfoActionName(int32_t action)
{
    switch (action) {
    case eActionRequest: return "eActionRequest";
    case eActionAck: return "eActionAck";
    case eActionNack: return "eActionNack";
    case eActionMediaRedirectionAck: return "eActionMediaRedirectionAck";
    case eActionMediaRedirectionNack: return "eActionMediaRedirectionNack";
    default: return "unknown action";
    }
}
}  // namespace

int SilmRaiseMediaInfoEvent(int32_t eventId, uceModelID_t owner, UceDistributor* distributor, int32_t purpose,
                            int32_t action, bool secure, bool ackNeeded, int32_t eventType, int32_t value,
                            int32_t cause, bool dummySdp)
{
    SilmTraceInfo("SilmRaiseMediaInfoEvent");
    UceEventHandle<UceCallEvent> ev;
    uint8_t* body = ev->get_data();
    static_assert(cUceMediaInfo::kBodySize <= UCE_EVENT_DATA_SIZE);
    bodyField(body, offsetof(cUceMediaInfo, m_purpose), purpose);
    bodyField(body, offsetof(cUceMediaInfo, m_action), action);
    bodyField(body, offsetof(cUceMediaInfo, m_eventType), eventType);
    bodyField(body, offsetof(cUceMediaInfo, m_causeValue), cause);
    bodyField(body, offsetof(cUceMediaInfo, m_reasonValue), value);
    bodyField(body, offsetof(cUceMediaInfo, m_existingMsgParameters),
              bodyValue<uint64_t>(body, offsetof(cUceMediaInfo, m_existingMsgParameters)) | UCE_MSGPARAM_CAUSE_VALUE);
    if (secure)
        bodyField(body, offsetof(cUceMediaInfo, m_existingMsgParametersExt2),
                  bodyValue<uint64_t>(body, offsetof(cUceMediaInfo, m_existingMsgParametersExt2)) |
                      UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
    bodyField(body, offsetof(cUceMediaInfo, m_ackNeeded), static_cast<uint8_t>(ackNeeded ? 1 : 0));
    if (dummySdp && UceRWcontext != nullptr)
        UceRWcontext->setStatusIndication3(eventId == EvUCEMediaInfoB ? kDummySdpB : kDummySdpA);
    if (m_gpSilmServiceContext != nullptr)
        bodyField(body, offsetof(cUceMediaInfo, m_processedBy),
                  bodyValue<uint64_t>(body, offsetof(cUceMediaInfo, m_processedBy)) |
                      SilmProcessedServiceBit(m_gpSilmServiceContext->getmodelId()));
    ev->set_event_id(static_cast<eUceEventID>(eventId));
    ev->set_owner_model_id(owner);
    if (ev.raise_event_on_distr(distributor) != 0) SilmTraceError("The media information could not be raised");
    SilmTraceInfo("Raised %s (purpose=%s, action=%s) to  %s, ackNeeded=%d, DummySDP=%d",
                  eventIdToStr(static_cast<eUceEventID>(eventId)), mediaInfoPurposeName(purpose),
                  mediaInfoActionName(action), owner == 1 ? "ITS" : "OTS", ackNeeded ? 1 : 0, dummySdp ? 1 : 0);
    return 1;
}

bool SilmReplaceSDPinUCEctxFromMSctx(int side)
{
    SilmTraceInfo("Replace SDP for side %d from MS SDP", side);
    cServicesContext* services = nullptr;
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(services) != 0 || services == nullptr ||
        UceRWcontext->getMediaServerContext(ms) == 0 || ms == nullptr) {
        SilmTraceError("Could not update UCE context SDP from MS SDP for side %d", side);
        return false;
    }
    auto data = std::make_unique<sCmnPcData>();
    services->getCmnPcData(*data);
    const int slot = side == 0 ? 1 : 0;
    if (!ms->copySdpNegotiatorFromMSCtx(&data->m_confSdp[slot], slot)) {
        SilmTraceError("Could not update UCE context SDP from MS SDP for side %d", side);
        return false;
    }
    services->setCmnPcData(*data);
    const bool updated = SvcMwcUtil::updateUceCtxWithConfSdp(*services, side);
    data->m_confSdp[slot].displaySDPData();
    return updated;
}

int SilmCopyMsSdpToRWContext(int side)
{
    SilmReplaceSDPinUCEctxFromMSctx(side);
    return 1;
}

bool SilmSaveSdpFromMediaInfoToUceContext(int side)
{
    constexpr size_t kSdpAt = offsetof(cUceMediaInfo, m_sdpNegotiator);
    if (UceRWcontext == nullptr || UceCurrentMsg == nullptr ||
        (UceCurrentMsg->m_messageId != UCE_MSGTYPE_MEDIAINFO && UceCurrentMsg->m_messageId != kMediaInfoB) ||
        UceCurrentMsglen < kSdpAt + sizeof(cSdpNegotiator)) {
        SilmTraceWarning("Current msg is not media info.");
        return false;
    }
    auto sdp = std::make_unique<cSdpNegotiator>();
    std::memcpy(static_cast<void*>(sdp.get()), reinterpret_cast<const uint8_t*>(UceCurrentMsg) + kSdpAt,
                sizeof *sdp);
    if (!sdp->isSdpPresent()) {
        SilmTraceWarning("MediaInfo message does NOT contain SDP");
        return false;
    }
    SilmTraceInfo("Store SDP in uce context A-side");
    sdp->displaySDPData();
    sdp->displaySDPRawData();
    return UceRWcontext->setSdpNegotiator(*sdp, side) == 1;
}

int SilmChangeConnModeToRWContext(int mode, int side)
{
    if (UceRWcontext == nullptr) return 1;
    auto gw = std::make_unique<sLocalContextInfo::sGatewayInfo>();
    if (UceRWcontext->getLegGwInfo(side, *gw) == 0) {
        gw->sdp.sdpReplaceMode(mode);
        UceRWcontext->setLegGwInfo(side, *gw);
    }
    SilmTraceInfo("Connection mode changed to %d for side %d", mode, side);
    return 1;
}

bool SilmSendDisplayUpdate(int side, UceDistributor* distributor)
{
    if (UceRWcontext == nullptr) return false;
    const int other = side == 0 ? 1 : 0;
    sUceDisplayInfo internal{};
    sUceDisplayInfo external{};
    internal.init();
    external.init();
    UceRWcontext->getInternalDisplay(internal, other);
    UceRWcontext->getExternalDisplay(external, other);
    auto info = std::make_unique<sUceMWCInfo>();
    SvcMwcUtil::initializeMwci(*info);
    if (!svcUtility::getFormattedDisplay(internal, external, side == 0 ? 1 : 2, false, info->m_displayInfo, false))
        return false;
    SilmTraceInfo("Retrieved displayInfo");
    info->m_multiWayCallInfoType = UCE_MWCI_DISPLAY_UPDATE;
    info->m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    info->m_mwciFlags |= UCE_MWCI_FLAGS_DISPLAY_UPDATE;
    // Raised as information towards the side, as every display update of the
    // call is: through the incoming half call (model 1) for side A, through
    // the outgoing one (model 2) for side B.
    return SvcMwcUtil::sendMWCIEvent(side == 0 ? 1 : 2, *info, distributor);
}
}  // namespace silmService

// The leg handlers that end a leg with its call, and the default and
// ignore rows of the leg tables (silmagLegMachines.h).
#include "silmagLegMachines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "SilmAgentFsmState.h"
#include "SilmCallData.h"
#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmNames.h"
#include "SilmPcData.h"
#include "SilmQueries.h"
#include "SilmSvcContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "SvcBridgeUtility.h"
#include "SvcRouting.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
constexpr int kEvCallEnd = 106;             // EvSilmAgCallEnd
constexpr int kEvCShellResponse = 110;      // EvSilmAgCShellResponse
constexpr int kEvSsalResponse = 111;        // EvSilmAgSsalResponse
constexpr int kEvCBridgeResponse = 113;     // EvSilmAgCBridgeResponse
constexpr int kEvCShellError = 116;         // EvSilmAgCShellError
// Set by the continuous supervisor's side when its barge-in into this call
// succeeded.
constexpr uint64_t kContinuousBargedIn = 0x400000000000ULL;
// Of a RELEASE: its indication word's resource-manager failure, its flags
// word's redirection, and the reason and cause of a redirection.
constexpr uint64_t kReleaseResourceFailure = 0x20000000ULL;
constexpr uint64_t kReleaseRedirected = 0x10ULL;
constexpr int32_t kReasonRedirection = 7;
constexpr int32_t kCauseRedirection = 23;

UceEvent* eventOf(void* event)
{
    return static_cast<UceEvent*>(event);
}

UceDistributor* distributorOf(void* distributor)
{
    return static_cast<UceDistributor*>(distributor);
}

const char* eventName(void* event)
{
    return event != nullptr ? eventIdToStr(eventOf(event)->get_event_id()) : "no event";
}

const char* stateText()
{
    const SilmAgentSvcContext* context = m_gpSilmAgentSvcContext;
    return context != nullptr && context->fsmState != nullptr ? context->fsmState->toString() : "unknown";
}

SilmAgentSvcContext& currentContext()
{
    if (m_gpSilmAgentSvcContext == nullptr) throw SilmException("No agent context for the leg handler");
    return *m_gpSilmAgentSvcContext;
}

// The RELEASE being handled, or null when the current message is another.
const cUceRelease* currentRelease()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_RELEASE) return nullptr;
    return reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
}

bool isReleaseB(void* event)
{
    return event != nullptr && eventOf(event)->get_event_id() == EvUCEReleaseB;
}

bool isEvent(void* event, eUceEventID id)
{
    return event != nullptr && eventOf(event)->get_event_id() == id;
}

// False when the RELEASE does not come from the leg context of the side that
// released (a transfer failure or a recall): the leg ignores it. On the A
// side only a release whose point in call is the incoming half call is
// checked; an outgoing half call not yet started skips the check of a
// release B. On the B side an incoming half call not started skips the check
// of a release A.
bool releaseFromItsSide(void* event, void* distributor, int side, const cUceRelease*& release)
{
    release = currentRelease();
    if (release == nullptr) return true;
    const bool releaseB = isReleaseB(event);
    uceModelID_t model = 0;
    eUceEventID pic{};
    if (distributorOf(distributor) != nullptr) distributorOf(distributor)->getPIC(model, pic);
    if (side == 0 && model != 1) return true;
    const bool halfCallIdle = UceRWcontext != nullptr &&
                              (side == 0 ? releaseB && UceRWcontext->getOTSstate() == 0
                                         : !releaseB && UceRWcontext->getITSstate() == 0);
    if (halfCallIdle) {
        SilmTraceInfo("Skipping Release msg check.");
        return true;
    }
    if (SilmIsValidReleaseMsg(release, releaseB ? 1 : 0)) return true;
    SilmTraceInfo("Ignoring UceRelease because of sourceContext mismatch.Transfer failure/recall ?");
    return false;
}

void bufferRelease(const cUceRelease* release)
{
    SilmTraceInfo("Setting the buffered release msg in the context.");
    if (UceRWcontext != nullptr) UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(release));
}

bool continuousSupervisorBargedIn()
{
    return UceRWcontext != nullptr && UceRWcontext->checkStatusIndication2(kContinuousBargedIn);
}

// The continuous supervisor takes the call once the session has ended: the
// release B stays with the leg model.
void keepReleaseForContinuous(SilmAgentSvcContext& context)
{
    context.set(SILM_AG_F1_START_CSILM_ON_TERMINATE);
    context.consumeMessage = true;
}

void raiseCallEnd(void* distributor)
{
    if (RaiseSilmAgEvent(distributorOf(distributor), kEvCallEnd) != 0)
        throw SilmException("Unable to raise event CallEnd.");
}
} // namespace

int RaiseSilmAgEvent(UceDistributor* distributor, int eventId)
{
    return RaiseSilmAgEvent(distributor, eventId, nullptr, 0);
}

int RaiseSilmAgEvent(UceDistributor* distributor, int eventId, const void* payload, size_t size)
{
    if (distributor == nullptr || m_gpSilmAgentSvcContext == nullptr || size > UCE_EVENT_DATA_SIZE) return 3;
    UceEventHandle<SilmAgSvcEvent> event;
    event->set_event_id(static_cast<eUceEventID>(eventId));
    if (payload != nullptr && size > 0) std::memcpy(event->get_data(), payload, size);
    event->set_owner_model_id(m_gpSilmAgentSvcContext->getmodelId());
    SilmTraceInfo("Raising event %s to model %s", SilmAgEventIdToString(eventId),
                  SilmModelIdToString(m_gpSilmAgentSvcContext->getmodelId()));
    return event.raise_event_on_distr(distributor) == 0 ? 0 : 3;
}

namespace
{
// Reads a response of the current event and hands it to the session.
template <typename Record>
int forwardResponse(void* distributor, const char* handler, bool (*read)(Record&, UceDistributor*),
                    const char* readFailure, int localEvent, const char* raiseFailure)
{
    SilmTraceInfo("%s", handler);
    try {
        Record record{};
        if (!read(record, distributorOf(distributor))) throw SilmException(readFailure);
        if (RaiseSilmAgEvent(distributorOf(distributor), localEvent, &record, sizeof record) != 0)
            throw SilmException(raiseFailure);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
} // namespace

int SilmAB_ConfShellResp(void*, void* distributor)
{
    return forwardResponse<sUceCshResp>(distributor, "SilmAB_ConfShellResp", SilmGetCShellRespData,
                                        "FAILED retrieving the ConfShellResp data.", kEvCShellResponse,
                                        "FAILED raising local silm event ConfShellResp ");
}

int SilmAB_ConfBridgeResp(void*, void* distributor)
{
    return forwardResponse<::sUceBridgeResp>(distributor, "SilmAB_ConfBridgeResp", SilmGetBridgeRespData,
                                            "FAILED retrieving the ConfBridgeResp data.", kEvCBridgeResponse,
                                            "FAILED raising local silm event ConfBridgeResp ");
}

int SilmAB_ConfShellError(void*, void* distributor)
{
    return forwardResponse<sUceCshError>(distributor, "SilmAB_ConfShellError", SilmGetCShellErrorData,
                                         "FAILED retrieving the ConfShellError data.", kEvCShellError,
                                         "FAILED raising local silm event ConfShellError ");
}

// The information response's body is the event's data area as the store
// wrote it; the session reads it as it stands.
int SilmAB_InfoResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmAB_InfoResp");
    auto* call = dynamic_cast<UceCallEvent*>(eventOf(event));
    if (call == nullptr ||
        RaiseSilmAgEvent(distributorOf(distributor), kEvSsalResponse, call->get_data(), UCE_EVENT_DATA_SIZE) != 0)
        SilmTraceError("FAILED raising local silm event SsalResponse! ");
    return -1;
}

int SilmAHandleUnexpected(void* event, void*)
{
    SilmTraceInfo("Got unexpected event %s in state %s ", eventName(event), stateText());
    return -1;
}

int SilmBHandleUnexpected(void* event, void* distributor)
{
    return SilmAHandleUnexpected(event, distributor);
}

int SilmAIgnoreEvent(void* event, void*)
{
    SilmTraceInfo("Ignoring event %s in state %s ", eventName(event), stateText());
    return -1;
}

int SilmBIgnoreEvent(void* event, void* distributor)
{
    return SilmAIgnoreEvent(event, distributor);
}

int SilmA_Release(void* event, void* distributor)
{
    SilmTraceInfo("SilmA_Release");
    SilmAgentSvcContext* context = m_gpSilmAgentSvcContext;
    try {
        const cUceRelease* release = nullptr;
        if (!releaseFromItsSide(event, distributor, 0, release)) return -1;
        if (isEvent(event, EvUCEReleaseA) && release != nullptr) bufferRelease(release);
        if (isReleaseB(event) && continuousSupervisorBargedIn()) {
            SilmTraceInfo("CSILM must be restarted once we are done.");
            keepReleaseForContinuous(currentContext());
        } else {
            currentContext().eventQueued = true;  // handled again once the session has ended
        }
        raiseCallEnd(distributor);
    } catch (const SilmException& e) {
        e.Log();
        if (context != nullptr) context->eventQueued = false;
        return SilmAIdle;
    }
    return SilmATerminating;
}

int SilmB_Release(void* event, void* distributor)
{
    SilmTraceInfo("SilmB_Release");
    SilmAgentSvcContext* context = m_gpSilmAgentSvcContext;
    try {
        const cUceRelease* release = nullptr;
        if (!releaseFromItsSide(event, distributor, 1, release)) return -1;
        if (isReleaseB(event) && release != nullptr) bufferRelease(release);
        currentContext().eventQueued = true;
        raiseCallEnd(distributor);
    } catch (const SilmException& e) {
        e.Log();
        if (context != nullptr) context->eventQueued = false;
        return SilmBIdle;
    }
    return SilmBTerminating;
}

int SilmAInactive_Release(void* event, void* distributor)
{
    SilmTraceInfo("SilmAInactive_Release");
    try {
        const cUceRelease* release = nullptr;
        if (!releaseFromItsSide(event, distributor, 0, release)) return -1;
        if (isReleaseB(event) && continuousSupervisorBargedIn()) {
            keepReleaseForContinuous(currentContext());
            raiseCallEnd(distributor);
        }
    } catch (const SilmException& e) {
        e.Log();
        return SilmAIdle;
    }
    return SilmATerminating;
}

int SilmBInactive_Release(void* event, void* distributor)
{
    SilmTraceInfo("SilmBInactive_Release");
    try {
        const cUceRelease* release = nullptr;
        if (!releaseFromItsSide(event, distributor, 1, release)) return -1;
    } catch (const SilmException& e) {
        e.Log();
        return SilmBIdle;
    }
    return SilmBTerminating;
}

// The side's table: Active when its number is tagged for monitoring.
void SilmAgChooseTable(int side)
{
    SilmAgentSvcContext& context = currentContext();
    if (side == 0 ? SilmIsASideTagged() : SilmIsBSideTagged()) {
        SilmTraceInfo("Setting state machine to Tagged.");
        context.setfsmType(0);
        return;
    }
    if (side == 0) SilmTraceInfo("Setting state machine to Untagged.");
    context.setfsmType(1);
}

namespace
{
int setupOfSide(void* distributor, int side)
{
    try {
        cUceSetup* setup = nullptr;
        if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr) {
            SilmTraceError("Cannot retrieve setup msg.");
            return side == 0 ? static_cast<int>(SilmAIdle) : static_cast<int>(SilmBIdle);
        }
        auto validator = SilmSvcValidator::CreateAgentChildInitiationValidator(distributorOf(distributor), setup,
                                                                               static_cast<uceModelID_t>(side));
        if (validator->Validate() != SILM_VALID) return side == 0 ? static_cast<int>(SilmAIdle) : static_cast<int>(SilmBIdle);
        SilmAgChooseTable(side);
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    return side == 0 ? static_cast<int>(SilmAWaitAnswer) : static_cast<int>(SilmBWaitAnswer);
}
} // namespace

int SilmAWaitSetup_UceSetup(void*, void* distributor)
{
    SilmTraceInfo("SilmAWaitSetup_UceSetup");
    return setupOfSide(distributor, 0);
}

int SilmBWaitSetup_UceSetup(void*, void* distributor)
{
    SilmTraceInfo("SilmBWaitSetup_UceSetup");
    return setupOfSide(distributor, 1);
}

int SilmBWaitAnswer_UceSetupCommon(void*, void*)
{
    SilmTraceInfo("SilmBWaitAnswer_UceSetupCommon");
    if (m_gpSilmAgentSvcContext != nullptr) m_gpSilmAgentSvcContext->reset2(SILM_AG_F2_IGNORE_RELEASE_ACK_B);
    return -1;
}

int SilmABLargeConfInProgress_MWCInfo(void*, void* distributor)
{
    SilmTraceInfo("SilmABLargeConfInProgress_MWCInfo");
    auto info = std::make_unique<sUceMWCInfo>();
    if (!SilmGetMWCInfoData(*info, distributorOf(distributor))) {
        SilmTraceError("SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
        return -1;
    }
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_SILM_BEGIN_CONF_REQ:
    case UCE_MWCI_SILM_HANDOVER_REQ:
    case UCE_MWCI_SILM_NOTIFICATION:
    case UCE_MWCI_WHISPER_INFO:
        if (m_gpSilmAgentSvcContext != nullptr) m_gpSilmAgentSvcContext->eventQueued = true;
        break;
    default: SilmTraceInfo("Not needed MWCI."); break;
    }
    return -1;
}

int SilmAHandleReleaseAckA(void*, void*)
{
    SilmTraceInfo("SilmAHandleReleaseAckA");
    return SilmAIdle;
}

int SilmBHandleReleaseAckB(void*, void*)
{
    SilmTraceInfo("SilmBHandleReleaseAckB");
    return SilmBIdle;
}

int SilmBWaitAnswer_UceReleaseB(void*, void*)
{
    SilmTraceInfo("SilmBWaitAnswer_UceReleaseB");
    try {
        const cUceRelease* release = currentRelease();
        cUceRelease* buffered = nullptr;
        if (release == nullptr && UceRWcontext != nullptr && UceRWcontext->getBufferedReleaseMsg(buffered) == 0)
            release = buffered;
        if (release == nullptr) throw SilmException("Cannot retrieved the buffered release message");
        if ((release->m_existingMsgParametersExt2 & kReleaseResourceFailure) != 0) {
            SilmTraceInfo("Intercepted release with RM_RESOURCE_FAILURE.Continuing...");
            return -1;
        }
        if (svcUtility::isCACReroute(release)) {
            SilmTraceInfo("Cac Rerouting in progress. Terminating...");
            return SilmBIdle;
        }
        if (release->m_internalReleaseReason == kReasonRedirection && release->m_causeValue == kCauseRedirection) {
            if ((release->m_existingMsgParametersExt & kReleaseRedirected) != 0)
                SilmTraceInfo("Call is redirected to new destination (%.31s).",
                              release->m_redirectionNumber.m_e164.m_digits);
            return -1;
        }
        if (SilmIsCallForwardRelease(release)) {
            SilmTraceInfo("The call is forwarded. Terminating....");
            return SilmBIdle;
        }
        if (SilmIsMlhgReroute(release)) {
            SilmTraceInfo("Some form of MLHG rerouting/rehunting.Terminating....");
            return SilmBIdle;
        }
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    return SilmBTerminating;
}

int SilmBWaitAnswer_UceReleaseAckB(void*, void*)
{
    SilmTraceInfo("SilmBWaitAnswer_UceReleaseAckB");
    if (m_gpSilmAgentSvcContext != nullptr && m_gpSilmAgentSvcContext->isSet2(SILM_AG_F2_IGNORE_RELEASE_ACK_B)) {
        SilmTraceInfo("ignoreReleaseAckB set: CSTA AnswerCall - MLHG interaction");
        return -1;
    }
    return SilmBIdle;
}

int SilmBHandleReleaseS(void*, void*)
{
    SilmTraceInfo("SilmBHandleReleaseS");
    return SilmBIdle;
}
} // namespace silmService

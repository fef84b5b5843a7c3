// What the continuous supervisor's handlers share (silmsupContinuousCommon.h).
#include "silmsupContinuousCommon.h"

#include <cstring>

#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmSettings.h"
#include "SilmTrace.h"
#include "UceBaseMsg.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "silmsupAccess.h"
#include "silmsupAgentTracking.h"

namespace silmService
{
namespace
{
// The request data's flag of a final media-information request (the
// inactivity refresh).
constexpr uint8_t kMediaRequestFinal = 0x01;
}  // namespace

cSilmPendingPair SilmCoPendingPair()
{
    // The view is taken by reference from whichever context is current at the time of the call, so
    // the pair belongs to that context and is fetched anew each time instead of being kept.
    sSilmCoView& co = SilmCoCurrentContext().co();
    return cSilmPendingPair(co.m_successHandler, co.m_failureHandler);
}

bool SilmCoSetPending(tSilmPendingHandler success, tSilmPendingHandler failure)
{
    cSilmPendingPair pair = SilmCoPendingPair();
    // The old pair is dropped before the new one is set, so a handler left over from an earlier
    // request cannot end up beside one of the new request. The result is that of set.
    pair.clear();
    return pair.set(success, failure);
}

bool SilmCoStartSupervisorTimer(int32_t ms)
{
    const VytTmTimerId& timer = SilmCoCurrentContext().sup().m_supervisorTimerId;
    // A timer still running is stopped first, so a restart replaces it and the old one does not
    // fire in the middle of the new period. Only the start decides the result.
    if (SilmIsTimerRunning(timer)) SilmStopTimer(timer);
    return SilmStartSupervisorTimer(ms);
}

void SilmCoStopSupervisorTimer()
{
    const VytTmTimerId& timer = SilmCoCurrentContext().sup().m_supervisorTimerId;
    // Short-circuit evaluation keeps SilmStopTimer from being called for a timer that is not
    // running. That case is logged with the same warning as a failed stop, so the warning alone
    // does not tell the two apart.
    if (!SilmIsTimerRunning(timer) || !SilmStopTimer(timer)) SilmTraceWarning("Supervisor timer could not be stopped!");
}

std::string SilmCoSupervisorDn()
{
    return SilmSupervisorCtxGetSupervisorDn();
}

bool SilmCoHoldCallWhenInactive()
{
    // The temporary string lives until the end of this full expression, so the pointer is valid
    // during the call only.
    return SilmSupervisorHoldCallWhenInactive(SilmCoSupervisorDn().c_str());
}

void SilmCoBufferEvent()
{
    // Only flags are set here; the event itself is not touched. They take effect after the handler
    // has returned, so a handler that calls this should do no further work on the event.
    SilmCOSupervisorContext& context = SilmCoCurrentContext();
    context.bufferEvent = true;
    context.consumeMessage = true;
}

std::string SilmCoAgentKey()
{
    return SilmSupervisorCtxGetBargeInTargetDn(nullptr);
}

const sUceMWCInfo* SilmCoMwciOf(const UceEvent* event, size_t& size)
{
    // A null event and unreadable data take the same path and end in the exception, so callers can
    // use the returned pointer without a null test.
    const sUceMWCInfo* data = event != nullptr ? SilmGetMWCInfoData(event, size) : nullptr;
    if (data == nullptr)
        throw SilmException(
            "SilmCoSvcModel::SilmGetMWCInfoData() FAILED!Cannot retrieve the current event MWCIData data.");
    return data;
}

// There are three outcomes: data of the expected type is returned, data of another type is
// buffered and gives null, and unreadable data throws. On null the caller has nothing left to do
// with the event. The text in otherKind is used as a format and must take exactly one int, the
// type found.
const sUceMWCInfo* SilmCoExpectMwci(const UceEvent* event, size_t& size, int32_t expected, const char* otherKind)
{
    const sUceMWCInfo* data = SilmCoMwciOf(event, size);
    if (SilmCoMwciType(data) == expected) return data;
    SilmTraceWarning(otherKind, static_cast<int>(SilmCoMwciType(data)));
    SilmCoBufferEvent();
    return nullptr;
}

void SilmCoRaiseMediaInfoRequest(UceDistributor* distributor, bool final)
{
    cSilmMWCIMediaInfoRequest request;
    request.setDestination(0);
    if (final) {
        // The request data is read, changed and written back as a whole, so flags already set
        // survive. Flags of 0x04, for example, become 0x05. Without the write-back the change
        // would stay in the local copy.
        sMwciMediaRequestData data = request.getMediaRequestData();
        data.m_flags |= kMediaRequestFinal;
        request.setMediaRequestData(data);
    }
    // Towards the supervisor's phone (event 26 for the incoming half call,
    // which hands it to its party; event 25 would pass it to the far side).
    if (SilmMWCIInterface::raise(request, distributor, false) != SILM_RC_SUCCESS)
        SilmTraceWarning("The media information request could not be raised");
}

void SilmCoAckMediaInfo(UceDistributor* distributor, int32_t purpose)
{
    // The supervisor's secure connection: its own media, or the agent's
    // call where the supervisor's setting lets that call decide.
    SilmCoAckMediaInfo(distributor, purpose, SilmIsSupervisorSecureConnection());
}

void SilmCoAckMediaInfo(UceDistributor* distributor, int32_t purpose, bool secure)
{
    SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, distributor, purpose, eActionAck, secure, false, 0, 0, 0, false);
}

bool SilmCoMediaInfoOf(const UceEvent* event, int32_t& purpose, int32_t& action)
{
    // A null event and an event that is not a call event both give false, and the two outputs are
    // then left as the caller had them.
    const auto* call = dynamic_cast<const UceCallEvent*>(event);
    if (call == nullptr) return false;
    // The event's data is the message after its header.
    const uint8_t* data = call->get_data();
    // offsetof counts from the start of the whole message, header included, while data starts
    // after the header, so the header's size is subtracted. With a header of 16 bytes, a field at
    // offset 24 would be read at data + 8. memcpy avoids relying on the alignment of that address.
    std::memcpy(&purpose, data + (offsetof(cUceMediaInfo, m_purpose) - sizeof(cUceBaseMsg)), sizeof purpose);
    std::memcpy(&action, data + (offsetof(cUceMediaInfo, m_action) - sizeof(cUceBaseMsg)), sizeof action);
    return true;
}

void SilmSupCstaInfoKinds(const void* event, int32_t& infoType, int32_t& silmType)
{
    // Both outputs are zeroed before the type test, so an event of another kind reads as 0 and 0.
    infoType = silmType = 0;
    // A cast from void* adjusts nothing, so the pointer passed in must have been a UceEvent* when
    // it was converted; only then can the dynamic_cast examine it.
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<const UceEvent*>(event));
    if (e == nullptr) return;
    std::memcpy(&infoType, e->get_data(), sizeof infoType);
    // The first kind takes bytes 0 to 3 of the data and the second bytes 8 to 11; bytes 4 to 7 are
    // skipped.
    std::memcpy(&silmType, e->get_data() + 8, sizeof silmType);
}

void SilmCoSendCstaSuspend(UceDistributor* distributor, int32_t cause)
{
    cSilmCstaInfoSilmSuspend suspend;
    suspend.setcause(cause);
    suspend.setDestination(0);
    if (SilmCstaInterface::raise(suspend, distributor) != 1) SilmTraceWarning("Failed sending CSTAInfo(Suspend).");
}

void SilmCoStartInactivityTimer()
{
    VytTmTimerId& timer = SilmCoCurrentContext().co().m_irmInactivityTimerId;
    SilmStopTimer(timer);
    // The new id is received in a local and stored whether or not the start succeeded, so the
    // context does not go on naming the timer stopped above.
    VytTmTimerId started{};
    if (!SilmStartTimer(CSILM_CONT_model_id, SILM_CO_INACTIVITY_EVENT, started,
                        SilmSettings::SilmGetIrmInactivityPeriod()))
        SilmTraceInfo("Could not start irm inactivity timer");
    timer = started;
}

void SilmCoTakeMediaServerSdp()
{
    // The order counts: the SDP is copied first, then its security is recorded in the context, and
    // the security status is processed last, with the new flag already in place.
    SilmCopyMsSdpToRWContext(1);
    SilmCoCurrentContext().sup().m_supervisorHasSecureSdp = SilmIsSecureSdp(1, false);
    SilmCoProcessSecurityStatus();
}

void SilmCoPlayIntercept(UceDistributor* distributor, int32_t intercept, bool responseRequired, int32_t responseType,
                         int32_t connMode)
{
    cSilmPlayInterceptMediaServerReq request;
    // Whether the media server is to answer is left to the caller, so a handler that moves on to a
    // state waiting for that answer has to ask for it here.
    request.populate(static_cast<uint32_t>(intercept), responseRequired, responseType, connMode);
    SilmMediaServerInterface::raise(request, distributor);
}

void SilmCoPlayInterceptToPort(UceDistributor* distributor, int32_t intercept)
{
    cSilmPlayInterceptToPortMediaServerReq request;
    request.populate(static_cast<uint32_t>(intercept), 0, 2, true);
    SilmMediaServerInterface::raise(request, distributor);
}

void SilmCoModifyPort(UceDistributor* distributor, int32_t connMode)
{
    cSilmModifyPortMediaServerReq request;
    request.populate(connMode, true, false, 0);
    SilmMediaServerInterface::raise(request, distributor);
}
}  // namespace silmService

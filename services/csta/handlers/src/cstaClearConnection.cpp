// Clearing of a call side on behalf of a CSTA application.
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaCause.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
// Turns a request to clear a connection into a release request event on the distributor.
// CstaRejectExceptClearConnection filters the request, hands conference calls to their own
// handlers and passes the rest to CstaProcessClearConnection, which fills a cUceRelease from the
// side's flags and cause. CstaRaiseReleaseOnAssociator then buffers that release in the call
// context and raises the event, in this order. CstaClearCallSide takes the same two steps alone
// for a side its caller names, with a fixed cause. The side block and the call context are
// globals, so the functions that use them test them first.
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr int32_t kCauseUserBusy = 17;
constexpr int32_t kCauseCallRejected = 21;
constexpr int32_t kCauseYrvoSsalFailure = 63;
constexpr int32_t kCstaCauseYrvoSsalFailure = 91;
constexpr int32_t kReasonApplication = 14;
constexpr int32_t kReasonRejected = 18;
constexpr int32_t kReasonBusy = 5;
constexpr int32_t kSipDecline = 603;
constexpr int32_t kServiceCallCompletionBusy = 128;
// An A party number longer than this is not looked up for the completion service at all.
constexpr size_t kDnMax = 16;
constexpr uint64_t kCauseConverted = 1ull << 18;  // redirecting reason 20 taken as a CSTA cause
// Tested as one mask, so either flag selects the busy release, and both are cleared together once
// it is built.
constexpr uint64_t kBusyRelease = CSTA_RELEASE_REQ_B | CSTA_CLEAR_WITH_BUSY;
}  // namespace

// Gives CSTA_REQ_NONE both when there is no current request and when its kind cannot be read, so a
// caller can compare the result without a test of its own.
int32_t CstaGetCurrentRequest()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCurrentRequest.");
    cCstaRequest* request = CstaGetCurrMsgCstaReq();
    int32_t kind = CSTA_REQ_NONE;
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGetRequestData: pCstaRequest NULL.");
        return CSTA_REQ_NONE;
    }
    if (!request->getRequest(kind))
        return CSTA_REQ_NONE;
    return kind;
}

// Returns true only when the release request was raised; CstaRejectExceptClearConnection picks its
// positive or negative response by this. The flag changes come before the raise and are not undone
// on a false return.
bool CstaProcessClearConnection(void* /*event*/, void* distributor, int32_t cause)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessClearConnection: no side block, call context or distributor.");
        return false;
    }
    cUceRelease release;
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaProcessClearConnection.");
    if (side->m_localSide != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessClearConnection: CSTA release on UCE_BSIDE.");
        // Both branches write CSTA_RELEASEB, so no value from an earlier release remains.
        // CstaRejectExceptClearConnection reads it afterwards to choose the party of the failed
        // event.
        CstaSetInBothContexts(CSTA_RELEASEB);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessClearConnection: CSTA release on UCE_ASIDE.");
        CstaUnsetInBothContexts(CSTA_RELEASEB);
    }
    CstaUnsetInBothContexts(kCauseConverted | CSTA_CALLBACK);
    release.m_callSide = side->m_localSide;
    release.m_smType = 0;
    // These are defaults that the branches below may replace. For example, cause 16 with only
    // CSTA_CLEAR_WITH_BUSY set leaves as cause 17 with reason 14; with CSTA_RELEASE_REQ_B set it
    // leaves as cause 17 with reason 5.
    release.m_causeValue = cause;
    release.m_internalReleaseReason = kReasonApplication;
    // A rejected call wins over the busy flags, which then stay set, because only the busy branch
    // clears them.
    if (cause == kCauseCallRejected)
    {
        release.m_internalReleaseReason = kReasonRejected;
        release.m_sipResponseCode = kSipDecline;
    }
    else if (side->m_flags & kBusyRelease)
    {
        release.m_causeValue = kCauseUserBusy;
        if (side->m_flags & CSTA_RELEASE_REQ_B)
            release.m_internalReleaseReason = kReasonBusy;
        const std::string dn(side->m_device[CSTA_A_PARTY].deviceID.getDn());
        if (!dn.empty() && dn.size() <= kDnMax &&
            SDAL::SdalSvcDataModifier::isServiceAssignedToDn(dn.c_str(), kServiceCallCompletionBusy, 0))
        {
            // The flag travels with its presence bit, as the reason and the cause do further down.
            release.m_ccbsFlag = 1;
            release.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_CCBS;
        }
        // The busy request is used up by this release, so a later one on the same side does not
        // turn busy again.
        side->m_flags &= ~kBusyRelease;
    }
    else if (side->m_currentCstaCause == kCstaCauseYrvoSsalFailure)
    {
        // Reached only for a cause other than rejected and with no busy flag set: a side cause of
        // 91 goes out as release cause 63.
        release.m_causeValue = kCauseYrvoSsalFailure;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessClearConnection: YRVO call is being released because of SSAL failure");
    }
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    return CstaRaiseReleaseOnAssociator(release, distributor, "CstaProcessClearConnection");
}

// Shared by the clear and the deflect; who is the caller's name for the error texts. With
// bodyInEvent false the event carries none of the release, and the buffered message is the only
// copy.
bool CstaRaiseReleaseOnAssociator(const cUceRelease& release, void* distributor, const char* who, bool bodyInEvent)
{
    if (!UceRWcontext || !distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: no call context or distributor for the release.", who);
        return false;
    }
    // Buffering comes before the event, so no release request is raised for a release that the
    // call context did not take.
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: the RELEASE could not be buffered.", who);
        return false;
    }
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: no call event for the release request.", who);
        return false;
    }
    // The base message header is left out: offset 0 of the event holds the first byte after
    // cUceBaseMsg. The write is capped at 3428 bytes, so a body of 4000 would be cut there.
    constexpr size_t kBody = sizeof(cUceRelease) - sizeof(cUceBaseMsg);
    // The new event's area reads as zero: only the release body is written,
    // and only it is cleared when the event ends.
    if (bodyInEvent)
        handle->write_data(0, reinterpret_cast<const uint8_t*>(&release) + sizeof(cUceBaseMsg),
                           static_cast<uint32_t>(std::min<size_t>(kBody, 3428)));
    handle->set_event_id(EvUCEReleaseReqS);
    handle->set_owner_model_id(3);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: the release request could not be raised.", who);
        return false;
    }
    return true;
}

// Unlike CstaProcessClearConnection it neither reads nor changes the side block: the side comes
// from the caller, and the cause is 16 with the application reason.
bool CstaClearCallSide(int32_t callSide, void* distributor)
{
    if (!UceRWcontext || !distributor)
        return false;
    cUceRelease release;
    release.m_callSide = callSide;
    release.m_internalReleaseReason = kReasonApplication;
    release.m_causeValue = 16;
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    if (UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&release)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaClearCallSide: the RELEASE could not be buffered.");
        return false;
    }
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get())
        return false;
    constexpr size_t kBody = sizeof(cUceRelease) - sizeof(cUceBaseMsg);
    // The new event's area reads as zero: only the release body is written,
    // and only it is cleared when the event ends.
    handle->write_data(0, reinterpret_cast<const uint8_t*>(&release) + sizeof(cUceBaseMsg),
                       static_cast<uint32_t>(std::min<size_t>(kBody, 3428)));
    // Side 0 gets the A event and any other value the B event, whereas
    // CstaRaiseReleaseOnAssociator raises one event for both sides.
    handle->set_event_id(callSide == 0 ? EvUCEReleaseReqA : EvUCEReleaseReqB);
    handle->set_owner_model_id(3);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaClearCallSide: the release request could not be raised.");
        return false;
    }
    return true;
}

// Returns the state to enter, or CSTA_NO_STATE_CHANGE when the request was refused or could not be
// carried out.
int CstaRejectExceptClearConnection(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    const int32_t request = CstaGetCurrentRequest();
    // An idle A side is refused even a clear request, so this test stands beside the one on the
    // request kind.
    const bool idleA = side->m_currentState == CSTA_IDLE && side->m_localSide == 0;
    if (request != CSTA_REQ_CLEARCONNECTION || idleA)
    {
        // The idle A side decides the answer when both tests apply: a deflect there gets
        // "privilegeViolationSpecifiedDevice", while the same deflect on a B side gets
        // "invalidDeviceState".
        const int32_t category = idleA ? CSTA_RESULT_OPERATION_ERRORS : CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS;
        const char* text = idleA ? "privilegeViolationSpecifiedDevice" : "invalidDeviceState";
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaRejectExceptClearConnection: request %s refused (%s).",
                  CstaRequestIdToStr(request), text);
        CstaSendNegAckResponseMsg(category, text);
        return CSTA_NO_STATE_CHANGE;
    }
    // In a conference the handler of the side takes over, and its result is returned without a
    // response from here.
    if (side->m_flags & CSTA_SCC_CONFERENCE)
    {
        if (side->m_localSide == 0)
            return CstaAConferencingRequest(event, distributor);
        if (side->m_localSide == 1)
            return CstaBConferencingRequest(event, distributor);
        return CSTA_NO_STATE_CHANGE;
    }
    // The application hears "accepted" only when the release is on its way.
    if (!CstaProcessClearConnection(event, distributor, 16))
    {
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL_CLEARING);
    // A recalling single-step transfer cleared from device D2 also reports a failed connection.
    // The cause and the active device are set before that event is sent.
    if ((side->m_flags & CSTA_SINGLESTEPTRANSFER) && side->m_currentState == CSTA_RECALLING &&
        CstaGetDeviceId() == CSTA_DEVICE_D2)
    {
        side->m_currentCstaCause = 6;
        // The flag has just been written by CstaProcessClearConnection from the local side, so a
        // nonzero side gives the B party and 1.
        const bool releaseB = (side->m_flags & CSTA_RELEASEB) != 0;
        CstaSetDeviceInfo(CSTA_ACTIVE, releaseB ? CSTA_B_PARTY : CSTA_A_PARTY);
        cCstaEvtFailed failed(releaseB ? 1 : 0);
        failed.sendCstaEventMsg(CSTA_STATE_CONNECTED);
        side->m_flags |= CSTA_FAILED_EVENT_SENT;
    }
    return CSTA_RELEASING;
}

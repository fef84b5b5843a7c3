// An engine SETUP that waits for its reservation before the INVITE goes
// (state Initial - Calling RM-Blocked): the hook that asks for the outgoing
// leg, the continuation that builds the INVITE, the reserve answer, the
// time-out and an engine RELEASE while it waits.
#include "sipRmInterface.h"

#include "RmReservation.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipControl.h"
#include "sipMsgIds.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipTrace.h"
#include "sipUceMediaModInterface.h"
#include "sipUceMsg.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#define SB_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
constexpr int32_t kTypeOfCallNoReservation1 = 1;
constexpr int32_t kTypeOfCallSession = 2;
constexpr int32_t kTypeOfCallNoReservation3 = 3;
constexpr int32_t kEmergencyCategory = 224;

// The refusal of a waiting SETUP per reduced answer code: the cause of the
// release to the engine. 0: the call goes on unmetered.
struct sSetupRefusal
{
    int32_t code;
    int cause;
};
constexpr sSetupRefusal kSetupRefusals[] = {
    {eRmInsufficientResources, 606},
    {eRmNoVideoRoom, 606},
    {eRmOverloaded, 606},
    {eRmNoAllowedCodec, 488},
    {eRmPreemptableCalls, 488},
};

int causeOf(int32_t code)
{
    for (const sSetupRefusal& r : kSetupRefusals)
        if (r.code == code)
            return r.cause;
    return 0;
}

// Bit 42 of a SETUP's second extension map marks an emergency call (on a
// RELEASE the same bit names a passed-through 302's contact).
constexpr eUceMsgParamExt2 kSetupEmergencyMark = UCE_MSGPARAM_EXT2_REROUTE_CONTACT;

// A SETUP marks an emergency call by its calling-party category, as an
// NG911 call, by its emergency mark, or by the emergency bit of its
// bit-wise data.
bool emergencySetup(const cUceSetup& setup)
{
    return setup.m_callingPartyCategory == kEmergencyCategory || hasParam(setup, UCE_MSGPARAM_EXT3_NG911_CALL) ||
           hasParam(setup, kSetupEmergencyMark) ||
           (hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA) && (setup.m_setupOptionBits & UCE_SETUP_BITS_EMERGENCY_CALL) != 0);
}

// With emergency call pre-emption on, an emergency call whose network
// domain reads "EMERGENCY" (its first characters, at most ten, equal those
// of "EMERGENCY": an empty domain too, as the manager reads it) gets its
// bandwidth by pre-emption, not by the emergency mark of its reservation.
bool emergencyByPrecedence(const cSipContext& ctx)
{
    if (!sipCmnControl.isFRN10635Enabled())
        return false;
    const char* domain = ctx.m_rPriority.m_networkDomain;
    const std::size_t length = ::strnlen(domain, sizeof ctx.m_rPriority.m_networkDomain);
    return std::strncmp(domain, "EMERGENCY", std::min<std::size_t>(length, 10)) == 0;
}

// Whether a SETUP of this kind is reserved at all.
bool reservedKind(cSipContext* ctx, const cUceSetup& setup)
{
    if (ctx->isRmNoResourceManager())
        return false;
    if (!hasParam(setup, UCE_MSGPARAM_EXT1_CALL_TYPE))
        return true;
    const int32_t type = setup.m_setupCallType;
    if (type == kTypeOfCallNoReservation1 || type == kTypeOfCallNoReservation3)
        return false;
    if (type == kTypeOfCallSession)
    {
        std::string key;
        ctx->getKeyForEndpoint(key);
        if (key.empty())
        {
            SB_TRACE(ctx, SIP_TRC_ERROR, "uceEventSetupRequestRmInterface: ERROR - No URI Data from Context !");
            return true;
        }
        cUagateEndPointInfo* record = nullptr;
        return ctx->getNumberOfSession(key, record) <= 0;
    }
    return true;
}


} // namespace

void sipRmKeepReservations(cSipContext* ctx, const cReserveResourceResponse& answer)
{
    auto* list = new cSipContext::tRmContactList;
    for (int i = 0; i < answer.getReservationCount(); ++i)
        if (answer.getReservation(i).m_responseCode == eRmOk && answer.getReservation(i).m_reservationId.m_word[0] != 0)
            list->push_back(answer.getReservation(i));
    auto* sdps = new cSipContext::tRmContactSdp;
    for (int i = 0; i < answer.getSdpCount(); ++i)
        sdps->push_back(*answer.getSdp(i));
    if (list->empty())
    {
        // An answer that reserved nothing leaves no contact list behind.
        delete list;
        delete sdps;
        ctx->removeRmContactList();
        return;
    }
    if (list->size() == 1)
    {
        const cEndPointReservation& only = list->front();
        const int index = only.rawSdpIndex();
        const cSdpNegotiator* sdp = index >= 0 && index < answer.getSdpCount() ? answer.getSdp(index) : nullptr;
        if (sdp == nullptr && index >= answer.getSdpCount())
            SB_TRACE(ctx, SIP_TRC_ERROR, "Invalid sdp index found in RM EndPointReservation.");
        if (sdp != nullptr && !sdp->isSdpPresent())
            sdp = nullptr;
        ctx->setRmReservationData(only, sdp, true);
        ctx->setCallDegradationToAudioOnly(only.degradeToAudio());
        delete list;
        delete sdps;
        ctx->removeRmContactList();
        return;
    }
    ctx->newRmContactList(list, sdps);
}

// The continuation of a waiting SETUP: the INVITE is built and sent.
int uceEventSetupRequestPostRm_Res(cSipContext* ctx)
{
    // Without the kept SETUP nothing is sent; that is no failure of the
    // continuation.
    if (ctx->m_VytComMsgPtr == nullptr)
    {
        SB_TRACE(ctx, SIP_TRC_INFO, "Post RM method not executed, saved data pointer is NULL.");
        return 0;
    }
    return uceEventSetupRequestContinue(ctx, ctx->m_VytComMsgPtr);
}

bool uceEventSetupRequestRmInterface(cSipContext* ctx, const VytComMsg_t* msg, const cUceSetup* setup,
                                     const char* caller)
{
    ctx->setIsRmActiveInCall();
    if (!ctx->isRmActiveInCall())
        return true;
    if (!reservedKind(ctx, *setup))
    {
        SB_TRACE(ctx, SIP_TRC_INFO, "%s: this kind of call is not reserved", caller);
        ctx->resetRmActiveInCall();
        return true;
    }
    if (ctx->m_VytComMsgPtr == nullptr && msg != nullptr)
        ctx->m_VytComMsgPtr = copyVytComMsg_t(msg);
    const auto* offer = reinterpret_cast<const cSdpNegotiator*>(&setup->m_sdpNegotiator);
    // A SETUP without SDP names its session by the dummy offer.
    cSdpNegotiator dummy;
    dummy.clear();
    const bool withSdp = offer->isSdpPresent();
    if (!withSdp && sipRmDummyOfferOf(*setup, dummy))
        offer = &dummy;
    if (!offer->isSdpPresent() || ctx->m_VytComMsgPtr == nullptr)
    {
        SB_TRACE(ctx, SIP_TRC_INFO, "RM enabled but sdp nor sessionId/versionId available.");
        ctx->resetRmActiveInCall();
        return true;
    }
    std::memcpy(ctx->m_rmCallIdentity, setup->m_bwCallIdentity, sizeof ctx->m_rmCallIdentity);
    ctx->m_rmCallIdentity[sizeof ctx->m_rmCallIdentity - 1] = '\0';
    sRmRequestFlag flags;
    if (emergencySetup(*setup))
        flags.m_bits |= RM_RESV_EMERGENCY;
    if ((flags.m_bits & RM_RESV_EMERGENCY) != 0 && emergencyByPrecedence(*ctx))
    {
        SB_TRACE(ctx, SIP_TRC_INFO, "FRN10635: Set Reservation Emergency flag to FALSE");
        flags.m_bits &= static_cast<uint8_t>(~RM_RESV_EMERGENCY);
    }
    if (withSdp)
        ctx->setRmAwaitingSdpAnswer();
    ctx->newRmSavedData(nullptr, 0, flags, eRmOutgoing);
    ctx->getRmSavedData()->setPostRmReserveFunction(uceEventSetupRequestPostRm_Res);
    if (!sipRmSendOutgoingReserve(ctx, offer, flags, caller, setup))
    {
        ctx->deleteRmSavedData();
        ctx->resetRmActiveInCall();
        SB_TRACE(ctx, SIP_TRC_ERROR, "Not able to call sipRmReserveRequest (..)");
        sipRmFailOpen(ctx, "outgoing reserve request not sent");
        return true;
    }
    ctx->setCallState(static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCallingRmBlocked), true);
    return false;
}

// A reserve answer in Calling or Initial - Calling RM-Blocked: only the
// SETUP that waits in the blocked state, or a response to the INVITE that
// waits for its late reservation in Calling - RM-Blocked, takes it; in
// Calling the step went on after the time-out and the answer is late.
int handleRmReserveResponseCalling(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (msg == nullptr)
    {
        SB_TRACE(ctx, SIP_TRC_ERROR, "NULL message Pointer received");
        sipRmTakeReserveAnswer(ctx, msg);
        return 1;
    }
    // The SETUP waits in Initial - Calling RM-Blocked, the 180 or 200 OK of
    // a late reservation in Calling - RM-Blocked.
    const int32_t state = ctx->getCallState();
    const bool waiting = state == (static_cast<int32_t>(eInitial) | static_cast<int32_t>(eCallingRmBlocked)) ||
                         state == (static_cast<int32_t>(eCalling) | static_cast<int32_t>(eRmBlocked));
    if (!waiting || ctx->getRmSavedData() == nullptr)
        return handleRmReserveResponseLate(c, m);
    const eRmRequestLeg leg = ctx->getRmSavedData()->getLeg();
    if (!sipRmTakeReserveAnswer(ctx, msg))
        return 1;
    const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(msg);
    if (answer != nullptr)
        sipRmTraceLogReserveResponse(ctx, *answer);
    if (answer == nullptr)
    {
        SB_TRACE(ctx, SIP_TRC_ERROR, "Resource Reserve Response decode failed - msg length: %d; Continuing call with "
                                     "no Resource Management", msg->length);
        sipRmFailOpen(ctx, "reserve answer not decodable");
        return cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    }
    int32_t code = sipRmReduceResponseCodes(*answer, ctx, leg);
    SB_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response (outgoing): %d reservation(s), Response: %d",
             answer->getReservationCount(), code);
    if (code != eRmOk)
        SB_TRACE(ctx, SIP_TRC_INFO, "(%s) response != eRmOk. rmMsg.getNumEpRservations (): %d",
                 "handleRmReserveResponse", answer->getReservationCount());
    // Whether the called contact may take the call another way: read by the
    // release below.
    if (code == eRmInsufficientResources)
        sipRmKeepRerouteAttributes(ctx, *answer);
    if (code != eRmOk && sipCmnControl.isMLPPEnabled())
    {
        ctx->m_rPriority.m_asacPolicy = answer->m_asacFlag != 0 ? 1 : 0;
        SB_TRACE(ctx, SIP_TRC_INFO,
                 answer->m_asacFlag != 0 ? "(%s) MLPP feature is enabled and policy used for CAC is marked for ASAC"
                                         : "(%s) MLPP feature is enabled but policy used for CAC is not marked for ASAC",
                 "handleRmReserveResponseCalling");
    }
    // An offer of pre-emption counts only with precedence on and an ASAC
    // policy: otherwise it is a refusal for want of room.
    if (code == eRmPreemptableCalls && (answer->m_preemption.m_calls.empty() || !sipRmMlppAndAsac(ctx)))
    {
        SB_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: response is eRmPreemptableCalls but no preemptable call list is provided. "
                                    "Overwritting with eRmInsufficientResources", "handleRmReserveResponseCalling");
        code = eRmInsufficientResources;
    }
    if (code == eRmOk)
    {
        sipRmKeepReservations(ctx, *answer);
        return cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    }
    const bool precedenceRefusal =
        (code == eRmInsufficientResources || code == eRmNoVideoRoom) && sipRmMlppAndAsac(ctx);
    const int cause = precedenceRefusal ? 488 : causeOf(code);
    // An emergency call (by its emergency indication, its class mark, or as
    // its reservation was asked) is not refused for bandwidth.
    const bool emergency = ctx->m_bits.m_emergencyCall != 0 || ctx->m_classmarkEmergencyCall != 0 ||
                           ctx->getRmSavedData()->flag(RM_RESV_EMERGENCY);
    if (cause == 0 || emergency)
    {
        SB_TRACE(ctx, SIP_TRC_INFO, emergency ? "Continuing call with no Resource Management because it's an "
                                                "Emergency Call"
                                              : "Continuing call with no Resource Management");
        if (!emergency)
            sipRmFailOpen(ctx, "outgoing reserve answer refused without a release cause");
        sipRmReleaseAnswered(ctx, *answer, "handleRmReserveResponseCalling");
        ctx->removeRmContactList();
        ctx->resetRmActiveInCall();
        return cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    }
    if (code == eRmPreemptableCalls && sipRmMlppAndAsac(ctx))
    {
        // Calls of lower precedence make room; this call is routed again
        // once they are gone (an INVITE the far end already alerts on is
        // cancelled then as well).
        // A far end that answered is acknowledged first and ends with a BYE.
        const bool alerting = sipRmTakeAnsweredLeg(ctx) || ctx->getRmSavedData()->getRingingData() != nullptr;
        ctx->deleteRmSavedData();
        ctx->removeRmContactList();
        if (cSipRPriority::releasePreemptableCalls(ctx, msg, !alerting) == 0)
            return 0;
        SB_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: Failed to preempt calls. Treat eRmPreemptableCalls as "
                                    "eRmInsufficientResources", "handleRmReserveResponseCalling");
        ctx->resetRmActiveInCall();
        if (alerting)
            return ctx->sipReleaseCall(nullptr, 488, 1, 16, 0, std::string(), eRmInsufficientResources);
        const int rc = ctx->SendReleaseToUce(488, 1, false, nullptr, eRmInsufficientResources);
        sipRmFinishCall(ctx);
        return rc;
    }
    if (precedenceRefusal)
        SB_TRACE(ctx, SIP_TRC_INFO,
                 "(%s) MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning header",
                 "handleRmReserveResponseCalling");
    if (code != eRmPreemptableCalls)
        sipRmReleaseAnswered(ctx, *answer, "handleRmReserveResponseCalling");
    ctx->removeRmContactList();
    ctx->resetRmActiveInCall();
    const int option = sipRmRerouteOption(code);
    SB_TRACE(ctx, SIP_TRC_INFO, "RM refused the outgoing leg (%d): release %d to the engine, reroute option %d", code,
             cause, option);
    const bool mlppRefusal = cause == 488 && code != eRmNoAllowedCodec;
    if (sipRmTakeAnsweredLeg(ctx))
    {
        // The far end answered: its dialog ends with a BYE as the engine is
        // released (the record's reroute attributes read on the way).
        const int rc = ctx->sipReleaseCall(nullptr, cause, option, 16, 0, std::string(),
                                           mlppRefusal ? eRmInsufficientResources : 0);
        ctx->deleteRmSavedData();
        return rc;
    }
    if (ctx->getRmSavedData()->getRingingData() != nullptr)
    {
        // The far end already alerts on this leg: the INVITE is cancelled
        // as the engine is released (the record's reroute attributes read
        // on the way).
        const int rc = ctx->sipReleaseCall(nullptr, cause, option, 16, 0, std::string(),
                                           mlppRefusal ? eRmInsufficientResources : 0);
        ctx->deleteRmSavedData();
        return rc;
    }
    const int rc = ctx->SendReleaseToUce(cause, option, false, nullptr, mlppRefusal ? eRmInsufficientResources : 0);
    ctx->deleteRmSavedData();
    if (option == 1)
        sipRmFinishCall(ctx);
    return rc;
}

// The reserve answer did not come in time: the INVITE goes unmetered.
int sipRmReserveTimeoutCallingBlocked(cSipContext* ctx) { return sipRmReserveTimeoutBlocked(ctx); }

// The engine releases the call while its SETUP waits: the RELEASE is
// acknowledged at once and the call waits (Terminating - Wait for RM) for
// the manager's reserve answer, which asks for the release of what it
// reserved (the release answer or its time-out ends the call), or for the
// reserve time-out. The clean-up is deferred to that moment, as for a CANCEL
// while an INVITE waits, so that the wait ends with the call.
int uceEventReleaseRmBlocked(void* c, void*)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    ctx->reSetSipRmSubState();
    ctx->sipVytTmCancelTimer(false);
    ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    const int rc = sipSendUceReleaseAck(SIP_MSG_CANCEL, ctx, nullptr);
    ctx->setRmPerformCleanUp();
    ctx->setCallState(static_cast<int32_t>(eTerminating) | static_cast<int32_t>(eWaitForRm), true);
    return rc;
}

// Reserve answers of calls that are past their first step: the incoming
// call the engine already took (Proceeding), an answered incoming call and
// the outgoing leg in its later states. Each evaluates the answer the same
// way (one code of all contacts; accepted reservations kept), then goes on
// with the step that waited, or refuses as the state asks: a SIP error to a
// pending INVITE, a release of the call, a release towards the engine, or
// the pre-emption of calls of lower precedence.
#include "sipRmInterface.h"

#include "RmMsg.h"
#include "RmReservation.h"
#include "VytCom.h"
#include "sipCmnControl.h"
#include "sipContactList.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipRmData.h"
#include "sipRmRequest.h"
#include "sipTrace.h"
#include "sipXlaInterface.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define RA_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

namespace
{
// The prime-line contacts of a keyset line call's outgoing leg: only their
// refusals count (empty: every contact counts).
struct sPrimeContact
{
    std::string host;
    std::string ssdn;
};

std::vector<sPrimeContact> primeLineFilter(cSipContext* ctx, eRmRequestLeg leg)
{
    std::vector<sPrimeContact> out;
    if (leg != eRmOutgoing || ctx->getApplKind() != SIP_APPL_KEYSET_LINE)
        return out;
    std::string user;
    ctx->getKeyForEndpoint(user);
    if (user.empty())
        return out;
    cLinkedList<cSipContactList> list("rmPrimeLine");
    const bool read = getLineContactList(user.c_str(), &list, ctx) == 0;
    const int count = read ? list.count() : 0;
    int visited = 0;
    for (cSipContactList* e = list.front(); e != nullptr && visited < count && e->m_prime; e = e->m_next, ++visited)
        out.push_back({std::string(e->m_contact.m_host, ::strnlen(e->m_contact.m_host, 128)),
                       std::string(e->m_contact.m_locationDomain, ::strnlen(e->m_contact.m_locationDomain, 63))});
    for (cSipContactList* e = list.front(); e != nullptr;)
    {
        cSipContactList* next = e->m_next;
        list.remove(e);
        delete e;
        e = next;
    }
    RA_TRACE(ctx, SIP_TRC_INFO, "checkForPrimeLine = %d for user: %s", out.empty() ? 0 : 1, user.c_str());
    return out;
}

bool counts(const std::vector<sPrimeContact>& filter, const cEndPointReservation& r)
{
    if (filter.empty())
        return true;
    const std::string host = r.getEpAddr().substr(0, 128);
    const std::string& ssdn = r.getLocationDomain();
    for (const sPrimeContact& p : filter)
        if (p.host == host && (p.ssdn.empty() || ssdn.compare(0, p.ssdn.size(), p.ssdn) == 0))
            return true;
    return false;
}
// The name of a reduced reserve answer code.
const char* reserveCodeName(int32_t code)
{
    switch (code)
    {
    case eRmOk: return "eRmOk";
    case eRmInsufficientResources: return "eRmInsufficientResources";
    case eRmPreemptableCalls: return "eRmPreemptableCalls";
    case 9: return "eRmNoReservation";
    default: return "other";
    }
}
} // namespace

int sipRmReduceResponseCodes(const cReserveResourceResponse& answer)
{
    return sipRmReduceResponseCodes(answer, nullptr, eRmIncoming);
}

int sipRmReduceResponseCodes(const cReserveResourceResponse& answer, cSipContext* ctx, eRmRequestLeg leg)
{
    const std::vector<sPrimeContact> filter = ctx != nullptr ? primeLineFilter(ctx, leg) : std::vector<sPrimeContact>{};
    int32_t result = eRmOk;
    int counted = 0;
    for (int i = 0; i < answer.getReservationCount(); ++i)
    {
        const cEndPointReservation& r = answer.getReservation(i);
        if (!counts(filter, r))
            continue;
        ++counted;
        const int32_t code = r.m_responseCode;
        if (code == eRmOk)
            return eRmOk;
        if (result == eRmFailure)
            continue;
        if (code == eRmFailure)
            result = eRmFailure;
        else if (result != eRmInsufficientResources)
            result = code;
    }
    const int32_t reduced = answer.getReservationCount() == 0 || counted == 0 ? answer.getResponseCode() : result;
    if (ctx != nullptr)
    {
        int successful = 0;
        for (int i = 0; i < answer.getReservationCount(); ++i)
            successful += answer.getReservation(i).m_responseCode == eRmOk ? 1 : 0;
        RA_TRACE(ctx, SIP_TRC_DETAIL,
                 "Resource Reserve Response: Number of reservations - received: %d, - in list: %d",
                 answer.getReservationCount(), successful);
        RA_TRACE(ctx, SIP_TRC_INFO,
                 "(%s) Resource Reserve Response: %s. For keysets, this only includes the prime line responses.",
                 "sipRmReduceResponseCodes", reserveCodeName(reduced));
    }
    return reduced;
}

bool sipRmMlppAndAsac(const cSipContext* ctx)
{
    return sipCmnControl.isMLPPEnabled() && ctx->m_rPriority.m_asacPolicy != 0;
}

namespace
{
// What the evaluation of an answer found.
enum eEvaluation
{
    eAccepted = 0,
    eRefused = 1,
    eNotEvaluated = 9,
    eTooLate = 10,
};


// incoming: the call's caller is one endpoint and keeps at most one
// reservation.
eEvaluation evaluate(cSipContext* ctx, const VytComMsg_t* msg, bool incoming, int32_t& code)
{
    code = eRmOk;
    ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
    const std::unique_ptr<cReserveResourceResponse> answer = sipRmDecodeReserve(msg);
    if (answer == nullptr)
    {
        RA_TRACE(ctx, SIP_TRC_ERROR, "Resource Reserve Response decode failed - msg length: %d; Continuing call with "
                                     "no Resource Management", msg != nullptr ? msg->length : 0);
        sipRmFailOpen(ctx, "reserve answer not decodable");
        return eNotEvaluated;
    }
    sipRmTraceLogReserveResponse(ctx, *answer);
    cRmSavedData* saved = ctx->getRmSavedData();
    if (saved == nullptr)
    {
        // Read as every answer is (no request leg: the incoming one); what
        // it comes to is not used.
        sipRmReduceResponseCodes(*answer, ctx, eRmIncoming);
        const int32_t state = ctx->getCallState();
        RA_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response received after call continued (timeout) in state: %s%s",
                 sipStateName(state), sipSubStateName(state));
        sipRmReleaseAnswered(ctx, *answer, "late reserve answer");
        sipRmForgetEndedCall(*ctx);
        ctx->resetRmActiveInCall();
        return eTooLate;
    }
    code = sipRmReduceResponseCodes(*answer, ctx, saved->getLeg());
    RA_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response: %d reservation(s), Response: %d",
             answer->getReservationCount(), code);
    if (code == 9)
        RA_TRACE(ctx, SIP_TRC_INFO, "The SDP is not unique");
    if (code == eRmOk)
    {
        ctx->setIsRmActiveInCall();
        sipRmKeepReservations(ctx, *answer);
        if (incoming && ctx->getRmContactList() != nullptr)
        {
            // Several reservations for one caller: none is kept, all go
            // back and the call is not metered.
            ctx->removeRmContactList();
            ctx->resetRmActiveInCall();
            sipRmReleaseAnswered(ctx, *answer, "handleRmReserveResponse");
            RA_TRACE(ctx, SIP_TRC_ERROR, "Only 1 reservation is expected, but received more. All RM resources will be "
                                         "released. Continue...");
        }
        return eAccepted;
    }
    RA_TRACE(ctx, SIP_TRC_INFO, "(%s) response != eRmOk. rmMsg.getNumEpRservations (): %d", "handleRmReserveResponse",
             answer->getReservationCount());
    // Whether the called contact may take the call another way: read when
    // the refused call is released.
    if (code == eRmInsufficientResources)
        sipRmKeepRerouteAttributes(ctx, *answer);
    if (sipCmnControl.isMLPPEnabled())
    {
        ctx->m_rPriority.m_asacPolicy = answer->m_asacFlag != 0 ? 1 : 0;
        RA_TRACE(ctx, SIP_TRC_INFO,
                 answer->m_asacFlag != 0 ? "(%s) MLPP feature is enabled and policy used for CAC is marked for ASAC"
                                         : "(%s) MLPP feature is enabled but policy used for CAC is not marked for ASAC",
                 "handleRmReserveResponse");
    }
    if (code == eRmPreemptableCalls && (answer->m_preemption.m_calls.empty() || !sipRmMlppAndAsac(ctx)))
    {
        RA_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: response is eRmPreemptableCalls but no preemptable call list is provided. "
                                    "Overwritting with eRmInsufficientResources", "handleRmReserveResponse");
        code = eRmInsufficientResources;
    }
    // An offer of pre-emption keeps what the manager holds for the call.
    if (code != eRmPreemptableCalls)
        sipRmReleaseAnswered(ctx, *answer, "refused reserve answer");
    return eRefused;
}

// The call goes on without bandwidth management.
int goOnUnmetered(cSipContext* ctx, const char* why)
{
    RA_TRACE(ctx, SIP_TRC_INFO, "Continuing call with no Resource Management");
    sipRmFailOpen(ctx, why);
    const int rc = cRmSavedData::callPostRmReserveFunctionPtr(ctx);
    ctx->removeRmContactList();
    ctx->resetRmActiveInCall();
    return rc;
}

// The end of a refusal: nothing of the call is metered any more.
void refused(cSipContext* ctx)
{
    ctx->removeRmContactList();
    ctx->resetRmActiveInCall();
    ctx->deleteRmSavedData();
}

// The status a refusal for bandwidth gives (1, 6): with MLPP and an ASAC
// policy 488 with the code, else 606.
int noRoomStatus(const cSipContext* ctx) { return sipRmMlppAndAsac(ctx) ? 488 : 606; }

// Releases the call for a refusal (the record's reroute attributes are
// read on the way), then ends its bandwidth management.
int releaseCall(cSipContext* ctx, int status, int32_t code, int32_t responseCode)
{
    ctx->sipReleaseCall(nullptr, status, sipRmRerouteOption(code), 16, 0, std::string(), responseCode);
    refused(ctx);
    return 0;
}

bool emergency(cSipContext* ctx)
{
    return ctx->m_bits.m_emergencyCall != 0 || ctx->m_classmarkEmergencyCall != 0;
}
} // namespace

int sipRmRerouteOption(int32_t code)
{
    return code == eRmNoAllowedCodec || code == eRmNoVideoRoom || code == eRmPreemptableCalls ? 2 : 1;
}

namespace
{
// The part every handler shares: the answer is taken (leaveBlocked: the
// blocked sub-state is left and the timer stopped first) and evaluated
// (incoming: for a call whose caller keeps one reservation at most);
// an accepted, late or unusable answer finishes the handler (false, its
// result in rc); a refusal gives its code (true).
bool refusedAnswer(cSipContext* ctx, const VytComMsg_t* msg, bool leaveBlocked, bool incoming, int32_t& code, int& rc)
{
    rc = 1;
    if (leaveBlocked)
    {
        ctx->reSetSipRmSubState();
        if (!sipRmTakeReserveAnswer(ctx, msg))
            return false;
    }
    else if (msg == nullptr || msg->data == nullptr)
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE);
        ctx->deleteRmSavedData();
        return false;
    }
    else if (ctx->sipVytTmCancelTimer(SIP_TIMER_RM_RESERVE_RESPONSE) != 0)
        RA_TRACE(ctx, SIP_TRC_INFO, "Resource Reserve Response: Ignore the time out for this timer; It was Canceled by "
                                    "resource response handling.");
    switch (evaluate(ctx, msg, incoming, code))
    {
    case eTooLate: rc = 0; return false;
    case eNotEvaluated:
        // Reported where it was read. The caller's side holds one
        // reservation at most and it is not coming: its management ends
        // before the waiting step goes on, so that the step runs unmetered.
        // The engine's side keeps it: a later response of the called side
        // may still reserve its session late.
        if (incoming)
        {
            ctx->removeRmContactList();
            ctx->resetRmActiveInCall();
        }
        rc = cRmSavedData::callPostRmReserveFunctionPtr(ctx);
        return false;
    case eAccepted: rc = cRmSavedData::callPostRmReserveFunctionPtr(ctx); return false;
    case eRefused: return true;
    }
    return true;
}

// The codes that release an answered call or a later outgoing leg.
bool isReleasingRefusal(int32_t code)
{
    return code == eRmInsufficientResources || code == eRmNoVideoRoom || code == eRmOverloaded ||
           code == eRmNoAllowedCodec;
}

// The refusals that release an answered call or a later outgoing leg:
// false for a code that is not one of them.
bool releasedForRefusal(cSipContext* ctx, int32_t code, int& rc, const char* handler)
{
    switch (code)
    {
    case eRmInsufficientResources:
    case eRmNoVideoRoom:
        if (sipRmMlppAndAsac(ctx))
            RA_TRACE(ctx, SIP_TRC_INFO,
                     "(%s) MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning header",
                     handler);
        rc = releaseCall(ctx, noRoomStatus(ctx), code, sipRmMlppAndAsac(ctx) ? code : 0);
        return true;
    case eRmOverloaded: rc = releaseCall(ctx, 606, code, 0); return true;
    case eRmNoAllowedCodec: rc = releaseCall(ctx, 488, code, 0); return true;
    default: return false;
    }
}
} // namespace

int handleRmReserveResponseProceeding(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (msg == nullptr)
        RA_TRACE(ctx, SIP_TRC_ERROR, "NULL message Pointer received");
    int32_t code = 0;
    int rc = 0;
    if (!refusedAnswer(ctx, msg, true, true, code, rc))
        return rc;
    auto errorThenRelease = [&](int status, const char* warning, int warningCode, int cause, int32_t responseCode) {
        rc = ctx->sipbuildAndSendErrMsg(status, "INVITE", warning, warningCode);
        ctx->SendReleaseToUce(cause, sipRmRerouteOption(code), false, nullptr, responseCode);
        // The INVITE is answered: an engine release crossing this one finds
        // nothing more to answer.
        ctx->m_lastSipEvent = SIP_MSG_ERROR;
        refused(ctx);
        return rc;
    };
    switch (code)
    {
    case eRmInsufficientResources:
    case eRmNoVideoRoom:
        if (sipRmMlppAndAsac(ctx))
        {
            RA_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: RM returned Insufficient Resources. Rejecting call with 488 and Warning "
                                        "header", "handleRmReserveResponseProceeding");
            return errorThenRelease(488, "Insufficient Bandwidth", 370, 488, code);
        }
        return errorThenRelease(606, "Resource Mgr: No Resource Available.", 399, 606, 0);
    case eRmOverloaded: return errorThenRelease(503, "Resource Mgr: In overload.", 399, 503, 0);
    case eRmNoAllowedCodec: return errorThenRelease(488, nullptr, 399, 488, 0);
    default: return goOnUnmetered(ctx, "reserve answer refused without a SIP refusal");
    }
}

int handleRmReserveResponseA_Side(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (msg == nullptr)
        RA_TRACE(ctx, SIP_TRC_ERROR, "NULL message Pointer received");
    int32_t code = 0;
    int rc = 0;
    if (!refusedAnswer(ctx, msg, false, true, code, rc) ||
        releasedForRefusal(ctx, code, rc, "handleRmReserveResponseA_Side"))
        return rc;
    return goOnUnmetered(ctx, "reserve answer refused without a SIP refusal");
}

int handleRmReserveResponseB_Side(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL ctx Pointer received");
        return 1;
    }
    if (msg == nullptr)
        RA_TRACE(ctx, SIP_TRC_ERROR, "NULL message Pointer received");
    int32_t code = 0;
    int rc = 0;
    if (!refusedAnswer(ctx, msg, true, false, code, rc))
        return rc;
    if (emergency(ctx))
    {
        RA_TRACE(ctx, SIP_TRC_INFO, "Continuing call with no Resource Management because it's an Emergency Call");
        rc = cRmSavedData::callPostRmReserveFunctionPtr(ctx);
        ctx->removeRmContactList();
        ctx->resetRmActiveInCall();
        return rc;
    }
    const bool preemption = code == eRmPreemptableCalls || code == eRmPreemptableCallsEmergency;
    // A far end that answered while its reservation was awaited is
    // acknowledged before a refusal and ends with a BYE, not a CANCEL.
    if (preemption || isReleasingRefusal(code))
        sipRmTakeAnsweredLeg(ctx);
    if (releasedForRefusal(ctx, code, rc, "handleRmReserveResponseB_Side"))
        return rc;
    if (!preemption)
        return goOnUnmetered(ctx, "reserve answer refused without a SIP refusal");
    RA_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: RM returned eRmPreemptableCalls. Must release preemptable calls first. Then "
                                "reroute this call.", "handleRmReserveResponseB_Side");
    if (sipRmMlppAndAsac(ctx))
    {
        if (cSipRPriority::releasePreemptableCalls(ctx, msg, false) == 0)
        {
            refused(ctx);
            return 0;
        }
        RA_TRACE(ctx, SIP_TRC_INFO, "(%s) MLPP: Failed to preempt calls. Treat eRmPreemptableCalls as "
                                    "eRmInsufficientResources", "handleRmReserveResponseB_Side");
    }
    return releaseCall(ctx, 488, eRmInsufficientResources, eRmInsufficientResources);
}

// Release of a call on this side's initiative and the clean-up of its
// application and dialog.
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipRPriority.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <cstring>

namespace
{
// Both session timer causes are passed on in the release message, but sipReleaseCall treats only
// 45 specially on the SIP side: where it applies, no BYE is raised and m_lastSipEvent is set to
// kLastSipEventNoBye.
constexpr int kRelCauseSessionTimer = 45;
constexpr int kRelCauseEmergencySessionTimer = 84;
constexpr int32_t kLastSipEventNone = 68;
constexpr int32_t kLastSipEventNoBye = 155;
constexpr int kRmResponseRejected = 1;
constexpr int kRmResponsePreempted = 6;
constexpr int kRmResponseNetworkPreemption = 7;
constexpr int32_t kRelReasonNetworkPreemption = 7;
constexpr int32_t kRerouteNetworkPreemption = 8;

// Initial with the sub-state eRmBlocked counts as initial too; any other sub-state does not.
bool isInitial(int32_t state)
{
    return state == eInitial || state == sipState(eInitial, eRmBlocked);
}
}  // namespace

// The cause takes respcode whatever its value, while the SIP response code is set only for a final
// failure from 300 to 699. So 487 fills both fields, and 0 or 200 only the cause. Of the release
// causes, only the two session timer ones are handed on.
void cSipContext::sipFormUceRelMsg(cUceRelease& rel, int respcode, int relcause) const
{
    rel.m_sourceContext = m_sourceContext;
    rel.m_destContext = m_destContext;
    rel.m_causeValue = respcode;
    if (respcode >= 300 && respcode <= 699)
        rel.m_sipResponseCode = respcode;
    if (relcause == kRelCauseSessionTimer || relcause == kRelCauseEmergencySessionTimer)
        rel.m_internalReleaseReason = relcause;
}

// Turns the timer function's 0 for success into true.
bool cSipContext::startSipTimer(int32_t type, int32_t durationMs)
{
    // A refused timer is traced and reported as a call timer fault.
    return sipVytTmCreateTimer(static_cast<eSipMsgId>(type), durationMs, nullptr) == 0;
}

// 0 says only that an application was there to take the event, not that its handling succeeded.
// The callers in this class pass a record from their own stack as data, so a handler must not keep
// the pointer beyond the caller's return.
int cSipContext::raiseOnAppl(int32_t event, void* data)
{
    cSipBaseCallpAppl* appl = getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:Unable to find application");
        return 1;
    }
    generateAndProcessEvent(appl, event, data);
    return 0;
}

void cSipContext::sipQsigRelease(cSipQsigAppl& qsig, int relcause)
{
    cSipQsigFacade facade(qsig);
    // A release already held by the facade is not sent a second time, but the application is told
    // in either case. The cause travels in one byte, so only its low eight bits are kept.
    if (!facade.hasRelease())
        facade.sendRelease(static_cast<uint8_t>(relcause), 0, nullptr, 0);
    cSipCtxApplRequest req;
    req.m_ctx = this;
    req.m_method = "INFO";
    raiseOnAppl(UCE_APPL_RELEASE, &req);
}

// Tells the call engine first and then ends the SIP side by state and role: CANCEL for an
// unanswered outgoing call, an error response for an unanswered incoming one, BYE for an
// established one, with ways of their own for QSIG and keyset lines. Returns 1 if a step that
// needs the application finds none; the state is then left unchanged.
int cSipContext::sipReleaseCall(cSip* sip, int respcode, int isRmRejected, int relcause, int reasonCauseCode,
                                const std::string& reasonText, int rmResponse)
{
    const bool traced = isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                   "LVL1:ENTERING sipReleaseCall respcode=%d, isRmRejected=%d, relcause=%d, reasonCauseCode=%d, "
                   "reasonText=%s",
                   respcode, isRmRejected, relcause, reasonCauseCode, reasonText.c_str());
    cUceRelease rel;
    // The pre-emption reasons are added only with MLPP enabled and a policy other than 0 on this
    // call. The responses 1 and 6 go through addReasontoUCEMessage, 7 fills the fields here, and
    // other values add nothing.
    if (sipCmnControl.isMLPPEnabled() && m_rPriority.m_asacPolicy != 0)
    {
        if (rmResponse == kRmResponseRejected || rmResponse == kRmResponsePreempted)
            cSipRPriority::addReasontoUCEMessage(nullptr, rel, rmResponse);
        else if (rmResponse == kRmResponseNetworkPreemption)
        {
            rel.m_internalReleaseReason = kRelReasonNetworkPreemption;
            rel.m_sipReRouteInd = kRerouteNetworkPreemption;
            // The reservation that pre-empted, as the pre-emption stored it.
            rel.m_irmPreemptingId = m_rmPreemptingId;
            // Each optional field set above needs its presence bit, since receivers ask for the
            // bit before they read the field, as hasParam does.
            rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_IRM_PREEMPTING_ID;
            rel.m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_SIP_REROUTE;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                           "LVL1:Network Preemption: adding IRM Id to UCE Message (%lld)",
                           static_cast<long long>(cSipRPriority::decodePreemptingId(m_rmPreemptingId)));
        }
    }
    // The message must be complete before it is sent below. The wait for the acknowledgement is
    // started only after a successful send, and a failure of either step does not stop the release
    // of the SIP side.
    sipFormUceRelMsg(sip, rel, respcode, 0, nullptr, 0, isRmRejected, relcause, nullptr);
    // The tunnelled data behind the fixed part go with it.
    if (sipSendReleaseUceMsgRelResource(&rel, static_cast<int>(rel.sendLength()), "sipReleaseCall", 0, isRmRejected) !=
        0)
    {
        // The call engine does not know the call is gone; the SIP side is
        // ended all the same so that the call does not hang until the audit.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1:RELEASE could not be sent to the call engine: ending the SIP side of %s", m_callId);
    }
    else if (!startSipTimer(SIP_TIMER_RELEASEACK, sipControl.m_releaseAckTimerMs))
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                       "LVL1:RELEASEACK supervision could not be started: ending the SIP side of %s", m_callId);

    // The branches below decide on these copies, because an event raised on the application may
    // change the context meanwhile. Only the last test reads m_state afresh.
    const int32_t state = m_state;
    const int32_t side = m_uaType;
    const int32_t type = m_applType;
    // The outgoing call has not left its first state, so there is nothing to cancel at the far
    // end. The call only changes state, and no event is raised on the application.
    if (isInitial(state) && side == UA_CLIENT)
    {
        m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        setCallState(eTerminating, true);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:sipReleaseCall: Failure to send message.");
        return 0;
    }
    m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    const bool keysetOrQsig = type == SIP_APPL_KEYSET_LINE || type == SIP_APPL_QSIG;

    // An outgoing call up to this state is ended with CANCEL instead of BYE. A QSIG call that does
    // not meet the condition below raises no event and just goes to eTerminating.
    if (state <= 0x17ff && side == UA_CLIENT)
    {
        // A QSIG application that made its own connection (for an
        // information request or a message-waiting indication) and has
        // got past CALLING ends it itself through the QSIG release.
        cSipQsigAppl* qsig = type == SIP_APPL_QSIG ? getQsigAppl() : nullptr;
        if (qsig != nullptr && qsig->m_ownInvite && qsig->m_qsigState > cSipQsigAppl::eQsigCalling)
        {
            sipQsigRelease(*qsig, relcause);
            return 0;
        }
        if (type == SIP_APPL_KEYSET_LINE)
        {
            // A keyset line call rings the line's devices in parallel:
            // every one still ringing is cancelled (RFC 3261 9.1) through
            // the line call's own cancel, as when the engine cancels it
            // (once: a line call already cancelling is not cancelled again).
            const cSipBaseCallpAppl* line = getSipAppl();
            if (line != nullptr && line->getCallState() != APPL_CALL_CANCELING)
            {
                cSipCtxApplRequest req;
                req.m_ctx = this;
                req.m_method = "CANCEL";
                req.m_releaseCause = relcause;
                raiseOnAppl(UCE_APPL_RELEASE_CANCEL, &req);
            }
        }
        else if (!keysetOrQsig)
        {
            cSipCtxApplRequest req;
            req.m_ctx = this;
            req.m_method = "CANCEL";
            req.m_releaseCause = relcause;
            // Without an application the CANCEL cannot be raised, and the method returns before
            // the state is changed. The keyset way above differs: it goes to eTerminating even if
            // no line call is found.
            if (raiseOnAppl(cSipEvent::eSendRequest, &req) != 0)
                return 1;
        }
        setCallState(eTerminating, true);
        return 0;
    }
    if (state <= 0x0fff && side == UA_SERVER && type != SIP_APPL_QSIG)
    {
        cSipCtxApplResponse resp;
        resp.m_ctx = this;
        resp.m_method = "INVITE";
        // Only 487 is kept as the answer to the INVITE. Every other code becomes 500, so a release
        // with 486 is also answered with 500.
        resp.m_statusCode = respcode == 487 ? 487 : 500;
        // The result is not looked at: the call goes to eTerminating even if there was no
        // application to send the response.
        raiseOnAppl(cSipEvent::eSend5XX, &resp);
        // Records that the INVITE got its final response from the release.
        m_bits.m_releaseAnsweredInvite = 1;
        if (isInitial(state))
            m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        setCallState(eTerminating, true);
        return 0;
    }
    // An unanswered incoming QSIG call goes on the way of an established one.
    if (state == eSuccess && side == UA_SERVER)
    {
        // Keyset and QSIG calls get no BYE here and only change their state at the end of the
        // method.
        if (!keysetOrQsig)
        {
            cSipCtxApplRequest req;
            req.m_ctx = this;
            req.m_method = "BYE";
            // On this way only the code 500 is passed on as a reason. The BYE further down takes
            // any code other than 0.
            if (reasonCauseCode == 500)
            {
                req.m_reasonCause = 500;
                req.m_reasonText = reasonText;
                SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "LVL1:Reason Cause Code %d. Reason text %s",
                               reasonCauseCode, reasonText.c_str());
            }
            if (raiseOnAppl(cSipEvent::eSendRequest, &req) != 0)
                return 1;
        }
    }
    else if (type != SIP_APPL_QSIG && relcause == kRelCauseSessionTimer)
        m_lastSipEvent = kLastSipEventNoBye;
    else if (getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "LVL1:Unable to find application");
        m_lastSipEvent = kLastSipEventNone;
        return 1;
    }
    else if (type == SIP_APPL_QSIG)
    {
        // The QSIG application leads the rest of the release.
        if (cSipQsigAppl* qsig = getQsigAppl(); qsig != nullptr)
        {
            // The state is not touched here, because the QSIG application carries on with the
            // release. If there is no QSIG application, the call goes on to the change of state
            // below.
            sipQsigRelease(*qsig, relcause);
            return 0;
        }
    }
    else
    {
        cSipCtxApplRequest req;
        req.m_ctx = this;
        req.m_method = "BYE";
        // A code of 0 means no reason, and the text is then left out as well.
        req.m_reasonCause = reasonCauseCode;
        if (reasonCauseCode != 0)
            req.m_reasonText = reasonText;
        raiseOnAppl(cSipEvent::eSendRequest, &req);
        m_lastSipEvent = kLastSipEventNone;
    }
    // The events raised above may already have brought the call to its end. A terminated call must
    // not be put back to eTerminating.
    if (m_state != eTerminated)
        setCallState(eTerminating, true);
    return 0;
}

// Frees the application and then unlinks it from the context. Both parameters matter only for a
// keyset line. A second call finds SIP_APPL_NONE and does nothing, so an application is not freed
// twice this way.
void cSipContext::sipApplCleanUp(bool syncToMate, bool sendLineNotify)
{
    const bool traced = isCallTraced();
    if (m_applType == SIP_APPL_NONE)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Appl type eUNK - no appl resources freed (ctx=%p)",
                       static_cast<void*>(this));
        return;
    }
    // The state's text is made only for a line that is written.
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "(%s) current context state is %d (%s)", "sipApplCleanUp", m_state,
                   sipCallStateText(m_state).text);
    cSipBaseCallpAppl* appl = getSipAppl();
    // The type is left as it is when the application cannot be found; it is reset only after an
    // application has been freed.
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "Application not found - no resources freed (appl type=%d,ctx=%p)", m_applType,
                       static_cast<void*>(this));
        return;
    }
    if (m_applType == SIP_APPL_KEYSET_LINE)
    {
        // The line call's removal frees its element, which another call may
        // take at once: the key the trace names is copied before.
        char line[cSipBaseCallpAppl::KEY_LEN + 1] = {};
        // The buffer is zeroed and one longer than the longest key, so a key that fills all
        // KEY_LEN characters still ends with a terminator.
        if (const char* key = appl->getKey(); key != nullptr)
            std::memcpy(line, key, strnlen(key, cSipBaseCallpAppl::KEY_LEN));
        // A result other than 0 means that nothing was freed, so the context keeps its link and
        // its type.
        if (appl->sipFreeAppl(syncToMate, sendLineNotify) != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                           "App key and call ptr not found - no resources freed (appl type=%d,appl ptr=%p,ctx=%p)",
                           m_applType, static_cast<void*>(appl), static_cast<void*>(this));
            return;
        }
        // From here on appl may serve only as an address to print; what it points to has been
        // given back.
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "FreeD appl resources (appl type=%d,appl=%p,ctx=%p,line=%s)",
                       m_applType, static_cast<void*>(appl), static_cast<void*>(this), line);
    }
    else
    {
        const char* key = appl->getKey();
        // An application without a key is neither freed nor unlinked.
        if (key == nullptr)
            return;
        // Traced before the release, as the key was handed out by the application and may not
        // outlive it.
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "Freeing appl resources (appl type=%d,appl=%p,ctx=%p,appl key=%s)", m_applType,
                       static_cast<void*>(appl), static_cast<void*>(this), key);
        // Every other application frees itself, its dialogs and its pool
        // element through its own release.
        appl->sipFreeAppl();
    }
    // The pointer is dropped only now, after the release, so that no later look-up reaches the
    // freed element.
    setSipAppl(nullptr);
    m_applType = SIP_APPL_NONE;
}

// Reaches the dialog through the application, so it has to run before sipApplCleanUp. Once that
// has unlinked the application, this method finds none and returns without freeing a dialog.
void cSipContext::sipDialogCleanUp()
{
    const bool traced = isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "***CURRENT CONTEXT CALL STATE IS '(%d)%s%s' ***", m_state,
                   sipStateName(m_state), sipSubStateName(m_state));
    cSipBaseCallpAppl* appl = getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Application not found - no dialog freed (appl type=%d,ctx=%p)",
                       m_applType, static_cast<void*>(this));
        return;
    }
    cSipDialogBase* dialog = appl->getDialog();
    if (dialog == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId,
                       "Dialog not found - no dialog freed (appl type=%d,appl ptr=%p,ctx=%p)", m_applType,
                       static_cast<void*>(appl), static_cast<void*>(this));
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, m_traceId, "Freeing dialog (appl type=%d,appl=%p,Dlg=%p,ctx=%p)", m_applType,
                   static_cast<void*>(appl), static_cast<void*>(dialog), static_cast<void*>(this));
    // The application frees the dialog itself; the context only passes it on. The application
    // stays linked to the context.
    appl->freeApplDialog(dialog);
}

// The call engine's release of a keyset line call towards its device: the
// error response to the device's INVITE while the dialog is early, else a
// BYE with the Reason the RELEASE asks for; and the answers to the BYEs the
// call sent.
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"

#include "UceRecords.h"
#include "UceRelease.h"
#include "XlaContactAddr.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipConvertCause.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipKeysetInfo.h"
#include "sipLineApp.h"
#include "sipMsg.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUceMsg.h"

#include <string>

namespace
{
// Release reasons and causes of the RELEASE that name the BYE's Reason.
constexpr int32_t kReasonAnsweredElsewhereA = 57;
constexpr int32_t kReasonAnsweredElsewhereB = 58;
constexpr int32_t kReasonCompletedElsewhere = 62;
constexpr int32_t kReasonAutopilotAdvance = 65;
// Compared with the RELEASE's m_causeValue, while the constants around it are compared with
// m_internalReleaseReason.
constexpr int32_t kCauseLongCallTimer = 42;
constexpr const char* kCompletedElsewhereText = "Call completed elsewhere";

const cUceBaseMsg* releaseBaseOf(const cUceRelease* rel)
{
    return reinterpret_cast<const cUceBaseMsg*>(rel);
}

bool isEarly(const cSipDialogBase* dialog)
{
    // Any other state, a confirmed dialog among them, makes uceRelease send a BYE instead of an
    // error response.
    const int32_t state = dialog->getDialogState();
    return state == DIALOG_TRYING || state == DIALOG_PROCEEDING || state == DIALOG_EARLY;
}

// The line's call forwarding as the RELEASE reports it: its two values,
// assigned and active (the watchers are told by the release's NOTIFYs).
void takeForwarding(cSipLineApp* line, const cUceRelease* rel)
{
    // A RELEASE without the feature status parameter leaves the line's forwarding as it was,
    // instead of clearing it.
    if (line != nullptr && rel != nullptr && hasParam(*rel, UCE_MSGPARAM_EXT3_FEATURE_STATUS))
        line->sipSetCFV((rel->m_featureStatus & UCE_CFV_ASSIGNED) != 0, (rel->m_featureStatus & UCE_CFV_ACTIVE) != 0);
}
} // namespace

// The RELEASE's own SIP code wins, and the cause is converted only when that code is zero or
// negative. For example, a code of 486 is returned as it is, while 180 becomes 487 without a look
// at the cause. A null RELEASE gives 0, which is no SIP code, so a caller has to handle it.
int cSipKeysetLineCall::keysetReleaseCode(const cUceRelease* rel) const
{
    if (rel == nullptr)
        return 0;
    int code = rel->m_sipResponseCode;
    if (code <= 0)
        code = ConvertToSipCause(getCallContext(), static_cast<eUceCauseValue>(rel->m_causeValue));
    // The code ends the INVITE, so it must be a final one: a value below 200 would leave the
    // device's transaction open.
    return code < 200 ? 487 : code;
}

// Headers and body are taken by value because both branches add to them before sending. The code
// matters only for an early dialog, as a BYE carries none. Without a context, an active dialog or
// a line nothing is sent, and the result is 0 as it is after a release.
int cSipKeysetLineCall::uceRelease(std::string headers, std::string body, int code, const cUceRelease* rel,
                                   bool paiAdded)
{
    // Under the line lock also when a transfer's completion releases the
    // call: the watchers' NOTIFYs walk the line's subscriptions.
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getActiveDialog();
    cSipLineApp* line = getLineApp();
    if (ctx == nullptr || dialog == nullptr || line == nullptr)
        return 0;
    // Points into the RELEASE itself, so it is good only as long as rel is. Null, for want of the
    // parameter or of the dialog's flag, means that neither branch adds a JSON body.
    const cUcePduInfo* json = rel != nullptr && hasParam(*rel, UCE_MSGPARAM_JSON_OBJECT) && dialog->flag(DLG_MORVEL_SUPPORT)
                                  ? &rel->m_pduInfo
                                  : nullptr;
    if (isEarly(dialog))
    {
        SIP_TRACE(SIP_TRC_INFO, "uceRelease(): Releasing an early call");
        buildCommonResponseHeaders(headers, ctx, code, "INVITE", nullptr);
        if (rel != nullptr && !paiAdded)
        {
            // An AS-SIP dialog names the party in its telephone form.
            std::string pai;
            if (cSipDisplay::sipConstructPAssertedHeader(pai, releaseBaseOf(rel), ctx, keysetline::addrTypeOf(dialog),
                                                         dialog->flag(DLG_AS_SIP_INTERFACE)))
                headers += pai;
        }
        if (json != nullptr)
            constructJSONBody(headers, body, json);
        else
            SIP_TRACE(SIP_TRC_DETAIL, "uceRelease(): JSON not present in UceRelease Message");
        line->sendNXX(std::to_string(code).c_str(), ctx->m_topViaBranch, "INVITE", headers, body, dialog);
        // Taken before the NOTIFYs, since sendTerminatedNotifies picks the keyset state by the
        // line's forwarding.
        takeForwarding(line, rel);
        // A bridged call keeps its keyset state here and only notes the release; the terminated
        // NOTIFYs are not sent from this branch.
        if (m_kiState == KI_STATE_BRIDGED)
            m_releaseWhileBridged = true;
        else
            sendTerminatedNotifies(1);
        ctx->setCallState(::eTerminated, true);
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "Local cseq number = %d dialog address = 0x%p", dialog->m_localSeqNum,
              static_cast<void*>(dialog));
    buildCommonRequestHeaders(headers, ctx, dialog, "BYE", nullptr, releaseBaseOf(rel));
    if (json != nullptr)
        constructJSONBody(headers, body, json);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "uceRelease(): JSON not present in UceRelease Message");
    if (rel != nullptr)
    {
        // The order of the tests decides when several match, and one branch at most is taken. The
        // 606 flag beats every reason; reason 57 with cause 42 gives the 200 text, but reason 62
        // with cause 42 gives the 500 one.
        const int32_t reason = rel->m_internalReleaseReason;
        if (hasParam(*rel, UCE_MSGPARAM_EXT2_NOT_ACCEPTABLE_606))
        {
            SIP_TRACE(SIP_TRC_INFO, "uceRelease: REASON HDR 606 PLACED IN BYE!");
            constructReasonHeader(headers, 606, "SIP", "Not Acceptable", "");
        }
        else if (reason == kReasonAnsweredElsewhereA || reason == kReasonAnsweredElsewhereB)
        {
            // Reasons 57 and 58 get this call type header as well; reason 62 below gets the same
            // Reason header without it.
            sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(releaseBaseOf(rel)), headers);
            constructReasonHeader(headers, 200, "SIP", kCompletedElsewhereText, "");
        }
        else if (rel->m_causeValue == kCauseLongCallTimer)
        {
            constructReasonHeader(headers, 500, "SIP", "Long Call Timer Expiration", "");
            SIP_TRACE(SIP_TRC_INFO, "LVL1:YOC releasing call due to Long Call Timer expiration");
        }
        else if (reason == kReasonCompletedElsewhere)
            constructReasonHeader(headers, 200, "SIP", kCompletedElsewhereText, "");
        else if (reason == kReasonAutopilotAdvance)
            headers += "X-Brandel-YRVO: autopilot-advance\r\n";
    }
    sendBye(dialog, headers, body);
    takeForwarding(line, rel);
    sendTerminatedNotifies(1);
    return 0;
}

// The fields are set before sendNotifies, which takes no arguments. The call is left in
// APPL_CALL_TERMINATING, so a caller that is finished with it must set APPL_CALL_TERMINATED
// afterwards.
void cSipKeysetLineCall::sendTerminatedNotifies(int32_t direction)
{
    const cSipLineApp* line = getLineApp();
    m_kiEvent = KI_EVENT_RELEASE;
    m_diState = DI_STATE_TERMINATED;
    m_diDirection = direction;
    m_kiState = line != nullptr && line->m_cfvActive ? KI_STATE_LINE_FORWARDED : KI_STATE_UNCONFIRMED;
    setCallState(APPL_CALL_TERMINATING);
    sendNotifies();
}

int cSipKeysetLineCall::processByeResponse(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    int result = 0;
    if (dialog != nullptr && dialog == getActiveDialog())
    {
        // The state engine runs while the dialog is still listed; the whole list is freed only
        // after it.
        result = sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
        freeDialogList();
    }
    else
    {
        // Under the response's own call trace.
        const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
        const bool traced = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec != nullptr ? rec->m_traceCallId : 0,
                       "BYE Response NOT for the active dialog\n");
        if (dialog != nullptr)
            removeDialogAndResetActiveDialog(dialog);
    }
    // Reached for a response on any dialog, or on none: the call ends once no dialog is left,
    // whichever response came last.
    if (dialogCount() <= 0)
        setCallState(APPL_CALL_TERMINATED);
    return result;
}

// True means that the transaction is found and still waits for its final response. False covers a
// completed or terminated transaction, an unknown one and null arguments alike.
bool cSipKeysetLineCall::transactionCompleted(const char* method, cSipDialogBase* dialog, cSip* msg) const
{
    if (dialog == nullptr || msg == nullptr)
        return false;
    // A CANCEL has the same top Via branch as the INVITE it cancels, so the response to the CANCEL
    // finds the INVITE's transaction when the method asked for is INVITE.
    const cSipTransactionBase* tx = dialog->findTransactionByBranch(sipdlg::topViaBranch(*msg).c_str(), method);
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Transaction IS null\n");
        return false;
    }
    if (tx->m_state == SIP_TX_COMPLETED || tx->m_state == SIP_TX_TERMINATED)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Transaction got a final response\n");
        return false;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "Transaction IS Outstanding\n");
    return true;
}

int cSipKeysetLineCall::sipHandleCancel200OKResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (ctx == nullptr || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Context: %p or dialog: %p is NULL", static_cast<void*>(ctx),
                  static_cast<void*>(dialog));
        return 0;
    }
    // Both values are read before the state engine runs, so the choices below rest on the states
    // the response met.
    const bool pending = transactionCompleted("INVITE", dialog, getSipObjFromEvent(event));
    const bool mmt = ctx->getCallState() == eMediaModifyTerminating;
    int result = 0;
    // With three dialogs and no media-modify release, the engine is skipped and only this dialog
    // is dealt with.
    if (dialogCount() <= 1 || (dialog == getActiveDialog() && mmt))
    {
        setActiveDialog(dialog);
        result = sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    }
    // The INVITE's final response is still to come and needs the dialog, so it stays.
    if (pending)
        return result;
    // The INVITE on the dialog has its answer: the dialog can go.
    if (!mmt)
    {
        // The last dialog: the NOTIFYs go out and the final state is set before the dialog is
        // removed.
        if (dialogCount() == 1)
        {
            sendTerminatedNotifies(2);
            setCallState(APPL_CALL_TERMINATED);
        }
        removeDialogAndResetActiveDialog(dialog);
    }
    else if (getActiveDialog() == nullptr || dialog != getActiveDialog())
    {
        // The active dialog of a media-modify release stays.
        const int32_t active = getActiveDialogIndex();
        removeDialogAndResetActiveDialog(dialog);
        int rc = 0;
        if (cSipDialogBase* keep = active >= 0 ? cSipShmData::findDialogByIndex(active, rc) : nullptr;
            keep != nullptr && exists(keep))
            setActiveDialog(keep);
    }
    return result;
}

int cSipKeysetLineCall::sipHandleCancelErrorResponse(cSipEvent& event)
{
    keysetline::cLineLock lock;
    // A device that refused the CANCEL (481: its INVITE's transaction ended
    // with its 2xx) may still send that 2xx: a dialog still early is kept
    // for it, as after the CANCEL's 200.
    if (cSipDialogBase* dialog = getDialogFromEvent(event); !keepDialogForLateAnswer(dialog))
        removeDialogAndResetActiveDialog(dialog);
    // A dialog kept for a late answer counts here too, so the call stays up until the last one is
    // gone.
    if (dialogCount() > 0)
        return 0;
    const int result = sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
    setCallState(APPL_CALL_TERMINATED);
    return result;
}

int cSipKeysetLineCall::postProcessCancelInviteRetrans(cSipEvent&)
{
    keysetline::cLineLock lock;
    SIP_TRACE(SIP_TRC_INFO, "uceCancel KLC - %s, sipCtx - 0x%p", getKey(), static_cast<void*>(getCallContext()));
    const int count = dialogCount();
    cSipDialogBase* dialog = dialogList().first();
    if (count <= 0 || dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Dialogs Found");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Number of dialogs in Appl List is %d. First Ptr is 0x%p", count,
              static_cast<void*>(dialog));
    int result = 0;
    for (int i = 0; dialog != nullptr && i < count; ++i)
    {
        // Fetched before the event is processed, as that may take the dialog off the list.
        cSipDialogBase* next = cDynShmLinkedList<cSipDialogBase>::nextOf(dialog);
        result = generateAndProcessEvent(dialog, cSipEvent::eCancelInviteRetransmission, nullptr);
        dialog = next;
    }
    // The result of the last dialog's event; those of the earlier ones are overwritten.
    return result;
}

// Dialogs of a call application: the dialog list, the active dialog, forks
// cancelled once one answers, dialogs cut out while still trying, and the
// administrative delete of a dialog.
#include "sipBaseCallpAppl.h"

#include "OpLog.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmUtils.h"
#include "sipEvent.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTrace.h"

#include <cstring>

// Keeps the dialogs of one call application and settles which of them is active, which are
// cancelled and which are terminated. The list and m_activeDialog refer to dialogs in shared
// memory by index, with -1 for none, and the two resolver functions at the top convert between
// index and pointer. The list and the active index are separate state;
// unlinkDialogAndResetActiveDialog updates both when a single dialog goes. Where a method both
// unlinks and terminates, unlinking comes first, and loops that may unlink fetch the next dialog
// beforehand.
cSipDialogBase* cDynShmResolve<cSipDialogBase>::get(const cDynShmPtr& h)
{
    if (h.m_index < 0)
        return nullptr;
    // The status written to rc is dropped, so the returned pointer is all a caller has to go by.
    int rc = 0;
    return cSipShmData::findDialogByIndex(h.m_index, rc);
}

cDynShmPtr cDynShmResolve<cSipDialogBase>::handleOf(const cSipDialogBase* dialog)
{
    cDynShmPtr h;
    // A null dialog becomes index -1, which get turns back into null without a lookup. The
    // const_cast lets getIndex be called on a const dialog.
    h.m_index = dialog == nullptr ? -1 : const_cast<cSipDialogBase*>(dialog)->getIndex();
    h.m_type = DYN_SHM_DIALOG_BASE;
    return h;
}

namespace
{
cDynShmPtr dialogHandle(cSipDialogBase* dialog)
{
    return cDynShmResolve<cSipDialogBase>::handleOf(dialog);
}
} // namespace

// Asks the event's source handler for itself as a dialog. Null comes back both when there is no
// source handler and when the handler yields no dialog, so callers must test the result.
cSipDialogBase* cSipBaseCallpAppl::getDialogFromEvent(cSipEvent& event)
{
    cSipEventHandler* sender = event.m_sourceHandler;
    if (sender == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get event handler");
        return nullptr;
    }
    cSipDialogBase* dialog = sender->asDialog();
    if (dialog == nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Failed to get dialog");
    return dialog;
}

cSipDialogBase* cSipBaseCallpAppl::getActiveDialog() const
{
    return m_activeDialog.m_index == -1 ? nullptr : dynShmDeref<cSipDialogBase>(m_activeDialog);
}

void cSipBaseCallpAppl::setActiveDialog(cSipDialogBase* dialog)
{
    // Only the index is written; m_type keeps the value it had. The dialog is not checked against
    // the list here.
    m_activeDialog.m_index = dialog == nullptr ? -1 : dialog->getIndex();
}

// Prefers the active dialog and falls back to the head of the list, so while no dialog is active
// sipAddDialogToFront changes what this returns.
cSipDialogBase* cSipBaseCallpAppl::getDialog()
{
    if (cSipDialogBase* active = getActiveDialog(); active != nullptr)
        return active;
    return m_dialog_list.first();
}

void cSipBaseCallpAppl::sipAddDialogToList(cSipDialogBase* dialog)
{
    m_dialog_list.addBack(dialogHandle(dialog));
    SIP_TRACE(SIP_TRC_DETAIL, "added dialog to list. count = %d", m_dialog_list.count());
}

void cSipBaseCallpAppl::sipAddDialogToFront(cSipDialogBase* dialog)
{
    m_dialog_list.addFront(dialogHandle(dialog));
    SIP_TRACE(SIP_TRC_DETAIL, "added dialog to list. count = %d", m_dialog_list.count());
}

void cSipBaseCallpAppl::sipAddDialogIfNotPresent(cSipDialogBase* dialog)
{
    // Entries are compared by pointer. The live count can serve as the bound because nothing is
    // unlinked during this walk.
    cSipDialogBase* d = m_dialog_list.first();
    for (int i = 0; d != nullptr && i < m_dialog_list.count(); ++i, d = m_dialog_list.nextOf(d))
        if (d == dialog)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "dialog %p already in dialogList.", static_cast<void*>(dialog));
            return;
        }
    sipAddDialogToList(dialog);
}

void cSipBaseCallpAppl::freeDialogList()
{
    // The number of passes is fixed beforehand because each removal shrinks the list. Against the
    // live count, a list of four would stop after two removals, when i and the count are both 2.
    const int passes = m_dialog_list.count();
    for (int i = 0; i < passes; ++i)
    {
        cSipDialogBase* dialog = m_dialog_list.first();
        if (dialog == nullptr)
            continue;
        m_dialog_list.remove(dialog);
        // Only a dialog whose parent is this application is terminated. One with another parent is
        // dropped from the list and traced, but not terminated here.
        if (dialog->m_parent.Get() == static_cast<cSipEventHandler*>(this))
        {
            SIP_TRACE(SIP_TRC_DETAIL, "INFO: freeing call list with index = %s", dialog->getKey());
            dialog->terminate(nullptr);
        }
        else
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "Attempting to free a dialog that does not point to us! dlg app ptr (0x%p, this (0x%p)",
                      static_cast<void*>(dialog->m_parent.Get()), static_cast<void*>(this));
        }
    }
    m_activeDialog.m_index = -1;
}

// Terminates the dialog but does no list work itself, unlike removeDialogFromListAndFree, which
// unlinks first.
void cSipBaseCallpAppl::freeApplDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipBaseCallpAppl::freeApplDialog - null dialog for appl (%p)",
                  static_cast<void*>(this));
        return;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "cSipBaseCallpAppl::freeApplDialog: freeing Dialog (%p) associated with appl (%p)",
              static_cast<void*>(dialog), static_cast<void*>(this));
    dialog->terminate(nullptr);
}

void cSipBaseCallpAppl::sipCancelRemainingContacts(bool isolate, eUceReleaseReason reason, bool completedElsewhere,
                                                   eRedirectingReason redirectingReason)
{
    cSipContext* ctx = getCallContext();
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx != nullptr && ctx->isCallTraced(), ctx != nullptr ? ctx->getTraceId() : 0,
                   "(%s) SIP call application is sending CANCEL request all remaining dialogs.",
                   "sipCancelRemainingContacts");
    // Read once before the walk, because sipCancelContact may shrink the list. The count only caps
    // the number of steps.
    const int count = m_dialog_list.count();
    cSipDialogBase* active = getActiveDialog();
    cSipDialogBase* dialog = m_dialog_list.first();
    for (int i = 0; dialog != nullptr && i < count; ++i)
    {
        // Must be fetched before the cancel: with isolate set, the dialog may no longer be in the
        // list afterwards.
        cSipDialogBase* next = m_dialog_list.nextOf(dialog);
        if (dialog == active)
        {
            SIP_TRACE(SIP_TRC_INFO, "Dialog :%p is active ignore it.", static_cast<void*>(dialog));
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "CANCELING dialog %p", static_cast<void*>(dialog));
            sipCancelContact(dialog, isolate, reason, completedElsewhere, redirectingReason);
        }
        dialog = next;
    }
}

// Unlinks the dialogs that accept isolation. Unlike sipCancelRemainingContacts, it does not call
// cancelInvite and does not spare the active dialog.
void cSipBaseCallpAppl::isolateTryingDialogs()
{
    const int count = m_dialog_list.count();
    cSipDialogBase* dialog = m_dialog_list.first();
    for (int i = 0; dialog != nullptr && i < count; ++i)
    {
        cSipDialogBase* next = m_dialog_list.nextOf(dialog);
        SIP_TRACE(SIP_TRC_DETAIL, "Checking dialog %p with dialog id %s for isolation", static_cast<void*>(dialog),
                  dialog->getKey());
        if (dialog->isolateForCancel())
            m_dialog_list.remove(dialog);
        dialog = next;
    }
}

void cSipBaseCallpAppl::removeDialogFromListAndFree(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "freeApplDialog - null dialog for appl (%p)", static_cast<void*>(this));
        return;
    }
    // Unlinked before terminate, so the list no longer refers to the dialog while it is torn down.
    // The count traced next is already the reduced one.
    m_dialog_list.remove(dialog);
    SIP_TRACE(SIP_TRC_DETAIL,
              "(%s) freeing Dialog (%p) associated with appl (%p). Number of dialog in SIP APPL now is %d",
              "removeDialogFromListAndFree", static_cast<void*>(dialog), static_cast<void*>(this),
              m_dialog_list.count());
    dialog->terminate(this);
}

void cSipBaseCallpAppl::removeDialogAndResetActiveDialog(cSipDialogBase* dialog)
{
    if (dialog == nullptr)
        return;
    // Has to come before terminate, since unlinking still reads the dialog's index.
    unlinkDialogAndResetActiveDialog(dialog);
    dialog->terminate(nullptr);
    SIP_TRACE(SIP_TRC_INFO, "removed dialog from list. count = %d", m_dialog_list.count());
}

// True means the dialog accepted isolation and was unlinked without being terminated, so it can
// outlive its place in the list. False, also given for null, means that nothing was unlinked.
bool cSipBaseCallpAppl::keepDialogForLateAnswer(cSipDialogBase* dialog)
{
    if (dialog == nullptr || !dialog->isolateForCancelAnswerGlare())
        return false;
    unlinkDialogAndResetActiveDialog(dialog);
    return true;
}

void cSipBaseCallpAppl::unlinkDialogAndResetActiveDialog(cSipDialogBase* dialog)
{
    // Decided before the removal. With dialogs 4 and 7 listed and 4 active, removing 4 makes 7
    // active, while removing 7 leaves 4 active.
    const bool wasActive = m_activeDialog.m_index != -1 && dialog->getIndex() == m_activeDialog.m_index;
    m_dialog_list.remove(dialog);
    // An emptied list clears the active index whichever dialog was removed, so no index outlives
    // the list.
    if (m_dialog_list.count() == 0)
        m_activeDialog.m_index = -1;
    else if (wasActive)
    {
        cSipDialogBase* first = m_dialog_list.first();
        m_activeDialog.m_index = first == nullptr ? -1 : first->getIndex();
    }
}

void cSipBaseCallpAppl::sipCancelContact(cSipDialogBase* dialog, bool isolate, eUceReleaseReason reason,
                                         bool completedElsewhere, eRedirectingReason redirectingReason)
{
    if (dialog == nullptr)
        return;
    cSipContext* ctx = getCallContext();
    // Without a call context the cancel still goes ahead, with tracing off, trace id 0 and the
    // context's completed-elsewhere flag taken as false.
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    const bool ctxCompletedElsewhere = ctx != nullptr && ctx->m_bits.m_cancelCompletedElsewhere != 0;
    // The fork's session timer goes with it.
    if (cSipSessionTimer* timer = findSessionTimerByDialog(dialog); timer != nullptr)
        removeAndFreeSessionTimer(timer);
    dialog->cancelInvite(traced, static_cast<int>(traceId), ctxCompletedElsewhere, reason, completedElsewhere,
                         redirectingReason);
    // Isolation is tried only after cancelInvite. If it is accepted the dialog leaves the list
    // without being terminated here; otherwise it stays listed.
    if (isolate && dialog->isolateForCancel())
        m_dialog_list.remove(dialog);
}

// Returns true when the delete was refused and false when it was carried out. It is refused if
// there is no active dialog, if the index in the event is not the active one's, or if the Call-IDs
// differ.
bool cSipBaseCallpAppl::sipRemoveDlgViaAdmin(cSipEvent& event, cSipContext* ctx)
{
    static const char* const fn = "sipRemoveDlgViaAdmin";
    cSipDialogBase* active = getActiveDialog();
    if (active == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) LVL1:No dialog associated with Call Appl", fn);
        return true;
    }
    int32_t deleteIdx = -1;
    // Copying the bytes avoids assuming that m_data is aligned for an int32_t. Without data the
    // index stays -1, which matches no valid dialog index.
    if (event.m_data != nullptr)
        std::memcpy(&deleteIdx, event.m_data, sizeof(deleteIdx));
    if (deleteIdx != active->getIndex())
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) LVL1:dialog idx did not match: Call Appl=%d, deleteIdx=%d", fn,
                  active->getIndex(), deleteIdx);
        return true;
    }
    // Without a context in use there is no call to clean up, so only the application is freed. The
    // Call-ID comparison below is not reached in this case.
    if (ctx == nullptr || !cSipShmData::isContextInUse(ctx->getIndex(), m_context.m_type == 0))
    {
        SIP_TRACE(SIP_TRC_DETAIL, "(%s) LVL1:Ctx NULL or not in use. Will only call sipFreeAppl", fn);
        sipFreeAppl();
        return false;
    }
    // A matching index is not enough: a dialog whose Call-ID differs from this application's is
    // left alone.
    if (std::strncmp(active->getCallId(), m_callId, KEY_LEN) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "(%s) LVL1:Dlg and Ctx CallIds do not match:  %s and %s", fn, active->getCallId(),
                  m_callId);
        return true;
    }
    ctx->setCallState(eTerminated, false);
    ctx->sipPerformCleanup(true, true, true);
    return false;
}

void cSipBaseCallpAppl::processMobileInviteTimerTimeout(VytTmNotifyMsg* msg)
{
    SIP_TRACE(SIP_TRC_INFO, "Mobile Invite Timeout: Terminate InviteRetransmissions, and send release to UCE.");
    if (m_dialog_list.count() <= 0 || m_dialog_list.first() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Dialogs Found");
    }
    else
    {
        SIP_TRACE(SIP_TRC_INFO, "Number of dialogs in Appl List is %d. First Ptr is %p", m_dialog_list.count(),
                  static_cast<void*>(m_dialog_list.first()));
        const int count = m_dialog_list.count();
        cSipDialogBase* dialog = m_dialog_list.first();
        for (int i = 0; dialog != nullptr && i < count; ++i)
        {
            // Taken first in case handling the event unlinks the dialog.
            cSipDialogBase* next = m_dialog_list.nextOf(dialog);
            generateAndProcessEvent(dialog, EVENT_CANCEL_INVITE_RETRANSMISSION, nullptr);
            dialog = next;
        }
        // With no active dialog set, sipCancelRemainingContacts finds none to spare, so the fork
        // that was active is cancelled too.
        m_activeDialog.m_index = -1;
        sipCancelRemainingContacts(true, static_cast<eUceReleaseReason>(18), false, static_cast<eRedirectingReason>(0));
    }
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return;
    // Read before the engine runs, so a report of an unhandled expiry shows the state in which it
    // arrived. This step is also reached when no dialogs were found.
    const int32_t state = ctx->getCallState();
    if (SipStateEngine.exe(state, SIP_TIMEOUT_EVENT, ctx, msg) == 2)
    {
        static const char* const fmt = "Unhandled Timer Expiry %s (#%d) message received for call-id %s, in state=%d (%s)";
        SIP_TRACE(SIP_TRC_ERROR, "Unhandled Timer Expiry %s (#%d) message received for call-id %s, in state=%d (%s)",
                  "SIP_TIMER_MOBILE_INVITE", 102, m_callId, state, sipStateName(state));
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294180, fmt, "SIP_TIMER_MOBILE_INVITE", 102, m_callId, state,
                    sipStateName(state));
    }
}

// Counts forks flagged DLG_PSAP_CANCEL that have not been flagged as ringing. With three such
// forks, one of which has rung, the result is 2.
int cSipBaseCallpAppl::getCountOfUnresponsiveDialogsInDeflectRequest() const
{
    int count = 0;
    int step = 0;
    const int total = m_dialog_list.count();
    for (const cSipDialogBase* d = m_dialog_list.first(); d != nullptr && step < total;
         d = cDynShmLinkedList<cSipDialogBase>::nextOf(d), ++step)
        if (d->flag(DLG_PSAP_CANCEL) && !d->flag(DLG_RINGING_RECEIVED))
            ++count;
    return count;
}

// Dialogs of a call application: the dialog list, the active dialog, forks
// cancelled once one answers, dialogs cut out while still trying, and the
// administrative delete of a dialog.
#include "sipBaseCallpAppl.h"

#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstring>

namespace
{
// Keeps a call application's dialogs in a linked list of shared-memory handles and, separately,
// the index of the active dialog, where -1 means none. Changing one does not change the other, so
// a method that unlinks a dialog has to consider both. Cancelling runs through sipCancelContact,
// which unlinks a dialog only when isolateForCancel agrees. The methods that unlink and free do it
// in that order, so the list no longer holds the dialog when terminate runs.
cDynShmPtr dialogHandle(cSipDialogBase* dialog)
{
    cDynShmPtr h;
    h.m_index = dialog == nullptr ? -1 : dialog->getIndex();
    h.m_type = DYN_SHM_DIALOG_BASE;
    return h;
}
} // namespace

// Returns null when the event has no source handler or the handler is not of type 1, so callers
// have to be ready for null. The dynamic_cast gives null as well if the object is no dialog after
// all.
cSipDialogBase* cSipBaseCallpAppl::getDialogFromEvent(cSipEvent& event)
{
    cSipEventHandler* sender = event.m_sourceHandler;
    if (sender == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get event handler");
        return nullptr;
    }
    if (sender->handlerType() != 1)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get dialog");
        return nullptr;
    }
    return dynamic_cast<cSipDialogBase*>(sender);
}

cSipDialogBase* cSipBaseCallpAppl::getActiveDialog() const
{
    return m_activeDialog.m_index == -1 ? nullptr : dynShmDeref<cSipDialogBase>(m_activeDialog);
}

void cSipBaseCallpAppl::setActiveDialog(cSipDialogBase* dialog)
{
    m_activeDialog.m_index = dialog == nullptr ? -1 : dialog->getIndex();
}

cSipDialogBase* cSipBaseCallpAppl::getDialog()
{
    // The active dialog wins; without one the first in the list is used, and an empty list gives
    // null.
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
    // The match is by object address, not by key. sipAddDialogToList itself makes no such check,
    // so a caller that may hold a listed dialog comes through here.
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
    // The count is taken once, because each pass shortens the list. Every pass works on the
    // current head, so no link of a removed dialog is followed.
    const int passes = m_dialog_list.count();
    for (int i = 0; i < passes; ++i)
    {
        cSipDialogBase* dialog = m_dialog_list.first();
        if (dialog == nullptr)
            continue;
        m_dialog_list.remove(dialog);
        // Only a dialog whose parent is this application is terminated. One with another parent is
        // still unlinked, but otherwise left alone.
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
    const int count = m_dialog_list.count();
    cSipDialogBase* active = getActiveDialog();
    cSipDialogBase* dialog = m_dialog_list.first();
    for (int i = 0; dialog != nullptr && i < count; ++i)
    {
        // The successor is read first, since sipCancelContact may unlink the dialog when isolate
        // is set. The count taken before the loop bounds the walk.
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

void cSipBaseCallpAppl::isolateTryingDialogs()
{
    const int count = m_dialog_list.count();
    cSipDialogBase* dialog = m_dialog_list.first();
    for (int i = 0; dialog != nullptr && i < count; ++i)
    {
        cSipDialogBase* next = m_dialog_list.nextOf(dialog);
        SIP_TRACE(SIP_TRC_DETAIL, "Checking dialog %p with dialog id %s for isolation", static_cast<void*>(dialog),
                  dialog->getKey());
        // Dialogs for which isolateForCancel returns false stay listed. The successor was fetched
        // above because the removal unlinks this element.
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
    // m_activeDialog is not changed here; sipFreeAppl, which frees its dialogs through this
    // method, resets the index after its loop.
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
    // Decided before the removal and terminate, while the dialog's index can still be compared.
    // With A and B listed and A active, removing A makes B active, removing B instead leaves A
    // active, and removing the last one sets the index to -1.
    const bool wasActive = m_activeDialog.m_index != -1 && dialog->getIndex() == m_activeDialog.m_index;
    m_dialog_list.remove(dialog);
    if (m_dialog_list.count() == 0)
        m_activeDialog.m_index = -1;
    else if (wasActive)
    {
        cSipDialogBase* first = m_dialog_list.first();
        m_activeDialog.m_index = first == nullptr ? -1 : first->getIndex();
    }
    dialog->terminate(nullptr);
    SIP_TRACE(SIP_TRC_INFO, "removed dialog from list. count = %d", m_dialog_list.count());
}

void cSipBaseCallpAppl::sipCancelContact(cSipDialogBase* dialog, bool isolate, eUceReleaseReason reason,
                                         bool completedElsewhere, eRedirectingReason redirectingReason)
{
    if (dialog == nullptr)
        return;
    cSipContext* ctx = getCallContext();
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    // The CANCEL is requested while the dialog is still in the list; isolation comes second. With
    // isolate false the dialog stays listed.
    dialog->cancelInvite(traced, static_cast<int>(traceId), false, reason, completedElsewhere, redirectingReason);
    if (isolate && dialog->isolateForCancel())
        m_dialog_list.remove(dialog);
}

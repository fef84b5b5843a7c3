// Init's sweep of the dialogs an earlier run of this role left without a
// call (cSipDynShmData::freeDialogsWithoutCall).
#include "sipDynShmData.h"

#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipShmAudit.h"
#include "sipShmKeys.h"
#include "sipTrace.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The Call-ID of a dialog: the one it holds, else its key up to the last
// ':' (a key is Call-ID:tag, and a tag has no ':'). Empty when neither
// gives one.
std::string sweptDialogCallId(const cSipDialogBase& d)
{
    if (d.getCallId()[0] != '\0')
        return d.getCallId();
    const char* key = d.getKey();
    const char* colon = std::strrchr(key, ':');
    return colon != nullptr ? std::string(key, static_cast<std::size_t>(colon - key)) : std::string();
}

// The call application a parent handle names, when it is one in use.
cSipCallAppl* sweptDialogCallAppl(const cSipDialogBase& d)
{
    if (d.m_parent.GetType() != SIP_OBJ_CALL_APPL)
        return nullptr;
    int rc = 0;
    return cSipShmData::findSipCallApplByIndex(static_cast<int32_t>(d.m_parent.m_eventPtr.index), rc);
}

// Whether the call application is linked to a context in use: the call
// goes on (perhaps under another Call-ID, after a Replaces) and frees its
// dialogs itself.
bool sweptApplLinkedToCall(const cSipCallAppl& appl)
{
    const int32_t index = appl.getShmContextPtr()->m_index;
    int rc = 0;
    return index >= 0 && cSipShmData::findContextByIndex(index, rc, true) != nullptr;
}

// Whether the application's dialog list holds the dialog.
bool sweptListedBy(const cSipBaseCallpAppl& appl, const cSipDialogBase* d)
{
    const auto& dialogs = appl.dialogList();
    int left = dialogs.m_count;
    for (cSipDialogBase* listed = dialogs.first(); listed != nullptr && left > 0;
         listed = dialogs.nextOf(listed), --left)
        if (listed == d)
            return true;
    return false;
}

// Gives the dialog to the application that ends its call: listed there and
// named as its parent by pool index, so that the call's end frees it. False
// when the application has no pool index of either call type.
bool sweptGiveToAppl(cSipDialogBase& d, cSipBaseCallpAppl& appl)
{
    eSipObjectType type = SIP_OBJ_CALL_APPL;
    int64_t index = cSipShmPtr::GetIndex(type, &appl);
    if (index < 0)
    {
        type = SIP_OBJ_NNI_APPL;
        index = cSipShmPtr::GetIndex(type, &appl);
    }
    if (index < 0)
        return false;
    d.m_parent.Set(type, index);
    if (!sweptListedBy(appl, &d))
        appl.sipAddDialogToList(&d);
    return true;
}
} // namespace

int cSipDynShmData::freeDialogsWithoutCall()
{
    if (m_dialog == nullptr || !m_dialog->attached())
        return 0;
    cDynShm<cSipDialogBase>& pool = m_dialog->pool();
    std::vector<int32_t> noted;
    noted.swap(m_dialogsToCheck);
    int freed = 0;
    for (const int32_t index : noted)
    {
        if (index >= pool.capacity() || !pool.freeList().IsInUse(index))
            continue;
        cSipDialogBase* d = pool.GetClassPtr(index);
        if (d == nullptr || d->getDialogType() != DIALOG_TYPE_INVITE)
            continue;
        const eSipObjectType parentType = d->m_parent.GetType();
        // A parent by address here is one this process set since
        // (clearDialogHeapPtrs dropped the earlier run's).
        if (parentType != SIP_OBJ_CALL_APPL &&
            (parentType != SIP_OBJ_NONE || d->m_parent.m_eventPtr.peh != nullptr))
            continue;
        const std::string callId = sweptDialogCallId(*d);
        if (callId.empty())
            continue;
        cSipCallAppl* appl = sweptDialogCallAppl(*d);
        if (appl != nullptr && sweptApplLinkedToCall(*appl))
        {
            // The call goes on. Its active dialog, which it does not list
            // (the earlier run ended between taking the dialog and listing
            // it), is listed, so that the call's end frees it and the
            // call's answers find it. Any other dialog is left as it is: a
            // dialog the set-up's supervision answers the caller through,
            // or one whose parent reference the call does not confirm.
            if (!sweptListedBy(*appl, d) && appl->getActiveDialogIndex() == index)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Dialog %d of %s not listed by its call: listed again", index,
                          callId.c_str());
                appl->sipAddDialogToList(d);
            }
            continue;
        }
        // A dialog never filled (no Call-ID of its own, still Initial, no
        // parent) was taken from the pool by a run that died before it built
        // its request: nothing was sent for it, and its call, which lists
        // only the dialogs it filled, never frees it.
        const bool unfilled = d->getCallId()[0] == '\0' && d->getDialogState() == DIALOG_INITIAL &&
                              parentType == SIP_OBJ_NONE;
        int rc = 0;
        const bool lookUp = !unfilled && appl == nullptr;
        // A call of the other range is its own process's: left to it.
        if (lookUp && cSipShmData::findContextByCallIdInOtherTbl(callId.c_str(), rc) != nullptr)
            continue;
        // A dialog no application lists, of a call of this range that goes
        // on: the earlier run ended while it took the dialog off its call
        // (to free it) or before it listed it. The call's application takes
        // it, and the call's end frees it; a call without an application has
        // nothing to end it with, and the dialog is freed now.
        cSipContext* ctx = lookUp ? cSipShmData::findContextByCallId(callId, rc, false) : nullptr;
        // The dialog a received INVITE opened for a call still in set-up
        // stays: the set-up's supervision answers the caller from its kept
        // answer data and frees it (a repeat of the INVITE replaces it).
        if (ctx != nullptr && ctx->getEntryDialogIndex() == index)
            continue;
        if (ctx != nullptr)
        {
            cSipBaseCallpAppl* owner = ctx->getSipAppl();
            if (owner != nullptr && sweptGiveToAppl(*d, *owner))
            {
                SIP_TRACE(SIP_TRC_ERROR, "Dialog %d of %s left unlisted by an earlier run: given to its call", index,
                          callId.c_str());
                continue;
            }
        }
        // A parent handle naming a free element names nothing to tell; an
        // application left without a call forgets the dialog (its list
        // must not name an element handed out again).
        if (parentType == SIP_OBJ_CALL_APPL)
            d->m_parent.Init();
        const bool listed = appl != nullptr && sweptListedBy(*appl, d);
        // A confirmed leg of a call that is gone gets its BYE once the
        // process is up (the transport is not yet).
        if (!unfilled && !listed && d->getDialogState() == DIALOG_CONFIRMED)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Dialog %d of %s left by an earlier run without a call: its BYE follows", index,
                      callId.c_str());
            m_dialogsToEnd.push_back(index);
            continue;
        }
        SIP_TRACE(SIP_TRC_ERROR, "Dialog %d of %s left by an earlier run without a call: freed", index,
                  callId.c_str());
        if (listed)
            appl->removeDialogAndResetActiveDialog(d);
        else
            d->terminate(nullptr);
        if (!pool.freeList().IsInUse(index))
            ++freed;
    }
    return freed;
}

int cSipDynShmData::endDialogsWithoutCall(bool sendBye)
{
    std::vector<int32_t> noted;
    noted.swap(m_dialogsToEnd);
    if (m_dialog == nullptr || !m_dialog->attached())
        return 0;
    cDynShm<cSipDialogBase>& pool = m_dialog->pool();
    int handed = 0;
    for (const int32_t index : noted)
    {
        cSipDialogBase* d = index < pool.capacity() && pool.freeList().IsInUse(index) ? pool.GetClassPtr(index) : nullptr;
        if (d == nullptr)
            continue;
        if (sendBye && cSipAuditShmInternal::postRelease(d->m_threadIndex, eAuditDialogWithoutCall, static_cast<cSipEventHandler*>(d),
                                              index))
            ++handed;
        else
            d->terminate(nullptr);
    }
    return handed;
}

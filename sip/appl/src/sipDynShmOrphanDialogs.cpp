// Init's sweep of the dialogs an earlier run of this role left without a
// call (cSipDynShmData::freeDialogsWithoutCall).
#include "sipDynShmData.h"

#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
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
        // A dialog never filled (no Call-ID of its own, still Initial, no
        // parent) was taken from the pool by a run that died before it built
        // its request: nothing was sent for it, and its call, which lists
        // only the dialogs it filled, never frees it.
        const bool unfilled = d->getCallId()[0] == '\0' && d->getDialogState() == DIALOG_INITIAL &&
                              parentType == SIP_OBJ_NONE;
        int rc = 0;
        if (!unfilled && cSipShmData::findContextByCallId(callId, rc, true) != nullptr)
            continue;
        cSipCallAppl* appl = sweptDialogCallAppl(*d);
        if (appl != nullptr && sweptApplLinkedToCall(*appl))
            continue;
        SIP_TRACE(SIP_TRC_ERROR, "Dialog %d of %s left by an earlier run without a call: freed", index,
                  callId.c_str());
        // A parent handle naming a free element names nothing to tell.
        if (parentType == SIP_OBJ_CALL_APPL && appl == nullptr)
            d->m_parent.Init();
        d->terminate(nullptr);
        if (!pool.freeList().IsInUse(index))
            ++freed;
    }
    return freed;
}

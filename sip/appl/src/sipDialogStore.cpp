// The dialog store in shared memory: the dialog pool and its key table.
#include "sipShm.h"

#include "sipDialogBase.h"
#include "sipShmTable.h"
#include "sipTrace.h"

#include <cstring>
#include <mutex>
#include <new>

// Gives the process access to the shared dialogs through a pool of elements and a table that leads
// from a dialog's key to its pool index. attachDialogStore sets up both once per process, and the
// other functions report failure or nothing found until it has succeeded. A dialog is taken from
// the pool first, becomes findable by key when insertDialogList enters it, and is given back by
// key or by element.
template <>
struct cHashKeyOf<cSipDialogBase>
{
    static const char* get(const cSipDialogBase* t) { return t->getKey(); }
};

namespace
{
cDynShm<cSipDialogBase>* gPool = nullptr;
cHashTableDynShm<cSipDialogBase> gTable;
cSipShmTable<cSipDialogBase>* gKeyed = nullptr;
bool gAttached = false;
std::mutex gAttachMutex;

// Table entries carry a pool index, which is turned into an address of this process at each
// look-up.
cSipDialogBase* resolve(const cDynShmPtr& h)
{
    return gPool->GetClassPtr(h.m_index);
}

cSipEventHandler* handlerOf(void* object)
{
    // The cast names the dialog type first so that the compiler can adjust the address to the
    // handler base; casting the void pointer straight to the base would skip that adjustment.
    return static_cast<cSipDialogBase*>(object);
}

// Pool element of that index when it is in use.
cSipDialogBase* inUse(int index)
{
    // The order matters: gPool is null before attaching, and the free list may be asked only about
    // an index within the capacity.
    if (!gAttached || index < 0 || index >= gPool->capacity() || !gPool->freeList().IsInUse(index))
        return nullptr;
    return gPool->GetClassPtr(index);
}
} // namespace

bool cSipShmData::attachDialogStore(int32_t dialogs, bool owner)
{
    std::lock_guard<std::mutex> g(gAttachMutex);
    if (gAttached)
        return true;
    if (dialogs < 1)
    {
        SIP_TRACE(SIP_TRC_ERROR, "dialog store: %d dialogs", dialogs);
        return false;
    }
    gPool = new cDynShm<cSipDialogBase>(DYN_SHM_DIALOG_BASE, dialogs);
    if (gTable.attachLock("dialog_table", 108) != 0)
        return false;
    // The table is sized by the capacity the pool reports, which need not be the number asked for.
    const uint64_t count = static_cast<uint64_t>(gPool->capacity());
    const uint64_t bytes = cHashTableDynShm<cSipDialogBase>::bytesFor(count);
    void* mem = getDynShm(DYN_SHM_DIALOG_BASE, DYN_SHM_TABLE_BLOCK, bytes, true);
    if (mem == nullptr)
        mem = getDynShm(DYN_SHM_DIALOG_BASE, DYN_SHM_TABLE_BLOCK, bytes, false);
    if (mem == nullptr)
        return false;
    gKeyed = new cSipShmTable<cSipDialogBase>(*gPool, gTable, "Dialog", "m_dialog_table");
    cDynShmPoolOf<cSipDialogBase>::set(gPool);
    if (owner && gPool->layoutKept())
        gPool->restoreInUse();
    // An existing table is kept only if it attaches, the pool kept its layout and the table size
    // fits the count. Otherwise it is initialised anew and rebuilt.
    if (!gTable.attach(mem, resolve) || !gPool->layoutKept() || gTable.tableSize() != ulFindTableSize(count))
    {
        if (gTable.init(count, mem, bytes, true, resolve) == 0)
            return false;
        gKeyed->rebuild(-1);
    }
    sipSetShmHandlerOf(SIP_OBJ_DIALOG, handlerOf);
    // Set last, since the accessors take it as proof that gPool and gKeyed exist.
    gAttached = true;
    return true;
}

bool cSipShmData::dialogStoreAttached()
{
    return gAttached;
}

cSipDialogBase* cSipShmData::getDialogFromFreePool(const char* key)
{
    int rc = 0;
    cSipDialogBase* d = gAttached ? gKeyed->allocate(key, rc, "getDialogFromFreePool") : nullptr;
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s: Unable to allocate shared memory for %s", "getDialogFromFreePool", "dialog");
        return nullptr;
    }
    // A fresh dialog in the element: every field at its starting value.
    d = ::new (static_cast<void*>(d)) cSipDialogBase();
    d->initInstance(true);
    return d;
}

void cSipShmData::insertDialogList(cSipDialogBase* dialog, int& rc)
{
    const int index = gAttached && dialog != nullptr ? gPool->GetClassIndex(dialog) : -1;
    if (index < 0)
    {
        rc = INTERNAL_ERROR;
        return;
    }
    rc = gKeyed->insertWithRebuild(index, "insertDialogList");
    // The dialog learns its index only once it is in the table; changeDialogKey later relies on
    // that index.
    if (rc == SUCCESS)
        dialog->setIndex(index);
}

cSipDialogBase* cSipShmData::findDialogByKey(const char* key, int& rc)
{
    if (!gAttached)
    {
        rc = NO_ENTRY;
        return nullptr;
    }
    return gKeyed->findByKey(key, rc, "findDialogByKey");
}

int cSipShmData::getDialogIndex(const cSipDialogBase* dialog)
{
    return gAttached ? gPool->GetClassIndex(dialog) : -1;
}

cSipDialogBase* cSipShmData::getDialogByIndex(int index)
{
    return inUse(index);
}

bool cSipShmData::isDialogInUse(int index)
{
    return inUse(index) != nullptr;
}

int cSipShmData::changeDialogKey(cSipDialogBase* dialog, const char* newKey)
{
    if (newKey == nullptr || *newKey == '\0')
        return OUT_OF_RANGE;
    if (dialog == nullptr || !gAttached)
        return INTERNAL_ERROR;
    cDynShmPtr removed;
    // The old entry must go while the dialog still carries the old key. If there is none, that is
    // traced and the dialog is still entered under the new key.
    gTable.pSipHashDelete(dialog->getKey(), removed);
    if (removed.m_index < 0)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete no exist entry in m_dialog_table for key[%s]", "changeDialogKey",
                  dialog->getKey());
    dialog->setKey(newKey);
    return gKeyed->insertWithRebuild(dialog->getIndex(), "changeDialogKey");
}

int cSipShmData::freeDialogByKey(const char* key)
{
    if (!gAttached)
        return NO_ENTRY;
    return gKeyed->freeByKey(key, "freeDialogByKey");
}

int cSipShmData::freeDialogElement(cSipDialogBase* dialog)
{
    const int index = getDialogIndex(dialog);
    // An address that yields no pool index, or a store not attached, ends as NO_ENTRY.
    if (index < 0)
        return NO_ENTRY;
    return gKeyed->freeByIndex(index);
}

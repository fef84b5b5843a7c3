// Objects by key in shared memory: dialogs, call applications, endpoint and
// host records, the node's mutexes and the emptying of the whole store.
#include "sipShm.h"
#include "sipDynShmStatus.h"

#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipDialogProxy.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipInterNodeComm.h"
#include "sipPartnerCopy.h"
#include "sipQsigAppl.h"
#include "sipMutex.h"
#include "sipSem.h"
#include "sipSessionTimer.h"
#include "sipShmAudit.h"
#include "sipShmKeys.h"
#include "sipShmPublish.h"
#include "sipTrace.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// The node's named mutexes, in the order they are attached.
enum eShmMutex
{
    // The value of an enumerator is the position of its handle in gMutex and of its name in
    // kMutexes. A new mutex goes in before MTX_COUNT and at the same position in kMutexes;
    // otherwise a lock taken here under one name would attach to another.
    MTX_AUDIT_STATE,
    MTX_FREE_HOT_DESKING,
    MTX_EP_INFO,
    MTX_EP_HOST,
    MTX_CPU_GROUP,
    MTX_TOGGLE,
    MTX_SUBSCRIBE_NOTIFY,
    MTX_HOT_DESKING,
    MTX_LINE_APP,
    MTX_LCONF,
    MTX_COUNT,
};

struct sMutexName
{
    // Both values go to shm_mutex_init together when the handles are attached.
    const char* name;
    int number;
};
constexpr sMutexName kMutexes[MTX_COUNT] = {
    {"m_audit_state_shm_mutex", 137}, {"m_free_hotDesking_list_mutex0", 116}, {"epInfoMutex", 118},
    {"epHostMutex", 139},             {"cpugrp_mutex", 119},                  {"toggle_mutex", 136},
    {"subscribenotify_mutex", 150},   {"hotDesking_mutex", 120},              {"lineapp_mutex", 126},
    {"lConf_mutex", 142},
};

// Handles of this process, filled by initMutexAndFreeCtxList and indexed by eShmMutex.
cSemaphore gMutex[MTX_COUNT];
// Set once the loop over all handles is through; lockMutex reads it to decide whether it must
// attach them first.
bool gMutexAttached = false;
std::mutex gMutexInitGuard;

// Longest endpoint or host key kept.
constexpr std::size_t kMaxRecordKey = 126;

// Turns a pool that is missing and one that is not attached into the same null, so the accessors
// below leave their callers a single test to make.
template <typename T>
cSipShmKeyedPool<T>* ready(cSipShmKeyedPool<T>* pool)
{
    return pool != nullptr && pool->attached() ? pool : nullptr;
}

cSipShmKeyedPool<cSipDialogBase>* dialogs()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_dialog) : nullptr;
}
cSipShmKeyedPool<cSipCallAppl>* callAppls()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_callAppl) : nullptr;
}
cSipShmKeyedPool<cSipNNIAppl>* nniAppls()
{
    return pSipDynShmData != nullptr ? ready(pSipDynShmData->m_nniAppl) : nullptr;
}
// Endpoint and host records share one type and differ in the pool they live in. The flag picks
// that pool, which lets create, find and delete below be written once for both.
cSipShmKeyedPool<cUagateEndPointInfo>* records(bool host)
{
    if (pSipDynShmData == nullptr)
        return nullptr;
    return ready(host ? pSipDynShmData->m_endPointHost : pSipDynShmData->m_endPointInfo);
}

// A dialog of the application whose parent reference was an address of an
// earlier run (cleared at attach) names the application again, by pool
// index where its type has one. A reference by pool index is kept: another
// application's list naming the dialog (an entry left behind) must not take
// it over.
void reparentDialog(cSipDialogBase* dialog, cSipBaseCallpAppl* appl, eSipObjectType type)
{
    // A parent reference that still has a type or an address is left alone, so calling this twice
    // for a dialog changes nothing the second time.
    if (dialog == nullptr || dialog->m_parent.GetType() != SIP_OBJ_NONE || dialog->m_parent.Get() != nullptr)
        return;
    const int64_t index = cSipShmPtr::GetIndex(type, appl);
    if (index >= 0)
        dialog->m_parent.Set(type, index);
    else
        dialog->m_parent.Set(appl);
}

// Links each application in use of the pool to the context it names and to
// its dialogs: the number of contexts linked.
template <typename T>
int relinkApplications(cSipShmKeyedPool<T>* kp, eSipObjectType type)
{
    if (kp == nullptr)
        return 0;
    // The pool is walked by index and not through the key table, so an application in use is
    // reached whatever key it carries.
    cDynShm<T>& pool = kp->pool();
    int linked = 0;
    for (int index = 0; index < pool.capacity(); ++index)
    {
        if (!pool.freeList().IsInUse(index))
            continue;
        T* appl = pool.GetClassPtr(index);
        // The sibling that runs linked its own applications; they carry its
        // process's vtable pointers.
        if (appl == nullptr || (sipShmSiblingRuns() && !sipShmApplOfThisGroup(appl)))
            continue;
        // The stored count bounds the walk as well as the end of the chain: with a count of 2 and
        // three chained dialogs, two are visited. A chain that leads back into itself therefore
        // still ends.
        const auto& dialogs = appl->dialogList();
        int left = dialogs.m_count;
        for (cSipDialogBase* d = dialogs.first(); d != nullptr && left > 0; d = dialogs.nextOf(d), --left)
            reparentDialog(d, appl, type);
        // The active dialog is offered separately, so it gets its parent even where the list does
        // not lead to it. If the walk has already set it, reparentDialog returns at its first
        // test.
        reparentDialog(appl->getActiveDialog(), appl, type);
        const cDynShmPtr* ref = appl->getShmContextPtr();
        // A negative index means that the application names no context. Its dialogs have been
        // handled by then, so this skips the context link alone.
        if (ref->m_index < 0)
            continue;
        int rc = 0;
        // The index is not enough to find a context, as there are two ranges; type 0 in the
        // reference selects the lower one.
        cSipContext* ctx = cSipShmData::findContextByIndexAndRange(ref->m_index, ref->m_type == 0, rc);
        // A context that already has an application keeps it and is not counted. Where two
        // applications name the same context, the one linked first stays.
        if (ctx == nullptr || rc != cSipShmData::SUCCESS || ctx->getSipAppl() != nullptr)
            continue;
        ctx->setSipAppl(appl);
        ++linked;
    }
    return linked;
}

// Frees every element in use of a pool without table below the count: the
// number of indexes visited.
template <typename T>
int releasePool(cDynShm<T>& pool, int32_t count)
{
    // The smaller of the configured count and the pool's capacity is the limit: count 500 with
    // capacity 300 visits indexes 0 to 299.
    const int limit = count < pool.capacity() ? count : pool.capacity();
    for (int index = 0; index < limit; ++index)
        if (pool.freeList().IsInUse(index))
            pool.Free(cDynShmPtr{index, pool.type()});
    // The result counts indexes visited, not elements freed, so an idle pool of 300 still gives
    // 300. A negative count runs no loop and gives 0.
    return limit < 0 ? 0 : limit;
}

// Gives 0 when the mutex is held and 1 when it could not be taken, whatever code the lock itself
// returned. The bool lock methods further down are built on this result.
int lockMutex(eShmMutex m)
{
    // A lock asked for before the store was attached brings the handles up first. Threads arriving
    // here together are sorted out by the guard inside initMutexAndFreeCtxList.
    if (!gMutexAttached)
        cSipShmData::initMutexAndFreeCtxList();
    return shm_mutex_lock(&gMutex[m], __LINE__) == 0 ? 0 : 1;
}
int unlockMutex(eShmMutex m)
{
    // No attaching is done here: an unlock is meant to follow a successful lockMutex, which has
    // seen to it.
    return shm_mutex_unlock(&gMutex[m], __LINE__) == 0 ? 0 : 1;
}

// A dialog records the process thread that allocated it and its pool index
// where its class keeps them.
template <typename D>
void recordThread(D* d)
{
    // Decided at compile time: for a class without this setter the function body is empty. The
    // step through int64_t keeps the sign, so a thread index of -1 is stored as 64 one bits.
    if constexpr (requires { d->setProcessThreadNum(uint64_t{}); })
        d->setProcessThreadNum(static_cast<uint64_t>(static_cast<int64_t>(sipGetSelfThreadIdx())));
}
template <typename D>
void recordIndex(D* d, int32_t index)
{
    // The same compile-time test as in recordThread; a class that keeps no index compiles to
    // nothing here.
    if constexpr (requires { d->setIndex(index); })
        d->setIndex(index);
}

// Takes an element from the pool, writes the key into it and enters it in the key table. The
// caller gets either a record that can be found by its key, with rc SUCCESS, or null with the
// reason in rc. No search for an existing record of the same key is made here; the outcome of the
// table insertion decides.
cUagateEndPointInfo* createRecord(bool host, const char* key, int& rc)
{
    const char* fn = host ? "createHost" : "createEndPoint";
    if (key == nullptr || *key == 0)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) No Endpoint ", fn);
        return nullptr;
    }
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = records(host);
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, host ? "(%s) getEpHostListPtr returned NULL" : "(%s) getEpInfoListPtr returned NULL",
                  fn);
        return nullptr;
    }
    // Alloc reports through the handle: an index that stays negative means that no element was
    // handed out.
    cDynShmPtr h;
    kp->pool().Alloc(h);
    cUagateEndPointInfo* rec = h.m_index < 0 ? nullptr : kp->pool().GetClassPtr(h.m_index);
    if (rec == nullptr)
    {
        // An index without an address cannot be used, yet the element is already taken, so it goes
        // back to the pool before the failure is reported.
        if (h.m_index >= 0)
            kp->pool().Free(h);
        rc = cSipShmData::NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Alloc returned NULL", fn);
        return nullptr;
    }
    // The key is cut to kMaxRecordKey characters, and strnlen reads no further than that. A key of
    // 130 characters is kept as its first 126. Find and delete cut in the same way, so the long
    // form still leads to the record, and two keys that agree in their first 126 characters mean
    // the same one.
    const std::string kept(key, strnlen(key, kMaxRecordKey));
    // The record must carry its key before the next step, because the insertion is given the index
    // and no key.
    rec->create(kept.c_str(), sipGetSelfThreadIdx(), g_sip_time);
    rc = kp->keyed().insertWithRebuild(h.m_index, fn);
    if (rc != cSipShmData::SUCCESS)
    {
        // Without a table entry no lookup by key could reach the element, so it is returned to the
        // pool at once and not left in use.
        kp->pool().Free(h);
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_MEM_MGT,
              host ? "(%s) Allocated EndPointHost: index [%d] address [%p] Key: %s, hash table count = %d"
                   : "(%s) Allocated EndPointInfo: index [%d] address [%p] Key: %s, hash table count = %d",
              fn, h.m_index, static_cast<void*>(rec), rec->m_epKey, static_cast<int>(kp->table().size()));
    return rec;
}

// Looks the key up in the table and turns the index found into an address. The three ways to fail
// have their own codes: OUT_OF_RANGE for a null or empty key, NO_RESOURCE for a missing pool and
// NO_ENTRY for a key that is not in the table.
cUagateEndPointInfo* findRecord(bool host, const char* key, int& rc)
{
    const char* fn = host ? "findHost" : "findEndPoint";
    rc = cSipShmData::SUCCESS;
    if (key == nullptr || *key == 0)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, host ? "(%s) Host [%s] is invalid" : "(%s) Endpoint [%s] is invalid", fn,
                  key != nullptr ? key : "");
        return nullptr;
    }
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = records(host);
    if (kp == nullptr)
    {
        rc = cSipShmData::NO_RESOURCE;
        return nullptr;
    }
    if (host)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Looking for key [%s] in m_ep_host_table", fn, key);
    // The cut must match the one in createRecord, or a key longer than kMaxRecordKey would be
    // searched in a form that was not entered.
    const std::string kept(key, strnlen(key, kMaxRecordKey));
    const cDynShmPtr h = kp->table().pSipHashFind(kept.c_str());
    cUagateEndPointInfo* rec = h.m_index < 0 ? nullptr : kp->pool().GetClassPtr(h.m_index);
    if (rec == nullptr)
    {
        rc = cSipShmData::NO_ENTRY;
        SIP_TRACE(SIP_TRC_MEM_MGT, host ? "(%s) key [%s] NOT FOUND in m_ep_host_table"
                                        : "(%s) key [%s] NOT FOUND in m_ep_info_table",
                  fn, key);
        return nullptr;
    }
    if (!host)
        SIP_TRACE(SIP_TRC_MEM_MGT, "(%s) Found EP with key [%s]", fn, key);
    return rec;
}

// The table entry goes first and the element second. In the opposite order a lookup between the
// two steps could return a record already given back to the pool.
int deleteRecord(bool host, const char* key)
{
    const char* fn = host ? "deleteHost" : "deleteEndPoint";
    if (key == nullptr || *key == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, host ? "(%s) No hostId " : "(%s) No Endpoint ", fn);
        return cSipShmData::OUT_OF_RANGE;
    }
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = records(host);
    if (kp == nullptr)
        return cSipShmData::NO_RESOURCE;
    const std::string kept(key, strnlen(key, kMaxRecordKey));
    cDynShmPtr removed;
    // The deletion hands back the index that the entry held; a negative one means that the key had
    // no entry, and then nothing is freed.
    kp->table().pSipHashDelete(kept.c_str(), removed);
    cUagateEndPointInfo* rec = removed.m_index < 0 ? nullptr : kp->pool().GetClassPtr(removed.m_index);
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, host ? "(%s) Failed to delete the hash entry in m_ep_host_table for key[%s]"
                                      : "(%s) Failed to delete the hash entry in m_ep_info_table for key[%s]",
                  fn, key);
        return cSipShmData::NO_ENTRY;
    }
    SIP_TRACE(SIP_TRC_MEM_MGT,
              host ? "(%s) Deallocated EndPointHost: index [%d], address [%p] Key: %s "
                   : "(%s) Deallocated EndPointInfo: index [%d] address [%p] Key: %s ",
              fn, removed.m_index, static_cast<void*>(rec), kept.c_str());
    // The handle is built anew from the index and the pool's own type, so the free does not depend
    // on what type the table returned.
    kp->pool().Free(cDynShmPtr{removed.m_index, kp->pool().type()});
    return cSipShmData::SUCCESS;
}
// Session accounting over the store: records in the node's pools, the
// node's record mutexes, contexts of both ranges and the partner link.
class cSipShmCallStore : public cSipCallStore
{
public:
    // The store interface has no place for a result code, so rc is dropped: a null tells the
    // caller that there is no record, but not whether the key, the pool or the entry was missing.
    cUagateEndPointInfo* findEndPoint(const char* key) override
    {
        int rc = 0;
        return findRecord(false, key, rc);
    }
    cUagateEndPointInfo* createEndPoint(const char* key) override
    {
        int rc = 0;
        return createRecord(false, key, rc);
    }
    // The different failure codes of deleteRecord become 1 here; a caller that needs the reason
    // uses cSipShmData::deleteEndPoint.
    int deleteEndPoint(const char* key) override { return deleteRecord(false, key) == 0 ? 0 : 1; }
    cUagateEndPointInfo* findHost(const char* key) override
    {
        int rc = 0;
        return findRecord(true, key, rc);
    }
    cUagateEndPointInfo* createHost(const char* key) override
    {
        int rc = 0;
        return createRecord(true, key, rc);
    }
    int deleteHost(const char* key) override { return deleteRecord(true, key) == 0 ? 0 : 1; }
    int lockEpInfo() override { return lockMutex(MTX_EP_INFO); }
    int unlockEpInfo() override { return unlockMutex(MTX_EP_INFO); }
    int lockEpHost() override { return lockMutex(MTX_EP_HOST); }
    int unlockEpHost() override { return unlockMutex(MTX_EP_HOST); }
    cSipContext* findContext(int32_t index, bool lowerRange) override
    {
        int rc = 0;
        return cSipShmData::findContextByIndexAndRange(index, lowerRange, rc);
    }
    bool isAbleToSend() override
    {
        // The link may not exist yet or any more; that counts as unable to send.
        const cInterNodeComm* link = cInterNodeComm::mcInterNodeComm;
        return link != nullptr && link->IsAbleToSend();
    }
    void addToSyncQueue(char* msg, int len) override { sipEncodeDecode::addToSyncQueue(msg, len, false); }
    void updateSessionCounterOnOtherNode(const char* key, eSessionCounter counter, eCounterOperation op) override
    {
        sipEncodeDecode::updateSessionCounterOnOtherNode(key, counter, op);
    }
    int sendContextToPartner(const cSipContext& ctx) override
    {
        return sipEncodeDecode::SendContextToBackupNode(&ctx);
    }
    // A pass of the node's shared-memory audit runs (its state names the
    // instance that runs it).
    bool auditRunning() override
    {
        // The state starts zeroed and is believed only if readState succeeds, so a state that
        // cannot be read counts as no audit running.
        cSipAuditShmInternal::sState st{};
        return cSipAuditShmInternal::readState(st) && st.state != 0;
    }
    int32_t now() override { return g_sip_time; }
    int64_t threadIndex() override { return sipGetSelfThreadIdx(); }
};
} // namespace

namespace
{
// Accessed in relaxed order: the flag promises nothing about other memory, so a reader must not
// conclude from it that data written before the change is visible.
std::atomic<bool> gSiblingRuns{false};
} // namespace

void sipShmSetSiblingRuns(bool runs) { gSiblingRuns.store(runs, std::memory_order_relaxed); }
bool sipShmSiblingRuns() { return gSiblingRuns.load(std::memory_order_relaxed); }

// Brings up this process's view of the store in one of three ways. A read-only user gets the
// mapping and nothing else. The owner goes through Init. An instance beside a running sibling
// takes over what an earlier run of its own left behind. False means that the shared memory is not
// ready.
bool cSipShmData::attachStore(int32_t instanceKey, int32_t contextsPerRange, bool owner, bool initialise,
                              bool readOnly)
{
    // The store object is made once per process. On a later call the existing one is used, and
    // that call's instance key and context count do not change its layout.
    if (pSipDynShmData == nullptr)
    {
        // A temporary object works out the table sizes from the settings; the context numbers are
        // then replaced by the caller's. Both ranges have the same size, so 1000 contexts per
        // range make 2000 in the store.
        cSipBaseShmData sizing(sipReadShmSettings(), 0, 0);
        sSipShmConfig config{};
        sizing.setupShmTableParams(config);
        config.contextsPerRange = contextsPerRange;
        config.contexts = 2 * contextsPerRange;
        pSipDynShmData = new cSipDynShmData(instanceKey, config, owner && !readOnly, readOnly);
    }
    if (!pSipDynShmData->ready())
        return false;
    // Everything after this point writes to the store or registers handlers, so a read-only user
    // has to leave here.
    if (readOnly)
        return true;
    // The heap objects of this instance's process before are gone with it.
    dynShmStartHeapCounts(instanceKey);
    // Emptying comes before Init or the takeover below, so that neither works on elements about to
    // be released. Note the two names: init() empties the store, Init() is the store object's own
    // step for the owner.
    if (initialise)
        init();
    if (owner)
        pSipDynShmData->Init();
    else
    {
        // Beside a running sibling: the own range's contexts are this
        // instance's alone; those an earlier run of it left are made this
        // process's objects (data kept, its references into the ended
        // process's memory dropped) before anything reads them.
        const int restored = clearContextHeapPtrs();
        SIP_TRACE(SIP_TRC_INFO, "Own range contexts made this process's beside the running sibling: %d", restored);
        // Adoption has to come before the relinking: relinkApplications calls methods of the
        // applications, and these must be this process's objects by then.
        const int adopted = pSipDynShmData->adoptOwnElements();
        SIP_TRACE(SIP_TRC_INFO, "Dialogs and applications of an earlier run made this process's: %d", adopted);
        // The contexts' links to their applications were addresses in the
        // ended process and have just been dropped: each own application
        // names its context again, as at the owner's start. A context left
        // without its application would free none of it when its call
        // ends, and the partner's copy of the call, found by key, would
        // never link it again.
        const int relinked = relinkContextApplications();
        SIP_TRACE(SIP_TRC_INFO, "Applications linked again to %d contexts of this instance's range", relinked);
        const int blocksFreed = pSipDynShmData->freeOverflowNobodyHolds();
        SIP_TRACE(SIP_TRC_INFO, "Overflow blocks of an earlier run named by nothing, freed: %d", blocksFreed);
    }
    // Installed last, so that session accounting starts on a store that has been emptied or taken
    // over.
    installCallStore();
    return true;
}

void cSipShmData::installCallStore()
{
    // A static object, because sipSetCallStore is handed its address and the store has to outlive
    // this call.
    static cSipShmCallStore store;
    // The mutexes are attached before the store is handed out, since its lock methods use them.
    initMutexAndFreeCtxList();
    sipSetCallStore(&store);
    sipEncodeDecode::registerEndpointSync();
    sipRegisterApplSync();
    sipRegisterRecordSync();
}

// ---- Dialogs -----------------------------------------------------------------

cSipDialogBase* cSipShmData::getNewDialog(const char* key, const char*, int& rc)
{
    const char* fn = "getNewDialog";
    if (key == nullptr || *key == 0)
    {
        rc = OUT_OF_RANGE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Invalid Dialog key in getNewDialog (%s)", fn, key != nullptr ? key : "");
        return nullptr;
    }
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) pList is NULL. pSipDynShmData->getDialogListPtr failed.", fn);
        return nullptr;
    }
    cSipDialogBase* d = kp->keyed().allocate(rc, fn);
    if (d == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to remove Node from m_free_dialog_list ", fn);
        return nullptr;
    }
    recordThread(d);
    SIP_TRACE(SIP_TRC_INFO, "(%s) Allocated Dialog: index [%d] address [%p] Key: %s ", fn,
              kp->pool().GetClassIndex(d), static_cast<void*>(d), key);
    return d;
}

// Enters the dialog in the key table under the key it carries, so the key must have been set
// before.
void cSipShmData::insertDialogList(cSipDialogBase* dialog, int& rc)
{
    const char* fn = "insertDialogList";
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) pList is NULL. pSipDynShmData->getDialogListPtr failed.", fn);
        return;
    }
    if (dialog == nullptr)
    {
        rc = INTERNAL_ERROR;
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Dialog Pointer", fn);
        return;
    }
    const int index = kp->pool().GetClassIndex(dialog);
    enterWithRebuild(*kp, dialog, rc, fn, "Dialog");
    // The index is recorded once the entry exists; after a failed insertion the dialog's own index
    // field is left as it was.
    if (rc == SUCCESS)
        recordIndex(dialog, index);
}

// Moves a dialog to another key in three steps: old entry out, key changed, new entry in. If the
// last step fails, the dialog carries the new key without an entry and the returned code says so;
// the old entry is not put back.
int cSipShmData::changeDialogKey(cSipDialogBase* dialog, const char* newKey)
{
    const char* fn = "changeDialogKey";
    if (newKey == nullptr || *newKey == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Dialog Key passed is set to NULL ", fn);
        return OUT_OF_RANGE;
    }
    // Null covers two cases, no dialog and a dialog without a key. Both are refused with
    // INTERNAL_ERROR, since there is no old entry to move.
    const char* oldKey = dialog == nullptr ? nullptr : cHashKeyOf<cSipDialogBase>::get(dialog);
    if (oldKey == nullptr || *oldKey == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) NULL Dialog Pointer", fn);
        return INTERNAL_ERROR;
    }
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
        return NO_RESOURCE;
    cDynShmPtr removed;
    // The deletion must run before setKey, because oldKey is read from the dialog itself. Going
    // from "a" to "b" in the other order would leave the entry under "a" behind.
    kp->table().pSipHashDelete(oldKey, removed);
    // A missing old entry is traced but does not stop the change; the dialog is still entered
    // under its new key.
    if (removed.m_index < 0)
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Failed to delete no exist entry in m_dialog_table for key[%s]", fn, oldKey);
    dialog->setKey(newKey);
    int rc = SUCCESS;
    insertDialogList(dialog, rc);
    return rc;
}

cSipDialogBase* cSipShmData::findDialogByKey(const char* key, int& rc)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
    {
        rc = NO_RESOURCE;
        return nullptr;
    }
    return kp->keyed().findByKey(key, rc, "findDialogByKey");
}

// Answers from the element itself: it has to be in use in the pool and carry exactly this key. The
// key table is not searched, and a pointer from outside the pool gives false.
bool cSipShmData::isDialogEnteredUnder(const cSipDialogBase* dialog, const char* key)
{
    if (dialog == nullptr || key == nullptr || *key == '\0')
        return false;
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
        return false;
    // The address is told to be an element's before anything of it is read.
    const int index = kp->pool().GetClassIndex(dialog);
    if (index < 0 || index >= kp->pool().capacity() || !kp->pool().freeList().IsInUse(index))
        return false;
    const char* own = cHashKeyOf<cSipDialogBase>::get(dialog);
    return own != nullptr && std::strcmp(own, key) == 0;
}

cSipDialogBase* cSipShmData::findDialogByIndex(int32_t index, int& rc)
{
    return findIndexIn(dialogs(), index, rc, "findDialogByIndex");
}

int cSipShmData::freeDialogByKey(const char* key)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    return kp == nullptr ? NO_RESOURCE : kp->keyed().freeByKey(key, "freeDialogByKey");
}

// Frees the dialog together with its table entry, or by its index alone when the entry under its
// key is not its own. A null pointer and one that is no element of the pool both give
// OUT_OF_RANGE.
int cSipShmData::freeDialog(cSipDialogBase* dialog)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = dialogs();
    if (kp == nullptr)
        return NO_RESOURCE;
    const int index = dialog == nullptr ? -1 : kp->pool().GetClassIndex(dialog);
    if (index < 0 || index >= kp->pool().capacity())
        return OUT_OF_RANGE;
    // The key is copied: the element may be handed out again once freed.
    char key[SIP_DLG_KEY_MAX + 2] = {};
    if (const char* own = cHashKeyOf<cSipDialogBase>::get(dialog); own != nullptr)
        sipCopyText(key, static_cast<int>(sizeof key), own);
    // Found and removed in one step: only this element's entry goes, the
    // key's entry of another element stays.
    bool matched = false;
    // The flag matched tells whether the key's entry led to this very index. If it did, the result
    // of that free is final.
    const int rc = kp->keyed().freeByKeyAt(key, index, "freeDialog", matched);
    if (matched)
        return rc;
    // Suppose dialogs 5 and 9 both carry key "k" and the entry leads to 9. Freeing 5 does not
    // match, so the entry stays for 9 and element 5 is given back by its index; without this step
    // it would stay in use.
    SIP_TRACE(SIP_TRC_ERROR, "(%s) Dialog %d in use under no key [%s]: freed by its index", "freeDialog", index, key);
    return kp->keyed().freeByIndex(index);
}

// Variant for callers that need no result code. As with getNewDialog, the dialog returned is not
// yet in the key table.
cSipDialogBase* getDialogFromFreePool(const char* key)
{
    int rc = 0;
    cSipDialogBase* d = cSipShmData::getNewDialog(key, "", rc);
    if (rc != cSipShmData::SUCCESS)
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s: Unable to allocate shared memory for %s", "getDialogFromFreePool",
                  key != nullptr ? key : "");
        return nullptr;
    }
    return d;
}

cSipDialogBase* findDialogByKey(const char* key)
{
    int rc = 0;
    return cSipShmData::findDialogByKey(key, rc);
}

// ---- Call and trunk applications -----------------------------------------------


cSipCallAppl* cSipShmData::getSipCallApplByKey(const char* key, int& rc)
{
    // Despite its name this allocates a new application; findSipCallApplByKey is the one that
    // searches. The pool may be null here and is passed on as it is.
    return allocateIn(callAppls(), key, rc, "getSipCallApplByKey");
}

void cSipShmData::insertSipCallApplList(cSipCallAppl* appl, int& rc)
{
    insertIn(callAppls(), appl, rc, "insertSipCallApplList", "CallAppl");
}

cSipCallAppl* cSipShmData::findSipCallApplByKey(const char* key, int& rc)
{
    return findIn(callAppls(), key, rc, "findSipCallApplByKey");
}

cSipCallAppl* cSipShmData::findSipCallApplByIndex(int32_t index, int& rc)
{
    return findIndexIn(callAppls(), index, rc, "findSipCallApplByIndex");
}

int cSipShmData::freeSipCallApplByKey(const char* key)
{
    return freeIn(callAppls(), key, "freeSipCallApplByKey");
}

int cSipShmData::freeSipCallAppl(cSipCallAppl* appl)
{
    // Takes the element and not its key, the counterpart of freeDialog for call applications.
    return freeElementIn(callAppls(), appl, "freeSipCallAppl");
}

int cSipShmData::relinkContextApplications()
{
    // The QSIG pool has no accessor of its own above, so the tests for the store and for an
    // attached pool are made here.
    cSipShmKeyedPool<cSipQsigAppl>* qsig = pSipDynShmData != nullptr ? ready(pSipDynShmData->m_qsigAppl) : nullptr;
    // The language does not fix the order in which the three calls of this sum run, so none of
    // them may rely on another having finished.
    return relinkApplications(callAppls(), SIP_OBJ_CALL_APPL) + relinkApplications(nniAppls(), SIP_OBJ_NNI_APPL) +
           relinkApplications(qsig, SIP_OBJ_QSIG_APPL);
}

cSipNNIAppl* cSipShmData::getSipNNIApplByKey(const char* key, int& rc)
{
    // Allocates, like getSipCallApplByKey, but from the pool of trunk applications.
    return allocateIn(nniAppls(), key, rc, "getSipNNIApplByKey");
}

void cSipShmData::insertSipNNIApplList(cSipNNIAppl* appl, int& rc)
{
    insertIn(nniAppls(), appl, rc, "insertSipNNIApplList", "NNIAppl");
}

cSipNNIAppl* cSipShmData::findSipNNIApplByKey(const char* key, int& rc)
{
    return findIn(nniAppls(), key, rc, "findSipNNIApplByKey");
}

cSipNNIAppl* cSipShmData::findSipNNIApplByIndex(int32_t index, int& rc)
{
    return findIndexIn(nniAppls(), index, rc, "findSipNNIApplByIndex");
}

int cSipShmData::freeSipNNIApplByKey(const char* key)
{
    return freeIn(nniAppls(), key, "freeSipNNIApplByKey");
}

int cSipShmData::freeSipNNIAppl(cSipNNIAppl* appl)
{
    return freeElementIn(nniAppls(), appl, "freeSipNNIAppl");
}

// ---- Endpoint and host records -------------------------------------------------

cUagateEndPointInfo* cSipShmData::createEndPoint(const char* key, int& rc)
{
    return createRecord(false, key, rc);
}

cUagateEndPointInfo* cSipShmData::createHost(const char* key, int& rc)
{
    return createRecord(true, key, rc);
}

cUagateEndPointInfo* cSipShmData::findEndPoint(const char* key, int& rc)
{
    return findRecord(false, key, rc);
}

cUagateEndPointInfo* cSipShmData::findHost(const char* key, int& rc)
{
    return findRecord(true, key, rc);
}

int cSipShmData::deleteEndPoint(const char* key)
{
    return deleteRecord(false, key);
}

int cSipShmData::deleteHost(const char* key)
{
    return deleteRecord(true, key);
}

int cSipShmData::lockEpInfo()
{
    // 0 means that the mutex is held, 1 that it is not. The bool lock methods below use the
    // opposite feel: there true is the failure.
    return lockMutex(MTX_EP_INFO);
}

// Passes on the code of the unlock itself, unlike unlockEpHost, which reduces it to 0 or 1.
int cSipShmData::unlockEpInfo()
{
    // The trace shows the unlock's own code (negative on failure).
    const int rc = shm_mutex_unlock(&gMutex[MTX_EP_INFO], __LINE__);
    if (rc < 0)
        SIP_TRACE(SIP_TRC_ERROR, "m_epInfoMutex unlock failed with rc=%d", rc);
    return rc;
}

int cSipShmData::lockEpHost()
{
    return lockMutex(MTX_EP_HOST);
}

int cSipShmData::unlockEpHost()
{
    return unlockMutex(MTX_EP_HOST);
}

// True means that the lock was NOT obtained: lockMutex gives 1 on failure and the comparison makes
// that true. A caller goes on and later unlocks on false. The toggle, subscribe-notify, line and
// conference locks below follow the same convention.
bool cSipShmData::lockCpuGroup()
{
    return lockMutex(MTX_CPU_GROUP) != 0;
}

void cSipShmData::unlockCpuGroup()
{
    unlockMutex(MTX_CPU_GROUP);
}

bool cSipShmData::lockToggleApp()
{
    return lockMutex(MTX_TOGGLE) != 0;
}

void cSipShmData::unlockToggleApp()
{
    unlockMutex(MTX_TOGGLE);
}

bool cSipShmData::lockSubscribeNotifyAppl()
{
    return lockMutex(MTX_SUBSCRIBE_NOTIFY) != 0;
}

void cSipShmData::unlockSubscribeNotifyAppl()
{
    unlockMutex(MTX_SUBSCRIBE_NOTIFY);
}

namespace
{
// This thread holds the line table's mutex: a nested attempt fails (the
// work goes on under the outer holder's lock) instead of waiting for itself.
thread_local bool tHoldsLineApp = false;
} // namespace

// False means that this call took the mutex and its caller must unlock it. True means it did not,
// either because the lock failed or because this thread already holds it; holdsLineApp tells the
// two apart.
bool cSipShmData::lockLineApp()
{
    // With a nested pair the outer call gets false and the inner one true. Only the outer caller
    // may then call unlockLineApp, as an unlock by the inner one would release the mutex under the
    // outer work.
    if (tHoldsLineApp)
        return true;
    if (lockMutex(MTX_LINE_APP) != 0)
        return true;
    // Set after the lock succeeded, so a failed attempt does not make later calls of this thread
    // believe they are nested.
    tHoldsLineApp = true;
    return false;
}

void cSipShmData::unlockLineApp()
{
    // The flag belongs to this thread, so no other thread can notice that it is cleared just
    // before the mutex is released.
    tHoldsLineApp = false;
    unlockMutex(MTX_LINE_APP);
}

bool cSipShmData::holdsLineApp()
{
    return tHoldsLineApp;
}

bool cSipShmData::lockLConfApp()
{
    return lockMutex(MTX_LCONF) != 0;
}

void cSipShmData::unlockLConfApp()
{
    unlockMutex(MTX_LCONF);
}

// Gives an int where 0 is success, in contrast to the bool locks above.
int cSipShmData::lockHotDeskingApp()
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s =>ENTER", "lockHotDeskingApp");
    const int rc = lockMutex(MTX_HOT_DESKING);
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s <=EXIT", "lockHotDeskingApp");
    return rc;
}

void cSipShmData::unlockHotDeskingApp()
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s =>ENTER", "unlockHotDeskingApp");
    unlockMutex(MTX_HOT_DESKING);
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s <=EXIT", "unlockHotDeskingApp");
}

// One entry point for both directions, 0 on success and 1 on failure. This mutex is a different
// one from that of lockHotDeskingApp; holding one does not give the other.
int sipShmHotDeskingListLock(bool lock)
{
    return lock ? lockMutex(MTX_FREE_HOT_DESKING) : unlockMutex(MTX_FREE_HOT_DESKING);
}

int cSipShmData::lockAuditState()
{
    return lockMutex(MTX_AUDIT_STATE);
}

int cSipShmData::unlockAuditState()
{
    return unlockMutex(MTX_AUDIT_STATE);
}

// Looks for endpoint records whose time stamp is older than the stable-state limit and asks the
// thread that made each to release it; nothing is freed here. The count is added to and not reset,
// so the caller sets its start value. The result is 1 if there is no pool and 0 otherwise, also
// when a shutdown cuts the pass short.
int cSipShmData::shmEndPointAudit(uint32_t now, int& count)
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = records(false);
    if (kp == nullptr)
        return 1;
    cSipAuditShmInternal::stampThread();
    cDynShm<cUagateEndPointInfo>& pool = kp->pool();
    const int32_t limit = cSipAuditShmInternal::stableStateLimit();
    int steps = 0;
    int rest = 200;
    cSipAuditShmInternal::sipUpdateSleepData(steps, rest, false);
    // Shutdown is tested before every index, so a long pass ends after the record in hand.
    for (int index = 0; index < pool.capacity() && !cSipAuditShmInternal::shuttingDown(); ++index)
    {
        // Only a whole record is judged, and it is not freed while read (one
        // being made or freed is left to the next pass).
        bool whole = false;
        if (pool.freeList().IsInUse(index))
        {
            // The pin lasts to the end of this block. It covers the reading of the record and the
            // posted request, and is gone before the pacing call below, so no record stays pinned
            // while the pass rests.
            const cSipShmPoolPin pin(pool.type(), index);
            whole = static_cast<bool>(pin);
            // The age below is taken by unsigned subtraction and then read as signed, which
            // survives a wrap of the clock: now 5 and a stamp of 4294967291 give 10. A stamp
            // slightly ahead, 103 against now 100, gives -3 and is not over the limit. An age
            // equal to the limit is still accepted.
            const cUagateEndPointInfo* rec = whole ? pool.GetClassPtr(index) : nullptr;
            if (!whole)
                SIP_TRACE(SIP_TRC_DETAIL, "Idx(%d) is being made or freed: not judged", index);
            else if (rec == nullptr)
                SIP_TRACE(SIP_TRC_ERROR, "Idx(%d) IsInUse, but no GetClassPtr", index);
            else if (static_cast<int32_t>(now - static_cast<uint32_t>(rec->m_epInfo_time)) > limit)
            {
                ++count;
                SIP_TRACE(SIP_TRC_MEM_MGT, "SEND MESSAGE TO THREAD(%d) TO RELEASE HUNG END POINT INFO %d",
                          static_cast<int>(rec->m_threadIdx), index);
                // Sent to the thread recorded in the record when it was made, with the index in
                // place of a pointer.
                cSipAuditShmInternal::postRelease(rec->m_threadIdx, eAuditEpInfo, nullptr, index);
            }
        }
        // No pacing after the last index, since no further record follows.
        if (index + 1 < pool.capacity())
            cSipAuditShmInternal::sipUpdateSleepData(steps, rest, whole);
    }
    cSipAuditShmInternal::stampThread();
    return 0;
}

// Drops the sessions of calls not held here from the endpoint records and removes records left
// without a session. The result counts the records removed, not the sessions.
int cSipShmData::releaseUnheldEndPointSessions()
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = records(false);
    if (kp == nullptr)
        return 0;
    cDynShm<cUagateEndPointInfo>& pool = kp->pool();
    // One lock covers the whole walk, so the session counts compared below belong to the same
    // state of the record. If it cannot be had, nothing is changed.
    const int rc = lockEpInfo();
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "m_epInfoMutex lock failed with rc=%d: endpoint sessions of the partner kept", rc);
        return 0;
    }
    int removed = 0;
    for (int index = 0; index < pool.capacity(); ++index)
    {
        if (!pool.freeList().IsInUse(index))
            continue;
        cUagateEndPointInfo* rec = pool.GetClassPtr(index);
        if (rec == nullptr)
            continue;
        const int before = rec->getSessionCount(SIP_EP_SESSION_ANY);
        // A record that had no sessions to begin with is skipped, so this pass does not remove it
        // either.
        if (before == 0)
            continue;
        // The check itself returns nothing used here; its effect is read from the counts. With 3
        // sessions before and 1 after, 2 are traced as dropped and the record stays.
        rec->verifySessionTable(true);
        const int after = rec->getSessionCount(SIP_EP_SESSION_ANY);
        if (after == before)
            continue;
        SIP_TRACE(SIP_TRC_INFO, "Endpoint %s: %d session(s) of calls not held here dropped at the takeover",
                  rec->m_epKey, before - after);
        // The tests run from left to right, so removeEpInfo is called only for a record with no
        // session left and no busy-line flag. The trace above comes first because it still needs
        // the record's key.
        if (after == 0 && !rec->m_busyLineFlag && rec->removeEpInfo(false) == 0)
            ++removed;
    }
    unlockEpInfo();
    return removed;
}

// ---- The whole store -------------------------------------------------------------

void cSipShmData::initMutexAndFreeCtxList()
{
    // Makes attaching happen once per process: a second thread waits here, then finds the flag set
    // and returns. Despite the name, no list of contexts is touched.
    std::lock_guard<std::mutex> g(gMutexInitGuard);
    if (gMutexAttached)
    {
        SIP_TRACE(SIP_TRC_MEM_MGT, "cSipShmData::initMutexAndFreeCtxList was called previously - return");
        return;
    }
    for (int m = 0; m < MTX_COUNT; ++m)
        shm_mutex_init(&gMutex[m], kMutexes[m].name, kMutexes[m].number);
    // Must stay behind the loop, as lockMutex takes the flag to mean that every handle in gMutex
    // can be used.
    gMutexAttached = true;
}

namespace
{
// One line per pool made ready for use; the count is the pool's nodes.
void traceNodesCreated(const char* list, int nodes)
{
    SIP_TRACE(SIP_TRC_MEM_MGT, "INFO: %s number of nodes created is %d", list, nodes);
}
} // namespace

namespace
{
// Bytes of a keyed pool's table; 0 when the table has no memory.
template <typename T>
int keyedTableBytes(cSipShmKeyedPool<T>* pool)
{
    cSipShmKeyedPool<T>* kp = ready(pool);
    // Calculated from the number of table entries the pool was set up with, so it is the size of
    // the table and not how far it is filled.
    return kp == nullptr ? 0 : static_cast<int>(cHashTableDynShm<T>::bytesFor(kp->params().tableCount));
}

// One line per hash table of the store, in the order they are laid out:
// the bytes each takes (0 for a table without memory).
void traceTableBytes(const cSipDynShmData& d)
{
    const sSipShmConfig& c = d.config();
    // For the tables that are not reached through a keyed pool here. Their size comes from the
    // configured number of entries, using the calculation of the endpoint record's table.
    const auto bytes = [](uint64_t count) {
        return static_cast<int>(cHashTableDynShm<cUagateEndPointInfo>::bytesFor(count));
    };
    struct sLine
    {
        // Used directly as the format of the trace, so a new line needs exactly one %d, for the
        // int beside it.
        const char* text;
        int bytes;
    };
    const sLine lines[] = {
        {"cSipShmData::init %d bytes used for m_ep_info_table\n", keyedTableBytes(d.m_endPointInfo)},
        {"cSipShmData::init %d bytes used for m_context_table0\n", bytes(static_cast<uint64_t>(c.contextsPerRange))},
        {"cSipShmData::init %d bytes used for m_context_table1\n", bytes(static_cast<uint64_t>(c.contextsPerRange))},
        {"cSipShmData::init %d bytes used for m_sipcall_appl_table", keyedTableBytes(d.m_callAppl)},
        {"cSipShmData::init %d bytes used for m_sipnni_appl_table", keyedTableBytes(d.m_nniAppl)},
        {"cSipShmData::init %d bytes used for m_sipqsig_appl_table", keyedTableBytes(d.m_qsigAppl)},
        {"cSipShmData::init %d bytes used for m_cpugrp_table0\n", keyedTableBytes(d.m_cpuGroup)},
        {"cSipShmData::init %d bytes used for m_toggle_table0\n", keyedTableBytes(d.m_toggleApp)},
        {"cSipShmData::init %d bytes used for m_subscribenotify_table0\n", keyedTableBytes(d.m_subscribeNotify)},
        {"cSipShmData::init %d bytes used for m_hotDesking_table0\n", bytes(static_cast<uint64_t>(c.hotDesking))},
        {"cSipShmData::init %d bytes used for m_lConf_table0\n", keyedTableBytes(d.m_lConfApp)},
        {"cSipShmData::init %d bytes used for m_dialog_table0\n", keyedTableBytes(d.m_dialog)},
        {"cSipShmData::init %d bytes used for m_lineapp_table0\n", keyedTableBytes(d.m_lineApp)},
        {"cSipShmData::init %d bytes used for m_keysetlinecall_table0\n", keyedTableBytes(d.m_keyset)},
        {"cSipShmData::init %d bytes used for m_CCScan_table\n", keyedTableBytes(d.m_ccScan)},
        {"cSipShmData::init %d bytes used for m_ep_host_table\n", keyedTableBytes(d.m_endPointHost)},
        {"cSipShmData::init %d bytes used for m_total_nwcpu_count\n", bytes(static_cast<uint64_t>(c.nwCpuEntries))},
    };
    for (const sLine& l : lines)
        SIP_TRACE(SIP_TRC_MEM_MGT, l.text, l.bytes);
}
} // namespace

// Empties the store pool by pool and traces a line for each one released. A pool that is missing
// or not attached is passed over without a line. It can also be called with no store object: the
// blocks that need one are skipped.
void cSipShmData::init()
{
    initMutexAndFreeCtxList();
    if (pSipDynShmData != nullptr)
        traceTableBytes(*pSipDynShmData);
    // A pass that the state names (a sibling's, ended with its process)
    // does not run on the tables emptied here.
    cSipAuditShmInternal::clearStateAtStoreInit();
    // True is the lower of the two context ranges, false the upper one.
    traceNodesCreated("ctx list0", releaseContextRange(true));
    traceNodesCreated("ctx list1", releaseContextRange(false));
    if (auto* kp = records(false))
        traceNodesCreated("endpoint info", kp->releaseAll());
    if (auto* kp = records(true))
        traceNodesCreated("endpoint host", kp->releaseAll());
    if (auto* kp = callAppls())
        traceNodesCreated("Sip call appl list", kp->releaseAll());
    if (auto* kp = nniAppls())
        traceNodesCreated("Sip nni appl list", kp->releaseAll());
    if (pSipDynShmData != nullptr)
    {
        cSipDynShmData& d = *pSipDynShmData;
        // Session timers have no key table and so no releaseAll; their elements are freed one by
        // one up to the configured number. Subscriptions further down are handled in the same way.
        if (d.m_sessionTimer != nullptr)
            traceNodesCreated("Session Timer list", releasePool(*d.m_sessionTimer, d.config().sessionTimers));
        if (auto* kp = ready(d.m_qsigAppl))
            traceNodesCreated("sipqsig appl list", kp->releaseAll());
        // This table is reset by its own function and gives no count, hence no trace line.
        sipShmResetNwCpuTable();
        if (auto* kp = ready(d.m_cpuGroup))
            traceNodesCreated("cpu grp list", kp->releaseAll());
    }
    if (auto* kp = dialogs())
        traceNodesCreated(" dialog list", kp->releaseAll());
    // From here on the pools are reached directly through the store object, so the function ends
    // if there is none.
    if (pSipDynShmData == nullptr)
        return;
    cSipDynShmData& d = *pSipDynShmData;
    if (auto* kp = ready(d.m_lineApp))
        traceNodesCreated("lineapp list", kp->releaseAll());
    if (auto* kp = ready(d.m_keyset))
        traceNodesCreated("keyset list", kp->releaseAll());
    if (auto* kp = ready(d.m_toggleApp))
        traceNodesCreated("toggle list", kp->releaseAll());
    if (auto* kp = ready(d.m_subscribeNotify))
        traceNodesCreated("subscribenotify list", kp->releaseAll());
    if (auto* kp = ready(d.m_lConfApp))
        traceNodesCreated("LConf list", kp->releaseAll());
    // Dialog proxies are released by their own class, which also supplies the count to trace.
    if (d.m_dialogProxy != nullptr)
        traceNodesCreated("Dialog Proxy list", cSipDialogProxy::releasePool(*d.m_dialogProxy));
    traceNodesCreated("m_free_hotDesking_list0", sipShmResetHotDesking());
    if (d.m_subscription != nullptr)
        traceNodesCreated("subscription list", releasePool(*d.m_subscription, d.config().subscriptions));
    if (auto* kp = ready(d.m_ccScan))
        traceNodesCreated("m_CCScan_list", kp->releaseAll());
}

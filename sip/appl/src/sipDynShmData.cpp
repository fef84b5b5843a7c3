// The typed pools of the process.
#include "sipDynShmData.h"

#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogProxy.h"
#include "sipSessionTimer.h"
#include "sipShmKeys.h"
#include "sipTrace.h"

// Builds the typed shared-memory pools of a process from the configured counts, prepares them
// after a restart, and turns element addresses into indices. The constructor attaches what it can
// and records in m_ready whether the context store and the keyed pools all came up. Init then
// clears pointers that belonged to an earlier run's heap, so it has to run before dialogs left in
// shared memory are used. The index functions answer -1 for an address they cannot place.
cSipDynShmData* pSipDynShmData = nullptr;

namespace
{
template <typename T>
cSipShmKeyedPool<T>* buildPool(const typename cSipShmKeyedPool<T>::sParams& p, bool owner, bool readOnly,
                               bool& ready)
{
    auto* pool = new cSipShmKeyedPool<T>();
    // A pool that fails to attach is still returned, so a non-null pointer proves nothing and
    // users must also ask attached(). The ready flag is only ever cleared here, which lets one
    // flag collect the result of several calls.
    if (!(readOnly ? pool->attachReadOnly(p) : pool->attach(p, owner)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "cSipDynShmData: the pool of %s cannot be had", p.entity);
        ready = false;
    }
    return pool;
}

// Index of an address of this process in a keyed pool, below the limit.
template <typename T>
int indexIn(cSipShmKeyedPool<T>* pool, const T* t, int limit)
{
    if (pool == nullptr || !pool->attached() || t == nullptr)
        return -1;
    const int index = pool->pool().GetClassIndex(t);
    // The pool's capacity may exceed the configured count. With a limit of 100, index 99 is
    // returned and index 100 becomes -1.
    return index >= 0 && index < limit ? index : -1;
}
} // namespace

// A failed keyed pool or context store does not stop the construction: the remaining pools are
// still built and the failure shows in m_ready.
cSipDynShmData::cSipDynShmData(int32_t instanceKey, const sSipShmConfig& config, bool owner, bool readOnly)
    : m_instanceKey(instanceKey), m_config(config), m_owner(owner)
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "src/sipDynShmData", __LINE__, "cSipDynShmData");
    bool ready = true;
    // This pool belongs to the whole process, so one that already exists is kept.
    if (OvflStrPool == nullptr)
        OvflStrPool = readOnly ? new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, config.contextsPerRange, sDynShmReader{})
                               : new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, config.contextsPerRange);
    if (!cSipShmData::attachContextStore(config.contextsPerRange, owner, readOnly))
        ready = false;
    // Both end-point pools pass twice their element count as the fourth value, 1000 for 500
    // elements, while the call, NNI and dialog pools pass the count itself.
    m_endPointInfo = buildPool<cUagateEndPointInfo>({DYN_SHM_END_POINT_INFO, config.endPointInfo, 0,
                                                     2 * static_cast<uint64_t>(config.endPointInfo), false,
                                                     "ep_info_table", 104, "EndPointInfo", "m_ep_info_table"},
                                                    owner, readOnly, ready);
    m_endPointHost = buildPool<cUagateEndPointInfo>({DYN_SHM_END_POINT_HOST, config.endPointHosts, 0,
                                                     2 * static_cast<uint64_t>(config.endPointHosts), false,
                                                     "ep_host_table", 138, "EndPointHost", "m_ep_host_table"},
                                                    owner, readOnly, ready);
    m_callAppl = buildPool<cSipCallAppl>({DYN_SHM_CALL_APPL, config.callAppl, 0, static_cast<uint64_t>(config.callAppl),
                                          true, "sipcall_appl_table", 107, "CallAppl", "m_sipcall_appl_table"},
                                         owner, readOnly, ready);
    m_nniAppl = buildPool<cSipNNIAppl>({DYN_SHM_NNI_APPL, config.nniAppl, 0, static_cast<uint64_t>(config.nniAppl),
                                        true, "sipnni_appl_table", 108, "NNIAppl", "m_sipnni_appl_table"},
                                       owner, readOnly, ready);
    m_dialog = buildPool<cSipDialogBase>({DYN_SHM_DIALOG_BASE, config.dialogs, config.dialogStrPoolSize,
                                          static_cast<uint64_t>(config.dialogs), true, "dialog_table0", 112, "Dialog",
                                          "m_dialog_table0"},
                                         owner, readOnly, ready);
    // A count of zero means the pool is not created, which is why getSessionTimerIndex tests the
    // pointer.
    if (config.sessionTimers > 0)
    {
        m_sessionTimer = readOnly ? new cDynShm<cSipSessionTimer>(DYN_SHM_SESSION_TIMER, config.sessionTimers,
                                                                  sDynShmReader{})
                                  : new cDynShm<cSipSessionTimer>(DYN_SHM_SESSION_TIMER, config.sessionTimers);
        // A read-only view is not registered as the process's pool for this type.
        if (!readOnly)
            cDynShmPoolOf<cSipSessionTimer>::set(m_sessionTimer);
    }
    if (config.dialogProxies > 0)
    {
        m_dialogProxy = readOnly ? new cDynShm<cSipDialogProxy>(DYN_SHM_DIALOG_PROXY, config.dialogProxies,
                                                                sDynShmReader{})
                                 : new cDynShm<cSipDialogProxy>(DYN_SHM_DIALOG_PROXY, config.dialogProxies);
        if (!readOnly)
            cDynShmPoolOf<cSipDialogProxy>::set(m_dialogProxy);
    }
    m_ready = ready;
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "src/sipDynShmData", __LINE__, "cSipDynShmData");
}

void cSipDynShmData::Init()
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "src/sipDynShmData", __LINE__, "Init");
    // Affects the wording of the trace only; the contexts are cleared in the same way for each
    // instance.
    const bool lower = m_instanceKey == 11 || m_instanceKey == 12;
    const int reset = cSipShmData::clearContextHeapPtrs();
    SIP_TRACE(SIP_TRC_INFO, lower ? "Volatile ptrs reset in %d lower range contexts"
                                  : "Volatile ptrs reset in %d upper range contexts",
              reset);
    if (m_dialog != nullptr && m_dialog->attached())
    {
        // Allocating and freeing one dialog makes sure its first block exists.
        cDynShmPtr h;
        m_dialog->pool().Alloc(h);
        if (h.m_index >= 0)
            m_dialog->pool().Free(h);
        SIP_TRACE(SIP_TRC_INFO, "cSipDynShmData::Init initializing the dialog volatile ptrs");
        clearDialogHeapPtrs();
    }
    if (m_dialogProxy != nullptr)
        cSipDialogProxy::clearPoolHeapPtrs(*m_dialogProxy);
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "src/sipDynShmData", __LINE__, "Init");
}

// Walks the dialogs in use and drops addresses that no longer mean anything after a restart.
// Returns how many were visited, dialogs of the sibling role included.
int cSipDynShmData::clearDialogHeapPtrs()
{
    if (m_dialog == nullptr || !m_dialog->attached())
        return 0;
    cDynShm<cSipDialogBase>& pool = m_dialog->pool();
    // The smaller of the two bounds keeps the walk within both the configuration and the real
    // pool.
    const int limit = m_config.dialogs < pool.capacity() ? m_config.dialogs : pool.capacity();
    // The active process uses heap slot 0 and the other one slot 1, so clearing one slot leaves
    // the sibling's block pointer in place.
    const int role = activeProcess ? 0 : 1;
    int cleared = 0;
    for (int index = 0; index < limit; ++index)
    {
        if (!pool.freeList().IsInUse(index))
            continue;
        cSipDialogBase* d = pool.GetClassPtr(index);
        if (d == nullptr)
            continue;
        // A dialog is this role's own when flag and role agree, both set or both clear. One
        // created by the active process is therefore not own when activeProcess is 0.
        const bool own = ((d->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == static_cast<bool>(activeProcess);
        // The heap data of this process's role died with its earlier run.
        d->m_heapBlock[role] = nullptr;
        d->m_queuedEvent = d->m_queuedUpdateEvent = nullptr;
        d->m_bodyBuffer = nullptr;
        if (own)
        {
            d->m_processFlags |= DLG_RESTARTED;
            // A parent held by address lived in the earlier run's memory. A
            // dialog of the sibling instance keeps its parent: that process
            // still runs and the address is valid there.
            const eSipObjectType parentType = d->m_parent.GetType();
            // SIP_OBJ_NONE with a non-null handler is also a parent held by plain address. A call
            // application is named by index, which stays valid across a restart, so that parent is
            // kept.
            if (parentType == SIP_OBJ_OPTIONS_APP || parentType == SIP_OBJ_ERROR_HANDLER ||
                parentType == SIP_OBJ_E911_MGR || (parentType == SIP_OBJ_NONE && d->m_parent.m_eventPtr.peh != nullptr))
                d->m_parent.Set(nullptr);
        }
        ++cleared;
    }
    return cleared;
}

int cSipDynShmData::getContextIndex(const cSipContext* ctx) const
{
    return cSipShmData::contextIndexOf(ctx);
}

int cSipDynShmData::getSessionTimerIndex(const cSipSessionTimer* st) const
{
    return m_sessionTimer != nullptr && st != nullptr ? m_sessionTimer->GetClassIndex(st) : -1;
}

int cSipDynShmData::getEndPointInfoIndex(const cUagateEndPointInfo* rec)
{
    return indexIn(m_endPointInfo, rec, m_config.endPointInfo);
}

int cSipDynShmData::getEndPointHostIndex(const cUagateEndPointInfo* rec)
{
    return indexIn(m_endPointHost, rec, m_config.endPointHosts);
}

int cSipDynShmData::getSipCallApplIndex(const cSipCallAppl* appl)
{
    // The limit is the pool's real capacity, not the configured count. The checks are repeated
    // here because this argument is evaluated before indexIn can make its own.
    return indexIn(m_callAppl, appl, m_callAppl != nullptr && m_callAppl->attached()
                                          ? m_callAppl->pool().capacity() : 0);
}

int cSipDynShmData::getDialogIndex(const cSipDialogBase* dialog)
{
    return indexIn(m_dialog, dialog, m_config.dialogs);
}

int cSipDynShmData::getEpInfoListCount()
{
    if (m_endPointInfo == nullptr || !m_endPointInfo->attached())
        return 0;
    const sFreeListInfo info = m_endPointInfo->pool().freeList().GetFreeListInfo();
    // The number in use is what the free list does not hold: a capacity of 512 with 500 free gives
    // 12.
    return m_endPointInfo->pool().capacity() - info.m_numFree;
}

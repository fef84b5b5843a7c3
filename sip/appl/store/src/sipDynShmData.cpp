// The typed pools of the process.
#include "sipDynShmData.h"

#include "sipAuthInfo.h"
#include "sipCCScanAppl.h"
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipCpuGroup.h"
#include "sipDialogBase.h"
#include "sipDialogProxy.h"
#include "sipEpInfo.h"
#include "sipHotDeskingApp.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipNNIAppl.h"
#include "sipPartnerCopy.h"
#include "sipQsigAppl.h"
#include "sipSessionTimer.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipShmKeys.h"
#include "sipShmPublish.h"
#include "sipToggleApp.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include <cerrno>
#include <cstring>

cSipDynShmData* pSipDynShmData = nullptr;

// Element sizes for the store's size report: each pool gives the size of
// its element; the hot-desking records and the authentication and
// transaction tables, which are no pools, give the size of their records.
sSipShmElementSizes sipShmElementSizes()
{
    sSipShmElementSizes z{};
    z.context = sipShmContextElementSize();
    z.endPointInfo = cDynShm<cUagateEndPointInfo>::elementSize();
    z.callAppl = cDynShm<cSipCallAppl>::elementSize();
    z.nniAppl = cDynShm<cSipNNIAppl>::elementSize();
    z.qsigAppl = cDynShm<cSipQsigAppl>::elementSize();
    z.cpuGroup = cDynShm<cSipCpuGroup>::elementSize();
    z.lineAppl = cDynShm<cSipLineApp>::elementSize();
    z.dialog = cDynShm<cSipDialogBase>::elementSize();
    z.subscription = cDynShm<cSubscription>::elementSize();
    z.ccScan = cDynShm<cSipCCScan>::elementSize();
    z.keysetLineCall = cDynShm<cSipKeysetLineCall>::elementSize();
    z.toggleAppl = cDynShm<cSipToggleApp>::elementSize();
    z.subscribeNotify = cDynShm<cSipSubscribeNotifyAppl>::elementSize();
    z.lConfAppl = cDynShm<cSipLConfApp>::elementSize();
    z.sessionTimer = cDynShm<cSipSessionTimer>::elementSize();
    z.endPointHost = cDynShm<cUagateEndPointInfo>::elementSize();
    z.hotDesking = static_cast<int32_t>(sizeof(cSipHotDeskingApp));
    z.authInfo = static_cast<int32_t>(sizeof(cSipAuthInfo));
    z.transaction = static_cast<int32_t>(sizeof(cSipTransactionBase));
    return z;
}


namespace
{
bool dialogOfThisInstance(const cSipDialogBase* d);

// The owner's test of an application of a pool: its call's context range.
template <typename T>
bool applOfThisInstance(const void* element)
{
    return sipShmApplOfThisGroup(static_cast<const T*>(element));
}

template <typename T>
cSipShmKeyedPool<T>* buildPool(typename cSipShmKeyedPool<T>::sParams p, bool owner, bool readOnly, bool& ready,
                               bool (*ownElement)(const void*) = nullptr)
{
    p.ownElement = ownElement;
    auto* pool = new cSipShmKeyedPool<T>();
    if (!(readOnly ? pool->attachReadOnly(p) : pool->attach(p, owner)))
    {
        const int err = errno;
        SIP_TRACE(SIP_TRC_ERROR, "cSipDynShmData: the pool of %s cannot be had", p.entity);
        sipShmNoteSetupFailure("the pool of %s (%d elements of %zu bytes, segment type %d) cannot be had: %s; "
                               "system limits: %s",
                               p.entity, p.count, sizeof(T), static_cast<int>(p.type),
                               err != 0 ? std::strerror(err) : "no system error", sipShmSystemLimits().c_str());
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
    return index >= 0 && index < limit ? index : -1;
}
} // namespace

cSipDynShmData::cSipDynShmData(int32_t instanceKey, const sSipShmConfig& config, bool owner, bool readOnly)
    : m_instanceKey(instanceKey), m_config(config)
{
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "src/sipDynShmData", __LINE__, "cSipDynShmData");
    // Every element this process takes from a pool names it until the
    // object made in it is entered (Init of its next run frees those that
    // never were).
    if (!readOnly)
        sipShmMarks::setTaker(instanceKey);
    bool ready = true;
    if (OvflStrPool == nullptr)
        OvflStrPool = readOnly ? new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, config.contextsPerRange, sDynShmReader{})
                               : new cDynShm<cOvflStrPool>(DYN_SHM_OVERFLOW, config.contextsPerRange);
    // Each overflow block names the instance that took it, so that a start
    // frees the blocks its earlier run left named by nothing
    // (freeOverflowNobodyHolds).
    if (!readOnly)
        sipShmMarks::attach(DYN_SHM_OVERFLOW, OvflStrPool->capacity(), OvflStrPool->freeList(), owner);
    if (!cSipShmData::attachContextStore(config.contextsPerRange, owner, readOnly))
        ready = false;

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
                                         owner, readOnly, ready, &applOfThisInstance<cSipCallAppl>);
    m_nniAppl = buildPool<cSipNNIAppl>({DYN_SHM_NNI_APPL, config.nniAppl, 0, static_cast<uint64_t>(config.nniAppl),
                                        true, "sipnni_appl_table", 143, "NNIAppl", "m_sipnni_appl_table"},
                                       owner, readOnly, ready, &applOfThisInstance<cSipNNIAppl>);
    m_dialog = buildPool<cSipDialogBase>({DYN_SHM_DIALOG_BASE, config.dialogs, config.dialogStrPoolSize,
                                          static_cast<uint64_t>(config.dialogs), true, "dialog_table0", 112, "Dialog",
                                          "m_dialog_table0"},
                                         owner, readOnly, ready,
                                         [](const void* d) { return dialogOfThisInstance(static_cast<const cSipDialogBase*>(d)); });
    const auto keyed = [](t_dynShmEnum type, int32_t count, const char* lock, int number, const char* entity,
                          const char* table) {
        return sSipShmPoolParams{type, count, 0, static_cast<uint64_t>(count), true, lock, number, entity, table};
    };
    m_qsigAppl = buildPool<cSipQsigAppl>(
        keyed(DYN_SHM_QSIG_APPL, config.qsigAppl, "sipqsig_appl_table", 108, "QsigAppl", "m_sipqsig_appl_table"),
        owner, readOnly, ready, &applOfThisInstance<cSipQsigAppl>);
    if (!sipShmAttachNwCpuTable(static_cast<uint64_t>(config.nwCpuEntries), readOnly))
        ready = false;
    m_cpuGroup = buildPool<cSipCpuGroup>(
        keyed(DYN_SHM_CPU_GROUP, config.cpuGroups, "cpugrp_table0", 109, "CpuGroup", "m_cpugrp_table0"), owner,
        readOnly, ready);
    m_lineApp = buildPool<cSipLineApp>(
        keyed(DYN_SHM_LINE_APP, config.lineAppl, "lineapp_table0", 111, "LineApp", "m_lineapp_table0"), owner,
        readOnly, ready);
    m_keyset = buildPool<cSipKeysetLineCall>(keyed(DYN_SHM_KEYSET, config.keysetLineCalls, "keyset_table0", 146,
                                                   "KLC", "m_keysetlinecall_table0"),
                                             owner, readOnly, ready, &applOfThisInstance<cSipKeysetLineCall>);
    m_toggleApp = buildPool<cSipToggleApp>(
        keyed(DYN_SHM_TOGGLE_APP, config.toggleAppl, "toggle_table0", 135, "ToggleApp", "m_toggle_table0"), owner,
        readOnly, ready);
    m_subscribeNotify = buildPool<cSipSubscribeNotifyAppl>(
        keyed(DYN_SHM_SUBSCRIBE_NOTIFY_APPL, config.subscribeNotifyAppl, "subscribenotify_table0", 149,
              "SubscribeNotifyAppl", "m_subscribenotify_table0"),
        owner, readOnly, ready);
    m_lConfApp = buildPool<cSipLConfApp>(
        keyed(DYN_SHM_LCONF, config.lConfAppl, "lconf_table0", 141, "LConfApp", "m_lConf_table0"), owner, readOnly,
        ready);
    m_subscription = readOnly ? new cDynShm<cSubscription>(DYN_SHM_SUBSCRIPTION, config.subscriptions, sDynShmReader{})
                              : new cDynShm<cSubscription>(DYN_SHM_SUBSCRIPTION, config.subscriptions);
    if (!readOnly)
    {
        // Subscriptions carry a vtable: the owner restores the ones in use
        // after a restart; their lists resolve handles through this pool.
        if (owner && m_subscription->layoutKept())
            m_subscription->restoreInUse();
        cDynShmPoolOf<cSubscription>::set(m_subscription);
        // The audit reads only whole subscriptions.
        sipShmMarks::attach(DYN_SHM_SUBSCRIPTION, m_subscription->capacity(), m_subscription->freeList(), owner);
    }
    m_ccScan = buildPool<cSipCCScan>(
        keyed(DYN_SHM_CC_SCAN, config.ccScans, "CCScan_table", 133, "CCScan", "m_CCScan_table"), owner, readOnly,
        ready);
    if (!sipShmAttachHotDesking(config.hotDesking, readOnly))
        ready = false;
    if (config.sessionTimers > 0)
    {
        m_sessionTimer = readOnly ? new cDynShm<cSipSessionTimer>(DYN_SHM_SESSION_TIMER, config.sessionTimers,
                                                                  sDynShmReader{})
                                  : new cDynShm<cSipSessionTimer>(DYN_SHM_SESSION_TIMER, config.sessionTimers);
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
    const int takenFreed = freeTakenNeverEntered();
    SIP_TRACE(SIP_TRC_INFO, "Objects an earlier run took and never entered, freed: %d", takenFreed);
    const bool lower = m_instanceKey == 11 || m_instanceKey == 12;
    const int reset = cSipShmData::clearContextHeapPtrs();
    SIP_TRACE(SIP_TRC_INFO, lower ? "Volatile ptrs reset in %d lower range contexts"
                                  : "Volatile ptrs reset in %d upper range contexts",
              reset);
    const int contextsFreed = cSipShmData::freeContextsNeverEntered();
    SIP_TRACE(SIP_TRC_INFO, "Contexts never entered by an earlier run, freed: %d", contextsFreed);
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
    resetKeysetContactLists();
    clearQsigHeapPtrs();
    const int relinked = cSipShmData::relinkContextApplications();
    SIP_TRACE(SIP_TRC_INFO, "Applications linked again to %d contexts", relinked);
    if (m_dialog != nullptr && m_dialog->attached())
    {
        const int dialogsFreed = freeDialogsWithoutCall();
        SIP_TRACE(SIP_TRC_INFO, "Dialogs without a call, freed: %d", dialogsFreed);
    }
    const int blocksFreed = freeOverflowNobodyHolds();
    SIP_TRACE(SIP_TRC_INFO, "Overflow blocks named by nothing, freed: %d", blocksFreed);
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "src/sipDynShmData", __LINE__, "Init");
}

namespace
{
// Runs the step over the indexes in use of a keyed pool: the number of
// steps that returned true.
template <typename T, typename F>
int overInUse(cSipShmKeyedPool<T>* kp, F&& step)
{
    if (kp == nullptr || !kp->attached())
        return 0;
    cDynShm<T>& pool = kp->pool();
    int done = 0;
    for (int index = 0; index < pool.capacity(); ++index)
        if (pool.freeList().IsInUse(index) && step(pool, index))
            ++done;
    return done;
}

// The elements of a keyed pool in use whose marks name the taker and that
// were never published: freed through the pool (the mark withdrawn, the
// element pushed back), without reading them.
template <typename T>
int freePoolTakenNeverEntered(cSipShmKeyedPool<T>* kp, uint32_t taker, const char* what)
{
    if (taker == 0)
        return 0;
    return overInUse(kp, [&](cDynShm<T>& pool, int index) {
        const cSipShmPublishMark* mark = sipShmMarks::at(pool.type(), index);
        if (mark == nullptr || mark->published() || mark->takenBy() != taker)
            return false;
        SIP_TRACE(SIP_TRC_ERROR, "%s %d taken by an earlier run and never entered: freed", what, index);
        return pool.Free(cDynShmPtr{index, pool.type()}) == 0;
    });
}
} // namespace

int cSipDynShmData::freeTakenNeverEntered()
{
    const uint32_t taker = static_cast<uint32_t>(m_instanceKey) & 0xffu;
    // A trunk application is linked to its context before it is entered:
    // one never entered may still be named by its call, and is left.
    return freePoolTakenNeverEntered(m_dialog, taker, "Dialog") +
           freePoolTakenNeverEntered(m_callAppl, taker, "Call application");
}

namespace
{
// Whether a dialog in use is this instance's, read from its data as bytes
// (its vtable pointer may be another process's). A copy of the partner's
// dialog carries the partner's creator flag: the call it belongs to
// decides. A dialog of a call of this instance's range is its own, one of
// the sibling's range is not; one of no call goes by its creator flag.
bool dialogOfThisInstance(const cSipDialogBase* d)
{
    static const std::size_t callIdAt = dynShmFieldOffset(&cSipDialogBase::m_callId);
    static const std::size_t flagsAt = dynShmFieldOffset(&cSipDialogBase::m_processFlags);
    char callId[sizeof d->m_callId];
    std::memcpy(callId, reinterpret_cast<const char*>(d) + callIdAt, sizeof callId);
    callId[sizeof callId - 1] = '\0';
    decltype(d->m_processFlags) flags{};
    std::memcpy(&flags, reinterpret_cast<const char*>(d) + flagsAt, sizeof flags);
    const bool flagOwn = ((flags & DLG_CREATED_BY_ACTIVE) != 0) == static_cast<bool>(activeProcess);
    if (callId[0] == '\0')
        return flagOwn;
    int rc = 0;
    if (cSipShmData::findContextByCallId(callId, rc, false) != nullptr)
        return true;
    return flagOwn && cSipShmData::findContextByCallIdInOtherTbl(callId, rc) == nullptr;
}

// Runs the step over the dialogs in use below the configured count: the
// number of steps that returned true.
template <typename F>
int overDialogsInUse(cSipShmKeyedPool<cSipDialogBase>* kp, int configured, F&& step)
{
    if (kp == nullptr || !kp->attached())
        return 0;
    cDynShm<cSipDialogBase>& pool = kp->pool();
    const int limit = configured < pool.capacity() ? configured : pool.capacity();
    int done = 0;
    for (int index = 0; index < limit; ++index)
        if (pool.freeList().IsInUse(index))
            if (cSipDialogBase* d = pool.GetClassPtr(index); d != nullptr && step(d, index))
                ++done;
    return done;
}

// An own dialog of an earlier run: marked restarted, and a parent it held
// by address (in the earlier run's memory) dropped.
void dropEarlierRunParent(cSipDialogBase* d)
{
    d->m_processFlags |= DLG_RESTARTED;
    const eSipObjectType parentType = d->m_parent.GetType();
    if (parentType == SIP_OBJ_OPTIONS_APP || parentType == SIP_OBJ_ERROR_HANDLER || parentType == SIP_OBJ_E911_MGR ||
        (parentType == SIP_OBJ_NONE && d->m_parent.m_eventPtr.peh != nullptr))
        d->m_parent.Set(nullptr);
}

// The heap data of this process's role died with its earlier run.
void dropEarlierRunHeap(cSipDialogBase* d)
{
    d->m_heapBlock[activeProcess ? 0 : 1] = nullptr;
    d->m_queuedEvent = d->m_queuedUpdateEvent = nullptr;
    d->m_bodyBuffer = nullptr;
}
} // namespace

int cSipDynShmData::clearDialogHeapPtrs()
{
    m_dialogsToCheck.clear();
    return overDialogsInUse(m_dialog, m_config.dialogs, [this](cSipDialogBase* d, int index) {
        // A dialog of the sibling instance keeps its parent: that process
        // still runs and the address is valid there. While it runs, the
        // events and body its process keeps for the dialog stay too.
        if (!dialogOfThisInstance(d))
        {
            if (sipShmSiblingRuns())
            {
                // The running sibling's dialog carries its process's vtable
                // pointer: the field is written as bytes, never through a
                // member access of this process's type.
                static const std::size_t heapAt = dynShmFieldOffset(&cSipDialogBase::m_heapBlock);
                cSipDialogHeapBlock* const none = nullptr;
                std::memcpy(reinterpret_cast<char*>(d) + heapAt + (activeProcess ? 0 : 1) * sizeof none, &none,
                            sizeof none);
            }
            else
                dropEarlierRunHeap(d);
            return true;
        }
        dropEarlierRunHeap(d);
        const eSipObjectType parentType = d->m_parent.GetType();
        if (d->getDialogType() == DIALOG_TYPE_INVITE && (parentType == SIP_OBJ_CALL_APPL || parentType == SIP_OBJ_NONE))
            m_dialogsToCheck.push_back(index);
        dropEarlierRunParent(d);
        return true;
    });
}

namespace
{
// The elements in use of a keyed pool that belong to this instance's group
// (judged from their data), restored in place; then the step drops what
// the element held in the ended process's memory.
// A keyset line call's contact list entries and set-up data are heap
// objects of the process that made them; a process that did not make them
// forgets them unread.
void forgetKeysetHeapData(cSipKeysetLineCall& call)
{
    call.m_contact_list.reset("keyset contact list");
    call.m_setupData = nullptr;
}

template <typename T, typename F = void (*)(T&)>
int adoptGroupElements(cSipShmKeyedPool<T>* kp, F&& dropProcessLocal = [](T&) {})
{
    return overInUse(kp, [&](cDynShm<T>& pool, int index) {
        T* t = pool.GetClassPtr(index);
        if (t == nullptr || !sipShmApplOfThisGroup(t))
            return false;
        ::new (static_cast<void*>(t)) T(sDynShmRestore{});
        dropProcessLocal(*t);
        return true;
    });
}
} // namespace

int cSipDynShmData::adoptOwnElements()
{
    // The QSIG applications too: the start goes on to link each one to its
    // context through its virtual members. The keyset line calls as well:
    // each event of their calls reaches them through theirs.
    return adoptGroupElements(m_callAppl) + adoptGroupElements(m_nniAppl) +
           adoptGroupElements(m_qsigAppl, [](cSipQsigAppl& appl) { appl.forgetProcessLocal(); }) +
           adoptGroupElements(m_keyset, forgetKeysetHeapData) +
           overDialogsInUse(m_dialog, m_config.dialogs, [](cSipDialogBase* d, int) {
               if (!dialogOfThisInstance(d))
                   return false;
               ::new (static_cast<void*>(d)) cSipDialogBase(sDynShmRestore{});
               dropEarlierRunHeap(d);
               dropEarlierRunParent(d);
               return true;
           });
}

int cSipDynShmData::getContextIndex(const cSipContext* ctx) const
{
    // The own range's pool may hold up to 9 more than the configured
    // contexts per range (its count rounded up to whole blocks): those give
    // -1 here, as every look-up of this set stops at the configured count.
    const int index = cSipShmData::contextIndexOf(ctx);
    return index < m_config.contextsPerRange ? index : -1;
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
    return indexIn(m_callAppl, appl, m_callAppl != nullptr && m_callAppl->attached()
                                          ? m_callAppl->pool().capacity() : 0);
}

int cSipDynShmData::getSipNNIApplIndex(const cSipNNIAppl* appl)
{
    return indexIn(m_nniAppl, appl, m_nniAppl != nullptr && m_nniAppl->attached() ? m_nniAppl->pool().capacity() : 0);
}

int cSipDynShmData::getDialogIndex(const cSipDialogBase* dialog)
{
    return indexIn(m_dialog, dialog, m_config.dialogs);
}

int cSipDynShmData::getKeysetLineCallIndex(const cSipKeysetLineCall* call)
{
    return indexIn(m_keyset, call, m_config.keysetLineCalls);
}

int cSipDynShmData::getEpInfoListCount()
{
    if (m_endPointInfo == nullptr || !m_endPointInfo->attached())
        return 0;
    const sFreeListInfo info = m_endPointInfo->pool().freeList().GetFreeListInfo();
    return m_endPointInfo->pool().capacity() - info.m_numFree;
}

int cSipDynShmData::getSipQsigApplIndex(const cSipQsigAppl* appl)
{
    return indexIn(m_qsigAppl, appl, m_qsigAppl != nullptr && m_qsigAppl->attached()
                                         ? m_qsigAppl->pool().capacity() : 0);
}

int cSipDynShmData::getCpuGroupIndex(const cSipCpuGroup* group)
{
    return indexIn(m_cpuGroup, group, m_config.cpuGroups);
}

int cSipDynShmData::getLineAppIndex(const cSipLineApp* app)
{
    return indexIn(m_lineApp, app, m_config.lineAppl);
}

int cSipDynShmData::getKeysetIndex(const cSipKeysetLineCall* call)
{
    return indexIn(m_keyset, call, m_config.keysetLineCalls);
}

int cSipDynShmData::getToggleIndex(const cSipToggleApp* app)
{
    return indexIn(m_toggleApp, app, m_config.toggleAppl);
}

int cSipDynShmData::getLConfIndex(const cSipLConfApp* app)
{
    return indexIn(m_lConfApp, app, m_config.lConfAppl);
}

int cSipDynShmData::getSubscribeNotifyIndex(const cSipSubscribeNotifyAppl* app)
{
    return indexIn(m_subscribeNotify, app, m_config.subscribeNotifyAppl);
}

int cSipDynShmData::getSubscriptionIndex(const cSubscription* subscription) const
{
    if (m_subscription == nullptr || subscription == nullptr)
        return -1;
    const int index = m_subscription->GetClassIndex(subscription);
    return index >= 0 && index < m_config.subscriptions ? index : -1;
}

int cSipDynShmData::getFreeSubscriptionListCount() const
{
    if (m_subscription == nullptr)
        return 0;
    return m_subscription->capacity() - m_subscription->freeList().GetFreeListInfo().m_numFree;
}

namespace
{
// Whether the application's active dialog (a pool index) resolves and was
// made by the other role: that process still runs and keeps what the
// application holds in its memory.
bool activeDialogOfOtherRole(int32_t dialogIndex)
{
    if (dialogIndex < 0 || pSipDynShmData == nullptr || pSipDynShmData->m_dialog == nullptr ||
        !pSipDynShmData->m_dialog->attached())
        return false;
    cDynShm<cSipDialogBase>& pool = pSipDynShmData->m_dialog->pool();
    if (dialogIndex >= pool.capacity() || !pool.freeList().IsInUse(dialogIndex))
        return false;
    const cSipDialogBase* d = pool.GetClassPtr(dialogIndex);
    return d != nullptr &&
           ((d->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) != static_cast<bool>(activeProcess);
}

// Every element in use below the configured count, handed to `step`: the
// number handed.
template <typename T, typename Step>
int forEachInUse(cSipShmKeyedPool<T>* kp, int32_t count, Step step)
{
    if (kp == nullptr || !kp->attached())
        return 0;
    cDynShm<T>& pool = kp->pool();
    const int limit = count < pool.capacity() ? count : pool.capacity();
    int done = 0;
    for (int index = 0; index < limit; ++index)
    {
        if (!pool.freeList().IsInUse(index))
            continue;
        if (T* t = pool.GetClassPtr(index); t != nullptr && step(*t))
            ++done;
    }
    return done;
}
} // namespace

int cSipDynShmData::resetKeysetContactLists()
{
    return forEachInUse(m_keyset, m_config.keysetLineCalls, [](cSipKeysetLineCall& call) {
        // The sibling that runs keeps what its own calls hold.
        if ((sipShmSiblingRuns() && !sipShmApplOfThisGroup(&call)) ||
            activeDialogOfOtherRole(call.getActiveDialogIndex()))
            return false;
        // Entries and set-up data of the process that ran before are gone.
        forgetKeysetHeapData(call);
        return true;
    });
}

int cSipDynShmData::clearQsigHeapPtrs()
{
    return forEachInUse(m_qsigAppl, m_config.qsigAppl, [](cSipQsigAppl& appl) {
        if ((sipShmSiblingRuns() && !sipShmApplOfThisGroup(&appl)) ||
            activeDialogOfOtherRole(appl.getActiveDialogIndex()))
            return false;
        appl.forgetProcessLocal();
        return true;
    });
}

/*
 * Reports how full 32 SIP resources are to a resource monitor process, using VytCom messages. The
 * thread at the end sets up the resource list, registers every resource and repeats this for those
 * without an id until each has one. It then runs a report cycle with a two-second pause between
 * rounds, sending the current use of each resource, or a new register where one was asked for. Ids
 * and register requests come in through sipSetResMonID and sipResMonSetReRegister and are shared
 * with the thread under m_mutex. Send failures reach the operator log once per run of failures.
 */
#include "sipResMon.h"

#include "sipE911MgrAppl.h"
#include "sipUaCsta.h"

#include "OpLog.h"
#include "QuvVytCom.h"
#include "sipAuthInfo.h"
#include "sipCmnControl.h"
#include "sipDynShmData.h"
#include "sipDynShmStatus.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipThreads.h"
#include "sipTimerTxData.h"
#include "sipTrace.h"

#include <chrono>
#include <cstdlib>
#include <thread>

cSipResMon gSipResMon;

namespace
{
// Names where the maximum of a resource comes from. A pool and its hash table share one value, as
// "callAppl" and "callAppl(hash tbl)" do.
enum eResMonCapacity
{
    CAP_CONTEXTS_PER_RANGE,
    CAP_CONTEXTS,
    CAP_ENDPOINTS,
    CAP_CALL_APPL,
    CAP_NNI_APPL,
    CAP_QSIG_APPL,
    CAP_CPU_GROUPS,
    CAP_LINE_APPL,
    CAP_DIALOGS,
    CAP_SUBSCRIPTIONS,
    CAP_CC_SCANS,
    CAP_KEYSET,
    CAP_TOGGLE,
    CAP_LCONF,
    CAP_TRANSACTIONS,
    CAP_AUTH_INFO,
    CAP_FIXED_10000,
};

struct sResMonRow
{
    const char* name;
    eResMonCapacity capacity;
    bool sharedMemory;
    int pool;  // the pool whose in-use count is the current use; -1: a table
};

// The 32 resources, by resource number.
const sResMonRow kResMonRows[SIP_RESMON_RESOURCES] = {
    {"smContext0", CAP_CONTEXTS_PER_RANGE, true, DYN_SHM_SM_CONTEXT0},
    {"smContext1", CAP_CONTEXTS_PER_RANGE, true, DYN_SHM_SM_CONTEXT1},
    {"endPointInfo", CAP_ENDPOINTS, true, DYN_SHM_END_POINT_INFO},
    {"callAppl", CAP_CALL_APPL, true, DYN_SHM_CALL_APPL},
    {"nniAppl", CAP_NNI_APPL, true, DYN_SHM_NNI_APPL},
    {"qSigAppl", CAP_QSIG_APPL, true, DYN_SHM_QSIG_APPL},
    {"cpuGroup", CAP_CPU_GROUPS, true, DYN_SHM_CPU_GROUP},
    {"lineApp", CAP_LINE_APPL, true, DYN_SHM_LINE_APP},
    {"dialogBase", CAP_DIALOGS, true, DYN_SHM_DIALOG_BASE},
    {"subscription", CAP_SUBSCRIPTIONS, true, DYN_SHM_SUBSCRIPTION},
    {"CCScan", CAP_CC_SCANS, true, DYN_SHM_CC_SCAN},
    {"keyset", CAP_KEYSET, true, DYN_SHM_KEYSET},
    {"toggleApp", CAP_TOGGLE, true, DYN_SHM_TOGGLE_APP},
    {"lConf", CAP_LCONF, true, DYN_SHM_LCONF},
    {"overflow", CAP_CONTEXTS, true, DYN_SHM_OVERFLOW},
    {"transaction", CAP_TRANSACTIONS, false, -1},
    {"authInfo", CAP_AUTH_INFO, false, -1},
    {"uaCsta", CAP_FIXED_10000, false, -1},
    {"e911Appl", CAP_FIXED_10000, false, -1},
    {"context0(hash tbl)", CAP_CONTEXTS_PER_RANGE, true, -1},
    {"context1(hash tbl)", CAP_CONTEXTS_PER_RANGE, true, -1},
    {"epInfo(hash tbl)", CAP_ENDPOINTS, true, -1},
    {"callAppl(hash tbl)", CAP_CALL_APPL, true, -1},
    {"nniAppl(hash tbl)", CAP_NNI_APPL, true, -1},
    {"qSigAppl(hash tbl)", CAP_QSIG_APPL, true, -1},
    {"cpuGroup(hash tbl)", CAP_CPU_GROUPS, true, -1},
    {"lineApp(hash tbl)", CAP_LINE_APPL, true, -1},
    {"dialog(hash tbl)", CAP_DIALOGS, true, -1},
    {"ccScan(hash tbl)", CAP_CC_SCANS, true, -1},
    {"keyset(hash tbl)", CAP_KEYSET, true, -1},
    {"toggleApp(hash tbl)", CAP_TOGGLE, true, -1},
    {"lConf(hash tbl)", CAP_LCONF, true, -1},
};

// The first three cases do not depend on the shared memory and are answered before the pointer
// check. All others give 0 while it is not attached.
int32_t resMonCapacity(eResMonCapacity which)
{
    if (which == CAP_TRANSACTIONS)
        return sipCmnControl.m_maxTransactions;
    if (which == CAP_AUTH_INFO)
        return sipCmnControl.auth().m_authInfoTableSize;
    if (which == CAP_FIXED_10000)
        return 10000;
    if (pSipDynShmData == nullptr)
        return 0;
    const sSipShmConfig& c = pSipDynShmData->config();
    switch (which)
    {
    case CAP_CONTEXTS_PER_RANGE: return c.contextsPerRange;
    case CAP_CONTEXTS: return c.contexts;
    case CAP_ENDPOINTS: return c.endPointInfo;
    case CAP_CALL_APPL: return c.callAppl;
    case CAP_NNI_APPL: return c.nniAppl;
    case CAP_QSIG_APPL: return c.qsigAppl;
    case CAP_CPU_GROUPS: return c.cpuGroups;
    case CAP_LINE_APPL: return c.lineAppl;
    case CAP_DIALOGS: return c.dialogs;
    case CAP_SUBSCRIPTIONS: return c.subscriptions;
    case CAP_CC_SCANS: return c.ccScans;
    case CAP_KEYSET: return c.keysetLineCalls;
    case CAP_TOGGLE: return c.toggleAppl;
    case CAP_LCONF: return c.lConfAppl;
    default: return 0;
    }
}

// Works for each pool type that has a table(); a pool that does not exist counts as 0 entries.
template <typename P>
int32_t keyedTableCount(P* pool)
{
    return pool != nullptr ? static_cast<int32_t>(pool->table().size()) : 0;
}

// Indexed by the two constants below, which also pick the flag in m_failureLogged, so the order
// must match.
const char* const kSendKinds[2] = {"register", "update"};
constexpr int kKindRegister = 0;
constexpr int kKindUpdate = 1;

// Sleeps in short steps so that a shut-down is not held up; false when the
// shut-down came.
bool resMonSleep(int ms)
{
    // The time is rounded up to whole steps: 2000 ms takes 20 of them, 250 ms takes 3. A shut-down
    // is noticed after about one step.
    for (int waited = 0; waited < ms; waited += 100)
    {
        if (bThreadShutDown.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !bThreadShutDown.load();
}
} // namespace

// Must run before the first send, because it fills the alias and the resources that the messages
// are built from. Key 12, for example, gives monitor "resMon2", process "uagate12" and standby.
void cSipResMon::setup(int32_t instanceKey, const std::string& ownAlias)
{
    SIP_TRACE(SIP_TRC_INFO, "resMon: getMyAlias value [%s]", ownAlias.c_str());
    struct sKeyRow
    {
        int32_t key;
        const char* alias;
        const char* process;
        bool standby;
    };
    static const sKeyRow rows[] = {
        {11, "resMon1", "uagate11", false},
        {12, "resMon2", "uagate12", true},
        {21, "resMon2", "uagate21", false},
        {22, "resMon1", "uagate22", true},
    };
    // These values remain for an unknown key. The empty alias then makes each send fail with -1
    // without reaching the platform.
    m_alias.clear();
    m_processName = ownAlias;
    m_standby = false;
    bool known = false;
    for (const sKeyRow& r : rows)
        if (r.key == instanceKey)
        {
            m_alias = r.alias;
            m_processName = r.process;
            m_standby = r.standby;
            known = true;
        }
    if (!known)
        SIP_TRACE(SIP_TRC_ERROR, "resMon: Invalid gUagateKey value %d", instanceKey);
    SIP_TRACE(SIP_TRC_INFO, "resMon: gUagateKey value %d", instanceKey);

    std::lock_guard<std::mutex> lock(m_mutex);
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
    {
        const sResMonRow& row = kResMonRows[r];
        // The capacity is read once, here; a later change of the configuration shows only after
        // another setup.
        m_resources[r] = cResource(m_processName.c_str(), row.name, resMonCapacity(row.capacity), row.sharedMemory,
                                   m_standby, 80, 90, 95);
        // -1 means "no id yet"; firstWithoutId and the register loop of the thread depend on it.
        m_ids[r] = -1;
        m_reRegister[r] = false;
    }
    m_failureLogged[0] = m_failureLogged[1] = false;
    m_monitorSeen.store(false);
}

// Returns 0 when sent, -1 for a bad resource number or an empty alias, and otherwise the
// platform's error.
int cSipResMon::sendRegister(int resource)
{
    if (resource < 0 || resource >= SIP_RESMON_RESOURCES)
        return -1;
    unsigned char body[sResMonRegister::SIZE];
    sResMonRegister::write(body, resource, m_resources[resource], SIP_RESMON_RESOURCES);
    VytComMsg_t msg{RESMON_MSG_REGISTER, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof body), body};
    // With an empty alias the send is skipped, so the platform error would belong to some other
    // call; -1 is reported instead.
    if (m_alias.empty() || QuvVytComSendMessage(m_alias.c_str(), &msg, 2, 0) != 0)
    {
        sendFailed(kKindRegister, m_alias.empty() ? -1 : ___VytErrno);
        return m_alias.empty() ? -1 : ___VytErrno;
    }
    sendSucceeded(kKindRegister);
    return 0;
}

void cSipResMon::setId(const resMonVytMsg_t& msg)
{
    SIP_TRACE(SIP_TRC_INFO, "resmon: sipHandleVytMsg() received SRS_RESMON_ID message: Index: %d  Id: %d",
              msg.m_resource, msg.m_monitorId);
    // The number comes from a message and indexes the arrays below. A message out of range is
    // dropped and does not count as a sign of the monitor.
    if (msg.m_resource < 0 || msg.m_resource >= SIP_RESMON_RESOURCES)
        return;
    m_monitorSeen.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ids[msg.m_resource] = msg.m_monitorId;
    // A fresh id settles a register request that is still pending.
    m_reRegister[msg.m_resource] = false;
}

// Only marks the resources; the registers go out with the next reportCycle. The present ids stay
// until new ones arrive.
void cSipResMon::setReRegister()
{
    SIP_TRACE(SIP_TRC_INFO, "resmon: sipResMonSetReRegister");
    m_monitorSeen.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (bool& flag : m_reRegister)
        flag = true;
}

// Gives -1 both for a resource without an id and for a number out of range.
int32_t cSipResMon::monitorId(int resource) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return resource >= 0 && resource < SIP_RESMON_RESOURCES ? m_ids[resource] : -1;
}

// Returns SIP_RESMON_RESOURCES, one past the last number, when each resource has its id; the
// thread waits for that value.
int cSipResMon::firstWithoutId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
        if (m_ids[r] == -1)
            return r;
    return SIP_RESMON_RESOURCES;
}

// Returns how many messages were sent, registers and updates together. A resource marked for a new
// register gets that instead of its update in this round.
int cSipResMon::reportCycle()
{
    // While the memory is being cleaned up, no counts are read and nothing is sent.
    if (memCleanup.load())
    {
        SIP_TRACE(SIP_TRC_INFO, "Dumptool reset SM:Cannot Send resource update data");
        return 0;
    }
    int sent = 0;
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
    {
        bool again = false;
        int32_t id = -1;
        {
            // The flag is taken and cleared in one locked step, so a request that arrives during
            // the send marks the resource again for the next round. The lock ends before the send
            // because sendFailed and sendSucceeded take the same mutex, which would deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            again = m_reRegister[r];
            m_reRegister[r] = false;
            id = m_ids[r];
        }
        if (again)
        {
            sent += sendRegister(r) == 0 ? 1 : 0;
            continue;
        }
        sResMonUpdate update{id, currentUse(r)};
        VytComMsg_t msg{RESMON_MSG_UPDATE, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof update), &update};
        if (m_alias.empty() || QuvVytComSendMessage(m_alias.c_str(), &msg, 2, 0) != 0)
        {
            sendFailed(kKindUpdate, m_alias.empty() ? -1 : ___VytErrno);
            continue;
        }
        sendSucceeded(kKindUpdate);
        ++sent;
    }
    return sent;
}

// A resource with a pool reads the in-use count from the shared status, or 0 when that is not
// attached; the others count the entries of their table.
int32_t cSipResMon::currentUse(int resource)
{
    if (resource < 0 || resource >= SIP_RESMON_RESOURCES)
        return 0;
    const int pool = kResMonRows[resource].pool;
    if (pool >= 0)
        return dynShmStatus != nullptr ? dynShmStatus[pool].m_elementsInUse : 0;
    return getHashTableCount(resource);
}

// Has three outcomes: a detail trace when no monitor was ever known on this node, an operator-log
// entry for the first failure of a kind, and a detail trace for repeats until a send of that kind
// succeeds.
void cSipResMon::sendFailed(int kind, int error)
{
    // A node that runs no resource monitor (its name was never known to the
    // platform) is no fault: the reports are only traced there.
    if (!m_alias.empty() && error == VYT_ENOTARGET && !monitorEverKnown())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "resmon: no resource monitor %s on this node: %s message not sent",
                  m_alias.c_str(), kSendKinds[kind]);
        return;
    }
    bool first = false;
    {
        // The flag is tested and set under the lock, so that of several failing threads just one
        // logs. The logging itself runs outside it.
        std::lock_guard<std::mutex> lock(m_mutex);
        first = !m_failureLogged[kind];
        m_failureLogged[kind] = true;
    }
    if (first)
        logSendMessageToResmonError(kSendKinds[kind], m_alias.c_str(), error);
    else
        SIP_RESULT_TRACE(SIP_TRC_DETAIL, "Failed to send %s message to the resource monitor process %s - error %d.",
                         kSendKinds[kind], m_alias.c_str(), error);
}

// Asks the cheap flag first, then the platform for a queue of that name, then for an alias. One
// hit is enough.
bool cSipResMon::monitorEverKnown() const
{
    if (m_monitorSeen.load())
        return true;
    VytComQueueInfo_t queue{};
    if (VytComQueueInfo(m_alias.c_str(), &queue) == VytSuccess)
        return true;
    VytComAliasInfo_t* alias = nullptr;
    if (VytComAliasInfo(m_alias.c_str(), &alias) == VytSuccess)
    {
        // Only the existence of the alias matters, so the returned block is released unread.
        std::free(alias);
        return true;
    }
    return false;
}

void cSipResMon::sendSucceeded(int kind)
{
    m_monitorSeen.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Re-arms the log for this kind alone: a failure, a success and another failure give two
    // operator-log entries, two failures in a row give one.
    m_failureLogged[kind] = false;
}

// Covers the resources without a pool; any other number gives 0.
int32_t getHashTableCount(int32_t resource)
{
    switch (resource)
    {
    case SIP_RES_TRANSACTION:
        return pSipTimerTxData != nullptr ? static_cast<int32_t>(pSipTimerTxData->table().size()) : 0;
    case SIP_RES_AUTH_INFO:
        return static_cast<int32_t>(m_sipAuthInfo_table.size());
    case SIP_RES_UA_CSTA:
        return cSipUaCsta::entryCount();
    case SIP_RES_E911_APPL:
        return cSipE911MgrAppl::entryCount();
    default:
        break;
    }
    if (resource < SIP_RES_CONTEXT0_TABLE || resource > SIP_RES_LCONF_TABLE)
        return 0;
    // Both context tables are counted through cSipShmData, so they are handled before the check of
    // pSipDynShmData.
    if (resource == SIP_RES_CONTEXT0_TABLE || resource == SIP_RES_CONTEXT0_TABLE + 1)
        return static_cast<int32_t>(cSipShmData::contextTableCount(resource == SIP_RES_CONTEXT0_TABLE));
    cSipDynShmData* d = pSipDynShmData;
    if (d == nullptr)
        return 0;
    // The cases are offsets from the first hash table row and must follow the order of
    // kResMonRows: "callAppl(hash tbl)" is row 22 and the first table is row 19, which gives case
    // 3.
    switch (resource - SIP_RES_CONTEXT0_TABLE)
    {
    case 2: return keyedTableCount(d->m_endPointInfo);
    case 3: return keyedTableCount(d->m_callAppl);
    case 4: return keyedTableCount(d->m_nniAppl);
    case 5: return keyedTableCount(d->m_qsigAppl);
    case 6: return keyedTableCount(d->m_cpuGroup);
    case 7: return keyedTableCount(d->m_lineApp);
    case 8: return keyedTableCount(d->m_dialog);
    case 9: return keyedTableCount(d->m_ccScan);
    case 10: return keyedTableCount(d->m_keyset);
    case 11: return keyedTableCount(d->m_toggleApp);
    case 12: return keyedTableCount(d->m_lConfApp);
    default: return 0;
    }
}

void logSendMessageToResmonError(const char* kind, const char* alias, int error)
{
    // Filed with the results the node reports, beside its operator-log entry.
    SIP_RESULT_TRACE(SIP_TRC_ERROR, "Failed to send %s message to the resource monitor process %s - error %d.", kind,
                     alias, error);
    OpLogReport("uagate", __LINE__, 27, 3, 2294260,
                "Failed to send %s message to the resource monitor process %s - error %d.", kind, alias, error);
}

// The result can be dropped because sendRegister has already reported a failed send.
void sipResMonSendRegister(int resource)
{
    gSipResMon.sendRegister(resource);
}

void sipSetResMonID(const resMonVytMsg_t* msg)
{
    if (msg != nullptr)
        gSipResMon.setId(*msg);
}

void sipResMonSetReRegister()
{
    gSipResMon.setReRegister();
}

// Runs in two phases, registering until all ids are there and then reporting. Both end when the
// shut-down flag is set.
void* sipResourceMonitorThread(void*)
{
    cSipResMon& mon = gSipResMon;
    mon.setup(sipCmnControl.getInstanceKey(), sipCmnControl.getOwnAliasName());
    SIP_TRACE(SIP_TRC_INFO, "resmon: Registering %d resources.", SIP_RESMON_RESOURCES);
    for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
        mon.sendRegister(r);

    // Until every resource has its id; those still without one are
    // registered again every 5 seconds.
    int waited = 0;
    for (int first = mon.firstWithoutId(); first < SIP_RESMON_RESOURCES; first = mon.firstWithoutId())
    {
        if (!resMonSleep(1000))
            return nullptr;
        SIP_TRACE(SIP_TRC_DETAIL, "resmon: Waiting for %d out of %d resources to register.",
                  SIP_RESMON_RESOURCES - first, SIP_RESMON_RESOURCES);
        // Each pass waits one second, so registers are repeated on every fifth pass and the ids
        // are checked on each one.
        if (++waited < 5)
            continue;
        waited = 0;
        for (int r = 0; r < SIP_RESMON_RESOURCES; ++r)
            if (mon.monitorId(r) == -1)
            {
                SIP_TRACE(SIP_TRC_DETAIL, "resmon: Sending another register for resource %d.", r);
                mon.sendRegister(r);
            }
    }
    SIP_TRACE(SIP_TRC_INFO,
              "resmon: Received all resource monitor ids.  The sipResourceMonitorThread is now running...");
    // The thread joins the thread monitoring only now, because the wait for ids above has no time
    // limit.
    cThreadInfo* self = cThreadMon::enter(pthread_self(), 0, nullptr, nullptr, nullptr, "resMon");
    while (!bThreadShutDown.load())
    {
        // enter may give no record, and the thread then reports without a sign of life. Otherwise
        // it stores the current check mark, not a clock time, before each round.
        if (self != nullptr)
            self->m_lastAlive.store(cThreadMon::nextThreadCheck.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
        mon.reportCycle();
        if (!resMonSleep(2000))
            break;
    }
    return nullptr;
}

// The shared-memory audit: schedule, triggers and the pass.
#include "sipShmAudit.h"

#include "OpLog.h"
#include "OpTime.h"
#include "VytTm.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDynShmData.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipQsigAppl.h"
#include "sipSubscription.h"
#include "sipShmDebugUtil.h"
#include "sipShmKeys.h"
#include "sipControl.h"
#include "sipDynShmUtils.h"
#include "sipEncodeDecode.h"
#include "sipShm.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include "headerFields.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace
{
// The audit state of the node, in a small segment of its own.
struct sAuditShared
{
    // Tells an initialised block from raw segment memory: shared() zeroes the block whenever this
    // does not equal kAuditMagic.
    uint32_t magic;
    // 0 while no pass runs; otherwise the gUagateKey of the instance that claimed the pass in
    // startAudit.
    int32_t state;
    // g_sip_time at which the current or latest pass was claimed. startAudit uses it to judge how
    // old a claim is, so that a claim left behind does not block later passes for good.
    int32_t startTime;
    // Age limit in seconds that stableStateLimit() hands out. startAudit sets it twice in one
    // pass, so its value depends on the stage the pass has reached.
    int32_t stableLimit;
    // wibTime() at the end of the last pass, including one in which the audit was switched off. A
    // fresh block holds 0, which initiate_Immediate_ShmAudit_If_Needed takes as no pass so far.
    int64_t lastFinish;
};
constexpr uint32_t kAuditMagic = 0x41554454u;  // "AUDT"
constexpr t_dynShmEnum kAuditSegmentType = DYN_SHM_NUM_FREE_LIST_TYPES;

std::mutex gSetupMutex;
sAuditShared* gShared = nullptr;
sSipAuditConfig gConfig;
sSipAuditHooks gHooks;
// Raised when startAudit turns a pass down because another is running, and consumed by
// takeDelayTimer, which stretches the next timer period once.
std::atomic<bool> gDelayTimer{false};
// g_sip_time of the last audit asked for on resource exhaustion. It is local to the process, so
// each process spaces out its own requests.
std::atomic<int32_t> gLastResourceRequest{0};
// The armed audit timer (main thread only).
VytTmTimerId gAuditTimer{};
// Whether gAuditTimer holds the id of an armed timer. The id has no reserved empty value here, so
// it must be read only while this is true.
bool gAuditTimerSet = false;

// Maps the state block on first use and caches the pointer, so later calls cost just the mutex. A
// failed mapping is not cached: the caller gets null and the next call tries again.
sAuditShared* shared()
{
    std::lock_guard<std::mutex> g(gSetupMutex);
    if (gShared != nullptr)
        return gShared;
    // The creating call comes first. Null from it is taken to mean that the segment may already
    // exist, and the second call then attaches without creating.
    void* mem = getDynShm(kAuditSegmentType, 0, sizeof(sAuditShared), true);
    const bool created = mem != nullptr;
    if (mem == nullptr)
        mem = getDynShm(kAuditSegmentType, 0, sizeof(sAuditShared), false);
    if (mem == nullptr)
        return nullptr;
    auto* s = static_cast<sAuditShared*>(mem);
    // A block made just now is cleared whatever it holds. An attached one is cleared only if its
    // magic is wrong, so the state and last finish time of a running node survive a process
    // restart.
    if (created || s->magic != kAuditMagic)
    {
        std::memset(s, 0, sizeof *s);
        s->magic = kAuditMagic;
    }
    gShared = s;
    return s;
}

// The state block under its mutex; a failed lock is traced and the
// operation goes on.
class cStateLock
{
public:
    cStateLock()
    {
        const int rc = cSipShmData::lockAuditState();
        if (rc != 0)
            SIP_TRACE(SIP_TRC_ERROR, "m_audit_state_shm_mutex lock failed with rc=%d", rc);
    }
    ~cStateLock()
    {
        const int rc = cSipShmData::unlockAuditState();
        if (rc != 0)
            SIP_TRACE(SIP_TRC_ERROR, "m_audit_state_shm_mutex unlock failed with rc=%d", rc);
    }
    cStateLock(const cStateLock&) = delete;
    cStateLock& operator=(const cStateLock&) = delete;
};

// An unset hook counts as a failed send, so callers trace it the same way as a queue that refuses
// the message.
bool queuePass(bool timerDriven)
{
    return gHooks.queuePass && gHooks.queuePass(timerDriven);
}

// Whole seconds, rounded down: 900500 ms gives 900. The shared times are in seconds, while the
// timer takes the milliseconds as configured.
int intervalSeconds()
{
    return gConfig.intervalMs / 1000;
}
} // namespace

// Brings a configured interval into the range of 15 minutes to 24 hours, with 0 kept as "no
// periodic audit". For example 60000 becomes 900000 and 90000000 becomes 86400000.
int cSipAuditShmInternal::adjustAuditInterval(int ms)
{
    if (ms == 0)
        return 0;
    if (ms > 86400000)
        return 86400000;
    return ms < 900000 ? 900000 : ms;
}

// Derives the stable-state time so that it is at least twice the long-call time, lest long calls
// be taken for stale. 0 stays 0, which switches the audit off. With 3600 s and 10 hours the result
// is 72000 s; with 2 hours the floor of 4 applies and gives 28800 s.
int cSipAuditShmInternal::adjustAuditLongCall(int stableSeconds, int longCallHours)
{
    constexpr int kMax = 1728000;  // 20 days
    if (stableSeconds == 0)
        return 0;
    if (longCallHours == 0 || stableSeconds > kMax)
        return kMax;
    // The upper bound of 240 hours keeps the doubled value at 1728000, exactly kMax, so the result
    // cannot exceed the 20 days.
    const int hours = longCallHours < 4 ? 4 : (longCallHours > 240 ? 240 : longCallHours);
    const int doubled = 2 * hours * 3600;
    return stableSeconds > doubled ? stableSeconds : doubled;
}

// Stores the values as given, without applying the adjust functions. Neither this copy nor its
// readers take a lock, so it belongs before the timer and the passes are started.
void cSipAuditShmInternal::configure(const sSipAuditConfig& config)
{
    gConfig = config;
}

const sSipAuditConfig& cSipAuditShmInternal::config()
{
    return gConfig;
}

void cSipAuditShmInternal::setHooks(const sSipAuditHooks& hooks)
{
    gHooks = hooks;
}

bool cSipAuditShmInternal::shuttingDown()
{
    return gHooks.shuttingDown && gHooks.shuttingDown();
}

void cSipAuditShmInternal::stampThread()
{
    if (gHooks.stamp)
        gHooks.stamp();
}

// Without the shared block the configured time stands in, with no extra intervals added.
int32_t cSipAuditShmInternal::stableStateLimit()
{
    sAuditShared* s = shared();
    return s != nullptr ? s->stableLimit : gConfig.stableContextTime;
}

// Paces a scan over many slots. The caller keeps count and limit between calls; once count reaches
// limit the thread is stamped and sleeps 200 ms. A slot in use lowers the limit to 80 until the
// next sleep, so busy stretches rest more often than empty ones.
void cSipAuditShmInternal::sipUpdateSleepData(int& count, int& limit, bool inUse)
{
    if (inUse)
        limit = 80;
    // The lowered limit acts at once: if the first used slot comes when count is 150, count
    // becomes 151, which is past 80, and the sleep follows immediately.
    if (++count < limit)
        return;
    count = 0;
    limit = 200;
    stampThread();
    if (gHooks.sleep)
        gHooks.sleep(200);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Hands the release to the thread given, which owns the object, instead of freeing it from the
// audit. The object may be gone by the time the request is handled, which is why
// sipAuditReleaseSipObject checks the slot again.
bool cSipAuditShmInternal::postRelease(int64_t thread, eAuditObj kind, void* object, int32_t index)
{
    // Without a process to post to, the send fails as a queue that is not
    // there would.
    const int status = gHooks.postRelease ? gHooks.postRelease(thread, kind, object, index) : -1;
    if (status == 0)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "gProcessQueue SendMsg failed, status=%d", status);
    return false;
}

// Counts requests, not completed releases: count goes up before the post, and the result of the
// post is not passed on. The index is -1 because a context is found again from its pointer.
void cSipAuditShmInternal::sipReleaseCall(void* ctx, int64_t thread, int& count, eAuditObj kind)
{
    ++count;
    SIP_TRACE(SIP_TRC_MEM_MGT, "SEND MESSAGE TO THREAD(%d) TO RELEASE RESOURCES", static_cast<int>(thread));
    postRelease(thread, kind, ctx, -1);
}

// Copies the three fields under one lock so that they belong together. On false, out is left
// untouched.
bool cSipAuditShmInternal::readState(sState& out)
{
    sAuditShared* s = shared();
    if (s == nullptr)
        return false;
    cStateLock lock;
    out = sState{s->state, s->startTime, s->lastFinish};
    return true;
}

// Reads and clears the flag in one atomic step, so one refused pass stretches one timer period and
// a refusal arriving meanwhile is not lost.
bool cSipAuditShmInternal::takeDelayTimer()
{
    return gDelayTimer.exchange(false);
}

bool cSipAuditShmInternal::sipAuditAllowBulkSync(int64_t stateTime)
{
    const int64_t limit = gConfig.bulkSyncTime;
    // A limit of 0 turns the check off, and a state without a time passes. With a limit of 3600
    // and a current time of 10000, a state from 7000 is allowed (age 3000) and one from 5000 is
    // blocked (age 5000).
    if (limit == 0 || stateTime <= 0 || static_cast<int64_t>(static_cast<uint32_t>(g_sip_time)) - stateTime <= limit)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "sipAuditAllowBulkSync - Bulk Sync BLOCKED - stateTime %x current Time %x",
              static_cast<unsigned>(stateTime), static_cast<unsigned>(g_sip_time));
    return false;
}

void cSipAuditShmInternal::clearOwnPassAtStart()
{
    sAuditShared* s = shared();
    if (s == nullptr)
        return;
    cStateLock lock;
    // Only a claim under this process's own key is dropped: it can only come from an earlier run
    // of the process. A pass of another instance may really be running and is left alone.
    if (s->state == gUagateKey)
    {
        SIP_TRACE(SIP_TRC_INFO, "SHM Audit was running; state: %d, time: %d", s->state, s->startTime);
        s->state = 0;
        s->startTime = 0;
    }
}

// The old claim is cleared first; otherwise a pass queued by the next step could be turned down by
// startAudit because of it. An interval of 0 leaves both the catch-up pass and the timer out.
void cSipAuditShmInternal::startAtProcessStart()
{
    clearOwnPassAtStart();
    const int interval = config().intervalMs;
    if (interval == 0)
        return;
    initiate_Immediate_ShmAudit_If_Needed();
    // startTimer returns true on failure, so the traced value is 1 when no timer could be created.
    // The stretch flag lengthens the first period on instances 12 and 22.
    const bool failed = startTimer(AUDIT_TIMER_TYPE, interval, true);
    SIP_TRACE(SIP_TRC_INFO, "startTimer retval = %d", failed ? 1 : 0);
}

void cSipAuditShmInternal::clearStateAtStoreInit()
{
    sAuditShared* s = shared();
    if (s == nullptr)
        return;
    cStateLock lock;
    // Drops the claim whichever instance holds it. The start time can stay, since startAudit looks
    // at it only together with a nonzero state.
    s->state = 0;
}

// Catches up on a pass that fell due while no timer was running to trigger it.
void cSipAuditShmInternal::initiate_Immediate_ShmAudit_If_Needed()
{
    sState st{};
    if (!readState(st))
        return;
    const int64_t interval = intervalSeconds();
    const int64_t now = static_cast<int64_t>(wibTime());
    SIP_TRACE(SIP_TRC_INFO, "current wib time(sec)=%ld , last audit run=%ld , audit interval=%d", static_cast<long>(now),
              static_cast<long>(st.lastFinish), static_cast<int>(interval));
    // Only the active process catches up, and only within about half an hour of the due time. With
    // a last finish of 10000 and an interval of 900, a pass is queued from 10901 to 12699; later
    // than that it is left to the timer.
    if (activeProcess && st.lastFinish != 0 && st.lastFinish + interval < now && now <= st.lastFinish + interval + 1799)
    {
        SIP_TRACE(SIP_TRC_INFO, "Send audit on passed due timeout");
        if (!queuePass(false))
            SIP_TRACE(SIP_TRC_ERROR, "Failure sending message to Audit queue");
    }
}

// Asks for an early pass when resources run out. Such calls can come in bursts, so a request goes
// out only if no pass is running and both the last request and the last finish lie at least the
// configured interval back.
void cSipAuditShmInternal::requestAuditDueToResourceExhaustion()
{
    const int32_t interval = gConfig.resourceExhaustionInterval;
    if (interval == 0)
        return;
    sState st{};
    if (!readState(st))
        return;
    const uint32_t now = static_cast<uint32_t>(g_sip_time);
    // Unsigned subtraction gives the right distance even when the 32-bit time wraps between the
    // two readings.
    const uint32_t sinceRequest = now - static_cast<uint32_t>(gLastResourceRequest.load());
    const uint32_t sinceFinish = now - static_cast<uint32_t>(st.lastFinish);
    if (st.state == 0 && sinceRequest >= static_cast<uint32_t>(interval) && sinceFinish >= static_cast<uint32_t>(interval))
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "Requesting shm audit due to resource exhaustion, intervalSec=%d, lastFinishTime=%d, "
                  "timeSinceLastFinish=%d, timeSinceLastRequest=%d",
                  interval, static_cast<int>(st.lastFinish), static_cast<int>(sinceFinish),
                  static_cast<int>(sinceRequest));
        if (!queuePass(false))
            SIP_TRACE(SIP_TRC_ERROR, "Failure sending message to Audit queue (ret=%d)", -1);
        // Noted even when the queue refused the message, so a failing queue is tried once per
        // interval and not at every exhausted allocation.
        gLastResourceRequest = static_cast<int32_t>(now);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO,
              "not requesting audit, auditState=%d, intervalSec=%d, lastFinishTime=%d, timeSinceLastFinish=%d, "
              "timeSinceLastRequest=%d",
              st.state, interval, static_cast<int>(st.lastFinish), static_cast<int>(sinceFinish),
              static_cast<int>(sinceRequest));
}

// Runs one whole pass on the calling thread. It returns false if the store is not attached, if
// another pass holds the claim, or if the dialog audit reports an error; a pass with the audit
// switched off still returns true. A timer-driven pass rests between the two context scans, a
// requested one does not.
bool cSipAuditShmInternal::startAudit(bool timerDriven)
{
    sAuditShared* s = shared();
    if (s == nullptr || !cSipShmData::contextStoreAttached())
        return false;
    SIP_TRACE(SIP_TRC_INFO, "start audit for uagate%d", gUagateKey);
    const int32_t interval = intervalSeconds();
    {
        cStateLock lock;
        // A claim blocks others for one interval at most. With an interval of 3600 and a start at
        // 1000, an attempt at 3000 is refused, while one at 4600 takes the claim over, as its
        // holder is assumed to be gone.
        if (s->state != 0 && s->startTime != 0 &&
            static_cast<uint32_t>(g_sip_time) - static_cast<uint32_t>(s->startTime) < static_cast<uint32_t>(interval))
        {
            SIP_TRACE(SIP_TRC_ERROR, "Shared memory audit NOT started: state(current audit)=%d, startTime=%d, NodeId=%d",
                      s->state, s->startTime, sipCmnControl.getNodeNumber());
            gDelayTimer = true;
            return false;
        }
        // Check and claim happen under the same lock, so two instances cannot both find the state
        // idle. The lock is let go before the scans, and the nonzero state then keeps others out.
        s->startTime = g_sip_time;
        s->state = gUagateKey;
    }
    // Taken once, so that the objects of this pass are judged against the same moment however long
    // the scans last.
    m_now = static_cast<uint32_t>(g_sip_time);
    const bool standby = gUagateKey == 12 || gUagateKey == 22;
    // Instances 12 and 22 wait two intervals longer for contexts. With a stable time of 28800 and
    // an interval of 3600 the limit is 36000 there and 28800 elsewhere.
    s->stableLimit = gConfig.stableContextTime + (standby ? 2 * interval : 0);
    SIP_RESULT_TRACE(SIP_TRC_INFO,
              "SIP shared memory audit started - audit interval=%ds, stable state time=%ds, hung context time=%ds, "
              "stable context time=%ds, bulk sync time=%ds",
              interval, s->stableLimit, gConfig.hungContextTime, gConfig.stableContextTime, gConfig.bulkSyncTime);
    OpLogReport("src/sipShmAudit", __LINE__, 2, 2, 2293970,
                "SIP shared memory audit started - audit interval=%ds, stable state time=%ds, hung context time=%ds, "
                "stable context time=%ds, bulk sync time=%ds",
                interval, s->stableLimit, gConfig.hungContextTime, gConfig.stableContextTime, gConfig.bulkSyncTime);
    int dialogAudit = 0;
    // A stable context time of 0 switches the audit off on every instance:
    // the standby's two extra intervals must not turn it back on.
    if (gConfig.stableContextTime < 1 || s->stableLimit < 1)
        SIP_TRACE(SIP_TRC_INFO, "AuditMaxStableState is 0. AUDIT DISABLED.");
    else
    {
        int contexts = 0;
        int endpoints = 0;
        if (timerDriven)
        {
            SIP_TRACE(SIP_TRC_INFO, "Auditing server side CTXs");
            cSipShmData::shmCtxStateAudit(m_now, contexts, UA_SERVER);
            // Rests up to 40 seconds (80 times 500 ms) before the client side. The short steps let
            // the thread keep stamping itself and leave the wait soon after a shutdown begins.
            for (int i = 0; i < 80 && !shuttingDown(); ++i)
            {
                stampThread();
                if (gHooks.sleep)
                    gHooks.sleep(500);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            SIP_TRACE(SIP_TRC_INFO, "Auditing client side CTXs");
            cSipShmData::shmCtxStateAudit(m_now, contexts, UA_CLIENT);
        }
        else
        {
            cSipShmData::shmCtxStateAudit(m_now, contexts, UA_SERVER);
            cSipShmData::shmCtxStateAudit(m_now, contexts, UA_CLIENT);
        }
        int subscriptions = 0;
        cSipShmData::shmSubscriptionAudit(subscriptions);
        // Must come after the context and subscription audits, which still use the limit of the
        // instance, and before the audits below, which read the raised one.
        s->stableLimit = gConfig.stableContextTime + 2 * interval;
        // The applications, endpoint records and dialogs are judged against
        // the limit with two intervals on every instance.
        int callAppls = 0;
        int nniAppls = 0;
        int qsigAppls = 0;
        int keysets = 0;
        int lconfs = 0;
        int dialogs = 0;
        cSipShmData::shmCallApplAudit(m_now, callAppls);
        cSipShmData::shmNNIApplAudit(m_now, nniAppls);
        cSipShmData::shmQsigApplAudit(m_now, qsigAppls);
        cSipShmData::shmKeysetApplAudit(m_now, keysets);
        cSipShmData::shmLConfApplAudit(m_now, lconfs);
        cSipShmData::shmEndPointAudit(m_now, endpoints);
        // The one audit whose result decides whether the pass is reported as a success.
        dialogAudit = cSipShmData::shmDlgStateAudit(m_now, dialogs);
        SIP_TRACE(SIP_TRC_INFO, "COMPLETED ALL AUDITS");
        if (contexts > 0 || subscriptions > 0 || endpoints > 0 || callAppls > 0 || nniAppls > 0 || qsigAppls > 0 ||
            keysets > 0 || lconfs > 0 || dialogs > 0)
        {
            SIP_RESULT_TRACE(SIP_TRC_INFO,
                      "SIP shared memory audit released stale objects: context=%d, subscription=%d, non-keyset=%d, "
                      "keyset=%d, NNI=%d, QSIG=%d, dialog=%d, EpInfo=%d",
                      contexts, subscriptions, callAppls, keysets, nniAppls, qsigAppls, dialogs, endpoints);
            OpLogReport("src/sipShmAudit", __LINE__, 2, 2, 2293990,
                        "SIP shared memory audit released stale objects: context=%d, subscription=%d, non-keyset=%d, "
                        "keyset=%d, NNI=%d, QSIG=%d, dialog=%d, EpInfo=%d",
                        contexts, subscriptions, callAppls, keysets, nniAppls, qsigAppls, dialogs, endpoints);
        }
    }
    {
        // Reached on the disabled path and after a dialog error as well, so the claim does not
        // outlive the pass and the finish time moves on in each case.
        cStateLock lock;
        s->state = 0;
        s->lastFinish = static_cast<int64_t>(wibTime());
    }
    if (dialogAudit != 0)
    {
        SIP_RESULT_TRACE(SIP_TRC_ERROR, "SIP shared memory audit ended: %s", "ERROR - report the issue");
        OpLogReport("src/sipShmAudit", __LINE__, 2, 2, 2293980, "SIP shared memory audit ended: %s",
                    "ERROR - report the issue");
        return false;
    }
    SIP_RESULT_TRACE(SIP_TRC_INFO, "SIP shared memory audit ended: %s", "success");
    OpLogReport("src/sipShmAudit", __LINE__, 2, 2, 2293980, "SIP shared memory audit ended: %s", "success");
    return true;
}

// Arms the audit timer and returns true if it could not be created. An interval of 0 or an unknown
// instance key arms nothing and returns false, so false does not prove that a timer is running.
bool cSipAuditShmInternal::startTimer(int type, int ms, bool stretch)
{
    if (ms == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Timer interval not set");
        return false;
    }
    int duration = ms;
    switch (gUagateKey)
    {
    case 11:
    case 21: break;
    case 12:
    case 22:
        // Half an interval more, 900000 ms becoming 1350000, shifts instances 12 and 22 away from
        // 11 and 21 so that their passes do not fall together. Later periods pass false and keep
        // that distance.
        if (stretch)
            duration = ms + ms / 2;
        break;
    default: SIP_TRACE(SIP_TRC_INFO, "Invalid gUagateKey"); return false;
    }
    char alias[16];
    std::snprintf(alias, sizeof alias, "uagate%d", gUagateKey);
    SIP_TRACE(SIP_TRC_INFO, "timer alias=%s, timerType = %d, timervalue = %d", alias, type, duration);
    VytTmTimerMsg data{};
    // The timer type travels in the upper 16 bits of the first word of the message.
    data.m_words[0] = type << 16;
    VytTmTimerId* id = nullptr;
    // On success the id comes back in heap memory that the caller owns. It is copied into
    // gAuditTimer and then freed; the failure path frees it too, and reads the error number first
    // because the free could change it.
    if (VytTmCreateTimer(&id, alias, 0, duration, 0, &data) != VytSuccess || id == nullptr)
    {
        const int err = ___VytErrno;
        std::free(id);
        SIP_RESULT_TRACE(SIP_TRC_ERROR, "SIP shared memory audit: failed to create audit timer, audit not running (error=%d)",
                  err);
        OpLogReport("src/sipShmAudit", __LINE__, 27, 1, 2294000,
                    "SIP shared memory audit: failed to create audit timer, audit not running (error=%d)", err);
        return true;
    }
    gAuditTimer = *id;
    gAuditTimerSet = true;
    std::free(id);
    return false;
}

// Handles an expired timer: queues a timer-driven pass and arms the next period. The pass itself
// is left to the hook. Returns 0 on success, and 1 for a null message or when the next timer could
// not be created.
int cSipAuditShmInternal::processVYTTimerEvent(const VytTmNotifyMsg* msg)
{
    if (msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null timer message.");
        return 1;
    }
    // An id that is not the armed one leads to the armed timer being cancelled, so that the
    // re-arming below does not leave two timers running. Handling then continues as for the
    // expected id.
    if (!gAuditTimerSet || std::memcmp(&msg->m_timerId, &gAuditTimer, sizeof gAuditTimer) != 0)
    {
        uint64_t got = 0;
        std::memcpy(&got, &msg->m_timerId, sizeof got);
        SIP_TRACE(SIP_TRC_INFO, "unexpected timer Id %d", static_cast<int>(got >> 32));
        if (gAuditTimerSet && VytTmCancelTimer(&gAuditTimer) != VytSuccess)
            SIP_TRACE(SIP_TRC_ERROR, "VytTmCancelTimer failed.");
        gAuditTimerSet = false;
        gAuditTimer = VytTmTimerId{};
    }
    // The timer has fired, so its id is no longer valid. auditTimerId() reports 0 from here until
    // startTimer stores a new one.
    gAuditTimerSet = false;
    if (!queuePass(true))
        SIP_TRACE(SIP_TRC_ERROR, "Failure sending message to Audit queue");
    const int interval = gConfig.intervalMs;
    // After a refused pass the next period is one and a half intervals, 900000 ms giving 1350000,
    // which moves this instance out of step with the one it ran into.
    if (takeDelayTimer())
        return startTimer(AUDIT_TIMER_TYPE, interval + interval / 2, false) ? 1 : 0;
    return startTimer(AUDIT_TIMER_TYPE, interval, false) ? 1 : 0;
}

// Returns the id as a plain 64-bit number, with 0 meaning that no timer is armed.
uint64_t cSipAuditShmInternal::auditTimerId()
{
    uint64_t id = 0;
    if (gAuditTimerSet)
        std::memcpy(&id, &gAuditTimer, sizeof id);
    return id;
}

namespace
{
// The pool slot of a pooled handler still in use, else -1.
template <typename T>
int slotInUse(cSipShmKeyedPool<T>* kp, const T* t)
{
    // The pool must be attached before it is asked for an index. A pointer outside the pool gives
    // a negative index, which is turned down before the free list is consulted.
    if (kp == nullptr || !kp->attached() || t == nullptr)
        return -1;
    const int index = kp->pool().GetClassIndex(t);
    return index >= 0 && kp->pool().freeList().IsInUse(index) ? index : -1;
}

// Carries out a posted context release. The context may have ended since the request was sent, so
// its place and use are checked again, in the pool half that the context itself names.
void releaseContext(eAuditObj kind, cSipContext* ctx)
{
    const int index = cSipShmData::contextIndexOf(ctx);
    if (index < 0 || !cSipShmData::isContextInUse(index, ctx->m_inUpperPool == 0))
        return;
    SIP_TRACE(SIP_TRC_INFO, "sipAuditReleaseSipObject releasing hung context %p, index=%d (audit type=%d)",
              static_cast<void*>(ctx), index, static_cast<int>(kind));
    // The call's bandwidth data go first: its release neither asks the
    // bandwidth manager nor waits for an answer that may never come.
    ctx->resetAllRmData();
    // The forced kind sets the call to terminated and cleans up directly, with the last two
    // cleanup flags false on instances 12 and 22. The graceful kind goes through the normal call
    // release with an empty message.
    if (kind == eAuditCtxForced)
    {
        const bool notStandby = gUagateKey != 12 && gUagateKey != 22;
        ctx->setCallState(eTerminated, true);
        ctx->sipPerformCleanup(false, notStandby, notStandby);
        return;
    }
    cSip msg;
    ctx->sipReleaseCall(&msg, 487, 0, 16, 0, "");
}

// Releases an endpoint record by slot alone, as no pointer comes with the request. The slot is
// range-checked before the free list is asked about it.
void releaseEndPoint(int32_t slot)
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp = pSipDynShmData != nullptr ? pSipDynShmData->m_endPointInfo : nullptr;
    if (kp == nullptr || !kp->attached() || slot < 0 || slot >= kp->pool().capacity() ||
        !kp->pool().freeList().IsInUse(slot))
        return;
    cUagateEndPointInfo* rec = kp->pool().GetClassPtr(slot);
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "EndPointInfo %p (index=%d) was already freed", static_cast<void*>(rec), slot);
        return;
    }
    // The record is read and changed under the endpoint mutex; without it
    // the record is left for the next pass.
    const int rc = cSipShmData::lockEpInfo();
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "m_epInfoMutex lock failed with rc=%d", rc);
        return;
    }
    // The voice count spans both context ranges: the record is shared by
    // both process groups, and a call of the other group keeps it too.
    if (rec->getSessionCount(SIP_EP_SESSION_VOICE) > 0)
        rec->verifySessionTable(true);
    // A record that still counts a live voice call is kept.
    if (rec->getSessionCount(SIP_EP_SESSION_VOICE) == 0)
        rec->removeEpInfo(false);
    cSipShmData::unlockEpInfo();
}

// Whether a pooled record of a release request no longer occupies its slot
// (traced with the word): a null record counts as freed.
template <typename T>
bool freedRecord(cSipShmKeyedPool<T>* kp, const T* t, const char* word)
{
    // True tells the caller to stop, either because there is nothing to free or because the slot
    // was already given back.
    if (t == nullptr)
        return true;
    if (slotInUse(kp, t) >= 0)
        return false;
    const int index = kp != nullptr && kp->attached() ? kp->pool().GetClassIndex(t) : -1;
    SIP_TRACE(SIP_TRC_INFO, "%s %p (index=%d) was already freed", word, static_cast<const void*>(t), index);
    return true;
}

// The subscription's dialog in use, or null.
cSipDialogBase* subscriptionDialog(const cSubscription& sub)
{
    cSipShmKeyedPool<cSipDialogBase>* kp = pSipDynShmData != nullptr ? pSipDynShmData->m_dialog : nullptr;
    const int32_t index = sub.getDialogIndex();
    // The dialog index comes from the subscription record and may be stale, so range and use are
    // checked before the pointer is taken.
    if (kp == nullptr || !kp->attached() || index < 0 || index >= kp->pool().capacity() ||
        !kp->pool().freeList().IsInUse(index))
        return nullptr;
    return kp->pool().GetClassPtr(index);
}

// Ends a stale subscription through its dialog. Because it can be linked into lists, it is not
// simply freed: a parent handler gets an expiry event, a CC scan parent has it freed here, and
// without either it stays in place and is reported.
void releaseSubscription(cSubscription* sub, int32_t slot)
{
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    // The index is worked out again from the pointer, and the slot from the request serves only
    // for the trace. A non-negative index also implies that pool is not null, which the next test
    // relies on.
    const int index = pool != nullptr && sub != nullptr ? pSipDynShmData->getSubscriptionIndex(sub) : -1;
    if (index < 0 || !pool->freeList().IsInUse(index))
    {
        SIP_TRACE(SIP_TRC_INFO, "Subscription %d was already freed.", index >= 0 ? index : slot);
        return;
    }
    // The description is cut to 150 bytes: the release lines stay short
    // whatever the address, DN and event package hold.
    char text[150];
    std::snprintf(text, sizeof text, "IP Addr =  %s Port = %d DN = %s event = %s", sub->m_epAddr,
                  static_cast<int>(sub->m_epPort), sub->m_dn, sub->m_eventStr);
    cSipDialogBase* dialog = subscriptionDialog(*sub);
    if (dialog == nullptr)
    {
        SIP_RESULT_TRACE(SIP_TRC_ERROR,
                         "SIP shared memory audit: failed to release subscription %d due to null dialog\n%s", index,
                         text);
        OpLogReport("src/sipShmAudit", __LINE__, 3, 2, 2294012,
                    "SIP shared memory audit: failed to release subscription %d due to null dialog\n%s", index, text);
        SIP_TRACE(SIP_TRC_ERROR, "Sub dialog is NULL. Don't remove from audit, since Subs can be in link lists.");
        return;
    }
    // Both sides are booleans, so equality means the same group: a dialog created by the active
    // side is "this" in the active process and "other" in the standby one.
    const char* group = ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess ? "this" : "other";
    SIP_RESULT_TRACE(SIP_TRC_ERROR,
                     "SIP shared memory audit: released subscription %d, call ID %s from %s proc grp\n%s", index,
                     dialog->m_callId, group, text);
    OpLogReport("src/sipShmAudit", __LINE__, 3, 2, 2294010,
                "SIP shared memory audit: released subscription %d, call ID %s from %s proc grp\n%s", index,
                dialog->m_callId, group, text);
    // The parent does the rest on eSubscriptionExpired. Neither the subscription nor the dialog is
    // touched after the call, since the handler may have freed them.
    if (cSipEventHandler* parent = dialog->m_parent.Get(); parent != nullptr)
    {
        generateAndProcessEvent(parent, cSipEvent::eSubscriptionExpired, sub, nullptr);
        return;
    }
    // This parent type has no event handler to notify, so the dialog is terminated and the
    // subscription freed directly.
    if (dialog->m_parent.GetType() == SIP_OBJ_CC_SCAN)
    {
        dialog->terminate(nullptr);
        freeSubscription(sub);
        return;
    }
    SIP_RESULT_TRACE(SIP_TRC_ERROR,
                     "SIP shared memory audit: failed to release subscription %d, call ID %s from %s proc grp due to "
                     "null parent in dialog\n%s",
                     index, dialog->m_callId, group, text);
    OpLogReport("src/sipShmAudit", __LINE__, 3, 2, 2294011,
                "SIP shared memory audit: failed to release subscription %d, call ID %s from %s proc grp due to null "
                "parent in dialog\n%s",
                index, dialog->m_callId, group, text);
    SIP_TRACE(SIP_TRC_ERROR, "Sub dialog had NULL parent. Don't remove from audit, since Subs can be in link lists.");
}

// Shared by the call, NNI and QSIG applications; the pool passed in fixes the type A. The cast
// yields null for a null handler or an object of another type, and nothing is released then.
template <typename A>
void freeAppl(cSipShmKeyedPool<A>* kp, cSipEventHandler* handler, const char* word)
{
    A* appl = dynamic_cast<A*>(handler);
    if (appl == nullptr)
        return;
    const int index = kp != nullptr && kp->attached() ? kp->pool().GetClassIndex(appl) : -1;
    if (slotInUse(kp, appl) < 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "%s %p (index=%d) was already freed", word, static_cast<void*>(appl), index);
        return;
    }
    appl->sipFreeAppl();
}
} // namespace

// Handles, in the owning thread, what postRelease sent. Time has passed since the audit chose the
// object, so each kind checks that its slot is still in use before releasing it; a slot already
// freed is normal and is at most traced.
void cSipAuditShmInternal::sipAuditReleaseSipObject(eAuditObj kind, void* object, int32_t index)
{
    // The void pointer must have been made from the type it is cast back to: cSipEventHandler for
    // the dialog and application kinds, cSipContext and cSubscription for theirs. A derived
    // pointer passed in directly could be off where the base is not at its start.
    auto* handler = static_cast<cSipEventHandler*>(object);
    switch (kind)
    {
    case eAuditCtxGraceful:
    case eAuditCtxForced:
        if (object != nullptr)
            releaseContext(kind, static_cast<cSipContext*>(object));
        break;
    case eAuditDialog:
    case eAuditDialogViaParent:
    {
        cSipDialogBase* dialog = sipDialogOf(handler);
        if (dialog == nullptr || pSipDynShmData == nullptr)
            break;
        // The slot used for the release comes from the pointer; the index from the request appears
        // only in the trace.
        const int slot = slotInUse(pSipDynShmData->m_dialog, dialog);
        if (slot < 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "Dialog %p (index=%d) was already freed", static_cast<void*>(dialog), index);
            break;
        }
        // The flag separates the two dialog kinds: true for eAuditDialog, false for
        // eAuditDialogViaParent.
        cSipShmDebug::freeDialogByIdx(slot, kind == eAuditDialog);
        break;
    }
    case eAuditDialogWithoutCall:
    {
        cSipDialogBase* dialog = sipDialogOf(handler);
        if (dialog == nullptr || pSipDynShmData == nullptr || slotInUse(pSipDynShmData->m_dialog, dialog) < 0)
            break;
        // Still without a parent: nothing took it up since the start.
        if (dialog->m_parent.GetType() == SIP_OBJ_NONE && dialog->m_parent.m_eventPtr.peh == nullptr)
            dialog->endWithoutCall();
        break;
    }
    case eAuditCallAppl:
        freeAppl(pSipDynShmData != nullptr ? pSipDynShmData->m_callAppl : nullptr, handler, "Call appl");
        break;
    case eAuditNNIAppl:
        freeAppl(pSipDynShmData != nullptr ? pSipDynShmData->m_nniAppl : nullptr, handler, "NNI appl");
        break;
    case eAuditEpInfo: releaseEndPoint(index); break;
    case eAuditSubscription: releaseSubscription(static_cast<cSubscription*>(object), index); break;
    case eAuditKeyset:
    {
        // The request names the call by its handler base; another object is
        // not taken for one.
        auto* call = dynamic_cast<cSipKeysetLineCall*>(handler);
        if (call == nullptr ||
            freedRecord(pSipDynShmData != nullptr ? pSipDynShmData->m_keyset : nullptr, call, "keyset appl"))
            break;
        // The call leaves its line appearance as at its end (the line goes
        // idle when it was the last call), with neither a copy to the
        // partner nor line-state NOTIFYs. The line's lock is held around it
        // when it can be had; the call is released either way.
        const bool locked = !cSipShmData::lockLineApp();
        if (!locked)
            SIP_TRACE(SIP_TRC_ERROR, "keyset appl %p released without the line appearance lock",
                      static_cast<void*>(call));
        // A call its line does not list is freed with its dialogs on its own.
        if (call->sipFreeAppl(false, false) != 0)
            call->removeLineCall();
        // Unlocks only what was locked above, since the release also goes ahead when the lock
        // could not be had.
        if (locked)
            cSipShmData::unlockLineApp();
        break;
    }
    case eAuditQsigAppl:
        // A call application: it frees its dialogs and both keys itself.
        freeAppl(pSipDynShmData != nullptr ? pSipDynShmData->m_qsigAppl : nullptr, handler, "qsig appl");
        break;
    case eAuditLConfAppl:
    {
        auto* app = dynamic_cast<cSipLConfApp*>(handler);
        if (app == nullptr ||
            freedRecord(pSipDynShmData != nullptr ? pSipDynShmData->m_lConfApp : nullptr, app, "LConf appl"))
            break;
        app->sipFreeAppl();
        break;
    }
    default:
        SIP_TRACE(SIP_TRC_INFO, "sipAuditReleaseSipObject: unknown object kind %d", static_cast<int>(kind));
        break;
    }
}

// Requests a graceful release of the calls of one side in this process's context range. The work
// is done by the threads that own the contexts, so calls may still be ending when this returns.
void cSipShmData::sipCallReleaseForZK(int& count, int32_t uaType)
{
    SIP_TRACE(SIP_TRC_INFO, "Using %s context range", getSipGroupId() == 1 ? "lower" : "upper");
    const int32_t size = contextsPerRange();
    for (int32_t index = 0; index < size; ++index)
    {
        {
            // A context being made or freed by its thread is not read.
            const cSipContextPin pin(index);
            cSipContext* ctx = pin.get();
            if (ctx == nullptr)
                continue;
            // A context whose type is still 0 matches either side, so it is not missed. If it is
            // still there in the second scan, it is requested and counted again.
            if (ctx->getUaType() == uaType || ctx->getUaType() == 0)
                cSipAuditShmInternal::sipReleaseCall(ctx, ctx->getThreadId(), count, eAuditCtxGraceful);
        }
        // Spreads the releases out: 200 ms after indexes 0, 10, 20 and so on, which is up to 20
        // seconds for 1000 contexts. An empty slot skips the pause through the continue. The pin
        // has ended by now, so no context is held during the sleep.
        if (index % 10 == 0)
        {
            if (gHooks.sleep)
                gHooks.sleep(200);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
}

// Scans the server side and then the client side, with one count running through both, so the
// reported number is the total of release requests.
void cSipShmData::sipReleaseCallsForZooKeeper()
{
    int count = 0;
    sipCallReleaseForZK(count, UA_SERVER);
    sipCallReleaseForZK(count, UA_CLIENT);
    SIP_TRACE(SIP_TRC_INFO, "sipZookeeperThread: Released %d calls.", count);
    SIP_RESULT_TRACE(SIP_TRC_ERROR, "SIP released %d context in process %d for the ZooKeeper.\n", count,
                     gUagateKey);
    OpLogReport("src/sipShmAudit", __LINE__, 3, 2, 2295763, "SIP released %d context in process %d for the ZooKeeper.\n",
                count, gUagateKey);
}

// The shared-memory audit: finds call objects that stayed in their pools
// beyond their time limits and has each released by the process thread that
// owns it. A pass runs on the audit thread, one at a time across the two
// instances that share the segments (the audit state in shared memory, under
// "m_audit_state_shm_mutex"), and walks the pools at a paced rate.
#pragma once

#include <cstdint>
#include <functional>

struct VytTmNotifyMsg;

// Kinds of a release request.
enum eAuditObj : int32_t
{
    eAuditCtxGraceful = 1,
    eAuditCtxForced = 2,
    eAuditSubscription = 3,
    eAuditDialog = 4,
    eAuditCallAppl = 5,
    eAuditKeyset = 6,
    eAuditNNIAppl = 7,
    eAuditQsigAppl = 8,
    eAuditEpInfo = 9,
    eAuditLConfAppl = 10,
    // A dialog freed through its parent first (the debug command FREEIDX).
    eAuditDialogViaParent = 11,
    // A confirmed dialog whose call a process started anew found gone: its
    // BYE is sent, then it is freed (cSipDialogBase::endWithoutCall).
    eAuditDialogWithoutCall = 12,
};

// The audit's settings, bounded as the process configuration reads them.
struct sSipAuditConfig
{
    int32_t intervalMs = 7200000;              // "Quv/Sip/SipCtxShmAuditTimer" (adjustAuditInterval)
    int32_t hungContextTime = 300;             // "Quv/Sip/MaxTimeHungContext"
    int32_t stableContextTime = 86400;         // adjustAuditLongCall of "Quv/Sip/AuditMaxStableState" and
                                               // "Quv/Main/LongCallTime"
    int32_t bulkSyncTime = 43200;              // "Quv/Sip/AuditMaxBulkSyncObjectTime"
    int32_t resourceExhaustionInterval = 300;  // "Quv/Sip/ResourceExhaustionAuditInterval"
    bool lconfAudit = false;                   // "Quv/Sip/ActivateShmInternalLconfAudit"
};

// What the audit needs of the process: posting a release request to a
// process thread (object: the context, or null with the endpoint record's
// pool index; 0 when queued, else the status of the failed send), stamping the audit thread's liveness, a
// rest of the walk, the shut-down flag and queueing a pass (immediate or
// timer-driven) to the audit thread (true when queued).
struct sSipAuditHooks
{
    std::function<int(int64_t thread, eAuditObj kind, void* object, int32_t index)> postRelease;
    std::function<void()> stamp;
    std::function<void(int ms)> sleep;
    std::function<bool()> shuttingDown;
    std::function<bool(bool timerDriven)> queuePass;
};

class cSipAuditShmInternal
{
public:
    // 0 stays 0 (no periodic audit); otherwise bounded to 900000 .. 86400000.
    static int adjustAuditInterval(int ms);
    // The stable context time from the configured one and the long-call
    // hours (0 hours: 20 days).
    static int adjustAuditLongCall(int stableSeconds, int longCallHours);

    static void configure(const sSipAuditConfig& config);
    static const sSipAuditConfig& config();
    static void setHooks(const sSipAuditHooks& hooks);

    // One pass (timerDriven: the periodic one, which rests 40 s between the
    // server-side and the client-side contexts): false when another pass
    // runs (the next timer period is then stretched) or the store is not
    // attached.
    bool startAudit(bool timerDriven);
    // Asks for a pass because a pool ran dry, at most once per configured
    // interval and not while a pass runs or within an interval of its end.
    static void requestAuditDueToResourceExhaustion();
    // At start: asks for a pass when the last one ended more than one
    // interval but less than one interval and 1799 s ago (active instances).
    static void initiate_Immediate_ShmAudit_If_Needed();
    // At start: a pass that this instance left running is forgotten.
    static void clearOwnPassAtStart();
    // The audit at process start: the own unfinished pass forgotten, then,
    // with an interval configured, an overdue pass asked for and the periodic
    // timer armed (a standby instance's half an interval later).
    static void startAtProcessStart();
    // The store is being initialised: no pass runs on its emptied tables,
    // whichever instance the state named.
    static void clearStateAtStoreInit();
    // Whether a pass that was refused asked for a longer timer period (and
    // forgets it).
    static bool takeDelayTimer();

    // The timer type of the periodic audit (the first word of the timer's
    // user data holds it shifted left by 16: the main loop routes on it).
    static constexpr int AUDIT_TIMER_TYPE = 146;
    // Arms the audit timer, addressed to the own alias: instances 11 and 21
    // wait ms, 12 and 22 one and a half ms when stretch is set (their passes
    // fall half an interval after the active ones'). ms 0 or another instance
    // key arm nothing. True when the timer could not be made (traced and
    // logged), else false.
    static bool startTimer(int type, int ms, bool stretch);
    // The audit timer's expiry: queues a timer-driven pass and arms the next
    // period (one and a half intervals after a refused pass); a strange timer
    // id cancels the kept timer first. 1 for no message, else the result of
    // the re-arm (startTimer).
    static int processVYTTimerEvent(const VytTmNotifyMsg* msg);
    // The id of the armed audit timer (8 bytes, all zero when none).
    static uint64_t auditTimerId();
    // An object may be bulk-synchronised (the partner's copy of old objects
    // is withheld).
    static bool sipAuditAllowBulkSync(int64_t stateTime);

    // Posts a release request to a process thread: false (traced) when it
    // could not be queued.
    static bool postRelease(int64_t thread, eAuditObj kind, void* object, int32_t index);
    // The receiving side of a release request, on the process thread it was
    // posted to: frees or releases the object by kind when it still occupies
    // its slot (contexts: object; dialogs and applications: their handler
    // part; endpoint records: the slot in index). A request for an object
    // freed meanwhile does nothing.
    static void sipAuditReleaseSipObject(eAuditObj kind, void* object, int32_t index);
    // Posts a context release request (count raised even when the post fails).
    static void sipReleaseCall(void* ctx, int64_t thread, int& count, eAuditObj kind);
    // The pacing step of a walk: rests 200 ms after 200 slots, or after 80
    // once an object in use was met (inUse).
    static void sipUpdateSleepData(int& count, int& limit, bool inUse);
    static bool shuttingDown();
    static void stampThread();
    // The stable-state limit of the running pass.
    static int32_t stableStateLimit();

    // State of the audit shared by the instances of the node: 0 or the key
    // of the instance whose pass runs, its start time and when the last
    // pass ended (wall clock).
    struct sState
    {
        int32_t state;
        int32_t startTime;
        int64_t lastFinish;
    };
    static bool readState(sState& out);

    uint32_t m_now = 0;
};

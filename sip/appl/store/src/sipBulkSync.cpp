// Bulk synchronisation between a uagate instance and its partner: the
// requester's phases, the responder's walks, retransmission and time-outs.
#include "sipEncodeDecode.h"

#include "OpLog.h"
#include "sipCmnControl.h"
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipDynShmData.h"
#include "sipShmTable.h"
#include "sipCCScanAppl.h"
#include "sipCpuGroup.h"
#include "sipEpInfo.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipNNIAppl.h"
#include "sipQsigAppl.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipToggleApp.h"
#include "sipControl.h"
#include "sipInit.h"
#include "sipInterNodeComm.h"
#include "sipShm.h"
#include "sipShmAudit.h"
#include "sipShmPublish.h"
#include "sipShmTable.h"
#include "sipTrace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <system_error>
#include <thread>

namespace
{
// Phases in the requester's order, with the sub-state while requested.
struct sPhase
{
    // Sent as meOperation in the request and compared by phaseOf on both sides; it is also the key
    // into gWalks, so a phase that has records to send needs an entry there too.
    int32_t op;
    // Stored in gSyncSubState when the phase is requested; -1 leaves the sub-state as it is. The
    // other values leave remainder 1 when divided by 3 and are at most 40, which is what
    // handleSyncRequestAck tests before it adds one. Two phases share 34, so the sub-state alone
    // does not tell which of them is running.
    int32_t subState;
};
// The order of this table is the order of the synchronisation: handleSyncComplete requests the
// entry after the one just completed. eOpBulkSyncComplete must stay last, because it is the entry
// at which that step to the next one stops.
constexpr sPhase PHASES[] = {
    {eOpSendCpuGroupData, 10}, {eOpSendCCScanAppData, 28}, {eOpSendContextData, 1}, {eOpSendSipCallApplData, 16},
    {eOpSendSipQsigApplData, 19}, {eOpSendLineAppData, 4}, {eOpSendNNIAppData, 37}, {eOpSendEpInfoData, 25},
    {eOpSendToggleApp, 31}, {eOpSendSubscribeNotifyppl, 34}, {eOpSendEpHost, 34}, {eOpSendLConfAppData, 40},
    {eOpBulkSyncComplete, -1},
};
constexpr int NUM_PHASES = sizeof(PHASES) / sizeof(PHASES[0]);
// Counts the first sending too: txCount starts at 1, so a request or a completion goes out at most
// five times, the first and four repeats by verifySyncState.
constexpr int MAX_TRANSMISSIONS = 5;
// Compared with g_sip_time minus reqTime, which is set when a new exchange starts and not moved by
// the acknowledgement. The test is "greater than", so a difference of exactly 180 still waits.
constexpr int32_t PHASE_TIMEOUT_S = 180;
// 43 also leaves remainder 1 when divided by 3, like the requested sub-states, so
// handleSyncRequestAck needs its upper bound of 40 to leave a finished state alone.
constexpr int32_t SUB_STATE_DONE = 43;

// Position of an operation in PHASES, or -1 when it is not a phase. The responder refuses to walk
// on -1, while the requester treats it as the end of the synchronisation.
int phaseOf(int32_t op)
{
    for (int i = 0; i < NUM_PHASES; ++i)
        if (PHASES[i].op == op)
            return i;
    return -1;
}

// The exchange; every member under gMutex.
struct sExchange
{
    // The requester makes it from the clock, the responder copies it from the request's miCount.
    // Together with syncOp it tells a repeat from a new exchange and a current completion from a
    // late one.
    int32_t reqId = 0;
    int32_t syncOp = eOpNone;
    int32_t reqTime = 0;
    // Transmissions so far of whatever is awaiting its acknowledgement: the request on the
    // requester's side, the completion on the responder's.
    int32_t txCount = 0;
    // A requester moves from awaitRequestAck to awaitRequestComplete when the acknowledgement
    // arrives; a responder uses awaitCompleteAck. verifySyncState acts on at most one of the three
    // per call, in the order request acknowledgement, completion acknowledgement, request
    // completion.
    bool awaitRequestAck = false;
    bool awaitRequestComplete = false;
    bool awaitCompleteAck = false;
    // The link's losses when the walk of the awaited completion began.
    uint64_t walkTrouble = 0;
};
// Guards gEx, and gWalks and gHooks when they are set. The needsSync and ownStatusNormal hooks are
// called while it is held and it is not recursive, so these hooks must not call back into
// functions here that lock it.
std::mutex gMutex;
sExchange gEx;
sipEncodeDecode::sBulkSyncHooks gHooks;
// eOpBulkSyncComplete has no entry: it carries no records, and bulkSyncThread answers it without a
// walk. setBulkSyncWalk can replace or add entries.
std::map<int32_t, sipEncodeDecode::tBulkWalk> gWalks = {
    {eOpSendCpuGroupData, sipEncodeDecode::syncCpuGroups},
    {eOpSendCCScanAppData, sipEncodeDecode::syncCCScan},
    {eOpSendContextData, sipEncodeDecode::SyncContextToBackupNode},
    {eOpSendSipCallApplData, sipEncodeDecode::bulkSyncSipCallAppl},
    {eOpSendSipQsigApplData, sipEncodeDecode::bulkSyncSipQsigAppl},
    {eOpSendLineAppData, sipEncodeDecode::syncLineApps},
    {eOpSendNNIAppData, sipEncodeDecode::syncNNIApps},
    {eOpSendEpInfoData, sipEncodeDecode::syncEpInfos},
    {eOpSendToggleApp, sipEncodeDecode::syncToggleApps},
    {eOpSendSubscribeNotifyppl, sipEncodeDecode::syncSubscribeNotifyAppl},
    {eOpSendEpHost, sipEncodeDecode::syncEpHosts},
    {eOpSendLConfAppData, sipEncodeDecode::syncLConfApps},
};
// Link losses and messages the link refused: a phase walked while either
// changed did not reach the partner whole.
std::atomic<uint64_t> gLinkTrouble{0};
std::atomic<uint64_t> gPhasesAbandoned{0};
// Written under gMutex so that it changes together with the exchange, but atomic because syncState
// reads it without the lock. The same holds for gSyncSubState.
std::atomic<int32_t> gSyncState{sipEncodeDecode::eSyncStateUnknown};
std::atomic<int32_t> gSyncSubState{0};

// Queues a message that is a header and nothing more. The callers pass the request id as count,
// and the other side reads it back from miCount.
void send(int32_t type, int32_t op, int32_t count)
{
    sipEncodeDecode::addToSyncQueue(sipEncodeDecode::makeHeaderOnly(type, op, count), sizeof(cSyncHeader), false);
}

// The hook is optional; without one the status change is simply skipped. Callers hold gMutex.
void ownStatusNormal()
{
    if (gHooks.ownStatusNormal)
        gHooks.ownStatusNormal();
}

// Local time as "hh:mm:ss.uuuuuu".
std::string timeText()
{
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    // localtime_r fills this local structure, so another thread converting a time at the same
    // moment cannot change the result.
    tm local{};
    const time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d.%6.6d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(tv.tv_usec));
    return text;
}

// Requester gives up: no-sync, own status normal. Under gMutex.
void fallBackToNoSync()
{
    gSyncSubState.store(0);
    gSyncState = sipEncodeDecode::eSyncStateNoSync;
    gEx.awaitRequestAck = false;
    gEx.awaitRequestComplete = false;
    gEx.txCount = 0;
    ownStatusNormal();
}

// With newExchange the id, the start time, the count and the three waiting flags are set anew.
// Without it only the message goes out again under the old id, which lets the responder recognise
// a repeat; counting that repeat is left to the caller. The caller holds gMutex.
void requestSyncLocked(int32_t op, bool newExchange)
{
    if (newExchange)
    {
        timeval tv{};
        ::gettimeofday(&tv, nullptr);
        // Seconds modulo 1000, then six digits of microseconds: 1700000123 s and 456 us give
        // 123000456. The largest value is 999999999, which fits int32_t. The sequence starts again
        // after 1000 seconds, so the id is compared together with the operation.
        gEx.reqId = static_cast<int32_t>((tv.tv_sec % 1000) * 1000000 + tv.tv_usec);
        gEx.reqTime = g_sip_time;
        gEx.txCount = 1;
        // The flags are set before the request is queued and under the same lock, so an
        // acknowledgement handled on another thread cannot find them still unset.
        gEx.awaitRequestAck = true;
        gEx.awaitRequestComplete = false;
        gEx.awaitCompleteAck = false;
        gEx.syncOp = op;
    }
    SIP_TRACE(SIP_TRC_INFO, "requestSync: Sending Request for Sync %d", op);
    send(eDataSyncRequest, op, gEx.reqId);
}

void setSyncDoneLocked()
{
    SIP_TRACE(SIP_TRC_INFO, "setSyncDoneStatus: ALL sync done - set Active/sby, m_sync_op=%d, m_req_id=%d", gEx.syncOp,
              gEx.reqId);
    // Comes after the trace, which still needs the old operation and id. The empty exchange waits
    // for nothing, so verifySyncState has nothing left to repeat or time out.
    gEx = sExchange{};
    SIP_TRACE(SIP_TRC_INFO, "setSyncDoneStatus: setting sync state to eSyncStateNormal");
    gSyncState = sipEncodeDecode::eSyncStateNormal;
    gSyncSubState.store(SUB_STATE_DONE);
    ownStatusNormal();
    const std::string text = timeText();
    SIP_TRACE(SIP_TRC_INFO, "SIP shared memory bulk sync complete for uagate%d at %s", gUagateKey, text.c_str());
    OpLogReport("sipBulkSync", __LINE__, 23, 4, 2294093, "SIP shared memory bulk sync complete for uagate%d at %s",
                gUagateKey, text.c_str());
}

// The responder's thread of one phase.
void bulkSyncThread(cSyncHeader header)
{
    // An operation that is not a phase ends the thread here, before any walk, and no completion is
    // sent for it.
    const int phase = phaseOf(header.meOperation);
    if (phase < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "bulkSyncThread: Unknown Sync operation(%d)", header.meOperation);
        return;
    }
    sipEncodeDecode::tBulkWalk walk = nullptr;
    uint64_t troubleBefore = 0;
    {
        // The lock covers only the lookup. The walk can take long and sleeps between records, and
        // acknowledgements, time-outs and newer requests must be handled meanwhile.
        std::lock_guard<std::mutex> g(gMutex);
        // Read before the walk starts, so a loss at any point of the walk shows as a difference
        // afterwards: 7 here and 8 at the end means the phase did not arrive whole.
        troubleBefore = gLinkTrouble.load();
        gEx.awaitCompleteAck = false;
        const auto it = gWalks.find(header.meOperation);
        walk = it == gWalks.end() ? nullptr : it->second;
    }
    if (header.meOperation == eOpBulkSyncComplete)
    {
        if ((gUagateKey == 12 || gUagateKey == 22) && gHooks.clearTransientCalls)
            gHooks.clearTransientCalls();
    }
    // Runs without gMutex. A phase whose walk is missing or null sends no records and goes
    // straight on to its completion.
    if (header.meOperation != eOpBulkSyncComplete && walk != nullptr)
        walk();
    // Held to the end of the function, so the check for a newer request, the queueing and the
    // flags below form one step. An acknowledgement that comes back quickly waits for the lock and
    // then finds awaitCompleteAck set.
    std::lock_guard<std::mutex> g(gMutex);
    // A newer request took over meanwhile: its own thread answers it.
    if (gEx.syncOp != header.meOperation || gEx.reqId != header.miCount)
        return;
    // The completion goes only while no message of the phase was lost; one
    // lost after it was queued drops it from the queue again.
    cInterNodeComm* link = cInterNodeComm::mcInterNodeComm;
    // Without a link the phase counts as not whole. The test handed to the link holds its own copy
    // of troubleBefore, because the link may run it after this thread has ended.
    const bool whole =
        link != nullptr &&
        link->enqueueCompletion(sipEncodeDecode::makeHeaderOnly(eDataSyncComplete, header.meOperation, header.miCount),
                                sizeof(cSyncHeader), [troubleBefore] { return gLinkTrouble.load() == troubleBefore; });
    if (!whole)
    {
        // Messages of the phase were lost: it is not reported complete, and
        // the partner's next request for it is walked again.
        SIP_TRACE(SIP_TRC_ERROR, "bulkSyncThread: the link lost messages of sync operation %d: not complete",
                  header.meOperation);
        ++gPhasesAbandoned;
        // Clearing the operation and the id is what lets the same request through again:
        // handleSyncRequest would otherwise take the partner's repeat for a known one and return
        // without a walk.
        gEx.syncOp = eOpNone;
        gEx.reqId = 0;
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "Sending sendSyncComplete");
    gSyncSubState.store(SUB_STATE_DONE);
    gEx.awaitCompleteAck = true;
    gEx.txCount = 1;
    // Keeps the count from before the walk, not the present one, so verifySyncState measures
    // against the same starting point when it decides whether the completion may be repeated.
    gEx.walkTrouble = troubleBefore;
}
} // namespace

void sipEncodeDecode::setBulkSyncHooks(const sBulkSyncHooks& hooks)
{
    std::lock_guard<std::mutex> g(gMutex);
    gHooks = hooks;
}

void sipEncodeDecode::setBulkSyncWalk(int32_t operation, tBulkWalk walk)
{
    std::lock_guard<std::mutex> g(gMutex);
    // Adds or replaces the entry. A null walk makes the phase complete without sending records,
    // and an operation outside PHASES is refused by bulkSyncThread before its walk is looked up.
    gWalks[operation] = walk;
}

int32_t sipEncodeDecode::syncState()
{
    return gSyncState.load();
}

int32_t sipEncodeDecode::syncSubState()
{
    return gSyncSubState.load();
}

bool sipEncodeDecode::allowBulkSync(int64_t stateTime)
{
    // The audit's test on the process's setting as it stands now: a change
    // of the stale-object time reaches the next walk.
    return cSipAuditShmInternal::sipAuditAllowBulkSync(stateTime);
}

// Starts the requester's side with the first phase; the later phases follow from
// handleSyncComplete. Nothing happens when the needsSync hook is absent or answers false.
void sipEncodeDecode::requestBulkSync()
{
    std::lock_guard<std::mutex> g(gMutex);
    if (!gHooks.needsSync || !gHooks.needsSync())
        return;
    // With -1 no request goes out. The state is set to normal and the sub-state to done at once,
    // as after a finished synchronisation, so nothing waits for the partner.
    if (cSipAuditShmInternal::config().bulkSyncTime == -1)
    {
        const char* text =
            "Shared memory synchronization blocked by configuration parameter. uagate will start up with a clean shared "
            "memory.";
        SIP_TRACE(SIP_TRC_ERROR, "%s", text);
        OpLogReport("sipBulkSync", __LINE__, 2, 1, 2294090, "%s", text);
        gSyncState = eSyncStateNormal;
        gSyncSubState.store(SUB_STATE_DONE);
        ownStatusNormal();
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "requestBulkSync: uagate requesting full bulk Sync");
    requestSyncLocked(PHASES[0].op, true);
    // Set after the request is queued, but still under gMutex, so the acknowledgement cannot be
    // handled in between. The first phase starts at 10 and its acknowledgement moves it to 11.
    gSyncSubState.store(PHASES[0].subState);
    gSyncState = eSyncStateSyncing;
    const std::string text = timeText();
    SIP_TRACE(SIP_TRC_INFO, "SIP shared memory bulk sync started for uagate%d at %s", gUagateKey, text.c_str());
    OpLogReport("sipBulkSync", __LINE__, 23, 4, 2294092, "SIP shared memory bulk sync started for uagate%d at %s",
                gUagateKey, text.c_str());
}

// For callers that do not hold gMutex. With newExchange false the current id is sent again and
// txCount stays as it was.
void sipEncodeDecode::requestSync(int32_t operation, bool newExchange)
{
    std::lock_guard<std::mutex> g(gMutex);
    requestSyncLocked(operation, newExchange);
}

void sipEncodeDecode::handleSyncRequest(const cSyncHeader& header)
{
    {
        std::lock_guard<std::mutex> g(gMutex);
        if (header.meOperation == gEx.syncOp && header.miCount == gEx.reqId)
            return;   // a retransmission: acknowledged, not walked again
        // Taking the new pair over also retires an older phase thread that is still walking: when
        // it finishes it finds another operation or id here and ends without sending a completion.
        // The flags cleared below also drop a request of this node's own that was still waiting.
        gEx.syncOp = header.meOperation;
        gEx.reqId = header.miCount;
        gEx.awaitRequestAck = false;
        gEx.awaitRequestComplete = false;
        gEx.awaitCompleteAck = false;
    }
    SIP_TRACE(SIP_TRC_INFO, "handleSyncRequest: Creating thread to BULK sync");
    try
    {
        // std::thread copies the header, which matters because the detached thread can outlive the
        // reference passed in. gMutex is already released here, so the new thread can take it at
        // once.
        std::thread(bulkSyncThread, header).detach();
    }
    catch (const std::system_error&)
    {
        // Without the walk the partner would never get the calls: the
        // process ends the way a failed start-up does.
        const char* text = "Failed to start process Sync thread. uagate is shutting down";
        SIP_TRACE(SIP_TRC_ERROR, "%s", text);
        sipStartupAlarm(6, text);
        std::exit(0);
    }
}

// Moves the requester from waiting for the acknowledgement to waiting for the completion. A
// repeated request can bring several acknowledgements; those after the first find the flag cleared
// and change nothing.
void sipEncodeDecode::handleSyncRequestAck()
{
    std::lock_guard<std::mutex> g(gMutex);
    if (!gEx.awaitRequestAck)
        return;
    gEx.awaitRequestAck = false;
    gEx.awaitRequestComplete = true;
    const int32_t sub = gSyncSubState.load();
    // Turns "requested" into "acknowledged": 28 becomes 29. A second pass would leave 29 alone, as
    // its remainder is 2. In the last phase the sub-state is still 43, and the bound keeps it
    // there.
    if (sub % 3 == 1 && sub <= 40)
        gSyncSubState.store(sub + 1);
}

// Drives the requester forward: a completion that matches the current exchange either requests the
// next phase or ends the synchronisation. The acknowledgement goes out before the match is
// checked, because a repeated completion can mean that the earlier acknowledgement was lost.
void sipEncodeDecode::handleSyncComplete(const cSyncHeader& header)
{
    std::lock_guard<std::mutex> g(gMutex);
    // Every completion is acknowledged; the acknowledgement marks the
    // requester's progress done until the next phase is requested.
    send(eDataSyncCompleteAck, header.meOperation, header.miCount);
    gSyncSubState.store(SUB_STATE_DONE);
    // By the time a repeat arrives, the exchange usually holds the next phase's operation and id.
    // Without this test the repeat would request a further phase while the current one is still
    // being walked.
    if (header.meOperation != gEx.syncOp || header.miCount != gEx.reqId)
    {
        SIP_TRACE(SIP_TRC_INFO, "handleSyncComplete: ignoring retrans - hdr op=%d, m_sync_op=%d, hdr cnt=%d, m_req_id=%d",
                  header.meOperation, gEx.syncOp, header.miCount, gEx.reqId);
        return;
    }
    gEx.awaitRequestComplete = false;
    const int phase = phaseOf(header.meOperation);
    // An operation outside PHASES has no successor in the table, so it ends the synchronisation
    // just as the final one does.
    if (phase < 0 || header.meOperation == eOpBulkSyncComplete)
    {
        if (phase < 0)
            SIP_TRACE(SIP_TRC_ERROR, "bulkSyncThread: Unknown Sync operation(%d)", header.meOperation);
        else
            SIP_TRACE(SIP_TRC_INFO, "sipEncodeDecode::handleSyncComplete: syncing done.");
        setSyncDoneLocked();
        return;
    }
    // Stays inside the table because its last entry has returned above. After eOpSendCCScanAppData
    // at index 1, for example, comes eOpSendContextData at index 2 with sub-state 1.
    const sPhase& next = PHASES[phase + 1];
    // The final entry has -1, so the sub-state stays at the 43 stored above while the closing
    // exchange runs.
    if (next.subState >= 0)
        gSyncSubState.store(next.subState);
    requestSyncLocked(next.op, true);
}

void sipEncodeDecode::handleSyncCompleteAck()
{
    std::lock_guard<std::mutex> g(gMutex);
    // Stops the repeats from verifySyncState. The operation and the id stay, so a late copy of the
    // same request is still recognised and not walked again.
    gEx.awaitCompleteAck = false;
}

// Meant to be called repeatedly: each call sends at most one message. The spacing of the repeats
// is therefore the spacing of the calls, while the wait for a phase's completion is measured with
// g_sip_time.
void sipEncodeDecode::verifySyncState()
{
    std::lock_guard<std::mutex> g(gMutex);
    if (gEx.awaitRequestAck)
    {
        // The request goes out with count 1, and four calls repeat it and bring the count to 5.
        // The next call finds the limit reached and gives up.
        if (gEx.txCount >= MAX_TRANSMISSIONS)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipEncodeDecode::verifySyncState: request ack timeout, changing sync state to "
                                     "noSync, proc state to normal");
            fallBackToNoSync();
            return;
        }
        // Passes false to keep the id. A new id would look like a new request to the responder and
        // start a second walk of the same phase.
        requestSyncLocked(gEx.syncOp, false);
        ++gEx.txCount;
    }
    else if (gEx.awaitCompleteAck)
    {
        if (gLinkTrouble.load() != gEx.walkTrouble)
        {
            // Messages of the phase were lost after its walk: the completion
            // is not sent again.
            SIP_TRACE(SIP_TRC_ERROR, "verifySyncState: the link lost messages of sync operation %d: not complete",
                      gEx.syncOp);
            ++gPhasesAbandoned;
            // Forgetting the operation and the id, not just the flag, lets the partner's next
            // request for this phase start a fresh walk even if it carries the same id.
            gEx = sExchange{};
        }
        else if (gEx.txCount < MAX_TRANSMISSIONS)
        {
            send(eDataSyncComplete, gEx.syncOp, gEx.reqId);
            ++gEx.txCount;
        }
        else
        {
            // After five transmissions the responder stops repeating. Its synchronisation state is
            // left alone, because giving up the synchronisation is the requester's decision.
            gEx.awaitCompleteAck = false;
            gEx.txCount = 0;
        }
    }
    else if (gEx.awaitRequestComplete && g_sip_time - gEx.reqTime > PHASE_TIMEOUT_S)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipEncodeDecode::verifySyncState: request complete timeout, changing sync state to "
                                 "noSync, proc state to normal");
        fallBackToNoSync();
    }
}

void sipEncodeDecode::noteSyncMessageLost()
{
    // Takes no lock, so it can be called from code that already holds gMutex. Its effect comes
    // later, when bulkSyncThread, the link's test or verifySyncState compares the counter with the
    // value from before the walk.
    ++gLinkTrouble;
}

uint64_t sipEncodeDecode::bulkPhasesAbandoned()
{
    return gPhasesAbandoned.load();
}

void sipEncodeDecode::linkDown()
{
    // Raised before waiting for the lock, so a phase thread that holds gMutex at this moment can
    // already see the loss when it tests whether its phase arrived whole.
    ++gLinkTrouble;
    std::lock_guard<std::mutex> g(gMutex);
    // Only a node waiting as requester falls back to no-sync. A responder just stops waiting for
    // its acknowledgement below, and a walk still running fails its completion test because the
    // counter has moved.
    if (gEx.awaitRequestAck || gEx.awaitRequestComplete)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "sipEncodeDecode::linkDown: changing sync state to noSync, proc state to normal, ra:%d rc:%d ca:%d "
                  "txc:%d",
                  gEx.awaitRequestAck, gEx.awaitRequestComplete, gEx.awaitCompleteAck, gEx.txCount);
        fallBackToNoSync();
    }
    gEx.awaitCompleteAck = false;
}

// Ends the synchronisation from outside, whatever phase it is in; the current exchange is dropped
// along with its waiting flags.
void sipEncodeDecode::setSyncDoneStatus()
{
    std::lock_guard<std::mutex> g(gMutex);
    setSyncDoneLocked();
}

void sipEncodeDecode::connectFailed()
{
    // Every connection attempt given up leaves the partner unreachable: no
    // synchronisation, whatever the state was (a start-up waiting for it
    // goes on).
    std::lock_guard<std::mutex> g(gMutex);
    SIP_TRACE(SIP_TRC_INFO, "ConnectToRemote: setting sync state to no-sync so main thread can proceed");
    gSyncState = eSyncStateNoSync;
}

void sipEncodeDecode::noPartner()
{
    std::lock_guard<std::mutex> g(gMutex);
    // A synchronisation under way is not cut short here; its own acknowledgements, time-outs or
    // linkDown decide how it ends.
    if (gSyncState.load() == eSyncStateSyncing)
        return;
    // An unknown state becomes no-sync in any case, another state only while the needsSync hook
    // still asks for a synchronisation. The own status is set to normal either way.
    if (gSyncState.load() == eSyncStateUnknown || (gHooks.needsSync && gHooks.needsSync()))
        gSyncState = eSyncStateNoSync;
    ownStatusNormal();
}

// Walks the contexts by index and returns how many were sent; 0 also when the context store is not
// attached.
int sipEncodeDecode::SyncContextToBackupNode()
{
    if (!cSipShmData::contextStoreAttached())
        return 0;
    int sent = 0;
    int withheld = 0;
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        // Declared outside the inner block so that the pause below comes after the pin and the
        // store lock are released. Sleeping with them held would block other users of the store
        // for 200 ms.
        bool went = false;
        {
            // Taken anew for each index, so other threads get their turn between contexts. The pin
            // is made after it and is therefore released before it.
            std::lock_guard<std::mutex> apart(storeSyncLock());
            // A context being made or freed by its thread is not read.
            const cSipContextPin pin(index);
            cSipContext* ctx = pin.get();
            if (ctx == nullptr)
                continue;
            const int32_t state = ctx->getCallState();
            // Contexts in other states are passed over silently. They are not stale objects and do
            // not count as withheld.
            if (state != eCompleted && state != eMediaModify && state != eWaitForMediaCnfr && state != eTerminating)
                continue;
            // m_noLongCallAudit exempts a context from the age test; the others must pass
            // allowBulkSync with their state time.
            if (ctx->m_bits.m_noLongCallAudit == 0 && !allowBulkSync(static_cast<int64_t>(ctx->getStateTime())))
            {
                char text[151];
                std::snprintf(text, sizeof text, "Context %p Call ID %s", static_cast<void*>(ctx), ctx->getCallId());
                opLogBulkSyncReport(withheld, text);
                continue;
            }
            // A context whose sending fails is not tried again in this walk and is missing from
            // the returned count.
            went = SendContextToBackupNode(ctx) == 0;
        }
        if (went)
            bulkSyncSleepCount(sent, 1000);
    }
    SIP_TRACE(SIP_TRC_INFO, "Sent: %d Context", sent);
    char summary[151];
    std::snprintf(summary, sizeof summary, "Context had %d stale object(s)", withheld);
    opLogBulkSyncObjectReport(withheld, summary);
    return sent;
}

void sipEncodeDecode::opLogBulkSyncReport(int& counter, const char* text)
{
    // Counts every withheld object, reported or not, so the caller's summary gives the full
    // number. With 60 stale objects this writes 11 lines, for the 1st to the 10th and the 50th.
    ++counter;
    if (counter > 10 && counter % 50 != 0)
        return;
    SIP_TRACE(SIP_TRC_INFO,
              "Blocked sync of stale objects: %s. These objects were not sent to the other node because they are "
              "older than the configured stale object time.",
              text);
    // Thinned here already (the first ten, then every fiftieth): each line
    // is an event of its own for the operator log's repeat filter.
    const std::string nth = std::to_string(counter);
    OpLogReportKeyed("sipBulkSync", __LINE__, 40, 2, 2294070, nth.c_str(),
                     "Blocked sync of stale objects: %s. These objects were not sent to the other node because they "
                     "are older than the configured stale object time.",
                     text);
}

void sipEncodeDecode::opLogBulkSyncObjectReport(int count, const char* summary)
{
    if (count < 1)
        return;
    OpLogReport("sipBulkSync", __LINE__, 40, 2, 2294070,
                "Blocked sync of stale objects: %s. These objects were not sent to the other node because they are "
                "older than the configured stale object time.",
                summary);
}

// Counts a sent object and pauses 200 ms at each multiple of n, to spread the load: 2500 objects
// with n = 1000 give two pauses, 400 ms together. n must not be 0. Callers release the store lock
// first.
void sipEncodeDecode::bulkSyncSleepCount(int& counter, int n)
{
    if (++counter % n == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

namespace
{
// The call of an application, when it belongs to this instance; null
// (traced when there is none) otherwise.
cSipContext* bulkSyncOwnCall(cSipBaseCallpAppl* appl)
{
    cSipContext* ctx = appl->getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pSipCallAppl->getCallContext() is NULL?!?");
        return nullptr;
    }
    // A call of another instance is normal and skipped without a trace, unlike a missing call.
    return ctx->m_instanceKey == gUagateKey ? ctx : nullptr;
}

// Whether an owned application goes to the partner; withheld ones are
// reported with the text. The stale test reads the application's own state
// time (its last handled event), not its call's: a long stable call whose
// application still handles events is not stale.
bool bulkSyncOwnedPasses(cSipBaseCallpAppl* appl, int& withheld, const char* text)
{
    if (appl->m_noLongCallAudit || sipEncodeDecode::allowBulkSync(appl->getStateTime()))
        return true;
    sipEncodeDecode::opLogBulkSyncReport(withheld, text);
    return false;
}

// Sends every owned application of one pool (of that pool type) to the
// partner: find(index) gives the application or null, describe(appl, text,
// size) names it for the stale report, send(appl) is true when it went. The
// count sent. An application being made or freed by its thread is not read.
template <class tFind, class tDescribe, class tSend>
int bulkSyncApplPool(t_dynShmEnum poolType, int32_t count, tFind find, tDescribe describe, tSend send,
                     const char* sentName, const char* kindName)
{
    int sent = 0;
    int withheld = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        bool went = false;
        {
            std::lock_guard<std::mutex> apart(sipEncodeDecode::storeSyncLock());
            const cSipShmPoolPin pin(poolType, index);
            // find is called only when the pin was obtained; otherwise the index is treated like
            // an empty one.
            auto* appl = pin ? find(index) : nullptr;
            if (appl == nullptr)
                continue;
            cSipContext* ctx = bulkSyncOwnCall(appl);
            if (ctx == nullptr)
                continue;
            char text[151];
            // Built for each owned application, before it is known to be stale, because
            // bulkSyncOwnedPasses needs the text ready for its report.
            describe(appl, text, sizeof text);
            if (!bulkSyncOwnedPasses(appl, withheld, text))
                continue;
            went = send(appl);
        }
        if (went)
            sipEncodeDecode::bulkSyncSleepCount(sent, 1000);
    }
    SIP_TRACE(SIP_TRC_INFO, "Sent %d %s", sent, sentName);
    char summary[151];
    std::snprintf(summary, sizeof summary, "%s had %d stale object(s)", kindName, withheld);
    sipEncodeDecode::opLogBulkSyncObjectReport(withheld, summary);
    return sent;
}
} // namespace

int sipEncodeDecode::bulkSyncSipCallAppl()
{
    // Without the shared data the count is 0 and the walk ends without looking at any index.
    const int32_t count = pSipDynShmData != nullptr ? pSipDynShmData->config().callAppl : 0;
    return bulkSyncApplPool(
        DYN_SHM_CALL_APPL, count,
        [](int32_t index)
        {
            // The lookup requires a result code, but a null pointer is all the walk needs to skip
            // the index.
            int rc = 0;
            return cSipShmData::findSipCallApplByIndex(index, rc);
        },
        [](cSipCallAppl* appl, char* text, size_t size)
        { std::snprintf(text, size, "Call Appl %p", static_cast<void*>(appl)); },
        [](cSipCallAppl* appl) { return appl->sipApplSync(); }, "Call Appls", "Call Appl");
}

int sipEncodeDecode::syncNNIApps()
{
    const int32_t count = pSipDynShmData != nullptr ? pSipDynShmData->config().nniAppl : 0;
    return bulkSyncApplPool(
        DYN_SHM_NNI_APPL, count,
        [](int32_t index)
        {
            int rc = 0;
            return cSipShmData::findSipNNIApplByIndex(index, rc);
        },
        [](cSipNNIAppl* appl, char* text, size_t size)
        { std::snprintf(text, size, "NNI Appl %p Key %s", static_cast<void*>(appl), appl->getKey()); },
        [](cSipNNIAppl* appl) { return appl->syncNNIApp(true) == 0; }, "NNI Apps", "NNI App");
}

// Takes the same steps as bulkSyncApplPool, but gets the call through sipGetQsigContext instead of
// getCallContext. A change to the locking, ownership or stale rules there has to be made here as
// well.
int sipEncodeDecode::bulkSyncSipQsigAppl()
{
    const int32_t count = pSipDynShmData != nullptr ? pSipDynShmData->config().qsigAppl : 0;
    int sent = 0;
    int withheld = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        bool went = false;
        {
            std::lock_guard<std::mutex> apart(storeSyncLock());
            // An application being made or freed by its thread is not read.
            const cSipShmPoolPin pin(DYN_SHM_QSIG_APPL, index);
            int rc = 0;
            cSipQsigAppl* appl = pin ? cSipShmData::findSipQsigApplByIndex(index, rc) : nullptr;
            if (appl == nullptr)
                continue;
            cSipContext* ctx = appl->sipGetQsigContext();
            if (ctx == nullptr)
            {
                SIP_TRACE(SIP_TRC_ERROR, "pSipQsigAppl->sipGetQsigContext() is NULL?!?");
                continue;
            }
            if (ctx->m_instanceKey != gUagateKey)
                continue;
            if (!appl->m_noLongCallAudit && !allowBulkSync(appl->getStateTime()))
            {
                char text[151];
                std::snprintf(text, sizeof text, "QSIG Appl %p ", static_cast<void*>(appl));
                opLogBulkSyncReport(withheld, text);
                continue;
            }
            went = appl->sipApplSync();
        }
        if (went)
            bulkSyncSleepCount(sent, 1000);
    }
    SIP_TRACE(SIP_TRC_INFO, "Sent %d Qsig Appls", sent);
    char summary[151];
    std::snprintf(summary, sizeof summary, "Qsig Appl had %d stale object(s)", withheld);
    opLogBulkSyncObjectReport(withheld, summary);
    return sent;
}

namespace
{
// Sends every record of one pool (of that pool type) that passes the stale
// test: find(index) gives the record or null, stateTime(record) its time,
// describe(record, text, size) names it for the stale report, send(record)
// is true when it went. The count sent. A record being made or freed by its
// thread is not read.
template <class tFind, class tTime, class tDescribe, class tSend>
int bulkSyncRecordPool(t_dynShmEnum poolType, int32_t count, tFind find, tTime stateTime, tDescribe describe,
                       tSend send, const char* sentName, const char* kindName)
{
    // Unlike the application walk there is no ownership test and no m_noLongCallAudit exemption: a
    // record found in the pool is judged by its time alone.
    int sent = 0;
    int withheld = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        bool went = false;
        {
            std::lock_guard<std::mutex> apart(sipEncodeDecode::storeSyncLock());
            const cSipShmPoolPin pin(poolType, index);
            auto* record = pin ? find(index) : nullptr;
            if (record == nullptr)
                continue;
            if (!sipEncodeDecode::allowBulkSync(stateTime(record)))
            {
                char text[151];
                describe(record, text, sizeof text);
                sipEncodeDecode::opLogBulkSyncReport(withheld, text);
                continue;
            }
            went = send(record);
        }
        if (went)
            sipEncodeDecode::bulkSyncSleepCount(sent, 1000);
    }
    SIP_TRACE(SIP_TRC_INFO, "Sent %d %s", sent, sentName);
    char summary[151];
    std::snprintf(summary, sizeof summary, "%s had %d stale object(s)", kindName, withheld);
    sipEncodeDecode::opLogBulkSyncObjectReport(withheld, summary);
    return sent;
}

// The member pointer selects which configured pool size to read; 0 without the shared data, so the
// walk does nothing.
int32_t configured(int32_t sSipShmConfig::*field)
{
    return pSipDynShmData != nullptr ? pSipDynShmData->config().*field : 0;
}

// The endpoint or host record in use at an index of its pool, or null.
cUagateEndPointInfo* endpointRecordAt(bool host, int32_t index)
{
    cSipShmKeyedPool<cUagateEndPointInfo>* kp =
        pSipDynShmData == nullptr ? nullptr : host ? pSipDynShmData->m_endPointHost : pSipDynShmData->m_endPointInfo;
    // The order matters: the pool must be known to exist and be attached before its capacity is
    // read, and the index must be in range before the free list is asked about it.
    if (kp == nullptr || !kp->attached() || index < 0 || index >= kp->pool().capacity() ||
        !kp->pool().freeList().IsInUse(index))
        return nullptr;
    return kp->pool().GetClassPtr(index);
}

// Endpoints and hosts share one record type, so a single walk serves both phases; host selects the
// pool, its size, the operation and the texts.
int syncEndpointRecords(bool host)
{
    return bulkSyncRecordPool(
        host ? DYN_SHM_END_POINT_HOST : DYN_SHM_END_POINT_INFO,
        configured(host ? &sSipShmConfig::endPointHosts : &sSipShmConfig::endPointInfo),
        [host](int32_t index) { return endpointRecordAt(host, index); },
        [](cUagateEndPointInfo* r) { return static_cast<int64_t>(r->m_epInfo_time); },
        [host](cUagateEndPointInfo* r, char* text, size_t size) {
            std::snprintf(text, size, host ? "End Point Hosts %p Key %s " : "End Point Info %p Key %s ",
                          static_cast<void*>(r), r->m_epKey);
        },
        [host](cUagateEndPointInfo* r) {
            // Set before EPbulkSync runs, so the record already carries the operation of the phase
            // being walked, host or endpoint.
            r->m_syncOperation = host ? eOpSendEpHost : eOpSendEpInfoData;
            return r->EPbulkSync() == 0;
        },
        host ? "EpHosts" : "EpInfos", host ? "EpHost" : "EpInfo");
}
} // namespace

int sipEncodeDecode::syncCpuGroups()
{
    return bulkSyncRecordPool(
        DYN_SHM_CPU_GROUP, configured(&sSipShmConfig::cpuGroups),
        [](int32_t index) {
            int rc = 0;
            return cSipShmData::findCpuGroupByIndex(index, rc);
        },
        [](cSipCpuGroup* g) { return g->m_stateTime; },
        [](cSipCpuGroup* g, char* text, size_t size) {
            std::snprintf(text, size, "CPU Group %p Key %s ", static_cast<void*>(g), g->getKey());
        },
        [](cSipCpuGroup* g) { return g->bulkSync() == 0; }, "CPU Grps", "CPU Grp");
}

int sipEncodeDecode::syncCCScan()
{
    return bulkSyncRecordPool(
        DYN_SHM_CC_SCAN, configured(&sSipShmConfig::ccScans),
        [](int32_t index) {
            int rc = 0;
            return cSipShmData::findCCScanByIndex(index, rc);
        },
        [](cSipCCScan* s) { return static_cast<int64_t>(s->creationTime()); },
        [](cSipCCScan* s, char* text, size_t size) {
            std::snprintf(text, size, "CCScan %p Key %s", static_cast<void*>(s), s->getKey());
        },
        [](cSipCCScan* s) { return s->bulkSync(false) == 0; }, "CCScan", "CCScan");
}

int sipEncodeDecode::syncLineApps()
{
    const int32_t count = configured(&sSipShmConfig::lineAppl);
    int sent = 0;
    int stale = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        bool went = false;
        {
            std::lock_guard<std::mutex> apart(storeSyncLock());
            // A line being made or freed by its thread is not read.
            const cSipShmPoolPin pin(DYN_SHM_LINE_APP, index);
            int rc = 0;
            cSipLineApp* line = pin ? cSipShmData::findLineAppByIndex(index, rc) : nullptr;
            if (line == nullptr)
                continue;
            // Set to 0 for each line, handed to bulkSync to be filled, then added to the walk's
            // total even when the line itself was not sent.
            int withheld = 0;
            // The line sends its record, subscriptions and calls itself.
            went = line->bulkSync(withheld) == 0;
            stale += withheld;
        }
        // Pauses after every 100 lines instead of 1000, since one line can bring many messages:
        // 250 lines give two pauses.
        if (went)
            bulkSyncSleepCount(sent, 100);
    }
    SIP_TRACE(SIP_TRC_INFO, "Sent %d LineApps", sent);
    char summary[151];
    std::snprintf(summary, sizeof summary, "LineApp had %d stale KLC(s)", stale);
    opLogBulkSyncObjectReport(stale, summary);
    return sent;
}

int sipEncodeDecode::syncEpInfos()
{
    return syncEndpointRecords(false);
}

int sipEncodeDecode::syncEpHosts()
{
    return syncEndpointRecords(true);
}

int sipEncodeDecode::syncToggleApps()
{
    return bulkSyncRecordPool(
        DYN_SHM_TOGGLE_APP, configured(&sSipShmConfig::toggleAppl),
        [](int32_t index) {
            int rc = 0;
            return cSipShmData::findToggleAppByIndex(index, rc);
        },
        [](cSipToggleApp* a) { return a->m_stateTime; },
        [](cSipToggleApp* a, char* text, size_t size) {
            std::snprintf(text, size, "Toggle Appl %p Key %s", static_cast<void*>(a), a->getKey());
        },
        [](cSipToggleApp* a) { return a->bulkSync() == 0; }, "Toggle Apps", "Toggle App");
}

int sipEncodeDecode::syncSubscribeNotifyAppl()
{
    return bulkSyncRecordPool(
        DYN_SHM_SUBSCRIBE_NOTIFY_APPL, configured(&sSipShmConfig::subscribeNotifyAppl),
        [](int32_t index) {
            int rc = 0;
            return cSipShmData::findSubscribeNotifyApplByIndex(index, rc);
        },
        [](cSipSubscribeNotifyAppl* a) { return a->m_stateTime; },
        [](cSipSubscribeNotifyAppl* a, char* text, size_t size) {
            std::snprintf(text, size, "SubscribeNotify Appl %p Key %s", static_cast<void*>(a), a->getKey());
        },
        [](cSipSubscribeNotifyAppl* a) { return a->bulkSync() == 0; }, "  SubscribeNotify Appls",
        " SubscribeNotify Appl");
}

int sipEncodeDecode::syncLConfApps()
{
    return bulkSyncRecordPool(
        DYN_SHM_LCONF, configured(&sSipShmConfig::lConfAppl),
        [](int32_t index) {
            int rc = 0;
            return cSipShmData::findLConfAppByIndex(index, rc);
        },
        [](cSipLConfApp* a) { return a->m_stateTime; },
        [](cSipLConfApp* a, char* text, size_t size) {
            std::snprintf(text, size, "Large Conference %p Key %s ", static_cast<void*>(a), a->getKey());
        },
        [](cSipLConfApp* a) { return a->bulkSync() == 0; }, "LConf Apps", "LConf App");
}

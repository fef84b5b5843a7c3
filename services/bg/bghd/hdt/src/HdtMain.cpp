// hotseatclock: the hot-desking timer process, one instance a node ("HDT"
// + node + 1). The master (the lowest node id; HdtElection.h) keeps an
// hourly timer that refreshes the list of business groups with automatic
// log-off and a one-shot timer for the next log-off time, at which every
// session of the groups due is logged off (HdtLogoff.h). The time of day is
// the node's clock (moved in tests).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DalCachedTbl.h"
#include "HdtElection.h"
#include "HdtLogoff.h"
#include "HdtTrace.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpTime.h"
#include "VytTrc.h"
#include "VytCfg.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytPaths.h"
#include "VytTm.h"

namespace
{
// The two timer types travel in the first word of a timer's user data: setTimer writes them there
// and onTimer reads them back to tell the expiries apart.
constexpr int32_t kLogoffTimer = 1;
constexpr int32_t kHourlyTimer = 2;
// The longest wait for one peer's answer during the election at the start; the process handles no
// messages meanwhile.
constexpr int kPeerTimeoutMs = 2000;
constexpr int kNodes = 2;

// The state shared by the functions below, reached through gEnv, which main sets before it calls
// any of them. `current` names the list in use; the hourly refresh fills the other one and then
// switches. `due` holds the groups chosen when the log-off timer was set and must stay unchanged
// until that timer expires, because the expiry itself does not say which groups it is for. A timer
// id with number 0 means no timer.
struct sHdtEnv
{
    sHdtState state;
    HdtBgList lists[2];
    int current = 0;
    VytTmTimerId hourly{};
    VytTmTimerId logoff{};
    sHdtNextLogoff due;
};
sHdtEnv* gEnv = nullptr;

constexpr unsigned int kInfo = HDT_TRC_INFO;
constexpr unsigned int kWarning = HDT_TRC_WARNING;
constexpr unsigned int kError = HDT_TRC_ERROR;

void traceInit()
{
    // A failed registration puts the id back to -1, the value on which HDT_TRACE does nothing, so
    // the process runs on without traces.
    quvTraceRttInit(&gHdtTrid);
    if (OpRttRegFacility(&gHdtTrid, "HDTMR") != OP_RTT_OK) {
        gHdtTrid = -1;
        return;
    }
    OpRttRegFlag(gHdtTrid, kInfo, "INFO");
    OpRttRegFlag(gHdtTrid, kWarning, "WARNING");
    OpRttRegFlag(gHdtTrid, kError, "ERROR");
}

// Both flags are needed: the master node may have a standby instance, and an active instance may
// sit on a node that is not master. The main loop compares this value before and after each
// message to see whether the timers must be taken or dropped.
bool keeper() { return gEnv->state.m_master && gEnv->state.m_active; }

// Creates a timer owned by this instance's alias and stores its id in `id`; on failure `id` keeps
// its old value and the caller gets false. The longest wait, 1440 minutes, is 86,400,000 ms and
// fits the 32-bit product.
bool setTimer(VytTmTimerId& id, int32_t minutes, int32_t type)
{
    HDT_TRACE(kInfo, "HDT::setTimer: Set hourly or BG Logoff Timer");
    // The remaining words are zero; the type in the first word is what onTimer looks at.
    int32_t data[VYT_TM_USER_DATA_SIZE / 4] = {type, 0};
    VytTmTimerId* created = nullptr;
    // The two types are created with different modes because onTimer sets a new log-off timer
    // after an expiry but does not set the hourly one again.
    const bool ok = VytTmCreateTimer(&created, gEnv->state.m_alias.c_str(), 0, minutes * 60000,
                                     type == kHourlyTimer ? 2 : 0, data) == VytSuccess &&
                    created != nullptr;
    // The id is copied out before the allocated one is freed; freeing a null pointer after a
    // failure does nothing.
    if (ok) id = *created;
    std::free(created);
    if (ok && type == kHourlyTimer)
        HDT_TRACE(kInfo, "HDT::setTimer: Houlry Timer created by %s, Timer id = %d", gEnv->state.m_alias.c_str(),
                  static_cast<int>(VytTmTimerNumber(id)));
    else if (ok)
        HDT_TRACE(kInfo, "HDT::setTimer: BG Logoff Timer created by %s, Timer id = %d", gEnv->state.m_alias.c_str(),
                  static_cast<int>(VytTmTimerNumber(id)));
    if (!ok) {
        HDT_TRACE(kError, "HDT::setTimer: Failed to create Hourly or BG Logoff Timer");
        std::fprintf(stderr, "hotseatclock: timer %d could not be created\n", type);
    }
    return ok;
}

// Cancels the timer when there is one; true when one was cancelled.
bool cancel(VytTmTimerId& id)
{
    bool cancelled = false;
    if (VytTmTimerNumber(id) != 0) {
        const int number = static_cast<int>(VytTmTimerNumber(id));
        HDT_TRACE(kInfo, "HDT::cancelTimer: Cancel Timer Id(%d)", number);
        cancelled = VytTmCancelTimer(&id) == VytSuccess;
        if (!cancelled) HDT_TRACE(kError, "HDT::cancelTimer: Canceling Timer Failed for Timer id: %d", number);
    }
    // Cleared even when the cancelling failed, so the process does not try the same timer again. A
    // caller that wants to trace the number has to save it before the call.
    id = VytTmTimerId{};
    return cancelled;
}

// Minutes after local midnight, 0 to 1439, as hdtChooseNext expects. The seconds are dropped:
// 08:29:50 is 509, so a log-off at 08:30 (510) is one minute away and its timer runs until
// 08:30:50.
int32_t nowMinute()
{
    const std::time_t now = static_cast<std::time_t>(wibTime());
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// The groups' log-off times and the chosen ones, by their place in the list.
void traceChoice(const HdtBgList& list, const sHdtNextLogoff& due)
{
    // HDT_TRACE tests the flag itself, but this early return also saves the loops, which search
    // the whole list again for every chosen group.
    if (gHdtTrid < 0 || !OpRttTstFlag(gHdtTrid, kInfo)) return;
    for (int32_t i = 0; i < list.m_count; ++i) {
        const sHdtBg& bg = list.m_entries[static_cast<std::size_t>(i)];
        if (bg.m_tod == HDT_TOD_MIDNIGHT)
            HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: BG( %d) logoff TOD is at 00:00", bg.m_bgId);
        else
            HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: BG( %d) Timer to be logged off is at TOD %d ", bg.m_bgId, bg.m_tod);
    }
    int position = 0;
    for (const int32_t id : due.m_bgIds) {
        // -1 stands for a group that is not found in the list; the first entry with the id wins.
        int32_t index = -1;
        for (int32_t i = 0; i < list.m_count && index < 0; ++i)
            if (list.m_entries[static_cast<std::size_t>(i)].m_bgId == id) index = i;
        if (position == 0) {
            HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Lowest BG timer %d, lowest BG indx %d, Lowest BG id %d", due.m_tod,
                      index, id);
            HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: tmrBgIndx %d, lowest BG indx %d, Lowest BG id %d", position, index,
                      id);
        } else {
            HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: tmrBgIndx %d, index %d, bgid %d", position, index, id);
        }
        ++position;
    }
    // With no group chosen the loop above writes nothing, so the line is written here with place
    // -1 and zeros.
    if (due.m_bgIds.empty())
        HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Lowest BG timer %d, lowest BG indx %d, Lowest BG id %d", 0, -1, 0);
}

// Replaces the log-off timer by one for the nearest time in the current list. The list must have
// been filled first, and the old timer is cancelled before the new choice, so that its expiry does
// not meet a changed `due`. Called on taking the timers, after the hourly refresh and after a
// log-off.
void setNextLogoff()
{
    cancel(gEnv->logoff);
    HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Find BG with closest logoff time");
    const int32_t now = nowMinute();
    HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Cur Time %2.2d:%2.2d", now / 60, now % 60);
    gEnv->due = hdtChooseNext(gEnv->lists[gEnv->current], now);
    traceChoice(gEnv->lists[gEnv->current], gEnv->due);
    // Without a group no timer is set. The hourly refresh calls this function again, so a group
    // that gets a log-off time later is picked up then.
    if (gEnv->due.m_bgIds.empty()) {
        HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: BG Timer will not be set since there are no BGs on the BG timer list");
        return;
    }
    HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Number of BG(s) to be logged off at next logoff time is %d",
              static_cast<int>(gEnv->due.m_bgIds.size()));
    if (gEnv->due.m_tod == HDT_TOD_MIDNIGHT)
        HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Next BG(s) to be logged off is at TOD 00:00");
    else
        HDT_TRACE(kInfo, "HDT::hdtSetNextBgTimer: Next BG(s) to be logged off is at TOD %2.2d:%2.2d", gEnv->due.m_tod / 60,
                  gEnv->due.m_tod % 60);
    // The wait is relative, taken from the minute read above. With now at 1290 (21:30) and the
    // nearest time at 1320 (22:00) the timer runs 30 minutes.
    setTimer(gEnv->logoff, gEnv->due.m_minutes, kLogoffTimer);
    // Midnight is held as 1440, whose hour is 24; the remainder by 24 prints it as 00:00.
    std::printf("hotseatclock: %zu group(s) to be logged off at %02d:%02d\n", gEnv->due.m_bgIds.size(),
                (gEnv->due.m_tod / 60) % 24, gEnv->due.m_tod % 60);
    std::fflush(stdout);
}

// Becoming the keeper of the timers: the hourly refresh and the next log-off
// (`announce`: the hourly timer is traced, as on a mastership taken over).
void takeTimers(bool announce)
{
    const char* me = gEnv->state.m_alias.c_str();
    // Timers still held under this alias, such as those of an earlier run, are removed first;
    // otherwise their expiries would arrive beside those of the new ones.
    if (VytTmCancelAll(me, 2) == VytSuccess)
        HDT_TRACE(kInfo, "HDT: Timers created by %s successfully canceled", me);
    else
        HDT_TRACE(kInfo, "HDT: There are no timers to cancel created by %s", me);
    if (setTimer(gEnv->hourly, 60, kHourlyTimer) && announce)
        HDT_TRACE(kInfo, "HDT: Hourly Timer created by %s, Timer Id (%d)", me,
                  static_cast<int>(VytTmTimerNumber(gEnv->hourly)));
    // Node 1 starts with list 0 and any other node with list 1; from then on the hourly refresh
    // swaps between them.
    gEnv->current = gEnv->state.m_node == 1 ? 0 : 1;
    hdtCreateListOfBgs(gEnv->lists[gEnv->current]);
    setNextLogoff();
}

// The counterpart of takeTimers, called when a message has taken the keeper's role away. The lists
// are kept; takeTimers reads the groups afresh if the role comes back.
void dropTimers()
{
    const char* me = gEnv->state.m_alias.c_str();
    // Saved for the trace line, because cancel clears the id.
    const int hourly = static_cast<int>(VytTmTimerNumber(gEnv->hourly));
    cancel(gEnv->hourly);
    HDT_TRACE(kInfo, "HDT: Hourly Timer created by %s canceled for switching mastership, Timer Id (%d)", me, hourly);
    if (VytTmTimerNumber(gEnv->logoff) != 0) {
        const int logoff = static_cast<int>(VytTmTimerNumber(gEnv->logoff));
        cancel(gEnv->logoff);
        HDT_TRACE(kInfo, "HDT: BG Logoff Timer created by %s canceled for switching mastership, Timer Id (%d)", me,
                  logoff);
    }
}

// What the election learnt of one instance.
struct sHdtSeen
{
    bool m_answered = false;
    int32_t m_index = 0;
    int32_t m_master = 0;
    int32_t m_active = 0;
};

// The summary over the nodes: every instance's flags, and the errors of a
// node that should be master and is not, of a later one that is, and of a
// node with more than one active instance. 0 when none, else -1.
int electionSummary(const sHdtSeen (&seen)[kNodes + 1])
{
    int result = 0;
    bool firstAnswered = true;
    for (int node = 1; node <= kNodes; ++node) {
        const sHdtSeen& s = seen[node];
        if (!s.m_answered) continue;
        const int instance = s.m_index + 1;
        HDT_TRACE(kInfo, "Master status of HDT%d%d is %d", node, instance, s.m_master);
        HDT_TRACE(kInfo, "Active status of HDT%d%d is %d", node, instance, s.m_active);
        const std::string name = "HDT" + std::to_string(node) + std::to_string(instance);
        if (firstAnswered && !s.m_master) {
            HDT_TRACE(kError, "ERROR - %s is NOT master when it should be", name.c_str());
            result = -1;
        } else if (!firstAnswered && s.m_master) {
            HDT_TRACE(kError, "ERROR - %s is master when it should not be", name.c_str());
            result = -1;
        }
        // Set after the first node that answered, whether or not it was master, so a later node is
        // judged as one that should not be.
        firstAnswered = false;
    }
    return result;
}

// Asks the first instance of the other node for its status and adjusts this instance's master flag
// by the answer. A silent peer changes nothing, so with the initial flags a node that starts alone
// stays master. It must run after the registration, which gives the alias and allows sending, and
// before the timers are taken, which depends on the flags.
int electAtStart()
{
    sHdtSeen seen[kNodes + 1];
    const char* me = gEnv->state.m_alias.c_str();
    for (int node = 1; node <= kNodes; ++node) {
        const std::string peer = "HDT" + std::to_string(node) + "1";
        // A request to itself could not be answered, since this process is not receiving while it
        // waits. The second test covers an alias that equals the peer's name although the node ids
        // differ.
        if (node == gEnv->state.m_node || peer == gEnv->state.m_alias) {
            HDT_TRACE(kInfo, "HDT::hdtDetermineMasterSlaveStatus: Skip sending hdtStarted message to own node %s\n",
                      peer.c_str());
            continue;
        }
        HDT_TRACE(kInfo, "HDT::hdtDetermineMasterSlaveStatus: Send hdtStarted message to HDT%d%d", node, 1);
        sHdtPeerMsg started;
        started.m_node = gEnv->state.m_node;
        started.m_index = gEnv->state.m_index;
        // Cut to 64 bytes so that the zeroed last byte ends the alias; the receiver refuses a
        // request whose alias is not terminated.
        std::memcpy(started.m_alias, gEnv->state.m_alias.c_str(),
                    std::min(gEnv->state.m_alias.size(), sizeof started.m_alias - 1));
        // Type 0 is the type under which the receiving main loop looks for a started request.
        VytComMsg_t msg{0, 0, static_cast<int32_t>(sizeof started), &started};
        VytComMsg_t reply{0, 0, 0, nullptr};
        if (VytComSendReceive(peer.c_str(), &msg, kPeerTimeoutMs, &reply) == VytSuccess) {
            sHdtStatusReply status;
            // The status is a copy, so the reply's buffer can be freed before the result is looked
            // at, on the good path and on the bad one.
            const bool readable = hdtReadStatusReply(reply.data, static_cast<std::size_t>(reply.length), status);
            std::free(reply.data);
            // An unreadable reply is treated like a missing one: the flags stay and the node is
            // left out of the summary.
            if (!readable) continue;
            const int instance = status.m_index + 1;
            HDT_TRACE(kInfo, "HDT::hdtDetermineMasterSlaveStatus: Got HDT_STATUS from HDT%d%d", status.m_node, instance);
            HDT_TRACE(kInfo, "HDT::hdtDetermineMasterSlaveStatus: HDT%d%d master status = %d", status.m_node, instance,
                      status.m_master);
            HDT_TRACE(kInfo, "HDT::hdtDetermineMasterSlaveStatus: HDT%d%d master status was %d", status.m_node,
                      instance, status.m_masterBefore);
            HDT_TRACE(kInfo, "HDT::hdtDetermineMasterSlaveStatus: HDT%d%d active status = %d", status.m_node, instance,
                      status.m_active);
            // An answer in the name of another node ends the election before it can touch the
            // master flag.
            if (status.m_node != node) {
                HDT_TRACE(kError, "HdtStarted message sent to node %d but response received from node %d", node,
                          status.m_node);
                OpLogReport(__FILE__, __LINE__, 0, 3, 0,
                            "HdtStarted message sent to node %d but response received from node %d", node,
                            status.m_node);
                return -1;
            }
            if (status.m_node < gEnv->state.m_node)
                HDT_TRACE(kInfo, "Node Id of HDT%d%d (%d) is < current node id (%d) - set current node as Slave",
                          status.m_node, instance, status.m_node, gEnv->state.m_node);
            // Node 2 hearing from node 1 gives up mastership here; node 1 hearing from node 2 is
            // master afterwards.
            hdtOnPeerStatus(gEnv->state, status);
            HDT_TRACE(kInfo, "After processing STATUS messaage from HDT%d%d", status.m_node, instance);
            HDT_TRACE(kInfo, "%s master status = %d", me, gEnv->state.m_master ? 1 : 0);
            HDT_TRACE(kInfo, "%s active status = %d", me, gEnv->state.m_active ? 1 : 0);
            // The flags are those the peer reported after it had handled this request, so they
            // already take this node's start into account.
            seen[node] = {true, status.m_index, status.m_master, status.m_active};
        } else {
            // Read before the free and the trace calls, which could overwrite it.
            const int err = VytErrno;
            std::free(reply.data);
            // A peer that is slow, full or away leaves this process's flags;
            // any other error ends the election.
            if (err == VYT_EINTR) {
                HDT_TRACE(kError, "HDT::hdtDetermineMasterSlaveStatus: ERROR - Timed out on response");
            } else if (err != VYT_EQFULL && err != VYT_EUNAVAIL) {
                HDT_TRACE(kError, "%s",
                          err == VYT_EINVAL      ? "ERROR - Bad parameter to VytComSendReceive"
                          : err == VYT_EOVERFLOW ? "ERROR - Message buffer too small"
                          : err == VYT_ENOTREG   ? "ERROR - The current Process not registered or Com Error"
                                                 : "ERROR - Unknown");
                return -1;
            }
        }
    }
    // This node's own entry is written last, when the replies have had their effect on its flags.
    seen[gEnv->state.m_node] = {true, gEnv->state.m_index, gEnv->state.m_master ? 1 : 0,
                                gEnv->state.m_active ? 1 : 0};
    return electionSummary(seen);
}

// Handles both expiries. The hourly one refreshes the list of groups and, on the keeper, chooses
// the next log-off again, so that changed times take effect. The other one logs off the groups in
// `due` and then sets the timer for the next time. A message too short for the notification is
// dropped.
void onTimer(const VytComMsg_t& msg)
{
    VytTmNotifyMsg note;
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof note)) return;
    std::memcpy(&note, msg.data, sizeof note);
    int32_t type = 0;
    // Copied and not cast, so the alignment of the user data does not matter.
    std::memcpy(&type, note.m_userData, sizeof type);
    if (type == kHourlyTimer) {
        HDT_TRACE(kInfo, "HDT: Hourly Timer Expired");
        HDT_TRACE(kInfo, "HDT::hdtHourlyTimerUpdate: Update Timer BG list and BG Logoff Timer");
        const int other = 1 - gEnv->current;
        // The list not in use is filled and `current` switched afterwards, so the index does not
        // point at a half-filled list.
        hdtCreateListOfBgs(gEnv->lists[other]);
        gEnv->current = other;
        HDT_TRACE(kInfo, "HDT::hdtHourlyTimerUpdate: BG(s) current list is %s", other == 0 ? "HDT_BGLIST0" : "HDT_BGLIST1");
        HDT_TRACE(kInfo, "HDT::hdtHourlyTimerUpdate: Number of BG(s) in the list targeted for possible logoff is %d",
                  gEnv->lists[other].m_count);
        HDT_TRACE(kInfo, "HDT::hdtHourlyTimerUpdate: Number of BG(s) on Timer BG list before update is %d",
                  static_cast<int>(gEnv->due.m_bgIds.size()));
        // An instance that is not the keeper still refreshes its list but sets no timer.
        if (keeper()) {
            HDT_TRACE(kInfo, "HDT: Check if BG Logoff Timer id (%d) is present",
                      static_cast<int>(VytTmTimerNumber(gEnv->logoff)));
            const int logoff = static_cast<int>(VytTmTimerNumber(gEnv->logoff));
            if (logoff == 0) {
                HDT_TRACE(kInfo, "HDT: There is no BG Logoff timer to cancel created by %s", gEnv->state.m_alias.c_str());
            } else if (cancel(gEnv->logoff)) {
                HDT_TRACE(kInfo, "HDT: BG Logoff Timer id (%d) created by %s is canceled", logoff,
                          gEnv->state.m_alias.c_str());
            }
            // The refresh may have brought an earlier time: with a timer for 22:00 running and a
            // group now at 21:00, the choice made at 20:10 sets a new timer of 50 minutes.
            setNextLogoff();
        }
    } else if (type == kLogoffTimer) {
        HDT_TRACE(kInfo, "HDT: BG Logoff Timer Expired");
        // The timer has run out, so its id is forgotten; setNextLogoff would otherwise try to
        // cancel a timer that is already spent.
        gEnv->logoff = VytTmTimerId{};
        HDT_TRACE(kInfo, "HDT::hdtLogoffBgls: Loop through BG(s) that are on the BG Timer list");
        // The loop must be finished before setNextLogoff is called, because that call replaces
        // `due` and with it the vector walked here.
        for (const int32_t bg : gEnv->due.m_bgIds) {
            HDT_TRACE(kInfo, "HDT::hdtLogoffBgls: Logoff BG Lines that belong to BG Id = %d ", bg);
            // A result of -1 means that the sessions could not be read; it is printed as it is,
            // and the next group is still handled.
            const int n = hdtBgTableUtil(bg);
            std::printf("hotseatclock: group %d: %d session(s) logged off\n", bg, n);
        }
        std::fflush(stdout);
        // Because the wait was counted in whole minutes, an expiry for 08:30 normally finds the
        // clock at 510, and the same group is then due in 1440 minutes, while groups with later
        // times today come first.
        if (keeper()) setNextLogoff();
    } else {
        HDT_TRACE(kError, "HDT: Error, unknown timer type");
    }
}

// A peer's started request: the flags it changes, traced as they change.
sHdtStatusReply onStarted(const sHdtPeerMsg& peer)
{
    sHdtState& st = gEnv->state;
    const char* me = st.m_alias.c_str();
    HDT_TRACE(kInfo, "HDT::hdtStarted: Process internal started message");
    HDT_TRACE(kInfo, "HDT::hdtStarted: %s received Started message from %s, node(%d)", me, peer.m_alias, peer.m_node);
    HDT_TRACE(kInfo, "HDT::hdtStarted: Master status of receiving process %s is %d", me, st.m_master ? 1 : 0);
    if (peer.m_node < st.m_node) {
        HDT_TRACE(kInfo, "HDT::hdtStarted: Current process(%s) node(%d) > sender process(%s) node(%d) - set current "
                         "node to Slave",
                  me, st.m_node, peer.m_alias, peer.m_node);
    } else if (peer.m_node == st.m_node) {
        HDT_TRACE(kInfo, "HDT::hdtStarted: Current process(%s) node(%d) == sender process(%s) node(%d) - see if "
                         "current node should be active",
                  me, st.m_node, peer.m_alias, peer.m_node);
        if (peer.m_index < st.m_index)
            HDT_TRACE(kInfo, "HDT::hdtStarted: Current process(%s) index(%d) > sender process(%s) index(%d) - set "
                             "current process state to standby",
                      me, st.m_index, peer.m_alias, peer.m_index);
        else
            HDT_TRACE(kInfo, "HDT::hdtStarted: Current process(%s) index(%d) < sender process(%s) index(%d) - set "
                             "current process state to active",
                      me, st.m_index, peer.m_alias, peer.m_index);
    }
    // The reply carries the flags as they are after the decision; the caller sends it back to the
    // peer.
    const sHdtStatusReply reply = hdtOnStarted(st, peer);
    HDT_TRACE(kInfo, "HDT::hdtStarted: The new status of %s is: master = %d, active = %d\n", me, reply.m_master,
              reply.m_active);
    return reply;
}

void onBackupStatus(const VytComMsg_t& msg)
{
    sHdtState& st = gEnv->state;
    const char* me = st.m_alias.c_str();
    HDT_TRACE(kInfo, "HDT: %s received VYT_MSG_COM_BACKUPSTATUS", me);
    // The length is signed: a negative one would become a huge size in the cast below and pass the
    // length check.
    if (msg.data == nullptr || msg.length <= 0) {
        HDT_TRACE(kError, "HDT::processBackupStatus: No data in Backup Status msg");
        return;
    }
    // A refused message leaves both flags unchanged and is not traced further, since its texts may
    // lack an end.
    if (!hdtOnBackupStatus(st, msg.data, static_cast<std::size_t>(msg.length))) return;
    // Checked by hdtOnBackupStatus: whole and with terminated texts.
    VytComBackupStatusMsg_t status;
    std::memcpy(&status, msg.data, sizeof status);
    HDT_TRACE(kInfo,
              "HDT::processBackupStatus: receiver %s, alias %s, primary %s, secondary %s, node alias %s, cluster "
              "alias %s",
              me, status.aliasName, status.primary, status.secondary, st.m_nodeAlias.c_str(), "HDT");
    // A message about the node alias decides between active and standby; one about the cluster
    // alias decides the master flag and shows in the summary line below. If either changes the
    // keeper's role, the main loop moves the timers after this function returns.
    if (st.m_nodeAlias == status.aliasName) {
        HDT_TRACE(kInfo, "HDT::processBackupStatus: Message affects the active/standby status\n");
        HDT_TRACE(kInfo, st.m_active ? "HDT::processBackupStatus: Status of %s is now ACTIVE"
                                     : "HDT::processBackupStatus: Status of %s is now STANDBY",
                  me);
    }
    HDT_TRACE(kInfo, "HDT::processBackupStatus: The new status of %s is: master = %d, active = %d\n", me,
              st.m_master ? 1 : 0, st.m_active ? 1 : 0);
}
} // namespace

int main(int argc, char** argv)
{
    // Static because the two lists take about 48 KB each, and because gEnv points to it for the
    // whole run.
    static sHdtEnv env;
    gEnv = &env;
    traceInit();
    // The platform's node id is the default; option -N overrides it. The node alias is built from
    // it later, when the options have been read.
    env.state.m_node = vyt::nodeId();
    int opt = 0;
    std::string alias;
    // Stops getopt from writing its own message, as the '?' case below prints one.
    opterr = 0;
    while ((opt = ::getopt(argc, argv, "dgbl:t:n:N:u:p:s:i:c:r:R:f:")) != -1) {
        switch (opt) {
        case 'N': env.state.m_node = std::atoi(optarg); break;
        case 'i': env.state.m_index = std::atoi(optarg); break;
        // Kept aside, because the registered name is known later; when -R is given it takes the
        // place of that name.
        case 'R': alias = optarg; break;
        case 'p':
            // The option takes an argument so that getopt consumes it, but the value is neither
            // stored nor printed.
            std::fprintf(stderr, "hotseatclock: option -p refused: a password is never taken on the command line\n");
            break;
        case '?': std::printf("Unknown option '%s' - try -h option\n", argv[optind - 1]); break;
        default: break;  // the other options are held by the platform's settings
        }
    }
    HDT_TRACE(kInfo, "HDT::main(): hdtEnv.ownNodeId = %d", env.state.m_node);
    HDT_TRACE(kInfo, "HDT: Registering with the Communications Manager\n");
    VytComRegInfo_t reg{};
    // Comes before the other registrations because it delivers the logical name used as alias.
    // Without it no message can be received, so the process ends here, whereas a failure of the
    // trace, timer or table set-up is traced and the process goes on.
    if (VytComRegister(515, &reg) != VytSuccess) {
        const int err = VytErrno;
        HDT_TRACE(kError, "HDT: Communication manager registraion failed (VytErrno=%d) - return -1", err);
        OpLogReport(__FILE__, __LINE__, 0, 2, 0, "Failed to register with VYT (VytErrno=%d)", err);
        std::fprintf(stderr, "hotseatclock: cannot register (errno %d)\n", err);
        return -1;
    }
    HDT_TRACE(kInfo, "HDT: VYT communication manager registration ok");
    env.state.m_alias = !alias.empty() ? alias : std::string(reg.logicalName);
    // The trace flags, re-read live (the process's own name: an alias
    // given with -R may not be one the node knows).
    if (OpRttRegisterForFlagChanges(reg.logicalName) != OP_RTT_OK)
        HDT_TRACE(kError, "HDT: registration for trace flag changes failed (VytErrno=%d)", VytErrno);
    // For node 1 this is "HDT1", the name that hdtOnBackupStatus compares with a message's alias
    // and with the primary.
    env.state.m_nodeAlias = "HDT" + std::to_string(env.state.m_node);
    if (VytTrcInit(env.state.m_alias.c_str()) != VytSuccess) {
        HDT_TRACE(kError, "Process logical name %s failed to register with the Trace Subsystem",
                  env.state.m_alias.c_str());
        OpLogReport(__FILE__, __LINE__, 0, 3, 0, "Process logical name %s failed to register with the Trace Subsystem",
                    env.state.m_alias.c_str());
    } else {
        HDT_TRACE(kInfo, "HDT: Process %s has registered with trace manager", env.state.m_alias.c_str());
    }
    if (VytTmInit() != VytSuccess) HDT_TRACE(kError, "HDT: Registration with Timer subsystem failed");
    // The hot-desking and subscriber tables the log-off reads; the process
    // goes on without them (each log-off then reports what it could not read).
    if (!SDAL::CachedTbl::attach()) HDT_TRACE(kError, "HDT: Failed in attaching to SDAL::CachedTbl");
    if (!RSS::CachedTbl::attach()) HDT_TRACE(kError, "HDT: Failed in attaching to RSS::CachedTbl cache");
    // The platform's signal handling: SIGUSR1 and SIGUSR2 are the process's
    // own (they do not end it), a crash is written to the trace before the
    // process ends.
    sigset_t own;
    // The set names the signals to be left to this process; it has to be complete before
    // sighdl_init is called with it.
    sigemptyset(&own);
    sigaddset(&own, SIGUSR1);
    sigaddset(&own, SIGUSR2);
    if (sighdl_init(&own) != 0) return 1;
    // Readiness is reported before the election, so waiting for a silent peer does not delay it.
    if (VytNmReady() != VytSuccess)
        HDT_TRACE(kError, "HDT: Unsuccessful registering with VYT NodeManager");
    else
        HDT_TRACE(kInfo, "HDT: Registering with VYT NodeManager is successful");
    // Whatever the election returns, the process goes on with the flags as they stand.
    electAtStart();
    HDT_TRACE(kInfo, env.state.m_master ? "HDT: %s is master" : "HDT: %s is slave", env.state.m_alias.c_str());
    std::printf("hotseatclock: %s is %s\n", env.state.m_alias.c_str(), env.state.m_master ? "master" : "slave");
    std::fflush(stdout);
    // At this point nothing has been set yet, so there is no earlier role to compare with; the
    // main loop takes over that comparison afterwards.
    if (keeper()) {
        takeTimers(false);
    } else {
        HDT_TRACE(kInfo, "HDT: Hourly Timer will be created by the other node");
        // A standby or slave instance fills its list without setting a timer. If it becomes the
        // keeper later, takeTimers reads the groups again.
        hdtCreateListOfBgs(env.lists[env.state.m_node == 1 ? 0 : 1]);
        HDT_TRACE(kInfo, "HDT: BG Logoff Timer will be created by the other node");
    }
    HDT_TRACE(kInfo, "HDT: HD Timer Process is ready to accept Messages");

    // One message is handled at a time, from receipt to reply and change of timers, so the shared
    // state needs no locking between the handlers. The loop ends at the shutdown request.
    for (;;) {
        // Set up afresh on every pass; the data received belongs to this loop and is freed at its
        // end, or before the break on shutdown.
        VytComMsg_t msg{0, 0, 0, nullptr};
        VytComMsgInfo_t info;
        if (const VytResult_t rc = VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0); rc != VytSuccess) {
            HDT_TRACE(kError, "HDT: HD Timer Process failed to receive VYT message, rc = %d, VytErrno=%d",
                      static_cast<int>(rc), VytErrno);
            continue;
        }
        HDT_TRACE(kInfo, "HDT: Message received by %s, sender=%s, msgType=%d", env.state.m_alias.c_str(),
                  info.senderName, msg.type);
        // Taken before the message is handled, since the handlers change the flags and the
        // comparison below needs the role held until now.
        const bool wasKeeper = keeper();
        if (msg.type == VYT_MSG_TM_NOTIFY_TIMER) {
            onTimer(msg);
        } else if (info.replyExpected) {
            // Applied to any request that awaits a reply, whatever its type, and before the
            // request is read; a started request may then set the flags anew in onStarted.
            hdtOnReplyAwaited(env.state);
            sHdtPeerMsg peer;
            // A reply is sent for an unreadable request as well, with these default fields, so
            // that the sender is not left waiting for its timeout.
            sHdtStatusReply status{};
            if (msg.type == 0 && hdtReadPeerMsg(msg.data, static_cast<std::size_t>(msg.length), peer))
                status = onStarted(peer);
            else if (msg.type == 0)
                HDT_TRACE(kError, "HDT::hdtProcSendRcvMsg: Unexpected internal type message received");
            VytComMsg_t reply{0, 0, static_cast<int32_t>(sizeof status), &status};
            if (VytComReply(&info, &reply) != VytSuccess) HDT_TRACE(kError, "HDT::hdtStarted: VytComReply Failed");
        } else if (msg.type == VYT_MSG_NM_SHUTDOWNREQUEST) {
            const char* me = env.state.m_alias.c_str();
            HDT_TRACE(kInfo, "HDT: Received VYT_MSG_NM_SHUTDOWNREQUEST -  %s exiting", me);
            // Timers are held by the keeper, so another instance has none to cancel.
            if (keeper()) {
                HDT_TRACE(kInfo, "HDT: Canceling timers created by %s before exiting", me);
                const int hourly = static_cast<int>(VytTmTimerNumber(env.hourly));
                cancel(env.hourly);
                HDT_TRACE(kInfo, "HDT: Hourly Timer created by %s canceled before shutdown, Timer Id (%d)", me, hourly);
                VytTmTimerInfo_t* found = nullptr;
                // The log-off timer may be absent, as when no group names a time, or may have just
                // run out; it is cancelled when the timer service still knows it.
                if (VytTmTimerNumber(env.logoff) != 0 && VytTmCheckTimer(&env.logoff, &found) == VytSuccess) {
                    const int logoff = static_cast<int>(VytTmTimerNumber(env.logoff));
                    cancel(env.logoff);
                    HDT_TRACE(kInfo, "HDT: BG Logoff Timer created by %s canceled before shutdown, Timer Id (%d)", me,
                              logoff);
                }
                std::free(found);
            }
            if (!SDAL::CachedTbl::detach()) HDT_TRACE(kError, "HDT: Failed in detaching from SDAL::CachedTbl");
            if (!RSS::CachedTbl::detach()) HDT_TRACE(kError, "HDT: Failed in detaching from RSS::CachedTbl cache");
            // The break skips the free at the end of the loop, so the message is released here.
            std::free(msg.data);
            break;
        } else if (msg.type == VYT_MSG_COM_BACKUPSTATUS) {
            onBackupStatus(msg);
        } else if (msg.type == VYT_CFG_CHANGE_MSG && msg.data != nullptr && msg.length > 0 &&
                   std::memchr(msg.data, '\0', static_cast<std::size_t>(msg.length)) != nullptr) {
            // The only keys the process registers for are its trace flags.
            OpRttOnConfigChange(static_cast<const char*>(msg.data));
        } else {
            HDT_TRACE(kInfo, "HDT: Processed Message");
        }
        // One place moves the timers for every kind of message. Example: node 2 runs alone as
        // master, node 1 starts and sends its request; onStarted clears node 2's master flag, the
        // reply goes out, and the timers are dropped here. A message that leaves the role
        // unchanged touches no timer.
        if (wasKeeper && !keeper()) dropTimers();
        // The reverse case, such as a backup status that names this node as the primary of the
        // cluster alias: hourly timer, list and log-off timer are all built anew.
        if (!wasKeeper && keeper()) {
            HDT_TRACE(kInfo, "HDT: %s will try to create Hourly and BG Logoff timers", env.state.m_alias.c_str());
            takeTimers(true);
        }
        std::free(msg.data);
    }
    // Reached after the shutdown request, when the timers are cancelled and the tables detached;
    // it comes last because those steps may still need the registration.
    VytComUnregister();
    return 0;
}

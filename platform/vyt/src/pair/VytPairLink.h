// The node daemon's end of the pair link (protocol in VytPairProtocol.h).
//
// One thread of its own does every socket operation: it accepts the
// partner's connection (listen) and/or connects to it (partner), with a
// back-off from 100 ms doubling to 5 s between attempts, runs the handshake,
// carries frames both ways, sends a beat every second and drops a link that
// has been silent for 5 s. It drains the context store's replication queue
// every 20 ms and applies the partner's records as they come.
//
// No turn of the thread does long work: a resend of every record goes out in
// slices of 20 ms (and while less than 1 MB waits for the socket), and the
// partner's frames are applied for 20 ms a turn, the rest left for the next
// turn. Between the slices the thread beats, reads and marks itself alive,
// so a large store (or a slow machine) is not taken for a stalled node by
// either side, while a node that really stops still is.
//
// What the daemon's main thread must act on (link up/down, the partner's
// processes, roles decided by the partner, the partner's timers) it gets as messages of the types
// below, sent by this thread to the daemon's own queue; the daemon believes
// them only from its own pid. Messages and answers for processes of this
// node are delivered by this thread straight to them.
//
// When both nodes connect, the connection that node 1 opened stays.
#pragma once

#include "VytCom.h"
#include "VytPairIndex.h"
#include "VytPairProtocol.h"
#include "../tm/VytTmMirror.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace vyt::pair
{
// Events to the daemon's main thread.
constexpr int32_t PAIR_EVT_LINK = 0x7F0101;    // sPairLinkEvent
constexpr int32_t PAIR_EVT_PROC = 0x7F0102;    // sPairProcEvent
constexpr int32_t PAIR_EVT_ROLES = 0x7F0103;   // sPairRolesEvent
constexpr int32_t PAIR_EVT_TMADD = 0x7F0104;   // vyt::tm::sTmMirrorTimer
constexpr int32_t PAIR_EVT_TMDEL = 0x7F0105;   // VytTmTimerId

struct sPairLinkEvent
{
    int32_t up;          // 1 up, 0 down
    int32_t authority;   // 1: this node decides the roles of aliases with members on both nodes
    int32_t stalled;     // down because this node was stalled: the partner took over, not the other way
};

// State of a process of the partner node.
enum ePairProcState : int32_t
{
    PROC_DOWN = 0,
    PROC_UP = 1,          // registered and in its aliases
    PROC_LEFT = 2,        // registered, left its aliases
    PROC_SNAPSHOT_END = 3, // every process the partner has was reported (after link up)
    PROC_TIMERS_END = 4,   // every timer the partner has, and every one of ours it took, was reported
    PROC_ADDRESS_HELD = 5, // the partner holds the pair's shared address (sent before PROC_SNAPSHOT_END)
    PROC_ADDRESS_FREE = 6  // the partner does not hold it
};

struct sPairProcEvent
{
    int32_t state;
    char name[68];
};

struct sPairRolesEvent
{
    char alias[68];
    char primary[72];      // "name@node" or ""
    char secondary[72];
};

class cPairLink
{
public:
    struct sPairConfig
    {
        int nodeId = 1;
        std::string listen;       // host:port, may be empty
        std::string partner;      // host:port, may be empty
        std::string secret;
        std::string runDir;
        std::function<void(const std::string&)> log;   // called from the link thread too
        // Called on the link thread for each record frame a resend queues
        // and each record of the partner applied (tests make a slow node).
        std::function<void()> onRecord;
        // Called on the link thread at the start of each of its turns
        // (tests count them).
        std::function<void()> onTurn;
    };

    cPairLink();
    ~cPairLink();

    // Opens the listener (its port goes to <run>/pair.port), loads the
    // replica index and starts the thread. false (logged) when it cannot.
    bool start(const sPairConfig& config);
    void stop();

    int partnerNode() const { return 3 - m_cfg.nodeId; }

    // This node took a role of a shared alias from the partner: from now on it
    // decides the roles when the link comes (back) up, before a node that
    // merely has run longer.
    // The rule compares when each node last took a role over (wall-clock
    // seconds), not how often: it holds whichever daemon restarted before.
    void raiseEpoch();
    // True while this node's own timers must not fire: the node was stalled
    // past the silence limit (the partner adopted them) and the partner has
    // not yet said which it took. From the daemon's main thread.
    bool holdOwnTimers();
    // The partner said which timers it took (PROC_TIMERS_END).
    void stallSettled();
    uint16_t listenPort() const { return m_listenPort; }
    // The link as its own thread sees it now: false as soon as a connection
    // is closed, before the daemon has taken the down notice from its queue;
    // false too when the thread has not run for the silence limit: a process
    // just woken from a stop past it (SIGSTOP, a stalled machine) has lost
    // the link, though the thread has not yet seen it.
    bool isUp() const;

    // From the daemon's main thread: queued for the partner while the link
    // is up, dropped (false) while it is down.
    bool sendMessage(const VytComMsg_t& msg, const VytComMsgInfo_t& info, const std::string& destOnPartner);
    bool sendReply(const VytComMsg_t& msg, const VytComMsgInfo_t& info);
    bool sendProcess(const std::string& name, int32_t state);
    bool sendRoles(const std::string& alias, const std::string& primary, const std::string& secondary);
    // Timer mirroring (VytTmMirror.h).
    bool sendTimerAdd(const vyt::tm::sTmMirrorTimer& timer);
    bool sendTimerDel(const VytTmTimerId& id);

private:
    struct sConn;
    using tClock = std::chrono::steady_clock;

    void run();
    void noteTurn();
    void openListener();
    void acceptAll();
    void connectOut(tClock::time_point now);
    // An attempt to reach the partner is under way (connecting or in its
    // handshake): the next one waits for its end.
    bool attemptUnderWay() const;
    void onReadable(sConn& c);
    // Handles the whole frames read so far until `until`; false when the
    // connection closed or the time ran out (the rest waits: c.backlog).
    bool takeFrames(sConn& c, tClock::time_point until);
    void onWritable(sConn& c);
    bool handleFrame(sConn& c, uint16_t type, const std::string& header, const std::string& payload, const tMac& mac);
    bool handshakeFrame(sConn& c, uint16_t type, const std::string& payload);
    bool linkFrame(sConn& c, uint16_t type, const std::string& payload);
    void linkUp(sConn& c);
    void closeConn(sConn& c, std::string why);
    void queueRaw(sConn& c, uint16_t type, const std::string& payload);
    void queueAuthed(sConn& c, uint16_t type, const std::string& payload);
    bool enqueue(uint16_t type, std::string payload);
    void flushQueue();
    void replicate(bool linkIsUp);
    // Begins a resend on the active link: the deletes the partner has not
    // acknowledged and this node's own records (after an overflow, every
    // record not known to be the partner's), as they are now. heldUpTo: the
    // queue position up to which changes were lost in an overflow while the
    // link was up; no confirmation is given before the resend is through.
    void startResend(bool overflow, uint64_t heldUpTo);
    // Queues the next slice of the resend; the last one ends it.
    void resendSlice();
    // The link went down during a resend: the next link-up sends again.
    void dropResend();
    // A change drained from this node's replication queue: the index learns
    // it (a put is local, a delete leaves a tombstone).
    void noteLocalChange(const std::string& key, const vyt::ctx::sReplicationItem& item);
    // Queues a delete (with its version) and notes its tombstone as sent.
    void sendDelete(sConn& c, const std::string& key, int type, const std::string& name, uint64_t version);
    // The datagram socket that replicated puts ring (VytCtx.h).
    void openBell();
    // A handshake refused for the shared secret: said on stderr the first
    // time, and the alarm "loss of communication" (217/2, faulty object
    // "pair link", the partner, its address) raised while it lasts;
    // cleared (217/4) when the link comes up.
    void secretRefused(const sConn& c, const std::string& why);
    void secretAgreed();
    // The partner holds the store's queue up to upTo once it has acknowledged
    // every record frame sent on c so far.
    void confirmSent(sConn& c, uint64_t upTo);
    // A record frame queued on c: the queue positions whose writers wait
    // for it (none for a record that only the resend sends).
    void noteSent(sConn& c, const std::vector<uint64_t>& positions);
    // The partner could not apply record frame `frame` of c.
    void frameRefused(sConn& c, uint64_t frame, uint32_t error, int type, const std::string& name);
    // Says when the partner's copies go unconfirmed and when they are
    // confirmed again (once per episode; the store says which it is).
    void noteUnconfirmed(int64_t since);
    void notifyDaemon(int32_t type, const void* body, int32_t length);
    void say(const std::string& text);

    // What the handshake carries to decide who decides: the take-over stamp
    // (wall-clock seconds of this node's last take-over, 0: none) above 32
    // bits of uptime in 10 ms steps.
    uint64_t precedence() const;
    // This node took roles over since this connection's hello was made.
    bool epochMoved(const sConn& c) const;

    sPairConfig m_cfg;
    uint64_t m_startMs = 0;
    std::atomic<uint64_t> m_epoch{0};       // the take-over stamp
    std::atomic<uint64_t> m_takeOvers{0};   // how many take-overs so far (see epochMoved)
    std::atomic<uint64_t> m_aliveMs{0};     // the link thread's last turn
    std::atomic<uint64_t> m_stalledAt{0};   // when the link thread saw this node had been stalled; 0: not
    bool m_stallNotice = false;             // the next link-down event says it was the stall
    int m_listenFd = -1;
    uint16_t m_listenPort = 0;
    int m_wakeFd = -1;
    int m_bellFd = -1;
    bool m_secretSaid = false;    // the link thread's own
    bool m_secretAlarm = false;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // Shared with the main thread.
    std::mutex m_mutex;
    std::deque<std::pair<uint16_t, std::string>> m_outQueue;
    std::atomic<bool> m_up{false};

    // The link thread's own.
    std::vector<std::unique_ptr<sConn>> m_conns;
    sConn* m_active = nullptr;
    tClock::time_point m_nextConnect{};
    std::chrono::milliseconds m_backoff{100};
    tClock::time_point m_nextReplicate{};
    cReplicaIndex m_index;
    uint64_t m_drainedTo = 0;       // the queue position the last drain reached
    bool m_resendPending = false;   // the queue overflowed while the link was down
    bool m_overflowSeen = false;
    int64_t m_unconfirmedSince = 0;   // the episode of unconfirmed puts said; 0: none

    // The resend under way on the active link (the link thread's own).
    struct sResend
    {
        bool active = false;
        bool overflow = false;
        std::vector<std::pair<std::string, uint64_t>> tombs;   // key, the delete's version
        std::vector<vyt::ctx::sReplicationItem> records;
        size_t nextTomb = 0, nextRecord = 0;
        int deletesSent = 0, recordsSent = 0;
        uint64_t heldUpTo = 0;   // confirmations held until the last frame (0: none held)
        // Records changed since the resend began: their change went (or
        // came from the partner) by a frame of its own, the copy taken
        // here is not sent.
        std::unordered_set<std::string> changed;
    };
    sResend m_resend;
};
} // namespace vyt::pair

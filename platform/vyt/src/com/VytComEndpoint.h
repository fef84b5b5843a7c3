// The receiving side of a registered process: its socket, the connections of
// its senders, the messages set aside by type-filtered receives, and the
// queue block that others read with VytComQueueInfo.
#pragma once

#include "VytCom.h"
#include "VytComLive.h"
#include "VytComRing.h"
#include "VytComWire.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vyt::com
{
class cEndpoint
{
public:
    ~cEndpoint();

    // Takes the name (exclusive lock on its queue block), binds the socket.
    // 0 or an error number. A process's own queue wakes on VytComCancel; a
    // stand-alone queue kept by the node daemon does not.
    int open(const std::string& name, bool processQueue = true);
    // Stand-alone queues: off refuses new messages (senders find the socket
    // dead) and keeps what arrived; on accepts again. 0 or an error number.
    int switchOff();
    int switchOn();
    bool isOn() const { return m_listenFd >= 0; }
    // Stops receiving: wakes waiting receivers, removes the socket.
    void close();

    const std::string& name() const { return m_name; }
    void setState(int32_t state);

    // One receive. deadline: null waits for ever; a time in the past looks
    // once (LOOK_ONLY, VytComProcess.h, without reading the clock).
    // ringsOnly: epoll is not asked (the caller's loop saw the doorbell ring
    // and the epoll set unready): what is held, read already and in the rings.
    // arm false (with ringsOnly): rings found empty are not asked for the
    // doorbell (the caller asks with a receive that arms before it sleeps).
    // lookWakeByNs (a look that does not wait, arm true): the caller's loop
    // wakes by then (monotonic clock, ns) anyway, and the rings found empty
    // say so to their senders; 0: they do not say.
    VytResult_t receive(VytComMsg_t* msg, VytComMsgInfo_t* info, const std::chrono::steady_clock::time_point* deadline,
                        int32_t typeFilter, bool ringsOnly = false, bool arm = true, int64_t lookWakeByNs = 0);
    // The epoll set of the connections (and the cancel token): readable while
    // one of them is.
    int receiveFd() const { return m_epollFd; }
    // Takes the doorbell out of the epoll set for the caller's own loop to
    // watch (edge-triggered); a receive that waits watches it again for the
    // time of its wait. -1 when there is no doorbell.
    int bellOutside();

private:
    struct sHeldPacket
    {
        sWireHdr hdr;
        int pid;
        std::vector<char> body;
    };
    struct sPeer
    {
        int pid = 0;
        // The sender name already checked against this peer's pid, padded
        // with NULs (compared whole at every message).
        char verifiedName[sizeof(sWireHdr::sender)] = {};
        bool verified = false;
        int isDaemon = -1;          // 1: the node daemon (may speak for the partner node); -1 not yet known
        // The ring this sender handed over on the connection, and the
        // messages read from the connection since, each waiting for its
        // marker in the ring (or for the ring to run dry once the sender
        // has closed the connection: hungUp).
        std::unique_ptr<cRingReader> ring;
        // The liveness page handed back to that sender, marked closed
        // before the connection is.
        std::unique_ptr<cLiveMark> live;
        std::deque<sHeldPacket> spill;
        bool hungUp = false;
    };

    // Reads one valid message from a ready connection without waiting. With
    // poll false, the connections epoll reported last are read but epoll is
    // not asked again: for a caller that waits in waitReadable next anyway;
    // with poll true it is asked once at most (what comes later is seen by
    // the next receive, or wakes the caller's own wait on receiveFd()).
    bool readOne(bool poll = true);
    bool waitReadable(const std::chrono::steady_clock::time_point* deadline);
    void acceptAll();
    // With no descriptor and no reserve left, the listening socket leaves
    // the epoll set for ACCEPT_PAUSE; receives take it up again after.
    void pauseAccepting();
    void resumeAccepting();
    void dropPeer(int fd);
    bool senderIsPeer(sPeer& peer, const char* sender);
    // Checks a message as it came from a peer (socket packet or ring record)
    // and fixes its sender fields; false drops it.
    bool admit(sPeer& peer, const char* data, size_t n, sWireHdr& hdr, int& pid);
    // Reads a batch from one connection into the batch slots: the count,
    // 0 when nothing is there, -1 when the sender closed it (the peer is
    // dropped, or marked hung up while its ring still holds messages).
    int readBatch(int fd);
    // Hands out the next message of the batch (true), or routes those of
    // senders with a ring to their spill lists and returns false.
    bool nextFromBatch();
    // The next message of the rings, in turn per sender; true when one is set.
    bool nextFromRings();
    // Sets the message to hand out from a held record (kept in m_current).
    void handHeld(sHeldPacket&& held);
    // Before sleeping: every ring asks for a doorbell, saying by when this
    // receiver wakes anyway (the receive's deadline, when the process
    // publishes it: publishWakeBy); true when one of them got something
    // meanwhile (then none asks).
    // nap: the receiver naps until deadline and says so whether or not the
    // process publishes its deadlines.
    bool armRings(const std::chrono::steady_clock::time_point* deadline, bool nap = false);
    void disarmRings();
    // Hands the ring room of the message readOne found last back to its
    // sender, once that message is copied where it goes.
    void releaseCurrent();
    void closeBatchFds();
    int bindListen();
    VytResult_t hand(VytComMsg_t* msg, VytComMsgInfo_t* info, const sWireHdr& hdr, int pid, const char* body);
    // Counts a message as taken off this queue (handed out or dropped).
    void countTaken(const sWireHdr& hdr);

    std::string m_name;
    int m_listenFd = -1;
    int m_epollFd = -1;
    // The doorbell handed to every sender with its liveness page: an event
    // counter in the epoll set, edge-triggered, so that a wake-up costs the
    // receiver nothing beyond its wait (the counter is never read).
    int m_bellFd = -1;
    bool m_bellOutside = false;   // watched by the caller's loop, not in the epoll set
    int m_statsFd = -1;
    int m_lockFd = -1;
    sQueueShared* m_shared = nullptr;
    std::atomic<bool> m_closed{false};
    bool m_processQueue = true;
    static constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};
    bool m_acceptPaused = false;
    std::chrono::steady_clock::time_point m_acceptAgainAt{};

    std::timed_mutex m_recvMutex;       // one receiver at a time; the state below is its own
    std::deque<sHeldPacket> m_held;
    std::unordered_map<int, sPeer> m_peers;
    std::vector<int> m_ready;           // connections epoll reported readable
    size_t m_readyPos = 0;
    int m_burst = 0;
    // A message was handed out since the last wait: the next wait that
    // finds nothing naps (napMicros) before it sleeps until its doorbell.
    bool m_busy = false;
    int64_t m_lookWakeByNs = 0;   // of the receive under way (receive's lookWakeByNs)
    int m_ownNode = 0;            // this process's node as the environment gives it in the receive under way; 0: not looked up yet
    // Messages come in batches of up to RX_BATCH per system call (recvmmsg),
    // each in a slot of WIRE_MAX + 1 bytes; m_rx* describe the one handed out last.
    static constexpr int RX_BATCH = 8;
    std::vector<char> m_rx;
    unsigned m_batchLen[RX_BATCH] = {};
    int m_batchFlags[RX_BATCH] = {};
    int m_batchCount = 0;
    int m_batchPos = 0;
    int m_batchFd = -1;
    int m_batchRingFd[RX_BATCH] = {-1, -1, -1, -1, -1, -1, -1, -1};   // a ring handed over in the slot
    std::vector<char> m_ctl;            // control bytes (passed descriptors) of each slot
    // Connections whose senders write into a ring, with their peers (an
    // entry of m_peers keeps its place until dropPeer erases both).
    struct sRingSender
    {
        int fd;
        sPeer* peer;
    };
    std::vector<sRingSender> m_ringFds;
    size_t m_ringPos = 0;
    int m_ringBurst = 0;
    std::vector<char> m_ringRx;         // the body of a timer expiry taken from a ring last
    sHeldPacket m_current;                    // the spilled message handed out last
    // The message readOne found last: its header (a copy), its body (in the
    // batch slots, m_current, m_ringRx or, held there until
    // releaseCurrent, the ring m_rxRing) and the sender's pid.
    sWireHdr m_rxHdr{};
    const char* m_rxBody = nullptr;
    int m_rxPid = 0;
    cRingReader* m_rxRing = nullptr;
};
} // namespace vyt::com

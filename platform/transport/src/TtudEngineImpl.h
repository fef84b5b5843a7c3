// Inside of the transport engine: listening points, connections and the loop
// state. Everything here belongs to the engine thread, except the posted-message
// queue and the snapshots, which have their own locks.
#pragma once

#include "TtudEngine.h"
#include "TtudFramer.h"
#include "TtudRing.h"
#include "TtudTls.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ttud
{
enum eFraming
{
    FRAMING_SIP,
    FRAMING_CSTA,
};

struct sListenPoint
{
    uint32_t m_id = 0;
    int m_fd = -1;
    int32_t m_transport = WIB_TT_UDP;
    cMsgIPAddress m_addr{};
    uint16_t m_port = 0;       // bound port
    uint8_t m_tos = 0;
    int32_t m_mode = TTUD_CON_MGMT_NONE;
    eFraming m_framing = FRAMING_SIP;
    bool m_mutualTls = false;
    std::string m_receiver;    // who gets the traffic
    // UDP on the io_uring loop: datagrams come by a multishot receive of
    // the ring (armed while m_recvArmed), not by the epoll set.
    bool m_ringRecv = false;
    bool m_recvArmed = false;
};

enum eConnState
{
    CONN_CONNECTING,  // outgoing, TCP connect in progress
    CONN_HANDSHAKE,   // TLS handshake in progress
    CONN_OPEN,
};

// A transport-out waiting for its connection to open; kept so that a failed
// connect can be answered with the failed body.
struct sPendingOut
{
    std::string m_sender;
    uint32_t m_type;
    std::vector<uint8_t> m_body;
};

struct sConnection
{
    int32_t m_handle = 0;
    int m_fd = -1;
    SSL* m_ssl = nullptr;
    bool m_outgoing = false;
    eConnState m_state = CONN_OPEN;
    int32_t m_transport = WIB_TT_TCP;
    int32_t m_mode = TTUD_CON_MGMT_NONE;
    uint32_t m_listenId = 0;       // 0 for outgoing connections
    cMsgIPAddress m_localAddr{};
    uint16_t m_localPort = 0;
    cMsgIPAddress m_remoteAddr{};
    uint16_t m_remotePort = 0;
    std::string m_receiver;
    std::string m_remoteKey;       // key in the reuse index, "" when not indexed
    std::string m_commonName;      // verified peer certificate name (mutual TLS)
    std::unique_ptr<iStreamFramer> m_framer;

    std::string m_rbuf;            // received, not yet framed
    std::string m_wbuf;            // to send, from m_woff on
    std::size_t m_woff = 0;
    bool m_closing = false;        // close once m_wbuf is sent
    // The stream broke the framing rules after messages had been handed
    // on: since then its input is read and dropped while the programs'
    // answers to those messages still go out, until the grace ends.
    int64_t m_unframedSinceMs = 0;
    bool m_handedOn = false;       // a message of it went to a program (or waits to)
    bool m_hsWantsWrite = false;   // TLS handshake waits for writability
    bool m_writeWantsRead = false; // TLS write waits for readability
    uint32_t m_events = 0;         // epoll interest currently set

    // Mode 1: connection notices and traffic held until the program accepts.
    bool m_newSent = false;
    bool m_accepted = false;
    std::vector<std::string> m_held;
    std::size_t m_heldBytes = 0;

    std::vector<sPendingOut> m_pending;
    int64_t m_stateSinceMs = 0;
    int64_t m_partialSinceMs = 0;
    int64_t m_lastActivityMs = 0;   // last bytes in or out (idle close of incoming connections)

    std::size_t pendingWrite() const { return m_wbuf.size() - m_woff; }
};

struct sPosted
{
    std::string m_sender;
    uint32_t m_type;
    std::vector<uint8_t> m_body;
};

int64_t nowMs();
} // namespace ttud

struct cTtudEngine::sImpl
{
    sImpl(iTtudSink& sink, const sTtudEngineConfig& cfg) : m_sink(sink), m_cfg(cfg) {}
    ~sImpl();

    iTtudSink& m_sink;
    sTtudEngineConfig m_cfg;
    int m_epfd = -1;
    // The io_uring loop (TtudRingLoop.cpp): set up by each run on the
    // engine thread, gone when the run ends.
    ttud::cTtudRing m_ring;
    std::atomic<bool> m_ringLoop{false};
    bool m_epollArmed = false;        // the epoll set's wait (or poll) is in the ring
    // The ring waits on the epoll set itself and fills m_ringEvents (a
    // kernel with that operation); else it polls the set, and epoll_wait
    // takes the events.
    bool m_ringEpollWait = false;
    epoll_event m_ringEvents[256];
    bool m_armPending = false;        // a receive or poll must be (re)armed
    int m_evfd = -1;
    int m_timerfd = -1;
    // Kept open to be closed when accept finds no descriptor left: the
    // waiting connection is then accepted and closed at once, so the
    // listening socket does not stay readable (and the loop busy).
    int m_spareFd = -1;
    ttud::cTtudTls m_tls;

    // Posted messages (any thread -> engine thread).
    std::mutex m_qmx;
    std::condition_variable m_doneCv;
    std::deque<ttud::sPosted> m_queue;
    uint64_t m_postedSeq = 0;
    uint64_t m_doneSeq = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Descriptors of the caller's own watched by the loop (watchReadable).
    std::vector<std::function<void()>> m_watched;
    struct sWatch
    {
        int m_fd = -1;
        bool m_edges = false;
        // Polls of it in the ring: TTUD_NAP_BATCH of them, so that its
        // becoming readable is a batch of completions at once and ends a
        // nap's wait (which waits for that many) as it ends any other.
        unsigned m_armed = 0;
        uint64_t m_firedRound = 0;    // the last round its handler ran in
    };
    std::vector<sWatch> m_watchedFds;
    std::function<void()> m_beforeWait;   // watchBeforeWait
    int64_t m_wakeByNs = -1;              // wakeBy for the coming wait; -1 none
    bool m_napping = false;               // the coming wait is a nap (napUntil)
    uint64_t m_ringRound = 0;             // rounds of the io_uring loop
    // The time to the wake-by of the coming wait (taken: the next wait has
    // none); -1: none, 0: it does not wait.
    int64_t takeWaitNs();

    // Engine-thread state.
    std::map<uint32_t, std::unique_ptr<ttud::sListenPoint>> m_listen;
    uint32_t m_nextListenId = 1;
    // Registrations refused because their address is not this machine's
    // (yet): tried again at each tick, so that a listening point opens once
    // its address comes (a node pair's shared address taken over). Each is
    // refused to its sender once, as any refusal.
    struct sPendingListen
    {
        std::string m_sender;
        std::vector<uint8_t> m_body;   // the register message as it came
    };
    static constexpr std::size_t kMaxPendingListen = 64;
    std::vector<sPendingListen> m_pendingListen;
    bool m_retryingListen = false;   // a pending registration is being tried again
    void retryPendingListen();
    std::unordered_map<int32_t, std::unique_ptr<ttud::sConnection>> m_conns;
    std::unordered_map<std::string, int32_t> m_byRemote;
    int32_t m_nextHandle = 1;
    std::vector<uint8_t> m_msg;      // outgoing body scratch
    std::vector<char> m_rxbuf;       // stream read scratch
    std::vector<char> m_udpBuf;      // datagram batch scratch
    // Datagrams to send, gathered while the loop handles a round of events
    // and sent together (sendmmsg) at its end, or when the batch is full.
    struct sUdpOut
    {
        int m_fd = -1;
        sockaddr_storage m_to{};
        socklen_t m_toLen = 0;
        std::string m_sender;
        std::vector<uint8_t> m_body;   // the whole transport-out message (for its error answer)
        std::size_t m_textLen = 0;     // the datagram: TTUD_OUT_HEAD_SIZE bytes into m_body
        cMsgIPAddress m_remoteAddr{};
        uint16_t m_remotePort = 0;
    };
    static constexpr std::size_t kUdpOutBatch = 32;
    std::vector<sUdpOut> m_udpOut;   // entries kept for their room; m_udpOutCount in use
    std::size_t m_udpOutCount = 0;
    // io_uring loop: datagrams handed to the ring, each until its completion.
    struct sUdpSend
    {
        msghdr m_hdr{};
        iovec m_iov{};
        sUdpOut m_out;
    };
    std::vector<std::unique_ptr<sUdpSend>> m_sends;
    std::vector<uint32_t> m_freeSends;
    // Sends in the ring by submission sequence: a send succeeds without a
    // completion (only a failure posts one), so its slot is free once the
    // kernel took it and the completions posted until then were read.
    std::deque<std::pair<unsigned, uint32_t>> m_sendsQueued;

    // Snapshots for other threads.
    mutable std::mutex m_snapMx;
    std::vector<sTtudListenInfo> m_listenSnap;
    std::atomic<std::size_t> m_connCount{0};

    // Loop (TtudEngine.cpp).
    void runLoop();
    void runEpollLoop();
    // One batch of epoll events (both loops).
    void onEpollEvents(const epoll_event* events, int n);
    void drainPosted();
    // One message of a program (body may be null when len is 0).
    void dispatch(const std::string& sender, uint32_t type, const uint8_t* body, std::size_t len);
    void onTimer();
    void updateListenSnapshot();

    // Listening points (TtudListen.cpp).
    void onRegister(const std::string& sender, const uint8_t* body, std::size_t len);
    void onUnregister(const std::string& sender, const uint8_t* body, std::size_t len);
    void onListenerReadable(ttud::sListenPoint& lp);
    void onUdpReadable(ttud::sListenPoint& lp);
    // Sends the gathered datagrams; a failed one is answered to its sender.
    void flushUdp();
    // As flushUdp on epoll; on io_uring they go with the loop's next
    // system call.
    void flushUdpLater();
    // One datagram received on lp (both loops).
    void onDatagram(ttud::sListenPoint& lp, const sockaddr* from, const char* data, std::size_t len, bool truncated);

    // io_uring loop (TtudRingLoop.cpp).
    bool startRing();
    bool probeRingEpollWait();
    void runRingLoop();
    void stopRing();
    void armRing();
    void reapRing();
    void queueUdp();
    void onRecvDone(uint32_t id, const io_uring_cqe& cqe);
    void onSendDone(uint32_t slot, int result);
    // The reason a failed UDP send from socket fd is answered with (both
    // loops): TTUD_ERR_ADDRESS_GONE when the address the socket is bound to
    // is no longer this machine's, else TTUD_ERR_SEND_FAILED.
    static int32_t udpSendFailure(int fd, int err);
    void onAcceptable(ttud::sListenPoint& lp);
    ttud::sListenPoint* findListen(int32_t transport, const cMsgIPAddress& addr, uint16_t port);
    ttud::sListenPoint* findUdpSource(const cMsgIPAddress& addr, uint16_t port);
    void closeListen(uint32_t id);

    // Connections (TtudConnection.cpp).
    ttud::sConnection* addConnection(int fd, int32_t transport, int32_t mode);
    int32_t allocHandle();
    void onConnEvent(int32_t handle, uint32_t events);
    void doHandshake(ttud::sConnection& c);
    void onOpen(ttud::sConnection& c);
    bool doRead(ttud::sConnection& c);
    bool frame(ttud::sConnection& c);
    bool flush(ttud::sConnection& c);
    bool queueSend(ttud::sConnection& c, const uint8_t* data, std::size_t len);
    void updateInterest(ttud::sConnection& c);
    void cut(ttud::sConnection& c, const std::string& why);
    // A framing error: cut off at once, or after the grace when messages
    // framed before it may still be answered.
    bool onFramingError(ttud::sConnection& c, const char* why);
    void closeConnection(int32_t handle, bool notifyProgram, int32_t failReason);
    bool deliverStream(ttud::sConnection& c, const char* text, std::size_t len);

    // Messages to and from the programs (TtudMessages.cpp).
    void onOut(const std::string& sender, const uint8_t* body, std::size_t len);
    void onConAccept(const std::string& sender, const uint8_t* body, std::size_t len);
    void onConClose(const std::string& sender, const uint8_t* body, std::size_t len);
    void sendError(const std::string& to, uint32_t type, const uint8_t* body, std::size_t len, int32_t reason);
    void sendIn(const std::string& to, int32_t handle, int32_t transport, const cMsgIPAddress& remote,
                uint16_t remotePort, const cMsgIPAddress& local, uint16_t localPort, const char* text,
                std::size_t len, const std::string& commonName);
    void sendConNew(const ttud::sConnection& c);
    void sendDisconnect(const std::string& to, int32_t handle, const cMsgIPAddress* listenAddr);
    void notice(eTtudNotice kind, int32_t handle, const std::string& text) { m_sink.ttudNotice(kind, handle, text); }
    // Copies the fixed head of a program's request (message `type`) out of
    // its body. A body shorter than the head is refused: a notice naming the
    // request (`what`), the error reply to the sender, and false.
    template <class tHead>
    bool takeHead(const std::string& sender, uint32_t type, const char* what, const uint8_t* body, std::size_t len,
                  tHead& head)
    {
        static_assert(std::is_trivially_copyable_v<tHead>);
        if (len < sizeof(tHead))
        {
            notice(TTUD_NOTICE_BAD_REQUEST, -1, std::string(what) + " from " + sender + " too short");
            sendError(sender, type, body, len, TTUD_ERR_BAD_MESSAGE);
            return false;
        }
        std::memcpy(&head, body, sizeof head);
        return true;
    }
    ttud::sConnection* connectOut(const std::string& sender, const ttudMessageOut_t& head, int32_t& reason);
};

// epoll tags: kind in the top byte, id below.
namespace ttud
{
constexpr uint64_t TAG_EVENT = 1ull << 56;
constexpr uint64_t TAG_TIMER = 2ull << 56;
constexpr uint64_t TAG_LISTEN = 3ull << 56;
constexpr uint64_t TAG_CONN = 4ull << 56;
constexpr uint64_t TAG_WATCHED = 5ull << 56;
constexpr uint64_t TAG_SEND = 6ull << 56;     // io_uring: a datagram's send, by slot
constexpr uint64_t TAG_EPOLL = 7ull << 56;    // io_uring: the poll of the epoll set
constexpr uint64_t TAG_MASK = 0xFFull << 56;
} // namespace ttud

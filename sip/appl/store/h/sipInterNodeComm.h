// cInterNodeComm: the partner-node link of a uagate instance. The server
// side accepts the partner's connection (only from the configured partner
// address) and decodes what arrives (handleSyncMsg, on the server thread);
// the client side connects to the partner's server, polls it every period
// and sends the queued synchronisation messages (one send thread). Every
// connection starts with the pair handshake over the node's pair secret;
// without a secret the link stays off (traced once). Frames: sipSyncFrame.h;
// both connections write each frame at once (no Nagle delay).
//
// The client declares the link lost when more than maxUnansweredPolls polls
// went unanswered (onLinkDown), closes and reconnects every period; every
// (re)connect asks for a bulk synchronisation and calls onConnected. A new
// connection of the partner (past the handshake) while the client's own
// connection has been closed at the partner's end (the partner restarted:
// that connection went to its old instance) drops that connection at once,
// before anything of the new one is read, and the client connects again
// without waiting for its period; a client connection that is alive stays
// (the partner only reconnected its client). Queued
// messages wait for a connection (up to queueLimit; a simplex node queues
// nothing); one whose send fails is dropped, and with it every bulk phase
// completion queued behind it (messageLost).
#pragma once

#include "VytPairAuth.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>

class cInterNodeComm
{
public:
    struct sLinkConfig
    {
        std::string serverAddr;        // own cluster interface: listen here, connect from here
        uint16_t serverPort = 0;       // 0: any free port (serverPort() tells which)
        std::string clientAddr;        // the partner's interface: connect there, accept only from there
        uint16_t clientPort = 0;
        int ownNode = 1;
        int partnerNode = 2;
        std::string secret;            // the node's pair secret; empty: the link stays off
        bool cluster = true;           // false: a simplex node runs no client
        int pollPeriodMs = 1000;
        int initialPasses = 15;        // poll periods to the first connection; then start-up goes on alone
                                       // (at once after a first attempt that timed out)
        int maxUnansweredPolls = 3;
        int handshakeTimeoutMs = 5000;
        int receiveTimeoutMs = 60000;  // a frame begun and not finished in this time closes the connection
        int bindRetries = 10;          // a listening address that cannot be bound is tried again so often,
        int bindRetryMs = 60000;       // this far apart, by the server thread; then the server gives up
        int acceptRetryMs = 1000;      // a failed accept is tried again after this
        std::size_t queueLimit = 100000;
        // The socket calls whose failures the server side tells apart (empty:
        // the system's own). Tests put failures here that loopback cannot
        // make happen.
        std::function<int(int fd, int backlog)> listenCall;
        std::function<int(int fd, sockaddr* from, socklen_t* length, int flags)> acceptCall;
        std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> pollCall;
        std::function<void()> onConnected;   // the client (re)connected (client thread)
        std::function<void()> onLinkDown;    // the client lost its connection (client or server thread)
    };

    // Ports and addresses by instance key (base port B): 11 listens on IP1:B
    // and connects to IP2:B+1, 12 the reverse; 21 listens on IP2:B+3 and
    // connects to IP1:B+2, 22 the reverse; other keys get nothing.
    static void addressesOf(int instanceKey, const std::string& ip1, const std::string& ip2, uint16_t basePort,
                            sLinkConfig& config);

    // The link of this process from the settings: instance key, cluster
    // interfaces and base port, the node's id and pair secret (false, traced
    // once, when the node has none: the link stays off), the cluster flag.
    static bool configFromSettings(sLinkConfig& config);

    explicit cInterNodeComm(const sLinkConfig& config);
    ~cInterNodeComm();
    cInterNodeComm(const cInterNodeComm&) = delete;
    cInterNodeComm& operator=(const cInterNodeComm&) = delete;

    // The one instance of the process (null while none).
    static cInterNodeComm* mcInterNodeComm;

    // Starts the server, client and send threads: false (traced) when the
    // link stays off (no secret), or the server cannot listen and no retry
    // is configured. A server that cannot bind at once tries again on its
    // thread (bindRetries, bindRetryMs); when the last try fails the sync
    // state becomes no-sync (noPartner) and the server thread ends, while
    // the client side goes on.
    bool StartCommunicate();

    // Starts the process's link for `config` (configured: the settings gave
    // one, configFromSettings). Where there is no partner to synchronise with
    // (no link configured, an instance key without a partner, a simplex
    // node, a link that cannot start) the sync state becomes no-sync at
    // once, so that start-up does not wait for a partner; a server whose
    // retries to bind all fail makes it no-sync when they end. The link object
    // made (null when none) is mcInterNodeComm.
    static cInterNodeComm* startForProcess(const sLinkConfig& config, bool configured);
    void StopCommunicate();

    // Whether the client holds an authenticated connection.
    bool IsAbleToSend() const { return m_clientUp.load(); }
    // Queues a message for the partner (ownership of the malloc'd bytes
    // passes): false when dropped (stopped, simplex, queue full).
    bool enqueue(char* bytes, int len, bool highPriority);
    // Queues a bulk phase's completion (ownership passes) unless `whole`,
    // asked under the queue's lock, says messages of the phase were lost:
    // true when queued.
    bool enqueueCompletion(char* bytes, int len, const std::function<bool()>& whole);
    // A message for the partner was lost (the link calls it when a send
    // fails, a message finds no connection or does not make a frame, and
    // when an open connection is closed): the loss is noted for the bulk
    // synchronisation and every phase completion still queued is dropped,
    // since the messages of its phase ahead of it may not have arrived.
    void messageLost();
    void pollAckReceived() { m_sentPolls.store(0); }
    // Whether the client's connection writes each frame at once (Nagle's
    // rule off): false while there is none.
    bool clientSendsAtOnce();

    uint16_t serverPort() const { return m_boundPort.load(); }
    // Counters for supervision and tests.
    uint64_t handshakeFailures() const { return m_handshakeFailures.load(); }
    uint64_t framesReceived() const { return m_framesReceived.load(); }
    uint64_t linkLosses() const { return m_linkLosses.load(); }
    bool serverConnected() const { return m_serverUp.load(); }
    // Incoming connections that passed the handshake.
    uint64_t serverSessions() const { return m_serverSessions.load(); }
    std::size_t queued()
    {
        std::lock_guard<std::mutex> g(m_queueMutex);
        return m_queue.size();
    }
    // Takes the message at the head of the queue out (for a link that is
    // not started: supervision and tests); false when the queue is empty.
    bool takeQueued(std::string& out)
    {
        std::lock_guard<std::mutex> g(m_queueMutex);
        if (m_queue.empty())
            return false;
        const sQueued q = m_queue.front();
        m_queue.pop_front();
        out.assign(q.bytes, static_cast<std::size_t>(q.len));
        std::free(q.bytes);
        return true;
    }

private:
    void serverThread();
    void clientThread();
    void sendThread();
    bool openListener();
    int sysListen(int fd, int backlog);
    int sysAccept(int fd, sockaddr* from, socklen_t* length, int flags);
    int sysPoll(pollfd* fds, nfds_t count, int timeoutMs);
    // The server thread's retries of openListener: true once it listens,
    // false after the last failed try or on stop.
    bool listenWithRetries();
    // The next connection from the partner's address (others are refused
    // and closed), or -1.
    int acceptPartner();
    // Serves one connection until it ends: the partner's next connection
    // when that ended it, else -1.
    int serveConnection(int fd);
    // A connection to the partner: its descriptor, or -1 with the reason's
    // errno kept in m_connectErrno. initial: an attempt of the first passes
    // (its opening is traced as such).
    int connectToPartner(bool initial);
    // The client thread's connection attempt while the client is down: the
    // loss reported first; true when connected. An attempt of the first
    // passes (initial) that fails traces its error code.
    bool reconnectClient(bool& everUp, bool initial);
    // The partner's new connection passed the handshake (server thread): a
    // client connection the partner's end closed is dropped, and a client
    // that is down is woken to connect now.
    void partnerConnectedAnew();
    // Reports the loss of the client's connection once per connection
    // (linkDown, onLinkDown), from whichever thread saw it first.
    void reportClientLoss();
    // Connects the socket to the partner; false (errno set) when the
    // connection failed, took longer than the handshake's time or the link
    // was stopped meanwhile.
    bool connectOrStop(int fd, const sockaddr_in& remote);
    void closeClient();
    // closeClient with m_clientMutex held.
    void closeClientLocked();
    bool sendAll(int fd, const std::string& bytes);
    // messageLost with m_queueMutex held.
    void messageLostLocked();

    sLinkConfig m_cfg;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    // The bound listening socket could not listen: the server side gives up
    // without retries.
    bool m_listenFailed = false;
    std::atomic<uint16_t> m_boundPort{0};
    std::atomic<bool> m_stop{false};
    std::thread m_server;
    std::thread m_client;
    std::thread m_sender;

    // The client connection and its session: under m_clientMutex.
    std::mutex m_clientMutex;
    int m_clientFd = -1;
    vyt::pair::sPairSession m_clientSession;
    uint64_t m_sendSeq = 0;
    std::atomic<bool> m_clientUp{false};
    // Why the client thread's last connection attempt failed (client thread).
    int m_connectErrno = 0;
    // A connection was made whose loss is not reported yet.
    std::atomic<bool> m_clientLossDue{false};
    // Held while a loss is reported: a thread that finds it reported by
    // another goes on only once that report is complete.
    std::mutex m_lossMutex;
    std::atomic<int> m_sentPolls{0};

    // The send queue.
    struct sQueued
    {
        char* bytes;
        int len;
    };
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::deque<sQueued> m_queue;
    // The client thread is to connect now, not at its next period (under
    // m_queueMutex, m_queueCv notified).
    bool m_connectNow = false;
    // g_sip_time of the last report of a full queue (-1: none yet); under
    // m_queueMutex.
    int64_t m_lastFullReport = -1;

    std::atomic<bool> m_serverUp{false};
    std::atomic<uint64_t> m_handshakeFailures{0};
    std::atomic<uint64_t> m_serverSessions{0};
    std::atomic<uint64_t> m_framesReceived{0};
    std::atomic<uint64_t> m_linkLosses{0};
};

// Starts the partner link of the process from its settings (main, once the
// thread queues exist), with the bulk synchronisation's hooks on the own
// process status: see cInterNodeComm::startForProcess. False when no link runs.
bool sipStartPartnerLink();
// Stops and destroys the process's link (every exit path of main).
void sipStopPartnerLink();

// The socket engine of the transport process, free of the platform messaging.
//
// The engine reads the platform messages of TtudMessages.h that the signalling
// programs send (register, unregister, transport-out, connection accept and
// close, IPsec bypass) through post(), owns every SIP and CSTA socket, and
// hands what it has to say (transport-in, error replies, connection notices,
// connection results) to a sink as platform messages addressed to a receiver
// alias. One thread runs the loop; no thread per connection. The loop waits
// with io_uring when the kernel gives one (the datagram receives, the sends
// of a round and the wait for the next event in one system call), else with
// epoll; a notice at the start of each run says which, and why.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "TtudMessages.h"

// Things worth a line in the transport's log, handed to the sink as they happen.
enum eTtudNotice : int
{
    TTUD_NOTICE_PEER_CUT = 1,      // a peer broke the framing rules and was disconnected
    TTUD_NOTICE_PEER_CLOSED,       // a peer closed its connection
    TTUD_NOTICE_TLS_FAILED,        // a TLS handshake or read failed
    TTUD_NOTICE_DROPPED,           // a datagram or message was dropped (too large, no receiver)
    TTUD_NOTICE_BAD_REQUEST,       // a platform message from a signalling program was refused
    TTUD_NOTICE_LISTENING,         // a listening point was opened or closed
    TTUD_NOTICE_CONNECTED,         // a connection was accepted or opened
    TTUD_NOTICE_LOOP,              // the loop started: which wait it uses (io_uring or epoll), and why
};

// The environment switch that keeps the loop on epoll whatever the setting:
// TTUD_EVENT_LOOP=epoll.
constexpr const char* TTUD_EVENT_LOOP_ENV = "TTUD_EVENT_LOOP";

// Events a nap (cTtudEngine::napUntil) gathers at most before its wait ends
// early: the buffers of datagram receives are never all taken by one nap.
constexpr unsigned TTUD_NAP_BATCH = 16;

// One piece of a body the engine hands on in pieces.
struct sTtudPart
{
    const void* m_data;
    std::size_t m_length;
};
// Most pieces of such a body.
constexpr std::size_t TTUD_MAX_PARTS = 3;

// Receiver of everything the engine sends. Called on the engine thread only.
class iTtudSink
{
public:
    virtual ~iTtudSink() = default;
    // One platform message of `msgType` for `receiver`; the body is valid during the call.
    virtual void ttudSend(const std::string& receiver, uint32_t msgType, const void* body,
                          std::size_t length) = 0;
    // The same for a body made of `count` pieces (at most TTUD_MAX_PARTS)
    // one after another, each valid during the call, so that text the engine
    // holds is not copied into a body first. By default the pieces are
    // joined and handed to ttudSend.
    virtual void ttudSendParts(const std::string& receiver, uint32_t msgType, const sTtudPart* parts,
                               std::size_t count);
    // A log-worthy event. conHdl is -1 when no connection is concerned.
    virtual void ttudNotice(eTtudNotice kind, int32_t conHdl, const std::string& text) = 0;
};

struct sTtudEngineConfig
{
    // TLS: PEM certificate chain and private key of this node. Without both, a
    // TLS listening point or outgoing TLS connection is refused.
    std::string m_tlsCertFile;
    std::string m_tlsKeyFile;
    // PEM file of the certificate authorities that peer certificates must chain
    // to (mutual TLS, and servers of outgoing TLS connections). Empty: the
    // system's default trust store.
    std::string m_tlsCaFile;
    // Outgoing TLS: the certificate and key presented when a server asks for
    // one (a certificate with the clientAuth purpose). Empty: none is
    // presented (the node's server certificate is never used as a client's).
    std::string m_tlsClientCertFile;
    std::string m_tlsClientKeyFile;
    // Outgoing TLS: the name a server's certificate must carry (RFC 6125: a
    // DNS subjectAltName, wildcards only as the whole left-most label), by the
    // server's address as text ("192.0.2.7", "2001:db8::1"). A server without
    // a configured name must carry its address as an iPAddress subjectAltName.
    std::map<std::string, std::string> m_tlsPeerNames;
    // TLS 1.2 cipher suites (OpenSSL list syntax): by default only ECDHE key
    // exchange with AES-GCM or ChaCha20-Poly1305, so no suite without forward
    // secrecy and no CBC-SHA1 one. TLS 1.3 suites are not affected.
    std::string m_tlsCipherList = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                  "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                  "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

    // SIP over TCP/TLS framing limits (RFC 3261 18.3: messages are delimited by
    // Content-Length on streams). A message is at most m_maxSipMessage bytes in
    // all, its header part (start line to the empty line) at most m_maxSipHeader.
    std::size_t m_maxSipHeader = 16384;
    std::size_t m_maxSipMessage = TTUD_MAX_SIP_TEXT;
    // Largest CSTA frame delivered: the longest that fits one platform message
    // (65536-byte body) with the transport-in head and an empty trailer; over
    // mutual TLS the peer's common name counts too (TTUD_MAX_IN_MSG).
    std::size_t m_maxCstaFrame = 65472;

    // Bytes that may wait in one connection's send queue before a transport-out
    // for it is refused with TTUD_ERR_QUEUE_FULL.
    std::size_t m_maxSendQueue = 4u << 20;
    // Bytes a CSTA connection may receive before its program accepts it.
    std::size_t m_maxHeldBytes = 256u << 10;
    // Most connections at once; a connection beyond it is refused at accept.
    std::size_t m_maxConnections = 10000;
    // Most incoming connections from one remote address at once; one more is
    // refused at accept, so that one peer cannot take every connection.
    std::size_t m_maxConnectionsPerAddress = 256;
    // An incoming connection that has carried nothing either way for this
    // long is closed (any bytes count, so RFC 5626 CRLF keep-alives keep a
    // connection open). 0 = never.
    int m_idleConnectionTimeoutMs = 900000;
    // A partly received stream message or an unfinished TLS handshake older than
    // this is cut off (slow peers must not hold buffers forever). 0 = no limit.
    int m_idleMessageTimeoutMs = 30000;
    // A stream that breaks the framing rules after messages were framed on
    // it is read no further (its bytes are dropped), but stays open this long
    // for the programs' answers to those messages; then it is closed (once
    // they are written, at most as long again). 0 = closed at once.
    int m_framingErrorGraceMs = 2000;
    // An outgoing connection (TCP connect and TLS handshake) or an incoming TLS
    // handshake not finished within this time fails. 0 = no limit.
    int m_connectTimeoutMs = 10000;

    // The loop waits with io_uring when the kernel gives one (and
    // TTUD_EVENT_LOOP is not "epoll"); false keeps it on epoll.
    bool m_useRing = true;
    // On io_uring, the ring waits on the epoll set of the TCP and TLS
    // sockets itself when the kernel can (one system call a round); false
    // (or a kernel that cannot) polls the set and reads it with epoll_wait.
    bool m_ringWaitsOnEpoll = true;

    // Connection handles this engine hands out, first to last (both
    // positive). The two nodes of a pair use ranges of their own, so that a
    // program that takes connections from both transports never holds two
    // connections under one handle.
    int32_t m_firstHandle = 1;
    int32_t m_lastHandle = INT32_MAX;
};

// The handle range of the transport of node `node` (1 or 2): 2^24 handles
// each, node 1 from 1 on, node 2 from 0x1000001 on. Any other node id keeps
// the whole positive range.
void ttudHandleRangeOfNode(int node, int32_t& first, int32_t& last);

// A snapshot of one listening point (tests and traces).
struct sTtudListenInfo
{
    int32_t m_transport;
    cMsgIPAddress m_addr;
    uint16_t m_port;          // the bound port (the one the system chose for port 0)
    int32_t m_mode;
    std::string m_receiver;
};

class cTtudEngine
{
public:
    cTtudEngine(iTtudSink& sink, const sTtudEngineConfig& config);
    ~cTtudEngine();
    cTtudEngine(const cTtudEngine&) = delete;
    cTtudEngine& operator=(const cTtudEngine&) = delete;

    // Creates the epoll set and the TLS contexts. False with a reason on failure.
    // Sets SIGPIPE to be ignored for the process: a peer that vanishes while
    // TLS writes to it must cost that connection only.
    bool init(std::string& error);

    // Thread-safe: hands one platform message from `sender` to the engine thread.
    // The body is copied.
    void post(const std::string& sender, uint32_t msgType, const void* body, std::size_t length);

    // Before start(): calls onReadable on the engine thread whenever fd is
    // readable (level-triggered), or with edges each time it becomes readable
    // again (edge-triggered: for a descriptor that is never read); the
    // caller keeps fd open while the engine runs. A handler hands its
    // messages on with handle(). False when fd cannot be watched.
    bool watchReadable(int fd, std::function<void()> onReadable, bool edges = false);
    // Before start(): calls beforeWait on the engine thread each time the
    // loop is about to wait for events (a handler may hand messages on with
    // handle(); they are sent before the wait). For a source that is looked
    // at without a system call and asked to signal a watched descriptor
    // only while the loop sleeps.
    void watchBeforeWait(std::function<void()> beforeWait);
    // On the engine thread only (from beforeWait): the loop's coming wait
    // ends by then at the latest (CLOCK_MONOTONIC, ns; 0 or past: it does not
    // wait), for that one wait: a source that naps while it is busy and told
    // its senders by when it looks again.
    void wakeBy(int64_t monotonicNs);
    // As wakeBy, for a nap: the coming wait ends by then at the latest, and
    // what the sockets, the timer and posted messages bring meanwhile is
    // gathered until then (or until TTUD_NAP_BATCH events are there) rather
    // than ending the wait at its first datagram, so that a busy loop wakes
    // about once a nap. A watched descriptor that becomes readable still
    // ends the wait at once (the messaging's wake-ups keep their meaning).
    // The io_uring loop gathers; the epoll loop takes it as wakeBy.
    void napUntil(int64_t monotonicNs);
    // On the engine thread only (from a watched handler): handles one
    // platform message at once, as post() would have it handled. The UDP
    // datagrams it sends leave together with the others of the loop's round
    // (one sendmmsg), once the handler returns.
    void handle(const std::string& sender, uint32_t msgType, const void* body, std::size_t length);

    // Runs the loop on the calling thread until stop().
    void run();
    // Thread-safe: makes run() return soon; open sockets stay until destruction.
    void stop();

    // Starts run() on a thread of the engine's own; join() waits for it after stop().
    bool start();
    void join();

    // Thread-safe: returns once every message posted before the call was
    // handled (the loop must be running), or when the engine stops.
    void sync();

    // Thread-safe snapshots.
    std::vector<sTtudListenInfo> listeners() const;
    std::size_t connectionCount() const;
    // Thread-safe: true while the loop runs on io_uring (false before,
    // after, and on the epoll path).
    bool ringLoop() const;

    struct sImpl;

private:
    std::unique_ptr<sImpl> m_impl;
};

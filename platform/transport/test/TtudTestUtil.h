// Helpers of the transport tests: a recording sink, message builders and
// small blocking socket clients on loopback.
#pragma once

#include "TtudEngine.h"
#include "TtudMessages.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ttudtest
{
struct sSent
{
    std::string m_receiver;
    uint32_t m_type;
    std::vector<uint8_t> m_body;
};

struct sNotice
{
    eTtudNotice m_kind;
    int32_t m_handle;
    std::string m_text;
};

// Parsed transport-in message.
struct sIn
{
    ttudMessageIn_t m_head;
    std::string m_text;
    std::string m_commonName;
};
bool parseIn(const std::vector<uint8_t>& body, sIn& out);

// Records what the engine sends; tests wait for a message with a deadline.
class cFakeSink : public iTtudSink
{
public:
    void ttudSend(const std::string& receiver, uint32_t type, const void* body, std::size_t len) override;
    void ttudNotice(eTtudNotice kind, int32_t handle, const std::string& text) override;

    // Waits (at most 5 s) for a message of `type` after the ones already taken;
    // false on time-out. Messages of other types stay for later waits.
    bool take(uint32_t type, sSent& out, int timeoutMs = 5000);
    // Waits for the next transport-in message and parses it; false on time-out
    // or a damaged body. `receiver`, when given, gets the program it went to.
    bool takeIn(sIn& out, std::string* receiver = nullptr, int timeoutMs = 5000);
    bool waitNotice(eTtudNotice kind, sNotice& out, int timeoutMs = 5000);
    std::size_t count(uint32_t type);

private:
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::vector<sSent> m_sent;
    std::vector<bool> m_taken;
    std::vector<sNotice> m_notices;
    std::vector<bool> m_noticeTaken;
};

std::vector<uint8_t> makeRegister(int32_t transport, const char* addr, uint16_t port, int32_t mode,
                                  const char* receiver, int32_t sslType = SSL_TYPE_NONE, uint8_t tos = 0);
std::vector<uint8_t> makeUnregister(int32_t transport, const char* addr, uint16_t port);
std::vector<uint8_t> makeOut(int32_t seqNum, int32_t msgId, int32_t conHdl, int32_t transport, const char* local,
                             uint16_t localPort, const char* remote, uint16_t remotePort, const std::string& text,
                             bool withFlagByte = true);
template <class T>
std::vector<uint8_t> bytesOf(const T& v)
{
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
template <class T>
T as(const std::vector<uint8_t>& b)
{
    T v{};
    std::memcpy(&v, b.data(), b.size() < sizeof v ? b.size() : sizeof v);
    return v;
}

std::string addrText(const cMsgIPAddress& a);

// Blocking sockets with time-outs.
class cSock
{
public:
    cSock() = default;
    explicit cSock(int fd) : m_fd(fd) {}
    ~cSock();
    cSock(cSock&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    cSock& operator=(cSock&& o) noexcept;
    int fd() const { return m_fd; }
    uint16_t localPort() const;

    static cSock udp(const char* addr);               // bound to an ephemeral port
    static cSock tcpConnect(const char* addr, uint16_t port);
    static cSock tcpListen(const char* addr);          // ephemeral port
    cSock accept(int timeoutMs = 5000) const;

    bool sendAll(const std::string& data) const;
    bool sendTo(const std::string& data, const char* addr, uint16_t port) const;
    // Receives one datagram, or whatever bytes arrive on a stream.
    bool recvSome(std::string& out, int timeoutMs = 5000) const;
    // Reads a stream until `n` bytes are there.
    bool recvExactly(std::size_t n, std::string& out, int timeoutMs = 5000) const;
    // True when the peer closed the stream (within the time-out).
    bool waitClosed(int timeoutMs = 5000) const;
    void close();

private:
    int m_fd = -1;
};

// A SIP request text with Content-Length set from the body.
std::string sipRequest(const std::string& method, const std::string& body = "", const std::string& callId = "c1");

// A CSTA frame: 8-byte header (0, 0, big-endian total length, invoke id) and XML.
std::string cstaFrame(const std::string& invokeId, const std::string& xml);
} // namespace ttudtest

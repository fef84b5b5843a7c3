// Framing of messages on a byte stream: SIP by Content-Length (RFC 3261 18.3)
// and CSTA by the length in its 8-byte application header.
//
// Contract of next(): the caller passes everything received and not yet
// consumed; after every call it drops the first `m_consumed` bytes of its
// buffer (message bytes and ignorable bytes before them). A framer keeps what
// it learnt about a partly received message between calls, relative to the
// start of the caller's buffer after that drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ttud
{
enum eFrameResult
{
    FRAME_NEED_MORE,  // no complete message yet
    FRAME_MESSAGE,    // one message at [m_start, m_start + m_length)
    FRAME_ERROR,      // the stream breaks the rules; m_error says how; cut the peer off
};

struct sFrame
{
    eFrameResult m_result = FRAME_NEED_MORE;
    std::size_t m_start = 0;
    std::size_t m_length = 0;
    std::size_t m_consumed = 0;
    const char* m_error = "";
    // SIP: keep-alive pings (CRLFCRLF between messages, RFC 5626 3.5.1) seen
    // in the consumed bytes; each is answered with one CRLF "pong".
    int m_pings = 0;
};

class iStreamFramer
{
public:
    virtual ~iStreamFramer() = default;
    virtual sFrame next(const char* data, std::size_t len) = 0;
    // True while a message has started but is not complete.
    virtual bool partial() const = 0;
};

class cSipStreamFramer final : public iStreamFramer
{
public:
    cSipStreamFramer(std::size_t maxHeader, std::size_t maxMessage)
        : m_maxHeader(maxHeader), m_maxMessage(maxMessage) {}
    sFrame next(const char* data, std::size_t len) override;
    bool partial() const override { return m_started; }

private:
    void reset();
    const char* checkStartLine(const char* line, std::size_t len) const;
    const char* parseContentLength(const char* hdr, std::size_t len, std::size_t& value) const;

    std::size_t m_maxHeader;
    std::size_t m_maxMessage;
    bool m_started = false;      // bytes of a message are in the buffer
    int m_pingState = 0;         // bytes of "\r\n\r\n" matched between messages
    bool m_startLineOk = false;  // the start line was complete and valid
    bool m_sawSpace = false;     // the start line's first blank was seen
    std::size_t m_scanned = 0;   // header bytes already checked
    std::size_t m_headerLen = 0; // 0 until the empty line was found
    std::size_t m_bodyLen = 0;
};

class cCstaStreamFramer final : public iStreamFramer
{
public:
    explicit cCstaStreamFramer(std::size_t maxFrame) : m_maxFrame(maxFrame) {}
    sFrame next(const char* data, std::size_t len) override;
    bool partial() const override { return m_partial; }

private:
    std::size_t m_maxFrame;
    bool m_partial = false;
};
} // namespace ttud

// A copy of the response a thread hands to the transport process, taken
// while the thread holds an open cSipSentResponseCopy: the refusal of a
// request gets back its answer exactly as sent (transport-out message, head
// and text, and the dispatcher it went to) to send it again for a
// retransmission of the request, as a server transaction keeps its final
// response (RFC 3261 17.2.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sSipSentResponse
{
    int32_t m_type = 0;       // the platform message type of the transport-out message
    std::string m_alias;      // the dispatcher it was sent to
    std::string m_message;    // the transport-out message: head, then the response text
    bool m_taken = false;     // a response was sent while the copy was open
};

// Open on the thread that makes it until it ends: the last response the
// thread hands to the transport meanwhile is copied into `into`. One open
// copy a thread; a nested one takes over until it ends.
class cSipSentResponseCopy
{
public:
    explicit cSipSentResponseCopy(sSipSentResponse& into);
    ~cSipSentResponseCopy();
    cSipSentResponseCopy(const cSipSentResponseCopy&) = delete;
    cSipSentResponseCopy& operator=(const cSipSentResponseCopy&) = delete;

private:
    sSipSentResponse* m_previous;
};

// Called by the routine that hands a response to the transport: copies the
// message into the thread's open copy, if any.
void sipNoteSentResponse(int32_t type, const std::string& alias, const unsigned char* message, std::size_t length);

// The call engine's answer to an AreUThere audit request.
#include "CstaAuditAnswer.h"

#include "CstaMarshalled.h"
#include "CstaUtils.h"
#include "UceBaseMsg.h"

#include <cstring>

namespace
{
// Byte positions in the message (the 72-byte header first).
constexpr std::size_t kStatusAt = 80;
// Also the least length of a message: the status fills bytes 80 to 83 and the calling device's
// text starts right behind it.
constexpr std::size_t kCallingAt = 84;
constexpr int32_t kAuditRequest = 23;  // CSTA_REQ_AREUTHERE
constexpr int32_t kCauseNormal = 2;
constexpr int32_t kStateField = 4;

// The length is tested before any byte is read. The header is copied out, so the message needs no
// particular alignment. On a wrong message type out is already filled, but the result is false.
bool header(const void* message, int32_t length, cUceBaseMsg& out)
{
    if (message == nullptr || length < static_cast<int32_t>(kCallingAt))
        return false;
    std::memcpy(&out, message, sizeof out);
    return out.m_messageId == UCE_MSGTYPE_AUDIT;
}
} // namespace

bool CstaReadAuditAnswer(const void* message, int32_t length, sCstaAuditAnswer& out)
{
    cUceBaseMsg h;
    if (!header(message, length, h))
        return false;
    const auto* bytes = static_cast<const char*>(message);
    int32_t status = 0;
    std::memcpy(&status, bytes + kStatusAt, sizeof status);
    // The destination names the audited context by the 16 bytes the audit
    // sent: their text form (a route cross-reference id is that text).
    char name[33];
    ucectxToStr(h.m_destContext.contextName, name);
    out.context = name;
    // Any status other than 1 means that the context is gone.
    out.exists = status == 1;
    // The text may lack its closing zero, so the search is bounded by what is left: 6 bytes at
    // length 90, none at 84, which gives an empty device.
    const std::size_t room = static_cast<std::size_t>(length) - kCallingAt;
    out.callingDevice.assign(bytes + kCallingAt, strnlen(bytes + kCallingAt, room));
    return true;
}

bool CstaAuditAnswerIsForRoute(const sCstaAuditAnswer& answer)
{
    return !answer.context.empty() && answer.context[0] == '7';
}

bool CstaAuditAnswerAsResponse(const void* message, int32_t length, std::string& flattened)
{
    cUceBaseMsg h;
    sCstaAuditAnswer answer;
    if (!header(message, length, h) || !CstaReadAuditAnswer(message, length, answer))
        return false;
    cCstaResponse r;
    r.setsourceContext(h.m_sourceContext);
    r.setdestContext(h.m_destContext);
    r.setsourceAliasName(h.m_sourceAliasName);
    r.settraceFlag(h.m_traceFlag);
    r.settraceId(static_cast<uint32_t>(h.m_traceId));
    r.setcallSide(h.m_callSide);
    r.setRequestId(0);
    r.setRequest(kAuditRequest);
    // The response counts the other way round from the status: 0 for a context that exists, 1 for
    // one that does not.
    r.setResult(answer.exists ? 0 : 1);
    r.setCause(kCauseNormal);
    r.setLongField(kStateField, 0);
    r.setCallingDevice(answer.callingDevice.c_str());
    VArray bytes(1);
    r.Flatten(bytes);
    // The length is passed because flattened data may contain zero bytes; the copy outlives the
    // local array.
    flattened.assign(reinterpret_cast<const char*>(bytes.GetBaseAddr()), bytes.UsedBufferSize());
    return true;
}

// Reports of the transport dispatcher's error replies: a transport-out
// message it could not deliver, and a register or unregister message it
// refused. The reply carries the failed body after its 20-byte head; every
// field is read only within the bytes actually received.
#include "OpLog.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnSendTrace.h"
#include "sipCmnTrace.h"
#include "sipTraceMask.h"
#include "sipTransportChoice.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace
{
const char* const SRC = "src/sipCmnSend";

constexpr unsigned LOG_OUT_MSG_FAILED = 2556015;
constexpr unsigned LOG_REG_MSG_FAILED = 2556016;

// Longest excerpt reported when the Call-ID header has no value on its line.
constexpr std::size_t MAX_EXCERPT = 100;

std::string addrText(const cMsgIPAddress& addr)
{
    char buffer[IP_ADDRESS_TEXT_SIZE];
    return addr.getIPAddressText(buffer, sizeof(buffer));
}

// The failed body inside the reply, or an empty view when the reply is
// shorter than its head or than the length it announces.
std::string_view failedCopy(const ttudError_t* err, int replyLength)
{
    if (err == nullptr || replyLength < static_cast<int>(TTUD_ERROR_HEAD_SIZE))
        return {};
    const int available = replyLength - static_cast<int>(TTUD_ERROR_HEAD_SIZE);
    if (err->messageLen < 0 || err->messageLen > available)
        return {};
    return {reinterpret_cast<const char*>(err) + TTUD_ERROR_HEAD_SIZE, static_cast<std::size_t>(err->messageLen)};
}

// The Call-ID value (with the blank after the colon) of a SIP text, or an
// excerpt after the header name; empty when the text has no Call-ID header.
bool callIdOf(std::string_view text, std::string& value)
{
    static constexpr std::string_view NAMES[] = {"Call-Id:", "Call-ID:"};
    std::size_t at = std::string_view::npos;
    for (std::string_view name : NAMES)
        if ((at = text.find(name)) != std::string_view::npos)
            break;
    if (at == std::string_view::npos)
        return false;
    const std::string_view rest = text.substr(at + NAMES[0].size());
    std::size_t pos = 0;
    while (pos < rest.size())
    {
        const std::size_t end = rest.find_first_of("\r\n", pos);
        const std::size_t stop = end == std::string_view::npos ? rest.size() : end;
        if (stop > pos)
        {
            value.assign(rest.substr(pos, stop - pos));
            return true;
        }
        pos = stop + 1;
    }
    value.assign(rest.substr(0, MAX_EXCERPT));
    return true;
}

int32_t readInt32(std::string_view copy, std::size_t offset)
{
    int32_t v = 0;
    if (copy.size() >= offset + sizeof(v))
        std::memcpy(&v, copy.data() + offset, sizeof(v));
    return v;
}
} // namespace

void decodeTtudErrOnSendOfTtudOutMsg(const ttudError_t* err, int replyLength)
{
    const std::string_view copy = failedCopy(err, replyLength);
    if (copy.size() < TTUD_OUT_HEAD_SIZE)
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0, "malformed SRS_TTUD_ERROR_MSG for SRS_TTUD_OUT_MSG (len=%d)",
                      replyLength);
        return;
    }
    ttudMessageOut_t head;
    std::memcpy(&head, copy.data(), sizeof(head));
    if (head.length < 0 || static_cast<std::size_t>(head.length) > copy.size() - TTUD_OUT_HEAD_SIZE)
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0, "malformed SRS_TTUD_ERROR_MSG: text length %d in a copy of %zu bytes",
                      head.length, copy.size());
        return;
    }
    const std::string_view text = copy.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length));
    const std::string& process = sipCmnControl.getProcessName();
    const std::string remote = addrText(head.remoteAddr);
    if (sipSendTraceOn(SIPCMN_TRC_INFO, false))
    {
        const std::string safe = sipTraceSafeText(text.data(), text.size());
        SIPSEND_TRACE(SIPCMN_TRC_INFO, false, 0, "%s:SRS_TTUD_ERROR_MSG: of type SRS_TTUD_OUT_MSG (len=%d) destination [%s:%d]\n%.*s",
                      process.c_str(), head.length, remote.c_str(), head.remotePort, static_cast<int>(safe.size()),
                      safe.c_str());
    }
    std::string callId;
    if (!callIdOf(text, callId))
        return;
    // An excerpt may be a line of the SDP; it goes to the operator log.
    sipMaskSdpSecrets(callId.data(), callId.size());
    SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0,
                  "TTUD Failed to send message from process %s of type %s, (len=%d) destination [%s:%d], TTUD error "
                  "reason=%d, Call-ID or excerpt of msg =%s.",
                  process.c_str(), "SRS_TTUD_OUT_MSG", head.length, remote.c_str(), head.remotePort, err->reason,
                  callId.c_str());
    OpLogReport(SRC, __LINE__, 27, 3, LOG_OUT_MSG_FAILED,
                "TTUD Failed to send message from process %s of type %s, (len=%d) destination [%s:%d], TTUD error "
                "reason=%d, Call-ID or excerpt of msg =%s.",
                process.c_str(), "SRS_TTUD_OUT_MSG", head.length, remote.c_str(), head.remotePort, err->reason,
                callId.c_str());
}

void decodeTtudErrOnSendOfTtudRegUnRegMsg(const ttudError_t* err, int replyLength, unsigned type)
{
    const char* typeName = type == SRS_TTUD_REGISTER_MSG ? "SRS_TTUD_REGISTER_MSG" : "SRS_TTUD_UNREGISTER_MSG";
    const std::string_view copy = failedCopy(err, replyLength);
    // Fields beyond the copy (an unregister message is only 36 bytes long)
    // are reported as 0 or empty.
    const int32_t transport = readInt32(copy, offsetof(ttudRegisterMsg_t, m_transport));
    cMsgIPAddress addr;
    addr.init();
    if (copy.size() >= offsetof(ttudRegisterMsg_t, m_addr) + sizeof(addr))
        std::memcpy(static_cast<void*>(&addr), copy.data() + offsetof(ttudRegisterMsg_t, m_addr), sizeof(addr));
    uint16_t port = 0;
    if (copy.size() >= offsetof(ttudRegisterMsg_t, m_port) + sizeof(port))
        std::memcpy(&port, copy.data() + offsetof(ttudRegisterMsg_t, m_port), sizeof(port));
    std::string plugin;
    constexpr std::size_t pluginAt = offsetof(ttudRegisterMsg_t, m_pluginName);
    if (copy.size() > pluginAt)
    {
        const std::string_view field =
            copy.substr(pluginAt, std::min(sizeof(ttudRegisterMsg_t::m_pluginName), copy.size() - pluginAt));
        plugin.assign(field.substr(0, field.find('\0')));
    }
    const int32_t paramLen = readInt32(copy, offsetof(ttudRegisterMsg_t, m_paramLen));
    const int32_t sslType = readInt32(copy, offsetof(ttudRegisterMsg_t, m_sslType));
    const std::string& process = sipCmnControl.getProcessName();
    const std::string address = addrText(addr);
    const int32_t reason = err != nullptr && replyLength >= static_cast<int>(TTUD_ERROR_HEAD_SIZE) ? err->reason : 0;

    SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0,
                  "TTUD Failed to send message from process %s of type %s, (len=%d) destination [%s:%d], TTUD error "
                  "reason=%d, transportType %d, sslType=%d, pluginName=%s.",
                  process.c_str(), typeName, paramLen, address.c_str(), port, reason, transport, sslType,
                  plugin.c_str());
    // A TLS listening point of a node without a TLS certificate and key:
    // the node listens without TLS, as it is set up; not a fault.
    if (type == SRS_TTUD_REGISTER_MSG && reason == TTUD_ERR_TLS_UNAVAILABLE)
        return;
    OpLogReport(SRC, __LINE__, 27, 3, LOG_REG_MSG_FAILED,
                "TTUD Failed to send message from process %s of type %s, (len=%d) destination [%s:%d], TTUD error "
                "reason=%d, transportType %d, sslType=%d, pluginName=%s.",
                process.c_str(), typeName, paramLen, address.c_str(), port, reason, transport, sslType,
                plugin.c_str());
}

bool sipTakeTransportRefusal(const ttudError_t* err, int replyLength, int fromNode)
{
    if ((fromNode != 1 && fromNode != 2) || err == nullptr || replyLength < static_cast<int>(TTUD_ERROR_HEAD_SIZE))
        return false;
    const std::string_view copy = failedCopy(err, replyLength);
    if (err->messageType == SRS_TTUD_REGISTER_MSG && err->reason == TTUD_ERR_BIND_FAILED)
    {
        // The address is not this machine's, or another socket holds it
        // there: that transport cannot send from it either.
        if (copy.size() < offsetof(ttudRegisterMsg_t, m_addr) + sizeof(cMsgIPAddress))
            return false;
        cMsgIPAddress addr;
        std::memcpy(static_cast<void*>(&addr), copy.data() + offsetof(ttudRegisterMsg_t, m_addr), sizeof(addr));
        sipTransportChoice::cannotSendFrom(fromNode, addr);
        SIPSEND_TRACE(SIPCMN_TRC_INFO, false, 0, "the transport of node %d cannot listen on %s: it sends nothing from it",
                      fromNode, addrText(addr).c_str());
        return false;
    }
    if (err->messageType != SRS_TTUD_OUT_MSG ||
        (err->reason != TTUD_ERR_NOT_REGISTERED && err->reason != TTUD_ERR_ADDRESS_GONE) ||
        copy.size() < TTUD_OUT_HEAD_SIZE)
        return false;
    ttudMessageOut_t head;
    std::memcpy(&head, copy.data(), sizeof(head));
    if (head.localAddr.isZero())
        return false;   // no own address named: nothing to choose a transport by
    sipTransportChoice::cannotSendFrom(fromNode, head.localAddr);
    const int other = 3 - fromNode;
    if (!sipTransportChoice::serving() || !sipTransportChoice::canSendFrom(other, head.localAddr) ||
        !sipCmnControl.transportOfNodeRunning(other))
        return false;
    std::string alias = sipTransportChoice::transportOfNode(other, sipCmnControl.getNodeNumber());
    // The copy is the whole transport-out message as it was sent.
    std::vector<unsigned char> body(copy.begin(), copy.end());
    const unsigned sent = sipVytComSendMessage(static_cast<int>(SRS_TTUD_OUT_MSG), alias.c_str(), body.data(),
                                               static_cast<int>(body.size()), 0, false);
    SIPSEND_TRACE(SIPCMN_TRC_INFO, false, 0,
                  "the transport of node %d cannot send from %s (reason %d): message %d sent again through %s: %s",
                  fromNode, addrText(head.localAddr).c_str(), err->reason, head.seqNum, alias.c_str(),
                  sent == 0 ? "sent" : "not sent");
    return sent == 0;
}

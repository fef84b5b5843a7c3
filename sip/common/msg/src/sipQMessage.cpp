// Queued SIP message record: built from plain text or from a transport-in
// message of the transport process.
#include "sipQMessage.h"

#include "OpTime.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* const SRC = "sipQMessage";

char* copyText(const char* text, std::size_t n)
{
    auto* p = static_cast<char*>(spiBlockAlloc(n + 1));
    if (p == nullptr)
        return nullptr;
    if (n > 0 && text != nullptr)
        std::memcpy(p, text, n);
    p[n] = '\0';
    return p;
}
} // namespace

sip_msg_struct_t::sip_msg_struct_t(const char* text, unsigned long length, int traceCallId, bool traceOn)
{
    defaultHomeDn[0] = '\0';
    m_flags = traceOn ? FLAG_CALL_TRACE : 0;
    m_traceCallId = static_cast<uint32_t>(traceCallId);
    if (text == nullptr)
        length = 0;
    // A text longer than a record carries is refused rather than cut.
    if (length > static_cast<unsigned long>(INT32_MAX) - 1)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "text length %lu refused", length);
        length = 0;
    }
    pMsg = copyText(text, length);
    m_msgLength = (pMsg != nullptr) ? static_cast<int32_t>(length) : 0;
}

sip_msg_struct_t::sip_msg_struct_t(ttudMessageIn_t* in, VytComMsg_t& msg, VytComMsgInfo_t& info)
{
    defaultHomeDn[0] = '\0';
    m_platformMsg = msg;
    m_platformMsg.data = nullptr;
    m_platformMsgInfo = info;
    m_recvTime = gethrtime();

    // The body is outside input: its head, text and common name must lie
    // within the platform message length. `in` is the body of `msg`.
    const std::size_t bodyLen = (msg.length > 0 && msg.data != nullptr) ? static_cast<std::size_t>(msg.length) : 0;
    if (in == nullptr || bodyLen < TTUD_IN_HEAD_SIZE)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "transport message of %zu bytes has no complete head", bodyLen);
        m_platformMsg.length = 0;
        pMsg = copyText(nullptr, 0);
        return;
    }
    m_remoteAddr.m_addr = in->remoteAddr;
    m_remoteAddr.m_port = in->remotePort;
    m_localAddr.m_addr = in->localAddr;
    m_localAddr.m_port = in->localPort;
    m_transport = in->transport;
    // A TLS message and any message of a connection keep the connection id.
    m_connHdl.m_connId = (in->transport == WIB_TT_TLS || in->conHdl != 0) ? in->conHdl : -1;

    int32_t node = 0;
    int32_t ifType = 0;
    if (sipCmnControl.nodeInterfaces().getNodeValues(m_remoteAddr.m_addr, node, ifType))
    {
        m_connHdl.m_connPath = ifType;
        m_connHdl.m_server2server =
            sipCmnControl.isSingleAddress() && m_remoteAddr.m_port == sipCmnControl.getSipPort(2);
    }
    else if (sipCmnControl.server2serverInterfaces().getNodeValues(m_remoteAddr.m_addr, node, ifType))
    {
        m_connHdl.m_connPath = ifType;
        m_connHdl.m_server2server = true;
    }

    // The record's own copy of the body; everything below points into it.
    auto* body = static_cast<char*>(spiBlockAlloc(bodyLen));
    if (body != nullptr)
        std::memcpy(body, msg.data, bodyLen);
    m_platformMsg.data = body;
    m_platformMsg.length = (body != nullptr) ? static_cast<int32_t>(bodyLen) : 0;

    const int32_t n = in->length;
    if (body == nullptr || n < 0 || static_cast<std::size_t>(n) > bodyLen - TTUD_IN_HEAD_SIZE)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "text length %d does not fit a transport message of %zu bytes", n,
                        bodyLen);
        pMsg = copyText(nullptr, 0);
        return;
    }
    pMsg = copyText(body + TTUD_IN_HEAD_SIZE, static_cast<std::size_t>(n));
    m_msgLength = (pMsg != nullptr) ? n : 0;

    // Peer certificate's common name (mutual TLS): a signed length byte
    // after the text rounded up to 4 bytes, the name 4 bytes further on.
    const std::size_t lenAt = ttudInCommonNameOffset(static_cast<std::size_t>(n));
    if (lenAt < bodyLen)
    {
        const auto l = static_cast<int8_t>(body[lenAt]);
        if (l > 0 && lenAt + 4 + static_cast<std::size_t>(l) <= bodyLen)
        {
            m_commonNameLength = l;
            m_commonName = body + lenAt + 4;
        }
        else if (l > 0)
        {
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                            "common name length %d does not fit a transport message of %zu bytes", l, bodyLen);
        }
    }
    if (m_commonName != nullptr)
        m_flags2 |= FLAG2_MTLS;
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "MTLS Connection established=%s",
                    m_commonName != nullptr ? "true" : "false");
}

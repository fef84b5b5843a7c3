// The gate of the transport family: every transport-out, register,
// unregister, connection-close and IPsec-bypass message to a dispatcher
// passes sipVytComSendMessage; messages to the provisioning processes pass
// sipSendVytMsgToXDM. Also the small transport helpers (own listening port,
// Via hosts, transport code of the translation library).
#include "OpLog.h"
#include "QuvVytCom.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnSendTrace.h"
#include "sipCmnTrace.h"

#include <cstring>

const char* const XDM_SIP_ALIAS = "XdmSipAlias";
const char* const XDM_REG_GROUP_ALIAS = "XdmRegGroup";

namespace
{
const char* const SRC = "src/sipCmnSend";

// Operator-log event of a failed send to a dispatcher.
constexpr unsigned LOG_SEND_FAILED = 2556014;

// Default SIP port of UDP and TCP (RFC 3261 19.1.2).

std::string addrText(const cMsgIPAddress& addr)
{
    char buffer[IP_ADDRESS_TEXT_SIZE];
    return addr.getIPAddressText(buffer, sizeof(buffer));
}

// Checks and traces a transport-out body before it is sent; false refuses it.
bool checkTransportOut(const unsigned char* body, int length, const char* alias, int idx, bool flag)
{
    if (length < static_cast<int>(TTUD_OUT_HEAD_SIZE))
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, flag, idx, "outgoing msg is shorter than its head (%d)", length);
        return false;
    }
    ttudMessageOut_t head;
    std::memcpy(&head, body, sizeof(head));
    if (head.length > TTUD_MAX_SIP_TEXT)
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, flag, idx, "outgoing msg is too large (>=%d)", TTUD_MAX_SIP_TEXT + 1);
        return false;
    }
    if (head.length < 0 || head.length > length - static_cast<int>(TTUD_OUT_HEAD_SIZE))
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, flag, idx, "outgoing msg length %d does not fit the message (%d)",
                      head.length, length);
        return false;
    }
    if (head.localAddr == head.remoteAddr && head.localPort == head.remotePort)
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, idx, "Source address matches destination address");
        return false;
    }
    if (sipSendTraceOn(SIPCMN_TRC_INFO, flag))
    {
        const std::string text =
            sipTraceSafeText(reinterpret_cast<const char*>(body) + TTUD_OUT_HEAD_SIZE, static_cast<size_t>(head.length));
        SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx,
                      "UAGATE: Sending SIP msg (len=%d) to [%s:%d:%d(tx):%d(cid):%d(idx):%d(mid)] via [%s:%d]\n%.*s",
                      head.length, addrText(head.remoteAddr).c_str(), head.remotePort, head.transport, head.conHdl,
                      head.seqNum, head.messageId, alias, length, static_cast<int>(text.size()), text.c_str());
    }
    return true;
}

// Field text of a fixed-size, possibly unterminated field.
std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

void traceBeforeSend(int type, const unsigned char* body, int length, const char* alias, int idx, bool flag)
{
    if (!sipSendTraceOn(SIPCMN_TRC_INFO, flag))
        return;
    switch (static_cast<uint32_t>(type))
    {
    case SRS_TTUD_REGISTER_MSG:
        if (length >= static_cast<int>(sizeof(ttudRegisterMsg_t)))
        {
            ttudRegisterMsg_t reg;
            std::memcpy(&reg, body, sizeof(reg));
            ttudSipPluginParams_t params;
            std::memcpy(&params, reg.m_params, sizeof(params));
            SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "Sending SRS_TTUD_REGISTER_MSG to %s with [%s:%d:%d:%d:%s:%d:%d:%s]",
                          alias, addrText(reg.m_addr).c_str(), reg.m_port, reg.m_transport, reg.m_conMgmtMode,
                          fieldText(reg.m_pluginName, sizeof(reg.m_pluginName)).c_str(), params.m_kind,
                          params.m_instanceKey, fieldText(params.m_alias, sizeof(params.m_alias)).c_str());
        }
        break;
    case SRS_TTUD_UNREGISTER_MSG:
        if (length >= static_cast<int>(sizeof(ttudUnregisterMsg_t)))
        {
            ttudUnregisterMsg_t unreg;
            std::memcpy(&unreg, body, sizeof(unreg));
            SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "Sending SRS_TTUD_UNREGISTER_MSG to %s with [%s:%d:%d(tx)]",
                          alias, addrText(unreg.m_addr).c_str(), unreg.m_port, unreg.m_transport);
        }
        break;
    case SRS_IPSEC_BYPASS_MSG: SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "Sending out SRS_IPSEC_BYPASS_MSG"); break;
    case SRS_TTUD_CON_CLOSE_MSG:
        SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "Sending out SRS_TTUD_CON_CLOSE_MSG");
        break;
    default: SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "Sending msgType=%d", type); break;
    }
}
} // namespace

unsigned sipVytComSendMessage(int type, const char* alias, unsigned char* body, int length, int callTraceIndex,
                              bool callTraceFlag)
{
    const char* dest = alias != nullptr ? alias : "";
    if (body == nullptr || length < 0)
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, callTraceFlag, callTraceIndex, "no message to send to %s", dest);
        return 1;
    }
    if (static_cast<uint32_t>(type) == SRS_TTUD_OUT_MSG)
    {
        if (!checkTransportOut(body, length, dest, callTraceIndex, callTraceFlag))
            return 1;
    }
    else
        traceBeforeSend(type, body, length, dest, callTraceIndex, callTraceFlag);

    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, body};
    if (QuvVytComSendMessage(dest, &msg, 2, callTraceIndex) == 0)
        return 0;
    const int error = ___VytErrno;
    SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, callTraceIndex, "Failed to send VYT message to %s - error %d", dest, error);
    OpLogReport(SRC, __LINE__, 27, 3, LOG_SEND_FAILED, "Failed to send VYT message to %s - error %d", dest, error);
    // The caller may ask why (an unknown name is not a passing fault).
    ___VytErrno = error;
    return 1;
}

bool sipSendVytMsgToXDM(unsigned char* body, int length, eSipXdmVytMsgType kind)
{
    SIPSEND_TRACE(SIPCMN_TRC_ENTRY_EXIT, false, 0, "=>ENTER %s", "sipSendVytMsgToXDM");
    int32_t type = 0;
    const char* alias = nullptr;
    switch (kind)
    {
    case SIP_XDM_REGISTER:
        type = SIP_XDM_REGISTER_MSG;
        alias = XDM_SIP_ALIAS;
        break;
    case SIP_XDM_CONTACT_CHANGE:
        type = SIP_XDM_CONTACT_CHANGE_MSG;
        alias = XDM_SIP_ALIAS;
        break;
    case SIP_XDM_ACCESS_TOKEN:
        type = SIP_XDM_ACCESS_TOKEN_MSG;
        alias = XDM_REG_GROUP_ALIAS;
        break;
    }
    if (alias == nullptr)
    {
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0, "Invalid VYT MSG type to XDM Process");
        SIPSEND_TRACE(SIPCMN_TRC_ENTRY_EXIT, false, 0, "<=EXIT %s", "sipSendVytMsgToXDM");
        return true;
    }
    VytComMsg_t msg{type, VYT_COM_MSG_VERSION, length, body};
    const bool failed = QuvVytComSendMessage(alias, &msg, 2, 0) != 0;
    if (failed)
        SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0, "failed to send VYT MSG to XDM Process");
    SIPSEND_TRACE(SIPCMN_TRC_ENTRY_EXIT, false, 0, "<=EXIT %s", "sipSendVytMsgToXDM");
    return failed;
}

uint16_t uagateListeningPort(transportType_t transport, bool server2server)
{
    switch (transport)
    {
    case WIB_TT_UDP:
    case WIB_TT_TCP: return sipCmnControl.getSipPort(0);
    case WIB_TT_TLS: return sipCmnControl.getTlsPortForFlexIpConfig(server2server, XLA::CONTACT_ADDR_IPV4);
    }
    SIPSEND_TRACE(SIPCMN_TRC_ERROR, false, 0, "uagateListeningPort(): Invalid transportType (=%d); assume UDP & continue...",
                  static_cast<int>(transport));
    return sipCmnControl.getSipPort(0);
}

std::string localViaDomain(bool server2server, XLA::ContactAddrType type)
{
    return server2server ? sipCmnControl.getVirtualIpAddrDottedServer2Server(type)
                         : sipCmnControl.getVirtualIpAddrDotted(type, false);
}

std::string peerViaDomain(bool server2server, XLA::ContactAddrType type)
{
    return server2server ? sipCmnControl.getPeerIpAddrDottedServer2Server(type)
                         : sipCmnControl.getPeerIpAddrDotted(type);
}

int ttudTransport2xlaTransport(int code)
{
    int xla = 1;
    if (code == WIB_TT_TCP)
        xla = 2;
    else if (code == WIB_TT_TLS)
        xla = 4;
    SIPSEND_TRACE(SIPCMN_TRC_INFO, false, 0, "TTUD transport type %d converted to XLA transportType %d", code, xla);
    return xla;
}

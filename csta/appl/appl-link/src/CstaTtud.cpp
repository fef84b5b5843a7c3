// Listeners, wrappers and connection acceptance with the transport process.
#include "CstaTtud.h"

#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaSysStatus.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "OpLog.h"
#include "cIPAddressText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace
{
// Together these bound the wait in RegisterWithTtud: 20 failed attempts with a 200 ms pause after
// each block the calling thread for about 4 seconds.
constexpr int REGISTER_ATTEMPTS = 20;
constexpr auto REGISTER_PAUSE = std::chrono::milliseconds(200);
constexpr int OP_LOG_FACILITY_LINK = 33;

// The transport of a connection is derived from its local port alone: the TLS listener's port
// means TLS and any other port means TCP. The two port settings therefore have to differ, because
// with equal values plain TCP connections would be labelled TLS as well.
int32_t transportOf(uint16_t localPort)
{
    return localPort == static_cast<uint16_t>(CstaVytData::GetInt(cstakey::MTLSListenerPort)) ? WIB_TT_TLS
                                                                                             : WIB_TT_TCP;
}

// Reads the setting at each call, so a register and an unregister message name the same port only
// while the setting stays unchanged between them.
uint16_t listenerPort(bool tls)
{
    return static_cast<uint16_t>(CstaVytData::GetInt(tls ? cstakey::MTLSListenerPort : cstakey::ListenerPortNumber));
}

std::string text(const cMsgIPAddress& a)
{
    // The result is a string that owns its characters, so it stays valid after this stack buffer
    // is gone.
    char buf[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(buf, sizeof buf);
}
// The mobile client's SIP password (tag 2521) travels encrypted under a key
// the trace reader could rebuild: its content never reaches a trace.
std::string withoutPassword(const char* data)
{
    // Copies up to the first NUL, so the data must be a non-null, NUL-terminated text. The masking
    // works on this copy and leaves the message to be sent untouched.
    std::string out = data;
    const NameSpaceLookupTable& tags = GetCSTATags();
    // The element can appear under its long or its short tag name, so both are searched for.
    for (const char* name : {tags.GetStringFromId(2521), tags.GetShortStringFromId(2521)})
    {
        // An empty name has to be skipped: the search text would shrink to "<" and match the start
        // of every element.
        if (name == nullptr || *name == '\0')
            continue;
        const std::string open = std::string("<") + name, close = std::string("</") + name;
        // The search resumes one character after the last match, so further occurrences of the
        // element are masked too.
        for (std::size_t at = out.find(open); at != std::string::npos; at = out.find(open, at + 1))
        {
            // The opening tag is matched without its ">", so a tag with attributes is found as
            // well. Only what lies between that ">" and the closing tag is replaced: <x
            // a="1">abc</x> becomes <x a="1">***</x>.
            const std::size_t start = out.find('>', at);
            const std::size_t end = start == std::string::npos ? start : out.find(close, start);
            if (end == std::string::npos)
                break;
            out.replace(start + 1, end - start - 1, "***");
        }
    }
    return out;
}

// Name of the first element of an outgoing text, for the short trace of a
// copy: after the first "<" of the data from its fifth byte (the second
// when the first opens a declaration), up to a NUL, a blank or the end of
// the tag, at most 63 characters.
std::string firstElementName(const char* data, std::size_t length)
{
    // The name is looked for behind the four-byte frame head. With four bytes or fewer there is no
    // text, and the subtraction below would wrap around for a shorter length.
    if (length <= 4)
        return std::string();
    const std::string_view text(data + 4, ::strnlen(data + 4, length - 4));
    std::size_t at = text.find('<');
    // A declaration such as <?xml version="1.0"?> is stepped over by moving to the next "<". For
    // "0001<?xml version="1.0"?><MakeCall>" behind the frame head the result is "MakeCall".
    if (at != std::string_view::npos && at + 1 < text.size() && text[at + 1] == '?')
        at = text.find('<', at + 1);
    if (at == std::string_view::npos)
        return std::string();
    const std::string_view rest = text.substr(at + 1);
    // The slash ends the name too, so "<a/>" gives "a". If no delimiter follows, the rest of the
    // text counts as the name, still cut to 63 characters.
    const std::size_t end = rest.find_first_of(" >/\t\r\n");
    return std::string(rest.substr(0, std::min<std::size_t>(end == std::string_view::npos ? rest.size() : end, 63)));
}

// The outgoing piece as the transport will see it. A CSTA text is shown from
// its invoke id on (the four bytes before it are the binary frame head). A
// further copy of a text traced in full before shows only its first element.
void traceWrapper(const ttudMessageOut_t& head, const CstaConnectionRecord& r, const char* data, std::size_t length,
                  int32_t sequence)
{
    // Leaves before any text is copied or masked, so an outgoing message costs little while this
    // trace level is off.
    if (!CstaTraceOn(CSTA_TRC_INT))
        return;
    const char* transport = head.transport == WIB_TT_TLS ? "WIB_TT_TLS" : "WIB_TT_TCP";
    // In duplicate mode the trace gives the sequence number as 0xffffffff and leaves out the body,
    // so the masking step is not needed on this path.
    if (static_cast<unsigned>(OpRttXtraMask) == CSTA_TRX_DUPLICATE)
    {
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                      "(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=%d, seqNum=0x%x, trans=%d(%s), "
                      "msglen=%d,lip=%s, lport=%d, rip=%s, rport=%d, ttudAlias=%s, uce_ctx=%s, data=9999<%s>",
                      head.conHdl, 0xffffffffu, head.transport, transport, head.length, text(head.localAddr).c_str(),
                      head.localPort, text(head.remoteAddr).c_str(), head.remotePort, r.m_ttudProc,
                      CstaVytMessage::uceCtxStr, firstElementName(data, length).c_str());
        return;
    }
    // The declaration decides how the data is shown. With "<?xml" somewhere after the fourth byte
    // the trace starts at the fifth byte; otherwise it starts at the first byte and is put on a
    // line of its own. In both cases it ends at the first NUL.
    const bool xml = length > 4 && std::string_view(data + 4, length - 4).find("<?xml") != std::string_view::npos;
    const std::string shown = withoutPassword(xml ? data + 4 : data);
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                  "(+)(SRS_TTUD_OUT_MSG): conHdl=%d, seqNum=0x%x, trans=%d(%s), msglen=%d,lip=%s, lport=%d, rip=%s, "
                  "rport=%d, ttudAlias=%s, uce_ctx=%s, data=%s%s",
                  head.conHdl, static_cast<unsigned>(sequence), head.transport, transport, head.length,
                  text(head.localAddr).c_str(), head.localPort, text(head.remoteAddr).c_str(), head.remotePort,
                  r.m_ttudProc, CstaVytMessage::uceCtxStr, xml ? "" : "\n", shown.c_str());
}

// The text with a namespace declaration of the standard CSTA namespace on its
// root when the root has none (uaCSTA texts go without one).
std::string withRootNameSpace(std::string text)
{
    // Whatever precedes the first "<", such as an invoke id, is kept as it is; only the root's
    // opening tag is looked at and changed.
    const std::size_t open = text.find('<');
    // A text that starts with a declaration or a closing tag is returned unchanged, as is one with
    // nothing after its "<".
    if (open == std::string::npos || open + 1 >= text.size() || text[open + 1] == '?' || text[open + 1] == '/')
        return text;
    const std::size_t end = text.find_first_of(" >/\t\r\n", open + 1);
    if (end == std::string::npos)
        return text;
    const std::size_t close = text.find('>', end);
    // Only the root's own tag is searched, so a declaration on a child element does not count. A
    // prefixed declaration such as xmlns:a on the root does count and leaves the text unchanged.
    if (close == std::string::npos || text.substr(end, close - end).find("xmlns") != std::string::npos)
        return text;
    // The insertion point is directly behind the element name, which keeps the tag well formed in
    // each shape: "<a>" gains the attribute before ">", "<a/>" before the slash, and "<a b="1">"
    // before the existing attribute.
    return text.insert(end, std::string(" xmlns=\"") + XMLData::NameSpaceStr(XMLNS_ECMA323_ED4) + "\"");
}
} // namespace

// Writes a trace line in the style of traceWrapper for a text that has no connection record, which
// is why handle, addresses and ports are fixed placeholders. It sends nothing and does not change
// the framed text; the added namespace exists only in the traced copy.
void CstaTtud::TraceUaCstaText(const char* framed, std::size_t length)
{
    if (framed == nullptr || !CstaTraceOn(CSTA_TRC_INT))
        return;
    const std::string_view all(framed, length);
    // Same duplicate rule as in traceWrapper: only the first element's name is shown, so neither
    // the namespace nor the masking step is run.
    if (static_cast<unsigned>(OpRttXtraMask) == CSTA_TRX_DUPLICATE)
    {
        CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                      "(+)(SRS_TTUD_OUT_MSG): Duplicate from above - conHdl=-1, seqNum=0x%x, trans=-1(UACSTA), "
                      "msglen=%zu,lip=, lport=0, rip=, rport=0, ttudAlias=uagate, uce_ctx=%s, data=9999<%s>",
                      0xffffffffu, length, CstaVytMessage::uceCtxStr, firstElementName(framed, length).c_str());
        return;
    }
    // Shown from the invoke id on: the four bytes before it are the binary
    // frame head.
    const std::string shown =
        withoutPassword(withRootNameSpace(std::string(length > 4 ? all.substr(4) : std::string_view())).c_str());
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                  "(+)(SRS_TTUD_OUT_MSG): conHdl=-1, seqNum=0x%x, trans=-1(UACSTA), msglen=%zu,lip=, lport=0, rip=, "
                  "rport=0, ttudAlias=uagate, uce_ctx=%s, data=%s",
                  0xffffffffu, length, CstaVytMessage::uceCtxStr, shown.c_str());
}

// Puts the transport's binary head in front of the data, with the addresses and port taken from
// the stored connection record. Returns 0 on success, or 1 for a negative length or a handle
// without a record, in which case the wrapper keeps its previous content. The sequence argument
// goes only to the trace; the head's own seqNum carries the connection handle.
int CstaTtud::BuildTtudWrapper(const char* data, int32_t length, int32_t connHandle, std::string& wrapper,
                               int32_t sequence)
{
    CstaConnectionRecord r;
    if (length < 0 || CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0)
    {
        CSTA_ERR("Cannot get IP addresses from connection record");
        return 1;
    }
    // Zeroes the head first, so fields not assigned below go out as zero instead of stack content.
    ttudMessageOut_t head{};
    head.seqNum = connHandle;
    head.messageId = SRS_TTUD_OUT_MSG;
    head.conHdl = connHandle;
    head.transport = transportOf(r.m_localAddr.port);
    head.localAddr = r.m_localAddr.ip;
    head.localPort = r.m_localAddr.port;
    head.remoteAddr = r.m_remoteAddr.ip;
    head.remotePort = r.m_remoteAddr.port;
    head.length = length;
    // Assign discards what the caller's string held before, so one string can be reused. The head
    // is copied as raw bytes and may contain NULs, so the wrapper's length must be taken from
    // size(), not from a string function.
    wrapper.assign(reinterpret_cast<const char*>(&head), sizeof head);
    wrapper.append(data, static_cast<std::size_t>(length));
    CSTA_DET("BuildTtudWrapper: port is %d", head.localPort);
    if (length > 0)
    {
        // The terminator is sent along but not counted in head.length: 100 bytes of data give a
        // wrapper of the head size plus 101. An empty message gets neither terminator nor trace.
        wrapper.push_back('\0');
        traceWrapper(head, r, wrapper.c_str() + sizeof head, static_cast<std::size_t>(length), sequence);
    }
    return 0;
}

// Fills the request that opens one listener. The handle is -1 because a listener does not belong
// to a connection.
ttudRegisterMsg_t CstaTtud::BuildRegister(const cMsgIPAddress& addr, bool tls, const char* alias)
{
    ttudRegisterMsg_t m{};
    m.m_conHdl = -1;
    m.m_msgType = SRS_TTUD_REGISTER_MSG;
    m.m_transport = tls ? WIB_TT_TLS : WIB_TT_TCP;
    m.m_addr = addr;
    m.m_port = listenerPort(tls);
    // A DSCP value fills the upper six bits of the TOS byte and is therefore shifted by two: 46
    // becomes 184 (0xB8). With any other type setting the value is taken as a finished TOS byte,
    // so 184 stays 184.
    const int32_t value = CstaVytData::GetInt(cstakey::DscpTosValue);
    m.m_tos = static_cast<uint8_t>(CstaVytData::GetText(cstakey::DscpTosType) == "DSCP" ? (value & 0xFF) << 2
                                                                                          : (value & 0xFF));
    m.m_conMgmtMode = TTUD_CON_MGMT_NOTIFY;
    std::snprintf(m.m_pluginName, sizeof m.m_pluginName, "%s", TTUD_CSTA_PLUGIN);
    std::snprintf(m.m_params, sizeof m.m_params, "%s", alias != nullptr ? alias : "");
    // Measured after the bounded copy, so the length matches what really is in m_params even if
    // the alias was cut. A null alias gives an empty text and length 0.
    m.m_paramLen = static_cast<int32_t>(std::strlen(m.m_params));
    m.m_sslType = tls ? SSL_TYPE_CSTA_TLS : SSL_TYPE_NONE;
    return m;
}

// Address, transport and port are chosen just as in BuildRegister, so that both messages describe
// the same listener.
ttudUnregisterMsg_t CstaTtud::BuildUnregister(const cMsgIPAddress& addr, bool tls)
{
    ttudUnregisterMsg_t m{};
    m.m_conHdl = -1;
    m.m_msgType = SRS_TTUD_UNREGISTER_MSG;
    m.m_transport = tls ? WIB_TT_TLS : WIB_TT_TCP;
    m.m_addr = addr;
    m.m_port = listenerPort(tls);
    return m;
}

const char* CstaTtud::TransportGroup(const std::string& logicalName, bool partner)
{
    // The two nodes mirror each other. On ctigate11 its own address goes to ttudGroup1 and the
    // partner's to ttudGroup2; under any other name its own goes to ttudGroup2 and the partner's
    // to ttudGroup1. An address thus reaches the same group from whichever node sends the request.
    const bool first = logicalName == "ctigate11";
    return (first != partner) ? "ttudGroup1" : "ttudGroup2";
}

// True means that the request was handed over, not that the listener is open: a refusal by the
// transport comes back separately and is handled in ProcessError. A zero address is turned down
// before any message or alarm event is sent.
bool CstaTtud::RegisterWithTtud(const cMsgIPAddress& addr, bool tls, bool partner)
{
    if (addr.isZero())
    {
        CSTA_WRN("RegisterWithTtud - The input IP address (%s) is zero.", addr.isIPv6() ? "IPv6" : "IPv4");
        return false;
    }
    const char* group = TransportGroup(cstaControl.m_logicalName, partner);
    CSTA_INF("IP to be registered is: %s for nodeType %d sent to '%s'", text(addr).c_str(), partner ? 1 : 0, group);
    const ttudRegisterMsg_t m = BuildRegister(addr, tls, cstaControl.m_alias.c_str());
    CSTA_INF("Sending SRS_TTUD_REGISTER_MSG to TTUD, ip = %s, port = %d, conMgmnt = %d, plugin = %s, param = %s, "
             "tosBits=%d(0x%x), parmlen = %d",
             text(addr).c_str(), m.m_port, m.m_conMgmtMode, m.m_pluginName, m.m_params, m.m_tos, m.m_tos,
             m.m_paramLen);
    bool sent = false;
    // Only a failed handover is repeated, and the loop ends with the first success. The pauses
    // block the caller.
    for (int attempt = 0; attempt < REGISTER_ATTEMPTS && !sent; ++attempt)
    {
        sent = CstaVytMessage::CstaSendVytMsgToTTUD(SRS_TTUD_REGISTER_MSG, &m, sizeof m, -1, group) == 0;
        if (!sent)
            std::this_thread::sleep_for(REGISTER_PAUSE);
    }
    // Called for success and failure alike, so the listener's alarm state follows the outcome even
    // when all attempts failed.
    RegistrationDone(sent, addr, m.m_port);
    return sent;
}

bool CstaTtud::UnregisterWithTtud(const cMsgIPAddress& addr, bool tls, bool partner)
{
    if (addr.isZero())
    {
        CSTA_WRN("UnregisterWithTtud - The input IP address (%s) is zero.", addr.isIPv6() ? "IPv6" : "IPv4");
        return false;
    }
    const char* group = TransportGroup(cstaControl.m_logicalName, partner);
    CSTA_INF("IP to be unregistered is: %s for nodeType %d sent to '%s'", text(addr).c_str(), partner ? 1 : 0, group);
    const ttudUnregisterMsg_t m = BuildUnregister(addr, tls);
    CSTA_INF("Sending SRS_TTUD_UNREGISTER_MSG to TTUD, ip = %s, port = %d", text(addr).c_str(), m.m_port);
    const bool sent = CstaVytMessage::CstaSendVytMsgToTTUD(SRS_TTUD_UNREGISTER_MSG, &m, sizeof m, -1, group) == 0;
    // Unlike registration there is a single attempt, and the listener is marked unavailable
    // whether or not the message could be sent.
    ServerAlarm(false, addr, m.m_port);
    return sent;
}

// The addresses and ports serve only the log texts; the decision rests on the number of stored
// records. If that number cannot be read, the connection is refused.
bool CstaTtud::ValidateConnectionCount(const char* localAddr, uint16_t localPort, const char* remoteAddr,
                                       uint16_t remotePort)
{
    int count = 0;
    if (CstaConnectionRecord::countCstaConnectionRecordsInMemory(count) != 0)
    {
        CSTA_ERR("Cannot get count of connection records.");
        return false;
    }
    const int32_t limit = CstaVytData::GetInt(cstakey::MaxCSTAConnections);
    CSTA_DET("Max allowed connection records=%d, existing count=%d.", limit, count);
    // The new connection has no record yet, so it is not part of the count. With a limit of 10,
    // nine existing records let the tenth connection in and ten refuse the next; a limit of 0
    // refuses every connection.
    if (count < limit)
        return true;
    CSTA_ERR("CTIGATE has rejected new connection request to %s:%d from %s:%d because the maximum number of "
             "connections (%d) have already been established.",
             localAddr, localPort, remoteAddr, remotePort, limit);
    OpLogReport(__FILE__, __LINE__, OP_LOG_FACILITY_LINK, 1, 0x60006,
                "CTIGATE has rejected new connection request to %s:%d from %s:%d because the maximum number of "
                "connections (%d) have already been established.",
                localAddr, localPort, remoteAddr, remotePort, limit);
    return false;
}

// Runs the checks first, then stores the record, accepts, and reports the system status. Each
// refusal sends a close for the handle and returns false, and none of them leaves a new record
// behind.
bool CstaTtud::ProcessNewConnection(const ttudConNew_t& msg, const char* sender, bool isProvisioned)
{
    const std::string local = text(msg.localAddr), remote = text(msg.remoteAddr);
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                  "(SRS_TTUD_CON_NEW_MSG) :(local ip = %s),(local port = %d),(remote ip = %s),(remote port = %d),"
                  "(conHdl = %d) through %s",
                  local.c_str(), msg.localPort, remote.c_str(), msg.remotePort, msg.conHdl, sender);
    // An address without an application record is refused as at the
    // connection limit, unless the setting opens the listener to any address.
    if (!isProvisioned && !CstaVytData::GetFlag(cstakey::AllowUnprovisionedApplications))
    {
        CSTA_ERR("CSTA connection from %s:%u refused: no application is provisioned for the address", remote.c_str(),
                 msg.remotePort);
        OpLogReport(__FILE__, __LINE__, OP_LOG_FACILITY_LINK, 1, 0x60006,
                    "CSTA Application connection refused: no application record (rip=%s:%u)", remote.c_str(),
                    msg.remotePort);
        CloseConnection(msg.conHdl, sender);
        return false;
    }
    // A negative handle is refused before the count is looked at, so it does not produce the log
    // entry about the connection limit.
    if (msg.conHdl < 0 || !ValidateConnectionCount(local.c_str(), msg.localPort, remote.c_str(), msg.remotePort))
    {
        CloseConnection(msg.conHdl, sender);
        return false;
    }
    CstaConnectionRecord r;
    r.m_connHandle = msg.conHdl;
    r.m_connType = CONN_TYPE_TTUD;
    r.m_localAddr.ip = msg.localAddr;
    r.m_localAddr.port = msg.localPort;
    r.m_remoteAddr.ip = msg.remoteAddr;
    r.m_remoteAddr.port = msg.remotePort;
    // The sender is kept as the route back to the transport process that owns this connection;
    // ProcessError later uses it to address a close.
    if (sender != nullptr && *sender != '\0')
    {
        std::snprintf(r.m_ttudProc, sizeof r.m_ttudProc, "%s", sender);
        CSTA_DET("Storing %s as the outgoing TTUD destination for connection %d", r.m_ttudProc, msg.conHdl);
    }
    // The record has to be in place before the accept is sent, because BuildTtudWrapper finds the
    // addresses for outgoing messages only through it.
    if (CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r) != 0)
    {
        CSTA_ERR("Failed to save connection record");
        CloseConnection(msg.conHdl, sender);
        return false;
    }
    AcceptConnection(msg.conHdl, sender);
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT", "CSTA Application connected (hdl=%d)(lip=%s:%d)(rip=%s:%d)", msg.conHdl,
                  local.c_str(), msg.localPort, remote.c_str(), msg.remotePort);
    // A connection is routine: severity 4, so that the operator log's
    // severities 1 to 3 stay for real conditions.
    OpLogReport(__FILE__, __LINE__, OP_LOG_FACILITY_LINK, 4, 0x60007, "CSTA Application connected (hdl=%d)(lip=%s:%d)(rip=%s:%d)",
                msg.conHdl, local.c_str(), msg.localPort, remote.c_str(), msg.remotePort);
    cSysStatus::sendSysStatusEnabled(msg.conHdl);
    return true;
}

int CstaTtud::AcceptConnection(int32_t connHandle, const char* alias)
{
    // Initialised by position: the handle fills the first and third fields, with the message id
    // between them. A change in the structure's field order has to be followed here.
    const ttudConAccept_t m{connHandle, SRS_TTUD_CON_ACCEPT_MSG, connHandle};
    CSTA_INF("Sending SRS_TTUD_CON_ACCEPT_MSG to TTUD for connection %d", connHandle);
    return CstaVytMessage::CstaSendVytMsgToTTUD(SRS_TTUD_CON_ACCEPT_MSG, &m, sizeof m, connHandle, alias);
}

// Only asks the transport to close; the connection record is not touched, so removing it is up to
// the caller. Returns 0 when the message was handed over.
int CstaTtud::CloseConnection(int32_t connHandle, const char* alias)
{
    ttudConClose_t m{};
    m.seqNum = connHandle;
    m.msgType = SRS_TTUD_CON_CLOSE_MSG;
    m.conHdl = connHandle;
    CSTA_INF("Sending SRS_TTUD_CON_CLOSE_MSG to TTUD for connection %d", connHandle);
    return CstaVytMessage::CstaSendVytMsgToTTUD(SRS_TTUD_CON_CLOSE_MSG, &m, sizeof m, connHandle, alias);
}

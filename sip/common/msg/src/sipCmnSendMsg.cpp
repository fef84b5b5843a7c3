// sendMsg: a built message becomes a transport-out message to the
// dispatcher of its connection path.
#include "sipCmnControl.h"
#include "sipCmnFqdnUtils.h"
#include "sipCmnSend.h"
#include "sipCmnSendTrace.h"
#include "sipCmnTrace.h"
#include "sipMsg.h"
#include "sipStatistics.h"
#include "sipTransportChoice.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const SRC = "src/sipCmnSend";

// The transport-out message is built in one stack buffer: the head, the
// longest text the dispatcher carries and the RFC 5626 flag byte.
constexpr std::size_t OUT_AREA = TTUD_OUT_HEAD_SIZE + TTUD_MAX_SIP_TEXT + 1;

bool isFinalErrorResponseEvent(int32_t event)
{
    return event >= cSipEvent::e3XXResponse && event <= cSipEvent::e6XXResponse;
}
} // namespace

unsigned sipSendToPathTransport(int type, std::string& alias, unsigned char* body, int length, int callTraceIndex,
                                bool callTraceFlag)
{
    // A transport that said it cannot send from the message's own address
    // is passed over for the other node's (sipTransportChoice.h).
    if (type == static_cast<int>(SRS_TTUD_OUT_MSG) && body != nullptr && length >= static_cast<int>(TTUD_OUT_HEAD_SIZE))
    {
        ttudMessageOut_t head;
        std::memcpy(&head, body, sizeof(head));
        const int node = sipTransportChoice::otherNodeFor(alias, head.localAddr);
        if (node != 0 && sipCmnControl.transportOfNodeRunning(node))
        {
            std::string other = sipTransportChoice::transportOfNode(node, sipCmnControl.getNodeNumber());
            SIPSEND_TRACE(SIPCMN_TRC_INFO, callTraceFlag, callTraceIndex,
                          " %s cannot send from the message's address: sent through %s", alias.c_str(), other.c_str());
            alias = std::move(other);
        }
    }
    unsigned result = sipVytComSendMessage(type, alias.c_str(), body, length, callTraceIndex, callTraceFlag);
    // The partner node's transport cannot be reached (that node is lost)
    // and its address is served here: the message leaves from this node.
    if (result != 0 && alias.find('@') != std::string::npos && sipCmnControl.partnerAddressServedHere())
    {
        alias = sipCmnControl.ownTransportName();
        SIPSEND_TRACE(SIPCMN_TRC_INFO, callTraceFlag, callTraceIndex, " the partner's transport is gone: sent through %s",
                      alias.c_str());
        result = sipVytComSendMessage(type, alias.c_str(), body, length, callTraceIndex, callTraceFlag);
    }
    return result;
}

unsigned sendMsg(cSipMsg* msg)
{
    if (msg == nullptr)
        return 1;
    const bool flag = msg->m_callTraceFlag;
    const int idx = msg->m_callTraceIndex;
    SIPSEND_TRACE(SIPCMN_TRC_ENTRY_EXIT, false, idx, "=>ENTER %s", "sendMsg");

    const transportType_t transport = static_cast<transportType_t>(msg->m_transportType);
    const bool s2s = msg->m_connHdl.m_server2server;
    SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "LVL1:Sent SIP %s [ID=%d] to [%s:%d] txTyp=%d, cHdl=0x%x-%d, mid=%d",
                  sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(msg->m_msgId)), msg->m_msgId, msg->m_host.c_str(),
                  msg->m_port, msg->m_transportType, static_cast<unsigned>(msg->m_connHdl.m_connId),
                  msg->m_connHdl.m_connPath, msg->m_ttudMid);

    // Destination: an IP literal as it stands (read once: a text that is
    // none leaves the address as initialised), a host name through the name
    // look-up.
    cMsgIPAddress remote;
    uint16_t remotePort = 0;
    if (remote.setIPAddress(msg->m_host.c_str()))
    {
        remotePort = msg->m_port != 0 ? msg->m_port : uagateListeningPort(transport, s2s);
    }
    else
    {
        cSocketData records;
        const int found = sipGet_A_RecordsfromMap(msg->m_host.c_str(), records, msg->m_resolveRequester.c_str());
        if (found != 0 || records.m_count < 1 || !remote.setIPAddress(records.getHost(0)))
        {
            SIPSEND_TRACE(SIPCMN_TRC_ERROR, flag, idx,
                          "LVL1:ERROR: Failed to get IP from FQDN cache for contact:%s: Unable to                send Msg",
                          msg->m_host.c_str());
            SIPSEND_TRACE(SIPCMN_TRC_ENTRY_EXIT, false, idx, "<=EXIT %s", "sendMsg");
            return found != 0 ? static_cast<unsigned>(found) : 1;
        }
        msg->m_host = records.getHost(0);
        msg->m_saveResolvedHostNeeded = true;
        if (msg->m_port == 0)
            msg->m_port = uagateListeningPort(transport, s2s);
        remotePort = msg->m_port;
        SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, "resolved host & port [%s:%d], setSaveResolvedHostNeeded [%d]",
                      msg->m_host.c_str(), msg->m_port, msg->m_saveResolvedHostNeeded ? 1 : 0);
    }

    unsigned char area[OUT_AREA];
    ttudMessageOut_t head{};
    const std::size_t textLen = msg->m_text.length;
    head.length = static_cast<int32_t>(std::min<std::size_t>(textLen, INT32_MAX - TTUD_OUT_MSG_OVERHEAD));
    // A longer text is refused by the gate; it is not copied, so it never
    // overruns the area.
    if (textLen <= static_cast<std::size_t>(TTUD_MAX_SIP_TEXT))
    {
        if (textLen > 0)
            std::memcpy(area + TTUD_OUT_HEAD_SIZE, msg->m_text.data, textLen);
        area[TTUD_OUT_HEAD_SIZE + textLen] = msg->m_rcf5626Enabled ? 1 : 0;
    }
    head.seqNum = msg->m_ttudMid;
    head.messageId = msg->m_msgId;
    head.conHdl = msg->m_connHdl.m_connId;
    head.transport = msg->m_transportType;
    std::string alias;
    sipCmnControl.getTtudAliasAndIP(msg->m_connHdl, alias, head.localAddr, remote.getIPAddressVersion());
    head.localPort = uagateListeningPort(transport, s2s);
    head.remoteAddr = remote;
    head.remotePort = remotePort;
    std::memcpy(area, &head, sizeof(head));

    if (sipSendTraceOn(SIPCMN_TRC_INFO, flag))
    {
        char local[IP_ADDRESS_TEXT_SIZE];
        SIPSEND_TRACE(SIPCMN_TRC_INFO, flag, idx, " send msg to TTUD   connHdl: %d-%d-%d   [%s:%s:%d]",
                      msg->m_connHdl.m_connId, msg->m_connHdl.m_connPath, s2s ? 1 : 0, alias.c_str(),
                      head.localAddr.getIPAddressText(local, sizeof(local)), head.localPort);
    }

    const int length = static_cast<int>(std::min<std::size_t>(textLen + TTUD_OUT_MSG_OVERHEAD, OUT_AREA));
    const unsigned result = sipSendToPathTransport(static_cast<int>(SRS_TTUD_OUT_MSG), alias, area, length, idx, flag);
    if (result == 0)
    {
        const auto event = static_cast<cSipEvent::eSipEvent>(msg->m_statEvent);
        if (isFinalErrorResponseEvent(msg->m_statEvent2))
        {
            // An ACK of a 3xx-6xx response is counted by the response it
            // acknowledges.
            sipStatistics.addNumSipMsgSent(event, msg->m_statText, static_cast<cSipEvent::eSipEvent>(msg->m_statEvent2),
                                           msg->m_statNumber);
            SIPSEND_TRACE(SIPCMN_TRC_INFO, false, idx, "Sending ACK for 3xx-6xx:lastResponse = %d", msg->m_statEvent2);
        }
        else
            sipStatistics.addNumSipMsgSent(event, msg->m_statText, msg->m_statText2, msg->m_statNumber);
    }
    SIPSEND_TRACE(SIPCMN_TRC_ENTRY_EXIT, false, idx, "<=EXIT %s", "sendMsg");
    return result;
}

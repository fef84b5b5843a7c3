// cSipMsg: start line and mandatory headers of a request inside a dialog
// (RFC 3261 12.2.1.1: request URI and Route set from the dialog, loose and
// strict routing), and the own Via.
#include "sipMsg.h"

#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipMsgDialogData.h"
#include "sipMsgTrace.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* SRC = "src/sipMsgRequest";
constexpr size_t BRANCH_BUFFER = 256;

const char* orEmpty(const char* s)
{
    return s != nullptr ? s : "";
}

bool nonEmpty(const char* s)
{
    return s != nullptr && s[0] != '\0';
}
} // namespace

int cSipMsg::buildRequestMandatoryPart(cSipMsgDialogData* dialog, const char* method, const char* branch, int cseq,
                                       sRSeq rack, int branchNum, const char* featureTags, bool replaceFromHost)
{
    static const cSipMsgDialogData emptyDialog;
    if (dialog == nullptr)
        dialog = const_cast<cSipMsgDialogData*>(&emptyDialog);
    method = orEmpty(method);

    m_transportType = dialog->transportType;
    sipAddRequestHeader(dialog, method);
    sipAddRequestTO(dialog, method);
    sipAddRequestFROM(dialog, replaceFromHost);
    sipAddCallId(dialog);
    sipAddCSeq(method, cseq);
    sipAddRequestRouteHeaders(dialog);
    m_connHdl = dialog->connHdl;

    // RFC 3262 7.2: RAck carries the RSeq, the CSeq number and the method
    // of the response being acknowledged.
    if (strcasecmp(method, "PRACK") == 0 && rack.rseq >= 1)
    {
        char line[64];
        const int n = std::snprintf(line, sizeof(line), "RAck: %d %d %s \r\n", rack.rseq, rack.cseq, "INVITE");
        m_text.append(line, static_cast<size_t>(n));
    }

    if (std::strcmp(method, "BYE") != 0 && std::strcmp(method, "CANCEL") != 0 && std::strcmp(method, "PRACK") != 0)
        sipAddContactHeader(dialog, std::strcmp(method, "INVITE") == 0 ? featureTags : nullptr);

    const XLA::ContactAddrType at = viaAddrType();
    const auto transport = static_cast<transportType_t>(m_transportType);
    // The sent-by port is the one this system listens on: responses to the
    // request go there (RFC 3261 18.2.2), whatever port is configured.
    const std::string port = transport == WIB_TT_UDP || transport == WIB_TT_TCP
                                 ? std::to_string(sipCmnControl.getSipPort(0))
                                 : protocolDefaultPort(transport, m_connHdl.m_server2server, at);
    const std::string host = orEmpty(sipCmnControl.getIpAddrDotted(m_connHdl, at));
    sipAddVIA(protocolString(transport), host, port, branch, branchNum, m_viaSpamParams);

    m_msgId = sipMsgCode2MsgId(method);
    SIPMSG_TRACE(SIPCMN_TRC_INFO,
                 "buildRequestMandatoryPart(): connHdl=0x%x-%d, msgId=%d, ttudMid=%d, txType=%d, xla addr type=%d, "
                 "VIA spam parameters=%s",
                 static_cast<unsigned>(m_connHdl.m_connId), m_connHdl.m_connPath, m_msgId, m_ttudMid,
                 m_transportType, static_cast<int>(at), m_viaSpamParams.c_str());
    return 0;
}

void cSipMsg::resetRecords()
{
    m_startLineEnd = 0;
    m_toPos = m_toLen = m_fromPos = m_fromLen = m_callIdPos = m_callIdLen = 0;
    m_cseqPos = m_cseqLen = m_viaPos = m_viaLen = m_routePos = m_routeLen = 0;
    m_contactPos = m_contactLen = 0;
}

void cSipMsg::sipAddRequestHeader(cSipMsgDialogData* dialog, const char* method)
{
    SIPMSG_TRACE(SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "cSipMsg::sipAddRequestHeader");
    // The request URI as it stands in the dialog's data, or in `work` when
    // it had to be changed.
    std::string_view uri;
    std::string work;
    const char* target = orEmpty(dialog->remoteTarget);
    if (dialog->routeCount < 1)
    {
        // A method parameter of the remote target (RFC 3261 19.1.1: not
        // allowed in a request URI) is removed with its ';'.
        uri = target;
        const size_t found = uri.find("method=");
        if (found != std::string::npos)
        {
            work = target;
            const size_t start = found > 0 ? found - 1 : 0;
            SIPMSG_TRACE(SIPCMN_TRC_INFO, "Method parameter found in URI, start=%d", static_cast<int>(start));
            const size_t next = work.find(';', found);
            if (next != std::string::npos)
            {
                SIPMSG_TRACE(SIPCMN_TRC_INFO, "Removing Method parameter to end pos =%d", static_cast<int>(next));
                work.erase(start, next - start);
            }
            else
            {
                SIPMSG_TRACE(SIPCMN_TRC_INFO, "Removing Method parameter to the end of the line");
                work.erase(start);
            }
            uri = work;
        }
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "Route size <= zero. Remote Target Set = %.*s", static_cast<int>(uri.size()),
                     uri.data());
    }
    else
    {
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "Route size is greater than 0");
        if (dialog->looseRouting)
        {
            SIPMSG_TRACE(SIPCMN_TRC_INFO, " Setting request URI for loose routing.");
            uri = target;
        }
        else
        {
            // Strict routing (RFC 3261 12.2.1.1): the first hop becomes the
            // request URI and the remote target the last Route.
            const int count = routeCountOf(dialog);
            const char* hop = orEmpty(dialog->uaType ? dialog->routes[0] : dialog->routes[count - 1]);
            SIPMSG_TRACE(SIPCMN_TRC_INFO, "ROUTE URI: %s", hop);
            uri = hop;
            const size_t left = uri.find('<');
            const size_t right = uri.find('>');
            if (left != std::string::npos && right != std::string::npos && right > left)
            {
                uri = uri.substr(left + 1, right - left - 1);
                SIPMSG_TRACE(SIPCMN_TRC_INFO, "ROUTE URI extracted from Record Route is %.*s leftQPos %d rightQPos %d",
                             static_cast<int>(uri.size()), uri.data(), static_cast<int>(left),
                             static_cast<int>(right));
            }
        }
    }
    resetRecords();
    m_text.truncate(0);
    m_text.append(method);
    m_text.append(' ');
    m_text.append(uri.data(), uri.size());
    m_text.append(" SIP/2.0\r\n");
    m_startLineEnd = m_text.length <= MAX_RECORDED_POS ? static_cast<uint16_t>(m_text.length) : 0;
    m_msgId = sipMsgCode2MsgId(method);
    m_requestUri = uri;
    SIPMSG_TRACE(SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "cSipMsg::sipAddRequestHeader");
}

int cSipMsg::routeCountOf(const cSipMsgDialogData* dialog)
{
    if (dialog->routeCount < 0)
        return 0;
    return dialog->routeCount > cSipMsgDialogData::MAX_ROUTES ? cSipMsgDialogData::MAX_ROUTES : dialog->routeCount;
}

void cSipMsg::sipAddRequestTO(cSipMsgDialogData* dialog, const char* method)
{
    const size_t pos = m_text.length;
    m_text.append("To: ");
    if (nonEmpty(dialog->remoteDisplayName))
    {
        m_text.append(dialog->remoteDisplayName);
        m_text.append(" <");
    }
    else
        m_text.append('<');
    m_text.append(dialog->remoteUri);
    m_text.append('>');
    // RFC 3261 9.1: a CANCEL carries the To of the INVITE, which had no tag.
    if (nonEmpty(dialog->remoteTag) && std::strcmp(orEmpty(method), "CANCEL") != 0)
    {
        m_text.append(";tag=");
        m_text.append(dialog->remoteTag);
    }
    m_text.append("\r\n", 2);
    setRecord(pos, m_toPos, m_toLen);
}

void cSipMsg::sipAddRequestFROM(cSipMsgDialogData* dialog, bool replaceFromHost)
{
    const size_t pos = m_text.length;
    m_text.append("From: ");
    if (nonEmpty(dialog->localDisplayName))
    {
        m_text.append(dialog->localDisplayName);
        m_text.append(' ');
    }
    m_text.append('<');
    if (dialog->localUri != nullptr)
    {
        if (replaceFromHost)
        {
            const std::string host = sipCmnControl.getVirtualIpAddrDotted(XLA::CONTACT_ADDR_FQDN, true);
            std::string uri;
            findReplaceHostIP(dialog->localUri, host.c_str(), uri);
            m_text.append(uri.data(), uri.size());
        }
        else
            m_text.append(dialog->localUri);
    }
    m_text.append('>');
    if (nonEmpty(dialog->localTag))
    {
        m_text.append(";tag=");
        m_text.append(dialog->localTag);
    }
    m_text.append("\r\n", 2);
    setRecord(pos, m_fromPos, m_fromLen);
}

void cSipMsg::sipAddCallId(cSipMsgDialogData* dialog)
{
    const size_t pos = m_text.length;
    m_text.append("Call-ID: ");
    m_text.append(dialog != nullptr ? dialog->callId : nullptr);
    m_text.append("\r\n", 2);
    setRecord(pos, m_callIdPos, m_callIdLen);
}

void cSipMsg::sipAddCSeq(const char* method, int number)
{
    const size_t pos = m_text.length;
    char num[24];
    char* end = std::to_chars(num, num + sizeof(num) - 1, number).ptr;
    *end++ = ' ';
    m_text.append("CSeq: ");
    m_text.append(num, static_cast<size_t>(end - num));
    m_text.append(method);
    m_text.append("\r\n", 2);
    setRecord(pos, m_cseqPos, m_cseqLen);
}

void cSipMsg::appendRoute(const char* entry)
{
    m_text.append("Route: ");
    m_text.append(entry);
    m_text.append("\r\n", 2);
}

void cSipMsg::sipAddRequestRouteHeaders(cSipMsgDialogData* dialog)
{
    const int count = routeCountOf(dialog);
    if (count < 1)
        return;
    SIPMSG_TRACE(SIPCMN_TRC_INFO, "SipMsg::sipAddRequestRouteHeaders %d Route Headers present", count);
    const size_t pos = m_text.length;
    if (dialog->looseRouting)
    {
        // UAS: the Record-Route order; UAC: reversed (RFC 3261 12.1.1/12.1.2).
        if (dialog->uaType)
            for (int i = 0; i < count; ++i)
                appendRoute(orEmpty(dialog->routes[i]));
        else
            for (int i = count - 1; i >= 0; --i)
                appendRoute(orEmpty(dialog->routes[i]));
    }
    else
    {
        // Strict routing: the first hop went into the request URI; the rest
        // follow and the remote target is the last Route.
        if (dialog->uaType)
            for (int i = 1; i < count; ++i)
                appendRoute(orEmpty(dialog->routes[i]));
        else
            for (int i = count - 2; i >= 0; --i)
            {
                SIPMSG_TRACE(SIPCMN_TRC_INFO, "SipMsg::sipAddRequestRouteHeaders set route %s",
                             orEmpty(dialog->routes[i]));
                appendRoute(orEmpty(dialog->routes[i]));
            }
        std::string last = "<";
        last += orEmpty(dialog->remoteTarget);
        last += '>';
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "SipMsg::sipAddRequestRouteHeaders set LAST Route %s", last.c_str());
        appendRoute(last.c_str());
    }
    setRecord(pos, m_routePos, m_routeLen);
}

void cSipMsg::sipAddContactHeader(cSipMsgDialogData* dialog, const char* featureTags)
{
    const bool unset = (m_contactLen == 0);
    const size_t pos = m_text.length;
    m_text.append("Contact: ");
    if (dialog != nullptr && dialog->localContact != nullptr)
    {
        if (dialog->localContact[0] == '<')
            m_text.append(dialog->localContact);
        else
        {
            m_text.append('<');
            m_text.append(dialog->localContact);
            m_text.append('>');
        }
        if (featureTags != nullptr)
        {
            SIPMSG_TRACE(SIPCMN_TRC_INFO, "Media feature ice tag= %s", featureTags);
            m_text.append(featureTags);
        }
    }
    if (m_sipSrcInContact)
    {
        SIPMSG_TRACE(SIPCMN_TRC_INFO, "Append +sip.src in Contact Header");
        m_text.append(";+sip.src");
    }
    m_text.append("\r\n", 2);
    if (unset)
        setRecord(pos, m_contactPos, m_contactLen);
}

void cSipMsg::sipAddVIA(const std::string& transport, const std::string& host, const std::string& port,
                        const char* branch, int branchNum, const std::string& extraParams)
{
    const bool unset = (m_viaLen == 0);
    const size_t pos = m_text.length;
    m_text.append("Via: SIP/2.0/");
    m_text.append(transport.data(), transport.size());
    m_text.append(' ');
    // RFC 3261 25.1: an IPv6 sent-by host is written in brackets.
    const bool brackets = host.find(':') != std::string::npos && host.front() != '[';
    if (brackets)
        m_text.append('[');
    m_text.append(host.data(), host.size());
    if (brackets)
        m_text.append(']');
    // A Via with a DNS SRV name carries no port: the peer finds the port
    // through the SRV records (RFC 3263).
    const bool srvName = sipCmnControl.isOwnHostNameMode() && viaAddrType() == XLA::CONTACT_ADDR_DNSSRV;
    if (!port.empty() && !srvName)
    {
        m_text.append(':');
        m_text.append(port.data(), port.size());
    }
    m_text.append(";branch=");
    if (branch != nullptr)
        m_text.append(branch);
    else
    {
        char newBranch[BRANCH_BUFFER];
        newBranch[0] = '\0';
        getNewBranch(newBranch, sizeof(newBranch), branchNum);
        m_text.append(newBranch);
    }
    const int e911 = sipCmnControl.E911Mode();
    if ((e911 == 1 || e911 == 2) && !extraParams.empty())
    {
        m_text.append(';');
        m_text.append(extraParams.data(), extraParams.size());
    }
    m_text.append("\r\n", 2);
    if (unset)
        setRecord(pos, m_viaPos, m_viaLen);
}

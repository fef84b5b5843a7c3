// The stateless answer to a request that is refused or challenged: status
// line, Warning with the reason, the request's Via/From/Call-ID/CSeq lines,
// To with a tag, the challenge and the body, plus the operator reports of
// failed digest attempts.
#include "OpLog.h"
#include "OpRtt.h"
#include "sipBaseAuth.h"
#include "sipBaseAuthMsg.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipCmnTxUtils.h"
#include "sipDASyncData.h"
#include "sipQMessage.h"
#include "sipWarningHeader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#define SIPAUTH_SRC "src/sipBaseAuth"

namespace
{
// Size of the buffer that receives the copied header lines.
constexpr unsigned long AUTH_HDR_COPY_SIZE = 32768;
// Warning code of the reason text (RFC 3261 20.43: miscellaneous warning).
constexpr int AUTH_WARNING_CODE = 399;

// Operator-log coordinates of failed digest attempts.
constexpr int EP_PASSWORD_LOG_FACILITY = 24;
constexpr int EP_PASSWORD_LOG_SEVERITY = 3;
constexpr unsigned EP_PASSWORD_LOG_EVENT = 2555985;
constexpr int DA_FAILURE_LOG_FACILITY = 34;
constexpr int DA_FAILURE_VIP_LOG_FACILITY = 39;
constexpr int DA_FAILURE_LOG_SEVERITY = 1;
constexpr unsigned DA_FAILURE_LOG_EVENT = 2559905;

// The Warning line as constructWarningHeader writes it for the reason and
// the node's address of the kind: the thread keeps the last line made and
// makes it again only when the reason or the address differs (the reasons
// are a few fixed texts).
void appendWarningLine(std::string& response, const char* why, XLA::ContactAddrType addrType)
{
    struct sWarningMemo
    {
        int m_addrType = -1;
        std::string m_address;
        std::string m_reason;
        std::string m_line;
    };
    thread_local sWarningMemo memo;
    const std::string address = sipCmnControl.getVirtualIpAddrDotted(addrType);
    if (memo.m_addrType != static_cast<int>(addrType) || memo.m_address != address || memo.m_reason != why)
    {
        memo.m_line.clear();
        constructWarningHeader(memo.m_line, AUTH_WARNING_CODE, why, addrType, true);
        memo.m_addrType = static_cast<int>(addrType);
        memo.m_address = address;
        memo.m_reason = why;
    }
    response += memo.m_line;
}

const char* reasonPhrase(int code)
{
    switch (code)
    {
    case 401:
        return " Unauthorized";
    case 403:
        return " Forbidden";
    case 407:
        return " Proxy Authentication Required";
    case 500:
        return " Internal Server Error";
    default:
        return "";
    }
}
} // namespace

void cSipBaseAuth::buildChallengeMsg(sip_msg_struct_t* msg, std::string& response, const char* reason,
                                     bool wrongCredentials)
{
    const char* why = reason != nullptr ? reason : "";
    // Built in one room: the request's header lines (copied straight into
    // it, at most twice the request's length) and the challenge.
    response.clear();
    response.reserve((msg != nullptr && msg->m_msgLength > 0 ? 2 * static_cast<std::size_t>(msg->m_msgLength) : 0) +
                     512);
    char code[16];
    const std::size_t codeLength =
        static_cast<std::size_t>(std::to_chars(code, code + sizeof code, m_responseCode).ptr - code);
    response.append("SIP/2.0 ").append(code, codeLength).append(reasonPhrase(m_responseCode)).append("\r\n");

    XLA::ContactAddrType addrType = XLA::CONTACT_ADDR_IPV4;
    if (msg != nullptr && msg->m_localAddr.m_addr.isIPv6())
        addrType = XLA::CONTACT_ADDR_IPV6;
    const bool firstStep =
        (m_responseCode == 401 || m_responseCode == 407) && std::strcmp(why, SIP_AUTH_NO_CREDENTIALS_REASON) == 0;
    if (!firstStep)
        appendWarningLine(response, why, addrType);

    if (msg == nullptr || msg->pMsg == nullptr || msg->m_msgLength <= 0)
    {
        response += "Content-Length: 0\r\n\r\n";
        return;
    }
    const char* text = msg->pMsg;
    const auto length = static_cast<std::size_t>(msg->m_msgLength);

    // The copy is at most twice the text (a lone line end becomes CR LF) and
    // its terminator, written at the end of the answer.
    const std::size_t room = std::min<std::size_t>(AUTH_HDR_COPY_SIZE, 2 * length + 3);
    const std::size_t before = response.size();
    response.resize(before + room);
    const unsigned n = extractResponseHeaders(text, length, response.data() + before, room, true);
    response.resize(n != 0xFFFFFFFFu ? before + n : before);

    // To: as received, with a tag of ours when the request has none.
    const std::string_view to = sipauthmsg::rawHeaderValue(text, length, "To", 't');
    response.append("To: ").append(to);
    if (!sipauthmsg::valueHasTag(to))
    {
        const std::string& localTag = msg->pSipObject != nullptr ? msg->pSipObject->getToTag() : std::string();
        if (!localTag.empty())
        {
            response.append(";tag=").append(localTag);
        }
        else if (!m_statelessToTag.empty())
        {
            // Sent without state: a repeat of the request gets the same tag.
            response.append(";tag=").append(m_statelessToTag);
        }
        else
        {
            std::string tag;
            getNewTag(tag);
            response.append(";tag=").append(tag);
        }
    }
    response += "\r\n";

    if (m_responseCode != 403 && m_responseCode != 500)
        addAuthenticateHeader(response);

    const sDASyncData* da = msg->m_daSyncData;
    if (m_responseCode == 401 && da != nullptr && !da->m_configBody.empty())
    {
        response += "Content-Type: application/x-tramo-config\r\n";
        response += "Content-Length: " + std::to_string(da->m_configBody.size()) + "\r\n\r\n";
        response += da->m_configBody;
    }
    else
    {
        response += "Content-Length: 0\r\n\r\n";
    }

    // Reports of failed attempts of devices (OPTIONS keep-alives and
    // registrations).
    const bool isOptions = std::strcmp(m_method, "OPTIONS") == 0;
    const bool isRegister = std::strcmp(m_method, "REGISTER") == 0;
    if (!(isOptions || isRegister) || msg->pSipObject == nullptr)
        return;
    if (!(wrongCredentials || m_responseCode == 403 || (m_pAuthInfo != nullptr && m_pAuthInfo->m_attempts > 1)))
        return;
    const cSip& sip = *msg->pSipObject;
    std::string host;
    int port = 0;
    const sipauthmsg::sContactHostPort contact = sipauthmsg::topContact(sip);
    if (contact.present)
    {
        host = contact.host;
        port = contact.port;
    }
    else
    {
        const int bottom = sipparts::viaCount(sip) - 1;
        host = sipparts::viaHostPort(sip, bottom).host;
        port = sipauthmsg::viaWrittenPort(sip, bottom);
    }
    const bool traceOn = OpRttTstFlag(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR) != 0;
    if (msg->epType == 4)
    {
        if (traceOn)
            sipCmnTrace(SIPCMN_TRC_ERROR,
                        "[%s_%d] Endpoint at %s:%d has the incorrect digest authentication password or is missing "
                        "the password.",
                        SIPAUTH_SRC, __LINE__, host.c_str(), port);
        OpLogReport(__FILE__, __LINE__, EP_PASSWORD_LOG_FACILITY, EP_PASSWORD_LOG_SEVERITY, EP_PASSWORD_LOG_EVENT,
                    "Endpoint at %s:%d has the incorrect digest authentication password or is missing the password.",
                    host.c_str(), port);
    }
    else if (msg->epType == 1 && isRegister)
    {
        const std::string dn = sipauthmsg::fromUser(sip);
        if (traceOn)
            sipCmnTrace(SIPCMN_TRC_ERROR,
                        "[%s_%d] Digest Authentication failure for message %s, with DN=%s from device=%s:%d. %s",
                        SIPAUTH_SRC, __LINE__, "REGISTER", dn.c_str(), host.c_str(), port, why);
        OpLogReport(__FILE__, __LINE__, DA_FAILURE_LOG_FACILITY, DA_FAILURE_LOG_SEVERITY, DA_FAILURE_LOG_EVENT,
                    "Digest Authentication failure for message %s, with DN=%s from device=%s:%d. %s", "REGISTER",
                    dn.c_str(), host.c_str(), port, why);
        if ((msg->m_flags & sip_msg_struct_t::FLAG_VIP) != 0)
            OpLogReport(__FILE__, __LINE__, DA_FAILURE_VIP_LOG_FACILITY, DA_FAILURE_LOG_SEVERITY,
                        DA_FAILURE_LOG_EVENT,
                        "Digest Authentication failure for message %s, with DN=%s from device=%s:%d. %s", "REGISTER",
                        dn.c_str(), host.c_str(), port, why);
    }
}

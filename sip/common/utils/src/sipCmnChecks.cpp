// Checks of received messages: mandatory headers, the user-initiated trace
// id, exemptions from digest authentication and the forms of tokens, GRUUs
// and host names; the multipart boundary and the From endpoint id.
#include "sipCmnChecks.h"

#include "cMsgIPAddress.h"
#include "headerFields.h"
#include "sipAuthMsgParts.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"
#include "sipCmnTxUtils.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#ifdef SIPCMN_HAVE_OP
#include "OpLog.h"
#endif

namespace
{
constexpr const char* kSrc = "sipCmnChecks";

// Highest Max-Forwards value a request may carry (RFC 3261 uses 0..255 in practice;
// larger values point to a broken or hostile sender).
constexpr int32_t kMaxForwardsLimit = 255;
// Token number of Proxy-Require in the parser's token table.
constexpr uint64_t kTokenProxyRequire = 88;

// Operator log of a rejected user-initiated trace id.
constexpr int kTraceIdLogFacility = 29;
constexpr int kTraceIdLogSeverity = 2;
constexpr unsigned kTraceIdLogEvent = 2556017;

// Access tokens are at least 64 characters long; a GRUU of ours exactly 30.
constexpr std::size_t kMinAccessTokenLength = 64;
constexpr std::size_t kGruuLength = 30;

int fail(cSipParserInfo* pi, const char* text)
{
    if (pi != nullptr)
        pi->errText.append(text);
    return 1;
}
} // namespace

int sipValidateMandatoryHeaders(cSip* msg, const char* source)
{
    return sipValidateMandatoryHeaders(
        msg, [](const void* arg) { return static_cast<const char*>(arg); }, source);
}

int sipValidateMandatoryHeaders(cSip* msg, tSipSourceText sourceText, const void* arg)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || !pi->callId.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"CALL-ID\" is missing from SIP Msg.");
        return fail(pi, "Mandatory Header CALL-ID is missing");
    }
    if (!pi->cseq.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"CSEQ\" is missing from SIP Msg.");
        return fail(pi, "Mandatory Header CSEQ is missing");
    }
    const bool isRequest = pi->requestLineUsable != 0;
    if (isRequest && pi->methodToken != pi->cseq.methodToken)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"CSEQ\" has different method than RequestLine.");
        return fail(pi, "Mandatory Header CSEQ-Method mismatch");
    }
    if (!pi->from.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"FROM\" is missing from SIP Msg.");
        return fail(pi, "Mandatory Header FROM is missing");
    }
    if (!pi->to.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"TO\" is missing from SIP Msg.");
        return fail(pi, "Mandatory Header TO is missing");
    }
    if (!pi->via.parsed)
        msg->parseVia();
    if (!pi->via.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"VIA\" is missing from SIP Msg.");
        return fail(pi, "Mandatory Header VIA is missing");
    }
    if (pi->via.numHeaders >= 2 && !isRequest)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"VIA\" - multiple vias in SIP response msg.");
        return fail(pi, "Multiple VIA headers in response");
    }
    if (pi->maxForwards.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Max Forwards Exists \"MAX-FORWARDS\"  - %d", pi->maxForwards.value);
        if (pi->maxForwards.value > kMaxForwardsLimit)
        {
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"MAX-FORWARDS\" is out of range - %d",
                            pi->maxForwards.value);
            return fail(pi, "Mandatory Header MAX-FORWARDS is invalid");
        }
    }
    if (pi->contentLength.present && pi->contentLength.value >= 1 && !pi->contentType.present)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR,
                        "Content-Type is missing even though Content-Length               is more than zero in SIP "
                        "Msg.");
        return fail(pi, "Content-Type is missing even though Content-Length is more than zero");
    }
    if (sipCmnControl.getAsSipAppliance() && msg->proxyRequireExists() && pi->errHeader == kTokenProxyRequire &&
        pi->errCode != 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "FRN9647: Proxy-Require has synatx error or an unknown option-tag.");
        return fail(pi, "Proxy-Require has syntax error");
    }

    const int id = sipGetMsgID(msg, false);
    if (id == sipMsgIdNum::INVITE)
    {
        if (!pi->contact.present && msg->getToTag().empty())
        {
            SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Mandatory Header \"Contact\" is missing from SIP-INVITE Msg.");
            return fail(pi, "Mandatory Header Contact is missing");
        }
    }
    else if (id == sipMsgIdNum::R200 && strcasecmp(pi->cseq.method.c_str(), "INVITE") == 0)
    {
        bool sameHost = false;
        if (pi->contact.present && pi->contact.count > 0)
        {
            // Only a host name is looked up, and only that look-up reads the
            // requester text: an address literal spares writing the source.
            const std::string& host = msg->getTopContactHost();
            const char* requester = cMsgIPAddress::isValid(host.c_str()) ? "" : sourceText(arg);
            sameHost = sipCmnControl.isSameHostAsWiB(host, requester, true);
        }
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "b_isHostSameAsWib is %s", sameHost ? "true" : "false");
        if (sameHost)
        {
            int32_t port = msg->getNameAddrPort(pi->contact.items[0]);
            if (port == 0)
            {
                const std::string& transport = msg->getTopContactTransport();
                port = protocolDefaultPortInt(transport.c_str(), 3, false, XLA::CONTACT_ADDR_IPV4);
            }
            for (int i = 0; i < 3; ++i)
                if (port == sipCmnControl.getSipPort(i))
                    return fail(pi, "Contact host is same as WiB, potential loop");
        }
    }
    return 0;
}

bool isValidUserInitiatedTraceId(cSip* msg)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr)
        return false;
    if (!pi->xBrandelTraceId.parsed)
        msg->parseXBrandelTraceId();
    const std::string text = pi->xBrandelTraceId.present ? pi->xBrandelTraceId.text : std::string();
    if (text.size() >= 7 && text.size() <= 64 && (text.rfind("Start-", 0) == 0 || text.rfind("Stop-", 0) == 0))
        return true;

    // The sending device: host and port of the last Via value.
    std::string host;
    int port = 0;
    if (const sipp_via* last = sipparts::via(*msg, pi->via.numHeaders - 1))
    {
        host = sipparts::text(last->host.text);
        port = last->host.port;
    }
    const sSipUri_spi_t& from = pi->from.uri.sipUri;
    const std::string user(from.userText, static_cast<std::size_t>(from.userLength > 0 ? from.userLength : 0));
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR,
                    "Validate TraceId Failed. Trace Id %s is not between 7-64 characters in length or did not have "
                    "Start- or Stop- prefix. Device ip:port=%s:%d, DN=%s.",
                    text.c_str(), host.c_str(), port, user.c_str());
#ifdef SIPCMN_HAVE_OP
    OpLogReport("sipCmnChecks", __LINE__, kTraceIdLogFacility, kTraceIdLogSeverity, kTraceIdLogEvent,
                "Validate TraceId Failed. Trace Id %s is not between 7-64 characters in length or did not have "
                "Start- or Stop- prefix. Device ip:port=%s:%d, DN=%s.",
                text.c_str(), host.c_str(), port, user.c_str());
#else
    (void)kTraceIdLogFacility;
    (void)kTraceIdLogSeverity;
    (void)kTraceIdLogEvent;
#endif
    return false;
}

bool shouldByPassMsg(sip_msg_struct_t* q)
{
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "=>ENTER %s", "shouldByPassMsg");
    if (q == nullptr)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "inside shouldByPassDA : sip message struct is NULL");
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "shouldByPassMsg");
        return false;
    }
    int32_t bit = 0;
    const char* name = nullptr;
    switch (sipGetMsgID(q->pSipObject, false))
    {
    case sipMsgIdNum::INFO: bit = SIP_BYPASS_DA_INFO; name = "INFO"; break;
    case sipMsgIdNum::SUBSCRIBE: bit = SIP_BYPASS_DA_SUBSCRIBE; name = "SUBSCRIBE"; break;
    case sipMsgIdNum::NOTIFY:
        // Matched to a dialog or transaction already: an in-dialog NOTIFY.
        if (q->m_eventHandler != nullptr)
        {
            bit = SIP_BYPASS_DA_NOTIFY_IN_DIALOG;
            name = "NOTIFY";
        }
        else
        {
            bit = SIP_BYPASS_DA_NOTIFY_OUT_OF_DIALOG;
            name = "NOTIFY (out of dialog)";
        }
        break;
    case sipMsgIdNum::UPDATE: bit = SIP_BYPASS_DA_UPDATE; name = "UPDATE"; break;
    case sipMsgIdNum::PUBLISH: bit = SIP_BYPASS_DA_PUBLISH; name = "PUBLISH"; break;
    default: break;
    }
    bool bypass = false;
    if (name == nullptr)
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "inside shouldByPassDA : not bypassing message authentication");
    else if ((sipCmnControl.getBypassDAFlags() & bit) != 0)
    {
        SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "inside shouldByPassDA : bypassing message %s", name);
        bypass = true;
    }
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "shouldByPassMsg");
    return bypass;
}

bool msgByPassChallenge(const char* method, std::string fromUser)
{
    if (method != nullptr && (std::strcmp(method, "ACK") == 0 || std::strcmp(method, "CANCEL") == 0))
        return true;
    return !fromUser.empty() && sipCmnControl.bypassDA(fromUser.c_str());
}

bool isAccessTokenValid(std::string token)
{
    if (token.size() >= kMinAccessTokenLength)
        return true;
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ERROR, "Access Token is not valid. Will not be authenticated");
    return false;
}

bool validateGruu(std::string gruu)
{
    if (gruu.size() == kGruuLength)
        return true;
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_ENTRY_EXIT, "<=EXIT %s", "validateGruu");
    return false;
}

bool validateNonIpDottedHost(const std::string& host)
{
    std::string trimmed = host;
    while (!trimmed.empty() && trimmed.back() == '.')
        trimmed.pop_back();
    const std::size_t dot = trimmed.rfind('.');
    const std::string topLabel = (dot == std::string::npos) ? trimmed : trimmed.substr(dot + 1);
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO,
                    "Validating non IP dotted hostname [%s], with toplabel [%s]. RFC 3261-Toplabel must not start "
                    "with digit.",
                    host.c_str(), topLabel.c_str());
    return topLabel.empty() || !std::isdigit(static_cast<unsigned char>(topLabel[0]));
}

void getBoundaryFrIncomingMsg(cSip* msg, std::string& boundary)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || !pi->contentType.present)
        return;
    const sMediaEntry_spi* media = (pi->contentType.count > 0) ? pi->contentType.items[0] : nullptr;
    const std::string raw = (media != nullptr) ? media->boundary : std::string();
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "getBoundaryFrIncomingMsg: Raw Content Boundary is [%s], length = %d",
                    raw.c_str(), static_cast<int>(raw.size()));
    if (raw.empty())
        return;
    std::string value = raw;
    if (raw[0] == '"')
    {
        const std::size_t last = raw.rfind('"');
        value = (last > 0) ? raw.substr(1, last - 1) : raw.substr(1);
    }
    boundary = "--" + value;
    SIPCMN_TRACE_AT(kSrc, SIPCMN_TRC_INFO, "getBoundaryFrIncomingMsg: Content Boundary is %s", boundary.c_str());
}

void validateSipFromEpid(cSip* msg, std::string& epid)
{
    cSipParserInfo* pi = (msg != nullptr) ? msg->getParserInfo() : nullptr;
    if (pi == nullptr || !pi->from.present)
        return;
    const std::string value = sipparts::text(pi->from.addr.epid);
    if (value.empty())
        return;
    epid = value.size() <= 8 ? value : value.substr(value.size() - 8);
}

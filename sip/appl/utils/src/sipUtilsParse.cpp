// Parse entry of received SIP messages (parse thread): limits, direct
// answers to failed requests, body extraction and the loop check on the
// Contact; with the SDP, summary and Require helpers that only it uses.
#include "sipUtils.h"

#include "OpLog.h"
#include "QuvVytCom.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnChecks.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipQsigAppl.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// First lines of the direct answers; constants, so every thread may read them.
constexpr const char* kBadRequest = "SIP/2.0 400 Bad Request";
constexpr const char* kUnsupportedUri = "SIP/2.0 416 Unsupported URI Scheme";
constexpr const char* kBadExtension = "SIP/2.0 420 Bad Extension";
constexpr const char* kNotAcceptable = "SIP/2.0 488 Not Acceptable Here";
constexpr const char* kTooLarge = "SIP/2.0 413 Request Entity too large";
constexpr const char* kNotAllowed = "SIP/2.0 405 Method Not Allowed";

constexpr int kMaxTelNumber = 30;
constexpr int kMaxUserPart = 63;
constexpr int kMaxSdp = 20479;
// The answer names the first length refused as the end of the range.
constexpr int kSdpRangeEndText = kMaxSdp + 1;
constexpr int kMaxSms = 512;
constexpr int kMaxQsig = 1599;

// XML-body kinds of the message record.
constexpr int32_t XML_KEYSET_INFO = 1;
constexpr int32_t XML_KEYSET_TOGGLE = 2;
constexpr int32_t XML_CSTA = 4;
constexpr int32_t XML_DIALOG_INFO = 5;
constexpr int32_t XML_MEDIA_CONTROL = 6;
constexpr int32_t XML_REGINFO = 7;
constexpr int32_t XML_PIDF = 8;
constexpr int32_t XML_JSON = 9;
constexpr int32_t XML_EMERGENCY_STATE = 16;

struct sParseCtx
{
    cSip* sip;
    sip_msg_struct_t* rec;
    eSipMsgId id;
    bool request;
    bool traced;
    uint32_t traceId;
    // The sender's address as text, made at its first use: only traces,
    // refusals and the 200's own-host check read it.
    mutable char m_source[51];

    const char* source() const
    {
        if (m_source[0] == '\0')
            rec->m_remoteAddr.m_addr.getIPAddressText(m_source, sizeof m_source);
        return m_source;
    }
};

#define PARSE_TRACE(c, level, fmt, ...) SIP_CALL_TRACE((level), (c).traced, (c).traceId, fmt, ##__VA_ARGS__)

// Answers a request other than ACK; responses and ACK are never answered.
void answer(const sParseCtx& c, const std::string& firstLine, const char* reason)
{
    if (!c.request || c.id == SIP_MSG_ACK)
        return;
    sipSendBadRequestResp(firstLine.c_str(), c.rec, c.sip, reason);
}

// 416 for a non-emergency URN, 420 for a Proxy-Require header error, 400
// otherwise.
void answerFailure(const sParseCtx& c, bool allow420)
{
    const cSipParserInfo* pi = c.sip->getParserInfo();
    const int32_t code = pi != nullptr ? pi->errCode : 0;
    const uint64_t hdr = pi != nullptr ? pi->errHeader : 0;
    if (code == -4)
        answer(c, kUnsupportedUri, nullptr);
    else if (allow420 && hdr == SIP_TOKEN_PROXY_REQUIRE && (code == -7 || code == -2))
        answer(c, kBadExtension, nullptr);
    else
        answer(c, kBadRequest, nullptr);
}

// The parser read a SIP-Version other than 2.0 in the start line.
bool unsupportedVersion(const sParseCtx& c)
{
    const cSipParserInfo* pi = c.sip->getParserInfo();
    return pi != nullptr && pi->parseStruct.err_class == 2 && pi->parseStruct.err_status == 505;
}

char* heapCopy(const std::string& text)
{
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (p != nullptr)
    {
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '\0';
    }
    return p;
}

// A later part of the same kind replaces the earlier one.
void storeText(char*& slot, const std::string& body)
{
    std::free(slot);
    slot = heapCopy(body);
}

int32_t xmlKindOf(const std::string& subtype)
{
    struct sKind
    {
        const char* subtype;
        int32_t kind;
    };
    static constexpr sKind kKinds[] = {
        {"keyset-info+xml", XML_KEYSET_INFO}, {"keyset-toggle+xml", XML_KEYSET_TOGGLE},
        {"dialog-info+xml", XML_DIALOG_INFO}, {"conference-info+xml", XML_DIALOG_INFO},
        {"media_control+xml", XML_MEDIA_CONTROL}, {"reginfo+xml", XML_REGINFO},
    };
    for (const sKind& k : kKinds)
        if (strcasecmp(subtype.c_str(), k.subtype) == 0)
            return k.kind;
    // Emergency state bodies of the configured emergency mode.
    static constexpr const char* kNena[] = {"vnd.nena.ElementState+xml", "vnd.nena.QueueState+xml",
                                            "vnd.nena.ServiceState+xml"};
    static constexpr const char* kEes[] = {"vnd.EES.ElementState+xml", "vnd.EES.QueueState+xml",
                                           "vnd.EES.ServiceState+xml"};
    const int mode = sipCmnControl.E911Mode();
    if (mode == 1 || mode == 2)
        for (const char* s : mode == 2 ? kNena : kEes)
            if (strcasecmp(subtype.c_str(), s) == 0)
                return XML_EMERGENCY_STATE;
    return 0;
}

// One body part; false ends the parse entry with result 1.
bool handleBody(sParseCtx& c, const sBody_spi& part, cSdpNegotiator** sdp, cSms** sms,
                tSippContentControlInfo** qsig, bool* sdpFound, bool* qsigFound)
{
    cSipParserInfo* pi = c.sip->getParserInfo();
    pi->curContentType = part.type;
    pi->curContentSubtype = part.subtype;
    PARSE_TRACE(c, SIP_TRC_DETAIL, "BodyType is %s BodySubType is %s", part.type.c_str(), part.subtype.c_str());
    const std::string& sub = part.subtype;
    const int n = static_cast<int>(part.text.size());
    auto is = [&sub](const char* name) { return strcasecmp(sub.c_str(), name) == 0; };

    if (is("sdp"))
    {
        if (n == 0 || n > kMaxSdp)
        {
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:length of sdp out of range (%d)", n);
            char reason[128];
            std::snprintf(reason, sizeof(reason),
                          "Length of SDP(%d), is out of range. Current range is between 1 and %d.", n,
                          kSdpRangeEndText);
            answer(c, kNotAcceptable, reason);
            return false;
        }
        *sdpFound = true;
        setSdpHeaders(c.sip, part.partHeaders.c_str(), static_cast<int>(part.partHeaders.size()));
        delete *sdp;  // a later SDP part replaces the earlier one
        *sdp = nullptr;
        if (sipCallSdpParse(c.sip, sdp, part.text, c.rec) != 0)
        {
            if (c.sip->isResponse() && c.sip->getStatusCode() == 200)
            {
                PARSE_TRACE(c, SIP_TRC_INFO, "Allowing 200 response through with sdpState=false, so process "
                                             "thread can release call gracefully");
                *sdpFound = false;
                c.rec->m_sdp200ParseFailed = true;
                return true;
            }
            return false;
        }
        return true;
    }
    if (is("pidf+xml"))
    {
        if (n > 0 && (c.rec->m_transport == WIB_TT_TCP || c.rec->m_transport == WIB_TT_TLS))
        {
            storeText(c.rec->pLocationObjBody, part.text);
            c.rec->m_xmlBodyKind = XML_PIDF;
        }
        else
            PARSE_TRACE(c, SIP_TRC_INFO, "pidf-lo body detected but, length of out of range (%d) or transport "
                                         "type[%d] not TCP or TLS. Ignoring...", n, c.rec->m_transport);
        return true;
    }
    if (const int32_t kind = xmlKindOf(sub); kind != 0)
    {
        if (is("conference-info+xml"))
            PARSE_TRACE(c, SIP_TRC_DETAIL, "(%s) setting conference-info+xml in Xml Body", c.source());
        if (n > 0)
        {
            storeText(c.rec->pXmlBody, part.text);
            c.rec->m_xmlBodyKind = kind;
        }
        else if (is("conference-info+xml"))
            PARSE_TRACE(c, SIP_TRC_INFO, "(%s) length of xmlBody out of range (%d)", c.source(), n);
        else
            PARSE_TRACE(c, SIP_TRC_INFO, "length of xmlBody out of range (%d)", n);
        return true;
    }
    if (is("simple-message-summary"))
    {
        if (n == 0)
        {
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:length of smsBody out of range (%d)", n);
            return true;
        }
        if (n > kMaxSms)
        {
            answer(c, kTooLarge, nullptr);
            return false;
        }
        delete *sms;  // a later summary replaces the earlier one
        *sms = new (std::nothrow) cSms;
        if (*sms == nullptr)
            return false;
        if (decodeSms(*sms, part.text.c_str()) != 0)
        {
            PARSE_TRACE(c, SIP_TRC_INFO, "Notify message SMS decoding failed.");
            answer(c, kBadRequest, "Invalid/unsupported Message Waiting header in SMS/XML info.");
            return false;
        }
        PARSE_TRACE(c, SIP_TRC_INFO, "Notify message SMS decoding successful.");
        return true;
    }
    if (strcasecmp(part.type.c_str(), "text") == 0 && is("plain"))
    {
        if (n == 0)
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:length of text/plain out of range (%d)", n);
        return true;
    }
    if (is("csta+xml"))
    {
        PARSE_TRACE(c, SIP_TRC_INFO, "csta+xml found length (%d)", n);
        if (n > 0)
        {
            storeText(c.rec->pXmlBody, part.text);
            c.rec->m_xmlBodyKind = XML_CSTA;
        }
        else
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:length of xmlBody out of range (%d)", n);
        return true;
    }
    if (is("qsig"))
    {
        PARSE_TRACE(c, SIP_TRC_INFO, "qsig found with len %d", n);
        if (n > kMaxQsig)
        {
            PARSE_TRACE(c, SIP_TRC_INFO, "length of qsig out of range (%d)", n);
            return true;
        }
        std::free(*qsig);  // a later QSIG part replaces the earlier one
        *qsig = static_cast<tSippContentControlInfo*>(std::calloc(1, sizeof(tSippContentControlInfo)));
        if (*qsig == nullptr)
            return false;
        std::size_t len = part.text.size();
        if (len >= 2 && part.text.compare(len - 2, 2, "\r\n") == 0)
            len -= 2;
        std::memcpy((*qsig)->m_buffer, part.text.data(), len);
        (*qsig)->m_buffer[len] = 0;
        (*qsig)->m_length = static_cast<uint32_t>(len);
        sipQsigHexTrace((*qsig)->m_buffer, static_cast<int>(len), c.traced, c.traceId);
        *qsigFound = true;
        return true;
    }
    if (is("x-brandel-korvan-LEGK"))
    {
        PARSE_TRACE(c, SIP_TRC_DETAIL, "x-brandel-korvan-LEGK");
        return true;
    }
    if (is("json"))
    {
        if (n > 0)
        {
            storeText(c.rec->pJsonBody, part.text);
            c.rec->m_xmlBodyKind = XML_JSON;
        }
        else
            PARSE_TRACE(c, SIP_TRC_INFO, "length of JSON Body out of range (%d)", n);
        return true;
    }
    if (sipCmnControl.getAsSipAppliance() && is("isup"))
    {
        PARSE_TRACE(c, SIP_TRC_INFO, "FRN9647: ISUP mime is detected.");
        if (n > 0 && c.request)
        {
            answer(c, kNotAllowed, nullptr);
            return false;
        }
    }
    return true;
}

int requestUriUserLength(const sSipUri_spi_t& uri)
{
    int n = 0;
    while (n < uri.userLength && uri.userText[n] != ';' && uri.userText[n] != ' ')
        ++n;
    return n;
}
} // namespace

int skipLine(const char* text)
{
    if (text == nullptr)
        return 0;
    int n = 0;
    while (text[n] != '\0' && text[n] != '\r' && text[n] != '\n')
        ++n;
    if (text[n] == '\r')
        return text[n + 1] == '\n' ? n + 2 : n + 1;
    if (text[n] == '\n')
        return n + 1;
    return n;
}

void setSdpHeaders(cSip* sip, const char* headers, int length)
{
    if (sip == nullptr || sip->getParserInfo() == nullptr)
        return;
    std::string kept;
    const std::string all(headers != nullptr ? headers : "", headers != nullptr ? static_cast<std::size_t>(length) : 0);
    std::size_t pos = 0;
    while (pos < all.size())
    {
        const int len = skipLine(all.c_str() + pos);
        if (len <= 0)
            break;
        const std::string line = all.substr(pos, static_cast<std::size_t>(len));
        if (line == "\r\n" || line == "\n" || line == "\r")
            break;  // the empty line ends the part headers
        if (strncasecmp(line.c_str(), "Content-Length", 14) != 0)
            kept += line;
        pos += static_cast<std::size_t>(len);
    }
    sip->getParserInfo()->sdpHeaders = kept;
    SIP_TRACE(SIP_TRC_DETAIL, "setSdpHeaders: SDP headers set to %s", kept.c_str());
}

int sipCallSdpParse(cSip* sip, cSdpNegotiator** sdp, const std::string& body, sip_msg_struct_t* rec)
{
    if (sdp == nullptr)
        return 1;
    *sdp = new (std::nothrow) cSdpNegotiator;
    if (*sdp == nullptr)
        return 1;
    (*sdp)->clear();
    // The body's own text ends in a NUL: the negotiator reads it in place.
    const int rc = (*sdp)->sdpParse(body.c_str(), 0);
    if (rc != 0 && sip != nullptr)
    {
        char src[IP_ADDRESS_TEXT_SIZE] = {};
        if (rec != nullptr)
            rec->m_remoteAddr.m_addr.getIPAddressText(src, sizeof(src));
        const eSipMsgId id = sipGetMsgID(sip, false);
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SDP parse error in received message %s [ID=%d] from: [%s:%d]",
                  sipEventId2sipMethod(id), id, src, rec != nullptr ? rec->m_remoteAddr.m_port : 0);
        if (!sip->isResponse())
            sipHandleSDPErrorAtParse(rec, rc);
    }
    return rc;
}

int decodeSms(cSms* sms, const char* body)
{
    if (sms == nullptr || body == nullptr)
        return 1;
    const char* mw = std::strstr(body, "Messages-Waiting: ");
    if (mw == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "ERROR: Unable to locate Messages-Waiting: in the SMS body.");
        return 1;
    }
    const char v = static_cast<char>(std::toupper(static_cast<unsigned char>(mw[std::strlen("Messages-Waiting: ")])));
    if (v == 'Y')
    {
        sms->m_mwiFlag = 1;
        SIP_TRACE(SIP_TRC_DETAIL, "MWI set to 1");
    }
    else if (v == 'N')
    {
        sms->m_mwiFlag = 0;
        SIP_TRACE(SIP_TRC_DETAIL, "MWI set to 0");
    }
    else
    {
        SIP_TRACE(SIP_TRC_DETAIL, "MWI not set");
        return 1;
    }
    const char* eol = std::strstr(mw, "\r\n");
    if (eol == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "Unable to locate additional MWI headers in the SMS body.");
        sms->m_text[0] = '\0';
        return 0;
    }
    std::snprintf(sms->m_text, sizeof(sms->m_text), "%s", eol + 2);
    SIP_TRACE(SIP_TRC_DETAIL, "Storing [%s] for the NOTIFY body", sms->m_text);
    return 0;
}

bool sipValidRequire(cSip* sip, std::string& unsupported)
{
    unsupported.clear();
    if (sip == nullptr || !sip->requireExists())
        return true;
    // Every tag is accepted ("100rel", "timer", "x-brandel-sipqv2",
    // "replaces" and unknown ones) except "ice" while full ICE attributes
    // are removed.
    for (sip->require_iter_begin(); sip->require_iter_not_done();)
    {
        const std::string& tag = sip->require_iter_get_optionTxt();
        if (tag == "ice" && sipControl.m_removeFullIceAttributes)
        {
            SIP_TRACE(SIP_TRC_INFO, "require iterator = %s", tag.c_str());
            if (!unsupported.empty())
                unsupported += ",";
            unsupported += tag;
        }
    }
    return unsupported.empty();
}

void sipCalculateDialogId(eSipMsgId id, cSip* sip, std::string& out)
{
    out.clear();
    if (sip == nullptr)
        return;
    const bool request = (id >= SIP_MSG_INVITE && id <= SIP_MSG_REGISTER) || (id >= SIP_MSG_INFO && id <= SIP_MSG_MESSAGE);
    if (sip->xbrandelExists() == false)
        SIP_TRACE(SIP_TRC_DETAIL, "x-brandel does not exist");
    const std::string& callId = sip->getCallId();
    if (callId.size() <= 64)
        out = callId;
    else
        sip->hashCallIdWithMD5(out);
    out += ":";
    const cSipParserInfo* pi = sip->getParserInfo();
    if (request)
    {
        if (pi == nullptr || !pi->to.present)
            SIP_TRACE(SIP_TRC_DETAIL, "to hdr does not exist");
        else
            out += sip->getToTag();
    }
    else if (pi == nullptr || !pi->from.present)
        SIP_TRACE(SIP_TRC_DETAIL, "from hdr does not exist");
    else if (pi->from.addr.tag.text != nullptr)
        out.append(pi->from.addr.tag.text, pi->from.addr.tag.length);
    SIP_TRACE(SIP_TRC_DETAIL, "MSG ID = %d, isMethod() = %d, uaType=%d  dialog_id=%s", id, request ? 1 : 0,
              request ? 1 : 2, out.c_str());
}

void sipBuildUnSupVersionErrMsg(sip_msg_struct_t* rec)
{
    sipSendBadRequestResp("SIP/2.0 505 SIP Version not supported. Support SIP version 2.0", rec, nullptr, nullptr);
}

int mtSipParseMsg(cSip* sip, cSdpNegotiator** sdp, cSms** sms, tSippContentControlInfo** qsig, char** text,
                  bool* sdpFound, bool* spare, bool* qsigFound, sip_msg_struct_t* rec)
{
    if (sdp != nullptr)
        *sdp = nullptr;
    if (sms != nullptr)
        *sms = nullptr;
    if (qsig != nullptr)
        *qsig = nullptr;
    if (text != nullptr)
        *text = nullptr;
    if (sdpFound != nullptr)
        *sdpFound = false;
    if (spare != nullptr)
        *spare = false;
    if (qsigFound != nullptr)
        *qsigFound = false;
    if (rec == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pSipMsgStruct ptr is NULL.");
        return 1;
    }
    if (rec->pMsg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pSipMsgStruct->pMsg ptr is NULL.");
        return 1;
    }
    if (sip == nullptr || sdp == nullptr || sms == nullptr || qsig == nullptr || sdpFound == nullptr ||
        qsigFound == nullptr)
        return 1;

    const int rc = sip->parse(rec->pMsg, rec->m_msgLength);
    // Memory of the parsed message: its buffer's control and data areas.
    const sip_ips* buf = sip->getParserInfo() != nullptr ? sip->getParserInfo()->msgBuf : nullptr;
    SIP_TRACE(SIP_TRC_DETAIL, "Parser memory usage: %ld",
              buf != nullptr ? static_cast<long>(buf->ctrl_size + buf->data_size) : 0L);
    sParseCtx c{sip, rec, SIP_MSGID_NONE, false, false, 0, {}};

    uint32_t traceId = 0;
    bool traceFlag = false;
    if (isCallBeingTraced(sip, traceId, traceFlag))
    {
        // The call's lines carry its trace id; they are written whatever
        // the trace flags say only for a detailed trace.
        rec->m_traceCallId = traceId;
        if (traceFlag)
            rec->m_flags |= sip_msg_struct_t::FLAG_CALL_TRACE;
        c.traced = traceFlag;
        c.traceId = traceId;
        // The start line of a call's trace stands two blanks after the line's
        // prefix: the text brings the second one itself.
        PARSE_TRACE(c, SIP_TRC_INFO, " Start Call Trace Starts - callTraceId %d", static_cast<int>(traceId));
        QuvVytComTraceRcvMsg(&rec->m_platformMsg, &rec->m_platformMsgInfo, static_cast<int>(traceId));
    }
    c.id = sipGetMsgID(sip, false);
    c.request = sip->getParserInfo() != nullptr && !sip->isResponse();

    if (rc != 0)
    {
        PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:Received SIP %s [ID=%d] from: [%s:%d]", sipEventId2sipMethod(c.id), c.id,
                    c.source(), rec->m_remoteAddr.m_port);
        const cSipParserInfo* pi = sip->getParserInfo();
        if (rc == 2)
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:Parse Error: %s", pi != nullptr ? pi->errText.c_str() : "");
        else
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:Parsing error with retval=%d ", rc);
        if (unsupportedVersion(c))
        {
            // RFC 3261 8.2 (21.5.20): a request of a version this server
            // does not speak is answered 505 whatever else it holds.
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:Unsupported SIP version %s",
                        sip->getParserInfo()->parseStruct.err_detail);
            if (c.request && c.id != SIP_MSG_ACK)
                sipBuildUnSupVersionErrMsg(rec);
            return 1;
        }
        answerFailure(c, rc == 2);
        return 1;
    }
    cSipParserInfo* pi = sip->getParserInfo();
    // The source names the requester of the name look-up of a 200's
    // Contact host; no other check reads it, so it is written only then.
    const tSipSourceText sourceOf = [](const void* arg) { return static_cast<const sParseCtx*>(arg)->source(); };
    if (sipValidateMandatoryHeaders(sip, sourceOf, &c) == 1)
    {
        PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:Validate Mandatory Headers failed: %s", pi->errText.c_str());
        answerFailure(c, true);
        return 1;
    }

    // Require of an initial INVITE (a re-INVITE's call exists already).
    if (sip->requireExists() && strcasecmp(methodToken2str(sip->getMethodToken()), "INVITE") == 0)
    {
        int found = 1;
        const std::string& callId = sip->getCallId();
        if (callId.empty() || cSipShmData::findContextByCallId(callId, found, false) == nullptr)
        {
            std::string unsupported;
            if (!sipValidRequire(sip, unsupported))
            {
                PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:UAGATE: Bad Require line %s.", unsupported.c_str());
                answer(c, std::string(kBadExtension) + "\r\nUnsupported: " + unsupported, nullptr);
                return 1;
            }
        }
    }

    if (c.request)
    {
        const sGenericUri_spi& ruri = pi->requestUri;
        if (ruri.scheme == SIP_TOKEN_TEL && ruri.telUri != nullptr &&
            static_cast<int>(ruri.telUri->number.size()) > kMaxTelNumber)
        {
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:UAGATE: Bad tel number. Exceed maxinum E164 supported length of 30 "
                                          "chars.");
            answer(c, kBadRequest, "Exceed maxinum E164 supported length of 30 chars");
            return 1;
        }
        if ((ruri.scheme == SIP_TOKEN_SIP || ruri.scheme == SIP_TOKEN_SIPS) &&
            requestUriUserLength(ruri.sipUri) > kMaxUserPart)
        {
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:UAGATE: Bad SIP URI request user part. Exceed maxinum user part "
                                          "supported length of 63 chars.");
            answer(c, kBadRequest, "Exceed maxinum SIP URI request user part supported length of 63 chars");
            return 1;
        }
        if (ruri.scheme == SIP_TOKEN_URN && !(sipCmnControl.E911Mode() == 1 || sipCmnControl.E911Mode() == 2))
        {
            PARSE_TRACE(c, SIP_TRC_ERROR, "LVL1:E911MODE is NOT ESRP");
            answer(c, kUnsupportedUri, nullptr);
            return 1;
        }
    }
    if (sip->getNumBodies() == 0 && c.id == SIP_MSG_INVITE)
        PARSE_TRACE(c, SIP_TRC_INFO, "Received INVITE without SDP");

    std::string boundary;
    getBoundaryFrIncomingMsg(sip, boundary);
    for (int i = 0; i < sip->getNumBodies(); ++i)
    {
        const sBody_spi* part = sip->getBody(i);
        if (part != nullptr && !handleBody(c, *part, sdp, sms, qsig, sdpFound, qsigFound))
            return 1;
    }

    if (sipControl.m_sipTransActive && !pi->transText.empty())
    {
        pi->transText += "\r\n";
        PARSE_TRACE(c, SIP_TRC_INFO, "HDRTRAN: Header Trans is on and Transp Headers present are:\n%s",
                    pi->transText.c_str());
    }

    if (pi->contact.present && pi->contact.count > 0)
    {
        if (c.request)
        {
            const std::string host = sip->getTopContactHost();
            const int port = pi->contact.items[0] != nullptr ? sip->getNameAddrPort(pi->contact.items[0]) : 0;
            if (sipCmnControl.isSameHostAsWiB(host, "mtSipParseMsg", false))
            {
                PARSE_TRACE(c, SIP_TRC_DETAIL, "contact host %s is same as Wib", host.c_str());
                for (int p = 0; p < 3; ++p)
                    if (port == sipCmnControl.getSipPort(p))
                    {
                        const std::string& callId = sip->getCallId();
                        const char* method = sipEventId2sipMethod(c.id);
                        PARSE_TRACE(c, SIP_TRC_ERROR, "contact host %s and port %d are same as Wib", host.c_str(), port);
                        static constexpr const char* kLoop = "Received %s request from %s with contact header "
                                                             "matching our own. Rejecting to prevent message loop. "
                                                             "Call ID: %s";
                        PARSE_TRACE(c, SIP_TRC_ERROR, kLoop, method, c.source(),
                                    callId.empty() ? "?" : callId.c_str());
                        OpLogReport(__FILE_NAME__, __LINE__, 0, 2, 0x23000A, kLoop, method, c.source(),
                                    callId.empty() ? "?" : callId.c_str());
                        char reason[256];
                        std::snprintf(reason, sizeof(reason), "Request contact host and port %s:%d cannot match YOC.",
                                      host.c_str(), port);
                        answer(c, kBadRequest, reason);
                        return 1;
                    }
            }
        }
        else
        {
            const int code = sip->getStatusCode();
            if (code > 400 && code != 485)
            {
                PARSE_TRACE(c, SIP_TRC_INFO, "unexpected Contact header received. response_code: %d contact_count: %d",
                            code, pi->contact.count);
                pi->contact.deleteContactHeap();
                pi->contact.count = 0;
                pi->contact.present = 0;
            }
        }
    }
    return 0;
}

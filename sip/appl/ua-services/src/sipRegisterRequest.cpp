// The registration request from a parsed REGISTER or 301 (see the header).
#include "sipRegisterRequest.h"

#include "VytTypes.h"
#include "XdmCrc32.h"
#include "headerFields.h"
#include "sipCmnContact.h"
#include "sipCmnControl.h"
#include "sipCmnSend.h"
#include "sipCmnTxUtils.h"
#include "sipDASyncData.h"
#include "sipControl.h"
#include "sipTrace.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// These serve a Contact whose URI gives port 0. The choice goes by the URI's secure flag alone, so
// a plain URI with a transport parameter of TLS and no port still gets 5060.
constexpr int DEFAULT_SIP_PORT = 5060;
constexpr int DEFAULT_SIPS_PORT = 5061;

// The value of the Contact parameter named name (case-blind), or null.
const std::string* contactParam(const sNameAddr_spi& na, const char* name)
{
    // The count is capped so that the index stays below SPI_MAX_ADDR_PARAMS whatever the parser
    // counted. Of duplicate names the first wins, and the pointer returned is into na.
    const int n = na.paramCount < SPI_MAX_ADDR_PARAMS ? na.paramCount : SPI_MAX_ADDR_PARAMS;
    for (int i = 0; i < n; ++i)
        if (strcasecmp(na.params[i].name.c_str(), name) == 0)
            return &na.params[i].value;
    return nullptr;
}

// The q parameter as a priority, 0 when absent or not a number in 0..1.
float priorityOf(const sNameAddr_spi& na)
{
    const std::string* q = contactParam(na, "q");
    if (q == nullptr || q->empty())
        return 0.0F;
    char* end = nullptr;
    const float v = std::strtof(q->c_str(), &end);
    // The whole text must be the number: "0.5" gives 0.5, while "0.5x" stops at the x and gives 0.
    // "1.5" is out of range, and a NaN fails both comparisons.
    return end != q->c_str() && *end == '\0' && v >= 0.0F && v <= 1.0F ? v : 0.0F;
}

// The device's +sip.instance without quotes and angle brackets ("urn:uuid:"
// dropped), as much of it as the UUID field holds.
std::string instanceOf(const sNameAddr_spi& na)
{
    const std::string* v = contactParam(na, "+sip.instance");
    if (v == nullptr)
        return {};
    std::string text = *v;
    auto strip = [&text](char open, char close) {
        if (text.size() >= 2 && text.front() == open && text.back() == close)
            text = text.substr(1, text.size() - 2);
    };
    // Quotes come off first because they enclose the brackets: "<urn:uuid:ab>" in quotes becomes
    // <urn:uuid:ab>, then urn:uuid:ab, then ab. In the other order the brackets would stay.
    strip('"', '"');
    strip('<', '>');
    if (text.size() > 9 && strncasecmp(text.c_str(), "urn:uuid:", 9) == 0)
        text.erase(0, 9);
    return text;
}

// The Contact's own expiry goes before the default, and a negative result becomes 0. The cap
// applies only when it is positive: with handleRegister's 604800, an asked 1000000 becomes 604800.
// An explicit 0 stays 0, which asks for the binding's removal.
int32_t grantedExpires(const sNameAddr_spi& na, const sSipRegisterSource& source)
{
    int32_t expires = na.expires >= 0 ? na.expires : source.m_defaultExpires;
    if (expires < 0)
        expires = 0;
    if (source.m_maxExpires > 0 && expires > source.m_maxExpires)
        expires = source.m_maxExpires;
    return expires;
}
} // namespace

// Nothing is returned: without a message or its parser state, req is left cleared. A "*" brings no
// Contact items, so the result then holds the common fields only, and wildcardRequests copies it
// as the base of each request.
void sipBuildRegisterRequest(cSip* sip, const sSipRegisterSource& source, XdmRegisterContactRequest_t& req)
{
    req.clear();
    if (sip == nullptr || sip->getParserInfo() == nullptr)
        return;
    cSipParserInfo* pi = sip->getParserInfo();
    req.setSipProcessAlias(sipCmnControl.getOwnAliasName().c_str());
    // The serving process is named from the instance key.
    req.m_clusterNodeId = gUagateKey;
    req.m_endpointId = source.m_endpointId;
    req.setAddressOfRecord(source.m_addressOfRecord.c_str());
    req.setCallId(sip->getCallId().c_str());
    // The checksum's table is built once, not for every REGISTER.
    static const XDM::XdmCrc32 crc;
    // The sum runs over the whole field, not just the text, so the bytes behind the Call-ID count
    // too. It has to come after clear and setCallId.
    req.setHashedCallId(crc.calculate(req.m_callId, static_cast<int>(sizeof req.m_callId)));
    if (!pi->cseq.present)
        sip->parseCseq();
    req.m_cSeq = pi->cseq.number;
    // handleRegister gives the context index here, the same one under which the registration waits
    // and takeReply looks it up.
    req.XdmBase_t::set(source.m_context);
    // From here the request can hold the HA1, which is why sendRequests clears each request, sent
    // or not.
    if (const sDASyncData* da = source.m_credentials; da != nullptr && !da->m_userName.empty())
    {
        req.setUserName(da->m_userName.c_str());
        req.setRealm(da->m_realm.c_str());
        req.setA1(da->m_a1);
    }
    int mediaType = 0;
    getMediaType(sip, mediaType);
    if (!pi->contact.parsed)
        sip->parseContact();
    const int count = pi->contact.count < SPI_MAX_CONTACTS ? pi->contact.count : SPI_MAX_CONTACTS;
    for (int i = 0; i < count; ++i)
    {
        const sNameAddr_spi* na = pi->contact.items[i];
        const SIP_URL* url = na != nullptr ? na->uri.sipUrl : nullptr;
        if (url == nullptr)
        {
            SIP_TRACE(SIP_TRC_DETAIL, "No URL in Contact header.");
            continue;
        }
        // handleRegister has already refused such a REGISTER with 403; for other callers this
        // keeps the index within m_contacts. Going on instead of stopping traces each Contact left
        // out.
        if (req.m_count >= XdmRegisterContactRequest_t::MAX_CONTACTS)
        {
            SIP_TRACE(SIP_TRC_INFO, "Contact %s:%d not registered: the request holds %d contacts", url->host.c_str(),
                      static_cast<int>(url->port), XdmRegisterContactRequest_t::MAX_CONTACTS);
            continue;
        }
        XdmRegisterContact_t& c = req.m_contacts[req.m_count++];
        c.setHost(url->host.c_str());
        c.m_port = url->port != 0 ? static_cast<int32_t>(url->port) : (url->secure ? DEFAULT_SIPS_PORT : DEFAULT_SIP_PORT);
        c.m_priority = priorityOf(*na);
        c.m_timeToLive = grantedExpires(*na, source);
        c.m_timeToLiveRand = c.m_timeToLive;
        // A transport parameter goes before the scheme; only without one does the secure flag
        // choose between TLS and UDP.
        const transportType_t transport = !url->transport.empty() ? enumTransportType(url->transport.c_str())
                                                                  : (url->secure ? WIB_TT_TLS : WIB_TT_UDP);
        const int code = ttudTransport2xlaTransport(transport);
        c.m_transportType = static_cast<int16_t>(code);
        // The connection is recorded only when there is one and the transport code is above 1.
        // Otherwise the id is -1, and the path is 0 unless the local address is found among the
        // node's interfaces.
        if (source.m_connHdl.m_connId != -1 && code > 1)
        {
            c.m_connectionId = source.m_connHdl.m_connId;
            c.m_connectionPath = source.m_connHdl.m_connPath;
        }
        else
        {
            c.m_connectionId = -1;
            c.m_connectionPath = 0;
            cMsgIPAddress own;
            int32_t node = 0;
            int32_t kind = 0;
            if (sipCmnControl.m_switchSourceIp && own.setIPAddress(source.m_localHost.c_str()) &&
                sipCmnControl.nodeInterfaces().getNodeValues(own, node, kind))
                c.m_connectionPath = kind;
        }
        // Built in the thread's text, whose room stays from one Contact to
        // the next, and copied into the request.
        thread_local std::string tUri;
        sipBuildContactUri(tUri, url);
        c.setContactUri(tUri.c_str());
        c.setContactUuid(instanceOf(*na).c_str());
        c.m_mediaType = static_cast<int16_t>(mediaType);
    }
}

eSipRegisterSend sipSendRegisterRequest(const XdmRegisterContactRequest_t& req)
{
    unsigned char buffer[XDM_REGISTER_BUFFER_SIZE];
    int space = XDM_REGISTER_BUFFER_SIZE;
    bool complete = false;
    const int length = req.encode(buffer, space, complete);
    // A frame that left an item out would register a contact without it.
    if (!complete)
    {
        SIP_TRACE(SIP_TRC_ERROR, "REGISTER frame incomplete (%d bytes): not sent", length);
        return SIP_REGISTER_INCOMPLETE;
    }
    // A nonzero result is the failure. A full queue is told apart because it is answered
    // differently from the other failures.
    if (sipSendVytMsgToXDM(buffer, length, SIP_XDM_REGISTER))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Couldn't send VYT msg to XDM: %d", VytErrno);
        return VytErrno == VYT_EQFULL ? SIP_REGISTER_QUEUE_FULL : SIP_REGISTER_SEND_FAILED;
    }
    return SIP_REGISTER_SENT;
}

int sipRegisterSendFailureAnswer(eSipRegisterSend failure)
{
    // Meant for failures only, since SIP_REGISTER_SENT would give 500 as well. With 503,
    // answerRefused adds a Retry-After; an incomplete frame counts as 500.
    return failure == SIP_REGISTER_QUEUE_FULL ? 503 : 500;
}

// Name-address and URI headers: Contact, identities, Refer-To, Referred-By,
// Diversion, Route, Record-Route, From, To and the Request-URI.
#include "headerFields.h"
#include "spiTrace.h"
#include "spiQuery.h"
#include "spiCommon.h"

#include <cstring>

namespace
{
bool nameIs(const sipp_parm& name, const char* word)
{
    const std::size_t n = std::strlen(word);
    return name.length == n && sipp_case_insens_mem_cmp(name.text, word, n, nullptr) == 0;
}

void addOther(std::string& out, const sipp_hdr* h)
{
    if (!out.empty())
        out += ';';
    out += parmText(h->name);
    if (h->value.length != 0)
        out += "=" + parmText(h->value);
}
} // namespace

int cSip::populateNameAddr(sipp_name_addr* addr, uint64_t token, sNameAddr_spi*& out)
{
    // A header parsed again replaces what the slot held; a record an
    // earlier message left empty is taken first.
    delete out;
    out = m_pi != nullptr ? m_pi->takeNameAddr() : new sNameAddr_spi;
    sNameAddr_spi& r = *out;
    if (addr->displayName.length > 0)
        setParmText(r.displayName, addr->displayName);
    if (addr->tag.length > 0)
        setParmText(r.tag, addr->tag);
    if (populateUri(&addr->uri, r.uri) != 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "populateUri failed");
        delete out;
        out = nullptr;
        return 1;
    }
    r.expires = -1;
    int counted = 0;
    for (const sipp_hdr* h = sipp_header_first(&addr->params); h != nullptr && counted < SPI_MAX_ADDR_PARAMS;
         h = sipp_header_next(&addr->params, h))
    {
        switch (h->name.token)
        {
        case 1: r.ansconclientFlag = 1; continue;
        case 10: r.iceFlag = 1; continue;
        case 11: r.iceNoUpdatedOfferFlag = 1; continue;
        case 12: r.srcFlag = 1; continue;
        default: break;
        }
        if (token == SIP_TOKEN_CONTACT)
        {
            if (h->name.token == SIP_TOKEN_EXPIRES)
                r.expires = wibSpiGetInt(h);
            setParmText(r.params[counted].name, h->name);
            setParmText(r.params[counted].value, h->value);
            ++counted;
            bool other = true;
            if (nameIs(h->name, "rtag"))
                setParmText(r.rtag, h->value);
            else if (nameIs(h->name, "isfocus"))
            {
                r.isfocus = 1;
                other = false;
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parsed isfocus in Contact");
            }
            else if (h->name.token == 14 && h->value.length != 0)
            {
                setParmText(r.ucNotification, h->value);
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parsed UC Notification in Contact");
            }
            if (nameIs(h->name, "q"))
                other = false;
            if (other)
                addOther(r.otherParams, h);
        }
        else if (token == SIP_TOKEN_DIVERSION)
        {
            switch (h->name.token)
            {
            case 2: r.counter = wibSpiGetInt(h); break;
            case 5: r.limit = wibSpiGetInt(h); break;
            case 7: r.privacy = parmText(h->value); break;
            case 9: r.reason = parmText(h->value); break;
            default: addOther(r.otherParams, h); break;
            }
        }
        else if (token == SIP_TOKEN_REMOTE_PARTY_ID)
        {
            if (h->name.token == 6)
                setParmText(r.party, h->value);
            else if (h->name.token == 7)
                setParmText(r.rpidPrivacy, h->value);
            else
                addOther(r.otherParams, h);
        }
        else
        {
            addOther(r.otherParams, h);
        }
    }
    r.paramCount = counted;
    return 0;
}

uint32_t cSip::parseContact()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sContact_spi& rec = m_pi->contact;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(SIP_TOKEN_CONTACT);
    int count = 0;
    for (uint64_t e = findHeader(SIP_TOKEN_CONTACT); e != 0 && count < SPI_MAX_CONTACTS;
         e = findHeader(SIP_TOKEN_CONTACT, e))
    {
        sipp_contact obj;
        sipp_obj_init(&obj, SIPP_CONTACT, ctx);
        if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_CONTACT, &obj, ctx) != SIP_RC_OK)
        {
            sipp_obj_term(&obj, SIPP_CONTACT, ctx);
            m_pi->errCode = -2;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "SIPM_CONTACT_COPY_OUT failed");
            // No address kept yet: the header is unusable, a "*" seen
            // before included.
            if (count == 0)
            {
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Top Contact parsing failed");
                rec.count = 0;
                return 1;
            }
            continue;
        }
        if (obj.wildcard)
        {
            rec.wildcard = 1;
        }
        else if (populateNameAddr(&obj.addr, SIP_TOKEN_CONTACT, rec.items[count]) == 0)
        {
            keepHeaderValue(rec.items[count]->rawValue, e);
            ++count;
        }
        else
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "populateNameAddr failed");
        }
        sipp_obj_term(&obj, SIPP_CONTACT, ctx);
    }
    rec.count = count;
    rec.present = (count > 0 || rec.wildcard) ? 1 : 0;
    return 0;
}

namespace
{
struct sIdentityTexts
{
    const char* sipFailed;
    const char* telFailed;
    const char* sipDuplicate;
    const char* telDuplicate;
    const char* otherScheme;
};
} // namespace

static uint32_t parseIdentity(cSip& sip, cSipParserInfo* pi, sIdentity_spi& rec, uint64_t token,
                              bool setsError, const sIdentityTexts& texts)
{
    rec.parsed = 1;
    if (setsError)
    {
        pi->errHeader = token;
        pi->errCode = 0;
    }
    void* ctx = pi->nbbCtx;
    for (uint64_t e = sipm_header_find_indexed(&pi->parseStruct, pi->msgBuf, SIPM_HEADERS_OFFSET, token); e != 0;
         e = sipm_header_find_indexed(&pi->parseStruct, pi->msgBuf, e, token))
    {
        sipp_name_addr obj;
        sipp_obj_init(&obj, SIPP_NAME_ADDR, ctx);
        if (sipm_obj_view_out(pi->msgBuf, sipm_value_parm(e), SIPP_NAME_ADDR, &obj, ctx) != SIP_RC_OK)
        {
            sipp_obj_term(&obj, SIPP_NAME_ADDR, ctx);
            continue;
        }
        const uint64_t scheme = obj.uri.scheme.token;
        sNameAddr_spi** slot = nullptr;
        const char* failed = nullptr;
        const char* duplicate = nullptr;
        if (scheme == SIP_TOKEN_SIP || scheme == SIP_TOKEN_SIPS)
            slot = &rec.sipIdentity, failed = texts.sipFailed, duplicate = texts.sipDuplicate;
        else if (scheme == SIP_TOKEN_TEL)
            slot = &rec.telIdentity, failed = texts.telFailed, duplicate = texts.telDuplicate;
        if (slot == nullptr)
        {
            if (token != SIP_TOKEN_REMOTE_PARTY_ID)
                pi->errCode = -4;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", texts.otherScheme);
        }
        else if (*slot != nullptr)
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", duplicate);
        }
        else if (sip.populateNameAddr(&obj, token, *slot) == 0)
        {
            sip.keepHeaderValue((*slot)->rawValue, e);
            if (token == SIP_TOKEN_P_PREFERRED_IDENTITY && slot == &rec.sipIdentity)
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parsePPreferredId(): displayName=%s, Uri=%s",
                          (*slot)->displayName.c_str(), (*slot)->uri.text.str().c_str());
        }
        else
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", failed);
        }
        sipp_obj_term(&obj, SIPP_NAME_ADDR, ctx);
    }
    rec.present = (rec.sipIdentity != nullptr || rec.telIdentity != nullptr) ? 1 : 0;
    return 0;
}

uint32_t cSip::parsePAssertId()
{
    if (m_pi == nullptr)
        return kNoInfo;
    static const sIdentityTexts texts = {"populating SIP URI of PAI failed", "populating TEL URI of PAI failed",
                                         "duplicate SIP URI of PAI", "duplicate TEL URI of PAI",
                                         "Unsupported URI scheme"};
    return parseIdentity(*this, m_pi, m_pi->pAssertedId, SIP_TOKEN_P_ASSERTED_IDENTITY, true, texts);
}

uint32_t cSip::parsePPreferredId()
{
    if (m_pi == nullptr)
        return kNoInfo;
    static const sIdentityTexts texts = {
        "parsePPreferredId(): populating SIP URI of PPI failed",
        "parsePPreferredId(): populating TEL URI of PPI failed",
        "parsePPreferredId(): duplicate SIP URI of PPI", "parsePPreferredId(): duplicate TEL URI of PPI",
        "parsePPreferredId(): Unsupported URI scheme"};
    return parseIdentity(*this, m_pi, m_pi->pPreferredId, SIP_TOKEN_P_PREFERRED_IDENTITY, true, texts);
}

// Remote-Party-ID keeps the same two identities; a value of another scheme is
// only traced, it does not mark the message as erroneous.
uint32_t cSip::parseRemotePartyId()
{
    if (m_pi == nullptr)
        return kNoInfo;
    if (m_pi->remotePartyId.parsed)
        return 0;
    if (spiHeaderAbsent(m_pi, SIP_TOKEN_REMOTE_PARTY_ID))
    {
        // As parseIdentity leaves it for an absent header.
        sIdentity_spi& rec = m_pi->remotePartyId;
        rec.parsed = 1;
        rec.present = (rec.sipIdentity != nullptr || rec.telIdentity != nullptr) ? 1 : 0;
        return 0;
    }
    static const sIdentityTexts texts = {
        "populating SIP URI of Remote-Party-ID failed", "populating TEL URI of Remote-Part-ID failed",
        "duplicate SIP URI of Remote-Party-ID", "duplicate TEL URI of Remote-Party-ID",
        "Unsupported URI scheme in Remote-Party-ID"};
    return parseIdentity(*this, m_pi, m_pi->remotePartyId, SIP_TOKEN_REMOTE_PARTY_ID, false, texts);
}

bool cSip::pAssertIdExists() { SPI_QUERY_INDEXED(pAssertedId, parsePAssertId, SIP_TOKEN_P_ASSERTED_IDENTITY, spiAbsentIdentity); }

bool cSip::pPreferredIdExists() { SPI_QUERY_INDEXED(pPreferredId, parsePPreferredId, SIP_TOKEN_P_PREFERRED_IDENTITY, spiAbsentIdentity); }

int cSip::getSipPAssertedIdRawData(std::string& out)
{
    if (!pAssertIdExists())
        return 0;
    const sIdentity_spi& r = m_pi->pAssertedId;
    if (r.sipIdentity != nullptr && r.sipIdentity->uri.sipUrl != nullptr)
        out += r.sipIdentity->rawValue;
    if (r.telIdentity != nullptr && r.telIdentity->uri.telUrl != nullptr)
        out += r.telIdentity->rawValue;
    return static_cast<int>(out.size());
}

int cSip::getSipPAssertedIdData(std::string& out)
{
    std::string raw;
    getSipPAssertedIdRawData(raw);
    if (raw.empty())
        return static_cast<int>(raw.size());
    out += "P-Asserted-Identity: " + raw + "\r\n";
    return static_cast<int>(out.size());
}

int cSip::getSipPPreferredIdData(std::string& out)
{
    if (!pPreferredIdExists())
        return 0;
    const sIdentity_spi& r = m_pi->pPreferredId;
    if (r.sipIdentity != nullptr && r.sipIdentity->uri.sipUrl != nullptr)
        out.append("P-Preferred-Identity: ").append(r.sipIdentity->rawValue).append("\r\n");
    if (r.telIdentity != nullptr && r.telIdentity->uri.telUrl != nullptr)
        out.append("P-Preferred-Identity: ").append(r.telIdentity->rawValue).append("\r\n");
    return static_cast<int>(out.size());
}

uint32_t cSip::parseNameAddr(sNameAddr_spi*& out, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "token: %d", static_cast<int>(token));
    void* ctx = m_pi->nbbCtx;
    const uint64_t e = findHeader(token);
    if (e == 0)
        return 0;
    sipp_name_addr obj;
    sipp_obj_init(&obj, SIPP_NAME_ADDR, ctx);
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_NAME_ADDR, &obj, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_NAME_ADDR, ctx);
        SPI_TRACE(SPI_TRC_ERROR, "Failed to parse address addr");
        return 2;
    }
    delete out;
    out = nullptr;
    if (populateNameAddr(&obj, token, out) == 0)
        keepHeaderValue(out->rawValue, e);
    else
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "populating Name Address failed");
    sipp_obj_term(&obj, SIPP_NAME_ADDR, ctx);
    return 0;
}

uint32_t cSip::parseNameAddrHdr(sNameAddrHdr_spi& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_ENTER("cSip::parseNameAddrHdr");
    rec.parsed = 1;
    recordHeader(token);
    const uint32_t rc = parseNameAddr(rec.value, token);
    if (rc == 0 && rec.value != nullptr)
        rec.present = 1;
    SPI_EXIT("cSip::parseNameAddrHdr");
    return rc;
}

uint32_t cSip::parseReferTo()
{
    return m_pi == nullptr ? kNoInfo : parseNameAddrHdr(m_pi->referTo, SIP_TOKEN_REFER_TO);
}
uint32_t cSip::parseReferredBy()
{
    return m_pi == nullptr ? kNoInfo : parseNameAddrHdr(m_pi->referredBy, SIP_TOKEN_REFERRED_BY);
}
bool cSip::referToExists() { SPI_QUERY_INDEXED(referTo, parseReferTo, SIP_TOKEN_REFER_TO, spiAbsentNameAddrHdr); }
bool cSip::referredByExists() { SPI_QUERY_INDEXED(referredBy, parseReferredBy, SIP_TOKEN_REFERRED_BY, spiAbsentNameAddrHdr); }

uint32_t cSip::parseNameAddrList(sNameAddrList_spi& list, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    void* ctx = m_pi->nbbCtx;
    list.parsed = 1;
    recordHeader(token);
    int count = 0;
    bool first = true;
    for (uint64_t e = findHeader(token); e != 0 && count < SPI_MAX_NAME_ADDR_LIST; e = findHeader(token, e))
    {
        sipp_name_addr obj;
        sipp_obj_init(&obj, SIPP_NAME_ADDR, ctx);
        bool ok = sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_NAME_ADDR, &obj, ctx) == SIP_RC_OK;
        if (ok)
        {
            ok = populateNameAddr(&obj, token, list.items[count]) == 0;
            if (ok)
                keepHeaderValue(list.items[count++]->rawValue, e);
        }
        sipp_obj_term(&obj, SIPP_NAME_ADDR, ctx);
        if (!ok && first)
        {
            m_pi->errCode = -2;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parseNameAddrList first header parsing failed");
            m_pi->errText += "name addr parsing failure ";
            list.count = 0;
            list.present = 0;
            return 1;
        }
        first = false;
    }
    list.count = count;
    // Present only when an address was kept: an absent header must not
    // read as an (empty) route set.
    list.present = count > 0 ? 1 : 0;
    return 0;
}

uint32_t cSip::parseDiversion()
{
    if (m_pi == nullptr)
        return kNoInfo;
    for (int i = 0; i < m_pi->diversion.count && i < SPI_MAX_NAME_ADDR_LIST; ++i)
    {
        if (m_pi->diversion.items[i] != nullptr)
        {
            m_pi->diversion.items[i]->counter = 0;
            m_pi->diversion.items[i]->limit = 0;
            m_pi->diversion.items[i]->expires = 0;
        }
    }
    return parseNameAddrList(m_pi->diversion, SIP_TOKEN_DIVERSION);
}
uint32_t cSip::parseRoute()
{
    return m_pi == nullptr ? kNoInfo : parseNameAddrList(m_pi->route, SIP_TOKEN_ROUTE);
}
uint32_t cSip::parseRecordRoute()
{
    return m_pi == nullptr ? kNoInfo : parseNameAddrList(m_pi->recordRoute, SIP_TOKEN_RECORD_ROUTE);
}

bool cSip::diversionExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->diversion.parsed)
    {
        if (spiDiversionAbsent(m_pi))
            spiAbsentNameAddrList(m_pi, m_pi->diversion, SIP_TOKEN_DIVERSION);
        else
            parseDiversion();
    }
    return m_pi->diversion.present != 0;
}
bool cSip::routeExists() { SPI_QUERY_INDEXED(route, parseRoute, SIP_TOKEN_ROUTE, spiAbsentNameAddrList); }
bool cSip::recordRouteExists() { SPI_QUERY_INDEXED(recordRoute, parseRecordRoute, SIP_TOKEN_RECORD_ROUTE, spiAbsentNameAddrList); }

uint32_t cSip::parseFromTo(sFromToHeader_spi_t& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        m_pi->errCode = -2;
        return 0;
    }
    // The record's object is as initialised until a value was read into it
    // (a read sets its text): only a used one is emptied first.
    if (rec.addr.hdr.text != nullptr)
    {
        sipp_obj_term(&rec.addr, SIPP_NAME_ADDR, ctx);
        sipp_obj_init(&rec.addr, SIPP_NAME_ADDR, ctx);
    }
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_NAME_ADDR, &rec.addr, ctx) != SIP_RC_OK)
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ERROR, "Failed to parse address addr");
        m_pi->errText = "Failed to parse name-addr";
        return 2;
    }
    if (parseUri(&rec.addr.uri, rec.uri) != 0)
        return 2;
    if (token == SIP_TOKEN_TO && rec.addr.tag.length != 0)
        setParmText(rec.toTag, rec.addr.tag);
    int seen = 0;
    for (const sipp_hdr* h = sipp_header_first(&rec.addr.params); h != nullptr && seen < 5;
         h = sipp_header_next(&rec.addr.params, h), ++seen)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "XXX - Current param header is %lu", static_cast<unsigned long>(seen));
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "XXX - Current param header Name is %s with length %d",
                  parmText(h->name).c_str(), static_cast<int>(h->name.length));
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "XXX - Current param header Value is %s with lenght %d",
                  parmText(h->value).c_str(), static_cast<int>(h->value.length));
        if (nameIs(h->name, "cpc"))
            setParmText(rec.cpc, h->value);
        else if (nameIs(h->name, "otg"))
            setParmText(rec.otg, h->value);
    }
    rec.present = 1;
    return 0;
}

uint32_t cSip::parseFrom()
{
    return m_pi == nullptr ? kNoInfo : parseFromTo(m_pi->from, SIP_TOKEN_FROM);
}
uint32_t cSip::parseTo()
{
    return m_pi == nullptr ? kNoInfo : parseFromTo(m_pi->to, SIP_TOKEN_TO);
}

int cSip::parseRequestLine()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return 1;
    void* ctx = m_pi->nbbCtx;
    const sip_ctrl_block* cb = sipm_ctrl(m_pi->msgBuf);
    m_pi->methodToken = cb->method.token;
    recordHeader(cb->method.token);
    sipp_uri obj;
    sipp_obj_init(&obj, SIPP_URI, ctx);
    const uint64_t parm = SIPM_CTRL_BASE + offsetof(sip_ctrl_block, request_uri);
    const int rc = sipm_obj_view_out(m_pi->msgBuf, parm, SIPP_URI, &obj, ctx);
    if (rc != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_URI, ctx);
        m_pi->errCode = -2;
        m_pi->errText = "Request URI has error";
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Request URI parsing failed, rc: %d", rc);
        return 1;
    }
    int result = 0;
    if (parseUri(&obj, m_pi->requestUri) != 0)
    {
        m_pi->errText = "Request URI has error";
        if (obj.scheme.token == SIP_TOKEN_URN)
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "RURI received is SIP_TOKEN_URN but not emergency URN");
            m_pi->errCode = -4;
        }
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parseUri in Request URI failed");
        result = 1;
    }
    sipp_obj_term(&obj, SIPP_URI, ctx);
    return result;
}

int cSip::parseMethodLevel()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return 1;
    m_pi->requestLineUsable = 0;
    m_pi->isResponse = 0;
    const sip_ctrl_block* cb = sipm_ctrl(m_pi->msgBuf);
    m_pi->statusCode = cb->status_code;
    if (m_pi->statusCode != 0 || m_pi->msgBuf->type == SIPM_TYPE_RESPONSE)
    {
        m_pi->isResponse = 1;
        return 0;
    }
    const int rc = parseRequestLine();
    const uint64_t scheme = m_pi->requestUri.scheme;
    if (rc == 0 || m_pi->methodToken != 0 || scheme == SIP_TOKEN_SIP || scheme == SIP_TOKEN_SIPS ||
        scheme == SIP_TOKEN_TEL || scheme == SIP_TOKEN_URN)
        m_pi->requestLineUsable = 1;
    return rc;
}

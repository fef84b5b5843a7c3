// Via headers and the four authentication headers.
#include "headerFields.h"
#include "spiTrace.h"
#include "spiQuery.h"
#include "spiCommon.h"

namespace
{
std::string joinParams(const sipp_link* list)
{
    std::string out;
    for (const sipp_hdr* h = sipp_header_first(list); h != nullptr; h = sipp_header_next(list, h))
    {
        if (!out.empty())
            out += ';';
        out += parmText(h->name);
        if (h->value.length != 0)
            out += "=" + parmText(h->value);
    }
    return out;
}

// Only Digest credentials and challenges are decoded; any other scheme marks
// the message with the unsupported-scheme code.
void unsupportedScheme(cSipParserInfo* pi, uint64_t scheme)
{
    pi->errCode = -4;
    if (scheme == SIP_TOKEN_BASIC)
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unsupported shceme of basic");
    else
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unsupported shceme");
}
} // namespace

// Every Via value of the message is decoded and kept, in order: a malformed
// Via anywhere fails the message, as responses would otherwise be routed
// along a list with a value silently missing.
uint32_t cSip::parseVia()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sVia_spi& rec = m_pi->via;
    // A received message's Via headers do not change once it is parsed, and
    // its handling asks for the list several times (the dialog, the
    // context, the loop check...): a list that parsed whole is kept, with
    // its entries where they are, and the error record set as a parse sets
    // it. A list that failed, or none yet, is parsed (again).
    if (rec.parsed != 0 && rec.present != 0)
    {
        recordHeader(SIP_TOKEN_VIA);
        return 0;
    }
    m_pi->releaseVia();
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(SIP_TOKEN_VIA);
    uint64_t e = findHeader(SIP_TOKEN_VIA);
    if (e == 0)
    {
        rec.present = 0;
        return 0;
    }
    for (; e != 0; e = findHeader(SIP_TOKEN_VIA, e))
    {
        // The entry an earlier message left, its object initialised, is
        // taken first. Otherwise the Via object takes its memory from the
        // thread's record pool (one per Via of every message); releaseVia
        // gives it back.
        sViaEntry_spi* entry = m_pi->spareVia;
        m_pi->spareVia = nullptr;
        sipp_via* via = entry != nullptr ? entry->viaObject : spiNewVia(ctx);
        if (via == nullptr)
            return 1;
        if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_VIA, via, ctx) != SIP_RC_OK)
        {
            spiDeleteVia(via, ctx);
            delete entry;
            return viaFailed(rec.items.empty() ? "Top Via parsing failed" : "Via parsing failed");
        }
        if (entry == nullptr)
        {
            entry = new sViaEntry_spi;
            entry->viaObject = via;
        }
        const sipm_offset_parm& value = sipm_at<sipm_header_entry>(m_pi->msgBuf, e)->value;
        entry->valueOffset = value.offset;
        entry->valueLength = value.length;
        appendParm(entry->sentProtocol, via->protocol);
        entry->sentProtocol += '/';
        appendParm(entry->sentProtocol, via->version);
        entry->otherParams = joinParams(&via->params);
        rec.items.push_back(entry);
        rec.numHeaders = static_cast<int32_t>(rec.items.size());
    }
    rec.present = 1;
    return 0;
}

uint32_t cSip::viaFailed(const char* trace)
{
    m_pi->errCode = -2;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", trace);
    m_pi->errText += "parsing failure ";
    m_pi->via.present = 0;
    return 1;
}

template <typename O, typename R, typename F>
uint32_t cSip::parseSchemeHeader(R& rec, uint64_t token, int type, const char* absent, const char* failed,
                                 F digest)
{
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "token: %d", static_cast<int>(token));
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", absent);
        return 0;
    }
    O obj;
    sipp_obj_init(&obj, type, ctx);
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), type, &obj, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&obj, type, ctx);
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", failed);
        return 2;
    }
    rec.scheme = obj.scheme.token;
    if (rec.scheme == SIP_TOKEN_DIGEST)
        digest(obj);
    else
        unsupportedScheme(m_pi, rec.scheme);
    sipp_obj_term(&obj, type, ctx);
    return 0;
}

uint32_t cSip::parseAuthCommon(sAuthor_spi& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    return parseSchemeHeader<sipp_auth>(rec, token, SIPP_AUTH, "authorization does not exists",
                                        "Failed to parse SIPM_AUTH_COPY_OUT", [&](const sipp_auth& obj) {
        delete rec.credentials;
        rec.credentials = new digestCredentialDetails;
        digestCredentialDetails& d = *rec.credentials;
        setParmText(d.username, obj.username);
        setParmText(d.realm, obj.realm);
        setParmText(d.nonce, obj.nonce);
        setParmText(d.digestUri, obj.uri);
        setParmText(d.response, obj.response);
        setParmText(d.algorithm, obj.algorithm);
        setParmText(d.cnonce, obj.cnonce);
        setParmText(d.opaque, obj.opaque);
        setParmText(d.qop, obj.qop);
        setParmText(d.nonceCount, obj.nc);
        rec.present = 1;
    });
}

uint32_t cSip::parseAuthorization()
{
    return m_pi == nullptr ? kNoInfo : parseAuthCommon(m_pi->authorization, SIP_TOKEN_AUTHORIZATION);
}
uint32_t cSip::parseProxyAuthorization()
{
    return m_pi == nullptr ? kNoInfo
                           : parseAuthCommon(m_pi->proxyAuthorization, SIP_TOKEN_PROXY_AUTHORIZATION);
}
bool cSip::authorExists() { SPI_QUERY_INDEXED(authorization, parseAuthorization, SIP_TOKEN_AUTHORIZATION, spiAbsentMarked); }
bool cSip::proxyAuthorExists() { SPI_QUERY_INDEXED(proxyAuthorization, parseProxyAuthorization, SIP_TOKEN_PROXY_AUTHORIZATION, spiAbsentMarked); }

uint32_t cSip::parseAuthen(sAuthen_spi_t& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    return parseSchemeHeader<sipp_chal>(rec, token, SIPP_CHAL, "the header does not exists",
                                        "Failed to parse challenge", [&](const sipp_chal& obj) {
        rec.present = 1;
        delete rec.challenge;
        rec.challenge = new challengeDetails(CHAL_DIGEST);
        digestChallengeDetails& d = *rec.challenge->digest;
        setParmText(d.realm, obj.realm);
        setParmText(d.domain, obj.domain);
        setParmText(d.nonce, obj.nonce);
        setParmText(d.opaque, obj.opaque);
        setParmText(d.stale, obj.stale);
        setParmText(d.algorithm, obj.algorithm);
        setParmText(d.qop, obj.qop);
    });
}

uint32_t cSip::parseWWWAuthenticate()
{
    return m_pi == nullptr ? kNoInfo : parseAuthen(m_pi->wwwAuthenticate, SIP_TOKEN_WWW_AUTHENTICATE);
}
uint32_t cSip::parseProxyAuthenticate()
{
    return m_pi == nullptr ? kNoInfo
                           : parseAuthen(m_pi->proxyAuthenticate, SIP_TOKEN_PROXY_AUTHENTICATE);
}
bool cSip::WWWAuthenExists() { SPI_QUERY_INDEXED(wwwAuthenticate, parseWWWAuthenticate, SIP_TOKEN_WWW_AUTHENTICATE, spiAbsentMarked); }
bool cSip::proxyAuthenExists() { SPI_QUERY_INDEXED(proxyAuthenticate, parseProxyAuthenticate, SIP_TOKEN_PROXY_AUTHENTICATE, spiAbsentMarked); }

const sipp_via* cSip::topVia()
{
    if (m_pi == nullptr)
        return nullptr;
    if (m_pi->via.parsed == 0)
        parseVia();
    const sViaEntry_spi* top = m_pi->via.items.empty() ? nullptr : m_pi->via.items[0];
    return top != nullptr ? top->viaObject : nullptr;
}

std::string cSip::getTopViaSpam()
{
    const sipp_via* v = topVia();
    return v != nullptr ? parmText(v->spam) : std::string();
}

std::string cSip::getTopViaSpamDetail()
{
    const sipp_via* v = topVia();
    return v != nullptr ? parmText(v->spamDetail) : std::string();
}

std::string cSip::getTopViaNenaCallSuspicion()
{
    const sipp_via* v = topVia();
    return v != nullptr ? parmText(v->nenaCallSuspicion) : std::string();
}

// Via headers and the four authentication headers.
#include "headerFields.h"
#include "spiTrace.h"

namespace
{
constexpr uint32_t kNoInfo = 0xFFFFFFFFu;

std::string parmText(const sipp_parm& p)
{
    return p.length != 0 ? std::string(p.text, p.length) : std::string();
}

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
} // namespace

uint32_t cSip::parseVia()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sVia_spi& rec = m_pi->via;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    rec.numHeaders = 0;
    recordHeader(SIP_TOKEN_VIA);
    uint64_t e = findHeader(SIP_TOKEN_VIA);
    if (e == 0)
    {
        rec.present = 0;
        return 0;
    }
    for (; e != 0 && rec.numHeaders < SPI_MAX_VIA; e = findHeader(SIP_TOKEN_VIA, e))
    {
        void* obj = nullptr;
        if (sipp_obj_create(&obj, SIPP_VIA, ctx) != SIP_RC_OK)
            return 1;
        auto* via = static_cast<sipp_via*>(obj);
        if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_VIA, via, ctx) != SIP_RC_OK)
        {
            sipp_obj_destroy(via, SIPP_VIA, ctx);
            if (rec.numHeaders == 0)
            {
                m_pi->errCode = -2;
                SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Top Via parsing failed");
                m_pi->errText += "parsing failure ";
                rec.present = 0;
                return 1;
            }
            continue; // a later malformed Via is dropped
        }
        auto* entry = new sViaEntry_spi;
        entry->viaObject = via;
        entry->line = "Via: " + headerValue(e) + "\r\n";
        entry->sentProtocol = parmText(via->protocol) + "/" + parmText(via->version);
        entry->otherParams = joinParams(&via->params);
        rec.items[rec.numHeaders++] = entry;
    }
    rec.present = 1;
    return 0;
}

uint32_t cSip::parseAuthCommon(sAuthor_spi& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "token: %d", static_cast<int>(token));
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "authorization does not exists");
        return 0;
    }
    sipp_auth obj;
    sipp_obj_init(&obj, SIPP_AUTH, ctx);
    if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_AUTH, &obj, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_AUTH, ctx);
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Failed to parse SIPM_AUTH_COPY_OUT");
        return 2;
    }
    rec.scheme = obj.scheme.token;
    if (rec.scheme == SIP_TOKEN_DIGEST)
    {
        delete rec.credentials;
        rec.credentials = new digestCredentialDetails;
        digestCredentialDetails& d = *rec.credentials;
        d.username = parmText(obj.username);
        d.realm = parmText(obj.realm);
        d.nonce = parmText(obj.nonce);
        d.digestUri = parmText(obj.uri);
        d.response = parmText(obj.response);
        d.algorithm = parmText(obj.algorithm);
        d.cnonce = parmText(obj.cnonce);
        d.opaque = parmText(obj.opaque);
        d.qop = parmText(obj.qop);
        d.nonceCount = parmText(obj.nc);
        rec.present = 1;
    }
    else
    {
        m_pi->errCode = -4;
        if (rec.scheme == SIP_TOKEN_BASIC)
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unsupported shceme of basic");
        else
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unsupported shceme");
    }
    sipp_obj_term(&obj, SIPP_AUTH, ctx);
    return 0;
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
bool cSip::authorExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->authorization.parsed)
        parseAuthorization();
    return m_pi->authorization.present != 0;
}
bool cSip::proxyAuthorExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->proxyAuthorization.parsed)
        parseProxyAuthorization();
    return m_pi->proxyAuthorization.present != 0;
}

uint32_t cSip::parseAuthen(sAuthen_spi_t& rec, uint64_t token)
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "token: %d", static_cast<int>(token));
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "the header does not exists");
        return 0;
    }
    sipp_chal obj;
    sipp_obj_init(&obj, SIPP_CHAL, ctx);
    if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_CHAL, &obj, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_CHAL, ctx);
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Failed to parse challenge");
        return 2;
    }
    rec.scheme = obj.scheme.token;
    if (rec.scheme == SIP_TOKEN_DIGEST)
    {
        rec.present = 1;
        delete rec.challenge;
        rec.challenge = new challengeDetails(CHAL_DIGEST);
        digestChallengeDetails& d = *rec.challenge->digest;
        d.realm = parmText(obj.realm);
        d.domain = parmText(obj.domain);
        d.nonce = parmText(obj.nonce);
        d.opaque = parmText(obj.opaque);
        d.stale = parmText(obj.stale);
        d.algorithm = parmText(obj.algorithm);
        d.qop = parmText(obj.qop);
    }
    else
    {
        m_pi->errCode = -4;
        if (rec.scheme == SIP_TOKEN_BASIC)
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unsupported shceme of basic");
        else
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "unsupported shceme");
    }
    sipp_obj_term(&obj, SIPP_CHAL, ctx);
    return 0;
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
bool cSip::WWWAuthenExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->wwwAuthenticate.parsed)
        parseWWWAuthenticate();
    return m_pi->wwwAuthenticate.present != 0;
}
bool cSip::proxyAuthenExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->proxyAuthenticate.parsed)
        parseProxyAuthenticate();
    return m_pi->proxyAuthenticate.present != 0;
}

// Call-ID, Content-Type with the message bodies, unknown headers, the
// Call-ID digest and the small text helpers.
#include "headerFields.h"
#include "spiTrace.h"
#include "spiCommon.h"

// The Call-ID digest uses the MD5 calls of the switch's other digests.
#include <openssl/md5.h>

#include <cstring>

uint32_t cSip::parseCallId()
{
    if (m_pi == nullptr)
        return kNoInfo;
    const uint32_t rc = parseText(m_pi->callId, SIP_TOKEN_CALL_ID);
    if (rc == 0 && isMultiHeader(SIP_TOKEN_CALL_ID))
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parseCallId failed. more than one call-Id found");
        return 2;
    }
    return rc;
}

const std::string& cSip::getCallId() const
{
    return (m_pi != nullptr && m_pi->callId.present) ? m_pi->callId.text : wibSpiDummyString;
}

const std::string& cSip::getTransparentBody() const
{
    return m_pi != nullptr ? m_pi->transparentBody : wibSpiDummyString;
}

void cSip::setTransparentBody(const std::string& body)
{
    if (m_pi != nullptr)
        m_pi->transparentBody = body;
}

std::string cSip::getContentTypeValue() const
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return std::string();
    const uint64_t e = findHeader(SIP_TOKEN_CONTENT_TYPE);
    return e != 0 ? headerValue(e) : std::string();
}

bool cSip::isMultiHeader(uint64_t token)
{
    const uint64_t first = findHeader(token);
    return first != 0 && findHeader(token, first) != 0;
}

uint32_t cSip::parseContentType()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sMedia_spi& rec = m_pi->contentType;
    void* ctx = m_pi->nbbCtx;
    rec.parsed = 1;
    recordHeader(SIP_TOKEN_CONTENT_TYPE);
    const uint64_t e = findHeader(SIP_TOKEN_CONTENT_TYPE);
    if (e == 0)
        return 0;
    sipp_media obj;
    sipp_obj_init(&obj, SIPP_MEDIA, ctx);
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_MEDIA, &obj, ctx) != SIP_RC_OK)
    {
        sipp_obj_term(&obj, SIPP_MEDIA, ctx);
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Failed to parse content-type");
        return 2;
    }
    rec.present = 1;
    rec.count = 1;
    delete rec.items[0];
    sMediaEntry_spi* m = m_pi->takeContentType();
    setParmText(m->type, obj.type);
    setParmText(m->subtype, obj.subtype);
    setParmText(m->boundary, obj.boundary);
    setParmText(m->smimeType, obj.smimeType);
    setParmText(m->name, obj.name);
    spiJoinEntryValue(m->rawHeader, m_pi->msgBuf, e, "Content-Type: ");
    rec.items[0] = m;
    const uint32_t rc = populateBody(&obj);
    sipp_obj_term(&obj, SIPP_MEDIA, ctx);
    return rc;
}

uint32_t cSip::populateBody(sipp_media* media)
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return kNoInfo;
    sBodyList_spi& bodies = m_pi->body;
    void* ctx = m_pi->nbbCtx;
    const bool multipart = media->type.length == 9 &&
                           sipp_case_insens_mem_cmp(media->type.text, "multipart", 9, ctx) == 0;
    if (!multipart)
    {
        const sip_ctrl_block* cb = sipm_ctrl(m_pi->msgBuf);
        sBody_spi* b = m_pi->takeBody();
        setParmText(b->type, media->type);
        setParmText(b->subtype, media->subtype);
        b->text.assign(reinterpret_cast<const char*>(m_pi->msgBuf->data) + cb->body_start, cb->body_len);
        delete bodies.items[0];
        bodies.items[0] = b;
        bodies.count = 1;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "numBodies: %d", bodies.count);
        return 0;
    }
    if (media->boundary.length == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "No boundary, body cannot be parsed");
        bodies.count = 0;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "numBodies: %d", bodies.count);
        return 0;
    }
    const int rc = sipm_mime_parse(&m_pi->msgBuf, &media->boundary, ctx);
    if (rc != SIP_RC_OK)
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "multipart body split failed, rc: %d", rc);
    // Parts split before a failure are kept.
    const sip_ips* buf = m_pi->msgBuf;
    int count = 0;
    for (uint64_t p = sipm_header_next(buf, SIPM_PARTS_OFFSET); p != 0 && count < SPI_MAX_BODIES;
         p = sipm_header_next(buf, p))
    {
        const auto* part = sipm_at<sipm_body_part>(buf, p);
        const uint64_t hdrs = p + offsetof(sipm_body_part, headers);
        const uint64_t ct = sipm_header_find(buf, hdrs, SIP_TOKEN_CONTENT_TYPE, ctx);
        if (ct == 0)
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "No content-type - skip this one");
            continue;
        }
        sipp_media pm;
        sipp_obj_init(&pm, SIPP_MEDIA, ctx);
        if (sipm_obj_view_out(buf, sipm_value_parm(ct), SIPP_MEDIA, &pm, ctx) != SIP_RC_OK)
        {
            sipp_obj_term(&pm, SIPP_MEDIA, ctx);
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Failed to copy content type - skip this one");
            continue;
        }
        auto* b = new sBody_spi;
        setParmText(b->type, pm.type);
        setParmText(b->subtype, pm.subtype);
        b->text.assign(reinterpret_cast<const char*>(buf->data) + part->body_start, part->body_len);
        for (uint64_t h = sipm_header_next(buf, hdrs); h != 0; h = sipm_header_next(buf, h))
        {
            const auto* he = sipm_at<sipm_header_entry>(buf, h);
            b->partHeaders.append(sipm_parm_text(buf, &he->name), he->name.length);
            b->partHeaders += ": ";
            b->partHeaders.append(sipm_parm_text(buf, &he->value), he->value.length);
            b->partHeaders += "\r\n";
        }
        // An emergency-data body may be the content a Call-Info cid refers to.
        if (b->subtype.find("EmergencyCallData") != std::string::npos && callInfoExists())
        {
            int index = -1;
            b->cidResult = checkAndSetCidExistsForBody(b->partHeaders.data(),
                                                       static_cast<unsigned>(b->partHeaders.size()), index)
                               ? 1
                               : 0;
            b->cidIndex = index;
        }
        sipp_obj_term(&pm, SIPP_MEDIA, ctx);
        delete bodies.items[count];
        bodies.items[count++] = b;
    }
    bodies.count = count;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "numBodies: %d", count);
    return 0;
}

const sBody_spi* cSip::getBody(int index) const
{
    if (m_pi == nullptr || index < 0 || index >= m_pi->body.count || index >= SPI_MAX_BODIES)
        return nullptr;
    return m_pi->body.items[index];
}

void cSip::parseUnknownHdr()
{
    if (m_pi == nullptr || m_pi->msgBuf == nullptr)
        return;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parsing unknown headers");
    sUnknownHdr_spi& rec = m_pi->unknownHdr;
    rec.count = 0;
    // The framing's header index, which every header query reads, has the
    // first header of no known name at slot 0: none there, none to list.
    if (m_pi->parseStruct.hdr_first[0] == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parsing unknown headers. %d headers found.", rec.count);
        return;
    }
    const sip_ips* b = m_pi->msgBuf;
    for (uint64_t e = sipm_header_next(b, SIPM_HEADERS_OFFSET); e != 0 && rec.count < 10;
         e = sipm_header_next(b, e))
        if (sipm_at<sipm_header_entry>(b, e)->name.token == 0)
            rec.entries[rec.count++] = e;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "parsing unknown headers. %d headers found.", rec.count);
}

namespace
{
// The two lower-case hexadecimal digits of every byte value: a byte is
// written with one look-up.
struct sHexPairs
{
    char pair[256][2];
    constexpr sHexPairs() : pair{}
    {
        constexpr char hex[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b)
        {
            pair[b][0] = hex[b >> 4];
            pair[b][1] = hex[b & 0xf];
        }
    }
};
constexpr sHexPairs kHexPairs;
} // namespace

void cSip::convertBin2Hex(char* out, const unsigned char* bytes, unsigned length)
{
    for (unsigned i = 0; i < length; ++i)
        std::memcpy(out + 2 * i, kHexPairs.pair[bytes[i]], 2);
    out[2 * length] = '\0';
}

void cSip::hashCallIdWithMD5(std::string& out)
{
    const std::string& id = getCallId();
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_CTX md5;
    MD5_Init(&md5);
    MD5_Update(&md5, id.data(), id.size());
    MD5_Final(digest, &md5);
    char hex[2 * MD5_DIGEST_LENGTH + 1];
    convertBin2Hex(hex, digest, MD5_DIGEST_LENGTH);
    out = hex;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Call ID converted to: %s", out.c_str());
}

void split(const std::string& text, const std::string& delimiters, std::vector<std::string>& out)
{
    out.clear();
    if (text.empty())
        return;
    const std::size_t step = delimiters.size() > 0 ? delimiters.size() : 1;
    std::size_t pos = 0;
    while (true)
    {
        const std::size_t hit = text.find_first_of(delimiters, pos);
        if (hit == std::string::npos)
        {
            out.push_back(text.substr(pos));
            return;
        }
        out.push_back(text.substr(pos, hit - pos));
        pos = hit + step;
        if (pos > text.size())
            return;
        if (pos == text.size())
        {
            out.emplace_back();
            return;
        }
    }
}

// ---- raw-text measures (stop at the length and at a NUL byte) -----------------------
namespace
{
bool at(const char* t, int len, int i)
{
    return i < len && t[i] != '\0';
}
} // namespace

int skipPastEol(const char* text, int length)
{
    for (int i = 0; at(text, length, i); ++i)
        if (text[i] == '\n')
            return i + 1;
    return length;
}

int skipHeader(const char* text, int length)
{
    if (text == nullptr || !at(text, length, 0))
        return 0;
    int i = 0;
    while (true)
    {
        while (at(text, length, i) && text[i] != '\n')
            ++i;
        if (!at(text, length, i))
            return i;
        ++i; // the LF
        if (!(at(text, length, i) && (text[i] == ' ' || text[i] == '\t')))
            return i;
    }
}

int skipCallIdHeader(const char* text, int length) { return skipHeader(text, length); }
int skipViaHeader(const char* text, int length) { return skipHeader(text, length); }
int skipFromHeader(const char* text, int length) { return skipHeader(text, length); }
int skipToHeader(const char* text, int length) { return skipHeader(text, length); }

int skipLWS(const char* text, int length)
{
    int i = 0;
    while (at(text, length, i) && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (at(text, length, i) && text[i] == '\r' && at(text, length, i + 1) && text[i + 1] == '\n' &&
        at(text, length, i + 2) && (text[i + 2] == ' ' || text[i + 2] == '\t'))
    {
        i += 2;
        while (at(text, length, i) && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    }
    return i;
}

int skipHColon(const char* text, int length)
{
    int i = 0;
    while (at(text, length, i) && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (!(at(text, length, i) && text[i] == ':'))
        return 0;
    ++i;
    return i + skipLWS(text + i, length - i);
}

int skipCSeqHeader(const char* text, int length, char* method, int size)
{
    if (text == nullptr || length < 4 || sipp_case_insens_mem_cmp(text, "CSeq", 4, nullptr) != 0)
        return 0;
    int i = 4;
    const int colon = skipHColon(text + i, length - i);
    if (colon == 0)
        return 0;
    i += colon;
    while (at(text, length, i) && ((text[i] >= '0' && text[i] <= '9') || text[i] == ' ' || text[i] == '\t'))
        ++i;
    int n = 0;
    while (at(text, length, i + n) && text[i + n] != ' ' && text[i + n] != '\t' && text[i + n] != '\r' &&
           text[i + n] != '\n')
        ++n;
    if (method != nullptr && size > 0)
    {
        const int copy = n < size - 1 ? n : size - 1;
        std::memcpy(method, text + i, static_cast<std::size_t>(copy));
        method[copy] = '\0';
    }
    return i + skipPastEol(text + i, length - i);
}

// Multipart bodies (RFC 2046): the body of a message is split at its
// boundary into body-part entries, each with its own header list and body
// span; a part that is itself multipart is split into a nested list.
#include "sipMessage.h"
#include "sipObject.h"
#include "sipToken.h"

#include <cstring>
#include <initializer_list>

namespace
{
// Nesting deeper than this is refused: a hostile body must not drive the
// recursion arbitrarily deep.
constexpr int kMaxNesting = 8;

struct sMime
{
    sip_ips** buf;
    uint64_t pos;
    uint64_t end;  // end of the body text
    void* ctx;

    const char* text() const { return reinterpret_cast<const char*>((*buf)->data); }
    bool more() const { return pos < end; }
    char peek() const { return text()[pos]; }
};

void skipSpHt(sMime& m)
{
    while (m.more() && (m.peek() == ' ' || m.peek() == '\t'))
        ++m.pos;
}

int expect(sMime& m, char c)
{
    if (!m.more())
        return SIP_RC_INCOMPLETE;
    if (m.peek() != c)
        return SIP_RC_SYNTAX;
    ++m.pos;
    return SIP_RC_OK;
}

int64_t find(const sMime& m, uint64_t from, const char* b, uint64_t len)
{
    if (from >= m.end || m.end - from < len)
        return -1;
    const char* base = m.text() + from;
    const void* hit = memmem(base, m.end - from, b, len);
    return hit == nullptr ? -1 : static_cast<const char*>(hit) - base;
}

void appendPart(sip_ips* b, uint64_t listOffset, uint64_t part)
{
    auto* head = sipm_at<sipm_list_head>(b, listOffset);
    auto* e = sipm_at<sipm_body_part>(b, part);
    e->prev = head->prev;
    e->next = listOffset;
    sipm_at<sipm_list_head>(b, head->prev)->next = part;
    head->prev = part;
}

int splitParts(sMime& m, uint64_t listOffset, const char* boundary, uint64_t blen, int depth);

// Examines a part's Content-Type; a multipart part is split into its nested
// list. *nested tells whether that happened.
int partContentType(sMime& m, uint64_t part, bool* nested, int depth)
{
    *nested = false;
    const uint64_t hdrs = part + offsetof(sipm_body_part, headers);
    const uint64_t ct = sipm_header_find(*m.buf, hdrs, SIP_TOKEN_CONTENT_TYPE, m.ctx);
    if (ct == 0)
        return SIP_RC_OK;
    sipp_media media;
    sipp_obj_init(&media, SIPP_MEDIA, m.ctx);
    int rc = sipm_obj_copy_out(*m.buf, sipm_value_parm(ct), SIPP_MEDIA, &media, m.ctx);
    if (rc == SIP_RC_OK && media.type.token == SIP_TOKEN_MULTIPART)
    {
        *nested = true;
        const char* b = media.boundary.text;
        uint64_t blen = media.boundary.length;
        if (blen >= 1 && b[0] == '"')
        {
            if (blen <= 2)
                blen = 0;
            else
            {
                ++b;
                blen -= 2;
            }
        }
        if (blen == 0)
            rc = SIP_RC_SYNTAX;
        else if (depth >= kMaxNesting)
            rc = SIP_RC_SYNTAX;
        else
        {
            sipm_at<sipm_body_part>(*m.buf, part)->is_multipart = 1;
            rc = splitParts(m, part + offsetof(sipm_body_part, nested), b, blen, depth + 1);
        }
    }
    sipp_obj_term(&media, SIPP_MEDIA, m.ctx);
    return rc;
}

int splitParts(sMime& m, uint64_t listOffset, const char* boundary, uint64_t blen, int depth)
{
    const int64_t first = find(m, m.pos, boundary, blen);
    if (first < 0)
        return SIP_RC_SYNTAX;
    m.pos += static_cast<uint64_t>(first) + blen;
    while (true)
    {
        const uint64_t part = sipm_control_alloc(m.buf, sizeof(sipm_body_part), m.ctx);
        if (part == 0)
            return SIP_RC_NO_CONTROL;
        auto* p = sipm_at<sipm_body_part>(*m.buf, part);
        std::memset(p, 0, sizeof(*p));
        p->self = part;
        const uint64_t hdrs = part + offsetof(sipm_body_part, headers);
        const uint64_t nested = part + offsetof(sipm_body_part, nested);
        p->headers = {hdrs, hdrs, 0};
        p->nested = {nested, nested, 0};

        skipSpHt(m); // transport padding after the delimiter
        int rc = expect(m, '\r');
        if (rc == SIP_RC_OK)
            rc = expect(m, '\n');
        if (rc != SIP_RC_OK)
            return rc;
        skipSpHt(m);
        if (m.more() && m.peek() == '\r')
        {
            ++m.pos;
            if ((rc = expect(m, '\n')) != SIP_RC_OK)
                return rc;
        }
        else
        {
            uint64_t after = m.pos;
            rc = sipm_parse_header_block(m.buf, hdrs, m.pos, m.end, &after, m.ctx);
            if (rc != SIP_RC_OK)
                return rc;
            m.pos = after;
        }
        sipm_at<sipm_body_part>(*m.buf, part)->body_start = m.pos;
        bool isNested = false;
        if ((rc = partContentType(m, part, &isNested, depth)) != SIP_RC_OK)
            return rc;
        if (isNested)
        {
            // The nested split ended after its closing delimiter and the
            // line end that follows it, which usually is also the line end
            // of the outer delimiter; a further line end may precede it.
            if (m.more() && m.peek() == '\r')
            {
                ++m.pos;
                if ((rc = expect(m, '\n')) != SIP_RC_OK)
                    return rc;
            }
            for (const char c : {'-', '-'})
                if ((rc = expect(m, c)) != SIP_RC_OK)
                    return rc;
            const int64_t at = find(m, m.pos, boundary, blen);
            if (at != 0)
                return at < 0 ? SIP_RC_INCOMPLETE : SIP_RC_SYNTAX;
            m.pos += blen;
        }
        else
        {
            const uint64_t bodyStart = m.pos;
            const int64_t at = find(m, bodyStart, boundary, blen);
            if (at < 0)
                return SIP_RC_INCOMPLETE;
            if (at < 4)
                return SIP_RC_SYNTAX;
            sipm_at<sipm_body_part>(*m.buf, part)->body_len = static_cast<uint64_t>(at) - 4;
            m.pos = bodyStart + static_cast<uint64_t>(at) + blen;
        }
        appendPart(*m.buf, listOffset, part);
        if (m.more() && m.peek() == '-')
        {
            ++m.pos;
            for (const char c : {'-', '\r', '\n'})
                if ((rc = expect(m, c)) != SIP_RC_OK)
                    return rc;
            return SIP_RC_OK;
        }
        if (!m.more())
            return SIP_RC_INCOMPLETE;
    }
}
} // namespace

int sipm_mime_parse(sip_ips** buf, const sipp_parm* boundaryValue, void* ctx)
{
    const char* b = boundaryValue->text;
    uint64_t blen = boundaryValue->length;
    if (blen >= 1 && b[0] == '"')
    {
        if (blen <= 2)
            return SIP_RC_SYNTAX;
        ++b;
        blen -= 2;
    }
    if (blen == 0)
        return SIP_RC_SYNTAX;
    sip_ctrl_block* cb = sipm_ctrl(*buf);
    sMime m{buf, cb->body_start, cb->body_start + cb->body_len, ctx};
    const int64_t first = find(m, m.pos, b, blen);
    if (first >= 0)
    {
        sip_ctrl_block* c = sipm_ctrl(*buf);
        c->delimiter.offset = m.pos + static_cast<uint64_t>(first);
        c->delimiter.length = blen;
    }
    return splitParts(m, SIPM_PARTS_OFFSET, b, blen, 0);
}

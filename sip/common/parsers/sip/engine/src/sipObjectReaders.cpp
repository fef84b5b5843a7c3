// Element readers and the parameter-list reader of the syntax objects.
#include "sipObjectReaders.h"

#include "nbase.h"
#include "sipByteScan.h"
#include "spiPool.h"

#include <cstring>

void sippSkipBlanks(sCursor& c)
{
    while (c.more() && (c.peek() == ' ' || c.peek() == '\t'))
        ++c.pos;
}

void sippSkipOptLwsAt(sCursor& c)
{
    sippSkipBlanks(c);
    if (c.left() >= 2 && (c.peek() == '\r' || c.peek() == '\n'))
    {
        uint64_t p = c.pos;
        if (c.t[p] == '\r' && p + 1 < c.len && c.t[p + 1] == '\n')
            p += 2;
        else
            p += 1;
        if (p < c.len && (c.t[p] == ' ' || c.t[p] == '\t'))
        {
            c.pos = p;
            sippSkipBlanks(c);
        }
    }
}

bool sippChar(sCursor& c, char ch)
{
    if (c.more() && c.peek() == ch)
    {
        ++c.pos;
        return true;
    }
    return false;
}

bool sippKeyword(sCursor& c, const char* word, uint64_t n)
{
    if (c.left() < n || sipp_case_insens_mem_cmp(c.t + c.pos, word, n, c.ctx) != 0)
        return false;
    c.pos += n;
    return true;
}

void sippSetValue(sipp_parm* v, const sCursor& c, uint64_t start, uint64_t n)
{
    if (v->capacity != 0)
        sipp_parm_clear(v, c.ctx);
    v->text = c.t + start;
    v->length = n;
    v->capacity = 0;
    v->origin = start;
    v->token = 0;
}

int sippRun(sCursor& c, int cls, sipp_parm* v)
{
    const uint64_t n = sip_class_run(cls, c.t + c.pos, c.left());
    if (n == 0)
        return SIP_RC_SYNTAX;
    if (v != nullptr)
        sippSetValue(v, c, c.pos, n);
    c.pos += n;
    return SIP_RC_OK;
}

int sippToken(sCursor& c, int set, sipp_parm* v, int keep)
{
    std::size_t n = 0;
    const uint64_t token = sip_token_scan(set, c.t + c.pos, c.left(), &n);
    if (n == 0)
        return SIP_RC_SYNTAX;
    if (v != nullptr)
    {
        sippSetValue(v, c, c.pos, n);
        if (token != 0)
        {
            v->token = token;
            if (keep != 3)
            {
                v->text = keep == 1   ? sip_token_uc_encoding(0, token, c.ctx)
                          : keep == 2 ? sip_token_lc_encoding(0, token, c.ctx)
                                      : sip_token_encoding(0, token, c.ctx);
                v->length = sip_token_encoding_len(0, token, c.ctx);
            }
        }
    }
    c.pos += n;
    return SIP_RC_OK;
}

int sippUriScheme(sCursor& c, sipp_parm* v)
{
    // "sip:" and "sips:" as written nearly always: the run and the token the
    // scheme set gives them, without the scan.
    const char* t = c.t + c.pos;
    uint64_t n = 0;
    uint64_t token = 0;
    if (c.left() >= 4 && t[0] == 's' && t[1] == 'i' && t[2] == 'p')
    {
        if (t[3] == ':')
            n = 3, token = SIP_TOKEN_SIP;
        else if (t[3] == 's' && c.left() >= 5 && t[4] == ':')
            n = 4, token = SIP_TOKEN_SIPS;
    }
    if (n == 0)
        return sippToken(c, SIP_SET_URI_SCHEMES, v);
    sippSetValue(v, c, c.pos, n);
    v->token = token;
    v->text = sip_token_encoding(0, token, c.ctx);
    v->length = sip_token_encoding_len(0, token, c.ctx);
    c.pos += n;
    return SIP_RC_OK;
}

int sippQuoted(sCursor& c, sipp_parm* v)
{
    if (!c.more() || c.peek() != '"')
        return SIP_RC_SYNTAX;
    uint64_t p = c.pos + 1;
    while (p < c.len)
    {
        // The next quote, backslash or NUL: the characters between are the
        // text's own.
        p += sipFirstOf3(c.t + p, static_cast<std::size_t>(c.len - p), '"', '\\', '\0');
        if (p >= c.len)
            break;
        const char ch = c.t[p];
        if (ch == '\0')
            return SIP_RC_SYNTAX;
        if (ch == '\\')
        {
            p += 2; // the escaped character, whatever it is
            continue;
        }
        if (v != nullptr)
            sippSetValue(v, c, c.pos, p + 1 - c.pos);
        c.pos = p + 1;
        return SIP_RC_OK;
    }
    return SIP_RC_SYNTAX;
}

int sippComment(sCursor& c, sipp_parm* v)
{
    if (!c.more() || c.peek() != '(')
        return SIP_RC_SYNTAX;
    int depth = 0;
    uint64_t p = c.pos;
    while (p < c.len)
    {
        const char ch = c.t[p];
        if (ch == '\\')
        {
            p += 2;
            continue;
        }
        if (ch == '(')
            ++depth;
        else if (ch == ')' && --depth == 0)
        {
            if (p == c.pos + 1)
                return SIP_RC_SYNTAX; // empty comment
            if (v != nullptr)
                sippSetValue(v, c, c.pos, p + 1 - c.pos);
            c.pos = p + 1;
            return SIP_RC_OK;
        }
        ++p;
    }
    return SIP_RC_SYNTAX;
}

int sippDecimal(sCursor& c, uint64_t* out)
{
    const char* p = c.t + c.pos;
    uint64_t n = 0;
    if (sipp_ascii_to_int32(&p, c.left(), &n, c.ctx) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    const uint64_t used = static_cast<uint64_t>(p - (c.t + c.pos));
    if (c.pos + used < c.len && !sip_char_in_class(3, static_cast<unsigned char>(c.t[c.pos + used])))
        return SIP_RC_SYNTAX;
    *out = n;
    c.pos += used;
    return SIP_RC_OK;
}

int sippDecimalSaturating(sCursor& c, uint64_t* out)
{
    const char* p = c.t + c.pos;
    const uint64_t left = c.left();
    uint64_t n = 0;
    uint64_t used = 0;
    for (; used < left && p[used] >= '0' && p[used] <= '9'; ++used)
    {
        const uint64_t d = static_cast<uint64_t>(p[used] - '0');
        n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
    }
    if (used == 0)
        return SIP_RC_SYNTAX;
    if (c.pos + used < c.len && !sip_char_in_class(3, static_cast<unsigned char>(c.t[c.pos + used])))
        return SIP_RC_SYNTAX;
    *out = n;
    c.pos += used;
    return SIP_RC_OK;
}

int sippU16(sCursor& c, uint16_t* out)
{
    const char* p = c.t + c.pos;
    uint16_t n = 0;
    if (sipp_ascii_to_int16(&p, c.left(), &n, c.ctx) != SIP_RC_OK)
        return SIP_RC_SYNTAX;
    *out = n;
    c.pos = static_cast<uint64_t>(p - c.t);
    return SIP_RC_OK;
}

namespace
{
bool nameChar(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
           ch == '-' || ch == '.';
}
} // namespace

namespace
{
bool hexDigit(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// An IPv6 address text begins with "::" or with one to four hexadecimal
// digits and a colon: a host name (or anything else) that does not is not
// handed to the address conversion.
bool mayBeIpv6(const char* t, uint64_t len)
{
    uint64_t k = 0;
    while (k < len && k < 5 && hexDigit(t[k]))
        ++k;
    return k < 5 && k < len && t[k] == ':';
}
} // namespace

int sippHost(sCursor& c, int set, sipp_host* h, bool bareIpv6)
{
    const uint64_t start = c.pos;
    h->type = SIPP_HOST_NAME;
    h->addrLen = 0;
    h->port = 0;
    std::memset(h->addr, 0, sizeof(h->addr));
    if (c.more() && c.peek() == '[')
    {
        const std::size_t n = nbb_ipv6_from_text(c.t + c.pos + 1, c.left() - 1, h->addr);
        if (n == 0 || c.pos + 1 + n >= c.len || c.t[c.pos + 1 + n] != ']')
        {
            c.pos = start;
            return SIP_RC_SYNTAX;
        }
        h->type = SIPP_HOST_IPV6;
        h->addrLen = 16;
        sippSetValue(&h->text, c, start, n + 2);
        c.pos += n + 2;
    }
    else
    {
        // Only a digit can begin an IPv4 address (most hosts are names).
        const bool digit = c.more() && c.peek() >= '0' && c.peek() <= '9';
        std::size_t n = digit ? nbb_ipv4_from_text(c.t + c.pos, c.left(), h->addr) : 0;
        // An address followed by more name characters is a host name that
        // begins with digits.
        if (n != 0 && c.pos + n < c.len && nameChar(c.t[c.pos + n]))
            n = 0;
        if (n != 0)
        {
            h->type = SIPP_HOST_IPV4;
            h->addrLen = 4;
        }
        else
        {
            n = mayBeIpv6(c.t + c.pos, c.left()) ? nbb_ipv6_from_text(c.t + c.pos, c.left(), h->addr) : 0;
            if (n != 0 && c.pos + n < c.len && nameChar(c.t[c.pos + n]))
                n = 0;
            if (n != 0)
            {
                // A host that is an IPv6 reference is written in brackets;
                // without them the colons of the address and of a port
                // cannot be told apart.
                if (!bareIpv6)
                {
                    std::memset(h->addr, 0, sizeof(h->addr));
                    return SIP_RC_SYNTAX;
                }
                h->type = SIPP_HOST_IPV6;
                h->addrLen = 16;
            }
        }
        if (n == 0)
        {
            std::memset(h->addr, 0, sizeof(h->addr));
            n = sip_class_run(sip_token_set_class(set), c.t + c.pos, c.left());
            if (n == 0)
                return SIP_RC_SYNTAX;
            if (n > 255)
                return SIP_RC_HOST_TOO_LONG;
        }
        sippSetValue(&h->text, c, c.pos, n);
        c.pos += n;
    }
    if (c.more() && c.peek() == ':')
    {
        const uint64_t save = c.pos;
        ++c.pos;
        if (sippU16(c, &h->port) != SIP_RC_OK)
        {
            c.pos = start;
            h->text = sipp_parm{};
            return SIP_RC_SYNTAX;
        }
        if (c.pos == save + 1)
            c.pos = save; // a colon without digits is not a port
    }
    sippSetSpan(&h->hdr, c, start);
    return SIP_RC_OK;
}

// EQUAL is SWS "=" SWS: blanks and a folded line may stand on either side.
bool sippEquals(sCursor& c)
{
    const uint64_t save = c.pos;
    sippSkipOptLws(c);
    if (sippChar(c, '='))
    {
        sippSkipOptLws(c);
        return true;
    }
    c.pos = save;
    return false;
}

void sippListInit(sipp_link* l)
{
    l->next = l;
    l->prev = l;
    l->owner = nullptr;
}

void sippListFree(sipp_link* l, void* ctx)
{
    if (l->next == nullptr)
        return;
    sipp_link* e = l->next;
    while (e != l)
    {
        sipp_link* next = e->next;
        auto* h = reinterpret_cast<sipp_hdr*>(e);
        sipp_parm_clear(&h->name, ctx);
        sipp_parm_clear(&h->value, ctx);
        spiBlockFree(h);
        e = next;
    }
    sippListInit(l);
}

namespace
{
int storeExtension(sCursor& c, const sipp_parm& name, int valueClass, bool uniqueExt,
                   sipp_link* ext)
{
    if (ext != nullptr && uniqueExt)
    {
        for (sipp_hdr* h = sipp_header_first(ext); h != nullptr; h = sipp_header_next(ext, h))
            if (sipp_parm_compare(&h->name, &name, c.ctx) == 0)
                return SIP_RC_SYNTAX;
    }
    sipp_parm value{};
    if (sippEquals(c))
    {
        int rc = SIP_RC_OK;
        if (c.more() && c.peek() == '"')
            rc = sippQuoted(c, &value);
        else
            rc = sippRun(c, valueClass, &value);
        if (rc != SIP_RC_OK)
            value = sipp_parm{}; // "name=" with an empty value
    }
    if (ext == nullptr)
        return SIP_RC_OK;
    auto* h = static_cast<sipp_hdr*>(spiBlockAlloc(sizeof(sipp_hdr)));
    if (h == nullptr)
        return SIP_RC_NO_MEMORY;
    std::memset(h, 0, sizeof(*h));
    h->name = name;
    h->value = value;
    h->link.owner = h;
    h->link.prev = ext->prev;
    h->link.next = ext;
    ext->prev->next = &h->link;
    ext->prev = &h->link;
    return SIP_RC_OK;
}
} // namespace

int sippParams(sCursor& c, char sep, int nameSet, int nameClass, int valueClass, bool uniqueExt,
               sipp_link* ext, tParamHandler handler, void* obj)
{
    sippSkipBlanks(c);
    // The name's run, measured once: after a separator the check that a
    // name follows gives the run the next round reads.
    uint64_t n = sip_class_run(nameClass, c.t + c.pos, c.left());
    while (true)
    {
        sipp_parm name{};
        const uint64_t nameStart = c.pos;
        if (n == 0)
            return SIP_RC_SYNTAX;
        sippSetValue(&name, c, nameStart, n);
        const uint64_t token = sip_token_lookup(nameSet, c.t + nameStart, n);
        name.token = token;
        c.pos += n;
        int rc = 1;
        if (token != 0 && handler != nullptr)
            rc = handler(c, name, obj);
        if (rc == 1)
            rc = storeExtension(c, name, valueClass, uniqueExt, ext);
        if (rc != SIP_RC_OK)
            return rc;
        sippSkipBlanks(c);
        if (!c.more() || c.peek() != sep)
            return SIP_RC_OK;
        // A separator followed by nothing usable ends the list where it is.
        const uint64_t save = c.pos;
        ++c.pos;
        sippSkipOptLws(c);
        n = c.more() ? sip_class_run(nameClass, c.t + c.pos, c.left()) : 0;
        if (n == 0)
        {
            c.pos = save;
            return SIP_RC_OK;
        }
    }
}

int sippOptionalParams(sCursor& c, int set, int nameClass, int valueClass, bool uniqueExt, sipp_link* ext,
                       tParamHandler handler, void* obj)
{
    const uint64_t save = c.pos;
    sippSkipOptLws(c);
    if (!sippChar(c, ';'))
    {
        c.pos = save;
        return SIP_RC_OK;
    }
    sippSkipOptLws(c);
    return sippParams(c, ';', set, nameClass, valueClass, uniqueExt, ext, handler, obj);
}

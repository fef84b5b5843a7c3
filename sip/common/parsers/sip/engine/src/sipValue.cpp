// Values of syntax objects, number conversions and URI escaping.
#include "sipValue.h"

#include "nbase.h"
#include "spiPool.h"
#include "sipToken.h"

#include <cstring>

namespace
{
inline unsigned char up(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}
inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
char* owned(sipp_parm* v)
{
    return const_cast<char*>(v->text);
}
} // namespace

void sipp_parm_clear(sipp_parm* v, void*)
{
    if (v->capacity != 0)
        spiBlockFree(owned(v));
    std::memset(v, 0, sizeof(*v));
}

void sipp_parm_set_token(sipp_parm* v, uint64_t token, void* ctx)
{
    v->token = token;
    v->text = sip_token_encoding(0, token, ctx);
    v->length = sip_token_encoding_len(0, token, ctx);
}

int sipp_parm_alloc_mem(sipp_parm* v, uint64_t length, void*)
{
    if (length == 0)
        return SIP_RC_OK;
    char* p = static_cast<char*>(spiBlockAlloc(length));
    if (p == nullptr)
        return SIP_RC_NO_MEMORY;
    if (v->capacity != 0)
        spiBlockFree(owned(v));
    v->text = p;
    v->capacity = length;
    return SIP_RC_OK;
}

uint64_t sipp_parm_copy_text_in(sipp_parm* v, const char* text, uint64_t length, void* ctx)
{
    if (v->capacity < length)
    {
        sipp_parm_clear(v, ctx);
        if (sipp_parm_alloc_mem(v, length, ctx) != SIP_RC_OK)
            return 0;
    }
    if (length != 0)
        std::memmove(owned(v), text, length);
    v->token = 0;
    v->length = length;
    return length;
}

uint64_t sipp_parm_copy_text_out(const sipp_parm* v, char* dst, uint64_t size, void*)
{
    const uint64_t n = v->length < size ? v->length : size;
    if (n != 0)
        std::memcpy(dst, v->text, n);
    return n;
}

int sipp_parm_copy(sipp_parm* dst, const sipp_parm* src, void* ctx)
{
    // Copy the source first: dst and src may be the same value.
    const sipp_parm s = *src;
    if (dst == src)
        return SIP_RC_OK;
    sipp_parm_clear(dst, ctx);
    if (s.length == 0)
        return SIP_RC_OK;
    if (s.token != 0)
    {
        // A token points at the table's spelling; nothing is allocated.
        dst->text = s.text;
        dst->length = s.length;
        dst->token = s.token;
        return SIP_RC_OK;
    }
    // A text value always gets a buffer of its own, so two copies never
    // share (and never free twice) one allocation.
    if (sipp_parm_alloc_mem(dst, s.length, ctx) != SIP_RC_OK)
        return SIP_RC_NO_MEMORY;
    std::memcpy(owned(dst), s.text, s.length);
    dst->length = s.length;
    dst->token = 0;
    return SIP_RC_OK;
}

uint64_t sipp_parm_move_text(sipp_parm* v, char* dst, void*)
{
    const uint64_t n = v->length;
    if (n != 0)
        std::memmove(dst, v->text, n);
    if (v->token == 0)
    {
        if (v->capacity != 0)
            spiBlockFree(owned(v));
        v->text = dst;
        v->capacity = 0;
        v->origin = 0;
    }
    return n;
}

int sipp_case_insens_mem_cmp(const char* a, const char* b, uint64_t length, void*)
{
    for (uint64_t i = 0; i < length; ++i)
    {
        const unsigned char ca = up(static_cast<unsigned char>(a[i]));
        const unsigned char cb = up(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return static_cast<int>(cb) - static_cast<int>(ca);
    }
    return 0;
}

int sipp_parm_compare(const sipp_parm* a, const sipp_parm* b, void* ctx)
{
    if (a->token != 0 && b->token != 0)
        return a->token > b->token ? 1 : (a->token < b->token ? -1 : 0);
    if (a->length == b->length && a->length != 0)
        return sipp_case_insens_mem_cmp(a->text, b->text, a->length, ctx);
    return static_cast<int>(static_cast<int64_t>(a->length) - static_cast<int64_t>(b->length));
}

int sipp_parm_check_char_set(const sipp_parm* v, int cls, void*)
{
    for (uint64_t i = 0; i < v->length; ++i)
        if (!sip_char_in_class(cls, static_cast<unsigned char>(v->text[i])))
            return SIP_RC_SYNTAX;
    return SIP_RC_OK;
}

int sipp_ascii_to_int32(const char** cursor, uint64_t available, uint64_t* out, void*)
{
    const char* p = *cursor;
    uint64_t value = 0;
    uint64_t i = 0;
    while (i < available && p[i] >= '0' && p[i] <= '9')
    {
        const uint64_t d = static_cast<uint64_t>(p[i] - '0');
        if (value > (UINT64_MAX - d) / 10)
            return SIP_RC_SYNTAX;
        value = value * 10 + d;
        ++i;
    }
    if (i == 0)
        return SIP_RC_SYNTAX;
    *out = value;
    *cursor = p + i;
    return SIP_RC_OK;
}

namespace
{
int smallDecimal(const char** cursor, uint64_t available, uint64_t limit, uint64_t* out)
{
    const char* p = *cursor;
    uint64_t value = 0;
    uint64_t i = 0;
    while (i < available && p[i] >= '0' && p[i] <= '9')
    {
        value = value * 10 + static_cast<uint64_t>(p[i] - '0');
        if (value > limit)
            return SIP_RC_SYNTAX;
        ++i;
    }
    *out = value;
    *cursor = p + i;
    return SIP_RC_OK;
}

int hexNumber(const char** cursor, uint64_t available, uint64_t* out)
{
    const char* p = *cursor;
    uint64_t value = 0;
    uint64_t i = 0;
    while (i < available)
    {
        const int h = hexValue(static_cast<unsigned char>(p[i]));
        if (h < 0)
            break;
        if (value >> 60 != 0)
            return SIP_RC_SYNTAX;
        value = (value << 4) | static_cast<uint64_t>(h);
        ++i;
    }
    *out = value;
    *cursor = p + i;
    return SIP_RC_OK;
}
} // namespace

int sipp_ascii_to_int16(const char** cursor, uint64_t available, uint16_t* out, void*)
{
    uint64_t v = 0;
    const int rc = smallDecimal(cursor, available, 65535, &v);
    if (rc == SIP_RC_OK)
        *out = static_cast<uint16_t>(v);
    return rc;
}

int sipp_ascii_to_int8(const char** cursor, uint64_t available, uint8_t* out, void*)
{
    uint64_t v = 0;
    const int rc = smallDecimal(cursor, available, 255, &v);
    if (rc == SIP_RC_OK)
        *out = static_cast<uint8_t>(v);
    return rc;
}

int sipp_hexascii_to_int32(const char** cursor, uint64_t available, uint64_t* out, void*)
{
    return hexNumber(cursor, available, out);
}

int sipp_hexascii_to_handle(const char** cursor, uint64_t available, uint64_t* out, void*)
{
    return hexNumber(cursor, available, out);
}

void sipp_reverse_string(char* text, uint64_t length, void*)
{
    for (uint64_t i = 0, j = length; i + 1 < j; ++i, --j)
    {
        const char c = text[i];
        text[i] = text[j - 1];
        text[j - 1] = c;
    }
}

namespace
{
uint64_t toText(uint64_t value, unsigned base, char* out, void* ctx)
{
    static const char digits[] = "0123456789abcdef";
    uint64_t n = 0;
    do
    {
        out[n++] = digits[value % base];
        value /= base;
    } while (value != 0);
    sipp_reverse_string(out, n, ctx);
    return n;
}
} // namespace

uint64_t sipp_int32_to_ascii(uint64_t value, char* out, void* ctx)
{
    return toText(value, 10, out, ctx);
}
uint64_t sipp_int16_to_ascii(uint16_t value, char* out, void* ctx)
{
    return toText(value, 10, out, ctx);
}
uint64_t sipp_int8_to_ascii(uint8_t value, char* out, void* ctx)
{
    return toText(value, 10, out, ctx);
}
uint64_t sipp_int8_to_2char_ascii(uint8_t value, char* out, void* ctx)
{
    if (value < 10)
    {
        out[0] = '0';
        out[1] = static_cast<char>('0' + value);
        return 2;
    }
    return toText(value, 10, out, ctx);
}
uint64_t sipp_int32_to_hexascii(uint64_t value, char* out, void* ctx)
{
    return toText(value, 16, out, ctx);
}
uint64_t sipp_handle_to_hexascii(uint64_t value, char* out, void* ctx)
{
    return toText(value, 16, out, ctx);
}

int sipp_uri_copy_value_in(sipp_parm* v, const char* text, uint64_t length, void* ctx)
{
    static const char hex[] = "0123456789abcdef";
    uint64_t escaped = 0;
    for (uint64_t i = 0; i < length; ++i)
        escaped += sip_char_in_class(4, static_cast<unsigned char>(text[i])) ? 1 : 3;
    if (v->capacity < escaped)
    {
        sipp_parm_clear(v, ctx);
        if (sipp_parm_alloc_mem(v, escaped, ctx) != SIP_RC_OK)
            return SIP_RC_NO_MEMORY;
    }
    char* out = owned(v);
    uint64_t n = 0;
    for (uint64_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (sip_char_in_class(4, c))
        {
            out[n++] = static_cast<char>(c);
        }
        else
        {
            out[n++] = '%';
            out[n++] = hex[c >> 4];
            out[n++] = hex[c & 0xf];
        }
    }
    v->length = n;
    v->token = 0;
    return SIP_RC_OK;
}

uint64_t sipp_string_ascii_to_text(char* dst, const char* text, uint64_t length, void*)
{
    uint64_t n = 0;
    uint64_t i = 0;
    while (i < length)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A percent sign takes its two hexadecimal digits only when both
        // lie inside the text; otherwise it is an ordinary character.
        if (c == '%' && i + 2 < length)
        {
            const int hi = hexValue(static_cast<unsigned char>(text[i + 1]));
            const int lo = hexValue(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0 && ((hi << 4) | lo) < 0x80)
            {
                dst[n++] = static_cast<char>((hi << 4) | lo);
                i += 3;
                continue;
            }
        }
        dst[n++] = static_cast<char>(c);
        ++i;
    }
    return n;
}

uint64_t sipp_uri_copy_value_out(const sipp_parm* v, char* dst, uint64_t size, void* ctx)
{
    if (size >= v->length)
        return sipp_string_ascii_to_text(dst, v->text, v->length, ctx);
    char* tmp = static_cast<char*>(spiBlockAlloc(v->length));
    if (tmp == nullptr)
        return 0;
    const uint64_t n = sipp_string_ascii_to_text(tmp, v->text, v->length, ctx);
    uint64_t written = 0;
    if (n <= size)
    {
        std::memcpy(dst, tmp, n);
        written = n;
    }
    spiBlockFree(tmp);
    return written;
}

int sipp_uri_decode(const sipp_parm* src, sipp_parm* dst, void* ctx)
{
    const sipp_parm s = *src;
    sipp_parm_clear(dst, ctx);
    if (s.length == 0)
        return SIP_RC_OK;
    if (sipp_parm_alloc_mem(dst, s.length, ctx) != SIP_RC_OK)
        return SIP_RC_NO_MEMORY;
    dst->length = sipp_string_ascii_to_text(owned(dst), s.text, s.length, ctx);
    return SIP_RC_OK;
}

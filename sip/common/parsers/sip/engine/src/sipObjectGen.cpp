// Table-driven text generation: the length pass estimates an upper bound of
// the text of every element (and records in the presence word which
// elements of a presence-driven table will be written), the text pass
// writes the elements and makes the generated fields refer to their place
// in the output. The estimates are upper bounds of what the text pass
// writes, so a buffer sized by the length pass never overflows.
#include "nbase.h"
#include "spiPool.h"
#include "sipObjectText.h"
#include "sipToken.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace
{
// Longest texts of the numeric kinds: 2^64-1 has 20 decimal digits, 65535
// five, 255 three; a handle is 16 hexadecimal digits.
constexpr uint64_t LEN_NUM64 = 20;
constexpr uint64_t LEN_NUM16 = 5;
constexpr uint64_t LEN_NUM8 = 3;
constexpr uint64_t LEN_HANDLE = 16;
// "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 1123 date as SIP uses it).
constexpr uint64_t LEN_DATE = 29;
// "255.255.255.255:65535" plus one; "[" IPv6 text "]:65535" at most 48.
constexpr uint64_t LEN_IPV4 = 22;
constexpr uint64_t LEN_IPV6 = 48;
// Room for ":" and a five-digit port after a host name.
constexpr uint64_t LEN_PORT = 6;

unsigned char* base(void* obj)
{
    return static_cast<unsigned char*>(obj);
}

// Valid only for kinds whose c member is a field descriptor. For compounds and nested tables c
// points to a table, so the result must not be dereferenced there.
const sipp_field_desc* fieldOf(const sipp_syntax* e)
{
    return static_cast<const sipp_field_desc*>(e->c);
}

// T has to match the element's kind, since the cast is unchecked: a wrong pairing in a table would
// read or write neighbouring fields.
template <typename T>
T* at(void* obj, const sipp_field_desc* f)
{
    return reinterpret_cast<T*>(base(obj) + f->offset);
}

// A separator of 0 means that the element has none.
uint64_t sepLen(const sipp_syntax* e)
{
    return e->sep != 0 ? 1 : 0;
}

// A value holds its default when it spells the default token.
bool valueAtDefault(const sipp_parm& v, const sipp_field_desc* f)
{
    if (v.length == 0)
        return true;
    // Values at their default are left out of the text. A dflt of 0 or SIPP_TOKEN_NONE means that
    // the field has no default, so any non-empty value is written.
    return f->dflt != SIPP_TOKEN_NONE && f->dflt != 0 && v.token == f->dflt;
}

// Upper case wins if both flags are set. The result may be null for a token without a spelling;
// spellingLen and sGenOut::str both treat that as empty.
const char* spelling(uint64_t token, uint8_t flags, void* ctx)
{
    if (flags & SIPP_EF_UPPER)
        return sip_token_uc_encoding(0, token, ctx);
    if (flags & SIPP_EF_LOWER)
        return sip_token_lc_encoding(0, token, ctx);
    return sip_token_encoding(0, token, ctx);
}

uint64_t spellingLen(uint64_t token, uint8_t flags, void* ctx)
{
    const char* s = spelling(token, flags, ctx);
    return s != nullptr ? std::strlen(s) : 0;
}

// A host counts as set by a binary address or by a name; a port alone is not enough and produces
// no text.
bool genHostSet(const sipp_host& h)
{
    return h.addrLen != 0 || h.text.length != 0;
}

uint64_t hostEstimate(const sipp_host& h)
{
    if (!genHostSet(h))
        return 0;
    // The type counts only together with the matching address length; otherwise the textual name
    // is used, as in writeHost. For "example.com" the estimate is 11 + 6 = 17, whether or not
    // there is a port.
    if (h.type == SIPP_HOST_IPV4 && h.addrLen == 4)
        return LEN_IPV4;
    if (h.type == SIPP_HOST_IPV6 && h.addrLen == 16)
        return LEN_IPV6;
    return h.text.length + LEN_PORT;
}

// Declared ahead because writeElement and tableText call each other for nested tables.
uint64_t tableText(void* obj, const sipp_stable* table, char* dst, void* ctx);

// Estimate of the element's own text, without its separator.
uint64_t estimate(void* obj, const sipp_syntax* e, void* ctx)
{
    const sipp_field_desc* f = fieldOf(e);
    switch (e->kind)
    {
    case SIPP_EL_COMPOUND:
        // The nested object lies inside obj at offset b and has a header of its own, so this call
        // also refreshes the nested object's presence word.
        return e->c != nullptr
            ? sipp_obj_calc_length_proc(base(obj) + e->b, static_cast<const sipp_stable*>(e->c), ctx)
            : 0;
    case SIPP_EL_TOKEN:
    case SIPP_EL_QUOTED:
    case SIPP_EL_COMMENT:
    {
        if (f == nullptr)
            return 0;
        const auto& v = *at<sipp_parm>(obj, f);
        if (e->kind == SIPP_EL_TOKEN && valueAtDefault(v, f))
            return 0;
        // With a case flag the text pass writes the token's spelling, not the stored text, so the
        // length must come from the spelling too. The two can differ in length.
        if (e->kind == SIPP_EL_TOKEN && v.token != 0 && (e->flags & (SIPP_EF_UPPER | SIPP_EF_LOWER)))
            return spellingLen(v.token, e->flags, ctx);
        return v.length;
    }
    case SIPP_EL_HEX:
    case SIPP_EL_DECIMAL:
        // The decimal bound also covers hexadecimal output, which needs at most 16 digits for 64
        // bits.
        return (f != nullptr && *at<uint64_t>(obj, f) != f->dflt) ? LEN_NUM64 : 0;
    case SIPP_EL_HANDLE:
        return (f != nullptr && *at<uint64_t>(obj, f) != f->dflt) ? LEN_HANDLE : 0;
    case SIPP_EL_NUM16:
        return (f != nullptr && *at<uint16_t>(obj, f) != f->dflt) ? LEN_NUM16 : 0;
    case SIPP_EL_NUM8:
        return (f != nullptr && *at<uint8_t>(obj, f) != f->dflt) ? LEN_NUM8 : 0;
    case SIPP_EL_HOST:
        return f != nullptr ? hostEstimate(*at<sipp_host>(obj, f)) : 0;
    case SIPP_EL_SPECIAL:
        // With SIPP_EF_STORE the fixed text is an optional one: it is written only if the field
        // holds exactly this token.
        if ((e->flags & SIPP_EF_STORE) && f != nullptr && at<sipp_parm>(obj, f)->token != e->b)
            return 0;
        return spellingLen(e->b, e->flags, ctx);
    case SIPP_EL_CHAR:
        // With a flag field the character stands for the flag.
        return (f == nullptr || *at<uint32_t>(obj, f) != f->dflt) ? 1 : 0;
    case SIPP_EL_COMPLEX:
        if (e->c == nullptr)
            return 0;
        // a selects the meaning of c. With 0 it is another table over the same object, so obj is
        // passed on without an offset and both tables share one presence word.
        if (e->a == 0)
            return sipp_obj_calc_length_proc(obj, static_cast<const sipp_stable*>(e->c), ctx);
        if (e->a == 1)
            return sipp_list_calc_length(obj, static_cast<const sipp_ltable*>(e->c), ctx);
        return 0;  // a flag with optional value lives in parameter tables only
    case SIPP_EL_DATE:
        // Month 0 marks an absent date, which is also what sippDate leaves behind after a failed
        // parse.
        return (f != nullptr && at<sipp_date>(obj, f)->month != 0) ? LEN_DATE : 0;
    case SIPP_EL_COUNTED:
        // The field at the offset is the 32-bit count, and it only decides whether there is text;
        // the number that writeElement prints lies 8 bytes further on.
        return (f != nullptr && *at<uint32_t>(obj, f) != 0) ? LEN_NUM64 : 0;
    default:
        return 0;
    }
}

// Output cursor of the text pass.
struct sGenOut
{
    // Start of the output, with n bytes written so far. There is no capacity here: the room has to
    // be secured beforehand with the length pass.
    char* p;
    uint64_t n = 0;

    char* here() { return p + n; }
    void put(const char* t, uint64_t len)
    {
        if (t == nullptr || len == 0)
            return;
        // The source must not overlap the output position, as memcpy requires.
        std::memcpy(p + n, t, len);
        n += len;
    }
    void str(const char* s)
    {
        if (s != nullptr)
            put(s, std::strlen(s));
    }
    void ch(char c) { put(&c, 1); }
    void number(const char* fmt, unsigned long long v)
    {
        // The longest number has 20 digits, so 24 bytes hold it with its terminator.
        char b[24];
        const int len = std::snprintf(b, sizeof(b), fmt, v);
        put(b, len > 0 ? static_cast<uint64_t>(len) : 0);
    }
};

// Makes a value refer to len bytes at text, freeing a buffer it owned.
void referTo(sipp_parm* v, const char* text, uint64_t len, void* ctx)
{
    // Saved across the clear so that the value keeps its token while its text moves to the output.
    // Because the clear may free the old text, the bytes must have been copied before this
    // function is called.
    const uint64_t token = v->token;
    sipp_parm_clear(v, ctx);
    v->text = text;
    v->length = len;
    v->token = token;
}

// The object header now describes len bytes at text; an owned text is freed.
void headerTo(sipp_object* h, const char* text, uint64_t len, void*)
{
    // A non-zero capacity marks text owned by the header. The comparison with the new text
    // prevents freeing the very place that the header is about to refer to.
    if (h->capacity != 0 && h->text != nullptr && h->text != text)
        spiBlockFree(const_cast<char*>(h->text));
    h->text = text;
    h->length = len;
    // Capacity 0 marks the text as borrowed: the output buffer has to live as long as the object
    // refers to it.
    h->capacity = 0;
}

void writeValue(sGenOut& o, sipp_parm* v, const sipp_syntax* e, void* ctx)
{
    char* start = o.here();
    if (e->kind == SIPP_EL_TOKEN && v->token != 0 && (e->flags & (SIPP_EF_UPPER | SIPP_EF_LOWER)))
        o.str(spelling(v->token, e->flags, ctx));
    else
        o.put(v->text, v->length);
    // Comes after the copy, since it can release the buffer that the bytes were taken from.
    referTo(v, start, static_cast<uint64_t>(o.here() - start), ctx);
}

void writeHost(sGenOut& o, sipp_host* h, void* ctx)
{
    char* start = o.here();
    char addr[INET6_ADDRSTRLEN];
    // If inet_ntop fails, the condition is false and the code falls through to the textual name.
    if (h->type == SIPP_HOST_IPV4 && h->addrLen == 4 && inet_ntop(AF_INET, h->addr, addr, sizeof(addr)))
        o.str(addr);
    else if (h->type == SIPP_HOST_IPV6 && h->addrLen == 16 && inet_ntop(AF_INET6, h->addr, addr, sizeof(addr)))
    {
        // The brackets keep the colons of an IPv6 address apart from the one in front of the port.
        o.ch('[');
        o.str(addr);
        o.ch(']');
    }
    else
        o.put(h->text.text, h->text.length);
    // The text field covers the host without the port, while the header set at the end covers
    // both. For "[::1]:5060" the text is the first 5 bytes, brackets included, and the header
    // describes all 10.
    referTo(&h->text, start, static_cast<uint64_t>(o.here() - start), ctx);
    if (h->port != 0)
    {
        o.ch(':');
        o.number("%llu", h->port);
    }
    headerTo(&h->hdr, start, static_cast<uint64_t>(o.here() - start), ctx);
}

void writeDate(sGenOut& o, const sipp_date& d, void* ctx)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Guards the index into months; an unset date has month 0 and writes nothing.
    if (d.month < 1 || d.month > 12)
        return;
    const int wd = sipp_calculate_weekday(&d, ctx);
    char b[40];
    // The remainders keep each number within its field width, so the text has exactly the 29
    // characters of LEN_DATE even for out-of-range values.
    const int len = std::snprintf(b, sizeof(b), "%s, %02u %s %04u %02u:%02u:%02u GMT",
                                  days[(wd >= 0 && wd < 7) ? wd : 0], d.day % 100u, months[d.month - 1],
                                  (static_cast<unsigned>(d.yearHigh) << 8 | d.yearLow) % 10000u,
                                  d.hour % 100u, d.minute % 100u, d.second % 100u);
    o.put(b, len > 0 ? static_cast<uint64_t>(len) : 0);
}

// Writes the element's own text (no separator).
void writeElement(sGenOut& o, void* obj, const sipp_syntax* e, void* ctx)
{
    const sipp_field_desc* f = fieldOf(e);
    switch (e->kind)
    {
    case SIPP_EL_COMPOUND:
        // The nested call also points the nested object's header at its part of the output.
        if (e->c != nullptr)
            o.n += sipp_obj_move_text_proc(base(obj) + e->b, static_cast<const sipp_stable*>(e->c), o.here(), ctx);
        return;
    case SIPP_EL_TOKEN:
    case SIPP_EL_QUOTED:
    case SIPP_EL_COMMENT:
        // The same default test as in estimate, so that both passes agree on which values are left
        // out. Quoted strings and comments have no default to compare with.
        if (f != nullptr && !(e->kind == SIPP_EL_TOKEN && valueAtDefault(*at<sipp_parm>(obj, f), f)))
            writeValue(o, at<sipp_parm>(obj, f), e, ctx);
        return;
    case SIPP_EL_HEX:
    case SIPP_EL_DECIMAL:
    case SIPP_EL_HANDLE:
        if (f != nullptr && *at<uint64_t>(obj, f) != f->dflt)
            o.number(e->kind == SIPP_EL_DECIMAL ? "%llu" : "%llx", *at<uint64_t>(obj, f));
        return;
    case SIPP_EL_NUM16:
        if (f != nullptr && *at<uint16_t>(obj, f) != f->dflt)
            o.number("%llu", *at<uint16_t>(obj, f));
        return;
    case SIPP_EL_NUM8:
        if (f != nullptr && *at<uint8_t>(obj, f) != f->dflt)
            o.number("%llu", *at<uint8_t>(obj, f));
        return;
    case SIPP_EL_HOST:
        if (f != nullptr && genHostSet(*at<sipp_host>(obj, f)))
            writeHost(o, at<sipp_host>(obj, f), ctx);
        return;
    case SIPP_EL_SPECIAL:
    {
        // Reuses the estimate as the condition, so the token check for stored values exists in one
        // place only.
        if (estimate(obj, e, ctx) == 0)
            return;
        char* start = o.here();
        o.str(spelling(e->b, e->flags, ctx));
        // The stored value now refers to the spelling just written instead of the text it was
        // parsed from.
        if ((e->flags & SIPP_EF_STORE) && f != nullptr)
            referTo(at<sipp_parm>(obj, f), start, static_cast<uint64_t>(o.here() - start), ctx);
        return;
    }
    case SIPP_EL_CHAR:
        if (f == nullptr || *at<uint32_t>(obj, f) != f->dflt)
            o.ch(static_cast<char>(e->a));
        return;
    case SIPP_EL_COMPLEX:
        if (e->c == nullptr)
            return;
        // Calls tableText and not sipp_obj_move_text_proc, because the latter would narrow the
        // object's header to this part of its text. tableText does not check for missing elements
        // itself, hence the test here.
        if (e->a == 0 && static_cast<const sipp_stable*>(e->c)->elements != nullptr)
            o.n += tableText(obj, static_cast<const sipp_stable*>(e->c), o.here(), ctx);
        else if (e->a == 1)
            o.n += sipp_list_move_text(obj, static_cast<const sipp_ltable*>(e->c), o.here(), ctx);
        return;
    case SIPP_EL_DATE:
        if (f != nullptr)
            writeDate(o, *at<sipp_date>(obj, f), ctx);
        return;
    case SIPP_EL_COUNTED:
        if (f != nullptr && *at<uint32_t>(obj, f) != 0)
            o.number("%llu", *reinterpret_cast<uint64_t*>(base(obj) + f->offset + 8));
        return;
    default:
        return;
    }
}

// The separator is written only in front of text that is actually there.
uint64_t writeWithSep(void* obj, const sipp_syntax* e, char* dst, void* ctx)
{
    // The element is written one byte further on, leaving a gap that is filled only once there is
    // text. With separator ";" and 5 bytes of text the result is 6. For an empty element 0 is
    // returned, so the caller does not advance and the gap is overwritten.
    const uint64_t s = sepLen(e);
    sGenOut o{dst + s};
    writeElement(o, obj, e, ctx);
    if (o.n == 0)
        return 0;
    if (s != 0)
        dst[0] = e->sep;
    return o.n + s;
}

// An entry without a token is treated as a catch-all too, since there is no name to write for it.
bool isCatchAll(const sipp_lentry& en)
{
    return en.element.kind == SIPP_EL_CATCH_ALL || en.token == SIPP_TOKEN_NONE;
}

// A flag with optional value (rport): a state byte (1 absent, 2 the name
// alone, 3 name and value) with the 16-bit value two bytes after it.
constexpr uint8_t OPT_ALONE = 2;
constexpr uint8_t OPT_VALUE = 3;
} // namespace

// A result of 0 means that the element is not tracked, and the text pass then decides by its
// estimate.
uint16_t sipp_presence_bit(const sipp_stable* table, uint32_t index)
{
    if (table == nullptr || !(table->generation & SIPP_GEN_PRESENCE))
        return 0;
    // The base shifts the bits of a table, so that tables sharing one object can use different
    // parts of its 16-bit presence word. Base 4 and index 3 give bit 7, the mask 0x80; positions
    // from 16 on do not fit and are not tracked.
    const uint32_t bit = index + (table->generation & SIPP_GEN_BASE_MASK);
    return bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
}

uint64_t sipp_element_calc_length(void* obj, const sipp_syntax* element, void* ctx)
{
    if (obj == nullptr || element == nullptr)
        return 0;
    const uint64_t n = estimate(obj, element, ctx);
    // An empty element costs no separator either, as in writeWithSep.
    return n != 0 ? n + sepLen(element) : 0;
}

// For presence-driven tables this must run before sipp_obj_move_text_proc and again after fields
// change, because the text pass trusts the bits recorded here.
uint64_t sipp_obj_calc_length_proc(void* obj, const sipp_stable* table, void* ctx)
{
    if (obj == nullptr || table == nullptr || table->elements == nullptr)
        return 0;
    auto* h = static_cast<sipp_object*>(obj);
    uint64_t sum = 0;
    bool mandatoryMissing = false;
    for (uint32_t i = 0; i < table->count; ++i)
    {
        const sipp_syntax* e = &table->elements[i];
        const uint64_t n = sipp_element_calc_length(obj, e, ctx);
        const uint16_t bit = sipp_presence_bit(table, i);
        // The bit is also cleared for an empty element, so that nothing remains from an earlier
        // pass.
        if (bit != 0)
            h->presence = static_cast<uint16_t>(n != 0 ? (h->presence | bit) : (h->presence & ~bit));
        // The loop goes on after a missing mandatory element, so the presence bits of the elements
        // behind it are still updated.
        if (n == 0 && (e->flags & SIPP_EF_MANDATORY))
            mandatoryMissing = true;
        sum += n;
        // In a choice table the first element with text is the one written. Bits of later elements
        // are left as they were, which does no harm because tableText also stops at the first.
        if (table->choice && n != 0)
            break;
    }
    return mandatoryMissing ? 0 : sum;
}

namespace
{
// Writes a table's elements; the object header is left to the caller, since
// a nested table of the same object covers only part of its text.
uint64_t tableText(void* obj, const sipp_stable* table, char* dst, void* ctx)
{
    auto* h = static_cast<sipp_object*>(obj);
    // Which elements are written is settled before anything is written: a
    // mandatory element left out makes the whole table write nothing.
    uint32_t last = table->count;
    for (uint32_t i = 0; i < table->count; ++i)
    {
        const sipp_syntax* e = &table->elements[i];
        const uint16_t bit = sipp_presence_bit(table, i);
        // A tracked element follows its presence bit alone; the estimate is consulted only for
        // untracked ones.
        const bool written = bit != 0 ? (h->presence & bit) != 0 : estimate(obj, e, ctx) != 0;
        if (!written && (e->flags & SIPP_EF_MANDATORY))
            return 0;
        if (written && table->choice)
        {
            // Ends the writing loop right after the chosen element. The ones before it were found
            // empty and are skipped there by the same test.
            last = i + 1;
            break;
        }
    }
    uint64_t n = 0;
    for (uint32_t i = 0; i < last; ++i)
    {
        const sipp_syntax* e = &table->elements[i];
        const uint16_t bit = sipp_presence_bit(table, i);
        if (bit != 0 ? (h->presence & bit) == 0 : estimate(obj, e, ctx) == 0)
            continue;
        // n advances by what was really written, so an element that turns out shorter than its
        // estimate leaves no hole.
        n += writeWithSep(obj, e, dst + n, ctx);
    }
    return n;
}
} // namespace

uint64_t sipp_obj_move_text_proc(void* obj, const sipp_stable* table, char* dst, void* ctx)
{
    if (obj == nullptr || table == nullptr || table->elements == nullptr || dst == nullptr)
        return 0;
    const uint64_t n = tableText(obj, table, dst, ctx);
    // With no text the header keeps referring to its earlier text.
    if (n != 0)
        headerTo(static_cast<sipp_object*>(obj), dst, n, ctx);
    return n;
}

// Writes a single element with its separator. It looks at neither presence bits nor the mandatory
// flag and leaves the object's header alone.
uint64_t sipp_element_move_text(void* obj, const sipp_syntax* element, char* dst, void* ctx)
{
    if (obj == nullptr || element == nullptr || dst == nullptr)
        return 0;
    return writeWithSep(obj, element, dst, ctx);
}

// Upper bound for a parameter list. One separator is counted for each parameter, although the
// first one is written without it.
uint64_t sipp_list_calc_length(void* obj, const sipp_ltable* table, void* ctx)
{
    if (obj == nullptr || table == nullptr || table->entries == nullptr)
        return 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < table->count; ++i)
    {
        const sipp_lentry& en = table->entries[i];
        const sipp_syntax* e = &en.element;
        const sipp_field_desc* f = fieldOf(e);
        if (isCatchAll(en))
        {
            if (f == nullptr)
                continue;
            const sipp_link* l = at<sipp_link>(obj, f);
            for (const sipp_hdr* x = sipp_header_first(l); x != nullptr; x = sipp_header_next(l, x))
                sum += x->name.length + x->value.length + 2;
            continue;
        }
        // Parameter names are measured in lower case because sipp_list_move_text writes them so.
        const uint64_t name = spellingLen(en.token, SIPP_EF_LOWER, ctx);
        if (e->kind == SIPP_EL_CHAR)
        {
            if (f != nullptr && *at<uint32_t>(obj, f) != f->dflt)
                sum += name + 1;
        }
        else if (e->kind == SIPP_EL_COMPLEX && e->a == 2)
        {
            if (f == nullptr)
                continue;
            const uint8_t state = *at<uint8_t>(obj, f);
            if (state == OPT_ALONE)
                sum += name + 1;
            else if (state == OPT_VALUE)
                sum += name + 1 + 1 + LEN_NUM16;
        }
        else
        {
            const uint64_t v = estimate(obj, e, ctx);
            if (v != 0)
                sum += v + name + 2;
        }
    }
    return sum;
}

uint64_t sipp_list_move_text(void* obj, const sipp_ltable* table, char* dst, void* ctx)
{
    if (obj == nullptr || table == nullptr || table->entries == nullptr || dst == nullptr)
        return 0;
    sGenOut o{dst};
    bool first = true;
    // Called immediately before each parameter that is written, so a skipped one leaves no stray
    // separator.
    auto next = [&] {
        if (!first && table->sep != 0)
            o.ch(table->sep);
        first = false;
    };
    const sipp_lentry* catchAll = nullptr;
    for (uint32_t i = 0; i < table->count; ++i)
    {
        const sipp_lentry& en = table->entries[i];
        const sipp_syntax* e = &en.element;
        const sipp_field_desc* f = fieldOf(e);
        if (isCatchAll(en))
        {
            catchAll = &en;  // extension parameters come after every named one
            continue;
        }
        const char* name = spelling(en.token, SIPP_EF_LOWER, ctx);
        if (e->kind == SIPP_EL_CHAR)
        {
            if (f != nullptr && *at<uint32_t>(obj, f) != f->dflt)
            {
                next();
                o.str(name);
            }
        }
        else if (e->kind == SIPP_EL_COMPLEX && e->a == 2)
        {
            if (f == nullptr)
                continue;
            const uint8_t state = *at<uint8_t>(obj, f);
            // Any state other than these two, including 1 for absent, writes nothing.
            if (state != OPT_ALONE && state != OPT_VALUE)
                continue;
            next();
            o.str(name);
            if (state == OPT_VALUE)
            {
                o.ch('=');
                // The value is a 16-bit number two bytes after the state byte that f describes.
                o.number("%llu", *reinterpret_cast<uint16_t*>(base(obj) + f->offset + 2));
            }
        }
        else if (estimate(obj, e, ctx) != 0)
        {
            // Name and "=" go first; the value's separator is the "=".
            const uint64_t mark = o.n;
            // Needed for undoing a parameter: next() has cleared first by the time the value
            // proves empty, and without restoring it the next parameter would start with a
            // separator.
            const bool wasFirst = first;
            next();
            o.str(name);
            o.ch('=');
            // A cursor of its own, starting behind the "=", so that v.n tells whether the value
            // produced text. A date with month 13 shows the difference: estimate returns 29, but
            // writeDate writes nothing.
            sGenOut v{o.here()};
            writeElement(v, obj, e, ctx);
            if (v.n == 0)
            {
                o.n = mark;  // the value turned out empty: no parameter
                first = wasFirst;
            }
            else
                o.n += v.n;
        }
    }
    if (catchAll != nullptr && fieldOf(&catchAll->element) != nullptr)
    {
        auto* l = at<sipp_link>(obj, fieldOf(&catchAll->element));
        for (sipp_hdr* x = sipp_header_first(l); x != nullptr; x = sipp_header_next(l, x))
        {
            next();
            // The positions are taken before copying, so that the stored name and value can be
            // pointed at their copies in the output.
            char* nameAt = o.here();
            o.put(x->name.text, x->name.length);
            // The length is passed by value, so it survives the clearing of x->name inside
            // referTo.
            referTo(&x->name, nameAt, x->name.length, ctx);
            // An extension without a value is written as its name alone, with no "=".
            if (x->value.length != 0)
            {
                o.ch('=');
                char* valueAt = o.here();
                o.put(x->value.text, x->value.length);
                referTo(&x->value, valueAt, x->value.length, ctx);
            }
        }
    }
    // The object's header is not touched here, since the list may be only part of the object's
    // text.
    return o.n;
}

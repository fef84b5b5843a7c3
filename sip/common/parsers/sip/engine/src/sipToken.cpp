// Token sets, character classes and recognition of runs of text.
//
// A run is recognised when it equals a set member's full word (ignoring
// ASCII case unless the set is case-sensitive) or, being one character
// long, a member's compact form. Each set keeps its words in buckets by
// length and first character, built once at load, so recognition is one
// bucket look-up and a comparison of eight, four or two characters at a
// time with the few words of the bucket.
#include "sipToken.h"

#include "sipTokenData.h"

#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace
{
struct sRange
{
    uint16_t first, last;
};

struct sSetDef
{
    std::vector<sRange> members;
    int cls;
    bool caseSensitive;
};

// Members of every token set, by set number.
const sSetDef& setDef(int set)
{
    static const sSetDef defs[SIP_SET_COUNT] = {
        {{{1, 14}}, 0, false},
        {{{15, 16}}, 0, false},
        {{{17, 18}}, 0, false},
        {{{19, 28}}, 0, false},
        {{{29, 30}}, 0, false},
        {{{31, 32}}, 0, false},
        {{{33, 34}}, 0, false},
        {{{19, 19}, {22, 25}, {35, 36}}, 0, false},
        {{{37, 37}}, 0, false},
        {{{38, 38}}, 0, false},
        {{{39, 39}}, 0, false},
        {{{40, 40}}, 0, false},
        {{{41, 44}}, 0, false},
        {{{45, 45}}, 0, false},
        {{{46, 47}}, 0, false},
        {{{4, 4}, {48, 140}}, 0, false},
        {{{141, 142}}, 0, false},
        {{{143, 146}}, 0, false},
        {{{147, 147}}, 18, true},
        {{{148, 150}}, 0, false},
        {{{151, 154}}, 0, false},
        {{{155, 157}}, 0, false},
        {{{158, 171}}, 0, true},
        {{{172, 172}}, 0, false},
        {{{173, 184}}, 0, true},
        {{}, 0, false},
        {{{106, 106}, {185, 197}}, 0, false},
        {{{42, 42}, {198, 202}}, 0, false},
        {{{203, 205}}, 0, false},
        {{{206, 206}}, 0, false},
        {{{207, 208}}, 0, false},
        {{{157, 157}, {209, 209}}, 0, false},
        {{{210, 210}}, 0, false},
        {{{141, 142}, {211, 211}}, 0, false},
        {{{212, 212}}, 0, false},
        {{{103, 103}, {213, 213}}, 4, false},
        {{{202, 202}, {213, 218}}, 17, false},
        {{{4, 4}, {9, 9}, {108, 108}}, 0, false},
        {{{219, 224}}, 0, false},
        {{{225, 227}}, 0, false},
        {{{228, 230}}, 17, false},
        {{{231, 234}}, 0, false},
        {{{235, 236}}, 0, false},
        {{{205, 205}, {237, 239}}, 0, false},
        {{{240, 241}}, 0, false},
        {{{242, 251}}, 0, false},
        {{{252, 253}}, 0, false},
        {{{254, 255}}, 0, false},
        {{{256, 258}}, 0, false},
        {{{13, 13}, {216, 216}, {218, 218}, {259, 269}}, 0, false},
        {{{270, 271}}, 0, false},
        {{{272, 278}}, 0, true},
        {{{252, 252}}, 0, false},
        {{{279, 295}}, 0, false},
        {{{31, 31}, {296, 299}}, 0, false},
        {{{300, 300}}, 0, false},
        {{{301, 302}}, 0, false},
    };
    return defs[set];
}

// Character classes as inclusive ranges of members.
struct sClassDef
{
    std::vector<sRange> ranges;
};

const sClassDef kClasses[SIP_CHAR_CLASS_COUNT] = {
    // 0 token characters
    {{{0x21, 0x21}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B}, {0x2D, 0x2E}, {0x30, 0x39},
      {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 1 decimal digits
    {{{0x30, 0x39}}},
    // 2 version characters
    {{{0x2E, 0x39}, {0x49, 0x49}, {0x50, 0x50}, {0x53, 0x53}, {0x69, 0x69}, {0x70, 0x70},
      {0x73, 0x73}}},
    // 3 delimiters that may follow a number
    {{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x20}, {0x22, 0x22}, {0x28, 0x29}, {0x2B, 0x2F},
      {0x3A, 0x40}, {0x5B, 0x5D}, {0x7B, 0x7B}, {0x7D, 0x7D}}},
    // 4 URI header characters
    {{{0x21, 0x21}, {0x24, 0x25}, {0x27, 0x2B}, {0x2D, 0x3A}, {0x3F, 0x3F}, {0x41, 0x5B},
      {0x5D, 0x5D}, {0x5F, 0x5F}, {0x61, 0x7A}, {0x7E, 0x7E}}},
    // 5 user characters
    {{{0x21, 0x39}, {0x3B, 0x3F}, {0x41, 0x7E}}},
    // 6 password characters
    {{{0x21, 0x21}, {0x24, 0x24}, {0x26, 0x2E}, {0x30, 0x39}, {0x3D, 0x3D}, {0x41, 0x5A},
      {0x5F, 0x5F}, {0x61, 0x7A}, {0x7E, 0x7E}}},
    // 7 tag characters
    {{{0x2D, 0x2E}, {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}}},
    // 8 IPv6 reference characters
    {{{0x2E, 0x2E}, {0x30, 0x3A}, {0x41, 0x46}, {0x5B, 0x5B}, {0x5D, 0x5D}, {0x61, 0x66}}},
    // 9 display-name words
    {{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x21}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B},
      {0x2D, 0x2E}, {0x30, 0x39}, {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 10 as 9 without 0x5F and 0x60
    {{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x21}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B},
      {0x2D, 0x2E}, {0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0x7E, 0x7E}}},
    // 11 version numbers
    {{{0x2E, 0x2E}, {0x30, 0x39}}},
    // 12 as 9 with the double quote
    {{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x22}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B},
      {0x2D, 0x2E}, {0x30, 0x39}, {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 13 URI text inside angle brackets
    {{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x3B}, {0x3D, 0x3D}, {0x3F, 0x7E}}},
    // 14 URI text outside angle brackets
    {{{0x09, 0x0A}, {0x0D, 0x0D}, {0x20, 0x3A}, {0x3D, 0x3D}, {0x3F, 0x7E}}},
    // 15 hexadecimal digits
    {{{0x30, 0x39}, {0x41, 0x46}, {0x61, 0x66}}},
    // 16 base64 characters
    {{{0x2B, 0x2B}, {0x2F, 0x39}, {0x3D, 0x3D}, {0x41, 0x5A}, {0x61, 0x7A}}},
    // 17 URI parameter characters
    {{{0x21, 0x21}, {0x24, 0x2B}, {0x2D, 0x3A}, {0x41, 0x5B}, {0x5D, 0x5D}, {0x5F, 0x5F},
      {0x61, 0x7A}, {0x7E, 0x7E}}},
    // 18 token characters without 0x2B
    {{{0x21, 0x21}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2A}, {0x2D, 0x2E}, {0x30, 0x39},
      {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 19 phone digits with visual separators
    {{{0x28, 0x29}, {0x2D, 0x2E}, {0x30, 0x39}}},
    // 20 local-number characters
    {{{0x2D, 0x39}, {0x41, 0x46}}},
    // 21 phone-context characters
    {{{0x2B, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}}},
    // 22 token characters (same members as 0)
    {{{0x21, 0x21}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B}, {0x2D, 0x2E}, {0x30, 0x39},
      {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 23 word characters
    {{{0x21, 0x22}, {0x25, 0x25}, {0x27, 0x2B}, {0x2D, 0x3A}, {0x3C, 0x3C}, {0x3E, 0x5D},
      {0x5F, 0x7B}, {0x7D, 0x7E}}},
    // 24 token characters and the double quote
    {{{0x21, 0x22}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B}, {0x2D, 0x2E}, {0x30, 0x39},
      {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 25 plus sign and digits
    {{{0x2B, 0x2B}, {0x30, 0x39}}},
    // 26 token characters without 0x2E
    {{{0x21, 0x21}, {0x25, 0x25}, {0x27, 0x27}, {0x2A, 0x2B}, {0x2D, 0x2D}, {0x30, 0x39},
      {0x41, 0x5A}, {0x5F, 0x7A}, {0x7E, 0x7E}}},
    // 27 letters and digits
    {{{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}}},
};

constexpr std::size_t kWordMax = 37;

inline unsigned char upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 0x20) : c;
}
inline unsigned char lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

// A set's words in an open-addressed table keyed by length and first
// character (its low five bits, the same for both cases of a letter): a
// word sits in the slot of its key or in one of the slots after it, and
// the words of one key are placed in set order, so a look-up walks the
// slots from its key's slot to the first empty one.
struct sSlot
{
    uint16_t token;  // 0 = empty
    uint8_t len;
    uint8_t pad;
};

struct sSetIndex
{
    std::vector<sSlot> slots;
    const sSlot* slot = nullptr;  // slots.data(), read without the vector
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint16_t compact[128] = {};   // one-character compact forms
    int cls = 0;
    bool cs = false;
};

// The key of a run (n >= 1): its length and its first character.
inline uint32_t bucketKey(const char* t, std::size_t n)
{
    return (static_cast<uint32_t>(n) << 5) + (static_cast<unsigned char>(t[0]) & 0x1Fu);
}

// The first slot of a key: the key mixed and cut to the table's size.
inline uint32_t homeSlot(uint32_t key, uint32_t shift)
{
    return (key * 0x9E3779B1u) >> shift;
}

// Equality of a run with a table word, eight characters at a time. Ignoring
// ASCII case (kFold true): the run holds only characters of its set's class,
// which never differ from one another in the case bit alone (0x20), so
// setting that bit on both sides folds the letters and changes nothing else;
// word is then the table word with the bit set. Otherwise word is the exact
// spelling. word is padded with zeros up to eight characters past its end.
template <bool kFold>
inline bool sameWord(const char* text, const char* word, std::size_t n)
{
    constexpr uint64_t kCase8 = kFold ? 0x2020202020202020ull : 0;
    constexpr uint32_t kCase4 = kFold ? 0x20202020u : 0;
    constexpr uint16_t kCase2 = kFold ? 0x2020u : 0;
    constexpr unsigned kCase1 = kFold ? 0x20u : 0;
    std::size_t i = 0;
    if (n >= 8)
    {
        uint64_t a = 0;
        uint64_t b = 0;
        for (; i + 8 <= n; i += 8)
        {
            std::memcpy(&a, text + i, 8);
            std::memcpy(&b, word + i, 8);
            if ((a | kCase8) != b)
                return false;
        }
        if (i == n)
            return true;
        // The last eight characters, overlapping the ones compared already.
        std::memcpy(&a, text + n - 8, 8);
        std::memcpy(&b, word + n - 8, 8);
        return (a | kCase8) == b;
    }
    // Shorter words: the first and the last four (or two) characters, which
    // overlap when the word is shorter than eight (or four).
    if (n >= 4)
    {
        uint32_t a = 0;
        uint32_t b = 0;
        uint32_t c = 0;
        uint32_t d = 0;
        std::memcpy(&a, text, 4);
        std::memcpy(&b, word, 4);
        std::memcpy(&c, text + n - 4, 4);
        std::memcpy(&d, word + n - 4, 4);
        return ((a | kCase4) == b) & ((c | kCase4) == d);
    }
    if (n >= 2)
    {
        uint16_t a = 0;
        uint16_t b = 0;
        uint16_t c = 0;
        uint16_t d = 0;
        std::memcpy(&a, text, 2);
        std::memcpy(&b, word, 2);
        std::memcpy(&c, text + n - 2, 2);
        std::memcpy(&d, word + n - 2, 2);
        return ((a | kCase2) == static_cast<uint16_t>(b)) & ((c | kCase2) == static_cast<uint16_t>(d));
    }
    return (static_cast<unsigned char>(text[0]) | kCase1) == static_cast<unsigned char>(word[0]);
}

struct sTables
{
    char uc[SIP_TOKEN_COUNT][kWordMax];
    char lc[SIP_TOKEN_COUNT][kWordMax];
    char shortForm[SIP_TOKEN_COUNT][2];
    char folded[SIP_TOKEN_COUNT][kWordMax + 8];  // every character with 0x20 set
    char exact[SIP_TOKEN_COUNT][kWordMax + 8];   // the spelling, zero padded
    uint8_t len[SIP_TOKEN_COUNT];
    bool classes[SIP_CHAR_CLASS_COUNT][256];  // characters 0x80 and above belong to none
    // The classes by nibbles, for the sixteen-byte scan: character c (below
    // 0x80) is a member when lo[c & 15] has bit c >> 4 set; hi[h] is that bit
    // (none for h of 8 and above).
    struct sNibbles
    {
        alignas(16) uint8_t lo[16];
        alignas(16) uint8_t hi[16];
    } nibbles[SIP_CHAR_CLASS_COUNT];
    sSetIndex sets[SIP_SET_COUNT];
    sTables()
    {
        std::memset(uc, 0, sizeof(uc));
        std::memset(lc, 0, sizeof(lc));
        std::memset(shortForm, 0, sizeof(shortForm));
        std::memset(folded, 0, sizeof(folded));
        std::memset(exact, 0, sizeof(exact));
        std::memset(classes, 0, sizeof(classes));
        for (uint64_t t = 0; t < SIP_TOKEN_COUNT; ++t)
        {
            const char* w = g_sipTokenDefs[t].canonical;
            const std::size_t n = std::strlen(w);
            len[t] = static_cast<uint8_t>(n);
            for (std::size_t i = 0; i < n && i + 1 < kWordMax; ++i)
            {
                uc[t][i] = static_cast<char>(upper(w[i]));
                lc[t][i] = static_cast<char>(lower(w[i]));
                folded[t][i] = static_cast<char>(static_cast<unsigned char>(w[i]) | 0x20u);
                exact[t][i] = w[i];
            }
            shortForm[t][0] = g_sipTokenDefs[t].compact;
        }
        for (int c = 0; c < SIP_CHAR_CLASS_COUNT; ++c)
            for (const auto& r : kClasses[c].ranges)
                for (unsigned ch = r.first; ch <= r.last; ++ch)
                    classes[c][ch] = true;
        std::memset(nibbles, 0, sizeof(nibbles));
        for (int c = 0; c < SIP_CHAR_CLASS_COUNT; ++c)
        {
            for (unsigned h = 0; h < 8; ++h)
                nibbles[c].hi[h] = static_cast<uint8_t>(1u << h);
            for (unsigned ch = 0; ch < 0x80; ++ch)
                if (classes[c][ch])
                    nibbles[c].lo[ch & 15u] = static_cast<uint8_t>(nibbles[c].lo[ch & 15u] | (1u << (ch >> 4)));
        }
        for (int s = 0; s < SIP_SET_COUNT; ++s)
        {
            const sSetDef& d = setDef(s);
            sSetIndex& ix = sets[s];
            ix.cls = d.cls;
            ix.cs = d.caseSensitive;
            std::size_t count = 0;
            for (const auto& r : d.members)
                count += r.last - r.first + 1u;
            std::size_t size = 8;
            uint32_t bits = 3;
            while (size < count * 4)
            {
                size <<= 1;
                ++bits;
            }
            ix.mask = static_cast<uint32_t>(size - 1);
            ix.shift = 32 - bits;
            ix.slots.assign(size, sSlot{0, 0, 0});
            for (const auto& r : d.members)
            {
                for (unsigned t = r.first; t <= r.last; ++t)
                {
                    if (len[t] != 0)
                    {
                        uint32_t at = homeSlot(bucketKey(g_sipTokenDefs[t].canonical, len[t]), ix.shift);
                        while (ix.slots[at].token != 0)
                            at = (at + 1) & ix.mask;
                        ix.slots[at] = sSlot{static_cast<uint16_t>(t), len[t], 0};
                    }
                    const char cf = g_sipTokenDefs[t].compact;
                    if (cf != 0)
                        ix.compact[ix.cs ? static_cast<unsigned char>(cf) : upper(cf)] =
                            static_cast<uint16_t>(t);
                }
            }
            ix.slot = ix.slots.data();
        }
    }
};

const sTables g_tables;

bool validToken(uint64_t token)
{
    return token < SIP_TOKEN_COUNT;
}
} // namespace

const char* sip_token_encoding(int, uint64_t token, void*)
{
    return validToken(token) ? g_sipTokenDefs[token].canonical : "";
}

const char* sip_token_uc_encoding(int, uint64_t token, void*)
{
    return validToken(token) ? g_tables.uc[token] : "";
}

const char* sip_token_lc_encoding(int, uint64_t token, void*)
{
    return validToken(token) ? g_tables.lc[token] : "";
}

const char* sip_token_short_encoding(int sel, uint64_t token, void* ctx)
{
    if (validToken(token) && g_tables.shortForm[token][0] != 0)
        return g_tables.shortForm[token];
    return sip_token_encoding(sel, token, ctx);
}

std::size_t sip_token_encoding_len(int, uint64_t token, void*)
{
    return validToken(token) ? g_tables.len[token] : 0;
}

std::size_t sip_token_short_encoding_len(int sel, uint64_t token, void* ctx)
{
    if (validToken(token) && g_tables.shortForm[token][0] != 0)
        return 1;
    return sip_token_encoding_len(sel, token, ctx);
}

bool sip_token_is_list(uint64_t token)
{
    return validToken(token) && g_sipTokenDefs[token].list;
}

bool sip_char_in_class(int cls, unsigned char c)
{
    return cls >= 0 && cls < SIP_CHAR_CLASS_COUNT && g_tables.classes[cls][c];
}

int sip_token_set_class(int set)
{
    return (set >= 0 && set < SIP_SET_COUNT) ? g_tables.sets[set].cls : 0;
}

bool sip_token_set_case_sensitive(int set)
{
    return set >= 0 && set < SIP_SET_COUNT && g_tables.sets[set].cs;
}

namespace
{
inline std::size_t classRunFrom(const bool* member, const unsigned char* t, std::size_t n, std::size_t len)
{
    while (n + 4 <= len && member[t[n]] && member[t[n + 1]] && member[t[n + 2]] && member[t[n + 3]])
        n += 4;
    while (n < len && member[t[n]])
        ++n;
    return n;
}

#if defined(__x86_64__)
// Sixteen characters per step: each is looked up by its two nibbles with a
// byte shuffle, and the first non-member found from the mask of failures.
[[gnu::target("ssse3")]] std::size_t classRunWide(int cls, const unsigned char* t, std::size_t len)
{
    const auto& k = g_tables.nibbles[cls];
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(k.lo));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(k.hi));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    std::size_t n = 0;
    while (n + 16 <= len)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + n));
        const __m128i a = _mm_shuffle_epi8(lo, _mm_and_si128(v, low4));
        const __m128i b = _mm_shuffle_epi8(hi, _mm_and_si128(_mm_srli_epi16(v, 4), low4));
        const __m128i out = _mm_cmpeq_epi8(_mm_and_si128(a, b), _mm_setzero_si128());
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(out));
        if (mask != 0)
            return n + static_cast<std::size_t>(__builtin_ctz(mask));
        n += 16;
    }
    return classRunFrom(g_tables.classes[cls], t, n, len);
}

bool wideScanUsable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
const bool g_wideScan = wideScanUsable();
#endif

// The length of the run of class characters at the start of the text. Most
// runs (header names, schemes, parameters, transports) end within sixteen
// characters: those are read one by one, longer ones sixteen at a time after
// the first sixteen.
inline std::size_t classRun(int cls, const char* text, std::size_t len)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const bool* member = g_tables.classes[cls];
    constexpr std::size_t kHead = 16;
    const std::size_t head = len < kHead ? len : kHead;
    for (std::size_t n = 0; n < head; ++n)
        if (!member[t[n]])
            return n;
    if (len == head)
        return len;
#if defined(__x86_64__)
    if (len - kHead >= 16 && g_wideScan)
        return kHead + classRunWide(cls, t + kHead, len - kHead);
#endif
    return classRunFrom(member, t, kHead, len);
}

inline uint64_t lookupIn(const sSetIndex& ix, const char* text, std::size_t len)
{
    if (len == 0 || len + 1 > kWordMax)
        return 0;
    const sSlot* slots = ix.slot;
    for (uint32_t at = homeSlot(bucketKey(text, len), ix.shift);; at = (at + 1) & ix.mask)
    {
        const sSlot e = slots[at];
        if (e.token == 0)
            break;
        if (e.len == len && (ix.cs ? sameWord<false>(text, g_tables.exact[e.token], len)
                                   : sameWord<true>(text, g_tables.folded[e.token], len)))
            return e.token;
    }
    if (len == 1)
    {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        if (c < 128)
            return ix.compact[ix.cs ? c : upper(c)];
    }
    return 0;
}

} // namespace

std::size_t sip_class_run(int cls, const char* text, std::size_t len)
{
    if (cls < 0 || cls >= SIP_CHAR_CLASS_COUNT)
        return 0;
    return classRun(cls, text, len);
}

uint64_t sip_token_lookup(int set, const char* text, std::size_t len)
{
    if (set < 0 || set >= SIP_SET_COUNT)
        return 0;
    return lookupIn(g_tables.sets[set], text, len);
}

uint64_t sip_token_scan(int set, const char* text, std::size_t len, std::size_t* run)
{
    *run = 0;
    if (set < 0 || set >= SIP_SET_COUNT)
        return 0;
    const sSetIndex& ix = g_tables.sets[set];
    const std::size_t n = classRun(ix.cls, text, len);
    *run = n;
    if (n == 0)
        return 0;
    return lookupIn(ix, text, n);
}

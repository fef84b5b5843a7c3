// The Lintra-TS character set: the decoding table, and the encoding tables
// built from it and from the rules for the characters the set lacks.
#include "lintraTS.h"

#include <cstring>

namespace lintraTS
{
namespace
{
// The full stop stands in for a character that has neither a code nor a substitute; decodeChar
// answers a code without a character with the same value.
constexpr uint8_t kDot = 0x2E;

// Index i holds the Unicode value of code 0x80 + i, so 0x0104 at index 0x1F belongs to code 0x9F.
// Entries 0 to 127 cover the upper half of the code range, and the 129th is a closing zero that
// codeOf and decodeChar don't reach. Unused codes hold 0x002E rather than 0, which keeps a decoded
// text free of zeros before its end.
constexpr std::array<int32_t, 129> kDecode = {
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC,
    0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x002E, 0x00D5, 0x0153, 0x00D8, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x0104, 0x0141, 0x013D, 0x015A, 0x0160, 0x015E, 0x002E, 0x0164,
    0x0179, 0x017D, 0x017B, 0x0154, 0x0102, 0x0139, 0x0106, 0x010C, 0x0118, 0x011A, 0x010E, 0x0110, 0x0143,
    0x0147, 0x0150, 0x0158, 0x016E, 0x0170, 0x0162, 0x0402, 0x0403, 0x0404, 0x0409, 0x040A, 0x040B, 0x040C,
    0x040E, 0x040F, 0x0411, 0x0413, 0x0414, 0x0416, 0x0417, 0x0418, 0x0419, 0x041B, 0x041F, 0x0423, 0x0424,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x2116, 0x0386, 0x0388,
    0x002E, 0x0389, 0x038A, 0x038C, 0x002E, 0x038E, 0x00E4, 0x00DF, 0x038F, 0x0394, 0x0398, 0x039B, 0x039E,
    0x03A8, 0x03A9, 0x0178, 0x011E, 0x0130, 0x00BF, 0x00A1, 0x00F6, 0x00E0, 0x00E2, 0x00E9, 0x00E8, 0x00EA,
    0x00FC, 0x03A3, 0x00EB, 0x00EE, 0x00E7, 0x1E20, 0x002E, 0x002E, 0x002E, 0x002E, 0x002E, 0,
};

// The code that decodes to c; 0 when the set has none.
constexpr uint8_t codeOf(int32_t c)
{
    // These four characters have codes below 0x80 and so no table entry. The full stop must return
    // 0 here: it fills the unused table entries, so the search below would give 0x95 for it.
    switch (c)
    {
    case 0x00F5: return 0x1C;
    case 0x00D6: return 0x1D;
    case 0x20AC: return 0x1E;
    case 0x00A5: return 0x5C;
    case 0x002E: return 0;
    default: break;
    }
    // The index found gives the code: 0x0141 sits at index 0x20 and returns 0xA0. Plain ASCII
    // letters aren't in the table, so the builders supply them as literals.
    for (int i = 0; i < 128; ++i)
        if (kDecode[static_cast<std::size_t>(i)] == c)
            return static_cast<uint8_t>(0x80 + i);
    return 0;
}

constexpr std::array<uint8_t, 96> buildLatin1()
{
    std::array<uint8_t, 96> t{};
    for (int32_t c = 0xA1; c <= 0xFF; ++c)
    {
        uint8_t code = codeOf(c);
        if (code == 0)
        {
            // Reached when the character has no code of its own. 0xE1 loses its accent and becomes
            // 'a', while 0xE0 has code 0xF0 and keeps it. 0xFE borrows 0x9E, the code of its
            // capital 0xDE.
            switch (c)
            {
            case 0xE1: case 0xE3: case 0xE5: code = 'a'; break;
            case 0xEC: case 0xED: case 0xEF: code = 'i'; break;
            case 0xF1: code = 'n'; break;
            case 0xF2: case 0xF3: case 0xF4: code = 'o'; break;
            case 0xF9: case 0xFA: case 0xFB: code = 'u'; break;
            case 0xFD: case 0xFF: code = 'y'; break;
            case 0xFE: code = 0x9E; break;
            default: code = kDot; break;
            }
        }
        t[static_cast<std::size_t>(c - 0xA1)] = code;
    }
    return t;
}

// The bare Latin letter of U+0100..U+017F, with its case.
constexpr uint8_t bareLetter(int32_t c)
{
    struct sRange
    {
        int32_t first, last;
        char letter;
    };
    constexpr sRange kRanges[] = {
        {0x100, 0x105, 'a'}, {0x106, 0x10D, 'c'}, {0x10E, 0x111, 'd'}, {0x112, 0x11B, 'e'}, {0x11C, 0x123, 'g'},
        {0x124, 0x127, 'h'}, {0x128, 0x131, 'i'}, {0x134, 0x135, 'j'}, {0x136, 0x137, 'k'}, {0x139, 0x142, 'l'},
        {0x143, 0x148, 'n'}, {0x14C, 0x151, 'o'}, {0x154, 0x159, 'r'}, {0x15A, 0x161, 's'}, {0x162, 0x167, 't'},
        {0x168, 0x173, 'u'}, {0x174, 0x175, 'w'}, {0x176, 0x177, 'y'}, {0x179, 0x17E, 'z'},
    };
    // Capitals sit on even code points, but on odd ones in U+0139..U+0148
    // and U+0179..U+017E.
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // 0x0124 is even and outside the odd ranges, so it gives 'H'; 0x013A is even but inside one,
    // so it gives the small 'l'.
    const bool capital = oddCapitals ? (c % 2) == 1 : (c % 2) == 0;
    for (const sRange& r : kRanges)
        if (c >= r.first && c <= r.last)
            return static_cast<uint8_t>(capital ? r.letter - 'a' + 'A' : r.letter);
    // Reached for code points in the gaps between the ranges, such as 0x014A.
    return kDot;
}

constexpr std::array<uint8_t, 129> buildLatinExtendedA()
{
    std::array<uint8_t, 129> t{};
    for (int32_t c = 0x100; c <= 0x17F; ++c)
    {
        // The order of preference is the character's own code, a fixed substitute from the switch,
        // the code of the capital for a small letter, and last the bare letter.
        uint8_t code = codeOf(c);
        if (code == 0)
        {
            const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
            const int32_t capital = c - 1;  // a small letter follows its capital
            const bool small = oddCapitals ? (c % 2) == 0 : (c % 2) == 1;
            switch (c)
            {
            case 0x107: code = 'c'; break;  // ć, while Ć has a code
            case 0x131: code = 0xEC; break; // ı as İ
            case 0x152: code = 0x97; break; // Œ as œ
            case 0x114: case 0x115: code = 0xB0; break;  // Ĕ ĕ as Ě
            case 0x132: case 0x133: case 0x14A: case 0x14B: case 0x17F: code = kDot; break;
            // By parity 0x149 would count as the small form of 0x148 and lies outside the ranges
            // of bareLetter, so the default branch would yield a full stop.
            case 0x149: code = 'n'; break;
            case 0x138: code = 'K'; break;
            default:
                // Keeping the accent is preferred to keeping the case: 0x0105 takes 0x9F, the code
                // of 0x0104. 0x0101 finds no code for 0x0100 and falls back to 'a'.
                code = small ? codeOf(capital) : 0;
                if (code == 0)
                    code = bareLetter(c);
                break;
            }
        }
        t[static_cast<std::size_t>(c - 0x100)] = code;
    }
    return t;
}

constexpr std::array<uint8_t, 82> buildGreek()
{
    std::array<uint8_t, 82> t{};
    // Greek capitals that look like Latin ones are sent as the ASCII letter. 0x393, 0x3A0 and
    // 0x3A6 use the codes the table assigns to Cyrillic 0x413, 0x41F and 0x424, which is why
    // decode has to choose between the alphabets.
    auto capitalCode = [](int32_t c) -> uint8_t {
        switch (c)
        {
        case 0x391: return 'A';
        case 0x392: return 'B';
        case 0x393: return 0xC4;
        case 0x395: return 'E';
        case 0x396: return 'Z';
        case 0x397: return 'H';
        case 0x399: return 'I';
        case 0x39A: return 'K';
        case 0x39C: return 'M';
        case 0x39D: return 'N';
        case 0x39F: return 'O';
        case 0x3A0: return 0xCB;
        case 0x3A1: return 'P';
        case 0x3A4: return 'T';
        case 0x3A5: return 'Y';
        case 0x3A6: return 0xCD;
        case 0x3A7: return 'X';
        default: return codeOf(c);
        }
    };
    for (int32_t c = 0x37E; c <= 0x3CE; ++c)
    {
        uint8_t code = 0;
        if (c == 0x37E)
            code = ';';
        else if (c >= 0x391 && c <= 0x3A9)
            code = c == 0x3A2 ? kDot : capitalCode(c);
        else if (c >= 0x3B1 && c <= 0x3C9)
            code = capitalCode(c == 0x3C2 ? 0x3A3 : c - 0x20);
        else
        {
            // Accented small vowels take the bare capital, except 0x3CE, which takes the code of
            // 0x3A9. Letters with a dieresis use the codes of Latin 0xCF and 0xFF's capital 0x178.
            // Accented capitals such as 0x386 reach the default and find their own code.
            switch (c)
            {
            case 0x3AA: case 0x390: case 0x3CA: code = 0x8F; break;
            case 0x3AB: case 0x3B0: case 0x3CB: code = 0xEA; break;
            case 0x3AC: code = 'A'; break;
            case 0x3AD: code = 'E'; break;
            case 0x3AE: code = 'H'; break;
            case 0x3AF: code = 'I'; break;
            case 0x3CC: code = 'O'; break;
            case 0x3CD: code = 'Y'; break;
            case 0x3CE: code = 0xE9; break;
            default: code = codeOf(c); break;
            }
        }
        t[static_cast<std::size_t>(c - 0x37E)] = code == 0 ? kDot : code;
    }
    return t;
}

constexpr std::array<uint8_t, 97> buildCyrillic()
{
    std::array<uint8_t, 97> t{};
    auto capitalCode = [](int32_t c) -> uint8_t {
        switch (c)
        {
        case 0x400: return 'E';
        case 0x401: return 0x8B;
        case 0x405: return 'S';
        case 0x406: return 'I';
        case 0x407: return 0x8F;
        case 0x408: return 'J';
        case 0x40D: return 0xC8;
        case 0x410: return 'A';
        case 0x412: return 'B';
        case 0x415: return 'E';
        case 0x41A: return 'K';
        case 0x41C: return 'M';
        case 0x41D: return 'H';
        case 0x41E: return 'O';
        case 0x420: return 'P';
        case 0x421: return 'C';
        case 0x422: return 'T';
        case 0x425: return 'X';
        default: return codeOf(c);
        }
    };
    for (int32_t c = 0x400; c <= 0x45F; ++c)
    {
        // Small letters fold to capitals by two offsets: 0x45F - 0x50 gives 0x40F, and 0x430 -
        // 0x20 gives 0x410. Case is therefore lost.
        const int32_t capital = c >= 0x450 ? c - 0x50 : c >= 0x430 ? c - 0x20 : c;
        const uint8_t code = capitalCode(capital);
        t[static_cast<std::size_t>(c - 0x400)] = code == 0 ? kDot : code;
    }
    return t;
}

bool isShared(wchar_t c)
{
    return c == 0x0413 || c == 0x041F || c == 0x0424;
}

wchar_t greekOf(wchar_t c)
{
    // Expects a character accepted by isShared; anything else would come out as 0x03A6.
    return c == 0x0413 ? 0x0393 : c == 0x041F ? 0x03A0 : 0x03A6;
}
}  // namespace

const std::array<int32_t, 129> LINTRA_TS = kDecode;

const std::array<uint8_t, 96> LATIN_1 = buildLatin1();
const std::array<uint8_t, 129> LATIN_EXTENDED_A = buildLatinExtendedA();
const std::array<uint8_t, 82> GREEK = buildGreek();
const std::array<uint8_t, 97> CYRILLIC = buildCyrillic();

wchar_t decodeChar(uint8_t code)
{
    // The subtraction gives 0 to 127, so the lookup stays inside the table.
    if (code >= 0x80)
        return static_cast<wchar_t>(kDecode[code - 0x80u]);
    switch (code)
    {
    case 0x1C: return 0x00F5;
    case 0x1D: return 0x00D6;
    case 0x1E: return 0x20AC;
    case 0x5C: return 0x00A5;
    default: break;
    }
    // This test must follow the switch, since 0x1C to 0x1E lie below 0x20 but do have characters.
    // Code 0x7E gives a full stop as well.
    if (code < 0x20 || code >= 0x7E)
        return 0x002E;
    return code;
}

bool decode(const char* text, wchar_t* out, uint64_t bytes)
{
    if (text == nullptr || out == nullptr)
        return false;
    const std::size_t n = std::strlen(text);
    // The size of out is given in bytes, at four per character plus the terminator: three
    // characters need 16. A smaller buffer is refused before anything is written.
    if (bytes < 4ull * n + 4)
        return false;
    // The shared codes are Greek unless the text holds nothing else.
    bool greek = false;
    // One character outside the three shared ones, even a space, settles the choice. The single
    // octet 0xCB decodes to 0x041F, but after an 'A' it becomes 0x03A0.
    for (std::size_t i = 0; i < n && !greek; ++i)
        greek = !isShared(decodeChar(static_cast<uint8_t>(text[i])));
    for (std::size_t i = 0; i < n; ++i)
    {
        const wchar_t c = decodeChar(static_cast<uint8_t>(text[i]));
        out[i] = greek && isShared(c) ? greekOf(c) : c;
    }
    out[n] = 0;
    return true;
}

char encodeChar(wchar_t c)
{
    const auto u = static_cast<int64_t>(c);
    // 0x5C would be read back as the yen sign and 0x7E has no character in the set, so both go out
    // as a full stop.
    if (u >= 0x20 && u <= 0x7E)
        return static_cast<char>(u == 0x5C || u == 0x7E ? kDot : u);
    if (u >= 0xA1 && u <= 0xFF)
        return static_cast<char>(LATIN_1[static_cast<std::size_t>(u - 0xA1)]);
    if (u >= 0x100 && u <= 0x17F)
        return static_cast<char>(LATIN_EXTENDED_A[static_cast<std::size_t>(u - 0x100)]);
    if (u >= 0x37E && u <= 0x3CE)
        return static_cast<char>(GREEK[static_cast<std::size_t>(u - 0x37E)]);
    if (u >= 0x400 && u <= 0x45F)
        return static_cast<char>(CYRILLIC[static_cast<std::size_t>(u - 0x400)]);
    switch (u)
    {
    case 0x1E20: return static_cast<char>(0xFA);
    case 0x20AC: return static_cast<char>(0x1E);
    case 0x2116: return static_cast<char>(0xD8);
    default: return static_cast<char>(kDot);
    }
}

bool encode(const wchar_t* text, char* out, uint64_t octets)
{
    if (text == nullptr || out == nullptr)
        return false;
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    // Each character takes one octet and the terminator one more, so five characters need six
    // octets. A text that doesn't fit is refused whole, not cut.
    if (n >= octets)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = encodeChar(text[i]);
    out[n] = '\0';
    return true;
}
}  // namespace lintraTS

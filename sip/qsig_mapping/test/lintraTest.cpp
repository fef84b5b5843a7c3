// The Lintra-TS set: both directions, the shared Cyrillic and Greek codes,
// the lossy encoding and the room the text operations need.
#include "lintraTS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The room is given to decode in bytes, not characters, hence sizeof. The buffer holds 63
// characters and the terminator.
std::wstring decoded(const std::string& text)
{
    wchar_t out[64];
    EXPECT_TRUE(lintraTS::decode(text.c_str(), out, sizeof out));
    return out;
}

TEST(LintraTS, CharactersBothWays)
{
    struct sCase
    {
        wchar_t character;
        uint8_t code;     // what it encodes to
        // False where several characters share a code: 0x0393 and 0x0413 both encode to 0xC4,
        // which decodes alone to 0x0413.
        bool roundTrip;   // the code decodes back to it
    };
    // Characters without a counterpart become 0x2E, the full stop, as 0x4E00 does; others fall
    // back to a plain letter, as 0x00E1 does to a.
    const sCase cases[] = {
        {0x00A5, 0x5C, true},  {L'\\', 0x2E, false}, {L'~', 0x2E, false}, {0x00F5, 0x1C, true},
        {0x00D6, 0x1D, true},  {0x20AC, 0x1E, true}, {0x0393, 0xC4, false}, {0x0413, 0xC4, true},
        {0x0433, 0xC4, false}, {0x03C0, 0xCB, false}, {0x041F, 0xCB, true}, {0x0151, 0xB5, false},
        {0x0150, 0xB5, true},  {0x014E, L'O', false}, {0x0107, L'c', false}, {0x0106, 0xAD, true},
        {0x0152, 0x97, false}, {0x0153, 0x97, true}, {0x00A0, 0x2E, false}, {0x007F, 0x2E, false},
        {0x4E00, 0x2E, false}, {0x00E1, L'a', false}, {0x00FE, 0x9E, false}, {0x0131, 0xEC, false},
        {0x0115, 0xB0, false}, {0x0138, L'K', false}, {0x017F, 0x2E, false}, {0x037E, L';', false},
        {0x0391, L'A', false}, {0x03C2, 0xF6, false}, {0x03CE, 0xE9, false}, {0x03AC, L'A', false},
        {0x0401, 0x8B, false}, {0x0451, 0x8B, false}, {0x041D, L'H', false}, {0x2116, 0xD8, true},
        {0x1E20, 0xFA, true},  {0x0173, L'u', false}, {0x013A, 0xAC, false},
    };
    for (const sCase& c : cases)
    {
        EXPECT_EQ(static_cast<uint8_t>(lintraTS::encodeChar(c.character)), c.code) << std::hex << int(c.character);
        if (c.roundTrip)
        {
            EXPECT_EQ(lintraTS::decodeChar(c.code), c.character) << std::hex << int(c.character);
        }
    }
    for (const uint8_t unassigned : {0x95, 0xA5, 0xDB, 0xDF, 0xFB, 0xFF, 0x7E, 0x7F, 0x01})
        EXPECT_EQ(lintraTS::decodeChar(unassigned), L'.') << int(unassigned);
    // Every assigned code decodes to a character that encodes back to it.
    for (int code = 0x80; code <= 0xFF; ++code)
    {
        const wchar_t c = lintraTS::decodeChar(static_cast<uint8_t>(code));
        // A full stop marks an unassigned code here. The real one is 0x2E, below the range of this
        // loop, so no assigned code is skipped by mistake.
        if (c != L'.')
        {
            EXPECT_EQ(static_cast<uint8_t>(lintraTS::encodeChar(c)), code) << std::hex << code;
        }
    }
}

// A text made up of shared codes alone decodes as Cyrillic, however long it is; a Latin letter
// before or after them turns them Greek.
TEST(LintraTS, SharedCodesDecodeAsGreekUnlessAlone)
{
    EXPECT_EQ(decoded("\xC4"), std::wstring(1, 0x0413));
    // The literal is split because a hex escape takes in all hex digits that follow, and A is one.
    EXPECT_EQ(decoded("\xC4" "A"), (std::wstring{0x0393, L'A'}));
    EXPECT_EQ(decoded("A\xC4"), (std::wstring{L'A', 0x0393}));
    EXPECT_EQ(decoded("\xC4\xCB\xCD"), (std::wstring{0x0413, 0x041F, 0x0424}));
}

// Both operations count the terminator and write nothing when the room is short. The decode sizes
// are bytes at four per character: abc needs (3 + 1) * 4 = 16, so 15 fails. The encode sizes are
// octets: abcde needs 6.
TEST(LintraTS, TextsNeedTheirRoom)
{
    wchar_t wide[8];
    EXPECT_TRUE(lintraTS::decode("", wide, 4));
    EXPECT_EQ(wide[0], 0);
    EXPECT_FALSE(lintraTS::decode("", wide, 3));
    wide[0] = L'x';
    EXPECT_FALSE(lintraTS::decode("abc", wide, 15));
    EXPECT_EQ(wide[0], L'x') << "nothing written";
    EXPECT_TRUE(lintraTS::decode("abc", wide, 16));
    // The filler shows whether a refused encode touched the buffer.
    char octets[8] = "zzzzzzz";
    EXPECT_FALSE(lintraTS::encode(L"abcde", octets, 5));
    EXPECT_EQ(octets[0], 'z');
    EXPECT_TRUE(lintraTS::encode(L"abcde", octets, 6));
    EXPECT_STREQ(octets, "abcde");
}
}  // namespace

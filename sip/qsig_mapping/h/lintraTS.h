// The Lintra-TS display character set: one octet a character, zero ended,
// against wide text (one wchar_t a Unicode code point, zero ended).
// Decoding never fails on content (unassigned codes give '.'); encoding is
// lossy (characters without a code give '.', many marked letters the bare
// letter, small letters mostly their capital's code). The text operations
// fail only for room, and then write nothing.
#pragma once

#include <array>
#include <cstdint>

namespace lintraTS
{
// The character of code 0x80 + i (entry 128 is 0).
extern const std::array<int32_t, 129> LINTRA_TS;
// Codes of U+00A1..U+00FF, U+0100..U+017F, U+037E..U+03CE, U+0400..U+045F,
// each followed by a zero octet.
extern const std::array<uint8_t, 96> LATIN_1;
extern const std::array<uint8_t, 129> LATIN_EXTENDED_A;
extern const std::array<uint8_t, 82> GREEK;
extern const std::array<uint8_t, 97> CYRILLIC;

wchar_t decodeChar(uint8_t code);
// Needs 4 * n + 4 bytes for n octets. The codes shared by a Cyrillic and a
// Greek capital decode as Greek unless the text holds nothing else.
bool decode(const char* text, wchar_t* out, uint64_t bytes);
char encodeChar(wchar_t c);
// Needs n + 1 octets for n characters.
bool encode(const wchar_t* text, char* out, uint64_t octets);
}  // namespace lintraTS

// The digits dialled after a hot-desking access code:
//   <home number>[#<PIN>[#<forwarding flag>[#<forwarding destination>]]]
// Leading "#" are skipped; a field left out or empty counts as empty; the
// destination counts only behind the flag "1". The text is read within its
// length (at most AHD_DIAL_MAX characters, a NUL ends it early); every field
// holds digits only and has a bound of its own; anything else (another
// character, a field too long, a fifth field; closing "#" may follow) makes the string malformed.
#pragma once

#include <cstddef>

constexpr std::size_t AHD_DIAL_MAX = 127;
constexpr std::size_t AHD_HOME_MAX = 40;
constexpr std::size_t AHD_PIN_MAX = 32;
constexpr std::size_t AHD_FLAG_MAX = 1;
constexpr std::size_t AHD_DEST_MAX = 63;

struct sAhdDialString
{
    char m_home[AHD_HOME_MAX + 1] = {};
    char m_pin[AHD_PIN_MAX + 1] = {};
    char m_flag[AHD_FLAG_MAX + 1] = {};
    char m_dest[AHD_DEST_MAX + 1] = {};
    bool m_hasDest = false;  // flag "1" and a destination
};

// True when text (length bytes, at most AHD_DIAL_MAX used) is well formed;
// out is then filled, else left empty.
bool ahdParseDialString(const char* text, std::size_t length, sAhdDialString& out);

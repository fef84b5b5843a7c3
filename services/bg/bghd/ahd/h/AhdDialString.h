// The digits dialled after a hot-desking access code:
//   <home number>[#<PIN>[#<forwarding flag>[#<forwarding destination>]]]
// The text is read within its length (at most AHD_DIAL_MAX characters, a NUL
// ends it early) and split at runs of "#": leading and repeated separators
// make no field. The first four fields are, in turn, the home number, the
// PIN, the forwarding flag and the destination; a field that is not there
// (nothing, or only separators, left) is empty, and what follows the fourth
// is not used. The destination counts only behind the flag "1". Nothing in
// the text makes it unusable: what the fields hold is for the checks that
// read them.
#pragma once

#include <cstddef>

constexpr std::size_t AHD_DIAL_MAX = 127;

struct sAhdDialString
{
    char m_home[AHD_DIAL_MAX + 1] = {};
    char m_pin[AHD_DIAL_MAX + 1] = {};
    char m_flag[AHD_DIAL_MAX + 1] = {};
    char m_dest[AHD_DIAL_MAX + 1] = {};
    bool m_hasDest = false;  // flag "1" and a destination
};

// Splits text (length bytes, at most AHD_DIAL_MAX used) into out.
void ahdParseDialString(const char* text, std::size_t length, sAhdDialString& out);

/*
 * Splits a dialled string at '#' into home number, PIN, flag and destination, keeping the
 * destination only behind the flag "1".
 */
#include "AhdDialString.h"

#include <cstring>

void ahdParseDialString(const char* text, std::size_t length, sAhdDialString& out)
{
    out = sAhdDialString();
    if (text == nullptr) return;
    if (length > AHD_DIAL_MAX) length = AHD_DIAL_MAX;
    length = ::strnlen(text, length);
    char* fields[] = {out.m_home, out.m_pin, out.m_flag, out.m_dest};
    std::size_t at = 0;
    // Runs of '#' count as one separator: "#201##1234" gives home 201 and PIN 1234.
    for (char* field : fields) {
        while (at < length && text[at] == '#') ++at;
        std::size_t used = 0;
        while (at < length && text[at] != '#') field[used++] = text[at++];
    }
    out.m_hasDest = std::strcmp(out.m_flag, "1") == 0 && out.m_dest[0] != '\0';
    if (!out.m_hasDest) out.m_dest[0] = '\0';
}

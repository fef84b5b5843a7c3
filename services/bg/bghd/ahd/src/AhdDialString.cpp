#include "AhdDialString.h"

#include <cstring>

bool ahdParseDialString(const char* text, std::size_t length, sAhdDialString& out)
{
    out = sAhdDialString();
    if (text == nullptr) return true;
    if (length > AHD_DIAL_MAX) return false;
    std::size_t at = 0;
    while (at < length && text[at] == '#') ++at;
    char* fields[] = {out.m_home, out.m_pin, out.m_flag, out.m_dest};
    const std::size_t bounds[] = {AHD_HOME_MAX, AHD_PIN_MAX, AHD_FLAG_MAX, AHD_DEST_MAX};
    std::size_t field = 0;
    std::size_t used = 0;
    for (; at < length && text[at] != '\0'; ++at) {
        const char c = text[at];
        if (c == '#') {
            if (field == 3) {
                // Only closing separators may follow the destination.
                while (at < length && text[at] == '#') ++at;
                if (at < length && text[at] != '\0') {
                    out = sAhdDialString();
                    return false;
                }
                break;
            }
            ++field;
            used = 0;
            continue;
        }
        if (c < '0' || c > '9' || used >= bounds[field]) {
            out = sAhdDialString();
            return false;
        }
        fields[field][used++] = c;
    }
    out.m_hasDest = std::strcmp(out.m_flag, "1") == 0 && out.m_dest[0] != '\0';
    if (!out.m_hasDest) out.m_dest[0] = '\0';
    return true;
}

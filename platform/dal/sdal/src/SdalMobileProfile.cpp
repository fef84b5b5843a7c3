// The mobile-client profile (65) and voice mail (84) records, parsed from
// their stored texts.
#include "SdalSvcData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace SDAL
{
namespace
{
std::vector<std::string> splitAt(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

bool toInt(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &stop, 10);
    if (*stop != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool flagOf(const std::string& text, uint8_t& out)
{
    int32_t v = 0;
    if (!toInt(text, v) || v < 0 || v > 1)
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

bool copyField(const std::string& text, char* field, std::size_t size)
{
    if (text.size() >= size)
        return false;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
    return true;
}

bool codesOf(const std::string& text, char (&codes)[SDAL_PROFILE_CODES][7])
{
    std::memset(codes, 0, sizeof codes);
    if (text.empty())
        return true;
    const std::vector<std::string> list = splitAt(text, ',');
    if (list.size() > SDAL_PROFILE_CODES)
        return false;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!copyField(list[i], codes[i], sizeof codes[i]))
            return false;
    return true;
}
} // namespace

int sdalFillMobileProfileRecord(const char* text, sMobileProfileSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const std::vector<std::string> f = splitAt(text, '|');
    if (f.size() != 9)
        return SDAL_BAD_ARGUMENT;
    sMobileProfileSvcData out;
    out.m_hdr = rec.m_hdr;
    const std::vector<std::string> servers = splitAt(f[2], ';');
    if (!copyField(f[0], out.m_text1, sizeof out.m_text1) || !copyField(f[1], out.m_text2, sizeof out.m_text2) ||
        servers.size() > SDAL_PROFILE_SERVERS || !codesOf(f[3], out.m_codes1) || !codesOf(f[4], out.m_codes2) ||
        !toInt(f[5], out.m_mediaSecurity1) || !toInt(f[6], out.m_mediaSecurity2) || !flagOf(f[7], out.m_flag1) ||
        !flagOf(f[8], out.m_flag2))
        return SDAL_BAD_ARGUMENT;
    for (std::size_t i = 0; i < servers.size(); ++i)
    {
        if (servers[i].empty())
            continue;
        const std::size_t comma = servers[i].rfind(',');
        if (comma == std::string::npos ||
            !copyField(servers[i].substr(0, comma), out.m_servers[i].m_address, sizeof out.m_servers[i].m_address) ||
            !toInt(servers[i].substr(comma + 1), out.m_servers[i].m_port))
            return SDAL_BAD_ARGUMENT;
    }
    rec = out;
    return SDAL_OK;
}

int sdalFillVoiceMailRecord(const char* text, sVoiceMailSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const std::vector<std::string> f = splitAt(text, '|');
    int32_t bits = 0;
    if (f.size() > 2 || (f.size() == 2 && (!toInt(f[1], bits) || bits < 0 || bits > 255)) || f[0].size() >= sizeof rec.m_number)
        return SDAL_BAD_ARGUMENT;
    copyField(f[0], rec.m_number, sizeof rec.m_number);
    rec.m_mwiBits = static_cast<uint8_t>(bits);
    return SDAL_OK;
}

} // namespace SDAL

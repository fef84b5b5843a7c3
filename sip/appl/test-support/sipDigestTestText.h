// Digest texts as a test phone works them out: the MD5 of a text in
// lower-case hexadecimal, and one parameter of a challenge or credentials.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

namespace siptest
{
// Lower-case hexadecimal MD5 of the text; raw, when given, gets its 16 bytes.
inline std::string digestMd5Hex(const std::string& text, unsigned char* raw = nullptr)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    if (raw != nullptr)
        std::memcpy(raw, digest, 16);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// One parameter of a digest header value, without its quotes ("" when absent).
inline std::string digestParam(const std::string& value, const std::string& name)
{
    const std::regex param("[ ,]" + name + "=(\"([^\"]*)\"|([^, \t]*))", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(value, m, param))
        return std::string();
    return m[2].matched ? m[2].str() : m[3].str();
}
} // namespace siptest

// Digests over OpenSSL's EVP interface.
#include "DigestIf.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>

namespace
{
// Computes plain and keyed digests and turns bytes into hexadecimal text. hashString and
// hmacString follow the same path: look up the digest kind, check the arguments against its size,
// run the OpenSSL call, and return the number of bytes written. On failure they return 0 and leave
// a reason through this helper, which cuts the text to the buffer and does nothing without one.
void setError(char* error, std::size_t size, const char* text)
{
    if (error != nullptr && size > 0)
        std::snprintf(error, size, "%s", text);
}

// A null result marks an unknown kind; both callers test it before asking for the digest's size.
const EVP_MD* digestOf(int kind) { return kind == DigestIf::KIND_SHA256 ? EVP_sha256() : nullptr; }
} // namespace

std::size_t DigestIf::hashString(int kind, const unsigned char* data, std::size_t length, unsigned char* out,
                                 std::size_t outSize, char* error, std::size_t errorSize)
{
    const EVP_MD* md = digestOf(kind);
    if (md == nullptr)
    {
        setError(error, errorSize, "unknown digest kind");
        return 0;
    }
    // EVP_Digest is not told the buffer's size and writes the full digest, so room for it must be
    // checked beforehand.
    if ((data == nullptr && length > 0) || out == nullptr || outSize < static_cast<std::size_t>(EVP_MD_size(md)))
    {
        setError(error, errorSize, "invalid arguments");
        return 0;
    }
    unsigned int written = 0;
    // Empty data may come as a null pointer; this gives OpenSSL a valid address, from which
    // nothing is read as the length is 0.
    static const unsigned char kEmpty = 0;
    if (EVP_Digest(data != nullptr ? data : &kEmpty, length, out, &written, md, nullptr) != 1)
    {
        setError(error, errorSize, "digest failed");
        return 0;
    }
    return written;
}

std::size_t DigestIf::hmacString(int kind, const unsigned char* key, std::size_t keyLength, const unsigned char* data,
                                 std::size_t length, unsigned char* out, std::size_t outSize, char* error,
                                 std::size_t errorSize)
{
    const EVP_MD* md = digestOf(kind);
    if (md == nullptr)
    {
        setError(error, errorSize, "unknown digest kind");
        return 0;
    }
    // Unlike the data, the key may not be empty.
    if (key == nullptr || keyLength == 0 || (data == nullptr && length > 0) || out == nullptr ||
        outSize < static_cast<std::size_t>(EVP_MD_size(md)))
    {
        setError(error, errorSize, "invalid arguments");
        return 0;
    }
    unsigned int written = 0;
    static const unsigned char kEmpty = 0;
    if (HMAC(md, key, static_cast<int>(keyLength), data != nullptr ? data : &kEmpty, length, out, &written) ==
        nullptr)
    {
        setError(error, errorSize, "keyed digest failed");
        return 0;
    }
    return written;
}

void DigestIf::toHex(const unsigned char* bytes, std::size_t length, char* out, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i)
    {
        // The high half comes first: 0xAF becomes "af", or "AF" in upper case.
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    // The NUL is written for length 0 too, so out needs at least one byte.
    out[2 * length] = '\0';
}

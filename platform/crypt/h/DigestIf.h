// DigestIf: digests of byte strings. Kind 5 is SHA-256 (32 bytes); the
// keyed form is HMAC over the same digest. Results go to the caller's
// buffer; a failure leaves an error text (at most errorSize - 1 characters).
#pragma once

#include <cstddef>

class DigestIf
{
public:
    static constexpr int KIND_SHA256 = 5;
    static constexpr std::size_t SHA256_SIZE = 32;

    // The digest of data into out (at least the digest's size): its length,
    // or 0 with the error text set (unknown kind, null data with a length,
    // out too small).
    static std::size_t hashString(int kind, const unsigned char* data, std::size_t length, unsigned char* out,
                                  std::size_t outSize, char* error, std::size_t errorSize);
    // The keyed digest (HMAC) of data under key; as hashString.
    static std::size_t hmacString(int kind, const unsigned char* key, std::size_t keyLength, const unsigned char* data,
                                  std::size_t length, unsigned char* out, std::size_t outSize, char* error,
                                  std::size_t errorSize);
    // Hexadecimal text of bytes (two characters a byte, upper or lower case)
    // into out of at least 2 * length + 1 bytes.
    static void toHex(const unsigned char* bytes, std::size_t length, char* out, bool upper);
};

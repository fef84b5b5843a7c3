// CryptIf: symmetric encryption of a short text under a key of the caller
// (the key is the raw bytes given; 32 bytes for AES-256).
//
// Algorithm ALG_AES256_CBC: AES-256 in CBC mode with PKCS#7 padding and a
// fresh random IV per call. Data format FORMAT_BASE64: the output is the
// base64 text of IV (16 bytes) followed by the cipher text, NUL-terminated.
#pragma once

#include <cstddef>

class CryptIf
{
public:
    static constexpr int ALG_AES256_CBC = 2;
    static constexpr int FORMAT_BASE64 = 1;

    CryptIf(int algorithm, const unsigned char* key, std::size_t keyLength);
    ~CryptIf();
    CryptIf(const CryptIf&) = delete;
    CryptIf& operator=(const CryptIf&) = delete;

    // False for an unknown algorithm or a key of the wrong length.
    bool isOK() const { return m_ok; }
    // Encrypts length bytes of data into out (outSize bytes, NUL-terminated):
    // the length of the text written, or 0 (out set to "") on failure or when
    // out is too small.
    std::size_t encrypt(const unsigned char* data, std::size_t length, int format, char* out, std::size_t outSize) const;
    // The inverse, for the peer and tests: the plain bytes into out; their
    // length, or 0 on failure.
    std::size_t decrypt(const char* text, int format, unsigned char* out, std::size_t outSize) const;

private:
    unsigned char m_key[32] = {};
    bool m_ok = false;
};

// Symmetric encryption over OpenSSL's EVP interface.
#include "CryptIf.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Encrypts and decrypts short texts with AES-256-CBC, carrying IV and cipher text together as one
// base64 string. The constructor copies the key and decides whether the object is usable; both
// operations check that result first and return 0 if it is not. encrypt lays out the IV, then the
// cipher text, in one buffer and encodes it, and decrypt takes the same layout apart. The 16 here
// is the size of the IV and also of an AES block.
constexpr std::size_t kIv = 16;
using tCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
} // namespace

CryptIf::CryptIf(int algorithm, const unsigned char* key, std::size_t keyLength)
{
    m_ok = algorithm == ALG_AES256_CBC && key != nullptr && keyLength == sizeof m_key;
    if (m_ok)
        std::memcpy(m_key, key, sizeof m_key);
}

// OPENSSL_cleanse is used because a plain memset on an object about to die may be optimised away,
// leaving the key in memory.
CryptIf::~CryptIf() { OPENSSL_cleanse(m_key, sizeof m_key); }

std::size_t CryptIf::encrypt(const unsigned char* data, std::size_t length, int format, char* out,
                             std::size_t outSize) const
{
    if (out == nullptr || outSize == 0)
        return 0;
    // Emptying the output before the other checks means that later failures leave "" behind.
    out[0] = '\0';
    // The limit of 4096 keeps the int casts in range, and its text of 5504 characters stays under
    // decrypt's limit of 8192.
    if (!m_ok || format != FORMAT_BASE64 || (data == nullptr && length > 0) || length > 4096)
        return 0;
    // The second kIv is room for the padding, which adds 1 to 16 bytes.
    std::vector<unsigned char> raw(kIv + length + kIv);
    if (RAND_bytes(raw.data(), kIv) != 1)
        return 0;
    tCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    if (ctx == nullptr || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_key, raw.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), raw.data() + kIv, &n, data, static_cast<int>(length)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), raw.data() + kIv + n, &tail) != 1)
        return 0;
    const std::size_t total = kIv + static_cast<std::size_t>(n + tail);
    // Base64 turns each started group of 3 bytes into 4 characters: 16 plain bytes pad to 32, the
    // IV makes 48, and the text is 64 characters.
    const std::size_t textLength = 4 * ((total + 2) / 3);
    if (textLength + 1 > outSize)
        return 0;
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), raw.data(), static_cast<int>(total));
    out[textLength] = '\0';
    return textLength;
}

std::size_t CryptIf::decrypt(const char* text, int format, unsigned char* out, std::size_t outSize) const
{
    if (!m_ok || format != FORMAT_BASE64 || text == nullptr || out == nullptr)
        return 0;
    const std::size_t textLength = std::strlen(text);
    if (textLength == 0 || textLength % 4 != 0 || textLength > 8192)
        return 0;
    std::vector<unsigned char> raw(textLength);
    int decoded = EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(text), static_cast<int>(textLength));
    if (decoded < 0)
        return 0;
    // EVP_DecodeBlock counts each '=' as a zero byte, so the padding is taken off the length here.
    for (std::size_t i = textLength; i > 0 && text[i - 1] == '='; --i)
        --decoded;
    // Even an empty text has the IV and one full padding block, 32 bytes.
    if (static_cast<std::size_t>(decoded) < 2 * kIv)
        return 0;
    std::vector<unsigned char> plain(static_cast<std::size_t>(decoded));
    tCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    if (ctx == nullptr || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_key, raw.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &n, raw.data() + kIv, decoded - static_cast<int>(kIv)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) != 1)
        return 0;
    const std::size_t length = static_cast<std::size_t>(n + tail);
    // The plain bytes are delivered without a NUL, so outSize may equal length exactly.
    if (length > outSize)
        return 0;
    std::memcpy(out, plain.data(), length);
    return length;
}

// RSA encryption with a PEM public key over OpenSSL's EVP interface.
#include "CryptRSA.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Encrypts a text for the holder of an RSA key and returns it as base64 in a new array. The key
// travels from PEM text through a memory BIO into an EVP key, which drives an OAEP encryption
// whose raw result is then encoded. Each refusal goes through this helper, which sets the failure
// outputs in one place and returns false so callers can return its result directly.
bool fail(const char* text, char*& out, int& outLength, char* error, int& errorLength)
{
    out = nullptr;
    outLength = -1;
    if (error != nullptr && errorLength > 0)
    {
        // errorLength is the buffer's capacity on the way in and the text's length on the way out,
        // so it must be used here before it is overwritten. A long text is cut to fit.
        std::snprintf(error, static_cast<std::size_t>(errorLength), "%s", text);
        errorLength = static_cast<int>(std::strlen(error));
    }
    return false;
}
} // namespace

bool CryptRSA::encrypt_string_using_public_PEM_key(const char* pem, int pemLength, const unsigned char* plain,
                                                   int plainLength, char*& out, int& outLength, char* error,
                                                   int& errorLength)
{
    if (pem == nullptr || pemLength <= 0 || plain == nullptr || plainLength < 0)
        return fail("invalid arguments", out, outLength, error, errorLength);
    // The BIO reads only the given bytes, terminated or not.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem, pemLength), &BIO_free);
    if (!bio)
        return fail("no memory", out, outLength, error, errorLength);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                             &EVP_PKEY_free);
    if (!key)
        return fail("the key is not a PEM public key", out, outLength, error, errorLength);
    // PEM_read_bio_PUBKEY accepts other key types too, such as elliptic curve keys, so the type
    // needs its own check.
    if (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        return fail("the key is not an RSA key", out, outLength, error, errorLength);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    // The first EVP_PKEY_encrypt call has no output buffer and only reports the size needed, 256
    // bytes for a 2048-bit key.
    std::size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plain, static_cast<std::size_t>(plainLength)) != 1)
        return fail("encryption could not start", out, outLength, error, errorLength);
    std::vector<unsigned char> cipher(size);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &size, plain, static_cast<std::size_t>(plainLength)) != 1)
        return fail("encryption failed (text too long for the key?)", out, outLength, error, errorLength);
    // For 256 cipher bytes this is 4 * 86 + 1 = 345, the 1 being for the NUL that EVP_EncodeBlock
    // writes but leaves out of its return value.
    const std::size_t textSize = 4 * ((size + 2) / 3) + 1;
    if (textSize > static_cast<std::size_t>(INT_MAX))
        return fail("result too long", out, outLength, error, errorLength);
    // Allocation comes after the last check that can fail, so no refusal has an array to free.
    out = new char[textSize];
    outLength = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), cipher.data(), static_cast<int>(size));
    if (error != nullptr && errorLength > 0)
        error[0] = '\0';
    errorLength = 0;
    return true;
}

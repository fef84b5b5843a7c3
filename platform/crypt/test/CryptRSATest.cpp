// RSA encryption with a public PEM key: what is encrypted decrypts with the
// private key; hostile keys and texts too long for the key are refused.
#include "CryptRSA.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Checks the public-key encryption by undoing it with the matching private key, and by handing it
// keys and texts it must refuse. makeKey produces a fresh pair, keeping the private half as an EVP
// key and the public half as the PEM text the function under test takes. decrypt reverses the
// base64 and OAEP steps independently of the tested class.
struct sKeyPair
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
    std::string m_publicPem;
};

sKeyPair makeKey()
{
    sKeyPair pair;
    pair.m_key.reset(EVP_RSA_gen(2048));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), pair.m_key.get());
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // The memory returned by BIO_get_mem_data belongs to the BIO, so the PEM text is copied out
    // before the BIO is freed on return.
    pair.m_publicPem.assign(data, static_cast<std::size_t>(n));
    return pair;
}

std::vector<unsigned char> decrypt(EVP_PKEY* key, const char* base64)
{
    std::vector<unsigned char> cipher(std::strlen(base64));
    // The 256 cipher bytes travel as 344 characters, the last two being '='. EVP_DecodeBlock
    // counts those as zero bytes and returns 258, so the test is for at least 256 and the calls
    // below pass exactly 256.
    if (EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64),
                        static_cast<int>(std::strlen(base64))) < 256)
        return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                    &EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
    // A 2048-bit cipher is 256 bytes; the base64 padding adds none here.
    std::size_t size = 0;
    EVP_PKEY_decrypt(ctx.get(), nullptr, &size, cipher.data(), 256);
    std::vector<unsigned char> plain(size);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, cipher.data(), 256) != 1)
        return {};
    // The size query gives only an upper bound; the real decryption sets size to the text's true
    // length, and the buffer is cut to it.
    plain.resize(size);
    return plain;
}
} // namespace

TEST(CryptRSATest, EncryptedTextDecryptsWithThePrivateKey)
{
    const sKeyPair pair = makeKey();
    // The explicit length of 4 keeps the zero byte in the text. Together with 0xFF it shows that
    // the plain text is handled as counted bytes and not as a C string.
    const std::string plain = std::string("alice:realm:") + std::string("\x01\x02\x00\xff", 4);
    char* out = nullptr;
    int outLength = -2;
    char error[128] = {};
    int errorLength = sizeof error;
    ASSERT_TRUE(CryptRSA::encrypt_string_using_public_PEM_key(
        pair.m_publicPem.data(), static_cast<int>(pair.m_publicPem.size()),
        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()), out, outLength, error,
        errorLength))
        << error;
    // Ownership is taken right after success, so the array is released with delete[] however the
    // checks below turn out.
    std::unique_ptr<char[]> owned(out);
    EXPECT_EQ(outLength, static_cast<int>(std::strlen(out)));
    const std::vector<unsigned char> back = decrypt(pair.m_key.get(), out);
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
}

TEST(CryptRSATest, HostileKeysAndLongTextsAreRefused)
{
    const sKeyPair pair = makeKey();
    const unsigned char plain[] = "secret";
    // Half of the PEM text has lost its END line.
    std::string truncated = pair.m_publicPem.substr(0, pair.m_publicPem.size() / 2);
    // The empty text gives a length of 0 and fails the argument check; the last case has proper
    // BEGIN and END lines around a body that is not base64.
    const std::string cases[] = {"", "not a key", truncated,
                                 "-----BEGIN PUBLIC KEY-----\n!!!!\n-----END PUBLIC KEY-----\n"};
    for (const std::string& pem : cases)
    {
        // The outputs start with values a failure never reports, so the checks below prove that
        // the call itself set them to null and -1.
        char* out = reinterpret_cast<char*>(1);
        int outLength = -2;
        char error[128] = {};
        // The call replaces this capacity with the length of its error text, so it has to be set
        // anew for each case.
        int errorLength = sizeof error;
        // The key text is handed without its terminator: nothing past it is read.
        std::vector<char> unterminated(pem.begin(), pem.end());
        EXPECT_FALSE(CryptRSA::encrypt_string_using_public_PEM_key(unterminated.data(),
                                                                   static_cast<int>(unterminated.size()), plain, 6,
                                                                   out, outLength, error, errorLength))
            << pem;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(outLength, -1);
        EXPECT_GT(errorLength, 0);
    }
    // At 300 bytes the text is longer than the 256-byte modulus, so it cannot fit whatever the
    // padding takes.
    const std::vector<unsigned char> tooLong(300, 'x');
    char* out = nullptr;
    int outLength = -2;
    char error[128] = {};
    int errorLength = sizeof error;
    EXPECT_FALSE(CryptRSA::encrypt_string_using_public_PEM_key(pair.m_publicPem.data(),
                                                               static_cast<int>(pair.m_publicPem.size()),
                                                               tooLong.data(), 300, out, outLength, error,
                                                               errorLength));
    EXPECT_EQ(out, nullptr);
}

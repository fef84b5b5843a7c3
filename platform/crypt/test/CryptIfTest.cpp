// Symmetric encryption: a text comes back under the same key only.
#include "CryptIf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Encrypts one text twice under one key, expects two different results, and checks that the first
// decrypts back to the text. A second object whose key differs by one bit must not recover it, and
// a small buffer, a short key and an unknown algorithm are refused.
TEST(CryptIf, EncryptsUnderItsKeyWithAFreshIvEachTime)
{
    unsigned char key[32];
    for (unsigned i = 0; i < sizeof key; ++i)
        key[i] = static_cast<unsigned char>(i * 7);
    CryptIf c(CryptIf::ALG_AES256_CBC, key, sizeof key);
    ASSERT_TRUE(c.isOK());
    const char secret[] = "s3cret-password";
    char a[128], b[128];
    // sizeof counts the NUL as well, 16 bytes in all, so the decrypted bytes can later be compared
    // as a C string.
    ASSERT_GT(c.encrypt(reinterpret_cast<const unsigned char*>(secret), sizeof secret, CryptIf::FORMAT_BASE64, a, sizeof a), 0u);
    ASSERT_GT(c.encrypt(reinterpret_cast<const unsigned char*>(secret), sizeof secret, CryptIf::FORMAT_BASE64, b, sizeof b), 0u);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::string(a).find("s3cret"), std::string::npos);
    unsigned char plain[64] = {};
    ASSERT_EQ(c.decrypt(a, CryptIf::FORMAT_BASE64, plain, sizeof plain), sizeof secret);
    EXPECT_STREQ(reinterpret_cast<char*>(plain), secret);

    key[0] ^= 1;
    CryptIf other(CryptIf::ALG_AES256_CBC, key, sizeof key);
    unsigned char wrong[64] = {};
    const std::size_t n = other.decrypt(a, CryptIf::FORMAT_BASE64, wrong, sizeof wrong);
    // A wrong key can by chance produce valid padding, so a non-zero length is tolerated as long
    // as the text itself does not come back.
    EXPECT_FALSE(n == sizeof secret && std::memcmp(wrong, secret, sizeof secret) == 0);

    // Too small an output, a wrong key length or algorithm: nothing.
    char small[8] = "x";
    // The result would need 64 characters and a NUL.
    EXPECT_EQ(c.encrypt(reinterpret_cast<const unsigned char*>(secret), sizeof secret, CryptIf::FORMAT_BASE64, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(CryptIf(CryptIf::ALG_AES256_CBC, key, 16).isOK());
    EXPECT_FALSE(CryptIf(1, key, sizeof key).isOK());
}

// Digests against published vectors, refusals of bad arguments.
#include "DigestIf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Compares SHA-256 and HMAC results with known hexadecimal values and checks that unusable
// arguments return 0. The digest tests pass their raw bytes through this helper, so they exercise
// toHex in lower case as well.
std::string hexOf(const unsigned char* bytes, std::size_t n)
{
    char text[2 * 64 + 1];
    DigestIf::toHex(bytes, n, text, false);
    return text;
}
} // namespace

TEST(DigestIfTest, Sha256OfKnownTexts)
{
    unsigned char out[32];
    char error[128] = {};
    const auto* abc = reinterpret_cast<const unsigned char*>("abc");
    // The length of 3 leaves out the literal's NUL, which would change the digest.
    ASSERT_EQ(DigestIf::hashString(DigestIf::KIND_SHA256, abc, 3, out, sizeof out, error, sizeof error), 32u);
    EXPECT_EQ(hexOf(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Null data is accepted when the length is 0 and gives the digest of the empty text, as a full
    // 32-byte result.
    ASSERT_EQ(DigestIf::hashString(DigestIf::KIND_SHA256, nullptr, 0, out, sizeof out, error, sizeof error), 32u);
    EXPECT_EQ(hexOf(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(DigestIfTest, HmacSha256OfTheStandardVector)
{
    unsigned char out[32];
    char error[128] = {};
    const char* key = "Jefe";
    const char* data = "what do ya want for nothing?";
    ASSERT_EQ(DigestIf::hmacString(DigestIf::KIND_SHA256, reinterpret_cast<const unsigned char*>(key), 4,
                                   reinterpret_cast<const unsigned char*>(data), std::strlen(data), out, sizeof out,
                                   error, sizeof error),
              32u);
    EXPECT_EQ(hexOf(out, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(DigestIfTest, BadArgumentsAreRefusedWithAText)
{
    unsigned char out[32];
    unsigned char small[16];
    char error[128] = {};
    const auto* abc = reinterpret_cast<const unsigned char*>("abc");
    // Only the kind is wrong here, so the refusal and its text come from the digest lookup.
    EXPECT_EQ(DigestIf::hashString(4, abc, 3, out, sizeof out, error, sizeof error), 0u);
    EXPECT_STRNE(error, "");
    // With 16 bytes the buffer holds half a digest; the call refuses rather than shorten the
    // result.
    EXPECT_EQ(DigestIf::hashString(DigestIf::KIND_SHA256, abc, 3, small, sizeof small, error, sizeof error), 0u);
    // The same null pointer that is fine with length 0 is refused once a length of 3 claims there
    // is data.
    EXPECT_EQ(DigestIf::hashString(DigestIf::KIND_SHA256, nullptr, 3, out, sizeof out, error, sizeof error), 0u);
    // A missing key is refused although the data is valid.
    EXPECT_EQ(DigestIf::hmacString(DigestIf::KIND_SHA256, nullptr, 0, abc, 3, out, sizeof out, error, sizeof error),
              0u);
}

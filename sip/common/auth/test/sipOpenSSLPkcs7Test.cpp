// PKCS#7 decryption and signature verification with keys and a CA made at run time: round trip,
// wrong recipient, untrusted signer, altered content, bad files and file-name rule.
#include "sipOpenSSLPkcs7.h"
#include "sipTestPki.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Runs documents built in memory through cOpenSSLPkcs7 and checks the return code, 0 for success
// and 1 for refusal, and often the output text too. A full document is signed first and then
// encrypted, so pkcs7Decrypt yields the signed text and pkcs7Verify takes that text and yields the
// content. The negative tests mostly enter at one of the two steps and spoil one property. One PKI
// serves the whole suite, while each test makes its own cOpenSSLPkcs7.
class cPkcs7Test : public ::testing::Test
{
protected:
    static testpki::cTestPki* s_pki;
    // Runs once before the first test, so the tests share these keys and files and must leave them
    // unchanged.
    static void SetUpTestSuite() { s_pki = new testpki::cTestPki(); }
    static void TearDownTestSuite()
    {
        delete s_pki;
        s_pki = nullptr;
    }
    cOpenSSLPkcs7 make() const { return cOpenSSLPkcs7(s_pki->decryptionFile, s_pki->verificationFile, 7, false); }
};
testpki::cTestPki* cPkcs7Test::s_pki = nullptr;

// Lines end in CRLF, the canonical line end of S/MIME text; the round trip compares the verified
// content with this byte for byte.
const std::string kContent = "<ONS Number>5551234</ONS Number>\r\n<EPID>ab12cd34</EPID>\r\n";
} // namespace

TEST_F(cPkcs7Test, DecryptsAndVerifiesADocumentOfATrustedSigner)
{
    const std::string doc = s_pki->document(kContent, s_pki->applianceCert.get(), s_pki->applianceKey.get());
    cOpenSSLPkcs7 p = make();
    std::string signedText;
    ASSERT_EQ(p.pkcs7Decrypt(doc, signedText), 0);
    // Decryption removes the envelope only: the signature must still be there for the next step.
    EXPECT_NE(signedText.find("multipart/signed"), std::string::npos);
    std::string content;
    ASSERT_EQ(p.pkcs7Verify(signedText, content), 0);
    EXPECT_EQ(content, kContent);
}

TEST_F(cPkcs7Test, DecryptionFailsForAnotherRecipient)
{
    // Encrypted for the appliance, not for this system.
    const std::string doc = testpki::encryptFor(kContent, s_pki->applianceCert.get());
    cOpenSSLPkcs7 p = make();
    std::string out;
    EXPECT_EQ(p.pkcs7Decrypt(doc, out), 1);
}

TEST_F(cPkcs7Test, VerificationFailsForASignerOutsideTheStore)
{
    // Passed to pkcs7Verify without encryption; the signature fits its content, so the refusal
    // comes from the signer's certificate.
    const std::string signedText =
        testpki::signClear(kContent, s_pki->strangerCert.get(), s_pki->strangerKey.get());
    cOpenSSLPkcs7 p = make();
    std::string out;
    EXPECT_EQ(p.pkcs7Verify(signedText, out), 1);
    EXPECT_TRUE(out.empty());
}

TEST_F(cPkcs7Test, VerificationFailsWhenTheContentWasAltered)
{
    std::string signedText = testpki::signClear(kContent, s_pki->applianceCert.get(), s_pki->applianceKey.get());
    const auto at = signedText.find("5551234");
    // A clear-text signature leaves the content readable, so the number can be found; replace()
    // would throw on npos.
    ASSERT_NE(at, std::string::npos);
    // Seven characters replace seven, so the MIME structure stays intact and just the signed
    // digest no longer fits.
    signedText.replace(at, 7, "5559999");
    cOpenSSLPkcs7 p = make();
    std::string out;
    EXPECT_EQ(p.pkcs7Verify(signedText, out), 1);
    EXPECT_TRUE(out.empty());
}

// A trusted signer's signature over content carried inside it is refused:
// only clear-text signed documents are taken.
TEST_F(cPkcs7Test, VerificationRefusesContentInsideTheSignature)
{
    const std::string signedText =
        testpki::signEmbedded(kContent, s_pki->applianceCert.get(), s_pki->applianceKey.get());
    // Guards the premise: as multipart/signed, this trusted signer's document would verify.
    ASSERT_EQ(signedText.find("multipart/signed"), std::string::npos);
    cOpenSSLPkcs7 p = make();
    std::string out;
    EXPECT_EQ(p.pkcs7Verify(signedText, out), 1);
    EXPECT_TRUE(out.empty());
}

TEST_F(cPkcs7Test, SignedDataIsNotTakenAsEnvelopedAndViceVersa)
{
    const std::string signedText =
        testpki::signClear(kContent, s_pki->applianceCert.get(), s_pki->applianceKey.get());
    // Encrypted for this system itself, so a wrong recipient cannot be the reason for the refusal.
    const std::string enveloped = testpki::encryptFor(kContent, s_pki->systemCert.get());
    cOpenSSLPkcs7 p = make();
    std::string out;
    EXPECT_EQ(p.pkcs7Decrypt(signedText, out), 1);
    EXPECT_EQ(p.pkcs7Verify(enveloped, out), 1);
}

TEST_F(cPkcs7Test, GarbageAndEmptyInputFail)
{
    cOpenSSLPkcs7 p = make();
    std::string out;
    EXPECT_EQ(p.pkcs7Decrypt("", out), 1);
    EXPECT_EQ(p.pkcs7Decrypt("MIME-Version: 1.0\r\n\r\nnot base64 at all", out), 1);
    EXPECT_EQ(p.pkcs7Verify("", out), 1);
    // Well-formed MIME, but without any signature.
    EXPECT_EQ(p.pkcs7Verify("Content-Type: text/plain\r\n\r\nhello", out), 1);
}

TEST_F(cPkcs7Test, KeyFileRulesAndMissingFiles)
{
    const std::string doc = s_pki->document(kContent, s_pki->applianceCert.get(), s_pki->applianceKey.get());
    std::string out;
    // A decryption file name of 11 characters or fewer is refused.
    cOpenSSLPkcs7 shortName("/tmp/a.pem", s_pki->verificationFile, 0, false);
    // "/tmp/a.pem" has 10 characters.
    EXPECT_EQ(shortName.pkcs7Decrypt(doc, out), 1);
    cOpenSSLPkcs7 missing(s_pki->dir + "/missing-keystore.pem", s_pki->dir + "/missing-certs.pem", 0, false);
    // Constructing the object with absent files raises nothing; the failure shows in the calls'
    // results.
    EXPECT_EQ(missing.pkcs7Decrypt(doc, out), 1);
    EXPECT_EQ(missing.pkcs7Verify(doc, out), 1);
    // A key file whose certificate belongs to another key.
    const std::string mixed = s_pki->dir + "/other.pem";
    // The private key is this system's own, but the certificate beside it is the appliance's.
    testpki::cTestPki::write(mixed, testpki::pem(s_pki->systemKey.get()) + testpki::pem(s_pki->applianceCert.get()));
    cOpenSSLPkcs7 mismatched(mixed, s_pki->verificationFile, 0, false);
    EXPECT_EQ(mismatched.pkcs7Decrypt(doc, out), 1);
}

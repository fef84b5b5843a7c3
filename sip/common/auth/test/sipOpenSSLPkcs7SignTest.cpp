// Sign-and-encrypt round trip with a PKI made at run time: the document that
// the installation's signer key store signs and encrypts for a recipient is
// opened again by decryption and verification; a wrong CA fails; missing
// files fail; Base64 and the certificate store.
#include "OpRtt.h"
#include "VytTestDirs.h"
#include "sipCmnTrace.h"
#include "sipOpenSSLPkcs7.h"
#include "sipTestPki.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
class Pkcs7SignTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_node = vyttest::makeTempDirForProcess("sippkcs7-");
        ::setenv("VYT_NODE_DIR", m_node.c_str(), 1);
        ::setenv("VYT_CFG_FILE", (m_node + "/config").c_str(), 1);
        // The installation's files in the settings' default place.
        std::filesystem::create_directories(m_node + "/etc/ssl");
        testpki::cTestPki::write(m_node + "/etc/ssl/AkeyStore.pem",
                                 testpki::pem(m_pki.applianceKey.get()) + testpki::pem(m_pki.applianceCert.get()) +
                                     testpki::pem(m_pki.caCert.get()));
        testpki::cTestPki::write(m_node + "/etc/ssl/T.pem", testpki::pem(m_pki.systemCert.get()));
    }
    // The trace lines that `call` writes with the trace flags `mask`.
    template <typename F>
    std::string traced(uint32_t mask, F&& call)
    {
        ::setenv("VYT_LOG_DIR", m_node.c_str(), 1);
        OpRttReopen();
        if (OpRttInternalTraceTrid < 0)
            OpRttRegFacility(&OpRttInternalTraceTrid, "SIPCMN_PKCS7_TEST");
        OpRttSetFacilityMask(OpRttInternalTraceTrid, mask);
        call();
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        std::ifstream in(OpRttTraceFilePath());
        std::stringstream all;
        all << in.rdbuf();
        std::remove(OpRttTraceFilePath());
        OpRttReopen();
        return all.str();
    }
    testpki::cTestPki m_pki;
    std::string m_node;
};
} // namespace

TEST_F(Pkcs7SignTest, RoundTripThroughDecryptAndVerify)
{
    cOpenSSLPkcs7 doc(m_pki.decryptionFile, m_pki.verificationFile, 0, false);
    std::string smime;
    ASSERT_EQ(doc.pkcs7SignEncrypt("user=alice;expires=42", smime), 0);
    EXPECT_EQ(smime.find("user=alice"), std::string::npos);   // encrypted
    std::string signedText;
    ASSERT_EQ(doc.pkcs7Decrypt(smime, signedText), 0);
    std::string content;
    ASSERT_EQ(doc.pkcs7Verify(signedText, content), 0);
    EXPECT_NE(content.find("user=alice;expires=42"), std::string::npos);

    // A verification store of another CA refuses the signer.
    const std::string other = m_pki.dir + "/other.pem";
    testpki::cTestPki::write(other, testpki::pem(m_pki.otherCaCert.get()));
    cOpenSSLPkcs7 wrongCa(m_pki.decryptionFile, other, 0, false);
    EXPECT_EQ(wrongCa.pkcs7Verify(signedText, content), 1);
}

// The trace shows the envelope, which only the recipient can open, and
// never the clear text that is signed inside it.
TEST_F(Pkcs7SignTest, TheTraceShowsTheEnvelopeButNeverTheSignedText)
{
    ::setenv("VYT_LOG_DIR", m_node.c_str(), 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        OpRttRegFacility(&OpRttInternalTraceTrid, "SIPCMN_PKCS7_TEST");
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0xFFFFFFFFu);
    cOpenSSLPkcs7 doc(m_pki.decryptionFile, m_pki.verificationFile, 0, false);
    std::string smime;
    const int rc = doc.pkcs7SignEncrypt("user=alice;expires=42", smime);
    std::string signedText, content;
    if (rc == 0 && doc.pkcs7Decrypt(smime, signedText) == 0)
        doc.pkcs7Verify(signedText, content);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    const std::string trace = all.str();
    std::remove(OpRttTraceFilePath());
    OpRttReopen();
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(content.empty());
    const std::string firstLine = smime.substr(0, smime.find('\n'));
    EXPECT_NE(trace.find("the signed & Encrypted mime is " + firstLine), std::string::npos) << trace;
    EXPECT_EQ(trace.find("user=alice"), std::string::npos) << trace;
}

TEST_F(Pkcs7SignTest, MissingFilesFail)
{
    std::remove((m_node + "/etc/ssl/AkeyStore.pem").c_str());
    cOpenSSLPkcs7 doc(m_pki.decryptionFile, m_pki.verificationFile, 0, false);
    std::string out = "untouched";
    EXPECT_EQ(doc.pkcs7SignEncrypt("x", out), -1);
    EXPECT_EQ(out, "untouched");
}

TEST(Pkcs7Helpers, Base64AndStore)
{
    const unsigned char four[] = {1, 2, 3, 4};
    char* text = cOpenSSLPkcs7::base64_encode(four, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "AQIDBA==");
    std::free(text);
    text = cOpenSSLPkcs7::base64_encode(four, 0);
    EXPECT_STREQ(text, "");
    std::free(text);
    EXPECT_EQ(cOpenSSLPkcs7::create_store("/nonexistent/file.pem"), nullptr);
}

TEST_F(Pkcs7SignTest, ShortVerificationPathIsRefused)
{
    cOpenSSLPkcs7 doc(m_pki.decryptionFile, "/tmp/a.pem1", 0, false);   // 11 characters
    std::string out;
    EXPECT_EQ(doc.pkcs7Verify("anything", out), 1);
}

// Verification checks the document before it builds the store from the
// verification file: a document that cannot be a clear-text signed one fails
// as such even when the file is unusable; only a good document meets the
// store's failure, which a file without certificates ends at its first load.
TEST_F(Pkcs7SignTest, VerificationFailsInTheOrderOfItsSteps)
{
    const std::string noCerts = m_pki.dir + "/no-certificates.pem";
    testpki::cTestPki::write(noCerts, "no certificates in here\n");
    const std::string missing = m_pki.dir + "/missing-certs.pem";
    const std::string clear = testpki::signClear("user=alice", m_pki.applianceCert.get(), m_pki.applianceKey.get());
    const std::string embedded =
        testpki::signEmbedded("user=alice", m_pki.applianceCert.get(), m_pki.applianceKey.get());
    const struct
    {
        const char* name;
        std::string file;
        std::string document;
        const char* line;
        bool storeTried;
    } cases[] = {
        {"empty document, no store file", missing, "", "] Encrypted SSO document is empty", false},
        {"content inside the signature, no store file", missing, embedded, "] Expected a clear text signed SMIME",
         false},
        {"clear-text signed, no store file", missing, clear, "] X509 Store not created", true},
        {"clear-text signed, file without certificates", noCerts, clear, "] X509 Store not created", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cOpenSSLPkcs7 doc(m_pki.decryptionFile, c.file, 0, false);
        std::string out;
        int rc = 0;
        const std::string trace = traced(SIPCMN_TRC_ERROR, [&] { rc = doc.pkcs7Verify(c.document, out); });
        EXPECT_EQ(rc, 1);
        EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        EXPECT_EQ(trace.find("] X509 Store not created") != std::string::npos, c.storeTried) << trace;
        EXPECT_EQ(trace.find("] Could not load trusted certificate") != std::string::npos, c.storeTried) << trace;
        EXPECT_EQ(trace.find("Could not load lookup file"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("Could not add lookup"), std::string::npos) << trace;
    }
}

// A failure of the library writes its error queue after the failure line:
// each error's code with the library's source file and line, then its text.
TEST_F(Pkcs7SignTest, FailuresWriteTheLibrarysErrorQueue)
{
    cOpenSSLPkcs7 doc(m_pki.decryptionFile, m_pki.verificationFile, 9, false);
    std::string out;
    int rc = 0;
    const std::string trace = traced(SIPCMN_TRC_ERROR, [&] {
        rc = doc.pkcs7Decrypt("MIME-Version: 1.0\r\n\r\nnot base64 at all", out);
    });
    EXPECT_EQ(rc, 1);
    const std::size_t failure = trace.find("] Error reading PKCS#7 object");
    ASSERT_NE(failure, std::string::npos) << trace;
    const std::size_t code = trace.find("] Error code: ", failure);
    ASSERT_NE(code, std::string::npos) << trace;
    EXPECT_NE(trace.find(" line ", code), std::string::npos) << trace;
    EXPECT_NE(trace.find("] Z ERROR Data: error:", code), std::string::npos) << trace;
}

// A signature that does not verify writes the library's errors first and
// closes them with its failure line.
TEST_F(Pkcs7SignTest, AFailedSignatureCheckEndsWithItsFailureLine)
{
    const std::string strangers =
        testpki::signClear("user=alice", m_pki.strangerCert.get(), m_pki.strangerKey.get());
    cOpenSSLPkcs7 doc(m_pki.decryptionFile, m_pki.verificationFile, 0, false);
    std::string out;
    int rc = 0;
    const std::string trace = traced(SIPCMN_TRC_ERROR, [&] { rc = doc.pkcs7Verify(strangers, out); });
    EXPECT_EQ(rc, 1);
    const std::size_t failure = trace.find("] Error verifying signature on document");
    ASSERT_NE(failure, std::string::npos) << trace;
    const std::size_t code = trace.find("] Error code: ");
    ASSERT_NE(code, std::string::npos) << trace;
    EXPECT_LT(code, failure) << trace;
    EXPECT_EQ(trace.find("] Error code: ", failure), std::string::npos) << trace;
}

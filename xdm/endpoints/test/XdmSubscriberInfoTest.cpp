// The subscriber-information document over a real node: its sections by
// request type, texts escaped, the error lines 255 and 6, the key reset of
// an inconsistent entry, the credential encrypted so that only the device's
// private key reads it, and the buffer getXml hands out.
#include "XdmContactFixture.h"
#include "XdmSubscriberInfo.h"
#include "RssNumplan.h"
#include "RssSubscriber.h"
#include "ShmEpEncryptTbl.h"
#include "XlaSeed.h"
#include "XdmTracing.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using XDM::XdmSubscriberInfo;

namespace
{
// The bytes carry no terminator, so the decryption check takes them with an explicit length of 16.
const unsigned char kA1[16] = {0xA1, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF};

// Seeds the records the tests refer to by number: subscriber profile 7 in numbering plan 3, and
// endpoint 51, which registers through device 52. No encryption entry is seeded, so each test that
// needs one creates it.
class XdmSubscriberInfoTest : public XdmContactNodeTest
{
protected:
    void SetUp() override
    {
        XdmContactNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, "profile7");
        std::strcpy(rec.m_SubscriberDN, "4001");
        rec.m_SubscriberIndex = 7;
        std::strcpy(rec.m_BusinessGroupId, "12");
        rec.m_NumberingPlanId = 3;
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        // The two ids end up in different sections: 41 is the ID of the SUBS section and 42 that
        // of the DA section.
        ASSERT_EQ(RSS::SubSvcTblModifier::setSequenceIds(7, 41, 42), RSS::RSS_OK);
        // The plan name, like the alias below, contains characters that XML reserves, so a missing
        // escape shows up in the expected document.
        ASSERT_EQ(RSS::rssSeedNumplan(3, "Plan<A&B>"), RSS::RSS_OK);
        XLA::Endpoint endpoint;
        endpoint.m_epId = 51;
        endpoint.m_data.m_accountAuth = 1;
        // The device it registers through.
        endpoint.m_data.m_associatedEpId = 52;
        XLA::Alias alias;
        std::strcpy(alias.m_text, "o'brien&co@example.com");
        alias.m_type = 40;
        endpoint.m_aliases.add(alias);
        // The create runs between beginCommand and endCommand; passing true keeps its translation
        // writes.
        m_translation.beginCommand();
        ASSERT_EQ(m_translation.create(m_platform, endpoint, "sub51"), XDM_CAT_SUCCESS);
        m_translation.endCommand(true);
    }
    // Builds a new object for each call, so a later call sees entries created in between. By
    // default the requestor is 52, the device endpoint 51 registers through.
    static std::string document(int type, int requestor = 52, const char* user = "alice", const char* realm = "r.example")
    {
        XdmSubscriberInfo info(type, 7, 51, requestor, user, realm, kA1);
        return info.xml();
    }
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmSubscriberInfoTest);

TEST_P(XdmSubscriberInfoTest, SubscriberSectionEscapesItsTexts)
{
    const std::string xml = document(XdmSubscriberInfo::REQUEST_SUBSCRIBER);
    EXPECT_EQ(xml, "<SUBS>\n\t<ID>41</ID>\n\t<BGI>12</BGI>\n\t<NPI>3</NPI>\n\t<NPN>Plan&lt;A&amp;B&gt;</NPN>\n"
                   "\t<ECI></ECI>\n\t<EXT></EXT>\n\t<ALS><AL>o&apos;brien&amp;co@example.com</AL></ALS>\n</SUBS>\n");
}

TEST_P(XdmSubscriberInfoTest, SectionsByRequestTypeAndTheirErrorLines)
{
    // Type 2 asks for the DA section alone, type 3 for SUBS followed by DA, and type 4 yields an
    // empty document. A section that cannot be filled is still written, with an error line in
    // place of its content.
    EXPECT_EQ(document(2), "<DA>\n\t<E>6</E>\n</DA>\n") << "a device without an encryption entry";
    const std::string both = document(3);
    EXPECT_EQ(both.find("<SUBS>"), 0u);
    EXPECT_NE(both.find("</SUBS>\n<DA>\n"), std::string::npos);
    EXPECT_EQ(document(4), "");
    XdmSubscriberInfo unknown(1, 99, 51, 52, "alice", "r", kA1);
    EXPECT_EQ(unknown.xml(), "<SUBS>\n\t<E>255</E>\n</SUBS>\n") << "no subscriber record";
}

// A subscriber provisioned without sequence ids (no alias change stored
// them) is described with ids 0, not refused.
TEST_P(XdmSubscriberInfoTest, ASubscriberWithoutStoredSequenceIdsHasIdsZero)
{
    RSS::SubscriberSvc rec;
    std::strcpy(rec.m_SubscriberID, "profile8");
    std::strcpy(rec.m_SubscriberDN, "4002");
    rec.m_SubscriberIndex = 8;
    std::strcpy(rec.m_BusinessGroupId, "12");
    rec.m_NumberingPlanId = 3;
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
    XdmSubscriberInfo info(XdmSubscriberInfo::REQUEST_SUBSCRIBER, 8, 51, 52, "alice", "r", kA1);
    // Comparing the position with 0 checks that the document starts with this text; what follows
    // is left open.
    EXPECT_EQ(info.xml().find("<SUBS>\n\t<ID>0</ID>\n\t<BGI>12</BGI>"), 0u) << info.xml();
}

// A readable subscriber record is traced before its numbering plan is read;
// an unreadable one only gets its error line.
TEST_P(XdmSubscriberInfoTest, AReadableSubscriberRecordIsTracedBeforeItsPlan)
{
    struct sCase
    {
        int m_profile;
        bool m_traced;
    };
    // Profile 7 has a record and profile 99 has none, so the same search must succeed for the
    // first and fail for the second.
    for (const sCase& c : {sCase{7, true}, sCase{99, false}})
    {
        // Only the constructor runs between the start and the end of the capture, so the trace
        // lines come from it: the records are read when the object is built, not when xml() is
        // called. Tracing is switched off again so that later tests do not print.
        XDM::XdmTracing::setInspect(true);
        testing::internal::CaptureStdout();
        const XdmSubscriberInfo info(XdmSubscriberInfo::REQUEST_SUBSCRIBER, c.m_profile, 51, 52, "alice", "r", kA1);
        const std::string out = testing::internal::GetCapturedStdout();
        XDM::XdmTracing::setInspect(false);
        const std::string read =
            "> subscriber record of profile " + std::to_string(c.m_profile) + " read: bg=12, npid=3";
        const std::size_t at = out.find(read);
        EXPECT_EQ(at != std::string::npos, c.m_traced) << out;
        if (c.m_traced)
            EXPECT_LT(at, out.find("> bg=12, npid=3, npname=")) << out;
    }
}

TEST_P(XdmSubscriberInfoTest, InconsistentKeyIsResetAndLongCredentialsRefused)
{
    // The entry names a key but its key text is empty. Asking for the document answers 6 and also
    // changes the stored entry: read back afterwards, its key id is 0.
    ASSERT_TRUE(XDM::ShmEpEncryptTblModifier::createEpEncrypt(XDM::ShmEpEncrypt(52, 1, 5, "")));
    EXPECT_EQ(document(2), "<DA>\n\t<E>6</E>\n</DA>\n");
    XDM::ShmEpEncrypt entry;
    ASSERT_TRUE(XDM::ShmEpEncryptTblModifier::getEpEncrypt(52, entry));
    EXPECT_EQ(entry.m_keyId, 0);
    EXPECT_EQ(document(2, 52, "", "r"), "<DA>\n\t<E>6</E>\n</DA>\n") << "no user name";
}

TEST_P(XdmSubscriberInfoTest, CredentialIsEncryptedForTheDeviceAlone)
{
    // A 2048-bit RSA key gives cipher blocks of 256 bytes, the size used in the checks below. The
    // private half stays in this test; only the public half is written as PEM and stored.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, which has no terminator, so the text is copied
    // with its length while the BIO still exists.
    const long n = BIO_get_mem_data(bio.get(), &data);
    const std::string pem(data, static_cast<std::size_t>(n));
    ASSERT_TRUE(XDM::ShmEpEncryptTblModifier::createEpEncrypt(XDM::ShmEpEncrypt(52, 1, 9, pem.c_str())));
    // Another endpoint's device, with a key of its own, gets nothing; the
    // registering endpoint itself may hold the key.
    ASSERT_TRUE(XDM::ShmEpEncryptTblModifier::createEpEncrypt(XDM::ShmEpEncrypt(53, 1, 9, pem.c_str())));
    // Device 53 has a complete entry with the same key, so the refusal comes from its missing link
    // to endpoint 51 and not from a missing key.
    EXPECT_EQ(document(2, 53), "<DA>\n\t<E>6</E>\n</DA>\n") << "a stranger's device";
    EXPECT_EQ(document(2, 0), "<DA>\n\t<E>6</E>\n</DA>\n") << "no device";
    ASSERT_TRUE(XDM::ShmEpEncryptTblModifier::createEpEncrypt(XDM::ShmEpEncrypt(51, 1, 9, pem.c_str())));
    EXPECT_EQ(document(2, 51).find("<DA>\n\t<ID>42</ID>\n\t<U>alice</U>"), 0u) << "the endpoint itself";
    const std::string xml = document(2, 52, "a<b", "r&d");
    EXPECT_EQ(xml.find("<DA>\n\t<ID>42</ID>\n\t<U>a&lt;b</U>\n\t<R>r&amp;d</R>\n\t<P>"), 0u) << xml;
    // The 3 skips the tag "<P>" itself, leaving the bare base64 text up to the closing tag.
    const std::size_t start = xml.find("<P>") + 3;
    const std::string base64 = xml.substr(start, xml.find("</P>") - start);
    std::vector<unsigned char> cipher(base64.size());
    // EVP_DecodeBlock counts padding as decoded bytes: 256 bytes become 344 characters, which
    // decode to 258. The check therefore asks for at least 256, and the decryption below is given
    // exactly 256.
    ASSERT_GE(EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                              static_cast<int>(base64.size())),
              256);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    // The order matters: the padding can only be set once the context is initialised for
    // decryption, and it must be the OAEP padding the text was encrypted with, or the decryption
    // fails.
    EVP_PKEY_decrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
    unsigned char plain[512];
    // Goes in as the room in plain and comes back as the length of the decrypted text.
    std::size_t size = sizeof plain;
    ASSERT_EQ(EVP_PKEY_decrypt(ctx.get(), plain, &size, cipher.data(), 256), 1);
    // The encrypted text holds the raw user and realm, not the escaped forms seen in the XML: 8
    // characters with their colons, then the 16 key bytes, 24 in all.
    const std::string expected = std::string("a<b:r&d:") + std::string(reinterpret_cast<const char*>(kA1), 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), size), expected);

    // 200 and 42 characters with two colons and 16 bytes make 260, more than one 256-byte RSA
    // block can hold. The key is in order here, so the answer is 255 and not 6.
    const std::string longName(200, 'u');
    const std::string longRealm(42, 'r');
    EXPECT_EQ(document(2, 52, longName.c_str(), longRealm.c_str()), "<DA>\n\t<E>255</E>\n</DA>\n")
        << "user and realm of 242 characters";
}

TEST_P(XdmSubscriberInfoTest, GetXmlHandsTheDocumentWithoutItsLastNewline)
{
    XdmSubscriberInfo info(2, 7, 51, 52, "alice", "r", kA1);
    char* buffer = nullptr;
    int length = 0;
    info.getXml(buffer, length);
    // The buffer passes to the caller, who releases it with delete[], as the array form of
    // unique_ptr does.
    std::unique_ptr<char[]> owned(buffer);
    // The text has 20 characters; the length of 21 also counts the terminating zero.
    ASSERT_EQ(length, 21);
    EXPECT_STREQ(buffer, "<DA>\n\t<E>6</E>\n</DA>");
    XdmSubscriberInfo empty(4, 7, 51, 52, "alice", "r", kA1);
    char* none = nullptr;
    int noLength = 0;
    // An empty document allocates nothing: the pointer stays null and the length 0, so there is
    // nothing to release.
    empty.getXml(none, noLength);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(noLength, 0);
}

// The ECI text of a subscriber given in the seed file is the document's.
TEST_P(XdmSubscriberInfoTest, TheSeededEciTextIsDescribed)
{
    const std::string path = ::testing::TempDir() + "subscriber-eci.seed";
    {
        // The inner block closes the stream, so the line is written out before the seed file is
        // read.
        std::ofstream seed(path);
        seed << "subscriber 9 4009 bg=12 eci=E<9>\n";
    }
    std::string error;
    ASSERT_EQ(XLA::xlaSeedFile(path, error), 0) << error;
    XdmSubscriberInfo info(XdmSubscriberInfo::REQUEST_SUBSCRIBER, 9, 51, 52, "alice", "r", kA1);
    // The seed line gives the raw text E<9>; the document must show it escaped, while EXT, which
    // the line does not set, stays empty.
    EXPECT_NE(info.xml().find("\t<ECI>E&lt;9&gt;</ECI>\n\t<EXT></EXT>\n"), std::string::npos) << info.xml();
    std::remove(path.c_str());
}

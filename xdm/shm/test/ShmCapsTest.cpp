// The capability analysis: the tag scanner, the version comparisons of "subs"
// and "da", the encryption decisions, and the check that a key is stored only
// for an endpoint of the subscriber profile the caller names.
#include "ShmCapsNode.h"
#include "XdmShmRegUtil.h"

#include <gtest/gtest.h>

namespace
{
using namespace XDM;
using shmtest::cShmTestNode;

// Covers the scanner alone, with no node or seeded tables, hence TEST and not the fixture.
TEST(ShmXmlParserTest, ScansTagsWithinTheText)
{
    std::string text;
    // 28 is the full length of the literal; normalize works by this count and not by a terminating
    // zero.
    XdmShmXmlParser::normalize("<a>Keep Case</a><Id x>7</iD>", 28, text);
    EXPECT_EQ(text, "<A>Keep Case</A><ID X>7</ID>");
    // An unclosed tag is upper-cased to the end of the text.
    XdmShmXmlParser::normalize("x<open", 6, text);
    EXPECT_EQ(text, "x<OPEN");
    struct sCase
    {
        const char* text;
        bool found;
        int value;
    };
    // The rows beyond 32 bits rely on a 64-bit long. There 4294967297 fits and its low 32 bits are
    // 1, while the 20-digit numbers clamp to the largest or smallest long, whose low halves read
    // as -1 and 0.
    const sCase cases[] = {
        {"<ID>42</ID>", true, 42},
        {"<ID> -3</ID>", true, -3},
        {"<ID>12ab</ID>", true, 12},
        {"<ID>ab</ID>", true, 0},
        {"<ID></ID>", true, 0},
        {"<ID>2147483647</ID>", true, 2147483647},
        // Beyond 32 bits: found, the low 32 bits of the long conversion
        // (which clamps beyond a long).
        {"<ID>2147483648</ID>", true, -2147483647 - 1},
        {"<ID>4294967297</ID>", true, 1},
        {"<ID>-4294967295</ID>", true, 1},
        {"<ID>99999999999999999999</ID>", true, -1},
        {"<ID>-99999999999999999999</ID>", true, 0},
        {"<ID>5", false, -1},                  // no closing tag
        {"5</ID>", false, -1},
        {"", false, -1},
    };
    for (const sCase& c : cases)
    {
        // Starting at -1 shows that a failed scan does not write the value. The clamped 20-digit
        // number also ends as -1, so the found flag is what tells the two apart.
        int value = -1;
        EXPECT_EQ(XdmShmXmlParser::getId(c.text, {0, 0}, value), c.found) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    XdmShmXmlParser::tRange range{99, 0};
    // A start offset of 100 lies far behind the 8 characters of the text and must report npos
    // instead of throwing.
    EXPECT_EQ(XdmShmXmlParser::isolateTags("<A>", "</A>", "<A>x</A>", range, 100), std::string::npos);
}

// GoogleTest builds a new fixture object for each test, so m_node exists before SetUp asks it for
// its directory. Entries changed by one row of a table stay in place for the next row of the same
// test.
class ShmCapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table is created before the seed, which writes its encryption entries through
        // ShmEpEncryptTblModifier. A failed assertion here keeps the test body from running on
        // half-prepared data.
        ASSERT_TRUE(ShmCachedTbl::create(true));
        ASSERT_TRUE(shmtest::seedCapsData(m_node.dir()));
    }
    // Reads the entry back from the table, so tests check what was really stored and not what the
    // call reported. The lookup's own result is dropped, so a missing entry surfaces as a mismatch
    // in the compared fields.
    ShmEpEncrypt stored(int ep)
    {
        ShmEpEncrypt e;
        ShmEpEncryptTblModifier::getEpEncrypt(ep, e);
        return e;
    }
    // Builds a "da" request whose first <ID> is 9, the SIP sequence id seeded for profile 7, so
    // the id matches there. The key id travels in a second <ID> inside enc, while the key text and
    // algorithm go into extra, beside the ENC element.
    static std::string da(const char* iam, const char* enc, const std::string& extra = "")
    {
        return std::string("<REQ><TYPE>da</TYPE><ID>9</ID><IAM>") + iam + "</IAM>" + enc + extra + "</REQ>";
    }
    // The opening tag is lower case and the closing one upper case, so each document built here
    // also depends on tags being matched regardless of case.
    static std::string doc(const std::string& requests) { return "<x-tramo-config>" + requests + "</X-TRAMO-CONFIG>"; }

    cShmTestNode m_node;
};

TEST_F(ShmCapsTest, MissingConfigurationAndRequests)
{
    XdmCapabilitiesResult_t r;
    // 77 is a marker: without a configuration element the call returns 3 and must leave this code
    // untouched, though it still fills in the capabilities text.
    r.m_da.m_errorCode = 77;
    EXPECT_EQ(XdmShmRegUtil::analyzeAndReturnCapabilities(7, "<REQ></REQ>", r), 3);
    EXPECT_EQ(r.m_capabilities, "<CAPS><TYPE>subs+da</TYPE></CAPS>");
    EXPECT_EQ(r.m_da.m_errorCode, 77);
    XdmCapabilitiesResult_t empty;
    // A configuration that is present but holds no request gives 4, as opposed to 3 for a
    // configuration that is absent. A null document counts as absent.
    EXPECT_EQ(XdmShmRegUtil::analyzeAndReturnCapabilities(7, doc("").c_str(), empty), 4);
    EXPECT_EQ(XdmShmRegUtil::analyzeAndReturnCapabilities(7, nullptr, empty), 3);
}

// A differing id is reported as a mismatch, not as a failure: "subs" with id 4 against the stored
// 5 sets m_idMismatch, yet the call returns 0 and m_subs.m_errorCode is 0.
TEST_F(ShmCapsTest, SubsAndDaCompareTheStoredSequenceIds)
{
    struct sCase
    {
        std::string requests;
        int profile;
        bool subsPresent, subsMismatch, daPresent, daMismatch;
        int subsEc, daEc;
    };
    const sCase cases[] = {
        {"<REQ><TYPE>SUBS</TYPE><ID>5</ID></REQ>", 7, true, false, false, false, 0, 0},
        {"<REQ><TYPE>subs</TYPE><ID>4</ID></REQ>", 7, true, true, false, false, 0, 0},
        // A profile without stored ids compares against 0.
        {"<REQ><TYPE>subs</TYPE><ID>0</ID></REQ>", 99, true, false, false, false, 0, 0},
        {da("alice@node", "<ENC><ID>0</ID></ENC>"), 7, false, false, true, false, 4, 0},
        {da("nobody@node", "<ENC></ENC>"), 7, false, false, true, false, 4, 4},
        {"<REQ><TYPE>da</TYPE><ID>8</ID></REQ>", 7, false, false, true, true, 4, 4},  // no alias
        {"<REQ><TYPE>other</TYPE></REQ>", 7, false, false, false, false, 4, 4},
    };
    for (const sCase& c : cases)
    {
        XdmCapabilitiesResult_t r;
        const int rc = XdmShmRegUtil::analyzeAndReturnCapabilities(c.profile, doc(c.requests).c_str(), r);
        // One recognised request type is enough for 0. A request of type "other" ends with 4, just
        // like a configuration without requests.
        EXPECT_EQ(rc, c.subsPresent || c.daPresent ? 0 : 4) << c.requests;
        EXPECT_EQ(r.m_subs.m_present, c.subsPresent) << c.requests;
        EXPECT_EQ(r.m_subs.m_idMismatch, c.subsMismatch) << c.requests;
        EXPECT_EQ(r.m_da.m_present, c.daPresent) << c.requests;
        EXPECT_EQ(r.m_da.m_idMismatch, c.daMismatch) << c.requests;
        EXPECT_EQ(r.m_subs.m_errorCode, c.subsEc) << c.requests;
        EXPECT_EQ(r.m_da.m_errorCode, c.daEc) << c.requests;
    }
}

// The rows form a sequence and must keep their order, since all of them work on endpoint 11 and
// each starts from the entry the row before left. The key id goes from the seeded 0 to 4, then to
// 6, stays 6 through the three rows that store nothing, and ends at 8.
TEST_F(ShmCapsTest, EncryptionDecisions)
{
    struct sCase
    {
        const char* what;
        std::string request;
        // Two separate results: with algorithm 1 the call returns 256 while the "da" error code
        // stays 0, and a refused key gives 0 with error code 4.
        int rc, daEc;
        // These describe the stored entry after the call, not the contents of the request.
        int keyId, algorithm;
        const char* keyText;
        // Storing key 4 does not announce it yet; the ENC part appears when the next request names
        // the id 4 that is already stored with its text.
        const char* caps;
    };
    const sCase cases[] = {
        {"new key, algorithm 0: stored", da("alice@node", "<ENC><ID>4</ID></ENC>", "<KEY>k-4</KEY><ALG>0</ALG>"),
         0, 0, 4, 0, "k-4", "<CAPS><TYPE>subs+da</TYPE></CAPS>"},
        {"same key id again: announced in the answer", da("alice@node", "<ENC><ID>4</ID></ENC>"), 0, 0, 4, 0, "k-4",
         "<CAPS><TYPE>subs+da</TYPE><ENC><ID>4</ID></ENC></CAPS>"},
        {"new key id, algorithm 1: id stored without text",
         da("alice@node", "<ENC><ID>6</ID></ENC>", "<KEY>k-6</KEY><ALG>1</ALG>"), 256, 0, 6, 1, "",
         "<CAPS><TYPE>subs+da</TYPE></CAPS>"},
        {"key id 0 with a text: refused", da("alice@node", "<ENC><ID>0</ID></ENC>", "<KEY>k</KEY>"), 0, 4, 6, 1, "",
         "<CAPS><TYPE>subs+da</TYPE></CAPS>"},
        {"no key, stored id without text", da("alice@node", "<ENC><ID>0</ID></ENC>"), 0, 6, 6, 1, "",
         "<CAPS><TYPE>subs+da</TYPE></CAPS>"},
        {"no ENC element", da("alice@node", ""), 0, 4, 6, 1, "", "<CAPS><TYPE>subs+da</TYPE></CAPS>"},
        // Missing text, new key id: the id is stored with an empty text.
        {"a key text beyond its bound counts as missing",
         da("alice@node", "<ENC><ID>8</ID></ENC>", "<KEY>" + std::string(2000, 'x') + "</KEY><ALG>0</ALG>"), 0, 0, 8,
         0, "", "<CAPS><TYPE>subs+da</TYPE></CAPS>"},
    };
    for (const sCase& c : cases)
    {
        XdmCapabilitiesResult_t r;
        EXPECT_EQ(XdmShmRegUtil::analyzeAndReturnCapabilities(7, doc(c.request).c_str(), r), c.rc) << c.what;
        EXPECT_EQ(r.m_da.m_errorCode, c.daEc) << c.what;
        EXPECT_EQ(r.m_endpointId, 11) << c.what;
        EXPECT_EQ(r.m_capabilities, c.caps) << c.what;
        // Read after each row, so a refused request is also shown to have left the former entry in
        // place.
        const ShmEpEncrypt e = stored(11);
        EXPECT_EQ(e.m_keyId, c.keyId) << c.what;
        EXPECT_EQ(e.m_algorithm, c.algorithm) << c.what;
        EXPECT_EQ(e.m_keyText, c.keyText) << c.what;
    }
}

// Endpoint 12 belongs to profile 8, so a request under profile 7 that names its alias must not
// replace its key.
TEST_F(ShmCapsTest, AnAliasOfAnotherSubscribersEndpointStoresNothing)
{
    XdmCapabilitiesResult_t r;
    const std::string request = da("bob@node", "<ENC><ID>9</ID></ENC>", "<KEY>mallory</KEY><ALG>0</ALG>");
    // The refusal does not show in the return value, which is 0. It shows in error code 4 and
    // endpoint id 0, so a caller has to look at the result as well.
    EXPECT_EQ(XdmShmRegUtil::analyzeAndReturnCapabilities(7, doc(request).c_str(), r), 0);
    EXPECT_EQ(r.m_da.m_errorCode, 4);
    EXPECT_EQ(r.m_endpointId, 0);
    const ShmEpEncrypt e = stored(12);
    // Still the seeded key id 3, not the 9 from the request.
    EXPECT_EQ(e.m_keyId, 3);
    EXPECT_EQ(e.m_keyText, "bobs-key");
    // Bob's own profile may.
    XdmCapabilitiesResult_t own;
    // The same document is accepted once the profile argument is 8, so the profile alone decides.
    // No sequence ids are seeded for profile 8, and the key is stored all the same.
    EXPECT_EQ(XdmShmRegUtil::analyzeAndReturnCapabilities(8, doc(request).c_str(), own), 0);
    EXPECT_EQ(own.m_endpointId, 12);
    EXPECT_EQ(stored(12).m_keyText, "mallory");
}
} // namespace

// Single-sign-on document authentication end to end (keys and CA made at run time): accepted, too old,
// wrong signer, wrong recipient, wrong user or endpoint, desk device, origin checks (mutual TLS, forged
// Via, Via count), document parsing and the From epid match.
#include "sipBaseAuth.h"
#include "sipSsoDocument.h"
#include "sipTestPki.h"
#include "sipTokenTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

// Builds signed and encrypted sign-on documents, wraps them in REGISTER requests and checks the
// result code, the reply and the values stored in the record. The fixture freezes the wall clock
// and seeds four endpoints and a one-number link; then content() feeds signedDoc(), request()
// turns that into SIP text plus body, and run() puts both into a record and calls
// AuthenticateSSOBody. Refusals go through expectRefused, which tells the checks apart by response
// code and reason number. The last two suites need no keys and call the parser and the epid
// comparison directly.
std::string cSip::null_str;

namespace
{
// A fixed time in seconds, so that ages right at a limit give the same result on each run and
// however long the signing takes.
constexpr int64_t kNow = 1800000000;
int64_t fixedNow() { return kNow; }

// The seeded address of endpoint 100 and the default sender in run(). kClient is the bottom Via
// and the Contact, and becomes the sender only in the forged Via case.
const char* const kAppliance = "192.0.2.50";
const char* const kClient = "198.51.100.7";

// The defaults fit endpoint 200 and the default From epid of request(), so a test changes just the
// one value it wants refused.
struct sDoc
{
    std::string ons = "5551000";
    std::string epid = "ab12cd34";
    int64_t stamp = kNow - 60;
};

// The spelling and case of the element names matter: the parser finds a value only between exactly
// these names, as the SsoDocParse cases show.
std::string content(const sDoc& d)
{
    return "<SSO>\n<ONS Number>" + d.ons + "</ONS Number>\n<EPID>" + d.epid + "</EPID>\n<Time Stamp>" +
           std::to_string(d.stamp) + "</Time Stamp>\n</SSO>\n";
}

// The request: the S/MIME headers become SIP headers, its body the body.
struct sRequest
{
    // text is the whole message including the body, while body is a second copy that run() hands
    // over separately. A test can therefore change one without the other.
    std::string text;
    std::string body;
};

// Splits the S/MIME text at its first blank line. What stands before it joins the SIP headers and
// the rest becomes the body; without a blank line both stay empty and the Content-Length is 0.
sRequest request(const std::string& smime, const char* toUser = "5551000", const char* fromEpid = "ab12cd34",
                 int vias = 2)
{
    std::string headers, body;
    std::size_t at = smime.find("\n\n");
    std::size_t skip = 2;
    if (at == std::string::npos)
    {
        at = smime.find("\r\n\r\n");
        skip = 4;
    }
    if (at != std::string::npos)
    {
        std::string h = smime.substr(0, at + 1);
        body = smime.substr(at + skip);
        // SIP header lines end in CR LF.
        for (std::size_t p = 0; p < h.size(); ++p)
        {
            // Adds a carriage return only where the line feed has none before it, so lines that
            // already end in CR LF are not given a second one.
            if (h[p] == '\n' && (p == 0 || h[p - 1] != '\r'))
                headers += '\r';
            headers += h[p];
        }
        if (headers.size() >= 2 && headers.compare(headers.size() - 2, 2, "\r\n") != 0)
            headers += "\r\n";
    }
    std::string via;
    // The appliance's Via goes first, as the hop nearest the receiver, with the client's below it.
    // With vias set to 1 only the client's remains, as if no appliance had forwarded the request.
    if (vias >= 2)
        via += std::string("Via: SIP/2.0/TLS ") + kAppliance + ":5061;branch=z9hG4bK-app\r\n";
    if (vias >= 1)
        via += std::string("Via: SIP/2.0/TLS ") + kClient + ":5061;branch=z9hG4bK-cli\r\n";
    sRequest r;
    r.body = body;
    r.text = std::string("REGISTER sip:example.com SIP/2.0\r\n") + via +
             "From: <sip:" + toUser + "@example.com>;tag=f1;epid=" + fromEpid + "\r\n"
             "To: <sip:" + toUser + "@example.com>\r\n"
             "Call-ID: sso-1@198.51.100.7\r\nCSeq: 1 REGISTER\r\nMax-Forwards: 70\r\n"
             "Contact: <sip:" + toUser + "@" + kClient + ":5061;transport=tls>\r\n" + headers +
             "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
}

// GoogleTest makes a new fixture object for each test, so the record and environment members start
// fresh, while the key material in s_pki is shared by the whole suite.
class cSsoTest : public ::testing::Test
{
protected:
    static testpki::cTestPki* s_pki;
    // Keys and certificates are made once for the suite, because generating them is slow. The
    // tests only read them, so sharing does not tie one test to another.
    static void SetUpTestSuite() { s_pki = new testpki::cTestPki(); }
    static void TearDownTestSuite()
    {
        delete s_pki;
        s_pki = nullptr;
    }

    void SetUp() override
    {
        // The clock hook is a global, so the earlier function is kept here and put back in
        // TearDown; otherwise later tests in this program would run at the frozen time.
        m_savedClock = gSipSsoWallClock;
        gSipSsoWallClock = fixedNow;
        sipCmnControl.setSsoFiles(s_pki->decryptionFile, s_pki->verificationFile);
        // The life is in minutes: 10000 gives the 600000 seconds used by the age test. Life and
        // skew are set again before each test, so the skew changed by the age test does not reach
        // the next one.
        sipCmnControl.auth().m_accessTokenLifeTime = 10000;
        sipCmnControl.auth().m_ssoDocClockSkew = 30;
        // Endpoint 100 is known by host and port and carries the appliance and mutual TLS
        // attributes. The other three are known by directory number: 200 owns the document's
        // number, 300 is the desk device, and 400 is an unrelated user.
        tokentest::cEnv::endpoint(100, {"192.0.2.50:5061"}, SIP_XLA_ATTR_CONNECT_APPLIANCE | SIP_XLA_ATTR_MTLS_INTERFACE);
        tokentest::cEnv::endpoint(200, {"5551000"});
        tokentest::cEnv::endpoint(300, {"5552000"});
        tokentest::cEnv::endpoint(400, {"5559000"});
        // Links the desk number 5552000 to 5551000. This link is what lets endpoint 300 present a
        // document issued for endpoint 200.
        SDAL::sdalSeedServiceData("5552000", SDAL::SDAL_SVC_OND_ONS_NUMBER, "5551000");
    }

    void TearDown() override { gSipSsoWallClock = m_savedClock; }

    std::string signedDoc(const sDoc& d) const
    {
        return s_pki->document(content(d), s_pki->applianceCert.get(), s_pki->applianceKey.get());
    }

    // Runs the check on a record of the request; the record keeps the
    // storage for the test to read.
    int run(const sRequest& r, int32_t epId, cSipBaseAuth& auth, std::string& response, const char* source = kAppliance,
            bool mtls = true, bool storage = true)
    {
        m_rec = tokentest::record(r.text, source, mtls, epId);
        // The record gets its own heap copy of the body, taken from r.body and not from the parsed
        // text. With storage false the decrypt data stays unset, which the 500 case relies on.
        m_rec->ssoDocBody = strdup(r.body.c_str());
        if (storage)
            m_rec->m_ssoDecryptData = sipAllocSsoDecryptData();
        return auth.AuthenticateSSOBody(m_rec.get(), response);
    }

    tokentest::cEnv m_env;
    // Kept in the fixture so that a test can still read the decrypt data after run() returns. The
    // next run() replaces it, and with it any pointer taken from the old record.
    std::unique_ptr<sip_msg_struct_t> m_rec;
    tSipSsoWallClock m_savedClock = nullptr;
};
testpki::cTestPki* cSsoTest::s_pki = nullptr;

void expectRefused(const cSipBaseAuth& auth, const std::string& response, int code, const char* reason)
{
    EXPECT_EQ(auth.m_responseCode, code);
    // rfind with position 0 can match only at the start, so this checks the status line and not a
    // number somewhere later in the reply.
    EXPECT_EQ(response.rfind("SIP/2.0 " + std::to_string(code), 0), 0u) << response;
    EXPECT_NE(response.find(reason), std::string::npos) << response;
    EXPECT_EQ(response.find("WWW-Authenticate"), std::string::npos) << "a refusal carries no challenge";
}
} // namespace

TEST_F(cSsoTest, ValidDocumentOfTheRequestsEndpointIsAccepted)
{
    cSipBaseAuth auth;
    std::string response;
    ASSERT_EQ(run(request(signedDoc(sDoc{})), 200, auth, response), 0) << auth.m_failureReason;
    EXPECT_TRUE(response.empty());
    const sSsoDecryptData* d = m_rec->m_ssoDecryptData;
    EXPECT_STREQ(d->m_onsDn, "5551000");
    EXPECT_STREQ(d->m_epid, "ab12cd34");
    EXPECT_EQ(d->m_timeStamp, kNow - 60);
    // The document's number belongs to the sending endpoint itself, so only the document's
    // endpoint is recorded and m_msgEpId stays 0. The desk device test shows the case where both
    // are filled.
    EXPECT_EQ(d->m_docEpId, 200);
    EXPECT_EQ(d->m_msgEpId, 0);
}

// The receiving side takes a request's document from the request itself: a
// body that is an S/MIME attachment "smime.p7m" (the filename in quotation
// marks) of MIME version 1.0 in base64 goes, copied, into the record with
// the decrypt-data storage, and the document check accepts it from there;
// a request lacking one of the three marks, or without a body, is left as
// it is, and a document already held is not taken again.
TEST_F(cSsoTest, TheReceivingSideTakesTheDocumentOfTheRequest)
{
    const sRequest valid = request(signedDoc(sDoc{}));
    // Replaces the first occurrence, which lies in the headers ahead of the body, so the
    // Content-Length still holds. A mark that is not found fails the test, since an unchanged
    // request would prove nothing.
    auto replaced = [&](const std::string& from, const std::string& to) {
        sRequest r = valid;
        const std::size_t at = r.text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            r.text.replace(at, from.size(), to);
        return r;
    };
    ASSERT_NE(valid.text.find("filename=\"smime.p7m\""), std::string::npos) << valid.text;
    const struct
    {
        const char* name;
        sRequest r;
        bool taken;
    } cases[] = {
        {"S/MIME attachment", valid, true},
        {"filename without quotation marks", replaced("filename=\"smime.p7m\"", "filename=smime.p7m"), false},
        {"another MIME version", replaced("MIME-Version: 1.0", "MIME-Version: 2.0"), false},
        {"not base64", replaced("Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: binary"), false},
        {"no body", request("MIME-Version: 1.0\nContent-Disposition: attachment; filename=\"smime.p7m\"\n"
                            "Content-Type: application/pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\"\n"
                            "Content-Transfer-Encoding: base64\n\n"),
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_rec = tokentest::record(c.r.text, kAppliance, true, 200);
        EXPECT_EQ(sipTakeSsoDocument(*m_rec), c.taken);
        EXPECT_EQ(m_rec->ssoDocBody != nullptr, c.taken);
        EXPECT_EQ(m_rec->m_ssoDecryptData != nullptr, c.taken);
        if (!c.taken)
            continue;
        EXPECT_EQ(std::string(m_rec->ssoDocBody), c.r.body);
        // The address is compared, not the text: a second copy of the same body would read the
        // same and go unnoticed.
        const char* held = m_rec->ssoDocBody;
        EXPECT_FALSE(sipTakeSsoDocument(*m_rec)) << "held already";
        EXPECT_EQ(m_rec->ssoDocBody, held);
        cSipBaseAuth auth;
        std::string response;
        EXPECT_EQ(auth.AuthenticateSSOBody(m_rec.get(), response), 0) << auth.m_failureReason << response;
        EXPECT_STREQ(m_rec->m_ssoDecryptData->m_onsDn, "5551000");
    }
}

// A document younger than the configured life is accepted; one dated in the
// future only within the configured clock skew (default 30 s).
TEST_F(cSsoTest, DocumentAgeAgainstTheConfiguredLifeAndClockSkew)
{
    // In seconds. The limit itself is already too old: an age of 600000 is refused and 599999
    // accepted. A negative age is a stamp in the future, where the skew itself still passes: with
    // 30, -30 is accepted and -31 refused. A skew of -5 behaves like 0.
    const int64_t life = 10000 * 60;
    struct
    {
        int32_t skew;
        int64_t age;
        int expected;
    } cases[] = {{30, life, 1},  {30, life - 1, 0}, {30, life + 3600, 1}, {30, 0, 0},  {30, -30, 0},
                 {30, -31, 1},   {30, -3600, 1},    {30, -life, 1},       {0, 0, 0},   {0, -1, 1},
                 {300, -300, 0}, {300, -301, 1},    {-5, 0, 0},           {-5, -1, 1}};
    for (const auto& c : cases)
    {
        sipCmnControl.auth().m_ssoDocClockSkew = c.skew;
        sDoc d;
        // An age of -31 gives the stamp 1800000031, 31 seconds ahead of the frozen clock.
        d.stamp = kNow - c.age;
        cSipBaseAuth auth;
        std::string response;
        EXPECT_EQ(run(request(signedDoc(d)), 200, auth, response), c.expected) << "skew " << c.skew << " age " << c.age;
        if (c.expected == 1)
            expectRefused(auth, response, 403, "Authentication: Failed SSO Doc - 25.");
    }
}

TEST_F(cSsoTest, SignatureOfAnUntrustedSignerIsRefused)
{
    // The content is the one accepted elsewhere and only the signer differs, so the refusal can
    // come only from the signature check. Its reason 24 is distinct from the 22 of a wrong
    // recipient.
    const std::string doc =
        s_pki->document(content(sDoc{}), s_pki->strangerCert.get(), s_pki->strangerKey.get());
    cSipBaseAuth auth;
    std::string response;
    EXPECT_EQ(run(request(doc), 200, auth, response), 1);
    expectRefused(auth, response, 403, "Authentication: Failed SSO Doc - 24.");
}

TEST_F(cSsoTest, DocumentEncryptedForAnotherSystemIsRefused)
{
    // The appliance signs as usual, but the document is encrypted to the appliance's own
    // certificate, so the configured decryption key cannot open it.
    const std::string doc = testpki::encryptFor(
        testpki::signClear(content(sDoc{}), s_pki->applianceCert.get(), s_pki->applianceKey.get()),
        s_pki->applianceCert.get());
    cSipBaseAuth auth;
    std::string response;
    EXPECT_EQ(run(request(doc), 200, auth, response), 1);
    expectRefused(auth, response, 403, "Authentication: Failed SSO Doc - 22.");
}

TEST_F(cSsoTest, DocumentOfAnotherUserIsRefused)
{
    std::string response;
    {
        // The From epid is not the document's.
        cSipBaseAuth auth;
        EXPECT_EQ(run(request(signedDoc(sDoc{}), "5551000", "ffff0000"), 200, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 17.");
    }
    {
        // The document names another user's number: neither the request's
        // endpoint nor its one-number service.
        sDoc d;
        // This number is seeded for endpoint 400, so the look-up succeeds but finds the wrong
        // owner, which gives 403. The unknown number in the next block has the same reason text
        // but gives 500, so the code alone separates the two.
        d.ons = "5559000";
        cSipBaseAuth auth;
        EXPECT_EQ(run(request(signedDoc(d)), 200, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed SSO Doc - 23.");
    }
    {
        // A number the translation data does not know.
        sDoc d;
        d.ons = "5550404";
        cSipBaseAuth auth;
        EXPECT_EQ(run(request(signedDoc(d)), 200, auth, response), 1);
        expectRefused(auth, response, 500, "Authentication: Failed SSO Doc - 23.");
    }
    {
        // An empty EPID makes the document invalid.
        sDoc d;
        // The From epid is still ab12cd34 and would not match either. Reason 23 instead of 17
        // shows that the invalid document is reported before the epids are compared.
        d.epid = "";
        cSipBaseAuth auth;
        EXPECT_EQ(run(request(signedDoc(d)), 200, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed SSO Doc - 23.");
    }
}

TEST_F(cSsoTest, DeskDeviceOfTheOneNumberServicePassesAndRecordsBothEndpoints)
{
    cSipBaseAuth auth;
    std::string response;
    // The request comes from 5552000 on endpoint 300 while the document names 5551000. The
    // one-number link joins them, and the From epid still has to be the document's.
    ASSERT_EQ(run(request(signedDoc(sDoc{}), "5552000"), 300, auth, response), 0) << auth.m_failureReason;
    EXPECT_EQ(m_rec->m_ssoDecryptData->m_msgEpId, 300);
    EXPECT_EQ(m_rec->m_ssoDecryptData->m_docEpId, 200);
}

TEST_F(cSsoTest, OriginChecksComeBeforeDecryption)
{
    // A body that does not decrypt: an origin failure is reported first.
    sRequest r = request(signedDoc(sDoc{}));
    // Changes only the copy that run() stores as the document; the SIP text keeps the valid body.
    // If decryption ran first, the first two blocks would report its failure and not the origin's.
    r.body = "bm90IGEgZG9jdW1lbnQ=";
    std::string response;
    {
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 200, auth, response, kAppliance, false), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 16.");
    }
    {
        // The client names the appliance in a forged Via but sends itself.
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 200, auth, response, kClient, true), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 15.");
    }
    {
        cSipBaseAuth auth;
        // This request carries a valid document from the right sender over mutual TLS, so the
        // single Via is the only thing left to refuse.
        EXPECT_EQ(run(request(signedDoc(sDoc{}), "5551000", "ab12cd34", 1), 200, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 19.");
    }
}

TEST_F(cSsoTest, MissingRecordPartsGive500)
{
    std::string response;
    {
        cSipBaseAuth auth;
        // Even without a record the caller gets a response text and a code, not just the failure
        // result.
        EXPECT_EQ(auth.AuthenticateSSOBody(nullptr, response), 1);
        EXPECT_EQ(auth.m_responseCode, 500);
        EXPECT_NE(response.find("pSipObj or pSipMsgStruct"), std::string::npos);
    }
    {
        cSipBaseAuth auth;
        EXPECT_EQ(run(request(signedDoc(sDoc{})), 200, auth, response, kAppliance, true, false), 1);
        expectRefused(auth, response, 500, "Failed to  Allocate a New sSsoDecryptData Resource.");
    }
}

TEST(SsoDocParse, ValuesBetweenTheirNames)
{
    cSipBaseAuth auth;
    struct sCase
    {
        const char* text;
        int result;
        const char* ons;
        const char* epid;
        int64_t stamp;
    } cases[] = {
        {"<ONS Number>5551</ONS Number><EPID>e1</EPID><Time Stamp>  +42x</Time Stamp>", 0, "5551", "e1", 42},
        {"<EPID>e1</EPID><ONS Number>5551</ONS Number>", 0, "5551", "e1", 7},  // stamp kept
        {"<ONS Number></ONS Number><EPID>e1</EPID>", 1, "", "e1", 7},
        {"</EPID><ONS Number>5551</ONS Number>", 1, "5551", "", 7},            // closing before opening
        {"<ONS Number>5551</ONS Number><EPID>e1</EPID><Time Stamp>-5</Time Stamp>", 1, "5551", "e1", -5},
        {"<ons number>5551</ons number><EPID>e1</EPID>", 1, "", "e1", 7},      // names are case-sensitive
    };
    for (const auto& c : cases)
    {
        sSsoDecryptData* d = sipAllocSsoDecryptData();
        ASSERT_NE(d, nullptr);
        // A preset that no case contains, so a result of 7 proves that the parser left the stamp
        // alone. The cases also show that a refused document keeps the values already read, such
        // as the stamp -5.
        d->m_timeStamp = 7;
        EXPECT_EQ(auth.parseSsoDoc(c.text, d), c.result) << c.text;
        EXPECT_STREQ(d->m_onsDn, c.ons) << c.text;
        EXPECT_STREQ(d->m_epid, c.epid) << c.text;
        EXPECT_EQ(d->m_timeStamp, c.stamp) << c.text;
        std::free(d);
    }
    EXPECT_EQ(auth.parseSsoDoc("<ONS Number>1</ONS Number><EPID>e</EPID>", nullptr), 1);
    sSsoDecryptData* d = sipAllocSsoDecryptData();
    EXPECT_EQ(auth.parseSsoDoc("", d), 1);
    // A value longer than its field is refused, never cut.
    const std::string longEpid(SIP_SSO_EPID_MAX + 1, 'e');
    // One character over the limit is enough. A cut epid could equal another device's, so the
    // length has to fail the document.
    EXPECT_EQ(auth.parseSsoDoc("<ONS Number>1</ONS Number><EPID>" + longEpid + "</EPID>", d), 1);
    std::free(d);
}

TEST(SsoFromEpid, ExactOrLastEightCharacters)
{
    struct sCase
    {
        const char* fromEpid;
        const char* uuid;
        int result;
    } cases[] = {
        {"ab12cd34", "ab12cd34", 0},
        {"0000ab12cd34", "ab12cd34", 0},  // 12 characters: the last 8 count
        {"0000ab12cd34", "0000ab12cd34", 0},
        {"ab12cd35", "ab12cd34", 1},
        {"ab12cd34", "", 1},  // a token without uuid never matches
    };
    for (const auto& c : cases)
    {
        // The message is built anew for each case and declared before the cSip object, so the
        // buffer passed to parse outlives it.
        std::string text = std::string("INVITE sip:b@example.com SIP/2.0\r\n"
                                       "Via: SIP/2.0/TLS 192.0.2.1:5061;branch=z9hG4bK-1\r\n"
                                       "From: <sip:a@example.com>;tag=1;epid=") +
                           c.fromEpid +
                           "\r\nTo: <sip:b@example.com>\r\nCall-ID: e1\r\nCSeq: 1 INVITE\r\n"
                           "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        cSip sip;
        sip.parse(text.data(), static_cast<int>(text.size()));
        cSipBaseAuth auth;
        EXPECT_EQ(auth.compareFrEpid(&sip, c.uuid), c.result) << c.fromEpid << " / " << c.uuid;
    }
    std::string text = "INVITE sip:b@example.com SIP/2.0\r\nVia: SIP/2.0/TLS 192.0.2.1:5061;branch=z9hG4bK-1\r\n"
                       "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\nCall-ID: e1\r\n"
                       "CSeq: 1 INVITE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    cSip sip;
    sip.parse(text.data(), static_cast<int>(text.size()));
    cSipBaseAuth auth;
    // A From without an epid and an empty uuid are both empty, yet this must not count as a match,
    // or a request naming no device would pass.
    EXPECT_EQ(auth.compareFrEpid(&sip, ""), 1);
}

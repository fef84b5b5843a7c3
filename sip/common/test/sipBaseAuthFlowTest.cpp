// Digest authentication of requests through the entry points: a round trip computed as RFC 2617 /
// RFC 7616 clients do (qop auth and none) is accepted; wrong responses are counted up to the
// limit; a stale nonce is renewed with stale=true; a replayed nonce count is refused; a forged Via
// or Contact naming a trusted host does not skip authentication; the refusals of the flows and the
// response texts. Leaves out the token and single-sign-on checks.
#include "DalDb.h"
#include "RssSip.h"
#include "XlaData.h"
#include "headerFields.h"
#include "sipAuthTestClock.h"
#include "sipDASyncData.h"
#include "sipQMessageDelete.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

std::string cSip::null_str;

namespace
{
std::string md5(const std::string& s)
{
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : d)
    {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// A parameter of a challenge line (quotes removed); empty when absent.
std::string challengeParam(const std::string& response, const std::string& name)
{
    const std::size_t line = response.find("WWW-Authenticate: Digest ");
    if (line == std::string::npos)
        return std::string();
    const std::size_t end = response.find("\r\n", line);
    const std::string text = response.substr(line, end - line);
    std::size_t p = text.find(" " + name + "=");
    if (p == std::string::npos)
        p = text.find("," + name + "=");
    if (p == std::string::npos)
        return std::string();
    p += name.size() + 2;
    if (text[p] == '"')
        return text.substr(p + 1, text.find('"', p + 1) - p - 1);
    return text.substr(p, text.find_first_of(", ", p) - p);
}

// What an RFC 2617 client sends back for a challenge.
struct sClient
{
    std::string user = "alice";
    std::string realm = "example.com";
    std::string password = "s3cret";
    std::string uri = "sip:example.com";
    std::string cnonce = "0a4f113b";

    std::string authorization(const std::string& method, const std::string& nonce, const std::string& qop,
                              unsigned nc) const
    {
        char ncText[9];
        std::snprintf(ncText, sizeof(ncText), "%08x", nc);
        const std::string ha1 = md5(user + ":" + realm + ":" + password);
        const std::string ha2 = md5(method + ":" + uri);
        const std::string response = qop.empty()
                                         ? md5(ha1 + ":" + nonce + ":" + ha2)
                                         : md5(ha1 + ":" + nonce + ":" + ncText + ":" + cnonce + ":" + qop + ":" + ha2);
        std::string h = "Authorization: Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                        "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5";
        if (!qop.empty())
            h += ", qop=" + qop + ", nc=" + ncText + ", cnonce=\"" + cnonce + "\"";
        return h + "\r\n";
    }
};

struct sRequest
{
    std::string method = "REGISTER";
    std::string from = "sip:1000@example.com";
    std::vector<std::string> vias = {"SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-1"};
    std::string contact = "<sip:1000@192.0.2.10:5060>";
    std::string to = "<sip:1000@example.com>";
    std::string expires = "3600";
    std::string extra;  // further header lines

    std::string text() const
    {
        std::string t = method + " sip:example.com SIP/2.0\r\n";
        for (const std::string& v : vias)
            t += "Via: " + v + "\r\n";
        t += "Max-Forwards: 70\r\n";
        t += "From: <" + from + ">;tag=ft1\r\n";
        t += "To: " + to + "\r\n";
        t += "Call-ID: call-1@192.0.2.10\r\n";
        t += "CSeq: 1 " + method + "\r\n";
        if (!contact.empty())
            t += "Contact: " + contact + "\r\n";
        if (!expires.empty() && method == "REGISTER")
            t += "Expires: " + expires + "\r\n";
        t += extra;
        t += "Content-Length: 0\r\n\r\n";
        return t;
    }
};

struct sRecord
{
    std::unique_ptr<sip_msg_struct_t> rec;
    std::string text;
};

class AuthFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sipcmn_authflow_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        DAL::dalSetDbPath(m_dir + "/node.db");
        XLA::xlaSetDbPath(m_dir + "/translation.db");
        cSipCmnControl::sAuthSettings& a = sipCmnControl.auth();
        a = cSipCmnControl::sAuthSettings{};
        a.m_nonceSecret = "flow-test-secret";
        sipCmnControl.setVirtualAddresses("192.0.2.1", "", "", "");
        authtest::setMs(10000000);
        authtest::freshTable();
        subscriber("1000", "example.com", "alice", "s3cret");
    }
    void TearDown() override
    {
        authtest::freshTable();
        DAL::dalSetDbPath("");
        XLA::xlaSetDbPath("");
        for (const char* f : {"/node.db", "/node.db-wal", "/node.db-shm", "/translation.db", "/translation.db-wal",
                              "/translation.db-shm"})
            std::remove((m_dir + f).c_str());
        rmdir(m_dir.c_str());
    }

    static void subscriber(const char* dn, const char* realm, const char* user, const char* password)
    {
        ASSERT_EQ(RSS::rssSeedSubSip(dn, realm, user, password), 0);
    }
    static void systemEntry(const char* host, int port, bool trusted, const char* remoteRealm = "",
                            const char* remoteUser = "", const char* remotePassword = "")
    {
        ASSERT_EQ(RSS::rssSeedSysSip(host, port, trusted, "", "", "", remoteRealm, remoteUser, remotePassword), 0);
    }

    // A parsed record of the request from the source address.
    static sRecord record(const sRequest& r, const char* source = "192.0.2.10", int32_t epType = 1)
    {
        sRecord out;
        out.text = r.text();
        out.rec = std::make_unique<sip_msg_struct_t>(out.text.data(), out.text.size(), 7, false);
        out.rec->pSipObject = new cSip();
        std::string copy = out.text;
        out.rec->pSipObject->parse(copy.data(), static_cast<int>(copy.size()));
        out.rec->m_remoteAddr.m_addr.setIPAddress(source);
        out.rec->m_remoteAddr.m_port = 5060;
        out.rec->epType = epType;
        out.rec->epId = 10;
        return out;
    }

    // One request through AuthenticateRequest: its result and response.
    static bool authenticate(const sRequest& r, std::string& response, const char* source = "192.0.2.10",
                             sDASyncData* daSync = nullptr, uint8_t flags2 = 0)
    {
        sRecord rec = record(r, source);
        rec.rec->m_daSyncData = daSync;
        rec.rec->m_flags2 = flags2;
        cSipBaseAuth auth;
        std::string authInfo;
        response.clear();
        const bool answered = auth.AuthenticateRequest(rec.rec.get(), response, authInfo, nullptr);
        rec.rec->m_daSyncData = nullptr;  // not owned here
        return answered;
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::string m_dir;
};
} // namespace

TEST_F(AuthFlow, RoundTripQopAuthIsAccepted)
{
    sRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_EQ(response.rfind("SIP/2.0 401 Unauthorized\r\n", 0), 0u) << response;
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 13.")) << response;
    EXPECT_TRUE(has(response, "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-1\r\n"));
    EXPECT_TRUE(has(response, "Call-ID: call-1@192.0.2.10\r\n"));
    EXPECT_TRUE(has(response, "CSeq: 1 REGISTER\r\n"));
    EXPECT_TRUE(has(response, "To: <sip:1000@example.com>;tag="));
    EXPECT_EQ(challengeParam(response, "realm"), "example.com");
    EXPECT_EQ(challengeParam(response, "qop"), "auth,auth-int,auth-extd-int,auth-hdr-int");
    EXPECT_EQ(challengeParam(response, "algorithm"), "MD5");
    const std::string nonce = challengeParam(response, "nonce");
    ASSERT_FALSE(nonce.empty());
    EXPECT_FALSE(has(response, "s3cret"));

    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
    cSipAuthInfo* e = findAuthInfoByKey("1000@192.0.2.10:5060");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->m_authenticated);
    EXPECT_EQ(e->m_attempts, 0);
}

TEST_F(AuthFlow, RoundTripWithoutQopIsAcceptedAndFillsTheDataSyncBlock)
{
    sRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengeParam(response, "nonce");
    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "", 0);
    sDASyncData da;
    EXPECT_FALSE(authenticate(r, response, "192.0.2.10", &da)) << response;
    EXPECT_EQ(da.m_userName, "alice");
    EXPECT_EQ(da.m_realm, "example.com");
    std::string a1Hex(33, '\0');
    convertBin2Hex(a1Hex.data(), da.m_a1, 16);
    EXPECT_EQ(a1Hex.c_str(), md5("alice:example.com:s3cret"));
}

TEST_F(AuthFlow, WrongResponsesAreCountedUpToTheLimit)
{
    sipCmnControl.auth().m_authMaxAttempts = 5;
    sRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengeParam(response, "nonce");
    sClient wrong;
    wrong.password = "guess";
    for (unsigned i = 1; i <= 5; ++i)
    {
        r.extra = wrong.authorization("REGISTER", nonce, "auth", i);
        ASSERT_TRUE(authenticate(r, response));
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << i;
        EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 11.")) << i;
        EXPECT_EQ(challengeParam(response, "nonce"), nonce);
    }
    r.extra = wrong.authorization("REGISTER", nonce, "auth", 6);
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_EQ(response.rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u) << response;
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 8."));
    EXPECT_FALSE(has(response, "WWW-Authenticate"));

    // Over the limit even the right answer is refused until the nonce expires.
    sClient right;
    r.extra = right.authorization("REGISTER", nonce, "auth", 7);
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_TRUE(has(response, "- 8."));
}

TEST_F(AuthFlow, StaleNonceIsRenewedWithStaleTrue)
{
    sRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    const std::string oldNonce = challengeParam(response, "nonce");
    authtest::advanceMs(301000);
    sClient client;
    r.extra = client.authorization("REGISTER", oldNonce, "auth", 1);
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 10."));
    EXPECT_EQ(challengeParam(response, "stale"), "true");
    const std::string newNonce = challengeParam(response, "nonce");
    EXPECT_NE(newNonce, oldNonce);

    r.extra = client.authorization("REGISTER", newNonce, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
}

TEST_F(AuthFlow, ReplayedNonceCountIsRefused)
{
    sipCmnControl.auth().m_authReplayAttackCheck = 1;
    sRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengeParam(response, "nonce");
    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    ASSERT_FALSE(authenticate(r, response));
    ASSERT_TRUE(authenticate(r, response));  // the same request again
    EXPECT_EQ(response.rfind("SIP/2.0 403 Forbidden", 0), 0u);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 7."));
    EXPECT_EQ(findAuthInfoByKey("1000@192.0.2.10:5060")->m_attempts, 0);  // not an attempt
    r.extra = client.authorization("REGISTER", nonce, "auth", 2);
    EXPECT_FALSE(authenticate(r, response)) << response;
}

TEST_F(AuthFlow, OtherNonceOrOnlyProxyAuthorizationIsChallenged)
{
    sRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengeParam(response, "nonce");
    sClient client;
    r.extra = client.authorization("REGISTER", "1-00000000000000000000000000000000", "auth", 1);
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 9."));

    std::string proxy = client.authorization("REGISTER", nonce, "auth", 1);
    proxy.replace(0, std::string("Authorization").size(), "Proxy-Authorization");
    r.extra = proxy;
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 13."));
}

TEST_F(AuthFlow, ForgedViaOfATrustedHostDoesNotSkipAuthentication)
{
    systemEntry("192.0.2.99", 5060, true);
    sRequest r;
    r.vias = {"SIP/2.0/UDP 192.0.2.99:5060;branch=z9hG4bK-sbc"};
    r.expires = "0";  // an unregister through a border controller

    sDASyncData forged;
    std::string response;
    EXPECT_TRUE(authenticate(r, response, "203.0.113.5", &forged));
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
    EXPECT_FALSE(forged.isTrustedEndpoint);

    sDASyncData real;
    EXPECT_FALSE(authenticate(r, response, "192.0.2.99", &real));
    EXPECT_TRUE(real.isTrustedEndpoint);
}

TEST_F(AuthFlow, ForgedViaAlongThePathDoesNotSkipAuthentication)
{
    sipCmnControl.auth().m_authTraverseViaHdrs = true;
    systemEntry("192.0.2.99", 5060, true);
    sRequest r;
    r.vias = {"SIP/2.0/UDP 198.51.100.7:5060;branch=z9hG4bK-2", "SIP/2.0/UDP 192.0.2.99:5060;branch=z9hG4bK-1"};
    std::string response;
    EXPECT_TRUE(authenticate(r, response, "198.51.100.7"));
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
}

TEST_F(AuthFlow, ForgedContactOfATrustedHostDoesNotSkipAuthentication)
{
    systemEntry("192.0.2.99", 5060, true);
    sRequest r;
    r.contact = "<sip:1000@192.0.2.99:5060>";
    std::string response;
    EXPECT_TRUE(authenticate(r, response, "192.0.2.10", nullptr, sip_msg_struct_t::FLAG2_TRUSTED));
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
    EXPECT_FALSE(authenticate(r, response, "192.0.2.99", nullptr, sip_msg_struct_t::FLAG2_TRUSTED));
}

TEST_F(AuthFlow, ExemptionsAndRefusals)
{
    std::string response;
    sRequest ack;
    ack.method = "ACK";
    EXPECT_FALSE(authenticate(ack, response));

    sRequest tel;
    tel.from = "tel:+4989123";
    ASSERT_TRUE(authenticate(tel, response));
    EXPECT_EQ(response.rfind("SIP/2.0 403 Forbidden", 0), 0u);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 1."));
    EXPECT_FALSE(has(response, "WWW-Authenticate"));

    // Unknown subscriber and no local entry.
    sRequest unknown;
    unknown.from = "sip:2000@example.com";
    ASSERT_TRUE(authenticate(unknown, response));
    EXPECT_TRUE(has(response, "Authentication: No credentials are configured for the originator."));

    // Unknown endpoint type.
    sRecord rec = record(sRequest{}, "192.0.2.10", 9);
    cSipBaseAuth auth;
    std::string authInfo;
    ASSERT_TRUE(auth.AuthenticateRequest(rec.rec.get(), response, authInfo, nullptr));
    EXPECT_TRUE(has(response, "Authentication: Unable to locate subscriber/Endpoint in DB."));
}

TEST_F(AuthFlow, CleanFlowRefusesTelAndUnknownSubscribers)
{
    sipCmnControl.auth().m_cleanAuthentication = true;
    std::string response;
    sRequest tel;
    tel.from = "tel:+4989123";
    ASSERT_TRUE(authenticate(tel, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 2."));
    sRequest unknown;
    unknown.from = "sip:2000@example.com";
    ASSERT_TRUE(authenticate(unknown, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 2."));

    sRequest r;
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengeParam(response, "nonce");
    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
}

TEST_F(AuthFlow, ResponseKeepsTheReceivedToTagAndCarriesTheConfigurationBody)
{
    sRequest r;
    r.method = "INVITE";
    r.to = "<sip:2000@example.com>;tag=abc";
    sDASyncData da;
    da.m_configBody = "cfg=1";
    std::string response;
    ASSERT_TRUE(authenticate(r, response, "192.0.2.10", &da));
    EXPECT_TRUE(has(response, "\r\nTo: <sip:2000@example.com>;tag=abc\r\n")) << response;
    EXPECT_TRUE(has(response, "Content-Type: application/x-tramo-config\r\nContent-Length: 5\r\n\r\ncfg=1"));
    EXPECT_TRUE(has(response, "Warning: 399 192.0.2.1 \"Authentication: Failed to validate DA credentials - 13.\"\r\n"))
        << response;
}

TEST_F(AuthFlow, SubscriberKeysFromTheFromUserPart)
{
    std::string response;
    // Dialable characters and hexadecimal letters are used unchanged.
    for (const char* dn : {"+49(89)1234-5#", "beef"})
    {
        subscriber(dn, "example.com", "alice", "s3cret");
        sRequest r;
        r.from = std::string("sip:") + dn + "@example.com";
        ASSERT_TRUE(authenticate(r, response)) << dn;
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << dn;
        EXPECT_NE(findAuthInfoByKey((std::string(dn) + "@192.0.2.10:5060").c_str()), nullptr) << dn;
    }
    // A name needs its directory number; without one the request is refused.
    sRequest named;
    named.from = "sip:alice@example.com";
    ASSERT_TRUE(authenticate(named, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 3.")) << response;
}

TEST_F(AuthFlow, EndpointsWithSystemEntries)
{
    std::string response;
    // Remote credentials of the endpoint's host: challenged under the host key.
    systemEntry("192.0.2.20", 5060, false, "trunk.example.com", "trunk", "t-pass");
    sRequest r;
    r.contact = "<sip:gw@192.0.2.20:5060>";
    r.from = "sip:gw@192.0.2.20";
    sRecord rec = record(r, "192.0.2.20", 4);
    {
        cSipBaseAuth auth;
        std::string authInfo;
        ASSERT_TRUE(auth.AuthenticateRequest(rec.rec.get(), response, authInfo, nullptr));
        EXPECT_EQ(challengeParam(response, "realm"), "trunk.example.com");
        EXPECT_NE(findAuthInfoByKey("192.0.2.20"), nullptr);
    }

    // A trusted endpoint host passes when the request comes from it, and only then.
    systemEntry("192.0.2.30", 5060, true);
    r.contact = "<sip:gw@192.0.2.30:5060>";
    sRecord fromHost = record(r, "192.0.2.30", 3);
    sDASyncData da;
    fromHost.rec->m_daSyncData = &da;
    {
        cSipBaseAuth auth;
        std::string authInfo;
        EXPECT_FALSE(auth.AuthenticateRequest(fromHost.rec.get(), response, authInfo, nullptr));
        EXPECT_TRUE(da.isTrustedEndpoint);
    }
    fromHost.rec->m_daSyncData = nullptr;
    sRecord forged = record(r, "203.0.113.9", 3);
    {
        cSipBaseAuth auth;
        std::string authInfo;
        EXPECT_TRUE(auth.AuthenticateRequest(forged.rec.get(), response, authInfo, nullptr));
    }

    // An IP host without a system entry falls back to the local entry, here missing.
    r.contact = "<sip:gw@192.0.2.40:5060>";
    sRecord unknown = record(r, "192.0.2.40", 4);
    {
        cSipBaseAuth auth;
        std::string authInfo;
        ASSERT_TRUE(auth.AuthenticateRequest(unknown.rec.get(), response, authInfo, nullptr));
        EXPECT_TRUE(has(response, "Authentication: No credentials are configured for the originator."));
    }
}

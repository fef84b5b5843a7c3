// Digest authentication of requests through the entry points (with subscriber and system entries
// of the data-access library): a round trip through the standard and the clean flow; a forged Via
// or Contact naming a trusted host does not skip authentication; exemptions, refusals, keys of
// subscribers and endpoints; the originator look-ups and trusted-host checks called directly (port
// fallback, default ports of Vias without port, the Via walk, unregisters, the wildcard Contact).
// The table step itself is covered by the table-step tests; the token and single-sign-on checks
// are left out.
#include "DalDb.h"
#include "OpRtt.h"
#include "RssSip.h"
#include "XlaData.h"
#include "sipAuthTestClock.h"
#include "sipAuthTestMsg.h"
#include "sipDASyncData.h"
#include "sipCmnTrace.h"
#include "sipViaParts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <system_error>
#include <unistd.h>

std::string cSip::null_str;

using namespace authtest;

namespace
{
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
        // Everything the databases made beside their files goes too.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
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

    // One request through AuthenticateRequest: its result and response.
    static bool authenticate(const sAuthRequest& r, std::string& response, const char* source = "192.0.2.10",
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


    std::string m_dir;
};
} // namespace

TEST_F(AuthFlow, RoundTripQopAuthIsAccepted)
{
    sAuthRequest r;
    std::string response;
    ASSERT_TRUE(authenticate(r, response));
    EXPECT_EQ(response.rfind("SIP/2.0 401 Unauthorized\r\n", 0), 0u) << response;
    EXPECT_FALSE(has(response, "Warning:")) << response;
    EXPECT_TRUE(has(response, "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-1\r\n"));
    EXPECT_TRUE(has(response, "Call-ID: call-1@192.0.2.10\r\n"));
    EXPECT_TRUE(has(response, "CSeq: 1 REGISTER\r\n"));
    EXPECT_TRUE(has(response, "To: <sip:1000@example.com>;tag="));
    EXPECT_EQ(challengeParam(response, "algorithm"), "MD5");
    const std::string nonce = challengedNonce(response);
    ASSERT_FALSE(nonce.empty());

    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
    cSipAuthInfo* e = findAuthInfoByKey("1000@192.0.2.10:5060");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->m_authenticated);
    EXPECT_EQ(e->m_attempts, 0);
}

// The subscriber's entry is read from the database for the challenge only:
// the answer to it and the next registrations find it kept. A password
// changed in between is the one checked at once.
TEST_F(AuthFlow, TheCredentialsAreReadOncePerExchangeAndAChangeIsSeenAtOnce)
{
    sAuthRequest r;
    std::string response;
    const uint64_t start = RSS::rssSipDatabaseReads();
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengedNonce(response);
    ASSERT_FALSE(nonce.empty()) << response;
    const uint64_t challengeReads = RSS::rssSipDatabaseReads() - start;
    EXPECT_EQ(challengeReads, 1u);

    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
    r.extra = client.authorization("REGISTER", nonce, "auth", 2);
    EXPECT_FALSE(authenticate(r, response)) << response;
    EXPECT_EQ(RSS::rssSipDatabaseReads() - start, challengeReads);

    subscriber("1000", "example.com", "alice", "changed");
    r.extra = client.authorization("REGISTER", nonce, "auth", 3);
    EXPECT_TRUE(authenticate(r, response));
    EXPECT_EQ(response.rfind("SIP/2.0 200", 0), std::string::npos) << response;
    client.password = "changed";
    r.extra.clear();
    ASSERT_TRUE(authenticate(r, response));
    const std::string fresh = challengedNonce(response);
    ASSERT_FALSE(fresh.empty()) << response;
    r.extra = client.authorization("REGISTER", fresh, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
}

TEST_F(AuthFlow, ForgedViaOfATrustedHostDoesNotSkipAuthentication)
{
    systemEntry("192.0.2.99", 5060, true);
    sAuthRequest r;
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
    sAuthRequest r;
    r.vias = {"SIP/2.0/UDP 198.51.100.7:5060;branch=z9hG4bK-2", "SIP/2.0/UDP 192.0.2.99:5060;branch=z9hG4bK-1"};
    std::string response;
    EXPECT_TRUE(authenticate(r, response, "198.51.100.7"));
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
}

TEST_F(AuthFlow, ForgedContactOfATrustedHostDoesNotSkipAuthentication)
{
    systemEntry("192.0.2.99", 5060, true);
    sAuthRequest r;
    r.contact = "<sip:1000@192.0.2.99:5060>";
    std::string response;
    EXPECT_TRUE(authenticate(r, response, "192.0.2.10", nullptr, sip_msg_struct_t::FLAG2_TRUSTED));
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
    EXPECT_FALSE(authenticate(r, response, "192.0.2.99", nullptr, sip_msg_struct_t::FLAG2_TRUSTED));
}

TEST_F(AuthFlow, ExemptionsAndRefusals)
{
    std::string response;
    sAuthRequest ack;
    ack.method = "ACK";
    EXPECT_FALSE(authenticate(ack, response));

    sAuthRequest tel;
    tel.from = "tel:+4989123";
    ASSERT_TRUE(authenticate(tel, response));
    EXPECT_EQ(response.rfind("SIP/2.0 403 Forbidden", 0), 0u);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 1."));
    EXPECT_FALSE(has(response, "WWW-Authenticate"));

    // Unknown subscriber and no local entry.
    sAuthRequest unknown;
    unknown.from = "sip:2000@example.com";
    ASSERT_TRUE(authenticate(unknown, response));
    EXPECT_TRUE(has(response, "Authentication: No credentials are configured for the originator."));

    // Unknown endpoint type.
    sRecord rec = record(sAuthRequest{}, "192.0.2.10", 9);
    cSipBaseAuth auth;
    std::string authInfo;
    ASSERT_TRUE(auth.AuthenticateRequest(rec.rec.get(), response, authInfo, nullptr));
    EXPECT_TRUE(has(response, "Authentication: Unable to locate subscriber/Endpoint in DB."));
}

TEST_F(AuthFlow, CleanFlowRefusesTelAndUnknownSubscribers)
{
    sipCmnControl.auth().m_cleanAuthentication = true;
    std::string response;
    sAuthRequest tel;
    tel.from = "tel:+4989123";
    ASSERT_TRUE(authenticate(tel, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 2."));
    sAuthRequest unknown;
    unknown.from = "sip:2000@example.com";
    ASSERT_TRUE(authenticate(unknown, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 2."));

    sAuthRequest r;
    ASSERT_TRUE(authenticate(r, response));
    const std::string nonce = challengeParam(response, "nonce");
    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_FALSE(authenticate(r, response)) << response;
}

TEST_F(AuthFlow, SubscriberKeysFromTheFromUserPart)
{
    std::string response;
    // Dialable characters and hexadecimal letters are used unchanged.
    for (const char* dn : {"+49(89)1234-5#", "beef"})
    {
        subscriber(dn, "example.com", "alice", "s3cret");
        sAuthRequest r;
        r.from = std::string("sip:") + dn + "@example.com";
        ASSERT_TRUE(authenticate(r, response)) << dn;
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << dn;
        EXPECT_NE(findAuthInfoByKey((std::string(dn) + "@192.0.2.10:5060").c_str()), nullptr) << dn;
    }
    // A name needs its directory number; without one the request is refused.
    sAuthRequest named;
    named.from = "sip:alice@example.com";
    ASSERT_TRUE(authenticate(named, response));
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 3.")) << response;
}

TEST_F(AuthFlow, EndpointsWithSystemEntries)
{
    std::string response;
    // Remote credentials of the endpoint's host: challenged under the host key.
    systemEntry("192.0.2.20", 5060, false, "trunk.example.com", "trunk", "t-pass");
    sAuthRequest r;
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

namespace
{
// The library's trace lines, error and detail, written to a trace file of the
// test's own while it lives.
class AuthTraceFile
{
public:
    AuthTraceFile()
    {
        char dir[] = "/tmp/sipcmn_authflowtrc_XXXXXX";
        if (::mkdtemp(dir) != nullptr)
            m_dir = dir;
        ::setenv("VYT_LOG_DIR", m_dir.c_str(), 1);
        OpRttReopen();
        if (OpRttInternalTraceTrid < 0)
            OpRttRegFacility(&OpRttInternalTraceTrid, "SIPCMN_AUTHFLOW_TEST");
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR | SIPCMN_TRC_INFO);
    }
    ~AuthTraceFile()
    {
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        std::remove(OpRttTraceFilePath());
        ::unsetenv("VYT_LOG_DIR");
        OpRttReopen();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string text() const
    {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_dir;
};
} // namespace

// The endpoint path's trace lines carry their values as written: a proxy's
// OPTIONS names its attribute word as a signed number (both flows); an
// endpoint whose contact list cannot be read names the look-up's own result
// and the reply's return code.
TEST_F(AuthFlow, EndpointTraceLinesCarryTheLookUpsValues)
{
    AuthTraceFile trace;
    std::string response;
    for (const bool clean : {false, true})
    {
        SCOPED_TRACE(clean ? "clean flow" : "standard flow");
        sipCmnControl.auth().m_cleanAuthentication = clean;
        sAuthRequest r;
        r.method = "OPTIONS";
        sRecord rec = record(r, "192.0.2.20", 3);
        rec.rec->epAttrs2 = 0x80000800u;
        const std::size_t before = trace.text().size();
        cSipBaseAuth auth;
        std::string authInfo;
        EXPECT_FALSE(auth.AuthenticateRequest(rec.rec.get(), response, authInfo, nullptr));
        EXPECT_TRUE(has(trace.text().substr(before),
                        "attrs2=-2147481600. Request came from Endpoint with Proxy bit checked. Will not challenge."))
            << trace.text().substr(before);
    }
    sipCmnControl.auth().m_cleanAuthentication = false;

    // Translation data that cannot be opened (their folder is a file): the
    // look-up fails with the error return code.
    std::ofstream(m_dir + "/file").put('x');
    XLA::xlaSetDbPath(m_dir + "/file/translation.db");
    sAuthRequest r;
    r.method = "INVITE";
    sRecord rec = record(r, "192.0.2.20", 4);
    const std::size_t before = trace.text().size();
    cSipBaseAuth auth;
    std::string authInfo;
    EXPECT_TRUE(auth.AuthenticateRequest(rec.rec.get(), response, authInfo, nullptr));
    EXPECT_TRUE(has(response, "Authentication: No credentials are configured for the originator."));
    EXPECT_TRUE(has(trace.text().substr(before),
                    "Unable to find contact list for epId <10>, ret_val <0>, returnCode <2>, contacts <0>."))
        << trace.text().substr(before);
}

// ---- originator look-ups and trusted hosts, called directly ----------------

namespace
{
// One parsed request and an object that knows where it came from.
struct sParsed
{
    sRecord rec;
    cSipBaseAuth auth;
    sParsed(const sAuthRequest& r, const char* source) : rec(record(r, source))
    {
        auth.setSourceAddress(rec.rec->m_remoteAddr.m_addr);
    }
    cSip* sip() { return rec.rec->pSipObject; }
};

// The configured TLS port differs from 5061 for these tests.
class TrustedHosts : public AuthFlow
{
protected:
    void SetUp() override
    {
        AuthFlow::SetUp();
        m_saved = std::make_unique<cSipCmnControl>(sipCmnControl);
        sipCmnControl.setSipPorts(5060, 5071, 5072);
    }
    void TearDown() override
    {
        sipCmnControl = *m_saved;
        AuthFlow::TearDown();
    }
    std::unique_ptr<cSipCmnControl> m_saved;
};
} // namespace

TEST_F(TrustedHosts, SystemEntryOfThePortBeforeTheHostOnlyEntry)
{
    systemEntry("192.0.2.61", 0, false, "host.example", "h-user", "h-pass");
    systemEntry("192.0.2.61", 5070, false, "port.example", "p-user", "p-pass");
    cSipBaseAuth auth;
    struct
    {
        int port;
        bool usePort;
        const char* realm;
    } cases[] = {{5070, true, "port.example"}, {5080, true, "host.example"}, {5070, false, "host.example"}};
    for (const auto& c : cases)
    {
        ASSERT_EQ(auth.getRssSysDbInfo("192.0.2.61", c.port, c.usePort), 0) << c.port;
        EXPECT_STREQ(auth.sysRemoteRealm(), c.realm) << c.port << " " << c.usePort;
        EXPECT_EQ(auth.m_sysEntry.m_port, c.port);  // the given port on the way out
    }
    EXPECT_EQ(auth.getRssSysDbInfo("192.0.2.62", 5070, true), 1);
}

TEST_F(TrustedHosts, ViaWithoutPortTakesTheDefaultPortOfItsTransport)
{
    systemEntry("192.0.2.70", 5071, true);  // the configured TLS port
    systemEntry("192.0.2.71", 5060, true);
    struct
    {
        const char* via;
        const char* source;
        int trusted;
        const char* key;
    } cases[] = {
        {"SIP/2.0/TLS 192.0.2.70;branch=z9hG4bK-t", "192.0.2.70", 1, "1000@192.0.2.70:5071"},
        {"SIP/2.0/tls 192.0.2.70;branch=z9hG4bK-t", "192.0.2.70", 1, "1000@192.0.2.70:5071"},
        {"SIP/2.0/TLS 192.0.2.70:5061;branch=z9hG4bK-t", "192.0.2.70", 0, "1000@192.0.2.70:5061"},
        {"SIP/2.0/UDP 192.0.2.71;branch=z9hG4bK-u", "192.0.2.71", 1, "1000@192.0.2.71:5060"},
        {"SIP/2.0/TCP 192.0.2.71;branch=z9hG4bK-u", "192.0.2.71", 1, "1000@192.0.2.71:5060"},
        {"SIP/2.0/TLS 192.0.2.71;branch=z9hG4bK-u", "192.0.2.71", 0, "1000@192.0.2.71:5071"},
    };
    for (const auto& c : cases)
    {
        sAuthRequest r;
        r.vias = {c.via};
        sParsed p(r, c.source);
        char key[256] = {};
        EXPECT_EQ(p.auth.FindCredentialsUsingViaHdrs(p.sip(), key), c.trusted) << c.via;
        std::snprintf(key, sizeof key, "1000");
        p.auth.buildAuthInfoKey(p.sip(), key, sizeof key);
        EXPECT_STREQ(key, c.key) << c.via;
    }
}

// The table key: the subscriber key, "@" and the bottom Via's host and
// port, cut to the key's room with its terminator as snprintf cuts them (a
// key already full is left alone).
TEST_F(TrustedHosts, AuthInfoKeyIsCutToItsRoom)
{
    const std::string longHost = std::string(40, 'h') + ".example";
    const struct
    {
        std::string via;
        std::string host;
        int port;
    } vias[] = {
        {"SIP/2.0/UDP 192.0.2.71:5070;branch=z9hG4bK-u", "192.0.2.71", 5070},
        {"SIP/2.0/UDP 192.0.2.71;branch=z9hG4bK-a\r\nVia: SIP/2.0/TCP 198.51.100.9:6000;branch=z9hG4bK-b",
         "198.51.100.9", 6000},
        {"SIP/2.0/UDP " + longHost + ":5080;branch=z9hG4bK-l", longHost, 5080},
    };
    const int sizes[] = {1, 2, 4, 5, 6, 12, 17, 18, 19, 20, 26, 50, 54, 55, 56, 64, 256};
    for (const auto& v : vias)
    {
        sAuthRequest r;
        r.vias = {v.via};
        sParsed p(r, "192.0.2.71");
        ASSERT_NE(p.sip(), nullptr);
        for (const int size : sizes)
        {
            std::vector<char> key(static_cast<std::size_t>(size), 'x');
            std::snprintf(key.data(), key.size(), "1000");
            p.auth.buildAuthInfoKey(p.sip(), key.data(), size);
            ASSERT_EQ(sipparts::viaCount(*p.sip()), v.via.find("\r\n") == std::string::npos ? 1 : 2);
            const sipparts::sHostPort bottom = sipparts::bottomViaHostPort(*p.sip());
            ASSERT_EQ(bottom.host, v.host);
            ASSERT_EQ(bottom.port, v.port);
            std::vector<char> expected(static_cast<std::size_t>(size), 'x');
            std::snprintf(expected.data(), expected.size(), "1000");
            const std::size_t used = std::strlen(expected.data());
            if (used + 1 < static_cast<std::size_t>(size))
                std::snprintf(expected.data() + used, expected.size() - used, "@%s:%d", v.host.substr(0, 255).c_str(),
                              v.port);
            EXPECT_STREQ(key.data(), expected.data()) << v.host.size() << " " << size;
        }
    }
}

TEST_F(TrustedHosts, ViaWalkTakesTheFirstRemoteCredentialsAndStopsAtATrustedHost)
{
    systemEntry("198.51.100.2", 5060, false, "second.example", "second", "pw-2");
    systemEntry("198.51.100.3", 5060, false, "third.example", "third", "pw-3");
    systemEntry("192.0.2.80", 5071, true);
    sAuthRequest r;
    r.vias = {"SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bK-1", "SIP/2.0/UDP 198.51.100.2:5060;branch=z9hG4bK-2",
              "SIP/2.0/TLS 192.0.2.80;branch=z9hG4bK-3"};
    {
        // Remote credentials of the second Via, then the trusted third (the
        // sender): trusted, credentials dropped.
        sParsed p(r, "192.0.2.80");
        char key[256] = {};
        EXPECT_EQ(p.auth.FindCredentialsUsingViaHdrs(p.sip(), key), 1);
        EXPECT_STREQ(key, "192.0.2.80");
        EXPECT_NE(p.auth.m_flags & SIP_AUTH_FLAG_TRUSTED, 0);
        EXPECT_TRUE(p.auth.m_realm.empty());
        EXPECT_TRUE(p.auth.m_username.empty());
        EXPECT_TRUE(p.auth.m_password.empty());
    }
    // The third names a host with remote credentials instead: the second's
    // credentials stay, and the key holds the last host examined.
    r.vias[2] = "SIP/2.0/UDP 198.51.100.3:5060;branch=z9hG4bK-3";
    sParsed p(r, "198.51.100.1");
    char key[256] = {};
    EXPECT_EQ(p.auth.FindCredentialsUsingViaHdrs(p.sip(), key), 1);
    EXPECT_STREQ(key, "198.51.100.3");
    EXPECT_EQ(p.auth.m_flags & SIP_AUTH_FLAG_TRUSTED, 0);
    EXPECT_EQ(p.auth.m_realm, "second.example");
    EXPECT_EQ(p.auth.m_username, "second");
    EXPECT_EQ(p.auth.m_password, "pw-2");
    // Without any entry along the Vias there is nothing.
    r.vias = {"SIP/2.0/UDP 198.51.100.9:5060;branch=z9hG4bK-9"};
    sParsed none(r, "198.51.100.9");
    EXPECT_EQ(none.auth.FindCredentialsUsingViaHdrs(none.sip(), key), 0);
}

TEST_F(TrustedHosts, UnregisterForms)
{
    struct
    {
        const char* method;
        const char* expires;
        const char* contact;
        const char* extra;
        bool unregister;
    } cases[] = {
        {"REGISTER", "0", "<sip:1000@192.0.2.10:5060>", "", true},
        {"REGISTER", "3600", "<sip:1000@192.0.2.10:5060>;expires=0", "", true},
        {"REGISTER", "3600", "<sip:1000@192.0.2.10:5060>;expires=60, <sip:1000@192.0.2.11>;expires=0", "", true},
        {"REGISTER", "3600", "<sip:1000@192.0.2.10:5060>;expires=60", "", false},
        {"REGISTER", "3600", "<sip:1000@192.0.2.10:5060>", "", false},
        {"REGISTER", "", "<sip:1000@192.0.2.10:5060>", "", false},
        {"INVITE", "", "<sip:1000@192.0.2.10:5060>;expires=0", "Expires: 0\r\n", false},
    };
    for (const auto& c : cases)
    {
        sAuthRequest r;
        r.method = c.method;
        r.expires = c.expires;
        r.contact = c.contact;
        r.extra = c.extra;
        sParsed p(r, "192.0.2.10");
        EXPECT_EQ(p.auth.isUnregister(p.sip()), c.unregister) << c.method << " " << c.expires << " " << c.contact;
    }
}

TEST_F(TrustedHosts, UnregisterThroughABorderControllerNeedsOneViaAndTheSetting)
{
    struct
    {
        int enabled;
        int vias;
        bool fromSbc;
    } cases[] = {{1, 1, true}, {1, 2, false}, {0, 1, false}, {0, 2, false}};
    for (const auto& c : cases)
    {
        sipCmnControl.auth().m_enableSBCunregister = c.enabled;
        sAuthRequest r;
        r.expires = "0";
        if (c.vias == 2)
            r.vias.push_back("SIP/2.0/UDP 192.0.2.99:5060;branch=z9hG4bK-sbc");
        sParsed p(r, "192.0.2.10");
        EXPECT_EQ(p.auth.processUnregisterFromSbc(p.sip()), c.fromSbc) << c.enabled << " " << c.vias;
    }
}

TEST_F(TrustedHosts, WildcardContactIsCheckedByTheBottomVia)
{
    systemEntry("192.0.2.90", 5071, true);
    sAuthRequest r;
    r.contact = "*";
    r.expires = "0";
    r.vias = {"SIP/2.0/UDP 198.51.100.1:5060;branch=z9hG4bK-1", "SIP/2.0/TLS 192.0.2.90;branch=z9hG4bK-2"};
    sParsed wildcard(r, "192.0.2.90");
    EXPECT_TRUE(wildcard.auth.isSubscriberTrusted(wildcard.sip()));
    EXPECT_NE(wildcard.auth.m_flags & SIP_AUTH_FLAG_TRUSTED, 0);

    // A Contact that is not the wildcard is checked instead of the Via; its
    // default port over TLS is the configured one as well.
    r.contact = "<sip:1000@192.0.2.91:5060>";
    sParsed named(r, "192.0.2.90");
    EXPECT_FALSE(named.auth.isSubscriberTrusted(named.sip()));
    EXPECT_EQ(named.auth.m_flags & SIP_AUTH_FLAG_TRUSTED, 0);
    r.contact = "<sip:1000@192.0.2.90;transport=tls>";
    sParsed tls(r, "192.0.2.90");
    EXPECT_TRUE(tls.auth.isSubscriberTrusted(tls.sip()));
}

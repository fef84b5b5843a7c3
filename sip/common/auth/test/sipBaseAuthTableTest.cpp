// The table step of digest authentication with the originator's credentials known: a round trip
// computed as RFC 2617 / RFC 7616 clients do (qop auth and none) is accepted; wrong responses are
// counted up to the limit (a copy of a wrong request once), requests without credentials are not,
// and the right answer is accepted whatever the count; a stale nonce is renewed with stale=true; a
// nonce of an earlier instance with the same secret (configured or the node's own) is taken back,
// also by a BYE that is its first request; a replayed nonce count is refused; another nonce or
// Proxy-Authorization alone is challenged; the response texts (status line, Warning, copied
// headers, To tag, challenge, body). The originator look-ups are left out.
#include "sipAuthTestClock.h"
#include "sipAuthTestMsg.h"
#include "sipAuthTableStep.h"
#include "OpRtt.h"
#include "sipCmnTrace.h"
#include "sipDASyncData.h"
#include "sipNonceSecret.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

std::string cSip::null_str;

using namespace authtest;

using AuthTableStep = authtest::cAuthTableStep;
using authtest::KEY;

TEST_F(AuthTableStep, RoundTripQopAuthAndNone)
{
    sAuthRequest r;
    std::string response;
    ASSERT_EQ(step(r, response), 1);
    EXPECT_EQ(response.rfind("SIP/2.0 401 Unauthorized\r\n", 0), 0u) << response;
    // A request without credentials is the first step: no Warning.
    EXPECT_FALSE(has(response, "Warning:")) << response;
    const std::string nonce = challengedNonce(response);
    ASSERT_FALSE(nonce.empty());

    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_EQ(step(r, response), 0) << response;
    cSipAuthInfo* e = findAuthInfoByKey(KEY);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->m_authenticated);
    EXPECT_EQ(e->m_attempts, 0);

    // Without qop (RFC 2069 form), on the same nonce; the data-sync block gets the A1 digest.
    r.extra = client.authorization("REGISTER", nonce, "", 0);
    sDASyncData da;
    EXPECT_EQ(step(r, response, &da), 0) << response;
    EXPECT_EQ(da.m_userName, "alice");
    EXPECT_EQ(da.m_realm, "example.com");
    std::string a1Hex(33, '\0');
    convertBin2Hex(a1Hex.data(), da.m_a1, 16);
    EXPECT_EQ(a1Hex.c_str(), md5("alice:example.com:s3cret"));
}

TEST_F(AuthTableStep, MobileClientGetsAuthenticationInfo)
{
    sipCmnControl.auth().m_yrvoMutualAuth = true;
    sAuthRequest r;
    r.extra = "X-Brandel-YRVO: 1\r\n";
    const std::string nonce = challenge(r);
    sClient client;
    r.extra += client.authorization("REGISTER", nonce, "auth", 1);
    std::string response;
    std::string authInfo;
    ASSERT_EQ(step(r, response, nullptr, &authInfo), 0) << response;
    const std::string ha1 = md5("alice:example.com:s3cret");
    const std::string rspauth =
        md5(ha1 + ":" + nonce + ":00000001:" + client.cnonce + ":auth:" + md5(":" + client.uri));
    EXPECT_EQ(authInfo, "Authentication-Info: qop=\"auth\", rspauth=\"" + rspauth + "\", cnonce=\"" + client.cnonce +
                            "\", nc=00000001\r\n");
}

TEST_F(AuthTableStep, WrongResponsesAreCountedUpToTheLimit)
{
    sipCmnControl.auth().m_authMaxAttempts = 5;
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient wrong;
    wrong.password = "guess";
    std::string response;
    for (unsigned i = 1; i <= 5; ++i)
    {
        r.extra = wrong.authorization("REGISTER", nonce, "auth", i);
        ASSERT_EQ(step(r, response), 1);
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << i;
        EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 11.")) << i;
        EXPECT_EQ(challengeParam(response, "nonce"), nonce);
        EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, i);
    }
    r.extra = wrong.authorization("REGISTER", nonce, "auth", 6);
    ASSERT_EQ(step(r, response), 1);
    EXPECT_EQ(response.rfind("SIP/2.0 403 Forbidden\r\n", 0), 0u) << response;
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 8."));
    EXPECT_FALSE(has(response, "WWW-Authenticate"));

    // A request without credentials over the limit is challenged, not
    // refused, and not counted.
    r.extra.clear();
    ASSERT_EQ(step(r, response), 1);
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
    EXPECT_EQ(challengeParam(response, "nonce"), nonce);
    EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 6);

    // Over the limit the right answer is still accepted, and clears the count.
    sClient right;
    r.extra = right.authorization("REGISTER", nonce, "auth", 7);
    EXPECT_EQ(step(r, response), 0) << response;
    EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 0);
}

// Requests without credentials, or with a nonce the node did not give, are
// challenged however many come: they never count as attempts, so nobody can
// lock the subscriber out by sending requests in its name.
TEST_F(AuthTableStep, RequestsWithoutCredentialsAreChallengedAndNotCounted)
{
    sipCmnControl.auth().m_authMaxAttempts = 5;
    sAuthRequest r;
    const std::string nonce = challenge(r);
    std::string response;
    sClient client;
    for (int i = 0; i < 20; ++i)
    {
        r.extra = i % 2 == 0 ? std::string() : client.authorization("REGISTER", "1-00000000000000000000000000000000",
                                                                       "auth", 1);
        ASSERT_EQ(step(r, response), 1);
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << i << response;
        EXPECT_EQ(challengeParam(response, "nonce"), nonce);
    }
    EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 0);
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    EXPECT_EQ(step(r, response), 0) << response;
}

TEST_F(AuthTableStep, WrongCredentialsCannotWrapTheAttemptCounter)
{
    sipCmnControl.auth().m_authMaxAttempts = 5;
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient wrong;
    wrong.password = "guess";
    std::string response;
    for (unsigned i = 1; i <= 300; ++i)
    {
        r.extra = wrong.authorization("REGISTER", nonce, "auth", i);
        step(r, response);
    }
    EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 255);
    EXPECT_TRUE(has(response, "- 8."));
    EXPECT_EQ(response.rfind("SIP/2.0 403", 0), 0u);
}

// A request sent again over UDP, or reaching the table after its
// transaction ended, is the same attempt: same Call-ID, CSeq, top Via branch
// and credentials. It is answered as the first copy was and counted once; a
// request that differs in any of these is the client's next try and counts.
TEST_F(AuthTableStep, ACopyOfAFailedAttemptIsCountedOnce)
{
    sipCmnControl.auth().m_authMaxAttempts = 5;
    using tChange = void (*)(sAuthRequest&, sClient&);
    const tChange same = [](sAuthRequest&, sClient&) {};
    struct sCase
    {
        const char* name;
        tChange both;       // made to both requests
        tChange second;     // made to the second request only
        unsigned attempts;  // after both
    };
    const sCase cases[] = {
        {"the same request again", same, same, 1},
        {"the same request with a wrong user name", [](sAuthRequest&, sClient& c) { c.user = "mallory"; }, same, 1},
        {"the next CSeq", same, [](sAuthRequest& r, sClient&) { ++r.cseq; }, 2},
        {"another branch", same,
         [](sAuthRequest& r, sClient&) { r.vias = {"SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-2"}; }, 2},
        {"another Call-ID", same, [](sAuthRequest& r, sClient&) { r.callId = "call-2@192.0.2.10"; }, 2},
        {"another client nonce", same, [](sAuthRequest&, sClient& c) { c.cnonce = "77d1e0c2"; }, 2},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        authtest::freshTable();
        sAuthRequest r;
        const std::string nonce = challenge(r);
        sClient wrong;
        wrong.password = "guess";
        c.both(r, wrong);
        r.extra = wrong.authorization("REGISTER", nonce, "auth", 1);
        std::string first;
        ASSERT_EQ(step(r, first), 1);
        c.second(r, wrong);
        r.extra = wrong.authorization("REGISTER", nonce, "auth", 1);
        std::string second;
        ASSERT_EQ(step(r, second), 1);
        EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, c.attempts);
        // Answered as the first: the challenge again, with the same reason.
        EXPECT_EQ(second.rfind("SIP/2.0 401", 0), 0u) << second;
        EXPECT_EQ(challengeParam(second, "nonce"), nonce);
        const auto warning = [](const std::string& answer) {
            const std::size_t at = answer.find("\r\nWarning: ");
            return at == std::string::npos ? std::string() : answer.substr(at, answer.find("\r\n", at + 2) - at);
        };
        EXPECT_FALSE(warning(second).empty()) << second;
        EXPECT_EQ(warning(second), warning(first));
    }
}

// Every wrong try reaching the table twice locks nobody out sooner: the
// limit is reached at the sixth try as without copies, a copy of the refused
// try is refused as it was, and the right answer is accepted after all.
TEST_F(AuthTableStep, CopiesOfWrongTriesDoNotBringTheLimitCloser)
{
    sipCmnControl.auth().m_authMaxAttempts = 5;
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient wrong;
    wrong.password = "guess";
    std::string response;
    for (unsigned i = 1; i <= 6; ++i)
    {
        r.cseq = i + 1;
        r.vias = {"SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-try" + std::to_string(i)};
        r.extra = wrong.authorization("REGISTER", nonce, "auth", i);
        for (int copy = 0; copy < 2; ++copy)
        {
            ASSERT_EQ(step(r, response), 1);
            EXPECT_EQ(response.rfind(i < 6 ? "SIP/2.0 401" : "SIP/2.0 403", 0), 0u) << "try " << i << " copy " << copy
                                                                                  << "\n" << response;
            EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, i) << "try " << i << " copy " << copy;
        }
    }
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 8.")) << response;

    sClient right;
    r.cseq = 8;
    r.vias = {"SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-right"};
    r.extra = right.authorization("REGISTER", nonce, "auth", 7);
    EXPECT_EQ(step(r, response), 0) << response;
    EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 0);
}

TEST_F(AuthTableStep, StaleNonceIsRenewedWithStaleTrue)
{
    sAuthRequest r;
    const std::string oldNonce = challenge(r);
    authtest::advanceMs(301000);
    sClient client;
    r.extra = client.authorization("REGISTER", oldNonce, "auth", 1);
    std::string response;
    ASSERT_EQ(step(r, response), 1);
    EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 10."));
    EXPECT_EQ(challengeParam(response, "stale"), "true");
    const std::string newNonce = challengeParam(response, "nonce");
    EXPECT_NE(newNonce, oldNonce);
    EXPECT_FALSE(findAuthInfoByKey(KEY)->m_stale);  // said once

    r.extra = client.authorization("REGISTER", newNonce, "auth", 1);
    EXPECT_EQ(step(r, response), 0) << response;
}

// A nonce the table no longer holds because it was renewed since is answered
// stale=true only when it is this server's and the response is right for it.
TEST_F(AuthTableStep, RenewedNonceIsStaleOnlyWhenAnsweredRight)
{
    struct sCase
    {
        const char* name;
        const char* password;  // the client's
        bool stale;
    };
    const sCase cases[] = {
        {"renewed nonce, right answer", "s3cret", true},
        {"renewed nonce, wrong password", "guess", false},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        sAuthRequest r;
        const std::string oldNonce = challenge(r);
        std::string response;
        // The nonce expires and is renewed by a request without credentials.
        authtest::advanceMs(301000);
        ASSERT_EQ(step(r, response), 1);
        ASSERT_NE(challengeParam(response, "nonce"), oldNonce);
        sClient client;
        client.password = c.password;
        r.extra = client.authorization("REGISTER", oldNonce, "auth", 2);
        ASSERT_EQ(step(r, response), 1);
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
        EXPECT_EQ(challengeParam(response, "stale"), c.stale ? "true" : "") << response;
        const std::string newNonce = challengeParam(response, "nonce");
        ASSERT_NE(newNonce, oldNonce);
        EXPECT_FALSE(findAuthInfoByKey(KEY)->m_stale);  // said once
        EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 1);  // an old nonce is no guess

        // The client answers the new nonce and is in.
        client.password = "s3cret";
        r.extra = client.authorization("REGISTER", newNonce, "auth", 1);
        EXPECT_EQ(step(r, response), 0) << response;
        TearDown();
    }
}

// A new instance of the checker (its table empty, as after a restart of the
// process) with the same secret accepts a nonce the old one issued, within
// the nonce's life and answered right; with another secret, a wrong password
// or past its life it challenges again (stale=true only for the server's own
// nonce answered right). With the replay check on, the nonce count the old
// instance saw is gone: the nonce is not taken back, only said stale.
TEST_F(AuthTableStep, NonceOfAnEarlierInstanceIsTakenBackWithinItsLife)
{
    struct sCase
    {
        const char* name;
        const char* secret;    // the new instance's
        const char* password;  // the client's
        int64_t laterMs;       // from the challenge to the answer
        int replayCheck;
        bool accepted;
        bool stale;            // when not accepted
    };
    const sCase cases[] = {
        {"same secret, right answer", "table-test-secret", "s3cret", 1000, 0, true, false},
        {"same secret, near the end of its life", "table-test-secret", "s3cret", 300000, 0, true, false},
        {"another secret", "other-secret", "s3cret", 1000, 0, false, false},
        {"wrong password", "table-test-secret", "guess", 1000, 0, false, false},
        {"past its life", "table-test-secret", "s3cret", 301000, 0, false, true},
        {"replay check on", "table-test-secret", "s3cret", 1000, 1, false, true},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        sAuthRequest r;
        const std::string oldNonce = challenge(r);
        sClient client;
        client.password = "s3cret";
        r.extra = client.authorization("REGISTER", oldNonce, "auth", 1);
        std::string response;
        ASSERT_EQ(step(r, response), 0) << response;

        // The new instance.
        authtest::freshTable();
        authtest::advanceMs(c.laterMs);
        sipCmnControl.auth().m_nonceSecret = c.secret;
        sipCmnControl.auth().m_authReplayAttackCheck = c.replayCheck;
        client.password = c.password;
        r.extra = client.authorization("REGISTER", oldNonce, "auth", 2);
        const int rc = step(r, response);
        if (c.accepted)
        {
            ASSERT_EQ(rc, 0) << response;
            const cSipAuthInfo* e = findAuthInfoByKey(KEY);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->m_nonce, oldNonce);
            EXPECT_TRUE(e->m_authenticated);
            // The nonce keeps the life it was issued with.
            r.extra = client.authorization("REGISTER", oldNonce, "auth", 3);
            EXPECT_EQ(step(r, response), 0) << response;
            authtest::advanceMs(301000 - c.laterMs);
            r.extra = client.authorization("REGISTER", oldNonce, "auth", 4);
            ASSERT_EQ(step(r, response), 1);
            EXPECT_EQ(challengeParam(response, "stale"), "true") << response;
            TearDown();
            continue;
        }
        ASSERT_EQ(rc, 1);
        EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
        EXPECT_EQ(challengeParam(response, "stale"), c.stale ? "true" : "") << response;
        const std::string newNonce = challengeParam(response, "nonce");
        ASSERT_NE(newNonce, oldNonce);
        ASSERT_NE(findAuthInfoByKey(KEY), nullptr);
        EXPECT_FALSE(findAuthInfoByKey(KEY)->m_stale);  // said once
        EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 0);  // an old nonce is no guess

        // The client answers the new nonce and is in.
        client.password = "s3cret";
        r.extra = client.authorization("REGISTER", newNonce, "auth", 1);
        EXPECT_EQ(step(r, response), 0) << response;
        TearDown();
    }
}

// A call's INVITE was challenged and answered by one uagate, which then
// ended; the BYE is the first request of the subscriber the next uagate
// sees (another method, the callee's URI, the next nonce count). Both took
// the node's nonce secret (none configured): the BYE's nonce is taken back
// and the BYE accepted; with a secret of its own the new process cannot
// tell the nonce its own and asks for new credentials.
TEST_F(AuthTableStep, AByeFirstAfterARestartIsTakenWithTheNodesSecret)
{
    char dirTemplate[] = "/tmp/authtable-node-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string runDir = dirTemplate;
    cSipCmnControl::sAuthSettings& a = sipCmnControl.auth();
    for (const bool nodeSecret : {true, false})
    {
        SCOPED_TRACE(nodeSecret ? "the node's secret" : "a secret of each process");
        SetUp();
        a.m_nonceSecretConfigured = false;
        a.m_nonceSecret = "drawn-by-the-first-process";
        if (nodeSecret)
        {
            ASSERT_TRUE(sipTakeNodeNonceSecret(runDir));
        }
        sAuthRequest invite;
        invite.method = "INVITE";
        const std::string nonce = challenge(invite);
        sClient client;
        client.uri = "sip:2002@example.com";
        invite.extra = client.authorization("INVITE", nonce, "auth", 1);
        std::string response;
        ASSERT_EQ(step(invite, response), 0) << response;

        // The next process: an empty table, a secret drawn anew.
        authtest::freshTable();
        authtest::advanceMs(15000);
        a.m_nonceSecret = "drawn-by-the-next-process";
        if (nodeSecret)
        {
            ASSERT_TRUE(sipTakeNodeNonceSecret(runDir));
        }
        sAuthRequest bye;
        bye.method = "BYE";
        bye.cseq = 3;
        client.uri = "sip:192.0.2.1:5060";
        client.cnonce = "77e1c0de";
        bye.extra = client.authorization("BYE", nonce, "auth", 2);
        const int rc = step(bye, response);
        if (nodeSecret)
        {
            EXPECT_EQ(rc, 0) << response;
            const cSipAuthInfo* e = findAuthInfoByKey(KEY);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->m_nonce, nonce);
            EXPECT_TRUE(e->m_authenticated);
        }
        else
        {
            ASSERT_EQ(rc, 1);
            EXPECT_EQ(response.rfind("SIP/2.0 401", 0), 0u) << response;
            EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 6.")) << response;
            EXPECT_EQ(challengeParam(response, "stale"), "") << response;
        }
        TearDown();
    }
    std::filesystem::remove_all(runDir);
}

TEST_F(AuthTableStep, ReplayedNonceCountIsRefused)
{
    sipCmnControl.auth().m_authReplayAttackCheck = 1;
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    std::string response;
    ASSERT_EQ(step(r, response), 0);
    ASSERT_EQ(step(r, response), 1);  // the same request again
    EXPECT_EQ(response.rfind("SIP/2.0 403 Forbidden", 0), 0u);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 7."));
    EXPECT_FALSE(has(response, "WWW-Authenticate"));
    EXPECT_EQ(findAuthInfoByKey(KEY)->m_attempts, 0);  // not an attempt
    r.extra = client.authorization("REGISTER", nonce, "auth", 2);
    EXPECT_EQ(step(r, response), 0) << response;
}

TEST_F(AuthTableStep, OtherNonceOrOnlyProxyAuthorizationIsChallenged)
{
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient client;
    r.extra = client.authorization("REGISTER", "1-00000000000000000000000000000000", "auth", 1);
    std::string response;
    ASSERT_EQ(step(r, response), 1);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 9."));

    std::string proxy = client.authorization("REGISTER", nonce, "auth", 1);
    proxy.replace(0, std::string("Authorization").size(), "Proxy-Authorization");
    r.extra = proxy;
    ASSERT_EQ(step(r, response), 1);
    // Proxy credentials are none to a 401 challenge: challenged again, as
    // the first time (no Warning).
    EXPECT_TRUE(has(response, "SIP/2.0 401 Unauthorized\r\n")) << response;
    EXPECT_FALSE(has(response, "Warning:")) << response;

    // Credentials of another user.
    sClient other;
    other.user = "mallory";
    r.extra = other.authorization("REGISTER", nonce, "auth", 1);
    ASSERT_EQ(step(r, response), 1);
    EXPECT_TRUE(has(response, "Authentication: Failed to validate DA credentials - 12."));
}

TEST_F(AuthTableStep, InvalidKeyOfTheDataSyncBlockIsRejected)
{
    sAuthRequest r;
    const std::string nonce = challenge(r);
    sClient client;
    r.extra = client.authorization("REGISTER", nonce, "auth", 1);
    sDASyncData da;
    da.m_invalidKey = 1;
    std::string response;
    ASSERT_EQ(step(r, response, &da), 1);
    EXPECT_TRUE(has(response, "Authentication: Key is invalid."));
}

TEST_F(AuthTableStep, ResponseTexts)
{
    sAuthRequest r;
    r.method = "INVITE";
    r.to = "<sip:2000@example.com>;tag=abc";
    sDASyncData da;
    da.m_configBody = "cfg=1";
    std::string response;
    ASSERT_EQ(step(r, response, &da), 1);
    const std::string nonce = challengeParam(response, "nonce");
    EXPECT_EQ(response, "SIP/2.0 401 Unauthorized\r\n"
                        "Via: SIP/2.0/UDP 192.0.2.10:5060;branch=z9hG4bK-1\r\n"
                        "From: <sip:1000@example.com>;tag=ft1\r\n"
                        "Call-ID: call-1@192.0.2.10\r\n"
                        "CSeq: 1 INVITE\r\n"
                        "To: <sip:2000@example.com>;tag=abc\r\n"
                        "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"" +
                            nonce +
                            "\", algorithm=MD5, qop=\"auth,auth-int,auth-extd-int,auth-hdr-int\"\r\n"
                            "Content-Type: application/x-tramo-config\r\n"
                            "Content-Length: 5\r\n\r\ncfg=1");

    // Without a To tag a new one is added; a 403 carries no challenge and no body.
    r.to = "<sip:2000@example.com>";
    cSipBaseAuth auth;
    sRecord rec = record(r);
    auth.setupFromRecord(rec.rec.get());
    auth.m_responseCode = 403;
    auth.buildChallengeMsg(rec.rec.get(), response, "why", false);
    EXPECT_TRUE(has(response, "\r\nTo: <sip:2000@example.com>;tag=")) << response;
    EXPECT_FALSE(has(response, "WWW-Authenticate"));
    EXPECT_TRUE(response.size() > 4 && response.compare(response.size() - 23, 23, "\r\nContent-Length: 0\r\n\r\n") == 0)
        << response;
}

// The Warning line follows each answer's reason, the IP version of the
// request's local address and the node's address of the moment, whatever
// the answer before it carried; quotes and line ends of a reason are
// written as the Warning's encoder writes them.
TEST_F(AuthTableStep, WarningLineFollowsReasonAndAddress)
{
    const struct
    {
        const char* v4;
        const char* local;  // the request's local address
        const char* reason;
        const char* line;
    } cases[] = {
        {"192.0.2.1", "192.0.2.1", "first", "Warning: 399 192.0.2.1 \"first\"\r\n"},
        {"192.0.2.1", "192.0.2.1", "first", "Warning: 399 192.0.2.1 \"first\"\r\n"},
        {"192.0.2.1", "192.0.2.1", "second", "Warning: 399 192.0.2.1 \"second\"\r\n"},
        {"192.0.2.9", "192.0.2.1", "second", "Warning: 399 192.0.2.9 \"second\"\r\n"},
        {"192.0.2.9", "2001:db8::1", "second", "Warning: 399 2001:db8::5 \"second\"\r\n"},
        {"192.0.2.9", "192.0.2.1", "second", "Warning: 399 192.0.2.9 \"second\"\r\n"},
        {"192.0.2.9", "192.0.2.1", "a \"b\"\r\nc", "Warning: 399 192.0.2.9 \"a \\\"b\\\"  c\"\r\n"},
        {"192.0.2.9", "192.0.2.1", "", "Warning: 399 192.0.2.9 \"\"\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.v4) + " " + c.local + " " + c.reason);
        sipCmnControl.setVirtualAddresses(c.v4, "2001:db8::5", "", "");
        sAuthRequest r;
        sRecord rec = record(r);
        ASSERT_TRUE(rec.rec->m_localAddr.m_addr.setIPAddress(c.local));
        cSipBaseAuth auth;
        auth.setupFromRecord(rec.rec.get());
        auth.m_responseCode = 403;
        std::string response;
        auth.buildChallengeMsg(rec.rec.get(), response, c.reason, false);
        EXPECT_EQ(response.substr(0, response.find("\r\nVia:") + 2), std::string("SIP/2.0 403 Forbidden\r\n") + c.line);
    }
}

// The answer's To line is the request's as received: its first To line in
// full or compact form, blanks around the colon left out, another header
// whose name starts with "To" passed by.
TEST_F(AuthTableStep, AnswerCopiesTheRequestsToLineAsReceived)
{
    const struct
    {
        const char* lines;  // the request's lines in place of its To line
        const char* to;     // the answer's To value
    } cases[] = {
        {"To: <sip:1000@example.com>;tag=abc\r\n", "<sip:1000@example.com>;tag=abc"},
        {"t: <sip:1000@example.com>;tag=abc\r\n", "<sip:1000@example.com>;tag=abc"},
        {"T:<sip:1000@example.com>;tag=abc\r\n", "<sip:1000@example.com>;tag=abc"},
        {"to  :  <sip:1000@example.com> ;tag=abc  \r\n", "<sip:1000@example.com> ;tag=abc  "},
        {"Tomato: red\r\nTo: <sip:1000@example.com>;tag=abc\r\n", "<sip:1000@example.com>;tag=abc"},
        {"To: <sip:1000@example.com>;tag=abc\r\nt: <sip:2@example.com>;tag=x\r\n", "<sip:1000@example.com>;tag=abc"},
    };
    for (const auto& c : cases)
    {
        sAuthRequest r;
        r.to = "<sip:1000@example.com>;tag=abc";
        std::string text = r.text();
        const std::string line = "To: " + r.to + "\r\n";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, line.size(), c.lines);
        const std::unique_ptr<sip_msg_struct_t> rec = siptest::parsedRecord(text, 7);
        ASSERT_NE(rec->pSipObject, nullptr);
        cSipBaseAuth auth;
        auth.setupFromRecord(rec.get());
        auth.m_responseCode = 403;
        std::string response;
        auth.buildChallengeMsg(rec.get(), response, "why", false);
        EXPECT_TRUE(has(response, std::string("\r\nTo: ") + c.to + "\r\n")) << c.lines << response;
    }
}

// The check's trace lines are written when their level is on and not
// otherwise (their texts made only then), and name the user as the request
// wrote it, without its quotes.
TEST_F(AuthTableStep, TraceLinesOfTheCheckFollowTheirLevel)
{
    char dir[] = "/tmp/auth-trace-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    ::setenv("VYT_LOG_DIR", dir, 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    const auto traceText = [] {
        std::ifstream in(OpRttTraceFilePath());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const struct
    {
        unsigned mask;
        bool written;
    } cases[] = {{0, false}, {SIPCMN_TRC_ERROR, false}, {SIPCMN_TRC_INFO, true}, {0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        authtest::freshTable();
        sAuthRequest r;
        const std::string nonce = challenge(r);
        r.extra = sClient().authorization("REGISTER", nonce, "auth", 1);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, c.mask);
        const std::size_t before = traceText().size();
        std::string response;
        EXPECT_EQ(step(r, response), 0) << response;
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        const std::string lines = traceText().substr(before);
        EXPECT_EQ(has(lines, "LVL1:Authentication Hdr Data: user = alice, realm = example.com, nonce = " + nonce),
                  c.written)
            << lines;
        EXPECT_EQ(has(lines, "Authentication Successfull for user alice. Setting"), c.written) << lines;
        EXPECT_EQ(lines.empty(), !c.written) << lines;
    }
    std::remove(OpRttTraceFilePath());
    OpRttReopen();
    ::unsetenv("VYT_LOG_DIR");
    ::rmdir(dir);
}

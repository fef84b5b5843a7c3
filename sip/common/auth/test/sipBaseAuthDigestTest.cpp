// Digest computations: request digests as RFC 2617 / RFC 7616 clients compute them (qop auth,
// auth-int and none, MD5 and MD5-sess), rspauth, nonces (format, keyed by the server secret and
// independent of the password), the qop options offered, and the challenge and
// Authentication-Info header lines.
#include "sipAuthTestClock.h"
#include "sipAuthTestMsg.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using authtest::md5;

// The object as the validation leaves it: expected user, realm, password and the received fields.
cSipBaseAuth& client(cSipBaseAuth& a, const char* method, const std::string& qop)
{
    std::snprintf(a.m_method, sizeof(a.m_method), "%s", method);
    a.m_username = "Mufasa";
    a.m_realm = "testrealm@host.com";
    a.m_password = "Circle Of Life";
    a.m_nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    a.m_digestUri = "/dir/index.html";
    a.m_qop = qop;
    a.m_nc = "00000001";
    a.m_cnonce = "0a4f113b";
    return a;
}
} // namespace

TEST(AuthDigest, Rfc2617ExampleQopAuth)
{
    cSipBaseAuth a;
    client(a, "GET", "auth");
    std::string response;
    a.buildChallengeDigestResponse(a.m_password, response, false);
    EXPECT_EQ(response, "6629fae49393a05397450978507c4ef1");  // RFC 2617 section 3.5
}

TEST(AuthDigest, ClientComputationsQopNoneAuthIntSessAndRspauth)
{
    const std::string ha1 = md5("Mufasa:testrealm@host.com:Circle Of Life");
    {
        cSipBaseAuth a;
        client(a, "REGISTER", "");
        std::string response;
        a.buildChallengeDigestResponse(a.m_password, response, false);
        EXPECT_EQ(response, md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:" + md5("REGISTER:/dir/index.html")));
    }
    {
        cSipBaseAuth a;
        client(a, "INVITE", "auth-int");
        a.m_body = "v=0\r\n";
        std::string response;
        a.buildChallengeDigestResponse(a.m_password, response, false);
        const std::string ha2 = md5("INVITE:/dir/index.html:" + md5("v=0\r\n"));
        EXPECT_EQ(response, md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth-int:" + ha2));
    }
    {
        // auth-int over an empty body (a REGISTER's): the empty text's hash.
        cSipBaseAuth a;
        client(a, "REGISTER", "auth-int");
        std::string response;
        a.buildChallengeDigestResponse(a.m_password, response, false);
        const std::string ha2 = md5("REGISTER:/dir/index.html:" + md5(""));
        EXPECT_EQ(response, md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth-int:" + ha2));
        a.m_body = "v=0\r\n";
        a.buildChallengeDigestResponse(a.m_password, response, false);
        EXPECT_EQ(response, md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth-int:" +
                                md5("REGISTER:/dir/index.html:" + md5("v=0\r\n"))));
    }
    {
        cSipBaseAuth a;
        client(a, "REGISTER", "auth");
        a.m_algorithm = "MD5-sess";
        std::string response;
        unsigned char raw[16];
        a.buildChallengeDigestResponse(a.m_password, response, false, raw, sizeof(raw));
        const std::string sessHa1 = md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:0a4f113b");
        EXPECT_EQ(response, md5(sessHa1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" +
                                md5("REGISTER:/dir/index.html")));
        std::string rawHex(33, '\0');
        convertBin2Hex(rawHex.data(), raw, 16);
        EXPECT_EQ(rawHex.c_str(), sessHa1);
    }
    {
        cSipBaseAuth a;
        client(a, "REGISTER", "auth");
        std::string rspauth;
        a.buildChallengeDigestResponse(a.m_password, rspauth, true);
        EXPECT_EQ(rspauth,
                  md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" + md5(":/dir/index.html")));
        std::string line;
        a.buildAuthenticationInfoHdr(line);
        EXPECT_EQ(line, "Authentication-Info: qop=\"auth\", rspauth=\"" + rspauth +
                            "\", cnonce=\"0a4f113b\", nc=00000001\r\n");
    }
}

// Texts longer than the digests' room on the stack (a long user name,
// realm or password in A1, a client's long cnonce or nonce in the
// response) are hashed whole, in MD5 and MD5-sess, as short ones are.
TEST(AuthDigest, LongCredentialTextsAreHashedWhole)
{
    const std::string longText(400, 'q');
    const struct
    {
        const char* field;
        std::string user, realm, password, nonce, cnonce;
    } cases[] = {
        {"user", longText, "r", "p", "n", "c"},
        {"realm", "u", longText, "p", "n", "c"},
        {"password", "u", "r", longText, "n", "c"},
        {"nonce", "u", "r", "p", longText, "c"},
        {"cnonce", "u", "r", "p", "n", longText},
        {"all", longText, longText, longText, longText, longText},
    };
    for (const auto& c : cases)
        for (const char* algorithm : {"MD5", "MD5-sess"})
        {
            SCOPED_TRACE(std::string(c.field) + " " + algorithm);
            cSipBaseAuth a;
            client(a, "REGISTER", "auth");
            a.m_username = c.user;
            a.m_realm = c.realm;
            a.m_nonce = c.nonce;
            a.m_cnonce = c.cnonce;
            a.m_algorithm = algorithm;
            std::string ha1 = md5(c.user + ":" + c.realm + ":" + c.password);
            if (std::string(algorithm) == "MD5-sess")
                ha1 = md5(ha1 + ":" + c.nonce + ":" + c.cnonce);
            std::string a1;
            a.A1(c.password, a1);
            EXPECT_EQ(a1, ha1);
            std::string response;
            a.buildChallengeDigestResponse(c.password, response, false);
            EXPECT_EQ(response, md5(ha1 + ":" + c.nonce + ":00000001:" + c.cnonce + ":auth:" +
                                    md5("REGISTER:/dir/index.html")));
        }
}

// The thread keeps the last A2's hash: a request that differs from the one
// before it in method, URI, qop, body or kind (rspauth) gets its own hash,
// one that asks the same again gets the same; each as the plain MD5 of its
// text, in any order.
TEST(AuthDigest, EachA2IsTheHashOfItsOwnText)
{
    struct Case
    {
        const char* method;
        const char* uri;
        const char* qop;
        const char* body;
        bool responseAuth;
        const char* text;  // what is hashed
    };
    const Case cases[] = {
        {"REGISTER", "sip:a.example", "auth", "", false, "REGISTER:sip:a.example"},
        {"REGISTER", "sip:a.example", "auth", "", false, "REGISTER:sip:a.example"},
        {"REGISTER", "sip:b.example", "auth", "", false, "REGISTER:sip:b.example"},
        {"INVITE", "sip:b.example", "auth", "", false, "INVITE:sip:b.example"},
        {"INVITE", "sip:b.example", "auth", "", true, ":sip:b.example"},
        {"INVITE", "sip:b.example", "auth-int", "v=0\r\n", false, nullptr},
        {"INVITE", "sip:b.example", "auth-int", "v=1\r\n", false, nullptr},
        {"REGISTER", "sip:a.example", "auth", "", false, "REGISTER:sip:a.example"},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.method) + " " + c.uri + " " + c.qop + " " + c.body);
            cSipBaseAuth a;
            std::snprintf(a.m_method, sizeof(a.m_method), "%s", c.method);
            a.m_digestUri = c.uri;
            a.m_qop = c.qop;
            a.m_body = c.body;
            std::string ha2;
            a.A2(ha2, c.responseAuth);
            const std::string text =
                c.text != nullptr ? c.text : std::string(c.method) + ":" + c.uri + ":" + md5(c.body);
            EXPECT_EQ(ha2, md5(text));
        }
}

TEST(AuthDigest, SmallHelpers)
{
    std::string s = "\"quoted\"";
    unq(s);
    EXPECT_EQ(s, "quoted");
    s = "\"";
    unq(s);
    EXPECT_EQ(s, "");
    s = "plain";
    unq(s);
    EXPECT_EQ(s, "plain");
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    char hex[9];
    convertBin2Hex(hex, bytes, 4);
    EXPECT_STREQ(hex, "000fa0ff");
    std::string h;
    H("", h);
    EXPECT_EQ(h, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(getNonceTimeStamp("4000-0123"), 4000ul);
    EXPECT_EQ(getNonceTimeStamp("garbage"), 0ul);
    EXPECT_EQ(getNonceTimeStamp("-12"), 0ul);
}

TEST(AuthDigest, NonceIsStampAndKeyedHashIndependentOfThePassword)
{
    authtest::setMs(4000);
    char stamp[32];
    EXPECT_EQ(getCurrentTimeStamp(stamp), 4000u);
    EXPECT_STREQ(stamp, "4000");

    const std::string savedSecret = sipCmnControl.auth().m_nonceSecret;
    sipCmnControl.auth().m_nonceSecret = "server-secret-1";
    cSipBaseAuth a;
    a.m_digestUri = "sip:1000@192.0.2.5:5060";
    std::string n1;
    std::string n2;
    a.buildTraditionalNonce("password-one", stamp, n1);
    a.buildTraditionalNonce("password-two", stamp, n2);
    ASSERT_EQ(n1.size(), 5u + 32u);
    EXPECT_EQ(n1.substr(0, 5), "4000-");
    EXPECT_EQ(n1.find_first_not_of("0123456789abcdef", 5), std::string::npos);
    EXPECT_EQ(n1, n2);  // the password does not enter the nonce
    EXPECT_EQ(n1.find(md5("4000:sip:1000@192.0.2.5:5060:password-one")), std::string::npos);

    sipCmnControl.auth().m_nonceSecret = "server-secret-2";
    std::string n3;
    a.buildTraditionalNonce("password-one", stamp, n3);
    EXPECT_NE(n1, n3);
    a.m_digestUri = "sip:1001@192.0.2.5:5060";
    std::string n4;
    a.buildTraditionalNonce("password-one", stamp, n4);
    EXPECT_NE(n3, n4);
    sipCmnControl.auth().m_nonceSecret = savedSecret;
}

// The stamp's text is the clock's milliseconds cut to 32 bits in decimal,
// as "%u" writes them.
TEST(AuthDigest, TimeStampTextIsTheMillisecondsInDecimal)
{
    const int64_t cases[] = {0, 7, 4000, 4294967295LL, 4294967296LL + 12, 1767000000123LL};
    for (const int64_t ms : cases)
    {
        authtest::setMs(ms);
        char stamp[32];
        std::memset(stamp, 'x', sizeof stamp);
        const uint32_t value = getCurrentTimeStamp(stamp);
        EXPECT_EQ(value, static_cast<uint32_t>(ms));
        char expected[32];
        std::snprintf(expected, sizeof expected, "%u", value);
        EXPECT_STREQ(stamp, expected) << ms;
    }
    authtest::setMs(4000);
}

// A nonce is "<stamp>-<hex>" cut to the longest nonce kept: a stamp taken
// from a received nonce may be long.
TEST(AuthDigest, NonceIsCutToTheLongestKept)
{
    cSipBaseAuth a;
    a.m_digestUri = "sip:2001@192.0.2.7:5060";
    std::string full;
    a.buildTraditionalNonce("pw", "77", full);
    ASSERT_EQ(full.size(), 3u + 32u);
    const std::string hex = full.substr(3);
    const struct
    {
        std::size_t stampLength;
        std::size_t nonceLength;
    } cases[] = {{0, 33}, {17, 50}, {18, 50}, {48, 50}, {49, 50}, {50, 50}, {80, 50}};
    for (const auto& c : cases)
    {
        const std::string stamp(c.stampLength, '9');
        std::string nonce;
        a.buildTraditionalNonce("pw", stamp.c_str(), nonce);
        ASSERT_EQ(nonce.size(), c.nonceLength) << c.stampLength;
        // The password does not enter it, whatever the stamp.
        std::string other;
        a.buildTraditionalNonce("other", stamp.c_str(), other);
        EXPECT_EQ(nonce, other);
        EXPECT_EQ(nonce.substr(0, std::min(c.stampLength + 1, c.nonceLength)),
                  (stamp + "-").substr(0, std::min(c.stampLength + 1, c.nonceLength)));
    }
    std::string unstamped;
    a.buildTraditionalNonce("pw", nullptr, unstamped);
    EXPECT_EQ(unstamped.size(), 33u);
    EXPECT_EQ(unstamped.front(), '-');
}

// The nonce's hash is HMAC-SHA256 of "<stamp>:<digest URI>" under the
// server secret (its first 16 bytes in hex), whichever secret came before:
// the key a thread keeps follows each change of the secret. The secrets
// around the hash's block size (64) take each way of making the key (padded,
// exactly a block, hashed first), the long URI data of more than one block.
TEST(AuthDigest, NonceHashIsTheKeyedHashUnderTheSecretOfTheMoment)
{
    const std::string savedSecret = sipCmnControl.auth().m_nonceSecret;
    const std::string block(64, 'k');
    const std::string longUri = "sip:" + std::string(150, '7') + "@192.0.2.7:5060";
    const struct
    {
        std::string secret;
        std::string uri;
    } cases[] = {
        {"first-secret", "sip:2001@192.0.2.7:5060"},
        {"second-secret", "sip:2001@192.0.2.7:5060"},
        {"first-secret", "sip:2001@192.0.2.7:5060"},
        {"", "sip:2001@192.0.2.7:5060"},
        {"x", "sip:2001@192.0.2.7:5060"},
        {block.substr(0, 63), "sip:2001@192.0.2.7:5060"},
        {block, "sip:2001@192.0.2.7:5060"},
        {block + "k", "sip:2001@192.0.2.7:5060"},
        {std::string(200, '\xa5'), "sip:2001@192.0.2.7:5060"},
        {"first-secret", longUri},
        {std::string(200, '\xa5'), longUri},
    };
    cSipBaseAuth a;
    for (const auto& c : cases)
    {
        sipCmnControl.auth().m_nonceSecret = c.secret;
        a.m_digestUri = c.uri;
        std::string nonce;
        a.buildTraditionalNonce("pw", "77", nonce);
        const std::string data = "77:" + c.uri;
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int macLen = 0;
        HMAC(EVP_sha256(), c.secret.data(), static_cast<int>(c.secret.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &macLen);
        ASSERT_GE(macLen, 16u);
        std::string hex;
        for (unsigned int i = 0; i < 16; ++i)
        {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", mac[i]);
            hex += two;
        }
        EXPECT_EQ(nonce, "77-" + hex) << "secret of " << c.secret.size() << " bytes, URI " << c.uri.size();
    }
    sipCmnControl.auth().m_nonceSecret = savedSecret;
}

// A stateless To tag is "snl_" and the first five bytes (low byte first,
// in hex) of the 64-bit FNV-1a hash of the server secret then the request's
// identity, finally mixed, under the secret of the moment: the state a
// thread keeps after the secret follows each change of it.
TEST(AuthDigest, StatelessTagIsTheHashUnderTheSecretOfTheMoment)
{
    const auto reference = [](const std::string& secret, const std::string& identity) {
        uint64_t h = 0xcbf29ce484222325ULL;
        for (const char c : secret + identity)
        {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ULL;
        }
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebULL;
        h ^= h >> 31;
        std::string tag = "snl_";
        for (int i = 0; i < 5; ++i, h >>= 8)
        {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(h & 0xFF));
            tag += two;
        }
        return tag;
    };
    const std::string savedSecret = sipCmnControl.auth().m_nonceSecret;
    const struct
    {
        std::string secret;
        std::string identity;
    } cases[] = {
        {"first-secret", "call-1\nft1\nz9hG4bK-1\n1"},
        {"second-secret", "call-1\nft1\nz9hG4bK-1\n1"},
        {"first-secret", "call-1\nft1\nz9hG4bK-1\n1"},
        {"first-secret", "call-1\nft1\nz9hG4bK-2\n1"},
        {"", "call-1\nft1\nz9hG4bK-1\n1"},
        {"", ""},
        {std::string(64, 'f'), std::string(300, '\xa5')},
    };
    cSipBaseAuth a;
    for (const auto& c : cases)
    {
        sipCmnControl.auth().m_nonceSecret = c.secret;
        std::string tag;
        a.buildStatelessTag(c.identity, tag);
        EXPECT_EQ(tag, reference(c.secret, c.identity)) << "secret " << c.secret << ", identity " << c.identity;
        // The nonce's key follows the same change of the secret.
        std::string nonce;
        a.m_digestUri = "sip:2001@192.0.2.7:5060";
        a.buildTraditionalNonce("pw", "77", nonce);
        const std::string data = "77:sip:2001@192.0.2.7:5060";
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int macLen = 0;
        HMAC(EVP_sha256(), c.secret.data(), static_cast<int>(c.secret.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &macLen);
        char first[3];
        std::snprintf(first, sizeof first, "%02x", mac[0]);
        EXPECT_EQ(nonce.substr(3, 2), first) << "secret " << c.secret;
    }
    sipCmnControl.auth().m_nonceSecret = savedSecret;
}

TEST(AuthDigest, QopOptionsOffered)
{
    const struct
    {
        int32_t bits;
        const char* offered;
    } cases[] = {
        {0x1f, "auth,auth-int,auth-extd-int,auth-hdr-int"},
        {0x5, "auth,auth-extd-int"},
        {0x2, "auth-int"},
        {0x8, "auth-hdr-int"},
        {0x0, ""},
        {0x0, ""},
        {0x3, "auth,auth-int"},
        {0x3, "auth,auth-int"},
        {0x1f, "auth,auth-int,auth-extd-int,auth-hdr-int"},
    };
    const int32_t saved = sipCmnControl.auth().m_authServerQopOptions;
    for (const auto& c : cases)
    {
        sipCmnControl.auth().m_authServerQopOptions = c.bits;
        cSipBaseAuth a;
        a.setQopHdr();
        EXPECT_EQ(a.m_qopOptions, c.offered) << c.bits;
    }
    sipCmnControl.auth().m_authServerQopOptions = saved;
}

TEST(AuthDigest, ChallengeHeaderLines)
{
    authtest::setMs(4000);
    sipCmnControl.auth().m_authServerQopOptions = 0x1f;
    cSipBaseAuth a;
    std::string text;
    EXPECT_EQ(a.addAuthenticateHeader(text), 1);  // no current entry: nothing written
    EXPECT_EQ(text, "");

    a.m_realm = "example.com";
    a.setQopHdr();
    cSipAuthInfo* e = a.generateNewChallenge("1000@192.0.2.5:5060");
    EXPECT_EQ(a.m_digestUri, "sip:1000@192.0.2.5:5060");
    EXPECT_EQ(e->m_timeStamp, 4000u);
    EXPECT_EQ(std::string(e->m_key), "1000@192.0.2.5:5060");
    a.m_responseCode = 401;
    ASSERT_EQ(a.addAuthenticateHeader(text), 0);
    EXPECT_EQ(text, "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"" + e->m_nonce +
                        "\", algorithm=MD5, qop=\"auth,auth-int,auth-extd-int,auth-hdr-int\"\r\n");

    text.clear();
    a.m_responseCode = 407;
    a.m_opaque = "op";
    a.m_domain = "sip:example.com";
    e->m_stale = true;
    a.addAuthenticateHeader(text);
    EXPECT_EQ(text, "Proxy-Authenticate: Digest realm=\"example.com\", domain=\"sip:example.com\", nonce=\"" +
                        e->m_nonce +
                        "\", opaque=\"op\", stale=true, algorithm=MD5, "
                        "qop=\"auth,auth-int,auth-extd-int,auth-hdr-int\"\r\n");
    delete e;
}

// The challenge line is the one the digest challenge's encoder writes from
// the quoted values, for every combination of present, empty and already
// quoted parameters.
TEST(AuthDigest, ChallengeLineIsTheEncodersLine)
{
    const auto quotedValue = [](const std::string& v) {
        return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v : "\"" + v + "\"";
    };
    struct sCase
    {
        std::string realm, domain, nonce, opaque, qop, algorithm;
        bool stale;
        int code;
    };
    const auto check = [&quotedValue](const sCase& c) {
        cSipBaseAuth a;
        cSipAuthInfo e;
        e.m_realm = c.realm;
        e.m_nonce = c.nonce;
        e.m_stale = c.stale;
        a.m_pAuthInfo = &e;
        a.m_responseCode = c.code;
        a.m_domain = c.domain;
        a.m_opaque = c.opaque;
        a.m_qopOptions = c.qop;
        a.m_algorithm = c.algorithm;
        std::string text = "x";
        ASSERT_EQ(a.addAuthenticateHeader(text), 0);
        a.m_pAuthInfo = nullptr;
        digestChallengeDetails d;
        d.realm = quotedValue(c.realm);
        if (!c.domain.empty())
            d.domain = quotedValue(c.domain);
        d.nonce = quotedValue(c.nonce);
        if (!c.opaque.empty())
            d.opaque = quotedValue(c.opaque);
        if (c.stale)
            d.stale = "true";
        d.algorithm = !c.algorithm.empty() ? c.algorithm : "MD5";
        if (!c.qop.empty())
            d.qop = quotedValue(c.qop);
        std::string expected = c.code == 407 ? "xProxy-Authenticate: " : "xWWW-Authenticate: ";
        d.add_encoded(expected);
        expected += "\r\n";
        EXPECT_EQ(text, expected);
    };
    for (const char* realm : {"example.com", "", "\"quoted.example\""})
        for (const char* domain : {"", "sip:example.com"})
            for (const char* nonce : {"4000-00ff", "", "\"n\""})
                for (const char* opaque : {"", "op", "\"\""})
                    for (const char* qop : {"", "auth", "auth,auth-int"})
                        for (const char* algorithm : {"", "MD5", "MD5-sess"})
                            for (const bool stale : {false, true})
                                for (const int code : {401, 407})
                                    check({realm, domain, nonce, opaque, qop, algorithm, stale, code});
}

// Access-token authentication: known token accepted (own endpoint, desk device), exemptions, short
// token, origin checks (mutual TLS, forged Via), wrong endpoint, wrong From epid, and the digest
// challenge for an unknown token with its key and nonce entry.
#include "OpRtt.h"
#include "sipAuthInfo.h"
#include "sipBaseAuth.h"
#include "sipCmnTrace.h"
#include "sipTokenTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string cSip::null_str;

namespace
{
const char* const kAppliance = "192.0.2.50";
const char* const kClient = "198.51.100.7";
const std::string kToken(64, 'a');
const std::string kDeskToken = std::string(63, 'b') + "d";
const std::string kUnknownToken(80, 'z');

struct sReq
{
    std::string method = "REGISTER";
    std::string toUser = "5551000";
    std::string fromUser = "5551000";
    std::string epid = "ab12cd34";
    std::string token = kToken;
    int vias = 2;
};

std::string text(const sReq& r)
{
    std::string via;
    if (r.vias >= 2)
        via += std::string("Via: SIP/2.0/TLS ") + kAppliance + ":5061;branch=z9hG4bK-app\r\n";
    if (r.vias >= 1)
        via += std::string("Via: SIP/2.0/TLS ") + kClient + ":5061;branch=z9hG4bK-cli\r\n";
    return r.method + " sip:example.com SIP/2.0\r\n" + via + "From: <sip:" + r.fromUser +
           "@example.com>;tag=f1;epid=" + r.epid + "\r\nTo: <sip:" + r.toUser +
           "@example.com>\r\nCall-ID: tok-1@198.51.100.7\r\nCSeq: 1 " + r.method +
           "\r\nMax-Forwards: 70\r\nX-VAMEX-Access-Token: " + r.token + "\r\nContent-Length: 0\r\n\r\n";
}

class cTokenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AuthInfoTableInit(); }

    void SetUp() override
    {
        cleanUpAuthHashTable(false, 0, 0);
        tokentest::cEnv::endpoint(100, {"192.0.2.50:5061"}, SIP_XLA_ATTR_CONNECT_APPLIANCE | SIP_XLA_ATTR_MTLS_INTERFACE);
        tokentest::cEnv::endpoint(200, {"5551000"});
        tokentest::cEnv::endpoint(300, {"5552000"});
        tokentest::cEnv::endpoint(400, {"5559000"});
        SDAL::sdalSeedServiceData("5552000", SDAL::SDAL_SVC_OND_ONS_NUMBER, "5551000");
        tokentest::cEnv::accessToken(kToken, 200, 0, "ab12cd34");
        tokentest::cEnv::accessToken(kDeskToken, 200, 300, "ab12cd34");
    }

    int run(const sReq& r, int32_t epId, cSipBaseAuth& auth, std::string& response, const char* source = kAppliance,
            bool mtls = true, bool storage = true)
    {
        m_rec = tokentest::record(text(r), source, mtls, epId);
        if (storage)
            m_rec->m_ssoDecryptData = sipAllocSsoDecryptData();
        return auth.AuthenticateAccessToken(m_rec.get(), response);
    }

    tokentest::cEnv m_env;
    std::unique_ptr<sip_msg_struct_t> m_rec;
};

void expectRefused(const cSipBaseAuth& auth, const std::string& response, int code, const char* reason)
{
    EXPECT_EQ(auth.m_responseCode, code);
    EXPECT_EQ(response.rfind("SIP/2.0 " + std::to_string(code), 0), 0u) << response;
    EXPECT_NE(response.find(reason), std::string::npos) << response;
}
} // namespace

TEST_F(cTokenTest, KnownTokenOfTheRequestsEndpointIsAccepted)
{
    cSipBaseAuth auth;
    std::string response;
    EXPECT_EQ(run(sReq{}, 200, auth, response), 0) << auth.m_failureReason;
    EXPECT_TRUE(response.empty());
    // A longer From epid whose last 8 characters are the token's UUID.
    sReq r;
    r.epid = "0000ab12cd34";
    cSipBaseAuth again;
    EXPECT_EQ(run(r, 200, again, response), 0) << again.m_failureReason;
}

TEST_F(cTokenTest, AckAndCancelPassWithoutAnyCheck)
{
    for (const char* method : {"ACK", "CANCEL"})
    {
        sReq r;
        r.method = method;
        r.token = "short";
        cSipBaseAuth auth;
        std::string response;
        // Not even the origin is looked at.
        EXPECT_EQ(run(r, 999, auth, response, kClient, false), 0) << method;
        EXPECT_TRUE(response.empty());
    }
}

TEST_F(cTokenTest, TokenLengthLimit)
{
    sReq r;
    r.token = std::string(63, 'a');
    cSipBaseAuth auth;
    std::string response;
    EXPECT_EQ(run(r, 200, auth, response), 1);
    expectRefused(auth, response, 403, "Authentication: Failed Access Token - 20.");
    // 64 characters go on (here to the challenge of an unknown token).
    r.token = std::string(64, 'q');
    cSipBaseAuth next;
    EXPECT_EQ(run(r, 200, next, response), 1);
    EXPECT_EQ(next.m_responseCode, 401);
}

TEST_F(cTokenTest, OriginMustBeAnApplianceOverMutualTls)
{
    std::string response;
    {
        cSipBaseAuth auth;
        EXPECT_EQ(run(sReq{}, 200, auth, response, kAppliance, false), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 16.");
    }
    {
        // A client that names the appliance in a forged Via.
        cSipBaseAuth auth;
        EXPECT_EQ(run(sReq{}, 200, auth, response, kClient, true), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 15.");
    }
    {
        sReq r;
        r.vias = 1;
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 200, auth, response, kClient, true), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 19.");
    }
    {
        // The host:port of the Via is no endpoint at all.
        tokentest::cEnv::endpoint(101, {"192.0.2.51:5061"});
        cSipBaseAuth auth;
        m_rec = tokentest::record(text(sReq{}), kAppliance, true, 200);
        XLA::xlaRemoveEndpoint(100);
        EXPECT_EQ(auth.AuthenticateAccessToken(m_rec.get(), response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed Access Token - 14.");
    }
}

TEST_F(cTokenTest, WrongEndpointOrEpidIsRefused)
{
    std::string response;
    {
        // Another subscriber's endpoint, whose number is no desk device.
        sReq r;
        r.toUser = r.fromUser = "5559000";
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 400, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed Access Token - 18.");
    }
    {
        sReq r;
        r.toUser = r.fromUser = "5550404";  // unknown number
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 404, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed SSO Doc - 23.");
    }
    {
        sReq r;
        r.epid = "ffff0000";
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 200, auth, response), 1);
        expectRefused(auth, response, 403, "Authentication: Failed - 17.");
    }
}

TEST_F(cTokenTest, DeskDeviceOfTheTokensService)
{
    sReq r;
    r.toUser = r.fromUser = "5552000";
    std::string response;
    {
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 300, auth, response), 0) << auth.m_failureReason;
        EXPECT_EQ(m_rec->m_ssoDecryptData->m_msgEpId, 300);
        EXPECT_EQ(m_rec->m_ssoDecryptData->m_docEpId, 200);
    }
    {
        // Without the record's storage the desk-device case cannot be noted.
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 300, auth, response, kAppliance, true, false), 1);
        expectRefused(auth, response, 500, "Failed to  Allocate a New sSsoDecryptData Resource.");
    }
    {
        // A token naming its desk device stores nothing.
        r.token = kDeskToken;
        cSipBaseAuth auth;
        EXPECT_EQ(run(r, 300, auth, response, kAppliance, true, false), 0) << auth.m_failureReason;
    }
}

TEST_F(cTokenTest, UnknownTokenIsChallengedUnderTheSubscribersDigestKey)
{
    sReq r;
    r.token = kUnknownToken;
    r.fromUser = "5557777";  // a REGISTER names its user in To
    cSipBaseAuth auth;
    std::string response;
    EXPECT_EQ(run(r, 200, auth, response), 1);
    expectRefused(auth, response, 401, "Authentication: Failed Access Token - 24.");
    EXPECT_NE(response.find("WWW-Authenticate: Digest"), std::string::npos) << response;
    // The key: DN "@" bottom Via host ":" port.
    cSipAuthInfo* entry = findAuthInfoByKey("5551000@198.51.100.7:5061");
    ASSERT_NE(entry, nullptr);
    const std::string nonce = entry->m_nonce;
    EXPECT_NE(response.find(nonce), std::string::npos);
    EXPECT_EQ(response.find(kUnknownToken), std::string::npos) << "the token is not echoed";

    // The next request meets the same live entry: challenged with the same nonce.
    cSipBaseAuth again;
    EXPECT_EQ(run(r, 200, again, response), 1);
    EXPECT_EQ(again.m_responseCode, 401);
    EXPECT_NE(response.find(nonce), std::string::npos);

    // Any other method takes the DN from From.
    r.method = "INVITE";
    cSipBaseAuth invite;
    EXPECT_EQ(run(r, 200, invite, response), 1);
    EXPECT_NE(findAuthInfoByKey("5557777@198.51.100.7:5061"), nullptr);
}

TEST_F(cTokenTest, MissingRecordGives500)
{
    cSipBaseAuth auth;
    std::string response;
    EXPECT_EQ(auth.AuthenticateAccessToken(nullptr, response), 1);
    EXPECT_EQ(auth.m_responseCode, 500);
    EXPECT_NE(response.find("pSipObj or pSipMsgStruct"), std::string::npos);
}

TEST_F(cTokenTest, TokenTextNeverReachesTheTrace)
{
    char dir[] = "/tmp/sipcmn_tokentrc_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ::setenv("VYT_LOG_DIR", dir, 1);
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
        OpRttRegFacility(&OpRttInternalTraceTrid, "SIPCMN_TOKEN_TEST");
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0xFFFFFFFFu);
    std::string response;
    for (const std::string& token : {kToken, kUnknownToken, std::string(63, 'k')})
    {
        sReq r;
        r.token = token;
        cSipBaseAuth auth;
        run(r, 200, auth, response);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    const std::string trace = all.str();
    EXPECT_NE(trace.find("token length=64"), std::string::npos) << "the trace was written";
    EXPECT_EQ(trace.find(kToken), std::string::npos);
    EXPECT_EQ(trace.find(kUnknownToken), std::string::npos);
    EXPECT_EQ(trace.find(std::string(63, 'k')), std::string::npos);
    std::remove(OpRttTraceFilePath());
    OpRttReopen();
    rmdir(dir);
}

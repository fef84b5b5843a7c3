// Endpoint-data queries of the translation data: aliases in order, case of names, the endpoint-id
// alias, malformed requests and the provisioning writes.
#include "VytTestDirs.h"
#include "XlaData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class XlaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("xlatest_") + "/translation.db");
        XLA::XlaEndpointRecord ep;
        ep.m_epId = 11;
        ep.m_subscriberIndex = 5;
        ep.m_vip = true;
        ep.m_associatedEpId = 12;
        ep.m_attributes = XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT;
        ep.m_srtp = 2;
        ep.m_aei = 3;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("alice@example.com", XLA::XLA_ALIAS_KIND_NAME, 11), 0);
        ep = XLA::XlaEndpointRecord{};
        ep.m_epId = 12;
        ep.m_subscriberIndex = 6;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("4930100", XLA::XLA_ALIAS_KIND_NAME, 12), 0);
    }
    void TearDown() override { XLA::xlaSetDbPath(""); }

    static XLA::XlaEpInfoReqMsg request(std::initializer_list<const char*> aliases)
    {
        XLA::XlaEpInfoReqMsg req;
        for (const char* a : aliases)
        {
            std::strcpy(req.m_aliases[req.m_numAliases].m_text, a);
            req.m_aliases[req.m_numAliases].m_kind = XLA::XLA_ALIAS_KIND_NAME;
            ++req.m_numAliases;
        }
        return req;
    }
};
} // namespace

TEST_F(XlaTest, FoundEndpointFillsTheReply)
{
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"ALICE@Example.com"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_epId, 11);
    EXPECT_EQ(reply.m_subscriberIndex, 5);
    EXPECT_TRUE(reply.m_vip);
    EXPECT_EQ(reply.m_associatedEpId, 12);
    EXPECT_EQ(reply.m_attributes, XLA::ALLOW_ENDPOINT_UNREGISTER_STALE_CONTACT);
    EXPECT_EQ(reply.m_srtp, XLA::EP_TRAMO_SRTP_SUPPORT_OFF);
    EXPECT_EQ(reply.m_aei, XLA::EP_AEI_SUPPORT_MAX);
}

TEST_F(XlaTest, FirstKnownAliasWins)
{
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"nobody", "4930100", "alice@example.com"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_epId, 12);

    ASSERT_EQ(XLA::xlaGetEpInfo(request({"nobody", "' OR 1=1 --"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
}

TEST_F(XlaTest, EndpointIdAlias)
{
    XLA::XlaEpInfoReqMsg req = request({"12"});
    req.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_FOUND);
    EXPECT_EQ(reply.m_subscriberIndex, 6);
    for (const char* bad : {"12x", "", "-3", "99"})
    {
        std::strcpy(req.m_aliases[0].m_text, bad);
        ASSERT_EQ(XLA::xlaGetEpInfo(req, reply), 1) << bad;
        EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND) << bad;
    }
}

TEST_F(XlaTest, MalformedRequestsDoNotRun)
{
    XLA::XlaEpInfoReplyMsg reply;
    XLA::XlaEpInfoReqMsg none;
    EXPECT_EQ(XLA::xlaGetEpInfo(none, reply), 0);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_ERROR);

    XLA::XlaEpInfoReqMsg tooMany = request({"a"});
    tooMany.m_numAliases = XLA::XLA_MAX_ALIASES + 1;
    EXPECT_EQ(XLA::xlaGetEpInfo(tooMany, reply), 0);

    XLA::XlaEpInfoReqMsg unterminated = request({"a"});
    std::memset(unterminated.m_aliases[0].m_text, 'a', sizeof(unterminated.m_aliases[0].m_text));
    EXPECT_EQ(XLA::xlaGetEpInfo(unterminated, reply), 0);

    XLA::XlaEpInfoReqMsg wrongType = request({"4930100"});
    wrongType.m_msgType = 12;
    EXPECT_EQ(XLA::xlaGetEpInfo(wrongType, reply), 0);
}

TEST_F(XlaTest, RemovedEndpointIsGone)
{
    ASSERT_EQ(XLA::xlaRemoveEndpoint(11), 0);
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"alice@example.com"}), reply), 1);
    EXPECT_EQ(reply.m_returnCode, XLA::XLA_RC_NOT_FOUND);
    EXPECT_EQ(XLA::xlaProvisionAlias(std::string(XLA::XLA_MAX_ALIAS_LEN + 1, 'a'), 40, 12), 1);
}

TEST_F(XlaTest, SessionLimitsAndAccountDataRoundTrip)
{
    XLA::XlaEndpointRecord ep;
    ep.m_epId = 13;
    ep.m_accountAuth = 1;
    ep.m_sessLimitsPresent = true;
    ep.m_maxSess = 4;
    ep.m_origMaxSess = 2;
    ep.m_termMaxSess = 3;
    ep.m_proxyBypassTimer = 30;
    ep.m_publicNumber = "+4930100";
    ep.m_featureWord = 0x20000;
    ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
    ASSERT_EQ(XLA::xlaProvisionAlias("carol", XLA::XLA_ALIAS_KIND_NAME, 13), 0);
    XLA::XlaEpInfoReplyMsg reply;
    ASSERT_EQ(XLA::xlaGetEpInfo(request({"carol"}), reply), 1);
    EXPECT_EQ(reply.m_accountAuth, 1);
    EXPECT_TRUE(reply.m_sessLimitsPresent);
    EXPECT_EQ(reply.m_maxSess, 4);
    EXPECT_EQ(reply.m_origMaxSess, 2);
    EXPECT_EQ(reply.m_termMaxSess, 3);
    EXPECT_EQ(reply.m_proxyBypassTimer, 30);
    EXPECT_STREQ(reply.m_publicNumber, "+4930100");
    EXPECT_EQ(reply.m_featureWord, 0x20000u);
    // A public number that does not fit is refused.
    ep.m_publicNumber.assign(128, '1');
    EXPECT_EQ(XLA::xlaProvisionEndpoint(ep), 1);
}

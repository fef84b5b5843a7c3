// The access token model over a real node on a moved clock: tokens keyed
// under the node's secret (the same inputs give the same token, a bare hash
// of them is not the token), renewal, removal, the expiry audit's limit,
// queries without tokens, no token in any trace line, and a partner node
// taking a change from the frame broadcast to it.
#include "XdmContactFixture.h"
#include "XdmAccessToken.h"
#include "XdmAccessTokenModel.h"
#include "XdmTracing.h"
#include "XdmClient.h"
#include "ShmAccessTokenTbl.h"
#include "OpTime.h"
#include "VytCom.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using XDM::XdmAccessToken;

namespace
{
XdmAccessToken_t tokenRecord(int32_t ons, const char* onsName, const char* uuid, int64_t ts)
{
    XdmAccessToken_t r;
    r.m_onsEndpointId = ons;
    r.setOnsEndpointName(onsName);
    r.setContactUuid(uuid);
    r.m_timestamp = ts;
    return r;
}

bool knownToTranslation(const char* token)
{
    XLA::XlaAccessTokenReqMsg request;
    std::snprintf(request.m_token, sizeof request.m_token, "%s", token);
    XLA::XlaAccessTokenReplyMsg reply;
    return XLA::xlaGetAccessToken(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND;
}

class XdmAccessTokenModelTest : public XdmContactNodeTest
{
protected:
    void SetUp() override
    {
        ::setenv("VYT_NODE_DIR", m_node.dir().c_str(), 1);
        XdmContactNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addEndpoint(31, "ons31", 5);
        addEndpoint(32, "ons32", 5);
        wibTimeSetTestClock(100000);
    }
    void TearDown() override
    {
        wibTimeSetTestClock(0);
        XDM::XdmTracing::setInspect(false);
        XdmContactNodeTest::TearDown();
        ::unsetenv("VYT_NODE_DIR");
    }
    // create as the registrar calls it, in one kept translation transaction.
    std::string create(const XdmAccessToken_t& record, XdmCatalogEnum expected = XDM_CAT_SUCCESS)
    {
        return create(m_platform, record, expected);
    }
    std::string create(XDM::XdmPlatform& platform, const XdmAccessToken_t& record,
                       XdmCatalogEnum expected = XDM_CAT_SUCCESS)
    {
        XdmAccessToken model;
        model.setConfiguration(m_configuration);
        model.accessToken().set(record);
        model.accessToken().m_timestamp = record.m_timestamp;
        model.setCommandType(XDM_COMMAND_CREATE);
        m_translation.beginCommand();
        EXPECT_EQ(model.validateCreate(platform, m_database, false), XDM_CAT_SUCCESS);
        EXPECT_EQ(model.create(platform, m_database, &m_translation), expected);
        m_translation.endCommand(true);
        return model.accessToken().m_token;
    }
    XdmCatalogEnum audit(int32_t& expired)
    {
        XdmAccessToken model;
        m_translation.beginCommand();
        const XdmCatalogEnum result = model.processAudit(m_platform, m_database, &m_translation, m_configuration);
        m_translation.endCommand(true);
        expired = model.getExpiredCount();
        return result;
    }
    void makePrimary()
    {
        m_platform.setProcess("XdmAtkTest");
        VytComBackupStatusMsg_t status{};
        std::strcpy(status.primary, "XdmAtkTest");
        m_platform.setBackupStatus(status);
        ASSERT_TRUE(m_platform.isPrimary());
    }
};
} // namespace

DAL_ON_BOTH_ENGINES(XdmAccessTokenModelTest);

TEST_P(XdmAccessTokenModelTest, OneSecretGivesOneTokenAndNoBareHash)
{
    XdmAccessToken model;
    XdmAccessToken_t a = tokenRecord(31, "ons31", "uuid-1", 100000);
    XdmAccessToken_t b = tokenRecord(31, "ons31", "uuid-1", 100000);
    ASSERT_EQ(model.generateToken(a), XDM_CAT_SUCCESS);
    ASSERT_EQ(model.generateToken(b), XDM_CAT_SUCCESS);
    EXPECT_STREQ(a.m_token, b.m_token);
    EXPECT_EQ(std::strlen(a.m_token), 64u);
    for (const char* c = a.m_token; *c != '\0'; ++c)
        EXPECT_TRUE((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'F')) << a.m_token;
    XdmAccessToken_t later = tokenRecord(31, "ons31", "uuid-1", 100001);
    ASSERT_EQ(model.generateToken(later), XDM_CAT_SUCCESS);
    EXPECT_STRNE(later.m_token, a.m_token);

    // Anyone could compute a bare digest of the inputs: the token is not it.
    unsigned char input[8 + 5 + 6];
    for (int i = 0; i < 8; ++i)
        input[i] = static_cast<unsigned char>((100000 >> (8 * i)) & 0xFF);
    std::memcpy(input + 8, "ons31uuid-1", 11);
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(input, sizeof input, md, &n, EVP_sha256(), nullptr);
    char hex[65];
    for (int i = 0; i < 32; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", md[i]);
    EXPECT_STRNE(a.m_token, hex);

    // The node keeps its secret: another model object makes the same token.
    XdmAccessToken other;
    XdmAccessToken_t c = tokenRecord(31, "ons31", "uuid-1", 100000);
    ASSERT_EQ(other.generateToken(c), XDM_CAT_SUCCESS);
    EXPECT_STREQ(c.m_token, a.m_token);
}

TEST_P(XdmAccessTokenModelTest, CreateKeepsOnlyTheDigestAndRenewalReplacesTheToken)
{
    const std::string first = create(tokenRecord(31, "", "uuid-1", 100000));
    ASSERT_EQ(first.size(), 64u);
    EXPECT_TRUE(knownToTranslation(first.c_str()));
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
    XDM::ShmAccessToken entry;
    ASSERT_TRUE(XDM::ShmAccessTokenTblModifier::getFirst(entry));
    EXPECT_STRNE(entry.m_token, first.c_str()) << "the shared table keeps the digest";
    EXPECT_EQ(entry.m_owner, 31);

    // Same inputs: the same token stands; a later issue time renews it.
    EXPECT_EQ(create(tokenRecord(31, "", "uuid-1", 100000)), first);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
    const std::string renewed = create(tokenRecord(31, "", "uuid-1", 100050));
    EXPECT_NE(renewed, first);
    EXPECT_FALSE(knownToTranslation(first.c_str()));
    EXPECT_TRUE(knownToTranslation(renewed.c_str()));
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
}

TEST_P(XdmAccessTokenModelTest, CreateNeedsAContactUuid)
{
    XdmAccessToken model;
    model.setConfiguration(m_configuration);
    model.accessToken().set(tokenRecord(31, "", "", 100000));
    EXPECT_EQ(model.validateCreate(m_platform, m_database, false), static_cast<XdmCatalogEnum>(1284));
    XdmAccessToken unknown;
    unknown.accessToken().set(tokenRecord(0, "nobody", "uuid-9", 100000));
    EXPECT_EQ(unknown.validateCreate(m_platform, m_database, false), static_cast<XdmCatalogEnum>(1282));
}

TEST_P(XdmAccessTokenModelTest, RemoveByTokenOrByOwnerAndUuid)
{
    const std::string t1 = create(tokenRecord(31, "", "uuid-1", 100000));
    const std::string t2 = create(tokenRecord(32, "", "uuid-2", 100000));
    XdmRemoveAccessToken_t byToken;
    byToken.setToken(t1.c_str());
    XdmAccessToken model;
    EXPECT_EQ(run(model, XDM_COMMAND_REMOVE, imageOf(byToken)), XDM_CAT_SUCCESS) << model.getReply();
    EXPECT_FALSE(knownToTranslation(t1.c_str()));
    XdmRemoveAccessToken_t byOwner;
    byOwner.m_onsEndpointId = 32;
    byOwner.setContactUuid("uuid-2");
    XdmAccessToken second;
    EXPECT_EQ(run(second, XDM_COMMAND_REMOVE, imageOf(byOwner)), XDM_CAT_SUCCESS) << second.getReply();
    EXPECT_FALSE(knownToTranslation(t2.c_str()));
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 0);
    XdmAccessToken third;
    EXPECT_EQ(run(third, XDM_COMMAND_REMOVE, imageOf(byOwner)), static_cast<XdmCatalogEnum>(1027));
}

TEST_P(XdmAccessTokenModelTest, TheAuditRemovesAtMostItsLimitOfExpiredTokens)
{
    makePrimary();
    // Lifetime 5 (the least), limit 2 per run.
    {
        std::ofstream config(m_node.dir() + "/config", std::ios::app);
        config << "Quv/Sip/AccessTokenLifeTime = 3\nQuv/Xdm/MaxUnregisterCount = 2\n";
    }
    ASSERT_TRUE(m_configuration.read());
    ASSERT_EQ(m_configuration.getMaximumUnregisterCount(), 2);
    for (int i = 0; i < 5; ++i)
        create(tokenRecord(31, "", ("u" + std::to_string(i)).c_str(), 100000 + i));
    const std::string fresh = create(tokenRecord(32, "", "fresh", 100010));
    ASSERT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 6);
    int32_t expired = 0;
    EXPECT_EQ(audit(expired), XDM_CAT_SUCCESS);
    EXPECT_EQ(expired, 0) << "nothing is past its lifetime yet";
    wibTimeSetTestClock(100010);  // issue times 100000-100004 are past (lifetime 5)
    EXPECT_EQ(audit(expired), XDM_CAT_SUCCESS);
    EXPECT_EQ(expired, 2);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 4);
    EXPECT_EQ(audit(expired), XDM_CAT_SUCCESS);
    EXPECT_EQ(audit(expired), XDM_CAT_SUCCESS);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
    EXPECT_TRUE(knownToTranslation(fresh.c_str())) << "a token within its lifetime stays";
}

// A query whose controls the base has to put right (a negative start) is
// refused as a bad payload, with the query's parse failure traced.
TEST_P(XdmAccessTokenModelTest, AQueryWithNegativeControlsIsRefusedAndTraced)
{
    XdmQueryAccessToken_t request;
    request.m_startIndex = -5;
    const auto image = imageOf(request);
    XdmAccessToken query;
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const XdmCatalogEnum parsed = query.parseQuery(image.data(), static_cast<int32_t>(image.size()));
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    EXPECT_EQ(parsed, static_cast<XdmCatalogEnum>(4));
    EXPECT_NE(traced.find("(1): XdmAccessToken::parseQuery"), std::string::npos) << traced;
}

TEST_P(XdmAccessTokenModelTest, NoTokenInAnyTraceLineOrQueryResult)
{
    makePrimary();
    XDM::XdmTracing::setInspect(true);
    testing::internal::CaptureStdout();
    const std::string token = create(tokenRecord(31, "", "uuid-1", 100000));
    XdmAccessToken query;
    XdmQueryAccessToken_t request;
    int32_t count = 0;
    const auto image = imageOf(request);
    ASSERT_EQ(query.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
    EXPECT_EQ(query.query(m_platform, m_database, count), XDM_CAT_SUCCESS);
    wibTimeSetTestClock(200000);
    int32_t expired = 0;
    audit(expired);
    const std::string traced = testing::internal::GetCapturedStdout();
    XDM::XdmTracing::setInspect(false);
    ASSERT_EQ(token.size(), 64u);
    EXPECT_FALSE(traced.empty());
    std::string lower = token;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(traced.find(token), std::string::npos);
    EXPECT_EQ(traced.find(lower), std::string::npos);
    EXPECT_EQ(count, 1);
    ASSERT_NE(query.firstQuery(), nullptr);
    EXPECT_STREQ(static_cast<XdmAccessToken_t*>(query.firstQuery())->m_token, "");
    EXPECT_EQ(expired, 1);
}

TEST_P(XdmAccessTokenModelTest, TheClientsCreateAnswerCarriesTheToken)
{
    XdmClient client;
    ASSERT_TRUE(client.initialize());
    XdmAccessToken_t request = tokenRecord(31, "", "uuid-7", 100000);
    XdmAccessTokenAck_t ack;
    EXPECT_EQ(client.createAccessToken(request, ack), XDM_CAT_SUCCESS) << ack.m_returnMessage;
    EXPECT_EQ(ack.m_returnCode, 0);
    ASSERT_EQ(std::strlen(ack.m_token.m_token), 64u);
    EXPECT_TRUE(knownToTranslation(ack.m_token.m_token));
    client.terminate();
}

// A query by DN lists the tokens of the endpoint that has the DN among its
// aliases (its name may differ); an unknown DN lists nothing.
TEST_P(XdmAccessTokenModelTest, AQueryByDnListsTheTokensOfTheEndpointWithThatAlias)
{
    XLA::Endpoint endpoint;
    endpoint.m_epId = 31;
    endpoint.m_data.m_accountAuth = 1;
    XLA::Alias alias;
    std::strcpy(alias.m_text, "4031");
    alias.m_type = 40;
    endpoint.m_aliases.add(alias);
    m_translation.beginCommand();
    ASSERT_EQ(m_translation.create(m_platform, endpoint, "ons31"), XDM_CAT_SUCCESS);
    m_translation.endCommand(true);
    create(tokenRecord(31, "", "uuid-a", 100000));
    create(tokenRecord(31, "", "uuid-b", 100001));
    create(tokenRecord(32, "", "uuid-c", 100002));
    struct sCase
    {
        const char* m_filter;
        std::vector<std::string> m_uuids;
    };
    for (const sCase& c : {sCase{"4031", {"uuid-a", "uuid-b"}}, sCase{"4099", {}}})
    {
        SCOPED_TRACE(c.m_filter);
        XdmAccessToken query;
        XdmQueryAccessToken_t request;
        std::snprintf(request.m_dnFilter, sizeof request.m_dnFilter, "%s", c.m_filter);
        const auto image = imageOf(request);
        ASSERT_EQ(query.parseQuery(image.data(), static_cast<int32_t>(image.size())), XDM_CAT_SUCCESS);
        int32_t count = -1;
        EXPECT_EQ(query.query(m_platform, m_database, count), XDM_CAT_SUCCESS);
        std::vector<std::string> uuids;
        for (XdmBase_t* r = query.firstQuery(); r != nullptr; r = query.nextQuery())
            uuids.emplace_back(static_cast<XdmAccessToken_t*>(r)->m_contactUuid);
        std::sort(uuids.begin(), uuids.end());
        EXPECT_EQ(uuids, c.m_uuids);
        EXPECT_EQ(count, static_cast<int32_t>(c.m_uuids.size()));
        if (c.m_uuids.empty())
        {
            EXPECT_EQ(std::string(query.getReply()).find("No access token from endpoint 0 to "), 0u) << query.getReply();
        }
    }
}

// A partner node takes a token change from the frame this node broadcasts
// (message 0x1000642, received here as the partner's process "Xdm2"): the
// frame carries the digest, never the token; the create's frame brings the
// token back into translation data that lost it, the remove's frame takes
// it out again.
TEST_P(XdmAccessTokenModelTest, APartnerTakesTheTokenChangeFromTheFrameBroadcast)
{
    // The partner's registration and its environment end with the test.
    struct sPartnerEnd
    {
        ~sPartnerEnd()
        {
            VytComUnregister();
            ::unsetenv("VYT_LOGICAL_NAME");
        }
    } partnerEnd;
    for (const char* name : {"VYT_RUN_DIR", "VYT_NODE_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
        ::unsetenv(name);
    ::setenv("VYT_LOGICAL_NAME", "Xdm2", 1);
    XDM::XdmPlatform partner;
    partner.setProcess("Xdm2");
    ASSERT_TRUE(partner.initialize(AUC_ROLE_HANDLER));
    ASSERT_TRUE(partner.registerMessages(false));
    XDM::XdmPlatform sender;
    sender.setProcess("Xdm1");
    ASSERT_TRUE(sender.initialize(AUC_ROLE_CLIENT));
    sender.initializeBroadcast("Xdm", 2, 1);
    sender.setNodeBreadth(2);
    const auto received = [&]() {
        std::vector<unsigned char> frame(1024);
        int32_t length = static_cast<int32_t>(frame.size());
        int32_t type = 0;
        if (!partner.receiveMessage(static_cast<char*>(nullptr), type, frame.data(), length, 5000, 0))
            length = 0;
        EXPECT_EQ(type, XDM::XDM_MSG_PROPAGATE_ACCESS_TOKEN);
        frame.resize(static_cast<std::size_t>(std::max(length, 0)));
        return frame;
    };
    const auto holds = [](const std::vector<unsigned char>& frame, const std::string& text) {
        return std::search(frame.begin(), frame.end(), text.begin(), text.end()) != frame.end();
    };

    const std::string token = create(sender, tokenRecord(31, "ons31", "uuid-5", 100000));
    ASSERT_EQ(token.size(), 64u);
    const std::vector<unsigned char> created = received();
    ASSERT_FALSE(created.empty());
    EXPECT_FALSE(holds(created, token)) << "the frame carries the digest only";

    XdmRemoveAccessToken_t byToken;
    byToken.setToken(token.c_str());
    XdmAccessToken remover;
    const std::vector<unsigned char> image = imageOf(byToken);
    m_translation.beginCommand();
    const XdmCatalogEnum removed = remover.processCommand(sender, m_database, &m_translation, m_configuration, 0,
                                                          image.data(), static_cast<int32_t>(image.size()),
                                                          XDM_COMMAND_REMOVE);
    m_translation.endCommand(removed == XDM_CAT_SUCCESS);
    ASSERT_EQ(removed, XDM_CAT_SUCCESS) << remover.getReply();
    const std::vector<unsigned char> gone = received();
    ASSERT_FALSE(gone.empty());
    ASSERT_FALSE(knownToTranslation(token.c_str()));
    ASSERT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 0);

    // The partner runs the frames as its propagate commands.
    XdmAccessToken takeCreate;
    ASSERT_EQ(run(takeCreate, XDM_COMMAND_PROPAGATE, created), XDM_CAT_SUCCESS) << takeCreate.getReply();
    EXPECT_TRUE(knownToTranslation(token.c_str()));
    ASSERT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 1);
    XDM::ShmAccessToken entry;
    ASSERT_TRUE(XDM::ShmAccessTokenTblModifier::getFirst(entry));
    EXPECT_EQ(entry.m_owner, 31);
    EXPECT_STRNE(entry.m_token, token.c_str());

    XdmAccessToken takeRemove;
    ASSERT_EQ(run(takeRemove, XDM_COMMAND_PROPAGATE, gone), XDM_CAT_SUCCESS) << takeRemove.getReply();
    EXPECT_FALSE(knownToTranslation(token.c_str()));
    EXPECT_EQ(XDM::ShmAccessTokenTblModifier::tokenCount(), 0);
    EXPECT_TRUE(partner.terminate());
}

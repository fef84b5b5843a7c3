// The ENUM service's table and answers: provisioning checks, URI pieces,
// address lists, the echoed context id and unknown numbers.
#include "DlpEnumService.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "XlaTranslator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
class DlpEnumServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("dlpenum_") + "/translation.db"); }
    void TearDown() override { XLA::xlaSetDbPath(""); }

    static cDLPLookupENUMRequestMsg request(const char* number)
    {
        cDLPLookupENUMRequestMsg r{};
        std::strcpy(r.m_replyAlias, "uagate_G1");
        const int32_t index = 4711;
        std::memcpy(r.m_contextName, &index, sizeof index);
        r.m_contextType = 9;
        std::strncpy(r.m_enumNumber, number, sizeof r.m_enumNumber - 1);
        return r;
    }
    static std::string addr(uint32_t a)
    {
        char text[INET_ADDRSTRLEN];
        in_addr in{};
        in.s_addr = a;
        return inet_ntop(AF_INET, &in, text, sizeof text);
    }
};

TEST_F(DlpEnumServiceTest, AnswersTheNumbersUrisInOrderWithContextEchoed)
{
    ASSERT_EQ(dlpEnumProvision("4930123", {{"sip:4711@gw.example.com:5070;transport=tcp", {"10.1.1.1", "10.1.1.2"}},
                                           {"sip:bob@192.168.7.9", {}}}),
              0);
    cDLPLookupENUMResponseMsg a;
    dlpEnumAnswer(request("4930123"), a);
    EXPECT_EQ(a.m_status, 0);
    int32_t index = 0;
    std::memcpy(&index, a.m_contextName, sizeof index);
    EXPECT_EQ(index, 4711);
    EXPECT_EQ(a.m_contextType, 9);
    ASSERT_EQ(a.m_uriCount, 2);
    const sDLPUriRecord& first = a.m_uris[0];
    EXPECT_STREQ(first.m_user, "4711");
    EXPECT_STREQ(first.m_host, "gw.example.com");
    EXPECT_STREQ(first.m_fqdn, "gw.example.com");
    EXPECT_EQ(first.m_port, 5070);
    EXPECT_EQ(first.m_scheme, DLP_TRANSPORT_TCP);
    ASSERT_EQ(first.m_addrCount, 2);
    EXPECT_EQ(addr(first.m_addr[0]), "10.1.1.1");
    EXPECT_EQ(addr(first.m_addr[1]), "10.1.1.2");
    // An address host is its own address and has no FQDN.
    const sDLPUriRecord& second = a.m_uris[1];
    EXPECT_STREQ(second.m_fqdn, "");
    ASSERT_EQ(second.m_addrCount, 1);
    EXPECT_EQ(addr(second.m_addr[0]), "192.168.7.9");
    // The translation library's ENUM look-up reads the same first URI.
    XLA::XlaEnumReqMsg req;
    std::strcpy(req.m_number, "4930123");
    XLA::XlaEnumReplyMsg rep;
    XLA::XlaENUMURITranslator::translateENUM(req, rep, 1);
    EXPECT_STREQ(rep.m_uri, "sip:4711@gw.example.com:5070;transport=tcp");
}

TEST_F(DlpEnumServiceTest, UnknownNumberOrUnterminatedRequestAnswersStatus1)
{
    cDLPLookupENUMResponseMsg a;
    dlpEnumAnswer(request("999"), a);
    EXPECT_EQ(a.m_status, 1);
    EXPECT_EQ(a.m_uriCount, 0);
    EXPECT_EQ(a.m_uris[0].m_scheme, -1);
    EXPECT_EQ(a.m_uris[0].m_unused, -1);

    ASSERT_EQ(dlpEnumProvision("123", {{"sip:a@1.2.3.4", {}}}), 0);
    cDLPLookupENUMRequestMsg r = request("123");
    std::memset(r.m_enumNumber, '1', sizeof r.m_enumNumber);
    dlpEnumAnswer(r, a);
    EXPECT_EQ(a.m_status, 1);
}

TEST_F(DlpEnumServiceTest, ProvisioningRefusesBadInputAndKeepsWhatWasThere)
{
    ASSERT_EQ(dlpEnumProvision("5551", {{"sip:a@1.2.3.4", {}}}), 0);
    const std::vector<std::vector<sDlpEnumEntry>> bad = {
        {},
        {{"sip:a@h1", {}}, {"sip:b@h2", {}}, {"sip:c@h3", {}}},
        {{"tel:+4930", {}}},
        {{"sip:a@", {}}},
        {{"sip:a@h:99999", {}}},
        {{"sip:a@h", {"1.2.3.4", "1.2.3.5", "1.2.3.6", "1.2.3.7"}}},
        {{"sip:a@h", {"not-an-address"}}},
        {{"sip:" + std::string(300, 'u') + "@h", {}}},
    };
    for (const auto& entries : bad)
        EXPECT_EQ(dlpEnumProvision("5551", entries), 1);
    EXPECT_EQ(dlpEnumProvision("", {{"sip:a@h", {}}}), 1);
    EXPECT_EQ(dlpEnumProvision(std::string(31, '1'), {{"sip:a@h", {}}}), 1);
    cDLPLookupENUMResponseMsg a;
    dlpEnumAnswer(request("5551"), a);
    ASSERT_EQ(a.m_uriCount, 1);
    EXPECT_STREQ(a.m_uris[0].m_uri, "sip:a@1.2.3.4");
    ASSERT_EQ(dlpEnumRemove("5551"), 0);
    dlpEnumAnswer(request("5551"), a);
    EXPECT_EQ(a.m_status, 1);
}
} // namespace

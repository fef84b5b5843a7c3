// The static contact of a subscriber's number: replaced, kept on bad input.
#include "VytTestDirs.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaReturnCode.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// SetUp gives endpoint 2, reached by the alias 2002, two contacts. Each test then calls
// xlaSetStaticContact and reads the outcome back through contacts(), so a leftover or a lost
// contact shows up as a different list.
class XlaStaticContactTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path comes first, since the provisioning calls below write to the database it names.
        XLA::xlaSetDbPath(vyttest::makeTempDirForProcess("xlastatic_") + "/translation.db");
        XLA::Endpoint ep;
        ep.m_epId = 2;
        ep.m_data.m_accountAuth = 1;
        ep.m_data.setPublicNumber("2002");
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("2002", XLA::XLA_ALIAS_KIND_NAME, 2), 0);
        for (int32_t id : {7, 8})
        {
            XLA::XlaContact c;
            c.m_bindingId = id;
            std::snprintf(c.m_host, sizeof c.m_host, "10.0.0.%d", id);
            c.m_port = 5060;
            ASSERT_EQ(XLA::xlaProvisionContact(2, c), 0);
        }
    }
    void TearDown() override { XLA::xlaSetDbPath(""); }

    // The endpoint's contacts as "host:port" texts.
    static std::vector<std::string> contacts()
    {
        XLA::XlaContactListReqMsg request;
        request.m_epId = 2;
        auto reply = std::make_unique<XLA::XlaContactListReplyMsg>();
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which this non-void
        // function cannot do.
        EXPECT_EQ(XLA::xlaGetContactList(request, *reply), 1);
        std::vector<std::string> out;
        for (int i = 0; i < reply->m_numContacts; ++i)
            out.push_back(std::string(reply->m_contacts[i].m_host) + ":" +
                          std::to_string(reply->m_contacts[i].m_port));
        return out;
    }
};
} // namespace

TEST_F(XlaStaticContactTest, NewAddressReplacesEveryContact)
{
    std::string error;
    ASSERT_EQ(XLA::xlaSetStaticContact("2002", "127.0.0.1:5072", error), 0) << error;
    EXPECT_EQ(contacts(), std::vector<std::string>{"127.0.0.1:5072"});
    // Changed again: still one contact.
    ASSERT_EQ(XLA::xlaSetStaticContact("2002", "[::1]:6000", error), 0) << error;
    // The brackets only separate host from port in the input. The host is kept as ::1, and
    // contacts() joins it to 6000 with a plain colon.
    EXPECT_EQ(contacts(), std::vector<std::string>{"::1:6000"});
    ASSERT_EQ(XLA::xlaSetStaticContact("2002", "phone-2.example.net:5080", error), 0) << error;
    EXPECT_EQ(contacts(), std::vector<std::string>{"phone-2.example.net:5080"});
}

TEST_F(XlaStaticContactTest, BadInputIsRefusedAndChangesNothing)
{
    struct Case
    {
        const char* number;
        const char* hostPort;
        const char* why;
    };
    // The first six fail on the address: no port, port 0, a port above 65535, no host, a space and
    // semicolon in the host, a letter in the port. The last two have a good address but a number
    // without an endpoint.
    for (const Case& c : {Case{"2002", "127.0.0.1", "host:port"}, Case{"2002", "127.0.0.1:0", "host:port"},
                          Case{"2002", "127.0.0.1:70000", "host:port"}, Case{"2002", ":5060", "host:port"},
                          Case{"2002", "bad host;x=1:5060", "host:port"}, Case{"2002", "127.0.0.1:50a", "host:port"},
                          Case{"2999", "127.0.0.1:5072", "no endpoint"}, Case{"", "127.0.0.1:5072", "no endpoint"}})
    {
        std::string error;
        EXPECT_EQ(XLA::xlaSetStaticContact(c.number, c.hostPort, error), 1) << c.hostPort;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // The extra parentheses keep the macro from splitting its argument at the comma inside the
        // braces. The comparison also expects binding 7 before 8.
        EXPECT_EQ(contacts(), (std::vector<std::string>{"10.0.0.7:5060", "10.0.0.8:5060"})) << c.hostPort;
    }
}

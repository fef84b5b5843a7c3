// The provisioning client's SIP-reason query over the SIP reason model's
// rows, provisioned by command: records come back in reason-id order, the
// walk ends after the last, a new query replaces the reply, texts come back
// as stored.
#include "DalDb.h"
#include "VytTestDirs.h"
#include "XdmClient.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "XdmSipReasonModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs reason records through both ends of the provisioning path: each test writes rows with
// create commands, then reads them back through a client. The writing side packs a record into its
// byte image and hands it to the model together with the fixture's database connection. The client
// is given no connection; a query fills its reply, and the walk then steps through that reply.
// Every test starts on a database file in a temporary directory of its own.
class XdmClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path has to be set before initialize, which is not told which file to open.
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("xdmclient-") + "/node.db");
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_database.initialize(reconnect, mode));
    }
    void TearDown() override { DAL::dalSetDbPath(""); }

    // A SIP reason created by command.
    XdmCatalogEnum provision(int32_t id, int16_t type, int32_t cause, const char* text, int32_t secondary,
                             const char* secondaryText)
    {
        XdmSipReason_t r;
        r.set(id, type, cause, text, secondary, secondaryText, 0);
        std::vector<unsigned char> image(XdmSipReason_t::IMAGE_SIZE);
        // ASSERT macros need a void function, so a wrong image size is recorded here and the
        // command is still sent.
        EXPECT_EQ(r.image(image.data(), static_cast<int>(image.size())), XdmSipReason_t::IMAGE_SIZE);
        XDM::XdmSipReason model;
        return model.processCommand(m_platform, m_database, nullptr, m_configuration, 0, image.data(),
                                    static_cast<int32_t>(image.size()), XDM_COMMAND_CREATE);
    }

    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_database;
    XDM::XdmConfiguration m_configuration;
};
} // namespace

TEST_F(XdmClientTest, QueryWalksTheProvisionedReasonsInIdOrder)
{
    ASSERT_EQ(provision(2001, 4, 486, "cause 486", 17, "user busy"), XDM_CAT_SUCCESS);
    // With id 0 the reason gets its id from the model: type 1 with cause 34 is read back as id 34.
    // Creating 2001, 34, 1000 in that order keeps insertion order from passing for id order.
    ASSERT_EQ(provision(0, 1, 34, "cause 34", 503, "code 503"), XDM_CAT_SUCCESS);
    ASSERT_EQ(provision(1000, 3, 404, "cause 404", 0, ""), XDM_CAT_SUCCESS);
    XdmClient client;
    XdmAck_t ack;
    ASSERT_EQ(client.querySipReason(XdmQuerySipReason_t{}, ack), 0);
    // The acknowledgement's qualifier carries the number of records found.
    EXPECT_EQ(ack.m_returnQualifier, 3);
    XdmSipReason_t r;
    ASSERT_NE(client.getSipReason(XdmClient::OP_FIRST, &r), nullptr);
    EXPECT_EQ(r.m_reasonId, 34);
    EXPECT_EQ(r.m_type, 1);
    EXPECT_EQ(r.m_primaryCauseId, 34);
    EXPECT_STREQ(r.m_primaryCause, "cause 34");
    EXPECT_EQ(r.m_secondaryCauseId, 503);
    EXPECT_STREQ(r.m_secondaryCause, "code 503");
    ASSERT_NE(client.getSipReason(XdmClient::OP_NEXT, &r), nullptr);
    EXPECT_EQ(r.m_reasonId, 1000);
    ASSERT_NE(client.getSipReason(XdmClient::OP_NEXT, &r), nullptr);
    EXPECT_EQ(r.m_reasonId, 2001);
    EXPECT_STREQ(r.m_secondaryCause, "user busy");
    EXPECT_EQ(client.getSipReason(XdmClient::OP_NEXT, &r), nullptr);
    // The walk starts again; an unknown operation reads nothing.
    EXPECT_NE(client.getSipReason(XdmClient::OP_FIRST, nullptr), nullptr);
    // The reply still holds three records here, so the null comes from the operation code alone.
    EXPECT_EQ(client.getSipReason(9, &r), nullptr);
    client.clearReply();
    // The rows are still in the database; the walk reads only the reply the client holds.
    EXPECT_EQ(client.getSipReason(XdmClient::OP_FIRST, &r), nullptr);
}

TEST_F(XdmClientTest, TextsComeBackAsStored)
{
    // The quotes, semicolon and dashes would break a statement that had the text pasted into it.
    ASSERT_EQ(provision(0, 1, 16, std::string(67, 'p').c_str(), 480, "it's \"x\"; --"), XDM_CAT_SUCCESS);
    XdmClient client;
    XdmAck_t ack;
    ASSERT_EQ(client.querySipReason(XdmQuerySipReason_t{}, ack), 0);
    EXPECT_EQ(ack.m_returnQualifier, 1);
    XdmSipReason_t back;
    ASSERT_NE(client.getSipReason(XdmClient::OP_FIRST, &back), nullptr);
    EXPECT_EQ(std::string(back.m_primaryCause), std::string(67, 'p'));
    EXPECT_EQ(std::string(back.m_secondaryCause), "it's \"x\"; --");
}

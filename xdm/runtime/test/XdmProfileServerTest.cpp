// The profile server: its states around attach and detach, and the
// registration state it writes for a subscriber's endpoint, read back from
// the node database.
#include "DalDb.h"
#include "OpLog.h"
#include "RssSubStatus.h"
#include "RssSubscriber.h"
#include "VytTestDirs.h"
#include "XdmProfileServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using XDM::XdmProfileServer;

TEST(XdmProfileServer, StatesAndTheRegistrationStateWritten)
{
    const std::string dir = vyttest::makeTempDirForProcess("xdmprofile_");
    DAL::dalSetDbPath(dir + "/node.db");
    XdmProfileServer never;
    EXPECT_TRUE(never.terminate());   // not attached: nothing to detach
    EXPECT_EQ(never.getState(), XdmProfileServer::STATE_NONE);

    XdmProfileServer server;
    ASSERT_TRUE(server.initialize());
    EXPECT_EQ(server.getState(), XdmProfileServer::STATE_ATTACHED);
    struct sCase
    {
        int32_t attributes;
        bool registered;
        bool startUp;
        bool synchronisation;
        int32_t flags;
        uint64_t mask;
    };
    const sCase cases[] = {{0, true, true, true, 0x41, 0x1000000000000002ULL},
                           {0x400, true, false, false, 0x401, 0x2},
                           {0, false, false, false, 0, 0x2}};
    for (const sCase& c : cases)
    {
        EXPECT_EQ(server.updateRegistrationState(12, 34, c.attributes, c.registered, c.startUp, c.synchronisation,
                                                 c.registered, 5),
                  XDM_CAT_SUCCESS);
        RSS::SubStatus read;
        bool contactRegistered = !c.registered;
        int32_t type = 0;
        ASSERT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(12, 34, read, contactRegistered, type),
                  RSS::RSS_OK);
        EXPECT_EQ(read.m_stateFlags, c.flags);
        EXPECT_EQ(read.m_updateMask, c.mask);
        EXPECT_EQ(contactRegistered, c.registered);
        EXPECT_EQ(type, 5);
    }
    // A mask without the registration state leaves the stored flags.
    RSS::SubStatus other;
    other.m_stateFlags = 0x77;
    other.m_updateMask = 0x4;
    ASSERT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(other, 12, 34, true, 1), RSS::RSS_OK);
    RSS::SubStatus read;
    bool contactRegistered = false;
    int32_t type = 0;
    ASSERT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(12, 34, read, contactRegistered, type), RSS::RSS_OK);
    EXPECT_EQ(read.m_stateFlags, 0);
    EXPECT_EQ(RSS::SubStatusTblModifier::updateRSSRegistrationStatus(other, -1, 34, true, 1), RSS::RSS_BAD_ARGUMENT);
    EXPECT_EQ(RSS::SubStatusTblModifier::readRSSRegistrationStatus(99, 34, read, contactRegistered, type),
              RSS::RSS_NO_SUCH_SUBSCRIBER);
    EXPECT_TRUE(server.terminate());
    EXPECT_EQ(server.getState(), XdmProfileServer::STATE_DETACHED);
    server.clear();
    EXPECT_EQ(server.getState(), XdmProfileServer::STATE_NONE);
    DAL::dalSetDbPath("");
}

// An attach that fails goes to the operator log and leaves the server
// failed; a terminate of a server that never attached detaches nothing.
TEST(XdmProfileServer, AFailedAttachIsReportedToTheOperatorLog)
{
    const std::string dir = vyttest::makeTempDirForProcess("xdmprofilefail_");
    // A node database that cannot be opened: its path names a directory.
    DAL::dalSetDbPath(dir);
    const std::string log = OpLogFilePath();
    const auto logged = [&log] {
        OpLogFlush();
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::size_t before = logged().size();
    XdmProfileServer server;
    EXPECT_FALSE(server.initialize());
    EXPECT_EQ(server.getState(), XdmProfileServer::STATE_FAILED);
    const std::string added = logged().substr(before);
    EXPECT_NE(added.find("src/XdmProfileServer:"), std::string::npos) << added;
    EXPECT_NE(added.find(" fac=29 sev=1 evt=0x350022 Failed to attach to RSS shared memory"), std::string::npos)
        << added;
    EXPECT_EQ(server.updateRegistrationState(12, 34, 0, true, false, false, true, 5), XDM_CAT_SUCCESS);
    EXPECT_TRUE(server.terminate());
    EXPECT_EQ(server.getState(), XdmProfileServer::STATE_NONE);
    DAL::dalSetDbPath("");
}

// Held writes (a command group's) reach the node database only when released
// with keep, all of them in their order (the later write of an endpoint
// wins); released without keep they are dropped; after the release writes go
// at once again.
TEST(XdmProfileServer, HeldRegistrationStatesAreWrittenTogetherOnlyWhenKept)
{
    const std::string dir = vyttest::makeTempDirForProcess("xdmprofileheld_");
    DAL::dalSetDbPath(dir + "/node.db");
    XdmProfileServer server;
    ASSERT_TRUE(server.initialize());
    const auto flagsOf = [](int32_t subscriber) {
        RSS::SubStatus read;
        bool contactRegistered = false;
        int32_t type = 0;
        return RSS::SubStatusTblModifier::readRSSRegistrationStatus(subscriber, 1, read, contactRegistered, type) ==
                       RSS::RSS_OK
                   ? read.m_stateFlags
                   : -1;
    };
    struct sCase
    {
        bool keep;
        int32_t base;
        int32_t expected[3]; // subscribers base, base + 1, base + 2 after the release
    };
    const sCase cases[] = {{true, 10, {0x1, 0, 0x401}}, {false, 20, {-1, -1, -1}}};
    for (const sCase& c : cases)
    {
        server.holdWrites();
        EXPECT_TRUE(server.holdingWrites());
        server.updateRegistrationState(c.base, 1, 0, true, false, false, true, 0);
        server.updateRegistrationState(c.base + 1, 1, 0, true, false, false, true, 0);
        server.updateRegistrationState(c.base + 1, 1, 0, false, false, false, false, 0);
        server.updateRegistrationState(c.base + 2, 1, 0x400, true, false, false, true, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(flagsOf(c.base + i), -1) << "nothing written while held, keep " << c.keep;
        EXPECT_EQ(server.releaseWrites(c.keep), c.keep ? 4 : 0);
        EXPECT_FALSE(server.holdingWrites());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(flagsOf(c.base + i), c.expected[i]) << "subscriber " << c.base + i << ", keep " << c.keep;
    }
    server.updateRegistrationState(30, 1, 0, true, false, false, true, 0);
    EXPECT_EQ(flagsOf(30), 0x1) << "written at once outside a group";
    EXPECT_TRUE(server.terminate());
    DAL::dalSetDbPath("");
}

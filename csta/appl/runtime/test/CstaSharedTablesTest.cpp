// The shared data tables of ctigate's start: attached in their order, the
// tables read from several threads told so, the first failure ending it.
#include "CstaSharedTables.h"
#include "DalCachedTbl.h"
#include "DalDb.h"
#include "OmmCachedTbl.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <string>

TEST(CstaSharedTables, AttachedInOrderUntilTheFirstFailure)
{
    OMM::CachedTbl::detach();
    DAL::dalSetDbPath("/proc/no-such-directory/node.db");
    EXPECT_FALSE(CstaAttachSharedTables());
    EXPECT_FALSE(OMM::CachedTbl::attached()) << "the measurement tables come after the service data";

    const std::string dir = vyttest::makeTempDirForProcess("ctigate_tables");
    DAL::dalSetDbPath(dir + "/node.db");
    ASSERT_TRUE(CstaAttachSharedTables());
    EXPECT_TRUE(OMM::CachedTbl::attached());
    EXPECT_FALSE(OMM::CachedTbl::threaded());
    EXPECT_TRUE(SDAL::CachedTbl::threadedApp()) << "the work thread reads the service and subscriber data";
    CstaDetachSharedTables();
    EXPECT_FALSE(OMM::CachedTbl::attached());
}

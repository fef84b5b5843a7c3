// The fixture of module tests on both engines (dalNodeEngine.h).
#include "dalNodeEngine.h"

#include "DalDb.h"
#include "DalNodeDb.h"
#include "VytTestDirs.h"
#include "dalPgServer.h"

#include <sys/stat.h>

#include <cstdlib>

namespace daltest
{
namespace
{
int gDatabases = 0;
} // namespace

void cNodeEngineTest::SetUp()
{
    m_dir = vyttest::makeTempDirForProcess("dalnode_");
    DAL::dalSetDbPath(m_dir + "/node.db");
    if (GetParam() == DAL::eDalEngine::SQLITE)
        return;
    const sPgServer& server = pgServer();
    if (!server.m_up)
        GTEST_SKIP() << "no throw-away PostgreSQL server: " << server.m_why;
    // A database of the test's own: nothing another test left.
    std::string error;
    DAL::sDalDbTarget admin{DAL::eDalEngine::POSTGRES, "", server.m_conninfo, server.m_passwordFile};
    auto db = DAL::dalConnect(admin, &error);
    ASSERT_NE(db, nullptr) << error;
    const std::string name = "node_" + std::to_string(++gDatabases);
    ASSERT_TRUE(db->execute(("CREATE DATABASE " + name).c_str())) << db->lastError();
    const std::string conninfo = server.m_conninfo + " dbname=" + name;
    ::setenv("DAL_DB_URL", conninfo.c_str(), 1);
    ::setenv("DAL_DB_PASSWORD_FILE", server.m_passwordFile.c_str(), 1);
}

void cNodeEngineTest::TearDown()
{
    if (GetParam() == DAL::eDalEngine::POSTGRES)
    {
        struct stat st;
        EXPECT_NE(::stat((m_dir + "/node.db").c_str(), &st), 0) << "the node's SQLite file was made on a server";
    }
    ::unsetenv("DAL_DB_URL");
    ::unsetenv("DAL_DB_PASSWORD_FILE");
    // The server's connections of the test end with it (the server takes
    // a bounded number).
    DAL::dalNodeEndConnections();
    DAL::dalSetDbPath("");
}

std::string engineName(const ::testing::TestParamInfo<DAL::eDalEngine>& info)
{
    return info.param == DAL::eDalEngine::SQLITE ? "Sqlite" : "Postgres";
}
} // namespace daltest

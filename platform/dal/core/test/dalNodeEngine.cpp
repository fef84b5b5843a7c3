// The fixture of module tests on both engines (dalNodeEngine.h).
#include "dalNodeEngine.h"

#include "DalDb.h"
#include "DalNodeDb.h"
#include "VytTestDirs.h"
#include "dalMemoryTempDir.h"
#include "dalPgServer.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

namespace daltest
{
namespace
{
int gDatabases = 0;
// The database of the running test on the server; empty: none.
std::string gTestDatabase;
// The database each suite's tests start from, by suite; empty: a fresh one.
std::map<std::string, std::string> gSchemas;

bool run(DAL::cDalConnection& db, const std::string& sql)
{
    const bool ok = db.execute(sql.c_str());
    EXPECT_TRUE(ok) << sql << ": " << db.lastError();
    return ok;
}
} // namespace

std::string cNodeEngineTest::schemaDatabase(DAL::cDalConnection& admin, const std::string& conninfo,
                                            const std::string& passwordFile)
{
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    const auto known = gSchemas.find(suite);
    if (known != gSchemas.end())
        return known->second;
    if (!hasSchema())
        return gSchemas[suite] = "";
    const std::string name = "schema_" + std::to_string(gSchemas.size() + 1);
    if (!run(admin, "CREATE DATABASE " + name))
        return "";
    ::setenv("DAL_DB_URL", (conninfo + " dbname=" + name).c_str(), 1);
    ::setenv("DAL_DB_PASSWORD_FILE", passwordFile.c_str(), 1);
    const bool made = makeSchema();
    // No session may stay on a database that is copied.
    DAL::dalNodeEndConnections();
    if (HasFatalFailure())
        return "";
    gSchemas[suite] = made ? name : "";
    return gSchemas[suite];
}

void cNodeEngineTest::SetUp()
{
    // In memory: a test makes and removes its SQLite file and journals.
    m_dir = makeMemoryTempDirForProcess("dalnode_");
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
    const std::string schema = schemaDatabase(*db, server.m_conninfo, server.m_passwordFile);
    if (HasFatalFailure())
        return;
    // A suite's tables are copied file by file: a small database copies in
    // less time so than through the write-ahead log (the server takes no
    // flush).
    const std::string create =
        "CREATE DATABASE " + name + (schema.empty() ? "" : " TEMPLATE " + schema + " STRATEGY FILE_COPY");
    ASSERT_TRUE(db->execute(create.c_str())) << db->lastError();
    gTestDatabase = name;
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
    // The test's database goes with it: the server keeps only the suites'
    // tables, not a copy of them for every test of the process.
    if (!gTestDatabase.empty())
    {
        const sPgServer& server = pgServer();
        std::string error;
        DAL::sDalDbTarget admin{DAL::eDalEngine::POSTGRES, "", server.m_conninfo, server.m_passwordFile};
        auto db = DAL::dalConnect(admin, &error);
        ASSERT_NE(db, nullptr) << error;
        // Sessions a program of the test left on it are ended with it.
        const std::string drop = "DROP DATABASE " + gTestDatabase + " WITH (FORCE)";
        gTestDatabase.clear();
        EXPECT_TRUE(db->execute(drop.c_str())) << drop << ": " << db->lastError();
    }
}

std::string engineName(const ::testing::TestParamInfo<DAL::eDalEngine>& info)
{
    return info.param == DAL::eDalEngine::SQLITE ? "Sqlite" : "Postgres";
}
} // namespace daltest

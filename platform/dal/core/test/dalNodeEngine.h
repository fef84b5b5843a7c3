// The fixture of a module's tests run on both engines of the node
// connection (DalNodeDb.h): the node's SQLite file, and a database of the
// throw-away PostgreSQL server (dalPgServer.h) the node settings name
// (DAL_DB_URL). Each test has a file, or a database, of its own (dropped as
// the test ends); a test on the server skips when the server's programs are
// not installed, and fails when the node's SQLite file was made (something it
// ran stayed on the file).
// A fixture whose set-up makes the same tables for every test names them in
// makeSchema: on the server they are made once per suite, and each test's
// database starts as a copy of them (copying a database costs a fraction of
// making its tables); each test still has a database of its own.
#pragma once

#include "DalBackend.h"

#include <gtest/gtest.h>

#include <string>

namespace daltest
{
class cNodeEngineTest : public ::testing::TestWithParam<DAL::eDalEngine>
{
protected:
    // A fixture of its own calls these first (and returns when IsSkipped()).
    void SetUp() override;
    void TearDown() override;
    // Whether the fixture's set-up makes the same tables for every test
    // (then makeSchema makes them).
    virtual bool hasSchema() const { return false; }
    // Makes, on the node database the settings name, the tables the
    // fixture's set-up makes for every test: true when it made them. Called
    // on the server only, once per suite, in the first test's SetUp; what
    // it leaves the test's own set-up still makes as before.
    virtual bool makeSchema() { return false; }

    std::string m_dir;  // a directory of the test's own, in memory (the SQLite file is node.db in it)

private:
    // The database of the suite's tables the test's database is copied
    // from, made at the suite's first test; empty when the fixture makes
    // none.
    std::string schemaDatabase(DAL::cDalConnection& admin, const std::string& conninfo,
                               const std::string& passwordFile);
};

// The test names' suffix: Sqlite or Postgres.
std::string engineName(const ::testing::TestParamInfo<DAL::eDalEngine>& info);
} // namespace daltest

// Runs the TEST_Ps of a fixture derived from cNodeEngineTest on both engines.
#define DAL_ON_BOTH_ENGINES(Fixture)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                                                        \
                             ::testing::Values(DAL::eDalEngine::SQLITE, DAL::eDalEngine::POSTGRES),                  \
                             daltest::engineName)

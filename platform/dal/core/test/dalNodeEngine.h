// The fixture of a module's tests run on both engines of the node
// connection (DalNodeDb.h): the node's SQLite file, and a database of the
// throw-away PostgreSQL server (dalPgServer.h) the node settings name
// (DAL_DB_URL). Each test has a file, or a database, of its own; a test on
// the server skips when the server's programs are not installed, and fails
// when the node's SQLite file was made (something it ran stayed on the file).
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

    std::string m_dir;  // a directory of the test's own (the SQLite file is node.db in it)
};

// The test names' suffix: Sqlite or Postgres.
std::string engineName(const ::testing::TestParamInfo<DAL::eDalEngine>& info);
} // namespace daltest

// Runs the TEST_Ps of a fixture derived from cNodeEngineTest on both engines.
#define DAL_ON_BOTH_ENGINES(Fixture)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                                                        \
                             ::testing::Values(DAL::eDalEngine::SQLITE, DAL::eDalEngine::POSTGRES),                  \
                             daltest::engineName)

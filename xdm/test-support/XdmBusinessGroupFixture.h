// Shared by the provisioning tests of several areas.
// A node database of its own holding two business groups, 7 "O'Brien & Co"
// and 8 "plain", for the fillers that look groups up by name.
#pragma once

#include "DalDb.h"
#include "VytTestDirs.h"
#include "WibDatabase.h"

#include <gtest/gtest.h>

namespace xdmtest
{
class BusinessGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DAL::dalSetDbPath(vyttest::makeTempDirForProcess("xdmscript_") + "/node.db");
        m_db = WIBDatabaseManager::getDatabase();
        ASSERT_NE(m_db, nullptr);
        ASSERT_TRUE(m_db->executeNonQuery(27, "CREATE TABLE BG_BUSINESS_GRP_T(BG_INDEX INTEGER, BG_NAME TEXT)"));
        ASSERT_TRUE(m_db->executeNonQuery(27, "INSERT INTO BG_BUSINESS_GRP_T VALUES(7, 'O''Brien & Co')"));
        ASSERT_TRUE(m_db->executeNonQuery(27, "INSERT INTO BG_BUSINESS_GRP_T VALUES(8, 'plain')"));
        m_db->commit(27);
    }
    void TearDown() override
    {
        WIBDatabaseManager::freeMemory();
        DAL::dalSetDbPath("");
    }
    SolidODBCDatabase* m_db = nullptr;
};

} // namespace xdmtest

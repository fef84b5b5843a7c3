// Shared by the provisioning tests of several areas.
// A provisioning database server over a node database in a fresh directory.
#pragma once

#include "DalDb.h"
#include "VytTestDirs.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"

#include <gtest/gtest.h>

#include <string>

class XdmDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = vyttest::makeTempDirForProcess("xdmdb_");
        DAL::dalSetDbPath(m_dir + "/node.db");
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_server.initialize(reconnect, mode));
    }
    void TearDown() override { DAL::dalSetDbPath(""); }

    // Statement on a second server: what other processes see.
    int32_t countElsewhere(const char* statement)
    {
        XDM::XdmDatabaseServer other;
        int reconnect = 0;
        short mode = 1;
        EXPECT_TRUE(other.initialize(reconnect, mode));
        int32_t n = -1;
        EXPECT_EQ(other.retrieveCount(n, statement), XDM_CAT_SUCCESS) << statement;
        return n;
    }

    std::string m_dir;
    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_server;
};

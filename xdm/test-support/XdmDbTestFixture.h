// Shared by the provisioning tests of several areas.
// A provisioning database server over a node database in a fresh directory,
// on SQLite and on a server (the data layer's fixture of both engines: a
// fixture derived from this one runs its TEST_Ps on both with
// DAL_ON_BOTH_ENGINES).
#pragma once

#include "DalDb.h"
#include "VytTestDirs.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <string>

class XdmDbTest : public daltest::cNodeEngineTest
{
protected:
    void SetUp() override
    {
        cNodeEngineTest::SetUp();
        if (IsSkipped())
            return;
        int reconnect = 5;
        short mode = 2;
        ASSERT_TRUE(m_server.initialize(reconnect, mode));
    }
    // The provisioning database server's tables, as SetUp makes them.
    bool hasSchema() const override { return true; }
    bool makeSchema() override
    {
        XDM::XdmDatabaseServer server;
        int reconnect = 5;
        short mode = 2;
        EXPECT_TRUE(server.initialize(reconnect, mode));
        return !HasFailure();
    }
    void TearDown() override
    {
        m_server.terminate();
        cNodeEngineTest::TearDown();
    }
    bool onServer() const { return GetParam() == DAL::eDalEngine::POSTGRES; }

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

    XDM::XdmPlatform m_platform;
    XDM::XdmDatabaseServer m_server;
};

// Shared by the tests of the areas of ctigate (csta/appl).
// Tests of `ctigate`'s call model over a call-context store of their own:
// the CSTA tag table, a node directory with an empty configuration, the
// record stores of one instance in it, no partner to replicate to and, when
// asked, the node database in it too.
#pragma once

#include "CstaCallContext.h"
#include "CstaReplication.h"
#include "CstaStoreFiles.h"
#include "CstaTags.h"
#include "CstaVytData.h"
#include "DalDb.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class cCtigateStoreFixture : public ::testing::Test
{
protected:
    cCtigateStoreFixture(const char* dirPrefix, int instance, bool nodeDatabase)
        : m_dirPrefix(dirPrefix), m_instance(instance), m_nodeDatabase(nodeDatabase)
    {
    }
    void SetUp() override
    {
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        m_dir = vyttest::makeTempDirForProcess(m_dirPrefix);
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::unsetenv("VYT_CFG_FILE");
        std::filesystem::create_directories(m_dir + "/etc");
        std::ofstream(m_dir + "/etc/config") << "";
        CstaVytData::ReadAll();
        SetCstaStoreDir(m_dir);
        if (m_nodeDatabase)
            DAL::dalSetDbPath(m_dir + "/node.db");
        cCstaCallContext::detachStore();
        cCstaCallContext::setInstance(m_instance);
        ASSERT_EQ(cCstaCallContext::rebuildMappingObjects(), 0);
        SetCstaReplicationSink([](const sRemoteMethodCall&) {});
    }
    void TearDown() override
    {
        SetCstaReplicationSink(nullptr);
        cCstaCallContext::detachStore();
    }

    std::string m_dir;

private:
    const char* m_dirPrefix;
    int m_instance;
    bool m_nodeDatabase;
};

// The limit entry of a CAC policy: its flags read back as seeded, and a file
// written before the same-direction column existed is still read (the
// column is added with its default, the rows keep their data).
#include "DalDb.h"
#include "RdalCac.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>

namespace
{
class DalCacPolicy : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = vyttest::makeTempDirForProcess("dal_cac_policy"); }
    void TearDown() override { DAL::dalSetDbPath(""); }
    static RDAL::sCACPolicyBWLimit limitOf(int32_t id)
    {
        RDAL::sCACPolicyBWLimit e;
        e.m_policyId = id;
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::readPolicyLimitEntry(e), 0) << id;
        return e;
    }
    std::string m_dir;
};

TEST_F(DalCacPolicy, TheLimitEntryCarriesTheFlagsAsSeeded)
{
    DAL::dalSetDbPath(m_dir + "/seeded.db");
    struct sCase
    {
        bool preemption, sameDirection;
    };
    const sCase cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    int32_t id = 40;
    for (const sCase& c : cases)
    {
        RDAL::sCacPolicyRow p;
        p.m_id = ++id;
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_asac = true;
        p.m_asacPreemption = c.preemption;
        p.m_sameDirection = c.sameDirection;
        ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0);
        const RDAL::sCACPolicyBWLimit e = limitOf(id);
        EXPECT_EQ(e.m_asac, c.preemption) << id;
        EXPECT_EQ(e.m_sameDirection, c.sameDirection) << id;
        EXPECT_EQ(e.m_groupA, 1);
        EXPECT_EQ(e.m_groupB, 2);
    }
}

TEST_F(DalCacPolicy, AnOlderFileWithoutTheSameDirectionColumnIsReadAndSeeded)
{
    const std::string path = m_dir + "/older.db";
    DAL::dalSetDbPath(path);
    RDAL::sCacPolicyRow row;
    row.m_id = 7;
    row.m_groupA = 1;
    row.m_groupB = 2;
    row.m_asac = true;
    row.m_asacPreemption = true;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(row), 0);
    // The file as written before the column: the policy table without it.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
    sqlite3_busy_timeout(old, 10000);
    ASSERT_EQ(sqlite3_exec(old, "ALTER TABLE rdal_cac_policy DROP COLUMN same_direction", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(old);
    sqlite3_close(old);

    // A thread of its own opens the file afresh (connections are the thread's).
    RDAL::sCACPolicyBWLimit kept, added;
    int seeded = -1;
    std::thread reader([&] {
        DAL::dalSetDbPath(path);
        kept = limitOf(7);
        RDAL::sCacPolicyRow p;
        p.m_id = 8;
        p.m_groupA = 1;
        p.m_groupB = 2;
        p.m_sameDirection = true;
        seeded = RDAL::rdalSeedCacPolicy(p);
        added = limitOf(8);
    });
    reader.join();
    EXPECT_TRUE(kept.m_asac) << "the older row keeps its data";
    EXPECT_FALSE(kept.m_sameDirection) << "the added column's default";
    EXPECT_EQ(seeded, 0) << "a new row is written to the older file";
    EXPECT_TRUE(added.m_sameDirection);
}
}  // namespace

// The limit entry of a CAC policy: its flags read back as seeded, and a file
// written before the same-direction column existed is still read (the
// column is added with its default, the rows keep their data).
#include "DalDb.h"
#include "RdalCac.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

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
    // The policy table as files held it before the column.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE rdal_cac_policy(id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
                           " group_a INTEGER NOT NULL, group_b INTEGER NOT NULL, level INTEGER NOT NULL DEFAULT 0,"
                           " type INTEGER NOT NULL, limit_type INTEGER NOT NULL, option_flag INTEGER NOT NULL DEFAULT 0,"
                           " bw_limit INTEGER NOT NULL DEFAULT 0, calls_limit INTEGER NOT NULL DEFAULT 0,"
                           " bw_usage INTEGER NOT NULL DEFAULT 0, calls_usage INTEGER NOT NULL DEFAULT 0,"
                           " asac INTEGER NOT NULL DEFAULT 0, directional INTEGER NOT NULL DEFAULT 0,"
                           " max_in_bw INTEGER NOT NULL DEFAULT 0, max_out_bw INTEGER NOT NULL DEFAULT 0,"
                           " max_in_calls INTEGER NOT NULL DEFAULT 0, max_out_calls INTEGER NOT NULL DEFAULT 0,"
                           " in_bw_usage INTEGER NOT NULL DEFAULT 0, out_bw_usage INTEGER NOT NULL DEFAULT 0,"
                           " in_calls_usage INTEGER NOT NULL DEFAULT 0, out_calls_usage INTEGER NOT NULL DEFAULT 0,"
                           " codec_allow INTEGER NOT NULL DEFAULT -1, video_codec_allow INTEGER NOT NULL DEFAULT -1,"
                           " max_video_bw INTEGER NOT NULL DEFAULT 240000000, low_threshold INTEGER NOT NULL DEFAULT 0,"
                           " high_threshold INTEGER NOT NULL DEFAULT 0, threshold_alarm INTEGER NOT NULL DEFAULT 0,"
                           " alarm_state INTEGER NOT NULL DEFAULT 0, transport_overhead INTEGER NOT NULL DEFAULT 0,"
                           " use_tias INTEGER NOT NULL DEFAULT 0, asac_preemption INTEGER NOT NULL DEFAULT 0,"
                           " counting INTEGER NOT NULL DEFAULT 0);"
                           "INSERT INTO rdal_cac_policy(id, group_a, group_b, type, limit_type, asac, asac_preemption)"
                           " VALUES(7, 1, 2, 1, 1, 1, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(old);
    sqlite3_close(old);

    DAL::dalSetDbPath(path);
    const RDAL::sCACPolicyBWLimit kept = limitOf(7);
    EXPECT_TRUE(kept.m_asac) << "the older row keeps its data";
    EXPECT_FALSE(kept.m_sameDirection) << "the added column's default";
    RDAL::sCacPolicyRow p;
    p.m_id = 8;
    p.m_groupA = 1;
    p.m_groupB = 2;
    p.m_sameDirection = true;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(p), 0) << "a new row is written to the older file";
    EXPECT_TRUE(limitOf(8).m_sameDirection);
}
}  // namespace

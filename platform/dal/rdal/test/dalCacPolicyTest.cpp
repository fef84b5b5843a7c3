// The bandwidth manager's CAC data: the limit entry of a policy read back
// as seeded, and the group of an endpoint found by address prefix or SSDN,
// on both engines of the node connection; a file written before the
// same-direction column existed is still read (the column is added with
// its default, the rows keep their data).
#include "DalDb.h"
#include "RdalCac.h"
#include "VytTestDirs.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
class DalCacPolicy : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = vyttest::makeTempDirForProcess("dal_cac_policy"); }
    void TearDown() override { DAL::dalSetDbPath(""); }
    std::string m_dir;
};

RDAL::sCACPolicyBWLimit limitOf(int32_t id)
{
    RDAL::sCACPolicyBWLimit e;
    e.m_policyId = id;
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::readPolicyLimitEntry(e), 0) << id;
    return e;
}

class DalCacData : public daltest::cNodeEngineTest
{
};

TEST_P(DalCacData, TheLimitEntryCarriesTheFlagsAsSeeded)
{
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
    // A policy seeded again replaces the one of its id.
    RDAL::sCacPolicyRow again;
    again.m_id = 41;
    again.m_groupA = 3;
    again.m_groupB = 3;
    ASSERT_EQ(RDAL::rdalSeedCacPolicy(again), 0);
    const RDAL::sCACPolicyBWLimit e = limitOf(41);
    EXPECT_EQ(e.m_groupA, 3);
    EXPECT_EQ(e.m_groupB, 0) << "a policy within one group";
    EXPECT_FALSE(e.m_asac);
    RDAL::sCACPolicyBWLimit none;
    none.m_policyId = 99;
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::readPolicyLimitEntry(none), RDAL::RDAL_NOT_FOUND);
}

// An endpoint's group: the longest address prefix of its family (the
// addresses kept as bytes), else a member with its SSDN; with SSDNs
// prioritized the SSDN wins. The hierarchy climbs to the top group, and the
// representative endpoint is the nearest group's that has one.
TEST_P(DalCacData, AnEndpointsGroupIsItsLongestPrefixOrItsSsdn)
{
    ASSERT_EQ(RDAL::rdalSeedCacGroup({1, "site", 0, 100}), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroup({2, "floor", 1, -1}), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroup({3, "room", 2, -1}), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroup({4, "v6", 0, 400}), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroupMember(1, "10.0.0.0", 8, ""), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroupMember(2, "10.1.0.0", 16, ""), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroupMember(3, "10.1.2.0", 24, ""), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroupMember(4, "2001:db8::", 32, ""), 0);
    ASSERT_EQ(RDAL::rdalSeedCacGroupMember(4, "", 0, "5550"), 0);
    EXPECT_NE(RDAL::rdalSeedCacGroupMember(4, "not an address", 8, ""), 0);
    EXPECT_NE(RDAL::rdalSeedCacGroupMember(4, "", 0, ""), 0);

    struct sCase
    {
        bool prioritize;
        const char* ip;
        const char* ssdn;
        int rc;
        int32_t group;
    };
    const sCase cases[] = {
        {false, "10.1.2.3", "", 0, 3},
        {false, "10.1.9.9", "", 0, 2},
        {false, "10.200.0.1", "", 0, 1},
        {false, "2001:db8:1::5", "", 0, 4},
        {false, "2001:db9::5", "", RDAL::RDAL_NOT_FOUND, 0},
        {false, "192.168.0.1", "5550", 0, 4},
        {false, "10.1.2.3", "5550", 0, 3},
        {true, "10.1.2.3", "5550", 0, 4},
        {true, "10.1.2.3", "5551", 0, 3},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.ip) + " " + c.ssdn + (c.prioritize ? " prioritized" : ""));
        int32_t group = 0;
        EXPECT_EQ(RDAL::RdalPolicyDataModifier::findCACGroupId(c.prioritize, c.ip, "", c.ssdn, group), c.rc);
        EXPECT_EQ(group, c.group);
    }

    int32_t groups[RDAL::RDAL_MAX_GROUP_DEPTH];
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::findParentCACGroups(3, groups), 0);
    EXPECT_EQ(std::vector<int32_t>(std::begin(groups), std::end(groups)), (std::vector<int32_t>{3, 2, 1, 0}));
    int32_t rep = -1;
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::retrieveRepresentativeEP(groups, rep), 0);
    EXPECT_EQ(rep, 100);
    std::string name;
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::readCacGroupData(2, name), 0);
    EXPECT_EQ(name, "floor");

    // A group seeded again replaces the one of its id; a clear takes all.
    ASSERT_EQ(RDAL::rdalSeedCacGroup({2, "second floor", 0, 200}), 0);
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::readCacGroupData(2, name), 0);
    EXPECT_EQ(name, "second floor");
    ASSERT_EQ(RDAL::RdalPolicyDataModifier::findParentCACGroups(3, groups), 0);
    EXPECT_EQ(std::vector<int32_t>(std::begin(groups), std::end(groups)), (std::vector<int32_t>{3, 2, 0, 0}));
    ASSERT_EQ(RDAL::rdalClearCac(), 0);
    int32_t group = 0;
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::findCACGroupId(false, "10.1.2.3", "", "", group), RDAL::RDAL_NOT_FOUND);
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::readCacGroupData(2, name), RDAL::RDAL_NOT_FOUND);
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

DAL_ON_BOTH_ENGINES(DalCacData);

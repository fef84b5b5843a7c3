// The DID pool on both engines of the node connection: a free DID of the
// endpoint is taken in order and given back; one taken, unknown or of
// another text is not given back; a DID seeded again is free; threads
// taking at once never take the same DID.
#include "NdmClient.h"
#include "dalNodeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
class NdmDidPoolTest : public daltest::cNodeEngineTest
{
protected:
    static NdmDidPoolMemberIf member(int32_t repEp, const char* did = "")
    {
        NdmDidPoolMemberIf m;
        m.m_repEpId = repEp;
        std::snprintf(m.m_did, sizeof m.m_did, "%s", did);
        return m;
    }
    // The DID taken for the endpoint; empty when none was.
    std::string take(int32_t repEp)
    {
        NdmDidPoolMemberIf m = member(repEp);
        return m_client.getFreeDid(m) == 0 ? std::string(m.m_did) : std::string();
    }
    NdmClient m_client;
};

TEST_P(NdmDidPoolTest, AFreeDidIsTakenInOrderAndGivenBack)
{
    for (const char* did : {"5552", "5551", "5553"})
        ASSERT_EQ(ndmSeedDid(did, 7), 0);
    ASSERT_EQ(ndmSeedDid("6661", 8), 0);
    EXPECT_NE(ndmSeedDid("", 7), 0);

    EXPECT_EQ(take(7), "5551");
    EXPECT_EQ(take(7), "5552");
    EXPECT_EQ(take(8), "6661");
    EXPECT_EQ(take(8), "") << "the endpoint's one DID is taken";
    EXPECT_EQ(take(9), "") << "an endpoint without DIDs";
    EXPECT_EQ(m_client.lastResult(), 1);

    EXPECT_EQ(m_client.releaseDid(member(7, "5551")), 0);
    EXPECT_EQ(m_client.releaseDid(member(7, "5551")), 1) << "a free DID is not given back";
    EXPECT_EQ(m_client.releaseDid(member(7, "5559")), 1) << "not of the pool";
    EXPECT_EQ(m_client.releaseDid(member(7, "")), 1);
    EXPECT_EQ(take(7), "5551");
    EXPECT_EQ(take(7), "5553");
    EXPECT_EQ(take(7), "");

    // Seeded again: free, of the endpoint named.
    ASSERT_EQ(ndmSeedDid("5552", 8), 0);
    EXPECT_EQ(take(7), "");
    EXPECT_EQ(take(8), "5552");
}

TEST_P(NdmDidPoolTest, ThreadsTakingAtOnceNeverTakeTheSameDid)
{
    constexpr int kDids = 40;
    for (int i = 0; i < kDids; ++i)
        ASSERT_EQ(ndmSeedDid(std::to_string(7000 + i).c_str(), 3), 0);
    std::vector<std::vector<std::string>> taken(4);
    std::vector<std::thread> threads;
    for (auto& mine : taken)
        threads.emplace_back([&mine] {
            NdmClient client;
            for (;;)
            {
                NdmDidPoolMemberIf m;
                m.m_repEpId = 3;
                if (client.getFreeDid(m) != 0)
                    break;
                mine.emplace_back(m.m_did);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::multiset<std::string> all;
    for (const auto& mine : taken)
        all.insert(mine.begin(), mine.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kDids));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "a DID taken twice";
    EXPECT_EQ(take(3), "");
}
} // namespace

DAL_ON_BOTH_ENGINES(NdmDidPoolTest);

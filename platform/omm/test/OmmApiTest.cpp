// Per-endpoint SIP counters: counting, read-back, refused arguments and
// concurrent increments from several threads.
#include "OmmApi.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using OMM::OMMAPI;

class OmmApiTest : public ::testing::Test
{
protected:
    void SetUp() override { OMMAPI::ommResetSipEpCounters(); }
};

TEST_F(OmmApiTest, CountsPerEndpointAndCounter)
{
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(7, 3, 1), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(7, 3, 2), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(8, 3, 1), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(7, 76, 1), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(7, 3), 3);
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(8, 3), 1);
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(7, 76), 1);
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(7, 4), 0);
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(9, 3), 0);
    EXPECT_EQ(OMMAPI::ommSipEpCount(), 2u);
}

TEST_F(OmmApiTest, RefusesNoEndpointAndBadCounter)
{
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(0, 3, 1), OMM::OMM_EINVAL);
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(7, -1, 1), OMM::OMM_EINVAL);
    EXPECT_EQ(OMMAPI::ommIncSipEpCounter(7, OMM::OMM_MAX_SIP_COUNTERS, 1), OMM::OMM_EINVAL);
    EXPECT_EQ(OMMAPI::ommSipEpCount(), 0u);
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(7, -1), 0);
}

TEST_F(OmmApiTest, ConcurrentIncrementsAreNotLost)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                OMMAPI::ommIncSipEpCounter(42, 5, 1);
                OMMAPI::ommIncSipEpCounter(static_cast<uint32_t>(100 + t), 5, 1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(OMMAPI::ommGetSipEpCounter(42, 5), kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(OMMAPI::ommGetSipEpCounter(static_cast<uint32_t>(100 + t), 5), kPerThread);
}

// The endpoint counters count their users: each attach is matched by one
// detach, a detach beyond them is refused.
TEST(OmmSipEpUsers, AttachAndDetachCountTheUsers)
{
    const int before = OMMAPI::ommSipEpUsers();
    EXPECT_EQ(OMMAPI::ommAttachSipEpSM(), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommAttachSipEpSM(), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommSipEpUsers(), before + 2);
    EXPECT_EQ(OMMAPI::ommDetachSipEpSM(), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommDetachSipEpSM(), OMM::OMM_SUCCESS);
    EXPECT_EQ(OMMAPI::ommSipEpUsers(), before);
    while (OMMAPI::ommSipEpUsers() > 0)
        OMMAPI::ommDetachSipEpSM();
    EXPECT_EQ(OMMAPI::ommDetachSipEpSM(), OMM::OMM_EINVAL);
}

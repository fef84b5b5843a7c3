// Number-pool client: start, commit setting, stop.
#include "NdmClient.h"

#include <gtest/gtest.h>

// Takes one client from not initialized through start, a commit setting switched off and stop,
// reading each state back.
TEST(NdmClient, StartsAndStops)
{
    NdmClient c;
    EXPECT_FALSE(c.isInitialized());
    EXPECT_TRUE(c.initialize(false, true));
    EXPECT_TRUE(c.isCommitActive());
    c.setCommitActive(false);
    EXPECT_FALSE(c.isCommitActive());
    c.terminate();
    EXPECT_FALSE(c.isInitialized());
}

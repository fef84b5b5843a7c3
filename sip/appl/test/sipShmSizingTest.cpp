// Sizing of the node's shared-memory store: the counts from the settings
// (defaults and the rules with thresholds), the hash-table sizes and the
// segment size with its 3 % margin.
#include "sipShm.h"

#include <gtest/gtest.h>

namespace
{
TEST(ShmSizing, DefaultCounts)
{
    cSipBaseShmData base(sSipShmSettings{}, 0, 0);
    sSipShmConfig c{};
    ASSERT_EQ(base.setupShmTableParams(c), 0);
    const int32_t got[] = {c.contexts, c.contextsPerRange, c.endPointInfo, c.callAppl, c.contextStrPoolSize,
                           c.dialogStrPoolSize, c.qsigAppl, c.nniAppl, c.cpuGroups, c.cpuMembers, c.toggleAppl,
                           c.hotDesking, c.lineAppl, c.keysetLineCalls, c.subscriptions, c.dialogs,
                           c.sessionTimers, c.ccScans, c.endPointHosts, c.lConfAppl, c.nwCpuEntries,
                           c.dialogProxies, c.subscribeNotifyAppl};
    const int32_t want[] = {80000, 40000, 80000, 80000, 1200, 1200, 200000, 80000, 1000, 10000, 5000, 80000,
                            20000, 80000, 416300, 496300, 80000, 1000, 10, 3334, 60000, 30, 300};
    ASSERT_EQ(sizeof(got), sizeof(want));
    for (std::size_t i = 0; i < sizeof(got) / sizeof(got[0]); ++i)
        EXPECT_EQ(got[i], want[i]) << "count " << i + 1;
}

TEST(ShmSizing, ThresholdRules)
{
    struct sCase
    {
        int32_t lcSipUnity;
        int32_t lConf;
    };
    for (const sCase& k : {sCase{999, 334}, sCase{1000, 334}, sCase{1001, 334}, sCase{1003, 335}})
    {
        sSipShmSettings s;
        s.lcSipUnity = k.lcSipUnity;
        cSipBaseShmData base(s, 0, 0);
        sSipShmConfig c{};
        base.setupShmTableParams(c);
        EXPECT_EQ(c.lConfAppl, k.lConf) << k.lcSipUnity;
    }
    // No keyset lines: no keyset calls, but their tables keep the least size.
    sSipShmSettings s;
    s.maxKeysetDN = 0;
    cSipBaseShmData base(s, 0, 0);
    sSipShmConfig c{};
    base.setupShmTableParams(c);
    EXPECT_EQ(c.lineAppl, 0);
    EXPECT_EQ(c.keysetLineCalls, 0);
    base.mem_calc(0);
    EXPECT_EQ(base.tableSize(9), 11u);
    EXPECT_EQ(base.tableSize(10), 11u);
    // Products beyond 32 bits are capped, not wrapped.
    s.maxKeysetDN = 2000000000;
    cSipBaseShmData huge(s, 0, 0);
    huge.setupShmTableParams(c);
    EXPECT_EQ(c.subscriptions, INT32_MAX);
    EXPECT_EQ(c.dialogs, INT32_MAX);
}

TEST(ShmSizing, SegmentSizeIsEstimatePlusThreePercent)
{
    sSipShmSettings s;
    s.calls = 100;
    cSipBaseShmData base(s, 40, 1000);
    sSipShmConfig c{};
    base.setupShmTableParams(c);
    const uint64_t estimate = base.mem_calc(0);
    uint64_t tables = 0;
    for (int i = 0; i < cSipBaseShmData::NUM_HASH_TABLES; ++i)
        tables += 48u * base.tableSize(i) + 19u;
    EXPECT_EQ(base.tableSize(0), 59u);  // 50 contexts per range: the first listed prime not below
    EXPECT_EQ(estimate, tables + 100u * 40u + 1000u + 8u * 18u);
    uint64_t size = 1;
    ASSERT_EQ(base.setupShmTableParams(size), 0);
    EXPECT_EQ(size, estimate + estimate * 3 / 100);
}
} // namespace

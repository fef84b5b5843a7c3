// Sizing of the node's shared-memory store: the counts from the settings
// (defaults and the rules with thresholds), the hash-table sizes and the
// segment size with its 3 % margin.
#include "sipShm.h"

#include "OpRtt.h"
#include "sipAuthInfo.h"
#include "sipCCScanAppl.h"
#include "sipCallAppl.h"
#include "sipContextInfo.h"
#include "sipCpuGroup.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipHotDeskingApp.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipNNIAppl.h"
#include "sipQsigAppl.h"
#include "sipSessionTimer.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipSubscription.h"
#include "sipToggleApp.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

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

std::string readTraceFile()
{
    std::ifstream in(OpRttTraceFilePath());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The size report lists every kind with its count and the bytes of one of
// its elements (the two pick-up rows with their count only), and the
// authentication and transaction tables of the common settings beside them.
TEST(ShmSizing, SizeReportListsEachCountWithItsElementSize)
{
    sSipShmSettings s;
    s.calls = 100;
    s.maxCpuMembers = 77;
    s.authInfoTableSize = 1234;
    s.maxTransactions = 4321;
    cSipBaseShmData base(s, 0, 0);
    sSipShmConfig c{};
    OpRttSetFacilityMask(sipTraceId(), SIP_TRC_MEM_MGT);
    const std::size_t from = readTraceFile().size();
    ASSERT_EQ(base.setupShmTableParams(c), 0);
    OpRttSetFacilityMask(sipTraceId(), 0);
    const std::string lines = readTraceFile().substr(from);

    // Label -> (count, size or -1); the header line of each block is skipped.
    std::map<std::string, std::pair<long, long>> rows;
    int headers = 0;
    const std::regex row(R"(^([A-Za-z][A-Za-z ]*?) *(\d+)(?: +(\d+))?$)");
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
    {
        if (line == " Object   count  size")
            ++headers;
        std::smatch m;
        if (std::regex_match(line, m, row))
            rows[m[1]] = {std::stol(m[2]), m[3].matched ? std::stol(m[3]) : -1};
    }
    EXPECT_EQ(headers, 3) << lines;

    struct sRow
    {
        const char* label;
        long count;
        long size;
    };
    const long ctxSize = sipShmContextElementSize();
    // A context range's element is the context and its list words.
    EXPECT_GT(ctxSize, static_cast<long>(sizeof(cSipContext))) << lines;
    const sRow want[] = {
        {"Context", 100, ctxSize},
        {"EndPtIn", 100, sizeof(cUagateEndPointInfo)},
        {"CallApp", 100, sizeof(cSipCallAppl)},
        {"NNIAppl", 100, sizeof(cSipNNIAppl)},
        {"QsigApp", 200000, sizeof(cSipQsigAppl)},
        {"CPU Grp", 1000, sizeof(cSipCpuGroup)},
        {"CPUmemb", 77, -1},
        {"nwCPU", 60000, -1},
        {"LineApp", 20000, sizeof(cSipLineApp)},
        {"Dialog", c.dialogs, sizeof(cSipDialogBase)},
        {"Subs", c.subscriptions, sizeof(cSubscription)},
        {"CCScan", 1000, sizeof(cSipCCScan)},
        {"Keyset", 100, sizeof(cSipKeysetLineCall)},
        {"Toggle", 5000, sizeof(cSipToggleApp)},
        {"SubscribeNotify", 300, sizeof(cSipSubscribeNotifyAppl)},
        {"LConf", 3334, sizeof(cSipLConfApp)},
        {"SesTime", 100, sizeof(cSipSessionTimer)},
        {"EndPtHst", 10, sizeof(cUagateEndPointInfo)},
        {"HotDesk", 100, sizeof(cSipHotDeskingApp)},
        {"Auth", 1234, sizeof(cSipAuthInfo)},
        {"TxBase", 4321, sizeof(cSipTransactionBase)},
    };
    for (const sRow& w : want)
    {
        const auto it = rows.find(w.label);
        ASSERT_NE(it, rows.end()) << w.label << " missing in [" << lines << "]";
        EXPECT_EQ(it->second.first, w.count) << w.label;
        EXPECT_EQ(it->second.second, w.size) << w.label;
    }
    EXPECT_EQ(rows.size(), sizeof(want) / sizeof(want[0])) << lines;
}
} // namespace

namespace
{
// A store asked for more contexts than its two ranges hold is refused
// before any segment is made, and says what was asked and the limit.
TEST(ShmSetup, AContextStoreBeyondItsRangesSaysWhy)
{
    EXPECT_FALSE(cSipShmData::attachContextStore(cSipShmData::CONTEXTS_PER_TABLE + 1, true, false));
    const std::string why = sipShmSetupFailure();
    for (const char* part : {"context store", "262145 contexts per range", "524290 in all", "Quv/Sip/sip_max_calls",
                             "1 to 262144", "524288 at most"})
        EXPECT_NE(why.find(part), std::string::npos) << part << " in: " << why;
    // A later refusal does not hide the first.
    sipShmNoteSetupFailure("later");
    EXPECT_EQ(sipShmSetupFailure(), why);
    EXPECT_NE(sipShmSystemLimits().find("shmmax "), std::string::npos);
}
} // namespace

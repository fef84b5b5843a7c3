// Call-engine and service statistics: local and platform counts, test calls
// not counted (context failures still are), the dump and its totals; service
// counters by name and number, refused names and numbers, and the emergency
// gauge kept or cleared by the state of the other node's engines.
#include "SvcStatistics.h"
#include "UceStatistics.h"
#include "VytSta.h"
#include "UceTestNodeDir.h"
#include "cUceRWCallContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
class StatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override { UceRWcontext = nullptr; }
    void TearDown() override { UceRWcontext = nullptr; }
    static int64_t platform(const char* name)
    {
        int64_t v = -1;
        return vyt::sta::readCounter(name, v) ? v : -1;
    }
    static std::string dump(cUceStatistics& s)
    {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* f = ::open_memstream(&text, &size);
        s.printCounterValues(f);
        std::fclose(f);
        std::string out(text, size);
        std::free(text);
        return out;
    }
    // The emergency gauge counted once, then a new instance started with the
    // engine group of the aliases text; the gauge's value afterwards.
    int64_t esrpGaugeAfterStartWith(const std::string& aliases)
    {
        {
            cSvcStatistics first;   // no engine group yet: the gauge is left alone
            EXPECT_TRUE(first.incrementServiceCounter(SrvESRPactiveCalls));
        }
        vyttest::writeFile(m_node.dir() + "/run/aliases", aliases);
        cSvcStatistics second;
        return platform("SrvESRPactiveCalls");
    }
    cUceTestNodeDir m_node{"ucestats_"};
};
} // namespace

TEST_F(StatisticsTest, CountsLocallyAndInThePlatformAndSkipsTestCalls)
{
    auto stats = std::make_unique<cUceStatistics>();
    stats->addNumIncomingHalfCalls();
    stats->addNumFwdRelease();
    stats->addNumBkwdRelease();
    EXPECT_EQ(stats->getNumIncomingHalfCalls(), 1u);
    EXPECT_EQ(stats->getNumTotalRelease(), 2u);
    EXPECT_EQ(platform("QuvUceNumIncomingHalfCalls"), 1);
    EXPECT_EQ(platform("QuvUceNumTotalRelease"), 2);

    auto ctx = std::make_unique<cUceRWCallContext>();
    ctx->setStatusIndication(UCE_IND_TEST_CALL);
    UceRWcontext = ctx.get();
    EXPECT_EQ(stats->addNumFwdRelease(), 1);
    EXPECT_EQ(stats->getNumFwdRelease(), 1u);
    EXPECT_EQ(stats->getNumTotalRelease(), 2u);
    EXPECT_EQ(platform("QuvUceNumFwdRelease"), 1);
    // Failures of the context store are counted for test calls too.
    stats->addNumVYTCreateContextFailed();
    EXPECT_EQ(stats->getNumVYTCreateContextFailed(), 1u);
    EXPECT_EQ(platform("QuvUceNumCreateCtxFailed"), 1);
    UceRWcontext = nullptr;
    ctx->freeContext();
    testing::internal::CaptureStdout();
    stats.reset();   // the last dump goes to standard output
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Uce Statistics Dump: "), std::string::npos);
}

TEST_F(StatisticsTest, DumpAddsToTotalsAndClearsCurrentValues)
{
    cUceStatistics stats;
    stats.addNumCallsReachAnswer();
    stats.addNumCallsReachAnswer();
    stats.addNumCallsAbortDueToMiscError();
    const std::string first = dump(stats);
    EXPECT_EQ(stats.getNumCallsReachAnswer(), 0u);
    EXPECT_EQ(stats.getTotal(cUceStatistics::NUM_CALLS_REACH_ANSWER), 2u);
    const std::string label = "Number of Calls Reaching Talk (UCEAnswer received)";
    const std::size_t at = first.find(label);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(first.substr(at, 87), label + std::string(85 - label.size(), ' ') + ":2");
    EXPECT_NE(first.find("Total Number of Calls Aborted due to misc error"), std::string::npos);
    EXPECT_NE(first.find("Total Number of Calls Terminated to Treatement"), std::string::npos);
    const std::string totalLabel = "Total Number of Calls Reaching Talk (UCEAnswer received)";
    const std::size_t t = first.find(totalLabel);
    ASSERT_NE(t, std::string::npos);
    EXPECT_EQ(first[t + 91], ':');

    const std::string second = dump(stats);
    EXPECT_NE(second.find(label + std::string(85 - label.size(), ' ') + ":0"), std::string::npos);
    EXPECT_EQ(stats.getTotal(cUceStatistics::NUM_CALLS_REACH_ANSWER), 2u);
}

TEST_F(StatisticsTest, ServiceCountersByNameAndNumber)
{
    cSvcStatistics svc;
    EXPECT_TRUE(svc.isInMap("SrvCFVoiceMail"));
    EXPECT_TRUE(svc.incrementServiceCounter("SrvCFVoiceMail"));
    EXPECT_TRUE(svc.incrementServiceCounter(SrvCFVoiceMail));
    EXPECT_EQ(platform("SrvCFVoiceMail"), 2);
    EXPECT_TRUE(svc.decrementServiceCounter("SrvCFVoiceMail"));
    EXPECT_EQ(platform("SrvCFVoiceMail"), 1);
    EXPECT_FALSE(svc.incrementServiceCounter("srvcfvoicemail"));
    EXPECT_FALSE(svc.incrementServiceCounter(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(svc.incrementServiceCounter(MAX_SVC_COUNTER_NAMES));
    EXPECT_FALSE(svc.incrementServiceCounter(-1));
    EXPECT_FALSE(svc.decrementServiceCounter(200));
    EXPECT_TRUE(svc.clearServiceCounter("SrvCFVoiceMail"));
    EXPECT_EQ(platform("SrvCFVoiceMail"), 0);
    EXPECT_STREQ(SVC_COUNTER_NAMES[MAX_SVC_COUNTER_NAMES], "MAX_SVC_COUNTER_NAMES");
    EXPECT_STREQ(SVC_COUNTER_NAMES[SrvESRPactiveCalls], "SrvESRPactiveCalls");

    // A second instance finds the counters already active and keeps them.
    cSvcStatistics again;
    EXPECT_TRUE(again.incrementServiceCounter("SrvCFVoiceMail"));
}

// Each start is a test of its own: the alias directory is read once per process.
TEST_F(StatisticsTest, EmergencyGaugeClearedWhenAnOtherNodeEngineIsDown)
{
    EXPECT_EQ(esrpGaugeAfterStartWith("alias ucerr roundrobin uce1@1:4:0 uce2@1:4:0 uce3@2:4:0 uce4@2:1:0\n"), 0);
}

TEST_F(StatisticsTest, EmergencyGaugeKeptWhileTheOtherNodeEnginesRun)
{
    EXPECT_EQ(esrpGaugeAfterStartWith("alias ucerr roundrobin uce1@1:4:0 uce2@1:1:0 uce3@2:4:0 uce4@2:4:0\n"), 1);
}

TEST_F(StatisticsTest, EmergencyGaugeClearedWithFewerThanThreeEngines)
{
    EXPECT_EQ(esrpGaugeAfterStartWith("alias ucerr roundrobin uce1@1:4:0 uce2@1:4:0\n"), 0);
}

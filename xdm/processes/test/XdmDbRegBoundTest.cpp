// The contact-database process's bound on a row's delay, on a timer host
// whose clock the tests move: what the registrar queued is written into the
// node database at the bound tick though no registration notice came (the
// registrar puts its notice off while it is overloaded or the queue is
// nearly full), a drain the database refused is written at the next tick,
// and what a process that was killed left queued is written by the next
// start's first tick. A program of its own: the timer service is chosen
// once a process.
#include "XdmContactFixture.h"

#include "DalDb.h"
#include "XdmDbRegTestHandler.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmHandlerDbReg.h"

#include "VytCom.h"
#include "VytTestDirs.h"
#include "VytTimerHost.h"
#include "VytTm.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using XDM::ShmDbUpdateRecord;
using XDM::ShmDbUpdateRecordTblModifier;
using XDM::XdmHandlerDbReg;

namespace
{
constexpr const char* kProcess = "XdmDbRegistrar1";
constexpr int32_t kTick = XdmHandlerDbReg::XDM_DBREG_BOUND_TICK_MS;

// A handler that is killed ends without its terminate: its tick stays with
// the timer host, nothing is drained.
using cBoundHandler = cDbRegTestHandler;


// One registration's transaction on the queue, as the registrar queues it
// before its 200.
void queueRegistration(int32_t contactId, int32_t endpointId, int32_t port)
{
    XDM::ShmDbUpdateRecordTransaction tx;
    tx.addContactCount = 1;
    tx.addContactList = new XdmEndpointContact_t[1];
    tx.addContactList[0].set(dbRegContactOf(contactId, endpointId, "10.7.1.1", port, 40 + contactId));
    ASSERT_TRUE(ShmDbUpdateRecordTblModifier::addTransaction(tx, false));
}

class XdmDbRegBoundTest : public XdmContactNodeTest
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("xdmbound.");
        ::setenv("VYT_RUN_DIR", dir.c_str(), 1);
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        for (const char* name : {"VYT_NODE_FILE", "VYT_RESTARTED"})
            ::unsetenv(name);
        // The timer service is chosen once per process: the host comes first.
        s_timerHost = vyttest::forkManualClockTimerHost();
        ASSERT_GT(s_timerHost, 0);
        ASSERT_TRUE(vyttest::waitTimerHostUp());
        ::setenv("VYT_LOGICAL_NAME", kProcess, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        if (s_timerHost > 0)
        {
            ::kill(s_timerHost, SIGKILL);
            ::waitpid(s_timerHost, nullptr, 0);
        }
    }
    void SetUp() override
    {
        XdmContactNodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        execute("insert into ENDPOINT_T (EP_NAME, EP_ID, EP_TYPE, REG_TYPE, KEYSET_USE, ACCOUNT_AUTH) "
                "values ('nora', 71, 3, 8, 0, 1)");
    }
    void TearDown() override
    {
        VytTmCancelAll(kProcess, 2);
        // A tick a test left behind is not the next test's.
        vyttest::advanceTimerHostSettled(kTick);
        drainMessages();
        ShmDbUpdateRecord drop;
        while (ShmDbUpdateRecordTblModifier::removeFromTop(drop))
        {
        }
        XdmContactNodeTest::TearDown();
    }

    // The timer notices waiting for this process, in order (the host has
    // counted each in the queue once advanceTimerHostSettled returned).
    static std::vector<std::vector<unsigned char>> drainMessages()
    {
        std::vector<std::vector<unsigned char>> out;
        std::vector<unsigned char> buffer(VYT_COM_MAX_MSG_LEN);
        for (;;)
        {
            VytComMsg_t msg{0, 0, static_cast<int32_t>(buffer.size()), buffer.data()};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                break;
            if (msg.type == VYT_MSG_TM_NOTIFY_TIMER)
                out.emplace_back(buffer.begin(), buffer.begin() + msg.length);
        }
        return out;
    }
    // Moves the clock by ms and hands the handler the timer notices that
    // fell due: how many came.
    static std::size_t advance(XdmHandlerDbReg& handler, int32_t ms)
    {
        EXPECT_EQ(vyttest::advanceTimerHostSettled(ms), 0);
        const auto notices = drainMessages();
        for (const auto& n : notices)
            EXPECT_EQ(handler.onMessageNotifyTimer("", VYT_MSG_TM_NOTIFY_TIMER, n.data(), static_cast<int32_t>(n.size())),
                      0);
        return notices.size();
    }
    int32_t rows() { return count("select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = 71"); }

    static pid_t s_timerHost;
};
DAL_ON_BOTH_ENGINES(XdmDbRegBoundTest);
pid_t XdmDbRegBoundTest::s_timerHost = -1;

// The tick comes within a quarter of the bound, whether or not a notice came: what
// was queued before it is a row in the node database, at most the bound
// after its 200; the next tick writes what came after the first.
TEST_P(XdmDbRegBoundTest, WhatIsQueuedWithoutANoticeIsARowAtTheNextTick)
{
    static_assert(4 * kTick <= XdmHandlerDbReg::XDM_DBREG_ROW_BOUND_MS);
    cBoundHandler handler;
    ASSERT_TRUE(handler.prepare());
    ASSERT_TRUE(handler.startBoundTick());
    for (int i = 0; i < 3; ++i)
        queueRegistration(901 + 2 * i, 71, 5060 + i);
    EXPECT_EQ(advance(handler, kTick - 1), 0u);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(advance(handler, 1), 1u);
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    queueRegistration(911, 71, 5070);
    EXPECT_EQ(advance(handler, kTick), 1u);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
}

// A tick whose drain the database refused keeps the transaction: the next
// tick, a quarter of the bound later, writes it (not the periodic drain seconds
// later).
TEST_P(XdmDbRegBoundTest, ADrainTheDatabaseRefusedIsWrittenAtTheNextTick)
{
    cBoundHandler handler;
    ASSERT_TRUE(handler.prepare());
    ASSERT_TRUE(handler.startBoundTick());
    queueRegistration(921, 71, 5080);
    queueRegistration(923, 71, 5081);
    handler.getDatabaseServer().getConnection()->injectCommitFailures(DBSQLLAYER_EXECUTION, 1);
    EXPECT_EQ(advance(handler, kTick), 1u);
    EXPECT_EQ(rows(), 0) << "the database refused the drain";
    EXPECT_EQ(advance(handler, kTick), 1u);
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
    EXPECT_EQ(handler.retainedCount(), 0u);
}

// A contact-database process killed with registrations queued (answered
// 200, not drained yet) loses none: the queue outlives it, and the next
// start's first tick writes every one. A foreign timer's notice (the killed
// process's tick, still running at the timer service) drains nothing.
TEST_P(XdmDbRegBoundTest, WhatAKilledProcessLeftQueuedIsWrittenByTheNextStartsFirstTick)
{
    auto killed = std::make_unique<cBoundHandler>();
    ASSERT_TRUE(killed->prepare());
    ASSERT_TRUE(killed->startBoundTick());
    for (int i = 0; i < 4; ++i)
        queueRegistration(931 + 2 * i, 71, 5090 + i);
    killed.reset();
    EXPECT_EQ(rows(), 0);

    cBoundHandler started;
    ASSERT_TRUE(started.prepare());
    // The killed process's tick alone: nothing is written by its notice.
    EXPECT_EQ(advance(started, kTick / 2), 0u);
    EXPECT_EQ(advance(started, kTick - kTick / 2), 1u);
    EXPECT_EQ(rows(), 0) << "only the started process's own tick drains";
    ASSERT_TRUE(started.startBoundTick());
    EXPECT_GE(advance(started, kTick), 1u);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(ShmDbUpdateRecordTblModifier::count(), 0);
}
} // namespace

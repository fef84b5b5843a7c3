// SIP timers on a clock moved by hand: durations from T1/T2, set/clear, expiry into TimerExpired
// events in order, the ordered-list stop, type 13, a timer too far ahead, and repair of a damaged list.
#include "OpRtt.h"
#include "sipCmnControl.h"
#include "sipEvent.h"
#include "sipTestLog.h"
#include "sipTimer.h"
#include "sipTimerTxData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Stands in for the object that owns timers: the tests set m_timer and m_other with this object as
// handler, and each event checkForExpiry raises is kept as a timer pointer in m_fired. The
// vector's order is the order of expiry, so tests compare its size and entries.
class cTimerOwner : public cSipEventHandler
{
public:
    int process_event(cSipEvent& e) override
    {
        EXPECT_EQ(e.m_eventId, cSipEvent::eTimerExpired);
        auto* t = static_cast<cSipTimer*>(e.m_data);
        EXPECT_EQ(t->m_expiry, 0);  // cleared before the event
        m_fired.push_back(t);
        if (m_rearm && t == &m_timer)
        {
            // The flag drops before the timer is set again, so one expiry re-arms it once; left
            // true, the next expiry of m_timer would set it yet again.
            m_rearm = false;
            t->set(cSipTimer::eT1x2, nullptr, this);
        }
        return 0;
    }
    cSipTimer m_timer;
    cSipTimer m_other;
    std::vector<cSipTimer*> m_fired;
    bool m_rearm = false;
};

// Gives each test its own timer store, installed through the global pSipTimerTxData, and a clock
// that stands still at 1000000 until advance moves it. Expected expiries are therefore plain sums,
// such as 1000000 + 500 = 1000500 for a timer of one T1.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sipCmnControl.setTimers(500, 4000);
        sipCmnControl.setT4(cSipCmnControl::DEFAULT_T4);
        sipCmnControl.setClockTime(1000000);
        m_store = std::make_unique<cSipTimerTxData>();
        pSipTimerTxData = m_store.get();
        m_owner.m_timer.init();
        m_owner.m_other.init();
    }
    // The global goes back to null while the store still exists; m_store is destroyed with the
    // fixture afterwards, and the pointer would otherwise dangle.
    void TearDown() override { pSipTimerTxData = nullptr; }
    // Moves the clock and nothing else: a due timer fires when the test next calls checkForExpiry.
    void advance(int64_t ms) { sipCmnControl.setClockTime(sipCmnControl.getClockTime() + ms); }
    // Picks the list of the calling thread, the one the tests' set calls fill. The result is
    // dereferenced unchecked, so type must lie in 0 .. 14; timerList answers null for 15.
    cLinkedList<cSipTimer>& list(int type) { return *m_store->timerList(sipListThreadIndex(), type); }

    cSipTestLog m_log;
    std::unique_ptr<cSipTimerTxData> m_store;
    cTimerOwner m_owner;
};
} // namespace

TEST_F(TimerTest, DurationsFollowT1T2AndT4)
{
    // Entries 0 to 6 double from T1 = 500 up to 64 x 500 = 32000, and entry 7 is T2 = 4000.
    const int64_t expected[] = {500, 1000, 2000, 4000, 8000, 16000, 32000, 4000,
                                5000, 8000, 16000, 32000, 32000, 5000, 5000};
    for (int t = 0; t < cSipTimer::NUM_TYPES; ++t)
        EXPECT_EQ(cSipTimer::sm_timer_dur[t], expected[t]) << t;
    sipCmnControl.setTimers(100, 2000);
    sipCmnControl.setT4(3000);
    // The new T1, T2 and T4 are worked into the duration table here, so the checks on the table
    // come after this call: 64 x 100 = 6400 for entry 6.
    cSipTimer::initTimerDur();
    EXPECT_EQ(cSipTimer::sm_timer_dur[6], 6400);
    EXPECT_EQ(cSipTimer::sm_timer_dur[7], 2000);
    EXPECT_EQ(cSipTimer::sm_timer_dur[cSipTimer::eT4], 3000);
    EXPECT_EQ(cSipTimer::sm_timer_dur[cSipTimer::eVariable], 5000);   // the fixed ones stay
    EXPECT_EQ(cSipTimer::sm_timer_dur[cSipTimer::e8s], 8000);
    std::string name;
    cSipTimer::getTimerListName(name, 3, 14);
    EXPECT_EQ(name, "cSipTimerList::tid03type14");
    // The thread index depends on the run, so the expected name is built from it, with a leading
    // zero below 10 to match the two-digit form.
    EXPECT_STREQ(list(2).name(), ("cSipTimerList::tid" + std::string(sipListThreadIndex() < 10 ? "0" : "") +
                                  std::to_string(sipListThreadIndex()) + "type02").c_str());
}

// The setting takes any positive T1; the multiples keep 32-bit signed
// arithmetic, so 64 x a T1 above 2^31 / 64 wraps instead of growing.
TEST_F(TimerTest, MultiplesOfALargeT1WrapAs32BitValues)
{
    sipCmnControl.setTimers(40000000, 4000);
    cSipTimer::initTimerDur();
    // 32 x 40000000 = 1280000000 still fits into 31 bits; 64 x 40000000 = 2560000000 does not and
    // becomes 2560000000 - 4294967296 = -1734967296.
    const int64_t expected[] = {40000000, 80000000, 160000000, 320000000, 640000000, 1280000000, -1734967296};
    for (int t = 0; t <= cSipTimer::eT1x64; ++t)
        EXPECT_EQ(cSipTimer::sm_timer_dur[t], expected[t]) << t;
    EXPECT_EQ(cSipTimer::sm_timer_dur[cSipTimer::eT2], 4000);
    // The duration table is static and outlives this test, so the usual values are worked in again
    // for the tests that follow.
    sipCmnControl.setTimers(500, 4000);
    cSipTimer::initTimerDur();
}

TEST_F(TimerTest, InitGivesNotStarted)
{
    cSipTimer t;
    t.m_msgId = 5;
    t.m_expiry = 9;
    t.init();
    EXPECT_EQ(t.m_type, cSipTimer::eNotStarted);
    EXPECT_EQ(t.m_expiry, 0);
    EXPECT_EQ(t.m_msgId, 176);
    EXPECT_EQ(t.clear(), 0);  // only init'ed: already cleared
}

TEST_F(TimerTest, SetThenExpireRaisesOneEvent)
{
    // The 7 is an arbitrary pointer value that must not be followed. The handler finds the timer
    // itself in m_data, not this argument.
    m_owner.m_timer.set(cSipTimer::eT1x1, reinterpret_cast<void*>(7), &m_owner);
    EXPECT_EQ(m_owner.m_timer.m_expiry, 1000500);
    EXPECT_EQ(list(0).count(), 1);
    // At 1000499 the timer is one millisecond short of its expiry; the next step reaches 1000500
    // exactly, and a timer whose expiry equals the clock counts as expired.
    advance(499);
    cSipTimer::checkForExpiry();
    EXPECT_TRUE(m_owner.m_fired.empty());
    advance(1);
    cSipTimer::checkForExpiry();
    ASSERT_EQ(m_owner.m_fired.size(), 1u);
    EXPECT_EQ(m_owner.m_fired[0], &m_owner.m_timer);
    EXPECT_EQ(list(0).count(), 0);
    cSipTimer::checkForExpiry();
    EXPECT_EQ(m_owner.m_fired.size(), 1u);
    EXPECT_EQ(m_owner.m_timer.clear(), 0);  // expired: nothing to do
}

TEST_F(TimerTest, ClearTwiceAndClearRemovesFromList)
{
    m_owner.m_timer.set(cSipTimer::eT2, nullptr, &m_owner);
    EXPECT_EQ(list(7).count(), 1);
    EXPECT_EQ(m_owner.m_timer.clear(), 0);
    EXPECT_EQ(list(7).count(), 0);
    EXPECT_EQ(m_owner.m_timer.m_expiry, 0);
    EXPECT_EQ(m_owner.m_timer.clear(), 0);
    // Well past the 4000 ms the timer was set for, so a timer left in the list would fire here.
    advance(10000);
    cSipTimer::checkForExpiry();
    EXPECT_TRUE(m_owner.m_fired.empty());
}

TEST_F(TimerTest, ClearOfInvalidTypeGivesMinusOne)
{
    cSipTimer t;
    t.init();
    // A non-zero expiry keeps the timer from counting as already cleared, so clear gets as far as
    // the type. 15 is one past the last type, 14; the call fails but still zeroes the expiry.
    t.m_expiry = 5;
    t.m_type = 15;
    EXPECT_EQ(t.clear(), -1);
    EXPECT_EQ(t.m_expiry, 0);
}

TEST_F(TimerTest, VariableTimerExpiresAloneWhileOrderedListWaits)
{
    // A variable timer takes its duration from the last argument: it is due at 1000050, the T1
    // timer at 1000500. The scan at 1000100 finds the first alone, the one at 1000500 the second.
    m_owner.m_timer.set(cSipTimer::eVariable, nullptr, &m_owner, 50);
    m_owner.m_other.set(cSipTimer::eT1x1, nullptr, &m_owner);
    advance(100);
    cSipTimer::checkForExpiry();
    ASSERT_EQ(m_owner.m_fired.size(), 1u);
    EXPECT_EQ(m_owner.m_fired[0], &m_owner.m_timer);
    advance(400);
    cSipTimer::checkForExpiry();
    ASSERT_EQ(m_owner.m_fired.size(), 2u);
    EXPECT_EQ(m_owner.m_fired[1], &m_owner.m_other);
}

TEST_F(TimerTest, UnorderedVariableListIsWalkedWhole)
{
    cTimerOwner a, b;
    a.m_timer.init();
    b.m_timer.init();
    // The later expiry (1001000) goes in ahead of the earlier one (1000010). At 1000020 a scan
    // that stopped at the first timer not yet due would never reach b.
    a.m_timer.set(cSipTimer::eVariable, nullptr, &a, 1000);
    b.m_timer.set(cSipTimer::eVariable, nullptr, &b, 10);
    advance(20);
    cSipTimer::checkForExpiry();
    EXPECT_TRUE(a.m_fired.empty());
    EXPECT_EQ(b.m_fired.size(), 1u);
    EXPECT_EQ(list(13).count(), 1);
    // Still linked in the fixture's store, which outlives this local object; without the clear the
    // list would keep a pointer to a timer that is gone.
    a.m_timer.clear();
}

TEST_F(TimerTest, ExpiriesInOrderAndHandlerMaySetAgain)
{
    cTimerOwner first, second;
    first.m_timer.init();
    second.m_timer.init();
    first.m_timer.set(cSipTimer::eT1x2, nullptr, &first);
    advance(10);
    second.m_timer.set(cSipTimer::eT1x2, nullptr, &second);
    first.m_rearm = true;
    // The clock is now 1001010: first was due at 1001000 and second is due right now. The handler
    // sets first again for 1002010 during the scan, which must neither fire it again nor skip
    // second.
    advance(1000);
    cSipTimer::checkForExpiry();
    EXPECT_EQ(first.m_fired.size(), 1u);
    EXPECT_EQ(second.m_fired.size(), 1u);
    EXPECT_EQ(list(1).count(), 1);  // the re-armed one
    EXPECT_EQ(first.m_timer.m_expiry, sipCmnControl.getClockTime() + 1000);
    first.m_timer.clear();
}

TEST_F(TimerTest, TimerTooFarAheadIsReportedAndDroppedWithoutEvent)
{
    m_owner.m_timer.set(cSipTimer::eVariable, nullptr, &m_owner, 200000);
    const int64_t expiry = m_owner.m_timer.m_expiry;
    cSipTimer::checkForExpiry();
    EXPECT_TRUE(m_owner.m_fired.empty());
    EXPECT_EQ(list(13).count(), 0);
    // Unlike a normal expiry, which zeroes m_expiry before the event, a dropped timer keeps its
    // value and loses its handler.
    EXPECT_EQ(m_owner.m_timer.m_expiry, expiry);
    EXPECT_EQ(m_owner.m_timer.m_handler, nullptr);
    auto lines = m_log.lines("evt=0x270004");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("found to have an invalid expiration value."), std::string::npos);
    EXPECT_NE(lines[0].find("timer durations: 500, 1000, 2000"), std::string::npos);
    // The dropped timer has left the list, so a second scan adds no further report.
    cSipTimer::checkForExpiry();
    EXPECT_EQ(m_log.count("evt=0x270004"), 1u);
}

TEST_F(TimerTest, DamagedListIsResetAndScanGoesOn)
{
    cSipTimer stray;
    stray.init();
    m_owner.m_timer.set(cSipTimer::eT1x1, nullptr, &m_owner);
    // The head of a list must have no previous element; pointing it at stray breaks that link rule
    // on list 0. m_other goes to list 1, which stays intact.
    m_owner.m_timer.m_prev = &stray;  // first timer claims a previous element
    m_owner.m_other.set(cSipTimer::eT1x2, nullptr, &m_owner);
    advance(5000);
    cSipTimer::checkForExpiry();
    EXPECT_EQ(m_log.count("evt=0x270003"), 1u);
    EXPECT_EQ(m_log.count("The SIP timer list was reset because it was corrupted"), 1u);
    // The reset empties the list without raising events, so the timer that was in it is lost:
    // m_fired below holds m_other alone although both were due.
    EXPECT_EQ(list(0).count(), 0);
    EXPECT_EQ(list(0).front(), nullptr);
    std::string name;
    cSipTimer::getTimerListName(name, static_cast<int>(sipListThreadIndex()), 0);
    EXPECT_EQ(name, list(0).name());  // named again after the reset
    // The next type was still scanned.
    ASSERT_EQ(m_owner.m_fired.size(), 1u);
    EXPECT_EQ(m_owner.m_fired[0], &m_owner.m_other);
}

TEST_F(TimerTest, MissingStoreEndsScanAndSetIsTraced)
{
    // Error lines into a trace file of this test (the fixture's log directory).
    OpRttReopen();
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_ERROR);
    // Reads the trace file from the start on each call, so a count covers what has been written up
    // to then; a file that cannot be opened counts as 0.
    const auto traced = [](const std::string& needle) {
        std::ifstream in(OpRttTraceFilePath());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(needle) != std::string::npos ? 1 : 0;
        return n;
    };

    pSipTimerTxData = nullptr;
    m_owner.m_timer.set(cSipTimer::eT1x1, nullptr, &m_owner);
    // The expiry is set even though no list took the timer. That leaves it looking active, which
    // is why the later clear attempts a removal and returns -1 instead of 0.
    EXPECT_EQ(m_owner.m_timer.m_expiry, 1000500);
    EXPECT_EQ(traced("cSipTimer::set ADD TIMER ERROR rc = -1"), 1u);
    EXPECT_EQ(traced("cSipTimer::set TIMER LIST IS NULL"), 1u);
    advance(1000);
    cSipTimer::checkForExpiry();  // no lists: the scan ends at the first
    EXPECT_TRUE(m_owner.m_fired.empty());
    EXPECT_EQ(traced("Timer List ptr is NULL."), 1u);
    EXPECT_EQ(m_owner.m_timer.clear(), -1);
    EXPECT_EQ(traced("cSipTimer::clear REMOVE TIMER ERROR rc = -1"), 1u);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
}

TEST_F(TimerTest, StoreRefusesBadArguments)
{
    cSipTimer t;
    t.init();
    EXPECT_EQ(m_store->addTimer(32, 0, &t), -1);
    EXPECT_EQ(m_store->addTimer(0, 15, &t), -2);
    EXPECT_EQ(m_store->addTimer(0, 0, nullptr), -3);
    EXPECT_EQ(m_store->timerList(32, 0), nullptr);
    EXPECT_EQ(m_store->timerList(0, 15), nullptr);
    // Each refused removal is reported under its own event id with its text.
    struct sCase
    {
        int thread;
        int type;
        bool nullTimer;
        int rc;
        const char* evt;
        const char* text;
    };
    // The blank closing each event id keeps it from matching a longer id that begins with the same
    // digits.
    const sCase cases[] = {
        {-1, 0, false, -1, "fac=29 sev=3 evt=0x231397 ", "because the thread id -1 is invalid"},
        {32, 0, false, -1, "fac=29 sev=3 evt=0x231397 ", "because the thread id 32 is invalid"},
        {0, 15, false, -2, "fac=29 sev=3 evt=0x231398 ", "because the timer type 15 is invalid"},
        {0, -1, false, -2, "fac=29 sev=3 evt=0x231398 ", "because the timer type -1 is invalid"},
        {2, 4, true, -3, "fac=29 sev=3 evt=0x231399 ",
         "Transaction timer type 4, from thread 2 cannot be removed because it's a null pointer"},
    };
    for (const sCase& c : cases)
    {
        // A fresh log per case: two cases share event id 0x231397, and each must find exactly one
        // line.
        cSipTestLog log;
        EXPECT_EQ(m_store->removeTimer(c.thread, c.type, c.nullTimer ? nullptr : &t, false), c.rc) << c.text;
        const auto lines = log.lines(c.evt);
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_NE(lines[0].find(c.text), std::string::npos) << lines[0];
    }
}

TEST_F(TimerTest, StoreReportsAndClearsADamagedListUnlessSafeRemove)
{
    cSipTimer a, b;
    a.init();
    b.init();
    ASSERT_EQ(m_store->addTimer(4, 3, &a), 0);
    // b was never added, yet its m_prev names a list member whose next link does not lead to b, so
    // removal finds the links at odds and returns -4.
    b.m_prev = &a;  // claims to follow a, which does not point back
    // With the last argument true the mismatch is just returned: no report, and a stays listed.
    // With false, below, the same call reports it and empties the list, dropping a as well, while
    // the list keeps its name.
    EXPECT_EQ(m_store->removeTimer(4, 3, &b, true), -4);
    EXPECT_EQ(m_log.count("evt=0x23139A "), 0u);
    EXPECT_EQ(m_store->timerList(4, 3)->count(), 1);
    EXPECT_EQ(m_store->removeTimer(4, 3, &b, false), -4);
    const auto lines = m_log.lines("fac=29 sev=3 evt=0x23139A ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Transaction timer list is corrupted. Clearing the list to recover - thread=4, idx=3"),
              std::string::npos);
    EXPECT_EQ(m_store->timerList(4, 3)->count(), 0);
    EXPECT_STREQ(m_store->timerList(4, 3)->name(), "cSipTimerList::tid04type03");
}

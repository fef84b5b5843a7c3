// The table of registrations waiting for the registrar: look-up by context,
// removal only by the registration entered, and the time-out check that
// reports each overdue registration of its own queue once.
#include "sipRegisterWaiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using tClock = cSipRegisterWaiting::tClock;

// Stand-ins for registrations: only their addresses are kept.
cSipRegistrationAppl* appl(int n)
{
    static char cells[16];
    return reinterpret_cast<cSipRegistrationAppl*>(&cells[n]);
}

std::vector<cSipRegistrationAppl*> overdueOf(cSipRegisterWaiting& table, int queue, tClock::duration ahead)
{
    std::vector<cSipRegistrationAppl*> out;
    table.overdue(queue, tClock::now() + ahead, out);
    return out;
}
} // namespace

TEST(SipRegisterWaiting, FoundByContextAndLeftOnlyByItsOwnRegistration)
{
    cSipRegisterWaiting table;
    table.enter(7, appl(1), 2, 4s);
    table.enter(7 + 64, appl(2), 1, 4s);  // the same shard, another context
    EXPECT_EQ(table.find(7), appl(1));
    EXPECT_EQ(table.queueOf(7), 2);
    EXPECT_EQ(table.find(7 + 64), appl(2));
    EXPECT_EQ(table.queueOf(7 + 64), 1);
    EXPECT_EQ(table.count(), 2);
    // Another registration of the context does not remove the one entered.
    table.leave(7, appl(3));
    EXPECT_EQ(table.find(7), appl(1));
    table.leave(7, appl(1));
    EXPECT_EQ(table.find(7), nullptr);
    EXPECT_EQ(table.queueOf(7), -1);
    EXPECT_FALSE(table.visit(7, [](cSipRegistrationAppl*) { ADD_FAILURE(); }));
    cSipRegistrationAppl* seen = nullptr;
    EXPECT_TRUE(table.visit(7 + 64, [&](cSipRegistrationAppl* a) { seen = a; }));
    EXPECT_EQ(seen, appl(2));
    EXPECT_EQ(table.count(), 1);
    // A context far beyond the others, and none below 0.
    table.enter(131071, appl(4), 0, 4s);
    EXPECT_EQ(table.find(131071), appl(4));
    EXPECT_EQ(table.find(131071 - 64), nullptr);
    table.enter(-1, appl(5), 0, 4s);
    EXPECT_EQ(table.find(-1), nullptr);
    EXPECT_EQ(table.count(), 2);
}

TEST(SipRegisterWaiting, OverdueReportsEachRegistrationOfItsQueueOnce)
{
    cSipRegisterWaiting table;
    table.enter(1, appl(1), 0, 100ms);
    table.enter(2, appl(2), 1, 100ms);
    table.enter(3, appl(3), 0, 10s);
    // Nothing is due yet.
    EXPECT_TRUE(overdueOf(table, 0, 0s).empty());
    // Queue 0's first registration is due, its later one is not; queue 1's
    // is left to queue 1.
    EXPECT_EQ(overdueOf(table, 0, 1s), std::vector<cSipRegistrationAppl*>{appl(1)});
    EXPECT_TRUE(overdueOf(table, 0, 1s).empty());
    EXPECT_EQ(overdueOf(table, 1, 1s), std::vector<cSipRegistrationAppl*>{appl(2)});
    EXPECT_EQ(overdueOf(table, 0, 20s), std::vector<cSipRegistrationAppl*>{appl(3)});
    // Reported, they stay entered until they are answered.
    EXPECT_EQ(table.count(), 3);
}

TEST(SipRegisterWaiting, AnsweredOrReplacedRegistrationIsNotReportedByItsOldDeadline)
{
    cSipRegisterWaiting table;
    table.enter(5, appl(1), 0, 100ms);
    table.enter(6, appl(2), 0, 100ms);
    table.leave(6, appl(2));  // answered before its time-out
    // The context's next registration, entered later, has a deadline of its own.
    table.enter(5, appl(3), 0, 10s);
    EXPECT_TRUE(overdueOf(table, 0, 1s).empty());
    EXPECT_EQ(overdueOf(table, 0, 20s), std::vector<cSipRegistrationAppl*>{appl(3)});
    // The first registration of a context on each of two queues: the
    // answered one's deadline on its queue does not report the other's.
    cSipRegisterWaiting other;
    other.enter(9, appl(4), 0, 100ms);
    other.leave(9, appl(4));
    other.enter(9, appl(5), 1, 10s);
    EXPECT_TRUE(overdueOf(other, 0, 1s).empty());
    EXPECT_EQ(other.find(9), appl(5));
}

TEST(SipRegisterWaiting, QueuesSharingADeadlineListEachGetTheirOwn)
{
    cSipRegisterWaiting table;
    // Queues 3 and 131 share a deadline list.
    table.enter(10, appl(1), 131, 100ms);
    table.enter(11, appl(2), 3, 100ms);
    EXPECT_EQ(overdueOf(table, 3, 1s), std::vector<cSipRegistrationAppl*>{appl(2)});
    EXPECT_EQ(overdueOf(table, 131, 1s), std::vector<cSipRegistrationAppl*>{appl(1)});
    EXPECT_TRUE(overdueOf(table, 3, 1s).empty());
}

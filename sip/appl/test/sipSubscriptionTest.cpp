// The subscription record over a store of the test's own: its pool and
// fields, the owners' lists and their look-ups, removal with the dialog,
// the timer hand-over to the owner and the randomized expiry. The SUBSCRIBE
// validation runs through the real dialog layer entry: the test process is
// the transport dispatcher, so every refusal arrives as the sent response.
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipShm.h"
#include "sipShmTable.h"
#include "sipSubscription.h"
#include "sipTxTestFixture.h"

#include "sipApplStoreFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Ten subscriptions are few enough for a test to use up the whole pool and see what happens then.
sSipShmConfig subStoreConfig()
{
    sSipShmConfig c = sipApplStoreConfig();
    c.subscriptions = 10;
    return c;
}

// The value counts the records in use, although the called method's name speaks of a free list:
// one allocation gives 1, and freeing that record gives 0 again. The tests end with 0 here to show
// that no record was left behind.
int subsInUse()
{
    return pSipDynShmData->getFreeSubscriptionListCount();
}

// A parent that records the events it gets.
class cRecorder : public cSipEventHandler
{
public:
    // Only the data pointer is kept, not what it points to. The tests may compare it with an
    // address, but the event's data need not exist any longer when they do.
    int process_event(cSipEvent& e) override
    {
        ids.push_back(e.m_eventId);
        data.push_back(e.m_data);
        return 0;
    }
    std::vector<int32_t> ids;
    std::vector<void*> data;
};

// The list head belongs to the test, while the records linked to it lie in the shared pool.
// Nothing here takes them out again, so a test removes its records before the head goes out of
// scope.
struct sList
{
    cDynShmLinkedList<cSubscription> list;
    sList() { list.init("testSubList"); }
};

// The records of the list in order, at most n.
std::vector<cSubscription*> inOrder(cDynShmLinkedList<cSubscription>& list, int n = 20)
{
    std::vector<cSubscription*> out;
    // The limit n ends the walk even if the links form a ring. Its default of 20 is twice the pool
    // of ten, so a sound list is never cut short.
    for (cSubscription* s = list.first(); s != nullptr && n-- > 0; s = cDynShmLinkedList<cSubscription>::nextOf(s))
        out.push_back(s);
    return out;
}
} // namespace

TEST(Subscription, FreshRecordFromThePoolAndBackAgain)
{
    withApplStore(
        [] {
            cSubscription* sub = getNewSubscription();
            ASSERT_NE(sub, nullptr);
            // A slot that held an earlier record starts fresh.
            sub->m_subscr_state = cSubscription::eActive;
            sub->setDn("4711");
            sub->m_dialogIdx = 9;
            freeSubscription(sub);
            // If the pool hands out the slot just freed, a value left from its earlier use, such
            // as the number "4711" or the index 9, shows up in the checks below.
            cSubscription* again = getNewSubscription();
            ASSERT_NE(again, nullptr);
            for (cSubscription* s : {again})
            {
                EXPECT_EQ(s->m_subscr_state, cSubscription::eTrying);
                EXPECT_FALSE(s->m_isClient);
                EXPECT_STREQ(s->m_dn, "");
                EXPECT_STREQ(s->m_eventStr, "");
                EXPECT_STREQ(s->m_epAddr, "");
                EXPECT_STREQ(s->m_queueUri, "");
                EXPECT_FALSE(s->m_invoked);
                EXPECT_EQ(s->m_expiryTime, 0u);
                EXPECT_EQ(s->m_duration, 0);
                EXPECT_EQ(s->m_epPort, 0);
                EXPECT_EQ(s->m_notifyIdx, 0);
                // m_dialogIdx is a plain number that callers set, separate from the link to a
                // dialog that getDialogIndex() reports. Both start at -1, but the restore test
                // holds 7 in the one and a real pool index in the other.
                EXPECT_EQ(s->m_dialogIdx, -1);
                EXPECT_EQ(s->m_toggleType, 0);
                EXPECT_EQ(s->getDialog(), nullptr);
                EXPECT_EQ(s->getDialogIndex(), -1);
                // An index of -1 in prev and next marks a record that is in no list.
                EXPECT_EQ(s->prev.m_index, -1);
                EXPECT_EQ(s->next.m_index, -1);
                EXPECT_EQ(s->m_parent.Get(), nullptr);
            }
            // The event-handler base comes first: its vtable is the record's.
            EXPECT_EQ(static_cast<void*>(static_cast<cSipEventHandler*>(again)), static_cast<void*>(again));
            EXPECT_EQ(subsInUse(), 1);
            EXPECT_EQ(freeSubscription(again), 0);
            EXPECT_EQ(subsInUse(), 0);
            // Freeing a record outside the pool or null changes nothing.
            cSubscription outside;
            // The result is 0 even though nothing was freed, so it does not tell a caller whether
            // a record went back. The count in use shows that.
            EXPECT_EQ(freeSubscription(&outside), 0);
            EXPECT_EQ(freeSubscription(nullptr), 0);
            EXPECT_EQ(subsInUse(), 0);

            // An exhausted pool gives null.
            std::vector<cSubscription*> all;
            // Allocation goes on until the pool gives null. Getting exactly ten records shows that
            // the configured count is the real limit.
            for (cSubscription* s = getNewSubscription(); s != nullptr; s = getNewSubscription())
                all.push_back(s);
            EXPECT_EQ(static_cast<int>(all.size()), 10);
            sList l;
            // The list has to stay untouched when no record can be had, which the count of 0 below
            // confirms.
            EXPECT_EQ(cSubscription::createNewSubscription("192.0.2.1", 5060, &l.list), nullptr);
            EXPECT_EQ(l.list.count(), 0);
            // The records were never in a list, so they go straight back to the pool without
            // removeSubscription.
            for (cSubscription* s : all)
                freeSubscription(s);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

// A record written by another run is restored in place: every field, the
// links and the dialog stay, and it takes events again.
TEST(Subscription, RestoredRecordKeepsItsFields)
{
    withApplStore(
        [] {
            sList l;
            cSipDialogBase* dialog = newStoreDialog("sub-restore");
            ASSERT_NE(dialog, nullptr);
            // The order matters for the link checks: new records go to the front, so sub, made
            // second, has older as its next and nothing before it.
            cSubscription* older = cSubscription::createNewSubscription("192.0.2.8", 5080, &l.list);
            cSubscription* sub = cSubscription::createNewSubscription("192.0.2.9", 5090, "sip:q@psap", &l.list);
            ASSERT_TRUE(older && sub);
            sub->setDialog(dialog);
            sub->m_subscr_state = cSubscription::eActive;
            sub->m_isClient = true;
            sub->setDn("4711");
            sub->setEventStr("dialog");
            sub->m_invoked = true;
            // The arguments are the present time and the duration, both kept in the record: 1000 +
            // 3600 gives the expiry time 4600 checked below, with 3600 as the duration.
            sub->setExpiry(1000, 3600);
            sub->m_notifyIdx = 42;
            sub->m_dialogIdx = 7;
            sub->m_toggleType = 124;
            // The parent is an ordinary object of this process and the record only points to it,
            // so it has to outlive the event sent further down.
            cRecorder parent;
            sub->m_parent.Set(&parent);
            // The result is the number of records handled, here older and sub. Slots not in use
            // are passed over.
            EXPECT_EQ(pSipDynShmData->m_subscription->restoreInUse(), 2);
            // The same checks run on the record in the pool and on a copy of it, so a field that
            // is lost in copying fails as well.
            const cDynShmCopy<cSubscription> copy(sub);
            for (const cSubscription* s : {sub, copy.get()})
            {
                EXPECT_EQ(s->getDialogIndex(), pSipDynShmData->getDialogIndex(dialog));
                EXPECT_EQ(s->next.m_index, pSipDynShmData->getSubscriptionIndex(older));
                EXPECT_EQ(s->prev.m_index, -1);
                EXPECT_EQ(s->m_subscr_state, cSubscription::eActive);
                EXPECT_TRUE(s->m_isClient);
                EXPECT_STREQ(s->m_dn, "4711");
                EXPECT_STREQ(s->m_eventStr, "dialog");
                EXPECT_TRUE(s->m_invoked);
                EXPECT_EQ(s->m_expiryTime, 4600u);
                EXPECT_EQ(s->m_duration, 3600);
                EXPECT_STREQ(s->m_epAddr, "192.0.2.9");
                EXPECT_EQ(s->m_epPort, 5090);
                EXPECT_EQ(s->m_notifyIdx, 42);
                EXPECT_EQ(s->m_dialogIdx, 7);
                EXPECT_EQ(s->m_toggleType, 124);
                EXPECT_STREQ(s->m_queueUri, "sip:q@psap");
                EXPECT_EQ(s->m_parent.Get(), &parent);
            }
            // The event reaches the record through its virtual process_event, so this also shows
            // that the restored record has a usable vtable pointer, not just the right field
            // values.
            generateAndProcessEvent(sub, cSipEvent::eTimerExpired, nullptr);
            EXPECT_EQ(parent.ids, (std::vector<int32_t>{cSipEvent::eSubscriptionExpired}));
            cSubscription::removeSubscription(sub, &l.list);
            cSubscription::removeSubscription(older, &l.list);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

TEST(Subscription, TextsAreCutAtTheirFieldsAndTerminated)
{
    // At 400 characters the text is longer than the largest field, which takes 256, so one text
    // tests all four limits.
    const std::string longText(400, 'x');
    struct Case
    {
        const char* what;
        void (cSubscription::*set)(const char*);
        // Returns a pointer into the record, which is why the record is passed by reference: with
        // a copy the pointer would dangle. The lambdas in the table capture nothing and so convert
        // to this plain function pointer.
        char* (*field)(cSubscription&);
        size_t limit;
    };
    const Case cases[] = {
        {"dn", &cSubscription::setDn, [](cSubscription& s) { return s.m_dn; }, 24},
        {"event", &cSubscription::setEventStr, [](cSubscription& s) { return s.m_eventStr; }, 20},
        {"address", &cSubscription::setEpAddr, [](cSubscription& s) { return s.m_epAddr; }, 128},
        {"queue URI", &cSubscription::setQueueUri, [](cSubscription& s) { return s.m_queueUri; }, 256},
    };
    for (const Case& c : cases)
    {
        cSubscription s;
        (s.*c.set)(longText.c_str());
        // The limit counts characters without the terminating zero, so each field needs one byte
        // more than the number in the table, such as 25 for the dn.
        EXPECT_EQ(std::strlen(c.field(s)), c.limit) << c.what;
        (s.*c.set)("short");
        // After a text that filled the field, a short one must end where it ends, with no rest of
        // the long text behind it.
        EXPECT_STREQ(c.field(s), "short") << c.what;
        (s.*c.set)(nullptr);
        // A null text clears the field instead of leaving the old value or being read.
        EXPECT_STREQ(c.field(s), "") << c.what;
    }
    // The constructors of a new record cut the same way.
    withApplStore(
        [&] {
            sList l;
            // This overload takes the address, the port and the queue URI. Both long texts are cut
            // at the limits of the setters above, 128 and 256, so a record looks the same
            // whichever way it was filled.
            cSubscription* s =
                cSubscription::createNewSubscription(longText.c_str(), 5070, longText.c_str(), &l.list);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(std::strlen(s->m_epAddr), 128u);
            EXPECT_EQ(std::strlen(s->m_queueUri), 256u);
            EXPECT_EQ(s->m_epPort, 5070);
            cSubscription::removeSubscription(s, &l.list);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

TEST(Subscription, StateAndToggleNames)
{
    // The valid states run from 0 to 4. The values 5 and -1 lie just outside at either end and
    // have to give a name instead of reading past a table.
    const std::pair<int32_t, const char*> states[] = {{0, "trying"},     {1, "active"},     {2, "pending"},
                                                      {3, "terminating"}, {4, "terminated"}, {5, "INVALID"},
                                                      {-1, "INVALID"}};
    for (const auto& [state, name] : states)
        EXPECT_STREQ(cSubscription::stateName(state), name) << state;
    // The types do not form a range: 251 and 254 share a name, while 252 between them is no toggle
    // at all. Each value has to be matched on its own.
    const std::pair<int32_t, const char*> toggles[] = {
        {124, "MakeBusy"},     {125, "StopHunt"},     {211, "KeysetPrivacy"},   {224, "SILM_whisper"},
        {226, "SILM_bargeIn"}, {251, "CID_suppression"}, {254, "CID_suppression"}, {0, "NotAToggleSub"},
        {252, "NotAToggleSub"}};
    for (const auto& [type, name] : toggles)
        EXPECT_STREQ(cSubscription::toggleTypeName(type), name) << type;
    cSubscription s;
    s.setSubscriptionState(cSubscription::ePending);
    EXPECT_EQ(s.m_subscr_state, cSubscription::ePending);
}

TEST(Subscription, TimerBecomesSubscriptionExpiredOfTheParent)
{
    cRecorder parent;
    cSubscription sub;
    sub.m_parent.Set(&parent);
    // None of these three events may be passed on to the parent. Only the expired timer is
    // translated, so a parent never sees a subscription's other events as its own.
    for (int32_t id : {cSipEvent::eRequest, cSipEvent::eTxTimeout, cSipEvent::e2XXResponse})
        generateAndProcessEvent(&sub, id, nullptr);
    EXPECT_TRUE(parent.ids.empty());
    generateAndProcessEvent(&sub, cSipEvent::eTimerExpired, nullptr);
    ASSERT_EQ(parent.ids.size(), 1u);
    EXPECT_EQ(parent.ids[0], cSipEvent::eSubscriptionExpired);
    // The data is the subscription itself, which tells a parent with several of them which one has
    // run out.
    EXPECT_EQ(parent.data[0], &sub);
    // Without a parent the timer goes nowhere.
    sub.removeParent();
    generateAndProcessEvent(&sub, cSipEvent::eTimerExpired, nullptr);
    // The count is still 1 from the first timer, so the second one was dropped without touching
    // the old parent.
    EXPECT_EQ(parent.ids.size(), 1u);
}

TEST(Subscription, ListLookUps)
{
    withApplStore(
        [] {
            sList l;
            cDynShmLinkedList<cSubscription>* list = &l.list;
            cSipDialogBase* dialog = newStoreDialog("sub-lookups");
            ASSERT_NE(dialog, nullptr);
            // Added at the front: the last made comes first.
            cSubscription* a = cSubscription::createNewSubscription("192.0.2.1", 5060, list);
            cSubscription* b = cSubscription::createNewSubscription("192.0.2.1", 5062, "sip:queue-b@psap", list);
            cSubscription* c = cSubscription::createNewSubscription("192.0.2.1", 5060, "sip:queue-c@psap", list);
            cSubscription* d = cSubscription::createNewSubscription("192.0.2.4", 5060, list);
            ASSERT_TRUE(a && b && c && d);
            EXPECT_EQ(inOrder(*list), (std::vector<cSubscription*>{d, c, b, a}));
            EXPECT_EQ(list->count(), 4);
            // Two records share the number 17 so that the look-up has to choose. The order is d,
            // c, b, a, so c is met before a and wins.
            a->m_dialogIdx = 17;
            c->m_dialogIdx = 17;
            b->setDialog(dialog);
            a->setDn("4711");
            c->setDn("4712");

            EXPECT_EQ(cSubscription::findSubWithKey(17, list), c);
            EXPECT_EQ(cSubscription::findSubWithKey(18, list), nullptr);
            EXPECT_EQ(cSubscription::findSubWithDialog(dialog, list), b);
            // A null dialog finds the first record without one.
            EXPECT_EQ(cSubscription::findSubWithDialog(nullptr, list), d);
            // Both a and c have this address and port. The one nearer the front is returned, so a
            // caller that needs a certain record has to give more than the address.
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5060, list), c);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5062, list), b);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5061, list), nullptr);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.10", 5060, list), nullptr);
            // The number narrows the search: by address alone c comes first, but only a has
            // "4711".
            EXPECT_EQ(cSubscription::findTogSubByEpAddr("192.0.2.1", 5060, "4711", list), a);
            EXPECT_EQ(cSubscription::findTogSubByEpAddr("192.0.2.1", 5060, "4713", list), nullptr);
            EXPECT_EQ(cSubscription::findSubByEpAddrAndQueueUri("192.0.2.1", 5060, "queue-c", list), c);
            // The text is part of b's queue URI, but b has port 5062. All three conditions must
            // hold for the same record.
            EXPECT_EQ(cSubscription::findSubByEpAddrAndQueueUri("192.0.2.1", 5060, "queue-b", list), nullptr);
            EXPECT_EQ(cSubscription::findSubByEpAddrAndQueueUri("192.0.2.1", 5062, "sip:queue-b@psap", list), b);
            // An empty queue URI is contained in every one.
            EXPECT_EQ(cSubscription::findSubByEpAddrAndQueueUri("192.0.2.1", 5060, "", list), c);
            // Address matching is exact.
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.4 ", 5060, list), nullptr);
            // No list finds nothing.
            EXPECT_EQ(cSubscription::findSubWithKey(17, nullptr), nullptr);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5060, nullptr), nullptr);

            // A walk visits at most the list's count: a record linked to
            // itself does not make it loop.
            const cDynShmPtr savedNext = d->next;
            d->next = cDynShmResolve<cSubscription>::handleOf(d);
            // No record has the number 99, so the walk cannot end early by a match. With d linked
            // to itself, only the limit of four steps ends it.
            EXPECT_EQ(cSubscription::findSubWithKey(99, list), nullptr);
            // The link has to be put back before the removals below, or c, b and a could not be
            // reached from the front.
            d->next = savedNext;
            // The count bounds the walk: records past it are not seen.
            const int32_t savedCount = list->m_count;
            list->m_count = 2;
            // With the count at 2 the walk sees d and c only. The dialog belongs to b, the third
            // record, so nothing is found although the links still lead there.
            EXPECT_EQ(cSubscription::findSubWithDialog(dialog, list), nullptr);
            // Restored because the removals work on the same count, which has to go from 4 to 0.
            list->m_count = savedCount;

            for (cSubscription* s : {a, b, c, d})
                cSubscription::removeSubscription(s, list);
            EXPECT_EQ(list->count(), 0);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

TEST(Subscription, RemovalEndsTheDialogOrLeavesARefusedRecordAlone)
{
    withApplStore(
        [] {
            sList l;
            sList other;
            cSipDialogBase* dialog = newStoreDialog("sub-removal");
            ASSERT_NE(dialog, nullptr);
            // Saved now because the dialog ends with its subscription. Afterwards the test can
            // still ask by index whether the slot is empty.
            const int dialogIndex = pSipDynShmData->getDialogIndex(dialog);
            cSubscription* first = cSubscription::createNewSubscription("192.0.2.1", 5060, &l.list);
            cSubscription* middle = cSubscription::createNewSubscription("192.0.2.2", 5060, &l.list);
            cSubscription* last = cSubscription::createNewSubscription("192.0.2.3", 5060, &l.list);
            ASSERT_TRUE(first && middle && last);
            middle->setDialog(dialog);
            EXPECT_EQ(middle->getDialog(), dialog);

            // A list that does not hold the record refuses: it stays.
            cSubscription::removeSubscription(middle, &other.list);
            // The refusal has to come before anything is undone: the record is still in use, still
            // has its dialog and is still in its own list. Ending the dialog first would leave a
            // listed subscription without one.
            EXPECT_EQ(subsInUse(), 3);
            EXPECT_EQ(middle->getDialog(), dialog);
            EXPECT_EQ(l.list.count(), 3);
            cSubscription::removeSubscription(nullptr, &l.list);
            EXPECT_EQ(l.list.count(), 3);

            // Taking out the middle record tests both links: last and first must be joined to each
            // other. The dialog set on the record is ended too, as the look-up below shows.
            cSubscription::removeSubscription(middle, &l.list);
            EXPECT_EQ(inOrder(l.list), (std::vector<cSubscription*>{last, first}));
            EXPECT_EQ(subsInUse(), 2);
            int rc = 0;
            EXPECT_EQ(cSipShmData::findDialogByIndex(dialogIndex, rc), nullptr);

            // A record whose dialog is already gone is removed all the same.
            cSipDialogBase* gone = newStoreDialog("sub-removal-2");
            ASSERT_NE(gone, nullptr);
            first->setDialog(gone);
            gone->terminate(nullptr);
            // Once the dialog has ended, getDialog() gives null and not a stale pointer. The
            // removal that follows therefore finds no dialog to end a second time.
            EXPECT_EQ(first->getDialog(), nullptr);
            cSubscription::removeSubscription(first, &l.list);
            cSubscription::removeSubscription(last, &l.list);
            EXPECT_EQ(l.list.count(), 0);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

TEST(Subscription, RandomizedExpiry)
{
    // The two settings are globals that other tests in this process also read, so they are saved
    // here and put back at the end.
    const bool savedOn = sipControl.m_start.randomizeSubscribeExpiration;
    const double savedP = sipCmnControl.m_randomizeExpiration;
    struct Case
    {
        const char* what;
        bool on;
        double p;
        int requested;
        int minimum;
        // The bounds are inclusive. Low is the request less the percentage, raised to the minimum
        // where that is higher; high is the request itself.
        int low;
        int high;
    };
    // A request of 3600 cut by 25 % gives 3600 - 900 = 2700 as the low end, and a minimum of 3000
    // raises it to 3000. A cut of 100 % would reach 0, so the minimum of 600 takes over. A
    // percentage outside 0 to 1, or a request not above the minimum, returns the request
    // unchanged: 300 with a minimum of 600 stays 300.
    const Case cases[] = {
        {"25 %", true, 0.25, 3600, 600, 2700, 3600},
        {"minimum above the cut", true, 0.25, 3600, 3000, 3000, 3600},
        {"off", false, 0.25, 3600, 600, 3600, 3600},
        {"zero", true, 0.25, 0, 0, 0, 0},
        {"not above the minimum", true, 0.25, 600, 600, 600, 600},
        {"below the minimum", true, 0.25, 300, 600, 300, 300},
        {"negative percentage", true, -0.01, 3600, 600, 3600, 3600},
        {"above 100 %", true, 1.01, 3600, 600, 3600, 3600},
        {"0 %", true, 0.0, 3600, 600, 3600, 3600},
        {"100 %", true, 1.0, 3600, 600, 600, 3600},
    };
    for (const Case& c : cases)
    {
        sipControl.m_start.randomizeSubscribeExpiration = c.on;
        sipCmnControl.m_randomizeExpiration = c.p;
        // The fixed seed gives std::rand the same sequence on each run, so a failure can be
        // repeated.
        std::srand(7);
        for (int i = 0; i < 2000; ++i)
        {
            const int v = cSubscription::getRandomizedExpireTime(c.requested, c.minimum);
            ASSERT_GE(v, c.low) << c.what;
            ASSERT_LE(v, c.high) << c.what;
        }
    }
    // Every whole second from the low end to the request inclusive comes up.
    sipControl.m_start.randomizeSubscribeExpiration = true;
    // A full cut with request 10 and minimum 4 leaves the seven values 4 to 10. With 5000 draws,
    // missing one by chance is practically impossible, so a missing end value means a wrong range.
    sipCmnControl.m_randomizeExpiration = 1.0;
    std::set<int> seen;
    std::srand(11);
    for (int i = 0; i < 5000; ++i)
        seen.insert(cSubscription::getRandomizedExpireTime(10, 4));
    EXPECT_EQ(seen, (std::set<int>{4, 5, 6, 7, 8, 9, 10}));
    sipControl.m_start.randomizeSubscribeExpiration = savedOn;
    sipCmnControl.m_randomizeExpiration = savedP;
}

TEST(Subscription, OnlyInfoAndByeAreSessionSpecific)
{
    // All ids from 0 to 199 are tried, so accepting a further one in that range fails the test as
    // surely as refusing one of the two.
    for (int id = 0; id < 200; ++id)
        EXPECT_EQ(isSessionSpecificRequest(id), id == SIP_MSG_INFO || id == SIP_MSG_BYE) << id;
}

// ---- SUBSCRIBE validation through the dialog layer ----------------------------------------

namespace
{
using txtest::sSent;

// The served application: every SUBSCRIBE it gets is checked against its
// settings; a passed one is answered 200.
class cServer : public cSipEventHandler
{
public:
    int process_event(cSipEvent& e) override
    {
        // Other events also reach this handler and have no request to check. The cast below is
        // valid only for a request event with data.
        if (e.m_eventId != cSipEvent::eRequest || e.m_data == nullptr)
            return 0;
        auto* data = static_cast<sSipEventData*>(e.m_data);
        cSipDialogBase* d = sipDialogOf(e.m_sourceHandler);
        lastDialog = d;
        if (d != nullptr)
            states.push_back(d->getDialogState());
        // True means refused, with the response already sent by the check itself; false means
        // passed, and the answer is left to the application. Answering after a true result would
        // send a second final response. A pass can also move sub to the dialog d.
        results.push_back(cSubscription::verifySubscription(data->m_msg, d, sub, event, accept, minExpires));
        created.push_back(data->m_msg->m_dialogCreated);
        if (!results.back() && answerPassed)
        {
            // The answer takes its Via data from the request and goes out through the dialog as an
            // event, so the dialog's state follows the 200. Its Expires is fixed at 3600, whatever
            // was asked for.
            cMidDialogSendMsgData ok;
            ok.setViaInfoAndAddDefContentLenHdr(data->m_msg->pSipObject, "200");
            ok.m_cseqMethod = "SUBSCRIBE";
            ok.m_headers = "Expires: 3600\r\n";
            generateAndProcessEvent(d, cSipEvent::eSend2XX, &ok);
        }
        return 0;
    }
    // Called when a dialog leaves its parent. Clearing the pointer keeps the tests from using an
    // ended dialog, and lets them recognise a refused request by a null lastDialog.
    void removeChild(cSipEventHandler* child) override
    {
        if (child == lastDialog)
            lastDialog = nullptr;
    }
    cSubscription* sub = nullptr;
    std::string event = "dialog";
    std::string accept;
    int minExpires = 0;
    bool answerPassed = true;
    std::vector<bool> results;
    std::vector<bool> created;
    std::vector<int32_t> states;
    cSipDialogBase* lastDialog = nullptr;
};

// The resolver is a plain function and cannot carry the fixture with it, so the server of the
// running test is reached through this pointer. It is null between tests.
cServer* gServer = nullptr;

cSipEventHandler* resolveToServer(cSipEvent&, eSipObjectType& type)
{
    type = SIP_OBJ_NONE;
    return gServer;
}

// Gives the value of the first header with this name, or an empty string if there is none. The
// line break before the name keeps it from matching inside the start line or another header's
// value. The name must match in case.
std::string hdr(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // Skips the line break, the name and the colon. For "\r\nCSeq: 1 SUBSCRIBE" found at 0 this is
    // 2 + 4 + 1 = 7, the blank, and the loop moves on to 8, where the value begins.
    std::size_t start = at + 2 + name.size() + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start, text.find("\r\n", start) - start);
}

// Without toTag the request is an initial one; with the local tag of a dialog it belongs to that
// dialog. Each request needs a branch of its own, since a repeated one would be matched to the
// earlier transaction. Each header in extra has to end with a line break, because Content-Length
// follows directly.
std::string subscribe(const std::string& callId, const std::string& branch, int cseq, const std::string& extra,
                      const std::string& toTag = "")
{
    return "SUBSCRIBE sip:4711@192.0.2.10 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 192.0.2.50:5070;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:4712@192.0.2.50>;tag=sf1\r\n"
           "To: <sip:4711@192.0.2.10>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: " + callId + "\r\n"
           "CSeq: " + std::to_string(cseq) + " SUBSCRIBE\r\n"
           "Contact: <sip:4712@192.0.2.50:5070>\r\n" + extra +
           "Content-Length: 0\r\n\r\n";
}

class SubscribeCheckTest : public txtest::TxFixture
{
protected:
    // This hides the base class's static method, so that one has to be called explicitly, and
    // first. The store is built once for all tests of the suite, which is why each test must leave
    // its dialogs and subscriptions as it found them.
    static void SetUpTestSuite()
    {
        TxFixture::SetUpTestSuite();
        gUagateKey = 11;
        activeProcess = true;
        pSipDynShmData = new cSipDynShmData(11, subStoreConfig(), true);
        ASSERT_TRUE(pSipDynShmData->ready());
        pSipDynShmData->Init();
    }

    void SetUp() override
    {
        TxFixture::SetUp();
        m_server = std::make_unique<cServer>();
        // Set before the resolver is installed, so that the resolver has a server to return from
        // its first call on.
        gServer = m_server.get();
        sipSetEventHandlerResolver(resolveToServer);
        m_dialogsAtStart = dialogsInUse();
    }
    void TearDown() override
    {
        // Every pointer in m_keep must still stand for a live dialog here. A test whose dialogs
        // end earlier has to take them out of the vector itself.
        for (cSipDialogBase* d : m_keep)
            if (d != nullptr)
                d->terminate(nullptr);
        // Compared after the kept dialogs have ended, so a higher number means that the test left
        // a dialog behind. The server still exists at this point and can be told about dialogs
        // that end.
        EXPECT_EQ(dialogsInUse(), m_dialogsAtStart);
        EXPECT_EQ(subsInUse(), 0);
        sipSetEventHandlerResolver(nullptr);
        gServer = nullptr;
        TxFixture::TearDown();
    }

    static int dialogsInUse()
    {
        cSipShmKeyedPool<cSipDialogBase>* kp = pSipDynShmData->m_dialog;
        int n = 0;
        // Each slot up to the capacity is asked, not just up to the configured count, because the
        // pool can be larger than the count.
        for (int i = 0; i < kp->pool().capacity(); ++i)
            n += kp->pool().freeList().IsInUse(i) ? 1 : 0;
        return n;
    }
    int receive(const std::string& text)
    {
        // The record stays in m_records until the fixture is destroyed, so the message is still
        // there for anything that refers to it after the call. When the vector grows it moves only
        // the unique_ptrs, so rec stays valid.
        m_records.push_back(record(text));
        sip_msg_struct_t* rec = m_records.back().get();
        return sipProcessNetworkMessage(rec, rec->pSipObject);
    }
    std::vector<sSent> responses()
    {
        std::vector<sSent> out;
        // A response starts with the SIP version, a request with its method, so comparing the
        // first eight characters separates them. The sent messages are taken in the process, which
        // is why some tests call this only to discard an answer.
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
                out.push_back(s);
        return out;
    }
    // An accepted subscription dialog: its dialog and local tag.
    cSipDialogBase* establish(const std::string& callId, std::string& tag)
    {
        // A new dialog needs no subscription to pass the check, so none is offered here, and one
        // left from an earlier step cannot be moved into it.
        m_server->sub = nullptr;
        EXPECT_EQ(receive(subscribe(callId, "z9hG4bKe" + std::to_string(++m_branches), 1, "Event: dialog\r\n")), 0);
        cSipDialogBase* d = m_server->lastDialog;
        EXPECT_NE(d, nullptr);
        const std::vector<sSent> sent = responses();
        EXPECT_EQ(sent.size(), 1u) << (m_server->states.empty() ? -1 : m_server->states.back());
        if (d == nullptr || sent.size() != 1)
            return nullptr;
        EXPECT_EQ(sent[0].text.compare(0, 11, "SIP/2.0 200"), 0) << sent[0].text;
        // The local tag goes into the To header of later requests and so places them in this
        // dialog.
        tag = d->getLocalTag();
        m_keep.push_back(d);
        return d;
    }

    std::unique_ptr<cServer> m_server;
    std::vector<std::unique_ptr<sip_msg_struct_t>> m_records;
    std::vector<cSipDialogBase*> m_keep;
    int m_dialogsAtStart = 0;
    int m_branches = 0;
};
} // namespace

TEST_F(SubscribeCheckTest, InitialRequestRefusalsAndPasses)
{
    struct Case
    {
        const char* what;
        std::string headers;
        std::string event;
        std::string accept;
        int minExpires;
        std::string status;  // empty: passes
        std::string warning;
        std::string extraName;
        std::string extraValue;
    };
    // Expires 0 passes in spite of the minimum of 600, since it ends a subscription; 300 is
    // refused and 600 itself passes. The event name is compared with its case. A subtype counts
    // only under "application/", but it may stand anywhere in the Accept list, and a missing
    // Accept header passes.
    const Case cases[] = {
        {"no Event", "Expires: 10\r\n", "dialog", "", 600, "SIP/2.0 489 Bad Event", "Missing Event header.", "", ""},
        // The first failed check wins: the short Expires is not looked at.
        {"wrong Event, short Expires", "Event: presence\r\nExpires: 10\r\n", "dialog", "", 600, "SIP/2.0 489 Bad Event",
         "Invalid Event header. Event header should have the value dialog.", "", ""},
        {"Event differing in case", "Event: Dialog\r\n", "dialog", "", 0, "SIP/2.0 489 Bad Event",
         "Invalid Event header. Event header should have the value dialog.", "", ""},
        {"Accept without the subtype", "Event: dialog\r\nAccept: application/sdp\r\n", "dialog",
         "dialog-info+xml", 0, "SIP/2.0 403 Forbidden", "Invalid accept header in message. Should be dialog-info+xml",
         "", ""},
        {"Accept of another type", "Event: dialog\r\nAccept: text/dialog-info+xml\r\n", "dialog", "dialog-info+xml",
         0, "SIP/2.0 403 Forbidden", "Invalid accept header in message. Should be dialog-info+xml", "", ""},
        {"Accept with the subtype second", "Event: dialog\r\nAccept: application/sdp, application/dialog-info+xml\r\n",
         "dialog", "dialog-info+xml", 0, "", "", "", ""},
        {"no Accept", "Event: dialog\r\n", "dialog", "dialog-info+xml", 0, "", "", "", ""},
        {"Accept not checked without a subtype", "Event: dialog\r\nAccept: application/sdp\r\n", "dialog", "", 0, "",
         "", "", ""},
        {"Expires below the minimum", "Event: dialog\r\nExpires: 300\r\n", "dialog", "", 600,
         "SIP/2.0 423 Interval Too Brief", "Expiry time is less than configured value[600].", "Min-Expires", "600"},
        {"Expires 0 with a minimum", "Event: dialog\r\nExpires: 0\r\n", "dialog", "", 600, "", "", "", ""},
        {"Expires at the minimum", "Event: dialog\r\nExpires: 600\r\n", "dialog", "", 600, "", "", "", ""},
        {"no minimum", "Event: dialog\r\nExpires: 1\r\n", "dialog", "", 0, "", "", "", ""},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        m_server->event = c.event;
        m_server->accept = c.accept;
        m_server->minExpires = c.minExpires;
        // With the server's own answer switched off, whatever is sent comes from the check. That
        // makes an empty list of responses proof that a passed request was left alone.
        m_server->answerPassed = false;
        m_server->results.clear();
        // A new Call-ID for each case makes the stack create a new dialog, so no case meets the
        // dialog a passed one left behind.
        const std::string callId = "check-" + std::to_string(n++) + "@192.0.2.50";
        ASSERT_EQ(receive(subscribe(callId, "z9hG4bKc" + std::to_string(n), 1, c.headers)), 0) << c.what;
        ASSERT_EQ(m_server->results.size(), 1u) << c.what;
        EXPECT_TRUE(m_server->created.back()) << c.what;
        const std::vector<sSent> sent = responses();
        if (c.status.empty())
        {
            EXPECT_FALSE(m_server->results[0]) << c.what;
            EXPECT_TRUE(sent.empty()) << c.what;
            // The passed request's dialog stays for its application.
            m_keep.push_back(m_server->lastDialog);
            continue;
        }
        EXPECT_TRUE(m_server->results[0]) << c.what;
        ASSERT_EQ(sent.size(), 1u) << c.what;
        const std::string& text = sent[0].text;
        EXPECT_EQ(text.substr(0, text.find("\r\n")), c.status) << c.what;
        // The reason is expected in quotes after the code 399 and the local address, so a minimum
        // of 600 has to appear in this text as well as in Min-Expires.
        EXPECT_EQ(hdr(text, "Warning"), "399 192.0.2.10 \"" + c.warning + "\"") << c.what << "\n" << text;
        if (!c.extraName.empty())
        {
            EXPECT_EQ(hdr(text, c.extraName), c.extraValue) << c.what;
        }
        EXPECT_EQ(hdr(text, "CSeq"), "1 SUBSCRIBE") << c.what;
        // The refusal goes back to the address and port that the request names in its Via header.
        EXPECT_EQ(sent[0].host, "192.0.2.50") << c.what;
        EXPECT_EQ(sent[0].port, 5070) << c.what;
        // The dialog made for the refused request is gone.
        EXPECT_EQ(m_server->lastDialog, nullptr) << c.what;
    }
}

TEST_F(SubscribeCheckTest, SubscriptionAndDialogMustMatch)
{
    std::string tagA;
    std::string tagB;
    cSipDialogBase* a = establish("match-a@192.0.2.50", tagA);
    cSipDialogBase* b = establish("match-b@192.0.2.50", tagB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Kept to show later that a refused request does not change the state of the dialog it came
    // in.
    const int32_t stateB = b->getDialogState();
    sList l;
    cSubscription* sub = cSubscription::createNewSubscription("192.0.2.50", 5070, &l.list);
    ASSERT_NE(sub, nullptr);
    sub->setDialog(a);

    // A refresh in the subscription's own dialog passes.
    m_server->sub = sub;
    m_server->results.clear();
    // The tag makes this a request inside dialog a, and its CSeq is 2 because the initial request
    // used 1. The check finds the subscription's dialog equal to the request's and passes it.
    ASSERT_EQ(receive(subscribe("match-a@192.0.2.50", "z9hG4bKra", 2, "Event: dialog\r\n", tagA)), 0);
    ASSERT_EQ(m_server->results.size(), 1u);
    EXPECT_FALSE(m_server->results[0]);
    EXPECT_FALSE(m_server->created.back());
    // Discards the server's 200 to the refresh, so that the next call returns only the answer to
    // the next request.
    responses();

    // In another existing dialog: 500 with two blanks before the reason,
    // Retry-After 3; the subscription keeps its dialog, the other dialog
    // its state.
    m_server->results.clear();
    ASSERT_EQ(receive(subscribe("match-b@192.0.2.50", "z9hG4bKrb", 2, "Event: dialog\r\n", tagB)), 0);
    ASSERT_EQ(m_server->results.size(), 1u);
    EXPECT_TRUE(m_server->results[0]);
    std::vector<sSent> sent = responses();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, sent[0].text.find("\r\n")), "SIP/2.0 500 Inconsistency -  Internal Server Error");
    EXPECT_EQ(hdr(sent[0].text, "Retry-After"), "3");
    EXPECT_EQ(hdr(sent[0].text, "Warning"), "399 192.0.2.10 \"Subscription and Dialog mismatch.\"");
    EXPECT_EQ(sub->getDialog(), a);
    int rc = 0;
    EXPECT_EQ(cSipShmData::findDialogByKey(b->getKey(), rc), b);
    EXPECT_EQ(b->getDialogState(), stateB);

    // No subscription for a request inside an existing dialog.
    m_server->sub = nullptr;
    m_server->results.clear();
    // The CSeq goes on to 3 although the request with 2 was refused: the number was used in this
    // dialog all the same.
    ASSERT_EQ(receive(subscribe("match-b@192.0.2.50", "z9hG4bKrc", 3, "Event: dialog\r\n", tagB)), 0);
    ASSERT_EQ(m_server->results.size(), 1u);
    EXPECT_TRUE(m_server->results[0]);
    sent = responses();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text.substr(0, 12), "SIP/2.0 500 ");
    EXPECT_EQ(hdr(sent[0].text, "Warning"),
              "399 192.0.2.10 \"No Subscription found. Call ID belongs to existing Dialog.\"");
    EXPECT_EQ(cSipShmData::findDialogByKey(b->getKey(), rc), b);

    // An initial SUBSCRIBE for the known subscription in a new dialog: the
    // subscription moves there and its old dialog ends.
    const std::string keyA = a->getKey();
    m_server->sub = sub;
    m_server->results.clear();
    // The new Call-ID and the missing To tag make this an initial request, so the mismatch between
    // the subscription's dialog and the new one is no error this time.
    ASSERT_EQ(receive(subscribe("match-c@192.0.2.50", "z9hG4bKrd", 1, "Event: dialog\r\n")), 0);
    ASSERT_EQ(m_server->results.size(), 1u);
    EXPECT_FALSE(m_server->results[0]);
    EXPECT_TRUE(m_server->created.back());
    cSipDialogBase* c = m_server->lastDialog;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sub->getDialog(), c);
    // Looked up by the copied key, because a has ended with the move and its own key may no longer
    // be read.
    EXPECT_EQ(cSipShmData::findDialogByKey(keyA.c_str(), rc), nullptr);
    // Only b is left for TearDown. Dialog a has already ended and c ends with the subscription
    // below, so keeping a in the vector would have it terminated a second time.
    m_keep = {b};
    responses();
    // The subscription now belongs to c, so removing it ends c and returns the record to the pool,
    // as the counts in TearDown expect.
    cSubscription::removeSubscription(sub, &l.list);
    EXPECT_EQ(cSipShmData::findDialogByKey(c->getKey(), rc), nullptr);
}

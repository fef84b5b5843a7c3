// The subscription record over a store of the test's own: its pool and
// fields, the owners' lists and their look-ups, removal with the dialog,
// the timer hand-over to the owner and the randomized expiry. The SUBSCRIBE
// validation runs through the real dialog layer entry: the test process is
// the transport dispatcher, so every refusal arrives as the sent response.
#include "DalDb.h"
#include "RssKeysetInfo.h"
#include "VytTestDirs.h"
#include "XlaData.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogEntry.h"
#include "sipDialogSendData.h"
#include "sipDynShmData.h"
#include "sipEncodeDecode.h"
#include "sipEventData.h"
#include "sipInterNodeComm.h"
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
// Ten records keep the pool small enough to be drained in a short loop. The first test relies on
// this exact number when it expects ten allocations before null comes back, so a change here has
// to be made there too.
sSipShmConfig subStoreConfig()
{
    sSipShmConfig c = sipApplStoreConfig();
    c.subscriptions = 10;
    return c;
}

// The getter's name speaks of the free list, but the value counts records handed out: the tests
// expect 1 after one allocation and 0 once it is freed. Tests end by comparing it with 0, which
// exposes a record that was left behind.
int subsInUse()
{
    return pSipDynShmData->getFreeSubscriptionListCount();
}

// A parent that records the events it gets.
class cRecorder : public cSipEventHandler
{
public:
    // The id and the data pointer of an event go to the same index of two parallel vectors, so
    // ids[0] and data[0] describe one event. The pointer is kept as received and not followed, so
    // a test may compare it but must know itself how long the target lives.
    int process_event(cSipEvent& e) override
    {
        ids.push_back(e.m_eventId);
        data.push_back(e.m_data);
        return 0;
    }
    std::vector<int32_t> ids;
    std::vector<void*> data;
};

// The list has to be initialised under a name before a record is added, so the constructor does
// it. Each instance is an independent owner list, and records in it still come from the shared
// pool: they must be removed before the list goes, or the pool stays partly used.
struct sList
{
    cDynShmLinkedList<cSubscription> list;
    sList() { list.init("testSubList"); }
};

// The records of the list in order, at most n.
std::vector<cSubscription*> inOrder(cDynShmLinkedList<cSubscription>& list, int n = 20)
{
    std::vector<cSubscription*> out;
    // The null test comes before the countdown, and the countdown ends the walk after n records
    // even if the links form a ring. With the default, a damaged list yields 20 entries and a
    // failed comparison instead of a test that hangs.
    for (cSubscription* s = list.first(); s != nullptr && n-- > 0; s = cDynShmLinkedList<cSubscription>::nextOf(s))
        out.push_back(s);
    return out;
}
} // namespace

// Fields are dirtied before the record is freed, so that leftovers would show in the next
// allocation. The test then covers both edges of the pool: frees that must not change its count,
// and an allocation when nothing is left.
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
                // Index fields use -1 for "none", in the dialog index as well as in the links
                // below. Zero would be no substitute, while the plain numeric fields above do
                // start at 0.
                EXPECT_EQ(s->m_dialogIdx, -1);
                EXPECT_EQ(s->m_toggleType, 0);
                EXPECT_EQ(s->getDialog(), nullptr);
                EXPECT_EQ(s->getDialogIndex(), -1);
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
            // The return value is 0 here just as for the real free above, so it does not tell
            // whether a record went back to the pool. Only the count checked afterwards shows that
            // nothing was released.
            EXPECT_EQ(freeSubscription(&outside), 0);
            EXPECT_EQ(freeSubscription(nullptr), 0);
            EXPECT_EQ(subsInUse(), 0);

            // An exhausted pool gives null.
            std::vector<cSubscription*> all;
            for (cSubscription* s = getNewSubscription(); s != nullptr; s = getNewSubscription())
                all.push_back(s);
            // No record was in use before the loop, so the number obtained equals the configured
            // pool size of 10. A smaller number would mean that one of the earlier frees did not
            // give its slot back.
            EXPECT_EQ(static_cast<int>(all.size()), 10);
            sList l;
            // Creation needs a pool record before it can link anything, so with the pool drained
            // it returns null and the list count stays 0. Callers have to test the result before
            // using it.
            EXPECT_EQ(cSubscription::createNewSubscription("192.0.2.1", 5060, &l.list), nullptr);
            EXPECT_EQ(l.list.count(), 0);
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
            // This record is made first and therefore ends up behind the next one, because
            // creation adds at the front. The later checks depend on it: the newer record has this
            // one as its next and -1 as its prev.
            cSubscription* older = cSubscription::createNewSubscription("192.0.2.8", 5080, &l.list);
            cSubscription* sub = cSubscription::createNewSubscription("192.0.2.9", 5090, "sip:q@psap", &l.list);
            ASSERT_TRUE(older && sub);
            sub->setDialog(dialog);
            sub->m_subscr_state = cSubscription::eActive;
            sub->m_isClient = true;
            sub->setDn("4711");
            sub->setEventStr("dialog");
            sub->m_invoked = true;
            // The first argument is the current time and the second the granted seconds. The
            // record stores their sum and the duration separately: 1000 + 3600 gives an expiry
            // time of 4600 and a duration of 3600.
            sub->setExpiry(1000, 3600);
            sub->m_notifyIdx = 42;
            // This number is independent of the dialog bound with setDialog. The checks below read
            // both: getDialogIndex() gives the pool index of the bound dialog, while this field
            // must still hold 7.
            sub->m_dialogIdx = 7;
            sub->m_toggleType = 124;
            cRecorder parent;
            sub->m_parent.Set(&parent);
            // The result is the number of records restored, here the two in use and not the ten of
            // the pool. The call works on the records where they lie, so pointers and list links
            // taken before it stay usable.
            EXPECT_EQ(pSipDynShmData->m_subscription->restoreInUse(), 2);
            // The same expectations run over the live record and over a copy of it, so a field
            // that is lost in copying fails just like one that is lost in restoring.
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
            // Field values alone would not show that virtual calls work after the restore. Sending
            // a timer event through the handler interface does: it must reach the record's own
            // handling and come out at the parent as eSubscriptionExpired.
            generateAndProcessEvent(sub, cSipEvent::eTimerExpired, nullptr);
            EXPECT_EQ(parent.ids, (std::vector<int32_t>{cSipEvent::eSubscriptionExpired}));
            cSubscription::removeSubscription(sub, &l.list);
            cSubscription::removeSubscription(older, &l.list);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

// Each row pairs a setter with a function that returns its field, so one loop can check all four.
// The limit counts characters without the terminator: a DN keeps 24 characters and its array needs
// at least one byte more. The 400-character input exceeds even the largest limit, 256.
TEST(Subscription, TextsAreCutAtTheirFieldsAndTerminated)
{
    const std::string longText(400, 'x');
    struct Case
    {
        const char* what;
        void (cSubscription::*set)(const char*);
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
        // One record takes three texts in a row. The short one after the long one shows that the
        // terminator moves forward and no old tail remains, and null must empty the field instead
        // of leaving "short" in it.
        cSubscription s;
        (s.*c.set)(longText.c_str());
        EXPECT_EQ(std::strlen(c.field(s)), c.limit) << c.what;
        (s.*c.set)("short");
        EXPECT_STREQ(c.field(s), "short") << c.what;
        (s.*c.set)(nullptr);
        EXPECT_STREQ(c.field(s), "") << c.what;
    }
    // The constructors of a new record cut the same way.
    withApplStore(
        [&] {
            sList l;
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

// The state names cover 0 to 4, and the rows with 5 and -1 test the first value outside on either
// side. Unknown numbers must still give a printable text, never null, since these names are
// compared and printed as strings.
TEST(Subscription, StateAndToggleNames)
{
    const std::pair<int32_t, const char*> states[] = {{0, "trying"},     {1, "active"},     {2, "pending"},
                                                      {3, "terminating"}, {4, "terminated"}, {5, "INVALID"},
                                                      {-1, "INVALID"}};
    for (const auto& [state, name] : states)
        EXPECT_STREQ(cSubscription::stateName(state), name) << state;
    // Toggle types are matched as single values and not as a range: 251 and 254 share one name,
    // yet 252 between them is no toggle subscription. A new type therefore needs its own entry.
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

// The record consumes its own timer event and raises a different one at its parent, so the parent
// never sees eTimerExpired itself. The records here are plain locals, which shows that this path
// needs no store.
TEST(Subscription, TimerBecomesSubscriptionExpiredOfTheParent)
{
    cRecorder parent;
    cSubscription sub;
    sub.m_parent.Set(&parent);
    // These three events stand for everything that is not the timer: a request, a transaction
    // timeout and a response. If one of them were passed on, the parent's vector would not be
    // empty below and the later index 0 would point to the wrong event.
    for (int32_t id : {cSipEvent::eRequest, cSipEvent::eTxTimeout, cSipEvent::e2XXResponse})
        generateAndProcessEvent(&sub, id, nullptr);
    EXPECT_TRUE(parent.ids.empty());
    generateAndProcessEvent(&sub, cSipEvent::eTimerExpired, nullptr);
    ASSERT_EQ(parent.ids.size(), 1u);
    EXPECT_EQ(parent.ids[0], cSipEvent::eSubscriptionExpired);
    // The data of the raised event is the record itself. A parent that owns many subscriptions can
    // tell from it which one has run out, without searching its list.
    EXPECT_EQ(parent.data[0], &sub);
    // Without a parent the timer goes nowhere.
    sub.removeParent();
    generateAndProcessEvent(&sub, cSipEvent::eTimerExpired, nullptr);
    EXPECT_EQ(parent.ids.size(), 1u);
}

// Four records are laid out so that every look-up has a near miss. Two share address and port, one
// differs only in port and one only in address. As the walk starts at the front, the newest match
// wins whenever several records fit.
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
            // Two records carry the same key on purpose. The list order is d, c, b, a, so the
            // search for 17 must stop at c and not go on to a.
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
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5060, list), c);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5062, list), b);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.1", 5061, list), nullptr);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.10", 5060, list), nullptr);
            // By address and port alone c would be found first, as the check above shows. The DN
            // is a further condition, so the walk passes c with "4712" and ends at a with "4711".
            EXPECT_EQ(cSubscription::findTogSubByEpAddr("192.0.2.1", 5060, "4711", list), a);
            EXPECT_EQ(cSubscription::findTogSubByEpAddr("192.0.2.1", 5060, "4713", list), nullptr);
            // The argument is searched for inside the stored URI, so "queue-c" is enough to find
            // "sip:queue-c@psap". A short argument can therefore match more than one queue, and
            // the frontmost record is returned.
            EXPECT_EQ(cSubscription::findSubByEpAddrAndQueueUri("192.0.2.1", 5060, "queue-c", list), c);
            // A record with this queue exists, but at port 5062. All conditions have to hold for
            // the same record, so the port 5060 rules it out and the result is null.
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
            EXPECT_EQ(cSubscription::findSubWithKey(99, list), nullptr);
            d->next = savedNext;
            // The count bounds the walk: records past it are not seen.
            const int32_t savedCount = list->m_count;
            // With a count of 2 only d and c are visited. The record with the dialog is the third
            // in the list, so it is not found although its link is intact. The true count goes
            // back before the removals, which depend on it.
            list->m_count = 2;
            EXPECT_EQ(cSubscription::findSubWithDialog(dialog, list), nullptr);
            list->m_count = savedCount;

            for (cSubscription* s : {a, b, c, d})
                cSubscription::removeSubscription(s, list);
            EXPECT_EQ(list->count(), 0);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

// Removal unlinks the record, ends its dialog and returns it to the pool, but only if the given
// list holds it. The test checks each of these effects separately, in the accepted and in the
// refused case.
TEST(Subscription, RemovalEndsTheDialogOrLeavesARefusedRecordAlone)
{
    withApplStore(
        [] {
            sList l;
            sList other;
            cSipDialogBase* dialog = newStoreDialog("sub-removal");
            ASSERT_NE(dialog, nullptr);
            // The index has to be read while the dialog still exists. After the removal it is the
            // only way left to ask the store about the dialog, since the pointer may no longer be
            // used.
            const int dialogIndex = pSipDynShmData->getDialogIndex(dialog);
            cSubscription* first = cSubscription::createNewSubscription("192.0.2.1", 5060, &l.list);
            // This record has a neighbour on each side, so taking it out must join the other two.
            // The list reads last, middle, first before the removal and last, first after it.
            cSubscription* middle = cSubscription::createNewSubscription("192.0.2.2", 5060, &l.list);
            cSubscription* last = cSubscription::createNewSubscription("192.0.2.3", 5060, &l.list);
            ASSERT_TRUE(first && middle && last);
            middle->setDialog(dialog);
            EXPECT_EQ(middle->getDialog(), dialog);

            // A list that does not hold the record refuses: it stays.
            cSubscription::removeSubscription(middle, &other.list);
            // A refusal has no return value, so it shows only in what stayed the same: three
            // records in use, the dialog still bound and three entries in the true list. Freeing
            // before the list check would leave a linked record in the pool.
            EXPECT_EQ(subsInUse(), 3);
            EXPECT_EQ(middle->getDialog(), dialog);
            EXPECT_EQ(l.list.count(), 3);
            cSubscription::removeSubscription(nullptr, &l.list);
            EXPECT_EQ(l.list.count(), 3);

            cSubscription::removeSubscription(middle, &l.list);
            EXPECT_EQ(inOrder(l.list), (std::vector<cSubscription*>{last, first}));
            EXPECT_EQ(subsInUse(), 2);
            int rc = 0;
            EXPECT_EQ(cSipShmData::findDialogByIndex(dialogIndex, rc), nullptr);

            // A record whose dialog is already gone is removed all the same.
            cSipDialogBase* gone = newStoreDialog("sub-removal-2");
            ASSERT_NE(gone, nullptr);
            first->setDialog(gone);
            // The dialog ends here without the subscription's help. The record must then report no
            // dialog instead of an old pointer, because the removal that follows would otherwise
            // end a dialog that has already gone.
            gone->terminate(nullptr);
            EXPECT_EQ(first->getDialog(), nullptr);
            cSubscription::removeSubscription(first, &l.list);
            cSubscription::removeSubscription(last, &l.list);
            EXPECT_EQ(l.list.count(), 0);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

// The result lies between a low end and the requested time. The low end is the request less the
// configured share, but not below the minimum: 3600 less 25 % is 2700, and a minimum of 3000 lifts
// it to 3000. A request at or below the minimum, a share outside 0 to 1, or the switch being off
// returns the request unchanged.
TEST(Subscription, RandomizedExpiry)
{
    // Both settings are global to the process and other tests run with them as well, so their
    // values are kept here and put back at the end of the test.
    const bool savedOn = sipControl.m_start.randomizeSubscribeExpiration;
    const double savedP = sipCmnControl.m_randomizeExpiration;
    struct Case
    {
        const char* what;
        bool on;
        double p;
        int requested;
        int minimum;
        int low;
        int high;
    };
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
        // A fixed seed for every row makes the 2000 draws the same in each run, so a value outside
        // the bounds can be reproduced from the row's name alone.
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
    sipCmnControl.m_randomizeExpiration = 1.0;
    // With a share of 100 % the request of 10 could fall to 0, but the minimum of 4 cuts the range
    // to 4 to 10. These are seven values, and 5000 draws are plenty to meet each one. The set
    // comparison also fails on any value outside, so both ends are shown to be inclusive.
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
    // Comparing against a plain equality for each of the 200 ids proves the negative cases too. An
    // id added to the predicate by mistake fails here with its number printed.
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
    // Results, creation flags and dialog states are collected instead of asserted, because this
    // runs deep inside the receive call. The test reads them once that call has returned. Events
    // other than requests are ignored, so the dialog's later notifications add no entries.
    int process_event(cSipEvent& e) override
    {
        if (e.m_eventId != cSipEvent::eRequest || e.m_data == nullptr)
            return 0;
        auto* data = static_cast<sSipEventData*>(e.m_data);
        cSipDialogBase* d = sipDialogOf(e.m_sourceHandler);
        // The dialog has to be noted before the verification. A refusal ends a newly made dialog,
        // which calls removeChild() and clears this pointer again. Setting it afterwards would
        // leave a pointer to a dialog that no longer exists.
        lastDialog = d;
        if (d != nullptr)
            states.push_back(d->getDialogState());
        // True means refused: the check has then already sent the error response itself, so no
        // further answer may follow. False means passed, and answering is left to this handler.
        results.push_back(cSubscription::verifySubscription(data->m_msg, d, sub, event, accept, minExpires));
        created.push_back(data->m_msg->m_dialogCreated);
        if (!results.back() && answerPassed)
        {
            cMidDialogSendMsgData ok;
            ok.setViaInfoAndAddDefContentLenHdr(data->m_msg->pSipObject, "200");
            ok.m_cseqMethod = "SUBSCRIBE";
            ok.m_headers = "Expires: 3600\r\n";
            generateAndProcessEvent(d, cSipEvent::eSend2XX, &ok);
        }
        return 0;
    }
    // Called when a dialog below this handler goes away. Clearing the pointer keeps the tests from
    // using an ended dialog, and it lets them recognise a refusal that ended its dialog by a null
    // lastDialog.
    void removeChild(cSipEventHandler* child) override
    {
        if (child == lastDialog)
            lastDialog = nullptr;
    }
    cSubscription* sub = nullptr;
    std::string event = "dialog";
    std::string accept;
    int minExpires = 0;
    // Switched off by the test that looks for refusals, so that a response on the wire can only
    // come from the check itself and a passed request leaves nothing sent.
    bool answerPassed = true;
    std::vector<bool> results;
    std::vector<bool> created;
    std::vector<int32_t> states;
    cSipDialogBase* lastDialog = nullptr;
};

// The resolver is a plain function without a context argument, so it reaches the current test's
// server through this pointer. SetUp fills it before installing the resolver, and TearDown takes
// the resolver out before clearing it.
cServer* gServer = nullptr;

cSipEventHandler* resolveToServer(cSipEvent&, eSipObjectType& type)
{
    type = SIP_OBJ_NONE;
    return gServer;
}

// The name must follow a line break directly, so asking for "Expires" does not hit "Min-Expires".
// For "Retry-After: 3" the value starts 2 + 11 + 1 = 14 characters after the break, then blanks
// are skipped. An absent header gives an empty string, the same as an empty value. Names are
// compared case by case.
std::string hdr(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return {};
    std::size_t start = at + 2 + name.size() + 1;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start, text.find("\r\n", start) - start);
}

// An empty toTag leaves the To header without a tag, which makes this an initial request; with a
// tag it belongs to an existing dialog. The extra headers are inserted right before
// Content-Length, so each of them has to bring its own line end. Every request needs a branch of
// its own, or it would count as a retransmission.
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
    // The store is built once for the whole suite and shared by its tests, so each test has to
    // leave it as it found it. The store is made under the same key that gUagateKey holds, and it
    // must be ready before Init() is called.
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
        gServer = m_server.get();
        sipSetEventHandlerResolver(resolveToServer);
        // Taken after everything else is set up, as the baseline for the leak check in TearDown.
        // Comparing with this number instead of 0 keeps a test from being blamed for dialogs that
        // were there before it.
        m_dialogsAtStart = dialogsInUse();
    }
    void TearDown() override
    {
        // The kept dialogs are ended while the server is still reachable, because an ending dialog
        // reports to it through removeChild(). Only then can the count be compared with the
        // baseline. The null test is needed since a test may store a lastDialog that was already
        // cleared.
        for (cSipDialogBase* d : m_keep)
            if (d != nullptr)
                d->terminate(nullptr);
        EXPECT_EQ(dialogsInUse(), m_dialogsAtStart);
        EXPECT_EQ(subsInUse(), 0);
        sipSetEventHandlerResolver(nullptr);
        gServer = nullptr;
        TxFixture::TearDown();
    }

    // The pool is asked slot by slot over its whole capacity, so the number comes from the in-use
    // marks themselves. It does not depend on a dialog still being reachable by its key.
    static int dialogsInUse()
    {
        cSipShmKeyedPool<cSipDialogBase>* kp = pSipDynShmData->m_dialog;
        int n = 0;
        for (int i = 0; i < kp->pool().capacity(); ++i)
            n += kp->pool().freeList().IsInUse(i) ? 1 : 0;
        return n;
    }
    int receive(const std::string& text)
    {
        // The parsed message is kept until the fixture is destroyed and not just for the call, so
        // a dialog or transaction that still refers to it finds it valid. The unique pointers keep
        // its address stable while the vector grows.
        m_records.push_back(record(text));
        sip_msg_struct_t* rec = m_records.back().get();
        return sipProcessNetworkMessage(rec, rec->pSipObject);
    }
    // Taking the sent messages also empties the record of them, so each call returns what was sent
    // since the last one. Tests call it without using the result to drop responses they do not
    // care about. Requests are left out, as only responses begin with the protocol version.
    std::vector<sSent> responses()
    {
        std::vector<sSent> out;
        for (const sSent& s : takeSent())
            if (s.text.compare(0, 8, "SIP/2.0 ") == 0)
                out.push_back(s);
        return out;
    }
    // An accepted subscription dialog: its dialog and local tag.
    cSipDialogBase* establish(const std::string& callId, std::string& tag)
    {
        // No subscription is offered to the check, which is accepted for an initial request. A
        // record left over from an earlier step would be moved to the new dialog instead.
        m_server->sub = nullptr;
        EXPECT_EQ(receive(subscribe(callId, "z9hG4bKe" + std::to_string(++m_branches), 1, "Event: dialog\r\n")), 0);
        cSipDialogBase* d = m_server->lastDialog;
        EXPECT_NE(d, nullptr);
        const std::vector<sSent> sent = responses();
        EXPECT_EQ(sent.size(), 1u) << (m_server->states.empty() ? -1 : m_server->states.back());
        if (d == nullptr || sent.size() != 1)
            return nullptr;
        EXPECT_EQ(sent[0].text.compare(0, 11, "SIP/2.0 200"), 0) << sent[0].text;
        // The local tag is what a later request must carry in its To header to be assigned to this
        // dialog. Without it the same Call-ID would not reach the established dialog.
        tag = d->getLocalTag();
        m_keep.push_back(d);
        return d;
    }

    std::unique_ptr<cServer> m_server;
    std::vector<std::unique_ptr<sip_msg_struct_t>> m_records;
    // Dialogs that TearDown has to end. A dialog that ends during the test must be taken out
    // again, since TearDown calls every pointer in here that is not null.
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
        // Zero switches the check of Expires off. With 600, a value of 300 is refused with 423 and
        // 600 itself passes. Expires 0 passes as well, because it asks for the end of the
        // subscription and is not a short interval.
        int minExpires;
        std::string status;  // empty: passes
        std::string warning;
        std::string extraName;
        std::string extraValue;
    };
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
        m_server->answerPassed = false;
        m_server->results.clear();
        // Each row gets its own Call-ID and branch, so no row can meet the dialog or transaction
        // of another. The counter is raised between the two, which pairs "check-0" with the branch
        // ending in c1.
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
        // The code 399 and the server's own address come before the quoted reason. The whole value
        // is compared, so a change in the wording of a refusal has to be repeated in the table.
        EXPECT_EQ(hdr(text, "Warning"), "399 192.0.2.10 \"" + c.warning + "\"") << c.what << "\n" << text;
        if (!c.extraName.empty())
        {
            EXPECT_EQ(hdr(text, c.extraName), c.extraValue) << c.what;
        }
        EXPECT_EQ(hdr(text, "CSeq"), "1 SUBSCRIBE") << c.what;
        EXPECT_EQ(sent[0].host, "192.0.2.50") << c.what;
        EXPECT_EQ(sent[0].port, 5070) << c.what;
        // The dialog made for the refused request is gone.
        EXPECT_EQ(m_server->lastDialog, nullptr) << c.what;
    }
}

// Four requests walk through the combinations of known or unknown subscription and own, other or
// new dialog. Their order matters: the last one ends the first dialog, so the refusals have to be
// tested before it.
TEST_F(SubscribeCheckTest, SubscriptionAndDialogMustMatch)
{
    std::string tagA;
    std::string tagB;
    cSipDialogBase* a = establish("match-a@192.0.2.50", tagA);
    cSipDialogBase* b = establish("match-b@192.0.2.50", tagB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Kept from before the refused requests. A refusal inside an existing dialog answers only that
    // one request and, unlike one for an initial request, must leave the dialog alive and in this
    // state.
    const int32_t stateB = b->getDialogState();
    sList l;
    cSubscription* sub = cSubscription::createNewSubscription("192.0.2.50", 5070, &l.list);
    ASSERT_NE(sub, nullptr);
    sub->setDialog(a);

    // A refresh in the subscription's own dialog passes.
    m_server->sub = sub;
    m_server->results.clear();
    ASSERT_EQ(receive(subscribe("match-a@192.0.2.50", "z9hG4bKra", 2, "Event: dialog\r\n", tagA)), 0);
    ASSERT_EQ(m_server->results.size(), 1u);
    EXPECT_FALSE(m_server->results[0]);
    EXPECT_FALSE(m_server->created.back());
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
    ASSERT_EQ(receive(subscribe("match-c@192.0.2.50", "z9hG4bKrd", 1, "Event: dialog\r\n")), 0);
    ASSERT_EQ(m_server->results.size(), 1u);
    EXPECT_FALSE(m_server->results[0]);
    EXPECT_TRUE(m_server->created.back());
    cSipDialogBase* c = m_server->lastDialog;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sub->getDialog(), c);
    EXPECT_EQ(cSipShmData::findDialogByKey(keyA.c_str(), rc), nullptr);
    // The first dialog ended when the subscription moved, and the new one ends with the removal
    // below. Leaving the first in the list would make TearDown end it a second time.
    m_keep = {b};
    responses();
    cSubscription::removeSubscription(sub, &l.list);
    EXPECT_EQ(cSipShmData::findDialogByKey(c->getKey(), rc), nullptr);
}

// ---- partner node ---------------------------------------------------------------------------

namespace
{
// One encoded item with its value as raw bytes. Texts keep their terminator in here, so
// comparisons cover it and also the exact width of numbers.
struct sItem
{
    int16_t tag;
    std::string value;
};

// The items of a byte run (stops at the first that does not fit).
std::vector<sItem> itemsOf(const char* bytes, int length)
{
    std::vector<sItem> out;
    int at = 0;
    // An item is a header of 4 bytes followed by as many bytes as the header states: a port item
    // takes 4 + 2 = 6. The loop runs only while a full header is left, and a negative or too large
    // length ends it before any byte of the value is read.
    while (at + 4 <= length)
    {
        sipEncodeDecode::Header h{};
        std::memcpy(&h, bytes + at, sizeof h);
        if (h.miLen < 0 || at + 4 + h.miLen > length)
            break;
        out.push_back({h.meTag, std::string(bytes + at + 4, static_cast<std::size_t>(h.miLen))});
        at += 4 + h.miLen;
    }
    return out;
}

std::vector<int16_t> tagsOf(const std::vector<sItem>& items)
{
    std::vector<int16_t> out;
    for (const sItem& i : items)
        out.push_back(i.tag);
    return out;
}

// Gives the bytes of a value as they lie in memory, in the byte order of the machine. It suits
// numbers and plain headers only, not types that hold pointers, and any padding would be included.
template <typename T>
std::string bytesOf(const T& v)
{
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// The sync messages carry the terminator of a text as part of its value, so "4711" is five bytes
// long. An expectation built without it would differ in length.
std::string text(const char* t)
{
    return std::string(t) + '\0';
}

// The owner's prefix of the test: a header and one key item.
std::string testPrefix(int32_t op)
{
    const cSyncHeader h{eDataLConfApp, op, 0};
    std::string p = bytesOf(h);
    // The length 5 covers "conf" and its terminator. It has to agree with the bytes added next,
    // because a reader steps from item to item by this number.
    const sipEncodeDecode::Header key{10100, 5};
    p += bytesOf(key) + text("conf");
    return p;
}

// Fields of the same width get different values, so two swapped numbers show in the byte
// comparison. The queue URI is set although no item carries it: the partner's record must end up
// with an empty one, which proves that it is not sent.
void fill(cSubscription& s)
{
    s.setEpAddr("192.0.2.33");
    s.m_epPort = 5064;
    s.setDn("4711");
    s.m_subscr_state = cSubscription::eActive;
    s.m_isClient = true;
    s.setEventStr("conference");
    s.m_invoked = true;
    s.m_duration = 3600;
    s.m_notifyIdx = 12;
    s.m_dialogIdx = 77;
    s.m_toggleType = 125;
    s.setQueueUri("sip:not-sent@psap");
}

using C = cSubscription;

// The messages that the test's link holds, in order.
std::vector<std::string> queuedMessages(cInterNodeComm& link)
{
    std::vector<std::string> out;
    std::string m;
    // Each call takes one message out of the link, so the loop also empties it. Tests call this
    // between steps, and the next result then holds only what was queued since.
    while (link.takeQueued(m))
        out.push_back(m);
    return out;
}

// Hands a received message's subscription part to the decoder as an owner
// does: its header read, the cursor on the first item's value.
cSubscription* receiveSub(const std::string& message, int prefixLength, eSyncOp op,
                          cDynShmLinkedList<cSubscription>* list, bool byDn = false)
{
    // The consumed count starts behind the owner's prefix and moves in step with the cursor. Both
    // are changed by the decoder, and the checks below hold them to the message: the count may not
    // exceed the total, and the cursor may not leave the buffer.
    int total = static_cast<int>(message.size());
    int consumed = prefixLength;
    const char* cursor = message.data() + prefixLength;
    sipEncodeDecode::Header item{};
    std::memcpy(&item, cursor, sizeof item);
    if (item.meTag != C::eTagKeyDataSubscriptions)
        return nullptr;
    cursor += sizeof item;
    consumed += static_cast<int>(sizeof item);
    cSubscription* sub = cSubscription::decodeSubscriptionOrDialog(total, consumed, cursor, op, item, list, byDn);
    EXPECT_LE(consumed, total);
    EXPECT_GE(cursor, message.data());
    EXPECT_LE(cursor, message.data() + message.size());
    return sub;
}
} // namespace

TEST(SubscriptionSync, ItemsInTheirOrderAndWidths)
{
    cSubscription s;
    fill(s);
    std::vector<char> buffer(600, '\x55');
    char* cursor = buffer.data();
    // This argument works both ways: it goes in as the available room and comes back as the number
    // of bytes written. It must be set again before every encoding, as is done for the second one
    // below.
    int length = C::BULK_SYNC_ROOM;
    ASSERT_EQ(s.encode(cursor, length), 0);
    EXPECT_EQ(cursor, buffer.data() + length);
    const std::vector<sItem> full = itemsOf(buffer.data(), length);
    EXPECT_EQ(tagsOf(full), (std::vector<int16_t>{10101, 10409, 10403, 10401, 10402, 10405, 10404, 10407, 10410,
                                                 10411, 10412}));
    ASSERT_EQ(full.size(), 11u);
    EXPECT_EQ(full[0].value, text("192.0.2.33"));
    EXPECT_EQ(full[1].value, bytesOf(uint16_t{5064}));
    EXPECT_EQ(full[2].value, text("4711"));
    EXPECT_EQ(full[3].value, bytesOf(int32_t{1}));
    // Flags take one byte, while the state and the counters take four and the port two. The
    // partner decodes by these widths, so changing the type of a field changes the message format
    // between the nodes.
    EXPECT_EQ(full[4].value, std::string(1, '\1'));
    EXPECT_EQ(full[5].value, text("conference"));
    EXPECT_EQ(full[6].value, std::string(1, '\1'));
    EXPECT_EQ(full[7].value, bytesOf(int32_t{3600}));
    EXPECT_EQ(full[8].value, bytesOf(int32_t{12}));
    EXPECT_EQ(full[9].value, bytesOf(int32_t{77}));
    EXPECT_EQ(full[10].value, bytesOf(int32_t{125}));

    cursor = buffer.data();
    length = C::NOTIFY_SYNC_ROOM;
    ASSERT_EQ(s.encodeForNotifies(cursor, length), 0);
    const std::vector<sItem> counter = itemsOf(buffer.data(), length);
    // The short form carries the identifying address, port and DN, then two values only. The
    // partner can find the record by them, but cannot build a full one from the rest.
    EXPECT_EQ(tagsOf(counter), (std::vector<int16_t>{10101, 10409, 10403, 10410, 10404}));
}

// Each encoder writes nothing beyond the room it is given; with too little
// room it answers 1, and from some room on it always succeeds. Longest
// texts fit the message margins.
TEST(SubscriptionSync, EncodersStayWithinTheirRoom)
{
    // All three texts are longer than their fields and are cut to 128, 24 and 20 characters. The
    // record is therefore at its largest encoded size, which is the case the two room constants
    // have to cover.
    cSubscription longest;
    fill(longest);
    longest.setEpAddr(std::string(200, 'a').c_str());
    longest.setDn(std::string(30, '1').c_str());
    longest.setEventStr(std::string(30, 'e').c_str());
    using tEncode = int (cSubscription::*)(char*&, int&);
    const std::pair<tEncode, int> encoders[] = {{&cSubscription::encode, C::BULK_SYNC_ROOM},
                                                {&cSubscription::encodeForNotifies, C::NOTIFY_SYNC_ROOM}};
    for (const auto& [encodeFn, margin] : encoders)
    {
        // The text items need the room of their largest value, so a short
        // address does not fit where a long one would not.
        for (cSubscription* s : {&longest})
        {
            bool succeeded = false;
            for (int room = 0; room <= margin; ++room)
            {
                // The 32 bytes behind the stated room are filled with a pattern, and the loop
                // below checks them after every attempt. A write past the room changes the pattern
                // and is caught even when the encoder reports that it did not fit.
                std::vector<char> buffer(static_cast<std::size_t>(room) + 32, '\x5a');
                char* cursor = buffer.data();
                int length = room;
                const int rc = (s->*encodeFn)(cursor, length);
                for (std::size_t i = static_cast<std::size_t>(room); i < buffer.size(); ++i)
                    ASSERT_EQ(buffer[i], '\x5a') << "room " << room;
                // Once some room was enough, each larger one must be enough too. A failure here
                // would mean that the room test depends on something other than the remaining
                // bytes.
                if (succeeded)
                {
                    ASSERT_EQ(rc, 0) << "room " << room;
                }
                if (rc == 0)
                {
                    succeeded = true;
                    ASSERT_LE(length, room);
                    EXPECT_EQ(cursor, buffer.data() + length);
                }
            }
            EXPECT_TRUE(succeeded);
        }
    }
    cSubscription s;
    std::vector<char> buffer(200);
    char* cursor = buffer.data();
    // The record is empty, so its real address needs hardly any space, and still 133 bytes are
    // refused. The encoder compares the room with the largest address item and not with the
    // current text. At 134 it starts, and what is left over suffices for the other items.
    int length = 133;   // one short of the address item's largest size
    EXPECT_EQ(s.encode(cursor, length), 1);
    cursor = buffer.data();
    length = 133;
    EXPECT_EQ(s.encodeForNotifies(cursor, length), 1);
    cursor = buffer.data();
    length = 134;
    EXPECT_EQ(s.encodeForNotifies(cursor, length), 0);
}

TEST(SubscriptionSync, MessagesToThePartnerAndTheirDecoding)
{
    withApplStore(
        [] {
            cInterNodeComm::sLinkConfig cfg;
            cInterNodeComm link(cfg);   // not started: messages stay queued
            sList l;
            cSipDialogBase* dialog = newStoreDialog("sub-sync-dialog");
            ASSERT_NE(dialog, nullptr);
            dialog->setCallId("sub-sync@192.0.2.33");
            cSubscription* sub = cSubscription::createNewSubscription("192.0.2.33", 5064, &l.list);
            ASSERT_NE(sub, nullptr);
            fill(*sub);
            sub->setDialog(dialog);
            std::string prefix = testPrefix(eOpSendSubscriptionData);
            char* p = prefix.data();
            // The same length is used for the prefix of the counter messages further down. Both
            // prefixes are built from the same header and key item and differ only in the
            // operation, so their sizes are equal.
            int pl = static_cast<int>(prefix.size());

            // Full data: the subscription's message, then its dialog's.
            ASSERT_EQ(sub->bulkSync(p, pl), 0);
            std::vector<std::string> sent = queuedMessages(link);
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0].compare(0, prefix.size(), prefix), 0);
            EXPECT_EQ(itemsOf(sent[0].data() + pl, static_cast<int>(sent[0].size()) - pl).size(), 11u);
            EXPECT_EQ(sent[1].compare(0, prefix.size(), prefix), 0);
            const std::vector<sItem> dlg = itemsOf(sent[1].data() + pl, static_cast<int>(sent[1].size()) - pl);
            ASSERT_GE(dlg.size(), 4u);
            // The dialog message opens with the address, port and DN of its subscription, followed
            // by the key of the dialog. The first three let the partner find the record that the
            // dialog is to be bound to.
            EXPECT_EQ((std::vector<int16_t>{dlg[0].tag, dlg[1].tag, dlg[2].tag, dlg[3].tag}),
                      (std::vector<int16_t>{10101, 10409, 10403, 10102}));
            EXPECT_EQ(dlg[3].value, text("sub-sync-dialog"));

            // The partner side: a list that does not know the subscription
            // makes it from the full message.
            sList partner;
            // The partner works out the expiry from its own clock: 5000 plus the received duration
            // of 3600 gives 8600. The sender's expiry time is not part of the message, so
            // differing clocks on the nodes do no harm.
            g_sip_time = 5000;
            cSubscription* made = receiveSub(sent[0], pl, eOpSendSubscriptionData, &partner.list);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(partner.list.count(), 1);
            EXPECT_STREQ(made->m_epAddr, "192.0.2.33");
            EXPECT_EQ(made->m_epPort, 5064);
            EXPECT_STREQ(made->m_dn, "4711");
            EXPECT_EQ(made->m_subscr_state, cSubscription::eActive);
            EXPECT_TRUE(made->m_isClient);
            EXPECT_STREQ(made->m_eventStr, "conference");
            EXPECT_TRUE(made->m_invoked);
            EXPECT_EQ(made->m_duration, 3600);
            EXPECT_EQ(made->m_expiryTime, 8600u);
            EXPECT_EQ(made->m_notifyIdx, 12);
            EXPECT_EQ(made->m_dialogIdx, 77);
            EXPECT_EQ(made->m_toggleType, 125);
            EXPECT_STREQ(made->m_queueUri, "");
            // Its dialog message binds the dialog of the same key; a dialog
            // already bound under that key stays alive.
            made->setDialog(dialog);
            EXPECT_EQ(receiveSub(sent[1], pl, eOpSendSubscriptionData, &partner.list), made);
            EXPECT_EQ(made->getDialog(), dialog);
            int rc = 0;
            EXPECT_EQ(cSipShmData::findDialogByKey("sub-sync-dialog", rc), dialog);

            // The NOTIFY counter: a higher one is taken, a lower one not.
            std::string counterPrefix = testPrefix(eOpSendNotifyIndex);
            char* cp = counterPrefix.data();
            sub->m_notifyIdx = 30;
            ASSERT_EQ(sub->notifySync(cp, pl, eOpSendNotifyIndex), 0);
            sent = queuedMessages(link);
            ASSERT_EQ(sent.size(), 2u);   // and the dialog's changes
            EXPECT_EQ(receiveSub(sent[0], pl, eOpSendNotifyIndex, &partner.list), made);
            EXPECT_EQ(made->m_notifyIdx, 30);
            // The partner already holds 30. A message with 20 is treated as outdated and the
            // record keeps 30, so messages that arrive late cannot turn the NOTIFY numbering back.
            sub->m_notifyIdx = 20;
            ASSERT_EQ(sub->notifySync(cp, pl, eOpSendNotifyIndex), 0);
            sent = queuedMessages(link);
            EXPECT_EQ(receiveSub(sent[0], pl, eOpSendNotifyIndex, &partner.list), made);
            EXPECT_EQ(made->m_notifyIdx, 30);

            // Deletion: no dialog message; the receiver gets the record back
            // undecoded and removes it itself.
            made->m_notifyIdx = 1;
            ASSERT_EQ(sub->notifySync(cp, pl, eOpDeleteSubscription), 0);
            sent = queuedMessages(link);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(receiveSub(sent[0], pl, eOpDeleteSubscription, &partner.list), made);
            EXPECT_EQ(made->m_notifyIdx, 1);

            // Counter and deletion messages make nothing on a list that does
            // not hold the subscription, and a dialog for a missing
            // subscription is dropped.
            sList empty;
            EXPECT_EQ(receiveSub(sent[0], pl, eOpDeleteSubscription, &empty.list), nullptr);
            // The bytes are those of the deletion message; the decoder goes by the operation it is
            // given. Creating a record from the counter items would leave it without state, event
            // and duration.
            EXPECT_EQ(receiveSub(sent[0], pl, eOpSendNotifyIndex, &empty.list), nullptr);
            ASSERT_EQ(sub->bulkSync(p, pl), 0);
            sent = queuedMessages(link);
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(receiveSub(sent[1], pl, eOpSendSubscriptionData, &empty.list), nullptr);
            EXPECT_EQ(empty.list.count(), 0);

            // Without a granted duration the dialog is not sent.
            sub->m_duration = 0;
            ASSERT_EQ(sub->bulkSync(p, pl), 0);
            EXPECT_EQ(queuedMessages(link).size(), 1u);

            // Both records refer to the same dialog, and this removal ends it. The other record is
            // therefore detached from it before its own removal, so that the dialog is not ended
            // twice.
            cSubscription::removeSubscription(made, &partner.list);   // ends the shared dialog
            sub->setDialog(nullptr);
            cSubscription::removeSubscription(sub, &l.list);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

TEST(SubscriptionSync, ToggleSubscriptionsAreFoundByTheirDn)
{
    withApplStore(
        [] {
            cInterNodeComm::sLinkConfig cfg;
            cInterNodeComm link(cfg);
            sList l;
            cSubscription* a = cSubscription::createNewSubscription("192.0.2.40", 5060, &l.list);
            // Address and port equal those of the record before it, so only the DN can tell the
            // two apart. As the newer one it stands at the front, which makes it the result of any
            // search that ignores the DN.
            cSubscription* b = cSubscription::createNewSubscription("192.0.2.40", 5060, &l.list);
            ASSERT_TRUE(a && b);
            a->setDn("4711");
            b->setDn("4712");
            cSubscription sender;
            sender.setEpAddr("192.0.2.40");
            sender.m_epPort = 5060;
            sender.setDn("4711");
            sender.m_invoked = true;
            sender.m_toggleType = 124;
            std::string prefix = testPrefix(eOpCCScanSubscriptionData);
            char* p = prefix.data();
            int pl = static_cast<int>(prefix.size());
            ASSERT_EQ(sender.bulkSync(p, pl), 0);
            const std::vector<std::string> sent = queuedMessages(link);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(receiveSub(sent[0], pl, eOpCCScanSubscriptionData, &l.list, true), a);
            EXPECT_TRUE(a->m_invoked);
            EXPECT_EQ(a->m_toggleType, 124);
            EXPECT_FALSE(b->m_invoked);
            // Without the DN the first of the address is taken (b, made last).
            EXPECT_EQ(receiveSub(sent[0], pl, eOpCCScanSubscriptionData, &l.list, false), b);
            // The record was taken by its address alone, and the decoded items then replaced its
            // DN "4712" with the sender's "4711". Owners with several toggle subscriptions per
            // device must therefore ask for the search by DN.
            EXPECT_STREQ(b->m_dn, "4711");
            EXPECT_EQ(l.list.count(), 2);
            cSubscription::removeSubscription(a, &l.list);
            cSubscription::removeSubscription(b, &l.list);
        },
        subStoreConfig());
}

// A received dialog of another key replaces the one bound before, which
// ends.
TEST(SubscriptionSync, ReceivedDialogOfAnotherKeyEndsThePreviousOne)
{
    withApplStore(
        [] {
            cInterNodeComm::sLinkConfig cfg;
            cInterNodeComm link(cfg);
            cSipDialogBase* sent = newStoreDialog("sub-new-dialog");
            cSipDialogBase* old = newStoreDialog("sub-old-dialog");
            ASSERT_TRUE(sent && old);
            sList l;
            cSubscription* sub = cSubscription::createNewSubscription("192.0.2.41", 5060, &l.list);
            ASSERT_NE(sub, nullptr);
            // A duration above 0 is needed for the dialog to be sent at all. With the initial 0
            // only one message would be queued and the check for two would fail.
            sub->m_duration = 60;
            sub->setDialog(sent);
            std::string prefix = testPrefix(eOpSendSubscriptionData);
            char* p = prefix.data();
            int pl = static_cast<int>(prefix.size());
            ASSERT_EQ(sub->bulkSync(p, pl), 0);
            const std::vector<std::string> msgs = queuedMessages(link);
            ASSERT_EQ(msgs.size(), 2u);
            // The message was encoded with the first dialog bound, and now the record gets another
            // one. Decoding the dialog message must find the first by its key, bind it again and
            // end this one.
            sub->setDialog(old);
            EXPECT_EQ(receiveSub(msgs[1], pl, eOpSendSubscriptionData, &l.list), sub);
            EXPECT_EQ(sub->getDialog(), sent);
            int rc = 0;
            EXPECT_EQ(cSipShmData::findDialogByKey("sub-old-dialog", rc), nullptr);
            cSubscription::removeSubscription(sub, &l.list);
            EXPECT_EQ(cSipShmData::findDialogByKey("sub-new-dialog", rc), nullptr);
        },
        subStoreConfig());
}

// The whole list: records of this process group go with their dialogs,
// expired ones are removed instead (the walk goes on behind them), records
// without a dialog or of the other group are skipped.
TEST(SubscriptionSync, WholeListSync)
{
    withApplStore(
        [] {
            cInterNodeComm::sLinkConfig cfg;
            cInterNodeComm link(cfg);
            // The rows are measured against this time. A row with 0 seconds left expires at 10000,
            // which already counts as expired, while one with 100 runs until 10100 and is sent.
            g_sip_time = 10000;
            sList l;
            struct Case
            {
                const char* addr;
                bool dialog;
                bool ownGroup;
                int32_t left;
            };
            const Case cases[] = {
                {"192.0.2.51", true, true, 100},   // sent
                {"192.0.2.52", true, true, 0},     // expired: removed
                {"192.0.2.53", true, true, 200},   // sent
                {"192.0.2.54", true, false, 100},  // other group: skipped
                {"192.0.2.55", false, true, 100},  // no dialog: skipped
            };
            std::vector<cSubscription*> subs;
            for (const Case& c : cases)
            {
                cSubscription* s = cSubscription::createNewSubscription(c.addr, 5060, &l.list);
                ASSERT_NE(s, nullptr);
                s->setExpiry(static_cast<uint32_t>(g_sip_time), c.left);
                // Set after setExpiry(), which stores the remaining seconds as the duration too.
                // Every row then has a duration above 0, so a dialog that is not sent was held
                // back for its group or its expiry and not for a zero duration.
                s->m_duration = 100;
                if (c.dialog)
                {
                    cSipDialogBase* d = newStoreDialog((std::string("sub-list-") + c.addr).c_str());
                    ASSERT_NE(d, nullptr);
                    d->m_processFlags = c.ownGroup ? DLG_CREATED_BY_ACTIVE : 0;
                    s->setDialog(d);
                }
                subs.push_back(s);
            }
            const std::string expiredKey = "sub-list-192.0.2.52";
            std::string prefix = testPrefix(eOpSendSubscriptionData);
            cSubscription::sipSubscriptionSync(eOpSendSubscriptionData, nullptr, prefix.data(),
                                               static_cast<int>(prefix.size()), &l.list);
            std::vector<std::string> sent = queuedMessages(link);
            std::vector<std::string> addresses;
            for (const std::string& m : sent)
            {
                const std::vector<sItem> items =
                    itemsOf(m.data() + prefix.size(), static_cast<int>(m.size() - prefix.size()));
                ASSERT_FALSE(items.empty());
                // Every message, also that of a dialog, starts with the address of its
                // subscription. This is why each sent record shows up twice in the list. Reading
                // the value as a C string drops the terminator.
                addresses.push_back(items[0].value.c_str());
            }
            // Added at the front: the walk meets them in reverse.
            EXPECT_EQ(addresses, (std::vector<std::string>{"192.0.2.53", "192.0.2.53", "192.0.2.51", "192.0.2.51"}));
            EXPECT_EQ(l.list.count(), 4);
            EXPECT_EQ(cSubscription::findSubByEpAddr("192.0.2.52", 5060, &l.list), nullptr);
            int rc = 0;
            EXPECT_EQ(cSipShmData::findDialogByKey(expiredKey.c_str(), rc), nullptr);

            // Counters: every record, whatever its dialog.
            cSubscription::sipSubscriptionSync(eOpSendNotifyIndex, nullptr, prefix.data(),
                                               static_cast<int>(prefix.size()), &l.list);
            sent = queuedMessages(link);
            int counters = 0;
            for (const std::string& m : sent)
            {
                const std::vector<sItem> items =
                    itemsOf(m.data() + prefix.size(), static_cast<int>(m.size() - prefix.size()));
                // Only messages with exactly these five tags are counted. The dialog changes
                // queued along with them have other items and give 0, so the sum is the number of
                // subscriptions reported. It is 4, with the record without a dialog and the one of
                // the other group included.
                counters += tagsOf(items) == std::vector<int16_t>{10101, 10409, 10403, 10410, 10404} ? 1 : 0;
            }
            EXPECT_EQ(counters, 4);
            // Another operation sends nothing.
            cSubscription::sipSubscriptionSync(eOpSendLConfAppData, nullptr, prefix.data(),
                                               static_cast<int>(prefix.size()), &l.list);
            EXPECT_EQ(link.queued(), 0u);

            while (l.list.count() > 0)
                cSubscription::removeSubscription(l.list.first(), &l.list);
            EXPECT_EQ(subsInUse(), 0);
        },
        subStoreConfig());
}

// Received items longer than their fields, of a wrong width or of unknown
// tags change nothing beyond the fields.
TEST(SubscriptionSync, OddItemsAreHeldToTheirFields)
{
    // Builds one item with a length that fits its value, so a test can pair any tag with any
    // width. A text gets a terminator only if the caller puts it into the value.
    auto item = [](int16_t tag, const std::string& value) {
        const sipEncodeDecode::Header h{tag, static_cast<int16_t>(value.size())};
        return bytesOf(h) + value;
    };
    cSubscription s;
    // Known values in the two number fields. The items for them have wrong widths, four bytes for
    // the port and two for the index, so 7 and 5 must still be there afterwards.
    s.m_epPort = 7;
    s.m_dialogIdx = 5;
    // The over-long texts must be cut to their fields, even the event text that comes without a
    // terminator. The unknown tag 12345 is stepped over. The last item holds "x" under the key tag
    // 10101 and must not replace the address, which still has its 128 characters.
    const std::string items = item(10403, std::string(60, '9') + '\0') + item(10405, std::string(40, 'e')) +
                              item(10408, std::string(300, 'a') + '\0') + item(10409, std::string(4, '\1')) +
                              item(10411, std::string(2, '\1')) + item(12345, "zz") + item(10101, text("x"));
    const char* cursor = items.data();
    int remaining = static_cast<int>(items.size());
    EXPECT_EQ(cSubscription::decode(cursor, remaining, &s), 0);
    EXPECT_EQ(cursor, items.data() + items.size());
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(std::strlen(s.m_dn), 24u);
    EXPECT_EQ(std::strlen(s.m_eventStr), 20u);
    EXPECT_EQ(std::strlen(s.m_epAddr), 128u);
    EXPECT_EQ(s.m_epPort, 7);
    EXPECT_EQ(s.m_dialogIdx, 5);
    // An item running past the bytes ends the decoding there.
    const std::string cut = item(10410, bytesOf(int32_t{9})).substr(0, 6);
    // The whole item has 8 bytes, a header of 4 and a value of 4, and is cut to 6. Its header
    // promises more than the 2 bytes left, so the counter keeps its 0. The return value is 0 all
    // the same and does not report the cut.
    cursor = cut.data();
    remaining = static_cast<int>(cut.size());
    EXPECT_EQ(cSubscription::decode(cursor, remaining, &s), 0);
    EXPECT_EQ(s.m_notifyIdx, 0);
}

// The option is reached through a chain: the device's address leads to its address of record, this
// by alias to an endpoint, and the endpoint's profile to the keyset information. The rows break
// the chain at different links, and each break must give 0.
TEST(Subscription, CallForwardNotifyOptionOfTheDevicesProfile)
{
    const std::string dir = vyttest::makeTempDirForProcess("sub_cfwd_");
    XLA::xlaSetDbPath(dir + "/xla.db");
    DAL::dalSetDbPath(dir + "/dal.db");
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.60", 5060, "4760"), 0);
    // The port 0 is no obstacle to the look-up with 5060 below: the device ending in 63 is
    // provisioned in the same way and still yields its indicator 1.
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.61", 0, "4761"), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.62", 0, "4762"), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.63", 0, "4763"), 0);
    ASSERT_EQ(XLA::xlaProvisionDevicePrimeAoR("192.0.2.64", 0, "4764"), 0);
    // The number 61 is left out on purpose, so its address of record leads to no endpoint. The
    // others get the profile 900 plus their number, for example 963 for 63. Profile 962 receives
    // no keyset information further down, which gives the next break in the chain.
    for (int32_t ep : {60, 62, 63, 64})
    {
        XLA::Endpoint rec;
        rec.m_epId = ep;
        rec.m_data.m_epProfileId = 900 + ep;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(rec), 0);
        ASSERT_EQ(XLA::xlaProvisionAlias("47" + std::to_string(ep), XLA::XLA_ALIAS_KIND_NAME, ep), 0);
    }
    RSS::KeysetInfo off;
    off.m_profileId = 960;
    off.m_cfwdNotifyIndicator = 0;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(off), RSS::RSS_OK);
    RSS::KeysetInfo on;
    on.m_profileId = 963;
    on.m_cfwdNotifyIndicator = 1;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(on), RSS::RSS_OK);
    RSS::KeysetInfo other;
    other.m_profileId = 964;
    // A value other than 0 and 1, to show that the indicator is returned as it is stored. Callers
    // must not expect a plain yes or no.
    other.m_cfwdNotifyIndicator = 7;
    ASSERT_EQ(RSS::rssSeedKeysetInfo(other), RSS::RSS_OK);
    struct Case
    {
        const char* what;
        const char* host;
        uint16_t port;
        int expected;
    };
    const Case cases[] = {
        {"indicator off", "192.0.2.60", 5060, 0},
        {"device of another port", "192.0.2.60", 5070, 0},
        {"no endpoint of the address of record", "192.0.2.61", 5060, 0},
        {"profile without keyset information", "192.0.2.62", 5060, 0},
        {"indicator on", "192.0.2.63", 5060, 1},
        {"indicator as stored", "192.0.2.64", 5060, 7},
        {"unknown device", "192.0.2.99", 5060, 0},
    };
    for (const Case& c : cases)
    {
        // A fresh record with just host and port is enough, since the option is looked up by these
        // two. No store, list or dialog is needed for it.
        cSubscription s;
        s.setEpAddr(c.host);
        s.m_epPort = c.port;
        EXPECT_EQ(s.chkCfwdNotifyOption(), c.expected) << c.what;
    }
}

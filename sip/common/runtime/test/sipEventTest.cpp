// SIP events: delivery to the top handler, the handler stack (at most six), the per-thread
// drain order, who deletes an event (the drain, the creator, a handler that took it over),
// nested drains, a drain stopped by a handler-less event, names of ids, and a thread
// without a list. Every test ends with as many live events as it started with.
#include "sipCmnControl.h"
#include "sipCmnGeneric.h"
#include "sipEvent.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What every handler saw, in order: "<name>:<event id>".
std::vector<std::string> g_seen;

class cRecorder : public cSipEventHandler
{
public:
    explicit cRecorder(std::string name) : m_name(std::move(name)) {}
    int process_event(cSipEvent& e) override
    {
        g_seen.push_back(m_name + ":" + std::to_string(e.m_eventId));
        m_lastEvent = &e;
        m_lastNumHandlers = e.m_numHandlers;
        m_lastSource = e.m_sourceHandler;
        if (m_action)
            m_action(e);
        return 0;
    }
    std::string m_name;
    std::function<void(cSipEvent&)> m_action;
    cSipEvent* m_lastEvent = nullptr;  // may be freed once delivered
    int m_lastNumHandlers = 0;
    cSipEventHandler* m_lastSource = nullptr;
};

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_seen.clear();
        m_live = sipLiveEventCount();
        // The test's own thread takes its index now, before any test starts
        // threads of its own: run alone, a test whose threads came first
        // would leave this thread an index past the lists, and no list.
        m_ownList = cSipEventLists::listOf(sipListThreadIndex());
        ASSERT_NE(m_ownList, nullptr);
    }
    void TearDown() override
    {
        if (m_ownList != nullptr)
        {
            EXPECT_EQ(m_ownList->count(), 0);
        }
        EXPECT_EQ(sipLiveEventCount(), m_live);
    }
    cLinkedList<cSipEvent>& ownList() const { return *m_ownList; }
    long m_live = 0;
    cLinkedList<cSipEvent>* m_ownList = nullptr;
};
} // namespace

TEST_F(EventTest, CreateGivesInitialValues)
{
    cRecorder h("h");
    int data = 7;
    cSipEvent* e = createEvent(&h, cSipEvent::eRequest, &data);
    EXPECT_EQ(e->m_numHandlers, 1);
    EXPECT_EQ(e->topHandler(), &h);
    EXPECT_EQ(e->m_eventId, 10);
    EXPECT_EQ(e->m_data, &data);
    EXPECT_FALSE(e->m_queued);
    EXPECT_EQ(e->m_guardBegin, 0x12345678u);
    EXPECT_EQ(e->m_guardEnd, 0x87654321u);
    EXPECT_EQ(e->m_marker, 'U');
    EXPECT_EQ(e->m_threadIndex, -1);
    EXPECT_EQ(e->m_holds, 0);
    EXPECT_TRUE(e->m_created);
    EXPECT_FALSE(cSipEvent().m_created);
    EXPECT_EQ(e->m_sourceHandler, nullptr);
    EXPECT_EQ(sipLiveEventCount(), m_live + 1);
    deleteEvent(e);
    deleteEvent(nullptr);
}

TEST_F(EventTest, HandlerPassingToParentIsDrainedAfterWaitingEvents)
{
    cRecorder parent("parent"), child("child"), other("other");
    // The child first raises an event for another handler, then passes its
    // own event up: the parent sees it after the event already waiting.
    child.m_action = [&](cSipEvent& e) {
        if (e.m_eventId == cSipEvent::eRequest)
        {
            generateEvent(&other, cSipEvent::eTimerExpired, nullptr);
            queueEvent(&parent, &e);
        }
    };
    cRecorder source("src");
    generateAndProcessEvent(&child, cSipEvent::eRequest, nullptr, &source);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"child:10", "other:30", "parent:10"}));
    EXPECT_EQ(child.m_lastSource, &source);
    EXPECT_EQ(parent.m_lastNumHandlers, 2);
}

TEST_F(EventTest, GeneratedEventsComeInRaisingOrderAndTheDrainFreesThem)
{
    cRecorder a("a"), b("b"), starter("starter");
    std::vector<bool> queuedWhenSeen;
    auto consume = [&](cSipEvent& e) { queuedWhenSeen.push_back(e.m_queued); };
    a.m_action = consume;
    b.m_action = consume;
    long liveInStarter = 0;
    starter.m_action = [&](cSipEvent&) {
        generateEvent(&a, cSipEvent::eTxTimeout, nullptr);
        generateEvent(&b, cSipEvent::eDialogTimeout, nullptr);
        generateEvent(&a, cSipEvent::eSubscriptionExpired, nullptr);
        liveInStarter = sipLiveEventCount();
    };
    generateAndProcessEvent(&starter, cSipEvent::eUceNotify, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"starter:200", "a:50", "b:51", "a:60"}));
    EXPECT_EQ(queuedWhenSeen, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(liveInStarter, m_live + 4);  // the starter's own event and the three waiting
    // The handlers kept none of them: the drain deleted each after delivery
    // (TearDown checks that none is left).
}

// What the first handler does with its event, for an event handed in by
// generateAndProcessEvent (its creator keeps it) and for one raised with
// generateEvent (the drain has it): in every case the event is deleted exactly
// once, after the last handler that has it is done, and not while a handler
// still holds it.
enum class eTreat
{
    Consume,                // nothing: delivery ends it
    PassUp,                 // queued for the parent, which then has it
    PassUpThenNestedDrain,  // queued for the parent, then a nested drain delivers it there
    PassUpThenDropped,      // queued for the parent, then taken off the list by its owner
    TakeOver,               // kept in a list of the handler's own
};

TEST_F(EventTest, EachEventIsDeletedOnceWhateverItsHandlerDoes)
{
    struct sCase
    {
        const char* name;
        eTreat treat;
        std::vector<std::string> seen;  // after "h:<id>"
    };
    const sCase cases[] = {
        {"consume", eTreat::Consume, {}},
        {"pass up", eTreat::PassUp, {"parent:50"}},
        {"nested drain", eTreat::PassUpThenNestedDrain, {"n:31", "parent:50", "h-after:50"}},
        {"dropped", eTreat::PassUpThenDropped, {"h-after:50"}},
        {"take over", eTreat::TakeOver, {}},
    };
    for (const sCase& c : cases)
        for (const bool generated : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (generated ? ", generated" : ", handed in"));
            g_seen.clear();
            cRecorder h("h"), parent("parent"), n("n"), starter("starter");
            cLinkedList<cSipEvent> kept("kept");
            h.m_action = [&](cSipEvent& e) {
                switch (c.treat)
                {
                case eTreat::Consume: break;
                case eTreat::PassUp: queueEvent(&parent, &e); break;
                case eTreat::PassUpThenNestedDrain:
                    queueEvent(&parent, &e);
                    generateAndProcessEvent(&n, cSipEvent::eRemoteCtrlNotifyTimeout, nullptr);
                    g_seen.push_back("h-after:" + std::to_string(e.m_eventId));  // still alive
                    break;
                case eTreat::PassUpThenDropped:
                    queueEvent(&parent, &e);
                    ownList().remove(&e);
                    e.m_queued = false;
                    disposeEvent(&e);  // held by this delivery: not deleted yet
                    g_seen.push_back("h-after:" + std::to_string(e.m_eventId));
                    break;
                case eTreat::TakeOver:
                    kept.addBack(&e);
                    e.m_queued = true;
                    break;
                }
            };
            starter.m_action = [&](cSipEvent&) { generateEvent(&h, cSipEvent::eTxTimeout, nullptr); };
            if (generated)
                generateAndProcessEvent(&starter, cSipEvent::eUceNotify, nullptr);
            else
                generateAndProcessEvent(&h, cSipEvent::eTxTimeout, nullptr);

            std::vector<std::string> want;
            if (generated)
                want.push_back("starter:200");
            want.push_back("h:50");
            want.insert(want.end(), c.seen.begin(), c.seen.end());
            EXPECT_EQ(g_seen, want);
            EXPECT_EQ(ownList().count(), 0);
            if (c.treat == eTreat::TakeOver)
            {
                ASSERT_EQ(kept.count(), 1);
                EXPECT_EQ(sipLiveEventCount(), m_live + 1);
                cSipEvent* e = kept.removeFront();
                EXPECT_EQ(e->m_holds, 0);
                e->m_queued = false;
                deleteEvent(e);  // the taker deletes what it took
            }
            EXPECT_EQ(sipLiveEventCount(), m_live);
        }
}

TEST_F(EventTest, DisposeLeavesQueuedAndHeldEventsToTheirOwner)
{
    cSipEvent* e = createEvent(nullptr, cSipEvent::eRequest, nullptr);
    holdEvent(e);
    holdEvent(e);
    disposeEvent(e);
    releaseEvent(e);
    EXPECT_EQ(sipLiveEventCount(), m_live + 1);  // one hold left
    ASSERT_TRUE(addEventToQueue(e));
    releaseEvent(e);
    EXPECT_EQ(sipLiveEventCount(), m_live + 1);  // waits in the list
    EXPECT_EQ(ownList().removeFront(), e);
    e->m_queued = false;
    EXPECT_EQ(e->m_holds, 0);
    releaseEvent(e);  // no hold to let go: disposed of
    EXPECT_EQ(sipLiveEventCount(), m_live);
    disposeEvent(nullptr);
    holdEvent(nullptr);
    releaseEvent(nullptr);
}

TEST_F(EventTest, EventBuiltInPlaceIsDeliveredButNeverDeleted)
{
    cRecorder h("h"), parent("parent"), n("n");
    cSipEvent local;
    local.m_eventId = cSipEvent::eTxTimeout;
    local.m_handlers[0] = &h;
    local.m_numHandlers = 1;
    h.m_action = [&](cSipEvent& e) {
        if (e.m_numHandlers == 1)
        {
            queueEvent(&parent, &e);
            generateAndProcessEvent(&n, cSipEvent::eRemoteCtrlNotifyTimeout, nullptr);
        }
    };
    h.process_event(local);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"h:50", "n:31", "parent:50"}));
    EXPECT_FALSE(local.m_queued);
    disposeEvent(&local);  // not made by createEvent: left alone
    EXPECT_EQ(local.m_eventId, cSipEvent::eTxTimeout);
}

TEST_F(EventTest, SeventhHandlerIsNotPushed)
{
    cRecorder h[7] = {cRecorder("0"), cRecorder("1"), cRecorder("2"), cRecorder("3"),
                      cRecorder("4"), cRecorder("5"), cRecorder("6")};
    cSipEvent* e = createEvent(&h[0], cSipEvent::eRequest, nullptr);
    for (int i = 1; i < 7; ++i)
    {
        EXPECT_EQ(queueEvent(&h[i], e), 0);
        EXPECT_TRUE(e->m_queued);
        EXPECT_EQ(ownList().count(), 1);
        // Taken out again, as a drain would before the next handler queues it.
        EXPECT_EQ(ownList().removeFront(), e);
        e->m_queued = false;
    }
    EXPECT_EQ(e->m_numHandlers, 6);
    EXPECT_EQ(e->topHandler(), &h[5]);
    deleteEvent(e);
}

TEST_F(EventTest, HandlerlessEventStopsDrainUntilNextProcess)
{
    cRecorder a("a"), b("b");
    // Once on the list the handler-less event is the drain's: it is dropped
    // when the drain reaches it.
    cSipEvent* broken = createEvent(nullptr, cSipEvent::eRequest, nullptr);
    a.m_action = [&](cSipEvent&) {
        addEventToQueue(broken);
        generateEvent(&b, cSipEvent::eTxTimeout, nullptr);
    };
    generateAndProcessEvent(&a, 201, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a:201"}));
    EXPECT_EQ(ownList().count(), 1);  // b's event waits
    EXPECT_EQ(sipLiveEventCount(), m_live + 1);

    cRecorder c("c");
    generateAndProcessEvent(&c, 203, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a:201", "c:203", "b:50"}));
}

TEST_F(EventTest, EventNames)
{
    struct sCase
    {
        int id;
        const char* name;
    };
    const sCase cases[] = {{0, "Unk"}, {10, "Request"}, {17, "6XXResponse"}, {30, "TimerExpired"},
                           {199, "UceEventMin"}, {222, "UceSetupAck"}, {306, "18XRetransmissionTimerExpired"},
                           {420, "eSipqNwCpuResponse"}, {19, "Unknown"}, {999, "Unknown"}, {-1, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(cSipEvent::eventName(c.id), c.name) << c.id;
}

TEST_F(EventTest, SingleThreadedProcessUsesListZero)
{
    sipCmnControl.setMultiThreaded(false);
    EXPECT_EQ(sipListThreadIndex(), 0u);
    cRecorder a("a"), b("b");
    a.m_action = [&](cSipEvent& e) {
        if (e.m_numHandlers == 1)
            queueEvent(&b, &e);
    };
    generateAndProcessEvent(&a, cSipEvent::eRequest, nullptr);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a:10", "b:10"}));
    EXPECT_EQ(cSipEventLists::s_event_lists[0].count(), 0);
    sipCmnControl.setMultiThreaded(true);
}

TEST_F(EventTest, ThreadWithoutListDeliversOnlyTheGivenEvent)
{
    // Threads are started one after another until one has an index past the
    // lists. One whose index has a list stays alive to the end: a thread that
    // ended may leave its id to a later thread, which then gets its index
    // (what earlier tests of the process registered counts too).
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    int started = 0;
    int decided = 0;
    bool worked = false;
    unsigned long index = 0;
    std::vector<std::string> seen;
    std::vector<std::thread> threads;
    const auto work = [&] {
        cRecorder a("a"), b("b");
        a.m_action = [&](cSipEvent& e) {
            queueEvent(&b, &e);
            generateEvent(&b, cSipEvent::eTxTimeout, nullptr);  // nowhere to wait: deleted at once
        };
        generateAndProcessEvent(&a, cSipEvent::eRequest, nullptr);
        seen = g_seen;
    };
    while (!worked && started < SIP_MAX_THREADS)
    {
        ++started;
        threads.emplace_back([&] {
            const unsigned long mine = sip_pthread_self();
            const bool listless = mine >= static_cast<unsigned long>(SIP_EVENT_LISTS);
            if (listless)
            {
                index = mine;
                work();
            }
            std::unique_lock<std::mutex> l(m);
            worked = worked || listless;
            ++decided;
            cv.notify_all();
            if (!listless)
                cv.wait(l, [&] { return release; });
        });
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return decided == started; });
    }
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(worked) << "no thread got an index past the lists";
    EXPECT_GE(index, static_cast<unsigned long>(SIP_EVENT_LISTS));
    // b sees neither event: they cannot wait without a list, so the given one
    // stays with generateAndProcessEvent, which deletes it, and the raised one
    // is deleted by generateEvent (TearDown counts them).
    EXPECT_EQ(seen, (std::vector<std::string>{"a:10"}));
}

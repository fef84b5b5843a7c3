// Events, the pool of 32 call events, the queue and the handles; the empty
// pool never constructs into nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceRelease.h"

namespace {
struct PoolReset
{
    PoolReset() { GlobalPool.initialize(); }
    ~PoolReset() { GlobalPool.initialize(); }
};
}  // namespace

TEST(UceEvent, IdAndOwnerAreSetOncePerUse)
{
    UceEvent e(static_cast<eUceEventID>(13), 0);
    EXPECT_FALSE(e.set_event_id(static_cast<eUceEventID>(5)));
    EXPECT_EQ(e.get_event_id(), 13);
    EXPECT_TRUE(e.set_owner_model_id(3));
    EXPECT_FALSE(e.set_owner_model_id(4));
    e.initialize();
    EXPECT_TRUE(e.set_event_id(static_cast<eUceEventID>(5)));
    EXPECT_EQ(e.get_owner_model_id(), 0);
}

TEST(UceEventPool, ThirtyTwoThenNullAndFifoReuse)
{
    PoolReset reset;
    std::vector<UceCallEvent*> held;
    for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i) {
        UceCallEvent* e = new UceCallEvent();
        ASSERT_NE(e, nullptr) << i;
        held.push_back(e);
    }
    EXPECT_EQ(GlobalPool.getfreecount(), 0);
    EXPECT_EQ(new UceCallEvent(), nullptr);  // the 33rd
    delete held[7];
    EXPECT_EQ(GlobalPool.getfreecount(), 1);
    GlobalPool.reclaimElement(held[7]);  // a second give-back of the slot changes nothing
    EXPECT_EQ(GlobalPool.getfreecount(), 1);
    UceCallEvent* again = new UceCallEvent();
    EXPECT_EQ(again, held[7]);
    GlobalPool.reclaimElement(reinterpret_cast<UceCallEvent*>(&reset));  // not a slot: ignored
    EXPECT_EQ(GlobalPool.getfreecount(), 0);
}

TEST(UceEventHandle, EmptyPoolGivesSpareThatIsNeverRaised)
{
    PoolReset reset;
    std::vector<UceCallEvent*> held;
    for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i) held.push_back(new UceCallEvent());
    const uint64_t before = g_uceEventPoolExhausted;
    UceEventStack<UceEvent> stack;
    {
        UceEventHandle<UceCallEvent> h;
        ASSERT_NE(h.get(), nullptr);
        h->set_event_id(EvUCEAnswer);  // absorbed
        h->get_data()[100] = 1;
        EXPECT_EQ(h.raise_event_on_distr(nullptr), 3);
    }
    EXPECT_GE(g_uceEventPoolExhausted, before + 2);
    EXPECT_EQ(GlobalPool.getfreecount(), 0);
}

TEST(UceEventHandle, UnraisedEventGoesBackToThePool)
{
    PoolReset reset;
    {
        UceEventHandle<UceCallEvent> h;
        EXPECT_EQ(GlobalPool.getfreecount(), UCE_EVENT_POOL_SIZE - 1);
    }
    EXPECT_EQ(GlobalPool.getfreecount(), UCE_EVENT_POOL_SIZE);
}

TEST(UceEventStack, FifoPopAndInitialize)
{
    PoolReset reset;
    UceEventStack<UceEvent> stack;
    UceEvent* out = reinterpret_cast<UceEvent*>(1);
    EXPECT_FALSE(stack.pop(out));
    EXPECT_EQ(out, nullptr);
    UceCallEvent* a = new UceCallEvent(EvUCEAnswer, 1);
    UceCallEvent* b = new UceCallEvent(EvUCEAddrCompl, 2);
    stack.push(a);
    stack.push(b);
    ASSERT_TRUE(stack.pop(out));
    EXPECT_EQ(out, a);
    delete out;
    stack.push(new UceCallEvent());
    stack.push(new UceCallEvent());
    EXPECT_EQ(stack.initialize(), 3);
    EXPECT_EQ(stack.element_count(), 0);
    EXPECT_EQ(GlobalPool.getfreecount(), UCE_EVENT_POOL_SIZE);
}

// Nodes of popped items serve later pushes: the order stays first in first
// out through rounds of pushes and pops of every size, the count follows,
// and what is left is deleted by initialize (the kept nodes by the queue's
// end; the leak check sees any left behind).
TEST(UceEventStack, ReusedNodesKeepTheOrder)
{
    UceEventStack<int> stack;
    std::deque<int> expected;
    int next = 0;
    const std::pair<int, int> rounds[] = {{3, 2}, {4, 1}, {1, 5}, {6, 6}, {0, 0}, {2, 0}, {5, 3}};
    for (const auto& [pushes, pops] : rounds) {
        for (int i = 0; i < pushes; ++i) {
            ASSERT_TRUE(stack.push(new int(next)));
            expected.push_back(next++);
        }
        for (int i = 0; i < pops; ++i) {
            int* out = nullptr;
            ASSERT_TRUE(stack.pop(out));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(*out, expected.front());
            expected.pop_front();
            delete out;
        }
        EXPECT_EQ(stack.element_count(), static_cast<int32_t>(expected.size()));
    }
    EXPECT_EQ(stack.initialize(), static_cast<int32_t>(expected.size()));
    int* out = reinterpret_cast<int*>(1);
    EXPECT_FALSE(stack.pop(out));
    EXPECT_EQ(out, nullptr);
    ASSERT_TRUE(stack.push(new int(99)));
    ASSERT_TRUE(stack.pop(out));
    EXPECT_EQ(*out, 99);
    delete out;
}

TEST(UceCallEvent, PopulateCopiesOnlyReleaseAndInfoResponseBodies)
{
    PoolReset reset;
    cUceRelease rel;
    rel.m_causeValue = 34;
    UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&rel);
    UceCurrentMsglen = sizeof rel;
    UceCallEvent* e = new UceCallEvent(EvUCEReleaseA, 1);
    e->populate_from_ucemsg(&rel, sizeof rel);
    int32_t cause = 0;
    std::memcpy(&cause, e->get_data() + 120 - 72, 4);
    EXPECT_EQ(cause, 34);
    UceCallEvent* setup = new UceCallEvent(EvUCESetupCommon, 1);  // id 1: no body
    setup->populate_from_ucemsg(&rel, sizeof rel);
    std::memcpy(&cause, setup->get_data() + 120 - 72, 4);
    EXPECT_EQ(cause, 0);
    rel.m_messageId = UCE_MSGTYPE_ANSWER;
    UceCallEvent* answer = new UceCallEvent(EvUCEAnswer, 1);
    answer->populate_from_ucemsg(&rel, sizeof rel);
    std::memcpy(&cause, answer->get_data() + 120 - 72, 4);
    EXPECT_EQ(cause, 0);
    delete e;
    delete setup;
    delete answer;
    static cUceBaseMsg empty;
    UceCurrentMsg = &empty;
    UceCurrentMsglen = 0;
}

// The data area need not be aligned for a struct with 8-byte members: the
// struct is copied out and back whole, never read in place (the sanitised
// build reports a misaligned read).
TEST(UceCallEvent, StructInTheDataAreaIsCopiedOutAndBack)
{
    PoolReset reset;
    struct sWide
    {
        uint64_t m_flags;
        int32_t m_type;
    };
    UceCallEvent* e = new UceCallEvent();
    ASSERT_NE(e, nullptr);
    e->set_data(sWide{0x8000000000000001ull, 30});
    sWide out = e->data_as<sWide>();
    EXPECT_EQ(out.m_flags, 0x8000000000000001ull);
    EXPECT_EQ(out.m_type, 30);
    out.m_flags &= ~1ull;
    e->set_data(out);
    EXPECT_EQ(e->data_as<sWide>().m_flags, 0x8000000000000000ull);
    delete e;
}

// Every event the pool hands out has a data area of zeros, however the event
// that last used the slot wrote into it (anywhere through get_data, at an
// offset, a struct, a received RELEASE) and however it ended (deleted, still
// held when the pool was reset for the next message, or deleted before that
// reset, which then finds every slot free).
TEST(UceCallEvent, EveryNewEventStartsWithAZeroDataArea)
{
    PoolReset reset;
    cUceRelease rel;
    rel.m_causeValue = 34;
    rel.m_pduLength = 0;
    std::memset(reinterpret_cast<uint8_t*>(&rel) + sizeof(cUceBaseMsg), 0x5A, 64);
    struct sWriter
    {
        const char* name;
        void (*write)(UceCallEvent&, cUceRelease&);
    };
    const sWriter writers[] = {
        {"the far end through get_data",
         [](UceCallEvent& e, cUceRelease&) { e.get_data()[UCE_EVENT_DATA_SIZE - 1] = 0x77; }},
        {"an offset", [](UceCallEvent& e, cUceRelease&) { e.write_data(5000, "written", 7); }},
        {"a struct", [](UceCallEvent& e, cUceRelease&) { e.set_data(uint64_t{0x0102030405060708ull}); }},
        {"a RELEASE body",
         [](UceCallEvent& e, cUceRelease& r) {
             UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(&r);
             UceCurrentMsglen = sizeof r;
             e.populate_from_ucemsg(&r, sizeof r);
         }},
    };
    const auto allZero = [](const UceCallEvent* e) {
        for (uint32_t i = 0; i < UCE_EVENT_DATA_SIZE; ++i)
            if (e->get_data()[i] != 0) return false;
        return true;
    };
    for (const sWriter& w : writers) {
        for (const int end : {0, 1, 2}) {
            const bool deleted = end != 1;
            SCOPED_TRACE(std::string(w.name) +
                         (end == 0 ? ", deleted" : end == 1 ? ", held at the reset" : ", deleted before the reset"));
            // Every slot is written once, so that whichever slot comes next was used.
            std::vector<UceCallEvent*> used;
            for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i) {
                UceCallEvent* e = new UceCallEvent(EvUCEReleaseA, 1);
                ASSERT_NE(e, nullptr);
                w.write(*e, rel);
                used.push_back(e);
            }
            EXPECT_FALSE(allZero(used.front()));
            if (deleted)
                for (UceCallEvent* e : used) delete e;
            if (end != 0) GlobalPool.initialize();
            EXPECT_EQ(GlobalPool.getfreecount(), UCE_EVENT_POOL_SIZE);
            std::vector<UceCallEvent*> fresh;
            for (int i = 0; i < UCE_EVENT_POOL_SIZE; ++i) {
                UceCallEvent* e = new UceCallEvent();
                ASSERT_NE(e, nullptr);
                EXPECT_TRUE(allZero(e)) << "slot " << i;
                EXPECT_EQ(e->dirty_extent(), 0u);
                fresh.push_back(e);
            }
            for (UceCallEvent* e : fresh) delete e;
        }
    }
    static cUceBaseMsg empty;
    UceCurrentMsg = &empty;
    UceCurrentMsglen = 0;
}

// Writes at an offset stay within the data area and widen what the event
// clears by exactly what they wrote.
TEST(UceCallEvent, WritesAtAnOffsetAreClippedToTheArea)
{
    PoolReset reset;
    UceCallEvent* e = new UceCallEvent();
    ASSERT_NE(e, nullptr);
    const std::vector<uint8_t> bytes(64, 0xAB);
    e->write_data(UCE_EVENT_DATA_SIZE, bytes.data(), 4);  // beyond the area: nothing
    EXPECT_EQ(e->dirty_extent(), 0u);
    e->write_data(100, bytes.data(), 8);
    EXPECT_EQ(e->dirty_extent(), 108u);
    e->write_data(10, bytes.data(), 4);  // below what is already written
    EXPECT_EQ(e->dirty_extent(), 108u);
    e->write_data(UCE_EVENT_DATA_SIZE - 2, bytes.data(), 64);  // the last two bytes only
    EXPECT_EQ(e->dirty_extent(), UCE_EVENT_DATA_SIZE);
    const UceCallEvent& view = *e;
    EXPECT_EQ(view.get_data()[UCE_EVENT_DATA_SIZE - 1], 0xAB);
    EXPECT_EQ(view.get_data()[UCE_EVENT_DATA_SIZE - 3], 0);
    EXPECT_EQ(view.get_data()[107], 0xAB);
    EXPECT_EQ(view.get_data()[108], 0);
    delete e;
}

// Reading a writable event leaves what it clears as it was; the area read is
// the one written.
TEST(UceCallEvent, ReadingAWritableEventKeepsItsExtent)
{
    PoolReset reset;
    UceCallEvent* e = new UceCallEvent();
    ASSERT_NE(e, nullptr);
    const uint32_t word = 0x11223344u;
    e->write_data(480, &word, sizeof word);
    ASSERT_EQ(e->dirty_extent(), 484u);
    uint32_t read = 0;
    std::memcpy(&read, e->read_data() + 480, sizeof read);
    EXPECT_EQ(read, word);
    EXPECT_EQ(e->read_data()[484], 0);
    EXPECT_EQ(e->dirty_extent(), 484u);
    // The writable view still marks the whole area.
    (void)e->get_data();
    EXPECT_EQ(e->dirty_extent(), UCE_EVENT_DATA_SIZE);
    delete e;
}

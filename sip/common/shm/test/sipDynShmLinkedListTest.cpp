// Lists of pool elements: order after adds and removes, the checks that
// refuse a remove on a damaged list, recovery of a list with bad ends, and
// the suspension of repeated reports.
#include "sipDynShm.h"
#include "sipDynShmLinkedList.h"
#include "sipShmTestEnv.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct sNode : cDynShmListObject<sNode>
{
    int32_t value;
};

time_t gFakeNow = 1000000;
time_t fakeNow()
{
    return gFakeNow;
}

class DynShmListTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        static cDynShm<sNode> pool(DYN_SHM_CPU_GROUP, 10);
        m_pool = &pool;
        cDynShmPoolOf<sNode>::set(m_pool);
        for (int i = 0; i < m_pool->capacity(); ++i)
            if (m_pool->freeList().IsInUse(i))
                m_pool->Free(cDynShmPtr{i, DYN_SHM_CPU_GROUP});
        for (int i = 0; i < 6; ++i)
        {
            cDynShmPtr h;
            m_pool->Alloc(h);
            ASSERT_GE(h.m_index, 0);
            dynShmDeref<sNode>(h)->value = i;
            m_h.push_back(cDynShmPtr{h.m_index, 20});
        }
        m_list.init("cSipBaseCallpAppl::m_dialog_list");
        gDynShmListClock = fakeNow;
    }

    sNode* at(int i) { return dynShmDeref<sNode>(m_h[i]); }

    // Reports of the running test: each test has an operator log of its
    // own, so that the log's count of repeated reports, which lasts across
    // the tests of a process, starts afresh.
    int reportsWith(const std::string& needle) const { return static_cast<int>(m_log.count(needle)); }

    std::vector<int> values()
    {
        std::vector<int> out;
        int guard = 0;
        for (sNode* n = m_list.first(); n != nullptr && guard < 20; n = m_list.nextOf(n), ++guard)
            out.push_back(n->value);
        return out;
    }

    cSipTestLog m_log;
    cDynShm<sNode>* m_pool = nullptr;
    std::vector<cDynShmPtr> m_h;
    cDynShmLinkedList<sNode> m_list{};
};

TEST_F(DynShmListTest, AddsAndRemovesKeepOrderAndEnds)
{
    m_list.addBack(m_h[0]);
    m_list.addBack(m_h[1]);
    m_list.addBack(m_h[2]);
    m_list.addFront(m_h[3]);
    EXPECT_EQ(values(), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(m_list.count(), 4);

    struct sStep
    {
        int remove;
        std::vector<int> left;
    };
    for (const sStep& s : {sStep{1, {3, 0, 2}}, sStep{3, {0, 2}}, sStep{2, {0}}, sStep{0, {}}})
    {
        EXPECT_EQ(m_list.remove(at(s.remove)), at(s.remove)) << s.remove;
        EXPECT_EQ(values(), s.left) << s.remove;
        EXPECT_EQ(m_list.count(), static_cast<int>(s.left.size()));
        EXPECT_EQ(at(s.remove)->prev.m_index, -1);
        EXPECT_EQ(at(s.remove)->next.m_index, -1);
    }
    EXPECT_EQ(m_list.m_first.m_index, -1);
    EXPECT_EQ(m_list.m_last.m_index, -1);
    // The name is cut to 31 characters.
    EXPECT_EQ(std::string(m_list.m_name), "cSipBaseCallpAppl::m_dialog_lis");
}

TEST_F(DynShmListTest, RemoveRefusesDamagedNeighbours)
{
    struct sCase
    {
        const char* text;
        void (*damage)(DynShmListTest&);
    };
    const sCase cases[] = {
        {"prev->next does not point to this element", [](DynShmListTest& t) { t.at(0)->next = t.m_h[2]; }},
        {"next->prev does not point back to this element", [](DynShmListTest& t) { t.at(2)->prev = t.m_h[0]; }},
        {"first element in the list is not this element", [](DynShmListTest& t) { t.at(1)->prev = cDynShmPtr{}; }},
        {"last element does not point to this element", [](DynShmListTest& t) { t.at(1)->next = cDynShmPtr{}; }},
    };
    for (const sCase& c : cases)
    {
        m_list.init("damaged");
        for (int i = 0; i < 3; ++i)
            m_list.addBack(m_h[i]);
        c.damage(*this);
        const int before = reportsWith(c.text);
        EXPECT_EQ(m_list.remove(at(1)), nullptr) << c.text;
        EXPECT_EQ(m_list.count(), 3) << c.text;
        EXPECT_EQ(m_list.m_first.m_index, m_h[0].m_index);
        EXPECT_EQ(m_list.m_last.m_index, m_h[2].m_index);
        EXPECT_EQ(reportsWith(c.text), before + 1) << c.text;
    }
    // A null element and an empty list's count are refused; the second
    // resets the ends.
    m_list.m_count = 0;
    EXPECT_EQ(m_list.remove(nullptr), nullptr);
    EXPECT_EQ(m_list.remove(at(0)), nullptr);
    EXPECT_EQ(m_list.m_first.m_index, -1);
    EXPECT_EQ(reportsWith("count is less than or equal to zero"), 1);
}

TEST_F(DynShmListTest, AddRebuildsAListWithBadEnds)
{
    for (int i = 0; i < 3; ++i)
        m_list.addBack(m_h[i]);
    m_list.m_last = cDynShmPtr{};
    m_list.addBack(m_h[4]);
    EXPECT_EQ(values(), std::vector<int>{4});
    EXPECT_EQ(m_list.count(), 1);
    EXPECT_EQ(reportsWith("function addBack: invalid first/last pointer"), 1);

    m_list.m_count = -2;
    m_list.addFront(m_h[5]);
    EXPECT_EQ(values(), std::vector<int>{5});
    EXPECT_EQ(reportsWith("count is less than zero"), 1);

    // An empty handle changes nothing.
    m_list.addBack(cDynShmPtr{});
    EXPECT_EQ(values(), std::vector<int>{5});
}

TEST_F(DynShmListTest, RepeatedReportsAreSuspendedForAnHour)
{
    m_list.init("suspended");
    for (int i = 0; i < 3; ++i)
        m_list.addBack(m_h[i]);
    at(0)->next = m_h[2];
    const std::string text = "Linked list suspended inconsistency";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_list.remove(at(1)), nullptr);
    EXPECT_EQ(reportsWith(text), 5);
    EXPECT_TRUE(m_list.m_reportsOff);

    // Within the hour, 251 operations do not lift it.
    gDynShmListClock = fakeNow;
    gFakeNow += 1800;
    for (int i = 0; i < 251; ++i)
        m_list.remove(at(1));
    EXPECT_TRUE(m_list.m_reportsOff);
    EXPECT_EQ(reportsWith(text), 5);

    // Past the hour, the check after 250 more operations lifts it.
    gFakeNow += 1801;
    for (int i = 0; i < 251 && m_list.m_reportsOff; ++i)
        m_list.remove(at(1));
    EXPECT_FALSE(m_list.m_reportsOff);
    // The operation that lifts it reports again.
    EXPECT_EQ(reportsWith(text), 6);
}

TEST_F(DynShmListTest, AllocHandsOutUnlinkedMembers)
{
    m_list.addBack(m_h[0]);
    m_list.addBack(m_h[1]);
    const int index = m_h[1].m_index;
    m_pool->Free(cDynShmPtr{index, DYN_SHM_CPU_GROUP});
    EXPECT_NE(at(1)->prev.m_index, -1);
    cDynShmPtr again;
    m_pool->Alloc(again);
    ASSERT_EQ(again.m_index, index);
    EXPECT_EQ(at(1)->prev.m_index, -1);
    EXPECT_EQ(at(1)->next.m_index, -1);
}
} // namespace

// Taking the first element: in order while the list is sound; a negative
// count, or a count above 1 whose first element has no successor, is
// reported, the list emptied and nothing handed out.
TEST_F(DynShmListTest, RemoveFrontTakesTheFirstOrEmptiesADamagedList)
{
    for (int i = 0; i < 3; ++i)
        m_list.addBack(m_h[i]);
    EXPECT_EQ(m_list.removeFront(), at(0));
    EXPECT_EQ(values(), (std::vector<int>{1, 2}));

    struct sCase
    {
        const char* text;
        void (*damage)(DynShmListTest&);
    };
    const sCase cases[] = {
        {"count > 1, but no next pointer in first node", [](DynShmListTest& t) { t.at(1)->next = cDynShmPtr{}; }},
        {"count is less than zero", [](DynShmListTest& t) { t.m_list.m_count = -1; }},
    };
    for (const sCase& c : cases)
    {
        m_list.init("damaged");
        for (int i = 1; i < 4; ++i)
            m_list.addBack(m_h[i]);
        c.damage(*this);
        const int before = reportsWith(c.text);
        EXPECT_EQ(m_list.removeFront(), nullptr) << c.text;
        EXPECT_EQ(m_list.count(), 0) << c.text;
        EXPECT_EQ(m_list.m_first.m_index, -1) << c.text;
        EXPECT_EQ(reportsWith(c.text), before + 1) << c.text;
    }
    EXPECT_EQ(m_list.removeFront(), nullptr);
}

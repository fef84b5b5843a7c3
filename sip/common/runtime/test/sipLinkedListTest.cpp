// Intrusive list: order, unlinking, and the report/repair of each damage kind with the corrupt period.
#include "sipLinkedList.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

namespace
{
struct sElem
{
    sElem* m_prev = nullptr;
    sElem* m_next = nullptr;
    int m_value = 0;
};

std::time_t g_now = 1000000;
std::time_t testClock()
{
    return g_now;
}

class LinkedListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gSipListClock = testClock;
        g_now = 1000000;
        m_list.setName("testList");
        for (int i = 0; i < 5; ++i)
            m_e[i].m_value = i;
    }
    std::vector<int> values() const
    {
        std::vector<int> v;
        for (sElem* e = m_list.front(); e != nullptr; e = e->m_next)
            v.push_back(e->m_value);
        return v;
    }
    cSipTestLog m_log;
    cLinkedList<sElem> m_list;
    sElem m_e[5];
};
} // namespace

TEST_F(LinkedListTest, AddRemoveKeepsOrderAndLinks)
{
    for (auto& e : m_e)
        m_list.addBack(&e);
    EXPECT_EQ(m_list.count(), 5);
    EXPECT_TRUE(m_list.remove(&m_e[2]));   // middle
    EXPECT_TRUE(m_list.remove(&m_e[4]));   // last
    EXPECT_TRUE(m_list.remove(&m_e[0]));   // first
    EXPECT_EQ(values(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m_list.back(), &m_e[3]);
    EXPECT_EQ(m_e[2].m_prev, nullptr);
    EXPECT_EQ(m_e[2].m_next, nullptr);
    EXPECT_EQ(m_list.removeFront(), &m_e[1]);
    EXPECT_EQ(m_list.removeFront(), &m_e[3]);
    EXPECT_EQ(m_list.removeFront(), nullptr);
    EXPECT_EQ(m_list.count(), 0);
    EXPECT_EQ(m_list.front(), nullptr);
    EXPECT_EQ(m_list.back(), nullptr);
    EXPECT_EQ(m_log.count("inconsistency"), 0u);  // empty removeFront is silent
}

TEST_F(LinkedListTest, AddFrontPutsElementsBeforeTheFirst)
{
    m_list.addFront(&m_e[1]);  // into an empty list
    m_list.addBack(&m_e[2]);
    m_list.addFront(&m_e[0]);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_e[1].m_prev, &m_e[0]);
    EXPECT_EQ(m_list.back(), &m_e[2]);
    m_list.addFront(nullptr);
    EXPECT_EQ(m_list.count(), 3);
    EXPECT_EQ(m_log.count("inconsistency"), 1u);
}

TEST_F(LinkedListTest, NameIsCutTo31Characters)
{
    m_list.setName("0123456789012345678901234567890123456789");
    EXPECT_EQ(std::strlen(m_list.name()), 31u);
    EXPECT_EQ(m_list.m_name[31], 0);
    EXPECT_EQ(m_list.m_name[32], 0);
    // A shorter name leaves nothing of the longer one; none empties it.
    m_list.setName("short");
    EXPECT_STREQ(m_list.name(), "short");
    for (std::size_t i = 5; i < sizeof m_list.m_name; ++i)
        EXPECT_EQ(m_list.m_name[i], 0) << i;
    m_list.setName(nullptr);
    EXPECT_STREQ(m_list.name(), "");
}

TEST_F(LinkedListTest, AddBackOnNegativeCountReportsAndRebuilds)
{
    m_list.m_count = -3;
    m_list.addBack(&m_e[0]);
    EXPECT_EQ(m_list.count(), 1);
    EXPECT_EQ(m_list.front(), &m_e[0]);
    EXPECT_EQ(m_list.back(), &m_e[0]);
    auto l = m_log.lines("testList");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("sipLinkedList.h:432"), std::string::npos);
    EXPECT_NE(l[0].find("evt=0x272710"), std::string::npos);
    EXPECT_NE(l[0].find("at line 432, function addBack: count is less than zero - current list count: -3"),
              std::string::npos);
}

TEST_F(LinkedListTest, AddBackNullAndBrokenEndsReport)
{
    m_list.addBack(nullptr);
    EXPECT_EQ(m_log.count("line 425, function addBack: element pointer is null"), 1u);
    m_list.addBack(&m_e[0]);
    m_list.addBack(&m_e[1]);
    m_list.m_last = nullptr;  // damage: a positive count with a null end
    m_list.addBack(&m_e[2]);
    EXPECT_EQ(m_log.count("line 436, function addBack: invalid first/last pointer"), 1u);
    EXPECT_EQ(values(), (std::vector<int>{2}));
}

TEST_F(LinkedListTest, RemoveFrontWithMissingNextEmptiesList)
{
    m_list.addBack(&m_e[0]);
    m_list.addBack(&m_e[1]);
    m_e[0].m_next = nullptr;
    EXPECT_EQ(m_list.removeFront(), nullptr);
    EXPECT_EQ(m_list.count(), 0);
    EXPECT_EQ(m_list.front(), nullptr);
    EXPECT_EQ(m_log.count("line 167, function removeFront: count > 1, but no next pointer in first node"), 1u);

    m_list.m_count = -1;
    EXPECT_EQ(m_list.removeFront(), nullptr);
    EXPECT_EQ(m_log.count("line 154, function removeFront"), 1u);
    EXPECT_EQ(m_list.count(), 0);
}

TEST_F(LinkedListTest, RemoveOfElementOfAnotherListFailsAndChangesNothing)
{
    cLinkedList<sElem> other("other");
    m_list.addBack(&m_e[0]);
    m_list.addBack(&m_e[1]);
    other.addBack(&m_e[2]);
    other.addBack(&m_e[3]);
    EXPECT_FALSE(m_list.remove(&m_e[2]));  // no previous, not our first
    EXPECT_FALSE(m_list.remove(&m_e[3]));  // previous's next is itself, but not our last
    EXPECT_EQ(values(), (std::vector<int>{0, 1}));
    EXPECT_EQ(other.count(), 2);
    EXPECT_EQ(m_log.count("line 276, function remove: first element in the list is not this element"), 1u);
    EXPECT_EQ(m_log.count("line 313, function remove: last element does not point to this element"), 1u);
}

TEST_F(LinkedListTest, RemoveChecksTable)
{
    struct sCase
    {
        const char* what;
        void (*damage)(cLinkedList<sElem>&, sElem*);
        const char* text;
    };
    const sCase cases[] = {
        {"prev->next", [](cLinkedList<sElem>&, sElem* e) { e[0].m_next = &e[2]; },
         "line 256, function remove: prev->next does not point to this element"},
        {"next->prev", [](cLinkedList<sElem>&, sElem* e) { e[2].m_prev = &e[0]; },
         "line 293, function remove: next->prev does not point back to this element"},
        {"negative", [](cLinkedList<sElem>& l, sElem*) { l.m_count = -2; },
         "line 238, function remove: count is less than of equal to zero"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        cLinkedList<sElem> list(c.what);
        sElem e[3];
        for (auto& x : e)
            list.addBack(&x);
        c.damage(list, e);
        EXPECT_FALSE(list.remove(&e[1]));
        EXPECT_EQ(m_log.count(c.text), 1u);
    }
    // Count one, the element's own links look right but it is not the only one.
    m_list.addBack(&m_e[0]);
    m_e[0].m_prev = &m_e[1];
    m_e[1].m_next = &m_e[0];
    m_list.m_first = &m_e[3];
    EXPECT_FALSE(m_list.remove(&m_e[0]));
    EXPECT_EQ(m_log.count("line 324, function remove: element to be removed does not match the only element"),
              1u);
    EXPECT_EQ(m_list.count(), 1);
}

// The operations counter checks the clock only once it has passed 250: a
// list silenced long ago stays silent for 251 operations and heals at the
// 252nd.
TEST_F(LinkedListTest, SilencedListChecksTheClockAfter251Operations)
{
    m_list.addBack(&m_e[0]);
    m_list.addBack(&m_e[1]);
    m_list.addBack(&m_e[2]);
    m_e[0].m_next = &m_e[2];
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(m_list.remove(&m_e[1]));
    ASSERT_TRUE(m_list.m_corrupt);
    g_now += 3601;
    for (int i = 0; i < 251; ++i)
        m_list.remove(&m_e[1]);
    EXPECT_TRUE(m_list.m_corrupt);
    m_list.remove(&m_e[1]);
    EXPECT_FALSE(m_list.m_corrupt);
}

TEST_F(LinkedListTest, CountedReportsGoSilentForAnHour)
{
    m_list.addBack(&m_e[0]);
    m_list.addBack(&m_e[1]);
    m_list.addBack(&m_e[2]);
    m_e[0].m_next = &m_e[2];  // damage seen by every remove of m_e[1]
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(m_list.remove(&m_e[1]));
    EXPECT_EQ(m_log.count("function remove: prev->next"), 5u);
    EXPECT_TRUE(m_list.m_corrupt);
    EXPECT_EQ(m_list.m_corruptTime, g_now);

    // Still silent at the next checks while the hour has not passed.
    g_now += 3600;
    for (int i = 0; i < 600; ++i)
        m_list.remove(&m_e[1]);
    EXPECT_EQ(m_log.count("function remove: prev->next"), 5u);
    EXPECT_TRUE(m_list.m_corrupt);

    // More than an hour later, one of the checks every 252 operations heals it.
    g_now += 1;
    int ops = 0;
    while (m_list.m_corrupt && ops < 1000)
    {
        m_list.remove(&m_e[1]);
        ++ops;
    }
    EXPECT_LE(ops, 252);
    EXPECT_FALSE(m_list.m_corrupt);
    // The operation that heals the list reports again, and so does the next.
    EXPECT_EQ(m_log.count("function remove: prev->next"), 6u);
    EXPECT_FALSE(m_list.remove(&m_e[1]));
    EXPECT_EQ(m_log.count("function remove: prev->next"), 7u);
}

namespace
{
int g_freed = 0;
struct sOwned
{
    sOwned* m_prev = nullptr;
    sOwned* m_next = nullptr;
    ~sOwned() { ++g_freed; }
};
} // namespace

// deleteList frees what the links hold from the first element to the last,
// also when the count is wrong, leaves the list empty, and is one operation
// of a silenced list's count.
TEST_F(LinkedListTest, DeleteListFreesEveryLinkedElementAsOneOperation)
{
    struct sCase
    {
        const char* name;
        int elements;
        int32_t count;  // the count the list claims
    };
    const sCase cases[] = {
        {"empty", 0, 0},
        {"one", 1, 1},
        {"three", 3, 3},
        {"count behind the links", 3, 1},
        {"count ahead of the links", 2, 5},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cLinkedList<sOwned> list("owned");
        for (int i = 0; i < c.elements; ++i)
            list.addBack(new sOwned);
        list.m_count = c.count;
        list.m_corrupt = true;
        list.m_checkCount = 7;
        g_freed = 0;
        list.deleteList();
        EXPECT_EQ(g_freed, c.elements);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.front(), nullptr);
        EXPECT_EQ(list.back(), nullptr);
        EXPECT_EQ(list.m_checkCount, 8);
    }
}

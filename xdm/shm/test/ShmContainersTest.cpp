// The arena containers: the balanced map against a reference map, its shape
// for ascending keys, no change on duplicates, absent keys and a full arena;
// the list's checked removal; the string's text blocks.
#include "CmnList.h"
#include "CmnMap.h"
#include "CmnString.h"
#include "ShmStorMgr.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace
{
// A storage manager of the tests' own.
using tMgr = XDMI::ShmStorMgr<100>;
using tMap = CMN::Map<tMgr, int, int>;

class ShmContainersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string dir = vyttest::makeTempDirForProcess("provshare_cmn");
        tMgr::mmapArena.detach();
        tMgr::mmapArena.setPath((dir + "/arena").c_str());
        ASSERT_TRUE(tMgr::mmapArena.create(true, true, 256 * 1024));
        tMgr::baseAddr = static_cast<char*>(tMgr::mmapArena.getBaseAddr());
        const std::uint32_t off = CMN::allocate<tMap, tMgr>();
        m_map = new (tMgr::baseAddr + off) tMap();
    }
    void TearDown() override { tMgr::mmapArena.detach(); }

    std::vector<int> keys() const
    {
        std::vector<int> out;
        for (const auto* n = m_map->first(); n != nullptr; n = m_map->next(n))
            out.push_back(n->m_key);
        return out;
    }

    tMap* m_map = nullptr;
};

TEST_F(ShmContainersTest, MapFollowsAReferenceMapUnderRandomInsertsAndErases)
{
    std::map<int, std::uint32_t> reference;
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> key(-300, 300);
    for (int step = 0; step < 4000; ++step)
    {
        const int k = key(rng);
        if (rng() % 3 != 0)
        {
            const bool fresh = reference.emplace(k, static_cast<std::uint32_t>(step + 1)).second;
            EXPECT_EQ(m_map->insert(k, static_cast<std::uint32_t>(step + 1)) != 0, fresh) << k;
        }
        else
        {
            EXPECT_EQ(m_map->erase(k), static_cast<int>(reference.erase(k))) << k;
        }
        if (step % 97 == 0)
        {
            ASSERT_EQ(m_map->check(), static_cast<long>(reference.size())) << "balance or links broken at " << step;
        }
    }
    ASSERT_EQ(m_map->check(), static_cast<long>(reference.size()));
    std::vector<int> expected;
    for (const auto& [k, v] : reference)
    {
        expected.push_back(k);
        const auto* n = m_map->find(k);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_value, v);
    }
    EXPECT_EQ(keys(), expected);
    // after() is the walk of a caller that keeps only the last key.
    if (!expected.empty())
    {
        EXPECT_EQ(m_map->after(expected.front())->m_key, expected.size() > 1 ? expected[1] : 0);
    }
    EXPECT_EQ(m_map->after(expected.back()), nullptr);
}

TEST_F(ShmContainersTest, AscendingKeysOneToSevenGiveAPerfectTree)
{
    for (int k = 1; k <= 7; ++k)
        ASSERT_NE(m_map->insert(k, static_cast<std::uint32_t>(k)), 0u);
    const auto* root = m_map->node(m_map->rootOffset());
    EXPECT_EQ(root->m_key, 4);
    EXPECT_EQ(root->m_state, 'b');
    for (const auto* n = m_map->first(); n != nullptr; n = m_map->next(n))
        EXPECT_EQ(n->m_balance, 'n') << n->m_key;
    EXPECT_EQ(m_map->check(), 7);
}

TEST_F(ShmContainersTest, DuplicateInsertAndAbsentEraseChangeNothing)
{
    for (int k : {5, 3, 8})
        m_map->insert(k, static_cast<std::uint32_t>(k * 10));
    const std::uint64_t inUse = tMgr::mmapArena.bytesInUse();
    EXPECT_EQ(m_map->insert(3, 999), 0u);
    EXPECT_EQ(m_map->find(3)->m_value, 30u);
    EXPECT_EQ(m_map->erase(4), 0);
    EXPECT_EQ(tMgr::mmapArena.bytesInUse(), inUse);
    // Erasing the root of three nodes: the successor's entry moves into it.
    const std::uint32_t rootOff = m_map->rootOffset();
    EXPECT_EQ(m_map->erase(5), 1);
    EXPECT_EQ(m_map->rootOffset(), rootOff);
    EXPECT_EQ(m_map->node(rootOff)->m_key, 8);
    EXPECT_EQ(m_map->node(rootOff)->m_value, 80u);
    EXPECT_EQ(keys(), (std::vector<int>{3, 8}));
    EXPECT_EQ(m_map->erase(3), 1);
    EXPECT_EQ(m_map->erase(8), 1);
    EXPECT_TRUE(m_map->empty());
}

TEST_F(ShmContainersTest, FullArenaThrowsAndLeavesTheMapIntact)
{
    int inserted = 0;
    try
    {
        for (int k = 0;; ++k)
        {
            m_map->insert(k, 1);
            inserted = k + 1;
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    ASSERT_GT(inserted, 100);
    EXPECT_EQ(m_map->check(), inserted);
    EXPECT_EQ(m_map->find(inserted), nullptr);
    // Room again after an erase.
    EXPECT_EQ(m_map->erase(0), 1);
    EXPECT_NE(m_map->insert(inserted, 1), 0u);
}

TEST_F(ShmContainersTest, DamagedLinksAreReportedNeverFollowed)
{
    for (int k = 1; k <= 7; ++k)
        m_map->insert(k, 1);
    auto* root = m_map->node(m_map->rootOffset());
    const std::uint32_t left = root->m_left;
    root->m_left = 0xfffffff0u;  // outside the arena
    EXPECT_THROW(m_map->find(1), std::runtime_error);
    EXPECT_EQ(m_map->check(), -1);
    root->m_left = m_map->rootOffset();  // a cycle
    EXPECT_THROW(m_map->find(1), std::runtime_error);
    EXPECT_EQ(m_map->check(), -1);
    root->m_left = left;
    EXPECT_EQ(m_map->check(), 7);
}

// The error text a map change raises on a damaged tree.
template <class F>
std::string damageText(F change)
{
    try
    {
        change();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}

TEST_F(ShmContainersTest, RotationsOnDamagedLinksRefuseWithTheirTexts)
{
    // A node whose parent does not link to it: the rotation at it refuses.
    for (int k : {10, 5, 15, 20})
        m_map->insert(k, 1);
    m_map->find(15)->m_parent = CMN::offsetOf<tMgr>(m_map->find(5));
    EXPECT_EQ(damageText([&] { m_map->insert(25, 1); }),
              "cmnMap/Tree::rotateLeft(nodeX), nodeX must be its parent's child");
}

TEST_F(ShmContainersTest, MirroredRotationOnDamagedLinksRefusesWithItsText)
{
    for (int k : {10, 15, 5, 1})
        m_map->insert(k, 1);
    m_map->find(5)->m_parent = CMN::offsetOf<tMgr>(m_map->find(15));
    EXPECT_EQ(damageText([&] { m_map->insert(0, 1); }),
              "cmnMap/Tree::rotateLeft(nodeY), nodeY must be its parent's child");
}

TEST_F(ShmContainersTest, DamagedBalanceBytesMeetTheRotationsMissingChildText)
{
    // The root claims a higher left side it does not have: the insert's
    // double rotation finds no inner child and refuses instead of crashing.
    m_map->insert(10, 1);
    m_map->node(m_map->rootOffset())->m_balance = 'l';
    EXPECT_EQ(damageText([&] { m_map->insert(5, 1); }),
              "cmnMap/Tree::rotateLeft(nodeX), nodeX & nodeX->right must not be nil");

    // An erase that finds the heavy side empty refuses the same way.
    ASSERT_EQ(m_map->erase(5), 1);
    ASSERT_NE(m_map->insert(15, 1), 0u);
    m_map->node(m_map->rootOffset())->m_balance = 'l';
    EXPECT_EQ(damageText([&] { m_map->erase(15); }),
              "cmnMap/Tree::rotateLeft(nodeY), nodeY & nodeY->left must not be nil");
}

TEST_F(ShmContainersTest, InsertMeetingANodeCutOffFromTheRootEndsWithZero)
{
    for (int k : {10, 5, 15})
        m_map->insert(k, 1);
    auto* n5 = m_map->find(5);
    n5->m_parent = 0;  // not the root, yet without a parent
    m_map->node(m_map->rootOffset())->m_state = 'x';
    EXPECT_EQ(m_map->insert(3, 1), 0u);
    // The retrace stopped at node 5: the root was not marked again.
    EXPECT_EQ(m_map->node(m_map->rootOffset())->m_state, 'x');
    EXPECT_EQ(n5->m_balance, 'l');
}

TEST_F(ShmContainersTest, ListRemovalChecksItsLinks)
{
    using tList = CMN::List<tMgr, std::uint32_t>;
    auto* list = new (tMgr::baseAddr + CMN::allocate<tList, tMgr>()) tList();
    const std::uint32_t a = list->pushFront(1);
    const std::uint32_t b = list->pushFront(2);
    const std::uint32_t c = list->pushFront(3);  // c b a
    try
    {
        list->removeAt(c, a);
        FAIL() << "a is not behind c";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "invalid_argument: from List::removeAt, cmnList");
    }
    EXPECT_THROW(list->removeAt(0, b), std::runtime_error);
    std::vector<std::uint32_t> seen;
    list->walk([&](std::uint32_t, const tList::Node& n) {
        seen.push_back(n.m_elem);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{3, 2, 1}));
    list->removeAt(c, b);
    list->removeAt(0, c);
    EXPECT_EQ(list->head(), a);
    list->node(a)->m_next = a;  // a list that does not end
    EXPECT_THROW(list->walk([](std::uint32_t, const tList::Node&) { return true; }), std::runtime_error);
}

TEST_F(ShmContainersTest, StringKeepsOneBlockAndReadsEmptyWithoutText)
{
    using tString = CMN::String<tMgr>;
    auto* s = new (tMgr::baseAddr + CMN::allocate<tString, tMgr>()) tString();
    EXPECT_STREQ(s->c_str(), "");
    const std::uint64_t before = tMgr::mmapArena.bytesInUse();
    s->set_c_str("first text");
    EXPECT_STREQ(s->c_str(), "first text");
    s->set_c_str("second");
    EXPECT_STREQ(s->c_str(), "second");
    s->set_c_str(nullptr);
    EXPECT_STREQ(s->c_str(), "");
    EXPECT_EQ(tMgr::mmapArena.bytesInUse(), before);
}

// A string that goes frees its text and leaves no reference behind in the
// arena: a reader holding a stale position finds no text, not a freed block.
TEST_F(ShmContainersTest, ADestroyedStringFreesItsTextAndClearsItsReference)
{
    using tString = CMN::String<tMgr>;
    struct sHolder
    {
        std::uint32_t m_id = 0;
        tString m_name;
    };
    const std::uint32_t off = CMN::allocate<sHolder, tMgr>();
    auto* holder = CMN::resolve<sHolder, tMgr>(off);
    const std::uint64_t before = tMgr::mmapArena.bytesInUse();
    holder->m_name.set_c_str("a text in the arena");
    ASSERT_NE(holder->m_name.offset(), 0u);
    holder->~sHolder();
    std::uint32_t reference = 1;
    std::memcpy(&reference, tMgr::baseAddr + off + offsetof(sHolder, m_name), sizeof(reference));
    EXPECT_EQ(reference, 0u);
    EXPECT_EQ(tMgr::mmapArena.bytesInUse(), before);
    CMN::release<tMgr>(off);
}

// Strings own their texts: a copy has a block of its own, a move hands the
// block over, and a string, or the list node holding one, frees its text
// when it goes.
TEST_F(ShmContainersTest, StringsAndListsFreeTheTextsTheyOwn)
{
    using tString = CMN::String<tMgr>;
    const std::uint64_t before = tMgr::mmapArena.bytesInUse();
    {
        tString a;
        a.set_c_str("owned text");
        tString b(a);
        EXPECT_NE(b.offset(), a.offset());
        a.set_c_str("changed");
        EXPECT_STREQ(b.c_str(), "owned text");
        tString c;
        c = b;
        EXPECT_NE(c.offset(), b.offset());
        EXPECT_STREQ(c.c_str(), "owned text");
        const tString& same = c;
        c = same;
        EXPECT_STREQ(c.c_str(), "owned text");
        const std::uint32_t held = b.offset();
        tString d(std::move(b));
        EXPECT_EQ(d.offset(), held);
        EXPECT_EQ(b.offset(), 0u);
        c = std::move(d);
        EXPECT_EQ(c.offset(), held);
    }
    EXPECT_EQ(tMgr::mmapArena.bytesInUse(), before) << "every text freed with its string";

    struct sElem
    {
        std::uint32_t m_id = 0;
        tString m_name;
    };
    using tList = CMN::List<tMgr, sElem>;
    const std::uint32_t listOff = CMN::allocate<tList, tMgr>();
    auto* list = CMN::resolve<tList, tMgr>(listOff);
    const std::uint64_t empty = tMgr::mmapArena.bytesInUse();
    for (const char* name : {"first", "second", "third"})
    {
        sElem e;
        e.m_name.set_c_str(name);
        list->pushFront(e);
    }
    std::vector<std::string> names;
    list->walk([&](std::uint32_t, const tList::Node& n) {
        names.emplace_back(n.m_elem.m_name.c_str());
        return true;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"third", "second", "first"}));
    while (!list->empty())
        list->removeAt(0, list->head());
    EXPECT_EQ(tMgr::mmapArena.bytesInUse(), empty) << "nodes and their texts freed";
    CMN::destroy<tList, tMgr>(listOff);
}
} // namespace

// Typed object pools over real segments: geometry, index and address
// look-ups, double frees, the shared status records, several processes
// sharing one pool (attaching what another made, handing out distinct
// elements at once), objects kept across a restart, and a pool whose layout
// changed starting afresh.
#include "sipDynShm.h"
#include "sipDynShmDynStr.h"
#include "sipShmTestEnv.h"

#include "OpRtt.h"
#include "sipCmnTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/shm.h>

namespace
{
struct sRec
{
    int32_t value;
    char text[28];
};
struct sBig
{
    char bytes[64];
};

// Each test starts on an empty key range: the pools an earlier test (or an
// earlier run of the same test) made in the process's range outlive it.
using DynShmTest = cSipShmFreshRangeTest;

TEST_F(DynShmTest, GeometryRoundsUpToTenBlocks)
{
    struct sCase
    {
        t_dynShmEnum type;
        int count;
        int capacity;
        int perBlock;
    };
    for (const sCase& c : {sCase{DYN_SHM_SUBSCRIPTION, 95, 100, 10}, sCase{DYN_SHM_CC_SCAN, 1000, 1000, 100},
                           sCase{DYN_SHM_END_POINT_HOST, 1, 10, 1}})
    {
        cDynShm<sRec> pool(c.type, c.count);
        EXPECT_EQ(pool.capacity(), c.capacity) << c.count;
        EXPECT_EQ(pool.elemPerBlk(), c.perBlock) << c.count;
        EXPECT_EQ(dynShmStatus[c.type].m_maxBlocks, 10);
        EXPECT_EQ(dynShmStatus[c.type].m_elementsInBlock, c.perBlock);
        // The last index resolves once its block exists; one past it never does.
        EXPECT_EQ(pool.GetElement(c.capacity - 1).m_block, 9);
        EXPECT_EQ(pool.GetElement(c.capacity).m_block, -1);
        EXPECT_EQ(pool.GetClassPtr(c.capacity), nullptr);
    }
}

TEST_F(DynShmTest, EmptyPoolRefusesEveryAlloc)
{
    cDynShm<sRec> pool(DYN_SHM_TOGGLE_APP, 0);
    EXPECT_EQ(pool.capacity(), 0);
    cDynShmPtr h;
    pool.Alloc(h);
    EXPECT_EQ(h.m_index, -1);
    EXPECT_EQ(h.m_type, DYN_SHM_TOGGLE_APP);
    EXPECT_EQ(pool.GetClassPtr(0), nullptr);
    EXPECT_EQ(pool.Free(cDynShmPtr{0, DYN_SHM_TOGGLE_APP}), -1);
}

TEST_F(DynShmTest, IndexAndAddressLookups)
{
    cDynShm<sRec> pool(DYN_SHM_KEYSET, 20);
    cDynShmPtr h;
    pool.Alloc(h);
    ASSERT_EQ(h.m_index, 0);
    EXPECT_EQ(h.m_type, DYN_SHM_KEYSET);
    sRec* first = pool.GetClassPtr(0);
    ASSERT_NE(first, nullptr);
    // A free element of an attached block resolves; of a block never made not.
    EXPECT_EQ(pool.GetClassPtr(1), first + 1);
    EXPECT_EQ(pool.GetClassPtr(19), nullptr);
    EXPECT_EQ(pool.GetClassIndex(first + 1), 1);
    EXPECT_EQ(pool.GetClassIndex(nullptr), -1);
    // Inside an element but not at its start, or outside every block.
    EXPECT_EQ(pool.GetClassIndex(reinterpret_cast<sRec*>(reinterpret_cast<char*>(first) + 4)), -1);
    sRec local{};
    EXPECT_EQ(pool.GetClassIndex(&local), -1);
    const cListElement e = pool.GetElement(first);
    EXPECT_EQ(e.m_block, 0);
    EXPECT_EQ(e.m_offset, 0);
    EXPECT_EQ(e.m_next, DYN_SHM_IN_USE);

    EXPECT_TRUE(pool.freeList().IsInUse(0));
    EXPECT_FALSE(pool.freeList().IsInUse(1));
    EXPECT_FALSE(pool.freeList().IsInUse(20));
    EXPECT_FALSE(pool.freeList().IsInUse(-1));

    cDynShmPtr found;
    pool.FindClassPtr(found, 0);
    EXPECT_EQ(found.m_index, 0);
    pool.FindClassPtr(found, 1);   // free
    EXPECT_EQ(found.m_index, -1);
    pool.FindClassPtr(found, 20);  // out of range
    EXPECT_EQ(found.m_index, -1);
    EXPECT_EQ(found.m_type, DYN_SHM_KEYSET);
}

TEST_F(DynShmTest, DoubleFreeIsRefusedAndCountsStay)
{
    cDynShm<sRec> pool(DYN_SHM_LCONF, 10);
    cDynShmPtr a, b;
    pool.Alloc(a);
    pool.Alloc(b);
    ASSERT_GE(b.m_index, 0);
    const int inUse = dynShmStatus[DYN_SHM_LCONF].m_elementsInUse;
    EXPECT_EQ(pool.Free(a), 0);
    EXPECT_EQ(dynShmStatus[DYN_SHM_LCONF].m_elementsInUse, inUse - 1);
    EXPECT_EQ(pool.Free(a), -1);
    EXPECT_EQ(dynShmStatus[DYN_SHM_LCONF].m_elementsInUse, inUse - 1);
    EXPECT_EQ(pool.Free(cDynShmPtr{}), -1);
    EXPECT_EQ(pool.Free(cDynShmPtr{10, DYN_SHM_LCONF}), -1);
    EXPECT_EQ(pool.Free(b), 0);
}

// Taking a given index: a free one is handed out; one in use is refused and
// leaves the caller's handle as it was; one outside the pool empties it.
TEST_F(DynShmTest, AllocAtAGivenIndex)
{
    cDynShm<sRec> pool(DYN_SHM_LCONF, 10);
    cDynShmPtr h;
    pool.AllocAt(h, 7);
    EXPECT_EQ(h.m_index, 7);
    EXPECT_EQ(h.m_type, DYN_SHM_LCONF);
    const int inUse = dynShmStatus[DYN_SHM_LCONF].m_elementsInUse;

    cDynShmPtr again{3, DYN_SHM_DIALOG_BASE};
    pool.AllocAt(again, 7);
    EXPECT_EQ(again.m_index, 3);
    EXPECT_EQ(again.m_type, DYN_SHM_DIALOG_BASE);
    EXPECT_EQ(dynShmStatus[DYN_SHM_LCONF].m_elementsInUse, inUse);

    cDynShmPtr outside{3, DYN_SHM_DIALOG_BASE};
    pool.AllocAt(outside, 10);
    EXPECT_EQ(outside.m_index, -1);
    EXPECT_EQ(outside.m_type, DYN_SHM_LCONF);
}

// One process makes blocks 0-3; another attaches exactly those at start,
// sees the objects, and makes a further block that the first attaches when
// it reaches an element in use there. The status record is the same for both.
TEST_F(DynShmTest, SecondProcessAttachesExistingBlocks)
{
    cDynShm<sRec> pool(DYN_SHM_SUBSCRIBE_NOTIFY_APPL, 100);
    for (int i = 0; i < 31; ++i)
    {
        cDynShmPtr h;
        pool.Alloc(h);
        ASSERT_EQ(h.m_index, i);
        pool.GetClassPtr(i)->value = 1000 + i;
    }
    ASSERT_EQ(pool.numBlocks(), 4);
    EXPECT_EQ(dynShmStatus[DYN_SHM_SUBSCRIBE_NOTIFY_APPL].m_elementsInUse, 31);

    int madeIndex = -1;
    auto* shared = static_cast<int*>(::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE,
                                            MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_EQ(inChild([shared] {
                  cDynShm<sRec> other(DYN_SHM_SUBSCRIBE_NOTIFY_APPL, 100);
                  if (other.numBlocks() != 4 || other.GetClassPtr(30)->value != 1030)
                      return false;
                  if (dynShmStatus[DYN_SHM_SUBSCRIBE_NOTIFY_APPL].m_elementsInUse != 31)
                      return false;
                  // Block 5 does not exist yet: a free element there stays unresolved.
                  if (other.GetClassPtr(55) != nullptr)
                      return false;
                  cDynShmPtr h;
                  do
                      other.Alloc(h);
                  while (h.m_index >= 0 && h.m_index < 50);
                  if (h.m_index < 50)
                      return false;
                  other.GetClassPtr(h.m_index)->value = 77;
                  *shared = h.m_index;
                  return other.Free(cDynShmPtr{5, DYN_SHM_SUBSCRIBE_NOTIFY_APPL}) == 0;
              }),
              0);
    madeIndex = *shared;
    ::munmap(shared, sizeof(int));
    ASSERT_GE(madeIndex, 50);
    EXPECT_EQ(pool.numBlocks(), 4);
    sRec* made = pool.GetClassPtr(madeIndex);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->value, 77);
    EXPECT_EQ(pool.numBlocks(), 5);
    cDynShmPtr gone;
    pool.FindClassPtr(gone, 5);
    EXPECT_EQ(gone.m_index, -1);
    // 31 + (indexes 31 .. madeIndex) - 1 freed.
    EXPECT_EQ(dynShmStatus[DYN_SHM_SUBSCRIBE_NOTIFY_APPL].m_elementsInUse, 31 + (madeIndex - 31 + 1) - 1);
}

// A string pool names in the string-block table exactly the string blocks
// it found or made: a pool built after the type's segments went (a node
// started afresh in the same process) names none until its first element is
// handed out, instead of the gone segments of the pool before it.
TEST_F(DynShmTest, AStringPoolNamesOnlyTheStringBlocksItHas)
{
    constexpr t_dynShmEnum type = DYN_SHM_DIALOG_BASE;
    {
        cDynShmDynStr<sRec> before(30, 16, type);
        for (int i = 0; i < 30; ++i)
        {
            cDynShmPtr h;
            before.Alloc(h);
            ASSERT_EQ(h.m_index, i);
        }
        for (int b = 0; b < 10; ++b)
            ASSERT_NE(gStrPoolBaseAddrArray[b][type], nullptr) << b;
    }
    sipShmTestClearRange();
    cDynShmDynStr<sRec> pool(30, 16, type);
    EXPECT_EQ(pool.numBlocks(), 0);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(gStrPoolBaseAddrArray[b][type], nullptr) << b;
    cDynShmPtr h;
    pool.Alloc(h);
    ASSERT_EQ(h.m_index, 0);
    EXPECT_NE(gStrPoolBaseAddrArray[0][type], nullptr);
    for (int b = 1; b < 10; ++b)
        EXPECT_EQ(gStrPoolBaseAddrArray[b][type], nullptr) << b;
}

// Two processes allocating at once never get the same element.
TEST_F(DynShmTest, ConcurrentProcessesGetDistinctElements)
{
    constexpr int kEach = 40;
    auto* got = static_cast<int*>(::mmap(nullptr, 2 * kEach * sizeof(int), PROT_READ | PROT_WRITE,
                                         MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    pid_t pids[2];
    for (int c = 0; c < 2; ++c)
    {
        pids[c] = ::fork();
        if (pids[c] == 0)
        {
            cDynShm<sRec> pool(DYN_SHM_SESSION_TIMER, 100);
            for (int i = 0; i < kEach; ++i)
            {
                cDynShmPtr h;
                pool.Alloc(h);
                got[c * kEach + i] = h.m_index;
            }
            ::_exit(0);
        }
    }
    for (pid_t pid : pids)
        ASSERT_EQ(waitChild(pid), 0);
    std::set<int> seen(got, got + 2 * kEach);
    EXPECT_EQ(seen.size(), 2u * kEach);
    EXPECT_GE(*seen.begin(), 0);
    cDynShm<sRec> pool(DYN_SHM_SESSION_TIMER, 100);
    EXPECT_EQ(dynShmStatus[DYN_SHM_SESSION_TIMER].m_elementsInUse, 2 * kEach);
    ::munmap(got, 2 * kEach * sizeof(int));
}

// Objects outlive the process that made them; a program that lays the type
// out differently (element size or pool size) starts the type afresh.
TEST_F(DynShmTest, RestartKeepsObjectsButNotAnOldLayout)
{
    ASSERT_EQ(inChild([] {
                  cDynShm<sRec> pool(DYN_SHM_DIALOG_PROXY, 20);
                  cDynShmPtr h;
                  pool.Alloc(h);
                  if (h.m_index != 0)
                      return false;
                  std::strcpy(pool.GetClassPtr(0)->text, "kept");
                  return true;
              }),
              0);
    ASSERT_EQ(inChild([] {
                  cDynShm<sRec> pool(DYN_SHM_DIALOG_PROXY, 20);
                  cDynShmPtr h;
                  pool.FindClassPtr(h, 0);
                  return pool.layoutKept() && pool.numBlocks() == 1 && h.m_index == 0 &&
                         std::strcmp(pool.GetClassPtr(0)->text, "kept") == 0 &&
                         dynShmStatus[DYN_SHM_DIALOG_PROXY].m_elementsInUse == 1;
              }),
              0);
    ASSERT_EQ(inChild([] {
                  cDynShm<sBig> pool(DYN_SHM_DIALOG_PROXY, 20);
                  cDynShmPtr h;
                  pool.FindClassPtr(h, 0);
                  return !pool.layoutKept() && pool.numBlocks() == 0 && h.m_index == -1 &&
                         dynShmStatus[DYN_SHM_DIALOG_PROXY].m_elementsInUse == 0;
              }),
              0);
    // The new layout is kept from now on; a changed count starts afresh too.
    cDynShm<sBig> same(DYN_SHM_DIALOG_PROXY, 20);
    EXPECT_TRUE(same.layoutKept());
    cDynShmPtr h;
    same.Alloc(h);
    EXPECT_EQ(h.m_index, 0);
    ASSERT_EQ(inChild([] {
                  cDynShm<sBig> pool(DYN_SHM_DIALOG_PROXY, 30);
                  return !pool.layoutKept() && dynShmStatus[DYN_SHM_DIALOG_PROXY].m_elementsInUse == 0;
              }),
              0);
}

// A reader that outlives a node (a display left running) reads the status
// segment its key names now: the node stopped and started again, its
// figures are the new node's, not those of the segment read before.
TEST_F(DynShmTest, AReaderFollowsTheStatusSegmentOfTheNodeStartedAgain)
{
    // A node's status segment made with the pool's figure (made here: a
    // child of this process would write its figures into the segment this
    // process's own pools attached before).
    const auto nodeWithElementsInUse = [](int count) {
        void* p = getDynShm(DYN_SHM_SPECIAL_21, 0, sizeof(sDynShmStatusBlock), true);
        if (p == nullptr)
            return false;
        static_cast<sDynShmStatusBlock*>(p)->m_status[DYN_SHM_DIALOG_PROXY].m_elementsInUse = count;
        return ::shmdt(p) == 0;
    };
    sipShmTestClearRange();
    ASSERT_TRUE(nodeWithElementsInUse(2));
    const sDynShmStatus* first = dynShmStatusForReader();
    EXPECT_EQ(first[DYN_SHM_DIALOG_PROXY].m_elementsInUse, 2);
    // The node stops (its segments go) and starts again.
    sipShmTestClearRange();
    ASSERT_TRUE(nodeWithElementsInUse(5));
    EXPECT_EQ(dynShmStatusForReader()[DYN_SHM_DIALOG_PROXY].m_elementsInUse, 5);
    // The answer before stays readable until the segment changes again.
    EXPECT_EQ(first[DYN_SHM_DIALOG_PROXY].m_elementsInUse, 2);
    EXPECT_EQ(dynShmStatusForReader()[DYN_SHM_DIALOG_PROXY].m_elementsInUse, 5);
    sipShmTestClearRange();
}
} // namespace

// Elements with their own texts: the string block beside each element block,
// texts seen by a second process, the overflow returned on Free and the
// history rings of the status record.
namespace
{
struct sTexts
{
    int32_t value;
    cStrPool m_strPool;
    cDynStr name;
};

// On an empty key range, with an overflow pool of the test's own: what an
// earlier test left in the range (texts in overflow blocks among them)
// would change the counts.
class DynShmStrTest : public cSipShmFreshRangeTest
{
protected:
    void SetUp() override
    {
        cSipShmFreshRangeTest::SetUp();
        m_before = OvflStrPool;
        m_ovfl = std::make_unique<cDynShm<cOvflStrPool>>(DYN_SHM_OVERFLOW, 20);
        OvflStrPool = m_ovfl.get();
    }
    void TearDown() override { OvflStrPool = m_before; }

private:
    cDynShm<cOvflStrPool>* m_before = nullptr;
    std::unique_ptr<cDynShm<cOvflStrPool>> m_ovfl;
};

TEST_F(DynShmStrTest, TextsLiveInTheStringBlocks)
{
    cDynShmDynStr<sTexts> pool(20, 64, DYN_SHM_DIALOG_BASE);
    EXPECT_EQ(pool.strPoolElemSize(), 64);
    EXPECT_EQ(dynShmStatus[DYN_SHM_DIALOG_BASE].m_strPoolElemSize, 64);
    EXPECT_EQ(dynShmStatus[DYN_SHM_DIALOG_BASE].m_ovflBlockSize, OVFL_STR_BLOCK_SIZE);
    cDynShmPtr h;
    pool.Alloc(h);
    ASSERT_GE(h.m_index, 0);
    sTexts* t = pool.GetClassPtr(h.m_index);
    t->name.SetWithNull(t->m_strPool, "sip:alice@example.com");
    EXPECT_EQ(t->m_strPool.GetNumOverflowAllocated(), 0);
    const int index = h.m_index;
    ASSERT_EQ(inChild([index] {
                  cDynShmDynStr<sTexts> other(20, 64, DYN_SHM_DIALOG_BASE);
                  sTexts* seen = other.GetClassPtr(index);
                  return seen != nullptr &&
                         std::strcmp(seen->name.Get(seen->m_strPool), "sip:alice@example.com") == 0;
              }),
              0);
    // A text longer than the slice goes to an overflow block, which Free
    // gives back; the rings record what the element held.
    const std::string longText(200, 'x');
    const int ovflInUse = dynShmStatus[DYN_SHM_OVERFLOW].m_elementsInUse;
    t->name.SetWithNull(t->m_strPool, longText.c_str());
    EXPECT_EQ(dynShmStatus[DYN_SHM_OVERFLOW].m_elementsInUse, ovflInUse + 1);
    const int slot = dynShmStatus[DYN_SHM_DIALOG_BASE].m_ovflHistoryNext;
    EXPECT_EQ(pool.Free(h), 0);
    EXPECT_EQ(dynShmStatus[DYN_SHM_OVERFLOW].m_elementsInUse, ovflInUse);
    EXPECT_GT(dynShmStatus[DYN_SHM_DIALOG_BASE].m_ovflHistory[slot], 0);
    EXPECT_EQ(dynShmStatus[DYN_SHM_DIALOG_BASE].m_ovflHistoryNext, slot + 1);
}
} // namespace

// Segments of another build start afresh; objects with virtual functions
// get this process's vtables back by the restore step, their data kept.
namespace
{
struct sOther
{
    int32_t value;
    char text[28];
};

class cShape
{
public:
    explicit cShape(int32_t sides) : m_sides(sides) {}
    explicit cShape(sDynShmRestore) {}
    virtual ~cShape() = default;
    virtual int32_t sides() const { return m_sides; }

    // No default member initialiser: the restore constructor would run it.
    int32_t m_sides;
};

std::string poolTraceText()
{
    std::ifstream in(OpRttTraceFilePath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pool's detail lines name the template that wrote them: "sipDynShm" for
// a plain pool, "sipDynShmDynStr" for one whose elements own strings. Only
// a plain pool writes the element count line at its construction, and only
// a plain pool reports a block it attaches when it reaches an element that
// another process put there.
TEST_F(DynShmTest, PoolTracesNameTheirTemplate)
{
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    struct sCase
    {
        bool strings;
        const char* source;
        std::vector<std::string> lines;
        std::vector<std::string> notLines;
    };
    const sCase cases[] = {
        {false, "[sipDynShm_",
         {"cDynShm<T>::cDynShm numElem 30 key 11 m_maxElem 30", "Attatched to 0 blocks.", "New block added #0: num blocks=1",
          "New block added #8: num blocks=2"},
         {"[sipDynShmDynStr_"}},
        {true, "[sipDynShmDynStr_",
         {"cDynShmDynStr<T>::cDynShmDynStr Attatched to 0 blocks.", "New block added: num blocks=1"},
         {"cDynShm<T>::cDynShm numElem", "[sipDynShm_", "num blocks=2"}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.source);
        const t_dynShmEnum type = c.strings ? DYN_SHM_DIALOG_BASE : DYN_SHM_KEYSET;
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_POOL_DETAIL);
        const std::size_t from = poolTraceText().size();
        std::unique_ptr<cDynShm<sRec>> pool = c.strings
                                                  ? std::make_unique<cDynShmDynStr<sRec>>(30, 16, type)
                                                  : std::make_unique<cDynShm<sRec>>(type, 30);
        cDynShmPtr h;
        pool->Alloc(h);
        ASSERT_EQ(h.m_index, 0);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        // Another process takes the element at index 25 (block 8): this
        // process attaches that block when it reaches the element.
        ASSERT_EQ(inChild([&] {
                      std::unique_ptr<cDynShm<sRec>> other =
                          c.strings ? std::make_unique<cDynShmDynStr<sRec>>(30, 16, type)
                                    : std::make_unique<cDynShm<sRec>>(type, 30);
                      cDynShmPtr at;
                      other->AllocAt(at, 25);
                      return at.m_index == 25;
                  }),
                  0);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_POOL_DETAIL);
        EXPECT_NE(pool->GetClassPtr(25), nullptr);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
        const std::string lines = poolTraceText().substr(from);
        for (const std::string& want : c.lines)
        {
            const std::size_t at = lines.find(want);
            EXPECT_NE(at, std::string::npos) << "no '" << want << "' in\n" << lines;
            const std::size_t lineStart = at == std::string::npos ? 0 : lines.rfind('\n', at);
            EXPECT_NE(lines.find(c.source, lineStart == std::string::npos ? 0 : lineStart), std::string::npos);
        }
        for (const std::string& unwanted : c.notLines)
            EXPECT_EQ(lines.find(unwanted), std::string::npos) << "unexpected '" << unwanted << "' in\n" << lines;
    }
}

// Freeing an index beyond the pool takes the free list's lock and is
// refused by the free list itself (its own line): the pool resolves no
// element for it, and no count changes.
TEST_F(DynShmTest, FreeBeyondThePoolIsRefusedByTheFreeList)
{
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    cDynShm<sRec> pool(DYN_SHM_LCONF, 10);
    cDynShmPtr a;
    pool.Alloc(a);
    ASSERT_EQ(a.m_index, 0);
    const int inUse = dynShmStatus[DYN_SHM_LCONF].m_elementsInUse;
    OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_SHM_WARN | SIPCMN_TRC_POOL_DETAIL);
    const std::size_t from = poolTraceText().size();
    EXPECT_EQ(pool.Free(cDynShmPtr{10, DYN_SHM_LCONF}), -1);
    OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
    const std::string lines = poolTraceText().substr(from);
    EXPECT_NE(lines.find("index=10, ptr="), std::string::npos) << lines;
    EXPECT_NE(lines.find("lConf: Push: Index (10) > size of table (10) !!!"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("GetElement: Index out of range"), std::string::npos) << lines;
    EXPECT_EQ(dynShmStatus[DYN_SHM_LCONF].m_elementsInUse, inUse);
    EXPECT_EQ(pool.Free(a), 0);
}

// An element in use in a block that another process made, before that
// process made the block's string block: reaching the element makes the
// string block (create or attach), so the element and its texts resolve.
TEST_F(DynShmTest, ReachingAnElementMakesItsMissingStringBlock)
{
    cDynShmDynStr<sRec> pool(30, 16, DYN_SHM_DIALOG_BASE);
    ASSERT_EQ(pool.numBlocks(), 0);
    ASSERT_EQ(pool.freeList().lockFreeList(), 1);
    cListElement taken;
    pool.freeList().Pop(25, taken);
    ASSERT_EQ(pool.freeList().unlockFreeList(), 1);
    ASSERT_EQ(taken.m_block, 8);
    // The other process's element block 8 (segment 9), without strings yet.
    ASSERT_NE(getDynShm(DYN_SHM_DIALOG_BASE, 9, 3 * sizeof(sRec), true), nullptr);
    unsigned long bytes = 0;
    unsigned long mappers = 0;
    ASSERT_FALSE(dynShmSegmentState(DYN_SHM_DIALOG_BASE, 19, bytes, mappers));
    EXPECT_NE(pool.GetClassPtr(25), nullptr);
    ASSERT_TRUE(dynShmSegmentState(DYN_SHM_DIALOG_BASE, 19, bytes, mappers));
    EXPECT_GE(bytes, 3ul * 16ul);
    EXPECT_NE(gStrPoolBaseAddrArray[8][DYN_SHM_DIALOG_BASE], nullptr);
}

// A block that cannot be made is reported once, by what failed: the element
// block ("Get new block failed", a plain pool naming its Alloc(int)), or,
// for a pool whose elements own strings, the string block beside it ("Get
// new string pool block failed" alone). The handle stays empty and nothing
// is counted. The segment is made impossible by a smaller one at its key
// that this process keeps mapped.
TEST_F(DynShmTest, ABlockThatCannotBeMadeIsReportedByWhatFailed)
{
    if (OpRttInternalTraceTrid < 0)
    {
        ASSERT_EQ(OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON"), 0);
    }
    struct sCase
    {
        const char* name;
        bool strings;
        int blockedSegment;
        const char* line;
        const char* notLine;
    };
    const sCase cases[] = {
        {"plain pool, element block", false, 1, "keyset: Alloc(int): Get new block failed", "string pool block"},
        {"string pool, element block", true, 1, "dialogBase: Alloc: Get new block failed", "string pool block"},
        {"string pool, string block", true, 11, "dialogBase: Alloc: Get new string pool block failed",
         "Get new block failed"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sipShmTestClearRange();
        const t_dynShmEnum type = c.strings ? DYN_SHM_DIALOG_BASE : DYN_SHM_KEYSET;
        const int key = sipGetShmKey(dynShmKeyIndex(type, c.blockedSegment));
        const int id = ::shmget(key, 8, IPC_CREAT | IPC_EXCL | 0660);
        ASSERT_GE(id, 0) << std::strerror(errno);
        void* held = ::shmat(id, nullptr, 0);
        ASSERT_NE(held, reinterpret_cast<void*>(-1));
        {
            std::unique_ptr<cDynShm<sRec>> pool = c.strings
                                                      ? std::make_unique<cDynShmDynStr<sRec>>(30, 16, type)
                                                      : std::make_unique<cDynShm<sRec>>(type, 30);
            const int inUse = dynShmStatus[type].m_elementsInUse;
            OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_SHM_WARN | SIPCMN_TRC_POOL_DETAIL);
            const std::size_t from = poolTraceText().size();
            cDynShmPtr h;
            pool->Alloc(h);
            OpRttSetFacilityMask(OpRttInternalTraceTrid, 0);
            EXPECT_EQ(h.m_index, -1);
            EXPECT_EQ(dynShmStatus[type].m_elementsInUse, inUse);
            const std::string lines = poolTraceText().substr(from);
            EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
            EXPECT_EQ(lines.find(c.notLine), std::string::npos) << lines;
            EXPECT_EQ(lines.find("New block added"), std::string::npos) << lines;
            // Tried again, the element block is mapped by nobody in the end:
            // a block that is not kept is not left mapped either.
            pool->Alloc(h);
            EXPECT_EQ(h.m_index, -1);
            if (c.blockedSegment == 11)
            {
                struct shmid_ds info{};
                const int element = ::shmget(sipGetShmKey(dynShmKeyIndex(type, 1)), 0, 0);
                ASSERT_GE(element, 0);
                ASSERT_EQ(::shmctl(element, IPC_STAT, &info), 0);
                EXPECT_EQ(info.shm_nattch, 0u);
            }
        }
        ::shmdt(held);
        ::shmctl(id, IPC_RMID, nullptr);
    }
}

// Without the status segment a pool cannot keep its counts: the process
// ends with exit code 1, the pool having said why in a line of its own
// template. The segment is made impossible by a smaller one at its key that
// the process keeps mapped. Run in a process of its own (one that has never
// attached the status segment).
TEST(DynShmDeathTest, APoolWithoutTheStatusSegmentEndsTheProcess)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct sCase
    {
        bool strings;
        const char* line;
    };
    const sCase cases[] = {
        {false, "\\[sipDynShm_[0-9]+\\] InitShmStatus: failed to attach to shared memory: Device or resource busy"},
        {true, "\\[sipDynShmDynStr_[0-9]+\\] InitShmStatus: failed to attach to shared memory: Device or resource "
               "busy"},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.strings ? "string pool" : "plain pool");
        EXPECT_EXIT(
            {
                sipShmTestClearRange();
                // The ending process leaves its key range empty.
                std::atexit([] { sipShmTestRemoveRange(); });
                if (OpRttInternalTraceTrid < 0)
                    OpRttRegFacility(&OpRttInternalTraceTrid, "SIP_COMMON");
                OpRttSetCallTraceObserver([](int, const char* text) { std::fprintf(stderr, "%s\n", text); });
                OpRttSetFacilityMask(OpRttInternalTraceTrid, SIPCMN_TRC_SHM_WARN);
                const int id = ::shmget(sipGetShmKey(dynShmKeyIndex(DYN_SHM_SPECIAL_21, 0)), 8,
                                        IPC_CREAT | IPC_EXCL | 0660);
                if (id < 0 || ::shmat(id, nullptr, 0) == reinterpret_cast<void*>(-1))
                    std::_Exit(2);
                if (c.strings)
                    cDynShmDynStr<sRec> pool(30, 16, DYN_SHM_DIALOG_BASE);
                else
                    cDynShm<sRec> pool(DYN_SHM_CC_SCAN, 30);
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(1), c.line);
    }
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

TEST_F(DynShmTest, AnotherBuildsSegmentsStartAfresh)
{
    ASSERT_EQ(inChild([] {
                  cDynShm<sOther> pool(DYN_SHM_NNI_APPL, 10);
                  cDynShmPtr h;
                  pool.Alloc(h);
                  return h.m_index == 0;
              }),
              0);
    // The same build keeps them; one with another stamp (same sizes) does not.
    ASSERT_EQ(inChild([] {
                  cDynShm<sOther> pool(DYN_SHM_NNI_APPL, 10);
                  return pool.layoutKept() && pool.freeList().IsInUse(0);
              }),
              0);
    ASSERT_EQ(inChild([] {
                  gDynShmBuildStamp ^= 0x5a5a5a5au;
                  cDynShm<sOther> pool(DYN_SHM_NNI_APPL, 10);
                  return !pool.layoutKept() && !pool.freeList().IsInUse(0) &&
                         dynShmStatus[DYN_SHM_NNI_APPL].m_elementsInUse == 0;
              }),
              0);
}

TEST_F(DynShmTest, RestoreRewritesVtablesAndKeepsData)
{
    ASSERT_EQ(inChild([] {
                  cDynShm<cShape> pool(DYN_SHM_QSIG_APPL, 10);
                  for (int32_t sides = 3; sides <= 5; ++sides)
                  {
                      cDynShmPtr h;
                      pool.Alloc(h);
                      new (pool.GetClassPtr(h.m_index)) cShape(sides);
                  }
                  cDynShmPtr h;
                  pool.FindClassPtr(h, 1);
                  return pool.Free(h) == 0;
              }),
              0);
    // A restarted owner whose code lies elsewhere: the old vtable pointers
    // are foreign until restored; the freed element is left alone.
    ASSERT_EQ(inChild([] {
                  cDynShm<cShape> pool(DYN_SHM_QSIG_APPL, 10);
                  const uintptr_t foreign = 0xdead0000u;
                  for (int index : {0, 1, 2})
                      std::memcpy(static_cast<void*>(pool.GetClassPtr(index)), &foreign, sizeof(foreign));
                  if (pool.restoreInUse() != 2)
                      return false;
                  uintptr_t freed = 0;
                  std::memcpy(&freed, static_cast<void*>(pool.GetClassPtr(1)), sizeof(freed));
                  return pool.GetClassPtr(0)->sides() == 3 && pool.GetClassPtr(2)->sides() == 5 && freed == foreign;
              }),
              0);
    // A type without the step restores nothing.
    cDynShm<sOther> plain(DYN_SHM_LINE_APP, 10);
    cDynShmPtr h;
    plain.Alloc(h);
    EXPECT_EQ(plain.restoreInUse(), 0);
}
} // namespace

// Free lists in shared memory: geometry, pop and push with their refusals,
// exhaustion and damage reports, the rebuild, and one list used by two
// processes at once. Each test starts on an empty key range (a list's
// segment outlives the test within the process) and uses a pool type of
// its own.
#include "sipDynShmFreeList.h"
#include "sipSem.h"
#include "sipShmKey.h"
#include "sipShmTestEnv.h"
#include "sipTestLog.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
int indexOf(const sFreeListInfo& info, const cListElement& e) { return e.m_block * info.m_blockSize + e.m_offset; }

// Walks the chain from the head: the indexes in order, or an empty vector
// with ok false when a link is broken (previous mismatch, in-use element,
// out of range, or a loop).
std::vector<int> chain(cFreeList& list, bool& ok)
{
    const sFreeListInfo info = list.GetFreeListInfo();
    std::vector<int> out;
    ok = true;
    int prev = -1;
    for (int i = info.m_head; i != -1; i = info.m_elements[i].m_next)
    {
        if (i < 0 || i >= info.m_size || info.m_elements[i].m_prev != prev ||
            static_cast<int>(out.size()) > info.m_size)
        {
            ok = false;
            return {};
        }
        out.push_back(i);
        prev = i;
    }
    return out;
}

// What an earlier test (or an earlier run of the same test) left in the
// process's key range goes first.
using FreeList = cSipShmFreshRangeTest;

int popIndex(cFreeList& list)
{
    cListElement e;
    list.Pop(e);
    return e.m_block < 0 ? -1 : indexOf(list.GetFreeListInfo(), e);
}
} // namespace

TEST_F(FreeList, GeometryOfSizes)
{
    struct sCase
    {
        t_dynShmEnum type;
        int size;
        int blockSize;
        int numBlocks;
    };
    const sCase cases[] = {{DYN_SHM_SM_CONTEXT0, 25, 3, 8},
                           {DYN_SHM_SM_CONTEXT1, 10, 1, 10},
                           {DYN_SHM_END_POINT_INFO, 1, 1, 1},
                           {DYN_SHM_CALL_APPL, 101, 11, 9}};
    for (const sCase& c : cases)
    {
        cFreeList list(c.type, c.size);
        const sFreeListInfo info = list.GetFreeListInfo();
        EXPECT_EQ(info.m_size, c.size) << c.size;
        EXPECT_EQ(info.m_blockSize, c.blockSize) << c.size;
        EXPECT_EQ(info.m_numBlocks, c.numBlocks) << c.size;
        EXPECT_EQ(info.m_head, 0);
        EXPECT_EQ(info.m_numFree, c.size);
        bool ok = false;
        EXPECT_EQ(chain(list, ok).size(), static_cast<size_t>(c.size));
        EXPECT_TRUE(ok);
    }
    // Element 24 of a list of 25 lies in block 8 at offset 0.
    cFreeList list25(DYN_SHM_SM_CONTEXT0, 25);
    const cListElement& e24 = list25.GetFreeListInfo().m_elements[24];
    EXPECT_EQ(e24.m_block, 8);
    EXPECT_EQ(e24.m_offset, 0);
}

TEST_F(FreeList, LockIsNamedByTheTypeNotTheConstructionOrder)
{
    cFreeList a(DYN_SHM_NNI_APPL, 5);
    cFreeList b(DYN_SHM_CPU_GROUP, 5);
    EXPECT_EQ(a.semaphore()->key(), sipGetShmKey(DYN_SHM_NNI_APPL + 1));
    EXPECT_EQ(b.semaphore()->key(), sipGetShmKey(DYN_SHM_CPU_GROUP + 1));
    EXPECT_EQ(a.lockFreeList(), 1);
    EXPECT_EQ(a.unlockFreeList(), 1);
}

TEST_F(FreeList, PopEverythingThenExhaustion)
{
    cSipTestLog log;
    cFreeList list(DYN_SHM_QSIG_APPL, 12);
    ASSERT_EQ(list.lockFreeList(), 1);
    std::set<int> seen;
    for (int i = 0; i < 12; ++i)
    {
        cListElement e;
        list.Pop(e);
        ASSERT_GE(e.m_block, 0);
        const int idx = indexOf(list.GetFreeListInfo(), e);
        EXPECT_EQ(idx, i);   // handed out from the head in index order
        seen.insert(idx);
        // An element in use is marked -3/-3.
        cListElement probe = e;
        list.GetNextAndPrev(probe);
        EXPECT_EQ(probe.m_next, DYN_SHM_IN_USE);
        EXPECT_EQ(probe.m_prev, DYN_SHM_IN_USE);
    }
    EXPECT_EQ(seen.size(), 12u);
    sFreeListInfo info = list.GetFreeListInfo();
    EXPECT_EQ(info.m_head, -1);
    EXPECT_EQ(info.m_numFree, 0);

    cListElement none;
    list.Pop(none);
    EXPECT_EQ(none.m_block, -1);
    EXPECT_EQ(none.m_offset, -1);
    EXPECT_EQ(log.count("There are no more objects available for qSigAppl"), 1u);
    EXPECT_EQ(log.count("evt=0x270064"), 1u);

    // Pushing onto the empty list makes the element the head; the next push goes in front.
    EXPECT_EQ(list.Push(7), 0);
    EXPECT_EQ(list.Push(3), 0);
    bool ok = false;
    EXPECT_EQ(chain(list, ok), (std::vector<int>{3, 7}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.GetFreeListInfo().m_numFree, 2);
    EXPECT_EQ(list.unlockFreeList(), 1);
}

TEST_F(FreeList, PushRefusals)
{
    cFreeList list(DYN_SHM_LINE_APP, 6);
    // Full list.
    EXPECT_EQ(list.Push(2), -1);
    EXPECT_EQ(popIndex(list), 0);
    EXPECT_EQ(popIndex(list), 1);
    const sFreeListInfo before = list.GetFreeListInfo();

    EXPECT_EQ(list.Push(DYN_SHM_EMPTY), -1);
    EXPECT_EQ(list.Push(6), -1);
    EXPECT_EQ(list.Push(-7), -1);
    EXPECT_EQ(list.Push(4), -1);   // already free
    const sFreeListInfo after = list.GetFreeListInfo();
    EXPECT_EQ(after.m_head, before.m_head);
    EXPECT_EQ(after.m_numFree, before.m_numFree);

    EXPECT_EQ(list.Push(1), 0);
    EXPECT_EQ(list.Push(1), -1);   // pushed twice
    EXPECT_EQ(list.Push(0), 0);
    bool ok = false;
    EXPECT_EQ(chain(list, ok), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(ok);
}

TEST_F(FreeList, PopByIndexUnlinks)
{
    cFreeList list(DYN_SHM_DIALOG_BASE, 5);
    cListElement e;
    list.Pop(2, e);   // middle
    EXPECT_EQ(e.m_block, 2);
    EXPECT_EQ(e.m_offset, 0);
    list.Pop(0, e);   // head
    list.Pop(4, e);   // tail
    bool ok = false;
    EXPECT_EQ(chain(list, ok), (std::vector<int>{1, 3}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(list.GetFreeListInfo().m_numFree, 2);

    // In use or out of range: (-1, -1) and nothing changes.
    list.Pop(2, e);
    EXPECT_EQ(e.m_block, -1);
    list.Pop(5, e);
    EXPECT_EQ(e.m_block, -1);
    list.Pop(-1, e);
    EXPECT_EQ(e.m_offset, -1);
    EXPECT_EQ(list.GetFreeListInfo().m_numFree, 2);
    EXPECT_EQ(popIndex(list), 1);
    EXPECT_EQ(popIndex(list), 3);
    EXPECT_EQ(popIndex(list), -1);
}

TEST_F(FreeList, ResetRebuildsFromUseMarks)
{
    cSipTestLog log;
    cFreeList list(DYN_SHM_SUBSCRIPTION, 8);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(popIndex(list), i);
    EXPECT_EQ(list.ResetFreeList(), 0);   // nothing free: nothing changes
    EXPECT_EQ(list.GetFreeListInfo().m_head, -1);

    ASSERT_EQ(list.Push(5), 0);
    ASSERT_EQ(list.Push(2), 0);
    // Damage the chain: the head word points at an element in use.
    sFreeListInfo info = list.GetFreeListInfo();
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(info.m_elements) - 540) = 6;
    cListElement e;
    list.Pop(e);
    EXPECT_EQ(e.m_block, -1);
    EXPECT_EQ(log.count("Trying to remove a subscription that has already been removed"), 1u);

    EXPECT_EQ(list.ResetFreeList(), 1);
    // Both rebuilds are reported, the one that found nothing free too.
    EXPECT_EQ(log.count("Rebuilding the free list for subscription to recover from an error"), 2u);
    EXPECT_EQ(log.count("evt=0x270066"), 2u);
    info = list.GetFreeListInfo();
    EXPECT_EQ(info.m_head, 2);
    EXPECT_EQ(info.m_numFree, 2);
    bool ok = false;
    EXPECT_EQ(chain(list, ok), (std::vector<int>{2, 5}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(popIndex(list), 2);
}

TEST_F(FreeList, HeadOutsideTheTableIsReportedNotFollowed)
{
    cFreeList list(DYN_SHM_CC_SCAN, 4);
    sFreeListInfo info = list.GetFreeListInfo();
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(info.m_elements) - 540) = 1000000;
    cListElement e;
    list.Pop(e);
    EXPECT_EQ(e.m_block, -1);
    EXPECT_EQ(list.ResetFreeList(), 1);
    EXPECT_EQ(list.GetFreeListInfo().m_numFree, 4);
    // A corrupted next link is not written through either.
    info = list.GetFreeListInfo();
    info.m_elements[0].m_next = -77;
    EXPECT_EQ(popIndex(list), 0);
    EXPECT_EQ(popIndex(list), -1);
    EXPECT_EQ(list.ResetFreeList(), 1);
    EXPECT_EQ(list.GetFreeListInfo().m_numFree, 3);
}

TEST_F(FreeList, SecondProcessFindsTheListInitialised)
{
    cFreeList list(DYN_SHM_LCONF, 20);
    ASSERT_EQ(popIndex(list), 0);
    ASSERT_EQ(popIndex(list), 1);
    ASSERT_EQ(popIndex(list), 2);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        cFreeList theirs(DYN_SHM_LCONF, 20);
        const sFreeListInfo info = theirs.GetFreeListInfo();
        if (info.m_head != 3 || info.m_numFree != 17)
            ::_exit(1);
        theirs.lockFreeList();
        const int idx = popIndex(theirs);
        theirs.unlockFreeList();
        ::_exit(idx == 3 ? 0 : 2);
    }
    ASSERT_EQ(waitChild(pid), 0);
    EXPECT_EQ(list.GetFreeListInfo().m_head, 4);
    EXPECT_EQ(list.GetFreeListInfo().m_numFree, 16);
}

// Two processes pop and push the same list as fast as they can. Each records
// the owner of every element it holds in a shared table: an element handed to
// both at once, a lost element or a broken chain fails the test.
TEST_F(FreeList, UsedFromTwoProcessesAtOnce)
{
    constexpr int kSize = 40;
    constexpr int kRounds = 3000;
    cFreeList list(DYN_SHM_SUBSCRIBE_NOTIFY_APPL, kSize);
    auto* owner = static_cast<int32_t*>(getDynShm(DYN_SHM_SUBSCRIBE_NOTIFY_APPL, 1, sizeof(int32_t) * kSize, true));
    ASSERT_NE(owner, nullptr);
    for (int i = 0; i < kSize; ++i)
        owner[i] = 0;

    // Returns the number of faults seen.
    auto work = [&](cFreeList& fl, int me) {
        int faults = 0;
        std::vector<int> held;
        for (int round = 0; round < kRounds; ++round)
        {
            const bool take = held.size() < 3 || (held.size() < 15 && (round * 7 + me) % 3 != 0);
            if (fl.lockFreeList() != 1)
                return faults + 1000;
            if (take)
            {
                const int idx = popIndex(fl);
                if (idx >= 0)
                {
                    if (owner[idx] != 0)
                        ++faults;
                    owner[idx] = me;
                    held.push_back(idx);
                }
            }
            else
            {
                const int idx = held.back();
                held.pop_back();
                if (owner[idx] != me)
                    ++faults;
                owner[idx] = 0;
                if (fl.Push(idx) != 0)
                    ++faults;
            }
            if (fl.unlockFreeList() != 1)
                return faults + 1000;
        }
        fl.lockFreeList();
        for (int idx : held)
        {
            owner[idx] = 0;
            if (fl.Push(idx) != 0)
                ++faults;
        }
        fl.unlockFreeList();
        return faults;
    };

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        // The second process attaches the list as a process of its own would.
        cFreeList theirs(DYN_SHM_SUBSCRIBE_NOTIFY_APPL, kSize);
        const int faults = work(theirs, 2);
        ::_exit(faults > 100 ? 100 : faults);
    }
    const int myFaults = work(list, 1);
    EXPECT_EQ(waitChild(pid), 0);
    EXPECT_EQ(myFaults, 0);

    const sFreeListInfo info = list.GetFreeListInfo();
    EXPECT_EQ(info.m_numFree, kSize);
    bool ok = false;
    const std::vector<int> all = chain(list, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), static_cast<size_t>(kSize));
}

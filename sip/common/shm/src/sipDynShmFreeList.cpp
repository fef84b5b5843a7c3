// cFreeList: element positions of an object pool, chained in shared memory
// and guarded by the list's own semaphore.
#include "sipDynShmFreeList.h"

#include "OpLog.h"
#include "sipCmnTraceAt.h"
#include "sipMutex.h"
#include "sipSem.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

// Tracks which elements of an object pool are free, as a doubly linked list of indexes inside a
// shared segment, so that all processes see the same list. The first writable cFreeList builds the
// chain; Pop takes an element and gives its block and offset, Push puts one back at the head, and
// ResetFreeList rebuilds a damaged chain from the in-use marks. These methods do not lock by
// themselves: callers enclose them in lockFreeList and unlockFreeList. A read-only list maps the
// same data without a semaphore, for looking only.
int freeListID = 0;

namespace
{
const char* const SRC = "sipDynShmFreeList";

constexpr unsigned SHM_TRC_ERROR = 0x10;
constexpr unsigned SHM_TRC_INFO = 0x20;

// Operator-log events of the free lists.
constexpr unsigned EVT_EXHAUSTED = 0x270064;
constexpr unsigned EVT_DOUBLE_POP = 0x270065;
constexpr unsigned EVT_REBUILT = 0x270066;

// The segment as the list sees it; the offsets are part of the layout that
// every process of the node shares.
struct sFreeListSegment
{
    // Index of the first free element, DYN_SHM_EMPTY when none is free, or DYN_SHM_NOT_INIT until
    // the chain has been built.
    int32_t m_head;
    int32_t m_numFree;
    char m_reserved[532];
    // Declared with one entry, but the segment is sized for m_size of them through
    // freeListSegmentSize.
    cListElement m_elements[1];
};
static_assert(offsetof(sFreeListSegment, m_numFree) == 4);
static_assert(offsetof(sFreeListSegment, m_reserved) == 8);
static_assert(offsetof(sFreeListSegment, m_elements) == 540);
} // namespace

cFreeList::cFreeList(t_dynShmEnum type, int size) : cFreeList(type, size, false) {}

cFreeList::cFreeList(t_dynShmEnum type, int size, bool readOnly)
{
    if (!readOnly)
    {
        attachWritable(type, size);
        return;
    }
    assert(type >= 0 && type < DYN_SHM_NUM_FREE_LIST_TYPES);
    // From here on the lock functions return 0 without touching a semaphore, since this path
    // creates none.
    m_readOnly = true;
    m_type = type;
    m_size = size < 1 ? 1 : size;
    // Must be worked out as in attachWritable, or the same index would split into another block
    // and offset here.
    m_blockSize = (m_size + 9) / 10;
    m_numBlocks = m_size / m_blockSize;
    const void* segment = getDynShmReadOnly(type, 0, freeListSegmentSize(m_size));
    if (segment == nullptr)
    {
        // No list yet: a zeroed view in which nothing is in use.
        SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "%s: cFreeList: no list to read", name());
        // Ordinary memory of this process, so a reader can start before any writer has made the
        // list; it does not turn into the real list later.
        segment = ::operator new(freeListSegmentSize(m_size));
        std::memset(const_cast<void*>(segment), 0, freeListSegmentSize(m_size));
    }
    // The view is mapped read-only: nothing is ever written through it.
    auto* seg = static_cast<sFreeListSegment*>(const_cast<void*>(segment));
    m_head = &seg->m_head;
    m_numFree = &seg->m_numFree;
    m_elements = seg->m_elements;
}

// Connects to the shared list and builds it when this is its first user. The constructor does not
// return until the segment is there.
void cFreeList::attachWritable(t_dynShmEnum type, int size)
{
    // Types 21 and 22 are special segments without a free list; block 0 of
    // them is no free-list segment.
    assert(type >= 0 && type < DYN_SHM_NUM_FREE_LIST_TYPES);
    if (size < 1)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: cFreeList: size %d taken as 1", dynShmName(type), size);
        size = 1;
    }
    m_type = type;
    m_size = size;
    // Counts the writable lists built in this process; the lock's index below does not depend on
    // it.
    ++freeListID;
    // A tenth of the size, rounded up, so it is at least 1 and can be divided by: 95 elements give
    // blocks of 10, and element 42 is then block 4, offset 2.
    m_blockSize = (size + 9) / 10;
    m_numBlocks = size / m_blockSize;

    void* segment = getDynShm(type, 0, freeListSegmentSize(size), true);
    // A list cannot work without its segment, so the attempt is repeated every second for as long
    // as it takes, with a message on standard error each time.
    while (segment == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "getDynShm for key count [%d 0] failed.\n", static_cast<int>(type));
        std::fprintf(stderr, "getDynShm for key count [%d 0] failed.\n", static_cast<int>(type));
        ::sleep(1);
        segment = getDynShm(type, 0, freeListSegmentSize(size), true);
    }
    auto* seg = static_cast<sFreeListSegment*>(segment);
    m_head = &seg->m_head;
    m_numFree = &seg->m_numFree;
    m_sem = new cSemaphore{};
    m_elements = seg->m_elements;

    // The lock's index is fixed by the type, not by the order in which a
    // process builds its lists: every process that shares the segment must
    // take the same semaphore, whatever lists it builds before this one.
    const std::string semName = std::string("FL_") + dynShmName(type) + "_0";
    // Type 8, for example, takes index 9 in each process.
    shm_mutex_init(m_sem, semName.c_str(), static_cast<int>(type) + 1);

    // m_head doubles as the mark that the chain is ready, so it is written last: a process that
    // dies halfway leaves DYN_SHM_NOT_INIT, and the next one starts over.
    if (*m_head == DYN_SHM_NOT_INIT)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "cFreeList: Initialising shared memory");
        *m_numFree = size;
        for (int32_t i = 0; i < size; ++i)
        {
            cListElement& e = m_elements[i];
            // With 25 elements the block size is 3, so element 7 becomes block 2, offset 1, with
            // next 8 and previous 6.
            e.m_block = i / m_blockSize;
            e.m_offset = i % m_blockSize;
            e.m_next = i + 1;
            e.m_prev = i - 1;
        }
        // Both ends are closed after the loop, which gave them neighbours outside the table; with
        // one element both lines hit the same entry.
        m_elements[0].m_prev = DYN_SHM_EMPTY;
        m_elements[size - 1].m_next = DYN_SHM_EMPTY;
        *m_head = 0;
    }
    else
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "cFreeList: Shared memory already initialised");
    }
    SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "cFreeList: size=%d, head=%d, numFree=%d, numBlocks=%d, blockSize=%d", m_size,
                    *m_head, *m_numFree, m_numBlocks, m_blockSize);
}

cFreeList::~cFreeList()
{
    // The segment is not released here, so the list stays as it is for the other processes.
    delete m_sem;
}

const char* cFreeList::name() const { return dynShmName(m_type); }

// Puts an element back at the head, so it is the next one Pop hands out. Returns 0, or -1 with the
// list unchanged when the index is bad or the element is already free.
int cFreeList::Push(int index)
{
    if (index == DYN_SHM_EMPTY)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Push: index is DYN_SHM_EMPTY", name());
        return -1;
    }
    // When all elements are free, this one is in the list already.
    if (*m_numFree == m_size)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Push: Tried to put node back onto a full list!!!", name());
        return -1;
    }
    if (!inRange(index))
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Push: Index (%d) > size of table (%d) !!!", name(), index, m_size);
        return -1;
    }
    cListElement& e = m_elements[index];
    // With nothing free there is no old head to link to, and the element becomes the whole list.
    if (*m_head == DYN_SHM_EMPTY)
    {
        *m_head = index;
        e.m_next = DYN_SHM_EMPTY;
        e.m_prev = DYN_SHM_EMPTY;
        ++*m_numFree;
        SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "%s: Push: Added node to head: head=%d, index=%d", name(), *m_head, index);
        return 0;
    }
    // An element without the in-use mark is still in the chain; linking it in twice would close
    // the chain into a loop.
    if (e.m_next != DYN_SHM_IN_USE)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Push: Tried to push an already pushed node", name());
        return -1;
    }
    // With head 4 and index 9, element 9 gets next 4, element 4 gets previous 9, and the head
    // becomes 9.
    const int32_t oldHead = *m_head;
    e.m_next = oldHead;
    e.m_prev = DYN_SHM_EMPTY;
    // A head outside the table (a damaged chain) is not written through; the
    // element still joins the list and a later rebuild repairs the rest.
    if (inRange(oldHead))
        m_elements[oldHead].m_prev = index;
    else
        e.m_next = DYN_SHM_EMPTY;
    *m_head = index;
    ++*m_numFree;
    SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "%s: Push: Added node to list: head=%d, index=%d", name(), *m_head, index);
    return 0;
}

// Takes the head of the list. Failure shows only in the result: block and offset stay
// DYN_SHM_EMPTY, both when the pool is used up and when the chain is damaged. The chain is not
// repaired here; that takes a call of ResetFreeList.
void cFreeList::Pop(cListElement& element)
{
    element.m_block = DYN_SHM_EMPTY;
    element.m_offset = DYN_SHM_EMPTY;
    const int32_t head = *m_head;
    if (head == DYN_SHM_EMPTY)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "There are no more objects available for %s", name());
        // Each pool is an event of its own: a flood of refusals is one line
        // per pool and its count.
        OpLogReportKeyed(SRC, __LINE__, 25, 2, EVT_EXHAUSTED, name(), "There are no more objects available for %s",
                         name());
        return;
    }
    // A head in use, or one outside the table, is a damaged chain: reported,
    // and the pool rebuilds the list.
    if (!inRange(head) || m_elements[head].m_next == DYN_SHM_IN_USE)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Trying to remove a %s that has already been removed", name());
        OpLogReport(SRC, __LINE__, 25, 2, EVT_DOUBLE_POP, "Trying to remove a %s that has already been removed",
                    name());
        return;
    }
    cListElement& e = m_elements[head];
    --*m_numFree;
    *m_head = e.m_next;
    element.m_block = e.m_block;
    element.m_offset = e.m_offset;
    // The links may be overwritten only after m_head has taken over e.m_next. The mark in m_next
    // is what Push, IsInUse and ResetFreeList test.
    e.m_next = DYN_SHM_IN_USE;
    e.m_prev = DYN_SHM_IN_USE;
    // After the last free element has gone there is no new head to correct.
    if (inRange(*m_head))
        m_elements[*m_head].m_prev = DYN_SHM_EMPTY;
    SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "%s: Pop: Node popped: head=%d, table=%d, index=%d, numFree=%d", name(),
                    *m_head, element.m_block, element.m_offset, *m_numFree);
}

// Takes one particular element, wherever it stands in the chain. As with the other Pop,
// DYN_SHM_EMPTY in the result means failure, here for an index out of range or an element in use.
void cFreeList::Pop(int index, cListElement& element)
{
    element.m_block = DYN_SHM_EMPTY;
    element.m_offset = DYN_SHM_EMPTY;
    if (!inRange(index) || m_elements[index].m_next == DYN_SHM_IN_USE)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Pop (index %d): Tried to pop an already popped node", name(), index);
        return;
    }
    cListElement& e = m_elements[index];
    --*m_numFree;
    element.m_block = e.m_block;
    element.m_offset = e.m_offset;
    // The neighbours are joined around the element: in the chain 3, 5, 8, taking 5 gives element 3
    // next 8 and element 8 previous 3.
    if (inRange(e.m_prev))
        m_elements[e.m_prev].m_next = e.m_next;
    if (inRange(e.m_next))
        m_elements[e.m_next].m_prev = e.m_prev;
    // The first element has no predecessor to update, so the head moves on instead.
    if (*m_head == index)
        *m_head = e.m_next;
    e.m_next = DYN_SHM_IN_USE;
    e.m_prev = DYN_SHM_IN_USE;
    SIPCMN_TRACE_AT(SRC, SHM_TRC_INFO, "%s: Pop (index %d): Node popped: table=%d, index=%d", name(), index,
                    element.m_block, element.m_offset);
}

// Relies only on the in-use marks and writes links, blocks, offsets and the count anew. Returns 1
// when at least one element is free and 0 when all are in use. The caller must hold the lock, as
// the chain is incomplete while this runs.
int cFreeList::ResetFreeList()
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "Rebuilding the free list for %s to recover from an error", name());
    OpLogReportKeyed(SRC, __LINE__, 25, 2, EVT_REBUILT, name(), "Rebuilding the free list for %s to recover from an error",
                     name());
    SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Pop: didn't find an appropriate m_head entry. Rebuild.", name());

    int32_t first = 0;
    while (first < m_size && m_elements[first].m_next == DYN_SHM_IN_USE)
        ++first;
    if (first == m_size)
        return 0;

    cListElement& h = m_elements[first];
    h.m_block = first / m_blockSize;
    h.m_offset = first % m_blockSize;
    h.m_next = DYN_SHM_EMPTY;
    h.m_prev = DYN_SHM_EMPTY;
    *m_head = first;
    int32_t count = 1;
    SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Pop: Found 1st UN_USED entry. m_head = (%d)", name(), first);

    int32_t last = first;
    // The new chain runs in rising order: with 5 elements of which 0 and 2 are in use, it is 1, 3,
    // 4, with head 1 and a count of 3.
    for (int32_t i = first + 1; i < m_size; ++i)
    {
        cListElement& e = m_elements[i];
        // Still the old value: the loop has so far changed only elements before i.
        if (e.m_next == DYN_SHM_IN_USE)
            continue;
        e.m_block = i / m_blockSize;
        e.m_offset = i % m_blockSize;
        e.m_prev = last;
        e.m_next = DYN_SHM_EMPTY;
        m_elements[last].m_next = i;
        last = i;
        ++count;
    }
    *m_numFree = count;
    SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: Pop: Rebuilt free list = (%d)", name(), count);
    return 1;
}

// Takes block and offset from the element and fills in its links. Block 2, offset 1 with a block
// size of 3 is index 7; the product is computed in 64 bits so that a damaged block number cannot
// wrap into range. A bad position gives DYN_SHM_EMPTY for both links, the same as a list of one.
void cFreeList::GetNextAndPrev(cListElement& element)
{
    const int64_t index = static_cast<int64_t>(element.m_block) * m_blockSize + element.m_offset;
    if (element.m_block < 0 || element.m_offset < 0 || element.m_offset >= m_blockSize || index >= m_size)
    {
        element.m_next = DYN_SHM_EMPTY;
        element.m_prev = DYN_SHM_EMPTY;
        return;
    }
    element.m_next = m_elements[index].m_next;
    element.m_prev = m_elements[index].m_prev;
}

// False for an index outside the table as well, so false alone does not prove that the element
// exists and is free.
bool cFreeList::IsInUse(int index) const
{
    if (!inRange(index))
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "IsInUse: index %d out of range (size %d)", index, m_size);
        return false;
    }
    return m_elements[index].m_next == DYN_SHM_IN_USE;
}

// The numbers are copies, but the element pointer leads into the live segment, where other
// processes may go on changing the chain.
sFreeListInfo cFreeList::GetFreeListInfo()
{
    return sFreeListInfo{m_size, *m_numFree, *m_head, m_numBlocks, m_blockSize, m_elements};
}

// Returns 1 only when the lock is really held. On 0 it is not, either because locking failed or
// because the list is read-only and has nothing to lock.
int cFreeList::lockFreeList()
{
    if (m_readOnly)
        return 0;
    if (shm_mutex_lock(m_sem, __LINE__) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: lockFreeList: Failed to lock", name());
        return 0;
    }
    return 1;
}

// Pairs with a lockFreeList that returned 1. A read-only list gives 0 here too, so 0 is not an
// error in itself.
int cFreeList::unlockFreeList()
{
    if (m_readOnly)
        return 0;
    if (shm_mutex_unlock(m_sem, __LINE__) != 0)
    {
        SIPCMN_TRACE_AT(SRC, SHM_TRC_ERROR, "%s: unlockFreeList: Failed to unlock", name());
        return 0;
    }
    return 1;
}

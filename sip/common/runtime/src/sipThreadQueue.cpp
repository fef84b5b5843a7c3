// Inter-thread message queue and its node pool.
#include "sipThreadQueue.h"

#include "OpSpinLock.h"
#include "OpTime.h"
#include "sipCmnControl.h"
#include "sipCmnTraceAt.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace
{
const char* const SRC = "sipThreadQueue";

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the wake word is waited on by the kernel as a plain 32-bit word");

uint32_t* futexWord(std::atomic<uint32_t>& word)
{
    return reinterpret_cast<uint32_t*>(&word);
}
} // namespace

int32_t gMIN_FREE_MEM_SIZE = 0;
int32_t gQUEUE_10_PCT = 0;
int32_t gQUEUE_20_PCT = 0;
int32_t gQUEUE_30_PCT = 0;
int32_t gQUEUE_40_PCT = 0;
int32_t gQUEUE_50_PCT = 0;
int32_t gQUEUE_60_PCT = 0;
int32_t gQUEUE_70_PCT = 0;
int32_t gQUEUE_80_PCT = 0;
int32_t gQUEUE_90_PCT = 0;

const char* sipqStatusStr(SIPQ_STATUS status)
{
    switch (status)
    {
    case SIPQ_SUCCESS: return "SIPQ_SUCCESS";
    case SIPQ_RESERVE_ERR: return "SIPQ_RESERVE_ERR";
    case SIPQ_MUTEX_LOCK_ERR: return "SIPQ_MUTEX_LOCK_ERR";
    case SIPQ_FREE_LIST_ERR: return "SIPQ_FREE_LIST_ERR";
    case SIPQ_MSGBLK_ALLOC_ERR: return "SIPQ_MSGBLK_ALLOC_ERR";
    }
    return "UNKNOWN";
}

// ---- node pool -----------------------------------------------------------------

cQuvThrQueueMem::~cQuvThrQueueMem()
{
    delete[] m_nodes;
}

void cQuvThrQueueMem::init(int n)
{
    m_freeList.reset("m_free_msg_node_list");
    if (n < 0)
        n = 0;
    m_nodes = new quv_thr_msg_node_t[n]();
    for (int i = 0; i < n; ++i)
        m_freeList.addBack(&m_nodes[i]);
    m_size = n;
    m_initialised = true;
}

void cQuvThrQueueMem::reset(int n)
{
    delete[] m_nodes;
    m_nodes = nullptr;
    init(n);
}

quv_msg_block_t* cQuvThrQueueMem::getMsgBlock()
{
    auto* b = new (std::nothrow) quv_msg_block_t();
    if (b != nullptr)
        b->m_magic = QUV_MSG_BLOCK_MAGIC;
    return b;
}

void cQuvThrQueueMem::freeMsgBlock(quv_msg_block_t* block)
{
    delete block;
}

quv_thr_msg_node_t* cQuvThrQueueMem::getMsgNode()
{
    quv_thr_msg_node_t* node = m_freeList.removeFront();
    if (node != nullptr)
        *node = quv_thr_msg_node_t{};
    return node;
}

void cQuvThrQueueMem::freeMsgNode(quv_thr_msg_node_t* node)
{
    m_freeList.addBack(node);
}

// ---- queue ----------------------------------------------------------------------

cQuvThrQueue::cQuvThrQueue()
{
    pthread_mutex_init(&m_mutex, nullptr);
}

cQuvThrQueue::~cQuvThrQueue()
{
    // Blocks still queued belong to nobody now and are not freed.
    pthread_mutex_destroy(&m_mutex);
}

void cQuvThrQueue::initMsgQueues(int n)
{
    // The pool is built under the queue's lock: a thread that already sends
    // (or gives a node back) waits for it, instead of linking nodes into a
    // list that is being built.
    pthread_mutex_lock(&m_mutex);
    m_mem.reset(n);
    const unsigned un = static_cast<unsigned>(n);
    gMIN_FREE_MEM_SIZE = static_cast<int32_t>(un - un * 95 / 100);
    gQUEUE_10_PCT = n - n * 10 / 100;
    gQUEUE_20_PCT = n - n * 20 / 100;
    gQUEUE_30_PCT = n - n * 30 / 100;
    gQUEUE_40_PCT = n - n * 40 / 100;
    gQUEUE_50_PCT = n - n * 50 / 100;
    gQUEUE_60_PCT = n - n * 60 / 100;
    gQUEUE_70_PCT = n - n * 70 / 100;
    gQUEUE_80_PCT = n - n * 80 / 100;
    gQUEUE_90_PCT = n - n * 90 / 100;
    m_initialised = true;
    pthread_mutex_unlock(&m_mutex);
}

// Links a block into the queue; the caller holds the mutex, unlocks, and
// then wakes a sleeping receiver (wakeReceivers): a receiver woken while the
// sender still holds the mutex would only block again on it.
int cQuvThrQueue::enqueueLocked(quv_msg_block_t* block, bool highPriority, bool restorePool)
{
    quv_thr_msg_node_t* node = m_mem.getMsgNode();
    if (node == nullptr && restorePool && m_initialised && m_length == 0)
    {
        // Nothing is queued yet no node is free: the pool lost its nodes
        // (a damaged free list was dropped). Rebuild it.
        const int size = sipCmnControl.getMaxMsgQueueSize();
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR,
                        "free list is empty and msg queue empty - restoring free list to size %d", size);
        m_mem.reset(size);
        node = m_mem.getMsgNode();
    }
    if (node == nullptr)
    {
        if (restorePool)
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "can not obtain node from free list, queue length is %d",
                            m_length.load());
        else
            SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "can not obtain node from free list");
        return SIPQ_FREE_LIST_ERR;
    }
    node->m_block = block;
    if (m_head == nullptr)
    {
        m_head = m_tail = node;
    }
    else if (highPriority)
    {
        node->m_qNext = m_head;
        m_head->m_qPrev = node;
        m_head = node;
    }
    else
    {
        node->m_qPrev = m_tail;
        m_tail->m_qNext = node;
        m_tail = node;
    }
    ++m_length;
    return SIPQ_SUCCESS;
}

bool cQuvThrQueue::takeSleepersLocked()
{
    if (m_sleepers == 0)
        return false;
    // Every sleeper is woken by this send; a receiver that falls asleep
    // after it counts afresh.
    m_sleepers = 0;
    m_wakeWord.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void cQuvThrQueue::wakeReceivers()
{
    m_wakeUps.fetch_add(1, std::memory_order_relaxed);
    ::syscall(SYS_futex, futexWord(m_wakeWord), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

int cQuvThrQueue::lockQueue()
{
    // Held for a few list links: a taker that finds it held tries again a
    // few times before it sleeps, so a sender and a receiver that meet on
    // the queue make no futex call on either side.
    int rc = EBUSY;
    if (opSpinTry([&] { return (rc = pthread_mutex_trylock(&m_mutex)) != EBUSY; }))
        return rc;
    return pthread_mutex_lock(&m_mutex);
}

int cQuvThrQueue::sleepLocked(const timespec* deadline)
{
    const uint32_t seen = m_wakeWord.load(std::memory_order_relaxed);
    ++m_sleepers;
    pthread_mutex_unlock(&m_mutex);
    // An absolute CLOCK_REALTIME deadline, as the callers compute it; a word
    // already raised returns at once (EAGAIN).
    const long r = ::syscall(SYS_futex, futexWord(m_wakeWord), FUTEX_WAIT_BITSET_PRIVATE | FUTEX_CLOCK_REALTIME, seen,
                             deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    // Woken, raised before the wait, or interrupted: 0; a time-out or a bad
    // deadline: its error.
    const int result = r != 0 && errno != EAGAIN && errno != EINTR ? errno : 0;
    lockQueue();
    // A send that woke the sleepers took this sleep away already; after a
    // time-out or an interruption the sleep is still counted.
    if (m_wakeWord.load(std::memory_order_relaxed) == seen)
        --m_sleepers;
    return result;
}

int cQuvThrQueue::sleepers()
{
    lockQueue();
    const int n = m_sleepers;
    pthread_mutex_unlock(&m_mutex);
    return n;
}

int cQuvThrQueue::SendMsg(uint32_t msgType, void* data, uint16_t length, bool highPriority)
{
    quv_msg_block_t* b = quvThrQueueAllocMsgBlock();
    if (b == nullptr)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "unable to alloc. MsgBlock");
        return SIPQ_MSGBLK_ALLOC_ERR;
    }
    const int rc = lockQueue();
    if (rc != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "mutex lock error=%d", rc);
        quvThrQueueFreeMsgBlockOnly(b);
        return SIPQ_MUTEX_LOCK_ERR;
    }
    b->m_data = data;
    b->m_length = length;
    b->m_msgType = msgType;
    b->m_transId = getNextTransId();
    const int st = enqueueLocked(b, highPriority, true);
    const bool wake = st == SIPQ_SUCCESS && takeSleepersLocked();
    pthread_mutex_unlock(&m_mutex);
    if (st != SIPQ_SUCCESS)
        quvThrQueueFreeMsgBlockOnly(b);  // the data stays with the sender
    else if (wake)
        wakeReceivers();
    return st;
}

int cQuvThrQueue::SendHighPriorityMsg(uint32_t msgType, void* data, uint16_t length)
{
    return SendMsg(msgType, data, length, true);
}

int cQuvThrQueue::ForwardMsg(quv_msg_block_t* block, void* data, uint16_t length, bool highPriority)
{
    const int rc = lockQueue();
    if (rc != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "mutex lock error=%d", rc);
        return SIPQ_MUTEX_LOCK_ERR;
    }
    void* oldData = block->m_data;
    const uint16_t oldLength = block->m_length;
    block->m_data = data;
    if (length != 0)
        block->m_length = length;
    const int st = enqueueLocked(block, highPriority, true);
    if (st != SIPQ_SUCCESS)
    {
        // The caller keeps the block as it gave it.
        block->m_data = oldData;
        block->m_length = oldLength;
    }
    const bool wake = st == SIPQ_SUCCESS && takeSleepersLocked();
    pthread_mutex_unlock(&m_mutex);
    if (wake)
        wakeReceivers();
    return st;
}

int cQuvThrQueue::ForwardHighPriorityMsg(quv_msg_block_t* block, void* data, uint16_t length)
{
    return ForwardMsg(block, data, length, true);
}

int cQuvThrQueue::SendInternalMsg(quv_msg_block_t* block)
{
    const int rc = lockQueue();
    if (rc != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "mutex lock error=%d", rc);
        return SIPQ_MUTEX_LOCK_ERR;
    }
    const int st = enqueueLocked(block, false, false);
    const bool wake = st == SIPQ_SUCCESS && takeSleepersLocked();
    pthread_mutex_unlock(&m_mutex);
    if (wake)
        wakeReceivers();
    return st;
}

quv_msg_block_t* cQuvThrQueue::dequeueLocked()
{
    quv_thr_msg_node_t* node = m_head;
    m_head = node->m_qNext;
    if (m_head != nullptr)
        m_head->m_qPrev = nullptr;
    else
        m_tail = nullptr;
    quv_msg_block_t* b = node->m_block;
    node->m_block = nullptr;
    node->m_qNext = node->m_qPrev = nullptr;
    m_mem.freeMsgNode(node);
    --m_length;
    return b;
}

quv_msg_block_t* cQuvThrQueue::RecvMsg()
{
    const int rc = lockQueue();
    if (rc != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "mutex lock error=%d", rc);
        return nullptr;
    }
    while (m_head == nullptr)
        sleepLocked(nullptr);
    quv_msg_block_t* b = dequeueLocked();
    pthread_mutex_unlock(&m_mutex);
    return b;
}

quv_msg_block_t* cQuvThrQueue::RecvMsg(const timespec& deadline, int& rc)
{
    rc = lockQueue();
    if (rc != 0)
    {
        SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_ERROR, "mutex lock error=%d", rc);
        return nullptr;
    }
    while (m_head == nullptr)
    {
        rc = sleepLocked(&deadline);
        if (rc != 0 && m_head == nullptr)
        {
            pthread_mutex_unlock(&m_mutex);
            return nullptr;
        }
    }
    rc = 0;
    quv_msg_block_t* b = dequeueLocked();
    pthread_mutex_unlock(&m_mutex);
    return b;
}

int cQuvThrQueue::getPcntQueueFull()
{
    lockQueue();
    const int n = m_mem.m_size;
    const int freeNodes = m_mem.m_freeList.count();
    pthread_mutex_unlock(&m_mutex);
    if (n <= 0)
        return 0;
    // The thresholds of this queue's own size (the globals hold those of
    // the queue initialised last).
    const int minFree = static_cast<int>(static_cast<unsigned>(n) - static_cast<unsigned>(n) * 95 / 100);
    if (freeNodes < minFree)
        return 96;
    for (int pct = 90; pct >= 10; pct -= 10)
        if (freeNodes <= n - n * pct / 100)
            return pct;
    return 0;
}

bool cQuvThrQueue::quvThrQueueMaxThreshold(int qsize, int threshold)
{
    SIPCMN_TRACE_AT(SRC, SIPCMN_TRC_DETAIL, "qsize=%d, threshold=%d, currentQsize=%d", qsize, threshold, m_length.load());
    return m_length > threshold;
}

quv_msg_block_t* cQuvThrQueue::quvThrQueueAllocMsgBlock()
{
    return cQuvThrQueueMem::getMsgBlock();
}

void cQuvThrQueue::quvThrQueueFreeMsgBlock(quv_msg_block_t* block)
{
    if (block == nullptr)
        return;
    block->m_magic = 0;
    if (block->m_data != nullptr)
        std::free(block->m_data);
    delete block;
}

void* cQuvThrQueue::quvThrQueueFreeMsgBlockOnly(quv_msg_block_t* block)
{
    if (block == nullptr)
        return nullptr;
    block->m_magic = 0;
    void* data = block->m_data;
    delete block;
    return data;
}

uint32_t cQuvThrQueue::getNextTransId()
{
    uint32_t id = 0;
    do
    {
        const uint64_t t = static_cast<uint64_t>(gethrtime());
        id = static_cast<uint32_t>((t / 8192) * 16);
    } while (id == 0);
    return id;
}

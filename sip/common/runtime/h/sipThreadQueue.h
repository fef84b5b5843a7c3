// cQuvThrQueue: inter-thread message queue of the SIP signalling manager.
//
// A FIFO of message blocks under a mutex; a high-priority message goes to
// the head. List nodes come from a pool that each queue allocates once
// (initMsgQueues), so a send allocates only the small block. The queue never
// copies the data: it carries the sender's pointer and length.
//
// Wake-ups: a receiver that finds the queue empty says so (under the lock)
// and sleeps on the queue's wake word. A send wakes the receivers only when
// one sleeps, and the send that wakes them takes their sleep away, so a
// burst of sends to a sleeping receiver costs one wake-up (one system call)
// and a send to a receiver that is awake costs none. The woken receiver
// takes the lock as any sender does: no wake-up is owed when it gives the
// lock back. A taker that finds the lock held (a sender meeting the
// receiver) tries again a few times with a processor pause before it sleeps
// on it.
//
// Ownership: the sender owns its data until SendMsg/ForwardMsg succeeds; a
// failed send leaves the data with the sender. The receiver owns the block
// and the data it gets and frees them (quvThrQueueFreeMsgBlock frees the data
// with free(), so such data must come from malloc).
#pragma once

#include "sipLinkedList.h"
#include "spiPool.h"

#include <pthread.h>

#include <atomic>

#include <cstdint>
#include <ctime>

// Marks a block that is allocated (0 once it is being freed).
constexpr uint16_t QUV_MSG_BLOCK_MAGIC = 0xDADA;

struct quv_msg_block_t
{
    void* m_data;
    uint16_t m_length;
    uint32_t m_msgType;
    uint32_t m_transId;
    uint16_t m_magic;
    // One or more per message between threads, freed by the receiving
    // thread: pooled.
    SPI_POOLED_RECORD
};

struct quv_thr_msg_node_t
{
    quv_thr_msg_node_t* m_prev;    // free-node list links
    quv_thr_msg_node_t* m_next;
    quv_msg_block_t* m_block;      // the carried block
    quv_thr_msg_node_t* m_qNext;   // towards the tail
    quv_thr_msg_node_t* m_qPrev;   // towards the head
};

enum SIPQ_STATUS : int
{
    SIPQ_SUCCESS = 0,
    SIPQ_RESERVE_ERR = 1,
    SIPQ_MUTEX_LOCK_ERR = 2,
    SIPQ_FREE_LIST_ERR = 3,
    SIPQ_MSGBLK_ALLOC_ERR = 4,
};

const char* sipqStatusStr(SIPQ_STATUS status);

// Fill thresholds of the queue size last initialised: the number of free
// nodes left when X percent of the queue is in use (MIN: 95 percent).
extern int32_t gMIN_FREE_MEM_SIZE;
extern int32_t gQUEUE_10_PCT;
extern int32_t gQUEUE_20_PCT;
extern int32_t gQUEUE_30_PCT;
extern int32_t gQUEUE_40_PCT;
extern int32_t gQUEUE_50_PCT;
extern int32_t gQUEUE_60_PCT;
extern int32_t gQUEUE_70_PCT;
extern int32_t gQUEUE_80_PCT;
extern int32_t gQUEUE_90_PCT;

// The node pool of one queue.
class cQuvThrQueueMem
{
public:
    cQuvThrQueueMem() = default;
    ~cQuvThrQueueMem();
    cQuvThrQueueMem(const cQuvThrQueueMem&) = delete;
    cQuvThrQueueMem& operator=(const cQuvThrQueueMem&) = delete;

    void init(int n);
    void reset(int n);
    static quv_msg_block_t* getMsgBlock();
    static void freeMsgBlock(quv_msg_block_t* block);
    quv_thr_msg_node_t* getMsgNode();
    void freeMsgNode(quv_thr_msg_node_t* node);

    bool m_initialised = false;
    int32_t m_size = 0;
    cLinkedList<quv_thr_msg_node_t> m_freeList;
    quv_thr_msg_node_t* m_nodes = nullptr;
};

class cQuvThrQueue
{
public:
    cQuvThrQueue();
    ~cQuvThrQueue();
    cQuvThrQueue(const cQuvThrQueue&) = delete;
    cQuvThrQueue& operator=(const cQuvThrQueue&) = delete;

    // Builds the node pool of n nodes; threads may already send to the
    // queue (they wait while it is built). A queue holding blocks is not
    // built again: its nodes would be freed under them.
    void initMsgQueues(int n);

    int SendMsg(uint32_t msgType, void* data, uint16_t length, bool highPriority = false);
    int SendHighPriorityMsg(uint32_t msgType, void* data, uint16_t length);
    int ForwardMsg(quv_msg_block_t* block, void* data, uint16_t length, bool highPriority = false);
    int ForwardHighPriorityMsg(quv_msg_block_t* block, void* data, uint16_t length);
    int SendInternalMsg(quv_msg_block_t* block);

    // Waits while the queue is empty; null on a mutex error.
    quv_msg_block_t* RecvMsg();
    // Waits until the absolute deadline (CLOCK_REALTIME); null when it passed
    // or the wait failed, with the wait's result in rc.
    quv_msg_block_t* RecvMsg(const timespec& deadline, int& rc);

    // Read without the lock by the overload control of other threads.
    int getQueueLength() const { return m_length.load(std::memory_order_relaxed); }
    // Share of the queue in use in steps of 10 (0..90), 96 when fewer than
    // the 95-percent threshold of nodes are free, 0 for a queue without nodes.
    int getPcntQueueFull();
    bool quvThrQueueMaxThreshold(int qsize, int threshold);

    // Receivers asleep on the queue now, and the wake-ups the queue has
    // issued so far (tests and figures).
    int sleepers();
    uint64_t wakeUps() const { return m_wakeUps.load(std::memory_order_relaxed); }

    static quv_msg_block_t* quvThrQueueAllocMsgBlock();
    static void quvThrQueueFreeMsgBlock(quv_msg_block_t* block);
    static void* quvThrQueueFreeMsgBlockOnly(quv_msg_block_t* block);
    static uint32_t getNextTransId();

private:
    // Takes the queue's lock (pthread_mutex_lock's result), trying a few
    // times with a pause before it sleeps.
    int lockQueue();
    int enqueueLocked(quv_msg_block_t* block, bool highPriority, bool restorePool);
    // Under the lock: whether a receiver sleeps; if so its sleep is taken
    // away and true returned: the caller wakes it once it dropped the lock.
    bool takeSleepersLocked();
    void wakeReceivers();
    // Under the lock, queue empty: sleeps until a send wakes the receiver
    // or the deadline (CLOCK_REALTIME; null: none) passes; returns with the
    // lock held again. 0 when woken (or interrupted), else the wait's error
    // (ETIMEDOUT when the deadline passed).
    int sleepLocked(const timespec* deadline);
    quv_msg_block_t* dequeueLocked();

    pthread_mutex_t m_mutex;
    // The wake word: raised by each send that wakes the sleepers; a sleeper
    // waits while it holds the value it saw.
    std::atomic<uint32_t> m_wakeWord{0};
    // Receivers asleep that no send has woken yet (under the lock).
    int32_t m_sleepers = 0;
    std::atomic<uint64_t> m_wakeUps{0};
    std::atomic<int32_t> m_length{0};
    quv_thr_msg_node_t* m_head = nullptr;
    quv_thr_msg_node_t* m_tail = nullptr;
    bool m_initialised = false;
    cQuvThrQueueMem m_mem;
};

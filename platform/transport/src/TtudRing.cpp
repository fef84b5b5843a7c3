// The engine's io_uring on the raw system calls (no library): the rings are
// mapped from the ring descriptor, the provided buffers from anonymous
// memory registered as a buffer ring.
#include "TtudRing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ttud
{
namespace
{
int ringSetup(unsigned entries, io_uring_params& p)
{
    return static_cast<int>(syscall(__NR_io_uring_setup, entries, &p));
}

int ringEnter(int fd, unsigned toSubmit, unsigned waitFor, unsigned flags, const void* arg = nullptr,
              std::size_t argSize = 0)
{
    return static_cast<int>(syscall(__NR_io_uring_enter, fd, toSubmit, waitFor, flags, arg, argSize));
}

int ringRegister(int fd, unsigned opcode, void* arg, unsigned count)
{
    return static_cast<int>(syscall(__NR_io_uring_register, fd, opcode, arg, count));
}

template <class T>
T* mapped(void* base, std::size_t offset)
{
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}
} // namespace

cTtudRing::~cTtudRing()
{
    close();
}

bool cTtudRing::setup(unsigned entries, unsigned cqEntries, std::string& why)
{
    io_uring_params p{};
    // Deferred work: the kernel finishes receives and polls only while this
    // thread waits in enter() (no interruption of the loop, and a wake-up
    // only when a completion is there). It needs a single submitter and
    // tells a kernel old enough for multishot receives with provided
    // buffers and for synchronous cancelling (both older still).
    p.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN |
              IORING_SETUP_CQSIZE;
    p.cq_entries = cqEntries;
    const int fd = ringSetup(entries, p);
    if (fd < 0)
    {
        const int e = errno;
        if (e == ENOSYS)
            why = "io_uring is not available (no such system call)";
        else if (e == EPERM)
            why = "io_uring is disabled or refused (kernel.io_uring_disabled, or a seccomp filter)";
        else if (e == EINVAL)
            why = "the kernel's io_uring is too old (no deferred task running)";
        else
            why = std::string("io_uring_setup: ") + std::strerror(e);
        return false;
    }
    m_fd = fd;
    m_timedWaits = (p.features & IORING_FEAT_EXT_ARG) != 0;
    if ((p.features & IORING_FEAT_NODROP) == 0 || (p.features & IORING_FEAT_FAST_POLL) == 0)
    {
        why = "the kernel's io_uring is too old (completions may be dropped)";
        close();
        return false;
    }
    m_sqMapLen = p.sq_off.array + p.sq_entries * sizeof(unsigned);
    m_cqMapLen = p.cq_off.cqes + p.cq_entries * sizeof(io_uring_cqe);
    const bool single = (p.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single)
        m_sqMapLen = m_cqMapLen = std::max(m_sqMapLen, m_cqMapLen);
    m_sqMap = mmap(nullptr, m_sqMapLen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, IORING_OFF_SQ_RING);
    if (m_sqMap == MAP_FAILED)
    {
        m_sqMap = nullptr;
        why = std::string("io_uring ring map: ") + std::strerror(errno);
        close();
        return false;
    }
    if (single)
        m_cqMap = m_sqMap;
    else
    {
        m_cqMap = mmap(nullptr, m_cqMapLen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd,
                       IORING_OFF_CQ_RING);
        if (m_cqMap == MAP_FAILED)
        {
            m_cqMap = nullptr;
            why = std::string("io_uring ring map: ") + std::strerror(errno);
            close();
            return false;
        }
    }
    m_sqesLen = p.sq_entries * sizeof(io_uring_sqe);
    void* sqes = mmap(nullptr, m_sqesLen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, IORING_OFF_SQES);
    if (sqes == MAP_FAILED)
    {
        why = std::string("io_uring entries map: ") + std::strerror(errno);
        close();
        return false;
    }
    m_sqes = static_cast<io_uring_sqe*>(sqes);
    m_sqHead = mapped<unsigned>(m_sqMap, p.sq_off.head);
    m_sqTailPtr = mapped<unsigned>(m_sqMap, p.sq_off.tail);
    m_sqArray = mapped<unsigned>(m_sqMap, p.sq_off.array);
    m_sqMask = *mapped<unsigned>(m_sqMap, p.sq_off.ring_mask);
    m_sqEntries = *mapped<unsigned>(m_sqMap, p.sq_off.ring_entries);
    m_sqTail = *m_sqTailPtr;
    m_cqHead = mapped<unsigned>(m_cqMap, p.cq_off.head);
    m_cqTail = mapped<unsigned>(m_cqMap, p.cq_off.tail);
    m_cqMask = *mapped<unsigned>(m_cqMap, p.cq_off.ring_mask);
    m_cqes = mapped<io_uring_cqe>(m_cqMap, p.cq_off.cqes);
    return true;
}

void cTtudRing::close()
{
    // Closing the ring ends every request still in it; the buffers they
    // might write into go only after that.
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_sqes != nullptr)
        munmap(m_sqes, m_sqesLen);
    if (m_cqMap != nullptr && m_cqMap != m_sqMap)
        munmap(m_cqMap, m_cqMapLen);
    if (m_sqMap != nullptr)
        munmap(m_sqMap, m_sqMapLen);
    m_sqes = nullptr;
    m_cqMap = m_sqMap = nullptr;
    if (m_bufMem != nullptr)
        munmap(m_bufMem, m_bufMemLen);
    m_bufMem = nullptr;
    m_returned.clear();
}

io_uring_sqe* cTtudRing::sqe()
{
    if (m_fd < 0)
        return nullptr;
    if (m_sqTail - __atomic_load_n(m_sqHead, __ATOMIC_ACQUIRE) >= m_sqEntries)
    {
        submit();
        if (m_sqTail - __atomic_load_n(m_sqHead, __ATOMIC_ACQUIRE) >= m_sqEntries)
            return nullptr;
    }
    const unsigned idx = m_sqTail & m_sqMask;
    m_sqArray[idx] = idx;
    io_uring_sqe* s = &m_sqes[idx];
    std::memset(s, 0, sizeof *s);
    ++m_sqTail;
    return s;
}

int cTtudRing::enter(unsigned waitFor, int64_t timeoutNs)
{
    __atomic_store_n(m_sqTailPtr, m_sqTail, __ATOMIC_RELEASE);
    const unsigned toSubmit = m_sqTail - __atomic_load_n(m_sqHead, __ATOMIC_ACQUIRE);
    // Always with GETEVENTS: the deferred work (receives, polls) runs then.
    int r = 0;
    if (timeoutNs < 0)
        r = ringEnter(m_fd, toSubmit, waitFor, IORING_ENTER_GETEVENTS);
    else if (timeoutNs == 0 || !m_timedWaits)
        r = ringEnter(m_fd, toSubmit, 0, IORING_ENTER_GETEVENTS);
    else
    {
        __kernel_timespec ts{timeoutNs / 1000000000, timeoutNs % 1000000000};
        io_uring_getevents_arg arg{};
        arg.ts = reinterpret_cast<uint64_t>(&ts);
        r = ringEnter(m_fd, toSubmit, waitFor, IORING_ENTER_GETEVENTS | IORING_ENTER_EXT_ARG, &arg, sizeof arg);
    }
    return r < 0 ? -errno : 0;
}

int cTtudRing::submit()
{
    __atomic_store_n(m_sqTailPtr, m_sqTail, __ATOMIC_RELEASE);
    const unsigned toSubmit = m_sqTail - __atomic_load_n(m_sqHead, __ATOMIC_ACQUIRE);
    if (toSubmit == 0)
        return 0;
    if (ringEnter(m_fd, toSubmit, 0, 0) < 0)
        return -errno;
    return 0;
}

unsigned cTtudRing::count() const
{
    return __atomic_load_n(m_cqTail, __ATOMIC_ACQUIRE) - *m_cqHead;
}

const io_uring_cqe& cTtudRing::at(unsigned i) const
{
    return m_cqes[(*m_cqHead + i) & m_cqMask];
}

void cTtudRing::consumed(unsigned n)
{
    __atomic_store_n(m_cqHead, *m_cqHead + n, __ATOMIC_RELEASE);
}

bool cTtudRing::setupBuffers(uint16_t group, unsigned count, std::size_t size, std::string& why)
{
    if (m_fd < 0 || count == 0 || count > 65536)
    {
        why = "bad buffer count";
        return false;
    }
    m_bufMemLen = count * size;
    void* mem = mmap(nullptr, m_bufMemLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
    {
        why = std::string("buffer memory: ") + std::strerror(errno);
        return false;
    }
    m_bufMem = static_cast<char*>(mem);
    m_bufSize = size;
    m_bufCount = count;
    m_bufGroup = group;
    // The first provision is waited for: a kernel that refuses it is known now.
    io_uring_sqe* q = sqe();
    if (q == nullptr)
    {
        why = "no submission entry for the buffers";
        return false;
    }
    q->opcode = IORING_OP_PROVIDE_BUFFERS;
    q->fd = static_cast<int32_t>(count);
    q->addr = reinterpret_cast<uint64_t>(m_bufMem);
    q->len = static_cast<uint32_t>(size);
    q->buf_group = group;
    q->off = 0;
    q->user_data = 0;
    const int r = enter(1);
    if (r < 0 || this->count() == 0)
    {
        why = std::string("buffers not provided: ") + std::strerror(r < 0 ? -r : EIO);
        return false;
    }
    const int res = at(0).res;
    consumed(1);
    if (res < 0)
    {
        why = std::string("buffers not provided: ") + std::strerror(-res);
        return false;
    }
    return true;
}

void cTtudRing::publishBuffers()
{
    if (m_returned.empty())
        return;
    // One submission for each run of consecutive buffers; no completion
    // unless it fails (a failure leaves the receives short of buffers, never
    // wrong).
    std::sort(m_returned.begin(), m_returned.end());
    std::size_t i = 0;
    while (i < m_returned.size())
    {
        std::size_t k = 1;
        while (i + k < m_returned.size() && m_returned[i + k] == m_returned[i] + k)
            ++k;
        io_uring_sqe* q = sqe();
        if (q == nullptr)
            break;
        q->opcode = IORING_OP_PROVIDE_BUFFERS;
        q->fd = static_cast<int32_t>(k);
        q->addr = reinterpret_cast<uint64_t>(buffer(m_returned[i]));
        q->len = static_cast<uint32_t>(m_bufSize);
        q->buf_group = m_bufGroup;
        q->off = m_returned[i];
        q->flags = IOSQE_CQE_SKIP_SUCCESS;
        q->user_data = 0;
        i += k;
    }
    m_returned.erase(m_returned.begin(), m_returned.begin() + static_cast<std::ptrdiff_t>(i));
}

void cTtudRing::cancel(uint64_t userData)
{
    cancelMatching(userData, IORING_ASYNC_CANCEL_ALL);
}

void cTtudRing::cancelAll()
{
    cancelMatching(0, IORING_ASYNC_CANCEL_ANY);
}

void cTtudRing::cancelMatching(uint64_t userData, unsigned flags)
{
    if (m_fd < 0)
        return;
    io_uring_sync_cancel_reg reg{};
    reg.addr = userData;
    reg.fd = -1;
    reg.flags = flags;
    reg.timeout.tv_sec = -1;
    reg.timeout.tv_nsec = -1;
    [[maybe_unused]] const int r = ringRegister(m_fd, IORING_REGISTER_SYNC_CANCEL, &reg, 1);
    // The cancelled requests end (and let their descriptors go) when the
    // deferred work runs: now, not at the next wait.
    enter(0);
}
} // namespace ttud

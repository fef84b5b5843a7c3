// A small io_uring of the engine's own, on the raw system calls: one
// submission queue, one completion queue and one ring of provided buffers
// (the datagram receives pick their buffers from it). The thread that sets
// it up is the only one that submits (the kernel runs the ring's work only
// while that thread waits in enter(), so nothing interrupts the loop).
#pragma once

#include <linux/io_uring.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ttud
{
class cTtudRing
{
public:
    cTtudRing() = default;
    ~cTtudRing();
    cTtudRing(const cTtudRing&) = delete;
    cTtudRing& operator=(const cTtudRing&) = delete;

    // Sets the ring up for the calling thread: `entries` submissions and
    // `cqEntries` completions at once. False with the reason when the kernel
    // cannot give one (disabled, refused by a filter, too old for deferred
    // work or multishot receives).
    bool setup(unsigned entries, unsigned cqEntries, std::string& why);
    bool active() const { return m_fd >= 0; }
    void close();

    // A zeroed submission entry; when the queue is full, what it holds is
    // submitted first. Null when that fails.
    io_uring_sqe* sqe();
    // Submits what is queued and waits until `waitFor` completions are
    // there (0: also runs the ring's pending work, waits for nothing).
    // 0, or -errno (EINTR: a signal; the queued entries were not lost).
    // timeoutNs >= 0: waits at most that long (-ETIME when the time ran out
    // first; a kernel without timed waits does not wait then).
    int enter(unsigned waitFor, int64_t timeoutNs = -1);
    // Submits what is queued without waiting.
    int submit();
    // Submission entries by sequence: the one sqe() gave last, and how
    // many the kernel took (an entry of sequence s was taken, and its
    // completion if any posted, once s - taken() wraps negative).
    unsigned lastQueued() const { return m_sqTail - 1; }
    unsigned taken() const { return __atomic_load_n(m_sqHead, __ATOMIC_ACQUIRE); }

    // The completions: count() are ready from the oldest, at(i) each;
    // consumed(n) gives their room back.
    unsigned count() const;
    const io_uring_cqe& at(unsigned i) const;
    void consumed(unsigned n);

    // Provided buffers: `count` buffers of `size` bytes in buffer group
    // `group`, all given to the kernel (the buffer ring of newer kernels is
    // not relied on: the buffers are provided by submissions, which travel
    // with the loop's next system call).
    bool setupBuffers(uint16_t group, unsigned count, std::size_t size, std::string& why);
    char* buffer(unsigned id) { return m_bufMem + static_cast<std::size_t>(id) * m_bufSize; }
    std::size_t bufferSize() const { return m_bufSize; }
    unsigned bufferCount() const { return m_bufCount; }
    // Gives a buffer back; the kernel has it once publishBuffers() queued
    // it and the queue was submitted.
    void giveBack(unsigned id) { m_returned.push_back(static_cast<uint16_t>(id)); }
    void publishBuffers();

    // Cancels every request submitted with `userData` and has the kernel
    // finish them at once (so that the descriptors they hold are let go);
    // their completions (-ECANCELED) are read as any other.
    void cancel(uint64_t userData);
    // The same for every request in the ring.
    void cancelAll();

private:
    void cancelMatching(uint64_t userData, unsigned flags);

    int m_fd = -1;
    bool m_timedWaits = false;   // the kernel takes a wait's time-out (IORING_FEAT_EXT_ARG)
    // Submission queue.
    void* m_sqMap = nullptr;
    std::size_t m_sqMapLen = 0;
    unsigned* m_sqHead = nullptr;
    unsigned* m_sqTailPtr = nullptr;
    unsigned* m_sqArray = nullptr;
    unsigned m_sqMask = 0;
    unsigned m_sqEntries = 0;
    unsigned m_sqTail = 0;        // local tail, published at submission
    io_uring_sqe* m_sqes = nullptr;
    std::size_t m_sqesLen = 0;
    // Completion queue.
    void* m_cqMap = nullptr;
    std::size_t m_cqMapLen = 0;
    unsigned* m_cqHead = nullptr;
    unsigned* m_cqTail = nullptr;
    unsigned m_cqMask = 0;
    io_uring_cqe* m_cqes = nullptr;
    // Provided buffers.
    char* m_bufMem = nullptr;
    std::size_t m_bufMemLen = 0;
    std::size_t m_bufSize = 0;
    unsigned m_bufCount = 0;
    uint16_t m_bufGroup = 0;
    std::vector<uint16_t> m_returned;   // given back, not yet queued
};
} // namespace ttud

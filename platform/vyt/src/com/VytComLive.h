// Whether the receiver at the other end of a connection is still there,
// known to the sender with no system call.
//
// A receiver that takes a sender's ring makes a small memory file for that
// connection (its liveness page), seals it against growing, shrinking and any
// later writable mapping, and hands it to the sender on the connection; the
// sender maps it read-only. The page holds a robust lock that one thread of
// the receiver, which lives as long as the process (the keeper), takes and
// keeps. However the process ends (exit, a signal, exec), the kernel marks
// the lock's owner dead when the keeper ends, and that comes before it closes
// the process's descriptors: a sender that finds the lock held by an owner
// not marked dead knows that the receiver's end of the connection is open.
// A receiver that stops taking from a connection while it runs (it drops the
// sender, or unregisters) marks the page closed before it closes the
// connection.
//
// Until the page has come and the keeper has taken its lock (at once, on its
// own thread), the sender asks the kernel: one read of the connection that
// does not wait, which also takes the page when it is there. A receiver
// holds at most 1,024 pages (the kernel marks only so many locks of a thread
// that ends); the senders of further connections ask the kernel each time.
//
// The page is the receiver's alone to write: the keeper's lock links into
// that thread's list of held robust locks, which no sender may touch.
//
// With the page comes the receiver's doorbell: an event counter that its
// receive waits on (edge-triggered, so that the receiver never reads it). A
// sender wakes a sleeping receiver with one write to it and the receiver
// takes the wake-up within the wait it makes anyway: one system call on each
// side. A doorbell that refuses the write (a counter some sender filled)
// leaves the sender to ring on the connection, as before the page came.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace vyt::com
{
constexpr size_t LIVE_PAGE_SIZE = 4096;
constexpr uint32_t LIVE_MAGIC = 0x5659544Cu;   // "VYTL"

struct sLivePage
{
    uint32_t magic;
    std::atomic<uint32_t> closed;   // 1: the receiver takes nothing more from this connection
    alignas(64) pthread_mutex_t keeper;
};
static_assert(sizeof(sLivePage) <= LIVE_PAGE_SIZE);

// Receiver side: the page of one connection.
class cLiveMark
{
public:
    cLiveMark() = default;
    cLiveMark(const cLiveMark&) = delete;
    cLiveMark& operator=(const cLiveMark&) = delete;
    ~cLiveMark() { close(); }
    // Makes the page and has the keeper take its lock; the memory file's
    // descriptor to hand over (the caller closes it), or -1.
    int create();
    // Marks the page closed; the keeper lets its lock go and unmaps it.
    // Called before the connection is closed.
    void close();

private:
    sLivePage* m_page = nullptr;
    int m_pid = 0;   // the mapping is not inherited by a forked child
};

// Hands a liveness page's memory file and the receiver's doorbell to the
// sender at the other end of conn (a WIRE_KIND_LIVE packet that carries the
// two descriptors). True when it went.
bool handOverLive(int conn, int pageFd, int bellFd);

// Sender side: what the receiver's page says of it.
class cLiveView
{
public:
    cLiveView() = default;
    cLiveView(const cLiveView&) = delete;
    cLiveView& operator=(const cLiveView&) = delete;
    ~cLiveView();

    enum eState
    {
        UNKNOWN,   // no page yet, or its lock not taken yet: ask the kernel
        OPEN,      // the receiver runs and takes from this connection
        ENDED,     // the receiver ended, or closed this connection
    };
    eState state() const;
    // Asks the kernel without waiting whether the receiver's end of conn is
    // still open (OPEN or ENDED), and takes the page when it has come.
    eState probe(int conn);
    // Maps a page handed over; false when the file is not one (size, seals).
    bool attach(int fd);
    // Keeps the doorbell handed over with the page (the view owns it from
    // now on); false, and closed, when it is not an event counter.
    bool takeBell(int fd);
    // Rings the receiver's doorbell: true when the write went, false when
    // there is none yet or it refused (the caller rings on the connection).
    bool ring() const;
    int bell() const { return m_bell; }

private:
    const sLivePage* m_page = nullptr;
    int m_bell = -1;
    int m_pid = 0;
};
} // namespace vyt::com

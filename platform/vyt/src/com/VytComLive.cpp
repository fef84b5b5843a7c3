#include "VytComLive.h"

#include "VytComProcess.h"
#include "VytComWire.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt::com
{
namespace
{
// The lock's word: the owner's thread id, and the bit the kernel sets when
// that thread ends holding it.
static_assert(offsetof(pthread_mutex_t, __data.__lock) == 0);

uint32_t lockWord(const pthread_mutex_t& lock)
{
    return static_cast<uint32_t>(__atomic_load_n(&lock.__data.__lock, __ATOMIC_ACQUIRE));
}

// The thread that holds the locks of this process's liveness pages. It does
// nothing else, so it ends only with the process; the object is never freed
// (nothing at exit destroys what the thread still waits on).
//
// The thread is a plain POSIX thread on a plain function: it may first run
// when the process's descriptor table is full (it is started with the first
// page, and a busy machine may run it much later), so its start must need
// nothing but memory. A std::thread's start calls through a polymorphic
// state object, and a sanitized build's type check of that call probes the
// memory with a pipe: with no descriptor free, it reports a bad object and
// ends the process.
class cKeeper
{
public:
    explicit cKeeper(int pid) : m_pid(pid) {}
    int pid() const { return m_pid; }
    // The kernel marks at most 2048 held robust locks of a thread when it
    // ends: past a bound well below that, a connection gets no page and its
    // sender asks the kernel instead. No page either while the thread could
    // not be started (the thread limit): each new page tries again.
    static constexpr int MAX_HELD = 1024;
    bool reserve()
    {
        if (!running())
            return false;
        if (m_held.fetch_add(1, std::memory_order_relaxed) < MAX_HELD)
            return true;
        unreserve();
        return false;
    }
    void unreserve() { m_held.fetch_sub(1, std::memory_order_relaxed); }
    void hold(sLivePage* page) { post({page, true}); }
    void release(sLivePage* page) { post({page, false}); }

private:
    struct sWork
    {
        sLivePage* page;
        bool hold;
    };
    bool running()
    {
        if (m_running.load(std::memory_order_acquire))
            return true;
        std::lock_guard guard(m_startMutex);
        if (!m_running.load(std::memory_order_relaxed) && start())
            m_running.store(true, std::memory_order_release);
        return m_running.load(std::memory_order_relaxed);
    }
    bool start()
    {
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) != 0)
            return false;
        pthread_t thread;
        const bool started = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                             ::pthread_create(&thread, &attr, &cKeeper::threadMain, this) == 0;
        ::pthread_attr_destroy(&attr);
        return started;
    }
    static void* threadMain(void* self)
    {
        static_cast<cKeeper*>(self)->run();
        return nullptr;
    }
    void post(sWork work)
    {
        {
            std::lock_guard guard(m_mutex);
            m_work.push_back(work);
        }
        m_cv.notify_one();
    }
    void run()
    {
        for (;;)
        {
            sWork work;
            {
                std::unique_lock guard(m_mutex);
                m_cv.wait(guard, [this] { return !m_work.empty(); });
                work = m_work.front();
                m_work.pop_front();
            }
            if (work.hold)
            {
                ::pthread_mutex_lock(&work.page->keeper);
                continue;
            }
            // Let go before unmapping: the lock is linked into this thread's
            // list of held robust locks.
            ::pthread_mutex_unlock(&work.page->keeper);
            ::munmap(work.page, LIVE_PAGE_SIZE);
            unreserve();
        }
    }
    const int m_pid;
    std::atomic<bool> m_running{false};
    std::mutex m_startMutex;
    std::atomic<int> m_held{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<sWork> m_work;
};

// The keeper of this process; its thread starts with the first page. A
// forked child gets a keeper of its own (the parent's thread does not run in
// it); the parent's object is left as it is, its locks may have been held at
// the fork.
cKeeper& keeper()
{
    static std::atomic<cKeeper*> current{nullptr};
    for (;;)
    {
        cKeeper* k = current.load(std::memory_order_acquire);
        if (k != nullptr && k->pid() == ownPid())
            return *k;
        auto* fresh = new cKeeper(ownPid());
        if (current.compare_exchange_strong(k, fresh, std::memory_order_acq_rel))
            return *fresh;
        delete fresh;   // another thread made one first
    }
}
} // namespace

int cLiveMark::create()
{
    if (!keeper().reserve())
        return -1;
    const int fd = ::memfd_create("vyt-live", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
    {
        keeper().unreserve();
        return -1;
    }
    void* p = MAP_FAILED;
    if (::ftruncate(fd, LIVE_PAGE_SIZE) == 0)
        p = ::mmap(nullptr, LIVE_PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // This mapping stays the only writable one: no sender can map it so.
    constexpr unsigned SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL;
    if (p == MAP_FAILED || ::fcntl(fd, F_ADD_SEALS, SEALS) != 0)
    {
        if (p != MAP_FAILED)
            ::munmap(p, LIVE_PAGE_SIZE);
        ::close(fd);
        keeper().unreserve();
        return -1;
    }
    ::madvise(p, LIVE_PAGE_SIZE, MADV_DONTFORK);
    auto* page = new (p) sLivePage;
    page->magic = LIVE_MAGIC;
    page->closed.store(0, std::memory_order_relaxed);
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&page->keeper, &attr);
    ::pthread_mutexattr_destroy(&attr);
    m_page = page;
    m_pid = ownPid();
    keeper().hold(page);
    return fd;
}

void cLiveMark::close()
{
    if (m_page == nullptr)
        return;
    if (m_pid == ownPid())
    {
        m_page->closed.store(1, std::memory_order_seq_cst);
        keeper().release(m_page);
    }
    m_page = nullptr;
}

bool handOverLive(int conn, int pageFd, int bellFd)
{
    const int fds[2] = {pageFd, bellFd};
    return sendWithDescriptors(conn, WIRE_KIND_LIVE, fds, bellFd >= 0 ? 2 : 1);
}

cLiveView::~cLiveView()
{
    if (m_page != nullptr && m_pid == ownPid())
        ::munmap(const_cast<sLivePage*>(m_page), LIVE_PAGE_SIZE);
    if (m_bell >= 0)
        ::close(m_bell);
}

bool cLiveView::takeBell(int fd)
{
    // Only an event counter: a write to it never waits and changes nothing
    // but the count (a pipe or a file handed over in its place could).
    char path[32];
    char target[32] = {};
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(path, target, sizeof target - 1);
    const int flags = ::fcntl(fd, F_GETFL);
    if (m_bell >= 0 || n <= 0 || std::strcmp(target, "anon_inode:[eventfd]") != 0 || flags < 0 ||
        (flags & O_NONBLOCK) == 0 || (flags & O_ACCMODE) == O_RDONLY)
    {
        ::close(fd);
        return false;
    }
    m_bell = fd;
    return true;
}

bool cLiveView::ring() const
{
    const uint64_t one = 1;
    return m_bell >= 0 && ::write(m_bell, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

cLiveView::eState cLiveView::state() const
{
    if (m_page == nullptr)
        return UNKNOWN;
    if (m_page->closed.load(std::memory_order_acquire) != 0)
        return ENDED;
    const uint32_t word = lockWord(m_page->keeper);
    if ((word & FUTEX_OWNER_DIED) != 0)
        return ENDED;
    return (word & FUTEX_TID_MASK) != 0 ? OPEN : UNKNOWN;
}

bool cLiveView::attach(int fd)
{
    struct stat st{};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    // Sealed against shrinking, the receiver cannot cut the file under this
    // mapping (which would kill the sender with SIGBUS).
    if (m_page != nullptr || ::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(LIVE_PAGE_SIZE) ||
        seals < 0 || (static_cast<unsigned>(seals) & F_SEAL_SHRINK) == 0)
        return false;
    void* p = ::mmap(nullptr, LIVE_PAGE_SIZE, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return false;
    ::madvise(p, LIVE_PAGE_SIZE, MADV_DONTFORK);
    const auto* page = static_cast<const sLivePage*>(p);
    if (page->magic != LIVE_MAGIC)
    {
        ::munmap(p, LIVE_PAGE_SIZE);
        return false;
    }
    m_page = page;
    m_pid = ownPid();
    return true;
}

cLiveView::eState cLiveView::probe(int conn)
{
    for (;;)
    {
        sWireHdr hdr{};
        iovec iov{&hdr, sizeof hdr};
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(conn, &mh, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN ? OPEN : ENDED;
        if (n == 0)
            return ENDED;   // the receiver's end is closed
        const bool isPage = static_cast<size_t>(n) == sizeof hdr && (mh.msg_flags & MSG_TRUNC) == 0 &&
                            hdr.magic == WIRE_MAGIC && hdr.hdrLen == sizeof hdr && hdr.kind == WIRE_KIND_LIVE;
        int nth = 0;
        forEachPassed(mh, [&](int passed) {
            if (isPage && nth == 0)
                attach(passed);
            if (isPage && nth == 1 && m_page != nullptr)
                takeBell(passed);   // keeps it or closes it
            else
                ::close(passed);
            ++nth;
        });
    }
}
} // namespace vyt::com

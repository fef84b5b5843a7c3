// The page that tells a node's programs where the pair's primary server is.
#include "DalPairPrimary.h"

#include "VytPaths.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace DAL
{
namespace
{
constexpr uint32_t kPrimaryPageMagic = 0x44425031;  // "DBP1"
constexpr std::size_t kPrimaryHostSize = 256;

// Written by one process, read by many: a sequence number odd while the
// writer changes the rest, so that a reader that saw it change or odd
// reads again.
struct sPrimaryPage
{
    std::atomic<uint32_t> m_magic;
    std::atomic<uint32_t> m_reserved;
    std::atomic<uint64_t> m_sequence;
    std::atomic<int32_t> m_port;
    std::atomic<char> m_host[kPrimaryHostSize];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<char>::is_always_lock_free,
              "the page is shared between processes");

int64_t primaryNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sPrimaryPage* mapPrimaryPage(const std::string& path, bool write)
{
    const int fd = ::open(path.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    const bool sized = ::fstat(fd, &st) == 0 &&
                       (static_cast<std::size_t>(st.st_size) >= sizeof(sPrimaryPage) ||
                        (write && ::ftruncate(fd, static_cast<off_t>(sizeof(sPrimaryPage))) == 0));
    void* at = sized ? ::mmap(nullptr, sizeof(sPrimaryPage), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    ::close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<sPrimaryPage*>(at);
}

bool readPrimaryPage(const sPrimaryPage& page, sDalPairPrimary& out)
{
    if (page.m_magic.load(std::memory_order_acquire) != kPrimaryPageMagic)
        return false;
    // A writer ended half-way leaves the number odd until its next write:
    // the reader gives up after a while rather than spin on.
    for (int round = 0; round < 10000; ++round)
    {
        const uint64_t before = page.m_sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        char host[kPrimaryHostSize];
        for (std::size_t i = 0; i < kPrimaryHostSize; ++i)
            host[i] = page.m_host[i].load(std::memory_order_relaxed);
        const int32_t port = page.m_port.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (page.m_sequence.load(std::memory_order_relaxed) != before)
            continue;
        host[kPrimaryHostSize - 1] = '\0';
        out.m_moves = before / 2;
        out.m_host = host;
        out.m_port = port;
        return true;
    }
    return false;
}
} // namespace

std::string dalPairPrimaryPath() { return vyt::runDir() + "/dbpair.primary"; }

bool dalPairPrimaryPublish(const std::string& host, int port, std::string* why)
{
    if (host.empty() || host.size() >= kPrimaryHostSize)
    {
        if (why != nullptr)
            *why = "a host name of 1 to " + std::to_string(kPrimaryHostSize - 1) + " characters";
        return false;
    }
    const std::string path = dalPairPrimaryPath();
    sPrimaryPage* page = mapPrimaryPage(path, true);
    if (page == nullptr)
    {
        if (why != nullptr)
            *why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const uint64_t sequence = page->m_sequence.load(std::memory_order_relaxed) & ~uint64_t{1};
    page->m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kPrimaryHostSize; ++i)
        page->m_host[i].store(i < host.size() ? host[i] : '\0', std::memory_order_relaxed);
    page->m_port.store(port, std::memory_order_relaxed);
    page->m_sequence.store(sequence + 2, std::memory_order_release);
    page->m_magic.store(kPrimaryPageMagic, std::memory_order_release);
    ::munmap(page, sizeof(sPrimaryPage));
    return true;
}

bool dalPairPrimaryRead(const std::string& path, sDalPairPrimary& out)
{
    sPrimaryPage* page = mapPrimaryPage(path, false);
    if (page == nullptr)
        return false;
    const bool good = readPrimaryPage(*page, out);
    ::munmap(page, sizeof(sPrimaryPage));
    return good;
}

cDalPairPrimaryWatch::~cDalPairPrimaryWatch()
{
    if (m_page != nullptr)
        ::munmap(const_cast<void*>(m_page), sizeof(sPrimaryPage));
}

bool cDalPairPrimaryWatch::map()
{
    if (m_page != nullptr)
        return true;
    const int64_t now = primaryNowMs();
    if (now < m_nextTryMs || m_path.empty())
        return false;
    m_nextTryMs = now + 1000;
    const sPrimaryPage* page = mapPrimaryPage(m_path, false);
    if (page == nullptr)
        return false;
    if (page->m_magic.load(std::memory_order_acquire) != kPrimaryPageMagic)
    {
        ::munmap(const_cast<sPrimaryPage*>(page), sizeof(sPrimaryPage));
        return false;
    }
    m_page = page;
    // The page is mapped at the connection's first look, which may come
    // long after the connection was made (a program's first statement on
    // it, or the page written after it connected): a move of the primary
    // meanwhile is one this connection has not followed. The first look
    // compares the page with the server reached (an odd count is never
    // one seen), so that a connection still on the lost machine's server
    // leaves it at its first statement instead of waiting out the
    // connection's time-outs; a connection on the server named stays.
    m_seen = 1;
    return true;
}

bool cDalPairPrimaryWatch::watched() { return map(); }

bool cDalPairPrimaryWatch::movedAway(const char* host, const char* hostAddress, const char* port)
{
    if (!map())
        return false;
    const sPrimaryPage& page = *static_cast<const sPrimaryPage*>(m_page);
    if (page.m_sequence.load(std::memory_order_acquire) == m_seen)
        return false;
    sDalPairPrimary now;
    if (!readPrimaryPage(page, now))
        return false;
    m_seen = now.m_moves * 2;
    const std::string ownPort = port != nullptr && *port != '\0' ? port : "5432";
    const bool same = (host != nullptr && now.m_host == host) || (hostAddress != nullptr && now.m_host == hostAddress);
    return !same || std::to_string(now.m_port) != ownPort;
}
} // namespace DAL

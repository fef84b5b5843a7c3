#include "VytComNames.h"

#include "VytComWire.h"

#include "VytCom.h"
#include "VytPaths.h"

#include "VytComProcess.h"
#include "VytSta.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt::com
{
namespace
{
constexpr const char* kWatched[4] = {"VYT_NODE_DIR=", "VYT_RUN_DIR=", "VYT_NODE_ID=", "VYT_NODE_FILE="};

// Where the watched variables sit in the environment array, so that an
// unchanged environment is recognised without a search of it on every
// message: setenv and putenv store a new string pointer in a variable's slot
// or add a slot at the end, unsetenv moves the slots after the removed one
// down, and a new array (or none) changes environ itself.
// Stand-ins for a slot that never changes: the slot of a variable that is
// not set (always null) and the one before the first of an empty array
// (never null), so that the look at an unchanged environment asks no
// question of its own about them.
char* const kNoSlot = nullptr;
char kNoText[] = "";
char* const kSomeSlot = kNoText;

struct sEnvLayout
{
    char** array = nullptr;
    char* const* end = &kNoSlot;    // &array[count]: the null that ends the array
    char* const* last = &kSomeSlot; // &array[count - 1], never null while unchanged
    char* const* slots[4] = {&kNoSlot, &kNoSlot, &kNoSlot, &kNoSlot};   // kNoSlot: the variable is not set
    const char* values[4] = {}; // the slot's string when it was looked at

    bool unchanged() const
    {
        return environ == array && array != nullptr && *end == nullptr && *last != nullptr &&
               *slots[0] == values[0] && *slots[1] == values[1] && *slots[2] == values[2] && *slots[3] == values[3];
    }
    void read()
    {
        array = environ;
        end = &kNoSlot;
        last = &kSomeSlot;
        for (int i = 0; i < 4; ++i)
        {
            slots[i] = &kNoSlot;
            values[i] = nullptr;
        }
        if (array == nullptr)
            return;
        std::size_t count = 0;
        for (; array[count] != nullptr; ++count)
            for (int i = 0; i < 4; ++i)
                if (slots[i] == &kNoSlot && std::strncmp(array[count], kWatched[i], std::strlen(kWatched[i])) == 0)
                {
                    slots[i] = &array[count];
                    values[i] = array[count];
                }
        end = &array[count];
        if (count > 0)
            last = &array[count - 1];
    }
};
} // namespace

namespace
{
struct sNodeEnvCache
{
    sEnvLayout layout;
    sNodeEnv env;
    bool filled = false;
};

// The cache is freed when its thread ends. The pointer itself has no
// destructor, so it stays readable while the thread tears down; a send
// from a destructor that runs after the release (static destructors of
// the main thread may still send) takes a fresh cache that is kept.
[[gnu::tls_model("initial-exec")]] thread_local sNodeEnvCache* t_nodeEnv = nullptr;

// Out of the line of nodeEnv(), which every message passes: a new cache,
// or a look at an environment that may have changed.
[[gnu::noinline]] const sNodeEnv& refillNodeEnv()
{
    struct sRelease
    {
        sNodeEnvCache*& cache;
        ~sRelease()
        {
            delete cache;
            cache = nullptr;
        }
    };
    sNodeEnvCache*& cache = t_nodeEnv;
    if (cache == nullptr)
    {
        cache = new sNodeEnvCache;
        thread_local sRelease release{t_nodeEnv};   // set up once per thread, never again once destroyed
    }
    if (cache->filled && cache->layout.unchanged())
        return cache->env;
    // setenv stores a new string for a new value, so an unchanged pointer is an unchanged value.
    const sEnvLayout before = cache->layout;
    cache->layout.read();
    if (!cache->filled || std::memcmp(before.values, cache->layout.values, sizeof before.values) != 0)
    {
        static std::atomic<std::uint64_t> serials{0};
        cache->env.runDir = vyt::runDir();
        cache->env.nodeId = vyt::nodeId();
        cache->env.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
        cache->filled = true;
    }
    return cache->env;
}
} // namespace

const sNodeEnv& nodeEnv()
{
    const sNodeEnvCache* cache = t_nodeEnv;
    if (cache != nullptr && cache->filled && cache->layout.unchanged())
        return cache->env;
    return refillNodeEnv();
}

namespace
{
// The characters of a name, looked up by byte (every send checks its destination).
constexpr auto kNameChars = [] {
    std::array<bool, 256> chars{};
    for (int c = 0; c < 256; ++c)
        chars[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                        c == '_' || c == '.' || c == '@' || c == '-';
    return chars;
}();
} // namespace

bool isValidName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.')
        return false;
    int n = 0;
    for (const char* p = name; *p != '\0'; ++p, ++n)
        if (!kNameChars[static_cast<unsigned char>(*p)] || n >= VYT_COM_MAX_NAME_LEN)
            return false;
    return true;
}

int copyValidName(const char* name, char* out, std::uint32_t& hash)
{
    if (name == nullptr || name[0] == '.')
        return -1;
    std::memset(out, 0, VYT_COM_MAX_NAME_LEN + 1);
    std::uint32_t h = 2166136261u;
    int n = 0;
    for (; name[n] != '\0'; ++n)
    {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        if (n >= VYT_COM_MAX_NAME_LEN || !kNameChars[c])
            return -1;
        out[n] = static_cast<char>(c);
        h = (h ^ c) * 16777619u;
    }
    if (n == 0)
        return -1;
    hash = h;
    return n;
}

std::string queuePath(const std::string& name) { return nodeEnv().runDir + "/q." + name; }
std::string statsPath(const std::string& name) { return nodeEnv().runDir + "/q." + name + ".st"; }
sQueueShared* mapQueueBlock(int fd, bool writable)
{
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(QUEUE_SHARED_SIZE))
        return nullptr;
    void* p = ::mmap(nullptr, QUEUE_SHARED_SIZE, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<sQueueShared*>(p);
}

namespace
{
// The name locks this process holds, by path. A lock taken with fcntl goes
// as soon as its process closes ANY descriptor of the file, so this process
// never opens a lock file it holds: it answers for it from here.
struct sHeldLocks
{
    std::mutex mutex;
    std::map<std::string, std::pair<int, int>> byPath;   // path -> (fd, pid that took it)
};
sHeldLocks& heldLocks()
{
    static sHeldLocks* held = new sHeldLocks;   // used by senders during exit
    return *held;
}

std::string lockPath(const std::string& name) { return nodeEnv().runDir + "/q." + name + ".lk"; }
} // namespace

int lockName(const std::string& name)
{
    const std::string path = lockPath(name);
    std::lock_guard lock(heldLocks().mutex);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
        return -1;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (::fcntl(fd, F_SETLK, &fl) != 0)
    {
        // Held by another process: EAGAIN whichever of the two the
        // system gives, so that EACCES stays the file's own refusal.
        const int err = errno == EACCES ? EAGAIN : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    heldLocks().byPath[path] = {fd, ownPid()};
    return fd;
}

void releaseName(int fd)
{
    if (fd < 0)
        return;
    std::lock_guard lock(heldLocks().mutex);
    std::erase_if(heldLocks().byPath, [&](const auto& e) { return e.second.first == fd && e.second.second == ownPid(); });
    ::close(fd);
}

int nameHolder(const std::string& name)
{
    if (!isValidName(name.c_str()))
        return 0;
    const std::string path = lockPath(name);
    std::lock_guard lock(heldLocks().mutex);
    const auto it = heldLocks().byPath.find(path);
    if (it != heldLocks().byPath.end() && it->second.second == ownPid())
        return ownPid();
    // With the reserve: a receiver whose table is full still tells who sent.
    const int fd = openWithReserve(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    const bool asked = ::fcntl(fd, F_GETLK, &fl) == 0;
    ::close(fd);
    return asked && fl.l_type != F_UNLCK && fl.l_pid > 0 ? fl.l_pid : 0;
}

namespace
{
std::mutex gReserveMutex;
int gReserveFd = -1;

int openReserve() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
} // namespace

bool reserveDescriptor()
{
    std::lock_guard lock(gReserveMutex);
    if (gReserveFd < 0)
        gReserveFd = openReserve();
    return gReserveFd >= 0;
}

int openWithReserve(const char* path, int flags)
{
    const int fd = ::open(path, flags);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
        return fd;
    std::lock_guard lock(gReserveMutex);
    if (gReserveFd < 0)
        return -1;
    ::close(gReserveFd);
    const int again = ::open(path, flags);
    const int err = errno;
    gReserveFd = openReserve();
    errno = err;
    return again;
}

bool refuseWithReserve(int listenFd, const char* counter)
{
    std::lock_guard lock(gReserveMutex);
    if (gReserveFd < 0)
        gReserveFd = openReserve();   // a descriptor freed since
    if (gReserveFd < 0)
    {
        countRefused(counter);
        return false;
    }
    ::close(gReserveFd);
    const int refused = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (refused >= 0)
        ::close(refused);
    countRefused(counter);   // may need a descriptor itself: before the reserve is taken again
    gReserveFd = openReserve();
    return refused >= 0;
}

void countRefused(const char* counter)
{
    const int saved = ___VytErrno;
    VytStaHandle_t handle = 0;
    if (VytStaOpenCounter(counter, &handle) == VytSuccess)
    {
        VytStaIncrementCounter(&handle, 1);
        VytStaCloseCounter(&handle);
    }
    ___VytErrno = saved;
}

std::string replyPath(int pid, unsigned slot)
{
    return nodeEnv().runDir + "/r." + std::to_string(pid) + "." + std::to_string(slot);
}

bool makeAddress(const std::string& path, sockaddr_un& addr, socklen_t& len)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

bool ensureRunDir()
{
    const std::string& dir = nodeEnv().runDir;
    for (size_t pos = 1; pos <= dir.size(); ++pos)
    {
        if (pos == dir.size() || dir[pos] == '/')
        {
            const std::string part = dir.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

void splitNodeSuffix(const std::string& full, std::string& name, int& node)
{
    const auto at = full.rfind('@');
    node = 0;
    name = full;
    if (at == std::string::npos || at + 2 != full.size())
        return;
    const char c = full[at + 1];
    if (c == '1' || c == '2')
    {
        node = c - '0';
        name = full.substr(0, at);
    }
}
} // namespace vyt::com

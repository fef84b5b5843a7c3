// VytComQueueInfo, VytComQueueFill, VytLddMsgQueueUsage and VytComAliasInfo.
#include "VytAliasDirectory.h"
#include "VytComNames.h"
#include "VytComProcess.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vyt::com;

namespace
{
// The queue that a name stands for in dir: itself, or the first member of an
// alias.
std::string queueOf(const cAliasDirectory* dir, const std::string& name)
{
    std::string current = name;
    for (int depth = 0; depth < 4; ++depth)
    {
        const sAlias* alias = dir->find(current);
        if (alias == nullptr || alias->members.empty())
            break;
        current = alias->members.front().name;
    }
    return current;
}

// The fill counters of a block.
void fillOf(const sQueueShared& shared, VytComQueueInfo_t& info)
{
    const uint64_t enq = shared.enqMsgs.load(), deq = shared.deqMsgs.load();
    const uint64_t enqB = shared.enqBytes.load(), deqB = shared.deqBytes.load();
    const int32_t held = std::max(0, shared.held.load());
    const int64_t msgs = enq > deq ? static_cast<int64_t>(enq - deq) : 0;
    const int64_t bytes = enqB > deqB ? static_cast<int64_t>(enqB - deqB) : 0;
    info.queueLength = shared.capacity;
    info.bytesUsed = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));
    info.numMessages = static_cast<int32_t>(std::min<int64_t>(msgs, INT32_MAX));
    info.heldMessages = std::min(held, info.numMessages);
    info.waitingMessages = info.numMessages - info.heldMessages;
}

// The queue blocks VytComQueueFill keeps mapped, by stats-file path, each
// with the file's identity and when it was last checked.
struct sKeptBlock
{
    const sQueueShared* m_shared = nullptr;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    std::chrono::steady_clock::time_point m_checked;
};
using tKeptByPath = std::map<std::string, sKeptBlock>;
// A name as last looked up: its block in the kept ones, good while the alias
// directory is the same object (each change of the directory is a new one;
// the entry holds it, so that its address is never another's), the node
// directory the same, and no kept block was given up since (m_dropped).
struct sKeptName
{
    std::shared_ptr<const cAliasDirectory> m_dir;
    std::string m_runDir;
    tKeptByPath::iterator m_block;
    uint64_t m_dropped = 0;
};
struct sKeptBlocks
{
    std::mutex m_mutex;
    tKeptByPath m_byPath;
    std::map<std::string, sKeptName, std::less<>> m_byName;
    uint64_t m_dropped = 0;   // blocks given up so far: a name's entry kept before points nowhere
};
// A process asks after a few queues (its own, the next ones on its road):
// more names than this are looked up each time, not kept.
constexpr std::size_t kKeptNames = 64;
sKeptBlocks& keptBlocks()
{
    static auto* kept = new sKeptBlocks();   // never destroyed: callers may run during exit
    return *kept;
}
constexpr auto kKeptBlockCheck = std::chrono::seconds(1);

// Maps the block of path afresh into kept: false when there is none.
bool mapKept(const std::string& path, sKeptBlock& kept)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    const sQueueShared* shared = ::fstat(fd, &st) == 0 ? mapQueueBlock(fd, false) : nullptr;
    ::close(fd);
    if (shared == nullptr)
        return false;
    kept.m_shared = shared;
    kept.m_dev = st.st_dev;
    kept.m_ino = st.st_ino;
    kept.m_checked = std::chrono::steady_clock::now();
    return true;
}
} // namespace

extern "C" VytResult_t VytComQueueInfo(const char* name, VytComQueueInfo_t* info)
{
    if (!isValidName(name) || info == nullptr)
        return vytFail(VYT_EINVAL);
    const std::string queue = queueOf(aliasDirectory(false).get(), name);
    const int fd = ::open(statsPath(queue).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return vytFail(VYT_ENOTARGET);
    const sQueueShared* shared = mapQueueBlock(fd, false);
    if (shared == nullptr)
    {
        ::close(fd);
        return vytFail(VYT_ENOTARGET);
    }
    // The owner holds an exclusive lock while it is registered; a shared lock
    // that can be taken means nobody receives from this queue any more.
    const bool owned = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    if (!owned)
        ::flock(fd, LOCK_UN);
    std::memset(info, 0, sizeof *info);
    if (shared->magic == QUEUE_SHARED_MAGIC)
    {
        // The owner takes the name's lock once it has made the block its own:
        // a block whose owner does not hold the name yet is being taken over
        // (a program started again after it was killed) and still says what
        // the former owner left, which receives nothing any more.
        fillOf(*shared, *info);
        const int holder = owned ? nameHolder(queue) : 0;   // the kernel's word, not the block's
        info->ownerPid = holder;
        info->state = holder != 0 ? shared->state.load() : VYT_COM_QUEUE_NOT_AVAILABLE;
    }
    ::munmap(const_cast<sQueueShared*>(shared), QUEUE_SHARED_SIZE);
    ::close(fd);
    return VytSuccess;
}

extern "C" VytResult_t VytComQueueFill(const char* name, VytComQueueInfo_t* info)
{
    if (!isValidName(name) || info == nullptr)
        return vytFail(VYT_EINVAL);
    std::shared_ptr<const cAliasDirectory> dir = aliasDirectory(false);
    const std::string& runDir = nodeEnv().runDir;
    sKeptBlocks& blocks = keptBlocks();
    std::lock_guard<std::mutex> lock(blocks.m_mutex);
    // The name's block as found last, while nothing it was found by moved:
    // no alias resolved and no path made again for each fill read.
    auto named = blocks.m_byName.find(std::string_view(name));
    const bool same = named != blocks.m_byName.end() && named->second.m_dir == dir &&
                      named->second.m_dropped == blocks.m_dropped && named->second.m_runDir == runDir;
    auto it = same ? named->second.m_block : blocks.m_byPath.end();
    std::string path;
    if (!same)
    {
        path = statsPath(queueOf(dir.get(), name));
        it = blocks.m_byPath.find(path);
    }
    if (it != blocks.m_byPath.end() && std::chrono::steady_clock::now() - it->second.m_checked >= kKeptBlockCheck)
    {
        // Still the file it was (a node made afresh makes new files)?
        struct stat st{};
        if (::stat(it->first.c_str(), &st) == 0 && st.st_dev == it->second.m_dev && st.st_ino == it->second.m_ino)
            it->second.m_checked = std::chrono::steady_clock::now();
        else
        {
            path = it->first;
            ::munmap(const_cast<sQueueShared*>(it->second.m_shared), QUEUE_SHARED_SIZE);
            blocks.m_byPath.erase(it);
            ++blocks.m_dropped;
            it = blocks.m_byPath.end();
        }
    }
    if (it == blocks.m_byPath.end())
    {
        sKeptBlock kept;
        if (!mapKept(path, kept))
            return vytFail(VYT_ENOTARGET);
        it = blocks.m_byPath.emplace(path, kept).first;
    }
    if (!same || named->second.m_dropped != blocks.m_dropped)
    {
        if (named == blocks.m_byName.end() && blocks.m_byName.size() < kKeptNames)
            named = blocks.m_byName.emplace(name, sKeptName{}).first;
        if (named != blocks.m_byName.end())
            named->second = sKeptName{std::move(dir), runDir, it, blocks.m_dropped};
    }
    std::memset(info, 0, sizeof *info);
    if (it->second.m_shared->magic == QUEUE_SHARED_MAGIC)
        fillOf(*it->second.m_shared, *info);
    return VytSuccess;
}

extern "C" VytResult_t VytLddMsgQueueUsage(const char* name, int* percent)
{
    if (percent == nullptr)
        return vytFail(VYT_EINVAL);
    VytComQueueInfo_t info;
    if (VytComQueueInfo(name, &info) != VytSuccess)
        return VytFailure;
    *percent = info.queueLength > 0
                   ? static_cast<int>(static_cast<int64_t>(info.bytesUsed) * 100 / info.queueLength)
                   : 0;
    return VytSuccess;
}

extern "C" VytResult_t VytComAliasInfo(const char* aliasName, VytComAliasInfo_t** out)
{
    if (!isValidName(aliasName) || out == nullptr)
        return vytFail(VYT_EINVAL);
    auto dir = aliasDirectory(false);
    const sAlias* alias = dir->find(aliasName);
    if (alias == nullptr)
    {
        dir = aliasDirectory(true);
        alias = dir->find(aliasName);
    }
    if (alias == nullptr)
        return vytFail(VYT_ENOTARGET);
    const size_t count = alias->members.size();
    const size_t size = offsetof(VytComAliasInfo_t, member) + std::max<size_t>(count, 1) * sizeof(VytComAliasMember_t);
    auto* info = static_cast<VytComAliasInfo_t*>(std::calloc(1, size));
    if (info == nullptr)
        return vytFail(VYT_EINVAL);
    info->count = static_cast<int32_t>(count);
    info->kind = alias->kind;
    VytComAliasMember_t* members = info->member;
    for (size_t i = 0; i < count; ++i)
    {
        const sAliasMember& m = alias->members[i];
        VytComAliasMember_t& r = members[i];
        std::strncpy(r.name, m.name.c_str(), sizeof r.name - 1);
        r.state = m.state;
        r.nodeId = m.nodeId;
        r.role = m.role;
    }
    *out = info;
    return VytSuccess;
}

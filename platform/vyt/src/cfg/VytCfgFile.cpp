// Parsing, checking and atomic update of the configuration store file.
#include "VytCfg.h"
#include "VytCfgInternal.h"
#include "VytPaths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vyt
{
namespace
{
// Longest line accepted: key, " = ", value and some blanks.
constexpr std::size_t kMaxLine = VYT_CFG_MAX_KEY + VYT_CFG_MAX_VALUE + 64;

std::string trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits a store line. Returns false for a comment or an empty line (nothing
// to take); sets *error for a malformed line.
bool splitLine(const std::string& raw, std::string* key, std::string* value, std::string* error)
{
    error->clear();
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#')
        return false;
    if (raw.size() > kMaxLine)
    {
        *error = "line too long";
        return false;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
    {
        *error = "no '=' in line";
        return false;
    }
    *key = trim(line.substr(0, eq));
    *value = trim(line.substr(eq + 1));
    std::string why;
    if (!cfgValidKey(*key, &why) || !cfgValidValue(*value, &why))
    {
        *error = why;
        return false;
    }
    return true;
}

// Stores the reason of a failed check; always false.
bool fail(std::string* why, const std::string& text)
{
    *why = text;
    return false;
}

bool readLines(const std::string& path, std::vector<std::string>* lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
        lines->push_back(line);
    return !in.bad();
}

void parseLines(const std::vector<std::string>& lines, sCfgFile* out)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        std::string key, value, error;
        if (splitLine(lines[i], &key, &value, &error))
            out->values[key] = value;
        else if (!error.empty())
            out->errors.push_back("line " + std::to_string(i + 1) + ": " + error);
    }
}
} // namespace

bool cfgValidKey(const std::string& key, std::string* why)
{
    if (key.empty())
        return fail(why, "empty key");
    if (key.size() > VYT_CFG_MAX_KEY)
        return fail(why, "key longer than " + std::to_string(VYT_CFG_MAX_KEY) + " bytes");
    for (const char c : key)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '=' || c == '#' || c == '*')
            return fail(why, "key contains a blank, control character, '=', '#' or '*'");
    }
    return true;
}

bool cfgValidPattern(const std::string& pattern, std::string* why)
{
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0)
    {
        // "area/*": the area itself must be a valid key.
        return cfgValidKey(pattern.substr(0, pattern.size() - 2), why);
    }
    return cfgValidKey(pattern, why);
}

bool cfgValidName(const std::string& name, std::string* why)
{
    if (name.empty())
        return fail(why, "empty name");
    if (name.size() > VYT_CFG_MAX_NAME)
        return fail(why, "name longer than " + std::to_string(VYT_CFG_MAX_NAME) + " bytes");
    if (name[0] == '.')
        return fail(why, "name starts with '.'");
    for (const char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '_' || c == '-' || c == '.';
        if (!plain)
            return fail(why, "name may hold only letters, digits, '_', '-' and '.'");
    }
    return true;
}

bool cfgValidValue(const std::string& value, std::string* why)
{
    if (value.size() > VYT_CFG_MAX_VALUE)
        return fail(why, "value longer than " + std::to_string(VYT_CFG_MAX_VALUE) + " bytes");
    for (const char c : value)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t')
            return fail(why, "value contains a line end or control character");
        if (u == 0x7F)
            return fail(why, "value contains a control character");
    }
    return true;
}

bool cfgKeyMatches(const std::string& pattern, const std::string& key)
{
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0)
    {
        const std::size_t areaLength = pattern.size() - 1;   // "area/"
        return key.size() > areaLength && key.compare(0, areaLength, pattern, 0, areaLength) == 0;
    }
    return pattern == key;
}

void cfgParse(const std::string& text, sCfgFile* out)
{
    out->values.clear();
    out->errors.clear();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    parseLines(lines, out);
}

bool cfgLoad(const std::string& path, sCfgFile* out)
{
    out->values.clear();
    out->errors.clear();
    std::vector<std::string> lines;
    if (!readLines(path, &lines))
        return false;
    parseLines(lines, out);
    return true;
}


namespace
{
constexpr off_t kGenerationSize = sizeof(std::uint64_t);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The generation of the store at path (its file "<path>.gen"), mapped;
// null when there is none (no daemon published it, no set ran yet).
const std::atomic<std::uint64_t>* mapGeneration(const std::string& path)
{
    const int fd = ::open((path + ".gen").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st{};
    void* p = ::fstat(fd, &st) == 0 && st.st_size >= kGenerationSize
                  ? ::mmap(nullptr, kGenerationSize, PROT_READ, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<const std::atomic<std::uint64_t>*>(p);
}

void unmapGeneration(const std::atomic<std::uint64_t>* generation)
{
    if (generation != nullptr)
        ::munmap(const_cast<std::atomic<std::uint64_t>*>(generation), kGenerationSize);
}

// The store as parsed by the last read, with the file's identity and time
// stamps then, and the store's generation before it was read. While the
// generation is unchanged a read takes the parsed store without looking at
// the file; the file itself is looked at again once a second at most (an
// edit by hand, not announced through the generation, shows within about a
// second). Without a generation every read looks at the file's stamps.
// A parse of a file written in the last seconds is unsettled: its stamps may
// not show a further change, so when the file is looked at again it is read
// afresh even with the same stamps; between two looks it answers as any
// other parse.
struct sCfgCache
{
    std::mutex mutex;
    std::string path;
    struct stat stamp{};
    std::shared_ptr<const sCfgFile> file;
    bool settled = false;
    const std::atomic<std::uint64_t>* generation = nullptr;
    std::uint64_t seenGeneration = 0;
    std::chrono::steady_clock::time_point checked{};
    std::chrono::steady_clock::time_point mapTried{};
};

sCfgCache& cfgCache()
{
    static sCfgCache* cache = new sCfgCache;   // outlives static destruction: readers may run late
    return *cache;
}

bool sameStamp(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file changed within the last seconds may change again without its time
// stamps showing it (their resolution is coarse): such a file is read afresh.
constexpr time_t kSettledSeconds = 2;
// How long a parsed store of an unchanged generation is taken without a look
// at the file.
constexpr auto kRecheck = std::chrono::seconds(1);
} // namespace

bool cfgPublishGeneration(const std::string& path)
{
    const int fd = ::open((path + ".gen").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st{};
    bool raised = false;
    if (::fstat(fd, &st) == 0 && (st.st_size >= kGenerationSize || ::ftruncate(fd, kGenerationSize) == 0))
    {
        void* p = ::mmap(nullptr, kGenerationSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED)
        {
            static_cast<std::atomic<std::uint64_t>*>(p)->fetch_add(1, std::memory_order_release);
            ::munmap(p, kGenerationSize);
            raised = true;
        }
    }
    ::close(fd);
    return raised;
}

std::shared_ptr<const sCfgFile> cfgLoadShared(const std::string& path)
{
    sCfgCache& cache = cfgCache();
    const auto now = std::chrono::steady_clock::now();
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.path != path)
        {
            // Another store (tests move between node directories).
            unmapGeneration(cache.generation);
            cache.generation = nullptr;
            cache.file.reset();
            cache.path = path;
            cache.mapTried = {};
        }
        if (cache.generation == nullptr && (cache.mapTried == std::chrono::steady_clock::time_point{} ||
                                            now - cache.mapTried >= kRecheck))
        {
            cache.mapTried = now;
            cache.generation = mapGeneration(path);
        }
        if (cache.generation != nullptr)
        {
            generation = cache.generation->load(std::memory_order_acquire);
            if (cache.file && generation == cache.seenGeneration && now - cache.checked < kRecheck)
                return cache.file;
        }
    }
    struct stat stamp{};
    if (::stat(path.c_str(), &stamp) != 0)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.file && cache.path == path && sameStamp(cache.stamp, stamp))
        {
            // Same stamps: the parse holds when it is settled, and an
            // unsettled one until the next look is due (without a
            // generation the stamps are looked at on every read).
            const bool lookDue = generation != cache.seenGeneration || now - cache.checked >= kRecheck;
            if (cache.settled || !lookDue)
            {
                if (cache.settled)
                    cache.checked = now;
                cache.seenGeneration = generation;
                return cache.file;
            }
        }
    }
    auto file = std::make_shared<sCfgFile>();
    if (!cfgLoad(path, file.get()))
        return nullptr;
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.path == path)
        {
            cache.stamp = stamp;
            cache.file = file;
            cache.settled = wall.tv_sec - stamp.st_mtim.tv_sec >= kSettledSeconds;
            cache.checked = now;
            cache.seenGeneration = generation;
        }
    }
    return file;
}

bool cfgRead(const std::string& key, std::string* value)
{
    const std::shared_ptr<const sCfgFile> file = cfgLoadShared(cfgFile());
    if (!file)
        return false;
    const auto it = file->values.find(key);
    if (it == file->values.end())
        return false;
    *value = it->second;
    return true;
}

cFileLock::cFileLock(const std::string& lockPath)
{
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

cFileLock::~cFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // closing releases the lock
}

bool writeFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         std::string* error, bool durable)
{
    // Hidden temporary file next to the target, so that the rename stays in
    // one file system and directory scans skip it.
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temp = dir + "." + base + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
    {
        *error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    const char* p = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (left > 0)
    {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename makes it the store.
    if (ok && durable && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
    {
        *error = "cannot write " + temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
    {
        *error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool cfgSetValue(const std::string& path, const std::string& key, const std::string& value,
                 bool createIfMissing, std::string* error)
{
    std::string why;
    if (!cfgValidKey(key, &why) || !cfgValidValue(value, &why))
    {
        *error = why;
        return false;
    }
    if (value.size() != 0 && (value.front() == ' ' || value.front() == '\t' || value.back() == ' '
                              || value.back() == '\t'))
    {
        *error = "value starts or ends with a blank (blanks around a value are not kept)";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string lockPath = slash == std::string::npos
                                     ? "." + path + ".lock"
                                     : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".lock";
    cFileLock lock(lockPath);
    if (!lock.locked())
    {
        *error = "cannot lock " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> lines;
    struct stat st{};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && !createIfMissing)
    {
        *error = "configuration file " + path + " does not exist";
        return false;
    }
    if (exists && !readLines(path, &lines))
    {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // The last line of the key is the one readers take; replace that one.
    std::size_t target = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        std::string k, v, e;
        if (splitLine(lines[i], &k, &v, &e) && k == key)
            target = i;
    }
    const std::string newLine = key + " = " + value;
    if (target < lines.size())
        lines[target] = newLine;
    else
        lines.push_back(newLine);
    std::string content;
    for (const std::string& l : lines)
        content += l + "\n";
    const mode_t mode = exists ? (st.st_mode & 07777) : 0640;
    if (!writeFileAtomically(path, content, mode, error))
        return false;
    // The new file is in place: a reader that sees the raised generation
    // reads it (the change notices go out after this).
    cfgPublishGeneration(path);
    return true;
}
} // namespace vyt

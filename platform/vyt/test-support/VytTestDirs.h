// Temporary directories for tests of the platform and of the components built
// on it: each test run gets directories of its own (mkdtemp), so tests running
// in parallel never share a node, a store file or a log.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyttest
{
// Removes the directories handed to it when the test process ends.
struct sTempDirs
{
    std::vector<std::string> dirs;
    pid_t owner = ::getpid();
    ~sTempDirs()
    {
        if (::getpid() != owner)
            return;   // a forked child leaves them to its parent
        for (const std::string& d : dirs)
        {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    }
};
inline sTempDirs g_tempDirs;

// Where the tests' directories go: VYT_TEST_TMPDIR when it names a writable
// directory, else /dev/shm (memory) where the machine has a writable one,
// else /tmp. A test node, a store file or a database makes and removes files
// by the hundred and writes its logs and journals as it goes: on a disk's
// file system (/tmp) that costs a test run tens of CPU seconds of the file
// system's inode and journal work, which memory does not have.
inline const std::string& tempRoot()
{
    static const std::string root = [] {
        const auto usable = [](const char* dir) {
            struct stat st;
            return dir != nullptr && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
                   ::access(dir, W_OK | X_OK) == 0;
        };
        const char* chosen = std::getenv("VYT_TEST_TMPDIR");
        if (usable(chosen))
            return std::string(chosen);
        return std::string(usable("/dev/shm") ? "/dev/shm" : "/tmp");
    }();
    return root;
}

// Removes the directories "<tempRoot>/<prefix><pid>-XXXXXX" of test processes
// that no longer run: a test killed on its time-out cannot remove its own.
inline void removeDirsOfEndedProcesses(const std::string& prefix)
{
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(tempRoot(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7 ||
            name.find_first_not_of("0123456789", prefix.size()) != dash)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        {
            std::error_code removeEc;
            std::filesystem::remove_all(it->path(), removeEc);
        }
    }
}

// Sweeps tempRoot() for the directories of ended processes with this prefix
// the first time this process asks for one: it may hold thousands of entries, and
// a process that ends while this one runs is swept by the next test process.
inline void removeDirsOfEndedProcessesOnce(const std::string& prefix)
{
    static std::mutex mutex;
    static std::set<std::string> swept;
    const std::lock_guard<std::mutex> lock(mutex);
    if (swept.insert(prefix).second)
        removeDirsOfEndedProcesses(prefix);
}

// Creates a fresh directory "<tempRoot>/<prefix><pid>-XXXXXX" (the pid of
// this process), first removing (once per process and prefix) those such
// directories of ended processes. Returns "" when none can be made.
inline std::string makeTempDir(const std::string& prefix)
{
    removeDirsOfEndedProcessesOnce(prefix);
    std::string pattern = tempRoot() + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A fresh directory removed when the test process ends; "/tmp" when none can be made.
inline std::string makeTempDirForProcess(const std::string& prefix)
{
    const std::string d = makeTempDir(prefix);
    if (d.empty())
        return "/tmp";
    g_tempDirs.dirs.push_back(d);
    return d;
}

// Removes a directory and everything in it; a failure is ignored.
inline void removeDir(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    out << text;
}

// The whole text of a file (a node's log, a program's output); empty when it
// cannot be read.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until `condition` holds, looking every 20 ms: false when it still
// does not after `timeoutMs`.
template <typename F>
bool waitUntil(F condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
} // namespace vyttest

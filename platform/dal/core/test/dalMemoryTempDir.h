// Temporary directories of the data layer's tests in memory: a test that
// makes files by the hundred (a database server's cluster, a node's SQLite
// file and its journals for every test) spends much of its system time
// making and removing them on a disk's file system.
#pragma once

#include "VytTestDirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace daltest
{
// A fresh directory "/dev/shm/<prefix><pid>-XXXXXX" where the machine has
// /dev/shm, else "/tmp/<prefix><pid>-XXXXXX"; "" when none can be made. The
// first time a process asks for a prefix, the directories of ended
// processes with it are removed (a test killed on its time-out cannot
// remove its own).
inline std::string makeMemoryTempDir(const std::string& prefix)
{
    const std::string shm = "/dev/shm";
    struct stat st;
    if (::stat(shm.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(shm.c_str(), W_OK | X_OK) != 0)
        return vyttest::makeTempDir(prefix);
    static std::mutex mutex;
    static std::set<std::string> swept;
    const std::lock_guard<std::mutex> lock(mutex);
    if (swept.insert(prefix).second)
    {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(shm, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        {
            const std::string name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::size_t dash = name.find('-', prefix.size());
            if (dash == std::string::npos || dash == prefix.size() || name.size() != dash + 7 ||
                name.find_first_not_of("0123456789", prefix.size()) != dash)
                continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                vyttest::removeDir(it->path().string());
        }
    }
    std::string pattern = shm + "/" + prefix + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        return pattern;
    return vyttest::makeTempDir(prefix);
}

// The same, removed when the test process ends; "/tmp" when none can be made.
inline std::string makeMemoryTempDirForProcess(const std::string& prefix)
{
    const std::string d = makeMemoryTempDir(prefix);
    if (d.empty())
        return "/tmp";
    vyttest::g_tempDirs.dirs.push_back(d);
    return d;
}
} // namespace daltest

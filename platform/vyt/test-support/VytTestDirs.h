// Temporary directories for tests of the platform and of the components built
// on it: each test run gets directories of its own (mkdtemp), so tests running
// in parallel never share a node, a store file or a log.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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

// Creates a fresh directory "/tmp/<prefix>XXXXXX". Returns "" when none can be made.
inline std::string makeTempDir(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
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
} // namespace vyttest

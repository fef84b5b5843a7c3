// Per-test node directories for the trace and log tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace optest
{
// Removes the directories the tests made when the test process ends.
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

// Creates a fresh directory and points the log directory and the
// configuration file of this process at it.
inline std::string freshNodeDir()
{
    char pattern[] = "/tmp/op-test-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    std::string d = dir != nullptr ? dir : "/tmp";
    if (dir != nullptr)
        g_tempDirs.dirs.push_back(d);
    ::setenv("VYT_LOG_DIR", (d + "/log").c_str(), 1);
    ::setenv("VYT_CFG_FILE", (d + "/config").c_str(), 1);
    ::setenv("VYT_RUN_DIR", (d + "/run").c_str(), 1);
    return d;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

inline std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The text of a line after its time stamp "YYYY-MM-DD hh:mm:ss.uuuuuu ".
inline std::string afterStamp(const std::string& line)
{
    return line.size() >= 27 ? line.substr(27) : std::string();
}
} // namespace optest

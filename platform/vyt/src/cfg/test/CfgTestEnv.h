// A fresh store file and run directory per test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace cfgtest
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

inline std::string freshNode()
{
    char pattern[] = "/tmp/vytcfg-test-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    const std::string d = dir != nullptr ? dir : "/tmp";
    if (dir != nullptr)
        g_tempDirs.dirs.push_back(d);
    ::setenv("VYT_NODE_DIR", d.c_str(), 1);
    ::setenv("VYT_CFG_FILE", (d + "/config").c_str(), 1);
    ::setenv("VYT_RUN_DIR", (d + "/run").c_str(), 1);
    ::setenv("VYT_LOG_DIR", (d + "/log").c_str(), 1);
    return d;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc | std::ios::binary);
    out << text;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace cfgtest

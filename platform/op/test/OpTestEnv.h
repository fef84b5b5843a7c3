// Per-test node directories for the trace and log tests.
#pragma once

#include "VytTestDirs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace optest
{
using vyttest::writeFile;

// Creates a fresh directory and points the log directory and the
// configuration file of this process at it.
inline std::string freshNodeDir()
{
    const std::string d = vyttest::makeTempDirForProcess("op-test-");
    ::setenv("VYT_LOG_DIR", (d + "/log").c_str(), 1);
    ::setenv("VYT_CFG_FILE", (d + "/config").c_str(), 1);
    ::setenv("VYT_RUN_DIR", (d + "/run").c_str(), 1);
    return d;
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

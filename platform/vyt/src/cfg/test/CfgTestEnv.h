// A fresh store file and run directory per test.
#pragma once

#include "VytTestDirs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace cfgtest
{
using vyttest::writeFile;

// Points this process and the children it starts at a new directory. The store file is only named
// here, so a test that needs one writes it.
inline std::string freshNode()
{
    const std::string d = vyttest::makeTempDirForProcess("vytcfg-test-");
    ::setenv("VYT_NODE_DIR", d.c_str(), 1);
    ::setenv("VYT_CFG_FILE", (d + "/config").c_str(), 1);
    ::setenv("VYT_RUN_DIR", (d + "/run").c_str(), 1);
    ::setenv("VYT_LOG_DIR", (d + "/log").c_str(), 1);
    return d;
}

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace cfgtest

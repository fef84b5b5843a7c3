// A temporary node for tests of the call-engine library: one fresh
// directory serves as node, run and log directory, QUV_HOME, the home of
// the configuration file and of the node database, while the object lives.
#pragma once

#include "DalDb.h"
#include "VytTestDirs.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class cUceTestNodeDir
{
public:
    explicit cUceTestNodeDir(const char* prefix) : m_dir(vyttest::makeTempDirForProcess(prefix))
    {
        ::setenv("VYT_NODE_DIR", m_dir.c_str(), 1);
        ::setenv("VYT_RUN_DIR", (m_dir + "/run").c_str(), 1);
        ::setenv("VYT_LOG_DIR", m_dir.c_str(), 1);
        ::setenv("VYT_CFG_FILE", (m_dir + "/config").c_str(), 1);
        ::setenv("VYT_NODE_ID", "1", 1);
        ::setenv("QUV_HOME", m_dir.c_str(), 1);
        DAL::dalSetDbPath(m_dir + "/node.db");
        std::error_code ec;
        std::filesystem::create_directories(m_dir + "/run", ec);
    }
    ~cUceTestNodeDir()
    {
        DAL::dalSetDbPath("");
        for (const char* v : {"VYT_NODE_DIR", "VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "QUV_HOME"})
            ::unsetenv(v);
    }
    cUceTestNodeDir(const cUceTestNodeDir&) = delete;
    cUceTestNodeDir& operator=(const cUceTestNodeDir&) = delete;

    const std::string& dir() const { return m_dir; }
    // Replaces the configuration file.
    void config(const std::string& text) const { vyttest::writeFile(m_dir + "/config", text); }

private:
    std::string m_dir;
};

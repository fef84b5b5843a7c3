// A node of the shared tables for one test: QUV_HOME, the configuration file
// (small arena sizes) and the operator log in a fresh directory; the set of
// this process detached and its directory forgotten first.
#pragma once

#include "ShmCachedTbl.h"
#include "OpLog.h"
#include "ShmRuntimeFiles.h"
#include "VytTestDirs.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace shmtest
{
// Small arenas: every table fits a few dozen entries.
inline const std::map<std::string, std::string> kSmallSizes = {
    {"Quv/Xdm/maxSipProcessTblSize", "16384"}, {"Quv/Xdm/maxContactTblSize", "65536"},
    {"Quv/Xdm/maxDbUpdateQueueTblSize", "65536"}, {"Quv/Xdm/maxAssocEpTblSize", "65536"},
    {"Quv/Xdm/maxEpEncryptTblSize", "65536"}, {"Quv/Xdm/maxAccessTokenTblSize", "65536"},
};

class cShmTestNode
{
public:
    explicit cShmTestNode(const std::map<std::string, std::string>& config = kSmallSizes)
    {
        XDM::ShmCachedTbl::detach();
        m_dir = vyttest::makeTempDirForProcess("provshare");
        ::mkdir((m_dir + "/log").c_str(), 0700);
        std::string text;
        for (const auto& [key, value] : config)
            text += key + " = " + value + "\n";
        vyttest::writeFile(m_dir + "/config", text);
        ::setenv("QUV_HOME", m_dir.c_str(), 1);
        ::setenv("VYT_CFG_FILE", (m_dir + "/config").c_str(), 1);
        ::setenv("VYT_LOG_DIR", (m_dir + "/log").c_str(), 1);
        ::setenv("XLA_DB_FILE", (m_dir + "/translation.db").c_str(), 1);
        ::setenv("DAL_DB_FILE", (m_dir + "/node.db").c_str(), 1);
        XDMI::ShmRuntimeFileName::forgetShmDir();
    }
    ~cShmTestNode() { XDM::ShmCachedTbl::detach(); }
    cShmTestNode(const cShmTestNode&) = delete;
    cShmTestNode& operator=(const cShmTestNode&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string shmDir() const { return m_dir + "/callp/etc/xdm"; }
    std::string file(const char* name) const { return shmDir() + "/" + name; }
    // This process's operator log, its queued lines written first.
    std::string operatorLog() const
    {
        OpLogFlush();
        std::ifstream in(m_dir + "/log/operator.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string m_dir;
};
} // namespace shmtest

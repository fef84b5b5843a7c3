// Test helper: points the operator log at a fresh temporary directory and
// reads back the lines written to it.
#pragma once

#include "OpLog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

class cSipTestLog
{
public:
    cSipTestLog()
    {
        const char* before = std::getenv("VYT_LOG_DIR");
        m_hadBefore = before != nullptr;
        if (m_hadBefore)
            m_before = before;
        char dir[] = "/tmp/sipcmn_test_XXXXXX";
        if (mkdtemp(dir) != nullptr)
        {
            m_dir = dir;
            m_owner = getpid();
            setenv("VYT_LOG_DIR", dir, 1);
        }
    }
    // The log directory goes with the helper (in the process that made it,
    // not in a forked child); the log is where it was before.
    ~cSipTestLog()
    {
        if (m_dir.empty() || getpid() != m_owner)
            return;
        if (m_hadBefore)
            setenv("VYT_LOG_DIR", m_before.c_str(), 1);
        else
            unsetenv("VYT_LOG_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    cSipTestLog(const cSipTestLog&) = delete;
    cSipTestLog& operator=(const cSipTestLog&) = delete;
    // Lines of the operator log that contain `needle` (all lines for "").
    std::vector<std::string> lines(const std::string& needle = "") const
    {
        std::vector<std::string> out;
        std::ifstream in(OpLogFilePath());
        std::string line;
        while (std::getline(in, line))
            if (needle.empty() || line.find(needle) != std::string::npos)
                out.push_back(line);
        return out;
    }
    std::size_t count(const std::string& needle) const { return lines(needle).size(); }

private:
    std::string m_dir;
    std::string m_before;
    bool m_hadBefore = false;
    pid_t m_owner = 0;
};

// Test helper: points the operator log at a fresh temporary directory and
// reads back the lines written to it.
#pragma once

#include "OpLog.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class cSipTestLog
{
public:
    cSipTestLog()
    {
        char dir[] = "/tmp/sipcmn_test_XXXXXX";
        if (mkdtemp(dir) != nullptr)
        {
            m_dir = dir;
            setenv("VYT_LOG_DIR", dir, 1);
        }
    }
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
};

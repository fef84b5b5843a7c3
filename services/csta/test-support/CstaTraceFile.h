// Shared by the plug-in's tests that check trace lines: every line of the
// engine's facilities written (as for a call under detailed trace) to a
// trace file of the test's own, and the text written since the start.
#pragma once

#include "OpRtt.h"
#include "UceTrace.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

class cCstaTraceFile
{
public:
    explicit cCstaTraceFile(const char* name)
    {
        OpRttInit(-1, name);
        m_from = all().size();
        globaldetailedTraceFlag = 1;
    }
    ~cCstaTraceFile() { globaldetailedTraceFlag = 0; }
    cCstaTraceFile(const cCstaTraceFile&) = delete;
    cCstaTraceFile& operator=(const cCstaTraceFile&) = delete;

    std::string since() const
    {
        const std::string text = all();
        return m_from < text.size() ? text.substr(m_from) : std::string();
    }

private:
    static std::string all()
    {
        OpRttReopen();
        std::ifstream in(OpRttTraceFilePath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::size_t m_from = 0;
};

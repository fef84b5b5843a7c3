// The engine's trace lines as a test reads them: every line of the engine's
// facilities written (as for a call under detailed trace) to a trace file of
// the test's own, and the text written since the object was made. With
// allLines the engine's trace switch is turned on too, for lines written
// only while it is on; both switches are put back at the end.
#pragma once

#include "OpRtt.h"
#include "UceTrace.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

class cUceTraceFile
{
public:
    explicit cUceTraceFile(const char* name, bool allLines = false)
    {
        OpRttInit(-1, name);
        m_from = all().size();
        m_detailed = globaldetailedTraceFlag;
        m_on = vytTraceIsOn;
        globaldetailedTraceFlag = 1;
        if (allLines)
            vytTraceIsOn = 1;
    }
    ~cUceTraceFile()
    {
        globaldetailedTraceFlag = m_detailed;
        vytTraceIsOn = m_on;
    }
    cUceTraceFile(const cUceTraceFile&) = delete;
    cUceTraceFile& operator=(const cUceTraceFile&) = delete;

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
    unsigned char m_detailed = 0;
    unsigned char m_on = 0;
};

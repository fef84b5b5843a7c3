// The plug-in's trace lines as a test reads them: every line written (as
// for a call under detailed trace) to a trace file of the test's own, and
// the text written since the object was made.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "OpRtt.h"
#include "UceTrace.h"

class cSilmTraceFile
{
public:
    explicit cSilmTraceFile(const char* name)
    {
        OpRttInit(-1, name);
        m_from = all().size();
        m_detailed = globaldetailedTraceFlag;
        m_on = vytTraceIsOn;
        globaldetailedTraceFlag = 1;
        vytTraceIsOn = 1;
    }
    ~cSilmTraceFile()
    {
        globaldetailedTraceFlag = m_detailed;
        vytTraceIsOn = m_on;
    }
    cSilmTraceFile(const cSilmTraceFile&) = delete;
    cSilmTraceFile& operator=(const cSilmTraceFile&) = delete;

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
    std::string::size_type m_from = 0;
    unsigned char m_detailed = 0;
    unsigned char m_on = 0;
};

// The plug-in's lines written while only the plain (info) level of the
// services' trace is on: a line written at the error or warning level is
// not among them.
#pragma once

#include <string>

#include "SilmTraceFile.h"
#include "UceTrace.h"

class cSilmPlainLines
{
public:
    explicit cSilmPlainLines(const char* name) : m_file(name), m_mask(OpRttXtraMask)
    {
        uceRegisterSvcFacility();
        globaldetailedTraceFlag = 0;
        OpRttXtraMask = static_cast<int>(uceServiceRttFlag(6));
    }
    ~cSilmPlainLines() { OpRttXtraMask = m_mask; }
    cSilmPlainLines(const cSilmPlainLines&) = delete;
    cSilmPlainLines& operator=(const cSilmPlainLines&) = delete;
    std::string since() const { return m_file.since(); }

private:
    cSilmTraceFile m_file;
    int m_mask;
};

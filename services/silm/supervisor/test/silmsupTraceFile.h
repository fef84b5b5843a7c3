// The plug-in's trace lines written while calls of the in-process engine
// run: the engine sets the detailed-trace flag from each message's own trace
// id, so every facility flag is switched on as well while the object lives.
#pragma once

#include "OpRtt.h"
#include "SilmTraceFile.h"

class cSilmSupTraceFile : public cSilmTraceFile
{
public:
    explicit cSilmSupTraceFile(const char* name) : cSilmTraceFile(name), m_mask(OpRttXtraMask) { OpRttXtraMask = ~0; }
    ~cSilmSupTraceFile() { OpRttXtraMask = m_mask; }
    cSilmSupTraceFile(const cSilmSupTraceFile&) = delete;
    cSilmSupTraceFile& operator=(const cSilmSupTraceFile&) = delete;

private:
    int m_mask;
};

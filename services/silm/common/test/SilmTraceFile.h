// The plug-in's trace lines as a test reads them: the engine's trace file of
// the test's own (UceTraceFile.h), with every line of the engine written,
// also those written only while its trace switch is on.
#pragma once

#include "UceTraceFile.h"

class cSilmTraceFile : public cUceTraceFile
{
public:
    explicit cSilmTraceFile(const char* name) : cUceTraceFile(name, true) {}
};

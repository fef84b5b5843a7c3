// The trace object of the CSTA XML library: its own run-time trace facility
// and the bit at which its six level flags start. The program registers the
// facility and the flags (ERROR, WARNING, INFO, DETAIL, ENTRY_EXIT,
// INTERFACE on consecutive bits from the start bit) and stores the id here;
// until then the library writes no trace line.
#pragma once

struct sTlsTraceObj
{
    const char* facility = "CSTA_XML";
    int traceId = -1;
    unsigned startBit = 1;

    // The flag of a level: 0 ERROR, 1 WARNING, ... 5 INTERFACE.
    unsigned flagOf(int level) const { return startBit << level; }
};

// The library's one trace object.
sTlsTraceObj& GetTlsTraceObj();

// The operational-measurement tables of a process that reports to them: a
// process attaches before its first report and detaches at its end. The
// counters themselves are the calling process's own (OmmApi.h); attach
// makes them ready for the process, threaded telling whether it reports
// from several threads.
#pragma once

namespace OMM
{
class CachedTbl
{
public:
    // True when the tables can be used (a second attach keeps them).
    static bool attach(bool threaded);
    // The process reports no more; its counters are kept. True.
    static bool detach();
    static bool attached();
    static bool threaded();
};
} // namespace OMM

// The stand-in's record of what it did: one line per action it takes, in
// "<log directory>/mediasrv-actions.log", for tests to read (it plays
// nothing, so the record is what shows a treatment was asked for).
//
// The file is opened once per log directory and kept open (opened again when
// the log directory moves or the file was removed). The lines of one engine event are gathered while
// a cRecordBatch lives and written with one write when it ends (or sooner,
// when they pass kRecordBufferBytes), so a process that dies while handling
// an event loses at most that event's lines (a request holds at most four
// items: a few hundred bytes). A line recorded outside a batch is written at
// once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MediaSrv
{
constexpr std::size_t kRecordBufferBytes = 4096;

// "<call context> <action> <intercept id> <requesting model>".
void record(const char* action, int32_t interceptId, int32_t requester);

// Gathers the lines recorded while it lives (one per thread at a time:
// nested batches join the outer one) and writes them when it ends.
class cRecordBatch
{
public:
    cRecordBatch();
    ~cRecordBatch();
    cRecordBatch(const cRecordBatch&) = delete;
    cRecordBatch& operator=(const cRecordBatch&) = delete;

private:
    bool m_outer;
};
} // namespace MediaSrv

// The stand-in's record of what it did: one line per action it takes, in
// "<log directory>/mediasrv-actions.log", for tests to read (it plays
// nothing, so the record is what shows a treatment was asked for).
#pragma once

#include <cstdint>

namespace MediaSrv
{
// "<call context> <action> <intercept id> <requesting model>".
void record(const char* action, int32_t interceptId, int32_t requester);
} // namespace MediaSrv

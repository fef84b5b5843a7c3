// The streams and the log of the dump mode, shared by its listings, its
// usage screen and its maintenance commands (one process, one thread).
#pragma once

#include <cstdio>

namespace sipdump
{
// Keys are read from gIn; prompts and results go to gOut, failures to gErr
// (cSipShmDumpUtil::setStreams changes the three).
extern FILE* gIn;
extern FILE* gOut;
extern FILE* gErr;
// The dump log while it is open (null otherwise).
extern FILE* gLog;

// Opens the dump log for appending, unbuffered; when it cannot be opened
// says so and gives the error stream instead.
FILE* openLog();
void closeLog();
} // namespace sipdump

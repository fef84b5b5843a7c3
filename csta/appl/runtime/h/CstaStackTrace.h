// The crash stack-trace writer: a thread that dies of a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes its stack to
// "<log dir>/ctigate-<pid>.stack" (appended, created 0600, never through a
// symbolic link); the handler installed before it (the platform's crash
// line) or the default action then takes the signal (the core dump and the
// exit status stay as they were). In a build with the address
// sanitizer the sanitizer writes the crash report instead and nothing is
// armed.
#pragma once

#include <string>

// Arms the writer; false when it is not armed (sanitizer build, or the
// handlers could not be installed).
bool stackTraceInit();
// The file the writer writes to ("" before it is armed).
const std::string& stackTracePath();

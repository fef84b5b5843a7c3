// The maker's common start-up helpers: signal set-up, the error utility and
// the software-version global.
#pragma once

#include <csignal>

// Sets up the process's signal handling. The signals in `ownSignals` are the
// ones the program handles itself: one that still has the default action gets
// a handler that does nothing (so the signal interrupts a blocking call and
// does not end the process) until the program installs its own; a handler
// the program installed before is kept. For the other signals:
// SIGPIPE is ignored (a broken socket is reported by the failing write);
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT write the operator-log lines
// still queued (OpLog.h; skipped when its locks stay held) and the line
// "process terminated by signal <n>" (without time stamp: the handler only
// tries locks and calls write()) to the trace file and then end the process
// with the default action, so that the node restarts it. Everything else keeps its default. A null set means
// an empty set. Returns 0, or -1 when a handler could not be installed.
int sighdl_init(const sigset_t* ownSignals);
int sighdl_init(const sigset_t& ownSignals);

// Common error utility: a static object of this class in a source file makes
// sure the trace and log services are ready before that file's code runs.
class quvErrUtlInit
{
public:
    quvErrUtlInit();
};

// Software version of the message formats the peers speak. 16 is the current
// version: event bundling and unconverted call-engine messages need it.
extern int WiBOldSwVersion;

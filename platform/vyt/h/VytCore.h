// The platform's core-image service: a snapshot of the calling process for
// post-mortem analysis, written while the process goes on.
#pragma once

extern "C" {
// Forks a copy of the process that aborts at once, so that the system writes
// its core image (where the core size limit allows one), and waits for the
// copy to end. Async-signal-safe: a fatal-signal handler may call it before
// it lets the signal end the process. 0 when the copy was made, -1 when not.
int VytWriteCore(void);
}

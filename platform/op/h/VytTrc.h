// The platform trace of a process (VytTrc*): it names the process's trace
// file and writes platform trace lines and hex dumps into it. It shares the
// trace file of the run-time trace (OpRtt.h): <log dir>/<name>.trc.
//
// VytTrcInit takes the trace file id: a name (the trace file id, logical name
// or own alias), or the node-manager attach record, whose first field is the
// process name. Both forms are read the same way: a NUL-terminated name of at
// most 64 characters at the start of what the argument points to. Characters
// other than letters, digits, '_', '-' and '.' become '_' in the file name.
//
// Results: VytSuccess, or VytFailure with ___VytErrno = VYT_EINVAL for a null
// or empty name. Thread-safe.
#pragma once

#include "VytNm.h"
#include "VytTypes.h"

VytResult_t VytTrcInit(const char* traceFileId);
VytResult_t VytTrcInit(const VytNmAttachInfo_t* attachRecord);

// Closes the trace file; later lines open it again.
VytResult_t VytTrcDetach();

// One line of text (channel and level are the caller's coordinates; the
// caller decides whether to trace).
VytResult_t VytTrcTraceData(int channel, int level, const char* text);

// A hex dump of length bytes of data.
VytResult_t VytTrcDumpHex(const void* data, int length, int channel, int level);

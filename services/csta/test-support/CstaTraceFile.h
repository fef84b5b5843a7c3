// Shared by the plug-in's tests that check trace lines: the engine's trace
// file of the test's own (UceTraceFile.h).
#pragma once

#include "UceTraceFile.h"

using cCstaTraceFile = cUceTraceFile;

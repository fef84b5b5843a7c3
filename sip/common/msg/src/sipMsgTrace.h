// Trace line of an outgoing message: "[source_line] " prefix, written when
// the level is on or the message is under per-call trace.
#pragma once

#include "sipCmnTrace.h"

#define SIPMSG_TRACE(level, fmt, ...) trace((level), "[%s_%d] " fmt, SRC, __LINE__, ##__VA_ARGS__)

// Trace lines of the token, single-sign-on and stale-contact checks: written
// when the level's flag is on, and also when the request's call is under
// call trace. Lines begin "[source_line] ". Secrets (tokens, keys, passwords)
// are never passed here.
#pragma once

#include "sipCmnTrace.h"

#include <cstdint>

void sipTokenTrace(bool callTrace, uint32_t traceCallId, unsigned flag, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define SIPTOKEN_TRACE(callTrace, callId, flag, src, fmt, ...) \
    sipTokenTrace((callTrace), (callId), (flag), "[%s_%d] " fmt, (src), __LINE__, ##__VA_ARGS__)

// The C library's heap settings of uagate, read from the node's
// configuration once at start, before any thread runs (a glibc arena takes
// them when it is made).
//
// Each thread allocates from an arena of its own, which glibc makes
// writable only as far as each request needs: a few pages and an mprotect
// call at a time. A UDP non-INVITE transaction keeps its buffers (some 5 kB
// a REGISTER) for 32 s after its answer, so under a burst of registrations
// the arenas grow all through it, one system call every request or two. A
// top pad makes each new heap of an arena (at most 64 MB) writable in one
// step and keeps that much freed memory at the top of a heap for the next
// burst instead of handing it back. Setting the pad stops glibc's own
// moving of its mmap and trim thresholds, so the mmap threshold is set too:
// a request below it comes from the heap, not from an mmap of its own.
//
// Keys (bytes, or a count of arenas), with their defaults:
//   Quv/Sip/MallocTopPad         64 MB   M_TOP_PAD
//   Quv/Sip/MallocTrimThreshold  -1      M_TRIM_THRESHOLD
//   Quv/Sip/MallocMmapThreshold  4 MB    M_MMAP_THRESHOLD (glibc takes at most 32 MB)
//   Quv/Sip/MallocArenaMax       -1      M_ARENA_MAX
// A negative value leaves glibc's own default; a missing key or one that is
// not a number takes the default above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One heap setting: its key, its default and the glibc option it sets.
struct sSipMallocSetting
{
    const char* key;
    int32_t defaultValue;
    int option;
    const char* optionName;
};

// The settings in the order they are applied.
const std::vector<sSipMallocSetting>& sipMallocSettings();

// The setter of a glibc option (mallopt): 1 when it took the value.
using tSipMalloptFn = int (*)(int option, int value);

// Reads every key and hands each value of 0 or more to setter; returns one
// line for each value the setter refused (its option keeps glibc's value).
std::vector<std::string> sipApplyMallocSettings(tSipMalloptFn setter);

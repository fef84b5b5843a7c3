// Statistics counters (VytSta*): named 64-bit counters kept node-wide in a
// memory-mapped file (<run dir>/vytsta.counters), so that every process of
// the node counts into the same counter and the lister `vytstat` shows them.
//
// A counter comes into being when a process first opens or activates it.
// Counting works on every open handle, whether the counter was activated or
// not; activation marks the counter as collected and records its period
// (callers pass 300 seconds), which the lister shows. Increments and
// decrements are lock-free and safe from any thread and process.
//
// Results: 0 (VytSuccess) or 1 (VytFailure) with ___VytErrno:
//   VYT_EACTIVE (2179) VytStaActivateCounter on an active counter (callers
//                      count it as success; nothing changes)
//   VYT_ENOENT (2)     no counter of that name (reset, deactivate)
//   VYT_EINVAL (22)    null argument, name empty or longer than 63
//                      characters, handle not open
//   VYT_EBUSY (16)     the counter file cannot be opened
//   VYT_STA_ENOSPC     the file holds VYT_STA_MAX_COUNTERS counters already
#pragma once

#include "VytTypes.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr int VYT_STA_MAX_NAME = 64;            // with the NUL
constexpr int VYT_STA_MAX_COUNTERS = 4096;
constexpr int VYT_STA_ENOSPC = 28;

// Handle of an open counter; 0 is "not open".
using VytStaHandle_t = std::int32_t;

extern "C" {

// Opens (creating when needed) the counter and sets *handle.
VytResult_t VytStaOpenCounter(const char* name, VytStaHandle_t* handle);
// Closes the handle (*handle becomes 0); the counter and its value stay.
VytResult_t VytStaCloseCounter(VytStaHandle_t* handle);
// Marks the counter as collected with the given period in seconds (creating it when needed).
VytResult_t VytStaActivateCounter(const char* name, std::int32_t periodSec);
// Marks it as not collected; the value stays.
VytResult_t VytStaDeactivateCounter(const char* name);
VytResult_t VytStaIncrementCounter(const VytStaHandle_t* handle, std::int32_t amount);
VytResult_t VytStaDecrementCounter(const VytStaHandle_t* handle, std::int32_t amount);
// Sets the value to 0.
VytResult_t VytStaResetCounter(const char* name);

} // extern "C"

namespace vyt::sta
{
struct sCounterView
{
    std::string m_name;
    std::int64_t m_value;
    bool m_active;
    std::int32_t m_periodSec;
};
// Calls fn for every counter of the node in creation order; false when the
// counter file cannot be opened.
bool forEachCounter(const std::function<void(const sCounterView&)>& fn);
// Value of a counter by name; false when there is none.
bool readCounter(const char* name, std::int64_t& value);
} // namespace vyt::sta

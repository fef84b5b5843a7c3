// Operational measurements per endpoint (OMM): counts of SIP messages kept
// per endpoint id and counter number, for the reports of each subscriber.
//
// This stand-in keeps the counts in the calling process, thread-safe, and
// lets tests and tools read them back. Counter numbers are 0 ..
// OMM_MAX_SIP_COUNTERS - 1; endpoint id 0 is "no endpoint" and is refused.
// At most OMM_MAX_ENDPOINTS endpoints are kept: a new endpoint beyond that is
// refused, so a flood of distinct ids cannot grow the table without bound.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OMM
{
constexpr int OMM_MAX_SIP_COUNTERS = 128;
constexpr std::size_t OMM_MAX_ENDPOINTS = 1u << 20;

// Results of the calls.
constexpr int OMM_SUCCESS = 0;
constexpr int OMM_EINVAL = 1;   // endpoint 0 or counter out of range
constexpr int OMM_ENOSPC = 2;   // endpoint table full

class OMMAPI
{
public:
    // Adds `amount` to the endpoint's counter: OMM_SUCCESS or an error.
    static int ommIncSipEpCounter(uint32_t endpointId, int counter, int amount);

    // The endpoint's count of the counter (0 when never counted).
    static int64_t ommGetSipEpCounter(uint32_t endpointId, int counter);
    // Number of endpoints with any count.
    static std::size_t ommSipEpCount();
    // Adds a call's usage time to the endpoint's usage duration:
    // OMM_SUCCESS, or OMM_EINVAL for endpoint 0 or negative seconds.
    static int ommUpdateSipEpCallDuration(uint32_t endpointId, int seconds);
    // The endpoint's usage duration in seconds (0 when never reported).
    static int64_t ommGetSipEpCallDuration(uint32_t endpointId);
    // Forgets every count and duration.
    static void ommResetSipEpCounters();

    // The endpoint counters of the node: a signalling manager registers at
    // start and leaves at exit; attach and detach count the users (0 on
    // success, OMM_EINVAL when detaching more than attached).
    static int ommAttachSipEpSM();
    static int ommDetachSipEpSM();
    // Number of users registered with the endpoint counters.
    static int ommSipEpUsers();

    // The BGCF counters of the node: attach and detach count the users (0
    // on success, OMM_EINVAL when detaching more than attached).
    static int ommAttachBgcfSM();
    static int ommDetachBgcfSM();
    // Adds `amount` to counter `counter` (0..OMM_MAX_BGCF_COUNTERS-1) of BGCF
    // group `group` (0..OMM_MAX_BGCF_GROUPS-1): OMM_SUCCESS or OMM_EINVAL.
    static int ommIncBGCFCounter(int group, int counter, int amount);
    static int64_t ommGetBGCFCounter(int group, int counter);
};
constexpr int OMM_MAX_BGCF_GROUPS = 16;
constexpr int OMM_MAX_BGCF_COUNTERS = 16;
} // namespace OMM

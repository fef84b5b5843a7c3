// The monitoring session's local events as the leg handlers raise them: the
// ids (98-122) and the payload records, byte for byte as the session reads
// them back from the start of the event's data area.
#pragma once

#include <cstdint>

namespace silmService
{
namespace leg
{
enum eSilmAgLocalEvent : int
{
    EvStartTag = 99,
    EvCheckMonitors = 101,
    EvStartMonitor = 102,    // payload: the start-monitoring request's MWC information
    EvStopMonitor = 103,     // payload: the notification's MWC information
    EvSuspend = 104,
    EvResume = 105,
    EvCallEnd = 106,         // no payload
    EvRestartWithExtCircuit = 107,
    EvRestartWithCircuit = 108,
    EvCShellResponse = 110,
    EvSsalResponse = 111,
    EvCBridgeResponse = 113,
    EvHandoverResp = 114,    // payload: the hand-over response's MWC information
    EvInfoResp = 115,        // payload: the circuit-information response's MWC information
    EvCShellError = 116,
    EvMsgTimeout = 117,
    EvSvcTerminateResp = 120,
};

struct sStartTagData
{
    uint8_t m_zero = 0;
    uint8_t m_noMedia = 0;          // set: no media is requested
    uint8_t m_rsvd2[2] = {};
    int32_t m_interceptSelector = 0;  // 1: the pick-up's intercept
    uint8_t m_bypassCircuitCreation = 0;
    uint8_t m_rsvd9[3] = {};
    bool requestMedia() const { return m_noMedia == 0; }
};
static_assert(sizeof(sStartTagData) == 12);

struct sSuspendData
{
    int32_t m_cause = 2;
    uint8_t m_transferring = 0;
    uint8_t m_rsvd5[3] = {};
};
static_assert(sizeof(sSuspendData) == 8);

struct sResumeData
{
    uint8_t m_first = 0;
    uint8_t m_endOfHold = 0;  // set: the resume ends a hold
};
static_assert(sizeof(sResumeData) == 2);

struct sCheckMonitors
{
    int32_t m_interceptSelector = 0;
    uint8_t m_waitForMedia = 0;
    uint8_t m_rsvd5[3] = {};
};
static_assert(sizeof(sCheckMonitors) == 8);

struct sRestartExtData
{
    int32_t m_reason = 0;     // eSilmCircuitRestartReason
    uint8_t m_onDemand = 0;
    uint8_t m_rsvd5[3] = {};
};
static_assert(sizeof(sRestartExtData) == 8);

struct sRestartData
{
    uint8_t m_noMedia = 0;
    uint8_t m_rsvd1[3] = {};
    int32_t m_reason = 0;
};
static_assert(sizeof(sRestartData) == 8);

struct sSvcTerminateRespData
{
    uint8_t m_success = 0;
    uint8_t m_rsvd1[3] = {};
    int32_t m_model = 0;
    uint8_t m_extCircuit = 0;
    uint8_t m_rsvd9[3] = {};
};
static_assert(sizeof(sSvcTerminateRespData) == 12);

// Suspend causes and restart reasons the legs give.
constexpr int32_t kSuspendCallCleared = 1;
constexpr int32_t kSuspendHold = 2;
constexpr int32_t kSuspendTransfer = 3;
constexpr int32_t kSuspendHandover = 7;
constexpr int32_t kRestartConferenceReverts = 3;
constexpr int32_t kRestartIntoConference = 4;
} // namespace leg
} // namespace silmService

// The monitoring session's local events as the leg handlers raise them: the
// ids (98-122) and the payload records the session reads back from the start
// of the event's data area.
#pragma once

#include <cstdint>

#include "silmagSessionEvents.h"

namespace silmService
{
namespace leg
{
// The session's own ids and payload records (silmagSessionEvents.h) under
// the names the leg handlers use.
enum eSilmAgLocalEvent : int
{
    EvStartTag = EvSilmAgStartTag,
    EvCheckMonitors = EvSilmAgCheckMonitors,
    EvStartMonitor = EvSilmAgStartMonitor,  // payload: the start-monitoring request's MWC information
    EvStopMonitor = EvSilmAgStopMonitor,    // payload: the notification's MWC information
    EvSuspend = EvSilmAgSuspend,
    EvResume = EvSilmAgResume,
    EvCallEnd = EvSilmAgCallEnd,  // no payload
    EvRestartWithExtCircuit = EvSilmAgRestartWithExtCircuit,
    EvRestartWithCircuit = EvSilmAgRestartWithCircuit,
    EvCShellResponse = EvSilmAgCShellResponse,
    EvSsalResponse = EvSilmAgSsalResponse,
    EvCBridgeResponse = EvSilmAgCBridgeResponse,
    EvHandoverResp = EvSilmAgHandoverResp,  // payload: the hand-over response's MWC information
    EvInfoResp = EvSilmAgInfoResp,          // payload: the circuit-information response's MWC information
    EvCShellError = EvSilmAgCShellError,
    EvMsgTimeout = EvSilmAgMsgTimeout,
    EvSvcTerminateResp = EvSilmAgSvcTerminateResp,
};

using silmService::sCheckMonitors;
using silmService::sRestartData;
using silmService::sRestartExtData;
using silmService::sResumeData;
using silmService::sStartTagData;
using silmService::sSuspendData;
using silmService::sSvcTerminateRespData;

// Suspend causes and restart reasons the legs give.
constexpr int32_t kSuspendCallCleared = 1;
constexpr int32_t kSuspendHold = 2;
constexpr int32_t kSuspendTransfer = 3;
constexpr int32_t kSuspendHandover = 7;
constexpr int32_t kRestartConferenceReverts = 3;
constexpr int32_t kRestartIntoConference = 4;
} // namespace leg
} // namespace silmService

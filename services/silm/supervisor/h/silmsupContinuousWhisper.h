// The continuous supervisor's whisper: a listening supervisor (state 13)
// asks the agent's call to let the agent hear it (a begin-conference
// request of monitor type 4, 2 s for the answer, state 21); accepted, it is
// marked whispering in the agent's store entry and its port made active
// (mode 1), and it whispers (state 22) until the toggle key or the CTI side
// takes it back to listening (the port send-only again, mode 2), it barges
// in, holds, hangs up or the agent's call goes. The last whispering
// supervisor tells the agent that whisper ends. Every request is answered
// in its own channel: the toggle key's status (4 taken, 0 idle) or the CTI
// side's change-connection answer (result 2 refused) and resume reports
// (monitoring type 5 whisper, 2 back to listening). Each port modification
// waits at most 4 s for the media server.
//
// Handlers take (event, distributor) and return the next state (-1 stay).
#pragma once

#include <cstdint>

class UceDistributor;

namespace silmService
{
constexpr int32_t SILM_CO_WHISPER_TIMER_MS = 2000;
// The port's connection mode while whispering (listens and talks).
constexpr int32_t SILM_PORT_ACTIVE = 1;
// The CTI side's monitoring type of a whisper.
constexpr int32_t SILM_CSTA_MONITORING_WHISPER = 5;

// Validates and sends the whisper request: 21, or -1 (refused, answered).
int SilmCoProcessWhisperRequest(void* distributor);
// From whisper back to listening: the store's mark cleared (the agent told
// when nobody whispers any more), the port made send-only; 8.
int SilmCoProcessSilentMonitorRequest(void* distributor);
// The CTI side's resume report with a cause and a monitoring type (the
// agent's call reported with cause 14, in monitoring).
void SilmCoSendCstaInfoResume(UceDistributor* distributor, int32_t cause, int32_t monitoringType);
void SilmCoClearWhisperStatusAndNotifyAgent(UceDistributor* distributor);
void SilmCoClearWhisperStatus(UceDistributor* distributor, bool resetStore);
void SilmCoRejectWhisperRequest(UceDistributor* distributor, bool resetStore);
// A media-server refusal while entering or leaving the whisper: the CTI
// side told, the session ended as on an error.
int SilmCoWhisperFailure(void* event, void* distributor, int32_t error);

// State 21: the agent's answer, its time-out, the supervisor's release.
int SilmCoWaitWhisperResp_EvMWCInfo(void* event, void* distributor);
int SilmCoWaitWhisperResp_EvTimeout(void* event, void* distributor);
int SilmCoWaitWhisperResp_EvReleaseA(void* event, void* distributor);
// State 22: the agent side's messages and the toggle key, the CTI side's
// requests, the supervisor's media and release.
int SilmCoInWhisper_EvMWCInfo(void* event, void* distributor);
int SilmCoInWhisper_EvCSTAInfo(void* event, void* distributor);
int SilmCoInWhisper_EvMediaInfoA(void* event, void* distributor);
int SilmCoInWhisper_EvReleaseA(void* event, void* distributor);

// Continuations of the port modifications (the media-server state 8).
int SilmCoWaitWhisperResp_postHandleConnActiveMSAck(void* event, void* distributor);
int SilmCoWaitWhisperResp_postHandleConnActiveMSNack(void* event, void* distributor);
int SilmCoInWhisper_postHandleSuspendMSAck(void* event, void* distributor);
int SilmCoInWhisper_postHandleSuspendMSNack(void* event, void* distributor);
int SilmCoInWhisper_postHandleConnActiveSDPMSAck(void* event, void* distributor);
int SilmCoInWhisper_postHandleConnActiveSDPMSNack(void* event, void* distributor);
int SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSAck(void* event, void* distributor);
int SilmCoInWhisper_postHandleConnSendOnlyNoSDPMSNack(void* event, void* distributor);

void SilmCoRegisterWhisperRoutines();
}  // namespace silmService

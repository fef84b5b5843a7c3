// The continuous supervisor's barge-in: the request to the conference
// controller (13 s for its answer, state 16), the answer to the requester
// (the CTI side's change-connection answer, or the toggle key's status: 4
// taken, 0 refused), and the barge-in conference (state 15), which a
// fall-back to a basic call turns into state 20. Whisper keeps its default
// rows.
#pragma once

#include <cstdint>

class UceDistributor;
struct sMwciToggleKey;

namespace silmService
{
constexpr int32_t SILM_CO_BARGE_IN_TIMER_MS = 13000;

// Validates and sends the barge-in request: 16, or -1 (refused, answered).
int SilmCoProcessBargeInRequest(void* event, void* distributor);
// The requester's answer in its own channel; 1 when sent.
int SilmCoSendBargeInResponse(UceDistributor* distributor, bool success);
// The toggle-key message with the stored toggle data; 1 when raised.
int SilmCoSendToggleKeyMsg(UceDistributor* distributor, int32_t status, bool result);
// The same for the given toggle data (a key answered without being taken).
int SilmCoSendToggleKeyMsg(UceDistributor* distributor, const sMwciToggleKey& key, int32_t status, bool result);
// The change-connection answer, unless the toggle key asked (or forced).
void SilmCoSendCstaChangeConnectionInfoRespIfApplicable(UceDistributor* distributor, int32_t result, bool force);

// State 16: the controller's answer, its time-out.
int SilmCoWaitBargeinResp_EvMWCInfo(void* event, void* distributor);
int SilmCoWaitBargeinResp_EvTimeout(void* event, void* distributor);
// State 15: the conference's messages, the supervisor's media (the
// controller answers them), the release acknowledgement of its side.
int SilmCoBargeIn_EvMWCInfo(void* event, void* distributor);
int SilmCoBargeIn_EvMediaInfoA(void* event, void* distributor);
int SilmCoBargeIn_EvReleaseAckA(void* event, void* distributor);
}  // namespace silmService

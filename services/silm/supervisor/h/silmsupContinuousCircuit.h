// The continuous supervisor's port on the agent's monitoring circuit: the
// agent's first supervisor creates the circuit, every further one adds a
// port to it; when the media server loses the circuit the first supervisor
// creates it again and tells the others, who re-attach. State 17 waits for
// an intercept played to the supervisor. Each request keeps its two
// post-handlers as the call's pending pair; a post-handler given the answer
// of another request (its service index) keeps both and waits on.
//
// Routines take (event, distributor) and return the next state (-1 stay, 0
// end the service) unless noted.
#pragma once

#include <cstdint>

#include "SvcServicesContext.h"

class UceEvent;

namespace silmService
{
// Service indexes the media server echoes.
constexpr int32_t SILM_CO_INDEX_PLAY_INTERCEPT = 1;
constexpr int32_t SILM_CO_INDEX_PLAY_TO_PORT = 2;
constexpr int32_t SILM_CO_INDEX_CREATE_CIRCUIT = 3;
constexpr int32_t SILM_CO_INDEX_ADD_PORT = 4;
constexpr int32_t SILM_CO_INDEX_RESTART_ON_HOLD = 5;
constexpr int32_t SILM_CO_INDEX_MODIFY_PORT = 6;
constexpr int32_t SILM_CO_RESTART_WAIT_MS = 1500;

// The media server's answer carried by the event; false for any other
// event (a timer).
bool SilmCoMsAnswerOf(const UceEvent* event, sMediaSrvrResp& answer);

// Creates the circuit when this supervisor is alone in the agent's list (or
// the list cannot be read), else adds a port to the circuit; 8.
int SilmCoCreateCircuitOrAddPort(void* event, void* distributor);
int SilmCoCreateCirquit(void* event, void* distributor);
int SilmCoAddPortToCirquit(void* event, void* distributor);

// Event 87: the first supervisor asks the supervisor's media again to
// create the circuit anew (18), the others wait for its circuit (23).
int SilmCoProcessMSReleased(void* event, void* distributor);
// The supervisor's media information during a restart: creates the circuit
// or adds the port (index 4, or 5 for a hold: port inactive); 8, or -1 for
// an event that is no request.
int SilmCoRestartWithMedia(void* event, void* distributor);
// Sends the circuit to every other continuous supervisor of the agent; 1
// when sent.
int SilmCoSendCircuitInfoRespToAll(bool success);

// State 17 (events 48, 100, 11, 25 and 26, 13 and 66).
int SilmCoPlayMSIntercept_EvMSResp(void* event, void* distributor);
int SilmCoPlayMSIntercept_EvTimeout(void* event, void* distributor);
int SilmCoPlayMSIntercept_EvMediaInfoA(void* event, void* distributor);
int SilmCoPlayMSIntercept_EvMWCInfo(void* event, void* distributor);
int SilmCoPlayMSIntercept_EvReleaseA(void* event, void* distributor);

void SilmCoRegisterCircuitRoutines();
}  // namespace silmService

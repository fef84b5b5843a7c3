// The states every supervisor machine shares: state 2, collecting the
// agent's number from the supervisor through the media server (continuous
// and barge-in tables), and state 4, the failure state (continuous and
// on-demand tables), with the common failure routine by which every
// supervisor machine ends a session on an error.
//
// Handlers are state-machine actions: (event, distributor) as two untyped
// pointers; they return the next state (-1 stay, 0 end the service). They
// work on the supervisor context the owning model has loaded.
#pragma once

#include <cstdint>

#include "cStateEventMachine.h"
#include "SilmServiceHelpers.h"

namespace silmService
{
// State numbers shared by the supervisor tables.
constexpr int SILM_SUP_STATE_ROUTING_RESPONSE = 1;  // waiting for the associator's routing response
constexpr int SILM_SUP_STATE_COLLECT_AGENT_DN = 2;
constexpr int SILM_SUP_STATE_FAILURE = 4;
constexpr int SILM_SUP_DEFAULT_EVENT = 198;

// The agent's number collection.
constexpr int32_t SILM_SUP_PROMPT_AGENT_DN = 912;
constexpr const char* SILM_SUP_DIGIT_MAP_TIMED = "x.T";
constexpr const char* SILM_SUP_DIGIT_MAP_HASH = "x.#";
constexpr int32_t SILM_SUP_COLLECT_TIMER_MS = 120000;
constexpr int32_t SILM_SUP_COLLECT_TIMER_EVENT = 79;  // EvUCERmRespTimeout
constexpr int32_t SILM_SUP_MAX_COLLECTIONS = 3;
constexpr int32_t SILM_SUP_COLLECT_SVC_INDEX = 1;
// The longest agent number taken from the collected digits (the SETUP's
// called-number field).
constexpr size_t SILM_SUP_MAX_AGENT_DN = 32;

// The supervisor's call is released with cause 31, release reason 18.
constexpr int32_t SILM_SUP_RELEASE_CAUSE = silmService::SILM_SERVICE_RELEASE_CAUSE;
constexpr int32_t SILM_SUP_RELEASE_REASON = silmService::SILM_SERVICE_RELEASE_REASON;

// Announcements of the failure routine.
constexpr int32_t SILM_SUP_ANN_GENERAL_FAILURE = 594;

extern const sStateEvent SilmSupCmnCollectAgentDNTable[];
extern const sStateEvent SilmSupCmnFailureTable[];

// Starts one collection of the agent's number (prompt 912, the two digit
// maps, service index 1, the 120 s timer for the current model); 2.
int SilmSupCmnCollectAgentDN_DnEmptyOrError(void* event, void* distributor);
// State 2: the collection's answer, its timer, the supervisor's release.
int SilmSupCmnCollectAgentDN_EvMSResp(void* event, void* distributor);
int SilmSupCmnCollectAgentDN_EvTimeout(void* event, void* distributor);
int SilmSupCmnCollectAgentDN_EvReleaseA(void* event, void* distributor);

// Ends the session on an error: closes an open media-information exchange
// with the supervisor's phone, reports the failure to the CTI side and plays
// `intercept` (to the supervisor's leg, or with `toPort` to its conference
// port): 4; with intercept 0 releases the call at once: 0.
int SilmSupCmnFailure_Failure(void* event, void* distributor, int32_t intercept, bool toPort);
// State 4: the end of the announcement on the supervisor's leg (service
// index 1) releases the call; any other answer changes nothing.
int SilmSupCmnFailure_EvMSResp(void* event, void* distributor);

// The default row of both states: traced, the state kept.
int SilmSupCmnHandleUnexpected(void* event, void* distributor);

// Asks the engine to release the supervisor's call (cause 31, reason 18).
void SilmSupReleaseCall(void* distributor);
// Asks the associator to translate the SETUP's called party again and route
// the call by the result: false (traced) when the request was not raised.
bool SilmSupRaiseTranslateDigits(void* distributor);
}  // namespace silmService

// Handlers shared by many states and the information-message helpers that
// the dispatch calls. The shared-processing and information-message Parts
// fill them; until then they act as "nothing to do".
#pragma once

#include <cstdint>

class UceEvent;
class UceDistributor;
struct sCstaInfoData;

// Events of a side whose CSTA service is not running for the call: a
// single-call conference the phone builds, holds, resumes or ends (25, 26),
// its change of connection information (a request, 30, goes to the
// conference service; the response is answered and reported), silent
// monitoring (32). No state changes; 1 when the event was handled whole.
int CstaProcessEventsForNonCsta(UceEvent* event, UceDistributor* distributor);
// True when a large-conference event must not reach the state machine.
bool CstaIgnoreLCSEventsIfNeeded(UceEvent* event, UceDistributor* distributor);
// An emergency-location (ALI) response for the role and model.
void CstaProcessCSTAInfoALIResponse(int32_t role, int32_t model, const sCstaInfoData& info);
// The message of the current event (current or buffered), or null.
const void* CstaGetMsgFromEvent();

// The CSTA events of a conference of the call engine's conference service:
// one change on this side is reported for every participant of the
// conference whose number has the CSTA service, with the lines of one
// keyset collapsed into one participant.
#pragma once

#include <cstdint>

#include "SsalConfData.h"
#include "UceBaseMsg.h"

struct sMwciSccChangeConnInfoRespData;

// Sends `event` (CONNECTIONCLEARED, HELD, RETRIEVED, CONFERENCED or
// CALLINFORMATION) for each CSTA participant of the side block's
// conference. `side` is the reporting side (0 A, 1 B); `mwciType` the type
// of the multi-way call information behind the event (0 none); `bargeIn`
// marks a conference joined by barge-in; `distributor` is needed only for
// the change-connection-information CALLINFORMATION (type 196). 1 when
// every event was sent or none was needed; 0 at the first failure (events
// already sent stay sent).
int CstaSendSccEventsToCtigate(int32_t event, SSAL::SsalList<SSAL::sParticipant>& participants, int32_t side,
                               int32_t mwciType, bool bargeIn, void* distributor);
// CALLINFORMATION of a participant's connection-information change: `role`
// becomes CSTA_ACTIVE, cause 2, reported with state CONNECTED.
void CstaSendCallInformationChangeConInfo(int32_t role, int32_t side, int32_t partnerSide,
                                          const sMwciSccChangeConnInfoRespData* response);

// The participant's call as the engine's context id.
sCommonContextId CstaParticipantContext(const SSAL::sParticipant& participant);

// Pieces the large-conference handlers share for the appearances of keyset
// lines: Connection Cleared events for appearances a keyset gives up, and
// handing their pending events to the outgoing application event.
#pragma once

#include "CtigateAppearanceEvents.h"
#include "CtigateCallElements.h"
#include "SsalConfData.h"

#include <string>
#include <vector>

class cCtigateEvent;

// The reporting device's appearance on keyId in the event's call clears:
// its services permitted are emptied and a Connection Cleared event
// ("null"; shared bridged appearances only, services of its own context,
// the context deleted once sent) is appended. False when there is none.
// The call is the event's reported call id unless callId names another.
bool CtigateClearReportingAppearance(cCtigateEvent& e, const std::string& keyId,
                                     std::vector<sCstaPendingEvent>& pending, const char* callId = nullptr);
// The appearance of `line` on keyId clears: a Connection Cleared event for
// a record that is not stored (the event's context id, the event's call;
// shared bridged appearances only, services of the reporting device, the
// event's connection state), appended only when the pair is not yet in
// `reported`, which then holds it. The call id as for the reporting
// appearance.
void CtigateClearLineAppearance(cCtigateEvent& e, const std::string& line, const std::string& keyId,
                                std::vector<sCstaPendingEvent>& pending, std::vector<sConnectionDevice>& reported,
                                const char* callId = nullptr);
// The conference of the call whose reported call id (16 bytes) is rcid and
// its participants; false (traced) when either cannot be read.
bool CtigateReadCallConference(const unsigned char* rcid, SSAL::sConfData& conf,
                               SSAL::SsalList<SSAL::sParticipant>& participants);
// The pending events go with the event's outgoing application event; they
// are dropped when it has none.
void CtigateHandOverPending(cCtigateEvent& e, std::vector<sCstaPendingEvent>& pending);

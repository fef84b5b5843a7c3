// What the services library tells about a conference of the call-data
// library (SsalConfData.h): whether it is secure, and whether a bridged
// line appearance of a number takes part in it.
#pragma once

#include <cstdint>

#include "SsalParticipant.h"

namespace svcUtility
{
// True when the conference entry of that id exists and is marked secure.
bool isConferenceSecure(uint32_t confId);
// True when a participant of the conference takes part on a keyset line
// whose line number is `number` (a bridged line appearance of it); `out`
// then holds that participant (its call context, engine alias and side).
bool findBridgedLineInConference(uint32_t confId, const char* number, SSAL::sParticipant& out);
} // namespace svcUtility

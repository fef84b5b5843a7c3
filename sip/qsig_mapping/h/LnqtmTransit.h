// A QSIG message passing through a tandem call: cleaned when it arrives
// (impact-level operations an endpoint may not receive), adapted when it
// leaves (transit counter, Sending complete, changed calling and called
// numbers, inter-office call data and impact level, channel bookkeeping)
// and its numbers rewritten from the engine's modified number list.
#pragma once

#include "LnqtmSetup.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include "UceBaseMsg.h"
#include "UceSetup.h"

#include <cstdint>
#include <vector>

namespace LNQTM
{
// The highest count of the transit counter (IE_TRANSIT_COUNTER, codeset 4:
// the count in bits 5-1); it is not incremented.
constexpr uint8_t TRANSIT_COUNTER_MAX = 31;

// The received body without the impact-level operations the endpoint may
// not receive; false (body unchanged) when it cannot be read.
bool handleTransitIncomingMIME(std::vector<uint8_t>& body, SMFacade* facade);
// Adapts the message that leaves; 1. Codec errors pass to the caller.
int handleTransitOutgoingMIME(Q931::ITU_Message& message, SMFacade* facade, const cUceBaseMsg* msg);
// handleTransitOutgoingMIME, then the modified numbers of the engine
// message, when it carries them (1 when the message changed).
int transitProcess(Q931::ITU_Message& message, SMFacade* facade, const cUceBaseMsg* msg);
// True when the called number was changed after reception.
bool modify_called_party(const cUceSetup& setup);
}  // namespace LNQTM

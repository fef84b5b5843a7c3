// Call rerouting operations: checkRestriction (QSIG 18) both ways, and
// the reading of the PSS1 information elements a rerouting carries.
#pragma once

#include "Asn1Ber.h"
#include "Q931Message.h"
#include "SMFacade.h"

#include <cstdint>

namespace LNQTM
{
// True when the argument has its third element (divertedToNr), which is
// read and traced; nothing is stored.
bool decode_CheckRestriction(const ASN1::BEREncoded& argument, SMFacade* facade);
// The answers (invoke id 99): a result with an empty [0], an error 99.
void add_checkRestriction_rr(SMFacade* facade, Q931::ITU_Message& message);
void add_checkRestriction_re(SMFacade* facade, Q931::ITU_Message& message);
// The element of an identifier in PSS1 information (elements back to
// back): its first octet and its size, or null (length 0).
const uint8_t* getPSS1IEPtr(uint8_t id, const uint8_t* data, uint32_t size, uint32_t& length);
}  // namespace LNQTM

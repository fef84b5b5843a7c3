// The numbers of ROSE operations that only pass through this node,
// recorded in the number-field list (kind 3 QSIG operation, 4 NQ
// operation; the position is the element's index in the argument or
// result) for the transit number modification.
#pragma once

#include "LnqtmNumberFields.h"
#include "Q932Facility.h"
#include "SMFacade.h"

#include <cstdint>

namespace LNQTM
{
// 1 when the operation's extractor recorded what it expected, else 0 (no
// extractor, a component of another kind, or a decoding fault, traced;
// records made before the fault stay).
int parseQSIGNumberFields_apdu(SMFacade* facade, uint8_t tag, const Q932::RoseAPDU& apdu, cSIPQ_NumberFields& fields);
}  // namespace LNQTM

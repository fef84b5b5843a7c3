// The translator's nature of address of a number in the call engine's
// terms: its nature of address and numbering plan.
#pragma once

#include "UceAddress.h"

#include <cstdint>

namespace svcUtility
{
// A public nature (subscriber, national, international) is an ISDN number
// of that nature, a private one a private-plan number of that nature; the
// private unknown one a private-plan number of unknown nature; anything
// else unknown in the unknown plan.
void convertXlaNoaToUceNoa(int32_t xlaNoa, eGenericPartyNOA& noa, eNumberingPlan& plan);
} // namespace svcUtility

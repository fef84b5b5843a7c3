/*
 * Splits one translation code into the call engine's two values, the nature of address and the
 * numbering plan.
 */
#include "SvcNumberConvert.h"

#include "XlaTranslator.h"

namespace svcUtility
{
void convertXlaNoaToUceNoa(int32_t xlaNoa, eGenericPartyNOA& noa, eNumberingPlan& plan)
{
    // Both outputs get a value before the switch, so an unlisted code yields unknown for both and
    // the private-unknown case has to set only the plan.
    noa = UCE_NOA_UNKNOWN;
    plan = UCE_NP_UNKNOWN;
    switch (xlaNoa)
    {
    case XLA::E164_NOA_SUBSCRIBER: noa = UCE_NOA_SUBSCRIBER; plan = UCE_NP_ISDN; break;
    case XLA::E164_NOA_NATIONAL: noa = UCE_NOA_NATIONAL; plan = UCE_NP_ISDN; break;
    case XLA::E164_NOA_INTERNATIONAL: noa = UCE_NOA_INTERNATIONAL; plan = UCE_NP_ISDN; break;
    case XLA::E164_NOA_PRIVATE_SUBSCRIBER: noa = UCE_NOA_SUBSCRIBER; plan = UCE_NP_PRIVATE; break;
    case XLA::E164_NOA_PRIVATE_NATIONAL: noa = UCE_NOA_NATIONAL; plan = UCE_NP_PRIVATE; break;
    case XLA::E164_NOA_PRIVATE_INTERNATIONAL: noa = UCE_NOA_INTERNATIONAL; plan = UCE_NP_PRIVATE; break;
    case XLA::E164_NOA_PRIVATE_UNKNOWN: plan = UCE_NP_PRIVATE; break;
    default: break;
    }
}
} // namespace svcUtility

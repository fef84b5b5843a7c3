// What the handlers of a received FACILITY get as their context.
#pragma once

#include "SMFacade.h"

struct cUceBaseMsg;

namespace LNQTM
{
class cSIPQ_NumberFields;

// The call-engine message being filled (a Facility or a multi-way call
// information message; may be null), the facade and the number fields
// (may be null).
struct sFacilityHandlerContext
{
    cUceBaseMsg* m_msg;
    SMFacade* m_facade;
    cSIPQ_NumberFields* m_fields;
};
}  // namespace LNQTM

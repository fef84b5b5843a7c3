// Call-detail data of the associator.
#include "UceAsCdr.h"

#include "UceTrace.h"

void ExtractWriteDN_inCDR(const cUceSetup* setup, cUceRWCallContext* context)
{
    if (setup == nullptr || context == nullptr || (setup->m_existingMsgParameters & 0x2) == 0) return;
    char text[129] = {};
    if (setup->m_calledParty.isNull() || setup->m_calledParty.get(text, sizeof text) == 0) {
        UCE_TRACE(UCE_TRC_OTHER, 3, "AS: ExtractWriteDN_inCDR: the called party address cannot be read");
        return;
    }
    context->getCDR().setDestDN(text);
}

// URI data of an outgoing call's INVITE, prepared from the call engine's
// SETUP and the called endpoint's data.
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "TtudMessages.h"
#include "sipContextInfo.h"
#include "sipTempUriData.h"
#include "sipTrace.h"

int cSipBaseCallpAppl::formUriheaderData(cSipContext* ctx, cUceSetup* setup, XLA::XlaEpInfoReplyMsg& /*reply*/,
                                         uint32_t transportBitmap, int32_t /*epId*/, bool /*keepTo*/,
                                         sTempUriData* record)
{
    if (ctx == nullptr || setup == nullptr || record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:formUriheaderData: invalid input");
        return 1;
    }
    // The called SIP URI's host and port are the target; the endpoint's
    // transports choose the first of UDP, TCP, TLS it supports.
    if (const char* host = getCalledHost(setup); host != nullptr)
        record->m_targetHost = host;
    record->m_targetPort = static_cast<uint16_t>(getCalledPort(setup));
    if ((transportBitmap & 1u) != 0 || transportBitmap == 0)
        record->m_transportType = WIB_TT_UDP;
    else if ((transportBitmap & 2u) != 0)
        record->m_transportType = WIB_TT_TCP;
    else
        record->m_transportType = WIB_TT_TLS;
    return 0;
}

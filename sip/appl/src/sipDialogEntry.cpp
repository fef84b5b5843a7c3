// Entry of received SIP messages into the dialog layer.
#include "sipContextInfo.h"
#include "sipTrace.h"

int sipProcessNetworkMessage(sip_msg_struct_t* rec, cSip* sip)
{
    (void)sip;
    SIP_TRACE(SIP_TRC_ERROR, "no dialog layer for message %p: refused", static_cast<void*>(rec));
    return 1;
}

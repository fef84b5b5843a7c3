// Defaults of the QSIG side's call-completion entry points for a program
// built without the QSIG call-completion handling: no information request
// is taken for a gateway. The QSIG application's own definitions replace
// these (they are weak).
#include "sipCCScanAppl.h"

#include "sipTrace.h"

__attribute__((weak)) bool sipInfoReqIsToGateway(sip_msg_struct_t*)
{
    return false;
}

__attribute__((weak)) int sipQsigProcessUceInfoReq(sip_msg_struct_t*)
{
    SIP_TRACE(SIP_TRC_ERROR, "sipQsigProcessUceInfoReq: no QSIG call-completion handling in this program");
    return 1;
}

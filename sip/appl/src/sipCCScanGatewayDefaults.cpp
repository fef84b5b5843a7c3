// Defaults of the QSIG side's call-completion entry points for a program
// built without the QSIG call-completion handling: a gateway's request
// (information kind 23) is recognised, so that no other handler takes it,
// and dropped with a trace. The QSIG application's own definitions replace
// these (they are weak).
#include "sipCCScanAppl.h"

#include "UceInfoRequest.h"
#include "sipQMessage.h"
#include "sipTrace.h"

#include <cstring>

__attribute__((weak)) bool sipInfoReqIsToGateway(sip_msg_struct_t* rec)
{
    int32_t kind = 0;
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 80)
        return false;
    std::memcpy(&kind, rec->pMsg + 76, sizeof kind);
    return kind == RE_CCS_SIPQ;
}

__attribute__((weak)) int sipQsigProcessUceInfoReq(sip_msg_struct_t*)
{
    SIP_TRACE(SIP_TRC_ERROR, "sipQsigProcessUceInfoReq: no QSIG call-completion handling in this program");
    return 1;
}

// Media information between the SIP side of a call and the call engine.
#include "UceMediaInfo.h"
#include "sipContextInfo.h"
#include "sipTrace.h"

int cSipContext::sipFormMediaInfoMsg(cUceMediaInfo& info, int32_t action, eSipMsgId msgId, int respCode,
                                     const uint8_t* body, uint32_t bodyLength, cSdp* sdp, cSip* msg, bool doNotSend,
                                     bool keepReservation)
{
    (void)body;
    (void)bodyLength;
    (void)sdp;
    (void)msg;
    (void)keepReservation;
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId,
                   "INFO(%d):sipFormMediaInfoMsg action=%d, msgId=%d, response_code=%d", m_index, action, msgId,
                   respCode);
    info.m_smType = 1;
    setParam(info, UCE_MSGPARAM_SM_TYPE);
    info.m_action = action;
    info.m_sipResponseCode = respCode;
    if (doNotSend)
        return 0;
    return sendMediaInfoToUce(info);
}

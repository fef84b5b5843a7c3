// Call-engine messages built from SIP by the call context: the typed views of
// the builders' event record, the set-up acknowledgement and the sending of a
// MEDIAINFO.
#include "sipUceMsg.h"

#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceProgress.h"
#include "UceSetup.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"

namespace
{
template <class tMsg>
tMsg* typedMessage(cUceBaseMsg* msg)
{
    if (msg == nullptr || msg->m_messageId != tMsg::kMessageType)
        return nullptr;
    return reinterpret_cast<tMsg*>(msg);
}
}  // namespace

cUceSetup* cEventData::getUceSetup() const
{
    return typedMessage<cUceSetup>(mp_uce_msg);
}
cUceAddrCompl* cEventData::getUceAddrCompl() const
{
    return typedMessage<cUceAddrCompl>(mp_uce_msg);
}
cUceAnswer* cEventData::getUceAnswer() const
{
    return typedMessage<cUceAnswer>(mp_uce_msg);
}
cUceProgress* cEventData::getUceProgress() const
{
    return typedMessage<cUceProgress>(mp_uce_msg);
}
cUceFacility* cEventData::getUceFacility() const
{
    return typedMessage<cUceFacility>(mp_uce_msg);
}

void cSipContext::sipFormSetupAck(cUceSetupAck& ack)
{
    ack.m_smType = 1;
    setParam(ack, UCE_MSGPARAM_SM_TYPE);
    ack.m_pduInfo.init(ack.m_pduLength, cUcePduInfo::kControlValue);
}

int cSipContext::sendMediaInfoToUce(cUceMediaInfo& info)
{
    // The fixed size alone unless message transparency is on; a message sent
    // without its area carries PDU length 0 so that the receiver's check of
    // the area holds.
    int length = static_cast<int>(cUceMediaInfo::kFixedLength);
    if (sipControl.m_sipTransActive)
        length = static_cast<int>(info.sendLength());
    else
        info.m_pduLength = 0;
    return sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, &info, length, 0, nullptr, nullptr) ? 1 : 0;
}

int cSipContext::sipFormUceSetupMsg(cEventData& data)
{
    cUceSetup* setup = data.getUceSetup();
    if (setup == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "LVL1:ERROR: sipFormUceSetupMsg without a SETUP");
        return 1;
    }
    setup->m_callSide = UCE_CALL_SIDE_A;
    setup->m_smType = 1;
    setParam(*setup, UCE_MSGPARAM_SM_TYPE);
    setParam(*setup, UCE_MSGPARAM_LEG_KIND_MARK);
    setup->m_pduInfo.init(setup->m_pduLength, cUcePduInfo::kControlValue);
    return 0;
}

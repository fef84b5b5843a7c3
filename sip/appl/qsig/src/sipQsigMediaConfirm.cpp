// The engine's word on a media change of a gateway call: its
// acknowledgement answers the gateway's re-INVITE with a 200 OK, its
// confirmation of the gateway's answer to this side's re-INVITE sends the
// ACK. With version 2 both move the secure path first: a spe.inv the
// gateway sent is answered with a spe.rr, and a spe.inv this side still
// owes goes with the confirmation (always for an insecure one, for a secure
// one unless the path is blocked); the engine's security indication is the
// call's local security state, insecure while the path is blocked.
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

namespace
{
// The engine's message of the event: a response record for the
// acknowledgement, a request record for the confirmation.
const cUceBaseMsg* qmcEngineMessage(const cSipEvent& event)
{
    if (event.m_data == nullptr)
        return nullptr;
    const void* platform = event.m_eventId == UCE_APPL_MEDIA_INFO_ACK
                               ? static_cast<const cSipCtxApplResponse*>(event.m_data)->m_uceMsg
                               : static_cast<const cSipCtxApplRequest*>(event.m_data)->m_uceMsg;
    return platform != nullptr ? sipUceMsgOf(platform, sizeof(cUceBaseMsg)) : nullptr;
}
} // namespace

int cSipQsigAppl::postProcessUCEMediaInfoAck(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const bool confirmation = event.m_eventId == UCE_APPL_MEDIA_INFO_CNFR;
    if (m_sipqV2)
    {
        cSipQsigFacade facade(*this);
        const int indication = getSecurityIndicationFromUceMsg(qmcEngineMessage(event));
        const bool interworking = facade.isInterworking();
        const bool blocked = facade.isSpeBlocked();
        if (confirmation && m_speState == eSpeInvToSend)
        {
            // Only an insecure confirmation asks the gateway here.
            if (indication == kInsecure && (!interworking || !blocked))
            {
                facade.setXBrandelCallType(kInsecure);
                facade.setGenerated_SpeInv();
                setSpeState(eSpeInvSent);
            }
        }
        else if (m_speState == eSpeInvReceived)
        {
            facade.setGenerated_SpeRr();
            facade.clearReceived_SpeInv();
            setSpeState(eSpeComplete);
            facade.setXBrandelCallType(static_cast<uint16_t>(indication));
        }
        setLocalSecState(static_cast<int16_t>(interworking && blocked ? kInsecure : indication));
    }
    int rc = 0;
    if (confirmation)
        rc = sipqConstructAndSendAck(&event);
    else
    {
        // The engine's answer goes with what the library owes the gateway
        // unless the engine carried another gateway's QSIG along.
        auto* response = static_cast<cSipCtxApplResponse*>(event.m_data);
        if (response != nullptr && response->m_signallingBody.empty())
        {
            cSipQsigFacade facade(*this);
            LNQTM::outgoingQSIG(nullptr, response->m_signallingBody, &facade);
        }
        rc = postProcessUserResponse(event);
    }
    setQsigState(eQsigActive);
    return rc;
}

int cSipQsigAppl::postProcessUCEMediaInfoCnfr(cSipEvent& event)
{
    SIP_TRACE(SIP_TRC_INFO, "Processing of UCEMediaInfoCnfr is the same as UCEMediaInfoAck");
    if (m_sipqV2 && m_speState == eSpeInvToSend)
    {
        cSipQsigFacade facade(*this);
        const int indication = getSecurityIndicationFromUceMsg(qmcEngineMessage(event));
        if (!facade.isInterworking() || !facade.isSpeBlocked())
        {
            facade.setXBrandelCallType(static_cast<uint16_t>(indication));
            facade.setGenerated_SpeInv();
            setSpeState(eSpeInvSent);
            setLocalSecState(static_cast<int16_t>(indication));
        }
    }
    return sipqConstructAndSendAck(&event);
}

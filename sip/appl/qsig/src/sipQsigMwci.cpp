// The engine's multi-way call information for a gateway call: held while
// the call waits for the gateway's SDP, else by its type a media request
// (a re-INVITE without SDP), a redirection answered to the engine, a
// completed transfer (the call cleared), an operation the library turns
// into a FACILITY in an INFO, a change of the tunnelling mode, or a
// secure-path request or answer for the gateway.
#include "sipQsigAppl.h"

#include "SMFacade.h"
#include "UceEnums.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQsigFacade.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <memory>

namespace
{
// Kinds of a secure-path message (the int32 of its type-specific area).
constexpr int32_t kSpeRequest = 0;
constexpr int32_t kSpeRequestAgain = 1;
constexpr int32_t kSpeResponse = 2;
constexpr int32_t kSpeCollision = 3;
// The media-info action of a redirection's answer.
constexpr int32_t kRedirectionAction = 4;

// The message id is checked before the cast, so a null result means either that the event carries
// no engine message or that it carries one of another kind. The result points into the event's own
// message and is not a copy.
const cUceMultiWayCallInfo* mwciOf(const cSipEvent& event)
{
    const cUceBaseMsg* msg = cSipQsigAppl::engineMessageOf(event);
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_MWC_INFO
               ? reinterpret_cast<const cUceMultiWayCallInfo*>(msg)
               : nullptr;
}
} // namespace

// Returns 0 when the information was dealt with and 1 when it could not be. The call must first be
// past the wait for SDP; only then is the type looked at, so a held message has changed no
// secure-path or call state yet.
int cSipQsigAppl::postProcessUCEMWCI(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    const cUceMultiWayCallInfo* info = mwciOf(event);
    const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data);
    if (info == nullptr || req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:no multi-way call information in the event");
        return 1;
    }
    cSipQsigFacade facade(*this);
    const bool offerExpected = ctx->m_bits.m_offerExpected != 0;
    // All the parts must hold: a state no later than eQsigRinging, version 2, this side as
    // UA_SERVER, and an SDP offer or answer still to come. An answered call, for instance, is past
    // eQsigRinging and is not held by this test.
    const bool expectingSdp = m_qsigState <= eQsigRinging && m_sipqV2 &&
                              (offerExpected || ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending) &&
                              ctx->getUaType() == UA_SERVER;
    // A call the facade still reports as Initiated is held too, whatever its version or UA type.
    // The trace then says "answer" unless an offer is expected.
    if (expectingSdp || facade.getCallState() == SMFacade::Initiated)
    {
        SIP_TRACE(SIP_TRC_INFO, "Expecting SDP %s from the NW side, UCEMWCInfo is going to be queued.",
                  offerExpected ? "offer" : "answer");
        // What is queued is the platform message of the request record, not the decoded
        // information, and the result of queuing is the result of this method.
        return uceEventQMediaMsg(ctx, const_cast<void*>(req->m_uceMsg));
    }
    const int32_t type = info->m_info.m_multiWayCallInfoType;
    SIP_TRACE(SIP_TRC_INFO, "MWCI info type: %d", type);
    switch (type)
    {
    case UCE_MWCI_MEDIA_INFO_REQ:
    {
        ctx->setDelayedMediaStream(true);
        SIP_TRACE(SIP_TRC_INFO, "setDelayedMediaStream flag to true");
        // A secure-path request is owed unless the path is blocked and the call is interworking;
        // one of the two alone does not stop it. The state only notes the debt:
        // postProcessUCEMediaInfoCnfr sends the spe.inv later, with the ACK.
        if (m_sipqV2 && !(facade.isSpeBlocked() && facade.isInterworking()))
            setSpeState(eSpeInvToSend);
        const int rc = sipqConstructAndSendInvite(event);
        setQsigState(eQsigMediaModify);
        return rc;
    }
    case UCE_MWCI_REDIRECTION:
    {
        // The engine is told at once that the media cannot follow the
        // redirection.
        auto answer = std::make_unique<cUceMediaInfo>();
        ctx->sipFormMediaInfoMsg(*answer, kRedirectionAction, SIP_MSG_INVITE, 488, nullptr, 0, nullptr, nullptr, false,
                                 false);
        return 0;
    }
    case UCE_MWCI_CALL_TRANSFER_SUCCESS:
    {
        SIP_TRACE(SIP_TRC_INFO, "QSIG will send disconnect when receiving MWCInfo_ct_success");
        // The release is sent while the call still has its old state, and eTerminating is set
        // after it, whatever the release returned.
        const int rc = postProcessUCERelease_Bye(event);
        ctx->setCallState(eTerminating, true);
        return rc;
    }
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
    case UCE_MWCI_PATH_REPLACEMENT_ERROR:
    case UCE_MWCI_DISPLAY_UPDATE:
    case UCE_MWCI_INTRUSION_INVOKE:
    case UCE_MWCI_INTRUSION_INVOKE_RESP:
    case UCE_MWCI_INTRUSION_END:
    case UCE_MWCI_INTRUSION_END_RESP:
    case UCE_MWCI_PATH_REPLACEMENT_INVITE:
        return sipqConstructAndSendInfo(event);
    case UCE_MWCI_PATH_REPLACEMENT_PROPOSE:
    {
        const int rc = sipqConstructAndSendInfo(event);
        // A proposal that could not be sent must not leave a path replacement pending, so its
        // state goes back to PrNone. After a successful send the state is left alone.
        if (rc != 0)
            facade.setPrState(SMFacade::PrNone);
        return rc;
    }
    case UCE_MWCI_CT_ACTIVE_SECONDARY:
        if (info->m_info.m_mwciSpeData.m_generic.m_byte8 != 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "sipqHandleUceMWCI: ctActive(secondary) - clear interworking");
            facade.clearInterworking();
        }
        return 0;
    case UCE_MWCI_SIPQ_CALLREROUTE_INV:
    case UCE_MWCI_SIPQ_CALLREROUTE_RE:
    case UCE_MWCI_SIPQ_CALLREROUTE_RR:
    case UCE_MWCI_SIPQ_DIVLEGFAILED:
        // Unlike the operations above, the result of the INFO is dropped here, and the engine's
        // event counts as handled even if the send failed.
        sipqConstructAndSendInfo(event);
        return 0;
    case UCE_MWCI_SPE: return sipqHandleMwciSpe(event, *info);
    case UCE_MWCI_SIPQ_REQUEST:
        // Nothing goes to the gateway for this type. Only the value 1 ends interworking; another
        // value is accepted without effect.
        if (info->m_info.m_mwciSpeData.m_spe.m_speType == 1)
        {
            SIP_TRACE(SIP_TRC_INFO, "UCEMWCI with Type=UCE_MWCI_SIPQ_REQUEST to enter in tandem mode");
            facade.clearInterworking();
        }
        return 0;
    default:
        // An unknown type is traced and reported as handled, whereas an unknown secure-path kind
        // in sipqHandleMwciSpe returns 1.
        SIP_TRACE(SIP_TRC_INFO, "Unexpected m_multiWayCallInfoType %d,", type);
        return 0;
    }
}

// Apart from the refusal of a blocked path, each branch that sends follows one pattern: mark the
// spe.inv or spe.rr on the facade, move m_speState, record the security, then call
// sipqSendSpeAsInterwork. The marks come first because the send is the last step and has only the
// event as argument.
int cSipQsigAppl::sipqHandleMwciSpe(cSipEvent& event, const cUceMultiWayCallInfo& info)
{
    cSipContext* ctx = getCallContext();
    cSipQsigFacade facade(*this);
    const int32_t kind = info.m_info.m_mwciSpeData.m_spe.m_speType;
    const int16_t given = info.m_info.m_mwciSpeData.m_spe.m_secure != 0 ? kSecure : kInsecure;
    // Sets the facade's call type and the local security state together, so that the two do not
    // drift apart.
    auto secure = [&](int16_t value) {
        facade.setXBrandelCallType(static_cast<uint16_t>(value));
        setLocalSecState(value);
    };
    switch (kind)
    {
    case kSpeResponse:
    case kSpeCollision:
    {
        facade.setGenerated_SpeRr();
        setSpeState(eSpeComplete);
        // Only a call that is already eCompleted has its state set again; in other states it is
        // left as it is.
        if (ctx != nullptr && ctx->getCallState() == eCompleted)
            ctx->setCallState(eCompleted, true);
        if (kind == kSpeCollision)
            SIP_TRACE(SIP_TRC_INFO, "Received UCE_MWCI_SPE with type SPE_COLLISION INFO: Must send spe.rr[insecure].");
        // A collision is answered as insecure whatever the engine gave: with m_secure 1, kind 3
        // yields kInsecure while kind 2 yields kSecure.
        secure(kind == kSpeCollision ? kInsecure : given);
        return sipqSendSpeAsInterwork(event);
    }
    case kSpeRequestAgain:
        // A repeated request for the security the call already has sends nothing. With
        // m_localSecState at kSecure, a request with m_secure 1 ends here, and one with m_secure 0
        // goes on.
        if (m_localSecState == given)
            return 0;
        // If the gateway's own spe.inv is waiting, the engine's request serves as its answer and a
        // spe.rr goes out. Otherwise this side asks with a new spe.inv.
        if (m_speState != eSpeInvReceived)
        {
            facade.setGenerated_SpeInv();
            setSpeState(eSpeInvSent);
        }
        else
        {
            facade.setGenerated_SpeRr();
            setSpeState(eSpeComplete);
        }
        secure(given);
        return sipqSendSpeAsInterwork(event);
    case kSpeRequest:
        // Both conditions are needed: a blocked path on a call that is not interworking still gets
        // its spe.inv below. In this branch m_speState and the local security state stay
        // untouched.
        if (facade.isSpeBlocked() && facade.isInterworking())
        {
            // The gateway takes no secure path: the engine hears at once
            // that the path is insecure.
            SIP_TRACE(SIP_TRC_INFO, "INFO:: SPE Request into the UceMWCInfo message for a blockedSPE call leg");
            auto answer = std::make_unique<cUceMultiWayCallInfo>();
            answer->preparePdu();
            sipqFormUceMWCInfo(*answer);
            // The type, kind and security are written after the general fields are formed, so
            // these values are the ones that reach the engine.
            answer->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
            answer->m_info.m_mwciSpeData.m_spe.m_speType = kSpeResponse;
            answer->m_info.m_mwciSpeData.m_spe.m_secure = 0;
            SIP_TRACE(SIP_TRC_INFO, "INFO:: UceMWCInfo(SPEResp-InSecure) Msg will be responsed back to UCE");
            SIP_TRACE(SIP_TRC_INFO, "INFO: Sending MWC Info to UCE.");
            if (ctx == nullptr)
                return 1;
            // sipSendUceMsg returns true on failure, hence the turn into 1 for failed and 0 for
            // sent.
            return ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, answer.get(),
                                      static_cast<int>(cUceMultiWayCallInfo::kFixedLength), 0, nullptr, nullptr)
                       ? 1
                       : 0;
        }
        facade.setGenerated_SpeInv();
        // The pending request is noted in one of two places: on the facade when interworking, in
        // m_speInvPendingInTandem otherwise.
        if (facade.isInterworking())
            facade.setSpeInvRequestInMWCInfo();
        else
            m_speInvPendingInTandem = true;
        setSpeState(eSpeInvSent);
        secure(given);
        return sipqSendSpeAsInterwork(event);
    default:
        SIP_TRACE(SIP_TRC_ERROR, "Warning!!:: Invalid SPE Request into the UceMWCInfo message ");
        return 1;
    }
}

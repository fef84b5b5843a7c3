// The secure-path exchange of a SIP-Q version 2 call: the states it goes
// through (traced at each change), the request or answer this side sends
// the gateway (a FACILITY the library builds from a multi-way call
// information of the secure-path kind, in interworking mode whatever the
// call's mode), and the MEDIAINFO the engine gets for a 200 OK to this
// side's re-INVITE (answering a secure-path request the gateway made).
#include "sipQsigAppl.h"

#include "Lnqtm.h"
#include "UceEnums.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UcePduInfo.h"
#include "VytCom.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <memory>
#include <vector>

namespace
{
// Presence bit of the MEDIAINFO's SDP in its second parameter word.
constexpr uint64_t kQsMediaInfoSdpParam = 0x400000;
} // namespace

// The trace compares with the stored state, so it must run before the assignment. Setting the
// state already held stores it again but leaves no trace.
void cSipQsigAppl::setSpeState(int16_t state)
{
    if (state != m_speState)
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: spe state change from (%d) to (%d)", m_speState, state);
    m_speState = state;
}

// Unlike setSpeState, this traces on every call, even without a change. A value other than kSecure
// is traced as "InSecure", so the trace text does not show the number stored.
void cSipQsigAppl::setLocalSecState(int16_t state)
{
    SIP_TRACE(SIP_TRC_INFO, "FRN2823: Set Local state to %s", state == kSecure ? "Secure" : "InSecure");
    m_localSecState = state;
}

int cSipQsigAppl::sipqFormUceMWCInfo(cUceMultiWayCallInfo& info)
{
    info.m_info.m_multiWayCallInfoType = 0;
    return 0;
}

// Returns 0 without sending when the call is not version 2, 1 when there is no call context, and
// otherwise what sipqSendSpeAsInterwork returns. Callers set the call type and the generated flag
// in the facade before they come here.
int cSipQsigAppl::sipqConstructAndSendSpe()
{
    if (!m_sipqV2)
        return 0;
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    auto info = std::make_unique<cUceMultiWayCallInfo>();
    info->preparePdu();
    sipqFormUceMWCInfo(*info);
    // This must follow sipqFormUceMWCInfo, which sets the same field to 0. In the other order the
    // message would go out with type 0 instead of the secure-path kind.
    info->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
    // The platform message only points at the information block, which the unique_ptr still owns.
    // The block, the request and the event are all local, so they stay valid just for the send
    // made in the return statement below.
    VytComMsg_t platform{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                         static_cast<int32_t>(info->sendLength()), info.get()};
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INFO";
    request.m_uceMsg = &platform;
    cSipEvent event;
    event.m_eventId = cSipEvent::eSendRequest;
    event.m_data = &request;
    return sipqSendSpeAsInterwork(event);
}

// Sends the event with interworking mode on and then puts the mode back as it was found. A call
// that was already interworking is left alone at both ends.
int cSipQsigAppl::sipqSendSpeAsInterwork(cSipEvent& event)
{
    if (!m_sipqV2)
        return 0;
    cSipQsigFacade facade(*this);
    // The library builds the secure-path operation only when it
    // interworks; a tandem call is interworked for this one message.
    const bool tandem = !facade.isInterworking();
    if (tandem)
        facade.setInterworking();
    const int rc = sipqConstructAndSendInfo(event);
    // The result is held in rc so that the mode is put back after a failed send too. Clearing it
    // without the test would switch off interworking for a call that had it before.
    if (tandem)
        cSipQsigFacade(*this).clearInterworking();
    return rc;
}

// Works in order: decode the QSIG body, answer a pending secure-path request, attach the raw QSIG
// bytes, add the SDP, then send. Several early returns end it before the MEDIAINFO goes to the
// engine: no context, a call type other than bearer, no SDP state, or a failed SDP copy.
int cSipQsigAppl::sipqConstructAndSendUceMediaInfoMsg(const std::vector<uint8_t>& qsig, cSip* msg)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    auto info = std::make_unique<cUceMediaInfo>();
    cSipQsigFacade facade(*this);
    if (!qsig.empty())
    {
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: trying to decode QSIG MIME within 200OK");
        LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(info.get()), &facade, true);
    }
    // The body has been decoded by now, so other call types still get that step, but nothing is
    // sent to the engine for them.
    if (m_callType != eQsigCallBearer)
        return 0;
    SIP_TRACE(SIP_TRC_INFO, "200 OK for INVITE received in eActive state, send MediaInfo for ack");
    int result = 0;
    // Done only while no exchange has taken place. Once the state is eSpeComplete, a later 200 OK
    // skips the block and puts no security indication in the message. Without a request from the
    // gateway the indication stays kInsecure.
    if (m_sipqV2 && m_speState == eSpeNone)
    {
        int indication = kInsecure;
        if (facade.isReceived_SpeInv())
        {
            // The gateway asked for the secure path in its answer: this
            // side answers it now.
            indication = facade.getXBrandelCallType();
            // The flag is cleared before the answer is sent, so that one request gets one answer.
            // sipqHandleSpeInAck tests the same flag.
            facade.clearReceived_SpeInv();
            setLocalSecState(static_cast<int16_t>(indication));
            facade.setXBrandelCallType(indication);
            facade.setGenerated_SpeRr();
            result = sipqConstructAndSendSpe();
            setSpeState(eSpeComplete);
            if (ctx->getCallState() == eCompleted)
                ctx->setCallState(eCompleted, true);
        }
        setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(info.get()), indication, ctx);
    }
    // The bytes are left out only when the call interworks and its state is past NullState. An
    // interworking call still in NullState gets them, as does a call that does not interwork.
    if (!facade.isInterworking() || facade.getCallState() == SMFacade::NullState)
    {
        if (!qsig.empty())
        {
            const int rc = info->m_pduInfo.addData(qsig.data(), static_cast<uint32_t>(qsig.size()),
                                                   cUcePduInfo::PDU_QSIG_DATA, info->m_pduLength);
            if (rc == PDU_OK)
                SIP_TRACE(SIP_TRC_INFO, "sipHandleTunneledMime: Copying QSIG bytes into PDU, len=%d",
                          static_cast<int>(qsig.size()));
            else
                SIP_TRACE(SIP_TRC_ERROR, "sipHandleTunneledMime: ERROR - Cannot add QSIG to PDU data - error=%d", rc);
        }
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "sipHandleTunneledMime: Skipping QSIG tunnel for interworking");
    // Without SDP there is no MEDIAINFO to send. The caller gets the result of the secure-path
    // answer, or 0 if none was sent.
    if (ctx->m_bits.m_sdpState == 0)
        return result;
    const int rc = ctx->handleSdpInUceMsg(ctx->getSdpMsg(), reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator),
                                          msg);
    if (ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipHandleTunneledMime: INVITE with no SDP received. Set Action to eActionAck");
        info->m_action = eActionAck;
    }
    if (rc != 0)
        return rc;
    // The bit marks the SDP as present in the message, so it is set only after handleSdpInUceMsg
    // has returned 0.
    info->m_existingMsgParametersExt |= kQsMediaInfoSdpParam;
    ctx->sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, info.get(), static_cast<int>(info->sendLength()), 0, nullptr, nullptr);
    return 0;
}

// Fills the caller's MEDIAINFO from the QSIG body of an ACK and answers a secure-path request
// found there. It does not send that MEDIAINFO. A nonzero return means that a separate FACILITY
// could not be formed or sent.
int cSipQsigAppl::sipqHandleSpeInAck(cUceMediaInfo& info, const sip_msg_struct_t* ack)
{
    cSipContext* ctx = getCallContext();
    if (!m_sipqV2 || ctx == nullptr)
        return 0;
    cSipQsigFacade facade(*this);
    std::vector<uint8_t> qsig;
    sipQsigDataToMime(ack, qsig);
    if (!qsig.empty())
    {
        std::vector<LNQTM::sQSIGUceItem> items;
        LNQTM::uceMessageTypeOf(qsig, &facade, items);
        if (items.empty() || items[0].m_uceType != UCE_MSGTYPE_FACILITY)
        {
            SIP_TRACE(SIP_TRC_ERROR, "INFO: MIME found but no UCE_FACILITY message selected.");
            return 0;
        }
        // The body decoded into the MEDIAINFO: true when the library asks
        // for the call to be cleared.
        const auto intoMediaInfo = [&] {
            // hasClearCall is asked only after a successful decode. A failed decode gives false,
            // so the handling of the secure-path request below still goes on.
            if (LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(&info), &facade, true) &&
                facade.hasClearCall())
            {
                SIP_TRACE(SIP_TRC_INFO, "INFO: Clear Call has been detected in the FACADE.");
                return true;
            }
            return false;
        };
        // A body that maps to several engine messages is decoded twice, first into a FACILITY of
        // its own, which is sent at once, and then into the MEDIAINFO. A body with one item goes
        // into the MEDIAINFO only if the secure-path request flag is set.
        if (items.size() > 1)
        {
            auto fac = std::make_unique<cUceFacility>();
            cSip* sip = ack != nullptr ? ack->pSipObject : nullptr;
            if (const int rc = ctx->sipFormUceFacilityMsg(*fac, "", sip, qsig.data(), static_cast<uint32_t>(qsig.size()));
                rc != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to FormUceFacilityMsg.");
                return rc;
            }
            // The FACILITY is held back when the decode fails or when the library asks for the
            // call to be cleared.
            if (LNQTM::incomingQSIG(qsig, reinterpret_cast<cUceBaseMsg*>(fac.get()), &facade, false) &&
                !facade.hasClearCall())
            {
                SIP_TRACE(SIP_TRC_INFO, "INFO: Sending Facility to UCE");
                if (ctx->sipSendUceMsg(UCE_MSGTYPE_FACILITY, fac.get(), static_cast<int>(fac->sendLength()), 0,
                                       nullptr, nullptr))
                {
                    SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: failed to send Facility to UCE.");
                    return 1;
                }
            }
            if (intoMediaInfo())
                return 0;
        }
        else if (facade.isReceived_SpeInv() && intoMediaInfo())
            return 0;
    }
    if ((facade.isInterworking() && facade.isSpeBlocked()) || !facade.isReceived_SpeInv())
        return 0;
    // An unexpected state is only traced, and the request is answered all the same.
    if (m_speState != eSpeNone && m_speState != eSpeNoData && m_speState != eSpeComplete)
        SIP_TRACE(SIP_TRC_INFO, "FRN2823: Warning! unexpected spe.inv is received in ACK. spestate=%d", m_speState);
    int type = facade.getXBrandelCallType();
    facade.clearReceived_SpeInv();
    // The requested type is checked against this side only when the third-party attribute is 0;
    // otherwise it is taken as it came. For example, a secure request with no SDP message becomes
    // kInsecure, and a secure request with secure SDP stays kSecure only if the local state is
    // kSecure too.
    if (ctx->m_bits.m_xlaAttrsSecure3rdParty == 0)
    {
        const bool sdpSecure = ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_nwSideSdp.isSecureCall();
        if (type == kSecure && !sdpSecure)
        {
            SIP_TRACE(SIP_TRC_INFO, "FRN4149: The SDP indicates non secure call");
            type = kInsecure;
        }
        else if (type != m_localSecState)
            type = kInsecure;
    }
    // The local state and the facade both take the settled type before the answer is built, and
    // the engine is given the same value afterwards, so all of them agree.
    setLocalSecState(static_cast<int16_t>(type));
    facade.setXBrandelCallType(static_cast<uint16_t>(type));
    facade.setGenerated_SpeRr();
    sipqConstructAndSendSpe();
    setSpeState(eSpeComplete);
    setSecurityIndicationInUceMsg(reinterpret_cast<cUceBaseMsg*>(&info), type, ctx);
    ctx->setCallState(eCompleted, true);
    return 0;
}

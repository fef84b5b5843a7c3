// Whether a session description that the call engine sends while the INVITE
// of the call is still unanswered must reach the peer in an UPDATE, and the
// MEDIAINFO answer of a media change that ends here.
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceBaseMsg.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceProgress.h"
#include "cSdpNegotiator.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipMsgIds.h"
#include "sipSdp.h"
#include "sipTrace.h"

namespace
{
enum class eReply
{
    NONE,
    ACK,
    NACK,
};

// The description a message carries (the message's negotiator image).
template <class tMsg>
const cSdpNegotiator& sdpOf(const cUceBaseMsg* msg)
{
    static_assert(sizeof(tMsg{}.m_sdpNegotiator) == sizeof(cSdpNegotiator));
    return reinterpret_cast<const cSdpNegotiator&>(reinterpret_cast<const tMsg*>(msg)->m_sdpNegotiator);
}

template <class tMsg>
bool newSdpOf(const cUceBaseMsg* msg)
{
    return hasParam(*reinterpret_cast<const tMsg*>(msg), UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
}

bool offerAnswerIdleOrDone(uint32_t state) { return state == 0 || state == 3; }
} // namespace

bool cSipContext::checkIsUpdateRequired(cUceBaseMsg* msg, int32_t type, bool& consume)
{
    consume = false;
    const bool traced = isCallTraced();
    if (msg == nullptr)
        return false;
    if (getSdpMsg() == nullptr || !getSdpMsg()->m_uceSideSdp.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "checkIsUpdateRequired: Update Not Allowed because currently no SDP in CTX (UCE side).");
        return false;
    }
    const bool isMediaInfo = type == UCE_MSGTYPE_MEDIAINFO;
    auto* mediaInfo = isMediaInfo ? reinterpret_cast<cUceMediaInfo*>(msg) : nullptr;
    const uint32_t oaState = m_bits.m_offerAnswerState;
    const bool compareBody = sipControl.m_compareSdpBody != 0;
    eReply reply = eReply::NONE;
    bool result = false;

    if (m_updateSupported.updateAllowedThisSide != 0 && m_state < eSuccess)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "checkIsUpdateRequired: Update Allowed This Side.");
        const cSdpNegotiator* received = nullptr;
        bool newSdp = false;
        bool gate = false;
        switch (type)
        {
        case UCE_MSGTYPE_ADDRCOMPL:
            received = &sdpOf<cUceAddrCompl>(msg);
            newSdp = newSdpOf<cUceAddrCompl>(msg);
            gate = oaState == 3;
            if (gate)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "checkIsUpdateRequired: For AddrCompl, Offer/Answer model met. newSDP=%s.",
                               newSdp ? "TRUE" : "FALSE");
            break;
        case UCE_MSGTYPE_PROGRESS:
        case UCE_MSGTYPE_ANSWER: {
            const bool progress = type == UCE_MSGTYPE_PROGRESS;
            received = progress ? &sdpOf<cUceProgress>(msg) : &sdpOf<cUceAnswer>(msg);
            newSdp = progress ? newSdpOf<cUceProgress>(msg) : newSdpOf<cUceAnswer>(msg);
            gate = offerAnswerIdleOrDone(oaState);
            if (gate && newSdp && received->isSdpPresent())
            {
                const char* const line =
                    progress
                        ? "checkIsUpdateRequired: Progress, Offer/Answer model met, UPDATE supported, new SDP included."
                        : "checkIsUpdateRequired: Answer, Offer/Answer model met, UPDATE supported, new SDP included.";
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "%s", line);
            }
            break;
        }
        case UCE_MSGTYPE_MEDIAINFO:
            received = &sdpOf<cUceMediaInfo>(msg);
            newSdp = newSdpOf<cUceMediaInfo>(msg);
            if (m_uaType == UA_CLIENT)
                consume = true;
            if (mediaInfo->prim_type == PRIMTYPE_UPDATEREQUEST)
                return true;
            gate = offerAnswerIdleOrDone(oaState);
            if (gate)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "checkIsUpdateRequired: For MediaInfo, Offer/Answer model met.");
                if (!received->isSdpPresent())
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "checkIsUpdateRequired: No SDP in message.");
                else if (newSdp)
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                                   "checkIsUpdateRequired: MediaInfo, Offer/Answer model met. newSDP=TRUE.");
                else
                    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "checkIsUpdateRequired: isNewSDP equals false.");
            }
            break;
        default:
            // Refused as a gate not met: the refusal line follows.
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "checkIsUpdateRequired: The Uce Msg type passed will not be checked for UPDATE support.");
            break;
        }
        if (gate && received != nullptr && received->isSdpPresent() && newSdp)
            result = true;
        else if (gate && received != nullptr && received->isSdpPresent())
        {
            // No new-SDP mark: the description itself decides.
            const bool unchanged = compareBody ? getSdpMsg()->m_uceSideSdp.compareSdpByBody(received) == 0
                                               : getSdpMsg()->m_uceSideSdp.compareSdpOLineUpdate(received);
            if (unchanged)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "checkIsUpdateRequired: SDP not changed and isNewSDP flag in message set to false");
                reply = eReply::ACK;
            }
            else
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "checkIsUpdateRequired: SDP data has changed but isNewSDP flag in message set to false");
                result = true;
            }
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "checkIsUpdateRequired:  !((isUpdateReq == false) && (sdpRcvd.isSdpPresent())).");
            reply = eReply::NACK;
        }
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "checkIsUpdateRequired: Update not Allowed This Side.");
        if (!isMediaInfo || m_uaType != UA_CLIENT)
            return false;
        if (m_state >= eSuccess)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Go to normal state machine, let it be a re-INVITE.");
            return false;
        }
        consume = true;
        const cSdpNegotiator& received = sdpOf<cUceMediaInfo>(msg);
        const bool newSdp = newSdpOf<cUceMediaInfo>(msg);
        if (mediaInfo->m_ackNeeded == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "UPDATE not supported on this side, consume MediaInfo. No ACK required.");
        else if (newSdp)
        {
            mediaInfo->m_mediaFlags |= UCE_MEDIA_FLAG_NEW_SDP_NOT_ALLOWED;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "checkIsUpdateRequired: New SDP received but UPDATE not allowed[m_updatingSDPIsNotAllowed "
                           "Flag=%s].  Send NACK.",
                           "TRUE");
            reply = eReply::NACK;
        }
        else if (received.isSdpPresent())
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "checkIsUpdateRequired: isNewSDP equals false.");
            const bool unchanged = compareBody ? getSdpMsg()->m_uceSideSdp.compareSdpByBody(&received) == 0
                                               : getSdpMsg()->m_uceSideSdp.compareSdpOLine(&received) == 0;
            if (unchanged)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               compareBody
                                   ? "checkIsUpdateRequired: SDP not changed and UPDATE not allowed.  Send ACK."
                                   : "checkIsUpdateRequired: SDP not changed and UPDATE now allowed.  Send ACK.");
                reply = eReply::ACK;
            }
            else
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                               "checkIsUpdateRequired: SDP data has changed but UPDATE not allowed. Send NACK.");
                reply = eReply::NACK;
            }
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "checkIsUpdateRequired: No SDP in MediaInfo.  Send NACK.");
            reply = eReply::NACK;
        }
        result = false;
    }

    if (isMediaInfo && consume && !result && mediaInfo->m_ackNeeded != 0 && reply != eReply::NONE)
        sendMediaInfoReply(reply == eReply::ACK, mediaInfo->prim_type == PRIMTYPE_UPDATEREQUEST);
    return result;
}

void cSipContext::sendMediaInfoReply(bool ack, bool updateRequest)
{
    const bool traced = isCallTraced();
    cUceMediaInfo reply;
    m_mediaModifySaved = 0;
    // An acknowledgement needs this side's description to go with it.
    if (ack && (getSdpMsg() == nullptr || !getSdpMsg()->m_nwSideSdp.isSdpPresent()))
        ack = false;
    if (!ack)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "MediaInfo not supported on this side, MEDIA_INFO Nack'd");
        if (sipFormMediaInfoMsg(reply, eActionNack, SIP_MSG_ERROR, 488, nullptr, 0, nullptr, nullptr, false, false) !=
            0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Error: While forming mediaInfo NACK message.");
        return;
    }
    setSdpState(true);
    const eSipMsgId id = updateRequest ? SIP_MSG_200OK_2 : SIP_MSG_200OK;
    if (sipFormMediaInfoMsg(reply, eActionAck, id, 0, nullptr, 0, nullptr, nullptr, false, false) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Error: While forming mediaInfo Ack message.");
}

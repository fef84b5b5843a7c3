// MEDIAINFO messages built from SIP: what the SIP side tells the call engine
// about the media of a call (offers, answers, refusals), and the
// acknowledgement of a media redirection ordered by the engine.
#include "UceMediaInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipRPriority.h"
#include "sipControl.h"
#include "sipConvertCause.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"
#include "sipUtils.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Event types of a MEDIAINFO sent to the engine.
constexpr int32_t kEventMediaResponse = 4;
// This value and m_farEndOnHold go together: both places that send it set the bit, which later
// makes a media change count as a retrieve.
constexpr int32_t kEventFarEndHold = 5;
// Chosen in place of a plain media response, or of 0 for a re-INVITE, when m_farEndOnHold is still
// set from an earlier hold.
constexpr int32_t kEventRetrieve = 6;
constexpr int32_t kEventUpdateAnswer = 8;
// The two refusal sizes are alternatives picked by sipControl.m_sipTransActive, and they are
// passed as the length of the message to send.
constexpr uint32_t kNackSizeTransparent = 9376;
constexpr uint32_t kNackSizePlain = 5876;
// Destination context type of a call redirected by the engine.
constexpr int32_t kRedirectContextType = 55;

// The received message marks the call external public (its call-type
// header) or the endpoint is one.
bool externalPublic(cSipContext* ctx, cSip* msg)
{
    // The endpoint attribute is tested first, so the result can be true even without a message.
    // With the attribute off, a null message or one without the call-type header gives false.
    if (ctx->m_bits.m_xlaEpAttrPublicOffNetTraffic != 0)
        return true;
    if (msg == nullptr)
        return false;
    const sipp_xbrandel_call_type* type = sipCallTypeOf(msg);
    return type != nullptr && type->orgNwidExternalPublic != 0;
}

// An SDP whose only codec is T.38 carries a fax.
bool t38Only(const cSdpNegotiator& sdp)
{
    // Zero entries are unused slots and are skipped, and the first codec other than T.38 ends the
    // search. A list of 0, T.38, 0 gives true, T.38 plus an audio codec gives false, and a list of
    // zeros gives false because t38 was not set on the way.
    const sSdpParsedData& data = sdp.getParsedData();
    bool t38 = false;
    for (uint8_t codec : data.audioCodec)
    {
        if (codec == 0)
            continue;
        if (codec != SDP_CODEC_T38_IMAGE)
            return false;
        t38 = true;
    }
    return t38;
}
}  // namespace

// Fills info step by step and returns 0 on success, nonzero on failure. The order matters: the
// tunnelled data and the saved purpose come first, a refusal then leaves through its own branch
// and is sent there, and the rest settles hold state, event type, acknowledgement and SDP. The
// doNotSend test stands at the very end, so it applies to the other actions; the caller then gets
// a complete info, and the changes to the call's own bits have been made all the same.
int cSipContext::sipFormMediaInfoMsg(cUceMediaInfo& info, int32_t action, eSipMsgId msgId, int respCode,
                                     const uint8_t* body, uint32_t bodyLength, cSdp* sdp, cSip* msg, bool doNotSend,
                                     bool keepReservation)
{
    const bool traced = isCallTraced();
    // A caller without an SDP of its own gets the one kept in the call. The pointer can still be
    // null after this, which is why the later uses test it again.
    if (sdp == nullptr)
        sdp = getSdpMsg();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "INFO(%d):sipFormMediaInfoMsg action=%d, msgId=%d, mediaInfo:(m_UceMediaInfoData.m_purpose=%d,"
                   "m_UceMediaInfoData.m_action=%d,m_UceMediaInfoData.m_eventType=%d), response_code=%d, sdp=%p",
                   m_index, action, msgId, info.m_purpose, info.m_action, info.m_eventType, respCode,
                   static_cast<void*>(sdp));

    // The PDU takes bytes by address, so the index is copied into a local of fixed width. A
    // failure here is traced and the message goes on without the entry.
    int32_t ownIndex = m_index;
    if (info.m_pduInfo.addData(&ownIndex, sizeof ownIndex, cUcePduInfo::PDU_CONTEXT_INDEX, info.m_pduLength) == PDU_OK)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Copying CONTEXT-INDEX into PDU (%d)", ownIndex);
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "Cannot add CONTEXT-INDEX into PDU (%d).", ownIndex);
    // The call's JSON data goes along when the application's dialog is with
    // a contact that takes it; a QSIG call's data goes tunnelled.
    if (getApplKind() != SIP_APPL_QSIG && dialogTakesJson(nullptr))
    {
        populateJSONInUcePdu(&info.m_pduInfo, info.m_pduLength);
        info.m_pduLength = info.m_pduInfo.length();
    }
    if (msg != nullptr)
    {
        // The length travels through a local because writeTransParamPDU works on an unsigned int.
        // It must be written back, or the entries added next would start from an outdated length.
        unsigned int length = info.m_pduLength;
        writeTransParamPDU(&info.m_pduInfo, msg, length);
        info.m_pduLength = length;
        const cSipParserInfo* pi = msg->getParserInfo();
        // A Max-Forwards of 0 is treated like a missing header, so the engine gets a hop count
        // just when there is a nonzero one to pass on.
        if (pi->maxForwards.present != 0 && pi->maxForwards.value != 0)
        {
            const int32_t hops = pi->maxForwards.value;
            const int rc = info.m_pduInfo.addData(&hops, sizeof hops, cUcePduInfo::PDU_MAX_FORWARDS, info.m_pduLength);
            if (rc != PDU_OK)
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "ERROR: cannot add Max-Forwards %d, error=%d", hops, rc);
        }
        if (sipCmnControl.getAsSipAppliance())
            sipAddPduUnknownHeaders(info.m_pduInfo, info.m_pduLength, msg, traced, m_traceId);
    }
    if (action == eActionAck || action == eActionNack)
    {
        // An answer takes the purpose saved in the call, replacing what the caller put into info.
        // The saved value is reset right after, so a second answer without a new request gets
        // ePurposeDefault. For an acknowledgement, the hold and fax steps further down may still
        // override it.
        info.m_purpose = m_mediaModifySaved;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                       "action=%d, mediaInfo.m_UceMediaInfoData.m_purpose changed to %d", action, info.m_purpose);
        m_mediaModifySaved = ePurposeDefault;
    }

    if (action == eActionNack || action == eActionMediaRedirectionNack)
    {
        // An ordinary refusal also undoes the pending update's reservation, unless the caller asks
        // to keep it. The refusal of a media redirection skips this step.
        if (action == eActionNack && !keepReservation)
            sipRmUpdateRequestRevert("sipFormMediaInfoMsg");
        // A refusal carries no tunnelled data: only the code and its cause.
        info.m_pduInfo.init(info.m_pduLength, cUcePduInfo::kControlValue);
        // The length is zeroed after init has used it, so the context index and header data added
        // above do not go out with the refusal.
        info.m_messageId = UCE_MSGTYPE_MEDIAINFO;
        info.m_pduLength = 0;
        info.m_ackNeeded = 0;
        info.m_action = action;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "msgId=%d, action=%d, response_code=%d", msgId, action,
                       respCode);
        setParam(info, UCE_MSGPARAM_SM_TYPE);
        info.m_smType = 1;
        if (externalPublic(this, msg))
        {
            info.m_classMarks.classmarks |= kClassMarkExternalPublic;
            setParam(info, UCE_MSGPARAM_EXT2_CLASS_MARK);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Build UCE MediaInfoMsg: Adding classmark The value of m_classMarks.classmarks is %d and "
                           "m_existingMsgParametersExt2 is %d",
                           static_cast<int>(info.m_classMarks.classmarks),
                           static_cast<int>(info.m_existingMsgParametersExt2));
        }
        // The engine gets both forms of the reason: the SIP code translated to an ISUP cause, and
        // the SIP code itself.
        info.m_causeValue = ConvertToIsupCause(this, respCode, nullptr);
        info.m_sipResponseCode = respCode;
        const uint32_t size = sipControl.m_sipTransActive ? kNackSizeTransparent : kNackSizePlain;
        // sipSendUceMsg returns true when sending failed, hence the mapping of true to 1.
        return sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, &info, static_cast<int>(size), 0, nullptr, nullptr) ? 1 : 0;
    }

    if (sipCmnControl.isMLPPEnabled())
    {
        cSipRPriority::addResourcePriorityDatatoUCEMessage(m_rPriority, info.m_precedenceData,
                                                           info.m_existingMsgParameters);
        cSipRPriority::addAcceptResourcePriorityDatatoUCEMessage(&m_rPriority, msg, info.m_acceptedPriorities);
    }
    if (msg != nullptr && sipTopContactIsFocus(msg) && (sipCmnControl.getAsSipAppliance() || sipControl.m_selectiveTransfer))
    {
        setParam(info, UCE_MSGPARAM_EXT2_FOCUS);
        const std::string& user = msg->getTopContactUser();
        // One byte is held back for the terminator, so a contact user that is too long is cut.
        // With a field of 32 bytes, a 40-character user would keep its first 31 characters.
        const std::size_t n = std::min(user.size(), sizeof info.m_adHocConferenceInfo.m_focusContactUser - 1);
        std::memcpy(info.m_adHocConferenceInfo.m_focusContactUser, user.data(), n);
        info.m_adHocConferenceInfo.m_focusContactUser[n] = '\0';
        info.m_adHocConferenceInfo.m_contactUriPresent = 1;
        info.m_adHocConferenceInfo.m_isFocus = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "FRN10636: Set contactUri=%s and isfocus=true in mediaInfo message",
                       msg->getTopContactUser().c_str());
    }
    if (m_bits.m_updateAckSdpChanged != 0)
    {
        // The entry is a mere marker: its presence with the value 1 is the message, and it is left
        // out when the bit is not set.
        const int32_t changed = 1;
        if (info.m_pduInfo.addData(&changed, sizeof changed, cUcePduInfo::PDU_UPDATE_ACK_SDP_CHANGED, info.m_pduLength) ==
            PDU_OK)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "INFO: sipFormMediaInfoMsg, Indicate in UCE tag that SDP was changed in 200OK for UPDATE.");
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "sipFormMediaInfoMsg: ERROR: addData failed for SDP tag.");
    }
    sipHandleTunneledMime(body, bodyLength, msg, &info.m_pduInfo, info.m_pduLength);
    // Taken once and used for all the decisions below, so that hold, event type and the SDP copy
    // agree on whether the call has a media description.
    const bool sdpState = m_bits.m_sdpState != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "SDP State=%d", sdpState ? 1 : 0);

    // A: the engine is to acknowledge this message; B: the SIP message is a
    // 200 OK.
    bool ackWanted = action == eActionRequest;
    bool is200 = msgId == SIP_MSG_200OK;
    // Hold is read from the network-side SDP and counts just when the call's SDP state is set. An
    // SDP pointer alone is not enough.
    const bool hold = sdpState && sdp != nullptr && sdp->m_nwSideSdp.isHoldState();
    // The hold indication tells a QSIG leg on the other side that the media
    // description puts the call on hold, so that it sends the remote-hold
    // notification.
    if (hold)
        info.m_holdIndication = 1;
    // The event type is settled by the first case that fits: no SDP state, a hold requested on an
    // established call, an acknowledgement involving hold, then everything else. For example, a
    // re-INVITE request without hold while m_farEndOnHold is 1 reaches the last case and gets 6;
    // with the bit at 0 it gets 0.
    if (!sdpState)
        info.m_eventType = getUceAlertType(msgId);
    else if (hold && action == eActionRequest && m_state >= eSuccess)
    {
        info.m_purpose = ePurposeHold;
        info.m_eventType = kEventFarEndHold;
        m_bits.m_farEndOnHold = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Set farEndOnHold = true, action=eActionRequest");
    }
    else if ((hold || m_bits.m_callHoldState != 0) && action == eActionAck)
    {
        info.m_purpose = ePurposeHold;
        // When the call's own hold state is set, the acknowledgement is reported as a media
        // response (4) and m_farEndOnHold stays as it was. Otherwise the hold comes from the
        // received SDP, so it is reported as 5 and remembered.
        if (m_bits.m_callHoldState != 0)
            info.m_eventType = kEventMediaResponse;
        else
        {
            info.m_eventType = kEventFarEndHold;
            m_bits.m_farEndOnHold = 1;
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Set farEndOnHold = true, action=eActionAck");
        }
        ackWanted = false;
    }
    else
    {
        // Reached with hold by, for instance, a request before the call has got to eSuccess: the
        // purpose says hold, but the event still follows the message type and m_farEndOnHold is
        // not set.
        if (hold)
            info.m_purpose = ePurposeHold;
        if ((action == eActionRequest || action == eActionAck) && is200)
            info.m_eventType = m_bits.m_farEndOnHold != 0 ? kEventRetrieve : kEventMediaResponse;
        else if (ackWanted && msgId == SIP_MSG_REINVITE)
            info.m_eventType = m_bits.m_farEndOnHold != 0 ? kEventRetrieve : 0;
        // The 200 OK to an UPDATE names the UPDATE exchange for an
        // acknowledgement as for a request.
        else if (msgId == SIP_MSG_200OK_2)
        {
            info.m_eventType = kEventUpdateAnswer;
            is200 = false;
        }
        else
            info.m_eventType = getUceAlertType(msgId);
    }
    // The secure mark needs two agreeing signs: a secure network-side SDP, and a call-type header
    // in the message that says so. Without a message the mark is left out.
    if (sdpState && getApplKind() != SIP_APPL_QSIG && sdp != nullptr && sdp->m_nwSideSdp.isSecureCall() &&
        msg != nullptr)
    {
        const sipp_xbrandel_call_type* type = sipCallTypeOf(msg);
        if (type != nullptr && type->stSecure != 0)
        {
            setParam(info, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "MediaInfo: Secure RTP CALL");
        }
    }
    if (info.m_eventType == kEventRetrieve)
    {
        // The retrieve uses up the remembered hold. If the bit stayed set, the next ordinary
        // re-INVITE would be reported as a retrieve again.
        m_bits.m_farEndOnHold = 0;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Set farEndOnHold = false");
    }
    if (ackWanted && is200)
    {
        info.m_conferenceInd = UCE_RESPONSE_TO_MEDIA_REQ;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Conference Ind has been set to MWCI INFO for 200 OK");
    }
    info.m_action = action;
    // The application adds its part once purpose, event type and action are in place. Call side
    // and m_ackNeeded are written after it, so the values set below are the ones that stand.
    if (cSipBaseCallpAppl* appl = getSipAppl(); appl != nullptr && getApplKind() != SIP_APPL_QSIG)
    {
        appl->populateXBrandelCallType(info.m_existingMsgParametersExt2, msg, this);
        appl->buildUceMediaInfoMsg(info, msg, this);
    }
    if (m_cstaMediaAck != 0)
    {
        info.m_callSide = m_cstaModelId;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Csta MEDIA INFO ACK is being sent modelId = %d",
                       m_cstaModelId);
    }
    // An acknowledgement is asked for when a request stems from a re-INVITE, an UPDATE or a
    // SIP_MSG_200OK. A request stemming from SIP_MSG_200OK_2 gets 0, since is200 is false for it.
    info.m_ackNeeded = ackWanted && (msgId == SIP_MSG_REINVITE || is200 || msgId == SIP_MSG_UPDATE) ? 1 : 0;
    if (msg != nullptr && (msg->reasonExists() || msg->isResponse()) && m_bits.m_xlaEpAttrPassReasonHdr != 0)
    {
        // Unlike the context index and Max-Forwards, a failure here ends the method and nothing is
        // sent. Changes already made to the call, such as m_farEndOnHold, remain.
        const int rc = sipAddPduReasonHdrInfo(&info.m_pduInfo, info.m_pduLength, msg);
        if (rc != 0)
            return rc;
    }

    // A call to be recorded once retargeted tells the engine through the SDP
    // of its next request; the mark is used up either way. The SDP kept in
    // the call stays as the far end sent it.
    bool markRecorded = false;
    // Messages that are not requests leave the mark in place for a later one.
    if (ackWanted && m_bits.m_recordingAfterRetargeting != 0)
    {
        markRecorded = sdpState && sdp != nullptr;
        m_bits.m_recordingAfterRetargeting = 0;
    }
    // This is a view of the SDP area inside info, not a copy, so what is written through it
    // travels with the message.
    auto& msgSdp = reinterpret_cast<cSdpNegotiator&>(info.m_sdpNegotiator);
    if (sdpState || m_bits.m_suppressInviteWithoutSDP != 0)
    {
        // m_suppressInviteWithoutSDP leads here even when the call has no SDP state. Sending
        // without SDP is then not allowed, and a missing SDP makes the method fail instead of
        // falling back to delayed media.
        if (sdp == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId,
                           "LVL1:UCE-MSG:: Failed to update UCE media info with SDP, release call....");
            return 1;
        }
        const int rc = handleSdpInUceMsg(sdp, msgSdp, msg);
        if (rc != 0)
            return rc;
        if (markRecorded && sipSetSdpRecordingIndication(msgSdp))
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                           "Successful Notify Recording Aware Indication through SDP Offer (%d)", m_index);
    }
    else
    {
        // Info comes from the caller, so its SDP area is emptied to keep earlier contents from
        // going out as an offer.
        msgSdp.clear();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "UCE-MSG:: Sending MediaInfo request without SDP (delayed media).");
    }
    // Tested on the SDP that really goes out, after it was filled. The fax purpose replaces any
    // set before, including hold; the event type is left alone.
    if (t38Only(msgSdp))
        info.m_purpose = ePurposeT38Fax;
    if ((action == eActionRequest || action == eActionAck) && msg != nullptr)
    {
        // The associated endpoint of the sender: the registered contact the
        // message's top Contact is, looked up under the endpoint whose
        // address its user is; else the call's endpoint.
        const int32_t registered = getAssocEpId(msg, 0);
        info.m_associatedEpid = registered != 0 ? registered : m_endpointId;
        setParam(info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "Associate Endpoint ID = %d  [epId=%d, assocEpId=%d]",
                       info.m_associatedEpid, m_endpointId, registered);
    }
    const bool degraded = takeCallDegradationToAudioOnly();
    if (degraded)
    {
        setParam(info, UCE_MSGPARAM_EXT2_BITWISEDATA);
        // The flag is or-ed in so that media flags already set in info survive.
        info.m_mediaFlags |= UCE_MEDIA_FLAG_AUDIO_ONLY;
    }
    setParam(info, UCE_MSGPARAM_SM_TYPE);
    info.m_smType = 1;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId,
                   "Media-Info request purpose=%d, ackNeeded=%d, action=%d and event=%d, response_code=%d, "
                   "degradationToAudioOnly=%d",
                   info.m_purpose, info.m_ackNeeded, info.m_action, info.m_eventType, respCode, degraded ? 1 : 0);
    if (doNotSend)
        return 0;
    return sendMediaInfoToUce(info);
}

// Binds the call to the engine context named in the rtag of the INVITE's top Contact and prepares
// info as the acknowledgement. It does not send; that is left to the caller. A null INVITE or an
// empty rtag returns 1 before the call or info is changed.
int cSipContext::sipFormUceMediaRedirectAckMsg(cSip* invite, cUceMediaInfo& info)
{
    if (invite == nullptr)
        return 1;
    const std::string& rtag = invite->getTopContactRtag();
    if (rtag.empty())
        return 1;
    // "<context index text>.<alias>[.<more>]": the index text ends at the
    // first dot, the alias at the next one.
    const std::string value = rtag.substr(0, 254);
    // For "0a1b.node1.x" the index is "0a1b" and the alias "node1". Without a dot the whole text
    // is the index and the alias is empty.
    const std::size_t dot = value.find('.');
    const std::string index = value.substr(0, dot);
    std::string alias;
    if (dot != std::string::npos)
    {
        const std::size_t next = value.find('.', dot + 1);
        alias = value.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    }
    // Cut to one character less than the field, so that the zero fill below leaves a terminator
    // after the copy.
    alias = alias.substr(0, sizeof m_uceAlias - 1);
    SIP_CALL_TRACE(SIP_TRC_ERROR, isCallTraced(), m_traceId, "rtag is %s, cidx %s, alias %s", value.c_str(),
                   index.c_str(), alias.c_str());
    // The index text names a 16-byte context name: at most 32 hex digits
    // are read.
    const std::string bounded = index.substr(0, 2 * sizeof m_destContext.contextName);
    // Cleared first, so that a short index text cannot leave bytes of the previous context name
    // behind.
    std::memset(m_destContext.contextName, 0, sizeof m_destContext.contextName);
    strToCtx(bounded.c_str(), m_destContext.contextName, static_cast<int>(sizeof m_destContext.contextName));
    m_destContext.contextType = kRedirectContextType;
    // The whole field is zeroed before the copy, as alias.size() does not count a terminator and a
    // shorter alias would otherwise keep the tail of the old one.
    std::memset(m_uceAlias, 0, sizeof m_uceAlias);
    std::memcpy(m_uceAlias, alias.data(), alias.size());

    info.m_pduInfo.init(info.m_pduLength, cUcePduInfo::kControlValue);
    setParam(info, UCE_MSGPARAM_SM_TYPE);
    info.m_messageId = UCE_MSGTYPE_MEDIAINFO;
    info.m_ackNeeded = 0;
    info.m_action = eActionMediaRedirectionAck;
    info.m_smType = 1;
    // The SDP goes along when the call has one, and its copy decides the result. Without SDP state
    // the negotiator area in info is not touched here.
    if (m_bits.m_sdpState != 0)
        return handleSdpInUceMsg(getSdpMsg(), reinterpret_cast<cSdpNegotiator&>(info.m_sdpNegotiator), invite);
    return 0;
}

// Actions of media changes: a re-INVITE from the network (with the screens of
// a Replaces header), the replay of call-engine messages queued while the
// call could not take them, and the 200 OK to an own re-INVITE.
#include "sipMediaModMethods.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "Lnqtm.h"

#include "OpLog.h"
#include "UceMediaInfo.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipUceMediaModInterface.h"
#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
#include "sipQMessageDelete.h"
#include "sipRmInterface.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipStateTable.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include "headerFields.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
#define CTX_TRACE(ctx, level, fmt, ...) \
    SIP_CALL_TRACE((level), (ctx)->isCallTraced(), (ctx)->getTraceId(), fmt, ##__VA_ARGS__)

constexpr int32_t kMwciMediaInfoRequest = 6;
constexpr int32_t kMwciDisplayUpdate = 87;

// The engine messages a replay skips: a display update outside QSIG calls.
bool isDisplayUpdate(const cSipContext* ctx, const VytComMsg_t* entry)
{
    const auto* info =
        reinterpret_cast<const cUceMultiWayCallInfo*>(sipUceMsgOf(entry, cUceMultiWayCallInfo::kFixedLength));
    return info != nullptr && info->m_messageId == UCE_MSGTYPE_MWC_INFO &&
           info->m_info.m_multiWayCallInfoType == kMwciDisplayUpdate && ctx->getApplKind() != SIP_APPL_QSIG;
}

} // namespace

int sipHandleReplacesHeader_completed(cSipContext* ctx, cSip* sip)
{
    if (ctx == nullptr || sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null context");
        return 1;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO, "LVL1:Deleting new context and updating old context[0x%p]", static_cast<void*>(ctx));
    // The old dialog ends first: a replacement whose BYE cannot go keeps the
    // call under its own Call-ID.
    if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
    {
        cSipCtxApplRequest bye;
        bye.m_ctx = ctx;
        bye.m_method = "BYE";
        if (appl->sipAppHandleReplacesHeader_completed(bye) == 1)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, "ERROR:  sipAppHandleReplacesHeader_completed() returned failure");
            return 1;
        }
    }
    else
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:failed to send BYE");
    const std::string newCallId = sip->getCallId();
    if (newCallId != ctx->getCallId())
    {
        // The context the replacing INVITE made for itself goes; the session
        // it counted on its endpoint is the call's from now on, so that
        // none stays behind the freed context.
        int rc = 0;
        if (cSipContext* made = cSipShmData::findContextByCallId(newCallId, rc, false); made != nullptr && made != ctx)
            ctx->takeOverSessionOf(*made);
        cSipShmData::freeContextByCallId(newCallId.c_str(), false, static_cast<int32_t>(ctx->getTraceId()));
        CTX_TRACE(ctx, SIP_TRC_INFO, "Replacing the old call id %s with the new call id %s", ctx->getCallId(),
                  newCallId.c_str());
        cSipShmData::setCallIdbyIndex(newCallId.c_str(), ctx->getIndex());
    }
    // The endpoint of the replacing INVITE's top Contact: the call's session
    // is updated on its record (under the new Call-ID).
    ctx->moveEndpointSession(ctx->endpointKeyOfContact(sipdlg::topContactView(*sip)));
    return 0;
}

int sipHandleReplacesHeader_callProceeding(cSipContext* ctx, cSip* sip)
{
    if (ctx == nullptr || sip == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "null context");
        return 1;
    }
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "LVL1:failed to process replaces header. Application is not found");
        return 1;
    }
    // Checked before the CANCEL: a replacement that cannot complete leaves
    // the outstanding INVITE alone.
    if (sipdlg::to(*sip).uri.empty())
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "proceed in 'TO' header information.");
        return 1;
    }
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "dialog not found.");
        return 1;
    }
    sipSendApplRequest(ctx, "CANCEL", 0);
    // The sender of the replacing INVITE is the dialog's far end from now
    // on: its display name, URI and tag from the From header, and its CSeq
    // as the remote sequence, so that its own later requests are in order.
    // (The To header names this side.)
    constexpr int kRemoteFromHeader = 13;
    dialog->updateRemoteInfo(sip, kRemoteFromHeader);
    return sipSendApplResponse(ctx, "INVITE", 200);
}

int sipMethodModifyRequestContinue(cSipContext* ctx, cUceMediaInfo* info, bool send)
{
    // The bandwidth manager's representative endpoint answers for the call.
    if (ctx->m_rmRepresentativeEpId != -1)
    {
        info->m_associatedEpid = ctx->m_rmRepresentativeEpId;
        setParam(*info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
        CTX_TRACE(ctx, SIP_TRC_INFO, "Updating associated EpId in the mediaInfo to: %d", ctx->m_rmRepresentativeEpId);
    }
    // The engine learns that no bandwidth reservation procedure runs for the
    // call's media change.
    if (!ctx->isRmActiveInCall())
    {
        info->m_mediaFlags |= UCE_MEDIA_FLAG_NO_RESERVATION_PROCEDURE;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Updating m_spareBit1 flag in the mediaInfo to: 1");
    }
    if (send && ctx->sendMediaInfoToUce(*info) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error: !! Unable to send media info message to UCE !!");
        return 0;
    }
    ctx->setCallState(eMediaModify, true);
    return 0;
}

int sipMethodModifyRequest(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipMethodModifyRequest: received a NULL Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    ctx->m_bits.m_sessionOriginator = 0;
    ctx->m_handledSipEvent = SIP_MSG_INVITE;
    // The far end's own re-INVITE ends an MTP hold's dummy answer.
    if (ctx->m_bits.m_xlaEpAttrMtp != 0 && (ctx->m_bits.m_mtpHoldCall != 0 || ctx->m_bits.m_mtp3pccCall != 0))
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_MTP_HOLD);
        ctx->m_bits.m_mtpHoldCall = 0;
        ctx->m_bits.m_mtp3pccCall = 0;
    }
    if (sip->replacesExists())
    {
        ctx->m_bits.m_replacesCall = 1;
        const bool server = ctx->getApplKind() == SIP_APPL_KEYSET_LINE || ctx->getUaType() == UA_SERVER;
        if (server ? sipHandleReplacesHeader_completed(ctx, sip) != 0
                   : sipHandleReplacesHeader_callProceeding(ctx, sip) != 0)
        {
            CTX_TRACE(ctx, SIP_TRC_ERROR, server ? "Received server invalid invite with replaces request. ignore it."
                                                 : "Received client invalid invite with replaces request. ignore it.");
            return 1;
        }
    }
    if (rec->pSdpObject != nullptr && !compareSDP(rec->pSdpObject, ctx, false))
    {
        ctx->setSdpState(true);
        CTX_TRACE(ctx, SIP_TRC_INFO, "SDP does not match stored SDP");
    }
    ctx->m_handledSipEvent = SIP_MSG_REINVITE;
    ctx->sipUpdateNewInfo(sip, ctx->getSdpState() ? rec->pSdpObject : nullptr, SIP_MSG_REINVITE, true);

    if (ctx->getSdpState())
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "Re-INVITE w/ SDP.");
        if (ctx->getCallState() == eProceeding)
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "Re-INVITE w/ SDP in PROCEDDING call state");
            return 0;
        }
        auto info = std::make_unique<cUceMediaInfo>();
        if (sipConstructMediaInfoMessage(ctx, *info, rec, SIP_MSG_REINVITE, true) != 0)
            return 0;  // answered 500; the call keeps its state
        // The new offer updates the call's reservation first (a re-INVITE
        // that replaces a dialog reserves anew).
        if (sipMethodModifyRequestRmInterface(ctx, rec->pSdpObject, info.get(), "sipMethodModifyRequest",
                                              sip->replacesExists()) == 0)
            return 0;
        return sipMethodModifyRequestContinue(ctx, info.get(), true);
    }
    if (ctx->m_interworking == 0)
    {
        ctx->m_bits.m_offerExpected = 1;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Received re-INVITE without SDP. Sending MediaInfo message for call");
        ctx->sipFormSendUceMWCInfo(kMwciMediaInfoRequest, true, 1, sip);
        ctx->m_bits.m_delayedMediaStream = 1;
        ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
        ctx->setCallState(eMediaModify, true);
        return 0;
    }
    CTX_TRACE(ctx, SIP_TRC_INFO,
              "Received re-INVITE without SDP to non-uagate. Sending MWCI message instead of MEDIA_INFO");
    if (ctx->sipFormSendUceMWCInfo(kMwciMediaInfoRequest, true, 1, sip) != 0)
        return ctx->sipbuildAndSendErrMsg(500, "INVITE", "Fail to build Uce msg UceMWCI for Media Info Request.",
                                          399);
    auto info = std::make_unique<cUceMediaInfo>();
    return sipMethodModifyRequestContinue(ctx, info.get(), false);
}

int sipProcessQueuedMediaMsg(cSipContext* ctx)
{
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipProcessQueuedMediaMsg: NULL Pointer.");
        return 1;
    }
    int result = 0;
    const int count = ctx->queuedMediaCount();
    for (int i = 0; i < count; ++i)
    {
        const VytComMsg_t* front = ctx->frontQMediaPtr();
        if (front == nullptr)
            break;
        auto* entry = const_cast<VytComMsg_t*>(front);
        const auto* hdr = sipUceMsgOf(entry, sizeof(cUceBaseMsg));
        const int32_t type = hdr != nullptr ? hdr->m_messageId : 0;
        CTX_TRACE(ctx, SIP_TRC_INFO, "QUEUE-INFO: Processing queued VytCom msg [%p], data=[%p], length=%d, msgType=%s",
                  static_cast<void*>(entry), entry->data, entry->length, getString(type));
        if (isDisplayUpdate(ctx, entry))
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "UCE_MWCI_DISPLAY_UPDATE set appl %d privacy %d epattr %d updateAllowed %d",
                      static_cast<int>(ctx->getApplKind()), ctx->m_epPrivacySupport, ctx->m_bits.m_xlaAttrSendDisplayUpdate,
                      ctx->m_updateSupported.allowedNameAndNumber);
            const bool allowed = ctx->m_updateSupported.allowedNameAndNumber != 0 ||
                                 ctx->m_bits.m_xlaAttrSendDisplayUpdate != 0;
            const bool privacyOk = ctx->getApplKind() != SIP_APPL_NETELEM || ctx->m_epPrivacySupport == 1 ||
                                   ctx->m_epPrivacySupport == 2;
            if (allowed && privacyOk)
            {
                // The display update goes out as an UPDATE without SDP.
                auto* rec = new sip_msg_struct_t(static_cast<const char*>(entry->data),
                                                 static_cast<size_t>(entry->length), ctx->getTraceId(), false);
                const int handled = sipControl.sipHandleUceMsgInUph(rec, ctx);
                CTX_TRACE(ctx, SIP_TRC_INFO, "sipHandleUceMsgInUph returned %d", handled);
                // Without a message block the handler never keeps the record.
                delete rec;
            }
            else if (ctx->getCallState() < eCompleted)
                ctx->m_reQueueFlag = 1;
        }
        else
        {
            result = SipStateEngine.exe(ctx->getCallState(), type, ctx, entry);
            if (result == 2)
            {
                const int32_t state = ctx->getCallState();
                static const char* const fmt = "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s";
                CTX_TRACE(ctx, SIP_TRC_ERROR, "Unexpected %s (#%d) event received, in state=%d (%s), SIP callId=%s",
                          getString(type), type, state, sipStateName(state), ctx->getCallId());
                OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294180, fmt, getString(type), type, state,
                            sipStateName(state), ctx->getCallId());
            }
        }
        if (ctx->m_reQueueFlag != 0)
        {
            ctx->m_reQueueFlag = 0;
            CTX_TRACE(ctx, SIP_TRC_INFO, "QUEUE-INFO: Message re-queued. Next queued message is now [%p]",
                      static_cast<const void*>(ctx->frontQMediaPtr()));
            return result;
        }
        if (ctx->frontQMediaPtr() == entry)
        {
            VytComMsg_t* taken = ctx->takeQMediaPtr();
            CTX_TRACE(ctx, SIP_TRC_DETAIL, "QUEUE-INFO: Freeing queued VytCom msg data [%p]", taken->data);
            CTX_TRACE(ctx, SIP_TRC_DETAIL, "QUEUE-INFO: Freeing Ptr queued VytCom msg [%p]", static_cast<void*>(taken));
            freeVytComMsg(taken);
        }
        else
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "QUEUE-INFO: Queued message being processed [%p] is no longer the front item on the queue[%p]. "
                      "NOT freeing the queued message here!",
                      static_cast<void*>(entry), static_cast<const void*>(ctx->frontQMediaPtr()));
        const int32_t now = ctx->getCallState();
        if (result == 0)
            CTX_TRACE(ctx, SIP_TRC_INFO, "Successfully moved to new state=%d(%s%s)", now, sipStateName(now),
                      sipSubStateName(now));
        else
            CTX_TRACE(ctx, SIP_TRC_INFO, "Unsuccessfully transition to new state.  State remains ==%d(%s%s)", now,
                      sipStateName(now), sipSubStateName(now));
    }
    return result;
}

int sipSessionTimerInviteHandler(cSip* msg, cSipContext* ctx)
{
    (void)msg;
    (void)ctx;
    return 1;
}

int sipResponse200OK_MediaModifySendAck(cSipContext* ctx, int32_t primType, cSip* msg)
{
    (void)msg;
    // A keyset line call keeps its branch; an ACK that waits for the
    // engine's answer to an offer gets its branch when it goes.
    if (ctx->getApplKind() != SIP_APPL_KEYSET_LINE && primType != PRIMTYPE_200OKOFFERREQ)
        sipNewAckBranch(ctx);
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid application associated to this call.");
        return 1;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "ACK";
    // An MTP hold is answered in the ACK (the dummy answer stored as the
    // call-engine side's description).
    if (ctx->m_bits.m_xlaEpAttrMtp != 0 && (ctx->m_bits.m_mtpHoldCall != 0 || ctx->m_bits.m_mtp3pccCall != 0))
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    return sipRaiseOnAppl(ctx, cSipEvent::eSendRequestAck, &req);
}

int sipResponse200OK_MtpInterworking(cSipContext* ctx, cSip* msg)
{
    ctx->m_bits.m_delayedMediaStream = 0;
    if (ctx->m_bits.m_xlaEpAttrMtp != 0 && (ctx->m_bits.m_mtpHoldCall != 0 || ctx->m_bits.m_mtp3pccCall != 0))
    {
        cSdp* sdp = ctx->getSdpMsg();
        if (sdp != nullptr && sdp->m_nwSideSdp.isSdpPresent())
        {
            auto dummy = std::make_unique<cSdpNegotiator>();
            dummy->clear();
            dummy->setObject(sdp->m_nwSideSdp);
            std::string addr;
            int port = 0;
            if (const int rc = setSipDummyIpAndPort(*dummy, addr, port); rc != 0)
                return rc;
            const std::string codecs = sipCmnControl.texts().m_mtpCodecPriorityList;
            CTX_TRACE(ctx, SIP_TRC_INFO, "Set SDP object with Ctx NW SDP. Codecs order=[%s].", codecs.c_str());
            if (dummy->createDummyAck(true, addr.c_str(), static_cast<uint16_t>(port),
                                      codecs.empty() ? nullptr : codecs.c_str()) != 0)
                CTX_TRACE(ctx, SIP_TRC_ERROR, "CreateDummyAck error - dummy sdp ack created could not be parsed.");
            else
            {
                sdpMaintainOandMlines(dummy.get(), ctx);
                ctx->sipUpdateUceSideSdp(dummy.get());
            }
        }
        else
            CTX_TRACE(ctx, SIP_TRC_ERROR, "CreateDummyAck error - Network Side SDP missing");
    }
    ctx->setSdpState(true);
    if (const int rc = sipResponse200OK_MediaModifySendAck(ctx, 0, msg); rc != 0)
        return rc;
    if (ctx->m_bits.m_mtpHoldCall != 0)
        ctx->m_mwciInfo = 0;
    ctx->setCallState(eCompleted, true);
    ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
    if (ctx->sipVytTmCreateTimer(SIP_TIMER_MTP_HOLD, sipControl.m_start.mtpTimeoutValue) != 0)
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Timer Create failure");
    return 0;
}

int sipResponse200OK_MediaModifyReNegotiate(cSipContext* ctx)
{
    if (ctx->getSipAppl() == nullptr)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Cannot find valid application associated to this call.");
        return 1;
    }
    ctx->m_bits.m_offerExpected = 1;
    ctx->m_bits.m_delayedMediaStream = 1;
    if (ctx->getCallState() != eCalling)
    {
        ctx->setCallState(eMediaModify, true);
        ctx->m_mwciInfo = 1;
    }
    // A re-INVITE without SDP fetches a fresh offer.
    return sipSendApplRequest(ctx, "INVITE", 0);
}

int sipResponse200OK_MediaModifyContinue(cSipContext* ctx, cUceMediaInfo* info, bool send)
{
    if (ctx->m_rmRepresentativeEpId != -1)
    {
        info->m_associatedEpid = ctx->m_rmRepresentativeEpId;
        setParam(*info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
        CTX_TRACE(ctx, SIP_TRC_INFO, "Updating associated EpId in the mediaInfo to: %d", ctx->m_rmRepresentativeEpId);
    }
    // The engine learns that no bandwidth reservation procedure runs for the
    // call's media change.
    if (!ctx->isRmActiveInCall())
    {
        info->m_mediaFlags |= UCE_MEDIA_FLAG_NO_RESERVATION_PROCEDURE;
        CTX_TRACE(ctx, SIP_TRC_INFO, "Updating m_spareBit1 flag in the mediaInfo to: 1");
    }
    if (send && ctx->sendMediaInfoToUce(*info) != 0)
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Error: !! Unable to send media info message to UCE !!");
        return 0;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    if (ctx->m_bits.m_delayedMediaStream != 0)
    {
        // The ACK goes out with the engine's SDP when it confirms. Till then
        // the 200 OK is the last SIP event handled, as for the answer to the
        // first INVITE: a release while the ACK waits acknowledges the 200
        // before the BYE (RFC 3261 13.2.2.4). Sent without that ACK, the BYE
        // reaches a phone still repeating its 200, which keeps the call.
        ctx->m_lastSipEvent = SIP_MSG_200OK;
        ctx->setCallState(eWaitForMediaCnfr, true);
        return 0;
    }
    ctx->setCallState(eCompleted, true);
    sipProcessQueuedTransferRequest(ctx);
    return 0;
}

int sipResponse200OK_MediaModifyPrep(cSipContext* ctx, cSip* sip, cSdpNegotiator* sdp, bool sdpPresent,
                                     bool& holdAtStart, bool& sdpDiff, int32_t msgId)
{
    if (ctx->getSdpMsg() == nullptr)
        CTX_TRACE(ctx, SIP_TRC_INFO, "Local SDP Ptr(sipResponse200OK_MediaModify) is NULL");
    if (sdpPresent)
        CTX_TRACE(ctx, SIP_TRC_INFO, "uagate: sipResponse200OK-Received 200OK with SDP info.");
    holdAtStart = ctx->m_bits.m_callHoldState != 0;
    if (sdp != nullptr)
        sdpDiff = !compareSDP(sdp, ctx, false);
    CTX_TRACE(ctx, SIP_TRC_INFO, "sdpDiff = %d, getMediaModify flag = %d", sdpDiff ? 1 : 0,
              static_cast<int>(ctx->m_bits.m_mediaModify));
    if (sdpDiff || ctx->m_bits.m_mediaModify != 0)
        ctx->sipUpdateNewInfo(sip, sdp, msgId, true);
    ctx->m_bits.m_autoAnswer = 0;
    return 3;
}

void sipMediaInfoQsigData(cSipContext* ctx, const sip_msg_struct_t* rec, cUceMediaInfo& info, int32_t action,
                          std::vector<uint8_t>& qsigData)
{
    cSipQsigAppl* qsig = ctx->getQsigAppl();
    if (qsig == nullptr)
        return;
    CTX_TRACE(ctx, SIP_TRC_INFO, "check whether need to add spe pdu into uceMediaInfo");
    qsig->sipqPopulateSpeInMediaInfo(reinterpret_cast<cUceBaseMsg*>(&info), action);
    sipQsigDataToMime(rec, qsigData);
    if (qsigData.empty())
        return;
    cSipQsigFacade facade(*qsig);
    LNQTM::incomingQSIG(qsigData, reinterpret_cast<cUceBaseMsg*>(&info), &facade, true);
}

int sipResponse200OK_MediaModifyExec(cSipContext* ctx, sip_msg_struct_t* rec, cSdpNegotiator* sdp, bool holdAtStart,
                                     bool sdpDiff, int32_t msgId)
{
    cSip* sip = rec->pSipObject;
    const std::string method = sipdlg::cseqMethod(*sip);
    if (method != "INVITE")
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "Received 200 OK for %s ,In state:%d,            ignore the message.",
                  method.c_str(), ctx->getCallState());
        return 1;
    }
    ctx->sipVytTmCancelTimer(false);
    int result = 3;
    std::unique_ptr<cUceMediaInfo> info;
    if (ctx->m_bits.m_mediaModify != 0 || sdpDiff)
    {
        CTX_TRACE(ctx, SIP_TRC_INFO, "It's Call Hold or Media Modification");
        // A re-INVITE without SDP brought the far end's offer: a request to
        // the engine, else the acknowledgement of its own.
        int32_t action = ctx->m_mwciInfo != 0 ? eActionRequest : eActionAck;
        CTX_TRACE(ctx, SIP_TRC_INFO, "INFO --- action=%d, bOrigHoldState=%d", action, holdAtStart ? 1 : 0);
        ctx->m_bits.m_mediaModify = 0;
        CTX_TRACE(ctx, SIP_TRC_INFO, "MTP Interworking %d, Mtp=%d", static_cast<int>(ctx->m_bits.m_xlaEpAttrMtp),
                  static_cast<int>(ctx->m_bits.m_mtpHoldCall));
        // A hold through an MTP is answered with a dummy description.
        const cSdp* held = ctx->getSdpMsg();
        if (ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_mtpHoldCall != 0 && held != nullptr &&
            held->m_nwSideSdp.isSdpPresent() && held->m_nwSideSdp.getSdpSessionMode() == SDP_MODE_SENDONLY)
            return sipResponse200OK_MtpInterworking(ctx, sip);
        // The media change is answered: a glare retry and a media request
        // simulated after it are over.
        ctx->m_bits.m_mtpHoldCall = 0;
        ctx->m_bits.m_simulatedMwci = 0;
        ctx->m_bits.m_collisionRetry = 0;
        CTX_TRACE(ctx, SIP_TRC_DETAIL, "setCollisionRetry = %d", 0);
        bool report = true;
        if (ctx->m_bits.m_mediaModifyReplyRequired != 0)
        {
            if (ctx->m_mwciInfo == 0)
                ctx->m_bits.m_mediaModifyReplyRequired = 0;
        }
        else if (ctx->getSipAppl() != nullptr && ctx->getSipAppl()->getXlaEpAttrDoNotSendInviteWithoutSDP())
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "INFO: Not sending uceMediaInfo ack. It is not required.");
            report = false;
        }
        else if (!sdpDiff)
            report = false;
        else if (!holdAtStart)
            action = eActionRequest;  // the far end changed media unasked
        if (report)
        {
            info = std::make_unique<cUceMediaInfo>();
            bool markRecorded = false;
            if (ctx->getSdpState())
            {
                setParam(*info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
                if (ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
                {
                    ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
                    info->prim_type = PRIMTYPE_200OKACKRESP;
                    CTX_TRACE(ctx, SIP_TRC_INFO, "prim_type = PRIMTYPE_200OKACKRESP");
                }
                else if (ctx->m_bits.m_offerExpected != 0)
                {
                    ctx->m_bits.m_offerAnswerState = kOfferRcvdAnswerPending;
                    ctx->m_bits.m_offerExpected = 0;
                    if (ctx->m_lastUceEvent == UCE_MSGTYPE_MWC_INFO)
                    {
                        info->prim_type = PRIMTYPE_200OKOFFERREQ;
                        CTX_TRACE(ctx, SIP_TRC_INFO, "prim_type = PRIMTYPE_200OKOFFERREQ");
                    }
                }
                if (ctx->m_recordAware != 0 || ctx->m_bits.m_recordingAfterRetargeting != 0)
                {
                    CTX_TRACE(ctx, SIP_TRC_INFO,
                              "Recording Indication is passed to other side through SDP in order to record media");
                    markRecorded = true;
                }
            }
            // A QSIG call adds its secure-path indication and maps the
            // QSIG of the 200 OK into the MEDIAINFO, which carries it on.
            std::vector<uint8_t> qsigData;
            if (ctx->getApplKind() == SIP_APPL_QSIG)
                sipMediaInfoQsigData(ctx, rec, *info, action, qsigData);
            const int formed = ctx->sipFormMediaInfoMsg(
                *info, action, static_cast<eSipMsgId>(msgId), 0, qsigData.empty() ? nullptr : qsigData.data(),
                static_cast<uint32_t>(qsigData.size()), nullptr, sip, true, false);
            if (formed != 0)
                return formed;
            // A recorded call tells the other side through the SDP it passes
            // on; the far end's own SDP kept in the call stays as it came (it
            // says whether the far end records).
            if (markRecorded)
                sipSetSdpRecordingIndication(reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator));
        }
    }
    if (ctx->m_bits.m_delayedMediaStream == 0)
    {
        if (sdp != nullptr)
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        ctx->setCallState(ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending ? eSuccess : eCompleted, true);
        // This side acknowledges as the originator of the exchange.
        const uint32_t originator = ctx->m_bits.m_sessionOriginator;
        ctx->m_bits.m_sessionOriginator = 1;
        result = sipResponse200OK_MediaModifySendAck(ctx, info != nullptr ? info->prim_type : 0, sip);
        if (result != 0)
            return result;
        ctx->m_bits.m_sessionOriginator = originator;
    }
    if (info != nullptr)
    {
        if (sipResponse200OK_MediaModifyRmInterface(ctx, info.get(), "sipResponse200OK_MediaModify") == 0)
            return 0;
        sipResponse200OK_MediaModifyContinue(ctx, info.get(), true);
        return 0;
    }
    return result;
}

int sipResponse200OK_MediaModify(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    auto* rec = static_cast<sip_msg_struct_t*>(msg);
    if (ctx == nullptr || rec == nullptr || rec->pSipObject == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipResponse200OK_modify: NULL Pointer.");
        return 1;
    }
    cSip* sip = rec->pSipObject;
    ctx->m_handledSipEvent = SIP_MSG_200OK;
    const bool sdpPresent = (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0 && rec->pSdpObject != nullptr;
    // Only the answer to the re-INVITE can lack its SDP; the 200 OK of
    // another request is ignored by the execution step.
    if (!sdpPresent && ctx->m_lastSipEvent == SIP_MSG_REINVITE && sipdlg::cseqMethodView(*sip) == "INVITE")
    {
        CTX_TRACE(ctx, SIP_TRC_ERROR, "sipResponse200OK_modify: No SDP in 200 OK for ReInvite - Send ACK and Release the call");
        const int acked = sipResponse200OK_MediaModifySendAck(ctx, 0, sip);
        if (acked != 0)
            return acked;
        ctx->sipVytTmCancelTimer(false);
        ctx->setCallState(eCompleted, true);
        ctx->sipReleaseCall(sip, 16, 0, 16, 400,
                            rec->m_sdp200ParseFailed ? "Bad Request (SDP Parser Error)" : "Bad Request (SDP Missing)");
        return 1;
    }
    cSdpNegotiator* sdp = sdpPresent ? rec->pSdpObject : nullptr;
    bool holdAtStart = false;
    bool sdpDiff = false;
    if (sipResponse200OK_MediaModifyPrep(ctx, sip, sdp, sdpPresent, holdAtStart, sdpDiff, SIP_MSG_200OK) != 3)
        return 0;
    const int result = sipResponse200OK_MediaModifyExec(ctx, rec, sdp, holdAtStart, sdpDiff, SIP_MSG_200OK);
    if (cSdp* backup = ctx->getTempSdpMsg())
        backup->m_uceSideSdp.clear();
    return result;
}

// Call-engine events of a trunk call turned into SIP on the trunk leg
// (responses to the peer's INVITE, BYE, CANCEL, ACK, media changes, the
// requests of the state machine), the PRACK of a reliable provisional
// response of the peer, the BYE of the peer during a transfer, and the
// INFO and UPDATE of the peer.
#include "sipNNIAppl.h"

#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipDialogSendData.h"
#include "sipDisplayUtil.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipDialogProxy.h"
#include "sipMethodHndlrUtils.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipUceMsg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The host handed on is cut to this many characters.
constexpr std::size_t kEvHostMax = 63;
// Bound on where the host ends inside the target text: offset plus length must stay below it.
// Offset 10 with length 118 gives 128 and the host is kept, with length 119 it gives 129 and the
// host is dropped.
constexpr std::size_t kEvTargetHostLimit = 129;
// Mark of a dialog proxy whose early dialog got this side's PRACK.
constexpr uint8_t kEvProxyPrackSent = 0x02;

// Without a context, or with trace id 0, the send data keeps its own defaults, so an untraced call
// does not get m_traceIdSet.
void evTraceInto(const cSipContext* ctx, cMidDialogSendMsgData& data)
{
    if (ctx == nullptr || ctx->getTraceId() == 0)
        return;
    data.m_traceId = static_cast<int32_t>(ctx->getTraceId());
    data.m_traceIdSet = true;
    data.m_detailedTrace = ctx->isCallTraced();
}

// The MEDIAINFO of a request record, when it carries a whole one.
const cUceMediaInfo* evMediaInfo(const cSipCtxApplRequest* req)
{
    if (req == nullptr || req->m_uceMsg == nullptr)
        return nullptr;
    // The message type is compared before the cast, so a record with another kind of UCE message
    // yields null and not a misread MEDIAINFO.
    const cUceBaseMsg* msg = sipUceMsgOf(req->m_uceMsg, cUceMediaInfo::kFixedLength);
    return msg != nullptr && msg->m_messageId == UCE_MSGTYPE_MEDIAINFO ? reinterpret_cast<const cUceMediaInfo*>(msg)
                                                                      : nullptr;
}
} // namespace

// Fills host and port from the dialog's remote target. The host comes back empty when its recorded
// place is unusable; the port is written in either case, so a caller must not take a port as proof
// of a host.
void sipNniRemoteTargetDestination(const cSipDialogBase& dialog, std::string& host, int32_t& port)
{
    // The host's place in the target as the target's parse found it (a
    // user part may repeat the host's text).
    const sUriSpan& span = dialog.m_remoteTargetSet.m_offsets.host;
    host = dialog.getRemoteTargetHost();
    if (span.length <= 0 || span.offset < 0 ||
        static_cast<std::size_t>(span.offset) + static_cast<std::size_t>(span.length) >= kEvTargetHostLimit)
        host.clear();
    // Runs after the place check, so a long host with a valid place is shortened and not emptied:
    // 100 characters become the first 63.
    if (host.size() > kEvHostMax)
        host.resize(kEvHostMax);
    port = dialog.getRemoteTargetPort();
}

// The request goes to the dialog's remote target.
static void nniDestinationFromRemoteTarget(const cSipNNIAppl& /*appl*/, const cSipDialogBase* dialog,
                                           cMidDialogSendMsgData& data)
{
    // A null dialog leaves host and port of the send data as they were; the callers go on and
    // raise their send event all the same.
    if (dialog == nullptr)
        return;
    std::string host;
    int32_t port = 0;
    sipNniRemoteTargetDestination(*dialog, host, port);
    SIP_TRACE(SIP_TRC_INFO, "LVL1:host is %s and port is %d", host.c_str(), port);
    data.m_host = host;
    // The port is narrowed from 32 to 16 bits here, the width the send data holds.
    data.m_port = static_cast<uint16_t>(port);
}

// ---- responses ----

static int nniSendResponse(cSipNNIAppl& appl, cSipEvent& event, bool withTrace)
{
    // Common path of the responses. sipBuildResponse gets the event, the send data and the active
    // dialog, and no send event is raised afterwards, unlike the request methods, which follow
    // sipBuildMethod with generateAndProcessEvent. The result is 0 in every case, so callers learn
    // nothing from it about the response.
    cMidDialogSendMsgData data;
    if (withTrace)
        evTraceInto(appl.getCallContext(), data);
    std::string text;
    appl.sipBuildResponse(event, text, data, appl.getActiveDialog());
    return 0;
}

// Returns 1 when the event has no response record or the record has no UCE message, 0 when both
// are there. The answer variant below applies the same test.
int cSipNNIAppl::preProcessUCEAddrComplete(cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplResponse*>(event.m_data);
    return req == nullptr || req->m_uceMsg == nullptr ? 1 : 0;
}

int cSipNNIAppl::preProcessUCEAnswer(cSipEvent& event)
{
    const auto* req = static_cast<const cSipCtxApplResponse*>(event.m_data);
    return req == nullptr || req->m_uceMsg == nullptr ? 1 : 0;
}

int cSipNNIAppl::postProcessUCEAddrComplete(cSipEvent& event) { return nniSendResponse(*this, event, false); }

int cSipNNIAppl::postProcessUCEProgress(cSipEvent& event) { return nniSendResponse(*this, event, false); }

int cSipNNIAppl::postProcessUCEMediaInfoAck(cSipEvent& event) { return nniSendResponse(*this, event, false); }

int cSipNNIAppl::postProcessUCERelease_Error(cSipEvent& event) { return nniSendResponse(*this, event, false); }

// The one caller that asks for the trace data of the call context to be put into the send data
// before the response is built.
int cSipNNIAppl::postProcessUserResponse(cSipEvent& event) { return nniSendResponse(*this, event, true); }

int cSipNNIAppl::postProcessUCEAnswer(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    // The recording identifiers are stored in the context before the response is built, so that
    // the build already finds them there.
    if (ctx != nullptr && ctx->m_recordingSessionNeeded != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:SIP NNI Appl:Store Sip REC XML Unique Ids in Sip Context");
        setSipRecUniqueIds(ctx);
    }
    return nniSendResponse(*this, event, false);
}

// A response goes out only when the record names a status code. With code 0, or with no record,
// the acknowledgement ends here and still counts as handled.
int cSipNNIAppl::postProcessUCEReleaseAck(cSipEvent& event)
{
    const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
    if (resp != nullptr && resp->m_statusCode != 0)
        return nniSendResponse(*this, event, false);
    return 0;
}

// ---- requests ----

int cSipNNIAppl::postProcessUCERelease_Bye(cSipEvent& event)
{
    // The method name is filled in only when the record has none, so a name chosen earlier is
    // kept. It has to be set before sipBuildMethod, which works from the same event.
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req != nullptr && req->m_method.empty())
        req->m_method = "BYE";
    cMidDialogSendMsgData data;
    std::string text;
    cSipDialogBase* dialog = getActiveDialog();
    sipBuildMethod(event, text, data, dialog, nullptr);
    // The event's result is dropped: the release counts as handled whatever the dialog answers.
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

int cSipNNIAppl::postProcessUCERelease_Cancel(cSipEvent& event)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req != nullptr && req->m_method.empty())
        req->m_method = "CANCEL";
    cMidDialogSendMsgData data;
    std::string text;
    cSipDialogBase* dialog = getActiveDialog();
    sipBuildMethod(event, text, data, dialog, nullptr);
    // Set after the build, so the remote target has the last word over any host and port the build
    // put into the data.
    nniDestinationFromRemoteTarget(*this, dialog, data);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

int cSipNNIAppl::postProcessUCEMediaInfoCnfr(cSipEvent& event)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req != nullptr && req->m_method.empty())
        req->m_method = "ACK";
    cMidDialogSendMsgData data;
    std::string text;
    cSipDialogBase* dialog = getActiveDialog();
    sipBuildMethod(event, text, data, dialog, nullptr);
    nniDestinationFromRemoteTarget(*this, dialog, data);
    // The ACK has a send event of its own, eSendRequestAck; the other requests built from engine
    // messages here use eSendRequest.
    generateAndProcessEvent(dialog, cSipEvent::eSendRequestAck, &data, this);
    return 0;
}

int cSipNNIAppl::postProcessUCEMediaInfo(cSipEvent& event)
{
    // The interworking chose the record: a response record answers the
    // peer's pending INVITE with the media of the MEDIAINFO, a request
    // record is the re-INVITE (or the request it names) to the peer.
    if (sipMediaInfoRecordIsResponse())
    {
        const auto* resp = static_cast<const cSipCtxApplResponse*>(event.m_data);
        if (resp != nullptr && resp->m_uceMsg != nullptr)
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:There is an UCE Msg");
        // Unlike the other responses, this one needs the call context: without it nothing is built
        // and 1 is returned.
        if (resp == nullptr || resp->m_ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
            return 1;
        }
        cMidDialogSendMsgData data;
        std::string text;
        sipBuildResponse(event, text, data, getActiveDialog());
        return 0;
    }
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    // A null request record also gives a null context. The one context check below therefore
    // covers both, and the later use of req->m_method relies on it.
    cSipContext* ctx = req != nullptr ? req->m_ctx : nullptr;
    if (req != nullptr && req->m_uceMsg != nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:There is an UCE Msg");
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:null context");
        return 1;
    }
    // Null when the record holds no whole MEDIAINFO. The request is still built and sent then,
    // only nothing is kept for a retry.
    const cUceMediaInfo* mi = evMediaInfo(req);
    cMidDialogSendMsgData data;
    std::string text;
    cSipDialogBase* dialog = getActiveDialog();
    sipBuildMethod(event, text, data, dialog, nullptr);
    SIP_TRACE(SIP_TRC_INFO,
              "YOC-4487: storing UceMediaInfo for future reference MsgCode =%s, ctxSide = %d, "
              "getRetryAfterDataFlag()=%d", data.m_methodOrCode.c_str(), ctx->getUaType() == UA_SERVER ? 1 : 0,
              m_retryAfterDataFlag ? 1 : 0);
    // A re-INVITE on a leg the peer called in is kept for a retry after a
    // glare (491): once, while nothing is held.
    if (req->m_method == "INVITE" && mi != nullptr && (mi->m_action == eActionRequest || mi->m_action == eActionAck) &&
        ctx->getUaType() == UA_SERVER && !m_retryAfterDataFlag)
    {
        SIP_TRACE(SIP_TRC_DETAIL,
                  "YOC-4487: storing UceMediaInfo for future reference in case of glare case 491");
        // True only when both hold: the context bit is set and the call is waiting for the media
        // confirmation. It is worked out now because the call state may have moved on by the time
        // of the retry.
        const bool suppress = ctx->m_bits.m_suppressInviteWithoutSDP != 0 &&
                              ctx->getCallState() == static_cast<int32_t>(eWaitForMediaCnfr);
        SIP_TRACE(SIP_TRC_DETAIL, "YOC-4487: Adding also SupressInviteWIthoutSDP_ctx_state=%d", suppress ? 1 : 0);
        // The engine message is kept together with the call state of this moment, before the send
        // event below can change that state.
        addRetryAfterData(static_cast<const VytComMsg_t*>(req->m_uceMsg),
                          static_cast<eCallState>(ctx->getCallState()), suppress);
    }
    nniDestinationFromRemoteTarget(*this, dialog, data);
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}

int cSipNNIAppl::postProcessUserRequest(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to build request because m_applCtx == NULL.");
        return 1;
    }
    cSipDialogBase* dialog = getActiveDialog();
    // Only an ACK event keeps its own identity towards the dialog; whatever else arrives is sent
    // as eSendRequest.
    int32_t sendEvent = event.m_eventId == cSipEvent::eSendRequestAck ? cSipEvent::eSendRequestAck
                                                                       : cSipEvent::eSendRequest;
    if (event.m_eventId == cSipEvent::eSendCleanSdpOnlyReInvite)
    {
        // A re-INVITE with a plain SDP body: no keys and no ANAT the engine
        // side does not offer, no location body.
        if (dialog != nullptr && ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent())
        {
            // The engine-side SDP decides what is switched off. Either kind of key turns off both
            // MIKEY and SDES: with SDES alone present, both supports end up false. ANAT is judged
            // by itself. This is done before sipBuildMethod so that the dialog's settings are in
            // place when the request is built.
            cSdpNegotiator& sdp = ctx->getSdpMsg()->m_uceSideSdp;
            if (sdp.isMikeyPresent() || sdp.isSDESPresent())
            {
                dialog->setSRTPSupport(false);
                dialog->setSRTPSDESSupport(false);
            }
            if (sdp.isAnatPresent())
                dialog->setANATSupport(false);
            SIP_TRACE(SIP_TRC_DETAIL,
                      "Event to send re-INVITE w/o secure media and/or ANAT. Setting Dialog MIKEY support "
                      "is %d, SDES is %d, ANAT=%d", dialog->getSRTPSupport(true) ? 1 : 0,
                      dialog->getSRTPSDESSupport(true) ? 1 : 0, dialog->getANATSupport(true) ? 1 : 0);
        }
        // Cleared on the context itself and not restored here, and also when there was no
        // engine-side SDP to look at.
        ctx->m_pidfLoBody = 0;
        sendEvent = cSipEvent::eSendRequest;
    }
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null active dialog pointer.");
        return 1;
    }
    // The dialog must belong to this application object. If it has another parent, the request is
    // refused and the active dialog index set to -1, so that the reference to the foreign dialog
    // is not kept.
    if (dialog->m_parent.Get() != static_cast<cSipEventHandler*>(this))
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "LVL1:Active dialog (%p) does not belong to this appl (%p). Dlg parent is %p", static_cast<void*>(dialog), static_cast<void*>(this),
                  static_cast<void*>(dialog->m_parent.Get()));
        m_activeDialog.m_index = -1;
        return 1;
    }
    // A clean-SDP re-INVITE goes (and is traced) as the send-request event.
    SIP_TRACE(SIP_TRC_DETAIL, "Sending event %d to active dialog %p",
              sendEvent, static_cast<void*>(dialog));
    cMidDialogSendMsgData data;
    std::string text;
    sipBuildMethod(event, text, data, dialog, nullptr);
    // The dialog's result is passed on here, whereas the release and media methods above return 0
    // after sending.
    return generateAndProcessEvent(dialog, sendEvent, &data, this);
}

int cSipNNIAppl::postProcessCancelInviteRetrans(cSipEvent&)
{
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "No Dialogs Found");
        return 1;
    }
    return generateAndProcessEvent(dialog, cSipEvent::eCancelInviteRetransmission, nullptr, this);
}

int cSipNNIAppl::postProcessBye(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    // Both bits must be set. The transfer timer is cancelled and the queued message deleted before
    // the state engine sees the BYE, so neither is left over from a transfer the peer has just
    // ended.
    if (ctx != nullptr && ctx->m_bits.m_transferInProgress != 0 && ctx->m_bits.m_ASSIP_CT != 0)
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_TRANSFER_COMPLETE);
        deleteQueuedMessage();
    }
    return sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
}

// Answers a request of the peer within the dialog. A response is matched to its request by the
// topmost Via branch and the CSeq method, so the branch is copied from the received message and
// the method is given by the caller. Without a message the branch is empty.
int cSipNNIAppl::sipConstructAndSend200OK(const char* method, cSipEvent& event)
{
    cSip* msg = getSipObjFromEvent(event);
    cMidDialogSendMsgData data;
    data.m_branch = msg != nullptr ? sipdlg::topViaBranch(*msg) : std::string();
    data.m_methodOrCode = "200";
    data.m_cseqMethod = method;
    evTraceInto(getCallContext(), data);
    return generateAndProcessEvent(getActiveDialog(), cSipEvent::eSend2XX, &data, this);
}

// ---- reliable provisional responses of the peer ----

int cSipNNIAppl::postProcessPrackProvisionalResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSip* msg = getSipObjFromEvent(event);
    cSipDialogBase* dialog = getActiveDialog();
    int32_t rseq = 0;
    int32_t cseq = 0;
    if (msg != nullptr && msg->getParserInfo() != nullptr)
    {
        // The result is not used: a response without RSeq is not turned away here, and its number
        // is taken as the parser info holds it.
        msg->rSeqExists();
        rseq = static_cast<int32_t>(msg->getParserInfo()->rseq.value);
        cseq = static_cast<int32_t>(msg->getParserInfo()->cseq.number);
    }
    cSipDialogProxy* proxy = nullptr;
    if (isDialogProxyEnabled() && msg != nullptr && ctx != nullptr)
    {
        // With several early dialogs the To tag tells which one sent the response, so the numbers
        // go to the proxy of that dialog.
        const std::string toTag = msg->getParserInfo()->to.toTag;
        proxy = findDialogProxyByDialogKey(ctx, toTag.c_str());
        if (proxy != nullptr)
        {
            proxy->setRemoteRSeqNum(rseq, cseq);
            SIP_TRACE(SIP_TRC_DETAIL, "setRemoteRSeqNum: rseq=%d, cseq=%d", rseq, cseq);
        }
    }
    // RSeq and CSeq are stored before the PRACK is raised, since its RAck header repeats both:
    // RSeq 1 for an INVITE with CSeq 314 is acknowledged as "1 314 INVITE".
    if (dialog != nullptr)
    {
        dialog->m_remoteRSeqNum = rseq;
        dialog->m_remoteRSeqCSeq = cseq;
    }
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_method = "PRACK";
    // The event goes to this application object and not straight to the dialog, so the PRACK takes
    // the path of the state machine's own requests. The record lives on the stack: nothing may
    // hold on to its address after the call.
    const int rc = generateAndProcessEvent(this, cSipEvent::eSendRequest, &req, this);
    // The flags change whatever rc says. They are set after the event, so its handling still sees
    // the old values.
    if (ctx != nullptr)
    {
        ctx->setPrackFlag(cSipContext::PRACK_TRANS_COMPLETED, false);
        ctx->setPrackFlag(cSipContext::PRACK_SENT, true);
        SIP_TRACE(SIP_TRC_DETAIL, "setPrackSent to: %d", 1);
    }
    if (proxy != nullptr)
        proxy->setFlag(kEvProxyPrackSent, true);
    return rc;
}

// ---- INFO and UPDATE of the peer ----

int cSipNNIAppl::postProcessInfo(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 0;
    cSip* msg = getSipObjFromEvent(event);
    // The header is parsed only while an identity is awaited. The bit is cleared once a display
    // update has gone to the engine, so an INFO without the header leaves it set for a later one.
    if (ctx->m_bits.m_rpidPending != 0 && msg != nullptr && msg->parseRemotePartyId() == 0 &&
        msg->getParserInfo()->remotePartyId.present != 0)
    {
        ctx->sipFormSendUceMWCInfo(UCE_MWCI_DISPLAY_UPDATE, false, 1, msg);
        ctx->m_bits.m_rpidPending = 0;
    }
    return sipConstructAndSend200OK("INFO", event);
}

int cSipNNIAppl::postProcessUpdate(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    // Without a context the UPDATE gets no 200 from here, though 0 is returned.
    if (ctx == nullptr)
        return 0;
    cSip* msg = getSipObjFromEvent(event);
    const sipp_xbrandel_call_type* ct = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    int32_t kind = 0;
    // The first match wins. Transfer marks come before the asserted identity: with ctActive and
    // ctCompleteSec both set, the engine is told ACTIVE_PRIMARY. The security case is reached only
    // when no transfer mark is set and there is no asserted identity.
    if (ct != nullptr && ct->ctCompletePriAlerting != 0)
        kind = UCE_MWCI_CT_COMPLETE_PRIMARY;
    else if (ct != nullptr && ct->ctCompletePriAnswered != 0)
        kind = UCE_MWCI_CT_ACTIVE_SECONDARY;
    else if (ct != nullptr && ct->ctActive != 0)
        kind = UCE_MWCI_CT_ACTIVE_PRIMARY;
    else if (ct != nullptr && ct->ctCompleteSec != 0)
        kind = UCE_MWCI_CT_COMPLETE_SECONDARY;
    else if (msg != nullptr && msg->pAssertIdExists())
        kind = UCE_MWCI_DISPLAY_UPDATE;
    else if (ct != nullptr)
    {
        // A security indication: the engine answers it, the 200 waits. The
        // peer's call type is kept for the requests of the leg.
        std::snprintf(ctx->m_callTypeText, sizeof ctx->m_callTypeText, "%s", sipFirstCallTypeValue(msg).c_str());
        auto info = std::make_unique<cUceMultiWayCallInfo>();
        info->m_info.m_multiWayCallInfoType = UCE_MWCI_SPE;
        info->m_info.m_mwciSpeData.m_spe.m_secure = ct->stSecure != 0 ? 1 : 0;
        // The message stays owned by this block and is freed when the block is left.
        ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, info.get(), static_cast<int>(cUceMultiWayCallInfo::kFixedLength), 0,
                           nullptr, nullptr);
        // This path returns without a 200; the timer is started to cover the wait for the engine's
        // answer.
        startMediaInfoReceiptTimer();
        return 0;
    }
    if (kind != 0)
        ctx->sipFormSendUceMWCInfo(kind, false, 1, msg);
    else
        SIP_TRACE(SIP_TRC_DETAIL, "Acknowledge UPDATE request but no further processing");
    return sipConstructAndSend200OK("UPDATE", event);
}

std::string sipFirstCallTypeValue(cSip* msg)
{
    const sipp_xbrandel_call_type* ct = msg != nullptr ? sipCallTypeOf(msg) : nullptr;
    // Text must be tested as well as the call type, because a std::string may not be built from a
    // null pointer.
    if (ct == nullptr || ct->hdr.text == nullptr)
        return {};
    std::string first(ct->hdr.text, ct->hdr.length);
    // Without a comma find gives npos and the whole text stays. The blanks go afterwards: " a , b"
    // becomes " a " and then "a".
    first = first.substr(0, first.find(','));
    const std::size_t lead = first.find_first_not_of(" \t");
    first = lead == std::string::npos ? std::string() : first.substr(lead);
    // For an empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty as wanted.
    first = first.substr(0, first.find_last_not_of(" \t\r\n") + 1);
    return sipHeaderLineText(first).substr(0, cSipContext::SIP_CTX_CALL_TYPE_MAX);
}

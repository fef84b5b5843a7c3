// Actions of media changes: a re-INVITE from the network (with the screens of
// a Replaces header), the replay of call-engine messages queued while the
// call could not take them, and the 200 OK to an own re-INVITE.
#include "sipMediaModMethods.h"

#include "OpLog.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnTxUtils.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogMsg.h"
#include "sipEpInfo.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipMethodHndlrUtils.h"
#include "sipQMessage.h"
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

void freeQueued(VytComMsg_t* entry)
{
    std::free(entry->data);
    std::free(entry);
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
        cSipShmData::freeContextByCallId(newCallId.c_str(), false, static_cast<int32_t>(ctx->getTraceId()));
        CTX_TRACE(ctx, SIP_TRC_INFO, "Replacing the old call id %s with the new call id %s", ctx->getCallId(),
                  newCallId.c_str());
        cSipShmData::setCallIdbyIndex(newCallId.c_str(), ctx->getIndex());
    }
    // The endpoint's sessions: by the top Contact's user, and for endpoints
    // that are not subscribers of this switch its host and port.
    sip->contact_iter_begin();
    if (sip->contact_iter_not_done())
    {
        std::string key = sip->contact_iter_get_user();
        if (ctx->m_bits.m_wibSubscriber == 0)
        {
            int port = sip->contact_iter_get_port();
            if (port == 0)
                port = protocolDefaultPortInt(sip->contact_iter_get_transport().empty()
                                                  ? std::string("udp")
                                                  : sip->contact_iter_get_transport());
            key += "@" + sip->contact_iter_get_host() + ":" + std::to_string(port);
        }
        int rc = 0;
        if (cUagateEndPointInfo* ep = cSipShmData::findEndPoint(key.c_str(), rc))
        {
            CTX_TRACE(ctx, SIP_TRC_INFO, "Updating session for EpInfo [%s]", key.c_str());
            ep->updateSession(ctx, cUagateEndPointInfo::getVoiceSessionCtxRange());
        }
    }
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
    const std::string fromTag = sipdlg::fromTag(*sip);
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
    dialog->setRemoteTag(fromTag);
    return sipSendApplResponse(ctx, "INVITE", 200);
}

int sipMethodModifyRequestContinue(cSipContext* ctx, cUceMediaInfo* info, bool send)
{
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
    if (sip->replacesExists())
    {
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
            // No UPDATE path for display updates yet: kept while the call is
            // being set up, dropped once it stands.
            CTX_TRACE(ctx, SIP_TRC_INFO, "UCE_MWCI_DISPLAY_UPDATE set appl %d privacy %d epattr %d updateAllowed %d",
                      static_cast<int>(ctx->getApplKind()), ctx->m_epPrivacySupport, ctx->m_bits.m_xlaAttrSendDisplayUpdate,
                      ctx->m_updateSupported.updateAllowedOtherSide);
            if (ctx->getCallState() < eCompleted)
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
            freeQueued(taken);
        }
        else
            CTX_TRACE(ctx, SIP_TRC_INFO,
                      "QUEUE-INFO: Queued message being processed [%p] is no longer the front item on the queue[%p]. "
                      "NOT freeing the queued message here!",
                      static_cast<void*>(entry), static_cast<const void*>(ctx->frontQMediaPtr()));
    }
    return result;
}

int sipSessionTimerInviteHandler(cSip* msg, cSipContext* ctx)
{
    (void)msg;
    (void)ctx;
    return 1;
}

int sipResponse200OK_MediaModify(void* ctx, void* msg)
{
    return HandleUnexpectedEvents(ctx, msg);
}

// Queue messages on the process threads: the received SIP messages, the
// call-engine messages, timers and service messages that the main thread
// and the parse thread queue to the thread that owns the call.
#include "sipNNIAppl.h"
#include "sipControl.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipAnswerAfterPartnerCopy.h"
#include "sipCpuDirected.h"
#include "sipNwCpu.h"
#include "sipKeysetInfo.h"
#include "sipQsigThreads.h"
#include "sipLineApp.h"
#include "sipFeatureNotificationApp.h"
#include "sipHotDeskingApp.h"
#include "sipLConfApp.h"
#include "sipE911MgrAppl.h"
#include "sipMgrServices.h"
#include "sipUaCsta.h"
#include "sipEventData.h"

#include "aliasList.h"
#include "headerFields.h"
#include "sipCmnThreads.h"
#include "sipCmnVytComSepList.h"
#include "sipShm.h"
#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipQMessageDelete.h"
#include "sipRefusedInvites.h"
#include "sipSentResponse.h"
#include "OpTime.h"
#include "sipThreads.h"
#include "sipRmRequest.h"
#include "sipDLPInterface.h"
#include "sipRPriority.h"
#include "sipStrayAnswer.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "OpLog.h"
#include "OpRtt.h"
#include "OpOvl.h"
#include "QuvVytCom.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "VytTm.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipEvent.h"
#include "sipResolver.h"
#include "sipRegisterReply.h"
#include "sipRegisterChallenge.h"
#include "sipRegisterEntry.h"
#include "sipSessionTimer.h"
#include "sipStateTable.h"
#include "cMsgIPAddress.h"
#include "sipCmnControl.h"
#include "sipTransportChoice.h"
#include "sipCmnTxUtils.h"
#include "sipDialogBase.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"
#include "sipViaParts.h"
#include "sipAuthInfo.h"
#include "sipDialogMsg.h"
#include "sipMediaModMethods.h"
#include "sipMethodHndlrUtils.h"
#include "sipStatistics.h"
#include "sipUph.h"
#include "sipInfoHandler.h"
#include "UceFacility.h"
#include "sipReasonTbl.h"
#include "sipCmnGeneric.h"
#include "sipShmDebugUtil.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "sipDialogEntry.h"
#include "sipHash.h"
#include "sipUceMediaModInterface.h"
#include "sipUceMsg.h"
#include "sipCCScanAppl.h"
#include "sipToggleApp.h"
#include "sipTransientQuery.h"
#include "sipSplitNode.h"
#include "sipTransferHandoff.h"
#include "sipXlaInterface.h"

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{
int ownThreadIndex()
{
    return static_cast<int>(sip_pthread_self()) - gFirstProcessThreadId;
}

bool hasCallId(cSip* sip)
{
    return sip != nullptr && sip->getParserInfo() != nullptr && !sip->getCallId().empty();
}

// The dialog of the call that has already given its 2xx to the INVITE the
// CANCEL names (the CANCEL came after the answer, having crossed it): the
// call's dialog as the called side (the dialog its INVITE opened, when a
// process that took the call over has not yet named the call's dialog),
// whose answered INVITE had the CANCEL's top Via branch, and whose far end
// is the CANCEL's sender (its From tag). nullptr when the CANCEL names no
// answered INVITE of the call.
const cSipDialogBase* dialogThatAnswered(const cSipContext* ctx, cSip& cancel)
{
    if (ctx == nullptr)
        return nullptr;
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog == nullptr && ctx->getEntryDialogIndex() >= 0)
    {
        int found = 0;
        dialog = cSipShmData::findDialogByIndex(ctx->getEntryDialogIndex(), found);
    }
    if (dialog == nullptr || !dialog->isServer())
        return nullptr;
    const char* answered = dialog->getInviteBranch();
    if (answered == nullptr || answered[0] == '\0' || sipdlg::topViaBranchView(cancel) != answered)
        return nullptr;
    return sipdlg::fromTagView(cancel) == dialog->getRemoteTag() ? dialog : nullptr;
}

} // namespace

cSipContext* contextSipGet(cSip* sip, eSipMsgId msgId, cSipContext*& out, bool& newCall, bool existingOnly,
                           bool traced, uint32_t traceId, cSipContext* known)
{
    newCall = false;
    out = nullptr;
    if (!hasCallId(sip))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Message with NULL call-id\n");
        return nullptr;
    }
    const std::string& callId = sip->getCallId();
    int rc = 0;
    cSipContext* ctx = cSipShmData::isEnteredUnder(known, callId) ? known
                                                                  : cSipShmData::findContextByCallId(callId, rc, false);
    if (ctx != nullptr)
    {
        out = ctx;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced || ctx->isCallTraced(), traceId,
                       "contextSipGet: (existing) sipCtx = %p, thread id=%d sip_pthread_self=%d first=%d callid %s",
                       static_cast<void*>(ctx), static_cast<int>(ctx->getThreadId()),
                       static_cast<int>(sip_pthread_self()), gFirstProcessThreadId, callId.c_str());
        return ctx;
    }
    if (rc != cSipShmData::NO_ENTRY)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Bad return from findContextByCallId - rc=%s",
                       cSipShmData::rcStr(rc));
        return nullptr;
    }
    const bool initial = msgId == SIP_MSG_INVITE || msgId == SIP_MSG_REGISTER || msgId == SIP_MSG_NOTIFY;
    if (sip->isResponse() || !initial || existingOnly || !sip->getToTag().empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Context not Found and it is not a new call: msgId=%d",
                       static_cast<int>(msgId));
        return nullptr;
    }
    newCall = true;
    // Entered with this thread: the dispatcher may route a repeat of the
    // INVITE by the context as soon as it can be found.
    ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, traced ? static_cast<int32_t>(traceId) : 0,
                                     ownThreadIndex());
    if (ctx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: failed to get new sipCtx for id=%s",
                       callId.c_str());
        cSipShmData::requestAuditDueToResourceExhaustion();
        return nullptr;
    }
    ctx->setCallTrace(traced, traceId);
    ctx->setThreadId(ownThreadIndex());
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "contextSipGet: (new) sipCtx = %p, thread id=%d sip_pthread_self=%d first=%d callid %s",
                   static_cast<void*>(ctx), static_cast<int>(ctx->getThreadId()), static_cast<int>(sip_pthread_self()),
                   gFirstProcessThreadId, callId.c_str());
    out = ctx;
    return ctx;
}

cSipDialogBase* findDialogId(eSipMsgId msgId, cSip* sip, uint32_t traceId, bool traced, cSipDialogBase* known)
{
    if (sip == nullptr)
        return nullptr;
    if (msgId == SIP_MSG_CANCEL)
    {
        // The dialog of the INVITE the CANCEL cancels; after a restart the
        // INVITE's transaction may be gone while the call's dialog stays.
        if (cSipTransactionBase* invite = sipFindTransaction(sip, "INVITE"))
        {
            cSipDialogBase* dialog = sipDialogOf(invite->m_parent.Get());
            if (dialog != nullptr)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO:Dialog (0x%p) found for this CANCEL.",
                               static_cast<void*>(dialog));
            else
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                               "INFO:No existing dialog found for this CANCEL, may be a dup/retrans CANCEL req.");
            return dialog;
        }
        if (!hasCallId(sip))
            return nullptr;
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByCallId(sip->getCallId(), rc, false);
        cSipDialogBase* dialog = ctx != nullptr ? ctx->getApplicationDialog() : nullptr;
        if (dialog == nullptr)
            return nullptr;
        // A CANCEL of an INVITE the call has answered changes nothing: it
        // is answered as a request of no transaction (answerOutOfDialog).
        if ((dialog->m_processFlags & DLG_RESTARTED) != 0 && dialogThatAnswered(ctx, *sip) == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                           "findDialogId: CANCEL  message - dialog (0x%p) found w/o INVITE TXn after process restart",
                           static_cast<void*>(dialog));
            return dialog;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "findDialogId: CANCEL  message - dialog (0x%p) found w/o INVITE TXn but not used. "
                       "processRestart=false",
                       static_cast<void*>(dialog));
        return nullptr;
    }
    // The look-up key's room is kept by the thread from message to message:
    // building the key allocates nothing once it has grown.
    thread_local std::string key;
    sipCalculateDialogId(msgId, sip, key);
    if (key.empty() || key.back() == ':')
        return nullptr;
    if (cSipShmData::isDialogEnteredUnder(known, key.c_str()))
        return known;
    int rc = 0;
    return cSipShmData::findDialogByKey(key.c_str(), rc);
}

cSipContext* contextSipFind(cSip* sip, bool traced, uint32_t traceId)
{
    const char* fn = "contextSipFind";
    if (!hasCallId(sip))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Message with NULL call-id\n");
        return nullptr;
    }
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByCallId(sip->getCallId(), rc, true);
    if (ctx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Bad return from findContextByCallId - rc=%s",
                       cSipShmData::rcStr(rc));
        return nullptr;
    }
    if (rc == cSipShmData::OUT_OF_RANGE)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "(%s) Found Ctx in other proc Ctx Tbl. sipCtx = %p, thread id=%d sip_pthread_self=%d first=%d "
                       "callid %s",
                       fn, static_cast<void*>(ctx), static_cast<int>(ctx->getThreadId()),
                       static_cast<int>(sip_pthread_self()), gFirstProcessThreadId, sip->getCallId().c_str());
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "(%s) sipCtx = %p, thread id=%d sip_pthread_self=%d first=%d callid %s", fn,
                       static_cast<void*>(ctx), static_cast<int>(ctx->getThreadId()),
                       static_cast<int>(sip_pthread_self()), gFirstProcessThreadId, sip->getCallId().c_str());
    return ctx;
}

namespace
{
// An INVITE without To tag that finds its Call-ID's context is a copy of
// the INVITE that made the call (a retransmission, or the same request by
// another path) only when it comes from the same sender's dialog: the same
// From tag as that INVITE. An INVITE with Replaces names a dialog it wants
// to take over: it is a request of its own, never a copy.
bool copyOfOriginalInvite(const cSipContext* ctx, cSip& sip)
{
    if (sip.replacesExists())
        return false;
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog == nullptr)
        return true;
    // The INVITE's From tag is the remote tag of a dialog that received
    // it, the local tag of one that sent it.
    const char* original = dialog->isServer() ? dialog->getRemoteTag() : dialog->getLocalTag();
    return original == nullptr || original[0] == '\0' || sipdlg::fromTag(sip) == original;
}
} // namespace

int sipUpdateCallCtx(sip_msg_struct_t* rec, bool* repeatedInvite)
{
    if (repeatedInvite != nullptr)
        *repeatedInvite = false;
    cSip* sip = rec->pSipObject;
    const eSipMsgId id = sipGetMsgID(sip, false);
    cSipContext* known = rec->pSipCtx;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0 ||
                        (known != nullptr && known->isCallTraced());
    const uint32_t traceId = known != nullptr && known->getTraceId() != 0 ? known->getTraceId() : rec->m_traceCallId;
    if (id == SIP_MSG_OPTIONS || id == SIP_MSG_SUBSCRIBE || id == SIP_MSG_NOTIFY || id == SIP_MSG_PUBLISH)
        return 0;
    cSipContext* ctx = nullptr;
    bool newCall = false;
    contextSipGet(sip, id, ctx, newCall, false, traced, traceId, known);
    if (ctx == nullptr)
    {
        // A new call or registration the context pool has no room for is
        // refused with 503 and Retry-After: the sender tries again later
        // instead of retransmitting into the full pool.
        if ((id == SIP_MSG_INVITE || id == SIP_MSG_REGISTER) && newCall)
        {
            char text[96];
            std::snprintf(text, sizeof text, "Failed to  Allocate a New %s Resource.", "Context");
            sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, text);
        }
        else if (id == SIP_MSG_INVITE || id == SIP_MSG_BYE || id == SIP_MSG_CANCEL)
            sipAnswerRequestOfNoCall(rec, sip, nullptr);
        return 1;
    }
    // A context entered by a process that ended before it set the call up
    // (no application, no engine to talk to, still Initial) is this INVITE's
    // as a new call: its repeat reaches the next process, which sets the
    // call up now. The supervision the next process gave the bare context
    // at its start has nothing to supervise any more.
    const bool neverSetUp = id == SIP_MSG_INVITE && !newCall && sip->getToTag().empty() &&
                            ctx->getSipAppl() == nullptr && ctx->m_uceAlias[0] == '\0' &&
                            (ctx->getCallState() & ~0xFF) == eInitial;
    if (neverSetUp)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:INVITE of %s, a call an ended process entered but never set up: set up now",
                       ctx->getCallId());
        ctx->sipVytTmCancelTimer(SIP_TIMER_ANSWER);
    }
    else if (id == SIP_MSG_INVITE && !newCall && sip->getToTag().empty() && !copyOfOriginalInvite(ctx, *sip))
    {
        // Another sender's INVITE under the Call-ID of a call here: it is not
        // joined to that call (its context stays untouched), and it cannot be
        // a call of its own under a Call-ID in use. A Replaces naming that
        // call takes nothing over.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:INVITE without To tag from another dialog under the Call-ID of call %s%s: refused",
                       ctx->getCallId(), sip->replacesExists() ? " (with Replaces)" : "");
        rec->pSipCtx = nullptr;
        sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, "Call does not exist.");
        return 1;
    }
    else if (id == SIP_MSG_INVITE && !newCall && sip->getToTag().empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Duplicate initial INVITE without To tag received: the context is not updated");
        rec->pSipCtx = ctx;
        // A re-INVITE that meets the first INVITE's offer still unanswered
        // is refused with 491 while this mark holds.
        ctx->m_inviteWithoutToTag = 1;
        if (repeatedInvite != nullptr)
            *repeatedInvite = true;
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO: Saving sipCtx (0x%p) pointer in pSipMsgStruct",
                   static_cast<void*>(ctx));
    rec->pSipCtx = ctx;
    ctx->setCallTrace(traced, traceId);
    ctx->setThreadId(ownThreadIndex());
    const bool sdpState = (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
    ctx->m_bits.m_sdpState = sdpState ? 1 : 0;
    if (rec->pSdpObject != nullptr && rec->pSdpObject->isSdpPresent() && id == SIP_MSG_INVITE && !sdpState)
    {
        ctx->setDelayedMediaStream(true);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Delayed Media Stream is set to true.");
    }
    // The endpoint's home number and how its request user is analysed.
    std::memset(ctx->m_homeDn, 0, sizeof ctx->m_homeDn);
    std::memcpy(ctx->m_homeDn, rec->defaultHomeDn, ::strnlen(rec->defaultHomeDn, sizeof ctx->m_homeDn - 1));
    const bool withHost = (rec->m_flags2 & sip_msg_struct_t::FLAG2_ANALYSE_USER_WITH_HOST) != 0;
    ctx->m_bits2 = static_cast<uint16_t>(withHost ? (ctx->m_bits2 | CTX2_ANALYSE_USER_WITH_HOST)
                                                  : (ctx->m_bits2 & ~CTX2_ANALYSE_USER_WITH_HOST));
    ctx->m_bits.m_wibSubscriber = rec->epType == 1 ? 1 : 0;

    std::string reason;
    const int rc = ctx->sipUpdateServersideCallContext(sip, rec->pSdpObject, &rec->m_remoteAddr, rec->m_transport,
                                                       rec->m_xlaEpInfo, reason);
    if (rc != 0)
    {
        const char* why = reason.empty() ? nullptr : reason.c_str();
        if (rc == 2)
            sipBuildUnSupVersionErrMsg(rec);
        else if (id != SIP_MSG_INVITE)
            sipSendBadRequestResp("SIP/2.0 500 Internal Server Error", rec, sip, why);
        else if (rc == 12 || rc == 5)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "sipUpdateServersideCallContext refused the INVITE: %d", rc);
            sipSendBadRequestResp("SIP/2.0 403 Forbidden", rec, sip, why);
            if (rc == 12 && rec->m_transport != 0)
                sipSendTtudCloseConnection(cMsgIPAddress(), 0, rec->m_connHdl, traceId, traced);
        }
        else if (rc == 13)
            sipSendBadRequestResp("SIP/2.0 414 Request-URI Too Long", rec, sip, nullptr);
        else
            sipSendBadRequestResp("SIP/2.0 500 Internal Server Error", rec, sip, why);
        return 1;
    }
    const int32_t threshold = static_cast<int32_t>(sipCmnControl.m_parseQMaxThresh);
    // Only a new call is refused: the repeat of an INVITE whose context
    // exists was taken already and is answered as that call. The backlog is
    // this thread's (and the parse queue's): calls of a thread that keeps up
    // are taken while another thread is behind.
    if (id == SIP_MSG_INVITE && newCall &&
        (sipThreadBacklogLength(ownThreadIndex()) > threshold || sipControl.m_blockNewCalls.load()))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:gParseQueue SendMsg Maximum Threshold=%d reached.",
                       threshold);
        OpOvl_increment_count(1);
        // The context names the refused INVITE as the message it took and
        // the event it handled.
        ctx->m_ovlRejected = 1;
        ctx->m_lastSipEvent = SIP_MSG_INVITE;
        ctx->m_handledSipEvent = SIP_MSG_INVITE;
        // The answer is kept for the INVITE's retransmissions.
        sSipSentResponse sent;
        {
            const cSipSentResponseCopy copy(sent);
            sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip,
                                  "UAGATE Parser Maximum Threshold reached.");
        }
        sipKeepRefusal(std::string_view(rec->pMsg, static_cast<std::size_t>(std::max(rec->m_msgLength, 0))), sent,
                       static_cast<int64_t>(gethrtime()));
        return 1;
    }
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_HEX, traced, traceId, "EXEC FSM: state=%d(%s%s), event=%d(%s), ctxIndex=%d", state,
                   sipStateName(state), sipSubStateName(state), static_cast<int>(id), getString(id), ctx->getIndex());
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "EXITING sipUpdateCallCtx.");
    return 0;
}

void cleanUpCtxAndDialog(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pSipCtx == nullptr)
        return;
    cSipDialogBase* dialog = sipDialogOf(rec->m_eventHandler);
    if (dialog != nullptr && rec->pSipCtx->getSipAppl() == nullptr)
        dialog->terminate(nullptr);
    rec->pSipCtx->sipPerformCleanup(true, true, true);
}

// ---- call-engine messages -------------------------------------------------------------

namespace
{
constexpr int32_t kUceMaxType = 44;
constexpr int32_t kUceSetup = 1;
constexpr int32_t kUceSetupAck = 2;
constexpr int32_t kUceFacility = 9;
constexpr int32_t kUceRelease = 13;
constexpr int32_t kUceMwcInfo = 25;
constexpr int32_t kMwciUpdateCtxReq = 72;
constexpr int32_t kMwciSipNotifyEventReq = 111;
constexpr int32_t kSipEventSipNotify = 160;
constexpr int32_t kUceSetupEvent = 201;
constexpr int32_t kMwciHookFlashInvokeResp = 194;
constexpr int32_t kHookFlashActOn = 147;
constexpr int32_t kFacilityFlashHook = 5;
constexpr int32_t kFacilityTransferHandoff = 4;

// The UPDATE handler's event of a call-engine message type.
int32_t uphEventOf(int32_t type)
{
    switch (type)
    {
    case UCE_MSGTYPE_ADDRCOMPL: return SIP_UPH_EV_UCE_ADDRCOMPL;
    case UCE_MSGTYPE_ANSWER: return SIP_UPH_EV_UCE_ANSWER;
    case UCE_MSGTYPE_PROGRESS: return SIP_UPH_EV_UCE_PROGRESS;
    case UCE_MSGTYPE_MEDIAINFO: return SIP_UPH_EV_UCE_MEDIAINFO;
    case UCE_MSGTYPE_RELEASE: return SIP_UPH_EV_UCE_RELEASE;
    default: return SIP_UPH_EV_UCE_MSG;
    }
}

// The call's UPDATE handler when this process holds one.
cSipUPH* uphOf(cSipContext* ctx)
{
    cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
    cSipUPH** cell = appl != nullptr ? appl->getUphCell() : nullptr;
    return cell != nullptr ? *cell : nullptr;
}

void unrecognisedType(int32_t type)
{
    SIP_TRACE(SIP_TRC_ERROR, "Received an unrecognized UCE message type: %d", type);
    OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294210, "Received an unrecognized UCE message type: %d", type);
}

int32_t readInt32(const VytComMsg_t& view, std::size_t offset)
{
    int32_t v = 0;
    if (view.data != nullptr && view.length >= 0 && static_cast<std::size_t>(view.length) >= offset + sizeof v)
        std::memcpy(&v, static_cast<const char*>(view.data) + offset, sizeof v);
    return v;
}

std::string ctxText(const sCommonContextId& id)
{
    char text[2 * sizeof id.contextName + 1] = {};
    ctxToStr(id.contextName, text, static_cast<int>(sizeof id.contextName));
    return text;
}

bool sameEngineContext(const sCommonContextId& a, const sCommonContextId& b)
{
    return a.contextType == b.contextType && std::memcmp(a.contextName, b.contextName, sizeof a.contextName) == 0;
}

// No engine context is known yet: the engine has not answered the SETUP.
bool engineContextUnknown(const sCommonContextId& id)
{
    static constexpr uint8_t kZero[sizeof id.contextName] = {};
    return id.isNull() || (id.contextType == 0 && std::memcmp(id.contextName, kZero, sizeof kZero) == 0);
}

// A SETUPACK of another engine call for a connected leg: the engine that
// serves the call moves the leg into a call of its own (a transfer). Only
// an answered leg is taken over (Completed, or Success while its phone's
// ACK is on its way), and only by the engine it talks to.
bool takesOverConnectedLeg(const cSipContext& ctx, const cUceBaseMsg& ack)
{
    const int32_t state = ctx.getCallState();
    return (state == eCompleted || state == eSuccess) && !engineContextUnknown(ack.m_sourceContext) &&
           std::strncmp(ack.m_sourceAliasName.aliasName, ctx.m_uceAlias, sizeof ctx.m_uceAlias) == 0;
}

// Sends a call message of no call here to the sender of `in`; 0 sent.
int sendToEngineSender(const cUceBaseMsg* in, void* body, int32_t length, const char* what)
{
    const std::string& own = sipCmnControl.getOwnAliasName();
    if (own.size() >= sizeof(sAliasName))
        return 1;
    static_cast<cUceBaseMsg*>(body)->m_sourceAliasName.set(own.c_str());
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, length, body};
    char dest[sizeof in->m_sourceAliasName.aliasName + 1] = {};
    std::memcpy(dest, in->m_sourceAliasName.aliasName, sizeof in->m_sourceAliasName.aliasName);
    if (dest[0] == '\0' || QuvVytComSendMessage(dest, &out, 2, 0) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "%s to UCE '%s' for ctx=%s failed, errno %d", what, dest,
                  ctxText(in->m_sourceContext).c_str(), ___VytErrno);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "%s sent to UCE '%s' for ctx=%s", what, dest, ctxText(in->m_sourceContext).c_str());
    return 0;
}

// An engine call acknowledged a SETUP that is no call here (an earlier call
// at the same index, or another engine context of this call): it is
// released, so that it does not stay on the engine's side alone. Its
// RELEASEACK names no context here and is dropped.
void releaseStrayEngineCall(const cUceBaseMsg* ack)
{
    auto rel = std::make_unique<cUceRelease>();
    rel->m_messageId = UCE_MSGTYPE_RELEASE;
    rel->m_sourceContext.setNull();
    rel->m_destContext = ack->m_sourceContext;
    rel->m_callSide = ack->m_callSide;
    rel->m_traceFlag = ack->m_traceFlag;
    rel->m_traceId = ack->m_traceId;
    rel->m_signalingManager = 1;
    rel->m_internalReleaseReason = 16;
    rel->m_sipResponseCode = 500;
    sendToEngineSender(ack, rel.get(), static_cast<int32_t>(rel->sendLength()), "RELEASE of a stray SETUPACK");
}

// A RELEASE of an engine context that is not this call's: answered as for a
// call that is gone.
void acknowledgeStrayRelease(const cUceBaseMsg* rel)
{
    auto ack = std::make_unique<cUceReleaseAck>();
    ack->m_messageId = UCE_MSGTYPE_RELEASEACK;
    ack->m_sourceContext = rel->m_destContext;
    ack->m_destContext = rel->m_sourceContext;
    ack->m_callSide = rel->m_callSide;
    ack->m_traceFlag = rel->m_traceFlag;
    ack->m_traceId = rel->m_traceId;
    ack->m_internalReleaseReason = 18;
    ack->m_smType = 1;
    sendToEngineSender(rel, ack.get(), static_cast<int32_t>(sizeof(cUceReleaseAck)), "RELEASEACK of a stray RELEASE");
}

// Traces and logs a state machine result other than 0 for a call-engine
// message: 2 an event the state does not expect, anything else a failure.
void reportStateEngineResult(int rc, int32_t type, cSipContext* ctx, const std::string& source)
{
    const int32_t state = ctx->getCallState();
    const char* name = getString(static_cast<eSipMsgId>(type));
    if (rc == 2)
    {
        static const char* const fmt =
            "Unexpected %s (#%d) message received from UCE, in state=%d (%s), SIP callId=%s, UCE context id=%s";
        SIP_TRACE(SIP_TRC_ERROR, fmt, name, type, state, sipStateName(state), ctx->getCallId(), source.c_str());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294220, fmt, name, type, state, sipStateName(state),
                    ctx->getCallId(), source.c_str());
        return;
    }
    static const char* const fmt = "State-Engine returned failure. Received %s (#%d), in state=%d (%s%s) - Call ID=%s";
    SIP_TRACE(SIP_TRC_ERROR, fmt, name, type, state, sipStateName(state), sipSubStateName(state), ctx->getCallId());
    OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294150, fmt, name, type, state, sipStateName(state),
                sipSubStateName(state), ctx->getCallId());
}
} // namespace

namespace
{
// A new context under a Call-ID of the source; rc is the store's answer
// (OUT_OF_RANGE, as for an empty Call-ID, when the source gave none).
cSipContext* createUnderNewCallId(const tCallIdSource& source, bool traced, uint32_t traceId, int& rc)
{
    char callId[128] = {};
    if (source(callId, sizeof callId) <= 0)
    {
        rc = cSipShmData::OUT_OF_RANGE;
        return nullptr;
    }
    rc = cSipShmData::SUCCESS;
    cSipContext* ctx = cSipShmData::getNewContext(callId, rc, traced, static_cast<int32_t>(traceId));
    return ctx != nullptr && rc == cSipShmData::SUCCESS ? ctx : nullptr;
}

int generatedCallId(char* buffer, std::size_t size)
{
    return g_callid_generator.generateCallId(buffer, size);
}
} // namespace

cSipContext* contextCreate(cSipContext*& out, bool traced, uint32_t traceId)
{
    int rc = 0;
    out = createUnderNewCallId(generatedCallId, traced, traceId, rc);
    return out;
}

cSipContext* contextCreateForSetup(bool traced, uint32_t traceId, const tCallIdSource& source)
{
    int rc = 0;
    cSipContext* ctx = createUnderNewCallId(source, traced, traceId, rc);
    if (ctx == nullptr && rc == cSipShmData::DUPLICATE)
        ctx = createUnderNewCallId(source, traced, traceId, rc);
    if (ctx != nullptr)
        return ctx;
    // The store is out of room (its table, or its pool ran dry): its audit
    // may find contexts no call holds any more. A Call-ID taken twice is no
    // shortage.
    if (rc == cSipShmData::TABLE_FULL || rc == cSipShmData::NO_ENTRY || rc == cSipShmData::INTERNAL_ERROR)
        cSipShmData::requestAuditDueToResourceExhaustion();
    return nullptr;
}

cSipContext* contextCreateForSetup(bool traced, uint32_t traceId)
{
    return contextCreateForSetup(traced, traceId, generatedCallId);
}

cSipContext* contextUceGet(const VytComMsg_t& view, cSipContext*& out)
{
    out = nullptr;
    if (view.data == nullptr || view.length < static_cast<int32_t>(sizeof(cUceBaseMsg)))
        return nullptr;
    const auto* h = static_cast<const cUceBaseMsg*>(view.data);
    const int32_t type = h->m_messageId;
    if (type > kUceMaxType || type <= 0)
    {
        unrecognisedType(type);
        return nullptr;
    }
    if (type == kUceSetup)
        return nullptr;
    int32_t index = 0;
    std::memcpy(&index, h->m_destContext.contextName, sizeof index);
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, false);
    if (ctx == nullptr || rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx index=%d", index);
        return nullptr;
    }
    // A SETUPACK and a RELEASE that first names the engine context must be
    // addressed to this call, not to an earlier call at the same index (the
    // whole id, with its incarnation tag, is compared).
    const bool thisCall = h->m_destContext.sameName(ctx->m_sourceContext);
    if (type == kUceSetupAck)
    {
        // A SETUPACK names the engine context; once the call is past its
        // SETUP with a known engine context, another sender is refused.
        const bool otherSender = !engineContextUnknown(ctx->m_destContext) &&
                                 ctx->m_lastUceEvent != UCE_MSGTYPE_SETUP &&
                                 !sameEngineContext(h->m_sourceContext, ctx->m_destContext);
        // Another call of the same engine that takes over a connected leg
        // (a transfer): kept as the leg's next engine call until it answers.
        if (thisCall && otherSender && takesOverConnectedLeg(*ctx, *h))
        {
            SIP_TRACE(SIP_TRC_INFO, "SETUPACK for SIP ctx=%s from UCE ctx=%s: the leg is transferred from UCE ctx=%s",
                      ctxText(h->m_destContext).c_str(), ctxText(h->m_sourceContext).c_str(),
                      ctxText(ctx->m_destContext).c_str());
            ctx->m_transferContext = h->m_sourceContext;
            static_assert(sizeof ctx->m_transferAlias == sizeof h->m_sourceAliasName.aliasName);
            std::memcpy(ctx->m_transferAlias, h->m_sourceAliasName.aliasName, sizeof ctx->m_transferAlias);
            ctx->m_transferAlias[sizeof ctx->m_transferAlias - 1] = '\0';
            out = ctx;
            return ctx;
        }
        if (!thisCall || otherSender)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "CTX-MISMATCH-INFO: SETUPACK for SIP ctx=%s from UCE ctx=%s refused (%s), SIP ctx now=%s, "
                      "UCE ctx of the call=%s",
                      ctxText(h->m_destContext).c_str(), ctxText(h->m_sourceContext).c_str(),
                      thisCall ? "another UCE context" : "an earlier call", ctxText(ctx->m_sourceContext).c_str(),
                      ctxText(ctx->m_destContext).c_str());
            releaseStrayEngineCall(h);
            return nullptr;
        }
        out = ctx;
        return ctx;
    }
    // A context update may come from another engine context; so may the
    // acknowledgement of a lower-precedence call this call pre-empted (it
    // comes from that call's engine context while this one waits for it).
    const bool preemptedAck = type == UCE_MSGTYPE_RELEASEACK && sipCmnControl.isMLPPEnabled() &&
                              cSipRPriority::convertRPrioToUCEPrio(ctx->m_rPriority.m_priority) > 0 &&
                              ctx->getCallState() == sipState(eTerminating, ePreemptionRmBlocked);
    const bool unchecked = (type == kUceMwcInfo && readInt32(view, 124) == kMwciUpdateCtxReq) || preemptedAck;
    // The engine may end a call before it acknowledged the SETUP: its
    // RELEASE then names its context, which the RELEASEACK goes back to.
    if (type == kUceRelease && thisCall && engineContextUnknown(ctx->m_destContext))
        ctx->m_destContext = h->m_sourceContext;
    // The engine call a transferred leg is moving into speaks to it too.
    const bool transferCall = !engineContextUnknown(ctx->m_transferContext) &&
                              sameEngineContext(h->m_sourceContext, ctx->m_transferContext);
    if (!unchecked && !transferCall && !sameEngineContext(h->m_sourceContext, ctx->m_destContext))
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "CTX-MISMATCH-INFO: Uce Ctx ID in SIP CONTEXT= %s, is different than UCE Ctx Id in UCE msg =%s",
                  ctxText(ctx->m_destContext).c_str(), ctxText(h->m_sourceContext).c_str());
        SIP_TRACE(SIP_TRC_INFO, "CTX-MISMATCH-INFO: Stop processing of uce msg=%s(%d), and clean up.",
                  getString(static_cast<eSipMsgId>(type)), type);
        // The engine context that released is not this call's: for it the
        // call is gone, and it is told so.
        if (type == kUceRelease)
            acknowledgeStrayRelease(h);
        return nullptr;
    }
    out = ctx;
    return ctx;
}

int cSipControl::sipHandleUceMsg(sip_msg_struct_t* rec, cSipContext* ctx, bool contextGiven)
{
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    if (rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(cUceBaseMsg)))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "(%s) Uce Msg is NULL. Fail to handle.", "sipHandleUceMsg");
        return 0;
    }
    const auto* h = reinterpret_cast<const cUceBaseMsg*>(rec->pMsg);
    const int32_t type = h->m_messageId;
    SIP_TRACE(SIP_TRC_PERF, "PERF :PROCESS Thread UCE Message MsgId:%d", type);
    if (type > kUceMaxType || type <= 0)
    {
        unrecognisedType(type);
        return 0;
    }
    if (ctx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Null pointer found for: %s", "context");
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2295760, "Null pointer found for: %s", "context");
        return 0;
    }
    VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    const int32_t state = ctx->getCallState();
    // The sender's context as text, made only where it is written out (a
    // trace that is on, a new call, a failure): a message makes no text.
    const auto source = [h] { return ctxText(h->m_sourceContext); };
    if (sipTraceOn(SIP_TRC_DETAIL, traced))
    {
        const int32_t oa = ctx->m_bits.m_offerAnswerState;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "UaType=%d, OfferExpected = %s, OfferSentAnswerPending = %s, OfferRcvdAnswerPending = %s, "
                       "OfferAnswerExchanged = %s",
                       ctx->getUaType(), ctx->m_bits.m_offerExpected ? "TRUE" : "FALSE", oa == 1 ? "TRUE" : "FALSE",
                       oa == 2 ? "TRUE" : "FALSE", oa == 3 ? "TRUE" : "FALSE");
    }

    if (contextGiven && type == kUceSetup)
        return sipHandleNewCallSetup(rec, ctx, view, h->m_sourceContext);

    if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
        appl->clearDataAfterRestart();
    if (sipTraceOn(SIP_TRC_DETAIL, traced))
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "LVL1:UCEMessage=%s(%d) received with UCE srcCtx=%s, destCtx=%s\n  SIP ctx info: index=%d, "
                       "state=%d(%s%s), callId=%s",
                       getString(static_cast<eSipMsgId>(type)), type, source().c_str(),
                       ctxText(h->m_destContext).c_str(), ctx->getIndex(), state, sipStateName(state),
                       sipSubStateName(state), ctx->getCallId());
    int32_t event = type;
    // 3. The UPDATE handler sees what concerns an offer/answer exchange.
    bool toUph = false;
    cSipUPH* uph = uphOf(ctx);
    if (uph != nullptr && uph->getState() != cSipUPH::IDLE)
        toUph = true;
    else if (type == UCE_MSGTYPE_ADDRCOMPL || type == UCE_MSGTYPE_ANSWER || type == UCE_MSGTYPE_PROGRESS)
    {
        bool consume = false;
        toUph = ctx->checkIsUpdateRequired(const_cast<cUceBaseMsg*>(h), type, consume);
    }
    else if (type == UCE_MSGTYPE_MEDIAINFO)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "checking for MEDIAINFO, if UPH should be called.");
        bool consume = false;
        const bool update = ctx->checkIsUpdateRequired(const_cast<cUceBaseMsg*>(h), type, consume);
        if (update && readInt32(view, 556) == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "for MEDIAINFO calling sipHandleUceMsgInUph.");
            toUph = true;
        }
        else if (update)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "MEDIAINFO ACK and UPH idle so use SipStateEngine");
        else if (consume)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, false, traceId, "Do not call SipStateEngine. Consume Event.");
            return 0;
        }
    }
    else if (type == kUceMwcInfo)
    {
        const int32_t info = readInt32(view, 124);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Receiving MWCINfo event/type=[%d]", info);
        if (info == kMwciSipNotifyEventReq)
            event = kSipEventSipNotify;
        else if (info == kMwciHookFlashInvokeResp &&
                 (ctx->getApplKind() == SIP_APPL_BASIC_CALL || ctx->getApplKind() == SIP_APPL_KEYSET_LINE))
        {
            const int32_t key = readInt32(view, 1096);
            if (readInt32(view, 1100) == kHookFlashActOn)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "NG911: rcvd Hook Flash Response for Toggle Key= %d \n",
                               key);
                sipToggleHookFlashResponse(key, rec, ctx);
            }
            else
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "NG911: ignore Hook Flash Response for Toggle Key= %d \n",
                               key);
        }
    }
    // 4.
    if (toUph)
    {
        switch (sipHandleUceMsgInUph(rec, ctx))
        {
        case SIP_UPH_QUEUED:
            return 1;
        case SIP_UPH_CONSUMED:
            return 0;
        case SIP_UPH_RELEASE:
            ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
            return 0;
        default:
            break;
        }
    }
    // 5-6.
    const bool queuedMedia = ctx->queuedMediaCount() > 0;
    if (type == kUceFacility)
    {
        // A QSIG call's FACILITY goes to its state machine unless it is one
        // of the INFO handler's notifications.
        const auto* facility = reinterpret_cast<const cUceFacility*>(sipUceMsgOf(&view, cUceFacility::kFixedLength));
        if (ctx->getApplKind() != SIP_APPL_QSIG ||
            (facility != nullptr && cSipInfoHandler::isInfoHdlUceFac(facility)))
        {
            sipHandleUceFacilityMsg(rec, ctx);
            return 0;
        }
    }
    else if (ctx->getApplKind() != SIP_APPL_QSIG && ctx->m_bits.m_transferHandoff)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Ending transfer handoff mode, message type = %d", type);
        ctx->m_bits.m_transferHandoff = 0;
    }
    // The engine answered the set-up: the supervision of its next message
    // (started on the SETUPACK) has done its work.
    if (type != UCE_MSGTYPE_SETUPACK && ctx->timerSlotOf(SIP_TIMER_ADDRCOMPL) >= 0)
        ctx->sipVytTmCancelTimer(SIP_TIMER_ADDRCOMPL);
    // Toward the called side any later message of the engine shows that it
    // holds the call, as its SETUPCONFIRM would (whose handlers stop it).
    if (type != UCE_MSGTYPE_SETUP && type != UCE_MSGTYPE_SETUPCONFIRM && ctx->getUaType() == UA_CLIENT &&
        ctx->timerSlotOf(SIP_TIMER_SETUPCONFIRM) >= 0)
        ctx->sipVytTmCancelTimer(SIP_TIMER_SETUPCONFIRM);
    // 7-8.
    const int32_t now = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO (FRN-1104) calling SipStateEngine, msgId=%s, call state=%d(%s%s).",
                   getString(static_cast<eSipMsgId>(type)), now, sipStateName(now), sipSubStateName(now));
    const int rc = SipStateEngine.exe(now, event, ctx, &view);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "RETURNING FROM STATE ENGINE FOR UCE MSG: retval=%d.", rc);
    if (rc == 0)
    {
        const int32_t after = ctx->getCallState();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Successfully moved to new state: state=%d(%s%s),event=%d(%s)",
                       after, sipStateName(after), sipSubStateName(after), event, getString(static_cast<eSipMsgId>(event)));
        if (queuedMedia)
            sipProcessQueuedMediaMsg(ctx);
    }
    else if (rc == 2 && ctx->getApplKind() == SIP_APPL_QSIG && type == UCE_MSGTYPE_RELEASEACK)
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASEACK;
    else if (rc == 2)
        reportStateEngineResult(rc, type, ctx, source());
    else
    {
        const int32_t after = ctx->getCallState();
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "state=%d(%s%s), event=%d(%s), dest sip ctx idx='%s'", after,
                       sipStateName(after), sipSubStateName(after), event, getString(static_cast<eSipMsgId>(event)),
                       ctxText(h->m_destContext).c_str());
    }
    return 0;
}

int cSipControl::sipHandleNewCallSetup(sip_msg_struct_t* rec, cSipContext* ctx, VytComMsg_t& view,
                                       const sCommonContextId& sourceId)
{
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    // The SETUP waited for its thread while the context the main thread made
    // for it was ended (a late supervision time-out of the slot's earlier
    // call releases a context still in Initial): the context is freed, or
    // holds another call by now. Nothing is made on it (an application
    // linked to a freed context would stay in its pool for good); the engine
    // is refused as for a SETUP that found no context.
    if (!cSipShmData::isContextInUse(ctx->getIndex(), ctx->m_inUpperPool == 0) ||
        ctx->getCallState() != eInitial || ctx->getSipAppl() != nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                       "LVL1:SETUP for context %d, ended before its thread took it (state %d): refused",
                       ctx->getIndex(), ctx->getCallState());
        refuseEngineSetup(static_cast<const cUceBaseMsg*>(view.data));
        return 0;
    }
    const int32_t state = ctx->getCallState();
    // The sender's context as text, made only where it is written out.
    const auto source = [&sourceId] { return ctxText(sourceId); };
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "New call request(SETUP) received from UCE, with UCE ContextName=%s",
                   source().c_str());
    // The call's two ids go to the platform-message trace (its flag 64),
    // where the engine's side writes its half of the association.
    if (gSipMsgTraceId >= 0 && OpRttTstFlag(gSipMsgTraceId, kMsgTraceCallAssociation) != 0)
        OpRttCallTracePrintf("Call association: sip id=%s <-> UCE context=%s", ctx->getCallId(), source().c_str());
    auto* setup = const_cast<cUceSetup*>(
        reinterpret_cast<const cUceSetup*>(sipUceMsgOf(&view, cUceSetup::kFixedLength)));
    if (setup == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "(%s) Uce Msg is NULL. Fail to handle.", "sipHandleUceMsg");
        return 0;
    }
    // The ENUM continuation reads the SETUP back: the call keeps the received
    // one, lent by the record while this handling runs.
    const cSipKeptSetupLoan keptSetup(*ctx, *rec);
    if (!keptSetup.kept() && ctx->m_VytComMsgPtr == nullptr)
        ctx->m_VytComMsgPtr = copyVytComMsg_t(&view);
    const int prepared = ctx->sipPrepareClientsideCallContextInterfaces(setup);
    if (prepared == 7)
        return 0;
    if (prepared != 0)
    {
        ctx->SendReleaseToUce(500, 0, false, nullptr, 0);
        return 0;
    }
    cSipEvent event;
    event.m_eventId = kUceSetupEvent;
    event.m_data = rec;
    delete rec->m_xlaEpInfo;
    rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
    eSipObjectType objType = SIP_OBJ_NONE;
    cSipEventHandler* appl = cSipResolver::getEventHandler(event, objType, *rec->m_xlaEpInfo);
    ctx->setSipAppl(dynamic_cast<cSipBaseCallpAppl*>(appl));
    const int updated = ctx->sipUpdateClientsideCallContext(setup, *rec->m_xlaEpInfo);
    if (updated != 0)
    {
        if (updated != 4 && ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASE)
            ctx->SendReleaseToUce(500, 0, false, nullptr, 0);
        ctx->m_lastSipEvent = SIP_FAILURE_TO_SEND_MESSAGE;
        return 0;
    }
    const int rc = SipStateEngine.exe(ctx->getCallState(), kUceSetup, ctx, &view);
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "state=%d(%s%s), event=UCE_MSGTYPE_SETUP, UCE ctx=%s", state,
                       sipStateName(state), sipSubStateName(state), source().c_str());
        reportStateEngineResult(rc, kUceSetup, ctx, source());
    }
    return 0;
}

int cSipControl::sipHandleUceMsgInUph(sip_msg_struct_t* rec, cSipContext* ctx)
{
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "In sipHandleUceMsgInUph, ctx=%p", static_cast<void*>(ctx));
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "ERROR: Unable to get sipAppl object.");
        return SIP_UPH_CONSUMED;
    }
    cSipUPH** cell = appl->getUphCell();
    if (cell == nullptr || *cell == nullptr)
    {
        if (cell == nullptr)
        {
            cell = new cSipUPH*(nullptr);
            appl->setUphCell(cell);
        }
        *cell = new cSipUPH(appl);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Created UPH %p, linking it to appl %p",
                       static_cast<void*>(*cell), static_cast<void*>(appl));
    }
    cSipUPH* uph = *cell;
    uph->m_context = ctx;
    if (cSipDialogBase* dialog = ctx->getApplicationDialog())
        uph->setSavedDialog(dialog);
    const auto* h = reinterpret_cast<const cUceBaseMsg*>(rec->pMsg);
    generateAndProcessEvent(uph, uphEventOf(h->m_messageId), rec);
    return uph->getDisposition();
}

int cSipControl::sipHandleInfoMsg(sip_msg_struct_t* rec, cSipContext* ctx)
{
    return cSipInfoHandler::handleInfoMsg(rec, ctx);
}

int cSipControl::sipHandleUceFacilityMsg(sip_msg_struct_t* rec, cSipContext* ctx)
{
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    const int32_t kind = readInt32(view, 368);
    if (kind == kFacilityTransferHandoff)
    {
        // The hand-off answers the other leg itself when it cannot go on.
        sipTransferHandoff::processFacility(*rec, *ctx);
        return 0;
    }
    if (kind != kFacilityFlashHook)
        return cSipInfoHandler::handleUceFacilityMsg(rec, ctx);
    const int32_t state = ctx->getCallState();
    if (state == eProceeding || state == (static_cast<int32_t>(eProceeding) | eRmBlocked) ||
        state == (static_cast<int32_t>(eProceeding) | eCpuRmBlocked))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "UCE_FACILITY_TYPE_FLASHHOOK is queued");
        if (ctx->m_qUceFacMsg == nullptr)
            ctx->m_qUceFacMsg = copyVytComMsg_t(&view);
        else
            // A failure line of the flag alone: the call's own trace does
            // not write it.
            SIP_TRACE(SIP_TRC_ERROR, "cannot create m_qUceFacMsg = [%p] for msg= [%p]",
                      static_cast<void*>(ctx->m_qUceFacMsg), static_cast<void*>(rec->pMsg));
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId,
                   "ERROR: unexpected UCE_FAC_FLASHHOOK in state=%d(%s%s). ignor "
                   "UCE_FACILITY_TYPE_FLASHHOOK.",
                   state, sipStateName(state), sipSubStateName(state));
    return 0;
}

namespace
{
// The trace id and per-call bit of a message: the context's when it has a
// trace id, else the record's (its bit only with an id).
struct sMsgTrace
{
    bool traced = false;
    uint32_t id = 0;
};
sMsgTrace traceOf(const sip_msg_struct_t* rec)
{
    sMsgTrace t;
    if (rec->pSipCtx != nullptr && rec->pSipCtx->getTraceId() != 0)
    {
        t.id = rec->pSipCtx->getTraceId();
        t.traced = rec->pSipCtx->isCallTraced();
        return t;
    }
    t.id = rec->m_traceCallId;
    t.traced = t.id != 0 && (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    return t;
}

// An out-of-dialog request that starts nothing: a MESSAGE is answered 405,
// a CANCEL of an INVITE the call has answered 200, anything else but an ACK
// 481. A call that the request ends (its To tag is the call's own, or the
// call has no dialog yet) is cleaned up; a CANCEL never tears a call down. A response or an ACK clears keyset line calls
// copied from the partner without a dialog.
void answerOutOfDialog(sip_msg_struct_t* rec, eSipMsgId id, const sMsgTrace& t)
{
    cSip* sip = rec->pSipObject;
    if (sip->isResponse() || id == SIP_MSG_ACK)
    {
        checkForSyncedKLCwithNoDialog(sipFromUriUser(sip), true);
        return;
    }
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByCallId(sip->getCallId(), rc, false);
    if (id == SIP_MSG_CANCEL)
    {
        // A CANCEL that crossed the call's 2xx: the INVITE's transaction
        // ended with that answer, and the CANCEL has no effect on the call.
        // It is answered 200 with the dialog's tag (the caller ACKs the 2xx
        // and ends the call with BYE); any other is answered 481.
        if (const cSipDialogBase* dialog = dialogThatAnswered(ctx, *sip); dialog != nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id,
                           "LVL1:CANCEL of call %s after its INVITE was answered: answered 200, the call goes on",
                           sip->getCallId().c_str());
            sipSendBadRequestResp("SIP/2.0 200 OK", rec, sip, nullptr, dialog->getLocalTag());
            return;
        }
        sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, nullptr);
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id,
                       ctx != nullptr ? "CANCEL received when transaction has already completed. Don't tear down call"
                                      : "CANCEL received, but no ctx found. Send vyt msg to other node w/call ID.");
        return;
    }
    sipSendBadRequestResp(id == SIP_MSG_MESSAGE ? "SIP/2.0 405 Method Not Allowed"
                                                : "SIP/2.0 481 Call/Transaction Does Not Exist",
                          rec, sip, nullptr);
    if (ctx == nullptr)
        return;
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    const std::string toTag = sip->getToTag();
    if (dialog == nullptr || (!toTag.empty() && toTag == dialog->getLocalTag()))
        ctx->sipPerformCleanup(true, true, true);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "Ctx found but NOT cleaned. Ctx used by Dialog %p",
                       static_cast<void*>(dialog));
}

// Steps 9-10: the message counted in the statistics. An ACK is counted by
// what it ends and brings the call's context with it (none from here).
cSipContext* countReceived(sip_msg_struct_t* rec, eSipMsgId id, int32_t epType, const sMsgTrace& t)
{
    cSip* sip = rec->pSipObject;
    unsigned epId = 0;
    if (epType == 3 || epType == 4)
    {
        if (rec->pSipCtx != nullptr && rec->pSipCtx->getApplKind() == SIP_APPL_NONE)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id,
                           "FRN 2192: sipStatistics:not using EP ID %d (epType=%d) - ctx has no appl", rec->epId,
                           epType);
        else
        {
            epId = static_cast<unsigned>(rec->epId);
            SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id,
                           "FRN 2192: sipStatistics: using EP ID %d (epType=%d) in addnumSipMsgRcvd", rec->epId,
                           epType);
        }
    }
    eSipMsgId kind = UAGATE_MSGID_MAX;
    cSipContext* ackCtx = nullptr;
    if (id == SIP_MSG_ACK)
    {
        bool newCall = false;
        contextSipGet(sip, id, ackCtx, newCall, false, t.traced, t.id, rec->pSipCtx);
        kind = SIP_MSG_ERROR;
        if (ackCtx != nullptr)
        {
            rec->pSipCtx = ackCtx;
            SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id, "Statistics:lastRcvdMsg=%d", ackCtx->m_lastSipEvent);
            if (ackCtx->getCallState() == eSuccess)
                kind = SIP_MSG_200OK;
            else if (ackCtx->m_lastSipEvent == SIP_MSG_CANCEL)
                kind = SIP_MSG_487;
        }
    }
    sipStatistics.addNumSipMsgRcvd(sip, epId, kind);
    return ackCtx;
}


// A copy of a call's INVITE (no To tag, the caller's From tag) that joins no
// pending offer and that the call's dialog does not answer as a repeat of
// its INVITE (no answer kept for that CSeq and branch): it came another way,
// or the sender reuses the call's Call-ID and From tag for a request of its
// own. It can start no call under
// them (RFC 3261 8.2.2.2): 482, and the call's context and dialogs stay as
// they are.
bool refuseInviteCopy(sip_msg_struct_t* rec, const sMsgTrace& t)
{
    const cSipDialogBase* dialog = rec->pSipCtx->getApplicationDialog();
    bool otherBranch = false;
    if (dialog != nullptr && repeatedInviteAnswer(*dialog, *rec->pSipObject, otherBranch) != nullptr)
        return false;
    SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                   "LVL1:INVITE without To tag repeats the Call-ID and From tag of call %s: refused",
                   rec->pSipCtx->getCallId());
    rec->pSipCtx = nullptr;
    sipSendBadRequestResp("SIP/2.0 482 Loop Detected", rec, rec->pSipObject, nullptr);
    return true;
}

// The refusal of a new SUBSCRIBE in parse-queue overload forgets the
// subscriber's credentials, so that its next SUBSCRIBE is challenged again.
void forgetSubscriberAuth(cSip* sip, const sMsgTrace& t)
{
    std::string key;
    const std::string user = sipFromUriUser(sip);
    if (!user.empty())
        key = user + "@";
    key += sipFromUriHost(sip);
    key += ":";
    key += methodToken2str(sip->getMethodToken());
    {
        std::lock_guard<std::mutex> guard(m_sipAuthInfo_LL_mutex);
        removeAuthInfoByKey(key.c_str(), t.traced, t.id);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "SUB-AUTH-KEY-INFO: Removing Auth entry with key %s", key.c_str());
}
} // namespace

// A repeated initial INVITE whose offer is still unanswered joins the call's
// dialog with a server transaction of its own.
cSipTransactionBase* sipJoinRepeatedInvite(sip_msg_struct_t* rec)
{
    const sMsgTrace t = traceOf(rec);
    cSip* sip = rec->pSipObject;
    SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "Offer Rcvd-Answer Pending and No To Tag");
    cSipDialogBase* dialog = rec->pSipCtx->getApplicationDialog();
    if (dialog == nullptr)
        return nullptr;
    rec->m_eventHandler = dialog;
    const std::string branch = sipdlg::topViaBranch(*sip);
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(sip->getCallId().c_str(), branch.c_str(),
                                                                     "INVITE", getSipGroupId());
    if (tx == nullptr)
        return nullptr;
    tx->m_txType = SIP_TX_INV_SERVER;
    tx->m_connHdl = rec->m_connHdl;
    tx->m_transportType = rec->m_transport;
    tx->m_parent.Set(dialog);
    tx->m_callTraceFlag = t.traced;
    // A VIP sender's transaction reports its time-out to the VIP log too.
    tx->m_extraReport = (rec->m_flags & sip_msg_struct_t::FLAG_VIP) != 0;
    dialog->addTransaction(tx);
    SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "Add new transaction to existing dialog");
    return tx;
}

void sipProcessNonDialogNotifyRequest(sip_msg_struct_t* rec)
{
    cSip* sip = rec->pSipObject;
    const sMsgTrace t = traceOf(rec);
    unsigned epId = 0;
    if (rec->epType == 4)
    {
        epId = static_cast<unsigned>(rec->epId);
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "epType = eEndpoint,endpointId = %d", rec->epId);
    }
    sipStatistics.addNumSipMsgRcvd(sip, epId, UAGATE_MSGID_MAX);
    std::string package;
    if (sip->getParserInfo() != nullptr && sip->parseEvent() == 0 && sip->getParserInfo()->event.present)
        package = sip->getParserInfo()->event.package;
    const int mode = sipCmnControl.E911Mode();
    if (package == "x-brandel-mobile" || package == "b2buaCSTA" || package == "uaCSTA")
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "A NOTIFY for UaCSTA application was received");
        cSipUaCsta::sipHandleUaCSTANotify(rec);
        return;
    }
    if (package == "keyset-info")
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                       "A Stray NOTIFY message was received for keyset endpoints - send 481 response");
        sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, nullptr);
        return;
    }
    if ((package == "nena-ElementState" && mode == E911_ESRP_2) || (package == "EES-ElementState" && mode == E911_ESRP_1))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                       "An Out Of Dialog NOTIFY message was received for Event: NENA - reply with 481 response");
        sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, nullptr);
        return;
    }
    // Any other NOTIFY goes to a feature-notification application of its
    // own, the parent of the NOTIFY's server transaction while it runs.
    auto* app = new cSipFeatureNotificationApp();
    std::string key;
    getTxId(sip, key);
    const std::string branch = sipdlg::topViaBranch(*sip);
    const std::string method = sipdlg::cseqMethod(*sip);
    cSipTransactionBase* tx = cSipTransactionBase::getNewTransaction(sip->getCallId().c_str(), branch.c_str(),
                                                                     method.c_str(), getSipGroupId());
    if (tx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id, "Transaction resource issue.  Consume message with key=%s",
                       key.c_str());
        delete app;
        return;
    }
    tx->m_txType = SIP_TX_NONINV_SERVER;
    tx->m_connHdl = rec->m_connHdl;
    const sipdlg::sTopVia via = sipdlg::topVia(*sip);
    tx->m_transportType = via.present ? enumTransportType(via.transport.c_str()) : rec->m_transport;
    tx->m_parent.Set(app);
    sSipEventData data;
    data.m_msg = rec;
    data.m_handler = app;
    data.m_transaction = tx;
    generateAndProcessEvent(tx, getEventId(sip), &data);
    delete app;
}

void sipProcessNonDialogPublishRequest(sip_msg_struct_t* rec)
{
    const sMsgTrace t = traceOf(rec);
    SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "A PUBLISH for E911 Manager application was received");
    cSipE911MgrAppl::sipHandleE911MgrPublish(rec);
}

// A response of a provisioned endpoint takes its server-to-server mark from
// the endpoint's provisioned attributes, found by the endpoint's id.
void updateServerToServer(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->epId <= 0)
        return;
    const sMsgTrace t = traceOf(rec);
    // By id, its attribute words alone: the endpoint's registered state is
    // not read (the message's handling on its process thread reads the
    // endpoint in a task of its own).
    XLA::EndpointData reply;
    if (getEPdataEPID(rec->epId, reply, false) != 0 || reply.m_epId != rec->epId)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                       "Server2Server indicator not updated. Unable to retrieve data from XLA for Endpoint Id [%d].",
                       rec->epId);
        return;
    }
    rec->epAttrs2 = static_cast<uint32_t>(reply.m_attributes2);
    rec->epAttrs3 = static_cast<int32_t>(reply.m_attributes3);
    rec->m_flags2 |= sip_msg_struct_t::FLAG2_EP_ATTRS_READ;
    if ((reply.m_attributes2 & 0x20000) != 0 || (reply.m_attributes3 & 0x2000000) != 0)
    {
        rec->m_connHdl.m_server2server = true;
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id,
                       "Server2Server indicator updated to true based on provisioned value of Endpoint Id [%d].",
                       rec->epId);
    }
}

int sipHandleNetworkMessage(sip_msg_struct_t* rec, cSipContext*& ctxOut, bool counted, bool& kept)
{
    ctxOut = nullptr;
    kept = false;
    cSip* const sip = rec->pSipObject;
    cSdpNegotiator* const sdp = rec->pSdpObject;
    cSipMsgOwned* const sms = rec->pSmsObject;
    // Whatever the dialog layer did with the parsed objects, the record
    // that is freed releases them.
    auto restore = [&] {
        rec->pSipObject = sip;
        rec->pSdpObject = sdp;
        rec->pSmsObject = sms;
    };
    sMsgTrace t = traceOf(rec);
    if (sip == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id, "LVL1:ERROR: pSipObj is null. Return SIP_FAILURE.");
        return 1;
    }
    const eSipMsgId id = sipGetMsgID(sip, false);
    const bool response = sip->getParserInfo() != nullptr && sip->isResponse();
    SIP_CALL_TRACE(SIP_TRC_PERF, t.traced, t.id, "PERF :PROCESS Thread NETWORK Message MsgId:%d", static_cast<int>(id));

    // 4-5. Dialog and transaction.
    cSipDialogBase* dialog = findDialogId(id, sip, t.id, t.traced, rec->m_dispatchDialog);
    rec->m_eventHandler = dialog;
    sip->setNbbCtxForThread();
    cSipTransactionBase* tx = sipMessageTransaction(rec, sip);
    SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id,
                   "INFO: [%d] sipProcessThread TransId[0x%08x] sipCtx=[%p] epType=%d pDialogId: [%p], pTxId: [%p]",
                   __LINE__, rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u,
                   static_cast<void*>(rec->pSipCtx), rec->epType, static_cast<void*>(dialog),
                   static_cast<void*>(tx));

    // 6. The server-to-server mark of a provisioned endpoint's response was
    // set before the message was queued (sipParseOneMessage).

    // 7. A new request: identity of a mutual-TLS peer; a call being moved
    // by the split-node upgrade.
    if (dialog == nullptr && tx == nullptr && sip->getParserInfo() != nullptr)
    {
        if (!response && sipMtlsCheckApplies(rec) && !sipVerifyMtlsIdentity(rec))
            return 1;
        if (!sip->getToTag().empty())
        {
            cSipContext* moving = contextSipFind(sip, t.traced, t.id);
            if (moving != nullptr && moving->m_bits.m_splitNodeFlag)
            {
                const int rc = sipSplitNodeUpgrade(id, moving, rec, sip);
                restore();
                return rc;
            }
            SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id,
                           moving != nullptr ? "Passed to normal Callp. sipCtxSN: [%p], m_splitNodeFlag = false"
                                             : "Cannot find sipContext. NULL returned",
                           static_cast<void*>(moving));
        }
    }
    // 8. A Replaces or Join of a call held by the other process group.
    if (dialog == nullptr && rec->pSipCtx == nullptr && processOtherNodeInvite_Replaces_Join(rec))
    {
        restore();
        return 0;
    }

    // 9-10. Transaction into the record; statistics.
    rec->m_transaction = tx;
    int32_t epType = rec->epType;
    if (tx != nullptr && tx->m_txType == SIP_TX_INV_SERVER && epType == 4)
    {
        epType = 1;
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "Got Invite Server Tx. Setting EpType to eSub");
    }
    cSipContext* ackCtx = counted ? countReceived(rec, id, epType, t) : nullptr;
    t = traceOf(rec);

    // 11. Out-of-dialog NOTIFY and PUBLISH; stray responses.
    const bool request = !response;
    if (request && dialog == nullptr && tx == nullptr && rec->pSipCtx == nullptr)
    {
        if (id == SIP_MSG_NOTIFY)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "Non-dialog NOTIFY message received, epId=%d, epType=%d",
                           rec->epId, epType);
            sipProcessNonDialogNotifyRequest(rec);
            restore();
            return 0;
        }
        if (id == SIP_MSG_PUBLISH)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "non-Dialog PUBLISH message to be forwarded to LDP");
            sipProcessNonDialogPublishRequest(rec);
            restore();
            return 0;
        }
    }
    if (response && dialog == nullptr && tx == nullptr)
    {
        // A 2xx to an INVITE is acknowledged and its dialog ended at once
        // (a phone that answered a lost node's INVITE repeats its answer to
        // this node, which holds nothing of the call); any other is dropped.
        if (sipEndStrayInviteAnswer(rec) != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "Response without dialog and transaction dropped");
        restore();
        return 1;
    }

    // 12.
    char reason[SIP_REASON_SIZE] = {};
    SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id, "epType = %d,isupState = %d", epType,
                   (rec->m_flags & 0x02) != 0 ? 1 : 0);

    if (dialog != nullptr || tx != nullptr)
    {
        // 14-16. Existing session: the dialog's kind and group, the call.
        cSipContext* ctx = rec->pSipCtx;
        if (dialog != nullptr)
        {
            const int32_t kind = dialog->getDialogType();
            if ((id == SIP_MSG_SUBSCRIBE && kind != 1) || (id == SIP_MSG_INVITE && kind != 2))
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id, "LVL1:Dialog found for SUBSCRIBE, but it is an INVITE type.");
                sipSendBadRequestResp("SIP/2.0 500 Inconsistency - Internal Server Error", rec, sip,
                                      "Subscribe does not match dialog type.");
                restore();
                return 1;
            }
            const bool ownGroup = ((dialog->m_processFlags & DLG_CREATED_BY_ACTIVE) != 0) == activeProcess;
            if (kind == 2 && !ownGroup)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                               "LVL1:Dialog found, but it belongs to the other process group.");
                if (request && id != SIP_MSG_ACK)
                    sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip,
                                          "Network request sent to wrong uagate process group.");
                restore();
                return 1;
            }
            if (id == SIP_MSG_NOTIFY)
                SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "SIP_MSG_NOTIFY received - Send to Transaction Handler");
            else
            {
                if (id == SIP_MSG_ACK)
                    ctx = ackCtx;
                else
                {
                    bool newCall = false;
                    contextSipGet(sip, id, ctx, newCall, true, t.traced, t.id, rec->pSipCtx);
                }
                if (ctx != nullptr)
                {
                    rec->pSipCtx = ctx;
                    ctxOut = ctx;
                    // From here on the lines go under the call's trace id
                    // (and are written when the call is traced per call).
                    t = traceOf(rec);
                    ctx->setSdpState((rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0);
                    SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "INFO: SdpState Saved in context is %d",
                                   ctx->getSdpState() ? 1 : 0);
                }
                else if (id == SIP_MSG_INVITE && kind == 2 && !sip->getToTag().empty())
                {
                    sipSendBadRequestResp("SIP/2.0 488 Not Acceptable Here", rec, sip, "Context Not found.");
                    restore();
                    return 1;
                }
                else
                {
                    rec->pSipCtx = nullptr;
                    t = traceOf(rec);
                }
            }
        }

        // 17. Hand-over.
        SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id, "Existing session, handover to transaction handler. event=%d(%s)",
                       static_cast<int>(id), getString(id));
        bool queuedMedia = false;
        cSipUPH* uph = nullptr;
        // Whether the processing below ends the call is told by the
        // context's identity taken here (no second look-up by Call-ID).
        const cSipShmData::sContextMark mark = cSipShmData::markContext(ctx);
        if (ctx != nullptr)
        {
            const int32_t state = ctx->getCallState();
            SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "QUEUE-INFO: state=%d(%s%s), ctxIndex=%d", state,
                           sipStateName(state), sipSubStateName(state), ctx->getIndex());
            queuedMedia = ctx->queuedMediaCount() > 0 || (state == eSuccess && id == SIP_MSG_ACK);
            uph = uphOf(ctx);
            if (uph != nullptr)
                uph->m_processingMark = 1;
        }

        // 18. Processing.
        int result = 0;
        if (request && id == SIP_MSG_INFO)
        {
            if (ctx == nullptr)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id, "No context for INFO -- ERROR!");
                restore();
                return 1;
            }
            // The INFO handler relays the INFO of a call to the other leg;
            // a QSIG call's own INFO (any but a media-control body) and one
            // that carries a Remote-Party-ID go to the dialog.
            constexpr int32_t kMediaControlBody = 6;
            const bool qsigOwn = ctx->getApplKind() == SIP_APPL_QSIG && rec->m_xmlBodyKind != kMediaControlBody;
            if (!qsigOwn)
                sip->parseRemotePartyId();
            const cSipParserInfo* pi = sip->getParserInfo();
            if (qsigOwn || (pi != nullptr && pi->remotePartyId.present))
                result = sipProcessNetworkMessage(tx, rec, reason);
            else
                sipControl.sipHandleInfoMsg(rec, ctx);
        }
        else
        {
            result = sipProcessNetworkMessage(tx, rec, reason);
            if (result == 16)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id,
                               "sipProcessNetworkMessage fails. Send 500 CSeq Number Out of order");
                sipSendBadRequestResp("SIP/2.0 500 CSeq Number Out of order", rec, sip, reason);
                result = 0;
            }
        }

        // 19. The call may have gone; the UPDATE handler may hold the message.
        if (ctx != nullptr)
        {
            if (!cSipShmData::stillHeld(mark, sip->getCallId().c_str()))
            {
                ctxOut = nullptr;
                ctx = nullptr;
            }
            else if (uph != nullptr && uphOf(ctx) == uph)
            {
                const bool held = uph->m_processingMark == 2;
                uph->m_processingMark = 0;
                if (held)
                {
                    kept = true;
                    return 1;
                }
            }
        }
        if (result == 0 && queuedMedia && ctx != nullptr)
            result = sipProcessQueuedMediaMsg(ctx);
        restore();
        return result;
    }

    // 20. New session: what cannot start one (a REGISTER starts its
    // registration).
    if (id != SIP_MSG_INVITE && id != SIP_MSG_PUBLISH && id != SIP_MSG_SUBSCRIBE && id != SIP_MSG_OPTIONS &&
        id != SIP_MSG_REGISTER)
    {
        answerOutOfDialog(rec, id, t);
        restore();
        return 0;
    }
    // 21.
    SIP_CALL_TRACE(SIP_TRC_DETAIL, t.traced, t.id, "New session request.handover to transaction handler.");
    if (id == SIP_MSG_SUBSCRIBE &&
        gParseQueue.quvThrQueueMaxThreshold(sipCmnControl.getMaxMsgQueueSize(),
                                            static_cast<int32_t>(sipCmnControl.m_parseQMaxThresh)))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id, "LVL1:gParseQueue SendMsg Maximum Threshold reached.");
        OpOvl_increment_count(1);
        sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, "UAGATE Parser Maximum Threshold reached.");
        forgetSubscriberAuth(sip, t);
        restore();
        return 1;
    }
    if (id == SIP_MSG_SUBSCRIBE && !sip->getToTag().empty() && sipControl.m_respond481ToSubscribeWithToTag)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                       "A Subscribe with a To Tag received, but no dialog found - send 481 response");
        sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, nullptr);
        restore();
        return 1;
    }
    if (id == SIP_MSG_OPTIONS)
    {
        if (!sip->getToTag().empty())
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                           "An Options with a To Tag received, but no dialog found - send 481 response");
            sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, nullptr);
            restore();
            return 1;
        }
        // The options application answers it through the dialog the
        // dialog layer makes (the digest check of the server transaction
        // applies as to every request).
    }
    // 22. A REGISTER without credentials is challenged without state: no
    // context, dialog or transaction is made for its 401.
    if (id == SIP_MSG_REGISTER && sipChallengeRegisterStatelessly(rec) == eSipRegisterChallenge::eAnswered)
    {
        restore();
        return 0;
    }
    bool repeated = false;
    if (sipUpdateCallCtx(rec, &repeated) != 0)
    {
        if (rec->pSipCtx != nullptr)
            rec->pSipCtx->sipPerformCleanup(true, true, true);
        restore();
        return 1;
    }
    // 23.
    SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "No transaction found");
    cSipTransactionBase* newTx = nullptr;
    if (rec->pSipCtx != nullptr && repeated && rec->pSipCtx->m_bits.m_offerAnswerState == 2)
        newTx = sipJoinRepeatedInvite(rec);
    else if (rec->pSipCtx != nullptr && repeated && refuseInviteCopy(rec, t))
    {
        restore();
        return 1;
    }
    // 24. A REGISTER is answered on its transaction without a dialog where
    // nothing needs one.
    int rc = id == SIP_MSG_REGISTER ? sipTakeRegisterWithoutDialog(rec, reason) : -1;
    if (rc < 0)
        rc = sipProcessNetworkMessage(newTx, rec, reason);
    if (rc == 0)
    {
        restore();
        return 0;
    }
    if (rc == 14)
        SIP_CALL_TRACE(SIP_TRC_ERROR, t.traced, t.id,
                       "sipProcessNetworkMessage fails, but do not send 503 response. SWO mode and DNSSRV addr type.");
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, t.traced, t.id, "sipProcessNetworkMessage fails. Send 503 response.");
        sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, reason[0] != '\0' ? reason : nullptr);
    }
    // A refused REGISTER leaves the context to the registration of its
    // Call-ID still waiting on it.
    if (id != SIP_MSG_REGISTER || !sipRegisterContextWaitedOn(rec))
        cleanUpCtxAndDialog(rec);
    restore();
    return 1;
}

// ---- timers, transport errors and service requests of calls ----------------------

namespace
{
int32_t timerIdOf(const VytTmNotifyMsg* note)
{
    int32_t word = 0;
    std::memcpy(&word, note->m_userData, sizeof word);
    return word >> 16;
}

// A call's timer carries, after the context's index, the rest of the
// context's id (bytes 8..19): the expiry belongs to the call at the index
// only while that call holds it. An earlier call's expiry that was on its
// way when its call ended (too late to be cancelled) finds another call
// there and is dropped. User data without the rest of an id (all zero: a
// timer made by a build that carried only the index) is taken for the call
// at the index, as it was then.
bool timerOfTheCallAtItsIndex(const VytTmNotifyMsg& note, const cSipContext& ctx)
{
    constexpr std::size_t kRest = sizeof ctx.m_sourceContext.contextName - sizeof(int32_t);
    static_assert(sizeof(int32_t) * 2 + kRest == sizeof note.m_userData);
    static constexpr uint8_t kNone[kRest] = {};
    const uint8_t* rest = note.m_userData + 2 * sizeof(int32_t);
    return std::memcmp(rest, kNone, kRest) == 0 ||
           std::memcmp(rest, ctx.m_sourceContext.contextName + sizeof(int32_t), kRest) == 0;
}

void logUnhandledTimer(int32_t id, cSipContext* ctx)
{
    static const char* const fmt = "Unhandled Timer Expiry %s (#%d) message received for call-id %s, in state=%d (%s)";
    const int32_t state = ctx->getCallState();
    const char* name = getString(static_cast<eSipMsgId>(id));
    SIP_TRACE(SIP_TRC_ERROR, fmt, name, id, ctx->getCallId(), state, sipStateName(state));
    OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294180, fmt, name, id, ctx->getCallId(), state, sipStateName(state));
}

// A call state machine event that a service of the node answered (partner
// context information, bandwidth manager): run on the call's context.
void runServiceAnswer(uint32_t id, sip_msg_struct_t* rec)
{
    const bool rm = id >= SIPQ_RM_RESERVE_RESPONSE && id <= SIPQ_RM_RELEASE_RESPONSE;
    int32_t event = static_cast<int32_t>(id);
    const char* rmName = "";
    if (id == SIPQ_RM_RESERVE_RESPONSE)
        event = SIP_RM_RESERVE_RESPONSE, rmName = "SIP_RM_RESERVE_RESPONSE";
    else if (id == SIPQ_RM_UPDATE_RESPONSE)
        event = SIP_RM_UPDATE_RESPONSE, rmName = "SIP_RM_UPDATE_RESPONSE";
    else if (id == SIPQ_RM_RELEASE_RESPONSE)
        event = SIP_RM_RELEASE_RESPONSE, rmName = "SIP_RM_RELEASE_RESPONSE";
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    cSipContext* ctx = rec->pSipCtx;
    if (ctx == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
    {
        // Each missing part has its line.
        if (ctx == nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Null pointer, ctx");
        if (rec->pMsg == nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Null pointer, rcvdMsg");
        if (rec->m_msgLength <= 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Bad msg length=%d", rec->m_msgLength);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Null pointer found for: %s",
                       "context, message or length");
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, "Null pointer found for: %s", "context, message or length");
        return;
    }
    if (rm)
        traceStateEvent(ctx, event, -1);
    VytComMsg_t view{0, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    const int32_t state = ctx->getCallState();
    const int rc = SipStateEngine.exe(state, event, ctx, &view);
    if (rc == 0)
        return;
    const bool show = traced || ctx->isCallTraced();
    if (rm)
        SIP_CALL_TRACE(SIP_TRC_ERROR, show, rec->m_traceCallId, "state=%d(%s%s), event=%s", state,
                       sipStateName(state), sipSubStateName(state), rmName);
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, show, rec->m_traceCallId, "state=%d(%s%s), event=%d ", state,
                       sipStateName(state), sipSubStateName(state), event);
    const char* name = getString(static_cast<eSipMsgId>(event));
    if (rc == 2 && rm)
    {
        static const char* const fmt =
            "Unexpected %s (#%d) response received from RM, in state=%d (%s), SIP callId=%s";
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, fmt, name, event, state, sipStateName(state),
                       ctx->getCallId());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, fmt, name, event, state, sipStateName(state), ctx->getCallId());
    }
    else if (rc == 2)
    {
        static const char* const fmt = "Unexpected %s (#%d) message received from network in state=%d (%s)";
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, fmt, name, event, state, sipStateName(state));
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, fmt, name, event, state, sipStateName(state));
    }
    else
    {
        static const char* const fmt =
            "State-Engine returned failure. Received %s (#%d), in state=%d (%s%s) - Call ID=%s";
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, fmt, name, event, state, sipStateName(state),
                       sipSubStateName(state), ctx->getCallId());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294150, fmt, name, event, state, sipStateName(state),
                    sipSubStateName(state), ctx->getCallId());
    }
}
} // namespace

void sipHandleLineReservationTimer(const void* userData, int32_t length)
{
    if (userData == nullptr || length < 4)
        return;
    // The line's key follows the type word (at most 16 characters).
    char key[17] = {};
    const int32_t textLength = length - 4 < 16 ? length - 4 : 16;
    std::memcpy(key, static_cast<const char*>(userData) + 4, static_cast<std::size_t>(textLength));
    int rc = 0;
    cSipLineApp* line = key[0] != '\0' ? cSipShmData::findLineAppByKey(key, rc) : nullptr;
    if (line == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Line reservation timer of unknown line %s", key);
        return;
    }
    cSipEvent* e = createEvent(line, cSipEvent::eTimerExpired, const_cast<void*>(userData));
    process_event(*e);
    if (!e->m_queued)
        deleteEvent(e);
}

int sipHandleTransactionAuditTimer(const void* userData, int32_t length)
{
    if (userData == nullptr || length < 8 || pSipTimerTxData == nullptr)
        return 1;
    int32_t index = 0;
    std::memcpy(&index, static_cast<const char*>(userData) + 4, sizeof index);
    std::string key;
    pthread_mutex_lock(&TxIndexMapMutex);
    const auto found = TxIndexMap.find(index);
    if (found != TxIndexMap.end())
        key = found->second;
    pthread_mutex_unlock(&TxIndexMapMutex);
    if (key.empty())
        return 1;
    int rc = 0;
    cSipTransactionBase* tx = pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
    cSipEventHandler* owner = tx != nullptr ? tx->m_parent.Get() : nullptr;
    if (owner == nullptr)
        return 1;
    generateAndProcessEvent(owner, cSipEvent::eTimerExpired, nullptr);
    return 0;
}

cSipContext* contextVytTOGet(const VytTmNotifyMsg* note, cSipContext*& out)
{
    out = nullptr;
    if (note == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received timeout message with NULL pointer");
        return nullptr;
    }
    int32_t index = 0;
    std::memcpy(&index, note->m_userData + 4, sizeof index);
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, false);
    if (ctx == nullptr || rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx index=%d", index);
        return nullptr;
    }
    if (!timerOfTheCallAtItsIndex(*note, *ctx))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "UAGATE: time-out %d of an ended call at ctx index=%d dropped: the index holds call %s now",
                       timerIdOf(note), index, ctx->getCallId());
        return nullptr;
    }
    out = ctx;
    return ctx;
}

void cSipControl::sipHandleTimeoutMsg(const VytTmNotifyMsg* note, cSipContext* ctx)
{
    if (note == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received timeout message with NULL pointer");
        return;
    }
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received timeout message with NULL Context pointer");
        return;
    }
    const int32_t id = timerIdOf(note);
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UAGATE: Handling SIP time-out message '%d = %s '", id,
                   getString(static_cast<eSipMsgId>(id)));
    // No exchange of the INFO handler is supervised: such an expiry is only
    // reported.
    if (id == SIP_TIMER_INFO_TXN_APPL)
    {
        logUnhandledTimer(id, ctx);
        return;
    }
    // Timers the call application runs itself (the keyset line call's
    // prime-line and deflect timers among them) go to it.
    if (id == SIP_TIMER_UPH || id == SIP_TIMER_QSIG_T308 || id == SIP_TIMER_QSIG_SDP_WAIT ||
        id == SIP_TIMER_PRIME_LINE_RESPONSE || id == SIP_TIMER_KEYSET_DEFLECT_TRANSACTIONS_TIME_OUT)
    {
        if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
            generateAndProcessEvent(appl, cSipEvent::eTimerExpired, const_cast<VytTmNotifyMsg*>(note));
        return;
    }
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "EXEC FSM: state=%d(%s%s), event=%d(%s), ctxIndex=%d",
                   state, sipStateName(state), sipSubStateName(state), id, getString(static_cast<eSipMsgId>(id)),
                   ctx->getIndex());
    int rc = SipStateEngine.exe(state, SIP_TIMEOUT_EVENT, ctx, const_cast<VytTmNotifyMsg*>(note));
    // A set-up left unfinished ends by a timer the call runs now: the late
    // expiry of one it cancelled or replaced ends nothing.
    if (rc == 2 && ctx->timerSlotOf(static_cast<eSipMsgId>(id), note->m_timerId) < 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(),
                       "UAGATE: time-out %d(%s) of a timer the call no longer runs, no action", id,
                       getString(static_cast<eSipMsgId>(id)));
        return;
    }
    if (rc == 2)
        rc = HandleOrphanedSetupTimeout(ctx, id);
    if (rc == 2)
        logUnhandledTimer(id, ctx);
    else if (rc == 1)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "state=%d(%s), event=%d(%s), ctxIndex=%d", state,
                       sipStateName(state), id, getString(static_cast<eSipMsgId>(id)), ctx->getIndex());
}

void cSipControl::sipHandleSessionTimers(bool deleteTimers)
{
    // A call's session timers belong to the call's process thread: each
    // thread changes those of its own calls.
    if (gProcessQueue == nullptr || gMaxProcessQueues < 1)
    {
        sipHandleSessionTimersOfThread(deleteTimers, -1);
        return;
    }
    for (int q = 0; q < gMaxProcessQueues; ++q)
    {
        auto* rec = new sip_msg_struct_t(nullptr, 0, 0, false);
        rec->m_index1 = deleteTimers ? 1 : 0;
        sipQueueRecord(gProcessQueue[q], SIPQ_SESSION_TIMERS_ROLE, rec, "SIPQ_SESSION_TIMERS_ROLE");
    }
}

int cSipControl::sipHandleSessionTimersOfThread(bool deleteTimers, int queue)
{
    const int32_t myPid = static_cast<int32_t>(::getpid());
    const int queues = gMaxProcessQueues;
    int count = 0;
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
        if (ctx == nullptr)
            continue;
        // A call of no thread of this process (a thread number out of
        // range) is served by thread 0.
        const int64_t owner = ctx->getThreadId() >= 0 && ctx->getThreadId() < queues ? ctx->getThreadId() : 0;
        if (queue >= 0 && owner != queue)
            continue;
        cSipBaseCallpAppl* appl = ctx->getSipAppl();
        cSipSessionTimer* st = appl != nullptr ? appl->findSessionTimerByContext(ctx) : nullptr;
        if (st == nullptr)
            continue;
        SIP_TRACE(SIP_TRC_INFO, "Context %d IN_USE.  Handling Timer.", index);
        ++count;
        if (deleteTimers)
        {
            if (st->m_timerId != 0)
                st->sipRemoveSessionTimerData(st->m_timerId);
        }
        else if (st->m_pid != myPid)
        {
            // The id named a timer of the other process's own list: removing
            // it from this process's list could stop another call's timer.
            st->m_pid = myPid;
            st->m_timerId = 0;
            st->sipRestartSessionTimer();
        }
        else if (st->m_timerId == 0)
            st->sipRestartSessionTimer();
    }
    SIP_TRACE(SIP_TRC_INFO, "Session Timers %s = %d.", deleteTimers ? "Deleted" : "Restarted", count);
    return count;
}

namespace
{
// The partner's callers' legs copied here answered but not acknowledged
// (their copy goes with the 200): the partner's repeats of the 200 ended
// with it, and the 200 may never have left it. Each call's thread sends the
// dialog's kept 200 again and repeats it until the ACK, and the dialog's
// wait for the ACK ends the call without one, as for a call a process
// inherited answered. The number handed over.
int resendAnswersTakenOver()
{
    int count = 0;
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
        if (ctx == nullptr || ctx->getUaType() != UA_SERVER || (ctx->getCallState() & ~0xFF) != eSuccess)
            continue;
        if (queueKeptInviteOkResend(ctx))
            ++count;
    }
    return count;
}
} // namespace

void cSipControl::sipHandleBackupStatus(const char* text, int32_t length)
{
    constexpr int32_t kName = 65;
    if (text == nullptr || length < 3 * kName)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received VYT_MSG_COM_BACKUPSTATUS message with NULL pointer");
        return;
    }
    const std::string alias(text, strnlen(text, kName));
    const std::string primary(text + kName, strnlen(text + kName, kName));
    const std::string secondary(text + 2 * kName, strnlen(text + 2 * kName, kName));
    const std::string& own = sipCmnControl.getLogicalName();
    SIP_TRACE(SIP_TRC_INFO,
              "VYT_MSG_COM_BACKUPSTATUS received for alias '%s' with PRIMARY='%s', SECONDARY='%s', "
              "getMyLogicalName()='%s'",
              alias.c_str(), primary.c_str(), secondary.c_str(), own.c_str());
    if (own == primary || own == secondary)
    {
        // What the transports said of the addresses is learnt again in the
        // new role (the listening points are registered again below, or
        // when a transport starts).
        sipTransportChoice::setServing(own == primary);
        sipTransportChoice::forgetAll();
    }
    if (own == primary)
    {
        sipHandleSessionTimers(false);
        // The instance that took its group over from the partner node serves
        // the partner's address at this node's transport too: once that
        // node is lost, its address has moved here and nothing else listens
        // on it.
        const int32_t key = sipCmnControl.getInstanceKey();
        if (key == 12 || key == 22)
        {
            m_partnerCallsTakenOver = true;
            const bool sent = sipCmnControl.sipRegisterPartnerAddressHere() == 0;
            SIP_TRACE(SIP_TRC_INFO, "The partner's address registered at this node's transport: %s",
                      sent ? "sent" : "not sent");
            // The partner's calls in set-up were never copied here: their
            // sessions on the copied endpoint records would count calls
            // nobody holds until the audit's stable-state limit.
            const int gone = cSipShmData::releaseUnheldEndPointSessions();
            SIP_TRACE(SIP_TRC_INFO, "Endpoint records left without a held call at the takeover: %d removed", gone);
            SIP_TRACE(SIP_TRC_INFO, "Answered calls of the partner not acknowledged yet: %d answers sent again",
                      resendAnswersTakenOver());
        }
    }
    else if (own == secondary)
    {
        sipHandleSessionTimers(true);
        sipCmnControl.partnerAddressNoLongerServed();
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "The BACKUPSTATUS message does not affect current process '%s'", own.c_str());
}

void cSipControl::sipHandleTransportErrorMsg(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(TTUD_ERROR_HEAD_SIZE))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received SIPQ_TRANSPORT_ERROR_MSG with NULL pointer");
        return;
    }
    if (rec->m_buffer3 == nullptr || rec->m_buffer3[0] == '\0' || pSipTimerTxData == nullptr)
        return;
    int rc = 0;
    cSipTransactionBase* tx = pSipTimerTxData->findTransactionByKey(rec->m_buffer3, &rc);
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_TRANSPORT_ERROR_MSG transaction doesn't exist. key[%s]", rec->m_buffer3);
        return;
    }
    ttudError_t report{};
    std::memcpy(&report, rec->pMsg, TTUD_ERROR_HEAD_SIZE);
    SIP_TRACE(SIP_TRC_ERROR, "SIPQ_TRANSPORT_ERROR_MSG pTtudError[%p], errReason=%d, messageId=%d(%s)",
              static_cast<void*>(rec->pMsg), report.reason, report.msgId,
              sipMsgId2sipMsgCode(static_cast<eSIP_MSG_TYPE>(report.msgId)));
    generateAndProcessEvent(tx, cSipEvent::eTransportError, rec->pMsg);
}

void cSipControl::sipHandleConnectionResult(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(ttudConReqRes_t)))
        return;
    ttudConReqRes_t result{};
    std::memcpy(&result, rec->pMsg, sizeof result);
    if (rec->m_buffer3 != nullptr)
    {
        // A transaction's connection: its own handle, and its dialog's.
        int rc = 0;
        cSipTransactionBase* tx =
            pSipTimerTxData != nullptr ? pSipTimerTxData->findTransactionByKey(rec->m_buffer3, &rc) : nullptr;
        if (tx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to get transaction (idx=%d)", result.seqNum);
            return;
        }
        if (tx->m_transportType == WIB_TT_UDP || tx->m_connHdl.m_connId == result.conHdl)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: either udp or same connHdl; should not happen though");
            return;
        }
        tx->m_connHdl.m_connId = result.conHdl;
        if (tx->m_parent.GetType() == SIP_OBJ_DIALOG)
            if (auto* dialog = dynamic_cast<cSipDialogBase*>(tx->m_parent.Get()))
            {
                dialog->setConnHdl(tx->m_connHdl);
                SIP_TRACE(SIP_TRC_INFO, "dialog ConnHdl=0x%x-%d, new ConnHdl=%d",
                          static_cast<unsigned>(dialog->getConnHdl().m_connId), dialog->getConnHdl().m_connPath,
                          result.conHdl);
            }
        return;
    }
    cSipContext* ctx = rec->pSipCtx;
    cSipDialogBase* dialog = ctx != nullptr ? ctx->getApplicationDialog() : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "No dialog found - connection handle not updated");
        return;
    }
    if (dialog->m_transportType == WIB_TT_UDP || dialog->getConnHdl().m_connId == result.conHdl)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: either udp or same connHdl; should not happen though");
        return;
    }
    cConnHdl hdl = dialog->getConnHdl();
    hdl.m_connId = result.conHdl;
    dialog->setConnHdl(hdl);
    dialog->updateAllTransactionConnHdls(hdl);
    SIP_TRACE(SIP_TRC_INFO, "TCP connHdl in dialog and all transactions has been reset to 0x%x-%d",
              static_cast<unsigned>(hdl.m_connId), hdl.m_connPath);
}

void cSipControl::uagatedumpMsgReleaseContextIndex(sip_msg_struct_t* rec)
{
    SIP_TRACE(SIP_TRC_INFO, "sipHandleVytMsg() received SRS_UAGATEDUMP_MSGTYPE_CONTEXTINDEX message: list=%d, ctx=%d",
              rec->m_index1, rec->m_index2);
    const bool first = rec->m_index1 == 0;
    SIP_TRACE(SIP_TRC_INFO, first ? "List 0" : "List 1");
    const int32_t index = rec->m_index2;
    if (index < 0 || index >= cSipShmData::contextsPerRange())
    {
        SIP_TRACE(SIP_TRC_INFO, "Context out of range");
        return;
    }
    if (!cSipShmData::isContextInUse(index, first))
    {
        SIP_TRACE(SIP_TRC_INFO, "Context not in Use");
        return;
    }
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndexAndRange(index, first, rc);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Context not in Use");
        return;
    }
    if (ctx->getCallState() != eTerminated)
        ctx->setCallState(eTerminated, true);
    else
        SIP_TRACE(SIP_TRC_INFO, "Call is already in terminated state");
    ctx->sipPerformCleanup(true, true, true);
}

void traceStateEvent(cSipContext* ctx, int32_t event, int32_t index)
{
    if (ctx == nullptr || !(sipTraceOn(SIP_TRC_DETAIL) || ctx->isCallTraced()))
        return;
    const int32_t state = ctx->getCallState();
    const char* name = getString(static_cast<eSipMsgId>(event));
    if (index == -1)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(),
                       "EXEC FSM: state=%d(%s%s), event=%d(%s), context index=%d", state, sipStateName(state),
                       sipSubStateName(state), event, name, ctx->getIndex());
    else
        SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(),
                       "EXEC FSM: state=%d(%s%s), event=%d(%s), ctxIndex=%d", state, sipStateName(state),
                       sipSubStateName(state), event, name, index);
}

void traceStateFailedEvent(int32_t event, int32_t index, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "EXEC FSM: event=%d(%s), called from: %s, (MainThrd) Failed to get ctxIndex=%d", event,
              getString(static_cast<eSipMsgId>(event)), caller != nullptr ? caller : "", index);
}

// The start-up subscriptions request (SRS_SIP_INIT_SUB), passed on by the
// main thread with its platform message type as queue message id.
constexpr uint32_t kSipInitSubscriptions = 0x1000BBC;

namespace
{
// The Call-ID of the call an engine message is handled for, kept while the
// handling may end the call: one text per thread and nesting depth, reused
// by the messages in turn (its room stays), instead of a copy per message.
class cHandledCallId
{
public:
    explicit cHandledCallId(const char* callId) : m_text(slot())
    {
        m_text.assign(callId != nullptr ? callId : "");
        ++t_depth;
    }
    ~cHandledCallId() { --t_depth; }
    cHandledCallId(const cHandledCallId&) = delete;
    cHandledCallId& operator=(const cHandledCallId&) = delete;
    const std::string& text() const { return m_text; }

private:
    static std::string& slot()
    {
        // A deque keeps the texts of the outer levels where they are.
        if (t_texts.size() <= t_depth)
            t_texts.emplace_back();
        return t_texts[t_depth];
    }
    static thread_local std::deque<std::string> t_texts;
    static thread_local std::size_t t_depth;
    std::string& m_text;
};
thread_local std::deque<std::string> cHandledCallId::t_texts;
thread_local std::size_t cHandledCallId::t_depth = 0;
} // namespace

int cSipControl::dispatchQueueMessage(int queue, uint32_t id, sip_msg_struct_t* rec, cSipContext** ctxOut,
                                      bool counted)
{
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    switch (id)
    {
    case SIPQ_INGRESS_MSG:
    {
        cSipContext* ctx = nullptr;
        bool kept = false;
        sipHandleNetworkMessage(rec, ctx, counted, kept);
        if (ctxOut != nullptr)
            *ctxOut = ctx;
        return kept ? 1 : 0;
    }
    case SIPQ_UCE_MSG:
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId,
                       "============================> SIPQ_UCE_MSG <============================");
        // A SETUP comes with the context the main thread made for it; any
        // other message is checked against the call it names.
        const bool setup = rec->pMsg != nullptr && rec->m_msgLength >= static_cast<int32_t>(sizeof(cUceBaseMsg)) &&
                           reinterpret_cast<const cUceBaseMsg*>(rec->pMsg)->m_messageId == UCE_MSGTYPE_SETUP;
        cSipContext* ctx = nullptr;
        bool given = false;
        if (setup && rec->pSipCtx != nullptr)
        {
            ctx = rec->pSipCtx;
            given = true;
        }
        else
        {
            VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
            // Without its call the message is dropped (the look-up traced why).
            if (contextUceGet(view, ctx) == nullptr)
                return 0;
        }
        const cHandledCallId callId(ctx->getCallId());
        const cSipShmData::sContextMark mark = cSipShmData::markContext(ctx);
        const int disposition = sipHandleUceMsg(rec, ctx, given);
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, rec->m_traceCallId,
                       "XXXXXX msg_block_disposition after call to sipHandleSipMsg = %d", disposition);
        if (ctxOut != nullptr)
        {
            // The call may have ended meanwhile.
            *ctxOut = cSipShmData::stillHeld(mark, callId.text().c_str()) ? ctx : nullptr;
        }
        return disposition;
    }
    case SIPQ_VYT_TIMER_MSG:
    {
        if (rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(VytTmNotifyMsg)))
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Received timeout message with NULL pointer");
            return 0;
        }
        const auto* note = reinterpret_cast<const VytTmNotifyMsg*>(rec->pMsg);
        cSipContext* ctx = nullptr;
        if (contextVytTOGet(note, ctx) != nullptr)
            sipHandleTimeoutMsg(note, ctx);
        return 0;
    }
    case SIP_SESSION_TIMEOUT_MSG:
        if (g_ShutdownReceivedForCallContinuity.load())
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId,
                           "sipProcessThread: Ignore SessionTimeout due to ShutDown Request");
        else
            cSipSessionTimer::sipHandleSessionTimeoutMsg(rec);
        return 0;
    case SIPQ_AUDIT_RELEASE:
        sipAuditReleaseFromQueue(rec);
        return 0;
    case SIPQ_SMD_COMMAND:
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: [%d] sipProcessThread SIPQ_SMD_COMMAND, TransId[0x%08x].", queue,
                  rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        cSipCmnSharedMemDebugCommand cmd;
        if (rec->pMsg == nullptr || rec->m_msgLength != static_cast<int32_t>(sizeof cmd))
        {
            SIP_TRACE(SIP_TRC_ERROR, "SIPQ_SMD_COMMAND of a wrong size dropped");
            return 0;
        }
        std::memcpy(&cmd, rec->pMsg, sizeof cmd);
        cSipShmDebug::processDebugCommand(&cmd);
        return 0;
    }
    case SIPQ_CFG_CHANGE:
        sipReloadReasonTbl(rec);
        return 0;
    case SIPQ_SESSION_TIMERS_ROLE:
        sipHandleSessionTimersOfThread(rec->m_index1 != 0, queue);
        return 0;
    case SIPQ_TALK_NOTIFY:
        sipHandleTalkNotifyRequest(rec);
        return 0;
    case SIPQ_RESEND_KEPT_OK:
        sipResendKeptInviteOkOnThread(rec);
        return 0;
    case SIPQ_PARTNER_COPY_CHECK:
        sipAskPartnerForCopyOnThread(rec);
        return 0;
    case SIPQ_PARTNER_COPY_HELD:
        sipPartnerHoldsCopyOnThread(rec);
        return 0;
    case SIPQ_RM_PREEMPTION_ACK:
        sipRmTakePreemptionAck(rec);
        return 0;
    case SIPQ_REGISTER_REPLY:
        sipTakeRegisterReply(rec);
        return 0;
    case SIPQ_TRANSPORT_ERROR_MSG:
        sipHandleTransportErrorMsg(rec);
        return 0;
    case SIPQ_TTUD_CON_REQ_RES:
        sipHandleConnectionResult(rec);
        return 0;
    case SIPQ_CTX_REQACK:
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "sipProcessThread TransId[0x%08x], message: %d",
                       rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u, id);
        VytComMsg_t view{static_cast<int32_t>(id), VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
        sipTakeContextRequestAnswer(rec->pSipCtx, view);
        return 0;
    }
    case SIPQ_CTX_INFO_REQ_CPUD_EARLY_ACK:
    case SIPQ_CTX_INFO_REQ_CPUD_EARLY_NACK:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "sipProcessThread TransId[0x%08x], message: %d",
                       rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u, id);
        // The wait's supervision (timer 150) ends on the call's own thread, which owns
        // its timers.
        if (rec->pSipCtx != nullptr &&
            rec->pSipCtx->sipVytTmCancelTimer(static_cast<eSipMsgId>(150)) != 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId,
                           "ERROR: Failed to cancel SIP_TIMER_CTX_INFO_REQ timer.");
        runServiceAnswer(id, rec);
        return 0;
    case DLP_ENUM_LOOKUP_RESPONSE:
        // The answer timer belongs to the call's thread: it is cancelled
        // here, and an answer that comes after it ran out is dropped (the
        // time-out has dealt with the call).
        if (rec->pSipCtx == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0 ||
            rec->pSipCtx->timerSlotOf(kSipTimerDlpResponse) < 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId,
                           "DLP timer expired, there are no resources to process response");
            return 0;
        }
        if (rec->pSipCtx->sipVytTmCancelTimer(kSipTimerDlpResponse) != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "ERROR: Could not cancel DLP RESPONSE timer");
        sipHandleDLPMsg(rec->pSipCtx, reinterpret_cast<const cDLPLookupENUMResponseMsg*>(rec->pMsg), rec->m_msgLength);
        return 0;
    case SIPQ_RM_RESERVE_RESPONSE:
    case SIPQ_RM_UPDATE_RESPONSE:
    case SIPQ_RM_RELEASE_RESPONSE:
        SIP_CALL_TRACE(id == SIPQ_RM_UPDATE_RESPONSE ? SIP_TRC_DETAIL : SIP_TRC_INFO, traced, rec->m_traceCallId,
                       "sipProcessThread TransId[0x%08x]", rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        runServiceAnswer(id, rec);
        return 0;
    case SIPQ_MWI_MSG:
        // A request for a user behind a QSIG gateway opens a QSIG connection.
        if (sipQsigMwiIsToGateway(rec))
        {
            sipQsigProcessMwi(rec);
            return 0;
        }
        SIP_TRACE(SIP_TRC_INFO, "sipProcessThread TransId[0x%08x]",
                  rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        sipHandleMWIMsg(rec);
        return 0;
    case SIPQ_UCE_INFO_MSG:
        sipHandleUceInformationMsg(rec, queue);
        return 0;
    case SIPQ_CPU_MSG:
        sipHandleCpuDelDialogReq(rec);
        return 0;
    case SIPQ_CFWD_INDICATION_CHG:
        SIP_TRACE(SIP_TRC_INFO, "INFO: [%d] sipProcessThread  SIPQ_CFWD_INDICATION_CHG TransId[0x%08x]", queue,
                  rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        processCfwdIndicationChg(rec);
        return 0;
    case SIPQ_RELSTALECALLS_MSG:
        SIP_TRACE(SIP_TRC_INFO, "INFO: [%d] sipProcessThread  SIPQ_RELSTALECALLS_MSG TransId[0x%08x]", queue,
                  rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        releaseKeysetStaleCalls(rec);
        return 0;
    case SIPQ_CPU_REQ_MSG:
        if (sipInfoReqIsToGatewayNWCpu(rec))
        {
            SIP_TRACE(SIP_TRC_INFO, "CPU-NW: This message should go to SIPQ for further handling");
            sipQsigProcessNwCpu(rec, true);
        }
        else if (sipInfoReqIsDirectedCallPickup(rec))
            sipCpudHandleUceInfoRequest(rec);
        return 0;
    case SRS_SSNP_SUBSCR_REQUEST:
    case SRS_SSNP_SUBSCR_RESPONSE:
    case SRS_SSNP_NOTIFY_REQUEST:
    case SRS_SSNP_NOTIFY_RESPONSE:
    case SRS_SSNP_GET_DIALOG_REQUEST:
    case SRS_SSNP_GET_DIALOG_RESPONSE:
        sipCpudHandleSsnpMessage(id, rec);
        return 0;
    case SIPQ_CPUD_GUARD_EXPIRY:
        if (rec->pMsg != nullptr && rec->m_msgLength == static_cast<int32_t>(sizeof(cCpudSubscribeRequest)))
        {
            auto* copy = new cCpudSubscribeRequest;
            std::memcpy(copy, rec->pMsg, sizeof *copy);
            cSipCpuDirected::processGuardExpiry(copy);
        }
        return 0;
    case SIPQ_CPU_RESP_MSG:
        if (sipInfoResIsToGatewayNWCpu(rec))
        {
            SIP_TRACE(SIP_TRC_INFO, "CPU-NW: This message should go to SIPQ for further handling");
            sipQsigProcessNwCpu(rec, false);
        }
        return 0;
    case SRS_FSN_RESPONSE:
        if (rec->pMsg == nullptr || rec->m_msgLength <= 4)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Received NULL data from the FSN process\n");
            return 0;
        }
        else
        {
            SIP_TRACE(SIP_TRC_INFO, "Received a SRS_FSN_RESPONSE for Feature Activitaion with dn = %.16s",
                      rec->pMsg + 4);
            VytComMsg_t view{SRS_FSN_RESPONSE, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
            cSipFeatureNotificationApp app;
            app.processVYTMessage(&view);
        }
        return 0;
    case SRS_FSN_SVC_RESPONSE:
        sipHandleFsnServiceResponse(rec);
        return 0;
    case SIPQ_DVP_NOTIFY_MSG:
    case SIPQ_DVP_NOTIFY_ACK_MSG:
    case SIPQ_DVP_NOTIFY_NACK_MSG:
    case SIPQ_DVP_SUBSCRIBE_MSG:
    case SIPQ_DVP_SUBSCRIBE_ACK_MSG:
    case SIPQ_DVP_SUBSCRIBE_NACK_MSG:
        sipLConfPortalMessage(id, rec);
        return 0;
    case 0x1001634:
        SIP_TRACE(SIP_TRC_ERROR, "Received request for unsupported feature STB (set-top box)");
        return 0;
    case SIPQ_UPDATE_CONNECTION_ID:
        sipHandleUpdateConnectionId(rec);
        return 0;
    case SIPQ_DUMPCLEAR_CONTEXTINDEX:
        uagatedumpMsgReleaseContextIndex(rec);
        return 0;
    case SIPQ_VYT_FAST_TIMER_MSG:
    {
        int32_t word = 0;
        if (rec->m_msgLength >= 4 && rec->pMsg != nullptr)
            std::memcpy(&word, rec->pMsg, sizeof word);
        const int32_t type = static_cast<int32_t>(static_cast<uint32_t>(word) >> 16);
        // Every fast timer is traced by its type, the subscribe-notify
        // timers too.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "received VYT Fast timer = %d:%s", type,
                       getString(static_cast<eSipMsgId>(type)));
        if (sipHandleSubscribeNotifyTimer(rec->pMsg, rec->m_msgLength < 20 ? rec->m_msgLength : 20))
            return 0;
        if (type == SIP_TIMER_AUDIT_EPAPP)
        {
            sipHandleTransactionAuditTimer(rec->pMsg, rec->m_msgLength);
            return 0;
        }
        if (type == SIP_TIMER_FINAL_HANDLING)
        {
            sipLConfFinalTimerExpired(rec);
            return 0;
        }
        // The line timers name their line by its key; the line application
        // tells them apart by the type word.
        if (type == SIP_TIMER_KEYSET_LINE_RESERVATION || type == SIP_TIMER_FAILED_NOTIFY_RESPONSE)
        {
            sipHandleLineReservationTimer(rec->pMsg, rec->m_msgLength);
            return 0;
        }
        if (type == 166)
        {
            sipHandleMgrFastTimer(rec);
            return 0;
        }
        // The mobile-client answer timer of a call: a time-out event to the
        // call's application.
        if (type == SIP_TIMER_MOBILE_INVITE)
        {
            if (rec->m_msgLength < static_cast<int32_t>(sizeof(VytTmNotifyMsg)))
                return 0;
            auto* note = reinterpret_cast<VytTmNotifyMsg*>(rec->pMsg);
            cSipContext* ctx = nullptr;
            cSipBaseCallpAppl* appl = contextVytTOGet(note, ctx) != nullptr ? ctx->getSipAppl() : nullptr;
            if (appl != nullptr)
                generateAndProcessEvent(appl, cSipEvent::eTimerExpired, note);
            return 0;
        }
        // The type as the first line gave it: the word's upper half, never
        // sign-extended.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "received Unknown VYT Fast timer = %d", type);
        return 0;
    }
    case SIPQ_ACAR_REQ_MSG:
        sipHandleAcarReqMsg(rec);
        return 0;
    case SIPQ_PDM_MSG:
        handleTransientQueryStatusRequest(rec);
        return 0;
    case SRS_TOGGLE_MSG:
        sipHandleToggleMsg(rec);
        return 0;
    case SIPQ_SUBSCRIBENOTIFY_GOING_DOWN:
    case SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE:
    case SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE:
    case kSipInitSubscriptions:
    case 0x1001A7F:
    case 0x1001A80:
    case 0x1001A81:
    case 0x1001A83:
    case 0x1001A84:
    case 0x1001A88:
    case 0x1001A89:
    case 0x1001A8A:
    case 0x1001A8B:
    case 0x1001A8C:
    case 0x1001A8D:
    case 0x1001A8F:
        // The emergency state packages' service messages.
        sipHandleSubscribeNotifyQueueMessage(id, rec);
        return 0;
    case 0x10014C7:
    case 0x1001AFF:
    case 0x1000836:
    case 0x1001AC2:
    case 0x1001AC3:
    case 0x1001AC4:
    case 0x1001AC7:
    case 0x1001AC8:
        sipHandleMgrServiceMessage(id, rec, queue);
        return 0;
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced && sipQueueMessageOfCall(id), rec->m_traceCallId,
                       "ProcessThread_%d: unknown queue message id %u", queue, id);
        return 0;
    }
}

void sipHandleFsnServiceResponse(sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength < 156)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipProcessThread: Received NULL data from the FSN process\n");
        return;
    }
    const std::string dn(rec->pMsg + 4, strnlen(rec->pMsg + 4, 16));
    int32_t svcId = 0;
    std::memcpy(&svcId, rec->pMsg + 152, sizeof svcId);
    int rc = 0;
    if (svcId == SIP_FSN_CFV_SID)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "sipProcessThread: Received Call Forwarding response for DN: pSdalResponseMsg->m_subsDn = %s",
                  dn.c_str());
        if (cSipLineApp* line = cSipShmData::findLineAppByKey(dn.c_str(), rc))
            line->processCFVFSNResponse(rec->pMsg, rec->m_msgLength);
        else
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: sipProcessThread: No sipLineApp for the DN=%s.", dn.c_str());
    }
    else if (svcId == 156)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "sipProcessThread: Received HotDesking subscription request for DN: pSdalResponseMsg->m_subsDn = %s",
                  dn.c_str());
        sipHotDeskingFsnAnswer(dn.c_str(), rec);
    }
    else
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: sipProcessThread: SRS_FSN_SVC_RESPONSE: Received Unknown service Id ");
}

void addTopVia2AliasList(cSip* sip, aliasList& list, int n)
{
    if (sip == nullptr || n < 0 || n >= aliasList::MAX_ALIASES)
        return;
    sip->parseVia();
    if (sipparts::viaCount(*sip) < 1)
        return;
    std::string first;
    std::string second;
    const int set = sipSetAliasBasedOnVia(sip, 0, first, second);
    if (set >= 1)
        list.setAlias(n, first.c_str());
    if (set >= 2 && n + 1 < aliasList::MAX_ALIASES)
        list.setAlias(n + 1, second.c_str());
    SIP_TRACE(SIP_TRC_INFO, "NOT RECOMMENDED SEARCH criteria: adding TOP-VIA host to alias list <%s> , <%s>, [%d]",
              first.c_str(), second.c_str(), n);
}

// Queue messages on the process threads: the received SIP messages, the
// call-engine messages, timers and service messages that the main thread
// and the parse thread queue to the thread that owns the call.
#include "sipControl.h"

#include "aliasList.h"
#include "headerFields.h"
#include "sipCmnThreads.h"
#include "sipCmnVytComSepList.h"
#include "sipShm.h"
#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipQMessageDelete.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"
#include "OpLog.h"
#include "OpOvl.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipEvent.h"
#include "sipResolver.h"
#include "sipStateTable.h"
#include "sipHash.h"
#include "cMsgIPAddress.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipDialogBase.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"
#include "sipViaParts.h"

#include <cstdio>
#include <cstring>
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

// The transaction of a received message in the process's table, or null.
cSipTransactionBase* findTransaction(cSip* sip)
{
    if (pSipTimerTxData == nullptr)
        return nullptr;
    std::string key;
    getTxId(sip, key);
    int rc = 0;
    return pSipTimerTxData->findTransactionByKey(key.c_str(), &rc);
}
} // namespace

cSipContext* contextSipGet(cSip* sip, eSipMsgId msgId, cSipContext*& out, bool& newCall, bool existingOnly,
                           bool traced, uint32_t traceId)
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
    cSipContext* ctx = cSipShmData::findContextByCallId(callId, rc, false);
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
    ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, traced ? static_cast<int32_t>(traceId) : 0);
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

int sipUpdateCallCtx(sip_msg_struct_t* rec)
{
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
    contextSipGet(sip, id, ctx, newCall, false, traced, traceId);
    if (ctx == nullptr)
    {
        if (id == SIP_MSG_INVITE && newCall)
        {
            char text[96];
            std::snprintf(text, sizeof text, "Failed to  Allocate a New %s Resource.", "Context");
            sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, text);
        }
        else if (id == SIP_MSG_INVITE || id == SIP_MSG_BYE || id == SIP_MSG_CANCEL)
            sipSendBadRequestResp("SIP/2.0 481 Call/Transaction Does Not Exist", rec, sip, nullptr);
        return 1;
    }
    if (id == SIP_MSG_INVITE && !newCall && sip->getToTag().empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Duplicate initial INVITE without To tag received: the context is not updated");
        rec->pSipCtx = ctx;
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO: Saving sipCtx (0x%p) pointer in pSipMsgStruct",
                   static_cast<void*>(ctx));
    rec->pSipCtx = ctx;
    ctx->setCallTrace(traced, traceId);
    ctx->setThreadId(ownThreadIndex());
    const bool sdpState = (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
    ctx->m_bits.m_sdpState = sdpState ? 1 : 0;
    if (rec->pSdpObject != nullptr && id == SIP_MSG_INVITE && !sdpState)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Delayed Media Stream is set to true.");
        ctx->m_bits.m_delayedMediaStream = 1;
    }
    ctx->m_bits.m_wibSubscriber = rec->epType == 1 ? 1 : 0;

    std::string reason;
    const int rc = ctx->sipUpdateServersideCallContext(sip, rec->pSdpObject, &rec->m_remoteAddr, rec->m_transport,
                                                       rec->m_xlaEpInfo, reason);
    if (rc != 0)
    {
        const char* why = reason.empty() ? nullptr : reason.c_str();
        if (rc == 2)
            sipSendBadRequestResp("SIP/2.0 505 Version Not Supported", rec, sip, why);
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
    if (id == SIP_MSG_INVITE && gParseQueue.quvThrQueueMaxThreshold(sipCmnControl.getMaxMsgQueueSize(), threshold))
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:gParseQueue SendMsg Maximum Threshold=%d reached.",
                       threshold);
        OpOvl_increment_count(1);
        sipSendBadRequestResp("SIP/2.0 503 Service Unavailable", rec, sip, "UAGATE Parser Maximum Threshold reached.");
        return 1;
    }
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
constexpr int32_t kUceMwcInfo = 25;
constexpr int32_t kMwciUpdateCtxReq = 72;
constexpr int32_t kMwciSipNotifyEventReq = 111;
constexpr int32_t kSipEventSipNotify = 160;
constexpr int32_t kUceSetupEvent = 201;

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

cSipContext* contextCreate(cSipContext*& out, bool traced, uint32_t traceId)
{
    out = nullptr;
    char callId[128] = {};
    if (g_callid_generator.generateCallId(callId, sizeof callId) <= 0)
        return nullptr;
    int rc = 0;
    cSipContext* ctx = cSipShmData::getNewContext(callId, rc, traced, static_cast<int32_t>(traceId));
    if (ctx == nullptr || rc != cSipShmData::SUCCESS)
        return nullptr;
    out = ctx;
    return ctx;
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
    // The first answer of the engine names its context; a context update
    // may come from another engine context.
    const bool unchecked = type == kUceSetupAck || (type == kUceMwcInfo && readInt32(view, 124) == kMwciUpdateCtxReq);
    if (!unchecked && !sameEngineContext(h->m_sourceContext, ctx->m_destContext))
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "CTX-MISMATCH-INFO: Uce Ctx ID in SIP CONTEXT= %s, is different than UCE Ctx Id in UCE msg =%s",
                  ctxText(ctx->m_destContext).c_str(), ctxText(h->m_sourceContext).c_str());
        SIP_TRACE(SIP_TRC_INFO, "CTX-MISMATCH-INFO: Stop processing of uce msg=%s(%d), and clean up.",
                  getString(static_cast<eSipMsgId>(type)), type);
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
    const std::string source = ctxText(h->m_sourceContext);

    if (contextGiven && type == kUceSetup)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "New call request(SETUP) received from UCE, with UCE ContextName=%s", source.c_str());
        cSipEvent event;
        event.m_eventId = kUceSetupEvent;
        event.m_data = rec;
        delete rec->m_xlaEpInfo;
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        eSipObjectType objType = SIP_OBJ_NONE;
        cSipEventHandler* appl = cSipResolver::getEventHandler(event, objType, *rec->m_xlaEpInfo);
        ctx->setSipAppl(dynamic_cast<cSipBaseCallpAppl*>(appl));
        const int rc = SipStateEngine.exe(ctx->getCallState(), kUceSetup, ctx, &view);
        if (rc != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "state=%d(%s%s), event=UCE_MSGTYPE_SETUP, UCE ctx=%s", state,
                           sipStateName(state), sipSubStateName(state), source.c_str());
            reportStateEngineResult(rc, type, ctx, source);
        }
        return 0;
    }

    if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
        appl->clearDataAfterRestart();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "LVL1:UCEMessage=%s(%d) received with UCE srcCtx=%s, destCtx=%s\n  SIP ctx info: index=%d, "
                   "state=%d(%s%s), callId=%s",
                   getString(static_cast<eSipMsgId>(type)), type, source.c_str(), ctxText(h->m_destContext).c_str(),
                   ctx->getIndex(), state, sipStateName(state), sipSubStateName(state), ctx->getCallId());
    int32_t event = type;
    if (type == kUceMwcInfo)
    {
        const int32_t info = readInt32(view, 124);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Receiving MWCINfo event/type=[%d]", info);
        if (info == kMwciSipNotifyEventReq)
            event = kSipEventSipNotify;
    }
    if (type == kUceFacility && ctx->getApplKind() != SIP_APPL_QSIG)
    {
        // The INFO handler of the basic call sends a FACILITY on as INFO; a
        // process without it drops the FACILITY.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "FACILITY of a call without INFO handler dropped");
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO (FRN-1104) calling SipStateEngine, msgId=%s, call state=%d(%s%s).",
                   getString(static_cast<eSipMsgId>(type)), state, sipStateName(state), sipSubStateName(state));
    const int rc = SipStateEngine.exe(state, event, ctx, &view);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "RETURNING FROM STATE ENGINE FOR UCE MSG: retval=%d.", rc);
    if (rc == 0)
    {
        const int32_t now = ctx->getCallState();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Successfully moved to new state: state=%d(%s%s),event=%d(%s)",
                       now, sipStateName(now), sipSubStateName(now), event, getString(static_cast<eSipMsgId>(event)));
    }
    else if (!(rc == 2 && ctx->getApplKind() == SIP_APPL_QSIG && type == UCE_MSGTYPE_RELEASEACK))
        reportStateEngineResult(rc, type, ctx, source);
    return 0;
}

namespace
{
// The options application: answers an out-of-dialog OPTIONS.
void answerOptions(sip_msg_struct_t* rec)
{
    sipSendDirectResponse("SIP/2.0 200 OK\r\nAllow: INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, UPDATE, PRACK, "
                          "SUBSCRIBE, NOTIFY, REFER, PUBLISH, MESSAGE",
                          rec, nullptr, false);
}

// A received SIP message on its process thread: 0 when the thread frees the
// record, 1 when the dialog layer took it.
int sipHandleNetworkMessage(sip_msg_struct_t* rec)
{
    cSip* sip = rec->pSipObject;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    if (sip == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "LVL1:ERROR: pSipObj is null. Return SIP_FAILURE.");
        return 0;
    }
    const eSipMsgId id = sipGetMsgID(sip, false);
    if (id == SIP_MSG_OPTIONS && !sip->isResponse() && rec->pSipCtx == nullptr)
    {
        if (!sip->getToTag().empty())
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId,
                           "An Options with a To Tag received, but no dialog found - send 481 response");
            sipSendDirectResponse("SIP/2.0 481 Call/Transaction Does Not Exist", rec, nullptr, false);
            return 0;
        }
        answerOptions(rec);
        return 0;
    }
    // A new INVITE (no dialog, no transaction) is bound to its call context
    // first: a refused one is answered and its call cleaned up.
    const bool newSession = id == SIP_MSG_INVITE && !sip->isResponse() && sip->getToTag().empty() &&
                            findTransaction(sip) == nullptr;
    if (newSession)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, rec->m_traceCallId,
                       "New session request.handover to transaction handler.");
        if (sipUpdateCallCtx(rec) != 0)
        {
            if (rec->pSipCtx != nullptr)
                rec->pSipCtx->sipPerformCleanup(true, true, true);
            return 0;
        }
    }
    // The dialog layer has processed the message when it returns and keeps
    // nothing of the record: the thread frees it in every case.
    if (sipProcessNetworkMessage(rec, sip) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, rec->m_traceCallId, "%s not taken by the dialog layer", getString(id));
        if (newSession)
            cleanUpCtxAndDialog(rec);
    }
    return 0;
}
} // namespace

int cSipControl::dispatchQueueMessage(int queue, uint32_t id, sip_msg_struct_t* rec)
{
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    switch (id)
    {
    case SIPQ_INGRESS_MSG:
        return sipHandleNetworkMessage(rec);
    case SIPQ_UCE_MSG:
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId,
                       "============================> SIPQ_UCE_MSG <============================");
        // A SETUP comes with the context the main thread made for it; any
        // other message is checked against the call it names.
        const bool setup = rec->pMsg != nullptr && rec->m_msgLength >= static_cast<int32_t>(sizeof(cUceBaseMsg)) &&
                           reinterpret_cast<const cUceBaseMsg*>(rec->pMsg)->m_messageId == UCE_MSGTYPE_SETUP;
        if (setup && rec->pSipCtx != nullptr)
            return sipHandleUceMsg(rec, rec->pSipCtx, true);
        VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
        cSipContext* ctx = nullptr;
        // Without its call the message is dropped (the look-up traced why).
        return contextUceGet(view, ctx) != nullptr ? sipHandleUceMsg(rec, ctx, false) : 0;
    }
    case SIPQ_VYT_FAST_TIMER_MSG:
    {
        int32_t word = 0;
        if (rec->m_msgLength >= 4 && rec->pMsg != nullptr)
            std::memcpy(&word, rec->pMsg, sizeof word);
        SIP_TRACE(SIP_TRC_ERROR, "received Unknown VYT Fast timer = %d", word >> 16);
        return 0;
    }
    case SIPQ_SUBSCRIBENOTIFY_GOING_DOWN:
        // The element-state subscribe-notify application tells its
        // subscribers; none is pooled in this process yet.
        SIP_TRACE(SIP_TRC_INFO, "SIPQ_SUBSCRIBENOTIFY_GOING_DOWN: no element-state subscribers");
        return 0;
    default:
        SIP_TRACE(SIP_TRC_ERROR, "ProcessThread_%d: unknown queue message id %u", queue, id);
        return 0;
    }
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

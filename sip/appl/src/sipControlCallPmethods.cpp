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
#include "VytTm.h"
#include "XlaEpInfo.h"
#include "sipBaseCallpAppl.h"
#include "sipEvent.h"
#include "sipResolver.h"
#include "sipSessionTimer.h"
#include "sipStateTable.h"
#include "cMsgIPAddress.h"
#include "sipCmnControl.h"
#include "sipCmnTxUtils.h"
#include "sipDialogBase.h"
#include "sipTimerTxData.h"
#include "sipTransactionBase.h"
#include "sipViaParts.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Process threads are numbered from 0 by subtracting the id of the first one: with a first id of
// 3, the thread with id 5 gets index 2. The result makes sense only when called on a process
// thread.
int ownThreadIndex()
{
    return static_cast<int>(sip_pthread_self()) - gFirstProcessThreadId;
}

// The tests run in this order so that the call id is asked for only when both the message and its
// parser data exist.
bool hasCallId(cSip* sip)
{
    return sip != nullptr && sip->getParserInfo() != nullptr && !sip->getCallId().empty();
}

} // namespace

// Finds the context of the message's call id or makes one for a new call. The context comes back
// both as the return value and in out. newCall stays true when a new context was due but could not
// be had, which lets sipUpdateCallCtx tell a lack of resources from an unknown call.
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
    // Only NO_ENTRY means that the call is unknown. After any other result the call may well
    // exist, so creating a context now could give one call id two of them.
    if (rc != cSipShmData::NO_ENTRY)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "Bad return from findContextByCallId - rc=%s",
                       cSipShmData::rcStr(rc));
        return nullptr;
    }
    const bool initial = msgId == SIP_MSG_INVITE || msgId == SIP_MSG_REGISTER || msgId == SIP_MSG_NOTIFY;
    // A context may be created only for a request that opens a call: no response, one of the three
    // initial methods, no To tag, and a caller that did not ask for existing calls only. A To tag
    // shows that the sender believes a dialog already exists.
    if (sip->isResponse() || !initial || existingOnly || !sip->getToTag().empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Context not Found and it is not a new call: msgId=%d",
                       static_cast<int>(msgId));
        return nullptr;
    }
    // Set before the allocation, since the caller needs it precisely when the allocation fails.
    newCall = true;
    ctx = cSipShmData::getNewContext(callId.c_str(), rc, false, traced ? static_cast<int32_t>(traceId) : 0);
    if (ctx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "LVL1:ERROR: failed to get new sipCtx for id=%s",
                       callId.c_str());
        cSipShmData::requestAuditDueToResourceExhaustion();
        return nullptr;
    }
    // The new context takes over the trace decision of the message and is bound to the running
    // thread, so this has to happen before it is handed out.
    ctx->setCallTrace(traced, traceId);
    ctx->setThreadId(ownThreadIndex());
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                   "contextSipGet: (new) sipCtx = %p, thread id=%d sip_pthread_self=%d first=%d callid %s",
                   static_cast<void*>(ctx), static_cast<int>(ctx->getThreadId()), static_cast<int>(sip_pthread_self()),
                   gFirstProcessThreadId, callId.c_str());
    out = ctx;
    return ctx;
}

// Look-up only: no context is created, and a miss is traced as an error.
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
    // Here the result code accompanies a context that was found: OUT_OF_RANGE marks one from the
    // other process's table. It is still returned, so a caller must not assume that a thread of
    // this process owns it.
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

// Binds the record to its call context and checks whether the call may go on. It returns 0 to
// continue and 1 when the message is refused. A refusal can leave rec->pSipCtx set, and
// sipHandleNetworkMessage then cleans that context up.
int sipUpdateCallCtx(sip_msg_struct_t* rec)
{
    cSip* sip = rec->pSipObject;
    const eSipMsgId id = sipGetMsgID(sip, false);
    cSipContext* known = rec->pSipCtx;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0 ||
                        (known != nullptr && known->isCallTraced());
    // The trace id of a context already attached to the record wins if it is not 0; otherwise the
    // id that came with the record is used.
    const uint32_t traceId = known != nullptr && known->getTraceId() != 0 ? known->getTraceId() : rec->m_traceCallId;
    // These four methods are let through without a call context, so rec->pSipCtx is not changed
    // for them.
    if (id == SIP_MSG_OPTIONS || id == SIP_MSG_SUBSCRIBE || id == SIP_MSG_NOTIFY || id == SIP_MSG_PUBLISH)
        return 0;
    cSipContext* ctx = nullptr;
    bool newCall = false;
    contextSipGet(sip, id, ctx, newCall, false, traced, traceId);
    if (ctx == nullptr)
    {
        // No context and newCall set means that allocation failed, hence 503. An INVITE, BYE or
        // CANCEL that names an unknown call gets 481, and other methods are refused without an
        // answer from here.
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
    // A repeated initial INVITE is only attached to its context. Leaving before the steps below
    // keeps the call's trace setting, owning thread and SDP bits as the first copy set them.
    if (id == SIP_MSG_INVITE && !newCall && sip->getToTag().empty())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "Duplicate initial INVITE without To tag received: the context is not updated");
        rec->pSipCtx = ctx;
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "INFO: Saving sipCtx (0x%p) pointer in pSipMsgStruct",
                   static_cast<void*>(ctx));
    // The pointer is stored before the checks that can still refuse the call, so that the caller
    // can find the context and clean it up.
    rec->pSipCtx = ctx;
    ctx->setCallTrace(traced, traceId);
    ctx->setThreadId(ownThreadIndex());
    const bool sdpState = (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
    ctx->m_bits.m_sdpState = sdpState ? 1 : 0;
    // This step sets the delayed-media bit but does not clear it, so a bit set earlier on the same
    // context survives later messages.
    if (rec->pSdpObject != nullptr && id == SIP_MSG_INVITE && !sdpState)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Delayed Media Stream is set to true.");
        ctx->m_bits.m_delayedMediaStream = 1;
    }
    ctx->m_bits.m_wibSubscriber = rec->epType == 1 ? 1 : 0;

    std::string reason;
    const int rc = ctx->sipUpdateServersideCallContext(sip, rec->pSdpObject, &rec->m_remoteAddr, rec->m_transport,
                                                       rec->m_xlaEpInfo, reason);
    // Result 2 is tested first and gives 505 for any method. Other failures give 500 unless the
    // message is an INVITE, where 12 and 5 give 403, 13 gives 414 and the rest 500. A result of 13
    // on a BYE is therefore answered 500, not 414.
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
            // Result 12 also closes the connection if the transport is not 0, while result 5
            // leaves it open. The close is requested after the 403, which would otherwise be sent
            // towards a connection already asked to close.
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
    // The load check applies to INVITEs alone, so messages that end or continue a call still pass
    // when the parse queue is full or new calls are blocked. The context exists by now, and
    // returning 1 makes the caller release it.
    if (id == SIP_MSG_INVITE &&
        (gParseQueue.quvThrQueueMaxThreshold(sipCmnControl.getMaxMsgQueueSize(), threshold) ||
         sipControl.m_blockNewCalls.load()))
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

// Undoes a new session that the dialog layer did not take. The dialog is terminated here only when
// the context has no call application. That test and the termination come before the cleanup,
// because they depend on what the context still holds.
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
// Message types from 1 to 44 are accepted; 0, negative numbers and anything above are logged and
// dropped.
constexpr int32_t kUceMaxType = 44;
constexpr int32_t kUceSetup = 1;
constexpr int32_t kUceSetupAck = 2;
constexpr int32_t kUceFacility = 9;
constexpr int32_t kUceMwcInfo = 25;
constexpr int32_t kMwciUpdateCtxReq = 72;
constexpr int32_t kMwciSipNotifyEventReq = 111;
// Event number under which a SIP notify request runs in the state machine. It lies above
// kUceMaxType, so it cannot collide with an accepted message type used as an event.
constexpr int32_t kSipEventSipNotify = 160;
constexpr int32_t kUceSetupEvent = 201;

void unrecognisedType(int32_t type)
{
    SIP_TRACE(SIP_TRC_ERROR, "Received an unrecognized UCE message type: %d", type);
    OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294210, "Received an unrecognized UCE message type: %d", type);
}

// Reads only if the whole number fits: offset 124 needs a message of at least 128 bytes. A shorter
// one gives 0, which callers cannot tell from a stored 0. memcpy is used because the offset need
// not be aligned for an int32_t.
int32_t readInt32(const VytComMsg_t& view, std::size_t offset)
{
    int32_t v = 0;
    if (view.data != nullptr && view.length >= 0 && static_cast<std::size_t>(view.length) >= offset + sizeof v)
        std::memcpy(&v, static_cast<const char*>(view.data) + offset, sizeof v);
    return v;
}

// Two characters are reserved for each byte of the name plus one for the terminator, so a name of
// 8 bytes would need 17.
std::string ctxText(const sCommonContextId& id)
{
    char text[2 * sizeof id.contextName + 1] = {};
    ctxToStr(id.contextName, text, static_cast<int>(sizeof id.contextName));
    return text;
}

// The name is compared as raw bytes over its full size. It holds binary data, such as an index in
// its first four bytes, so a string comparison could stop at a zero byte.
bool sameEngineContext(const sCommonContextId& a, const sCommonContextId& b)
{
    return a.contextType == b.contextType && std::memcmp(a.contextName, b.contextName, sizeof a.contextName) == 0;
}

// Traces and logs a state machine result other than 0 for a call-engine
// message: 2 an event the state does not expect, anything else a failure.
void reportStateEngineResult(int rc, int32_t type, cSipContext* ctx, const std::string& source)
{
    // Read after the engine has run, so this is the state in which the engine left the call, which
    // may differ from the one the event met.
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

// Makes a context under a call id generated here, for a call that has no SIP message to take one
// from. Both a null context and a result other than SUCCESS count as failure, and out then stays
// null.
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

// Finds the call that an engine message names and checks that the message comes from the engine
// context tied to that call. Null means that the message must not be processed; out is set only on
// success.
cSipContext* contextUceGet(const VytComMsg_t& view, cSipContext*& out)
{
    out = nullptr;
    // The length is checked before the buffer is read as a header, so a truncated message is never
    // looked into.
    if (view.data == nullptr || view.length < static_cast<int32_t>(sizeof(cUceBaseMsg)))
        return nullptr;
    const auto* h = static_cast<const cUceBaseMsg*>(view.data);
    const int32_t type = h->m_messageId;
    if (type > kUceMaxType || type <= 0)
    {
        unrecognisedType(type);
        return nullptr;
    }
    // A SETUP opens a call and so has no SIP context to name yet. It reaches sipHandleUceMsg with
    // the context already attached to its record.
    if (type == kUceSetup)
        return nullptr;
    int32_t index = 0;
    // The destination context name starts with the index of the SIP context; memcpy takes those
    // first four bytes without relying on alignment.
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
    // Indexes can be used again by later calls, so a valid index alone does not prove that the
    // message belongs to this call. A late message from another engine context is stopped here.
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

// Runs an engine message through the state machine of its call. It returns 0 on every path, also
// after errors, which tells the process thread to free the record. contextGiven marks a context
// that came with the record and was not looked up.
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
    // The view refers to the record's buffer without copying it, so the record has to stay alive
    // until the state machine returns.
    VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    // Kept from before the state machine runs, so the traces can still show the state in which the
    // message arrived.
    const int32_t state = ctx->getCallState();
    const std::string source = ctxText(h->m_sourceContext);

    if (contextGiven && type == kUceSetup)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                       "New call request(SETUP) received from UCE, with UCE ContextName=%s", source.c_str());
        cSipEvent event;
        event.m_eventId = kUceSetupEvent;
        event.m_data = rec;
        // The record owns the endpoint reply. An earlier one is deleted first, and the fresh one
        // is passed to the resolver by reference.
        delete rec->m_xlaEpInfo;
        rec->m_xlaEpInfo = new XLA::XlaEpInfoReplyMsg();
        eSipObjectType objType = SIP_OBJ_NONE;
        cSipEventHandler* appl = cSipResolver::getEventHandler(event, objType, *rec->m_xlaEpInfo);
        // A handler that is not a basic call application turns into null in the cast. The context
        // is then left without an application, which later code has to allow for.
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
    // The event is normally the message type itself. The exception is an MWC information message
    // that carries 111 at offset 124: it runs as event 160 instead of 25.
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
    // Only 0 is a successful move. One rejection goes unreported: result 2 for a RELEASE ACK on a
    // QSIG call. Other non-zero results are traced and logged.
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
    // The Allow header travels inside the status line argument, after its own line break. The last
    // header carries no line break, since the text is passed as an unfinished line.
    sipSendDirectResponse("SIP/2.0 200 OK\r\nAllow: INVITE, ACK, CANCEL, BYE, OPTIONS, INFO, UPDATE, PRACK, "
                          "SUBSCRIBE, NOTIFY, REFER, PUBLISH, MESSAGE",
                          rec, nullptr, false);
}

// The dialog of a received message: for a CANCEL the parent of the INVITE it
// cancels, for anything else the dialog of its key.
cSipDialogBase* findDialog(eSipMsgId id, cSip* sip)
{
    // A CANCEL is matched through the INVITE transaction it refers to. Without such a transaction
    // there is no dialog to return, and the dialog key is not tried.
    if (id == SIP_MSG_CANCEL)
    {
        cSipTransactionBase* invite = sipFindTransaction(sip, "INVITE");
        return invite != nullptr ? sipDialogOf(invite->m_parent.Get()) : nullptr;
    }
    std::string key;
    sipCalculateDialogId(id, sip, key);
    int rc = 0;
    // An empty key means that the message does not identify a dialog, so no look-up is made with
    // it.
    return key.empty() ? nullptr : cSipShmData::findDialogByKey(key.c_str(), rc);
}

// An out-of-dialog request that starts nothing: a MESSAGE is answered 405,
// anything else but an ACK 481. A call that the request ends (its To tag is
// the call's own, or the call has no dialog yet) is cleaned up; a CANCEL
// never tears a call down.
void answerOutOfDialog(sip_msg_struct_t* rec, eSipMsgId id)
{
    cSip* sip = rec->pSipObject;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
    const uint32_t traceId = rec->m_traceCallId;
    // An ACK gets no answer, since SIP does not define responses to it. It also leaves before the
    // call look-up below and so cannot end a call.
    if (id != SIP_MSG_ACK)
        sipSendBadRequestResp(id == SIP_MSG_MESSAGE ? "SIP/2.0 405 Method Not Allowed"
                                                    : "SIP/2.0 481 Call/Transaction Does Not Exist",
                              rec, sip, nullptr);
    if (id == SIP_MSG_ACK)
        return;
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByCallId(sip->getCallId(), rc, false);
    // The CANCEL has been answered 481 by now. Leaving here keeps it away from the cleanup, even
    // where its call id belongs to a running call.
    if (id == SIP_MSG_CANCEL)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       ctx != nullptr ? "CANCEL received when transaction has already completed. Don't tear down call"
                                      : "CANCEL received, but no ctx found. Send vyt msg to other node w/call ID.");
        return;
    }
    if (ctx == nullptr)
        return;
    cSipDialogBase* dialog = ctx->getApplicationDialog();
    const std::string toTag = sip->getToTag();
    // If the dialog's local tag is "a1", a request with To tag "a1" ends the call. One with tag
    // "b2" or with no tag leaves it alone, because the context is in use by a dialog the request
    // does not name.
    if (dialog == nullptr || (!toTag.empty() && toTag == dialog->getLocalTag()))
        ctx->sipPerformCleanup(true, true, true);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "Ctx found but NOT cleaned. Ctx used by Dialog %p",
                       static_cast<void*>(dialog));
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
    // An OPTIONS request without a call context is settled here, before the look-up of
    // transactions and dialogs. A To tag claims a dialog and gets 481; without one the request is
    // answered 200.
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
    // A message counts as known if either a transaction or a dialog matches. The decisions below
    // rest on this value, so it is taken before anything new is created.
    const bool known = sipFindTransaction(sip) != nullptr || findDialog(id, sip) != nullptr;
    if (!known && sip->isResponse())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "Response without dialog and transaction dropped");
        return 0;
    }
    // A new request of a mutual-TLS peer proves its identity first.
    if (!known && !sip->isResponse() && sipMtlsCheckApplies(rec) && !sipVerifyMtlsIdentity(rec))
        return 0;
    // Among unknown requests only these four methods can go on to the dialog layer; the others are
    // answered or dropped as out of dialog. Responses without a match have already left above.
    if (!known && id != SIP_MSG_INVITE && id != SIP_MSG_PUBLISH && id != SIP_MSG_SUBSCRIBE && id != SIP_MSG_OPTIONS)
    {
        answerOutOfDialog(rec, id);
        return 0;
    }
    // A new INVITE (no dialog, no transaction) is bound to its call context
    // first: a refused one is answered and its call cleaned up.
    const bool newSession = id == SIP_MSG_INVITE && !sip->isResponse() && sip->getToTag().empty() && !known;
    if (newSession)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, rec->m_traceCallId,
                       "New session request.handover to transaction handler.");
        if (sipUpdateCallCtx(rec) != 0)
        {
            // A refusal before the context was stored leaves this pointer as it was, possibly
            // null, so it has to be tested.
            if (rec->pSipCtx != nullptr)
                rec->pSipCtx->sipPerformCleanup(true, true, true);
            return 0;
        }
    }
    // The dialog layer has processed the message when it returns and keeps
    // nothing of the record: the thread frees it in every case.
    if (sipProcessNetworkMessage(rec, sip) != 0)
    {
        // Only a session started by this very message is undone. If a message inside an existing
        // call is not taken, the call itself stays.
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, rec->m_traceCallId, "%s not taken by the dialog layer", getString(id));
        if (newSession)
            cleanUpCtxAndDialog(rec);
    }
    return 0;
}
} // namespace

// ---- timers, transport errors and service requests of calls ----------------------

namespace
{
// The timer id is in the upper 16 bits of the first user data word: 0x00050003 gives id 5. The
// four bytes after that word hold the context index, which contextVytTOGet reads.
int32_t timerIdOf(const VytTmNotifyMsg* note)
{
    int32_t word = 0;
    std::memcpy(&word, note->m_userData, sizeof word);
    return word >> 16;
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
    // The range test relies on the three RM response ids following one another without foreign ids
    // between them. They are translated into state machine events below, while other service
    // answers use their queue id as the event.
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
    // Context, message and length are all required, because the state machine is given a view of
    // the message. The branches inside only find out which of them is missing for the trace.
    if (ctx == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
    {
        if (ctx == nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Null pointer, ctx");
        else if (rec->pMsg == nullptr)
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Null pointer, rcvdMsg");
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Bad msg length=%d", rec->m_msgLength);
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, rec->m_traceCallId, "Null pointer found for: %s",
                       "context, message or length");
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, "Null pointer found for: %s", "context, message or length");
        return;
    }
    if (rm)
        traceStateEvent(ctx, event, -1);
    VytComMsg_t view{0, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
    // Taken before the run, so the failure traces below name the state the answer met, not one the
    // engine may have moved to.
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
    // Result 2 means that the state does not expect the event, and it is worded differently for an
    // RM response and for another answer. Any further non-zero result is reported as a failure of
    // the engine.
    if (rc == 2 && rm)
    {
        static const char* const fmt =
            "Unexpected %s (#%d) response received from RM, in state=%d (%s), SIP callId=%s";
        SIP_TRACE(SIP_TRC_ERROR, fmt, name, event, state, sipStateName(state), ctx->getCallId());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, fmt, name, event, state, sipStateName(state), ctx->getCallId());
    }
    else if (rc == 2)
    {
        static const char* const fmt = "Unexpected %s (#%d) message received from network in state=%d (%s)";
        SIP_TRACE(SIP_TRC_ERROR, fmt, name, event, state, sipStateName(state));
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 0, fmt, name, event, state, sipStateName(state));
    }
    else
    {
        static const char* const fmt =
            "State-Engine returned failure. Received %s (#%d), in state=%d (%s%s) - Call ID=%s";
        SIP_TRACE(SIP_TRC_ERROR, fmt, name, event, state, sipStateName(state), sipSubStateName(state),
                  ctx->getCallId());
        OpLogReport(__FILE_NAME__, __LINE__, 29, 3, 2294150, fmt, name, event, state, sipStateName(state),
                    sipSubStateName(state), ctx->getCallId());
    }
}
} // namespace

// Gets the call of an expired timer from the context index stored behind the first word of the
// user data. The caller must have checked that the notification is complete. Null means that no
// context was found, and the timer is then dropped.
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
    // This timer is logged as unhandled straight away and does not reach the state machine.
    if (id == SIP_TIMER_INFO_TXN_APPL)
    {
        logUnhandledTimer(id, ctx);
        return;
    }
    // These three timers belong to the call application and go to it as a timer event. If the
    // context has no application any more, the expiry is dropped without a trace of its own.
    if (id == SIP_TIMER_UPH || id == SIP_TIMER_QSIG_T308 || id == SIP_TIMER_QSIG_SDP_WAIT)
    {
        if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
            generateAndProcessEvent(appl, cSipEvent::eTimerExpired, const_cast<VytTmNotifyMsg*>(note));
        return;
    }
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "EXEC FSM: state=%d(%s%s), event=%d(%s), ctxIndex=%d",
                   state, sipStateName(state), sipSubStateName(state), id, getString(static_cast<eSipMsgId>(id)),
                   ctx->getIndex());
    // The remaining timers share the single event SIP_TIMEOUT_EVENT. The notification is passed
    // along, and with it the id that tells the timers apart.
    const int rc = SipStateEngine.exe(state, SIP_TIMEOUT_EVENT, ctx, const_cast<VytTmNotifyMsg*>(note));
    // Result 2 is logged as an unhandled timer, result 1 is only traced, and other values pass
    // without a message.
    if (rc == 2)
        logUnhandledTimer(id, ctx);
    else if (rc == 1)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "state=%d(%s), event=%d(%s), ctxIndex=%d", state,
                       sipStateName(state), id, getString(static_cast<eSipMsgId>(id)), ctx->getIndex());
}

// Walks through the context indexes of one range and treats the calls that have a session timer.
// With deleteTimers set the running timers are removed; otherwise those that this process does not
// run yet are started again.
void cSipControl::sipHandleSessionTimers(bool deleteTimers)
{
    const int32_t myPid = static_cast<int32_t>(::getpid());
    int count = 0;
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
        cSipBaseCallpAppl* appl = ctx != nullptr ? ctx->getSipAppl() : nullptr;
        cSipSessionTimer* st = appl != nullptr ? appl->findSessionTimerByContext(ctx) : nullptr;
        if (st == nullptr)
            continue;
        SIP_TRACE(SIP_TRC_INFO, "Context %d IN_USE.  Handling Timer.", index);
        // Counts the contexts with a session timer, including those whose timer needs no change,
        // so the closing trace can show more than were really deleted or restarted.
        ++count;
        if (deleteTimers)
        {
            if (st->m_timerId != 0)
                st->sipRemoveSessionTimerData(st->m_timerId);
        }
        else if (st->m_pid != myPid)
        {
            // A different process id shows that the timer was started by another process. The new
            // owner is recorded before the restart, so a second call of this method finds its own
            // id and leaves a running timer alone.
            st->m_pid = myPid;
            st->sipRestartSessionTimer();
        }
        else if (st->m_timerId == 0)
            st->sipRestartSessionTimer();
    }
    SIP_TRACE(SIP_TRC_INFO, "Session Timers %s = %d.", deleteTimers ? "Deleted" : "Restarted", count);
}

// The message is three name fields of 65 bytes: alias at offset 0, primary at 65 and secondary at
// 130. Anything shorter than 195 bytes is refused, so the reads below stay inside the text.
void cSipControl::sipHandleBackupStatus(const char* text, int32_t length)
{
    constexpr int32_t kName = 65;
    if (text == nullptr || length < 3 * kName)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received VYT_MSG_COM_BACKUPSTATUS message with NULL pointer");
        return;
    }
    // strnlen stops at the end of the field, so a name that fills its 65 bytes without a
    // terminator does not run on into the next one.
    const std::string alias(text, strnlen(text, kName));
    const std::string primary(text + kName, strnlen(text + kName, kName));
    const std::string secondary(text + 2 * kName, strnlen(text + 2 * kName, kName));
    const std::string& own = sipCmnControl.getLogicalName();
    SIP_TRACE(SIP_TRC_INFO,
              "VYT_MSG_COM_BACKUPSTATUS received for alias '%s' with PRIMARY='%s', SECONDARY='%s', "
              "getMyLogicalName()='%s'",
              alias.c_str(), primary.c_str(), secondary.c_str(), own.c_str());
    // The primary node takes over the session timers and the secondary deletes its own, so that
    // the two do not both run them for one call. A node named in neither field changes nothing.
    if (own == primary)
        sipHandleSessionTimers(false);
    else if (own == secondary)
        sipHandleSessionTimers(true);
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
    // Without a transaction key or without the transaction table the error cannot be assigned to
    // anything, so it is dropped without a trace.
    if (rec->m_buffer3 == nullptr || rec->m_buffer3[0] == '\0' || pSipTimerTxData == nullptr)
        return;
    int rc = 0;
    cSipTransactionBase* tx = pSipTimerTxData->findTransactionByKey(rec->m_buffer3, &rc);
    if (tx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_TRANSPORT_ERROR_MSG transaction doesn't exist. key[%s]", rec->m_buffer3);
        return;
    }
    // Only the head of the report is sure to be there, so only that much is copied and the rest
    // stays zero. The copy serves the trace; the transaction gets the original message.
    ttudError_t report{};
    std::memcpy(&report, rec->pMsg, TTUD_ERROR_HEAD_SIZE);
    SIP_TRACE(SIP_TRC_ERROR, "SIPQ_TRANSPORT_ERROR_MSG pTtudError[%p], errReason=%d, messageId=%d(%s)",
              static_cast<void*>(rec->pMsg), report.reason, report.msgId,
              getString(static_cast<eSipMsgId>(report.msgId)));
    generateAndProcessEvent(tx, cSipEvent::eTransportError, rec->pMsg);
}

// Stores the handle of a newly made connection. A record with a key in m_buffer3 updates that
// transaction and its parent dialog; one without a key goes through the call context and updates
// the dialog with its transactions.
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
        // A UDP transaction has no connection to replace, and an equal handle leaves nothing to
        // update.
        if (tx->m_transportType == WIB_TT_UDP || tx->m_connHdl.m_connId == result.conHdl)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: either udp or same connHdl; should not happen though");
            return;
        }
        tx->m_connHdl.m_connId = result.conHdl;
        // Only a parent marked as a dialog is cast. The dialog is given the transaction's whole
        // handle, so its path value is taken over together with the new connection id.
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
    // Works on a copy of the dialog's handle and changes the id alone, which keeps the connection
    // path that belongs to the dialog.
    cConnHdl hdl = dialog->getConnHdl();
    hdl.m_connId = result.conHdl;
    dialog->setConnHdl(hdl);
    // The transactions keep handles of their own. Without this step those already running would go
    // on using the old connection.
    dialog->updateAllTransactionConnHdls(hdl);
    SIP_TRACE(SIP_TRC_INFO, "TCP connHdl in dialog and all transactions has been reset to 0x%x-%d",
              static_cast<unsigned>(hdl.m_connId), hdl.m_connPath);
}

// Forces a single call to end, chosen by list and index: m_index1 of 0 selects the first list and
// any other value the second, and m_index2 is the position in it.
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
    // The index is checked against the range first and the slot for use second, so a free slot is
    // not fetched and cleaned up.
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
    // The call is put into the terminated state before the cleanup, so the cleanup meets a
    // finished call whatever state it was in.
    if (ctx->getCallState() != eTerminated)
        ctx->setCallState(eTerminated, true);
    else
        SIP_TRACE(SIP_TRC_INFO, "Call is already in terminated state");
    ctx->sipPerformCleanup(true, true, true);
}

// An index of -1 stands for the context's own index; any other value is printed as given. The
// early return saves collecting the names when neither the detail trace nor the call's own trace
// is on.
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

// Sends one queue message to its handler on the process thread. The return value tells the thread
// whether to free the record, 0 meaning that it should, so a handler called here must not keep
// pointers into the record when 0 is returned.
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
        // Only a SETUP that brings its context takes this way. One without a context goes on to
        // contextUceGet, which finds no call for a SETUP, and so it is dropped.
        if (setup && rec->pSipCtx != nullptr)
            return sipHandleUceMsg(rec, rec->pSipCtx, true);
        VytComMsg_t view{UCE_VYT_MSGTYPE_CALL, VYT_COM_MSG_VERSION, rec->m_msgLength, rec->pMsg};
        cSipContext* ctx = nullptr;
        // Without its call the message is dropped (the look-up traced why).
        return contextUceGet(view, ctx) != nullptr ? sipHandleUceMsg(rec, ctx, false) : 0;
    }
    case SIPQ_VYT_TIMER_MSG:
    {
        // The length is checked against the whole notification before the cast, because
        // contextVytTOGet and timerIdOf read the user data without a check of their own.
        if (rec->pMsg == nullptr || rec->m_msgLength < static_cast<int32_t>(sizeof(VytTmNotifyMsg)))
        {
            SIP_TRACE(SIP_TRC_ERROR, "Received timeout message with NULL pointer");
            return 0;
        }
        const auto* note = reinterpret_cast<const VytTmNotifyMsg*>(rec->pMsg);
        cSipContext* ctx = nullptr;
        if (contextVytTOGet(note, ctx) != nullptr)
            sipHandleTimeoutMsg(note, ctx);
        return 0;
    }
    case SIP_SESSION_TIMEOUT_MSG:
        // During a shutdown for call continuity a session timeout is ignored, so the expiry does
        // not act on calls that are meant to go on.
        if (g_ShutdownReceivedForCallContinuity.load())
            SIP_TRACE(SIP_TRC_INFO, "sipProcessThread: Ignore SessionTimeout due to ShutDown Request");
        else
            cSipSessionTimer::sipHandleSessionTimeoutMsg(rec);
        return 0;
    case SIPQ_TRANSPORT_ERROR_MSG:
        sipHandleTransportErrorMsg(rec);
        return 0;
    case SIPQ_TTUD_CON_REQ_RES:
        sipHandleConnectionResult(rec);
        return 0;
    case SIPQ_CTX_INFO_REQ_CPUD_EARLY_ACK:
    case SIPQ_CTX_INFO_REQ_CPUD_EARLY_NACK:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId, "sipProcessThread TransId[0x%08x], message: %d",
                       rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u, id);
        runServiceAnswer(id, rec);
        return 0;
    case SIPQ_RM_RESERVE_RESPONSE:
    case SIPQ_RM_UPDATE_RESPONSE:
    case SIPQ_RM_RELEASE_RESPONSE:
        SIP_CALL_TRACE(id == SIPQ_RM_UPDATE_RESPONSE ? SIP_TRC_DETAIL : SIP_TRC_INFO, traced, rec->m_traceCallId,
                       "sipProcessThread TransId[0x%08x]", rec->pMsgBlock != nullptr ? rec->pMsgBlock->m_transId : 0u);
        runServiceAnswer(id, rec);
        return 0;
    case SIPQ_DUMPCLEAR_CONTEXTINDEX:
        uagatedumpMsgReleaseContextIndex(rec);
        return 0;
    case SIPQ_VYT_FAST_TIMER_MSG:
    {
        int32_t word = 0;
        // Fewer than four bytes leave the word at 0, so the trace then shows timer 0. The id is in
        // the upper half of the word, as with ordinary timers.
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
    // An unknown id is traced and reported as 0, so the record is still freed and does not pile
    // up.
    default:
        SIP_TRACE(SIP_TRC_ERROR, "ProcessThread_%d: unknown queue message id %u", queue, id);
        return 0;
    }
}

// Writes the aliases taken from the topmost Via into the slots n and n + 1. A null message, a slot
// outside the list or a message without a Via leaves the list unchanged.
void addTopVia2AliasList(cSip* sip, aliasList& list, int n)
{
    if (sip == nullptr || n < 0 || n >= aliasList::MAX_ALIASES)
        return;
    // The Via headers have to be parsed before they are counted on the next line.
    sip->parseVia();
    if (sipparts::viaCount(*sip) < 1)
        return;
    std::string first;
    std::string second;
    const int set = sipSetAliasBasedOnVia(sip, 0, first, second);
    if (set >= 1)
        list.setAlias(n, first.c_str());
    // The second alias needs a slot of its own. If n is the last slot, only the first alias is
    // stored, though the trace below still prints both.
    if (set >= 2 && n + 1 < aliasList::MAX_ALIASES)
        list.setAlias(n + 1, second.c_str());
    SIP_TRACE(SIP_TRC_INFO, "NOT RECOMMENDED SEARCH criteria: adding TOP-VIA host to alias list <%s> , <%s>, [%d]",
              first.c_str(), second.c_str(), n);
}

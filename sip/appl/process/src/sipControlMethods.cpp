// The main thread of the SIP signalling manager: the platform message loop
// and its handlers for transport input, call-engine messages, timers,
// configuration changes and the node manager's shut-down request. The main
// thread owns no call state: call work is queued to the parse thread or to
// the process thread of the call.
#include "sipControl.h"
#include "sipMgrServices.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipCpuDirected.h"
#include "UceInfoRequest.h"
#include "sipNwCpu.h"
#include "sipQsigHandlers.h"
#include "sipQsigThreads.h"
#include "AswoMsg.h"
#include "sipSplitNodeUpgrade.h"
#include "sipCCScanAppl.h"
#include "sipToggleApp.h"
#include "sipTransientQuery.h"
#include "sipFeatureNotificationApp.h"
#include "sipHotDeskingApp.h"
#include "sipHash.h"
#include "sipLConfApp.h"
#include "sipUtils.h"
#include "sipResMon.h"

#include "UceSetup.h"

#include "E911Dal.h"
#include "OpLog.h"
#include "OpOvl.h"
#include "OpRtt.h"
#include "OpRttCallTrace.h"
#include "XdmClient.h"
#include "OpTime.h"
#include "QuvVytCom.h"
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "UceMsgConvert.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "VytCom.h"
#include "VytNm.h"
#include "VytTm.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipCmnSend.h"
#include "sipTransportChoice.h"
#include "sipMsgIds.h"
#include "sipStatistics.h"
#include "sipShmAudit.h"
#include "sipReasonTbl.h"
#include "sipRegisterReply.h"
#include "sipRegistrationAppl.h"
#include "sipCmnGeneric.h"
#include "sipInit.h"
#include "sipMethodHndlrUtils.h"
#include "sipOvlHandler.h"
#include "sipQMessageDelete.h"
#include "sipRefusedInvites.h"
#include "sipRmRequest.h"
#include "sipShm.h"
#include "sipCmnFqdnUtils.h"
#include "sipDialogBase.h"
#include "sipDynShm.h"
#include "spiPool.h"
#include "sipDynShmData.h"
#include "sipSubscription.h"
#include "sipThreads.h"
#include "sipIntakeRoute.h"
#include "sipEncodeDecode.h"
#include "InterNodeMsg.h"
#include "sipDLPInterface.h"
#include "sipTrace.h"

#include "sipTimerTxData.h"
#include "sipTransactionBase.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

std::atomic<bool> g_ShutdownReceivedForCallContinuity{false};

namespace
{
// The receive buffer of the loop for a message larger than its receive
// block (cReceiveBlock), and of the shut-down drain.
constexpr int32_t kReceiveBufferSize = 60000;
alignas(8) unsigned char sipVytMsgBuffer[kReceiveBufferSize];

// The loop's receive block: a pooled block that every platform message of
// up to kSize bytes is received into, which the record of a call-engine
// message then takes as its text instead of a copy (the loop takes a fresh
// block for its next receive). The loop's thread only.
class cReceiveBlock
{
public:
    // Every call-engine message fits.
    static constexpr int32_t kSize = static_cast<int32_t>(UCE_MAX_MSG_SIZE);

    // The block of the last receive stays to the end of the process: the
    // pool may be gone before a destructor of this object would run.
    cReceiveBlock() = default;
    cReceiveBlock(const cReceiveBlock&) = delete;
    cReceiveBlock& operator=(const cReceiveBlock&) = delete;

    // The block to receive into (room for kSize bytes and a NUL), made when
    // the last one was taken; null when memory is out.
    char* get()
    {
        if (m_block == nullptr)
            m_block = static_cast<char*>(spiBlockAlloc(static_cast<std::size_t>(kSize) + 1));
        return m_block;
    }
    bool holds(const void* data) const { return data != nullptr && data == m_block; }
    // Hands the block over; the next get() makes another.
    char* take()
    {
        char* block = m_block;
        m_block = nullptr;
        return block;
    }

private:
    char* m_block = nullptr;
};
cReceiveBlock gReceiveBlock;
// The block a compact call-engine message is restored (expanded) into, which
// the record then takes as the receive block's; the buffer below when no
// block can be had.
cReceiveBlock gConvertBlock;
alignas(8) unsigned char sipUceConvertBuffer[UCE_MAX_MSG_SIZE];

constexpr int32_t kMaxSipTextLength = 32767;

int32_t bodyLength(const VytComMsg_t& msg)
{
    return msg.data != nullptr && msg.length > 0 ? msg.length : 0;
}

// The per-call trace of a call-engine message. The engine writes the call's
// trace id combined with its detailed-trace bit (setCombinedTrcId) and marks
// a traced call in the header's trace flag; the call's records and context
// take the plain id.
struct sUceCallTrace
{
    uint32_t id = 0;
    bool traced = false;
    bool detailed = false;
};
sUceCallTrace uceCallTrace(const cUceBaseMsg* h)
{
    int id = 0;
    bool detailed = false;
    getCombinedTrcId(h->m_traceId, &id, &detailed);
    return {static_cast<uint32_t>(id), h->m_traceFlag != 0 || detailed, detailed};
}

// A record that carries a copy of the platform message body.
sip_msg_struct_t* bodyRecord(const VytComMsg_t& msg, uint32_t traceId = 0, bool traced = false)
{
    auto* rec = new sip_msg_struct_t(static_cast<const char*>(msg.data), static_cast<unsigned long>(bodyLength(msg)),
                                     static_cast<int>(traceId), traced);
    rec->m_platformMsg.type = msg.type;
    return rec;
}

// The record of a message for a call the loop has found: it carries the
// call's trace (id and per-call bit), under which the call's thread traces
// the message, and the call's context.
sip_msg_struct_t* callRecord(const VytComMsg_t& msg, cSipContext* ctx)
{
    sip_msg_struct_t* rec = bodyRecord(msg, ctx->getTraceId(), ctx->isCallTraced());
    rec->pSipCtx = ctx;
    return rec;
}

// As bodyRecord, but a body received into the loop's receive block (or
// restored into its convert block) becomes the record's text as it is: the
// block goes with the record, so nothing of msg.data may be read once the
// record is queued (or freed).
sip_msg_struct_t* takingBodyRecord(const VytComMsg_t& msg, uint32_t traceId, bool traced)
{
    const int32_t length = bodyLength(msg);
    cReceiveBlock* holder = gReceiveBlock.holds(msg.data) ? &gReceiveBlock
                            : gConvertBlock.holds(msg.data) ? &gConvertBlock
                                                            : nullptr;
    if (holder == nullptr || length > cReceiveBlock::kSize)
        return bodyRecord(msg, traceId, traced);
    auto* rec = new sip_msg_struct_t(nullptr, 0, static_cast<int>(traceId), traced);
    spiBlockFree(rec->pMsg);
    rec->pMsg = holder->take();
    rec->pMsg[length] = '\0';
    rec->m_msgLength = length;
    rec->m_platformMsg.type = msg.type;
    return rec;
}

bool ownProcessGroupIsFirst()
{
    return gUagateKey == 11 || gUagateKey == 12;
}

// A platform message handler of the loop.
using tVytHandler = void (*)(cSipControl&, VytComMsg_t&, VytComMsgInfo_t&, int&);

struct sVytDispatch
{
    uint32_t first;
    uint32_t last;
    tVytHandler handler;
};

void onShutdownRequest(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    g_ShutdownReceivedForCallContinuity = true;
    c.processVytMsgNmShutDownRequest(msg, info);
}

void onProcessStatus(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    sipCmnControl.sipHandleVytMsgNmProcessStatus(msg);
}

void onBackupStatus(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    c.sipHandleBackupStatus(static_cast<const char*>(msg.data), bodyLength(msg));
}

void onTimer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    if (bodyLength(msg) < static_cast<int32_t>(sizeof(VytTmNotifyMsg)) || gProcessQueue == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "UAGATE: Received VYT_MSG_TM_NOTIFY_TIMER with NULL timer");
        return;
    }
    int32_t words[2] = {};
    std::memcpy(words, static_cast<const VytTmNotifyMsg*>(msg.data)->m_userData, sizeof words);
    const int32_t event = static_cast<int32_t>(static_cast<uint32_t>(words[0]) >> 16);
    if (event == cSipSplitNodeUpgrade::TIMER_ID)
    {
        sipHandleSplitNodeTimer();
        return;
    }
    if (event == cSipAuditShmInternal::AUDIT_TIMER_TYPE)
    {
        const int rc = cSipAuditShmInternal::processVYTTimerEvent(static_cast<const VytTmNotifyMsg*>(msg.data));
        SIP_TRACE(SIP_TRC_INFO, "Internal SHM Audit Vyt Timer Event retval = %d", rc);
        return;
    }
    // The keyset line call's prime-line (164) and deflect (168) timers are
    // call timers: they reach the call's thread below. The subscribe-notify
    // timers (171 to 175) carry an application's key, not a context index.
    switch (event)
    {
    case 102: case 126: case 132: case 163: case 165: case 166: case 171: case 172: case 173: case 174: case 175:
        if (event == 166)
            SIP_TRACE(SIP_TRC_INFO, "LDP Vyt Fast Timer Event");
        else if (event == 171)
            SIP_TRACE(SIP_TRC_INFO, "SubscribeNotify timer");
        else if (event == 172)
            SIP_TRACE(SIP_TRC_INFO, "SubscribeNotify timer for clientAtStartup");
        else
            SIP_TRACE(SIP_TRC_INFO, "Vyt Fast Timer Event [%d]", event);
        sipQueueRecord(gProcessQueue[0], SIPQ_VYT_FAST_TIMER_MSG, bodyRecord(msg),
                       "gProcessQueue SendMsg SIPQ_VYT_FAST_TIMER_MSG");
        return;
    default:
        break;
    }
    // A call timer: to the thread of the call named by the context index.
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndexAndRange(words[1], ownProcessGroupIsFirst(), rc);
    const int64_t thread = ctx != nullptr ? ctx->getThreadId() : -1;
    if (ctx == nullptr || thread < 0 || thread >= gMaxProcessQueues)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx index=%d", words[1]);
        return;
    }
    sip_msg_struct_t* rec = callRecord(msg, ctx);
    sipQueueRecord(gProcessQueue[thread], SIPQ_VYT_TIMER_MSG, rec, "gProcessQueue SendMsg SIPQ_VYT_TIMER_MSG");
}

// An accepted shared-memory debug command goes to the first process
// thread, which runs it; false when the queue refused it.
bool queueDebugCommand(const std::string& text)
{
    if (text.empty() || text == "OFF" || gProcessQueue == nullptr)
        return true;
    cSipCmnSharedMemDebugCommand cmd;
    if (cSipCmnSharedMemDebug::parseAndValidateSMDCommand(text.c_str(), cmd) != 0)
        return true;
    // Filed among the results the node reports, beside its operator-log
    // entry: a hand-run command changes the store's pools.
    SIP_RESULT_TRACE(SIP_TRC_ERROR, "UAGATEDUMP manual command executed: %s", text.c_str());
    OpLogReport("uagate", __LINE__, 2, 1, 2293830, "UAGATEDUMP manual command executed: %s", text.c_str());
    auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&cmd), sizeof cmd, 0, false);
    return sipQueueRecord(gProcessQueue[0], SIPQ_SMD_COMMAND, rec, "gProcessQueue SendMsg SIPQ_SMD_COMMAND") == 0;
}

void onConfigChange(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Received VYT_MSG_CFG_PARAM_CHANGE");
    std::string key;
    if (bodyLength(msg) > 0)
        key.assign(static_cast<const char*>(msg.data), strnlen(static_cast<const char*>(msg.data), msg.length));
    // A trace-flag key changes the flags only: the settings stay as read.
    if (OpRttOnConfigChange(key.c_str()))
    {
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: trace flags read again (%s)", key.c_str());
        // Every change compares the reason table: the first one after the
        // start loads it again whatever its key.
        sipQueueReasonTableUpdate(c.m_reasonTableUpdateTime);
        return;
    }
    const sSubscribeNotifyAuthFlags authBefore = sipSubscribeNotifyAuthFlags();
    // The provisioning client keeps its own copy of the settings it reads.
    // The process threads run their commands on the client under its lock
    // (the reason table, connection and contact updates): the copy changes
    // under it too.
    {
        std::lock_guard<std::mutex> clientLock(XdmClient::lock());
        XdmClient::processClient().updateConfiguration(key.c_str());
    }
    if (c.sipReReadconfigFromVyt(key.c_str()) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Refresh of VYT parameters failed");
        OpLogReport("uagate", __LINE__, 29, 3, 2293840, "Refresh of VYT parameters failed");
        // The reason table may have changed all the same.
        sipQueueReasonTableUpdate(c.m_reasonTableUpdateTime);
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Refreshed configuration data successfully");
    // A record a queue refused ends the handling of the change.
    bool queued = true;
    if (key == "Quv/Sip/SipCtxShmAuditOnDemand" && activeProcess)
    {
        SIP_TRACE(SIP_TRC_INFO, "Send audit on demand to shm internal audit queue");
        queued = sipQueueAuditPass(false);
    }
    else if (key == "Quv/Sip/MemoryManagementDebugCommand" && (gUagateKey == 11 || gUagateKey == 21))
        queued = queueDebugCommand(c.m_memMgmtDebugCommand);
    else
        queued = sipSubscribeNotifyAuthChanged(key.c_str(), authBefore);
    if (queued)
        sipQueueReasonTableUpdate(c.m_reasonTableUpdateTime);
}

void onRestart(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t&, int& result)
{
    int32_t reason = 0;
    int32_t timeout = 0;
    if (bodyLength(msg) >= static_cast<int32_t>(sizeof(VytNmRestartMsg_t)))
    {
        const auto* r = static_cast<const VytNmRestartMsg_t*>(msg.data);
        reason = r->reason;
        timeout = r->timeoutMs;
    }
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Received VYT_MSG_UPD_RESTART with reason=%d, timeout=%d", reason, timeout);
    c.m_stopMainLoop = true;
    result = 1;
    gShuttingDown = true;
    bThreadShutDown = true;
}

void onUceMessage(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    const bool setup = bodyLength(msg) >= 4 && *static_cast<const int32_t*>(msg.data) == UCE_MSGTYPE_SETUP;
    const uint64_t noRoom = c.m_uceRefused.noRoom;
    if (c.processSrsUceMsgtype(msg) == 1 && setup && bodyLength(msg) >= static_cast<int32_t>(sizeof(cUceBaseMsg)))
    {
        // A SETUP that found no call here goes back to the engine at once,
        // once: for congestion when there was no room for it.
        const auto* in = static_cast<const cUceBaseMsg*>(msg.data);
        if (c.m_uceRefused.noRoom != noRoom)
        {
            c.refuseEngineSetup(in);
            return;
        }
        auto* rel = new cUceRelease;
        rel->m_messageId = UCE_MSGTYPE_RELEASE;
        rel->m_sourceContext.setNull();
        rel->m_destContext = in->m_sourceContext;
        rel->m_sourceAliasName.set(c.m_myAlias.c_str());
        rel->m_callSide = in->m_callSide;
        rel->m_signalingManager = 1;
        rel->m_internalReleaseReason = 16;
        rel->m_sipResponseCode = 500;
        SIP_TRACE(SIP_TRC_ERROR, "Failed to process UCE SETUP. Sending UCE RELEASE.");
        VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                        static_cast<int32_t>(rel->sendLength()), rel};
        char dest[17];
        std::snprintf(dest, sizeof dest, "%.16s", in->m_sourceAliasName.aliasName);
        if (QuvVytComSendMessage(dest, &out, 2, 0) != 0)
            SIP_TRACE(SIP_TRC_ERROR, "RELEASE of a refused SETUP to %s failed, errno %d", dest, ___VytErrno);
        delete rel;
    }
}

void onTtudIn(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    c.processSrsTtudInMsg(msg, info);
}

void onTtudError(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    c.processSrsTtudErrorMsg(msg, &info);
}

void onConReqRes(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    c.processSrsTtudConReqResMsg(msg);
}

int32_t wordAt(const VytComMsg_t& msg, int32_t offset)
{
    int32_t w = 0;
    if (bodyLength(msg) >= offset + 4)
        std::memcpy(&w, static_cast<const char*>(msg.data) + offset, sizeof w);
    return w;
}

// The transaction key of a transport identifier above the call range.
std::string transactionKeyOf(int32_t id)
{
    std::string key;
    sipTxKeyOfId(id, key);
    return key;
}

// The key rides in the record (at most 267 characters), freed with it.
void attachKey(sip_msg_struct_t* rec, const std::string& key)
{
    constexpr std::size_t kKeyBuffer = 268;
    if (rec->m_buffer3 == nullptr)
        rec->m_buffer3 = static_cast<char*>(std::calloc(kKeyBuffer, 1));
    if (rec->m_buffer3 != nullptr)
        std::snprintf(rec->m_buffer3, kKeyBuffer, "%s", key.c_str());
}

// The process queue of a transaction (queue 0 with one process thread);
// -1 when the transaction is gone.
int transactionQueue(const std::string& key)
{
    if (gMaxProcessQueues <= 1)
        return 0;
    const int thread = pSipTimerTxData != nullptr ? pSipTimerTxData->transactionThreadByKey(key.c_str()) : -1;
    return thread >= 0 && thread < gMaxProcessQueues ? thread : -1;
}

// The process queue of a call context (-1 when it names none).
int contextQueue(cSipContext* ctx)
{
    const int64_t thread = ctx->getThreadId();
    return thread >= 0 && thread < gMaxProcessQueues ? static_cast<int>(thread) : -1;
}

// Messages that go to process queue 0 under their own or a named id.
void toQueueZero(uint32_t id, VytComMsg_t& msg, const char* what)
{
    if (gProcessQueue == nullptr)
        return;
    sipQueueRecord(gProcessQueue[0], id, bodyRecord(msg), what);
}

// The short-term error answer to the call-completion scan service for a
// gateway's initial request that found no context.
void sendAcarShortTermError(const cUceInfoRequest& in)
{
    auto out = std::make_unique<cUceInfoRequest>();
    const sUceInfoCcsSipq& rq = in.m_data.m_ccsSipq;
    sUceInfoCcsSipq& ccs = out->m_data.m_ccsSipq;
    out->m_callSide = 1;
    out->infoRequestorID = in.infoRequestorID;
    out->m_InfoType = RE_CCS_SIPQ;
    ccs.m_requestType = CCS_SIPQ_REQUEST;
    ccs.m_ccKind = CCS_SVC_NONE;
    ccs.m_operType = CCS_SIPQ_RESP_ERROR_SHORT_TERM;
    ccs.m_endpointType = 1;
    ccs.m_endpointId = rq.m_endpointId;
    std::memcpy(ccs.m_callId, rq.m_callId, sizeof ccs.m_callId - 1);
    ccs.m_ccNumberA = rq.m_ccNumberA;
    ccs.m_ccNumberB = rq.m_ccNumberB;
    std::memcpy(ccs.m_qRef, rq.m_qRef, sizeof ccs.m_qRef - 1);
    std::memcpy(ccs.m_dn, rq.m_ccNumberB.m_e164.m_digits,
                strnlen(rq.m_ccNumberB.m_e164.m_digits, sizeof ccs.m_dn - 1));
    ccs.m_value596 = 5;
    // The answer needs none back: it goes even without the source alias.
    if (!sipqSetOwnAlias(*reinterpret_cast<cUceBaseMsg*>(out.get())))
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: Length of myAlias  too long (%d)",
                  static_cast<int>(sipCmnControl.getOwnAliasName().size()));
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceInfoRequest::kFixedLength), out.get()};
    if (QuvVytComSendMessage(SIP_CCSCAN_ALIAS, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "ACAR-ERROR: short-term error answer not sent, errno=%d", ___VytErrno);
}

// The context of a gateway's call-completion request: a running call's by
// its call id, a new one (on a thread of its own) for an initial request.
// 0 with ctx set, 1 when the request is dropped.
int contextAcarGet(const cUceInfoRequest& in, cSipContext*& ctx)
{
    ctx = nullptr;
    const sUceInfoCcsSipq& ccs = in.m_data.m_ccsSipq;
    const std::string callId(ccs.m_callId, strnlen(ccs.m_callId, sizeof ccs.m_callId));
    SIP_TRACE(SIP_TRC_INFO, "CCS oper Type: %s(%d) on callId %s.", operationTypeToStr(ccs.m_operType),
              ccs.m_operType, callId.c_str());
    if (in.infoRequestorID != 126 || in.m_InfoType != RE_CCS_SIPQ)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "--->>> contextAcarGet() --- Invalid Message!\n       infoRequestorID = %u (%u expected)\n"
                  "       infoType = %u (%u expected)\n",
                  static_cast<unsigned>(in.infoRequestorID), 126u, static_cast<unsigned>(in.m_InfoType),
                  static_cast<unsigned>(RE_CCS_SIPQ));
        return 1;
    }
    if (ccs.m_requestType != CCS_SIPQ_REQUEST || (ccs.m_ccKind != CCS_SVC_CCBS && ccs.m_ccKind != CCS_SVC_CCNR))
    {
        SIP_TRACE(SIP_TRC_ERROR, "--->>> contextAcarGet() --- Invalid Message! svcType=%u (CCBS(%u) or CCNR(%u) expected)",
                  static_cast<unsigned>(ccs.m_ccKind), 1u, 2u);
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "--->>> contextAcarGet() --- SVC Type is %s (%u)", ccs.m_ccKind == CCS_SVC_CCBS ? "CCBS" : "CCNR",
              static_cast<unsigned>(ccs.m_ccKind));
    if (ccs.m_operType != CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS)
    {
        int rc = 0;
        ctx = cSipShmData::findContextByCallId(callId, rc, false);
        if (ctx == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx CallId=%s", callId.c_str());
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "found context");
        return 0;
    }
    if (contextCreate(ctx, false, 0) == nullptr || gMaxProcessQueues < 1)
    {
        sendAcarShortTermError(in);
        SIP_TRACE(SIP_TRC_ERROR, "sipMainThread Unable to Create CCS Ctx");
        ctx = nullptr;
        return 1;
    }
    char fresh[128] = {};
    getNewCallId(fresh, sizeof fresh);
    const auto thread = static_cast<int>(ulSipMapString(fresh) % static_cast<uint32_t>(gMaxProcessQueues));
    ctx->setThreadId(thread);
    SIP_TRACE(SIP_TRC_INFO, "new context with thread id %d", thread);
    return 0;
}

// An information request of the call-completion scan service (queue
// message 2400): a QSIG gateway's on the thread of its call (the record
// carries a context that is not yet a QSIG one), every other one on the
// first thread. False when it was dropped.
bool sipQueueAcarRequest(VytComMsg_t& msg)
{
    if (gProcessQueue == nullptr || gMaxProcessQueues < 1)
        return false;
    const auto* h = static_cast<const cUceBaseMsg*>(msg.data);
    const sUceCallTrace trace = uceCallTrace(h);
    std::unique_ptr<sip_msg_struct_t> rec(bodyRecord(msg, trace.id, trace.traced));
    int queue = 0;
    cSipContext* ctx = nullptr;
    // The QSIG application's own test decides (and traces) whether the
    // request is for a gateway.
    if (sipInfoReqIsToGateway(rec.get()) &&
        bodyLength(msg) >= static_cast<int32_t>(cUceInfoRequest::kFixedLength))
    {
        SIP_TRACE(SIP_TRC_INFO, "sipInfoReq is to Gateway.");
        if (contextAcarGet(*static_cast<const cUceInfoRequest*>(msg.data), ctx) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipMainThread Unable to Get Ctx for ACAR");
            return false;
        }
        const int32_t state = ctx->getCallState();
        if (msg.type == UCE_VYT_MSGTYPE_CALL && ctx->getApplKind() == SIP_APPL_QSIG &&
            (state == eTerminating || state == eTerminated))
        {
            SIP_TRACE(SIP_TRC_INFO, "SIP-Q appl context is in %s state, ignore this UceInfoReq message",
                      state == eTerminating ? "Terminating" : "Terminated");
            return false;
        }
        queue = contextQueue(ctx);
        if (queue < 0)
            return false;
        if (ctx->getApplKind() == SIP_APPL_QSIG)
            ctx = nullptr;
        else
            SIP_TRACE(SIP_TRC_INFO, "initial acar message.");
    }
    else if (msg.type == UCE_VYT_MSGTYPE_CALL)
        SIP_TRACE(SIP_TRC_INFO, "Putting UCE_MSGTYPE_INFO_REQUEST message on internal queue as SIPQ_ACAR_REQ_MSG");
    else
        SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO: Putting ACAR RQST MSG on Process Thread Queue.");
    rec->pSipCtx = ctx;
    return sipQueueRecord(gProcessQueue[queue], SIPQ_ACAR_REQ_MSG, rec.release(),
                          "gProcessQueue SendMsg SIPQ_ACAR_REQ_MSG") == 0;
}

void onMwi(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    toQueueZero(SIPQ_MWI_MSG, msg, "gProcessQueue SendMsg SIPQ_MWI_MSG");
}
void onCpuDelete(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    toQueueZero(SIPQ_CPU_MSG, msg, "gProcessQueue SendMsg SIPQ_CPU_MSG");
}
void onCfwd(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    toQueueZero(SIPQ_CFWD_INDICATION_CHG, msg, "gProcessQueue SendMsg SIPQ_CFWD_INDICATION_CHG");
}
void onStaleCalls(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    toQueueZero(SIPQ_RELSTALECALLS_MSG, msg, "gProcessQueue SendMsg SIPQ_RELSTALECALLS_MSG");
}
// The refused-record line of a pickup server message names it by its type
// (its queue message id).
const char* ssnpQueueLine(uint32_t type)
{
    switch (type)
    {
    case SRS_SSNP_SUBSCR_REQUEST: return "gProcessQueue SendMsg SRS_SSNP_SUBSCR_REQUEST";
    case SRS_SSNP_SUBSCR_RESPONSE: return "gProcessQueue SendMsg SRS_SSNP_SUBSCR_RESPONSE";
    case SRS_SSNP_NOTIFY_REQUEST: return "gProcessQueue SendMsg SRS_SSNP_NOTIFY_REQUEST";
    case SRS_SSNP_NOTIFY_RESPONSE: return "gProcessQueue SendMsg SRS_SSNP_NOTIFY_RESPONSE";
    case SRS_SSNP_GET_DIALOG_REQUEST: return "gProcessQueue SendMsg SRS_SSNP_GET_DIALOG_REQUEST";
    default: return "gProcessQueue SendMsg SRS_SSNP_GET_DIALOG_RESPONSE";
    }
}

// Pickup server messages go to the first process thread by their type.
void onSsnp(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    if (msg.data == nullptr || msg.length <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: NULL data received from SSNP");
        return;
    }
    toQueueZero(static_cast<uint32_t>(msg.type), msg, ssnpQueueLine(static_cast<uint32_t>(msg.type)));
}
// Another instance asks for the context data of a call to pick up.
void onCtxInfoRequest(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    handleAndSendCpudCtxInfo(msg);
}
// The other instance of the pair stopped the per-call traces on a
// stop-trace request: this one stops its own.
void onStopRttTrace(cSipControl&, VytComMsg_t&, VytComMsgInfo_t&, int&)
{
    stopActiveRttTrace(0, false);
}
void onInitSub(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    toQueueZero(0x1000BBC, msg, "gProcessQueue SendMsg SRS_SIP_INIT_SUB");
}
// The name of an emergency data publication type (null for another type).
const char* e911DalPublicationName(uint32_t type)
{
    switch (type)
    {
    case 0x1001A7F: return "SRS_E911DAL_PUBLISH_FE_STATE";
    case 0x1001A80: return "SRS_E911DAL_PUBLISH_FE_SVC_STATE";
    case 0x1001A81: return "SRS_E911DAL_FE_EVENT_PACKAGE_END";
    case 0x1001A83: return "SRS_E911DAL_PUBLISH_SUBSCRIPTION";
    case 0x1001A84: return "SRS_E911DAL_SUBSCRIPTION_END";
    case 0x1001A88: return "SRS_E911DAL_QUEUE_ENDPOINT_SUB_END";
    case 0x1001A89: return "SRS_E911DAL_QUEUE_ENDPOINT_SUB_ALL_END";
    case 0x1001A8A: return "SRS_E911DAL_QUEUE_PUBLISH_NOTIFY";
    case 0x1001A8B: return "SRS_E911DAL_QUEUE_PUBLISH_AUDIT_NOTIFY";
    case 0x1001A8C: return "SRS_E911DAL_QUEUE_PUBLISH_SUBSCRIPTION";
    case 0x1001A8D: return "SRS_E911DAL_QUEUE_ENDPOINT_SUB_REMOVED";
    case 0x1001A8F: return "SRS_E911DAL_FE_SVC_EVENT_PACKAGE_END";
    default: return nullptr;
    }
}

// The emergency data's publications are named in the trace and go to
// process queue 0 under their platform type.
void onE911DalPublication(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    const char* name = e911DalPublicationName(static_cast<uint32_t>(msg.type));
    if (name == nullptr)
        name = "SRS_E911DAL publication";
    SIP_TRACE(SIP_TRC_INFO, "%s", name);
    const std::string what = std::string("gProcessQueue SendMsg ") + name;
    toQueueZero(static_cast<uint32_t>(msg.type), msg, what.c_str());
}
// The feature-status service's answers: every answer of one DN (the text
// at byte 4) is handled by one thread, in order.
void onFsnAnswer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    if (msg.data == nullptr || bodyLength(msg) <= 4)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: NULL data received from the FSN process");
        return;
    }
    if (gProcessQueue == nullptr || gMaxProcessQueues < 1)
        return;
    const auto* p = static_cast<const char*>(msg.data);
    const std::string dn(p + 4, strnlen(p + 4, static_cast<std::size_t>(std::min(bodyLength(msg) - 4, 16))));
    auto queue = static_cast<int>(ulSipMapString(dn.c_str()) % static_cast<uint32_t>(gMaxProcessQueues));
    // A hot-desking answer goes to the thread that owns the subscription's
    // dialog: the NOTIFY it sends, the phone's answer to it and the phone's
    // next SUBSCRIBE are then taken by one thread in the order they come
    // (on another thread an answer to an earlier NOTIFY could be taken after
    // the unsubscribe and end the subscription before its last NOTIFY).
    constexpr int32_t kServiceAt = 152;
    int32_t service = 0;
    if (msg.type == SRS_FSN_SVC_RESPONSE && bodyLength(msg) >= kServiceAt + 4)
        std::memcpy(&service, p + kServiceAt, sizeof service);
    if (service == SIP_FSN_HOT_DESKING_SID)
    {
        const int owner = sipHotDeskingDialogThread(dn.c_str());
        if (owner >= 0 && owner < gMaxProcessQueues)
            queue = owner;
    }
    sipQueueRecord(gProcessQueue[queue], static_cast<uint32_t>(msg.type), bodyRecord(msg),
                   msg.type == SRS_FSN_SVC_RESPONSE ? "gProcessQueue SendMsg SRS_FSN_SVC_RESPONSE"
                                                    : "gProcessQueue SendMsg SRS_FSN_RESPONSE");
}
// The management portal's large-conference messages go to process thread 0
// by their kind.
void onDvp(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    sipLConfRoutePortalMessage(msg.data, bodyLength(msg));
}
void onSetTopBox(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    toQueueZero(static_cast<uint32_t>(msg.type), msg, "gProcessQueue SendMsg STB");
}
// The switch-over manager's command and the upgrade messaging process's
// response drive the split-node upgrade run.
void onAswoCommand(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    sipHandleAswoCommand(msg);
}
void onSmuResponse(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    sipHandleSmuResponse(msg);
}
// The SMDI manager's answer to an MWI request: traced by its result.
void onSmdiAnswer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    int32_t result = -1;
    if (msg.data != nullptr && bodyLength(msg) >= 924)
        std::memcpy(&result, static_cast<const char*>(msg.data) + 920, sizeof result);
    static const char* const kNames[] = {"SMDI_SIP_RC_SUCCESS", "SMDI_SIP_VM_NOT_PROVISIONED",
                                         "SMDI_SIP_TRANSLATION_FAILURE", "SMDI_SIP_UNREGISTERED_ENDPOINT",
                                         "SMDI_SIP_OTHER_MWI_FAILURE"};
    if (result == 0)
        SIP_TRACE(SIP_TRC_INFO, "SMDI: Received a successful MWI message SMDI_SIP_RC_SUCCESS");
    else
        SIP_TRACE(SIP_TRC_ERROR, "SMDI: Received a MWI message %s",
                  result > 0 && result < 5 ? kNames[result] : "of an unknown result");
}

// Requests of the dump tool are taken only from the node's own dump tool.
bool fromDumpTool(const VytComMsgInfo_t& info)
{
    int32_t node = 0;
    VytNmGetOwnNodeId(&node);
    char expected[32];
    std::snprintf(expected, sizeof expected, "uagatedump_%d", node);
    if (std::strcmp(info.senderName, expected) == 0)
        return true;
    SIP_TRACE(SIP_TRC_ERROR, "dump-tool request from '%.64s' refused", info.senderName);
    OpLogReport("uagate", __LINE__, 29, 3, 0, "dump-tool request from '%.64s' refused", info.senderName);
    return false;
}

void onDumpContextIndex(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    if (!fromDumpTool(info))
        return;
    if (bodyLength(msg) < 8)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: NULL data received from Dump Tool for Ctx Idx message");
        return;
    }
    const auto* values = static_cast<const int32_t*>(msg.data);
    auto* rec = new sip_msg_struct_t(nullptr, 0, 0, false);
    rec->m_index1 = values[0];
    rec->m_index2 = values[1];
    if (gProcessQueue != nullptr)
        sipQueueRecord(gProcessQueue[0], SIPQ_DUMPCLEAR_CONTEXTINDEX, rec,
                       "gProcessQueue SendMsg SIPQ_DUMPCLEAR_CONTEXTINDEX");
    else
        delete rec;
    VytComMsg_t answer{0x1001918, VYT_COM_MSG_VERSION, 0, nullptr};
    QuvVytComSendMessage(info.senderName, &answer, 2, 0);
}

// The upgrade messaging process hands over the partner node's split-node
// synchronisation data; the data writes call contexts, so it is taken only
// from the upgrade messaging processes of the pair's nodes.
void onSmuInterNode(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    if (msg.data == nullptr || msg.length <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL buffer received from SMUCOM");
        return;
    }
    if (std::strcmp(info.senderName, "smucom1") != 0 && std::strcmp(info.senderName, "smucom2") != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "split-node data from '%.64s' refused", info.senderName);
        OpLogReport("uagate", __LINE__, 29, 3, 0, "split-node data from '%.64s' refused", info.senderName);
        return;
    }
    bool ack = false;
    if (sipEncodeDecode::handleInterNodeMsg(msg.data, msg.length, ack) && ack)
        sipEncodeDecode::setSyncDoneStatus();
}

void onDumpClearAll(cSipControl& c, VytComMsg_t&, VytComMsgInfo_t& info, int&)
{
    if (fromDumpTool(info))
        c.uagatedumpReInitTx();
}

void onDumpSubscriptionCSeq(cSipControl& c, VytComMsg_t&, VytComMsgInfo_t& info, int&)
{
    if (fromDumpTool(info))
        c.uagatedumpSetSubCSeq();
}

// The dump tool's removal of one name from the FQDN cache: the name with its
// terminating zero.
void onDumpFqdnClear(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    if (!fromDumpTool(info))
        return;
    const int32_t length = bodyLength(msg);
    if (length <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL data received from uagateDump Tool for clearing FQDN cache.");
        return;
    }
    const auto* text = static_cast<const char*>(msg.data);
    const std::string name(text, strnlen(text, static_cast<std::size_t>(length)));
    dropFqdnFromMap(name.c_str());
}

// The partner process group asks for a call a REFER of its own replaces.
void onContextRequest(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    sipAnswerContextRequest(msg);
}

// A partner answer the call's queue refused is lost for the call: the
// operator log names it with the call's state.
void logRefusedPartnerAnswer(const char* name, int32_t type, const cSipContext& ctx)
{
    static const char* const fmt = "Unexpected %s (#%d) message received from network in state=%d (%s)";
    const int32_t state = ctx.getCallState();
    OpLogReport("uagate", __LINE__, 29, 3, 2293850, fmt, name, static_cast<int>(type), static_cast<int>(state),
                sipStateName(state));
}

// The partner group's answer goes to the thread of the call that asked.
void onContextRequestAck(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    cSipContext* ctx = sipContextRequestOwner(msg, ownProcessGroupIsFirst());
    const int queue = ctx != nullptr && gProcessQueue != nullptr ? contextQueue(ctx) : -1;
    if (queue < 0)
        return;
    sip_msg_struct_t* rec = callRecord(msg, ctx);
    if (sipQueueRecord(gProcessQueue[queue], SIPQ_CTX_REQACK, rec, "gProcessQueue SendMsg SIPQ_CTX_REQACK") != 0)
        logRefusedPartnerAnswer("SIP_CTX_REQACK", msg.type, *ctx);
}

// The partner group's answer to a context-information request of a
// directed pickup (152 positive, 153 negative) goes to the thread of the
// call that asked: the context index leads the requester's context name at
// offset 200, and the requester's Call-ID at offset 69 proves the context
// was not reused for another call meanwhile.
void onCtxInfoAnswer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    constexpr std::size_t kBodySize = 512;
    constexpr std::size_t kCtxIdAt = 200;
    constexpr std::size_t kCallIdAt = 69;
    constexpr std::size_t kCallIdMax = 128;
    if (msg.data == nullptr || msg.length != static_cast<int32_t>(kBodySize))
    {
        SIP_TRACE(SIP_TRC_ERROR, "context information answer of %d bytes dropped", msg.length);
        return;
    }
    const auto* body = static_cast<const uint8_t*>(msg.data);
    int32_t index = -1;
    std::memcpy(&index, body + kCtxIdAt, sizeof index);
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndexAndRange(index, ownProcessGroupIsFirst(), rc);
    const int queue = ctx != nullptr && gProcessQueue != nullptr ? contextQueue(ctx) : -1;
    if (ctx == nullptr || queue < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to find the ctx index=%d", index);
        return;
    }
    const char* callId = reinterpret_cast<const char*>(body + kCallIdAt);
    if (std::strncmp(ctx->getCallId(), callId, kCallIdMax) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CTX has been reused %.128s", callId);
        return;
    }
    sip_msg_struct_t* rec = callRecord(msg, ctx);
    const bool positive = msg.type == SIPQ_CTX_INFO_REQ_CPUD_EARLY_ACK;
    if (sipQueueRecord(gProcessQueue[queue], static_cast<uint32_t>(msg.type), rec,
                       positive ? "gProcessQueue SendMsg SIP_CTX_INFO_REQ_CPUD_EARLY_ACK"
                                : "gProcessQueue SendMsg SIP_CTX_INFO_REQ_CPUD_EARLY_NACK") != 0)
        logRefusedPartnerAnswer(positive ? "SIP_CTX_INFO_REQ_CPUD_EARLY_ACK" : "SIP_CTX_INFO_REQ_CPUD_EARLY_NACK",
                                msg.type, *ctx);
}

// The ENUM look-up answer: the call whose index the answer echoes gets it
// on its own thread while it still waits for it (its answer timer runs);
// a late answer finds the call gone on or already released.
void onEnumAnswer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    constexpr std::size_t kCtxIndexAt = 68;
    if (msg.data == nullptr || bodyLength(msg) < static_cast<int32_t>(kCtxIndexAt + sizeof(int32_t)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Received non-existent context index from DLP process\n");
        return;
    }
    int32_t index = -1;
    std::memcpy(&index, static_cast<const uint8_t*>(msg.data) + kCtxIndexAt, sizeof index);
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndexAndRange(index, ownProcessGroupIsFirst(), rc);
    const int queue = ctx != nullptr && gProcessQueue != nullptr ? contextQueue(ctx) : -1;
    if (ctx == nullptr || queue < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: Received non-existent context index from DLP process\n");
        return;
    }
    if (ctx->timerSlotOf(kSipTimerDlpResponse) < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "DLP timer expired, there are no resources to process response");
        return;
    }
    sip_msg_struct_t* rec = callRecord(msg, ctx);
    sipQueueRecord(gProcessQueue[queue], static_cast<uint32_t>(msg.type), rec,
                   "gProcessQueue SendMsg DLP_ENUM_RESPONSE_TYPE");
}

// The resource monitor's answers: the id of one resource (8 bytes), and
// its request to register every resource again.
void onResMonId(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof(resMonVytMsg_t)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SRS_RESMON_ID message of a wrong size dropped: %d", msg.length);
        return;
    }
    resMonVytMsg_t id{};
    std::memcpy(&id, msg.data, sizeof id);
    sipSetResMonID(&id);
}
void onResMonReRegister(cSipControl&, VytComMsg_t&, VytComMsgInfo_t&, int&)
{
    sipResMonSetReRegister();
}

// Service messages of the location manager, user-agent CSTA, SOAP and
// endpoint-audit applications: to process queue 0.
void onMgrService(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    sipQueueMgrServiceMessage(msg, info);
}

// The toggle services' answers go to the first process thread when the
// subscriber (the first int32 of the data) has a toggle application; an
// answer for none is dropped here.
void onToggleAnswer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    int32_t key = 0;
    const bool keyed = msg.data != nullptr && msg.length >= static_cast<int32_t>(sizeof key);
    if (keyed)
        std::memcpy(&key, msg.data, sizeof key);
    int rc = 0;
    if (!keyed || cSipShmData::findToggleAppByKey(key, rc) == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "No Toggle App Found");
        return;
    }
    toQueueZero(static_cast<uint32_t>(msg.type), msg, "gProcessQueue SendMsg SRS_TOGGLE_MSG");
}
// A transient status query (either of its two types) is answered by the
// first process thread; the reply information travels with the query, so
// that each query gets its own answer.
void onPdmQuery(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    if (gProcessQueue == nullptr)
        return;
    sip_msg_struct_t* rec = bodyRecord(msg);
    rec->m_platformMsgInfo = info;
    sipQueueRecord(gProcessQueue[0], SIPQ_PDM_MSG, rec, "gProcessQueue SendMsg SIPQ_PDM_MSG");
}
// A call-engine message sent outside any call: information requests of the
// call-completion scan service.
void onUceOutsideCall(cSipControl& c, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    if (bodyLength(msg) < static_cast<int32_t>(sizeof(cUceBaseMsg)) ||
        static_cast<const cUceBaseMsg*>(msg.data)->m_messageId != UCE_MSGTYPE_INFO_REQUEST)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "UAGATE: Received SRS_UCE_NONCALLP_MSGTYPE - A voice mail subscriber has been added/modified");
        return;
    }
    SIP_TRACE(SIP_TRC_INFO, "ACAR-INFO:  Subscription request received.");
    c.processSrsUceMsgtype(msg);
}

// The registrar's reply to a registration request goes to the process
// thread of the registration that waits for it; one nobody waits for (a
// 301's, or late) is dropped and counted.
void onRegisterReply(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    // Decoded once, here: the record carries the decoded reply, not the frame.
    auto queued = std::make_unique<cSipQueuedRegisterReply>();
    const XdmRegisterContactAck_t& ack = queued->m_ack;
    if (!sipAcceptRegisterReply(msg, info, sipCmnControl.getNodeNumber(), queued->m_ack))
        return;
    const int queue = gProcessQueue != nullptr ? cSipRegistrationAppl::waitingQueue(ack.m_context) : -1;
    if (queue < 0 || queue >= gMaxProcessQueues)
    {
        sipDropRegisterReply(ack);
        return;
    }
    auto* rec = new sip_msg_struct_t(nullptr, 0, 0, false);
    rec->m_platformMsg.type = msg.type;
    rec->m_object1 = queued.release();
    sipQueueRecord(gProcessQueue[queue], SIPQ_REGISTER_REPLY, rec, "gProcessQueue SendMsg SIPQ_REGISTER_REPLY");
}

// The bandwidth manager's answers go to the process thread of their call.
void onRmAnswer(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    uint32_t queueMsg = 0;
    cSipContext* ctx = sipRmAnswerContext(msg, info.senderName, queueMsg);
    const int queue = ctx != nullptr && gProcessQueue != nullptr ? contextQueue(ctx) : -1;
    if (queue < 0)
        return;
    sip_msg_struct_t* rec = callRecord(msg, ctx);
    const char* what = "gProcessQueue SendMsg SIPQ_RM_RELEASE_RESPONSE";
    if (queueMsg == static_cast<uint32_t>(SIPQ_RM_RESERVE_RESPONSE))
        what = "gProcessQueue SendMsg SIPQ_RM_RESERVE_RESPONSE";
    else if (queueMsg == static_cast<uint32_t>(SIPQ_RM_UPDATE_RESPONSE))
        what = "gProcessQueue SendMsg SIPQ_RM_UPDATE_RESPONSE";
    sipQueueRecord(gProcessQueue[queue], queueMsg, rec, what);
}

// The parameter service's answer to a parameter update: its result code
// (the first word of the answer) is only traced.
constexpr int32_t kSrsUpdateParmResponse = 0x1001B06;
void onUpdateParmResponse(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t&, int&)
{
    int32_t resultCode = -1;
    if (msg.data != nullptr && bodyLength(msg) >= static_cast<int32_t>(sizeof resultCode))
        std::memcpy(&resultCode, msg.data, sizeof resultCode);
    SIP_TRACE(SIP_TRC_ERROR, "Received SRS_JNISERVICE_UPDATE_PARM_RESP result code[%d]", resultCode);
}

// An unknown message is traced and its header, sender and data dumped to
// the platform-message trace.
void onUnknown(cSipControl&, VytComMsg_t& msg, VytComMsgInfo_t& info, int&)
{
    SIP_TRACE(SIP_TRC_ERROR, "received unrecognized message,msgType=%x from VYT Dispatcher.",
              static_cast<unsigned>(msg.type));
    if (gSipMsgTraceId < 0)
        return;
    const std::size_t dataLength = msg.data != nullptr && bodyLength(msg) > 0 ? static_cast<std::size_t>(bodyLength(msg)) : 0;
    const sOpRttRawBlock blocks[] = {{&msg, sizeof msg < 24 ? sizeof msg : 24},
                                     {&info, sizeof info < 64 ? sizeof info : 64},
                                     {msg.data, dataLength}};
    OpRttRawList(gSipMsgTraceId, 0x8100, blocks, dataLength != 0 ? 3 : 2);
}

// The loop's dispatch table, by platform message type (ranges inclusive).
const sVytDispatch kVytDispatch[] = {
    {SIPQ_CTX_REQACK - 1, SIPQ_CTX_REQACK - 1, onContextRequest},
    {SIPQ_CTX_REQACK, SIPQ_CTX_REQACK, onContextRequestAck},
    {SIPQ_CTX_INFO_REQ_CPUD_EARLY_ACK, SIPQ_CTX_INFO_REQ_CPUD_EARLY_NACK, onCtxInfoAnswer},
    {SIP_STOP_RTT_TRACE, SIP_STOP_RTT_TRACE, onStopRttTrace},
    {DLP_ENUM_LOOKUP_RESPONSE, DLP_ENUM_LOOKUP_RESPONSE, onEnumAnswer},
    {SIP_CTX_INFO_REQ_CPUD_EARLY, SIP_CTX_INFO_REQ_CPUD_EARLY, onCtxInfoRequest},
    {SRS_SSNP_SUBSCR_REQUEST, SRS_SSNP_GET_DIALOG_RESPONSE, onSsnp},
    {VYT_MSG_NM_SHUTDOWNREQUEST, VYT_MSG_NM_SHUTDOWNREQUEST, onShutdownRequest},
    {VYT_MSG_NM_PROCESSSTATUS, VYT_MSG_NM_PROCESSSTATUS, onProcessStatus},
    {VYT_MSG_COM_BACKUPSTATUS, VYT_MSG_COM_BACKUPSTATUS, onBackupStatus},
    {VYT_MSG_TM_NOTIFY_TIMER, VYT_MSG_TM_NOTIFY_TIMER, onTimer},
    {0x90000, 0x90000, onConfigChange},
    {VYT_MSG_UPD_RESTART, VYT_MSG_UPD_RESTART, onRestart},
    {UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSGTYPE_CALL, onUceMessage},
    {0x1000087, 0x1000087, onMwi},
    {0x1000088, 0x1000088, onCpuDelete},
    {0x1000089, 0x1000089, onCfwd},
    {0x100008A, 0x100008A, onStaleCalls},
    {SRS_DVP_MSGTYPE, SRS_DVP_MSGTYPE, onDvp},
    {0x1000BBC, 0x1000BBC, onInitSub},
    {0x1001A7F, 0x1001A81, onE911DalPublication},
    {0x1001A83, 0x1001A84, onE911DalPublication},
    {0x1001A88, 0x1001A8D, onE911DalPublication},
    {0x1001A8F, 0x1001A8F, onE911DalPublication},
    {SRS_FSN_RESPONSE, SRS_FSN_RESPONSE, onFsnAnswer},
    {SRS_FSN_SVC_RESPONSE, SRS_FSN_SVC_RESPONSE, onFsnAnswer},
    {0x1001634, 0x1001634, onSetTopBox},
    {SRS_SMDI_MWI_REQUEST, SRS_SMDI_MWI_REQUEST, onSmdiAnswer},
    {ASWO_MSG_COMMAND, ASWO_MSG_COMMAND, onAswoCommand},
    {SMU_INTERNODE_MSG, SMU_INTERNODE_MSG, onSmuInterNode},
    {SRS_SMU_RESPONSE_MSG, SRS_SMU_RESPONSE_MSG, onSmuResponse},
    {SRS_TTUD_IN_MSG, SRS_TTUD_IN_MSG, onTtudIn},
    {SRS_TTUD_ERROR_MSG, SRS_TTUD_ERROR_MSG, onTtudError},
    {SRS_TTUD_CON_REQ_RES_MSG, SRS_TTUD_CON_REQ_RES_MSG, onConReqRes},
    {0x1001916, 0x1001916, onDumpClearAll},
    {0x1001917, 0x1001917, onDumpContextIndex},
    {0x1001919, 0x1001919, onDumpSubscriptionCSeq},
    {0x100191A, 0x100191A, onDumpFqdnClear},
    {RESMON_MSG_REREGISTER, RESMON_MSG_REREGISTER, onResMonReRegister},
    {RESMON_MSG_ID, RESMON_MSG_ID, onResMonId},
    {0x10014C7, 0x10014C7, onMgrService},
    {0x1001AFF, 0x1001AFF, onMgrService},
    {0x1000836, 0x1000836, onMgrService},
    {0x1001AC2, 0x1001AC4, onMgrService},
    {0x1001AC7, 0x1001AC8, onMgrService},
    {SRS_TOGGLE_MSG, SRS_TOGGLE_MSG, onToggleAnswer},
    {SIPQ_PDM_MSG, SRS_PDM_QUERY_STATUS_2, onPdmQuery},
    {SRS_UCE_OUTSIDE_CALL, SRS_UCE_OUTSIDE_CALL, onUceOutsideCall},
    {SIP_XDM_REGISTER_MSG, SIP_XDM_REGISTER_MSG, onRegisterReply},
    {SRS_RM_RESERVE_RESOURCE_RESPONSE, SRS_RM_RELEASE_RESOURCE_RESPONSE, onRmAnswer},
    {kSrsUpdateParmResponse, kSrsUpdateParmResponse, onUpdateParmResponse},
};

tVytHandler handlerOf(uint32_t type)
{
    for (const sVytDispatch& row : kVytDispatch)
        if (type >= row.first && type <= row.last)
            return row.handler;
    return onUnknown;
}

bool sameEngineCall(const sCommonContextId& a, const sCommonContextId& b)
{
    return a.contextType == b.contextType && std::memcmp(a.contextName, b.contextName, sizeof a.contextName) == 0;
}

// The context serves an engine call other than `engineCall` (as its call
// or as the one a transferred leg moves into); not when it knows no engine
// call yet (the engine may release before it acknowledged the SETUP).
bool servesAnotherEngineCall(const cSipContext& ctx, const sCommonContextId& engineCall)
{
    static constexpr uint8_t kNone[sizeof engineCall.contextName] = {};
    const sCommonContextId& own = ctx.m_destContext;
    if (own.isNull() || (own.contextType == 0 && std::memcmp(own.contextName, kNone, sizeof kNone) == 0))
        return false;
    return !sameEngineCall(own, engineCall) && !sameEngineCall(ctx.m_transferContext, engineCall);
}

// A leg held here of the engine call `engineCall`, or null. A call taken
// over from the lost partner node in set-up is stored by the engine with
// the legs it knew when it stored it last: one stored before the callee's
// leg was known (the engine lost with its node before it stored the call
// again) names the caller's leg alone, which was never copied here, while
// the callee's leg, answered, was. The engine's RELEASE of such a call then
// names only a context this process does not hold; the callee's leg names
// the same engine call, and is found by it (all contexts are looked at:
// this is only done once the partner's calls were taken over).
cSipContext* legOfEngineCall(const sCommonContextId& engineCall)
{
    static constexpr uint8_t kNone[sizeof engineCall.contextName] = {};
    if (engineCall.isNull() || std::memcmp(engineCall.contextName, kNone, sizeof kNone) == 0)
        return nullptr;
    for (int32_t index = 0; index < cSipShmData::contextsPerRange(); ++index)
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, true);
        if (ctx != nullptr && sameEngineCall(ctx->m_destContext, engineCall))
            return ctx;
    }
    return nullptr;
}

// A RELEASEACK for a RELEASE whose call is gone here.
void sendReleaseAckForVanished(const cSipControl& c, const cUceBaseMsg* rel)
{
    SIP_TRACE(SIP_TRC_INFO, "Sending RELEASEACK for unknown SIP context");
    auto* ack = new cUceReleaseAck;
    ack->m_sourceContext = rel->m_destContext;
    ack->m_destContext = rel->m_sourceContext;
    ack->m_sourceAliasName.set(c.m_myAlias.c_str());
    ack->m_callSide = rel->m_callSide;
    ack->m_traceFlag = rel->m_traceFlag;
    ack->m_traceId = rel->m_traceId;
    ack->m_internalReleaseReason = 18;
    ack->m_smType = 1;
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(sizeof(cUceReleaseAck)), ack};
    char dest[17];
    std::snprintf(dest, sizeof dest, "%.16s", rel->m_sourceAliasName.aliasName);
    if (QuvVytComSendMessage(dest, &out, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "RELEASEACK to %s failed, errno %d", dest, ___VytErrno);
    delete ack;
}

// The engine's request to update the call context of a call that is gone
// here is answered all the same (it waits for the answer): a multi-way call
// information of kind "update context response" and nothing else.
void sendMwcUpdateRespForVanished(const cSipControl& c, const cUceBaseMsg* req)
{
    SIP_TRACE(SIP_TRC_ERROR, "Sending MWCInfo Update Ctx Resp for unknown SIP context.");
    auto resp = std::make_unique<cUceMultiWayCallInfo>();
    resp->m_sourceContext = req->m_destContext;
    resp->m_destContext = req->m_sourceContext;
    resp->m_sourceAliasName.set(c.m_myAlias.c_str());
    resp->m_callSide = req->m_callSide;
    resp->m_info.m_multiWayCallInfoType = UCE_MWCI_UPDATE_CTX_RESP;
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(cUceMultiWayCallInfo::kFixedLength), resp.get()};
    char dest[17];
    std::snprintf(dest, sizeof dest, "%.16s", req->m_sourceAliasName.aliasName);
    if (QuvVytComSendMessage(dest, &out, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "MWCInfo Update Ctx Resp to %s failed, errno %d", dest, ___VytErrno);
}

// The call engine's SETUP of a call this instance cannot take (no call
// context, or the call's thread cannot be given it): the engine is told at
// once with a RELEASE for lack of resources (switching equipment congestion,
// which the caller's side answers 503), instead of finding out when its
// SETUPACK time runs out and clearing the caller as a normal release (487).
void sendReleaseForRefusedSetup(const cSipControl& c, const cUceBaseMsg* setup)
{
    constexpr int32_t kCauseCongestion = 42;
    SIP_TRACE(SIP_TRC_ERROR, "LVL1:No resources for the engine's SETUP: sending RELEASE cause %d", kCauseCongestion);
    auto rel = std::make_unique<cUceRelease>();
    // No context of this side: an index that names none, so that the
    // engine's RELEASEACK finds no call here.
    std::memset(rel->m_sourceContext.contextName, 0xFF, sizeof rel->m_sourceContext.contextName);
    rel->m_destContext = setup->m_sourceContext;
    rel->m_sourceAliasName.set(c.m_myAlias.c_str());
    rel->m_callSide = setup->m_callSide;
    rel->m_traceFlag = setup->m_traceFlag;
    rel->m_traceId = setup->m_traceId;
    rel->m_smType = 1;
    rel->m_causeValue = kCauseCongestion;
    rel->m_sipResponseCode = 503;
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION,
                    static_cast<int32_t>(rel->sendLength()), rel.get()};
    char dest[17];
    std::snprintf(dest, sizeof dest, "%.16s", setup->m_sourceAliasName.aliasName);
    if (QuvVytComSendMessage(dest, &out, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "RELEASE to %s failed, errno %d", dest, ___VytErrno);
}

void sendAuditAnswer(const cUceBaseMsg* req, int32_t result)
{
    unsigned char body[136] = {};
    auto* h = reinterpret_cast<cUceBaseMsg*>(body);
    h->m_messageId = UCE_MSGTYPE_AUDIT;
    h->m_sourceContext = req->m_destContext;
    h->m_destContext = req->m_sourceContext;
    h->m_callSide = req->m_callSide;
    const int32_t response = 2;
    std::memcpy(body + 72, &response, 4);
    std::memcpy(body + 80, &result, 4);
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof body, body};
    char dest[17];
    std::snprintf(dest, sizeof dest, "%.16s", req->m_sourceAliasName.aliasName);
    if (QuvVytComSendMessage(dest, &out, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: UAGATE failed to send audit response  to '%s'; errorNo=%d", dest,
                  ___VytErrno);
    else
        SIP_TRACE(SIP_TRC_INFO, "LVL1:UAGATE sent audit response  to UCE(%s)", dest);
}

// Whether the leg heard of its call's answer: in Success or past it (a
// failed leg never was answered). The caller's leg is copied to the partner
// node as it enters Success, before its 200 goes out.
bool legAnswered(const cSipContext& ctx)
{
    const int32_t state = ctx.getCallState() & ~0xFF;
    return state >= eSuccess && state != eFailure;
}

// Restores a compressed call-engine message into the convert buffer;
// false when it is damaged.
bool restoreUceMessage(VytComMsg_t& msg)
{
    void* target = gConvertBlock.get();
    VytComMsg_t converted{0, 0, target != nullptr ? cReceiveBlock::kSize : static_cast<int32_t>(sizeof sipUceConvertBuffer),
                          target != nullptr ? target : sipUceConvertBuffer};
    const int rc = MsgConvert(&msg, &converted, UCE_COMPRESSION_COMPACT);
    if (rc == MSG_CONVERT_RC_OK)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "An uncompress was required for this UCE message");
        msg = converted;
        return true;
    }
    if (rc == MSG_CONVERT_RC_INSUFF_MEMORY || rc == MSG_CONVERT_RC_ERROR)
    {
        const char* what = rc == MSG_CONVERT_RC_ERROR ? "MSG_CONVERT_RC_ERROR" : "MSG_CONVERT_RC_INSUFF_MEMORY";
        SIP_TRACE(SIP_TRC_ERROR, "Message uncompress failed: Error uncompressing UCE message: %s, size=%d", what,
                  msg.length);
        OpLogReport("uagate", __LINE__, 29, 2, 0x230078,
                    "Message uncompress failed: Error uncompressing UCE message: %s, size=%d", what, msg.length);
        return false;
    }
    return true;
}

// Counts a message discarded before parsing by its status code or method.
void countRawSipMsgRcvd(const char* text, uint32_t length)
{
    if (length >= 11 && std::memcmp(text, "SIP/2.0 ", 8) == 0)
    {
        char code[4] = {text[8], text[9], text[10], '\0'};
        sipStatistics.addNumSipMsgRcvd(respCode2sipEventId(std::atoi(code), true));
        return;
    }
    char method[24];
    std::size_t n = 0;
    while (n < length && n + 1 < sizeof method && text[n] != ' ')
    {
        method[n] = text[n];
        ++n;
    }
    method[n] = '\0';
    sipStatistics.addNumSipMsgRcvd(method2sipEventId(method, true));
}
} // namespace

void cSipControl::refuseEngineSetup(const cUceBaseMsg* setup) const
{
    if (setup != nullptr)
        sendReleaseForRefusedSetup(*this, setup);
}

// ---- the loop ---------------------------------------------------------------------

void cSipControl::dispatchVytMsg(VytComMsg_t& msg, VytComMsgInfo_t& info, int& result)
{
    QuvVytComTraceRcvMsg(&msg, &info, 0);
    const int type = msg.type;
    SIP_TRACE(SIP_TRC_PERF, "PERF :BEGIN MAIN thread Processing msgId:%d", type);
    handlerOf(static_cast<uint32_t>(type))(*this, msg, info, result);
    SIP_TRACE(SIP_TRC_PERF, "PERF :END MAIN Thread Processing msgId:%d", type);
}

namespace
{
// A message too big for the receive buffer stays queued: it is taken out
// into a block of the platform's (a receive without a buffer of its own),
// named by its leading text in the trace and dropped. The receive is tried
// up to ten times in a row; false when none took it.
bool dropOversizedMessage(VytComMsgInfo_t& info)
{
    constexpr int kAttempts = 10;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        VytComMsg_t big{0, VYT_COM_MSG_VERSION, 0, nullptr};
        if (VytComReceiveMessage(&big, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
            continue;
        if (big.data != nullptr)
        {
            constexpr std::size_t kShownMax = 256;
            const auto* text = static_cast<const char*>(big.data);
            const std::size_t length = big.length > 0 ? static_cast<std::size_t>(big.length) : 0;
            const std::string shown(text, strnlen(text, std::min(length, kShownMax)));
            SIP_TRACE(SIP_TRC_ERROR, "more than 10K message received and disgard it: %s", shown.c_str());
            std::free(big.data);
        }
        return true;
    }
    return false;
}
} // namespace

int cSipControl::sipHandleVytMsg()
{
    int result = 0;
    gShuttingDown = false;
    while (!m_stopMainLoop.load())
    {
        char* block = gReceiveBlock.get();
        VytComMsg_t msg{0, VYT_COM_MSG_VERSION, block != nullptr ? cReceiveBlock::kSize : kReceiveBufferSize,
                        block != nullptr ? static_cast<void*>(block) : sipVytMsgBuffer};
        VytComMsgInfo_t info{};
        // The loop's time outside this wait decides where its SIP messages
        // are parsed (sipIntakeRoute.h).
        gIntakeRoute.waitBegins(static_cast<int64_t>(gethrtime()));
        VytResult_t received = VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, 0, 0);
        gIntakeRoute.waitEnds(static_cast<int64_t>(gethrtime()));
        if (received != VytSuccess && ___VytErrno == VYT_EOVERFLOW && block != nullptr)
        {
            // Larger than the block: it stays queued for the big buffer.
            msg = VytComMsg_t{0, VYT_COM_MSG_VERSION, kReceiveBufferSize, sipVytMsgBuffer};
            received = VytComReceiveMessage(&msg, &info, VYT_COM_NOWAIT, 0, 0);
        }
        if (received != VytSuccess)
        {
            const int err = ___VytErrno;
            if (err == VYT_EINTR)
                continue;
            SIP_TRACE(SIP_TRC_ERROR, "Failed to read a message from the VYT queue, error: %d", err);
            OpLogReport("uagate", __LINE__, 27, 3, 2293810, "Failed to read a message from the VYT queue, error: %d",
                        err);
            if (err == VYT_EOVERFLOW && !dropOversizedMessage(info))
            {
                SIP_TRACE(SIP_TRC_ERROR, "UAGATE Shutting Down:  Unable to get more than 10K message from VYT");
                m_stopMainLoop = true;
            }
            else if (err == VYT_ENOTREG)
                m_stopMainLoop = true;
            continue;
        }
        dispatchVytMsg(msg, info, result);
    }
    SIP_TRACE(SIP_TRC_INFO, "sipHandleVytMsg: leaving the message loop, result %d", result);
    return result;
}

// ---- transport errors and connection results ----------------------------------------

int cSipControl::processSrsTtudErrorMsg(VytComMsg_t& msg, const VytComMsgInfo_t* info)
{
    if (bodyLength(msg) < static_cast<int32_t>(TTUD_ERROR_HEAD_SIZE) || gProcessQueue == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "transport error message of %d bytes dropped", bodyLength(msg));
        return 1;
    }
    ttudError_t err{};
    std::memcpy(&err, msg.data, TTUD_ERROR_HEAD_SIZE);
    SIP_TRACE(SIP_TRC_INFO,
              "UAGATE: Received SRS_TTUD_ERROR_MSG: %d(ctxIdx),%d(reason),%d(msgId), %d(messageType), %d(messageLen)",
              err.ctxIdx, err.reason, err.msgId, static_cast<int>(err.messageType), err.messageLen);
    // A transport that cannot send from the message's own address: the
    // message went again through the other node's transport, which holds it.
    const int fromNode =
        info != nullptr ? sipTransportChoice::nodeOfTransport(std::string(info->senderName,
                                                                          strnlen(info->senderName, sizeof info->senderName)))
                        : 0;
    if (sipTakeTransportRefusal(static_cast<const ttudError_t*>(msg.data), bodyLength(msg), fromNode))
        return 0;
    switch (err.messageType)
    {
    case SRS_IPSEC_BYPASS_MSG:
    {
        static const char* const fmt = "TTUD Failed to send mesage of type SRS_IPSEC_BYPASS_MSG, with msgCode=%d "
                                       "lIpAddr=%d, lPort=%d, rIpAddr=%d, rPort=%d, id=%d.";
        SIP_TRACE(SIP_TRC_ERROR, fmt, wordAt(msg, 20), wordAt(msg, 24), wordAt(msg, 32), wordAt(msg, 28),
                  wordAt(msg, 36), wordAt(msg, 40));
        OpLogReport("uagate", __LINE__, 29, 3, 0x2300a0, fmt, wordAt(msg, 20), wordAt(msg, 24), wordAt(msg, 32),
                    wordAt(msg, 28), wordAt(msg, 36), wordAt(msg, 40));
        break;
    }
    case SRS_TTUD_REGISTER_MSG:
    case SRS_TTUD_UNREGISTER_MSG:
        decodeTtudErrOnSendOfTtudRegUnRegMsg(static_cast<const ttudError_t*>(msg.data), bodyLength(msg),
                                             err.messageType);
        break;
    case SRS_TTUD_OUT_MSG:
        decodeTtudErrOnSendOfTtudOutMsg(static_cast<const ttudError_t*>(msg.data), bodyLength(msg));
        break;
    case SRS_TTUD_CON_CLOSE_MSG:
    {
        static const char* const fmt =
            "TTUD Failed to send mesage of type SRS_TTUD_CON_CLOSE_MSG, seqNum=%d, messageId=%d conHdl=%d.";
        SIP_TRACE(SIP_TRC_ERROR, fmt, wordAt(msg, 20), wordAt(msg, 24), wordAt(msg, 28));
        OpLogReport("uagate", __LINE__, 29, 3, 0x2300aa, fmt, wordAt(msg, 20), wordAt(msg, 24), wordAt(msg, 28));
        break;
    }
    default:
    {
        static const char* const fmt =
            "TTUD Failed to send message from process %s of type %d, (len=%d) TTUD error reason=%d.";
        SIP_TRACE(SIP_TRC_ERROR, fmt, m_myLogicalName.c_str(), static_cast<int>(err.messageType), err.messageLen,
                  err.reason);
        OpLogReport("uagate", __LINE__, 29, 3, 0x2300b4, fmt, m_myLogicalName.c_str(),
                    static_cast<int>(err.messageType), err.messageLen, err.reason);
        break;
    }
    }
    if (err.ctxIdx == -1)
    {
        SIP_TRACE(SIP_TRC_INFO, "Ignoring the TTUD error response for unknown MID");
        return 1;
    }
    if (err.ctxIdx > sipCmnControl.m_maxCalls)
    {
        const std::string key = transactionKeyOf(err.ctxIdx);
        if (key.empty())
        {
            SIP_TRACE(SIP_TRC_INFO, "Transaction not found for TTUD error resp seqnum[%d]", err.ctxIdx);
            return 1;
        }
        const int queue = transactionQueue(key);
        if (queue < 0)
            return 1;
        sip_msg_struct_t* rec = bodyRecord(msg);
        attachKey(rec, key);
        const int status = gProcessQueue[queue].SendMsg(SIPQ_TRANSPORT_ERROR_MSG, rec, 4, false);
        if (status != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "Sending pSipMSgStruct to ProcessQueue[%d] SendMsg SIPQ_TRANSPORT_ERROR_MSG failed, status=%d",
                      queue, status);
            delete rec;
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "SIPQ_TRANSPORT_ERROR_MSG sent to ProcessQueue[%d] for Txn key[%s]", queue,
                  key.c_str());
        return 0;
    }
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(err.ctxIdx, rc, false);
    const int queue = ctx != nullptr && rc == 0 ? contextQueue(ctx) : -1;
    if (queue < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(MainThrd) Failed to get ctxIndex=%d", err.ctxIdx);
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const uint32_t traceId = ctx->getTraceId();
    sip_msg_struct_t* rec = bodyRecord(msg, traceId, traced);
    rec->pSipCtx = ctx;
    const int status =
        gProcessQueue[queue].SendMsg(SIPQ_TRANSPORT_ERROR_MSG, rec, sizeof(sip_msg_struct_t), false);
    if (status != 0)
    {
        // The report is lost for the call: a call under per-call trace shows it too.
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, traceId, "gProcessQueue SendMsg SIPQ_TRANSPORT_ERROR_MSG failed, status=%d",
                       status);
        delete rec;
    }
    return 0;
}

int cSipControl::processSrsTtudConReqResMsg(VytComMsg_t& msg)
{
    if (bodyLength(msg) < static_cast<int32_t>(sizeof(ttudConReqRes_t)) || gProcessQueue == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "connection request result of %d bytes dropped", bodyLength(msg));
        return 1;
    }
    ttudConReqRes_t res{};
    std::memcpy(&res, msg.data, sizeof res);
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Received SRS_TTUD_CON_REQ_RES_MSG, seqNum=%d, connHdl=%d", res.seqNum,
              res.conHdl);
    if (res.seqNum == -1 || res.conHdl == -1)
    {
        SIP_TRACE(SIP_TRC_INFO, "Just ignore it");
        return 0;
    }
    // The handles live in the call's dialog and transactions: the thread
    // that owns them writes them.
    sip_msg_struct_t* rec = nullptr;
    int queue = -1;
    if (res.seqNum > sipCmnControl.m_maxCalls)
    {
        const std::string key = transactionKeyOf(res.seqNum);
        if (key.empty())
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to get transactionKey from the map");
            return 1;
        }
        queue = transactionQueue(key);
        if (queue < 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to get transaction (idx=%d)", res.seqNum);
            return 1;
        }
        rec = bodyRecord(msg);
        attachKey(rec, key);
    }
    else
    {
        int rc = 0;
        cSipContext* ctx = cSipShmData::findContextByIndex(res.seqNum, rc, false);
        queue = ctx != nullptr && rc == 0 ? contextQueue(ctx) : -1;
        if (queue < 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: Failed to get ctx (idx=%d), rc=%d, pSipCtx=%p", res.seqNum, rc,
                      static_cast<void*>(ctx));
            return 1;
        }
        rec = callRecord(msg, ctx);
    }
    return sipQueueRecord(gProcessQueue[queue], SIPQ_TTUD_CON_REQ_RES, rec,
                          "gProcessQueue SendMsg SRS_TTUD_CON_REQ_RES_MSG") == 0
               ? 0
               : 1;
}

void cSipControl::uagatedumpReInitTx()
{
    if (pSipTimerTxData == nullptr)
        return;
    const int before = static_cast<int>(pSipTimerTxData->table().size());
    SIP_TRACE(SIP_TRC_INFO, "(%s) Removing %d transactions", "uagatedumpReInitTx", before);
    pSipTimerTxData->lockAndInitTxList();
    const int removed = before - static_cast<int>(pSipTimerTxData->table().size());
    SIP_TRACE(SIP_TRC_INFO, "UAGATEDUMP manual clean up invoked: %d transactions.", removed);
    OpLogReport("uagate", __LINE__, 2, 2, 2293831, "UAGATEDUMP manual clean up invoked: %d transactions.", removed);
}

void cSipControl::uagatedumpSetSubCSeq()
{
    constexpr int32_t kAhead = 100000;
    SIP_TRACE(SIP_TRC_ERROR, "Starting loop for setting CSeq.");
    cDynShm<cSubscription>* pool = pSipDynShmData != nullptr ? pSipDynShmData->m_subscription : nullptr;
    int subs = 0;
    int updated = 0;
    const int32_t count = pool == nullptr ? 0 : std::min(pSipDynShmData->config().subscriptions, pool->capacity());
    for (int32_t index = 0; index < count; ++index)
    {
        if (!pool->freeList().IsInUse(index))
            continue;
        cSubscription* sub = pool->GetClassPtr(index);
        if (sub == nullptr)
            continue;
        sub->m_notifyIdx += kAhead;
        ++subs;
        ++updated;
        if (sub->getDialogIndex() == -1)
            continue;
        int rc = 0;
        cSipDialogBase* dialog = cSipShmData::findDialogByIndex(sub->getDialogIndex(), rc);
        if (dialog == nullptr)
            continue;
        dialog->m_localSeqNum += kAhead;
        SIP_TRACE(SIP_TRC_DETAIL, "setLocalSeqNum n=%d", dialog->m_localSeqNum);
        ++updated;
    }
    SIP_TRACE(SIP_TRC_ERROR, "Found %d Subs and updated %d Sub/dialog CSeq's.", subs, updated);
}

// ---- transport input --------------------------------------------------------------

void cSipControl::noteFeOverloadState()
{
    E911DAL::eFEstate state = E911DAL::FE_STATE_UNKNOWN;
    if (E911DAL::e911dalFunctionalElmtModifier::getFEState(state) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "Failed to get FE overloaded state.");
        return;
    }
    m_lastFeOvlState = state == E911DAL::FE_STATE_OVERLOADED ? 1 : 0;
    SIP_TRACE(SIP_TRC_INFO, "Getting FE overloaded state: %d", m_lastFeOvlState);
}

void cSipControl::reportFeOverloadState()
{
    const int state = OpOvl_get_ovl_state() > 0 ? 1 : 0;
    if (state == m_lastFeOvlState)
        return;
    // Noted first: a report that fails is not tried again for this state.
    m_lastFeOvlState = state;
    if (E911DAL::e911dalFunctionalElmtModifier::setFEState(E911DAL::FE_STATE_OVERLOADED, state != 0, true) == 0)
        SIP_TRACE(SIP_TRC_INFO, "Set FE overloaded state to status: %d", state);
    else
        SIP_TRACE(SIP_TRC_INFO, "Failed to set FE overloaded state to status: %d", state);
}

int cSipControl::processSrsTtudInMsg(VytComMsg_t& msg, VytComMsgInfo_t& info)
{
    const int32_t bodyLen = bodyLength(msg);
    const auto* in = static_cast<ttudMessageIn_t*>(msg.data);
    const int32_t textLen = bodyLen >= static_cast<int32_t>(TTUD_IN_HEAD_SIZE) ? in->length : 0;
    if (textLen <= 0 || textLen > kMaxSipTextLength ||
        textLen > bodyLen - static_cast<int32_t>(TTUD_IN_HEAD_SIZE))
    {
        SIP_TRACE(SIP_TRC_ERROR, "TTUD message has invalid data length: %d", textLen);
        OpLogReport("uagate", __LINE__, 29, 2, 0x230082, "TTUD message has invalid data length: %d", textLen);
        return 1;
    }
    const char* text = sipTtudText(in);
    const uint32_t length = static_cast<uint32_t>(textLen);
    if (sipTraceOn(SIP_TRC_INFO))
    {
        // The text is traced with its credentials and tokens masked.
        const std::string shown = sipTraceSafeText(text, length);
        SIP_TRACE(SIP_TRC_INFO, "%d [%s:%d transport %d conn %d len %d]\n%s", msg.length,
                  sipTraceAddress(in->remoteAddr).m_text, in->remotePort, in->transport, in->conHdl, textLen,
                  shown.c_str());
    }

    // The repeat of an INVITE refused already gets the same answer again
    // before anything else reads it (RFC 3261 17.2.1): it is no new call and
    // no new refusal.
    if (text[0] == 'I' &&
        sipAnswerRefusedRepeat(std::string_view(text, length),
                               (in->transport == WIB_TT_TLS || in->conHdl != 0) ? in->conHdl : -1,
                               static_cast<int64_t>(gethrtime())))
    {
        countRawSipMsgRcvd(text, length);
        return 1;
    }

    bool high = false;
    if (length >= 7 && text[0] == 'O' && strncasecmp(text, "OPTIONS", 7) == 0)
    {
        if (g_ovl_handler.isXBrandelIgnoreOptionsRequest(text, length))
        {
            const sSipTraceAddress source = sipTraceAddress(in->remoteAddr);
            SIP_TRACE(SIP_TRC_ERROR,
                      "OPTIONS message from %s:%d has been discarded due to overload (to prevent a message flurry)",
                      source.m_text, in->remotePort);
            OpLogReport("uagate", __LINE__, 20, 2, 0x230064,
                        "OPTIONS message from %s:%d has been discarded due to overload (to prevent a message flurry)",
                        source.m_text, in->remotePort);
            sipRemoveHashEntry(text, length);
            countRawSipMsgRcvd(text, length);
            return 1;
        }
        high = true;
    }

    // The INVITE's To and Call-ID, read once for the checks below.
    const cSipOvlHandler::sInviteScan scan = cSipOvlHandler::scanInvite(in);
    // The queue ladder measures every message waiting to be processed: the
    // process threads are where the work piles up when they fall behind. A
    // new call is measured by the backlog of the thread that serves it.
    const int backlog = cSipOvlHandler::backlogOf(scan, in);
    const uint32_t q = static_cast<uint32_t>(backlog);
    bool ask = g_ovl_handler.m_level != 0;
    if (!ask && q >= sipCmnControl.m_setParseThresh_l1)
    {
        g_ovl_handler.m_level = cSipOvlHandler::levelOfLength(q);
        ask = true;
    }
    if (ask && g_ovl_handler.rejectMessage(in, backlog))
    {
        // The sender's authentication entry goes with the refused request:
        // its next attempt is challenged afresh.
        sipRemoveHashEntry(text, length);
        countRawSipMsgRcvd(text, length);
        return 1;
    }
    if (g_ovl_handler.refuseRegisterWhileBehind(in, backlog, static_cast<int64_t>(gethrtime())))
    {
        countRawSipMsgRcvd(text, length);
        return 1;
    }

    const bool newCall = g_ovl_handler.isNewCall(scan, in);
    if (newCall)
        reportFeOverloadState();
    if (newCall && OpOvl_reject_new_call() != 0)
    {
        g_ovl_handler.respondWith503(in, 3, "UAGATE in overload, new call rejected.");
        const sSipTraceAddress source = sipTraceAddress(in->remoteAddr);
        SIP_TRACE(SIP_TRC_ERROR,
                  "UAGATE is in response time overload. New call request from %s:%d rejected to spare system "
                  "resources.",
                  source.m_text, in->remotePort);
        OpLogReport("uagate", __LINE__, 20, 2, 0x23006e,
                    "UAGATE is in response time overload. New call request from %s:%d rejected to spare system "
                    "resources.",
                    source.m_text, in->remotePort);
        sipRemoveHashEntry(text, length);
        countRawSipMsgRcvd(text, length);
        return 1;
    }

    g_ovl_handler.rememberQueuedCall(scan);
    auto* rec = new sip_msg_struct_t(const_cast<ttudMessageIn_t*>(in), msg, info);
    SIP_TRACE(SIP_TRC_DETAIL, "getConnHandle()=0x%x-%d-%d coming from %.64s",
              static_cast<unsigned>(rec->m_connHdl.m_connId), rec->m_connHdl.m_connPath,
              rec->m_connHdl.m_server2server ? 1 : 0, info.senderName);
    sipTakeIngress(rec, high);
    return 0;
}

// ---- call-engine intake -----------------------------------------------------------

int cSipControl::processSrsUceMsgtype(VytComMsg_t& msg)
{
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Received SRS_UCE_MSGTYPE");
    if (!restoreUceMessage(msg))
    {
        ++m_uceRefused.badMessage;
        return 1;
    }
    const int32_t length = bodyLength(msg);
    if (length <= 0 || length > kReceiveBufferSize)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Message has invalid data length: size=%d", msg.length);
        OpLogReport("uagate", __LINE__, 29, 2, 0x23008c, "Message has invalid data length: size=%d", msg.length);
        ++m_uceRefused.badMessage;
        return 1;
    }
    if (length < static_cast<int32_t>(sizeof(cUceBaseMsg)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Message has invalid data length: size=%d", length);
        OpLogReport("uagate", __LINE__, 29, 2, 0x23008c, "Message has invalid data length: size=%d", length);
        ++m_uceRefused.badMessage;
        return 1;
    }
    const auto* h = static_cast<const cUceBaseMsg*>(msg.data);
    const int32_t type = h->m_messageId;
    int32_t index = 0;
    std::memcpy(&index, h->m_destContext.contextName, sizeof index);
    SIP_TRACE(SIP_TRC_INFO, "m_messageId is = %s", getString(static_cast<eSipMsgId>(type)));
    const sUceCallTrace trace = uceCallTrace(h);
    if (trace.detailed || sipTraceOn(SIP_TRC_INFO))
        SIP_CALL_TRACE(SIP_TRC_INFO, trace.detailed, trace.id,
                       "INFO: Incoming UCE msg has callTraceId = %d, callTraceDetailedFlag=%d",
                       static_cast<int>(trace.id), trace.detailed ? 1 : 0);

    if (type == UCE_MSGTYPE_AUDIT)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received an audit request from UCE");
        int32_t kind = 0;
        if (length >= 76)
            std::memcpy(&kind, static_cast<const unsigned char*>(msg.data) + 72, sizeof kind);
        // The engine asks of a call it may hold answered ahead of what it
        // sent (its partner lost as it sent the answer): only a leg that
        // heard of the answer is acknowledged.
        const bool askAnswered = length > 77 && static_cast<const unsigned char*>(msg.data)[77] != 0;
        int32_t result = 2;
        if (kind == 1)
        {
            // The whole id is compared: the slot may hold a later call by
            // now, which says nothing of the audited one. The call must
            // still be served by the engine context that asks (or by the
            // engine call a transferred leg is moving into).
            const cSipContext* ctx =
                cSipShmData::findContextById(h->m_destContext.contextName, ownProcessGroupIsFirst());
            const auto serves = [h](const sCommonContextId& id) {
                return id.contextType == h->m_sourceContext.contextType && id.sameName(h->m_sourceContext);
            };
            if (ctx == nullptr)
                SIP_TRACE(SIP_TRC_INFO, "No SIP Context found, return a NACK");
            else if (!serves(ctx->m_destContext) && !serves(ctx->m_transferContext))
            {
                char asked[2 * sizeof h->m_sourceContext.contextName + 1] = {};
                char held[sizeof asked] = {};
                ctxToStr(h->m_sourceContext.contextName, asked, static_cast<int>(sizeof h->m_sourceContext.contextName));
                ctxToStr(ctx->m_destContext.contextName, held, static_cast<int>(sizeof ctx->m_destContext.contextName));
                SIP_TRACE(SIP_TRC_INFO,
                          "SIP context found but invalid UCE context, therefore send a NACK, uceSrcCtx=%s,sipDestCtx=%s",
                          asked, held);
            }
            else if (askAnswered && !legAnswered(*ctx))
                SIP_TRACE(SIP_TRC_INFO, "SIP Context found but not answered, asked whether it is: send a NACK");
            else
            {
                SIP_TRACE(SIP_TRC_INFO, "SIP Context found and a valid UCE context, send an ACK");
                result = 1;
            }
        }
        sendAuditAnswer(h, result);
        return 0;
    }
    if (type > 44 || type <= 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Received an unrecognized UCE message type: %d", type);
        OpLogReport("uagate", __LINE__, 29, 3, 0x2301c2, "Received an unrecognized UCE message type: %d", type);
        // No context is looked up for it: it goes as a message of no call.
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get related Context. IGNORING UCE RELEASE");
        ++m_uceRefused.badMessage;
        return 0;
    }
    if (type == UCE_MSGTYPE_SETUP)
    {
        // A new call: a context under a generated Call-ID (a second try when
        // the Call-ID is taken), on the thread of its called user.
        const bool traced = trace.traced;
        const uint32_t traceId = trace.id;
        cSipContext* ctx = contextCreateForSetup(traced, traceId);
        if (ctx == nullptr || gProcessQueue == nullptr || gMaxProcessQueues < 1)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipMainThread Unable to Create Uce Ctx");
            if (ctx != nullptr)
                cSipShmData::freeContextByIndex(ctx->getIndex(), traced, static_cast<int32_t>(traceId));
            // The main loop releases the refused SETUP, for congestion.
            ++m_uceRefused.noRoom;
            return 1;
        }
        char called[128] = {};
        if (length >= static_cast<int32_t>(cUceSetup::kFixedLength))
        {
            const auto* setup = static_cast<const cUceSetup*>(msg.data);
            if (setup->m_calledPartyReceived != 0)
                setup->m_calledParty.get(called, sizeof called);
        }
        const int thread = sipHashThread(called, gMaxProcessQueues);
        ctx->setThreadId(thread);
        // The record may take the body: what a refusal answers is kept apart.
        cUceBaseMsg head;
        std::memcpy(static_cast<void*>(&head), h, sizeof head);
        auto* rec = takingBodyRecord(msg, traceId, traced);
        rec->pSipCtx = ctx;
        if (sipQueueRecord(gProcessQueue[thread], SIPQ_UCE_MSG, rec, "gProcessQueue SendMsg SIPQ_UCE_MSG") != 0)
        {
            cSipShmData::freeContextByIndex(ctx->getIndex(), traced, static_cast<int32_t>(traceId));
            sendReleaseForRefusedSetup(*this, &head);
        }
        return 0;
    }
    if (type == UCE_MSGTYPE_INFORMATION)
    {
        // Keyset, pickup-group and hot-desking information concerns no single
        // call of this thread: the first process thread takes it.
        SIP_TRACE(SIP_TRC_INFO, "UCE Information message receieved from VYT Dispatcher.");
        if (gProcessQueue == nullptr || gMaxProcessQueues < 1)
            return 0;
        auto* rec = bodyRecord(msg, trace.id, trace.traced);
        sipQueueRecord(gProcessQueue[0], SIPQ_UCE_INFO_MSG, rec, "gProcessQueue SendMsg SIPQ_UCE_INFO_MSG");
        return 0;
    }
    // A network call-pickup request belongs to the context of its exchange,
    // which the first request of the exchange creates.
    const int32_t infoType = length >= 80 && (type == UCE_MSGTYPE_INFO_REQUEST || type == UCE_MSGTYPE_INFO_RESPONSE)
                                 ? static_cast<const cUceInfoRequest*>(msg.data)->m_InfoType
                                 : 0;
    if (type == UCE_MSGTYPE_INFO_REQUEST)
        SIP_TRACE(SIP_TRC_INFO, "UCE_MSGTYPE_INFO_REQUEST message receieved from VYT Dispatcher.");
    else if (type == UCE_MSGTYPE_INFO_RESPONSE)
        SIP_TRACE(SIP_TRC_INFO, "UCE_MSGTYPE_INFO_RESPONSE receieved from VYT Dispatcher.");
    // Every information request is first tested for network call pickup
    // (the test writes its own line).
    const bool nwCpuRequest = type == UCE_MSGTYPE_INFO_REQUEST && sipInfoReqIsToGatewayNWCpu(msg.data, length);
    // An information request is never refused: one that finds no context
    // is dropped with its trace.
    if (type == UCE_MSGTYPE_INFO_REQUEST && !nwCpuRequest && infoType != REQ_DCPU)
    {
        sipQueueAcarRequest(msg);
        return 0;
    }
    if (nwCpuRequest)
    {
        SIP_TRACE(SIP_TRC_INFO, "sipInfoReq is to Gateway for NW CPU.");
        cSipContext* exchange = nullptr;
        if (contextNWCpuGet(msg, exchange) != 0 || gProcessQueue == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipMainThread Unable to Get Ctx for ACAR");
            return 0;
        }
        const int64_t thread = exchange->getThreadId();
        if (thread < 0 || thread >= gMaxProcessQueues)
        {
            SIP_TRACE(SIP_TRC_ERROR, "sipMainThread context index=%d holds thread %ld outside the process queues",
                      exchange->getIndex(), static_cast<long>(thread));
            return 0;
        }
        auto* rec = bodyRecord(msg, trace.id, trace.traced);
        // The first request of an exchange brings its new context, which its
        // thread makes the QSIG application's; a later one goes unbound, and
        // the thread finds the running exchange by its pickup key.
        if (exchange->getApplKind() != SIP_APPL_QSIG)
        {
            SIP_TRACE(SIP_TRC_INFO, "initial NW CPU message.");
            rec->pSipCtx = exchange;
        }
        sipQueueRecord(gProcessQueue[thread], SIPQ_CPU_REQ_MSG, rec, "gProcessQueue SendMsg SIPQ_CPU_REQ_MSG");
        return 0;
    }
    // A directed-pickup request names no call: the first process thread.
    if (type == UCE_MSGTYPE_INFO_REQUEST && sipInfoReqIsDirectedCallPickup(msg.data, length))
    {
        if (gProcessQueue != nullptr)
            sipQueueRecord(gProcessQueue[0], SIPQ_CPU_REQ_MSG,
                           bodyRecord(msg, trace.id, trace.traced),
                           "gProcessQueue SendMsg SIPQ_CPU_REQ_MSG");
        return 0;
    }
    const uint32_t queueId =
        type == UCE_MSGTYPE_INFO_RESPONSE && infoType == SIP_NWCPU_RESPONSE_INFO ? SIPQ_CPU_RESP_MSG : SIPQ_UCE_MSG;
    // The call's context by the index of the destination context, in the own
    // range; not asked quietly (a free context is traced in detail).
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndex(index, rc, false);
    // The index of the destination context names no call here.
    if (ctx == nullptr)
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get the ctx index=%d", index);
    // The RELEASE of an engine call taken over from the lost partner that
    // names a leg never copied here (its slot free, or holding a later call
    // of another engine call) goes to the call's leg that was, as if
    // addressed to it; the named side gets its RELEASEACK as for a call
    // that is gone.
    cSipContext* leg = type == UCE_MSGTYPE_RELEASE && m_partnerCallsTakenOver &&
                               (ctx == nullptr || servesAnotherEngineCall(*ctx, h->m_sourceContext))
                           ? legOfEngineCall(h->m_sourceContext)
                           : nullptr;
    if (leg != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO,
                  "LVL1:RELEASE of engine call taken over for a context not held here (index %d): call %s of the "
                  "same engine call released",
                  index, leg->getCallId());
        sendReleaseAckForVanished(*this, h);
        auto* addressed = static_cast<cUceBaseMsg*>(msg.data);
        addressed->m_destContext = leg->m_sourceContext;
        addressed->m_callSide = leg->getUaType() == UA_CLIENT ? UCE_CALL_SIDE_B : UCE_CALL_SIDE_A;
        std::memcpy(&index, addressed->m_destContext.contextName, sizeof index);
        ctx = leg;
    }
    if (ctx == nullptr && type == UCE_MSGTYPE_INFO_RESPONSE)
    {
        // An answer to a request of a call that is gone: refused.
        ++m_uceRefused.unknownCall;
        return 1;
    }
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get related Context. IGNORING UCE RELEASE");
        ++m_uceRefused.unknownCall;
        if (type == UCE_MSGTYPE_RELEASE)
            sendReleaseAckForVanished(*this, h);
        else if (type == UCE_MSGTYPE_MWC_INFO &&
                 length >= static_cast<int32_t>(offsetof(cUceMultiWayCallInfo, m_info) +
                                                offsetof(sUceMWCInfo, m_multiWayCallInfoType) + sizeof(int32_t)) &&
                 static_cast<const cUceMultiWayCallInfo*>(msg.data)->m_info.m_multiWayCallInfoType ==
                     UCE_MWCI_UPDATE_CTX_REQ)
            sendMwcUpdateRespForVanished(*this, h);
        return 0;
    }
    OpOvl_note_end_event(type, reinterpret_cast<const char*>(h->m_destContext.contextName));
    // The thread stored in the context indexes the queues only when it names one.
    const int64_t thread = ctx->getThreadId();
    if (thread < 0 || thread >= gMaxProcessQueues)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipMainThread context index=%d holds thread %ld outside the process queues", index,
                  static_cast<long>(thread));
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "sipMainThread existing context threadId=%ld, ctxIndex=%d", static_cast<long>(thread),
              index);
    auto* rec = takingBodyRecord(msg, trace.id, trace.traced);
    rec->pSipCtx = ctx;
    sipQueueRecord(gProcessQueue[thread], queueId, rec, "gProcessQueue SendMsg SIPQ_UCE_MSG");
    return 0;
}

// ---- shut-down --------------------------------------------------------------------

namespace
{
// During the drain only what finishes calls is passed on: a BYE over a
// connection (over UDP the phone sends it again to the partner), the 200 to
// a BYE, an ACK.
bool passesDrain(const char* text, int32_t length, int32_t transport)
{
    if (length >= 7 && std::strncmp(text, "BYE sip", 7) == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, " BYE is received ");
        if (transport == WIB_TT_UDP)
        {
            SIP_TRACE(SIP_TRC_INFO, "BYE is received over UDP.  Ignore...");
            return false;
        }
        return true;
    }
    if (length >= 12 && std::strncmp(text, "SIP/2.0 200 ", 12) == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, " 200 OK is received");
        const std::string view(text, static_cast<std::size_t>(length));
        const std::size_t at = view.find("CSeq:");
        if (at == std::string::npos)
        {
            SIP_TRACE(SIP_TRC_INFO, "CSeq header not found in 200 OK msg");
            return false;
        }
        const std::size_t eol = view.find('\r', at);
        if (view.substr(at, eol == std::string::npos ? std::string::npos : eol - at).find("BYE") != std::string::npos)
        {
            SIP_TRACE(SIP_TRC_INFO, "BYE is found in CSeq header for 200 OK msg");
            return true;
        }
        SIP_TRACE(SIP_TRC_INFO, "BYE not found in CSeq header for 200 OK msg");
        return false;
    }
    if (length >= 7 && std::strncmp(text, "ACK sip", 7) == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, " ACK is received");
        return true;
    }
    SIP_TRACE(SIP_TRC_INFO, " NOT BYE or ACK or 200 OK msg");
    return false;
}
} // namespace

bool sipShutdownDrainPasses(const char* text, int32_t length, int32_t transport)
{
    return passesDrain(text, length, transport);
}

namespace
{
// One instance of the node asks the call engine of the other node to audit
// every call: "uagate_G1" on node 1 asks "ucebk3", "uagate_G2" on node 2
// asks "ucebk1".
void sendAuditAllRequest(const std::string& alias)
{
    const int32_t node = sipCmnControl.getNodeNumber();
    const char* engine = nullptr;
    if (node == 1 && alias == "uagate_G1")
        engine = "ucebk3";
    else if (node == 2 && alias == "uagate_G2")
        engine = "ucebk1";
    if (engine == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "LVL1:UAGATE sending AuditTypeAuditAll  from(%s)", alias.c_str());
    unsigned char body[136] = {};
    auto* h = reinterpret_cast<cUceBaseMsg*>(body);
    h->m_messageId = UCE_MSGTYPE_AUDIT;
    h->m_sourceAliasName.set(alias.c_str());
    const int32_t auditAll = 3;
    std::memcpy(body + 72, &auditAll, sizeof auditAll);
    VytComMsg_t out{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof body, body};
    if (QuvVytComSendMessage(engine, &out, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: UAGATE failed to send AuditTypeAuditAll  to %s; errorNo=%d", engine,
                  ___VytErrno);
    else
        SIP_TRACE(SIP_TRC_INFO, "LVL1:UAGATE sent AuditTypeAuditAll  to UCE(%s)", engine);
}
} // namespace

bool sipShutdownDrainEngineMessage(const cSipControl& control, VytComMsg_t& msg)
{
    if (!restoreUceMessage(msg) || bodyLength(msg) < static_cast<int32_t>(sizeof(cUceBaseMsg)))
        return false;
    const auto* h = static_cast<const cUceBaseMsg*>(msg.data);
    const int32_t type = h->m_messageId;
    if (type != UCE_MSGTYPE_ANSWER && type != UCE_MSGTYPE_RELEASE && type != UCE_MSGTYPE_RELEASEACK)
    {
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: SRS_UCE_MSGTYPE received but it is not ANSWER, RELEASE or RELEASE ACK.  Ignore..");
        return false;
    }
    int32_t index = 0;
    std::memcpy(&index, h->m_destContext.contextName, sizeof index);
    int rc = 0;
    cSipContext* ctx = cSipShmData::findContextByIndexAndRange(index, ownProcessGroupIsFirst(), rc);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipMainThread Unable to Get Uce Ctx");
        if (type == UCE_MSGTYPE_RELEASE)
            sendReleaseAckForVanished(control, h);
        return false;
    }
    const int64_t thread = ctx->getThreadId();
    if (gProcessQueue == nullptr || thread < 0 || thread >= gMaxProcessQueues)
    {
        SIP_TRACE(SIP_TRC_ERROR, "sipMainThread context index=%d holds thread %ld outside the process queues", index,
                  static_cast<long>(thread));
        return false;
    }
    SIP_TRACE(SIP_TRC_ERROR, "sipMainThread existing context threadId=%ld, ctxIndex=%d", static_cast<long>(thread),
              index);
    auto* rec = bodyRecord(msg, static_cast<uint32_t>(h->m_traceId), h->m_traceFlag != 0);
    rec->pSipCtx = ctx;
    return sipQueueRecord(gProcessQueue[thread], SIPQ_UCE_MSG, rec, "gProcessQueue SendMsg SIPQ_UCE_MSG") == 0;
}

void cSipControl::processVytMsgNmShutDownRequest(VytComMsg_t& msg, VytComMsgInfo_t&)
{
    bThreadShutDown = true;
    int32_t timeout = 0;
    if (bodyLength(msg) >= static_cast<int32_t>(sizeof(VytNmShutdownMsg_t)))
        timeout = static_cast<const VytNmShutdownMsg_t*>(msg.data)->timeoutMs;
    // Without a partner to take over, the element-state subscribers hear
    // that this element goes down.
    if (activeProcess && (!m_cluster || sipCmnControl.m_partnerSipProcState == 1) && gProcessQueue != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, !m_cluster ? "UAGATE: VYT_MSG_NM_SHUTDOWNREQUEST recv - simplex has no partner"
                                           : "UAGATE: VYT_MSG_NM_SHUTDOWNREQUEST recv - cluster partner is not running");
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: SIPQ_SUBSCRIBENOTIFY_GOING_DOWN");
        sipQueueRecord(gProcessQueue[0], SIPQ_SUBSCRIBENOTIFY_GOING_DOWN, bodyRecord(msg), "gProcessQueue SendMsg");
    }
    VytNmChangeAliasMembership(VYT_NM_ALIAS_RELEASE);
    SIP_TRACE(SIP_TRC_INFO, "UAGATE: Received VYT_MSG_NM_SHUTDOWNREQUEST with timeout=%d", timeout);

    VytComQueueInfo_t qi{};
    int32_t count = 0;
    if (VytComQueueInfo(m_myLogicalName.c_str(), &qi) != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to get queue info, error: %d", ___VytErrno);
        OpLogReport("uagate", __LINE__, 27, 3, 0x230096, "Failed to get queue info, error: %d", ___VytErrno);
    }
    else
        count = qi.waitingMessages + qi.heldMessages;
    if (count < 1)
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: No Messages founde in VYT queue exit gracefully");
    else
        SIP_TRACE(SIP_TRC_INFO, "UAGATE: Messages in Queue msgInQ=%d(%d+%d) when VYT_MSG_NM_SHUTDOWNREQUEST recv",
                  count, qi.waitingMessages, qi.heldMessages);
    int processed = 0;
    while (count > 0)
    {
        VytComMsg_t in{0, VYT_COM_MSG_VERSION, kReceiveBufferSize, sipVytMsgBuffer};
        VytComMsgInfo_t info{};
        if (VytComReceiveMessage(&in, &info, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
        {
            const int error = ___VytErrno;
            SIP_TRACE(SIP_TRC_ERROR, "Failed to read a message from the VYT queue, error: %d", error);
            OpLogReport("uagate", __LINE__, 27, 3, 0x230032, "Failed to read a message from the VYT queue, error: %d",
                        error);
            SIP_TRACE(SIP_TRC_ERROR, "VYT messages in Queue:(%d), but failed to read", count);
            break;
        }
        --count;
        if (static_cast<uint32_t>(in.type) == SRS_TTUD_IN_MSG)
        {
            const int32_t bodyLen = bodyLength(in);
            const auto* t = static_cast<ttudMessageIn_t*>(in.data);
            const bool text = bodyLen >= static_cast<int32_t>(TTUD_IN_HEAD_SIZE) && t->length > 0 &&
                              t->length <= kMaxSipTextLength &&
                              t->length <= bodyLen - static_cast<int32_t>(TTUD_IN_HEAD_SIZE);
            if (!text)
                SIP_TRACE(SIP_TRC_ERROR, "No data present in SRS_TTUD_IN_MSG received from TTUD");
            if (!text || !passesDrain(sipTtudText(t), t->length, t->transport))
            {
                SIP_TRACE(SIP_TRC_INFO, "UAGATE: SRS_TTUD_IN_MSG but it is not BYE, 200 OK or ACK.  Ignore...");
                continue;
            }
            if (gParseQueue.quvThrQueueMaxThreshold(sipCmnControl.getMaxMsgQueueSize(),
                                                    static_cast<int32_t>(sipCmnControl.m_setParseDropThresh)))
            {
                SIP_TRACE(SIP_TRC_ERROR, "gParseQueue SendMsg Max 'Drop Dead' Threshold=%d reached.",
                          static_cast<int>(sipCmnControl.m_setParseDropThresh));
                OpOvl_increment_count(2);
                continue;
            }
            auto* rec = new sip_msg_struct_t(const_cast<ttudMessageIn_t*>(t), in, info);
            if (const int status = sipTakeIngress(rec, false); status == 0)
            {
                SIP_TRACE(SIP_TRC_INFO, "gParseQueue SendMsg success, status=%d", status);
                ++processed;
            }
        }
        else if (static_cast<uint32_t>(in.type) == UCE_VYT_MSGTYPE_CALL)
        {
            SIP_TRACE(SIP_TRC_INFO, "UAGATE: Received SRS_UCE_MSGTYPE");
            if (sipShutdownDrainEngineMessage(*this, in))
                ++processed;
        }
        else
            SIP_TRACE(SIP_TRC_INFO, "Not processing this message at Shutdown msgType=%x ",
                      static_cast<unsigned>(in.type));
    }
    SIP_TRACE(SIP_TRC_DETAIL, " Messages Processed: %d ", processed);
    cSipInit::sipEmptyInitFileAtStop();
    sendAuditAllRequest(m_myAlias);
    // The drained messages and the going-down notice are worked off by the
    // parse and process threads before the main loop stops: it waits until
    // they are idle (seen so twice, 10 ms apart: a thread may hand a message
    // on to another), at most the shut-down pause.
    const auto pauseEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_shutdownPauseMs);
    for (int idleSeen = 0; idleSeen < 2 && std::chrono::steady_clock::now() < pauseEnd;)
    {
        idleSeen = sipWorkersIdle() ? idleSeen + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SIP_TRACE(SIP_TRC_ERROR, "UAGATE: Exiting gracefully... ");
    m_stopMainLoop = true;
    gShuttingDown = true;
}

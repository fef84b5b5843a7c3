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
#include "sipViaParts.h"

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
    if (sip == nullptr)
        return 0;
    const bool traced = (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0;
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
    // The dialog layer has processed the message when it returns and keeps
    // nothing of the record: the thread frees it in every case.
    if (sipProcessNetworkMessage(rec, sip) != 0)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, rec->m_traceCallId, "%s not taken by the dialog layer", getString(id));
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
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, rec->m_traceCallId,
                       "============================> SIPQ_UCE_MSG <============================");
        return 0;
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

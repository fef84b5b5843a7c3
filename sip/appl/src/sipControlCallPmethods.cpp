// Queue messages on the process threads: the received SIP messages, the
// call-engine messages, timers and service messages that the main thread
// and the parse thread queue to the thread that owns the call.
#include "sipControl.h"

#include "headerFields.h"
#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipQMessageDelete.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstring>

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

// The trunk application: the object, its attribute answers, post-event
// processing, internal and timer events, the held call-engine messages and
// release.
#include "sipNNIAppl.h"

#include "VytCom.h"
#include "VytTm.h"
#include "OpLog.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipCallAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipEvent.h"
#include "sipEventData.h"
#include "sipMsgIds.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUceMediaModInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// Frees a copy made by copyVytComMsg_t (body, then header).
void freeCopy(VytComMsg_t*& msg)
{
    if (msg == nullptr)
        return;
    freeVytComMsg(msg);
    msg = nullptr;
}

// Event id of a call-engine multi-way call information message.
constexpr int32_t kUceMwciEvent = 208;
// Request kind of a PRACK transaction in a transaction time-out.
constexpr const char* kPrackMethod = "PRACK";
// The operator-log event of an outgoing message that could not be sent.
constexpr unsigned int kTlsSendFailureLogId = 2556015;

// The transaction a time-out is of: the event's source when the
// transaction raised it here itself, else the owner of the expired timer
// (the dialog passes its transactions' time-outs on with itself as the
// source; the transaction lives until its time-out has been handled).
cSipTransactionBase* timedOutTransaction(const cSipEvent& event)
{
    if (event.m_sourceHandler != nullptr && event.m_sourceHandler->handlerType() == 0)
        return dynamic_cast<cSipTransactionBase*>(event.m_sourceHandler);
    const auto* timer = static_cast<const cSipTimer*>(event.m_data);
    if (timer == nullptr || timer->m_handler == nullptr || timer->m_handler->handlerType() != 0)
        return nullptr;
    return dynamic_cast<cSipTransactionBase*>(timer->m_handler);
}
} // namespace

cSipNNIAppl::cSipNNIAppl() noexcept
{
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_retryAfterMsg = nullptr;
    m_retryAfterCallState = 0;
    m_retryAfterSuppressInviteWithoutSdp = false;
    m_retryAfterDataFlag = false;
    m_queuedUceMsg = nullptr;
    init();
}

cSipNNIAppl::cSipNNIAppl(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r), cSipBaseCallpAppl(r),
      // The list links are kept by copying them onto themselves.
      cDynShmListObject<cSipNNIAppl>(*static_cast<cDynShmListObject<cSipNNIAppl>*>(this))
{
    // Process-heap copies of the process that made them.
    m_queuedUceMsg = nullptr;
    m_retryAfterMsg = nullptr;
    m_retryAfterDataFlag = false;
}

void cSipNNIAppl::init()
{
    m_parent.Init();
    m_context.m_index = -1;
    std::memset(&m_bits, 0, sizeof m_bits);
    m_queuedUceMsg = nullptr;
}

bool cSipNNIAppl::isSessionTimerEnable() const
{
    return applicationSupportSessionTimerFeature() && m_bits.m_xlaEndpointSessionTimer;
}

bool cSipNNIAppl::isPrackEnable() const
{
    if (sipCmnControl.getAsSipAppliance())
    {
        SIP_TRACE(SIP_TRC_DETAIL, "isPrackEnableForTamrel(): %d", 1);
        return true;
    }
    return m_bits.m_xlaEpAttrPrackEnable;
}

int cSipNNIAppl::postProcessPrackResponse(cSipEvent&)
{
    const int rc = sipEndPrackWait(*this);
    if (cSipContext* ctx = getCallContext())
    {
        ctx->setPrackFlag(cSipContext::PRACK_RCVD, false);
        // The trunk's own record of the exchange's end, under the leg's key.
        SIP_TRACE(SIP_TRC_DETAIL, "setPrackSent to: %d", 0);
        SIP_TRACE(SIP_TRC_DETAIL, "setPrackTransCompleted to: %d", 1);
    }
    return rc;
}

int cSipNNIAppl::postProcessPrack(cSipEvent& event)
{
    // The peer's PRACK is being answered from here on (the shared answer
    // marks it first thing once it has the context).
    if (getCallContext() != nullptr)
        SIP_TRACE(SIP_TRC_DETAIL, "setPrackRcvd to: %d", 1);
    // The 200 OK to a valid PRACK goes through the trunk's own 200 sender,
    // which carries the call's trace data; its result is the result.
    const int rc = sipAnswerPrackOfPeer(*this, event, [](cSipBaseCallpAppl& appl, cSipEvent& ev) {
        return static_cast<cSipNNIAppl&>(appl).sipConstructAndSend200OK("PRACK", ev);
    });
    if (cSipContext* ctx = getCallContext())
    {
        ctx->setPrackFlag(cSipContext::PRACK_RCVD, false);
        ctx->setPrackFlag(cSipContext::PRACK_SENT, false);
        SIP_TRACE(SIP_TRC_DETAIL, "setPrackTransCompleted to: %d", 1);
    }
    return rc;
}

void cSipNNIAppl::setPrackInterworkAllowed(bool allowed)
{
    m_prackInterworkAllowed = allowed;
    SIP_TRACE(SIP_TRC_DETAIL, "setPrackInterworkAllowed: %d", allowed);
}

int cSipNNIAppl::sipProcessInternalEvent(cSipEvent& event)
{
    if (event.m_eventId == cSipEvent::eReplaceDialog)
    {
        auto* dialog = static_cast<cSipDialogBase*>(event.m_data);
        m_activeDialog.m_index = dialog != nullptr ? dialog->getIndex() : -1;
    }
    return 0;
}

int cSipNNIAppl::postProcessReplaceDialog(cSipEvent& event)
{
    return sipProcessInternalEvent(event);
}

int cSipNNIAppl::sipProcessApplicationTimerEvent(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    if (event.m_eventId == cSipEvent::eTxTimeout && ctx->prackFlag(cSipContext::PRACK_SENT))
    {
        const cSipTransactionBase* tx = timedOutTransaction(event);
        if (tx != nullptr && std::strcmp(tx->m_method, kPrackMethod) == 0)
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: PRACK transaction timeout. Let the call continue");
            return sipEndPrackWait(*this);
        }
    }
    if (event.m_eventId == cSipEvent::eTimerExpired)
    {
        int32_t word0 = 0;
        if (event.m_data != nullptr)
            std::memcpy(&word0, static_cast<const VytTmNotifyMsg*>(event.m_data)->m_userData, sizeof word0);
        if (static_cast<int32_t>(static_cast<uint32_t>(word0) >> 16) == SIP_TIMER_UPH)
            processUpdateResponseTimeout(event);
        return 0;
    }
    if (event.m_eventId == cSipEvent::eTransportError && sipCmnControl.getAsSipAppliance())
    {
        cSipDialogBase* dialog = getActiveDialog();
        if (dialog != nullptr && dialog->m_transportType == 2)
        {
            SIP_TRACE(SIP_TRC_ERROR,
                      "%s could not send a message (SRS_TTUD_OUT_MSG) over TLS: check the communication "
                      "and the certificates", "uagate");
            // The operator sees it too: a TLS peer that cannot be reached
            // usually means a certificate or link problem at the site.
            OpLogReport("uagate", __LINE__, 27, 3, kTlsSendFailureLogId,
                        "%s could not send a message (SRS_TTUD_OUT_MSG) over TLS: check the communication and the "
                        "certificates",
                        "uagate");
        }
    }
    return sipCallStateEngine(nullptr, event, ctx);
}

void cSipNNIAppl::sipPostProcessEvent(cSipEvent&)
{
    sipApplPostProcessEvent(*this, "sipNNIAppl");
}

void cSipNNIAppl::addChild(cSipEventHandler*, eSipObjectType) {}

void cSipNNIAppl::removeChild(cSipEventHandler* child, eSipObjectType type)
{
    SIP_TRACE(SIP_TRC_DETAIL, "ot=%d", type);
    if (type != SIP_OBJ_DIALOG || child == nullptr || child->handlerType() != 1)
        return;
    auto* dialog = dynamic_cast<cSipDialogBase*>(child);
    if (dialog != nullptr && m_activeDialog.m_index != -1 && dialog->getIndex() == m_activeDialog.m_index)
        m_activeDialog.m_index = -1;
}

void cSipNNIAppl::queueUCEMessage(const VytComMsg_t* msg)
{
    if (msg == nullptr)
        return;
    deleteQueuedMessage();
    m_queuedUceMsg = copyVytComMsg_t(msg);
}

void cSipNNIAppl::deleteQueuedMessage()
{
    freeCopy(m_queuedUceMsg);
}

void cSipNNIAppl::processQueuedUCEMessage()
{
    if (m_queuedUceMsg == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "DeQueuing MWCI. Processing...");
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && ctx->getSipAppl() != nullptr)
    {
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_uceMsg = m_queuedUceMsg;
        generateAndProcessEvent(ctx->getSipAppl(), kUceMwciEvent, &request);
    }
    deleteQueuedMessage();
}

void cSipNNIAppl::addRetryAfterData(const VytComMsg_t* msg, eCallState state, bool suppressInviteWithoutSdp)
{
    if (msg == nullptr || getCallContext() == nullptr)
        return;
    SIP_TRACE(SIP_TRC_INFO, "Adding one message in the queue");
    // One message at most: the caller stores only while none is held.
    freeCopy(m_retryAfterMsg);
    m_retryAfterMsg = copyVytComMsg_t(msg);
    m_retryAfterCallState = state;
    m_retryAfterSuppressInviteWithoutSdp = suppressInviteWithoutSdp;
    m_retryAfterDataFlag = true;
}

void cSipNNIAppl::clearRetryAfterData()
{
    if (m_retryAfterMsg != nullptr)
        SIP_TRACE(SIP_TRC_INFO, "Clearing ");
    freeCopy(m_retryAfterMsg);
    m_retryAfterCallState = 0;
    m_retryAfterSuppressInviteWithoutSdp = false;
    m_retryAfterDataFlag = false;
}

void cSipNNIAppl::sipFreeAppl()
{
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog != nullptr)
    {
        cSipEventHandler* parent = dialog->m_parent.Get();
        if (parent == static_cast<cSipEventHandler*>(this))
            dialog->terminate(nullptr);
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "Attempting to free a dialog that does not point to us! m_parent(%p), this(%p)", static_cast<void*>(parent), static_cast<void*>(this));
    }
    // Also without a context: the UPDATE handler goes in any case.
    sipFreeBaseCallpAppl(getCallContext());
    m_activeDialog.m_index = -1;
    deleteQueuedMessage();
    clearRetryAfterData();
    // This very element, as a call application's.
    cSipShmData::freeSipNNIAppl(this);
}

int cSipNNIAppl::sipHandleNotify(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cSipNNIAppl::sipHandleNotify: NULL CTX Pointer.");
        return 1;
    }
    cSip* msg = getSipObjFromEvent(event);
    cSipDialogBase* dialog = getActiveDialog();
    // The answer repeats the NOTIFY's call type.
    const std::string callType = sipFirstCallTypeValue(msg);
    const std::string answerHeaders = callType.empty() ? std::string() : "X-Brandel-Call-Type: " + callType + "\r\n";
    if (msg == nullptr || !msg->eventExists() || strcasecmp(msg->getEventType().c_str(), "talk") != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR,
                  "cSipNNIAppl::sipHandleNotify:Malformed syntax. We expect the NOTIFY to contain EVENT: "
                  "talk.");
        generateErrResponse(400, "NOTIFY", ctx, msg, dialog, nullptr, answerHeaders);
        return 0;
    }
    int rc = 0;
    cSipContext* peer = cSipShmData::findContextByIndex(ctx->m_peerCtxIndex, rc, true);
    if (peer == nullptr)
    {
        // The other leg is gone: the NOTIFY is answered rather than left to
        // its transaction's time-out.
        SIP_TRACE(SIP_TRC_ERROR, "cSipNNIAppl::sipHandleNotify:Failed to get the Peer ctx index=%d", ctx->m_peerCtxIndex);
        generateErrResponse(481, "NOTIFY", ctx, msg, dialog, nullptr, answerHeaders);
        return 1;
    }
    if (peer->m_talkEventSupported == 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "cSipNNIAppl::sipHandleNotify: B-party is not allowed to auto talk.");
        generateErrResponse(405, "NOTIFY", ctx, msg, dialog, nullptr, answerHeaders);
        return 0;
    }
    generateErrResponse(200, "NOTIFY", ctx, msg, dialog, nullptr, answerHeaders);
    cSipBaseCallpAppl* peerAppl = peer->getSipAppl();
    const eSipApplKind kind = peer->getApplKind();
    if (peerAppl == nullptr || (kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE))
        return 0;
    // A leg on another process thread is served there: its thread gets a
    // bounded copy of what it needs.
    const int64_t peerThread = peer->getThreadId();
    if (peerThread != ctx->getThreadId() && gProcessQueue != nullptr && peerThread >= 0 &&
        peerThread < gMaxProcessQueues)
    {
        sSipTalkNotifyRequest talk{};
        talk.m_ctxIndex = peer->getIndex();
        std::snprintf(talk.m_callId, sizeof talk.m_callId, "%s", peer->getCallId());
        std::snprintf(talk.m_eventPackage, sizeof talk.m_eventPackage, "%s", msg->getEventType().c_str());
        auto* rec = new sip_msg_struct_t(reinterpret_cast<const char*>(&talk), sizeof talk, 0, false);
        SIP_TRACE(SIP_TRC_DETAIL, "talk NOTIFY passed to process thread %d", static_cast<int>(peerThread));
        return sipQueueRecord(gProcessQueue[peerThread], SIPQ_TALK_NOTIFY, rec, "SIPQ_TALK_NOTIFY") == 0 ? 0 : 1;
    }
    cSipCtxApplRequest request;
    request.m_method = "NOTIFY";
    request.m_ctx = peer;
    request.m_eventPackage = msg->getEventType();
    return generateAndProcessEvent(peerAppl, cSipEvent::eSendRequest, &request);
}

int cSipNNIAppl::postProcessRefer(cSipEvent& event)
{
    return sipCallStateEngine(sipNetworkRecordOf(event), event, getCallContext());
}

int sipHandleTalkNotifyRequest(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength != static_cast<int32_t>(sizeof(sSipTalkNotifyRequest)))
    {
        SIP_TRACE(SIP_TRC_ERROR, "SIPQ_TALK_NOTIFY of a wrong size dropped");
        return 1;
    }
    sSipTalkNotifyRequest talk;
    std::memcpy(&talk, rec->pMsg, sizeof talk);
    talk.m_callId[sizeof talk.m_callId - 1] = '\0';
    talk.m_eventPackage[sizeof talk.m_eventPackage - 1] = '\0';
    int rc = 0;
    cSipContext* peer = cSipShmData::findContextByIndex(talk.m_ctxIndex, rc, true);
    if (peer == nullptr || std::strcmp(peer->getCallId(), talk.m_callId) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "talk NOTIFY: the call %s is gone", talk.m_callId);
        return 1;
    }
    cSipBaseCallpAppl* appl = peer->getSipAppl();
    const eSipApplKind kind = peer->getApplKind();
    if (appl == nullptr || (kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE))
        return 1;
    cSipCtxApplRequest request;
    request.m_method = "NOTIFY";
    request.m_ctx = peer;
    request.m_eventPackage = talk.m_eventPackage;
    return generateAndProcessEvent(appl, cSipEvent::eSendRequest, &request);
}

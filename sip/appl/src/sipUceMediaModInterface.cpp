// Media information between the SIP side of a call and the call engine, and
// the call-engine messages held back while the call cannot take them.
#include "sipUceMediaModInterface.h"

#include "UceMediaInfo.h"
#include "VytCom.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUtils.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

// Forms MEDIAINFO messages for the call engine and decides what happens to engine messages that a
// call cannot take yet. uceEventQMediaMsg is the entry for the second task: it recognises a
// replayed entry, applies the queue limit, lets cQMediaCollisionHandler screen the message and
// finally queues a private copy. The handler works on a snapshot of the call's offer/answer state
// and may start a retry timer or refuse the request with 491 instead. RELEASE messages bypass both
// the limit and the screening.
int cSipContext::sipFormMediaInfoMsg(cUceMediaInfo& info, int32_t action, eSipMsgId msgId, int respCode,
                                     const uint8_t* body, uint32_t bodyLength, cSdp* sdp, cSip* msg, bool doNotSend,
                                     bool keepReservation)
{
    (void)body;
    (void)bodyLength;
    (void)sdp;
    (void)msg;
    (void)keepReservation;
    SIP_CALL_TRACE(SIP_TRC_INFO, isCallTraced(), m_traceId,
                   "INFO(%d):sipFormMediaInfoMsg action=%d, msgId=%d, response_code=%d", m_index, action, msgId,
                   respCode);
    info.m_smType = 1;
    setParam(info, UCE_MSGPARAM_SM_TYPE);
    info.m_action = action;
    info.m_sipResponseCode = respCode;
    // The filled message is left with the caller, who can still change it and send it. Here 0 says
    // only that nothing was sent.
    if (doNotSend)
        return 0;
    return sendMediaInfoToUce(info);
}

namespace
{
// Limit for ordinary messages only; a RELEASE may take the queue beyond it.
constexpr std::size_t kMaxQueued = 5;
// Offer/answer state of a context (its two state bits).
constexpr uint32_t kOfferSentAnswerPending = 1;
// The context holds one state value at a time, so at most one of the handler's three offer/answer
// flags is set, and none when the value is 0.
constexpr uint32_t kOfferRcvdAnswerPending = 2;
constexpr uint32_t kOfferAnswerExchanged = 3;
constexpr int32_t kMwciMediaInfoRequest = 6;
// Fixed waits in milliseconds, in contrast to the random wait used for 491.
constexpr int kCollisionRetryMs415 = 100;
constexpr int kCollisionRetryMs480 = 25000;

const char* typeName(int32_t type)
{
    return getString(type);
}
}  // namespace

// Makes a deep copy in two heap blocks, the descriptor and its data, and the caller owns both.
// Null is returned for a missing or empty message, one longer than UCE_MAX_MSG_SIZE, or failed
// allocation.
VytComMsg_t* copyVytComMsg_t(const VytComMsg_t* msg)
{
    if (msg == nullptr || msg->data == nullptr || msg->length <= 0 ||
        static_cast<uint32_t>(msg->length) > UCE_MAX_MSG_SIZE)
        return nullptr;
    void* data = std::calloc(1, static_cast<std::size_t>(msg->length));
    auto* copy = static_cast<VytComMsg_t*>(std::calloc(1, sizeof(VytComMsg_t)));
    // One allocation may have succeeded while the other failed. Freeing a null pointer does
    // nothing, so both can be released without asking which.
    if (data == nullptr || copy == nullptr)
    {
        std::free(data);
        std::free(copy);
        return nullptr;
    }
    std::memcpy(data, msg->data, static_cast<std::size_t>(msg->length));
    copy->type = msg->type;
    copy->length = msg->length;
    // The copy must point at its own block: the received buffer may be gone by the time the queue
    // is replayed, and uceEventQMediaMsg identifies entries by this pointer.
    copy->data = data;
    return copy;
}

// Takes a snapshot of the call state that the later decisions rest on, so a handler is meant for
// one message and should not be kept. The context must not be null; a null message is recorded as
// type 0.
cQMediaCollisionHandler::cQMediaCollisionHandler(cSipContext* ctx, const cUceBaseMsg* msg)
    : m_ctx(ctx), m_lastSipEvent(ctx->m_lastSipEvent), m_callState(ctx->getCallState()), m_uaType(ctx->getUaType()),
      m_msgType(msg != nullptr ? msg->m_messageId : 0), m_delayedMediaStream(ctx->m_bits.m_delayedMediaStream != 0),
      m_offerExpected(ctx->m_bits.m_offerExpected != 0),
      m_offerRcvdAnswerPending(ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending),
      m_offerSentAnswerPending(ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending),
      m_offerAnswerExchanged(ctx->m_bits.m_offerAnswerState == kOfferAnswerExchanged)
{
    SIP_CALL_TRACE(SIP_TRC_DETAIL, ctx->isCallTraced(), ctx->getTraceId(),
                   "QMCH: lastSipEvent=%d, state=0x%x, uaType=%d, msgType=%d, delayedMedia=%d, offerExpected=%d, "
                   "offerRcvd=%d, offerSent=%d",
                   m_lastSipEvent, m_callState, m_uaType, m_msgType, m_delayedMediaStream ? 1 : 0,
                   m_offerExpected ? 1 : 0, m_offerRcvdAnswerPending ? 1 : 0, m_offerSentAnswerPending ? 1 : 0);
}

double cQMediaCollisionHandler::getReTryTimeFor491(int retryClass)
{
    // A generator of the calling thread, seeded once from the clock.
    thread_local std::mt19937 generator{static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count())};
    // The draw is in seconds, from 0 up to 1.9. UA_CLIENT therefore gets 2.1 to 4.0 and any other
    // class 0.1 to 2.0; a draw of 1.0 gives 3.1 or 1.1. The ranges do not overlap, so two sides
    // using different classes do not retry at the same moment.
    std::uniform_real_distribution<double> draw(0.0, 1.9);
    return draw(generator) + (retryClass == UA_CLIENT ? 2.1 : 0.1);
}

// Returns true only if the timer was really created. On false the caller must not treat the
// message as taken care of, because nothing would trigger the retry.
bool cQMediaCollisionHandler::startCollisionTimer(int32_t timerId, int ms)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(), "timerInterval(ms)=%d", ms);
    if (m_ctx->sipVytTmCreateTimer(static_cast<eSipMsgId>(timerId), ms) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, m_ctx->isCallTraced(), m_ctx->getTraceId(), "Failed to create COLLISION Timer");
        return false;
    }
    return true;
}

// Starts a retry timer when the message is a NACK that fits the recorded call state. Returning
// false means no timer runs and collision() goes on with its other checks.
bool cQMediaCollisionHandler::setCollisionTimer(const cUceBaseMsg* msg)
{
    if (m_msgType == 0)
        return startCollisionTimer(SIP_TIMER_COLLISION_SIM_MWCI,
                                   static_cast<int>(getReTryTimeFor491(m_uaType) * 1000));
    if (m_msgType != UCE_MSGTYPE_MEDIAINFO)
        return false;
    const auto* info = reinterpret_cast<const cUceMediaInfo*>(msg);
    SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(), "m_UceMediaInfoData.m_action=%d",
                   info->m_action);
    const bool nack = info->m_action == eActionNack;
    const int retryClass = m_uaType == UA_CLIENT ? 1 : UA_CLIENT;
    // First case: the call waits for media confirmation with a delayed media stream and an
    // unanswered offer from the far end, and the engine has refused.
    if (m_offerRcvdAnswerPending && m_callState == eWaitForMediaCnfr && m_delayedMediaStream && nack)
    {
        const int code = info->m_sipResponseCode < 0 ? 0 : info->m_sipResponseCode;
        SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(),
                       "UAGATE-INFO: Obtained SipMsg response code: %d", code);
        // Only three codes lead to a retry: 491 after a random wait, 415 after 0.1 seconds and 480
        // after 25 seconds. A draw of 3.1 seconds becomes 3100 ms. With any other code no timer
        // starts.
        if (code == 491)
            return startCollisionTimer(SIP_TIMER_COLLISION, static_cast<int>(getReTryTimeFor491(retryClass) * 1000));
        if (code == 415)
            return startCollisionTimer(SIP_TIMER_COLLISION, kCollisionRetryMs415);
        if (code == 480)
            return startCollisionTimer(SIP_TIMER_COLLISION, kCollisionRetryMs480);
        return false;
    }
    // This cannot overlap with the case above, since an exchanged offer/answer excludes a pending
    // one. The suppress flag is read from the context itself, not from the snapshot, and the
    // response code plays no part here.
    if (m_ctx->m_bits.m_suppressInviteWithoutSDP != 0 && m_callState == eWaitForMediaCnfr && m_offerAnswerExchanged &&
        nack)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(),
                       "Collision with SuppressInviteWithoutSDP enabled");
        return startCollisionTimer(SIP_TIMER_COLLISION, static_cast<int>(getReTryTimeFor491(retryClass) * 1000));
    }
    return false;
}

// Answers the engine at once with a 491 NACK, so the request is turned down rather than held in
// the queue.
void cQMediaCollisionHandler::refuseMediaInfo() const
{
    auto nack = std::make_unique<cUceMediaInfo>(false);
    setParam(*nack, UCE_MSGPARAM_SM_TYPE);
    nack->m_smType = 1;
    nack->m_action = eActionNack;
    nack->m_sipResponseCode = 491;
    nack->m_ackNeeded = 0;
    nack->m_eventType = 0;
    // The whole structure is sent only with transparency on; otherwise the message ends after its
    // fixed part.
    const int length = sipControl.m_sipTransActive ? static_cast<int>(sizeof(cUceMediaInfo))
                                                   : static_cast<int>(cUceMediaInfo::kFixedLength);
    m_ctx->sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, nack.get(), length, 0, nullptr, nullptr);
}

// Returns true when the message has been dealt with or is to be dropped, and must not be queued.
// False lets uceEventQMediaMsg carry on and store it.
bool cQMediaCollisionHandler::collision(const cUceBaseMsg* msg)
{
    const bool traced = m_ctx->isCallTraced();
    // The timer is tried first: once a retry is scheduled, the message has served its purpose and
    // the later checks would be pointless.
    if (m_msgType != 0 && setCollisionTimer(msg))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(), "set collision timer");
        return true;
    }
    if (m_delayedMediaStream)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(), "m_QMCHbits.m_delayedMediaStream==true");
        if (msg == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(),
                           "No UCE message - discontinue collision screening");
            return false;
        }
        // Only a new request is refused, and only while an offer is open in either direction. A
        // NACK that started no timer does not match and goes on to the queue.
        if (m_msgType == UCE_MSGTYPE_MEDIAINFO && (m_offerRcvdAnswerPending || m_offerSentAnswerPending) &&
            m_callState == eWaitForMediaCnfr &&
            reinterpret_cast<const cUceMediaInfo*>(msg)->m_action == eActionRequest)
        {
            refuseMediaInfo();
            return true;
        }
        return false;
    }
    if (m_msgType == UCE_MSGTYPE_MWC_INFO && (m_callState == eWaitForMediaCnfr || m_callState == eMediaModify))
    {
        int32_t type = 0;
        std::memcpy(&type, reinterpret_cast<const uint8_t*>(msg) + sizeof(cUceBaseMsg), sizeof type);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(), "Possible collision with UCE_MSGTYPE_MWC_INFO, type=%d",
                       type);
        // Type 6 is let through to the queue, which is where mediaInfoRequest wants it during
        // eMediaModify. Other types in these states count as collisions and are dropped.
        return type != kMwciMediaInfoRequest;
    }
    return false;
}

// Holds back an engine message until the call can take it. It returns 0 when the message was
// queued, is already at the front or was consumed by the collision screening, and 1 when it could
// not be kept.
int uceEventQMediaMsg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Sip Ctx NULL. uceEventQMedia Msg fail", "uceEventQMediaMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    const cUceBaseMsg* uce = sipUceMsgOf(m, sizeof(cUceBaseMsg));
    // A RELEASE is never lost: it is queued even when the queue is full, so
    // the call is released when the queue is replayed.
    const bool release = uce != nullptr && uce->m_messageId == UCE_MSGTYPE_RELEASE;
    // The entry being replayed, held back again, stays where it is; this is
    // checked before the limit so that a full queue does not lose it.
    ctx->m_reQueueFlag = 0;
    const VytComMsg_t* front = ctx->frontQMediaPtr();
    // The data pointers are compared, not the contents. Queued entries own their data, so a match
    // means the front entry itself was handed back, while an equal but newly received message does
    // not match.
    if (front != nullptr && msg != nullptr && front->data == msg->data)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "(%s) INFO: Did not  queue message because qRcvdMsg is already in the queue-Set the Re-Queue Flag",
                       "uceEventQMediaMsg");
        // The flag tells the replaying code that the front entry was held back again. It was
        // cleared above, so it describes this call only.
        ctx->m_reQueueFlag = 1;
        return 0;
    }
    // With five entries waiting, a sixth ordinary message is rejected here, while a RELEASE
    // continues.
    if (static_cast<std::size_t>(ctx->queuedMediaCount()) >= kMaxQueued && !release)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "(%s) QUEUE-INFO: Cannot queue message because there is already %d messages in the queue",
                       "uceEventQMediaMsg", static_cast<int>(kMaxQueued));
        return 1;
    }
    // The screening reads the message header, so it needs a typed view.
    if (uce != nullptr && !release)
    {
        cQMediaCollisionHandler check(ctx, uce);
        if (check.collision(uce))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "FRN 2865 Collision Msg not queued");
            return 0;
        }
    }
    // The caller keeps the original message; from here on this function owns the copy until the
    // queue accepts it.
    VytComMsg_t* copy = copyVytComMsg_t(msg);
    if (copy == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "(%s) INFO: Did not  queue message because qRcvdMsg is NULL", "uceEventQMediaMsg");
        return 1;
    }
    // If the queue refuses the copy, both blocks have to be freed here, data first because its
    // address is stored in the descriptor. After success they belong to the queue and must not be
    // freed.
    if (!ctx->setQMediaPtr(copy, release))
    {
        std::free(copy->data);
        std::free(copy);
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "(%s) QUEUE-INFO: VytComMsg_t msg %s queued in sipCtx=%p, qRcvdMsg data ptr=%p & len=%d.",
                   "uceEventQMediaMsg", uce != nullptr ? typeName(uce->m_messageId) : "?", static_cast<void*>(ctx),
                   copy->data, copy->length);
    return 0;
}

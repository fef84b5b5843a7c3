// Media information between the SIP side of a call and the call engine, and
// the call-engine messages held back while the call cannot take them.
#include "sipUceMediaModInterface.h"
#include "sipUceReceivedCopy.h"

#include "UceAnswer.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipJitter.h"
#include "sipRPriority.h"
#include "sipControl.h"
#include "sipEvent.h"
#include "sipRmInterface.h"
#include "sipMethodHndlrUtils.h"
#include "sipQsigAppl.h"
#include "sipSdp.h"
#include "sipShm.h"
#include "sipConvertCause.h"
#include "headerFields.h"
#include "sipCmnControl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"
#include "sipUtils.h"
#include "transParamPdu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// With five messages held, uceEventQMediaMsg turns a sixth away with return 1. A RELEASE passes
// this limit, so the count may stand above five and the test there is "at least", not "equal".
constexpr std::size_t kMaxQueued = 5;
// Offer/answer state of a context (its two state bits).
constexpr int32_t kMwciMediaInfoRequest = 6;
// Fixed waits for two refusal codes of the engine: after 415 the retry timer runs 100 ms, after
// 480 it runs 25000 ms, which is 25 seconds. A 491 has no constant here because its wait is drawn
// at random in getReTryTimeFor491.
constexpr int kCollisionRetryMs415 = 100;
constexpr int kCollisionRetryMs480 = 25000;

const char* typeName(int32_t type)
{
    return getString(type);
}

// The JSON body of the message for a call that is not QSIG; empty when
// none.
std::string mediaJsonBody(cSipContext* ctx, const VytComMsg_t* msg)
{
    // The result of the check is not looked at here: the string it fills is the answer, and the
    // callers decide by empty() alone whether a JSON body goes out. A QSIG call skips the check,
    // so its string stays empty.
    std::string json;
    if (ctx->getApplKind() != SIP_APPL_QSIG)
        checkUcePduForJSON(sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO), json);
    return json;
}

// A JSON body of the engine's message goes with the response as its own
// body part.
void addJsonBody(cSipContext* ctx, const VytComMsg_t* msg, cSipCtxApplResponse& resp)
{
    // The text is stored even when it is empty, but the flag is raised for real text alone. On a
    // freshly made response the flag and the body therefore agree.
    resp.m_jsonBody = mediaJsonBody(ctx, msg);
    if (!resp.m_jsonBody.empty())
        resp.m_flags |= cSipCtxApplResponse::FLAG_JSON_BODY;
}
}  // namespace

// Makes a deep copy that the caller owns and gives back through freeVytComMsg or hands to the
// queue. The result is null for a missing message or body, for a length that is zero, negative or
// above UCE_MAX_MSG_SIZE, and when memory runs out, so a caller has one test for all of these.
VytComMsg_t* copyVytComMsg_t(const VytComMsg_t* msg)
{
    // The order of the tests matters: the pointer is checked before its members are read, and the
    // sign of the length before the cast to unsigned. A length of -1 is thus refused as negative
    // and is not compared as a huge unsigned number.
    if (msg == nullptr || msg->data == nullptr || msg->length <= 0 ||
        static_cast<uint32_t>(msg->length) > UCE_MAX_MSG_SIZE)
        return nullptr;
    // The header is made with new and the body with malloc, as every saved
    // or queued message of a call, so that one release fits them all. The
    // body is written whole below: it is not cleared first.
    void* data = std::malloc(static_cast<std::size_t>(msg->length));
    // The nothrow form gives null instead of an exception, so a failure of either allocation ends
    // in the one check below and the body allocated just before is not lost.
    auto* copy = new (std::nothrow) VytComMsg_t{};
    if (data == nullptr || copy == nullptr)
    {
        // One of the two allocations may have succeeded. Both free and delete accept null, so
        // releasing both covers each combination without further tests.
        std::free(data);
        delete copy;
        return nullptr;
    }
    std::memcpy(data, msg->data, static_cast<std::size_t>(msg->length));
    copy->type = msg->type;
    copy->length = msg->length;
    copy->data = data;
    return copy;
}

// Releases a message the way copyVytComMsg_t builds it: free for the malloc body, delete for the
// header made with new. A message built in another way must not come here, as the allocators would
// be mixed. Null is accepted and does nothing. The body goes first because its address is kept in
// the header.
void freeVytComMsg(VytComMsg_t* msg)
{
    if (msg == nullptr)
        return;
    std::free(msg->data);
    delete msg;
}

namespace
{
// A context may have no application dialog. The id is then SIP_DLG_NO_MSG_ID, so the collision
// tests compare against a defined value instead of following a null pointer. The two helpers below
// follow the same rule.
int32_t dialogLastSent(const cSipContext* ctx)
{
    const cSipDialogBase* d = ctx->getApplicationDialog();
    return d != nullptr ? d->m_lastSentMsgId : SIP_DLG_NO_MSG_ID;
}
int32_t dialogLastRcvd(const cSipContext* ctx)
{
    const cSipDialogBase* d = ctx->getApplicationDialog();
    return d != nullptr ? d->m_lastRcvdMsgId : SIP_DLG_NO_MSG_ID;
}
int32_t dialogLastRcvdMethod(const cSipContext* ctx)
{
    const cSipDialogBase* d = ctx->getApplicationDialog();
    return d != nullptr ? d->m_lastRcvdMethodId : SIP_DLG_NO_MSG_ID;
}
} // namespace

// Takes a snapshot of the call when it is built, and most tests in collision and setCollisionTimer
// use these copies. Build the handler right before the check and do not keep it across a state
// change. The context pointer is kept as well, so the context must outlive the handler. A null
// message gives type 0. The three offer/answer flags come from one state value, so at most one of
// them is true.
cQMediaCollisionHandler::cQMediaCollisionHandler(cSipContext* ctx, const cUceBaseMsg* msg)
    : m_ctx(ctx), m_lastSentMsgId(dialogLastSent(ctx)), m_lastRcvdMsgId(dialogLastRcvd(ctx)),
      m_lastRcvdMethodId(dialogLastRcvdMethod(ctx)),
      m_lastSipEvent(ctx->m_lastSipEvent), m_callState(ctx->getCallState()), m_uaType(ctx->getUaType()),
      m_msgType(msg != nullptr ? msg->m_messageId : 0), m_delayedMediaStream(ctx->m_bits.m_delayedMediaStream != 0),
      m_offerExpected(ctx->m_bits.m_offerExpected != 0),
      m_offerRcvdAnswerPending(ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending),
      m_offerSentAnswerPending(ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending),
      m_offerAnswerExchanged(ctx->m_bits.m_offerAnswerState == kOfferAnswerExchanged),
      m_mwciInfoState(ctx->m_mwciInfo != 0)
{
    // This runs in the constructor body, when the initializer list has filled the members that
    // display prints. An empty text means tracing is off for the call, and no line is written.
    const std::string block = display();
    if (!block.empty())
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "%s", block.c_str());
}

namespace
{
// The names of the collision data's message ids.
const char* collisionMsgName(int32_t id)
{
    // These names serve the trace alone: an id outside the list prints as UNKNOWN and has no
    // effect on the collision decision.
    switch (id)
    {
    case SIP_MSG_INVITE: return "INVITE";
    case SIP_MSG_REINVITE: return "ReINVITE";
    case SIP_MSG_PRACK: return "PRACK";
    case SIP_MSG_OPTIONS: return "OPTIONS";
    case SIP_MSG_REGISTER: return "REGISTER";
    case SIP_MSG_INFO: return "INFO";
    case SIP_MSG_REFER: return "REFER";
    case SIP_MSG_SUBSCRIBE: return "SUBSCRIBE";
    case SIP_MSG_NOTIFY: return "NOTIFY";
    case SIP_MSG_BYE: return "BYE";
    case SIP_MSG_CANCEL: return "CANCEL";
    case SIP_MSG_ACK: return "ACK";
    case SIP_MSG_PUBLISH: return "PUBLISH";
    case SIP_MSG_MESSAGE: return "MESSAGE";
    case SIP_MSG_200OK: return "200OK";
    default: return "UNKNOWN";
    }
}
} // namespace

// Builds the block only when info tracing is on for this call; otherwise it returns an empty
// string at once, which spares the string work on every collision check. The constructor relies on
// the empty result to write nothing.
std::string cQMediaCollisionHandler::display() const
{
    if (!sipTraceOn(SIP_TRC_INFO, m_ctx->isCallTraced()))
        return {};
    // The newline is part of the flag text, so the lines built with it need no ending of their
    // own, unlike the ones above them that add it.
    auto flag = [](bool on) { return on ? "1\n" : "0\n"; };
    char state[16];
    // The state is printed in hexadecimal. A 32-bit value takes at most eight digits and the
    // terminator, so the 16 bytes are enough, and snprintf would cut the text rather than run
    // over.
    std::snprintf(state, sizeof state, "%x", static_cast<unsigned>(m_callState));
    std::string b = "\n==============\nCOLLISION DATA\n==============\n";
    // Without a message the type is 0, which getString names "Unknown".
    b += std::string("   Uce message = ") + typeName(m_msgType) + "\n";
    b += std::string("   Current call state = ") + sipStateName(m_callState) + " [" + state + "]\n";
    b += std::string("   Last received message ID = ") + collisionMsgName(m_lastRcvdMsgId) + "\n";
    b += std::string("   Last received message method ID = ") + collisionMsgName(m_lastRcvdMethodId) + "\n";
    b += std::string("   Last event = ") + collisionMsgName(m_lastSipEvent) + "\n";
    b += std::string("   Delayed media stream = ") + flag(m_delayedMediaStream);
    b += std::string("   MWCI info state = ") + flag(m_mwciInfoState);
    b += std::string("   simulated MWCI = ") + flag(m_ctx->m_bits.m_simulatedMwci != 0);
    b += std::string("   Offer received - Answer Pending = ") + flag(m_offerRcvdAnswerPending);
    b += std::string("   Offer sent - Answer Pending = ") + flag(m_offerSentAnswerPending);
    b += std::string("   Offer expected  = ") + flag(m_offerExpected);
    return b;
}

// Gives a random wait in seconds; callers multiply by 1000 for the timer. UA_CLIENT gets 2.1 up to
// 4.0, any other class 0.1 up to 2.0: a draw of 0.5 becomes 2.6 or 0.6 seconds. The ranges do not
// overlap, so two ends that collided and use different classes do not retry at the same moment.
double cQMediaCollisionHandler::getReTryTimeFor491(int retryClass)
{
    std::uniform_real_distribution<double> draw(0.0, 1.9);
    return draw(sipJitterGenerator()) + (retryClass == UA_CLIENT ? 2.1 : 0.1);
}

// True means the timer is running. A timer that cannot be created gives false, and through
// setCollisionTimer that makes collision go on with its other checks instead of reporting a retry
// that would never come.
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

// Chooses the wait that fits the situation and starts the timer. False means that no case applied
// or that the timer could not be created; either way no retry is pending. Apart from the case
// without a message, nothing but a MEDIAINFO Nack from the engine can start a timer here.
bool cQMediaCollisionHandler::setCollisionTimer(const cUceBaseMsg* msg)
{
    // Type 0 stands for "no engine message". collision does not call this method with type 0, so
    // this branch serves a direct call; it starts the separate SIP_TIMER_COLLISION_SIM_MWCI and
    // uses the call's own type for the wait.
    if (m_msgType == 0)
        return startCollisionTimer(SIP_TIMER_COLLISION_SIM_MWCI,
                                   static_cast<int>(getReTryTimeFor491(m_uaType) * 1000));
    if (m_msgType != UCE_MSGTYPE_MEDIAINFO)
        return false;
    const auto* info = reinterpret_cast<const cUceMediaInfo*>(msg);
    SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(), "m_UceMediaInfoData.m_action=%d",
                   info->m_action);
    const bool nack = info->m_action == eActionNack;
    // The class is turned round for the engine's refusals: a call whose type is not UA_CLIENT is
    // given UA_CLIENT here and so gets the longer range. With a draw of 0.5 it waits about 2600
    // ms, where the branch for type 0 above would give the same call about 600 ms.
    const int retryClass = m_uaType == UA_CLIENT ? 1 : UA_CLIENT;
    if (m_offerRcvdAnswerPending && m_callState == eWaitForMediaCnfr && m_lastRcvdMsgId == SIP_MSG_200OK &&
        m_delayedMediaStream && nack)
    {
        // A negative code counts as 0. Since 0 matches none of the three codes below, such a Nack
        // starts no timer and the method returns false.
        const int code = info->m_sipResponseCode < 0 ? 0 : info->m_sipResponseCode;
        SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(),
                       "UAGATE-INFO: Obtained SipMsg response code: %d", code);
        if (code == 491)
            return startCollisionTimer(SIP_TIMER_COLLISION, static_cast<int>(getReTryTimeFor491(retryClass) * 1000));
        if (code == 415)
            return startCollisionTimer(SIP_TIMER_COLLISION, kCollisionRetryMs415);
        if (code == 480)
            return startCollisionTimer(SIP_TIMER_COLLISION, kCollisionRetryMs480);
        return false;
    }
    // Here the exchange is already complete and the response code plays no part: a Nack in this
    // state starts the random wait. On the path through uceEventMediaCnfr it can only be a 491,
    // because that handler ends other codes itself while the suppress bit is set.
    if (m_ctx->m_bits.m_suppressInviteWithoutSDP != 0 && m_callState == eWaitForMediaCnfr && m_offerAnswerExchanged &&
        nack)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, m_ctx->isCallTraced(), m_ctx->getTraceId(),
                       "Collision with SuppressInviteWithoutSDP enabled");
        return startCollisionTimer(SIP_TIMER_COLLISION, static_cast<int>(getReTryTimeFor491(retryClass) * 1000));
    }
    return false;
}

void cQMediaCollisionHandler::refuseMediaInfo() const
{
    // The refusal is filled in by hand and does not go through sipFormMediaInfoMsg. m_ackNeeded is
    // 0, so it asks the engine for no reply, and the 491 marks it as a collision rather than a
    // final failure.
    auto nack = std::make_unique<cUceMediaInfo>(false);
    // Marks m_smType as filled. A reader such as notePeerKind tests this mark before it looks at
    // the field, so the value set on the next line would count for nothing without it.
    setParam(*nack, UCE_MSGPARAM_SM_TYPE);
    nack->m_smType = 1;
    nack->m_action = eActionNack;
    nack->m_sipResponseCode = 491;
    nack->m_ackNeeded = 0;
    nack->m_eventType = 0;
    // The whole structure goes out only with transparency active; otherwise the message ends after
    // its fixed part. Receivers here accept that short form too, as mediaInfoCopy asks for
    // kFixedLength and no more.
    const int length = sipControl.m_sipTransActive ? static_cast<int>(sizeof(cUceMediaInfo))
                                                   : static_cast<int>(cUceMediaInfo::kFixedLength);
    m_ctx->sipSendUceMsg(UCE_MSGTYPE_MEDIAINFO, nack.get(), length, 0, nullptr, nullptr);
}

// True tells the caller to stop with this message: a retry timer was started, a refusal was sent,
// or the state of the call rules the message out. False lets it go on. uceEventQMediaMsg drops the
// message on true, and uceEventMediaCnfr leaves before it would release the call. Pass the same
// message the handler was built with, since the casts below rely on the type taken from that one.
bool cQMediaCollisionHandler::collision(const cUceBaseMsg* msg)
{
    const bool traced = m_ctx->isCallTraced();
    // The timer cases come first. When a Nack has started a retry, none of the later tests may
    // send a second reply or let the message through.
    if (m_msgType != 0 && setCollisionTimer(msg))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(), "set collision timer");
        return true;
    }
    // This side's INVITE went out without SDP for the engine's media request
    // and its offer waits for the answer: the engine's message is not taken.
    if (m_uaType == UA_CLIENT && m_lastSentMsgId == SIP_MSG_INVITE && m_lastSipEvent == SIP_MSG_INVITE &&
        m_mwciInfoState && m_offerSentAnswerPending && m_callState == eMediaModify)
        return true;
    if (m_delayedMediaStream)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(), "m_QMCHbits.m_delayedMediaStream==true");
        // The tests below read fields of the message, so without one there is nothing left to
        // compare and the message-free check ends as "no collision".
        if (msg == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(),
                           "No UCE message - discontinue collision screening");
            return false;
        }
        // The far end's 200 OK brought SDP that still waits for its confirmation, and the engine
        // sends a new request instead of an Ack or Nack. It is refused with 491 and dropped, so
        // that the open exchange can finish first.
        if (m_msgType == UCE_MSGTYPE_MEDIAINFO && (m_offerRcvdAnswerPending || m_offerSentAnswerPending) &&
            m_callState == eWaitForMediaCnfr && m_lastRcvdMsgId == SIP_MSG_200OK &&
            reinterpret_cast<const cUceMediaInfo*>(msg)->m_action == eActionRequest)
        {
            refuseMediaInfo();
            return true;
        }
        // An engine media request while this side waits for the far end's
        // offer cannot be taken up: it is refused so the engine may retry.
        // The caller made sure the message holds a whole MWCI.
        if (m_msgType == UCE_MSGTYPE_MWC_INFO && m_offerExpected)
        {
            // The type alone is not enough: the request mark must be set as well. A message of
            // another type, or one without the mark, leaves with false and is handled by the
            // caller in the normal way.
            const sUceMWCInfo& info = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info;
            if (info.m_multiWayCallInfoType == kMwciMediaInfoRequest && info.m_requestMark != 0)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(),
                               "INFO: Receive MWCI_MEDIA_INFO_REQ while in offerExpected state. Send back mediaInfo "
                               "nack");
                refuseMediaInfo();
                return true;
            }
        }
        return false;
    }
    if (m_msgType == UCE_MSGTYPE_MWC_INFO && (m_callState == eWaitForMediaCnfr || m_callState == eMediaModify))
    {
        // The caller made sure the message holds a whole MWCI.
        const int32_t type = reinterpret_cast<const cUceMultiWayCallInfo*>(msg)->m_info.m_multiWayCallInfoType;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_ctx->getTraceId(), "Possible collision with UCE_MSGTYPE_MWC_INFO, type=%d",
                       type);
        // In these two states every MWCI except the media information request counts as a
        // collision and is dropped. The request itself gives false, so uceEventQMediaMsg goes on
        // and queues it for later.
        return type != kMwciMediaInfoRequest;
    }
    return false;
}

// Replaces the SDP inside msg in place, so msg must be a writable copy such as mediaInfoCopy
// makes, not the received message. Nothing changes unless the message carries the dummy-answer
// mark and an SDP. A failure is traced but not reported, and the callers carry on with whatever
// SDP the message then holds.
void generateAndSetDummySdpAnswer(cSipContext* ctx, cUceBaseMsg* msg)
{
    const bool traced = ctx->isCallTraced();
    cSdpNegotiator* sdp = nullptr;
    bool hold = false;
    if (msg->m_messageId == UCE_MSGTYPE_ANSWER)
    {
        auto* answer = reinterpret_cast<cUceAnswer*>(msg);
        if (hasParam(*answer, UCE_MSGPARAM_EXT3_DUMMY_ANSWER))
            sdp = reinterpret_cast<cSdpNegotiator*>(&answer->m_sdpNegotiator);
    }
    else if (msg->m_messageId == UCE_MSGTYPE_MEDIAINFO)
    {
        auto* info = reinterpret_cast<cUceMediaInfo*>(msg);
        // For media information the dummy answer is meant for an Ack whose purpose is 0 or Hold.
        // Another action or purpose leaves sdp null, and the method ends below without a change.
        // The Hold purpose is passed on so that the answer is created for a held call.
        if (info->m_action == eActionAck && (info->m_purpose == 0 || info->m_purpose == ePurposeHold) &&
            hasParam(*info, UCE_MSGPARAM_EXT3_DUMMY_ANSWER))
        {
            sdp = reinterpret_cast<cSdpNegotiator*>(&info->m_sdpNegotiator);
            hold = info->m_purpose == ePurposeHold;
        }
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "generateAndSetDummySdpAnswer() called with unexpected UCE message id <%d>", msg->m_messageId);
        return;
    }
    if (sdp == nullptr || !sdp->isSdpPresent())
        return;
    std::string address;
    int port = 0;
    // The order of the two calls is needed: the first fills address and port, which the second
    // uses. If the first fails, the short-circuit keeps createDummyAnswer from running with an
    // empty address and port 0.
    if (setSipDummyIpAndPort(*sdp, address, port) != 0 ||
        sdp->createDummyAnswer(hold, address.c_str(), static_cast<uint16_t>(port)) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "CreateDummyAnswer error - dummy sdp answer not created.");
        return;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "The dummy SDP was succesfully created and parsed.");
}

// Holds an engine message back by putting a copy in the call's queue; the caller keeps the
// original. Return 1 means the message was not kept. Return 0 means it was dealt with, which
// covers three cases: queued now, already at the front of the queue, or dropped as a collision. A
// 0 is therefore no proof that the message is in the queue.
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
    // A message too short for the common header gives null. Its type is then unknown: it does not
    // count as a RELEASE, the MWCI and collision checks are passed over, and the trace prints "?"
    // for its name.
    const cUceBaseMsg* uce = sipUceMsgOf(m, sizeof(cUceBaseMsg));
    // A RELEASE is never lost: it is queued even when the queue is full, so
    // the call is released when the queue is replayed.
    const bool release = uce != nullptr && uce->m_messageId == UCE_MSGTYPE_RELEASE;
    // The entry being replayed, held back again, stays where it is; this is
    // checked before the limit so that a full queue does not lose it.
    ctx->m_reQueueFlag = 0;
    // The comparison is by the address of the body, not by content. A replay passes the queue's
    // own entry, so the addresses are equal. A newly received message has its own body and cannot
    // match, even if it repeats the same bytes.
    const VytComMsg_t* front = ctx->frontQMediaPtr();
    if (front != nullptr && msg != nullptr && front->data == msg->data)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "(%s) INFO: Did not  queue message because qRcvdMsg is already in the queue-Set the Re-Queue Flag",
                       "uceEventQMediaMsg");
        // The flag tells the code that replays the queue that the entry is still wanted. It was
        // cleared above on every entry to this function, so a value of 1 belongs to this call and
        // not to an earlier one.
        ctx->m_reQueueFlag = 1;
        return 0;
    }
    if (static_cast<std::size_t>(ctx->queuedMediaCount()) >= kMaxQueued && !release)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "(%s) QUEUE-INFO: Cannot queue message because there is already %d messages in the queue",
                       "uceEventQMediaMsg", static_cast<int>(kMaxQueued));
        return 1;
    }
    // collision reads an MWCI through its full structure and trusts its callers for the length. A
    // short one must be refused before the check is made, or fields past its end would be read.
    if (uce != nullptr && uce->m_messageId == UCE_MSGTYPE_MWC_INFO &&
        sipUceMsgOf(m, cUceMultiWayCallInfo::kFixedLength) == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "(%s) short MWCInfo not queued", "uceEventQMediaMsg");
        return 1;
    }
    // A RELEASE skips the collision check. The check may drop a message with return 0, and a
    // dropped RELEASE would leave the call standing.
    if (uce != nullptr && !release)
    {
        cQMediaCollisionHandler check(ctx, uce);
        if (check.collision(uce))
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "(%s) FRN 2865 Collision Msg not queued",
                           "uceEventQMediaMsg");
            return 0;
        }
    }
    VytComMsg_t* copy = copyVytComMsg_t(msg);
    if (copy == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "(%s) INFO: Did not  queue message because qRcvdMsg is NULL", "uceEventQMediaMsg");
        return 1;
    }
    // The queue owns the copy only after it accepted it. On refusal the copy is still this
    // function's, so it is released here. The release mark goes along so that the queue can take a
    // RELEASE beyond its limit.
    if (!ctx->setQMediaPtr(copy, release))
    {
        std::free(copy->data);
        delete copy;
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "(%s) QUEUE-INFO: VytComMsg_t msg %s queued in sipCtx=%p, qRcvdMsg data ptr=%p & len=%d.",
                   "uceEventQMediaMsg", uce != nullptr ? typeName(uce->m_messageId) : "?", static_cast<void*>(ctx),
                   copy->data, copy->length);
    return 0;
}

// ---- engine media information before the answer ----

namespace
{
// The same value that refuseMediaInfo writes into m_smType as a plain 1; the two have to stay
// equal.
constexpr int32_t kUceSipSm = 1;

// The header lines the message passes on: the transparent headers, then
// the application's call-type header.
std::string mediaHeaderText(cSipContext* ctx, const VytComMsg_t* msg)
{
    std::string text = uceHeaderText(msg, UCE_MSGTYPE_MEDIAINFO, eUceHeaderTextTrace::eSpacedPduLength,
                                     ctx->isCallTraced(), ctx->getTraceId());
    // This reads msg->data as an engine message without a test of its own. Callers must have
    // checked pointer and length before, as the handlers here do through mediaInfoCopy.
    sipAppendApplCallHeaders(ctx, static_cast<const cUceBaseMsg*>(msg->data), text);
    return text;
}

// The peer is a SIP leg only when the message says so.
void notePeerKind(cSipContext* ctx, const cUceMediaInfo& info)
{
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    // The presence mark is tested before the value, because an unmarked field says nothing. A
    // message with m_smType 1 but without the mark therefore still counts as interworking; both
    // conditions are needed to get 0.
    ctx->m_interworking = hasParam(info, UCE_MSGPARAM_SM_TYPE) && info.m_smType == kUceSipSm ? 0 : 1;
}

// The peer's "200 to an UPDATE changed the SDP" indication: false (the call
// is released) when the item is there but cannot be read.
bool noteUpdateAckSdpChanged(cSipContext* ctx, const VytComMsg_t* msg, const char* who)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO);
    const bool traced = ctx->isCallTraced();
    // A missing item is the normal case and gives true, so the handler goes on. The bit
    // m_updateAckSdpChanged is set further down but not cleared here, so a message without the
    // item leaves an earlier mark as it was.
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::PDU_UPDATE_ACK_SDP_CHANGED))
    {
        const int length = pdu != nullptr ? static_cast<int>(pdu->length()) : 0;
        // The server side's trace has always been spelt this way; log
        // readers match it as it stands.
        if (std::strcmp(who, "uceEventSrvSideMediaInfoMsg") == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "UAGATE-INFO: %s, No indication of Update Ack with SDP changed, pduLenght=%d", who, length);
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "UAGATE-INFO: %s, No indication of Update Ack with SDP changed, pduLength=%d", who, length);
        return true;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "UAGATE-INFO:%s, Update Ack SDP changed indication in PDU data", who);
    int32_t changed = 0;
    uint16_t len = sizeof changed;
    const int rc = pdu->readData(&changed, len, cUcePduInfo::PDU_UPDATE_ACK_SDP_CHANGED);
    // Both the return code and the length are tested, so an item that is not exactly four bytes
    // long is refused rather than used half filled. The call is released at this point already;
    // the callers return 1 and must not release it a second time.
    if (rc != PDU_OK || len != sizeof changed)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: Unable to obtain Update Ack SDP Changed indication from PDU, returnCode=%d.", rc);
        ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "UAGATE-INFO: Obtained Update Ack Sdp Changed indication from PDU Data.");
    if (changed != 0)
        ctx->m_bits.m_updateAckSdpChanged = 1;
    return true;
}

// The received MEDIAINFO's fixed part as a writable copy (the SDP helpers
// work on it in place); null when the message is too short.
tUceReceivedCopy<cUceMediaInfo> mediaInfoCopy(const void* m)
{
    // The length asked for is the fixed part, since a message may end there. Changes made in the
    // copy do not show in the received message, which is what the handlers pass on as m_uceMsg; an
    // adjusted SDP reaches the call through sipUpdateUceSideSdp. The PDU items are read from the
    // received message, not from this copy.
    const cUceBaseMsg* h = sipUceMsgOf(m, cUceMediaInfo::kFixedLength);
    if (h == nullptr)
        return nullptr;
    return sipUceReceivedCopy<cUceMediaInfo>(h);
}

// Whether the engine's SDP differs from the stored engine-side SDP.
bool engineSdpChanged(cSipContext* ctx, const cUceMediaInfo& info, cSdpNegotiator& sdp)
{
    const bool traced = ctx->isCallTraced();
    const uint32_t id = ctx->getTraceId();
    // The engine's own mark decides at once, without a look at the stored SDP. Where it is
    // missing, the SDPs are compared, and where there is nothing to compare with, the answer is
    // "changed": sending an SDP once too often is preferred to losing a change.
    if (hasParam(info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id,
                       "MEDIAINFO msg::SDP has changed. uceMsgIsNewSDPIncluded(&progress->m_UceProgressData) == true");
        return true;
    }
    cSdp* stored = ctx->getSdpMsg();
    if (sipControl.m_compareSdpBody != 0)
    {
        // A compare result of 0 means equal. Without stored SDP the comparison is skipped by the
        // short-circuit, and the method falls through to "changed".
        if (stored != nullptr && stored->m_uceSideSdp.compareSdpByBody(&sdp) == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, id,
                           "MEDIAINFO msg::compareUceSideSdpByBody returned SDP_SUCCESS. SDP is identical, do not send.");
            return false;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "MEDIAINFO msg::SDP has changed.");
        return true;
    }
    if (stored == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "MEDIAINFO msg:: sdpPtr equals NULL. Send out SDP, let EP decide action.");
        return true;
    }
    if (!stored->m_uceSideSdp.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id,
                       "MEDIAINFO msg:: UCE sdp not present. Send out SDP, let EP decide action.");
        return true;
    }
    // This mode compares the o line alone. That line carries the session version, which goes up
    // when a description is modified, so an equal line stands for an unchanged SDP without a look
    // at the media lines.
    if (stored->m_uceSideSdp.compareSdpOLine(&sdp) == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, id,
                       "MEDIAINFO msg::compareUceSdpOLine returned SDP_SUCCESS. SDP is identical, do not send.");
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, id, "MEDIAINFO msg::compareUceSdpOLine returned SDP_FAILURE. SDP has changed.");
    return true;
}

// Returns 1, the handlers' failure code, so that a handler can release the call and leave in one
// statement. Handlers that count the message as dealt with ignore the value and return 0
// themselves.
int releaseForMedia(cSipContext* ctx)
{
    ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    return 1;
}
}  // namespace

// Refuses an engine media change in a state that does not allow one: the engine gets a Nack with
// code 406. The message is only read, so it is used in place and no writable copy is made.
int uceEventMediaModifyNotAllow(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const cUceBaseMsg* h = sipUceMsgOf(m, cUceMediaInfo::kFixedLength);
    if (ctx == nullptr || h == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventMediaModifyNotAllow(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const auto* request = reinterpret_cast<const cUceMediaInfo*>(h);
    ctx->m_bits.m_sessionOriginator = 1;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Media-Info request purpose=%d, action=%d and event=%d",
                   request->m_purpose, request->m_action, request->m_eventType);
    auto nack = std::make_unique<cUceMediaInfo>();
    nack->m_pduInfo.init(nack->m_pduLength, cUcePduInfo::kControlValue);
    const int rc = ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, 406, nullptr, 0, nullptr, nullptr, false,
                                            false);
    // A refusal that could not be formed is reported to the caller, and the reply-required mark
    // stays set. It is cleared only after the engine has been given its reply.
    if (rc != 0)
        return rc;
    ctx->m_bits.m_mediaModifyReplyRequired = 0;
    return 0;
}

// Takes the engine's media information on the server side while the call is not yet answered. An
// SDP is required whatever the action is, and a message without one releases the call. The steps
// are in a fixed order: hold back if an ANSWER is queued, compare the SDP, store it, note the peer
// and its indications, then act on Ack, Nack or Request.
int uceEventSrvSideMediaInfoMsg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(m);
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventSrvSideMediaInfoMsg(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator);
    if (!sdp.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "MEDIAINFO msg::Contains no SDP.");
        return releaseForMedia(ctx);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Media Modify Msg/(uceEventSrvSideMediaInfoMsg/)::received with SDP.");
    // A version 2 gateway call holding an ANSWER back for the gateway's SDP
    // keeps the media information behind it, in order.
    if (isSipqV2(ctx) && ctx->hasQueuedMediaOfType(UCE_MSGTYPE_ANSWER))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Expecting SDP %s from the NW side, UCEMediaInfo is going to be queued.",
                       ctx->m_bits.m_offerExpected != 0 ? "offer" : "answer");
        // The message is held back before its SDP is compared and stored. Had it already replaced
        // the engine-side SDP, the replay would compare it with itself, find no change and might
        // not send it.
        const int rc = uceEventQMediaMsg(ctx, m);
        if (rc == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "QUEUE-INFO: Number of Queued msgs are %d .",
                           ctx->queuedMediaCount());
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "failed to queue the UCEMediaInfo");
        return rc;
    }
    // The comparison must come before the update: sipUpdateUceSideSdp overwrites the very SDP that
    // engineSdpChanged reads. The result is kept because the Request branch needs it again after
    // the stored SDP is new.
    const bool changed = engineSdpChanged(ctx, *info, sdp);
    if (changed)
    {
        sdpMaintainOandMlines(&sdp, ctx);
        ctx->sipUpdateUceSideSdp(&sdp);
    }
    // Starts from "changed" and can only be raised below, not lowered. It has an effect for a
    // Request alone; the Ack branch does not use it.
    bool sendSdp = changed;
    notePeerKind(ctx, *info);
    const std::string headers = mediaHeaderText(ctx, msg);
    if (!noteUpdateAckSdpChanged(ctx, msg, "uceEventSrvSideMediaInfoMsg"))
        return 1;

    switch (info->m_action)
    {
    case eActionAck:
    {
        ctx->sipVytTmCancelTimer(SIP_TIMER_WAITFORMEDIA_CNFR);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventSrvSideMediaInfoMsg:: Received eActionAck with SDP.");
        ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        ctx->m_bits.m_offerExpected = 0;
        // Only a keyset line gets a response raised here, a 200 for UPDATE. For other calls the
        // Ack just closes the offer/answer state and stops the timer.
        if (ctx->getApplKind() == SIP_APPL_KEYSET_LINE)
        {
            if (ctx->getSipAppl() == nullptr)
            {
                SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Unable to get line app pointer.");
                return 1;
            }
            cSipCtxApplResponse resp;
            resp.m_ctx = ctx;
            resp.m_uceMsg = msg;
            resp.m_statusCode = 200;
            resp.m_method = "UPDATE";
            resp.m_extraHeaders = headers;
            sipRaiseMediaInfo(ctx, resp);
        }
        ctx->m_lastSipEvent = SIP_MSG_200OK_2;
        return 0;
    }
    case eActionNack:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventSrvSideMediaInfoMsg - Receive MediaInfo with eActionNack");
        ctx->sipRmUpdateRequestRevert("uceEventSrvSideMediaInfoMsg");
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UAGATE-INFO: Obtained UAGATE response code: %d.",
                       info->m_sipResponseCode < 0 ? 0 : info->m_sipResponseCode);
        return 0;
    case eActionRequest:
    {
        ctx->m_bits.m_mediaModifyReplyRequired = info->m_ackNeeded != 0 ? 1 : 0;
        // Decides whether the response carries SDP. An open offer, in either direction, or a side
        // without UPDATE makes it go out even when unchanged. When nothing is open and UPDATE is
        // allowed, no branch applies and the SDP goes out only if it changed.
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        if (oa == kOfferSentAnswerPending)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Media Info msg:: OfferSent/Answer model has been met AND Update not supported.");
            // An offer is still unanswered, and a second, different offer may not be made before
            // the answer, so the call is released. An unchanged SDP is the same offer once more
            // and may be sent again.
            if (changed)
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "INFO: Media Info msg, Offer sent w/Answer pending but another offer! - Release.");
                return releaseForMedia(ctx);
            }
            sendSdp = true;
        }
        else if (oa == kOfferRcvdAnswerPending)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Media Info msg:: OfferRcvd/Answer model not met, Answer is still outstanding.");
            sendSdp = true;
        }
        else if (ctx->m_updateSupported.updateAllowedThisSide == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Media Info msg:: Offer/Answer model has been met AND Update not supported.");
            // Both pending states were ruled out by the branches above. The mark is therefore set
            // when no exchange was opened yet, while a completed exchange stays completed.
            if (changed && oa != kOfferAnswerExchanged)
                ctx->setOfferSentAnswerPending();
            sendSdp = true;
        }
        // The event is turned into a SIP code first, and that code into the message id kept as the
        // last event. The same code is the status of the response below, so the two cannot differ.
        const int code = sipConvertEventToMsgType(info->m_eventType);
        ctx->m_lastSipEvent = sipConvertEventToSipMsgId(code);
        if (ctx->getSipAppl() == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Application is not found");
            return 1;
        }
        cSipCtxApplResponse resp;
        resp.m_ctx = ctx;
        resp.m_uceMsg = msg;
        resp.m_statusCode = code;
        resp.m_method = "INVITE";
        resp.m_extraHeaders = headers;
        if (sendSdp)
            resp.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
        sipRaiseMediaInfo(ctx, resp);
        return 0;
    }
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: Unexpected uceMediaInfo msg of type other than req/ack rcvd here.");
        return 1;
    }
}

// The client-side counterpart of uceEventSrvSideMediaInfoMsg. It takes the engine's SDP without
// comparing it with the stored one, and it needs UPDATE to be allowed on this side. The context is
// checked apart from the other conditions because releasing the call for those needs a valid
// context.
int uceEventClntSideMediaInfoMsg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "NULL context ptr");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(m);
    if (ctx->getSdpMsg() == nullptr || info == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Either origSdpMsg or mediaModifyMsg was NULL.");
        return releaseForMedia(ctx);
    }
    // Checked before the SDP is stored, so a message that cannot be acted on leaves the
    // engine-side SDP as it was. The call is not released in this case; the handler only reports
    // 1.
    if (ctx->m_updateSupported.updateAllowedThisSide == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "UPDATE is not allowed on this side.");
        return 1;
    }
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator);
    if (!sdp.isSdpPresent())
        return releaseForMedia(ctx);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Media Modify MSg/(uceEventClntSideMediaInfoMsg/)::received with SDP.");
    sdpMaintainOandMlines(&sdp, ctx);
    ctx->sipUpdateUceSideSdp(&sdp);
    notePeerKind(ctx, *info);
    const std::string headers = mediaHeaderText(ctx, msg);
    if (!noteUpdateAckSdpChanged(ctx, msg, "uceEventClntSideMediaInfoMsg"))
        return 1;

    const bool keysetLine = ctx->getApplKind() == SIP_APPL_KEYSET_LINE;
    // Shared by the Ack and the Request branch, which tell the keyset line in the same way. It
    // captures by reference and must not be kept beyond this function. It does not test the
    // application, so each use is guarded by a getSipAppl check.
    auto answerKeysetLine = [&] {
        cSipCtxApplResponse resp;
        resp.m_ctx = ctx;
        resp.m_uceMsg = msg;
        resp.m_extraHeaders = headers;
        sipRaiseOnAppl(ctx, UCE_APPL_MEDIA_INFO_ACK, &resp);
    };
    switch (info->m_action)
    {
    case eActionAck:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventClntSideMediaInfoMsg:: Received eActionAck with SDP.");
        ctx->setOfferAnswerExchanged();
        if (keysetLine && ctx->getSipAppl() != nullptr)
            answerKeysetLine();
        ctx->m_lastSipEvent = SIP_MSG_200OK_2;
        return 0;
    case eActionRequest:
        // The far end's UPDATE brought an offer that still waits for the engine, and the engine
        // now sends an offer of its own. The two have crossed: the engine's is refused with 491,
        // and the result is 0 because the message has been dealt with.
        if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending && ctx->m_handledSipEvent == SIP_MSG_UPDATE)
        {
            auto nack = std::make_unique<cUceMediaInfo>();
            nack->m_pduInfo.init(nack->m_pduLength, cUcePduInfo::kControlValue);
            ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, 491, nullptr, 0, nullptr, nullptr, false, false);
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "ERROR: uceEventClntSideMediaInfoMsg - Detected Glare situation on UPDATEs.");
            return 0;
        }
        // The engine's SDP is now an offer towards the network. The state is set before the keyset
        // line is told, so whatever the application does in response already sees the offer as
        // open.
        ctx->setOfferSentAnswerPending();
        if (!keysetLine)
        {
            ctx->m_bits.m_mediaModifyReplyRequired = info->m_ackNeeded != 0 ? 1 : 0;
            return 0;
        }
        if (ctx->getSipAppl() != nullptr)
        {
            answerKeysetLine();
            ctx->m_lastSipEvent = SIP_MSG_UPDATE;
        }
        return 0;
    default:
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR: Unexpected MediaModify msg of type other than req/ ack rcvd here.");
        return 0;
    }
}

// ---- engine answer to a network re-INVITE ----

namespace
{
// The peer leg's context index when the message carries it.
void notePeerIndex(cSipContext* ctx, const VytComMsg_t* msg)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO);
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::PDU_CONTEXT_INDEX))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                       "Context-Index is not available in PDU data, pduLength=%d",
                       pdu != nullptr ? static_cast<int>(pdu->length()) : 0);
        return;
    }
    int32_t peer = 0;
    uint16_t len = sizeof peer;
    // The stored index changes only when the item was read with exactly the size of an index. If
    // it is missing, unreadable or of another length, m_peerCtxIndex keeps its earlier value.
    if (pdu->readData(&peer, len, cUcePduInfo::PDU_CONTEXT_INDEX) == PDU_OK && len == sizeof peer)
    {
        ctx->m_peerCtxIndex = peer;
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "CONTEXT-INDEX is available in PDU data: %d",
                       peer);
    }
    else
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "CONTEXT-INDEX cannot be retrieved from PDU data.");
}

// A keyset line call whose active dialog is still in the dialog pool.
bool keysetLineWithDialog(cSipContext* ctx)
{
    if (ctx->getApplKind() != SIP_APPL_KEYSET_LINE)
        return false;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    // The value -1 means there is no active dialog. An index by itself is no proof, because the
    // dialog may have left the pool since, so it is looked up below. The rc of that lookup is not
    // needed: a null result says enough.
    if (appl == nullptr || appl->getActiveDialogIndex() == -1)
        return false;
    int rc = 0;
    return cSipShmData::findDialogByIndex(appl->getActiveDialogIndex(), rc) != nullptr;
}

// Refuses an engine request that collides with the open exchange: 491 with
// the request's purpose; the call's pending purpose stays.
void refuseCollidingRequest(cSipContext* ctx, const cUceMediaInfo& request)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "INFO(%d):Receive MediaInfo with eActionRequest while waiting for MediaInfo Ack. Return mediaInfo nack.",
                   static_cast<int>(ctx->getThreadId()));
    // The refusal names the request's purpose; the call's own pending
    // purpose is kept aside meanwhile.
    const int32_t pending = ctx->m_mediaModifySaved;
    ctx->m_mediaModifySaved = request.m_purpose;
    auto nack = std::make_unique<cUceMediaInfo>();
    ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, 491, nullptr, 0, nullptr, nullptr, false, false);
    // Put back whether or not the refusal could be formed. Otherwise the later reply for the
    // exchange that is still open would name the purpose of the refused request.
    ctx->m_mediaModifySaved = pending;
}
}  // namespace

// Mind the sense of the result: true means that the message has no SDP, and
// uceEventMediaModify_ACK then releases the call. False means that the SDP was taken over and
// stored.
bool uceEventMediaModify_ACK_Sdp(cSipContext* ctx, cUceMediaInfo& info)
{
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(info.m_sdpNegotiator);
    if (!sdp.isSdpPresent())
        return true;
    ctx->m_bits.m_offerExpected = 0;
    // When the network's re-INVITE brought an offer, the engine's SDP is the answer and closes the
    // exchange. In any other state the SDP is itself an offer that goes out in the 200 OK, and the
    // far end's answer is still to come.
    if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
    {
        ctx->setOfferAnswerExchanged();
        SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "Media Info ACK::msg received with SDP.");
    }
    else
        ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
    // The dummy answer is put into the message first, then the o and m lines are brought into
    // line, then the result is stored. In another order the stored SDP would lack one of the two
    // changes.
    generateAndSetDummySdpAnswer(ctx, reinterpret_cast<cUceBaseMsg*>(&info));
    sdpMaintainOandMlines(&sdp, ctx);
    ctx->sipUpdateUceSideSdp(&sdp);
    return false;
}

// Turns the engine's Nack into the refusal of the network's re-INVITE. The call itself goes on:
// the offer/answer state returns to completed, the refusal is raised on the application, and the
// call goes back to eCompleted.
int uceEventMediaModify_ACK_ActionNack(cSipContext* ctx, const VytComMsg_t* msg)
{
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(msg);
    if (ctx == nullptr || info == nullptr)
        return 1;
    const bool traced = ctx->isCallTraced();
    // The refused offer gets no answer, so the exchange is closed by hand. If it stayed open, the
    // next engine request would be taken for a collision with it.
    if (ctx->m_bits.m_offerExpected != 0 || ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
    {
        ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        ctx->m_bits.m_offerExpected = 0;
    }
    std::string headers;
    if (cSipBaseCallpAppl* appl = ctx->getSipAppl())
        appl->sipConstructXBrandelCallTypeHeader(reinterpret_cast<cUceBaseMsg*>(info.get()), headers);
    // A code below 1 means the engine gave no SIP response code, and the code is then derived from
    // its cause value. A code it did give, such as 488, is used as it stands, unless the flag
    // tested next turns it into 491.
    int code = info->m_sipResponseCode;
    if (code < 1)
        code = ConvertToSipCause(ctx, static_cast<eUceCauseValue>(info->m_causeValue));
    if (ctx->getApplKind() != SIP_APPL_KEYSET_LINE && (info->m_mediaFlags & UCE_MEDIA_FLAG_NEW_SDP_NOT_ALLOWED) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "UAGATE-INFO: Updating new SDP is not allowed.Send NACK but changing response code from %d to %d",
                       code, 491);
        code = 491;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UAGATE-INFO: SipMsg response code: %d", code);
    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to find application pointer.");
        return 1;
    }
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_extraHeaders = headers;
    // A keyset line gets the engine's message itself and forms its reply from that. Other calls
    // get a ready status code, method and bodies and no engine message, so the code worked out
    // above matters for them alone.
    if (ctx->getApplKind() == SIP_APPL_KEYSET_LINE)
    {
        resp.m_uceMsg = msg;
        sipRaiseOnAppl(ctx, UCE_APPL_MEDIA_INFO_ACK, &resp);
    }
    else
    {
        resp.m_statusCode = code;
        resp.m_method = "INVITE";
        uceReadTransitBody(msg, UCE_MSGTYPE_MEDIAINFO, resp.m_transitBody, resp.m_transitContentType);
        addJsonBody(ctx, msg, resp);
        // The refusal of a re-INVITE is no temporary failure of the call:
        // it goes without Retry-After.
        ctx->m_bits.m_retryAfter = 0;
        sipRaiseOnAppl(ctx, UCE_APPL_RELEASE_ERROR, &resp);
    }
    ctx->setCallState(eCompleted, true);
    return 0;
}

// Raises the 200 OK to the network's re-INVITE. It may run later than uceEventMediaModify_ACK,
// after a reservation update, so it works from the context and the message alone and makes its own
// copy. The SDP was stored before; here its presence only decides the body flag.
int uceEventMediaModify_ACK_Continue(cSipContext* ctx, const VytComMsg_t* msg)
{
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(msg);
    if (ctx == nullptr || info == nullptr)
        return 1;
    std::string headers = uceHeaderText(msg, UCE_MSGTYPE_MEDIAINFO, eUceHeaderTextTrace::ePlainSpaced,
                                        ctx->isCallTraced(), ctx->getTraceId());
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                       "Cannot find valid application associated to this call.");
        return 1;
    }
    sipAppendApplCallHeaders(ctx, reinterpret_cast<const cUceBaseMsg*>(info.get()), headers);
    cSipCtxApplResponse resp;
    resp.m_ctx = ctx;
    resp.m_uceMsg = msg;
    resp.m_statusCode = 200;
    resp.m_method = "INVITE";
    resp.m_extraHeaders = headers;
    if (reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator).isSdpPresent())
        resp.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
    std::vector<uint8_t> qsig;
    if (uceReadQsigData(msg, UCE_MSGTYPE_MEDIAINFO, qsig))
        resp.m_signallingBody = qsig;
    uceReadTransitBody(msg, UCE_MSGTYPE_MEDIAINFO, resp.m_transitBody, resp.m_transitContentType);
    addJsonBody(ctx, msg, resp);
    const int rc = sipRaiseOnAppl(ctx, UCE_APPL_MEDIA_INFO_ACK, &resp);
    // The engine's request answered this side's media request: the
    // acknowledgement that follows goes to the CSTA service model.
    if (info->m_action == eActionRequest && info->m_conferenceInd == UCE_RESPONSE_TO_MEDIA_REQ)
        ctx->m_cstaMediaAck = 1;
    ctx->setCallState(eSuccess, true);
    return rc;
}

// Handles the engine's answer to a network re-INVITE. A Nack is finished inside the switch. An
// Ack, or a Request that does not collide, goes on through three steps:
// uceEventMediaModify_ACK_Sdp stores the SDP, uceEventMediaModify_ACK_RmInterface may hold the
// answer for a reservation, and uceEventMediaModify_ACK_Continue sends the 200 OK.
int uceEventMediaModify_ACK(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(m);
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventMediaModify_ACK():Null ptr(s)-pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    notePeerIndex(ctx, msg);
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    ctx->sipVytTmCancelTimer(SIP_TIMER_WAITFORMEDIA_CNFR);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "INFO(%d): Media-Info request purpose=%d, action=%d, event=%d, m_conferenceInd=%d, "
                   "signalingManager=%d, ackNeeded=%d, MwciInfoState()=%d, DelayedMediaStream()=%d, "
                   "OfferSentAnswerPending()=%d, OfferRcvdAnswerPending()=%d, OfferExpected()=%d",
                   static_cast<int>(ctx->getThreadId()), info->m_purpose, info->m_action, info->m_eventType,
                   info->m_conferenceInd,
                   info->m_smType, info->m_ackNeeded, ctx->m_mwciInfo, ctx->m_bits.m_delayedMediaStream,
                   ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending ? 1 : 0,
                   ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending ? 1 : 0, ctx->m_bits.m_offerExpected);
    notePeerKind(ctx, *info);
    // The transparent headers are read (and their reading traced) for every
    // action; the refusal and the 200 OK each form their own header text.
    (void)uceHeaderText(msg, UCE_MSGTYPE_MEDIAINFO, eUceHeaderTextTrace::eSpacedPduLength, traced, ctx->getTraceId());
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    switch (info->m_action)
    {
    case eActionNack:
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "uceEventMediaModify_ACK - Receive MediaInfo with eActionNack");
        if (keysetLineWithDialog(ctx))
        {
            // The line's device keeps no media of the refused change: the
            // call's timers stop and its reservation goes back whole.
            ctx->sipVytTmCancelTimer(false);
            ctx->sipSendReleaseResourceRequest("uceEventMediaModify_ACK");
        }
        else
            ctx->sipRmUpdateRequestRevert("uceEventMediaModify_ACK");
        const int rc = uceEventMediaModify_ACK_ActionNack(ctx, msg);
        // The network's offer was refused: the network side keeps the SDP
        // it had before the re-INVITE.
        cSdp* temp = ctx->getTempSdpMsg();
        cSdp* sdp = ctx->getSdpMsg();
        // The temporary SDP holds the network side from before the re-INVITE. It is copied back
        // over the refused offer and then cleared, so that a later refusal does not restore it a
        // second time. With no such SDP the stored one stays.
        if (temp != nullptr && sdp != nullptr && temp->m_nwSideSdp.isSdpPresent())
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), " Network SDP exists in m_tempSdpMsg");
            sdp->m_nwSideSdp.clear();
            sdp->m_nwSideSdp.setObject(temp->m_nwSideSdp);
            temp->m_nwSideSdp.clear();
        }
        return rc;
    }
    case eActionAck:
        // This side's own re-INVITE (an engine request) waits for the
        // network's answer: no network re-INVITE is open for the
        // acknowledgement to answer. It is the late answer to an earlier media
        // request of this side, whose exchange here is over; taking it as the
        // engine's answer would send a 200 OK for nothing and move the call to
        // Success, where the network's 200 OK to the open re-INVITE is then
        // ignored and never acknowledged. As in a completed call it is dropped.
        if (oa == kOfferSentAnswerPending)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "MediaInfo Ack received while this side's re-INVITE waits for its answer. Ignore it.");
            return 0;
        }
        // An engine media request is open towards a phone that must still
        // send its offer: an acknowledgement now answers nothing.
        if (ctx->m_mwciInfo != 0 && ctx->m_bits.m_delayedMediaStream != 0 && ctx->m_bits.m_offerExpected != 0)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Dropping unexpected UCE MediaInfo Ack!");
            return 0;
        }
        // The Ack accepts the network's offer, so the SDP kept for a refusal is dropped. If it
        // stayed, the Nack of a later re-INVITE could bring back a description older than the one
        // agreed now.
        if (cSdp* temp = ctx->getTempSdpMsg())
            temp->m_nwSideSdp.clear();
        if (info->m_purpose == ePurposeHold)
        {
            // While the far end already holds the call, the hold state is left as it is; this
            // side's hold is noted only when the far end is not holding. A purpose other than Hold
            // clears the state.
            if (ctx->m_bits.m_farEndOnHold == 0)
                ctx->m_bits.m_callHoldState = 1;
        }
        else
            ctx->m_bits.m_callHoldState = 0;
        break;
    case eActionRequest:
        if (oa == kOfferSentAnswerPending || oa == kOfferRcvdAnswerPending)
        {
            // An engine that expects a reply is refused at once with 491, so it is not left
            // waiting for the open exchange. A request that needs no reply can wait, so it goes
            // into the queue and is replayed later.
            if (info->m_ackNeeded != 0)
            {
                refuseCollidingRequest(ctx, *info);
                return 0;
            }
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "MediaInfo request received (with m_ackNeeded=false) while waiting for MediaInfo Ack. Queue "
                           "it until the pending media mofify is completed.");
            uceEventQMediaMsg(ctx, m);
            return 0;
        }
        // The open engine media request still waits for the phone's offer.
        if (ctx->m_bits.m_offerExpected != 0 && ctx->m_mwciInfo != 0)
        {
            refuseCollidingRequest(ctx, *info);
            return 0;
        }
        break;
    default:
        // An action that is neither Nack, Ack nor Request is not rejected. It goes on to the SDP
        // step without touching the hold state, and releases the call if it carries no SDP.
        break;
    }
    if (uceEventMediaModify_ACK_Sdp(ctx, *info))
        return releaseForMedia(ctx);
    // A reservation update the acknowledgement waits for continues it later.
    if (uceEventMediaModify_ACK_RmInterface(ctx, msg, "uceEventMediaModify_ACK") == 0)
        return 0;
    uceEventMediaModify_ACK_Continue(ctx, msg);
    return 0;
}

// ---- engine media modify request in a confirmed call ----

namespace
{
// uceEventMediaModify_req_Sdp: the engine's SDP became the engine-side SDP.
constexpr int kSdpTaken = 8;
// Connection mode of every medium of a hold offer sent as inactive.
constexpr int kModeInactive = 4;

bool hasSdp(cUceMediaInfo& info)
{
    return reinterpret_cast<cSdpNegotiator&>(info.m_sdpNegotiator).isSdpPresent();
}

// The engine's header lines for a request to the network: its call-type
// and impact-level headers (no transparent headers).
std::string callTypeHeader(cSipContext* ctx, cUceMediaInfo& info)
{
    std::string text;
    sipAppendApplCallHeaders(ctx, reinterpret_cast<const cUceBaseMsg*>(&info), text);
    return text;
}
}  // namespace

// Returns kSdpTaken when the SDP was stored and the re-INVITE may go on. Returns 0 when the
// request ends here: the message could not be read, its SDP brings nothing new, or it was queued.
// The caller cannot tell these apart from the value and traces the difference by looking at the
// queue.
int uceEventMediaModify_req_Sdp(cSipContext* ctx, const VytComMsg_t* msg)
{
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(msg);
    if (ctx == nullptr || info == nullptr)
        return 0;
    const bool traced = ctx->isCallTraced();
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator);
    const bool newSdp = hasParam(*info, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Media Info Msg:: received %s SDP, SDP changed=%d",
                   sdp.isSdpPresent() ? "with" : "without", newSdp ? 1 : 0);
    cSdp* stored = ctx->getSdpMsg();
    // Keeps the engine's new-SDP mark with the stored SDP. It is written for both values, so a
    // message without the mark resets what an earlier one left.
    if (stored != nullptr)
        stored->m_sdpChangedInMediaInfo = newSdp ? 1 : 0;
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    // An unchanged SDP may be dropped only when nobody waits for anything: the engine wants no
    // reply and no exchange is open. With m_ackNeeded set the request goes on even with an equal
    // SDP, since the engine is owed an answer. A compare result of 0 means equal.
    if (!newSdp && stored != nullptr && info->m_ackNeeded == 0 && oa != kOfferSentAnswerPending &&
        oa != kOfferRcvdAnswerPending)
    {
        if (compareUceSideSDP(ctx, &sdp) == 0)
            return 0;
    }
    if (ctx->getApplKind() == SIP_APPL_QSIG && oa == kOfferSentAnswerPending)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Queue the message till Connect is resolved");
        uceEventQMediaMsg(ctx, const_cast<VytComMsg_t*>(msg));
        return 0;
    }
    if (info->m_purpose == ePurposeHold && sdp.getIPAddressType() != IP_ADDRESS_VERSION_6 && sipControl.m_zeroIpOnHold != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Replacing SDP connection IP with 0.0.0.0");
        sdp.sdpReplaceCxIP("0.0.0.0");
        sdp.sdpReplaceMode(kModeInactive);
    }
    // The engine-side description before this offer is kept: a refusal of
    // the re-INVITE puts it back.
    ctx->sipUpdateSdpBackup(false);
    sdpMaintainOandMlines(&sdp, ctx);
    ctx->sipUpdateUceSideSdp(&sdp);
    return kSdpTaken;
}

// Sends the engine's request to the network. With SDP it is a re-INVITE with an offer. Without SDP
// it asks the far end for an offer, either by a re-INVITE without a body or, while a network
// INVITE is being handled, by a 200 OK. It makes its own copy and needs nothing that
// uceEventMediaModify_req worked out except the marks in the context.
int uceEventMediaModify_req_Continue(cSipContext* ctx, const VytComMsg_t* msg)
{
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(msg);
    if (ctx == nullptr || info == nullptr)
        return 1;
    const bool traced = ctx->isCallTraced();
    const bool withSdp = hasSdp(*info);
    // A version 2 gateway's own QSIG messages move its SDP exchange on.
    if (withSdp && !isSipqV2(ctx))
        ctx->setOfferSentAnswerPending();
    ctx->m_mediaServerConn = (info->m_mediaFlags & UCE_MEDIA_FLAG_MEDIA_SERVER) != 0 ? 1 : 0;
    notePeerIndex(ctx, msg);
    if (!withSdp)
    {
        const uint32_t oa = ctx->m_bits.m_offerAnswerState;
        // Without an SDP, a wanted reply or an open exchange there is nothing to ask the network
        // for, so the request ends here and the call keeps its state.
        if (info->m_ackNeeded == 0 && oa != kOfferSentAnswerPending && oa != kOfferRcvdAnswerPending)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "MediaInfo not from reInvite and offer not pending so do nothing.");
            return 0;
        }
        // The engine asks the far end for an offer: a re-INVITE without SDP.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Let's treat this like an MWCI");
        // The old engine-side SDP is removed, so it cannot be sent as an offer: the next
        // description of this side has to be the answer to what the far end offers.
        if (cSdp* stored = ctx->getSdpMsg())
            stored->m_uceSideSdp.clear();
        ctx->m_mwciInfo = 1;
        ctx->m_bits.m_mediaModify = 1;
        ctx->m_bits.m_mediaModifyReplyRequired = 1;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "setDelayedMediaStream flag to true");
        ctx->m_bits.m_delayedMediaStream = 1;
    }
    ctx->m_bits.m_callHoldState = info->m_purpose == ePurposeHold ? 1 : 0;
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    // Cleared for both kinds of request and raised again below for one without SDP. From here on
    // the mark depends on the presence of SDP alone, and nothing left from an earlier exchange
    // survives.
    ctx->m_bits.m_delayedMediaStream = 0;
    if (withSdp)
        ctx->m_bits.m_mediaModify = 1;
    else
    {
        // The far end's 200 OK brings the offer. Only the mark is set: the
        // context's setOfferExpected would also move the state to offer
        // received; its line is traced here instead.
        ctx->m_bits.m_delayedMediaStream = 1;
        ctx->m_bits.m_offerExpected = 1;
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "setOfferExpected(TRUE)");
    }
    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Cannot find valid application associated to this call.");
        return 1;
    }
    const std::string headers = callTypeHeader(ctx, *info);
    const std::string json = mediaJsonBody(ctx, msg);
    if (ctx->m_handledSipEvent == SIP_MSG_INVITE && !withSdp)
    {
        // A network re-INVITE waits for its answer: the engine's request
        // becomes its 200 OK.
        cSipCtxApplResponse resp;
        resp.m_ctx = ctx;
        resp.m_uceMsg = msg;
        resp.m_statusCode = 200;
        resp.m_method = "INVITE";
        resp.m_extraHeaders = headers;
        addJsonBody(ctx, msg, resp);
        sipRaiseMediaInfo(ctx, resp);
    }
    else
    {
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_uceMsg = msg;
        req.m_method = "INVITE";
        req.m_headerText = headers;
        // The flag is what makes this a re-INVITE with an offer; without it the INVITE goes out
        // bare and the far end's 200 OK must bring the offer.
        if (withSdp)
            req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        if (!json.empty())
        {
            req.m_jsonBody = json;
            req.m_flags |= cSipCtxApplRequest::FLAG_JSON_BODY;
        }
        uceReadQsigData(msg, UCE_MSGTYPE_MEDIAINFO, req.m_signallingBody);
        uceReadTransitBody(msg, UCE_MSGTYPE_MEDIAINFO, req.m_transitBody, req.m_transitContentType);
        sipRaiseMediaInfo(ctx, req);
    }
    ctx->setCallState(eMediaModify, true);
    ctx->m_lastSipEvent = SIP_MSG_REINVITE;
    return 0;
}

// Handles engine media information in a confirmed call. Messages that must not cause a re-INVITE
// are sorted out first: a Nack, a message during a transfer, a QSIG change before its CONNECT is
// answered, and an action other than Request without special leave. What remains passes the SDP
// step and the reservation step and is sent by uceEventMediaModify_req_Continue.
int uceEventMediaModify_req(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(m);
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventMediaModify_req(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    // Through the setter: the standby learns the reservation no longer
    // waits for an answer.
    ctx->resetRmAwaitingSdpAnswer();
    if (info->m_action == eActionNack)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Receive MediaInfo with action == eActionNack. Call is in COMPLETED state. Ignore mediaInfo(nack).");
        return 0;
    }
    // The call's precedence follows the engine's, also during a transfer.
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::extractResourcePriorityFromUCEMediaInfo(&ctx->m_rPriority, *info);
    if (ctx->getCallState() == eCallTransfer)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Receive MediaInfo (purpose=%d, action=%d) in TRANSFER state",
                       info->m_purpose, info->m_action);
        if (info->m_action == eActionRequest)
        {
            // During a transfer this side answers the engine itself, with
            // a placeholder answer to the engine's offer.
            auto& sdp = reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator);
            // The engine's own offer is stored as the network side and then rewritten into a dummy
            // answer, so the Ack formed below has a network description to give although the
            // network was not asked.
            ctx->sipUpdateNetworkSideSdp(&sdp);
            ctx->setSdpState(true);
            std::string addr;
            int port = 0;
            setSipDummyIpAndPort(sdp, addr, port);
            if (cSdp* stored = ctx->getSdpMsg())
                stored->m_nwSideSdp.createDummyAnswer(false, addr.c_str(), static_cast<uint16_t>(port));
            auto ack = std::make_unique<cUceMediaInfo>();
            ctx->sipFormMediaInfoMsg(*ack, eActionAck, SIP_MSG_200OK, 0, nullptr, 0, nullptr, nullptr, false, false);
        }
        return 0;
    }
    if (ctx->getApplKind() == SIP_APPL_QSIG)
    {
        const cSipQsigAppl* qsig = ctx->getQsigAppl();
        if (qsig == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "ERROR: uceEventMediaModify_req(): can't get Qsig appl");
            return 1;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "get Qsig appl successfully, can process further");
        // Version 1: the CONNECT went out inside the INVITE with our offer;
        // a change before its answer waits for that answer.
        if (!qsig->m_sipqV2 && qsig->m_qsigState == cSipQsigAppl::eQsigActive &&
            ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending)
        {
            uceEventQMediaMsg(ctx, const_cast<VytComMsg_t*>(msg));
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "another mediaInfo(req) w/o SDP received after sending QSIG CONNECT within INVITE in "
                           "SIPQV1");
            return 0;
        }
    }
    if ((info->m_mediaFlags & UCE_MEDIA_FLAG_EMERGENCY) != 0)
        ctx->sipSetEmergencyCall();
    // The far end's type is replaced only by a marked, non-zero value. A message that leaves the
    // field out or sets it to 0 keeps the type already known.
    if (hasParam(*info, UCE_MSGPARAM_SM_TYPE) && info->m_smType != 0 && info->m_smType != ctx->m_farEndSmType)
        ctx->m_farEndSmType = info->m_smType;
    ctx->m_bits.m_sessionOriginator = 1;
    // The purpose is kept for the reply: sipFormMediaInfoMsg is not given one as an argument, and
    // refuseCollidingRequest swaps this same field to name another purpose for a moment.
    ctx->m_mediaModifySaved = info->m_purpose;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Media-Info request purpose=%d, action=%d, ackNeeded=%d and event=%d, signalingManager=%d, "
                   "OfferRcvdAnswerPending=%d, OfferSentAnswerPending=%d, OfferExpected=%d",
                   info->m_purpose, info->m_action, info->m_ackNeeded, info->m_eventType, info->m_smType,
                   ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending ? 1 : 0,
                   ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending ? 1 : 0, ctx->m_bits.m_offerExpected);
    // A QSIG call takes the engine's media also from an acknowledgement
    // while no offer of its own waits for an answer.
    const uint32_t oa = ctx->m_bits.m_offerAnswerState;
    const bool qsigTakesMedia =
        ctx->getApplKind() == SIP_APPL_QSIG && (oa == kNoOfferPending || oa == kOfferRcvdAnswerPending);
    if (info->m_action != eActionRequest && !qsigTakesMedia && ctx->m_3pccNniControl == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Receive MediaInfo with action != eActionRequest");
        return 0;
    }
    // The mark lets one message pass the test above whatever its action. It is cleared as soon as
    // a message got through, so it does not open the way for the next one.
    ctx->m_3pccNniControl = 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Receive MediaInfo with action == eActionRequest");
    ctx->m_bits.m_mediaModifyReplyRequired = info->m_ackNeeded != 0 ? 1 : 0;
    if (hasSdp(*info))
    {
        if (uceEventMediaModify_req_Sdp(ctx, msg) != kSdpTaken)
        {
            // The queue may hold other engine messages in front of this one.
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           ctx->hasQueuedMediaOfType(UCE_MSGTYPE_MEDIAINFO) ? "MediaInfo Msg queued"
                                                                            : "MediaInfo Msg not queued");
            return 0;
        }
        // The mark of the active reservation is taken down before the reservation step, so that
        // step already sees the reservation as ended. The test also keeps the reset from running
        // when no reservation is active.
        if (ctx->m_bits.m_rmActiveInCall != 0 && sipUceMediaInfoEndsRm(*info))
            ctx->resetRmActiveInCall();
        // A result of 0 ends the handler here: the request is not sent now, and sending it anyway
        // could give two re-INVITEs for one request. Any other result means there is nothing to
        // wait for.
        if (uceEventMediaModify_req_RmInterface(ctx, msg, "uceEventMediaModify_req") == 0)
            return 0;
    }
    uceEventMediaModify_req_Continue(ctx, msg);
    return 0;
}

bool sipUceMediaInfoEndsRm(const cUceMediaInfo& info)
{
    // The media flags byte counts only when the message marks it as filled
    // (the bit-wise data presence bit).
    return hasParam(info, UCE_MSGPARAM_EXT2_BITWISEDATA) && (info.m_mediaFlags & UCE_MEDIA_FLAG_RESERVATION) != 0;
}

// ---- engine confirmation after the network's 200 OK to a re-INVITE ----

namespace
{
const char* actionName(int32_t action)
{
    switch (action)
    {
    case eActionRequest: return "Request";
    case eActionAck: return "Ack";
    case eActionNack: return "Nack";
    default: return "Other";
    }
}

// The engine's Max-Forwards item: the next request of the call goes out
// with one hop less.
void takeMaxForwards(cSipContext* ctx, const VytComMsg_t* msg, uint32_t pduLength)
{
    const bool traced = ctx->isCallTraced();
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO);
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::PDU_MAX_FORWARDS))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Max-Forwards not set. retval=%d, pduLength=%d", 0,
                       static_cast<int>(pduLength));
        return;
    }
    // Starts at 70, the usual SIP value, and is overwritten by the read. A failed read does not
    // put 70 into the call: the check below returns first and m_maxForwards stays as it was.
    int32_t hops = 70;
    uint16_t len = sizeof hops;
    const int rc = pdu->readData(&hops, len, cUcePduInfo::PDU_MAX_FORWARDS);
    // The range keeps the subtraction below inside one byte: 1 becomes 0, 70 becomes 69 and 255
    // becomes 254. A 0 would turn into -1, which the cast makes 255, so it is refused.
    if (rc != PDU_OK || len != sizeof hops || hops < 1 || hops > 255)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Max-Forwards %d not set. Error %d", hops, rc);
        return;
    }
    ctx->m_maxForwards = static_cast<uint8_t>(hops - 1);
}

// A retry after glare found the engine's new request: the open exchange is
// ended at once with an ACK carrying the cached answer.
void ackAfterCollision(cSipContext* ctx)
{
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Collision timer set. Send a SIP ACK message with the DUMMY SDP ANSWER and stop collision timer.");
    sipNewCollisionBranch(ctx);
    // The marks of the old exchange are taken down before the new request is handled.
    // uceEventMediaModify_req runs right after this function and would otherwise find an open
    // offer and treat its request as a collision.
    ctx->m_bits.m_delayedMediaStream = 0;
    ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
    ctx->m_bits.m_offerExpected = 0;
    ctx->m_mwciInfo = 0;
    if (ctx->getSipAppl() != nullptr)
    {
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_method = "ACK";
        cSdp* sdp = ctx->getSdpMsg();
        // The ACK carries an SDP only if the network side has one stored. Without it the ACK still
        // goes out, because the far end's 200 OK has to be acknowledged in any case.
        if (sdp != nullptr && sdp->m_nwSideSdp.isSdpPresent())
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "SDP found in Ctx for ACK.");
            req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        }
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           sdp != nullptr ? "no NwSdp present in Ctx for ACK." : "no SdpMsg present in Ctx for ACK.");
        sipRaiseOnAppl(ctx, cSipEvent::eSendRequestAck, &req);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "INFO: uceEventMediaCnfr()- Build and send back ACK with cached sdp.");
    // Both timers stop even when there was no application to send the ACK. A collision timer left
    // running would start a retry of the old exchange in the middle of the new one.
    ctx->sipVytTmCancelTimer(SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK);
    ctx->sipVytTmCancelTimer(SIP_TIMER_COLLISION);
}
}  // namespace

// Handles the engine's reply after the network's 200 OK to a re-INVITE. A Request is queued, or
// taken at once if a retry is pending. A Nack leads to a retry or to the end of the call. An Ack
// ends in one of three ways: a new re-INVITE instead of the ACK, a 200 OK for a third-party
// controlled call, or the plain ACK that brings the call back to eCompleted.
int uceEventMediaCnfr(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const tUceReceivedCopy<cUceMediaInfo> info = mediaInfoCopy(m);
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventMediaCnfr(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Action = %s", actionName(info->m_action));
    ctx->m_mediaServerConn = (info->m_mediaFlags & UCE_MEDIA_FLAG_MEDIA_SERVER) != 0 ? 1 : 0;
    const bool withSdp = hasSdp(*info);
    // A slot number of 0 or more means that the collision timer is running. It is read once,
    // before any timer is cancelled, because both the Request and the Ack branch decide by it.
    const bool collisionTimer = ctx->timerSlotOf(SIP_TIMER_COLLISION) >= 0;

    if (info->m_action == eActionRequest)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Received mediaInfo(request) %s. Queue request until mediaInfo(ack) received.",
                       withSdp ? "with SDP" : "without SDP");
        if (!collisionTimer)
        {
            uceEventQMediaMsg(ctx, m);
            return 0;
        }
        // The order is needed: the open INVITE must be ended by its ACK before the engine's new
        // request can go out as another re-INVITE on the same dialog.
        ackAfterCollision(ctx);
        uceEventMediaModify_req(ctx, m);
        return 0;
    }
    // Reached only when the message is not a Request. A queued Request returns above with this
    // timer still running, since the engine's confirmation is still due then.
    ctx->sipVytTmCancelTimer(SIP_TIMER_WAIT_UCE_MEDIACNFR_ACK);

    if (info->m_action == eActionNack)
    {
        // With the suppress bit set, a code other than 491 gives the re-INVITE up for good: the
        // marks go down and the call returns to eCompleted without being released. A 491 goes on
        // to the collision handler, which can start the timer for another try.
        if (ctx->m_bits.m_suppressInviteWithoutSDP != 0 && info->m_sipResponseCode != 491)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Not sending reINVITE due to MediaInfo Nack.");
            ctx->m_mwciInfo = 0;
            ctx->m_bits.m_suppressInviteWithoutSDP = 0;
            ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
            ctx->setCallState(eCompleted, true);
            return 1;
        }
        // When the handler reports true, a retry is pending or the Nack does not count in this
        // state, and the call must not be released. Calls with m_noCollisionHandling set skip this
        // chance and go straight to the release.
        if (ctx->m_noCollisionHandling == 0)
        {
            const auto* base = reinterpret_cast<const cUceBaseMsg*>(info.get());
            cQMediaCollisionHandler handler(ctx, base);
            if (handler.collision(base))
            {
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "INFO: Receive MediaInfo Nack. Start collision timer and re-try.");
                return 0;
            }
        }
        ctx->sipRmUpdateRequestRevert("uceEventMediaCnfr");
        if (ctx->getSipAppl() == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "Cannot find valid application associated to this call.");
            return 1;
        }
        // The media could not be agreed: the 200 OK is acknowledged and the
        // call ends.
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_uceMsg = m;
        req.m_method = "ACK";
        if (withSdp)
            req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        sipRaiseOnAppl(ctx, UCE_APPL_MEDIA_INFO_CNFR, &req);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: Media negotiation failed. Releasing Call...");
        ctx->sipVytTmCancelTimer(false);
        releaseForMedia(ctx);
        return 0;
    }
    if (info->m_action == eActionAck)
    {
        // While the retry timer runs, the exchange is going to be repeated, so an Ack for the
        // earlier try is dropped. Taking it would close the exchange and leave the timer to start
        // another one.
        if (collisionTimer)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "uceEventMediaCnfr: Collision timer is still running. Drop this uceMediaInfo(ack).");
            return 0;
        }
        if (info->m_purpose == ePurposeHold)
        {
            if (ctx->m_bits.m_farEndOnHold == 0)
                ctx->m_bits.m_callHoldState = 1;
        }
        else
            ctx->m_bits.m_callHoldState = 0;
    }
    takeMaxForwards(ctx, msg, info->m_pduLength);
    auto& sdp = reinterpret_cast<cSdpNegotiator&>(info->m_sdpNegotiator);
    if (withSdp)
    {
        // Works on the writable copy in the same order as uceEventMediaModify_ACK_Sdp: dummy
        // answer, o and m lines, then the store. The engine's SDP answers the far end's offer, so
        // the exchange is marked complete right after.
        generateAndSetDummySdpAnswer(ctx, reinterpret_cast<cUceBaseMsg*>(info.get()));
        sdpMaintainOandMlines(&sdp, ctx);
        ctx->sipUpdateUceSideSdp(&sdp);
        ctx->m_bits.m_delayedMediaStream = 0;
        ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        ctx->m_bits.m_offerExpected = 0;
    }
    else
        ctx->m_bits.m_delayedMediaStream = 1;
    // The call-type header alone: the ACK and the 200 OK carry no impact
    // level; the re-INVITE that may replace the ACK adds it below.
    std::string headers;
    sipAppendApplCallHeaders(ctx, reinterpret_cast<const cUceBaseMsg*>(info.get()), headers, false);
    if (withSdp)
        uceEventMediaCnfrRmInterface(ctx, "uceEventMediaCnfr");
    // The engine's transparent headers belong to the media exchange with the
    // engine: they travel back in its acknowledgement, never on the ACK.
    cSipTransParamPDU transparency;
    if (sipControl.m_sipTransActive)
        if (const cUcePduInfo* pdu = sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO); pdu != nullptr)
            readTransParamPDU(const_cast<cUcePduInfo*>(pdu), transparency);

    // The engine is answered only if it asked for it and no engine media request is open, since
    // m_mwciInfo marks such a request. This comes before the ACK to the network, and a failure to
    // answer ends the handler.
    if (ctx->m_mwciInfo == 0 && info->m_ackNeeded != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "INFO: uceEventMediaCnfr()- Build and send back MediaInfo ack ");
        auto ack = std::make_unique<cUceMediaInfo>();
        if (!transparency.m_params.empty())
        {
            // The length travels through a local variable that the encoder updates, and is then
            // written back, so that m_pduLength covers the added item.
            unsigned int length = ack->m_pduLength;
            encodeTransParamItem(transparency, &ack->m_pduInfo, length);
            ack->m_pduLength = length;
        }
        // The reply is formed here but sent by sendMediaInfoToUce below, which leaves room to fill
        // in the endpoint id in between. The id needs its presence mark as well, or a reader would
        // pass over it.
        int rc = ctx->sipFormMediaInfoMsg(*ack, eActionAck, SIP_MSG_200OK, 0, nullptr, 0, ctx->getSdpMsg(), nullptr,
                                          true, false);
        if (rc == 0)
        {
            // The acknowledgement answers for the call's own endpoint: no
            // registered contact of a received message names another.
            ack->m_associatedEpid = ctx->getEpId();
            setParam(*ack, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Associate Endpoint ID = %d  [epId=%d, assocEpId=%d]",
                           ack->m_associatedEpid, ctx->getEpId(), 0);
            rc = ctx->sendMediaInfoToUce(*ack);
        }
        if (rc != 0)
            return rc;
    }
    ctx->m_bits.m_sessionOriginator = 1;
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Cannot find valid application associated to this call.");
        return 1;
    }
    if (appl->mediaCnfrPeerIndexAvailable() && sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO) != nullptr)
        notePeerIndex(ctx, msg);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Context-Index is not available in PDU data, pduLength=%d",
                       static_cast<int>(info->m_pduLength));

    // Both must hold: the endpoint's attribute and the bit of this call. The bit is cleared below,
    // so the replacement happens once and the confirmation of the new re-INVITE ends with a normal
    // ACK.
    if (appl->getXlaEpAttrDoNotSendInviteWithoutSDP() && ctx->m_bits.m_suppressInviteWithoutSDP != 0)
    {
        // The endpoint may not be left with the delayed-media exchange
        // open: a new re-INVITE with the engine's SDP replaces the ACK.
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "(%s) Build INVITE for DoNotSendInviteWithoutSDP option",
                       ctx->getCallId());
        cSipCtxApplRequest req;
        req.m_ctx = ctx;
        req.m_uceMsg = m;
        req.m_method = "INVITE";
        req.m_headerText = headers;
        appl->sipConstructXBrandelILHeader(reinterpret_cast<const cUceBaseMsg*>(info.get()), req.m_headerText);
        if (withSdp)
            req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
        const int rc = sipRaiseMediaInfo(ctx, req);
        ctx->m_mwciInfo = 0;
        ctx->m_bits.m_suppressInviteWithoutSDP = 0;
        ctx->m_bits.m_mediaModifyReplyRequired = 0;
        // The state was set to completed above when the engine's SDP was stored. That SDP now
        // leaves as a new offer, so the exchange is open again until the far end's answer comes.
        ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
        ctx->m_bits.m_offerExpected = 0;
        ctx->setCallState(eMediaModify, true);
        ctx->m_lastSipEvent = SIP_MSG_REINVITE;
        return rc;
    }
    // Here a network INVITE is still to be answered, so the engine's confirmation becomes its 200
    // OK instead of an ACK. m_mtp3pccCall is cleared afterwards, so the next confirmation of this
    // call takes the ACK path, and eSuccess is the state that follows a 200 OK.
    if (ctx->m_bits.m_3pccNniCall != 0 && ctx->m_bits.m_mtp3pccCall != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UAGATE-INFO:Mtp Call Flow for 3pcc calls");
        cSipCtxApplResponse resp;
        resp.m_ctx = ctx;
        resp.m_uceMsg = m;
        resp.m_statusCode = 200;
        resp.m_method = "INVITE";
        resp.m_extraHeaders = headers;
        if (withSdp)
            resp.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
        // A JSON body the engine passes on goes with the 200 OK (a QSIG call
        // carries its own data instead).
        if (ctx->getApplKind() != SIP_APPL_QSIG &&
            checkUcePduForJSON(sipUceReceivedPdu(msg, UCE_MSGTYPE_MEDIAINFO), resp.m_jsonBody) == 0 &&
            !resp.m_jsonBody.empty())
            resp.m_flags |= cSipCtxApplResponse::FLAG_JSON_BODY;
        sipRaiseOnAppl(ctx, UCE_APPL_ANSWER, &resp);
        ctx->m_bits.m_mtp3pccCall = 0;
        ctx->m_mwciInfo = 0;
        ctx->setCallState(eSuccess, true);
        ctx->m_bits.m_delayedMediaStream = 0;
        ctx->m_lastSipEvent = SIP_MSG_200OK;
        return 0;
    }

    // The ACK ends the exchange, with the engine-side SDP when the engine
    // gave one.
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = m;
    req.m_method = "ACK";
    req.m_headerText = headers;
    // Without this flag the ACK goes out with no SDP. The engine-side SDP stored above is the one
    // meant, after the dummy answer and the line changes.
    if (withSdp)
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    uceReadQsigData(msg, UCE_MSGTYPE_MEDIAINFO, req.m_signallingBody);
    uceReadTransitBody(msg, UCE_MSGTYPE_MEDIAINFO, req.m_transitBody, req.m_transitContentType);
    ctx->m_mwciInfo = 0;
    ctx->m_bits.m_delayedMediaStream = 0;
    ctx->setCallState(eCompleted, true);
    sipRaiseOnAppl(ctx, UCE_APPL_MEDIA_INFO_CNFR, &req);
    if (ctx->getApplKind() != SIP_APPL_KEYSET_LINE)
    {
        // With SDP the state is already completed and stays so. Without SDP a received offer that
        // was still pending counts as closed, and any other state becomes "offer sent, answer
        // pending". A keyset line is left out and keeps the state it has after the ACK was raised.
        if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending || withSdp)
            ctx->m_bits.m_offerAnswerState = kOfferAnswerExchanged;
        else
            ctx->m_bits.m_offerAnswerState = kOfferSentAnswerPending;
    }
    // Set again after the request was raised, so both marks are down at the end whatever the
    // application did with them in between.
    ctx->m_mwciInfo = 0;
    ctx->m_bits.m_delayedMediaStream = 0;
    ctx->m_lastSipEvent = SIP_MSG_ACK;
    // A transfer that waited for the media change goes on now.
    sipProcessQueuedTransferRequest(ctx);
    return 0;
}

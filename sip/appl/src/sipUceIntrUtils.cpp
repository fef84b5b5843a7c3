// Helpers shared by the actions of the call state table for call-engine
// messages: the default action of every state, the bounded readers of a
// received message and its tunnelled data, and the engine's multi-way call
// information.
#include "OpLog.h"
#include "UceAddrCompl.h"
#include "UceAnswer.h"
#include "UceFacility.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipMethodHndlrUtils.h"
#include "sipUtils.h"

#include <cstring>
#include <memory>
#include <string>

// Handles call-engine messages that arrive for a SIP call, starting with the fallback action that
// traces the call state and returns 2, or 1 without a context. The readers build on one another:
// sipUceMsgOf checks the raw length, sipUceReceivedPdu then finds and validates the tunnelled data
// area, and the text, body and QSIG readers copy out of that area. uceEventMWCInfo sorts multi-way
// call information by type and either raises an application event, queues the message, answers the
// engine or ignores it, often moving the call state afterwards. The closing functions map
// address-complete events to 18x codes and message ids.
int HandleUnexpectedEvents(void* ctx, void* msg)
{
    (void)msg;
    auto* context = static_cast<cSipContext*>(ctx);
    if (context == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null pointer found for: %s", "context");
        OpLogReport("uagate", __LINE__, 29, 2, 0x2307D0, "Null pointer found for: %s", "context");
        return 1;
    }
    const int32_t state = context->getCallState();
    SIP_CALL_TRACE(SIP_TRC_ERROR, context->isCallTraced(), context->getTraceId(),
                   "UAGATE: Handling unexpected/re-transmission  event in state=%d(%s%s)", state, sipStateName(state),
                   sipSubStateName(state));
    return 2;
}

namespace
{
// Byte offsets from the start of a message. They differ per message type, so a place is valid only
// for the type it was looked up with.
struct sPduPlace
{
    uint32_t lengthOffset;
    uint32_t pduOffset;
};

// Where the length field and the area of a message type lie.
bool pduPlaceOf(int32_t type, sPduPlace& place)
{
    switch (type)
    {
    case UCE_MSGTYPE_SETUP: place = {cUceSetup::kPduLengthOffset, cUceSetup::kPduOffset}; return true;
    case UCE_MSGTYPE_SETUPACK: place = {cUceSetupAck::kPduLengthOffset, cUceSetupAck::kPduOffset}; return true;
    case UCE_MSGTYPE_ADDRCOMPL: place = {cUceAddrCompl::kPduLengthOffset, cUceAddrCompl::kPduOffset}; return true;
    case UCE_MSGTYPE_ANSWER: place = {cUceAnswer::kPduLengthOffset, cUceAnswer::kPduOffset}; return true;
    case UCE_MSGTYPE_PROGRESS: place = {cUceProgress::kPduLengthOffset, cUceProgress::kPduOffset}; return true;
    case UCE_MSGTYPE_FACILITY: place = {cUceFacility::kPduLengthOffset, cUceFacility::kPduOffset}; return true;
    case UCE_MSGTYPE_MEDIAINFO: place = {cUceMediaInfo::kPduLengthOffset, cUceMediaInfo::kPduOffset}; return true;
    case UCE_MSGTYPE_RELEASE: place = {cUceRelease::kPduLengthOffset, cUceRelease::kPduOffset}; return true;
    case UCE_MSGTYPE_RELEASEACK: place = {cUceReleaseAck::kPduLengthOffset, cUceReleaseAck::kPduOffset}; return true;
    // A type without an entry has no known area, so sipUceReceivedPdu returns null for it before
    // touching the message.
    default: return false;
    }
}
}  // namespace

// Gives the typed view of a received message, or null unless it holds both minLength bytes and a
// whole base header. The pointer refers to the message's own data and must not outlive it.
const cUceBaseMsg* sipUceMsgOf(const void* msg, uint32_t minLength)
{
    const auto* m = static_cast<const VytComMsg_t*>(msg);
    // The sign test has to come before the casts: a length of -1 would turn into 4294967295 and
    // pass both size comparisons.
    if (m == nullptr || m->data == nullptr || m->length < 0 || static_cast<uint32_t>(m->length) < minLength ||
        static_cast<uint32_t>(m->length) < sizeof(cUceBaseMsg))
        return nullptr;
    return static_cast<const cUceBaseMsg*>(m->data);
}

// Returns the tunnelled data area inside the message, or null when the type has no area, the
// message is too short or of another type, or the area fails validation. Nothing is copied, so the
// result lives only as long as the message data.
const cUcePduInfo* sipUceReceivedPdu(const void* msg, int32_t type)
{
    sPduPlace place{};
    if (!pduPlaceOf(type, place))
        return nullptr;
    // Requiring pduOffset bytes here keeps the subtraction for the available size from wrapping.
    // With an offset of 100, a length of 99 is refused and a length of 100 leaves 0 bytes
    // available.
    const cUceBaseMsg* h = sipUceMsgOf(msg, place.pduOffset);
    // The offsets were chosen for the requested type, so they would point at unrelated fields in a
    // message with a different id.
    if (h == nullptr || h->m_messageId != type)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(h);
    uint32_t lengthField = 0;
    // Copying the bytes avoids any assumption about the alignment of the field inside the buffer.
    std::memcpy(&lengthField, bytes + place.lengthOffset, sizeof lengthField);
    const uint32_t available = static_cast<uint32_t>(static_cast<const VytComMsg_t*>(msg)->length) - place.pduOffset;
    // Length 0 marks a message sent without its area, as sendMediaInfoToUce does when transparency
    // is off. Otherwise both the claimed length and the bytes really received go into the
    // validation, because the claim alone proves nothing about the buffer.
    if (lengthField == 0 || cUcePduInfo::validateReceived(bytes + place.pduOffset, lengthField, available) != PDU_OK)
        return nullptr;
    return reinterpret_cast<const cUcePduInfo*>(bytes + place.pduOffset);
}

// Joins the header values carried in the area into one text, each ended by CRLF. The result is
// empty when transparency is off, the area is unusable or it cannot be decoded, so callers cannot
// tell these cases apart.
std::string uceHeaderText(const void* msg, int32_t type)
{
    std::string text;
    // With transparency off the message is not examined at all. A trace below that shows 1
    // therefore means the flag was on but sipUceReceivedPdu found no usable area.
    const cUcePduInfo* pdu = sipControl.m_sipTransActive ? sipUceReceivedPdu(msg, type) : nullptr;
    if (pdu == nullptr)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "NOT reading TransParamPDU, getMsgTrans() = %d", sipControl.m_sipTransActive ? 1 : 0);
        return text;
    }
    SIP_TRACE(SIP_TRC_DETAIL, "reading TransParamPDU");
    cSipTransParamPDU params;
    if (!readTransParamPDU(const_cast<cUcePduInfo*>(pdu), params))
        return text;
    for (const auto& [key, value] : params.m_params)
        if ((key & 0x7FFFu) == 0)
            text += value + "\r\n";
    return text;
}

// Copies the tunnelled body and its content type. On false, both output strings keep their
// previous contents.
bool uceReadTransitBody(const void* msg, int32_t type, std::string& body, std::string& contentType)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, type);
    if (pdu == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu->getTLV(cUcePduInfo::PDU_TRANSIT_BODY, &length, &data) != PDU_OK)
        return false;
    // The explicit length keeps zero bytes inside the body, which a plain C string copy would cut
    // off.
    body.assign(reinterpret_cast<const char*>(data), length);
    // Cleared first so that a reused string cannot carry over an old type. The result of the read
    // is not examined: a body without a content type still counts as success.
    contentType.clear();
    pdu->readData(contentType, cUcePduInfo::eTLV_SipContentType);
    return true;
}

// Replaces the vector's contents with a copy of the QSIG bytes, which then no longer depends on
// the message. On false the vector is left as it was.
bool uceReadQsigData(const void* msg, int32_t type, std::vector<uint8_t>& out)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, type);
    if (pdu == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (pdu->getTLV(cUcePduInfo::PDU_QSIG_DATA, &length, &data) != PDU_OK)
        return false;
    out.assign(data, data + length);
    return true;
}

namespace
{
// Multi-way call information types handled here.
constexpr int32_t kMwciTransferAllowed = 3;
constexpr int32_t kMwciTransferFailed = 4;
constexpr int32_t kMwciMediaInfoRequest = 6;
constexpr int32_t kMwciTransferDone = 23;
constexpr int32_t kMwciTransferFailed2 = 24;
constexpr int32_t kMwciHookFlashInvoke = 193;
constexpr int32_t kMwciHookFlashInvokeResp = 194;
constexpr int32_t kMwciDisplayUpdate = 84;
constexpr int32_t kMwciCallerIdUpdate = 87;

// Both ends are included: for 30 to 35, the values 30 and 35 match and 36 does not.
bool inRange(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// Event 208 with the engine's message and header lines (method may be empty).
int raiseMwci(cSipContext* ctx, void* m, const std::string& method)
{
    // The request lives on this stack frame and borrows the context and the message, so its
    // pointers are meant for the duration of the raise only.
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = m;
    req.m_method = method;
    req.m_headerText = uceHeaderText(m, UCE_MSGTYPE_MWC_INFO);
    if (sipRaiseOnAppl(ctx, UCE_APPL_MWC_INFO, &req) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Unable to get SipApp pointer.");
        return 1;
    }
    return 0;
}

// The method that carries an update of the call's data to the far end:
// INFO for a QSIG call, UPDATE when the far end allows it, none otherwise.
std::string updateMethod(const cSipContext* ctx)
{
    // The QSIG test comes first, so such a call uses INFO even if the far end also allows UPDATE.
    // An empty result makes uceEventMWCInfo drop the update.
    if (ctx->getApplKind() == SIP_APPL_QSIG)
        return "INFO";
    return ctx->m_updateSupported.updateAllowedOtherSide != 0 ? "UPDATE" : std::string();
}

// Decides by call state what becomes of the engine's request for media information: ignored while
// terminating, queued during a media change, refused before the answer, and passed to the
// application afterwards.
int mediaInfoRequest(cSipContext* ctx, void* m)
{
    const bool traced = ctx->isCallTraced();
    const int32_t state = ctx->getCallState();
    if (state == eTerminating)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Call State is already terminated no further processing\n");
        return 0;
    }
    // These two states must be tested before the ordering comparison below, which would refuse the
    // request for whichever of them ranks under eCompleted.
    if (state == eMediaModify || state == eSuccess)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Queue the UCE MWCInfo with INFO type %d = UCE_MWCI_MEDIA_INFO_REQ", kMwciMediaInfoRequest);
        return uceEventQMediaMsg(ctx, m);
    }
    // This relies on the numeric order of the state values: a state inserted into the enumeration
    // below eCompleted is treated as not yet answered.
    if (state < eCompleted)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Call State is not answered. Return UCE MediaInfoNack with 491 allow other side to retry.\n");
        auto nack = std::make_unique<cUceMediaInfo>();
        ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, 491, nullptr, 0, nullptr, nullptr, false, false);
        return 0;
    }
    // An answered call: the application renegotiates the media.
    return raiseMwci(ctx, m, std::string());
}
}  // namespace

// Dispatches on the information type; the first matching branch returns. A result of 0 covers
// handled and deliberately ignored messages, while 1 reports missing input, a missing application
// where one is required, a failed raise on the paths that pass it on, or an unknown type.
int uceEventMWCInfo(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    // Asking for the fixed length up front means a truncated message ends in the null branch
    // before its type is read.
    const auto* info = reinterpret_cast<const cUceMultiWayCallInfo*>(sipUceMsgOf(m, cUceMultiWayCallInfo::kFixedLength));
    if (ctx == nullptr || info == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventMWCInfo(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const int32_t type = info->m_info.m_multiWayCallInfoType;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UAGATE: Received UCE MWCInfo with m_multiWayCallInfoType: %d",
                   type);
    // May be null. Each branch below that depends on the application tests it and chooses its own
    // reaction, from ignoring the message to releasing the call.
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (type == kMwciTransferAllowed)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UCE_MWCI_CALL_TRANSFER_ALLOWED");
        return 0;
    }
    if (type == kMwciTransferFailed || type == kMwciTransferFailed2)
    {
        // A failure report outside the transfer state must not touch the call, since the code
        // below would force it back to eCompleted.
        if (ctx->getCallState() != eCallTransfer)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Received a call transfer failure event, but not in call transfer state. Ignore.");
            return 0;
        }
        // The timer is cancelled before the application is told, so it does not keep running for a
        // transfer whose outcome is known.
        ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        // The result is kept until the end because the flag and the state are reset even when the
        // raise fails.
        const int rc = raiseMwci(ctx, m, std::string());
        ctx->m_bits.m_blindTransfer = 0;
        ctx->setCallState(eCompleted, true);
        return rc;
    }
    if (type == kMwciMediaInfoRequest)
        return mediaInfoRequest(ctx, m);
    if (type == kMwciTransferDone)
    {
        if (appl == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "ERROR: Invalid sipAppl pointer saved in the call ctx.");
            ctx->sipVytTmCancelTimer(false);
            ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
            return 1;
        }
        ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        raiseMwci(ctx, m, std::string());
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    if (inRange(type, 30, 35) || type == 121 || inRange(type, 127, 130) || type == 142 || type == kMwciDisplayUpdate ||
        type == kMwciCallerIdUpdate)
    {
        const std::string method = updateMethod(ctx);
        // Types in this group are optional updates: with no method to carry them or no
        // application, they are dropped with 0 and the call goes on.
        if (method.empty() || appl == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Either ignore this MWCI or cannot find the associated application [%p]",
                           static_cast<void*>(appl));
            return 0;
        }
        return raiseMwci(ctx, m, method);
    }
    if (inRange(type, 37, 40))
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Recvd UceMwcInfo for %d, UCE_MWCI_SIPQ_CALLREROUTE_INV or UCE_MWCI_SIPQ_CALLREROUTE_RE et. al., "
                       "...",
                       type);
        return appl != nullptr ? raiseMwci(ctx, m, "INFO") : 0;
    }
    if (type == 185 || type == 186)
    {
        if (appl == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "ERROR: Invalid sipAppl pointer saved in the call ctx.");
            ctx->sipVytTmCancelTimer(false);
            ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
            return 1;
        }
        // This test stands before the state change below, so that elsewhere the call is not moved
        // to eTerminating.
        if (!sipCmnControl.getAsSipAppliance())
        {
            // Only a SIP appliance acts on these types; elsewhere the call
            // keeps its state.
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "MWCI type %d is handled on a SIP appliance only; the call keeps its state", type);
            return 0;
        }
        if (appl->isSipNNIAppl())
            raiseMwci(ctx, m, std::string());
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Ignoring this MWCI for non NNI interfaces...");
        // Reached for NNI and other interfaces alike; only the raise above depends on the
        // interface.
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    if (type == kMwciHookFlashInvoke)
    {
        // A null application takes the same path as a non-NNI one, so the engine gets a response
        // in both cases.
        if (appl != nullptr && appl->isSipNNIAppl())
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "NG911: rcvd UCE_MWCI_HOOK_FLASH_INVOKE, send INFO[Flashhook], sipContext = [0x%p] \n",
                           static_cast<void*>(ctx));
            raiseMwci(ctx, m, std::string());
        }
        else
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "NG911: rcvd UCE_MWCI_HOOK_FLASH_INVOKE in a non-NNI appl...send "
                           "HookFlashInvokeResp[error]");
            auto resp = std::make_unique<cUceMultiWayCallInfo>();
            resp->m_info.m_multiWayCallInfoType = kMwciHookFlashInvokeResp;
            // Only the fixed part is sent, and the response object is freed when the block ends.
            ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, resp.get(), static_cast<int>(cUceMultiWayCallInfo::kFixedLength),
                               0, nullptr, nullptr);
        }
        ctx->setCallState(eCompleted, true);
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Received Invalid event from UCE, ignore..");
    return 1;
}

// Maps an address-complete event to a SIP status code. Events 4 and 7 share 183, and any value not
// listed, such as 1, falls back to 180.
int sipConvertEventToMsgType(int32_t eventType)
{
    switch (eventType)
    {
    case 2: return 181;
    case 3: return 182;
    case 4:
    case 7: return 183;
    default: return 180;
    }
}

// Takes the codes produced by sipConvertEventToMsgType: event 3 becomes 182 there and
// SIP_MSG_QUEUED here. Any code other than 181 to 183 is treated as ringing.
eSipMsgId sipConvertEventToSipMsgId(int code)
{
    switch (code)
    {
    case 181: return SIP_MSG_FORWARDED;
    case 182: return SIP_MSG_QUEUED;
    case 183: return SIP_MSG_SESSIONPROGRESS;
    default: return SIP_MSG_RINGING;
    }
}

// Chooses the 18x code for an address-complete message, which must not be null. With m_smType 1
// the event type decides alone.
int get_18XType(const cUceAddrCompl* acm)
{
    if (acm->m_smType == 1)
        return sipConvertEventToMsgType(acm->m_eventType);
    // The condition groups as a whole before the choice: 183 needs both the backward call
    // indicators and a called party status other than 1. If either is missing the answer is 180.
    return hasParam(*acm, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS) && acm->m_calledPartyStatus != 1 ? 183 : 180;
}

// QSIG-over-SIP call application helpers.
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"

#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipEncodeDecode.h"
#include "sipEvent.h"
#include "sipTrace.h"
#include "UceProgress.h"
#include "VytCom.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipMethodHndlrUtils.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"
#include "sipQsigHandlers.h"
#include "sipQsigThreads.h"
#include "sipSdp.h"
#include "sipStateTable.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

// Takes engine messages to the QSIG application of a SIP call and writes that call's security
// state back into engine messages. The progress and address-complete handlers validate the
// message, gather its tunnelled QSIG, transit body and header lines into a request on the stack,
// and raise it on the call's application; without an application they release the call. The info
// request and the progress can be queued instead while SDP is awaited. What lasts between messages
// sits in cSipQsigAppl and its facade record, which initQsigCall must have set before anything
// else reads them.
void sipQsigHexTrace(const uint8_t* bytes, int length, bool traceFlag, uint32_t traceId)
{
    // Tested before any formatting, so a dump costs next to nothing while detail tracing is off.
    if (!sipTraceOn(SIP_TRC_DETAIL, traceFlag))
        return;
    if (bytes == nullptr || length <= 0)
    {
        sipTraceLine(SIP_TRC_DETAIL, traceFlag, traceId, __FILE_NAME__, __LINE__, "SIPQ-MIME: Empty data trace");
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    // 16 octets a line: their hex column of 48 characters, then the
    // printable ones (0x20-0x7E, others as ".") in a column of 16, both
    // filled up with blanks.
    for (int off = 0; off < length; off += 16)
    {
        char hex[49];
        char text[17];
        std::memset(hex, ' ', sizeof hex - 1);
        std::memset(text, ' ', sizeof text - 1);
        // The blanks fill all but the last element, so each column still needs its terminator
        // before it is printed as a string.
        hex[sizeof hex - 1] = '\0';
        text[sizeof text - 1] = '\0';
        for (int i = off; i < length && i < off + 16; ++i)
        {
            const int at = i - off;
            // Three columns an octet: 0x4D as the third octet of a line puts "4" at 6 and "D" at
            // 7, and 8 stays blank as the separator.
            hex[3 * at] = kHex[bytes[i] >> 4];
            hex[3 * at + 1] = kHex[bytes[i] & 0x0F];
            text[at] = bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.';
        }
        // The offset counts octets, not lines: the second line starts at 0010, the third at 0020.
        sipTraceLine(SIP_TRC_DETAIL, traceFlag, traceId, __FILE_NAME__, __LINE__, "SIPQ-MIME: %04.4X: %s  *%s*",
                     static_cast<unsigned>(off), hex, text);
    }
}

// Returns 0 once the request is raised or consumed on a QSIG call, 1 for null input, another kind
// of application or none, and the queue's own result when the request has to wait.
int uceEventInfoReq(void* ctxArg, void* msg)
{
    auto* ctx = static_cast<cSipContext*>(ctxArg);
    if (ctx == nullptr || msg == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventInfoReq(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    // Recorded before the application kind is checked, so other calls note it too. The timer F
    // handling of the QSIG application looks for a RELEASE in this field before it sends its BYE.
    ctx->m_lastUceEvent = UCE_MSGTYPE_INFO_REQUEST;
    const bool traced = ctx->isCallTraced();
    if (ctx->getApplKind() != SIP_APPL_QSIG)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Consume UceEventInfoReq.");
        return 1;
    }
    cSipQsigAppl* qsig = ctx->getQsigAppl();
    if (qsig == nullptr)
        return 1;
    // The recall's INVITE waits for the gateway's offer: the request waits
    // with it.
    if (ctx->m_bits.m_offerExpected != 0 && qsig->m_ownInvite)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Expecting SDP offer from the NW side, UCEInfoReq is going to be queued.");
        const int rc = uceEventQMediaMsg(ctx, msg);
        if (rc == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "QUEUE-INFO: Number of Queued msgs are %d .",
                           ctx->queuedMediaCount());
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "failed to queue the UCEInfoReq");
        return rc;
    }
    if (qsig->m_callType == cSipQsigAppl::eQsigCallCallback)
    {
        // Lives on this stack frame and only points at the engine message, so neither pointer may
        // be kept beyond the raise.
        cSipCtxApplRequest request;
        request.m_ctx = ctx;
        request.m_uceMsg = msg;
        sipRaiseOnAppl(ctx, SIP_APPL_EVENT_ACAR_REQ, &request);
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "QsigCallType is Unknown, Consume UceEventInfoReq.");
    return 0;
}

// Accepts a null context. Both the kind and the pointer must fit, which is what lets isSipqV2
// dereference the application without a check of its own.
bool hasSipqAppl(const cSipContext* ctx)
{
    return ctx != nullptr && ctx->getApplKind() == SIP_APPL_QSIG && ctx->getQsigAppl() != nullptr;
}

bool isSipqV2(const cSipContext* ctx)
{
    return hasSipqAppl(ctx) && ctx->getQsigAppl()->m_sipqV2;
}

namespace
{
// The offer/answer states of the context (two bits: offer sent, offer
// received).
constexpr uint32_t kQsigOfferSentAnswerPending = 1;

// The transparent header lines a QSIG call's engine message passes on:
// only with message transparency on and tunnelled data; read without lines
// of their own.
std::string qsigHeaderText(const VytComMsg_t* msg, int32_t type)
{
    // With transparency off the text is empty, and constructRequestHeader then appends nothing for
    // it.
    return sipControl.m_sipTransActive ? uceTransparentHeaderLines(msg, type) : std::string();
}

// A QSIG call that cannot pass an engine message on is released.
int releaseQsigCall(cSipContext* ctx)
{
    // The call's timer is stopped before the release starts. The result is the constant 1, so a
    // handler can return this call directly as its failure.
    ctx->sipVytTmCancelTimer(false);
    ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    return 1;
}
}  // namespace

// Either queues the message untouched, or updates the engine-side SDP and raises the progress on
// the application. A refusal by the application releases the call, and its own result is returned.
int uceEventProgressContinueQsig(cSipContext* ctx, const VytComMsg_t* msg)
{
    // The length asked for here is the number of bytes copied into the local cUceProgress further
    // down; the two must stay equal.
    const cUceBaseMsg* header = ctx != nullptr ? sipUceMsgOf(msg, cUceProgress::kFixedLength) : nullptr;
    if (header == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventProgressContinueQsig(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    // Entry and exit are written by their level alone.
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipQsigUtils", __LINE__, "uceEventProgressContinueQsig");
    struct sExit
    {
        // Runs at each return after this point, so the exit trace needs no line at the single
        // returns.
        ~sExit()
        {
            SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipQsigUtils", __LINE__, "uceEventProgressContinueQsig");
        }
    } exitTrace;
    const std::string headerText = qsigHeaderText(msg, UCE_MSGTYPE_PROGRESS);

    // A version 2 gateway sends its SDP in its own QSIG messages: until it
    // came, the engine's progress waits.
    const cSipQsigAppl* qsig = ctx->getQsigAppl();
    // Two ways to lack SDP: the gateway still owes an offer, or it owes the answer to an offer
    // already sent.
    const bool waitingForSdp =
        ctx->m_bits.m_offerExpected != 0 || ctx->m_bits.m_offerAnswerState == kQsigOfferSentAnswerPending;
    // Relies on the numeric order of the states: idle, calling, proceeding and ringing wait, while
    // active and the states after it go straight on.
    if (qsig != nullptr && qsig->m_qsigState <= cSipQsigAppl::eQsigRinging && qsig->m_sipqV2 && waitingForSdp)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Expecting SDP %s from the NW side, UCEProgress is going to be queued.",
                       ctx->m_bits.m_offerExpected != 0 ? "offer" : "answer");
        return uceEventQMediaMsg(ctx, const_cast<VytComMsg_t*>(msg));
    }

    auto progress = std::make_unique<cUceProgress>();
    // SDP handling works on this copy because the engine's message is const. Only the fixed part
    // is copied, so the tunnelled data below is read from the message itself.
    std::memcpy(static_cast<void*>(progress.get()), header, cUceProgress::kFixedLength);
    bool sdpChanged = false;
    if (uceEventHandleSdp(ctx, reinterpret_cast<const cUceBaseMsg*>(progress.get()), sdpChanged) && sdpChanged)
        ctx->sipUpdateUceSideSdp(reinterpret_cast<cSdpNegotiator*>(&progress->m_sdpNegotiator));

    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = msg;
    req.m_headerText = headerText;
    if (sdpChanged)
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    // Decides both bodies: without a received PDU, the signalling and transit bodies of the
    // request stay empty.
    const bool tunnelled = sipUceReceivedPdu(msg, UCE_MSGTYPE_PROGRESS) != nullptr;
    if (tunnelled)
        uceReadQsigData(msg, UCE_MSGTYPE_PROGRESS, req.m_signallingBody);
    // Checked before the raise, as there would be nothing to raise the request on.
    if (ctx->getSipAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to get memory for sipQsigAppl object.");
        return releaseQsigCall(ctx);
    }
    // The transit body goes with the request the application is given.
    if (tunnelled)
        uceReadTransitBody(msg, UCE_MSGTYPE_PROGRESS, req.m_transitBody, req.m_transitContentType);
    const int rc = sipRaiseOnAppl(ctx, UCE_APPL_PROGRESS, &req);
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Unable to process the uceProgressEvent");
        releaseQsigCall(ctx);
        return rc;
    }
    // Reached only when the application took the progress; a queued or refused one leaves the last
    // SIP event as it was.
    ctx->m_lastSipEvent = SIP_MSG_SESSIONPROGRESS;
    return 0;
}

// Unlike the progress handler, this one neither queues nor looks at the SDP: the caller has done
// the SDP work and passes the outcome in sdpChanged.
int uceEventAddrComplContinueQsig(cSipContext* ctx, const VytComMsg_t* msg, bool sdpChanged)
{
    if (ctx == nullptr || sipUceMsgOf(msg, sizeof(cUceBaseMsg)) == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: uceEventAddrComplContinueQsig(): Null ptr(s) - pCtx and/or pUceMsg");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    // Entry and exit are written by their level alone.
    SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d =>ENTER %s", "sipQsigUtils", __LINE__, "uceEventAddrComplContinueQsig");
    struct sExit
    {
        ~sExit()
        {
            SIP_TRACE(SIP_TRC_ENTRY_EXIT, "%s_%d <=EXIT %s", "sipQsigUtils", __LINE__, "uceEventAddrComplContinueQsig");
        }
    } exitTrace;
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = msg;
    if (sipUceReceivedPdu(msg, UCE_MSGTYPE_ADDRCOMPL) != nullptr)
    {
        req.m_headerText = qsigHeaderText(msg, UCE_MSGTYPE_ADDRCOMPL);
        uceReadQsigData(msg, UCE_MSGTYPE_ADDRCOMPL, req.m_signallingBody);
    }
    if (ctx->getQsigAppl() == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "ERROR (%s:%d), Unable to get memory for sipQsigAppl object.", "sipQsigUtils", __LINE__);
        return releaseQsigCall(ctx);
    }
    uceReadTransitBody(msg, UCE_MSGTYPE_ADDRCOMPL, req.m_transitBody, req.m_transitContentType);
    // sipqConstructAndSendInfo copies this flag to the INFO it builds, which is how the changed
    // SDP comes to be sent with the QSIG.
    if (sdpChanged)
        req.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    sipRaiseOnAppl(ctx, UCE_APPL_ADDR_COMPLETE, &req);
    ctx->m_lastSipEvent = SIP_MSG_SESSIONPROGRESS;
    return 0;
}

namespace
{
// Item tags of the QSIG application record.
constexpr int16_t kTagQsigApplKey = 10800;
// Characters without the terminator; the key buffer of syncKeyOf is one longer, and the assertion
// there breaks the build if the two drift apart.
constexpr int kQsigKeyMax = 128;
} // namespace

// Walks a run of header-plus-value items and decodes the first one with the key's tag. Null items,
// a malformed length or a missing tag give false and leave the key untouched.
bool cSipQsigAppl::syncKeyOf(const char* items, int length, char (&key)[129])
{
    static_assert(sizeof key == kQsigKeyMax + 1);
    int offset = 0;
    // Goes on only while a whole header is left; a shorter tail ends the walk as "not found".
    while (items != nullptr && length - offset >= static_cast<int>(sizeof(sipEncodeDecode::Header)))
    {
        sipEncodeDecode::Header h{};
        // Copied out because an item can start at an address not aligned for a Header.
        std::memcpy(&h, items + offset, sizeof h);
        offset += static_cast<int>(sizeof h);
        // A negative length would move the walk backwards and a long one past the end. Comparing
        // with what remains avoids the overflow that adding the length to the offset could cause.
        if (h.miLen < 0 || h.miLen > length - offset)
            return false;
        if (h.meTag == kTagQsigApplKey)
        {
            sipEncodeDecode::decodeStr(key, items + offset, h.miLen, sizeof key);
            return true;
        }
        // An item of length 0 adds nothing here, but its header was already counted, so the walk
        // still advances.
        offset += h.miLen;
    }
    return false;
}

// Called by the constructor, which sets the keys, pointers and timer ids itself. The timer marks
// are cleared without cancelling anything, so a running timer must be cancelled before this is
// called.
void cSipQsigAppl::initQsigCall()
{
    m_qsigState = eQsigIdle;
    m_callType = eQsigCallBearer;
    m_ownInvite = false;
    m_sdpSent = false;
    m_sipqV2 = false;
    m_outgoing = false;
    m_gatewayKind = eQsigPeerPlain;
    m_speState = eSpeNone;
    m_localSecState = kInsecure;
    m_side = 0;
    std::memset(&m_srtpCapabilities, 0, sizeof m_srtpCapabilities);
    m_availableSdpSent = false;
    m_speInvPendingInTandem = false;
    m_422ResponseInvite = false;
    m_t308TimerCount = 0;
    m_t308TimerRunning = false;
    m_xlaEpAttrSessionTimerEnable = false;
    m_waitValidSdpAnsTimerRunning = false;
    // Zero means no RELEASE is kept; sipqConstructAndSendInfo repeats m_sentRelease after T308
    // only when this is above zero.
    m_sentReleaseLength = 0;
    std::memset(&m_facadeData, 0, sizeof m_facadeData);
    initQsigCallData(m_facadeData);
    // Must follow the memset and initQsigCallData, since the memset clears the whole record, these
    // two fields included.
    m_facadeData.m_securityCallType = static_cast<uint16_t>(kInsecure);
    m_facadeData.m_layout = sQsigFacadeData::LAYOUT;
}

// Does nothing for a version 1 gateway. A received spe.inv is used up here, so a later message
// does not report it again.
void cSipQsigAppl::sipqPopulateSpeInUceSetup(cUceBaseMsg* setup)
{
    if (!m_sipqV2 || setup == nullptr)
        return;
    cSipQsigFacade facade(*this);
    const cSipContext* ctx = sipGetQsigContext();
    const bool traced = ctx != nullptr && ctx->isCallTraced();
    const uint32_t traceId = ctx != nullptr ? ctx->getTraceId() : 0;
    int indication = kInsecure;
    if (facade.isReceived_SpeInv())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId, "INFO: reveived spe.inv, will send spe PDU to UCE");
        // The type is read before the received mark is cleared.
        indication = facade.getXBrandelCallType();
        facade.clearReceived_SpeInv();
    }
    else
    {
        // Leaves a mark in the record that no spe.inv came with the SETUP, besides sending the
        // insecure default.
        m_facadeData.m_flags |= sQsigFacadeData::FLAG_SPE_BLOCKED;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, traceId,
                       "INFO: There is no spe.inv in SETUP message,set SPE PDU to IN-SECURE(%s) as default", "64");
    }
    setSecurityIndicationInUceMsg(setup, indication, sipGetQsigContext());
}

// Chooses the indication from the secure-path state, what the gateway sent and its SDP. The result
// is 0 on every path, so it does not tell whether an indication was written.
int cSipQsigAppl::sipqPopulateSpeInMediaInfo(cUceBaseMsg* mediaInfo, int action)
{
    cSipContext* ctx = sipGetQsigContext();
    if (ctx == nullptr || !m_sipqV2 || mediaInfo == nullptr)
        return 0;
    cSipQsigFacade facade(*this);
    const bool traced = ctx->isCallTraced();
    const bool treatSecure = ctx->m_bits.m_xlaAttrsSecure3rdParty != 0;
    const bool sdpSecure = ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_nwSideSdp.isSecureCall();
    // Comes before the state switch: a blocked, interworked call gets at most the insecure
    // indication, and that only for action 1. An endpoint to be treated as secure skips this
    // block.
    if (facade.isInterworking() && facade.isSpeBlocked() && !treatSecure)
    {
        if (action == 0)
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "FRN2823: SPE(Blocked) & Action is Request...don't populate it");
        else if (action == 1)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "FRN2823: SPE(Blocked) & Action is Ack...populate localSecState in case SDP "
                           "has SRTP");
            setSecurityIndicationInUceMsg(mediaInfo, kInsecure, sipGetQsigContext());
        }
        return 0;
    }
    const auto oldSecureWarning = [&]
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "FRN2823: Warning! spe.inv received from a node of the older secure-path procedure");
        // Clearing the mark makes the older node's spe.inv count for one message only.
        facade.clearReceived_SpeInv();
    };
    switch (m_speState)
    {
    case eSpeInvSent:
    {
        int indication = kInsecure;
        // The order is the precedence: a received result wins over a spe.inv, and that wins over
        // the local state with the SDP. With none of them the indication stays insecure.
        if ((m_facadeData.m_flags & sQsigFacadeData::FLAG_SPE_RR_RECEIVED) != 0)
        {
            indication = facade.getXBrandelCallType();
            // Taken once: the state moves to eSpeComplete, so the next media message is judged by
            // local state and SDP instead.
            m_facadeData.m_flags &= ~sQsigFacadeData::FLAG_SPE_RR_RECEIVED;
            setLocalSecState(static_cast<int16_t>(indication));
            setSpeState(eSpeComplete);
            ctx->setCallState(eCompleted, true);
        }
        else if (facade.isReceived_SpeInv())
        {
            oldSecureWarning();
            indication = facade.getXBrandelCallType();
        }
        else if (m_localSecState == kSecure && sdpSecure)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UceMediaInfo:Secure RTP CALL!!!");
            indication = kSecure;
        }
        setSecurityIndicationInUceMsg(mediaInfo, indication, sipGetQsigContext());
        break;
    }
    case eSpeInvToSend:
    {
        // Nothing has been sent yet, so the gateway's SDP alone decides unless a spe.inv came; the
        // local state is not consulted.
        int indication = sdpSecure ? kSecure : kInsecure;
        if (facade.isReceived_SpeInv())
        {
            oldSecureWarning();
            indication = facade.getXBrandelCallType();
        }
        setSecurityIndicationInUceMsg(mediaInfo, indication, sipGetQsigContext());
        break;
    }
    case eSpeComplete:
        // 3 is both bits of the offer/answer state, sent and received. Before that the message is
        // left without a new indication.
        if (ctx->m_bits.m_offerAnswerState == 3)
        {
            // Both sides must be secure: a secure local state with plain SDP is still reported as
            // insecure.
            const bool secure = m_localSecState == kSecure && sdpSecure;
            if (secure)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Secure Call!!");
            setSecurityIndicationInUceMsg(mediaInfo, secure ? kSecure : kInsecure, sipGetQsigContext());
        }
        break;
    default:
        if (treatSecure)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Treat endpoint as secure is true");
            setSecurityIndicationInUceMsg(mediaInfo, kInsecure, sipGetQsigContext());
        }
        break;
    }
    return 0;
}

namespace
{
// The state value is the index, so the table must follow the order of the state enumeration. 4
// gives "ACTIVE"; -1 and 9 fall outside the nine names and give the error text.
const char* qsigStateName(int32_t state)
{
    static const char* const names[] = {"IDLE",        "CALLING",     "PROCEEDING", "RINGING",    "ACTIVE",
                                        "MEDIA-MODIFY", "TERMINATING", "TERMINATED", "WAITING-SDP"};
    return state >= 0 && state < static_cast<int32_t>(sizeof names / sizeof names[0]) ? names[state] : "ERRONEOUS QSIG STATE";
}
} // namespace

int cSipQsigAppl::sipqHandleCpuCiscDurationTimeout(cSipEvent& event)
{
    SIP_TRACE(SIP_TRC_INFO, "INFO: CpuCiscDurationTimeout We need to start Call Clearance at this point");
    // The library clears a pickup connection whose duration ran out with a
    // RELEASE of normal clearing; the connection then waits for the
    // gateway's RELEASE COMPLETE as every clearing does.
    cSipQsigFacade facade(*this);
    // Raised just around the send: the RELEASE branch of sipqConstructAndSendInfo reads it to
    // treat the clearing as a timer expiry. It is lowered before the result is checked, so a
    // failed send does not leave it set.
    facade.setCISCNwCPUTimerFlag(true);
    const int rc = sipqConstructAndSendInfo(event);
    facade.setCISCNwCPUTimerFlag(false);
    if (rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to construct and send INFO.");
        return 1;
    }
    // Set only after the INFO went out; on failure the connection keeps its former state.
    setQsigState(eQsigTerminating);
    return 0;
}

const char* cSipQsigAppl::callTypeName(int32_t type)
{
    switch (type)
    {
    case eQsigCallBearer: return "BEARER";
    case eQsigCallCallback: return "CALLBACK";
    case eQsigCallMwi: return "MWI";
    case eQsigCallNwCpu: return "NWCPU";
    case 0: return "UNKNOWN (0)";
    default: return "ERRONEOUS QSIG CALL TYPE";
    }
}

const char* cSipQsigAppl::qsigStateText(int32_t state) { return qsigStateName(state); }

// Stores the value unchecked; sipqConstructAndSendInfo later refuses a type outside
// eQsigCallBearer to eQsigCallNwCpu.
void cSipQsigAppl::setCallType(int32_t type)
{
    SIP_TRACE(SIP_TRC_INFO, "*** Set QSIG Call Type to (%d)%s ***", type, callTypeName(type));
    m_callType = type;
}

// Does not check the transition, so callers keep the order of states. The trace comes first
// because it names the old state.
void cSipQsigAppl::setQsigState(int32_t state)
{
    SIP_TRACE(SIP_TRC_INFO, "*** Changing QSIG State from (%d)%s to (%d)%s time=%u ***", m_qsigState,
              qsigStateName(m_qsigState), state, qsigStateName(state), static_cast<unsigned>(g_sip_time));
    m_qsigState = state;
}

// The first release wins: after one with cause 16, a second with cause 31 returns true but the
// record keeps 16. False means only that the arguments were refused, with nothing changed.
bool cSipQsigFacade::sendRelease(uint8_t cause, uint8_t qualifier, const uint8_t* data, int length)
{
    sQsigFacadeData& d = m_appl.m_facadeData;
    // Null data is fine with length 0. The upper bound protects the fixed array the data is copied
    // into below.
    if (length < 0 || length > sQsigFacadeData::RELEASE_DATA_MAX || (length > 0 && data == nullptr))
        return false;
    if (d.m_releasePending != 0 || hasRelease())
        return true;
    d.m_releasePending = 1;
    // The library builds the clearing message from its own request.
    cQsigCallDataFacade::sendRelease(cause, 0, nullptr);
    // Qualifier and data are kept in this record only; the library's own request above gets the
    // cause with qualifier 0 and no data.
    d.m_clearCause = cause;
    d.m_clearQualifier = qualifier;
    d.m_releaseDataLength = static_cast<uint16_t>(length);
    if (length > 0)
        std::memcpy(d.m_releaseData, data, static_cast<std::size_t>(length));
    return true;
}

// Reads without consuming, so the release stays pending. On false the arguments are untouched, and
// sipqConstructAndSendInfo relies on that: it presets normal clearing and qualifier 0 and ignores
// the result.
bool cSipQsigFacade::getRelease(uint8_t& cause, uint8_t& qualifier) const
{
    const sQsigFacadeData& d = m_appl.m_facadeData;
    if (d.m_releasePending == 0)
        return false;
    cause = d.m_clearCause;
    qualifier = d.m_clearQualifier;
    return true;
}

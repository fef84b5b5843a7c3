// The QSIG application as a call application: creation and clean-up in the
// store, the two QSIG timers and the timer events, the requests it sends to
// the gateway with QSIG bodies, the gateway's first INVITE.
#include "sipQsigAppl.h"

#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "headerFields.h"
#include "sipEventData.h"
#include "sipQMessage.h"
#include "sipSdp.h"

#include "Lnqtm.h"
#include "LnqtmMapping.h"
#include "LnqtmTransit.h"
#include "SMFacade.h"
#include "UceAnswer.h"
#include "UceInfoRequest.h"
#include "UceProgress.h"
#include "UceRelease.h"
#include "cSdpNegotiator.h"
#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsgIds.h"
#include "sipQsigBody.h"
#include "sipQsigFacade.h"
#include "sipQsigHandlers.h"
#include "sipSessionTimer.h"
#include "sipShm.h"
#include "sipTimer.h"
#include "sipTrace.h"
#include "sipTransactionBase.h"
#include "sipUtils.h"
#include "sipCmnContact.h"
#include "sipTempUriData.h"
#include "sipWarningHeader.h"
#include "sipCmnTxUtils.h"
#include "sipCallAppl.h"

#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* kSrc = "sipQsigAppl";
// Causes of the QSIG side: normal clearing, normal unspecified.
constexpr uint8_t kCauseNormalClearing = 16;
constexpr uint8_t kCauseNormalUnspecified = 31;
// Q.931 RELEASE.
constexpr uint8_t kQsigRelease = 0x4D;
constexpr uint8_t kQsigDisconnect = 0x45;
constexpr uint8_t kQsigSetupType = 0x05;
// The facade's Q.931 call state Disconnect Request.
constexpr int kStateDisconnectRequest = 11;

// Names the source of an INFO's QSIG: a call-back, message-waiting or
// pickup connection the library interworks says which of the engine's
// messages it carries; a tandem or bearer call carries the engine's.
void traceInfoSource(int32_t callType, bool interworking, int32_t eventId, bool withMsg)
{
    if (!interworking || callType == cSipQsigAppl::eQsigCallBearer)
    {
        SIP_TRACE(SIP_TRC_INFO, "CALLBACK/NWCPU/MWI: sipqConstructAndSendInfo in tandem mode ");
        return;
    }
    const bool release = eventId == UCE_APPL_RELEASE || eventId == UCE_APPL_RELEASE_CANCEL;
    switch (callType)
    {
    case cSipQsigAppl::eQsigCallCallback:
        SIP_TRACE(SIP_TRC_INFO, "CCBS: sipqConstructAndSendInfo callType == eCallback");
        if (eventId == SIP_APPL_EVENT_ACAR_REQ)
            SIP_TRACE(SIP_TRC_INFO, "CCBS: sipqConstructAndSendInfo callType == eCallback, message from Acar ");
        else
            SIP_TRACE(SIP_TRC_INFO, "Received UCE msg in interworking case for CISC call");
        break;
    case cSipQsigAppl::eQsigCallMwi:
        SIP_TRACE(SIP_TRC_INFO, "MWI: sipqConstructAndSendInfo callType == eSipqMwi");
        if (release && withMsg)
            SIP_TRACE(SIP_TRC_INFO, "MWI: Send INFO(RELEASE)");
        else if (release)
            SIP_TRACE(SIP_TRC_ERROR, "MWI: Event is UceRelease, but no UCE Message!");
        break;
    case cSipQsigAppl::eQsigCallNwCpu:
        SIP_TRACE(SIP_TRC_INFO, "MWI: sipqConstructAndSendInfo callType == eSipqNwCpu");
        if (eventId == UCE_APPL_ANSWER)
            SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Appl: NWCPU, Construct and Send INFO(CONNECT)");
        else if (eventId == UCE_APPL_RELEASE)
            SIP_TRACE(SIP_TRC_INFO, "LVL1:SIPQ Appl: NWCPU, Construct and Send INFO(RELEASE)");
        else if (!withMsg)
            SIP_TRACE(SIP_TRC_INFO, "LVL1:SIPQ Appl: NWCPU, Construct and Send INFO(RELEASE), the CISC timer has been "
                                    "expired");
        if ((eventId == UCE_APPL_ANSWER || eventId == UCE_APPL_RELEASE) && !withMsg)
            SIP_TRACE(SIP_TRC_INFO, "LVL1:SIPQ Appl: NWCPU, ERROR no UCE Message!");
        break;
    default: break;
    }
}

// The name of the context's offer/answer state.
const char* offerAnswerName(uint32_t state)
{
    switch (state)
    {
    case kNoOfferPending: return "OfferAnswerNotExchanged";
    case kOfferSentAnswerPending: return "OfferSentAnswerPending";
    case kOfferRcvdAnswerPending: return "OfferRcvdAnswerPending";
    default: return "OfferAnswerExchanged";
    }
}

int32_t timerIdOf(const cSipEvent& event)
{
    if (event.m_data == nullptr)
        return -1;
    int32_t word0 = 0;
    std::memcpy(&word0, static_cast<const VytTmNotifyMsg*>(event.m_data)->m_userData, sizeof word0);
    return static_cast<int32_t>(static_cast<uint32_t>(word0) >> 16);
}

int txTimerKindOf(const cSipEvent& event)
{
    const auto* timer = static_cast<const cSipTimer*>(event.m_data);
    return timer == nullptr ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(timer->m_appTimerType));
}

// The endpoint the dialog is told of for the call's messages: the
// gateway's (its authentication account, the keep-alive of its connection,
// a 200's User-Agent line, the statistics); the basic call, keyset line
// and trunk kinds name none.
int32_t sipqEpIdOf(const cSipContext& ctx)
{
    const int32_t kind = static_cast<int32_t>(ctx.getApplKind());
    return kind != SIP_APPL_BASIC_CALL && kind != SIP_APPL_KEYSET_LINE && kind != SIP_APPL_TRUNK ? ctx.getEpId() : 0;
}

// A traced call's messages are traced under its id by the dialog too.
void sipqMarkTraced(const cSipContext& ctx, cMidDialogSendMsgData& data)
{
    if (ctx.m_bits.m_uceTraceFlag == 0)
        return;
    data.m_traceId = static_cast<int32_t>(ctx.getTraceId());
    data.m_traceIdSet = true;
    data.m_detailedTrace = ctx.isCallTraced();
}

// Hands an event to an application at once: its result.
int raiseNow(cSipEventHandler& handler, int32_t id, void* data)
{
    cSipEvent event;
    event.m_eventId = id;
    event.m_data = data;
    return handler.process_event(event);
}

std::string provisionalInviteSdp(const cSipContext& ctx, int addrType);

// The gateway's own SDP with the port of the media kind closed: the offer
// of a request that must carry SDP before the engine has given any. Empty
// without a gateway SDP.
std::string gatewaySdpPortClosed(const cSipContext& ctx, unsigned mediaKind)
{
    static constexpr int kSdpRoom = 20480;
    const cSdp* sdp = ctx.getSdpMsg();
    if (sdp == nullptr || !sdp->m_nwSideSdp.isSdpPresent())
        return {};
    cSdpNegotiator copy = sdp->m_nwSideSdp;
    copy.sdpDisablePort(mediaKind);
    std::string text(kSdpRoom, '\0');
    int length = 0;
    if (copy.sdpEncode(text.data(), 0, length) != 0 || length <= 0 || length >= kSdpRoom)
        return {};
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string randomBoundary()
{
    char text[sipqbody::kGeneratedBoundaryLength];
    generateRandomString(sipqbody::kGeneratedBoundaryLength, text);
    return std::string(text, sizeof text);
}

// The traces of a body built for the gateway: the QSIG it carries and, with
// a transit body, the whole body, both as hex dumps.
void traceBuiltBody(const std::vector<uint8_t>& qsig, bool withTransit, const std::string& body)
{
    // Every body says how much QSIG it adds, none included.
    SIP_TRACE(SIP_TRC_INFO, "Adding qsig body, %d bytes", static_cast<int>(qsig.size()));
    if (!qsig.empty())
        sipQsigHexTrace(qsig.data(), static_cast<int>(qsig.size()), false, 0);
    if (withTransit)
        sipQsigHexTrace(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()), false, 0);
}

// What a body for the gateway is built from, as every request and response
// traces it: the sizes of its QSIG and transit parts, the QSIG state, the
// method, whether SDP is asked for and the message's kind text (its method,
// or a response's status code), then the call's SDP marks.
void traceBodyInputs(const cSipContext& ctx, int32_t qsigState, bool after422, const std::string& method, bool withSdp,
                     const std::string& kind, std::size_t qsigSize, std::size_t transitSize)
{
    SIP_TRACE(SIP_TRC_INFO, "INFO: size of qsigMime in %s = %d", method.c_str(), static_cast<int>(qsigSize));
    SIP_TRACE(SIP_TRC_INFO, "INFO: size of transitBody in %s = %d", method.c_str(), static_cast<int>(transitSize));
    SIP_TRACE(SIP_TRC_INFO, "current Qsig state:%d", qsigState);
    SIP_TRACE(SIP_TRC_INFO, "Add body for %s, %s, sdpState is %s", method.c_str(), withSdp ? "true" : "false",
              kind.c_str());
    // The SDP marks of the call: its offer/answer state, whether the last
    // message taken in carried SDP, whether an offer is expected and
    // whether a 422 asked for the INVITE again.
    SIP_TRACE(SIP_TRC_INFO, "SDP flags: %s %s %s %s", offerAnswerName(ctx.m_bits.m_offerAnswerState),
              ctx.m_bits.m_sdpState != 0 ? "sdpState" : "noSdpState",
              ctx.m_bits.m_offerExpected != 0 ? "offerExpected" : "noOfferExpected", after422 ? "after422" : "no422");
}

// What the combination of the bodies found of the transit body's boundary
// and wrote into the multipart header.
void traceBodyNotes(const sipqbody::sBuildNotes& notes, bool transitGiven, const std::string& method)
{
    // The boundary is looked for only when the body is multipart: a transit
    // body sent alone keeps its own content type as it stands.
    if (transitGiven && notes.transitBoundary == sipqbody::eBoundaryNone && !notes.boundary.empty())
        SIP_TRACE(SIP_TRC_INFO, "sipqParseContentTypeBoundary: No boundary found in content-type");
    if (notes.transitBoundary == sipqbody::eBoundaryUnbalanced)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:sipqParseContentTypeBoundary: ERROR: Non-matching quotes in boundary !");
    // The transit content type's boundary as found, then the multipart
    // header's parameter text as written.
    if (notes.boundaryFromTransit)
        SIP_TRACE(SIP_TRC_INFO, "Boundary in ContentType is <%s>.", notes.boundary.c_str());
    if (!notes.boundary.empty())
        SIP_TRACE(SIP_TRC_INFO, "Boundary in ContentType is < boundary=\"%s\">.", notes.boundary.c_str());
    if (notes.transitDropped)
        SIP_TRACE(SIP_TRC_ERROR, "the transit body of %s is not carried: its parts cannot be read", method.c_str());
}
}  // namespace

cSipQsigAppl::cSipQsigAppl() noexcept
{
    prev = cDynShmPtr{};
    next = cDynShmPtr{};
    m_nwCpuKey[0] = '\0';
    m_offeredSdp = nullptr;
    m_queuedQsigMime = nullptr;
    m_noLongCallAudit = false;
    m_contextIndex = -1;
    std::memset(m_mLineIndices, 0, sizeof m_mLineIndices);
    m_t308Timer = VytTmTimerId{};
    m_waitValidSdpAnsTimer = VytTmTimerId{};
    initQsigCall();
}

cSipQsigAppl::cSipQsigAppl(sDynShmRestore r) noexcept
    : cSipEventHandler(r), cSipBaseAppl(r), cSipBaseCallpAppl(r),
      cDynShmListObject<cSipQsigAppl>(*static_cast<cDynShmListObject<cSipQsigAppl>*>(this))
{
}

void cSipQsigAppl::forgetProcessLocal()
{
    m_offeredSdp = nullptr;
    m_queuedQsigMime = nullptr;
}

void cSipQsigAppl::copyKey(char* to, const char* key)
{
    const std::size_t n = key == nullptr ? 0 : strnlen(key, KEY_MAX);
    if (n > 0)
        std::memcpy(to, key, n);
    to[n] = '\0';
}

cSipQsigAppl* cSipQsigAppl::getNewSipQsigAppl(const char* key, cSipContext* ctx, const char* nwCpuKey)
{
    if (key == nullptr || ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: qsigApplId or sipCtx is NULL.");
        return nullptr;
    }
    SIP_TRACE(SIP_TRC_INFO, "SIPQ-INFO: key(qsigApplId) = %s sipCtx = 0x%p", key, static_cast<void*>(ctx));
    int rc = 0;
    cSipQsigAppl* appl = *key != '\0' ? cSipShmData::getSipQsigApplByKey(key, rc) : nullptr;
    if (appl == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ-ERROR: Failed to 'new' a qsigAppl.");
        return nullptr;
    }
    ::new (static_cast<void*>(appl)) cSipQsigAppl();
    appl->setKey(key);
    // The library's record starts without the authentication-number
    // attribute of the gateway; the SETUP of a call towards it sets it.
    cSipQsigFacade(*appl).setAuthenticationNumberEndpointAttr(false);
    const bool pickup = nwCpuKey != nullptr && *nwCpuKey != '\0';
    // The application names its context (its own link; the context names
    // the application only once the store has taken it).
    appl->setCallContext(ctx);
    appl->m_contextIndex = ctx->getIndex();
    SIP_TRACE(SIP_TRC_INFO, "INFO: Saving sipCtx (0x%p) in sipQsigAppl object", static_cast<void*>(ctx));
    SIP_TRACE(SIP_TRC_INFO, "INFO: Key in sipCtx (%s)", ctx->getCallId());
    SIP_TRACE(SIP_TRC_INFO, "INFO: Key in sipQsigAppl (%s)", appl->getKey());
    if (pickup)
    {
        appl->setNwCpuKey(nwCpuKey);
        appl->setCallType(eQsigCallNwCpu);
        SIP_TRACE(SIP_TRC_INFO, "LVL1:INFO: The second key exists.");
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "LVL1:INFO: There is no second key.");
    // Entered before the context names it: a refused insert leaves the
    // context without a freed application.
    cSipShmData::insertSipQsigApplList(appl, rc, pickup ? nwCpuKey : nullptr);
    if (rc != cSipShmData::SUCCESS)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Hash table insert failure; rc = %d", rc);
        return nullptr;
    }
    ctx->setSipAppl(appl);
    ctx->setApplKind(SIP_APPL_QSIG);
    SIP_TRACE(SIP_TRC_INFO, "SIPQ-INFO: SipQsigAppl Ptr  = 0x%08x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(appl)));
    return appl;
}

std::string cSipQsigAppl::getCustomSupportedHeader() const
{
    return m_sipqV2 ? std::string(SIPQ_V2_TAG) : std::string();
}

bool cSipQsigAppl::isSessionTimerEnable() const
{
    SIP_TRACE(SIP_TRC_DETAIL, "FRN3691: XlaEpAttrSessionTimer is  %s",
              m_xlaEpAttrSessionTimerEnable ? "Enabled" : "Disabled");
    return m_xlaEpAttrSessionTimerEnable;
}

uint8_t cSipQsigAppl::qsigMsgTypeOf(const std::vector<uint8_t>& qsig) const
{
    const uint8_t type = sipqbody::sipqGetQsigMsgType(qsig);
    if (type == sipqbody::kQsigSetup)
        SIP_TRACE(SIP_TRC_INFO, "sipqGetQsigMsgType:  It is SETUP");
    return type;
}

int cSipQsigAppl::updateQsigMime(const uint8_t* bytes, int length, std::vector<uint8_t>& out)
{
    if (bytes == nullptr)
        return 0;
    sipQsigDataToMime(bytes, length, out);
    if (out.empty())
        return 0;
    cSipQsigFacade facade(*this);
    // An interworked call speaks for itself through the mapping; only its
    // SETUP travels on as QSIG and is adapted.
    if (!facade.isInterworking() || qsigMsgTypeOf(out) == kQsigSetupType)
        LNQTM::handleTransitIncomingMIME(out, &facade);
    return 0;
}

const std::vector<uint8_t>* cSipQsigAppl::keptSetupSignalling() const
{
    if (m_queuedQsigMime == nullptr || m_queuedQsigMime->empty() || getOwnerPid() != sipApplOwnPid() ||
        qsigMsgTypeOf(*m_queuedQsigMime) != kQsigSetupType)
        return nullptr;
    return m_queuedQsigMime;
}

const char* cSipQsigAppl::sec_key()
{
    return tracedNwCpuKey();
}

const char* cSipQsigAppl::tracedNwCpuKey() const
{
    SIP_TRACE(SIP_TRC_INFO, "SIP-NWCPU:Inside sipQsigAppl->sec_key().Getting NwCpuKey = %s", m_nwCpuKey);
    return m_nwCpuKey;
}

// ---- timers -----------------------------------------------------------------------

void cSipQsigAppl::setT308Timer(int seconds)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return;
    // Every start counts, a restart of a running timer too: a RELEASE sent
    // again while T308 runs is a round of the release.
    if (m_t308TimerRunning)
    {
        SIP_TRACE(SIP_TRC_INFO, "T308 Timer is already set. Stop it and start it again");
        sipVytTmCancelFastTimer(SIP_TIMER_QSIG_T308, m_t308Timer);
    }
    ++m_t308TimerCount;
    SIP_TRACE(SIP_TRC_INFO, "INFO:Setting T.308 timer to expire in %d sec. timerCount=%d", seconds,
              static_cast<int>(m_t308TimerCount));
    sipVytTmCreateFastTimer(SIP_TIMER_QSIG_T308, seconds * 1000, m_t308Timer, ctx, nullptr, true);
    m_t308TimerRunning = true;
}

void cSipQsigAppl::cancelT308Timer()
{
    if (m_t308TimerRunning)
    {
        SIP_TRACE(SIP_TRC_INFO, "T308 Timer is set, it must be canceled.");
        sipVytTmCancelFastTimer(SIP_TIMER_QSIG_T308, m_t308Timer);
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "T308 Timer is not set, no need to be canceled.");
    m_t308TimerRunning = false;
    m_t308TimerCount = 0;
}

int cSipQsigAppl::setWaitValidSdpAnsTimer(int seconds)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return 1;
    if (m_waitValidSdpAnsTimerRunning)
    {
        SIP_TRACE(SIP_TRC_INFO, "WaitValidSdpAns Timer is already set. Stop it and start it again");
        sipVytTmCancelFastTimer(SIP_TIMER_QSIG_SDP_WAIT, m_waitValidSdpAnsTimer);
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO:Setting WaitValidSdpAns timer to expire in %d sec.", seconds);
    sipVytTmCreateFastTimer(SIP_TIMER_QSIG_SDP_WAIT, seconds * 1000, m_waitValidSdpAnsTimer, ctx, nullptr, false);
    m_waitValidSdpAnsTimerRunning = true;
    return 0;
}

int cSipQsigAppl::cancelWaitValidSdpAnsTimer()
{
    if (getCallContext() == nullptr)
        return 1;
    if (m_waitValidSdpAnsTimerRunning)
    {
        sipVytTmCancelFastTimer(SIP_TIMER_QSIG_SDP_WAIT, m_waitValidSdpAnsTimer);
        SIP_TRACE(SIP_TRC_INFO, "WaitValidSdpAnsTimer is canceled.");
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "WaitValidSdpAnsTimer Timer is not set, no need to be canceled.");
    m_waitValidSdpAnsTimerRunning = false;
    return 0;
}

int cSipQsigAppl::sipProcessApplicationTimerEvent(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "QsigAppl processing event %s(%i)", cSipEvent::eventName(event.m_eventId), event.m_eventId);
    cSipQsigFacade facade(*this);
    const int32_t id = event.m_eventId;

    if (id == cSipEvent::eTxTimeout && txTimerKindOf(event) == SIP_TX_TIMER_F)
    {
        SIP_TRACE(SIP_TRC_INFO, "timer 0x%lux expired.",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(event.m_data)));
        if (m_qsigState == eQsigTerminating)
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: call state m/c for further processing after F timer expired on BYE.");
            const int rc = sipCallStateEngine(nullptr, event, ctx);
            setQsigState(eQsigTerminated);
            return rc;
        }
        if (facade.getCallState() == kStateDisconnectRequest)
        {
            SIP_TRACE(SIP_TRC_INFO,
                      "INFO: F timer (nonINVITE TxTimer ) expired on INFO(DISCONNECT).Construct and send an "
                      "INFO(RELEASE)");
            // The event carries the timer, not a request of the engine:
            // the release builds the RELEASE of the call's own state.
            sipqReleaseCall(event);
            return 0;
        }
        if (ctx->m_lastUceEvent == UCE_MSGTYPE_RELEASE)
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: sending Bye after F timer expired on INFO.");
            if (sipqConstructAndSendBye({}) != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "LVL1:Unable to construct and send Bye.");
                return 1;
            }
            return 0;
        }
        return 0;
    }
    if (id == cSipEvent::eDialogTimeout && txTimerKindOf(event) == SIP_TX_TIMER_B && m_qsigState == eQsigActive)
    {
        SIP_TRACE(SIP_TRC_INFO, "Timer B expired while Qsig state is Active, we must release the call.");
        facade.sendRelease(kCauseNormalClearing, 0, nullptr, 0);
        return ctx->sipReleaseCall(nullptr, kCauseNormalClearing, 0, kCauseNormalClearing, 0, std::string());
    }
    const int32_t timer = id == cSipEvent::eTimerExpired ? timerIdOf(event) : -1;
    if (timer == SIP_TIMER_QSIG_T308)
    {
        m_t308TimerRunning = false;
        if (m_t308TimerCount == 1)
        {
            SIP_TRACE(SIP_TRC_INFO, "INFO: sending INFO after T308 timer fired for the first time");
            if (sendReleaseInfo(ctx) != 0)
            {
                SIP_TRACE(SIP_TRC_ERROR, "Unable to construct and send INFO.");
                return 1;
            }
            return 0;
        }
        // The second expiry ends the release; so does a count no round of
        // the release explains, rather than leaving the call uncleared.
        if (m_t308TimerCount != 2)
        {
            SIP_TRACE(SIP_TRC_ERROR, "ERROR: TIMER COUNT OTHER THAN 1 OR 2");
            SIP_TRACE(SIP_TRC_ERROR, "T308 count %d: the release is completed", static_cast<int>(m_t308TimerCount));
        }
        m_t308TimerCount = 0;
        if (!facade.hasChannel())
            facade.sendRelease(kCauseNormalUnspecified, 0, nullptr, 0);
        std::vector<uint8_t> complete;
        if (!LNQTM::outgoingQSIG(nullptr, complete, &facade))
        {
            SIP_TRACE(SIP_TRC_ERROR, "failed to build RELEASE COMPLETE");
            return 1;
        }
        SIP_TRACE(SIP_TRC_INFO, "INFO: sending BYE after T308 timer fired for the second time");
        if (sipqConstructAndSendBye(complete) != 0)
        {
            SIP_TRACE(SIP_TRC_ERROR, "Unable to construct and send Bye.");
            return 1;
        }
        return 0;
    }
    if (timer == SIP_TIMER_QSIG_SDP_WAIT)
    {
        m_waitValidSdpAnsTimerRunning = false;
        SIP_TRACE(SIP_TRC_INFO, "INFO: waitValidSdpAns timer expired, the call will be released");
        cUceRelease rel;
        ctx->sipFormUceRelMsg(rel, 408, kCauseNormalClearing);
        facade.sendRelease(kCauseNormalClearing, 0, nullptr, 0);
        if (ctx->sipSendUceMsg(UCE_MSGTYPE_RELEASE, &rel, static_cast<int>(rel.sendLength()), 0, nullptr, nullptr))
            return 1;
        return sendReleaseInfo(ctx);
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: call state m/c for further processing after timer expired.");
    const int rc = sipCallStateEngine(nullptr, event, ctx);
    setQsigState(eQsigTerminated);
    return rc;
}

// ---- sending ------------------------------------------------------------------------

int cSipQsigAppl::sendReleaseInfo(cSipContext* ctx)
{
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INFO";
    cSipEvent info;
    info.m_eventId = cSipEvent::eSendRequest;
    info.m_data = &request;
    return sipqConstructAndSendInfo(info);
}

const cUceInfoRequest* cSipQsigAppl::delayedCallCompletion(const cSipEvent& event)
{
    if (m_callType != eQsigCallCallback || !cSipQsigFacade(*this).isInterworking())
        return nullptr;
    const cUceBaseMsg* msg = engineMessageOf(event);
    if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_INFO_REQUEST)
        return nullptr;
    const auto* req = reinterpret_cast<const cUceInfoRequest*>(msg);
    return req->m_data.m_ccsSipq.m_operType == CCS_SIPQ_RESP_DELAYED_PROCESSING ? req : nullptr;
}

int cSipQsigAppl::sipqConstructAndSendInfo(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    if (m_callType < eQsigCallBearer || m_callType > eQsigCallNwCpu)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:SIPQ Appl: unknown call type, can't build QSIG INFO message.");
        return 1;
    }
    const auto* given = static_cast<const cSipCtxApplRequest*>(event.m_data);
    const bool withMsg = engineMessageOf(event) != nullptr;
    const bool interworking = cSipQsigFacade(*this).isInterworking();
    traceInfoSource(m_callType, interworking, event.m_eventId, withMsg);
    // A message-waiting connection's release without the engine's RELEASE
    // has nothing to carry to the gateway.
    if (m_callType == eQsigCallMwi && interworking && !withMsg &&
        (event.m_eventId == UCE_APPL_RELEASE || event.m_eventId == UCE_APPL_RELEASE_CANCEL))
        return 1;
    if (!withMsg)
        SIP_TRACE(SIP_TRC_INFO, "INFO: no Uce messag!");
    else
        SIP_TRACE(SIP_TRC_DETAIL, "UceMessageId=%s",
                  LNQTM::uceMessageName(static_cast<unsigned>(engineMessageOf(event)->m_messageId)).c_str());
    // The engine's RELEASE that goes to the gateway is the call's last
    // engine message, unless its acknowledgement came already.
    if (withMsg && engineMessageOf(event)->m_messageId == UCE_MSGTYPE_RELEASE &&
        ctx->m_lastUceEvent != UCE_MSGTYPE_RELEASEACK)
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
    // A failed progress of an interworked call marked for immediate
    // clearing is not passed on: the call is released with its cause.
    if (const cUceBaseMsg* msg = engineMessageOf(event);
        msg != nullptr && msg->m_messageId == UCE_MSGTYPE_PROGRESS && m_callType == eQsigCallBearer)
    {
        cSipQsigFacade facade(*this);
        if (facade.isInterworking() && facade.isImmediateDisconnectOnFailure())
        {
            const auto* progress = reinterpret_cast<const cUceProgress*>(msg);
            facade.sendRelease(static_cast<uint8_t>(progress->m_causeValue), 0, nullptr, 0);
            SIP_TRACE(SIP_TRC_INFO, "FRN3261: UceProgress with CV=%d", static_cast<int>(progress->m_causeValue));
            return sipqReleaseCall(event);
        }
    }
    std::vector<uint8_t> qsig;
    bool timerPath = false;
    if (const cUceInfoRequest* delayed = delayedCallCompletion(event); delayed != nullptr)
    {
        // The scanning service takes the gateway's call-completion request
        // for later processing: the gateway gets the request's result in a
        // CONNECT, which the library builds of an ANSWER.
        SIP_TRACE(SIP_TRC_INFO, "SIPQ - Inside CCS_SIPQ_RESP_DELAYED_PROCESSING");
        const sUceInfoCcsSipq& ccs = delayed->m_data.m_ccsSipq;
        cUceAnswer answer;
        if (ccs.m_canRetainService != 0)
            setParam(answer, UCE_MSGPARAM_EXT3_SIPQ_RR_CAN_RETAIN_SERVICE);
        SIP_TRACE(SIP_TRC_INFO, "ACAR Request for setting the RetainSupported to %s",
                  ccs.m_canRetainService != 0 ? "TRUE" : "FALSE");
        cSipQsigFacade facade(*this);
        const bool pathReservation = m_sipqV2 && ccs.m_pathReservationSupported != 0;
        if (m_sipqV2)
            SIP_TRACE(SIP_TRC_INFO, "ACAR Request for setting the PathReservationSupported to %s",
                      pathReservation ? "TRUE" : "FALSE");
        facade.setPathReservationSupported(pathReservation);
        if (!LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&answer), qsig, &facade) || qsig.empty())
            return nothingToTunnel(*ctx);
    }
    else if (given != nullptr && (!given->m_signallingBody.empty() || given->m_uceMsg != nullptr))
    {
        // The engine's message (or the QSIG it carried along) for the
        // gateway.
        if (!qsigForRequest(event, qsig))
            return nothingToTunnel(*ctx);
        SIP_TRACE(SIP_TRC_INFO, "INFO:SIPQ Appl building outgoing QSIG INFO message");
    }
    else if (m_t308TimerCount == 1 && !m_t308TimerRunning && m_sentReleaseLength > 0)
    {
        // T308 ran out once: the same RELEASE again (Q.931 clearing).
        timerPath = true;
        SIP_TRACE(SIP_TRC_INFO,
                  "INFO:SIPQ Appl building outgoing QSIG INFO message For Timer Expiration T308 or Nw CPU "
                  "CISC call clearance ");
        qsig.assign(m_sentRelease, m_sentRelease + m_sentReleaseLength);
    }
    else if (cSipQsigFacade facade(*this); facade.getCallState() == SMFacade::Disconnect)
    {
        // This side's DISCONNECT went unanswered: the RELEASE is owed now
        // (the library builds it from the pending release's cause).
        facade.disconnectAck();
        if (!LNQTM::outgoingQSIG(nullptr, qsig, &facade) || qsigMsgTypeOf(qsig) != kQsigRelease)
        {
            SIP_TRACE(SIP_TRC_ERROR, "no QSIG RELEASE after the DISCONNECT");
            return 1;
        }
    }
    else
    {
        // The RELEASE again, with the cause of the pending release.
        uint8_t cause = kCauseNormalClearing;
        uint8_t qualifier = 0;
        facade.getRelease(cause, qualifier);
        cUceRelease rel;
        rel.m_causeValue = cause;
        if (!LNQTM::outgoingQSIG(reinterpret_cast<const cUceBaseMsg*>(&rel), qsig, &facade) || qsig.empty())
        {
            SIP_TRACE(SIP_TRC_ERROR, "no QSIG RELEASE to send");
            return 1;
        }
        // A pickup connection whose duration ran out is cleared as a timer
        // expiry is.
        if (facade.isCISCNwCPUTimerFlag())
        {
            timerPath = true;
            SIP_TRACE(SIP_TRC_INFO,
                      "INFO:SIPQ Appl building outgoing QSIG INFO message For Timer Expiration T308 or Nw "
                      "CPU CISC call clearance ");
        }
    }
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "INFO";
    if (given != nullptr)
    {
        // The header lines the engine passed on go with the INFO too
        // (dropped by the header block under header privacy).
        request.m_headerText = given->m_headerText;
        request.m_transitBody = given->m_transitBody;
        request.m_transitContentType = given->m_transitContentType;
        // The caller's SDP goes with the QSIG, except the engine's answer
        // on a version 1 bearer or tandem call: that SDP reaches the
        // gateway in the session's own exchange.
        const bool tandem = !interworking || m_callType == eQsigCallBearer;
        if ((given->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0 && !(tandem && !m_sipqV2 && event.m_eventId == UCE_APPL_ANSWER))
            request.m_flags |= cSipCtxApplRequest::FLAG_SDP_BODY;
    }
    request.m_signallingBody = std::move(qsig);
    std::vector<uint8_t> sent = request.m_signallingBody;
    if (raiseNow(*this, cSipEvent::eSendRequest, &request) != 0)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: Event has no data");
        return 1;
    }
    // Only the clearing waits for its answer under T308 (after a
    // DISCONNECT its first expiry sends the RELEASE; a RELEASE is sent
    // again as it was).
    const uint8_t type = qsigMsgTypeOf(sent);
    if (type != kQsigRelease && type != kQsigDisconnect)
        return 0;
    if (type == kQsigRelease && timerPath)
        SIP_TRACE(SIP_TRC_INFO, "INFO: It is a Release set the timer T.308.");
    else if (type == kQsigRelease)
        SIP_TRACE(SIP_TRC_INFO, "INFO: It is a Release set the timer T.308");
    if (type == kQsigRelease && sent.size() <= sizeof m_sentRelease)
    {
        std::memcpy(m_sentRelease, sent.data(), sent.size());
        m_sentReleaseLength = static_cast<uint16_t>(sent.size());
    }
    setT308Timer(T308_SECONDS);
    return 0;
}

int cSipQsigAppl::nothingToTunnel(const cSipContext& ctx)
{
    // A version 2 session whose offer and answer are exchanged needs no
    // INFO when the library owes the gateway nothing; anywhere else the
    // engine's message could not be carried.
    if (m_sipqV2 && ctx.m_bits.m_offerAnswerState == kOfferAnswerExchanged)
    {
        SIP_TRACE(SIP_TRC_INFO, "INFO: FRN2149 no outgoing QSIG message so needn't send INFO.");
        return 0;
    }
    SIP_TRACE(SIP_TRC_INFO, "INFO: there is no outgoing QSIG message!!!");
    return 1;
}

int cSipQsigAppl::sipqConstructAndSendBye(const std::vector<uint8_t>& qsig)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSipCtxApplRequest request;
    request.m_ctx = ctx;
    request.m_method = "BYE";
    request.m_signallingBody = qsig;
    if (raiseNow(*this, cSipEvent::eSendRequest, &request) != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to build method.");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Successfully built and sent BYE.");
    // The call waits for the BYE's answer, which ends it (and acknowledges
    // an engine release).
    ctx->setCallState(eTerminating, false);
    setQsigState(eQsigTerminating);
    ctx->m_lastSipEvent = SIP_MSG_BYE;
    return 0;
}

cSipDialogBase* cSipQsigAppl::sipqSendingDialog()
{
    if (dialogList().count() == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: No Dialog Found Invalid request.");
        return nullptr;
    }
    cSipDialogBase* dialog = getActiveDialog();
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Null active dialog pointer.");
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to get dialog and send event.");
        return nullptr;
    }
    cSipEventHandler* parent = dialog->m_parent.Get();
    if (parent != static_cast<cSipEventHandler*>(this))
    {
        // The index names a dialog of another call now: it is dropped.
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Active dialog (%p) does not belong to this appl (%p). Dlg parent is %p",
                  static_cast<void*>(dialog), static_cast<void*>(this), static_cast<void*>(parent));
        setActiveDialog(nullptr);
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to get dialog and send event.");
        return nullptr;
    }
    return dialog;
}

int cSipQsigAppl::sipqSendOnDialog(cSipDialogBase* dialog, int32_t sendEvent, cMidDialogSendMsgData& data)
{
    // Every message on the call's dialog names the call's own Contact.
    setLocalTargetUri(dialog, std::string());
    SIP_TRACE(SIP_TRC_INFO, "Sending event %d to active dialog %p", sendEvent, static_cast<void*>(dialog));
    const int rc = generateAndProcessEvent(dialog, sendEvent, &data, this);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to get dialog and send event.");
    return rc;
}

int cSipQsigAppl::postProcessUserRequest(cSipEvent& event)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    // Nothing sent (no dialog, or one of another call): the caller must
    // not take it as sent.
    cSipDialogBase* dialog = sipqSendingDialog();
    if (dialog == nullptr)
        return 1;
    cMidDialogSendMsgData data;
    std::string text;
    sipBuildMethod(event, text, data, dialog, nullptr);
    const int32_t sendEvent =
        event.m_eventId == cSipEvent::eSendRequestAck ? cSipEvent::eSendRequestAck : cSipEvent::eSendRequest;
    const int rc = sipqSendOnDialog(dialog, sendEvent, data);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to build request.");
    return rc;
}

void cSipQsigAppl::sipBuildMethod(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data,
                                  cSipDialogBase* dialog, cSdpNegotiator*)
{
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "request without a dialog: nothing built");
        return;
    }
    // The transit SIP body and its content type that the engine message
    // behind the request tunnelled (read from its PDU when the request was
    // made) go into the request as they came.
    if (const auto* req = static_cast<const cSipCtxApplRequest*>(event.m_data); req != nullptr)
    {
        if (!req->m_transitBody.empty())
            SIP_TRACE(SIP_TRC_INFO, "cSipQsigAppl::sipBuildMethod: Accessed transit SipMimeBody, length %d   %d",
                      static_cast<int>(std::strlen(req->m_transitBody.c_str())),
                      static_cast<int>(req->m_transitBody.size()));
        if (!req->m_transitContentType.empty())
            SIP_TRACE(SIP_TRC_INFO, "cSipQsigAppl::sipBuildMethod: Accessed transit SipContentType, length %d",
                      static_cast<int>(req->m_transitContentType.size()));
    }
    buildRequestData(event, text, data);
}

void cSipQsigAppl::sipConstructXBrandelCallTypeHeader(cUceBaseMsg*, std::string& text)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
        return;
    const bool fixup = ctx->m_bits.m_oaFixup != 0;
    SIP_TRACE(SIP_TRC_DETAIL, "Get oa-fixup=%d", fixup ? 1 : 0);
    if (fixup)
    {
        text += "X-Brandel-Call-Type: oa-fixup\r\n";
        SIP_TRACE(SIP_TRC_DETAIL, "cSipQsigAppl::sipConstructXBrandelCallTypeHeader() - Added oa-fixup.");
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "cSipQsigAppl::sipConstructXBrandelCallTypeHeader() - Do nothing.");
}

void cSipQsigAppl::constructRequestHeader(const cSipCtxApplRequest& req, std::string& text)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return;
    }
    // The caller's header lines, unless the caller asked for header
    // privacy.
    if ((ctx->getSipPrivacy() & SIP_PRIVACY_HEADER) == 0)
        text += req.m_headerText;
    cSipQsigFacade facade(*this);
    if (facade.isLintraNCauseIEPrivateCodingCauseCodeLoop() && m_activeDialog.m_index >= 0)
    {
        facade.setLintraNCauseIEPrivateCodingCauseCode(0);
        // The node names itself by the dialog's address type (the one its
        // route host gave it): by name towards a gateway reached by name.
        const cSipDialogBase* dialog = getActiveDialog();
        const auto addrType = dialog != nullptr
                                  ? static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType)
                                  : XLA::CONTACT_ADDR_IPV4;
        constructWarningHeader(text, WARN_MISCELLANEOUS,
                               "Maximum Private Network Transit Counter Reached-Disconnecting.", addrType, true);
    }
    if (req.m_method == "INVITE" || req.m_method == "UPDATE")
    {
        // The session-timer lines: a refresh's when the call runs a session
        // timer, else the first offer's (none when the gateway runs none).
        if (applicationSupportSessionTimerFeature() && !suppressSessionTimer(ctx))
        {
            if (cSipSessionTimer* timer = findSessionTimerByContext(ctx); timer != nullptr)
            {
                SIP_TRACE(SIP_TRC_INFO, "Refresh or media modification invite. Use existing instance");
                timer->sipConstructSessionTimerRefreshHeaders(text);
            }
            else
            {
                SIP_TRACE(SIP_TRC_INFO, "No Session Timer Instance Allocated.");
                cSipSessionTimer::sipConstructSessionTimerInviteHeaders(text, ctx);
            }
        }
        constructSupportedHeader(text, ctx, false, false, "");
    }
    constructAllowHeader(text, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    // The call's hop count (the engine SETUP's hop counter, or the far
    // end's Max-Forwards); the dialog layer then writes no line of its own.
    constructMaxForwardsHeader(text, ctx->m_maxForwards);
}

bool cSipQsigAppl::buildRequestData(cSipEvent& event, std::string& text, cMidDialogSendMsgData& data)
{
    auto* req = static_cast<cSipCtxApplRequest*>(event.m_data);
    if (req == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "request without data: nothing built");
        return false;
    }
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return false;
    }
    cSipContext* owner = getCallContext();
    sipqMarkTraced(*owner, data);
    data.m_methodOrCode = req->m_method;
    data.m_cseqMethod = req->m_method;
    SIP_TRACE(SIP_TRC_INFO, "INFO: Message code and method being set in reqMsgData %s", req->m_method.c_str());
    // An INVITE or INFO goes in a transaction of a branch made here; the
    // dialog layer makes the branch of every other request.
    if (req->m_method == "INVITE")
    {
        SIP_TRACE(SIP_TRC_INFO, "create branch");
        data.m_branch = newRequestBranch();
        data.m_ownBranch = true;
        SIP_TRACE(SIP_TRC_INFO, " set branch");
    }
    else if (req->m_method == "INFO")
    {
        data.m_branch = newRequestBranch();
        data.m_ownBranch = true;
        SIP_TRACE(SIP_TRC_INFO, "Branch=%s", data.m_branch.c_str());
    }
    data.m_epId = sipqEpIdOf(*owner);
    SIP_TRACE(SIP_TRC_INFO, "INFO:set the EPID in the object respMsgData,EPID = %d", data.m_epId);
    constructRequestHeader(*req, text);
    SIP_TRACE(SIP_TRC_INFO, "INFO: Request Header %s", text.c_str());
    // An ACK sent while the call is in Success clears both UPDATE marks of
    // the context (this request's Allow line is already written), as the
    // basic call's ACK does.
    if (req->m_method == "ACK" && owner->getCallState() == static_cast<int32_t>(eSuccess))
    {
        owner->m_updateSupported.updateAllowedThisSide = 0;
        owner->m_updateSupported.updateAllowedOtherSide = 0;
    }
    const int addrType = destinationAddrType(*owner, true);
    sipqbody::sBuildNotes notes;
    // A re-INVITE may carry the engine's SDP; the INVITE of a
    // call-independent connection always carries one (it has no media).
    const bool offer = (req->m_flags & cSipCtxApplRequest::FLAG_SDP_BODY) != 0;
    cSipContext& ctx = *getCallContext();
    traceBodyInputs(ctx, m_qsigState, m_422ResponseInvite, req->m_method, offer, data.m_methodOrCode,
                    req->m_signallingBody.size(), req->m_transitBody.size());
    const bool noSdpAfter422 = offerlessAfter422(ctx);
    std::string sdp;
    if (offer && ctx.m_bits.m_offerAnswerState == kOfferRcvdAnswerPending && req->m_method != "INVITE" &&
        ctx.getSdpMsg() != nullptr)
    {
        // The gateway offered in its answer: this request (the ACK) carries
        // the engine's SDP as the answer, in the mode that answers the
        // gateway's.
        SIP_TRACE(SIP_TRC_INFO, "build SDP answer");
        if (sipAdjustUceSdp(*ctx.getSdpMsg()) == 0)
            sdp = engineSdpText(ctx);
    }
    else if (offer && req->m_method == "INVITE")
    {
        SIP_TRACE(SIP_TRC_INFO, "build SDP offer");
        sdp = offerSdpText(ctx, *req);
    }
    if (!offer && (req->m_method == "INFO" || req->m_method == "BYE" || req->m_method == "INVITE" ||
                   req->m_method == "ACK"))
        SIP_TRACE(SIP_TRC_INFO, "INFO: No SDP in %s", req->m_method.c_str());
    // A bearer call asked for SDP before the engine has any (still
    // proceeding): the gateway's own SDP, its media port closed.
    if (offer && sdp.empty() && m_qsigState == eQsigProceeding &&
        (m_callType == eQsigCallUnknown || m_callType == eQsigCallBearer))
    {
        SIP_TRACE(SIP_TRC_INFO, "This is Initial Invite");
        sdp = gatewaySdpPortClosed(ctx, 3);
        if (!sdp.empty())
            SIP_TRACE(SIP_TRC_INFO, "Initial Invite, port set to 0");
    }
    if (req->m_method == "INVITE" && sdp.empty() && isCiscCall())
        sdp = serviceConnectionSdp(ctx, offer, addrType);
    else if (!offer && (req->m_method == "INVITE" || req->m_method == "ACK") &&
             (m_qsigState == eQsigCalling || m_qsigState == eQsigProceeding))
    {
        // Before the call is set up: an INVITE (not the offer-less repeat
        // after a 422) offers, and an ACK owing the gateway the answer to
        // the offer of its 200 OK answers, with the gateway's own SDP, its
        // media port closed (a dummy SDP without one).
        const bool generate = req->m_method == "INVITE" ? !noSdpAfter422
                                                        : ctx.m_bits.m_offerAnswerState == kOfferRcvdAnswerPending;
        if (generate)
            sdp = provisionalInviteSdp(ctx, addrType);
        // A version 1 gateway's call then waits for the real media, as after
        // the 200 OK it is answered with.
        if (!m_sipqV2)
            setQsigState(eQsigWaitingSdp);
        SIP_TRACE(SIP_TRC_INFO, "200OK/ACK for INVITE with dummy SDP:\n %s", sdp.c_str());
    }
    const bool noBody = !offer && sdp.empty() && req->m_signallingBody.empty() && req->m_transitBody.empty();
    if (noBody)
        SIP_TRACE(SIP_TRC_INFO, "INFO: No Body is being passed to the stack.");
    const std::string body = sipqbody::sipqConstructSendMsg(
        sdp, text, req->m_signallingBody, {req->m_transitBody, req->m_transitContentType}, randomBoundary, notes);
    if (!noBody)
        traceBuiltBody(req->m_signallingBody, !req->m_transitBody.empty(), body);
    traceBodyNotes(notes, !req->m_transitBody.empty(), req->m_method);
    data.m_headers = text;
    if (!body.empty())
        data.setBody(body.data(), body.size());
    return true;
}

bool cSipQsigAppl::offerlessAfter422(const cSipContext& ctx) const
{
    // After a 422 to the offer-less INVITE of a version 2 gateway with
    // session timers, the INVITE goes again without SDP; any other repeat
    // gets one made as for every early message.
    if (!m_sipqV2 || !isSessionTimerEnable())
        return false;
    SIP_TRACE(SIP_TRC_INFO, "FRN3691: get422ResponseInvite is  %s", m_422ResponseInvite ? "True" : "False");
    const bool offerless = m_422ResponseInvite && ctx.m_bits.m_offerAnswerState == kNoOfferPending &&
                           ctx.m_bits.m_offerExpected != 0;
    if (offerless)
        SIP_TRACE(SIP_TRC_INFO, "422 has been received for Offereles scenario, send the INVITE w/o SDP");
    return offerless;
}

int cSipQsigAppl::destinationAddrType(const cSipContext& ctx, bool forRequest) const
{
    int addrType = static_cast<int>(XLA::CONTACT_ADDR_IPV4);
    if (const sTempUriData* uri = ctx.getTempUriData(); uri != nullptr)
    {
        const std::string& host =
            !uri->m_targetHost.empty() || !forRequest ? uri->m_targetHost : uri->m_reqUri.m_url.m_host;
        if (!host.empty())
            addrType = static_cast<int>(getContactTypeForHost(host.c_str(), false));
        SIP_TRACE(SIP_TRC_INFO, "Got the address type from the uri: addrType=%i", addrType);
    }
    return addrType;
}

namespace
{
// The address family of an SDP made for the destination's address type.
eIPAddressVersion sdpFamilyOf(int addrType)
{
    return addrType == XLA::CONTACT_ADDR_IPV6 ? IP_ADDRESS_VERSION_6 : IP_ADDRESS_VERSION_4;
}
}  // namespace

std::string cSipQsigAppl::serviceConnectionSdp(const cSipContext& ctx, bool offer, int addrType)
{
    static constexpr int kSdpRoom = 20480;
    // sdpDisablePort's media kind of audio.
    static constexpr unsigned kAudioMedia = 1;
    std::string text(kSdpRoom, '\0');
    int length = 0;
    const cSdp* sdp = ctx.getSdpMsg();
    const bool gatewaySdp = sdp != nullptr && sdp->m_nwSideSdp.isSdpPresent() &&
                            (!offer || (m_qsigState == eQsigActive && m_side == 1));
    if (gatewaySdp)
    {
        cSdpNegotiator copy = sdp->m_nwSideSdp;
        copy.sdpDisablePort(kAudioMedia);
        if (copy.sdpEncode(text.data(), 0, length) != 0)
            length = 0;
    }
    else if (cSdpNegotiator::generateDummyAnswer(text.data(), true, length, sdpFamilyOf(addrType)) != 0)
        length = 0;
    text.resize(length > 0 && length < kSdpRoom ? static_cast<std::size_t>(length) : 0);
    if (gatewaySdp && offer)
        SIP_TRACE(SIP_TRC_INFO, "CISC call(SessionRefresh): build the SDP from the NW side SDP :\n %s", text.c_str());
    else if (gatewaySdp)
        SIP_TRACE(SIP_TRC_INFO, "CISC call: build the SDP answer from the NW side SDP :\n %s", text.c_str());
    else if (offer)
        SIP_TRACE(SIP_TRC_INFO, "CISC call: INVITE with dummy SDP offer:\n %s", text.c_str());
    else
        SIP_TRACE(SIP_TRC_INFO, "CISC call: build a DUMMY SDP answer:\n %s", text.c_str());
    return text;
}

// ---- held QSIG and clean-up ----------------------------------------------------------

void cSipQsigAppl::setApplQsigMime(const std::vector<uint8_t>& bytes)
{
    if (m_queuedQsigMime != nullptr && getOwnerPid() == sipApplOwnPid())
        delete m_queuedQsigMime;
    m_queuedQsigMime = new std::vector<uint8_t>(bytes);
}

void cSipQsigAppl::dropProcessLocal()
{
    const bool own = getOwnerPid() == sipApplOwnPid();
    if (own)
        delete m_queuedQsigMime;
    m_queuedQsigMime = nullptr;
    cSipContext* ctx = getCallContext();
    if (ctx != nullptr && m_offeredSdp != nullptr && own)
        ctx->sipUpdateUceSideSdp(m_offeredSdp);
    deleteOfferedSdpPtr();
}

void cSipQsigAppl::sipFreeAppl()
{
    cancelT308Timer();
    if (m_waitValidSdpAnsTimerRunning)
    {
        sipVytTmCancelFastTimer(SIP_TIMER_QSIG_SDP_WAIT, m_waitValidSdpAnsTimer);
        SIP_TRACE(SIP_TRC_INFO, "WaitValidSdpAnsTimer is canceled.");
    }
    else
        SIP_TRACE(SIP_TRC_DETAIL, "WaitValidSdpAnsTimer Timer is not set, no need to be canceled.");
    m_waitValidSdpAnsTimerRunning = false;
    dropProcessLocal();
    // The dialogs of the list that are this application's are terminated;
    // one that names another parent stays where it is.
    const int passes = m_dialog_list.count();
    for (int i = 0; i < passes; ++i)
    {
        cSipDialogBase* dialog = m_dialog_list.first();
        if (dialog == nullptr)
            break;
        m_dialog_list.remove(dialog);
        if (dialog->m_parent.Get() == static_cast<cSipEventHandler*>(this))
        {
            SIP_TRACE(SIP_TRC_INFO, "Freeing Dialog (0x%p) associated with sipQsigAppl (0x%p)",
                      static_cast<void*>(dialog), static_cast<void*>(this));
            dialog->terminate(nullptr);
        }
        else
            SIP_TRACE(SIP_TRC_ERROR,
                      "Attempting to free a dialog that does not point to us! dlg app ptr (0x%p, this (0x%p)",
                      static_cast<void*>(dialog->m_parent.Get()), static_cast<void*>(this));
    }
    sipFreeBaseCallpAppl(getCallContext());
    m_activeDialog.m_index = -1;
    // This very element goes back to the pool: the entries of its keys may
    // name a newer call's application by now (a table rebuilt meanwhile),
    // which must stay.
    cSipShmData::freeSipQsigAppl(this);
}

// ---- the first INVITE of the gateway ------------------------------------------------

namespace
{
// The option tag a version 2 gateway puts in Supported.
constexpr uint64_t kOptionSipqV2 = 197;
// The session-timer attribute of the endpoint: bit 24 of its second word.
constexpr uint32_t kAttr2SessionTimer = 1U << 24;
// The SIP-Q indicator of a SETUP for an ordinary QSIG call.
constexpr uint8_t kSipqNormalCall = 1;
}  // namespace

int cSipQsigAppl::preProcessInvite(cSipEvent& event)
{
    cSipDialogBase* dialog = getDialogFromEvent(event);
    m_activeDialog.m_index = dialog != nullptr ? dialog->getIndex() : -1;
    if (m_qsigState == eQsigIdle && dialog != nullptr)
        sipAddDialogToList(dialog);
    const sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    const XLA::XlaEpInfoReplyMsg* ep = rec != nullptr ? rec->m_xlaEpInfo : nullptr;
    m_xlaEpAttrSessionTimerEnable = ep != nullptr && (ep->m_attributes2 & kAttr2SessionTimer) != 0;
    SIP_TRACE(SIP_TRC_INFO, "FRN3691: Set XlaEpAttrSessionTimer to %s",
              m_xlaEpAttrSessionTimerEnable ? "Enabled" : "Disabled");
    // Whether the gateway takes impact levels (none known without a record).
    cSipQsigFacade(*this).setImpactLevelEndpointAttr(ep != nullptr &&
                                                     (ep->m_attributes4 & XLA::EP_ATTR4_IMPACT_LEVEL) != 0);
    return 0;
}

int cSipQsigAppl::sipqHandleInvite(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    sip_msg_struct_t* rec = sipNetworkRecordOf(event);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSip* msg = rec != nullptr ? rec->pSipObject : nullptr;
    m_sipqV2 = msg != nullptr && msg->isSupported(kOptionSipqV2);
    const bool sdpState = rec != nullptr && (rec->m_flags & sip_msg_struct_t::FLAG_SDP_STATE) != 0;
    SIP_TRACE(SIP_TRC_INFO, "Qsig state = %d, sdpState is %s", m_qsigState, sdpState ? "true" : "false");
    // An INVITE with SDP brings the gateway's offer.
    if (ctx->getSdpState())
    {
        ctx->setOfferRcvdAnswerPending();
        SIP_TRACE(SIP_TRC_DETAIL, "setOfferRcvdAnswerPending(TRUE)");
    }
    if (m_qsigState != eQsigWaitingSdp)
    {
        setQsigState(eQsigProceeding);
        m_side = 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "Preprocessing of INVITE is complete. Handover to State M/c");
    const int rc = sipCallStateEngine(rec, event, ctx);
    if (rc != 0)
        return rc;
    // The gateway's INVITE is answered at once; its QSIG goes on in INFO.
    if (const int sent = sipqConstructAndSend200OK("INVITE", &event); sent != 0)
        return sent;
    // A version 1 gateway's offer is answered by that 200 OK. A version 2
    // gateway's offer is not: its 200 OK holds the media closed, and the
    // gateway opens the session with an offer in a re-INVITE of its own.
    // Without an offer the 200 OK makes one, which the gateway's ACK answers.
    if (m_sipqV2 && ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
    {
        ctx->setOfferExpected();
        SIP_TRACE(SIP_TRC_INFO, "setOfferExpected(TRUE)");
    }
    else if (m_sipqV2)
    {
        ctx->setOfferSentAnswerPending();
        SIP_TRACE(SIP_TRC_INFO, "setOfferSentAnswerPending to TRUE");
    }
    else if (ctx->getSdpState())
    {
        ctx->setOfferAnswerExchanged();
        SIP_TRACE(SIP_TRC_INFO, "setOfferAnswerExchanged(TRUE)");
    }
    else
        ctx->setOfferSentAnswerPending();
    if (cSipQsigFacade(*this).checkData(LNQTM::FACADE_DATA_MWI))
    {
        SIP_TRACE(SIP_TRC_INFO, "SipQsig MWI in progress, set call type");
        setCallType(eQsigCallMwi);
    }
    return 0;
}

int cSipQsigAppl::buildUceSetupMsg(cUceSetup& setup, XLA::XlaEpInfoReplyMsg&, cSip*, cUcePduInfo*)
{
    setup.m_sipqIndicator = kSipqNormalCall;
    setParam(setup, UCE_MSGPARAM_EXT2_SIPQ_CALLER);
    SIP_TRACE(SIP_TRC_INFO, "INFO: Normal QSig Call");
    return 0;
}

// ---- CANCEL of the gateway ---------------------------------------------------------------

int cSipQsigAppl::postProcessCancel(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        // No call to cancel: the CANCEL is answered, nothing else moves.
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context - CANCEL answered 481");
        cSipDialogBase* dialog = getDialogFromEvent(event);
        sipAnswerInDialog(dialog != nullptr ? dialog : getActiveDialog(), getSipObjFromEvent(event), "481",
                          "CANCEL");
        return 1;
    }
    if (ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending)
    {
        ctx->setOfferAnswerNotExchanged();
        SIP_TRACE(SIP_TRC_INFO, "setOfferAnswerNotExchanged(TRUE)");
    }
    sipCallStateEngine(sipNetworkRecordOf(event), event, ctx);
    {
        cSipQsigFacade facade(*this);
        if (!facade.hasRelease())
            facade.sendRelease(kCauseNormalClearing, 0, nullptr, 0);
    }
    // The gateway's INVITE was answered at once: its QSIG call is cleared
    // by the release handling, as for a release of the engine.
    cSipCtxApplRequest release;
    release.m_ctx = ctx;
    release.m_method = "INFO";
    const int rc = generateAndProcessEvent(this, UCE_APPL_RELEASE, &release);
    setQsigState(eQsigTerminating);
    return rc;
}

// ---- responses -------------------------------------------------------------------------

namespace
{
// The SDP of a 200 OK to the gateway's INVITE before the engine answered:
// the gateway's own offer with its media port closed, or a dummy answer
// when the gateway offered none.
std::string provisionalInviteSdp(const cSipContext& ctx, int addrType)
{
    static constexpr int kSdpRoom = 20480;
    std::string text(kSdpRoom, '\0');
    int length = 0;
    const cSdp* sdp = ctx.getSdpMsg();
    if (sdp != nullptr && sdp->m_nwSideSdp.isSdpPresent())
    {
        cSdpNegotiator copy = sdp->m_nwSideSdp;
        copy.sdpDisablePort(3);
        if (copy.sdpEncode(text.data(), 0, length) != 0)
            length = 0;
    }
    else if (cSdpNegotiator::generateDummyAnswer(text.data(), false, length, sdpFamilyOf(addrType)) != 0)
        length = 0;
    text.resize(length > 0 && length < kSdpRoom ? static_cast<std::size_t>(length) : 0);
    return text;
}
}  // namespace

int cSipQsigAppl::sipqConstructAndSend200OK(const char* method, cSipEvent* event)
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    SIP_TRACE(SIP_TRC_INFO, "200 OK for %s.", method);
    cSipCtxApplResponse response;
    response.m_ctx = ctx;
    response.m_statusCode = 200;
    response.m_method = method;
    const sip_msg_struct_t* rec = event != nullptr ? sipNetworkRecordOf(*event) : nullptr;
    response.m_request = rec != nullptr ? rec->pSipObject : nullptr;
    if (event != nullptr && (strcasecmp(method, "INFO") == 0 ||
                             (strcasecmp(method, "BYE") == 0 && m_qsigState == eQsigTerminating)))
        SIP_TRACE(SIP_TRC_INFO, "It is OK for %s.", method);
    // What the library owes the gateway now (for its SETUP: CALL PROCEEDING).
    // The answer to a BYE carries none: the gateway's call has ended; nor
    // does the answer to an INFO, whose QSIG is handled after it (what the
    // library owes then goes in a request of its own). A version 2 answer
    // that carries the session's SDP carries no QSIG either: the engine's
    // message follows in an INFO. The SETUP's CALL PROCEEDING still goes in
    // the first answer: the library would send it in place of the next
    // message it is given, and the engine's ringing would be lost.
    cSipQsigFacade facade(*this);
    const cSdp* callSdp = ctx->getSdpMsg();
    const bool v2WithSdp = m_sipqV2 && strcasecmp(method, "INVITE") == 0 && callSdp != nullptr &&
                           (callSdp->m_nwSideSdp.isSdpPresent() || callSdp->m_uceSideSdp.isSdpPresent());
    if (strcasecmp(method, "BYE") != 0 && strcasecmp(method, "INFO") != 0 && (!v2WithSdp || facade.hasSetupAck()))
    {
        if (LNQTM::outgoingQSIG(nullptr, response.m_signallingBody, &facade))
            SIP_TRACE(SIP_TRC_INFO, "INFO: build outgoing OK with QSIG message.");
        else
            SIP_TRACE(SIP_TRC_INFO, "INFO: there is no outgoing QSIG message!!!");
    }
    if (event == nullptr)
    {
        // The node's own answer: a version 2 gateway gets the SDP the call
        // holds; a version 1 gateway's INVITE is answered with SDP when the
        // last message the call took in carried SDP.
        const bool sdp = m_sipqV2 ? callSdp != nullptr &&
                                        (callSdp->m_nwSideSdp.isSdpPresent() || callSdp->m_uceSideSdp.isSdpPresent())
                                  : strcasecmp(method, "INVITE") == 0 && ctx->getSdpState();
        SIP_TRACE(SIP_TRC_INFO, "sdpState is %s", sdp ? "true" : "false");
        if (sdp)
            response.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
    }
    else if (std::strcmp(method, "INVITE") == 0)
        response.m_flags |= cSipCtxApplResponse::FLAG_SDP_BODY;
    const int rc = raiseNow(*this, cSipEvent::eSend2XX, &response);
    if (rc != 0)
        SIP_TRACE(SIP_TRC_INFO, "INFO QsigAppl:200OK: Event has no data");
    return rc;
}

int cSipQsigAppl::postProcessUserResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    auto* resp = static_cast<cSipCtxApplResponse*>(event.m_data);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Null context");
        return 1;
    }
    cSipDialogBase* dialog = resp != nullptr ? sipqSendingDialog() : nullptr;
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to build response.");
        return 1;
    }
    cMidDialogSendMsgData data;
    const std::string code = std::to_string(resp->m_statusCode);
    sipqMarkTraced(*ctx, data);
    // The answered request's transaction by its top Via branch; an answer
    // raised without the request (the engine's, to an INVITE still waiting),
    // or to a request whose top Via has no branch, takes the branch the
    // call kept of the last message it took in.
    if (resp->m_request != nullptr)
        data.setViaInfoAndAddDefContentLenHdr(resp->m_request, code.c_str());
    if (data.m_branch.empty() && ctx->m_topViaBranch[0] != '\0')
        data.m_branch = ctx->m_topViaBranch;
    SIP_TRACE(SIP_TRC_INFO, "set branch %s:", data.m_branch.c_str());
    data.m_methodOrCode = code;
    data.m_cseqMethod = resp->m_method;
    SIP_TRACE(SIP_TRC_INFO, "INFO: Txn Identifier passed to dialog %s:%s:%s", data.m_branch.c_str(),
              resp->m_method.c_str(), code.c_str());
    data.m_epId = sipqEpIdOf(*ctx);
    SIP_TRACE(SIP_TRC_INFO, "INFO:set the EPID in the object respMsgData,EPID = %d", data.m_epId);
    std::string text;
    buildCommonResponseHeaders(text, ctx, resp->m_statusCode, resp->m_method, nullptr);
    // The gateway learns the extensions of the call in the answer to an
    // INVITE or an UPDATE only.
    if (resp->m_statusCode == 200 && strcasecmp(resp->m_method.c_str(), "INVITE") != 0 &&
        strcasecmp(resp->m_method.c_str(), "UPDATE") != 0)
    {
        const std::size_t at = text.rfind("Supported: ", std::string::npos);
        if (at != std::string::npos && (at == 0 || text[at - 1] == '\n'))
        {
            const std::size_t end = text.find("\r\n", at);
            text.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        }
    }
    // What the gateway may send in the call: in the answer to its INVITE,
    // and in a refusal of a method it must not use.
    if ((resp->m_statusCode == 200 && strcasecmp(resp->m_method.c_str(), "INVITE") == 0) ||
        resp->m_statusCode == 405)
        constructAllowHeader(text, ctx->m_updateSupported.updateAllowedOtherSide != 0);
    // The caller's header lines, unless the call asked for header privacy.
    if ((ctx->getSipPrivacy() & SIP_PRIVACY_HEADER) == 0)
        text += resp->m_extraHeaders;
    const bool withSdp = (resp->m_flags & cSipCtxApplResponse::FLAG_SDP_BODY) != 0;
    const std::string& method = resp->m_method;
    const int addrType = destinationAddrType(*ctx, false);
    traceBodyInputs(*ctx, m_qsigState, m_422ResponseInvite, method, withSdp, code, resp->m_signallingBody.size(),
                    resp->m_transitBody.size());
    const bool noSdpAfter422 = offerlessAfter422(*ctx);
    std::string sdp;
    const bool invite = method == "INVITE";
    const bool inviteWithSdp = withSdp && invite;
    const bool settingUp = m_qsigState == eQsigCalling || m_qsigState == eQsigProceeding;
    const bool answersOffer = ctx->m_bits.m_offerAnswerState == kOfferRcvdAnswerPending;
    if (inviteWithSdp)
        SIP_TRACE(SIP_TRC_INFO, "%s", answersOffer ? "build SDP answer" : "build SDP offer");
    if (inviteWithSdp && (!settingUp || answersOffer))
    {
        // An answer to the gateway's offer, or a re-INVITE's answer: the
        // engine's media (in the mode that answers the gateway's).
        if (answersOffer && ctx->getSdpMsg() != nullptr)
            sipAdjustUceSdp(*ctx->getSdpMsg());
        sdp = engineSdpText(*ctx);
    }
    if (!withSdp && (method == "INFO" || method == "BYE" || invite || method == "ACK"))
        SIP_TRACE(SIP_TRC_INFO, "INFO: No SDP in %s", method.c_str());
    if (invite && sdp.empty() && isCiscCall())
    {
        // A call-independent connection has no media of its own: its 200
        // carries the gateway's SDP with the audio port closed, or a dummy
        // SDP; a refusal carries none.
        if (withSdp || code == "200")
            sdp = serviceConnectionSdp(*ctx, withSdp, addrType);
        else
            SIP_TRACE(SIP_TRC_INFO, "CISC call: No SDP added");
    }
    else if (inviteWithSdp && sdp.empty())
    {
        // Before the engine has media: the gateway's own offer with its port
        // closed (or a dummy answer) until the engine answers.
        const cSdp* known = ctx->getSdpMsg();
        const bool gatewayOffer = known != nullptr && known->m_nwSideSdp.isSdpPresent();
        if (m_qsigState == eQsigProceeding && (m_callType == eQsigCallUnknown || m_callType == eQsigCallBearer))
            SIP_TRACE(SIP_TRC_INFO, "This is Initial Invite");
        sdp = provisionalInviteSdp(*ctx, addrType);
        if (gatewayOffer && !sdp.empty() && m_qsigState == eQsigProceeding &&
            (m_callType == eQsigCallUnknown || m_callType == eQsigCallBearer))
            SIP_TRACE(SIP_TRC_INFO, "Initial Invite, port set to 0");
        // A version 1 gateway learns the real media later: the call waits
        // for them, also when the gateway's INVITE offered (that offer is
        // answered with the gateway's own SDP, port closed). Only a call
        // waiting for media or ringing answers a further INVITE with new
        // SDP; left proceeding, that INVITE would never be answered.
        if (settingUp && !m_sipqV2)
            setQsigState(eQsigWaitingSdp);
        if (settingUp)
            SIP_TRACE(SIP_TRC_INFO, "200OK/ACK for INVITE with dummy SDP:\n %s", sdp.c_str());
    }
    else if (!withSdp && invite && settingUp)
    {
        // A 200 OK asked without SDP before the call is set up still
        // offers: the gateway's own SDP with its media port closed (a dummy
        // SDP without one), unless the gateway's INVITE is to be answered
        // offer-less after its 422. A version 1 gateway's call then waits
        // for the real media.
        if (code == "200" && !noSdpAfter422)
            sdp = provisionalInviteSdp(*ctx, addrType);
        if (!m_sipqV2)
            setQsigState(eQsigWaitingSdp);
        SIP_TRACE(SIP_TRC_INFO, "200OK/ACK for INVITE with dummy SDP:\n %s", sdp.c_str());
    }
    const bool noBody = !withSdp && sdp.empty() && resp->m_signallingBody.empty() && resp->m_transitBody.empty();
    if (noBody)
        SIP_TRACE(SIP_TRC_INFO, "INFO: No Body is being passed to the stack.");
    sipqbody::sBuildNotes notes;
    const std::string body = sipqbody::sipqConstructSendMsg(
        sdp, text, resp->m_signallingBody, {resp->m_transitBody, resp->m_transitContentType}, randomBoundary, notes);
    if (!noBody)
        traceBuiltBody(resp->m_signallingBody, !resp->m_transitBody.empty(), body);
    traceBodyNotes(notes, !resp->m_transitBody.empty(), method);
    data.m_headers += text;
    if (!body.empty())
        data.setBody(body.data(), body.size());
    if (sipqSendOnDialog(dialog, sipSendEventOfCode(resp->m_statusCode), data) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:ERROR: Unable to build response.");
    return 0;
}

// ---- after each event ---------------------------------------------------------------

void cSipQsigAppl::sipPostProcessEvent(cSipEvent&)
{
    if (getCallContext() == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:no context found - no post processing performed");
        return;
    }
    sipApplPostProcessEvent(*this, kSrc);
}

void cSipQsigAppl::sipPostEventSyncActions()
{
    cSipContext* ctx = getCallContext();
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "LVL1:no context found - no post processing performed");
        return;
    }
    const int32_t callState = ctx->getCallState();
    const bool settled = m_qsigState == eQsigActive || m_qsigState == eQsigTerminating ||
                         m_qsigState == eQsigTerminated || (m_qsigState == eQsigWaitingSdp && !m_sipqV2);
    if (!(callState == eCompleted || callState == eTerminated) || !settled)
        return;
    SIP_TRACE(SIP_TRC_INFO, "SYNC-QSIGAPPL: Syncing qsigAppl call-block.");
    if (!sipApplSync())
        SIP_TRACE(SIP_TRC_ERROR, "the record of the QSIG call was not queued for the partner");
}

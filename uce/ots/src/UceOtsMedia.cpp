// Media information (MEDIAINFO) in the outgoing half call: the A side's to
// the B side, the B side's to the incoming half call; requests that the B
// side cannot take are answered here with a refusal or a dummy hold
// acknowledgement. Also the MEDIAINFO message to the B side.
#include "UceOtsHandlers.h"
#include "UceOtsModel.h"

#include <cstddef>
#include <cstring>

#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceCmnUtils.h"
#include "UceCtxTimerData.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceMsRequest.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "VytTypes.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Moves MEDIAINFO between the two half calls by reading and changing the body held in the event's
// data. Handlers pick by OTS state, B's signalling manager and status bits whether to forward,
// answer locally or resume a waiting set-up. Towards B, a message is built from the event body,
// then its PDU and SDP are replaced from the source that currently applies; towards A, the event
// itself is passed on or rewritten. Several status bits are one-shot requests, consumed where they
// are acted on, so the order of tests and clears matters.
#define OTS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uceModelID_t kOts = 2;
constexpr uceModelID_t kIts = 1;
constexpr uceModelID_t kMediaServer = 58;
constexpr uint32_t kData = sizeof(cUceBaseMsg);  // event data hold a message body from here on
constexpr uint32_t kMediaInfoBody = 1652;        // body bytes 72..1723 carried by the event
constexpr uint32_t kMaxPdu = cUcePduInfo::kCapacity;
constexpr uint64_t kInd2SecurityKeyUsed = 0x2;
constexpr uint64_t kInd2MsReleased = 0x4000;
constexpr uint64_t kInd2NoSmOnFailover = 0x1000000000000ull;
constexpr uint64_t kInd2MsRelease = 0x2000000000000000ull;
constexpr uint64_t kInd2NewSetupMedia = 0x8;
constexpr uint64_t kInd3DummyAnswer = 0x8000;
constexpr uint64_t kInd3GenerateDummyAnswer = 0x10000;
constexpr uint64_t kInd3MergedBSide = 0x8000000;
constexpr uint64_t kInd3MergedASide = 0x4000000;
constexpr uint64_t kInd4PsapCall = 0x800000;
constexpr uint64_t kInd4PsapCallingCtx = 0x1000000;
constexpr uint64_t kIndMsSdp = 0x20 | 0x800000000ull;
constexpr uint64_t kIndInactiveOffer = 0x1000000;
constexpr uint64_t kIndMediaInfoPending = 0x1000;
constexpr uint64_t kParamRedirection = 1ull << 19;
constexpr uint64_t kParamSyncData = 1ull << 9;
constexpr uint64_t kExt2LargeConference = 1ull << 25;
constexpr uint64_t kExt3DummyAnswer = 1ull << 9;
constexpr uint32_t kCmnPcBSideOrigGw = 0x1;
constexpr int32_t kRedirectionReasonMlhg = 15;
constexpr int32_t kCauseNotAcceptable = 65;
constexpr int32_t kResponseNotAcceptable = 488;
constexpr int32_t kMsActionRelease = 22;
constexpr int32_t kMsKindRelease = 3;
constexpr int kSdpInactive = 4;

const char* ctxName() { return ctxToStr(UceCurrCtxname); }
UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

// A field of the MEDIAINFO that an event carries, by its message offset.
template <typename T>
T field(UceCallEvent* e, std::size_t messageOffset)
{
    // The event holds the message without its base header, so message offsets shift down by kData:
    // with a 72-byte header, message offset 100 is event byte 28. Offsets below kData must not be
    // passed, as the unsigned subtraction would wrap.
    T v;
    std::memcpy(&v, e->read_data() + messageOffset - kData, sizeof v);
    return v;
}
template <typename T>
void setField(UceCallEvent* e, std::size_t messageOffset, T v)
{
    // Writes through to the event, so whoever handles the same event afterwards sees the new
    // value.
    e->write_data(static_cast<uint32_t>(messageOffset - kData), &v, sizeof v);
}
int32_t actionOf(UceCallEvent* e) { return field<int32_t>(e, offsetof(cUceMediaInfo, m_action)); }
int32_t purposeOf(UceCallEvent* e) { return field<int32_t>(e, offsetof(cUceMediaInfo, m_purpose)); }

const cUceMediaInfo* currentMediaInfo()
{
    // The length test covers the fixed fields up to the PDU only. A caller that wants the PDU must
    // still compare its length with the bytes received.
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_MEDIAINFO ||
        UceCurrentMsglen < cUceMediaInfo::kPduOffset)
        return nullptr;
    return reinterpret_cast<const cUceMediaInfo*>(UceCurrentMsg);
}

const cSdpNegotiator& sdpOf(const sUceSdpArea& area) { return *reinterpret_cast<const cSdpNegotiator*>(&area); }

// Tells whether the message being processed is the one the event speaks of. An event can differ
// from the current message, for instance a refusal handled while a request is current, and then
// that message's PDU and SDP do not belong to it.
bool samePurposeAndAction(const cUceMediaInfo& msg, UceCallEvent* e)
{
    return msg.m_purpose == purposeOf(e) && msg.m_action == actionOf(e);
}

// All three conditions are needed: an active media server and both status bits. Callers test this
// before otsReleaseMediaServer, which does not check for itself.
bool mayReleaseMediaServer()
{
    cUceRWCallContext* ctx = UceRWcontext;
    return ctx->isMediaServerActive() && ctx->checkStatusIndication2(kInd2SecurityKeyUsed) &&
           ctx->checkStatusIndication2(kInd2MsRelease);
}

// The negotiator's raw description of the outgoing MEDIAINFO, shown on the
// negotiator's trace after each copy.
void showCopiedSdp(const cUceMediaInfo& out)
{
    reinterpret_cast<const cSdpNegotiator*>(&out.m_sdpNegotiator)->displaySDPRawData();
}

void copySdpInto(cUceMediaInfo& out, const cSdpNegotiator& sdp)
{
    const unsigned size = sdp.getObjectSize();
    // The copy takes the smaller of the negotiator's own size and the room in the message, so it
    // cannot run over the fields that follow.
    std::memcpy(&out.m_sdpNegotiator, &sdp, size <= sizeof out.m_sdpNegotiator ? size : sizeof out.m_sdpNegotiator);
    showCopiedSdp(out);
}

void copyPduForMediaInfoMsg_OTS(cUceMediaInfo& out, UceCallEvent* e)
{
    OTS_TRACE(5, "OTS(%s): copyPduForMediaInfoMsg_OTS", ctxName());
    // The length is zeroed first, so each early return below leaves a message that carries no PDU.
    out.m_pduLength = 0;
    const cUceMediaInfo* cur = currentMediaInfo();
    if (cur == nullptr) return;
    OTS_TRACE(5, "OTS:  Trust PDU in current MediaInfo message if Purpose/Action match MediaInfo Event");
    if (!samePurposeAndAction(*cur, e) || cur->m_pduLength == 0) return;
    OTS_TRACE(5, "OTS:  Current message (MediaInfo) m_protocolDataLength size (%d)", cur->m_pduLength);
    // A PDU of exactly kMaxPdu bytes is already refused, and its end must lie within the received
    // message. If the length says 300 but only 200 bytes follow kPduOffset, the PDU is dropped and
    // counted, and the MEDIAINFO still goes out without it.
    if (cur->m_pduLength >= kMaxPdu || cUceMediaInfo::kPduOffset + cur->m_pduLength > UceCurrentMsglen) {
        ++gOtsCounts.droppedPdus;
        OTS_TRACE(2, "OTS:  Current message (MediaInfo) PDU size is too large (%d)!", cur->m_pduLength);
        return;
    }
    out.m_pduLength = cur->m_pduLength;
    std::memcpy(&out.m_pduInfo, &cur->m_pduInfo, cur->m_pduLength);
    uceTraceHex(UCE_TRC_OTHER, 5, &out.m_pduInfo, out.m_pduLength);
}

// Tries the SDP sources in a fixed order: the media server's context, the B side's SDP for a dummy
// answer, the stored A side's SDP, and last the current message. The first two are chosen by
// status bits and return even when they yield nothing, so a requested source is not silently
// replaced by another one.
void copySdpForMediaInfoMsg_OTS(cUceMediaInfo& out, UceCallEvent* e)
{
    OTS_TRACE(5, "OTS(%s):  Entering copySdpForMediaInfoMsg_OTS", ctxName());
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->checkStatusIndication(kIndMsSdp)) {
        OTS_TRACE(5, "OTS:  Use SDP from MS Service ctx");
        // Cleared before the look-up, so the request is used up even if the media server's context
        // is gone and cannot affect the next MEDIAINFO.
        ctx->clearStatusIndication(kIndMsSdp);
        cSvcMsContext* ms = nullptr;
        // Success is 1 here, whereas getServicesContext below answers 0 for success.
        if (ctx->getMediaServerContext(ms) != 1 || ms == nullptr) {
            OTS_TRACE(5, "OTS:  Media Server Service ctx does not exist");
            return;
        }
        if (ms->copySdpNegotiatorFromMSCtx(&out.m_sdpNegotiator, 1)) {
            OTS_TRACE(5, "OTS:  Setting SDP from MS Service ctx");
            showCopiedSdp(out);
        } else
            OTS_TRACE(5, "OTS:  Cannot get MS SDP from MS svc ctx");
        return;
    }
    if (ctx->checkStatusIndication3(kInd3GenerateDummyAnswer)) {
        ctx->clearStatusIndication3(kInd3GenerateDummyAnswer);
        // The message is marked as a dummy answer before an SDP is looked for, so the mark is
        // there even when neither B-side source has one.
        out.m_existingMsgParametersExt3 |= kExt3DummyAnswer;
        OTS_TRACE(5, "OTS:  GENERATE_DUMMY_ANSWER set in copySdpForMediaInfoMsg_OTS");
        cServicesContext* svcs = nullptr;
        // When the common services hold the B side's original gateway data, entry 1 of that data
        // is used instead of the call context's B-side negotiator. If the flag is set but the
        // entry has no SDP, the call context is not tried.
        if (ctx->getServicesContext(svcs) == 0 && svcs != nullptr &&
            (svcs->getCmnPcFlags() & kCmnPcBSideOrigGw) != 0) {
            OTS_TRACE(5, "OTS:  Generating dummy answer using SDP from B-side OrigGwInfo of common svcs ctx");
            sCmnPcData cmn;
            svcs->getCmnPcData(cmn);
            if (cmn.m_origGwSdp[1].isSdpPresent())
                copySdpInto(out, cmn.m_origGwSdp[1]);
            else
                OTS_TRACE(5, "OTS:  Cannot get B-side SDP from UCE ctx");
            return;
        }
        OTS_TRACE(5, "OTS:  Generating dummy answer using SDP from B-side of UCE ctx");
        // The negotiator is asked for only while the local context is usable; otherwise the null
        // pointer leads to the same trace as a missing SDP.
        const cSdpNegotiator* b = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorPtr(1) : nullptr;
        if (b != nullptr && b->isSdpPresent())
            copySdpInto(out, *b);
        else
            OTS_TRACE(5, "OTS:  Cannot get B-side SDP from UCE ctx");
        return;
    }
    // The ordinary case: the message for B carries the A side's description as the call context
    // holds it, in preference to the one in the current message.
    const cSdpNegotiator* a = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorPtr(0) : nullptr;
    if (a != nullptr && a->isSdpPresent()) {
        OTS_TRACE(5, "OTS:  Use A-side SDP from UCE ctx");
        copySdpInto(out, *a);
        return;
    }
    const cUceMediaInfo* cur = currentMediaInfo();
    // The current message is a fallback for A-side events only. With a B-side event the current
    // message could hold B's own description, which must not be sent back to B.
    if (cur != nullptr && e->get_event_id() == EvUCEMediaInfoA) {
        OTS_TRACE(5, "OTS:  Trust SDP in current MediaInfo message if Purpose/Action match MediaInfo Event");
        if (samePurposeAndAction(*cur, e) && sdpOf(cur->m_sdpNegotiator).isSdpPresent()) {
            OTS_TRACE(5, "OTS:  Copying SDP data from current message");
            copySdpInto(out, sdpOf(cur->m_sdpNegotiator));
            return;
        }
    }
    OTS_TRACE(5, "OTS:  Could not find valid SDP for MediaInfo message");
}

// Answers a MEDIAINFO of the A side to the incoming half call (the event's
// data changed in place).
void answerA(UceCallEvent* e, UceDistributor* d, int32_t action, int32_t purpose)
{
    // Action and purpose are overwritten in the event, so a caller must have read the original
    // values before calling.
    setField<int32_t>(e, offsetof(cUceMediaInfo, m_action), action);
    setField<int32_t>(e, offsetof(cUceMediaInfo, m_purpose), purpose);
    // The answer must not itself ask for an acknowledgement, so the flag left over from the
    // request is cleared.
    setField<uint8_t>(e, offsetof(cUceMediaInfo, m_ackNeeded), 0);
    // Only a refusal gets a cause, 65 with SIP response 488; an acknowledgement keeps the cause
    // fields the event had.
    if (action == eActionNack) {
        setField<int32_t>(e, offsetof(cUceMediaInfo, m_causeValue), kCauseNotAcceptable);
        setField<int32_t>(e, offsetof(cUceMediaInfo, m_sipResponseCode), kResponseNotAcceptable);
    }
    sendOtsUceMediaInfoEvent(e, d);
}

// The bit tells whether m_redirectingInfo is present; callers test it before they look at the
// redirect reason or counter.
bool setupCarriesRedirection(const cUceSetup& setup)
{
    return (setup.m_existingMsgParameters & kParamRedirection) != 0;
}

// Reads a field by its byte offset in the SETUP. The caller must pass an offset that leaves four
// bytes inside the message.
int32_t setupInt(const cUceSetup& setup, uint32_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&setup) + offset, sizeof v);
    return v;
}
}  // namespace

// Builds the message in layers: header, event body, PDU, SDP, then the adjustments that depend on
// the call's status bits. Later layers overwrite earlier ones, so their order must stay. Answers 0
// once the message is sent and 1 when the send is refused; the state handlers return this result
// as their own.
int sendOtsUceMediaInfoMsg1(UceCallEvent* e, UceDistributor* d)
{
    OTS_TRACE(5, "OTS:  Processing request to send MediaInfo msg to SM-B");
    cUceRWCallContext* ctx = UceRWcontext;
    // One static message serves successive calls, so uceRenew has to run before anything is filled
    // in.
    static cUceMediaInfo out;
    uceRenew(out);
    uceFillLegHeader(out, UCE_MSGTYPE_MEDIAINFO, 1, ctx->getBSideCallInfo());
    // The body is copied from kData onwards and leaves the leg header just filled untouched. The
    // event must have kMediaInfoBody readable bytes.
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + kData, e->read_data(), kMediaInfoBody);
    out.m_existingMsgParameters |= 0x1;
    out.m_smType = ctx->getLegSignalingManagerType(0);
    if (out.m_conferenceInd == UCE_LARGE_CONFERENCE) out.m_existingMsgParametersExt2 |= kExt2LargeConference;
    // The PDU and SDP are set after the body copy, which would otherwise overwrite them with what
    // the event carried.
    copyPduForMediaInfoMsg_OTS(out, e);
    copySdpForMediaInfoMsg_OTS(out, e);
    auto& sdp = *reinterpret_cast<cSdpNegotiator*>(&out.m_sdpNegotiator);
    // Only a default request that carries an SDP is made inactive, and only while the
    // inactive-offer bit is set and the B side is not merged. The mode is changed in the outgoing
    // copy, so the description in the call context keeps its mode.
    if (sdp.isSdpPresent() && out.m_purpose == ePurposeDefault && out.m_action == eActionRequest &&
        ctx->checkStatusIndication(kIndInactiveOffer) && !ctx->checkStatusIndication3(kInd3MergedBSide)) {
        OTS_TRACE(5, "OTS:  Setting outgoing SDP in MediaInfo to inactive");
        sdp.sdpReplaceMode(kSdpInactive);
    }
    // The change mark is reset only after the data were fetched. If the fetch does not answer 1,
    // the mark stays and the next MEDIAINFO tries again.
    if (ctx->checkStatusIndication3(kInd3MergedBSide) && ctx->hasSynchDataChanged(0) &&
        ctx->getSynchronizationData(out.m_syncData, 0) == 1) {
        out.m_existingMsgParameters |= kParamSyncData;
        ctx->resetSynchDataChanged(0);
        OTS_TRACE(5, "OTS:  Added SynchData to outgoing MediaInfo message");
    }
    // Emergency timing needs a merged A side and the PSAP-call bit, and is left out when the
    // PSAP-calling-context bit is set.
    if (ctx->checkStatusIndication3(kInd3MergedASide) && !ctx->checkStatusIndication4(kInd4PsapCallingCtx) &&
        ctx->checkStatusIndication4(kInd4PsapCall)) {
        out.m_mediaFlags |= UCE_MEDIA_FLAG_EMERGENCY_SESSION_TIMING;
        OTS_TRACE(4, "OTS: sendOtsUceMediaInfoMsg1 set m_useEmergencySessionTiming indication");
    }
    // Cleared before the send and therefore also when the send is refused.
    ctx->clearStatusIndication(kIndMediaInfoPending);
    OTS_TRACE(5, "OTS:  Sending MediaInfo Message to %s", ctx->getLegSignalingManagerAlias(1));
    OTS_TRACE(5, "OTS:  Purpose=%s, Action=%s, conInd=%s, ackNeed=%d, eventType=%d, cause=%d",
              mediaPurposeToStr(out.m_purpose), mediaActionToStr(out.m_action), mediaConfIndToStr(out.m_conferenceInd),
              out.m_ackNeeded, out.m_eventType, out.m_causeValue);
    // The event body brought its own value for this field, so it is reset for the receiver.
    out.m_processedBy = 0;
    // Both helpers get the SDP inside the outgoing message, after any change to inactive, so this
    // step belongs between building and sending. An acknowledgement saves the media traits only
    // for the default purpose: a hold acknowledgement skips the save. A request goes through the
    // retain step whatever its purpose.
    switch (out.m_action) {
    case eActionAck:
    case eActionMediaRedirectionAck:
        if (out.m_purpose == ePurposeDefault) {
            OTS_TRACE(5, "FRN4886:  Sending MediaInfo Ack.  Save media characteristics.");
            svcUtility::saveLastActiveMediaTraits(0, &sdp);
        } else {
            OTS_TRACE(5, "FRN4886:  Omit setting of media traits -- not Default,Ack");
        }
        break;
    case eActionRequest:
        OTS_TRACE(5, "FRN4886:  SDP-Offer during Handover.  Retain media characteristics.");
        svcUtility::retainLastActiveMediaTraits(0, &sdp);
        break;
    default: break;
    }
    if (uceSendToLeg(1, &out, out.sendLength(), "UceMediaInfo", "src/uceOtsFsmRoutines", 2) != 0) {
        ++gOtsCounts.refusedSends;
        OTS_TRACE(2, "OTS:  Error sending MediaInfo message to signaling manager.  errno: %d alias: %s", ___VytErrno,
                  ctx->getLegSignalingManagerAlias(1));
        return 1;
    }
    // Reached only after an accepted send, so a refused message does not touch the renegotiation
    // flags.
    svcUtility::setMediaRenegotiationFlags(d, kIts, e);
    return 0;
}

namespace ots {
// Registered for A's MEDIAINFO in every OTS state. It resumes a set-up that waits for an offer,
// forwards to B once B can take the message, or else answers A locally. The order matters: the
// waiting set-up is in OtsIdle, where the later branches would refuse a request or drop other
// actions.
int handleOtsUceMediaInfoA_common(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    if (e == nullptr) {
        OTS_TRACE(2, "OTS:  Event ptr is NULL for mediaInfoA");
        return 1;
    }
    OTS_TRACE(5, "OTS:  handleOtsUceMediaInfoA_common called");
    cUceRWCallContext* ctx = UceRWcontext;
    const int32_t state = ctx->getOTSstate();
    if (ctx->checkStatusIndication2(kInd2SecurityKeyUsed) && state == OtsIdle && ctx->isSetupWaitingForOffer()) {
        // After the media server was released, an acknowledgement is not the offer the set-up
        // waits for. The waiting mark and the redirection timer stay as they are, so a later event
        // can still complete the set-up.
        if (ctx->checkStatusIndication2(kInd2MsReleased) && actionOf(e) == eActionAck) {
            OTS_TRACE(4, "OTS: This is not the eActionMediaRedirection event, ignore");
            return 0;
        }
        ctx->setSetupWaitingForOffer(false);
        // The set-up handler asks A for a new offer when it finds this bit, so leaving it set
        // could start the same wait again. It is set again once the handler returns.
        ctx->clearStatusIndication2(kInd2SecurityKeyUsed);
        const int32_t setupType = 0;
        // The set-up handler reads a set-up type from the first four bytes of the event data and
        // rejects anything but 0. This overwrites the start of the MEDIAINFO body, so that part
        // must not be read afterwards.
        e->write_data(0, &setupType, sizeof setupType);
        const int rc = oi_HandleOtsUceSetup_o_common(e, d);
        ctx->setStatusIndication2(kInd2SecurityKeyUsed);
        // The wait is over; if this timer kept running, its expiry in OtsIdle would release the
        // call.
        ctx->otsTimers().stopVytTimer(EvUCERedirectionTimer);
        return rc;
    }
    // B can take the message once its SETUPACK has been handled and it has a signalling manager,
    // type not 0, or is merged. In OtsWaitAddrCompl with type 0 and no merge, the event falls
    // through to the local answer.
    if (state != OtsIdle && state != OtsWaitSetupAck && state != OtsWaitSetupAck2 &&
        (ctx->getLegSignalingManagerType(1) != 0 || ctx->checkStatusIndication3(kInd3MergedBSide)))
        return sendOtsUceMediaInfoMsg1(e, d);
    const bool needsAck = field<uint8_t>(e, offsetof(cUceMediaInfo, m_ackNeeded)) != 0;
    // Only a request that wants an acknowledgement gets a local answer; an acknowledgement, a
    // refusal or a request without the flag ends here.
    if (actionOf(e) != eActionRequest || !needsAck) {
        OTS_TRACE(5, "OTS:  B side NO SM, OTS in Idle or UCE_NO_SM.  NO ACK required on this MeidaInfoA Event.");
        return 0;
    }
    cUceSetup* setup = nullptr;
    if (ctx->checkStatusIndication2(kInd2MsReleased) && ctx->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr) {
        OTS_TRACE(5, "OTS:  Media server just released check if there is redirection from mlhg pending");
        // With a pending redirection of reason 15, A gets a hold acknowledgement instead of a
        // refusal, and the dummy-answer bit records that. Another reason, or a SETUP without the
        // redirection bit, falls through to the refusal.
        if (setupCarriesRedirection(*setup) && setup->m_redirectingInfo.redirectReason == kRedirectionReasonMlhg) {
            if (mayReleaseMediaServer()) {
                OTS_TRACE(5, "OTS(%s): Raising mediaserver release to release media server", ctxName());
                otsReleaseMediaServer(d, {kMsActionRelease}, kMsKindRelease);
            }
            ctx->setStatusIndication3(kInd3DummyAnswer);
            OTS_TRACE(5, "OTS:  Send dummy ack B");
            answerA(e, d, eActionAck, ePurposeHold);
            return 0;
        }
    }
    answerA(e, d, eActionNack, ePurposeDefault);
    OTS_TRACE(5, "OTS:  B side NO SM, OTS in Idle or UCE_NO_SM.  NACK this event.");
    return 0;
}

// Serves both OtsWaitAddrCompl and OtsWaitAnswer, but turns a refusal into a hold acknowledgement
// only in the first. In other cases B's data are stored and the event goes on to the incoming half
// call.
int owa_HandleUceMediaInfoB_o(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    const char* state = otsStateToStr(UceRWcontext->getOTSstate());
    if (e->get_event_id() != EvUCEMediaInfoB) {
        OTS_TRACE(2, "OTS:  State=%s  owa_HandleuceMediaInfoB_o -- Event is NOT MediaInfoB", state);
        return 1;
    }
    OTS_TRACE(5, "OTS:  State=%s  owa_HandleUceMediaInfoB_o -- Action=%d  Purpose=%d  isMediaInfoMsg=%d", state,
              actionOf(e), purposeOf(e), currentMediaInfo() != nullptr);
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* setup = nullptr;
    // A plain refusal with cause 65 is replaced only if the new-set-up bit is set and the buffered
    // SETUP is redirected or a blind transfer. For example, transfer kind 2 qualifies without a
    // redirection, while redirect counter 0 with transfer kind 0 does not, and the refusal is
    // passed on.
    if (ctx->getOTSstate() == OtsWaitAddrCompl && purposeOf(e) == ePurposeDefault && actionOf(e) == eActionNack &&
        field<int32_t>(e, offsetof(cUceMediaInfo, m_causeValue)) == kCauseNotAcceptable &&
        ctx->checkStatusIndication2(kInd2NewSetupMedia) && ctx->getBufferedOutgoingSetupMsg(setup) == 0 &&
        setup != nullptr &&
        ((setupCarriesRedirection(*setup) && setup->m_redirectingInfo.redirectCounter != 0) ||
         setupInt(*setup, 1668) == 2)) {
        if (mayReleaseMediaServer()) {
            OTS_TRACE(4, "OTS(%s): Raising mediaserver release to release media server", ctxName());
            otsReleaseMediaServer(d, {kMsActionRelease}, kMsKindRelease);
        }
        OTS_TRACE(4, "OTS:  Media Update rejected during new call setup. Change to hold ack.");
        ctx->setStatusIndication3(kInd3DummyAnswer);
        // A fresh hold acknowledgement is raised and B's event is not forwarded, so A sees no
        // refusal and nothing from it is stored.
        sendOtsMediaInfoAckEvent(d, 0, ePurposeHold);
        return 0;
    }
    storeMediaInfoMsgData_OTS(e, d);
    sendOtsUceMediaInfoEvent(e, d);
    return 0;
}

// Handles B's MEDIAINFO in a stable call. A request during failover may be refused at once; other
// events are stored, and requests, acknowledgements and refusals are passed on, with an
// acknowledgement's codecs going into the call's record first.
int osc_HandleUceMediaInfoB_o(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    const char* state = otsStateToStr(UceRWcontext->getOTSstate());
    if (e->get_event_id() != EvUCEMediaInfoB) {
        OTS_TRACE(2, "OTS:  State=%s  osc_HandleUceMediaInfoB_o -- Event is NOT MediaInfoB", state);
        return 1;
    }
    const cUceMediaInfo* cur = currentMediaInfo();
    OTS_TRACE(5, "OTS:  State=%s  osc_HandleUceMediaInfoB_o -- Action=%d  Purpose=%d  isMediaInfoMsg=%d", state,
              actionOf(e), purposeOf(e), cur != nullptr);
    cUceRWCallContext* ctx = UceRWcontext;
    const int32_t action = actionOf(e);
    // On a failover call whose A side has no signalling manager, or is marked so, nobody could
    // answer the request. B gets a refusal with the request's own purpose, and neither the stored
    // media data nor the renegotiation flags change.
    if (action == eActionRequest && ctx->isFailoverCall() &&
        (svcUtility::isSignalingManagerNotPresent(0) || ctx->checkStatusIndication2(kInd2NoSmOnFailover))) {
        svcUtility::sendMediaInfoNack(d, kIts, purposeOf(e), kCauseNotAcceptable, kResponseNotAcceptable);
        return 0;
    }
    storeMediaInfoMsgData_OTS(e, d);
    svcUtility::setMediaRenegotiationFlags(d, kIts, e);
    if (action == eActionAck) {
        // The codecs come from the current message, not from the event, so an acknowledgement
        // without a MEDIAINFO message behind it records nothing. Hold is left out, as it does not
        // describe the media of the conversation.
        if (purposeOf(e) != ePurposeHold && cur != nullptr && sdpOf(cur->m_sdpNegotiator).isSdpPresent()) {
            const cSdpNegotiator& sdp = sdpOf(cur->m_sdpNegotiator);
            UscCDR& cdr = ctx->getCDR();
            cdr.setOrigCodec(sdp);
            cdr.setTermCodec(sdp);
            const unsigned type = sdp.getMediaType();
            // Media types from 1 to 63 are recorded; with 0 or 64 the codecs just set stay in the
            // record but no type is added.
            if (type >= 1 && type <= 63) cdr.addMediaType(type);
        }
    } else if (action != eActionRequest && action != eActionNack) {
        OTS_TRACE(2, "OTS:  Unexpected MediaInfo Action=%d", action);
        return 1;
    }
    OTS_TRACE(5, "OTS:  Sending MediaInfoB to ITS");
    sendOtsUceMediaInfoEvent(e, d);
    return 0;
}
}  // namespace ots

// Packs the codes into a single event: the count first, then one action record per code, back to
// back from UCE_MS_REQUEST_ACTIONS_OFFSET. The set-up's codes 4, 18 and 22 give a count of 3 and
// three records that differ only in the code. A null distributor must not be passed unless the
// raise accepts one.
void otsReleaseMediaServer(UceDistributor* d, std::initializer_list<int32_t> codes, int32_t kind)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEMediaSrvrReq);
    h->set_owner_model_id(kMediaServer);
    const auto count = static_cast<int32_t>(codes.size());
    h->write_data(0, &count, sizeof count);
    uint32_t at = UCE_MS_REQUEST_ACTIONS_OFFSET;
    for (const int32_t code : codes) {
        // Value-initialised for each code, so fields not set here go out as zero and not as
        // leftovers.
        sUceMsAction action{};
        action.m_actionCode = code;
        action.m_requester = kOts;
        action.m_kind = kind;
        action.m_callSide = UceRWcontext->getASideCallInfo();
        h->write_data(at, &action, sizeof action);
        at += sizeof action;
    }
    // A lost raise is counted and traced but not reported to the caller, which goes on as if the
    // release had been asked for.
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        OTS_TRACE(2, "OTS(%s): media-server release could not be raised", ctxName());
    }
}

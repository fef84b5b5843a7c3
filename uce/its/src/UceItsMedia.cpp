// Media information in the incoming half call: A's media requests and
// answers (answered here before the call is answered, refused where they
// must be, else passed to the outgoing half call), B's media information
// sent to A as a MEDIAINFO, and B's progress.
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstddef>
#include <cstring>

#include "SvcCallServices.h"
#include "SvcServicesContext.h"
#include "UceCmnUtils.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceParameterManagement.h"
#include "UceProgress.h"
#include "UceTrace.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Media negotiation between A and B is carried here as MEDIAINFO messages and events. A request
// from A is answered from the SDP kept for the call, refused, or stored and raised to the outgoing
// half call; other actions from A are stored, applied to the status indications and then normally
// raised too. In the other direction, an event from B is turned into a message for A, whose PDU
// and SDP are chosen by separate copy helpers. The paths share the call context: one sets
// indication bits that another consumes, so the order of storing, testing and clearing them
// matters.
#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
// Event data starts behind the base message, so an offset into a message has to be reduced by this
// size to become an offset into event data.
constexpr uint32_t kData = sizeof(cUceBaseMsg);
// Number of bytes taken from the event data when a message to A is built; the event must supply at
// least that many.
constexpr uint32_t kMediaInfoBody = 1652;
constexpr uint32_t kMaxPdu = cUcePduInfo::kCapacity;
// Two bits that are tested and cleared together as one condition.
constexpr uint64_t kIndMsSdp = 0x20 | 0x1000000000ull;
constexpr uint64_t kIndInactiveOffer = 0x800000;
constexpr uint64_t kIndMediaInfoPending = 0x2000;
constexpr uint64_t kIndHoldSendingProgressB = 0x80000000000000ull;
constexpr uint64_t kIndKeepMemorySlots = 0x20;
constexpr uint64_t kInd2RedirectionInProg = 0x80;
constexpr uint64_t kInd2NewMediaReqSent = 0x400;
constexpr uint64_t kInd2MsSentMwciRedirectA = 0x1000;
constexpr uint64_t kInd2SdpAnswerPendingMark = 0x4000;
constexpr uint64_t kInd2CtSemiAttendant = 0x2000000;
constexpr uint64_t kInd2RenegotiateSdpOnAnswer = 0x80000000ull;
constexpr uint64_t kInd2NoRenegotiationOnFailover = 0x800000000000ull;
constexpr uint64_t kInd3CallAnswered = 0x40;
constexpr uint64_t kInd3SdpAnswerPending = 0x400;
constexpr uint64_t kInd3DummyAnswer = 0x8000;
constexpr uint64_t kInd3MergedASide = 0x4000000;
constexpr uint64_t kInd3MergedBSide = 0x8000000;
constexpr uint64_t kInd4PsapCall = 0x800000;
constexpr uint64_t kInd4PsapCallingCtx = 0x1000000;
constexpr uint64_t kParamSyncData = 0x200;
constexpr uint64_t kExt2ClassMarks = 0x8000;
constexpr uint64_t kExt2LargeConference = 0x2000000;
constexpr uint64_t kExt3DummyAnswer = 0x200;
constexpr uint32_t kCmnPcASideOrigGw = 0x2;
constexpr int32_t kPrimUpdateRequest = 1;
constexpr int32_t kPrim200OkOfferReq = 5;
constexpr int32_t kCauseNotAcceptable = 65;
constexpr uceModelID_t kOts = 2;
constexpr int kSdpInactive = 4;

UceCallEvent* callEvent(void* e) { return static_cast<UceCallEvent*>(e); }
UceDistributor* distributorOf(void* d) { return static_cast<UceDistributor*>(d); }

// Reads a message member out of the event data. The offset is that of the member in the whole
// message: a member at kData + 8 is read from byte 8 of the event data. It must not be below
// kData, as the unsigned subtraction would wrap. Copying the bytes avoids any alignment demand on
// the event data.
template <typename T>
T field(UceCallEvent* e, std::size_t messageOffset)
{
    T v;
    std::memcpy(&v, e->read_data() + messageOffset - kData, sizeof v);
    return v;
}
// Counterpart of field() with the same offset rule. It changes the event alone; the current
// message keeps its old value.
template <typename T>
void setField(UceCallEvent* e, std::size_t messageOffset, T v)
{
    e->write_data(static_cast<uint32_t>(messageOffset - kData), &v, sizeof v);
}
// Read from the event, not from the current message, so after a setField() on the action this
// returns the rewritten value.
int32_t actionOf(UceCallEvent* e) { return field<int32_t>(e, offsetof(cUceMediaInfo, m_action)); }
int32_t purposeOf(UceCallEvent* e) { return field<int32_t>(e, offsetof(cUceMediaInfo, m_purpose)); }

// Returns the current message when it is a MEDIAINFO that reaches at least to its PDU, else null.
// The members before the PDU may then be read, but the PDU itself still has to be checked against
// the received length. The pointer refers to the message itself, so writes through it change that
// message.
cUceMediaInfo* currentMediaInfo()
{
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_MEDIAINFO ||
        UceCurrentMsglen < cUceMediaInfo::kPduOffset)
        return nullptr;
    return reinterpret_cast<cUceMediaInfo*>(UceCurrentMsg);
}

// Gives a view of the raw area, not a copy: changing the result changes the message that holds the
// area.
cSdpNegotiator& sdpOf(sUceSdpArea& area) { return *reinterpret_cast<cSdpNegotiator*>(&area); }

// The event being handled need not stem from the current message. Purpose and action must both
// agree before PDU or SDP of that message is used for the event.
bool samePurposeAndAction(const cUceMediaInfo& msg, UceCallEvent* e)
{
    return msg.m_purpose == purposeOf(e) && msg.m_action == actionOf(e);
}

// A leg's SDP kept in the call's local part, or the context's empty SDP
// object when that part is another process's.
const cSdpNegotiator* legSdp(uceModelID_t side)
{
    cUceRWCallContext* ctx = UceRWcontext;
    const cSdpNegotiator* sdp = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorPtr(side) : nullptr;
    // Callers dereference the result without a null test and ask isSdpPresent() instead, so a leg
    // without SDP has to yield an object too.
    return sdp != nullptr ? sdp : cUceRWCallContext::getDummySdpObj(true);
}

// Copies the object's own size, cut to the area in the message so that nothing behind it is
// overwritten. If the object is smaller, the rest of the area keeps its former bytes.
void useSdp(cUceMediaInfo& out, const cSdpNegotiator& sdp)
{
    const unsigned size = sdp.getObjectSize();
    std::memcpy(&out.m_sdpNegotiator, &sdp, size <= sizeof out.m_sdpNegotiator ? size : sizeof out.m_sdpNegotiator);
}

// A parameter that cannot be read counts as false, so the callers fall back to their default
// behaviour.
bool registeredBool(const char* key)
{
    bool value = false;
    if (UceParameterManagement == nullptr || !UceParameterManagement->getParameterStringValueAsBool(key, value))
        return false;
    return value;
}

void copyPduForMediaInfoMsg_ITS(cUceMediaInfo& out, UceCallEvent* e)
{
    ITS_TRACE(5, "ITS(%s):  Entering copyPduForMediaInfoMsg_ITS", itsCtx());
    // Cleared first so that each early return below leaves a message without PDU, whatever length
    // the event body brought along.
    out.m_pduLength = 0;
    const cUceMediaInfo* cur = currentMediaInfo();
    if (cur == nullptr) return;
    ITS_TRACE(5, "ITS:  Trust PDU in current MediaInfo message if Purpose/Action match MediaInfo Event");
    if (!samePurposeAndAction(*cur, e) || cur->m_pduLength == 0) return;
    // The PDU must be smaller than the buffer and lie wholly within the received bytes. If 100
    // bytes follow kPduOffset, a length of 100 passes and 120 is dropped. The capacity test comes
    // first, which keeps the sum in the second test small.
    if (cur->m_pduLength >= kMaxPdu || cUceMediaInfo::kPduOffset + cur->m_pduLength > UceCurrentMsglen) {
        ++gItsCounts.droppedPdus;
        ITS_TRACE(2, "ITS:  Current message (MediaInfo) PDU size is too large (%d)!", cur->m_pduLength);
        return;
    }
    ITS_TRACE(5, "ITS:  Current message (MediaInfo) m_protocolDataLength size (%d)", cur->m_pduLength);
    out.m_pduLength = cur->m_pduLength;
    std::memcpy(&out.m_pduInfo, &cur->m_pduInfo, cur->m_pduLength);
}

// Picks the SDP by priority: media server, A's own SDP for a dummy answer, B's SDP kept in the
// call, then the current message. The first two are final once their indication is set: if they
// yield nothing, the later sources are not tried.
void copySdpForMediaInfoMsg_ITS(cUceMediaInfo& out, UceCallEvent* e)
{
    ITS_TRACE(5, "ITS(%s):  Entering copySdpForMediaInfoMsg_ITS", itsCtx());
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->checkStatusIndication(kIndMsSdp)) {
        ITS_TRACE(5, "ITS:  Use SDP from MS Service ctx");
        // Cleared before the media server context is looked up, so the indication is used up by
        // one message even if the lookup fails.
        ctx->clearStatusIndication(kIndMsSdp);
        cSvcMsContext* ms = nullptr;
        // Success is 1 here, whereas getServicesContext() below reports it as 0.
        if (ctx->getMediaServerContext(ms) != 1 || ms == nullptr)
            ITS_TRACE(3, "ITS:  Media Server Service ctx does not exist");
        else if (ms->copySdpNegotiatorFromMSCtx(&out.m_sdpNegotiator, 0))
            ITS_TRACE(5, "ITS:  Setting SDP from MS Service ctx");
        else
            ITS_TRACE(3, "ITS:  Cannot get MS SDP from MS svc ctx");
        return;
    }
    if (ctx->checkStatusIndication3(kInd3DummyAnswer)) {
        ITS_TRACE(5, "ITS:  GENERATE_DUMMY_ANSWER set in copySdpForMediaInfoMsg_ITS");
        ctx->clearStatusIndication3(kInd3DummyAnswer);
        // Set whether or not an SDP is found below, so A's signalling manager is told of the dummy
        // answer in either case.
        out.m_existingMsgParametersExt3 |= kExt3DummyAnswer;
        cServicesContext* svcs = nullptr;
        if (ctx->getServicesContext(svcs) == 0 && svcs != nullptr &&
            (svcs->getCmnPcFlags() & kCmnPcASideOrigGw) != 0) {
            ITS_TRACE(5, "ITS:  Generating dummy answer using SDP from A-side OrigGwInfo of common svcs ctx");
            // The kept SDP or none: the call's own is not tried then.
            sCmnPcData cmn;
            svcs->getCmnPcData(cmn);
            if (cmn.m_origGwSdp[0].isSdpPresent())
                useSdp(out, cmn.m_origGwSdp[0]);
            else
                ITS_TRACE(3, "ITS:  Cannot get A-side SDP from UCE ctx");
            return;
        }
        ITS_TRACE(5, "ITS:  Generating dummy answer using SDP from A-side of UCE ctx");
        // A dummy answer carries A's own SDP back to A, hence leg 0 although the message normally
        // describes B.
        const cSdpNegotiator* a = legSdp(0);
        if (a->isSdpPresent())
            useSdp(out, *a);
        else
            ITS_TRACE(3, "ITS:  Cannot get A-side SDP from UCE ctx");
        return;
    }
    const cSdpNegotiator* b = legSdp(1);
    if (b->isSdpPresent()) {
        ITS_TRACE(5, "ITS:  Use B-side SDP from UCE ctx");
        useSdp(out, *b);
        return;
    }
    cUceMediaInfo* cur = currentMediaInfo();
    // The message's SDP counts as B's only while an event from B is handled; for other events it
    // is left alone.
    if (cur != nullptr && e->get_event_id() == EvUCEMediaInfoB && samePurposeAndAction(*cur, e)) {
        ITS_TRACE(5, "ITS:  Trust SDP in current MediaInfo message if Purpose/Action match MediaInfo Event");
        if (sdpOf(cur->m_sdpNegotiator).isSdpPresent()) {
            ITS_TRACE(5, "ITS:  Copying SDP data from current message");
            useSdp(out, sdpOf(cur->m_sdpNegotiator));
            return;
        }
    }
    // The message still goes out in this case; sendUceMediaInfoMsg tests for a present SDP before
    // it alters one.
    ITS_TRACE(3, "ITS:  Could not find valid SDP for MediaInfo message");
}

// Refuses A's media request: 488, or 491 when so configured; cause 65.
int rejectMediaRequest(UceCallEvent* e, UceDistributor* d)
{
    int32_t code = 488;
    if (registeredBool("Quv/Main/send491ForMediaRequestBeforeAnswer")) {
        code = 491;
        ITS_TRACE(3, "ITS:  Using 491 since VYT Parameter is set (Quv/Main/send491ForMediaRequestBeforeAnswer)");
    }
    // The refusal repeats the purpose of the event, so that A can match it to its request.
    svcUtility::sendMediaInfoNack(d, 0, purposeOf(e), kCauseNotAcceptable, code);
    return 0;
}

int forwardToOts(UceCallEvent* e, UceDistributor* d)
{
    const cUceMediaInfo* cur = currentMediaInfo();
    // Once the media server has asked A for new media, A's reply belongs to that exchange and is
    // kept from the outgoing half call. An update request is a new request from A and still
    // passes, as does an event without a current MEDIAINFO.
    if (UceRWcontext->checkStatusIndication2(kInd2MsSentMwciRedirectA) && cur != nullptr &&
        cur->prim_type != kPrimUpdateRequest) {
        ITS_TRACE(5, "ITS:  MS Service requested new media.  MediaInfoA will NOT be raised to OTS.");
        return 0;
    }
    ITS_TRACE(5, "ITS:  Sending EvUCEMediaInfoA to OTS");
    sendUceEventToModels(e, d, EvUCEMediaInfoA, kOts);
    return 0;
}

// One negotiated SDP describes both directions, so it supplies the originating and the terminating
// codec of the call-detail record.
void keepCodecs(const cSdpNegotiator& sdp)
{
    UscCDR& cdr = UceRWcontext->getCDR();
    cdr.setOrigCodec(sdp);
    cdr.setTermCodec(sdp);
    const unsigned type = sdp.getMediaType();
    // Types 1 to 63 are recorded; 0 and anything from 64 up is skipped, while the codecs set above
    // stay.
    if (type >= 1 && type <= 63) cdr.addMediaType(type);
}
}  // namespace

// Saves what A sent: class marks from the event, SDP and synchronisation data from the current
// message. It returns 1 with nothing stored for another event or a failover call. The callers here
// ignore the result, so they go on with the call's earlier data in that case.
int storeMediaInfoMsgData_ITS(UceCallEvent* e, UceDistributor*)
{
    if (e == nullptr || e->get_event_id() != EvUCEMediaInfoA) return 1;
    ITS_TRACE(5, "ITS(%s):  storeMediaInfoMsgData_ITS - action=%d, purpose=%d", itsCtx(), actionOf(e), purposeOf(e));
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->isFailoverCall()) {
        ITS_TRACE(5, "ITS:  This is a failover call.  Data cannot be saved.");
        return 1;
    }
    // Taken from the event, so the class marks are saved even when no MEDIAINFO is current and the
    // function returns early below.
    if ((field<uint64_t>(e, offsetof(cUceMediaInfo, m_existingMsgParametersExt2)) & kExt2ClassMarks) != 0) {
        ITS_TRACE(5, "ITS:  Setting A side classMarks");
        ctx->setClassMarks(static_cast<int32_t>(field<uint32_t>(e, offsetof(cUceMediaInfo, m_classMarks))), 0);
    }
    cUceMediaInfo* cur = currentMediaInfo();
    if (cur == nullptr) {
        ITS_TRACE(5, "ITS:  Current message is NOT MediaInfo, so no SDP available");
        return 0;
    }
    cSdpNegotiator& sdp = sdpOf(cur->m_sdpNegotiator);
    if (sdp.isSdpPresent()) {
        ITS_TRACE(5, "ITS:  storeMediaInfoMsgData_ITS - Setting A-side SDP Negotiator");
        // The leg is marked as having media information only after the copy succeeded; without a
        // local context the kept SDP stays untouched.
        if (ctx->isLocalContextOk() && ctx->copySdpNegotiatorToCtx(sdp, 0)) ctx->setMediaInfoAvailable(0, true);
    } else {
        ITS_TRACE(5, "ITS:  MediaInfo message does NOT contain SDP");
    }
    if ((cur->m_existingMsgParameters & kParamSyncData) != 0) {
        svcUtility::setSynchronizationData(cur->m_syncData, 0);
        ITS_TRACE(5, "ITS:  SynchData saved from incoming MediaInfo message");
        // The bit is removed from the message and from the event, so neither still announces data
        // that has been consumed. Parameters of 0x201, for example, become 0x1.
        cur->m_existingMsgParameters &= ~kParamSyncData;
        setField<uint64_t>(e, offsetof(cUceMediaInfo, m_existingMsgParameters),
                           field<uint64_t>(e, offsetof(cUceMediaInfo, m_existingMsgParameters)) & ~kParamSyncData);
    }
    cServicesContext* svcs = nullptr;
    if (ctx->getServicesContext(svcs) == 0 && svcs != nullptr) {
        // The record is copied out only when the flag is to be cleared.
        if ((svcs->getCmnPcFlags() & kCmnPcASideOrigGw) != 0) {
            sCmnPcData cmn;
            svcs->getCmnPcData(cmn);
            // From here on a dummy answer uses the A-side SDP of the call instead of the one kept
            // in this record, see copySdpForMediaInfoMsg_ITS.
            cmn.m_flags &= ~kCmnPcASideOrigGw;
            svcs->setCmnPcData(cmn);
        }
    }
    return 0;
}

// Turns an event from B into a MEDIAINFO to A. The event body is copied first and single members
// are then corrected, so a member inside that body must be set after the copy or it is
// overwritten. Returns 1 for a wrong event or a refused send.
int sendUceMediaInfoMsg(UceCallEvent* e, UceDistributor* d)
{
    ITS_TRACE(5, "ITS:  State(%s):  sendUceMediaInfoMsg called", itsState());
    if (e == nullptr || e->get_event_id() != EvUCEMediaInfoB) {
        ITS_TRACE(2, "ITS:  sendUceMediaInfoMsg requires current Event to be MediaInfoB");
        return 1;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    // One instance serves all calls of this function, so it is renewed each time before anything
    // is filled in; otherwise values of the previous message could go out again.
    static cUceMediaInfo out;
    uceRenew(out);
    uceFillLegHeader(out, UCE_MSGTYPE_MEDIAINFO, 0, ctx->getASideCallInfo());
    // Starts behind the base message, so the base part filled in by uceFillLegHeader survives the
    // copy.
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + kData, e->read_data(), kMediaInfoBody);
    // The message goes to leg 0 but carries the kind of leg 1's signalling manager: A is told
    // about its peer.
    out.m_smType = ctx->getLegSignalingManagerType(1);
    out.m_existingMsgParameters |= 0x1;
    if (out.m_conferenceInd == UCE_LARGE_CONFERENCE) out.m_existingMsgParametersExt2 |= kExt2LargeConference;
    copyPduForMediaInfoMsg_ITS(out, e);
    copySdpForMediaInfoMsg_ITS(out, e);
    // All three tests run in order, so the data is fetched only when it changed on the B side.
    // Resetting the change mark keeps the same data out of the next message.
    if (ctx->checkStatusIndication3(kInd3MergedASide) && ctx->hasSynchDataChanged(1) &&
        ctx->getSynchronizationData(out.m_syncData, 1) == 1) {
        out.m_existingMsgParameters |= kParamSyncData;
        ctx->resetSynchDataChanged(1);
        ITS_TRACE(5, "ITS:  Added SynchData to outgoing MediaInfo message");
    }
    if (ctx->checkStatusIndication3(kInd3MergedBSide) && !ctx->checkStatusIndication4(kInd4PsapCallingCtx) &&
        ctx->checkStatusIndication4(kInd4PsapCall)) {
        out.m_mediaFlags |= UCE_MEDIA_FLAG_EMERGENCY_SESSION_TIMING;
        ITS_TRACE(5, "ITS: sendUceMediaInfoMsg set m_useEmergencySessionTiming indication");
    }
    cSdpNegotiator& sdp = sdpOf(out.m_sdpNegotiator);
    // Only a default request is made inactive. An acknowledgement must keep the mode that was
    // negotiated. The change is made in the outgoing message, after the SDP has been chosen.
    if (sdp.isSdpPresent() && out.m_purpose == ePurposeDefault && out.m_action == eActionRequest &&
        ctx->checkStatusIndication(kIndInactiveOffer) && !ctx->checkStatusIndication3(kInd3MergedASide)) {
        ITS_TRACE(5, "ITS:  Setting outgoing SDP in MediaInfo to inactive");
        sdp.sdpReplaceMode(kSdpInactive);
    }
    ctx->clearStatusIndication(kIndMediaInfoPending);
    ITS_TRACE(5, "ITS:  Sending MediaInfo Message to %s", ctx->getLegSignalingManagerAlias(0));
    ITS_TRACE(5, "Purpose=%s, action=%s, conInd=%s, ackNeed=%d, eventType=%d, cause=%d", mediaPurposeToStr(out.m_purpose),
              mediaActionToStr(out.m_action), mediaConfIndToStr(out.m_conferenceInd), out.m_ackNeeded, out.m_eventType,
              out.m_causeValue);
    // Acknowledgements with default purpose fix the media that is now active, so their traits are
    // saved. A request is only an offer, so the last active traits are retained. Nacks touch
    // neither.
    if (out.m_action == eActionAck || out.m_action == eActionMediaRedirectionAck) {
        if (out.m_purpose == ePurposeDefault) {
            ITS_TRACE(5, "FRN4886:  Sending MediaInfo Ack.  Save media characteristics.");
            svcUtility::saveLastActiveMediaTraits(1, &sdp);
        } else {
            ITS_TRACE(5, "FRN4886:  Do not save media traits -- not Default,Ack");
        }
    } else if (out.m_action == eActionRequest) {
        ITS_TRACE(5, "FRN4886: SDP-Offer possibly during Handover.  Retain media characteristics.");
        svcUtility::retainLastActiveMediaTraits(1, &sdp);
    }
    out.m_processedBy = 0;
    // A refused MEDIAINFO is only traced.
    if (uceSendToLeg(0, &out, out.sendLength(), "UceMediaInfo", "src/uceItsFsmRoutines", UCE_SEND_NOT_REPORTED) != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS:  Failed to send MediaInfo message to SM-A");
        return 1;
    }
    ITS_TRACE(5, "ITS:  sendUceMediaInfoMsg to %s at ITS state %s", ctx->getLegSignalingManagerAlias(0), itsState());
    // Reached only after an accepted send, so a refused message does not change the renegotiation
    // state.
    svcUtility::setMediaRenegotiationFlags(d, 0, e);
    return 0;
}

// Sends A the answer to an offer it is still waiting for. Returns 0 both when the answer was sent
// and when there was nothing to send, and 1 only when the send was refused. In the last case, and
// when no SDP is found, the pending indication stays set, so a later message from B can still
// supply the answer.
int sendIts3pccUceMediaInfoMsg(const cSdpNegotiator& given, const sCisDisplayInfo* display, uint32_t pduLength,
                               const uint8_t* pdu, bool secureMedia)
{
    ITS_TRACE(5, "ITS(%s): State(%s):  sendIts3pccUceMediaInfoMsg", itsCtx(), itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    if (!ctx->checkStatusIndication3(kInd3SdpAnswerPending)) {
        ITS_TRACE(5, "ITS:  There is no SDP Answer pending.  Do not send MediaInfo(Ack) to uagate");
        return 0;
    }
    static cUceMediaInfo out;
    uceRenew(out);
    uceFillLegHeader(out, UCE_MSGTYPE_MEDIAINFO, 0, ctx->getASideCallInfo());
    out.m_traceFlag = 0;
    out.m_purpose = ePurposeDefault;
    out.m_action = eActionAck;
    out.m_ackNeeded = 0;
    out.m_eventType = 0;
    out.m_processedBy = 0;
    // The answer normally describes B; for a dummy answer A's own SDP is used instead.
    uceModelID_t side = 1;
    if (ctx->checkStatusIndication3(kInd3DummyAnswer)) {
        out.m_existingMsgParametersExt3 |= kExt3DummyAnswer;
        ITS_TRACE(5, "ITS:  Set GENERATE_DUMMY_ANSWER flag in MediaInfo message");
        ctx->clearStatusIndication3(kInd3DummyAnswer);
        side = 0;
    }
    const cSdpNegotiator* own = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorObj(side, false) : nullptr;
    if (own == nullptr) own = cUceRWCallContext::getDummySdpObj(false);
    // The SDP kept in the call takes precedence; the caller's SDP is a fallback for a leg that has
    // none yet.
    if (own != nullptr && own->isSdpPresent()) {
        ITS_TRACE(5, "ITS:  Use SDP from %s of UCE ctx", side == 0 ? "A-side" : "B-side");
        useSdp(out, *own);
    } else if (given.isSdpPresent()) {
        ITS_TRACE(5, "ITS:  Use SDP from message");
        useSdp(out, given);
    } else {
        ITS_TRACE(5, "ITS:  There is no SDP Answer available.  Cannot send MediaInfo message.");
        return 0;
    }
    if (display != nullptr) {
        out.m_displayInfo = *display;
        out.m_existingMsgParameters |= UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
        ITS_TRACE(5, "ITS:  Populated display information in MediaInfo message");
    }
    out.m_pduLength = 0;
    // Lengths from 1 to kMaxPdu - 1 are copied. A larger PDU is counted and left out, but the
    // message is still sent, as A needs the answer more than the PDU. A null pointer or a length
    // of 0 simply means no PDU.
    if (pdu != nullptr && pduLength >= 1 && pduLength < kMaxPdu) {
        out.m_pduLength = pduLength;
        std::memcpy(&out.m_pduInfo, pdu, pduLength);
        ITS_TRACE(5, "ITS:  Populated PDU in MediaInfo message");
    } else if (pdu != nullptr && pduLength >= kMaxPdu) {
        ++gItsCounts.droppedPdus;
        ITS_TRACE(2, "ITS(%s): PDU of %u bytes left out of the MediaInfo message", itsCtx(), pduLength);
    }
    const XLA::XlaCallInfo* info = ctx->getCallInfo();
    if (info != nullptr && info->m_callType == 1) {
        out.m_mediaFlags |= UCE_MEDIA_FLAG_EMERGENCY;
        ITS_TRACE(5, "ITS:  Setting emergency call indicator in MediaInfo msg");
    }
    if (secureMedia) {
        out.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_SECURE_RTP_CALL;
        ITS_TRACE(5, "ITS:  Set UCE_MSGPARAM_EXT2_SECURE_RTP_CALL in MediaInfo");
    }
    ITS_TRACE(5, "ITS:  Sending MediaInfo(Default, Ack) msg to %s", ctx->getLegSignalingManagerAlias(0));
    if (uceSendToLeg(0, &out, out.sendLength(), "UceMediaInfo", "src/uceItsFsmRoutines", 2) != 0) {
        ++gItsCounts.refusedSends;
        ITS_TRACE(2, "ITS:  Error sending MediaInfo message to SM");
        return 1;
    }
    // Cleared only after an accepted send. From then on further progress messages no longer
    // produce an answer.
    ctx->clearStatusIndication3(kInd3SdpAnswerPending);
    ITS_TRACE(5, "ITS:  Cleared UCE_IND3_SDPANSPEND_IGNOREREDIR flag");
    return 0;
}

// Uses B's progress as the source of an outstanding answer to A. Both far-end ringback and a
// pending answer are required; anything else is ignored with 0. A null message gives 1, and
// otherwise the result of the send is passed on.
int handleIts3pccUceProgress(const cUceProgress* progress)
{
    constexpr int32_t kEventCallForwarded = 2;
    ITS_TRACE(5, "ITS(%s): state(%s):  Enter handleIts3pccUceProgress", itsCtx(), itsState());
    if (progress == nullptr) {
        ITS_TRACE(5, "ITS:  Null message pointer");
        return 1;
    }
    ITS_TRACE(5, "ITS:  Progress message with farEndRingback=%d, eventType=%d", progress->m_farEndRingBack,
              progress->m_eventType);
    if (progress->m_eventType == kEventCallForwarded) {
        ITS_TRACE(5, "ITS:  Progress message with event type UCE_CALL_FORWARDED.  Ignore it.");
        return 0;
    }
    if (progress->m_farEndRingBack != 0 && UceRWcontext->checkStatusIndication3(kInd3SdpAnswerPending)) {
        // The display data is passed on only if the message marks it as present; null tells the
        // callee to leave it out.
        const bool display = (progress->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER) != 0;
        return sendIts3pccUceMediaInfoMsg(*reinterpret_cast<const cSdpNegotiator*>(&progress->m_sdpNegotiator),
                                          display ? &progress->m_displayInfo : nullptr, progress->m_pduLength,
                                          reinterpret_cast<const uint8_t*>(&progress->m_pduInfo), false);
    }
    ITS_TRACE(5, "ITS:  No ACK pending or Prgress message does not have early media.  Ignore it.");
    return 0;
}

namespace its {
// Entry point for media information from A. Anything but a request is stored and applied to the
// redirection state before it is raised to OTS. A request before answer may be answered here from
// the kept SDP or refused; otherwise it is stored and raised as well. OTS gets the event after any
// change of its action.
int handleUceItsMediaInfoAMsg(void* ep, void* dp)
{
    UceCallEvent* e = callEvent(ep);
    UceDistributor* d = distributorOf(dp);
    if (e == nullptr || e->get_event_id() != EvUCEMediaInfoA) {
        ITS_TRACE(2, "ITS:  State(%s): handleUceItsMediaInfoAMsg -- NOT a MediaInfoA event", itsState());
        return 1;
    }
    cUceRWCallContext* ctx = UceRWcontext;
    const int32_t action = actionOf(e);
    const int32_t purpose = purposeOf(e);
    // May be null although the event is a MediaInfoA, so each use of the message below tests it
    // first.
    cUceMediaInfo* cur = currentMediaInfo();
    const bool answered = ctx->checkStatusIndication3(kInd3CallAnswered);
    ITS_TRACE(5, "ITS:  handleUceItsMediaInfoAMsg - action=%d, purpose=%d, isMediaInfoMsg=%d callAnswered=%d", action,
              purpose, cur != nullptr, answered);
    if (action != eActionRequest) {
        // Stored before the switch because the action in the event may be rewritten there: the
        // renegotiation flags are derived from the action A really sent.
        storeMediaInfoMsgData_ITS(e, d);
        svcUtility::setMediaRenegotiationFlags(d, 0, e);
        switch (action) {
        case eActionAck:
            // The acknowledgement of a hold does not say which codecs the call uses, so it leaves
            // the call-detail record alone.
            if (purpose != ePurposeHold && cur != nullptr && sdpOf(cur->m_sdpNegotiator).isSdpPresent())
                keepCodecs(sdpOf(cur->m_sdpNegotiator));
            break;
        case eActionNack:
            // With a new media request outstanding, a plain Nack is A's refusal of the
            // redirection. It is rewritten in the event so that OTS sees it as such, and the SDP
            // is marked for renegotiation once the call is answered.
            if (ctx->checkStatusIndication2(kInd2NewMediaReqSent)) {
                ITS_TRACE(5, "ITS:  Clearing NEW_MEDIA_REQ_SENT and REDIRECTION_IN_PROG flags in ctx");
                ITS_TRACE(5, "ITS:  Setting RENEGOTIATE_SDP_ON_ANSWER in ctx");
                ctx->clearStatusIndication2(kInd2NewMediaReqSent | kInd2RedirectionInProg);
                ctx->setStatusIndication2(kInd2RenegotiateSdpOnAnswer);
                ITS_TRACE(5, "ITS:  Change MediaInfo Action to MediaRedirectionNack");
                setField<int32_t>(e, offsetof(cUceMediaInfo, m_action), eActionMediaRedirectionNack);
            }
            break;
        case eActionMediaRedirectionAck:
            if (cur != nullptr) {
                ITS_TRACE(5, "ITS:  Setting UAGATE-A ctx ID and Alias in UCE ctx");
                ctx->setLegContextID(0, cur->m_sourceContext);
                // The alias in the message may fill all 16 bytes without a terminator; the zeroed
                // 17th byte ends the string.
                char alias[17] = {};
                std::memcpy(alias, cur->m_sourceAliasName.aliasName, 16);
                ctx->setLegSignalingManagerAlias(0, alias);
            }
            ITS_TRACE(5, "ITS:  Clearing REDIRECTION_IN_PROG flag");
            // Done even without a current message: the redirection is over, and only A's new
            // context id and alias could not be learned.
            ctx->clearStatusIndication2(kInd2RedirectionInProg);
            break;
        case eActionMediaRedirectionNack:
            ITS_TRACE(5, "ITS:  Clearing REDIRECTION_IN_PROG flag in ctx");
            ITS_TRACE(5, "ITS:  Setting RENEGOTIATE_SDP_ON_ANSWER flag in ctx");
            ctx->clearStatusIndication2(kInd2RedirectionInProg);
            ctx->setStatusIndication2(kInd2RenegotiateSdpOnAnswer);
            break;
        default:
            ITS_TRACE(2, "ITS:  Unexpected MediaInfo Action=%d", action);
            return 1;
        }
        return forwardToOts(e, d);
    }
    // Computed here but applied further down. A failover call cannot renegotiate when leg 1 has no
    // signalling manager or when renegotiation is barred.
    bool reject = ctx->isFailoverCall() &&
                  (svcUtility::isSignalingManagerNotPresent(1) || ctx->checkStatusIndication2(kInd2NoRenegotiationOnFailover));
    // While such a request to A is outstanding, a request from A belongs to that exchange. It
    // therefore bypasses the local answer and the media server check below.
    const bool pending = ctx->checkStatusIndication2(kInd2NewMediaReqSent | kInd2MsSentMwciRedirectA);
    // Before answer, with no media server and nothing outstanding, A's new offer is answered from
    // B's kept SDP without involving OTS. Only a default request with a current message can be
    // answered that way.
    if (!answered && !ctx->isMediaServerActive() && !pending) {
        if (cur == nullptr || purpose != ePurposeDefault) return rejectMediaRequest(e, d);
        ITS_TRACE(5, "Building new SDP-Answer in response to reINVITE from A-side");
        static cSdpNegotiator aCopy;
        static cSdpNegotiator answer;
        // The update works on copies, so an offer that cannot be answered leaves the SDP kept for
        // both legs as it was.
        aCopy.setObject(*legSdp(0));
        answer.setObject(*legSdp(1));
        // The presence test comes first, since without an SDP of B there is nothing to build an
        // answer from. A non-zero result means that no acceptable answer exists.
        if (!answer.isSdpPresent() || answer.sdpUpdateAnswer(&aCopy, &sdpOf(cur->m_sdpNegotiator)) != 0) {
            ITS_TRACE(5, "Unable to generate acceptable SDP-Answer");
            return rejectMediaRequest(e, d);
        }
        ITS_TRACE(5, "Successfully built new SDP Answer");
        answer.displaySDPData();
        answer.displaySDPRawData();
        // A's new SDP replaces the kept one only now that an answer to it exists.
        storeMediaInfoMsgData_ITS(e, d);
        // Kept as B's SDP, where copySdpForMediaInfoMsg_ITS finds it for a message to A.
        if (ctx->isLocalContextOk() && ctx->copySdpNegotiatorBlegToCtx(answer))
            ctx->setMediaInfoAvailable(1, answer.isSdpPresent());
        if (reject) return rejectMediaRequest(e, d);
        sendItsMediaInfoAckEvent(d, 0, ePurposeDefault);
        return 0;
    }
    // While the media server serves an unanswered call, a default renegotiation is refused if so
    // configured; without that setting the request continues below. An offer request in a 200 OK
    // is exempt.
    if (!answered && ctx->isMediaServerActive() && !pending && cur != nullptr && cur->prim_type != kPrim200OkOfferReq) {
        ITS_TRACE(5, "MediaServer active");
        if (purpose == ePurposeDefault && registeredBool("Quv/Main/RejectMediaRenegotiationWhileQueued")) {
            reject = true;
            cSdpNegotiator* a = ctx->isLocalContextOk() ? ctx->getSdpNegotiatorPtr(0) : nullptr;
            // The origin line of an SDP carries the session version. Taking it over keeps A's
            // stored SDP in step with its latest offer although the offer itself is refused.
            if (a != nullptr) a->copyOLine(&sdpOf(cur->m_sdpNegotiator));
        }
    }
    // Stands before the store, so a refused request does not replace A's kept SDP, class marks or
    // synchronisation data.
    if (reject) return rejectMediaRequest(e, d);
    storeMediaInfoMsgData_ITS(e, d);
    svcUtility::setMediaRenegotiationFlags(d, 0, e);
    if (!answered) {
        if (ctx->is3pccCallType() || ctx->checkStatusIndication2(kInd2SdpAnswerPendingMark)) {
            ITS_TRACE(5, "ITS:  Setting SDPANSPEND_IGNOREREDIR flag in ctx");
            // This indication is what lets sendIts3pccUceMediaInfoMsg send A the answer later, for
            // example when B's progress brings an SDP.
            ctx->setStatusIndication3(kInd3SdpAnswerPending);
        }
        // An offer from A while a new media request is outstanding serves as the positive reply to
        // it, so the event is raised as a redirection acknowledgement and the redirection ends.
        // This applies before answer only.
        if (ctx->checkStatusIndication2(kInd2NewMediaReqSent)) {
            ITS_TRACE(5, "ITS:  Clearing NEW_MEDIA_REQ_SENT and REDIRECTION_IN_PROG flags in ctx");
            ctx->clearStatusIndication2(kInd2NewMediaReqSent | kInd2RedirectionInProg);
            ITS_TRACE(5, "ITS:  Change MediaInfo Action to MediaRedirectionAck");
            setField<int32_t>(e, offsetof(cUceMediaInfo, m_action), eActionMediaRedirectionAck);
        }
    }
    return forwardToOts(e, d);
}

// Updates the subscriber's memory slots and then passes B's media information to A. The result of
// the send is dropped: a refused message is traced by the sender and does not fail the event.
int handleUceMediaInfoB_common(void* ep, void* dp)
{
    ITS_TRACE(5, "ITS:  State(%s)  handleUceMediaInfoB_common called", itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    // When this indication is set, the slots stay as they are and only the message is sent.
    if (!ctx->checkStatusIndication(kIndKeepMemorySlots)) {
        const bool semiAttendant = ctx->checkStatusIndication2(kInd2CtSemiAttendant);
        ITS_TRACE(5, "ITS:  UCE_IND2_CT_SEMI_ATTENDANT =%d", semiAttendant);
        if (semiAttendant) {
            svcUtility::updateSubsMemorySlots(false, false, 5, false);
            // Consumed by this event, so the next media information from B takes the other branch
            // unless the indication is set again.
            ctx->clearStatusIndication2(kInd2CtSemiAttendant);
        } else {
            svcUtility::updateSubsMemorySlots(false, true, 5, false);
        }
    }
    sendUceMediaInfoMsg(callEvent(ep), distributorOf(dp));
    return 0;
}

// Reacts to progress from B by sending the buffered messages, unless one progress is to be held
// back.
int handleUceItsProgressBMsg(void* ep, void* dp)
{
    ITS_TRACE(5, "ITS(%s): State(%s) handleUceItsProgressBMsg()", itsCtx(), itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx->checkStatusIndication(kIndHoldSendingProgressB)) {
        ITS_TRACE(5, "UCE_IND_HOLD_SENDING_PROGRESS_B is set");
        // The hold covers a single progress: this one is dropped, and the next one is sent unless
        // the indication has been set again.
        ctx->clearStatusIndication(kIndHoldSendingProgressB);
        return 0;
    }
    sendUceItsBufferedMsgs(callEvent(ep), distributorOf(dp));
    return 0;
}
}  // namespace its

// A's answer in a call that an application asked for: the kept request
// becomes an ordinary SETUP from A to the target, with what A's ANSWER told
// about A (its SDP as the offer, its address, trunk, emergency and other
// data); the call switches to the default machine and asks for A's
// authorisation as if A had dialled.
#include "UceItsHandlers.h"
#include "UceItsModel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "OpRtt.h"
#include "SvcCallServices.h"
#include "UceAnswer.h"
#include "UceAsUtil.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "XlaCallTypes.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Turns the kept request buffer, in place, into the SETUP of the call's second half.
// wa_HandleItsUceAnswer_3pcc runs on the ANSWER in UceCurrentMsg: it filters A's offer, stores it
// for leg 0, frees the first-half SETUP and takes over the request, which the helpers then fill
// from the ANSWER. Call state lives in UceRWcontext, where leg 0 must already hold what A's
// SETUPACK gave. Order matters: the route position is read before it is reset, and the machine is
// switched before authorisation is asked for. A step that cannot go on leaves through
// handOverFailed.
#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr uint64_t kInd3ARerouteMark = 0x80000000ull;
constexpr uint64_t kInd3RerouteDone = 0x2;
constexpr uint64_t kInd4NoSdpAnswerPending = 0x100000000ull;
constexpr uint64_t kInd2ASideSipQ = 0x10000;
constexpr uint64_t kInd2BSideSipQ = 0x20000;
// Presence bit set in the SETUP; its counterpart tested in the ANSWER is kParamPartySubaddress, a
// different bit of the same-named field.
constexpr uint64_t kParamCallingSubaddress = 0x10;
constexpr uint64_t kParamPartySubaddress = 0x80000000ull;
constexpr uint64_t kExt2CopiedToSetup = 0x40000;
// The ANSWER marks its trunk with this bit and the next, while the SETUP marks a calling trunk
// with the two after them, so the marks are translated and not copied across.
constexpr uint64_t kExt2TrunkId = 0x800000000ull;
constexpr uint64_t kExt2TrunkMember = 0x1000000000ull;
constexpr uint64_t kExt2CallingTrunkId = 0x200000000ull;
constexpr uint64_t kExt2CallingTrunkMember = 0x400000000ull;
constexpr uint64_t kExt3AssocEpid = 0x200000;
constexpr uint64_t kExt3IngressEpid = 0x20000;
constexpr uint8_t kBitwiseHandedOver = 0x10;
constexpr int32_t kReasonNone = UCE_RELEASE_REASON_NONE;
constexpr int32_t kCauseNormal = 16;
constexpr int32_t kAuthBySubscriber = 1;
// Counts characters read from the host text; the CDR field needs one more byte for the terminator.
constexpr size_t kCdrAddressChars = 48;

// Views the raw SDP area of a message as a negotiator without copying it: the reference is good
// while the message buffer lives, and later changes to the area show through it.
const cSdpNegotiator& sdpOf(const sUceSdpArea& area) { return *reinterpret_cast<const cSdpNegotiator*>(&area); }

// The emergency data of the ANSWER go to the SETUP when all three marks are there.
void copyEmergencyData(const cUceAnswer& answer, cUceSetup& setup)
{
    const bool call = (answer.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_NG911_CALL) != 0;
    const bool geo = (answer.m_existingMsgParametersExt3 & UCE_MSGPARAM_EXT3_NG911GEOLOCATION) != 0;
    const bool spare = (answer.m_existingMsgParameters & UCE_MSGPARAM_SPARE_AREA) != 0;
    // A partial set copies nothing; the traces at the end then tell which of the marks were there.
    if (call && geo && spare) {
        setup.m_existingMsgParametersExt3 |= UCE_MSGPARAM_EXT3_NG911_CALL | UCE_MSGPARAM_EXT3_NG911GEOLOCATION;
        setup.m_existingMsgParameters |= UCE_MSGPARAM_SPARE_AREA;
        std::memcpy(&setup.m_ng911Data, &answer.m_ng911Data, sizeof setup.m_ng911Data);
        const auto* raw = reinterpret_cast<const char*>(&answer.m_ng911Data);
        // Traced by byte offset: 128 bytes from 0, 68 bytes from 128, then the byte at 196 (128 +
        // 68). The precision bounds both texts, so neither needs a terminator.
        ITS_TRACE(5, "ITS:  Copied NG911Data from Answer message to Setup message. m_route: %.*s, m_cid: %.*s, m_routing: %d",
                  128, raw, 68, raw + 128, static_cast<uint8_t>(raw[196]));
        return;
    }
    ITS_TRACE(5, "ITS:  NG911Data not present in Answer message");
    if (call) ITS_TRACE(5, "ITS:  UCE_MSGPARAM_EXT3_NG911_CALL is present");
    if (geo) ITS_TRACE(5, "ITS:  UCE_MSGPARAM_EXT3_NG911GEOLOCATION is present");
    if (spare) ITS_TRACE(5, "ITS:  UCE_MSGPARAM_SPARE_AREA is present");
}

// JSON object and protocol data of the ANSWER merged into the SETUP; the
// SETUP's own object is kept, the ANSWER's dropped when both have one.
void mergeProtocolData(cUceAnswer& answer, cUceSetup& setup)
{
    // Taken before the object may be deleted below; with a zero m_pduLength the PDU area is not
    // looked at.
    const bool answerJson = answer.m_pduLength != 0 && answer.m_pduInfo.hasDataType(cUcePduInfo::PDU_JSON_OBJECT);
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (answer.m_pduLength != 0 && answer.m_pduInfo.getTLV(cUcePduInfo::PDU_JSON_OBJECT, &length, &data) == 0) {
        ITS_TRACE(5, "ITS: JSON Object in Answer Message is:");
        quvTraceHexRtt(globalCallTrace_id, 512, 4500, 1, data, length);
    } else {
        ITS_TRACE(5, "Could not get the JSON object from Answer");
    }
    const bool setupJson = setup.m_pduLength != 0 && setup.m_pduInfo.hasDataType(cUcePduInfo::PDU_JSON_OBJECT);
    if (setupJson) {
        if (answerJson) {
            // Removed from the ANSWER so that the merge does not bring a second object beside the
            // SETUP's own.
            const int rc = answer.m_pduInfo.deleteTLV(cUcePduInfo::PDU_JSON_OBJECT);
            if (rc == 0) {
                ITS_TRACE(5, "JSON Object deleted from the Answer");
                // The deletion changes the PDU, and the checks and the merge below go by
                // m_pduLength, so it is read again.
                answer.m_pduLength = answer.m_pduInfo.length();
            } else {
                ITS_TRACE(5, "JSON Object could not be deleted from the Answer: %d", rc);
            }
        } else {
            ITS_TRACE(5, "JSON Object is in SETUP, but not in Answer");
        }
    } else {
        ITS_TRACE(5, "JSON Object is not in SETUP");
    }
    // The ANSWER's PDU is used when its length is within the capacity and its control header is
    // valid for that length; otherwise the SETUP's protocol data stay as they were.
    if (answer.m_pduLength != 0 && answer.m_pduLength <= cUcePduInfo::kCapacity &&
        answer.m_pduInfo.isControlHdrValid(answer.m_pduLength)) {
        if (setup.m_pduLength != 0 && setup.m_pduLength <= cUcePduInfo::kCapacity &&
            setup.m_pduInfo.isControlHdrValid(setup.m_pduLength)) {
            if (setup.m_pduInfo.mergePDU(answer.m_pduInfo) == 0)
                ITS_TRACE(5, "ITS:  Successfully merged Answer PDU to outgoing Setup PDU");
            else
                ITS_TRACE(3, "ITS:  Failed to merge Answer PDU to outgoing Setup PDU");
            // Read back after a failed merge as well, so the length follows what the PDU area
            // reports now.
            setup.m_pduLength = setup.m_pduInfo.length();
        } else {
            // With no usable PDU of its own, the SETUP takes the ANSWER's whole; the length copied
            // was checked against kCapacity above.
            setup.m_pduLength = answer.m_pduLength;
            std::memcpy(&setup.m_pduInfo, &answer.m_pduInfo, answer.m_pduLength);
        }
    }
    // Looked up after the merge, so the object is marked whether the request or the ANSWER
    // supplied it.
    if (setup.m_pduLength != 0 && setup.m_pduInfo.hasDataType(cUcePduInfo::PDU_JSON_OBJECT)) {
        ITS_TRACE(3, "ITS:  JSON Object in SETUP, so set the Morvel connector");
        setup.m_existingMsgParameters |= UCE_MSGPARAM_JSON_OBJECT;
        setup.m_jsonInPdu = 1;
    } else {
        ITS_TRACE(3, "ITS:  No JSON Object in SETUP");
    }
}

// What the ANSWER tells about A: address, SIP-Q mark, emergency data,
// associated endpoint, trunk, target text, ingress endpoint.
void copyAnswerData(const cUceAnswer& answer, cUceSetup& setup)
{
    cUceRWCallContext* ctx = UceRWcontext;
    // rewriteSetupRequestForA cleared the calling subaddress mark in the kept request; it is set
    // again here when the ANSWER carries A's address.
    if ((answer.m_existingMsgParameters & kParamPartySubaddress) != 0) {
        setup.m_existingMsgParameters |= kParamCallingSubaddress;
        setup.m_callingPartySubAddress = answer.m_connectedPartySubaddress;
        ITS_TRACE(5, "ITS:  Copied calling party IP Address = %s to outgoing Setup",
                  std::string(answer.m_connectedPartySubaddress.m_host.getHostAddressText()).c_str());
    } else {
        ITS_TRACE(3, "ITS:  Failed to extract calling party IP Address from UceAnswer");
    }
    if ((answer.m_existingMsgParametersExt2 & kExt2CopiedToSetup) != 0)
        setup.m_existingMsgParametersExt2 |= kExt2CopiedToSetup;
    // A was the called side of the first half and is the caller from here on, so its mark changes
    // sides.
    if (ctx->checkStatusIndication2(kInd2BSideSipQ)) {
        ITS_TRACE(5, "ITS:  B-side of initial, calling party is SIPQ upon Answer of A.  Moving to A-side of ctx.");
        ctx->setStatusIndication2(kInd2ASideSipQ);
        ctx->clearStatusIndication2(kInd2BSideSipQ);
    }
    copyEmergencyData(answer, setup);
    // The presence bit is set even when the ANSWER has no value: the SETUP then carries an
    // explicit 0 and not whatever the request held.
    setup.m_associatedEpid = (answer.m_existingMsgParametersExt3 & kExt3AssocEpid) != 0 ? answer.m_associatedEpid : 0;
    setup.m_existingMsgParametersExt3 |= kExt3AssocEpid;
    // A trunk without its member, or a member without its trunk, is not taken over.
    if ((answer.m_existingMsgParametersExt2 & kExt2TrunkId) != 0 &&
        (answer.m_existingMsgParametersExt2 & kExt2TrunkMember) != 0) {
        ITS_TRACE(5, "ITS UceAnswer_3pcc: Updating setupMsg callingTRUNKID = %d and callingTRUNKMEMID = %d",
                  setup.m_callingTrunkId, setup.m_callingTrunkMember);
        setup.m_callingTrunkId = answer.m_xChannelTrunk;
        setup.m_callingTrunkMember = answer.m_xChannelBChannel;
        setup.m_existingMsgParametersExt2 |= kExt2CallingTrunkId | kExt2CallingTrunkMember;
    }
    if ((answer.m_existingMsgParameters & UCE_MSGPARAM_TARGET_TEXT) != 0) {
        std::memcpy(setup.m_targetText, answer.m_targetText, sizeof setup.m_targetText);
        setup.m_existingMsgParameters |= UCE_MSGPARAM_TARGET_TEXT;
    }
    const XLA::XlaRouteList* routes = ctx->getRoutingResults();
    if (routes != nullptr) {
        const int current = ctx->getCurrentRoute();
        // Route numbers count from 1, and 0 is treated as the first route: 0 and 1 both give index
        // 0, 3 gives index 2. In a list of two, index 2 fails the bound check below and no ingress
        // endpoint is copied.
        const int index = current == 0 ? 0 : current - 1;
        const XLA::XlaRoute* route = index < routes->getNumRoutes() ? routes->getRoute(index) : nullptr;
        if (route != nullptr && route->m_type == XLA::XLA_ROUTE_ENDPOINT) {
            setup.m_existingMsgParametersExt3 |= kExt3IngressEpid;
            // The cast to the endpoint type rests on the m_type check just above.
            setup.m_ingressEpid = static_cast<const XLA::XlaEndpointRoute*>(route)->m_epId;
            ITS_TRACE(5, "ITS: Updating ingress epid in setup Msg = %d", setup.m_ingressEpid);
        }
    }
}

// The call detail data of the call from A: A's address from the ANSWER as
// the subscriber ingress address of a subscriber-authenticated A.
void setCdrAddresses(const cUceAnswer& answer, const cUceSetup& setup)
{
    UscCDR& cdr = UceRWcontext->getCDR();
    // The first half named the target as the calling party (A was called on
    // its behalf); from here the call is A's: the record starts again from
    // the set-up from A to B (originating number and party, the calling
    // trunk taken from A's answer above).
    cdr.setOrigDN("");
    storeInitialCDRCallData(UceRWcontext, &setup);
    // The kind of authentication comes from the SETUP, the address from the ANSWER; unless both
    // conditions hold, the ingress field stays as storeInitialCDRCallData left it.
    if ((answer.m_existingMsgParameters & kParamPartySubaddress) != 0 && setup.m_accountAuth == kAuthBySubscriber) {
        const std::string host(answer.m_connectedPartySubaddress.m_host.getHostAddressText());
        size_t out = 0;
        // Square brackets are dropped, so "[abc]" is stored as "abc". The limit counts them too,
        // so at most 48 characters are written and the terminator lands at index 48 at the latest.
        for (size_t i = 0; i < host.size() && i < kCdrAddressChars; ++i)
            if (host[i] != '[' && host[i] != ']') cdr.m_ingressSIPEndpoint[out++] = host[i];
        cdr.m_ingressSIPEndpoint[out] = '\0';
        ITS_TRACE(5, "ITS(%s): state(%s):  Set Subscriber Ingress IP Addresses in CDR from Answer message(%s)",
                  itsCtx(), itsState(), cdr.m_ingressSIPEndpoint);
    }
    // Emptied in either case, also when no ingress address was set.
    cdr.m_egressSIPEndpoint[0] = '\0';
    ITS_TRACE(5, "ITS(%s): state(%s):  Cleared Subscriber Egress IP Addresses in CDR(%s)", itsCtx(), itsState(),
              cdr.m_egressSIPEndpoint);
}

int handOverFailed(UceCallEvent* ev, UceDistributor* d)
{
    storeInternalReleaseMsg(kReasonNone, kCauseNormal, -1);
    // Set back explicitly because a failed authorisation request arrives here after the switch to
    // ITS_FSM_DEFAULT.
    UceRWcontext->setITSstateMachine(ITS_FSM_3PCC);
    return handleItsUce3pccLateException(ev, d);
}
}  // namespace

namespace its
{
int wa_HandleItsUceAnswer_3pcc(void* e, void* dp)
{
    auto* ev = static_cast<UceCallEvent*>(e);
    auto* d = static_cast<UceDistributor*>(dp);
    cUceRWCallContext* ctx = UceRWcontext;
    const int32_t aSmType = ctx->getLegSignalingManagerType(0);
    ITS_TRACE(5, "ITS(%s): state(%s):  3PCC Processing A-SIDE ANSWER", itsCtx(), itsState());
    ctx->clearStatusIndication3(kInd3ARerouteMark);
    // Stopped before the message is checked, so the failure path ends the wait as well.
    ctx->itsTimers().stopVytTimer(EvUCEAddrPendTimeout);
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_ANSWER) return handOverFailed(ev, d);
    auto& answer = *reinterpret_cast<cUceAnswer*>(UceCurrentMsg);

    ITS_TRACE(5, "ITS:  Setting received SDP Offer in UCE ctx");
    sdpOf(answer.m_sdpNegotiator).displaySDPData();
    ITS_TRACE(5, "FRN4886:  Filter SDP-Offer in MakeCall");
    // Filtering changes the ANSWER's own SDP and must come before the copies into leg 0 and into
    // the SETUP, so that both take the filtered offer. A failure is traced and the call goes on.
    if (!svcUtility::filterOfferedMedia(*reinterpret_cast<cSdpNegotiator*>(&answer.m_sdpNegotiator),
                                        ctx->getMediaRestrictions()))
        ITS_TRACE(2, "ITS(%s): the offer could not be filtered by the call's media restrictions", itsCtx());
    const cSdpNegotiator& aSdp = sdpOf(answer.m_sdpNegotiator);
    // storeItsSetupAckData marked leg 0 as having no media information. That changes here once the
    // SDP has been copied, and then follows whether the ANSWER has an SDP at all.
    if (ctx->isLocalContextOk() && ctx->copySdpNegotiatorToCtx(aSdp, 0)) ctx->setMediaInfoAvailable(0, aSdp.isSdpPresent());
    if (!ctx->checkStatusIndication4(kInd4NoSdpAnswerPending)) {
        ITS_TRACE(5, "ITS:  Setting SDPANSPEND_IGNOREREDIR in UCE ctx");
        ctx->setStatusIndication3(UCE_IND3_SDPANSPEND_IGNOREREDIR);
    }
    storeAnswerMsg(true);

    uint8_t* request = ctx->getOrigSetupReqMsg();
    cUceSetup* firstHalf = nullptr;
    // Neither set-up buffer has been given up when this check fails, so the context keeps what it
    // holds.
    if (request == nullptr || ctx->getBufferedOutgoingSetupMsg(firstHalf) != 0 || firstHalf == nullptr)
        return handOverFailed(ev, d);
    // The context lets go of its pointer before the first-half SETUP is freed. The request is
    // detached too but lives on, because its memory becomes the new SETUP.
    ctx->setOrigSetupMsg(nullptr);
    std::free(firstHalf);
    ctx->setOrigSetupReqMsg(nullptr);
    auto* setup = reinterpret_cast<cUceSetup*>(request);
    // Fields not written below keep the request's values: A is still the calling party and the
    // target the called one, since the swap in rewriteSetupRequestForA was made in the other
    // buffer.
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    setup->m_smType = aSmType;
    setup->m_sourceAliasName.set(ctx->getLegSignalingManagerAlias(0));
    ctx->getLegContextID(0, setup->m_sourceContext);
    ctx->resetClnPtySubProfileData();
    std::memcpy(&setup->m_sdpNegotiator, &answer.m_sdpNegotiator, aSdp.getObjectSize());

    mergeProtocolData(answer, *setup);
    copyAnswerData(answer, *setup);
    setup->m_3pccIndicator &= ~UCE_3PCC_INDICATOR_A_SIDE;
    ITS_TRACE(5, "ITS: UCE_3PCC_INDICATOR_A_SIDE cleared");
    traceSetupJson(*setup, "ITS: JSON Object in SETUP Message is:", "Could not get the JSON object from SETUP",
                   "JSON Object is in the SETUP", "JSON Object is NOT in the SETUP");

    // The same pointer goes to the buffered SETUP, to UceROcontext and to the original set-up
    // message; the request slot was cleared above and no longer names it.
    ctx->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(setup));
    UceROcontext = reinterpret_cast<cUceRCallContext*>(setup);
    ctx->setOrigSetupMsg(request);
    // The full size that rewriteSetupRequestForA allocated, not the length of the message inside.
    ctx->setOrigSetupMsgLen(UCE_RO_CONTEXT_SIZE);
    setup->m_bitwiseData[0] |= kBitwiseHandedOver;
    // Reset after copyAnswerData, which finds the ingress endpoint through the current route;
    // reset earlier, it would look at the first route instead.
    ctx->setCurrentRoute(0);
    ctx->setRerouteCount(0);
    ctx->clearStatusIndication3(kInd3RerouteDone);
    // Services that fail to start are traced and do not stop the call.
    if (d->start_assigned_services(0) != 0) ITS_TRACE(5, "ITS:  A-Side Services Failed To Start");
    ctx->setITSstateMachine(ITS_FSM_DEFAULT);
    ITS_TRACE(5, "ITS:  State(%s):  State machine changed to H323", itsState());
    // Needs the filled SETUP, because the call record is started again from it.
    setCdrAddresses(answer, *setup);

    if (sendAuthRequestMsg(ev, d) != 0) return handOverFailed(ev, d);
    // Reached once the request has gone out; after a failure the ANSWER is not removed here.
    ctx->getBuffMsgList().deleteMsgWithId(UCE_MSGTYPE_ANSWER);
    newItsState(ItsWaitAuthReply);
    return 0;
}
}  // namespace its

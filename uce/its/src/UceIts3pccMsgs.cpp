// Set-up messages of a call that an application asked for: the request
// rewritten into the SETUP for the requesting party A (kept unchanged as the
// source of the later SETUP to the target), the SETUP sent to A, A's leg
// recorded from its SETUPACK, the SETUPCONFIRM to A and the SETUPACK to the
// requesting application.
#include "UceItsModel.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "RssSubscriber.h"
#include "SvcUtility.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSubscriberReads.h"
#include "UceSetup.h"
#include "UceTrace.h"
#include "VytTypes.h"
#include "cSdpNegotiator.h"
#include "cUceRWCallContext.h"

// Builds and sends the messages of the first half, in which A is called on the target's behalf,
// and answers the requesting application. rewriteSetupRequestForA comes first: it keeps a copy of
// the request and turns the working message towards A. sendItsUceSetupMsg sends the SETUP buffered
// in the context, and storeItsSetupAckData then records A as leg 0, which
// sendItsUceSetupConfirmMsg needs for its destination. Replies to the application take their
// address from the request instead, while that is still UceCurrentMsg. Refused sends are counted
// in gItsCounts.
#define ITS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

namespace {
constexpr const char* kOrigin = "src/uceIts3PccFsm";
constexpr uint64_t kParamCallingSubaddress = 0x10;
constexpr uint64_t kParamCalledSubaddress = 0x4000;
constexpr uint64_t kExt3CopySdp = 0x8000000000000000ull;
// End offset of the part of the SETUP that is copied as one block; the PDU and its length are
// written separately.
constexpr uint32_t kSetupBodyEnd = 9700;
constexpr size_t kSdpTextBuffer = 20480;
// Characters taken for the subscriber key; the terminator goes into the byte after them.
constexpr size_t kMaxDnKey = 41;
constexpr size_t kMaxTenDigitDn = 31;
constexpr int32_t kNoaSubscriber = 1;

// The header of a message of this call: destination `dest`, call side 0.
template <typename T>
void fillHeader(T& msg, int32_t type, const sCommonContextId& dest)
{
    uceFillLegHeader(msg, type, 0, 0);
    msg.m_destContext = dest;
}

// Sends to `alias`; 0 sent. A refusal is reported, counted and its error
// number given in `err`.
int sendTo(const char* alias, const void* msg, uint32_t length, const char* name, int& err)
{
    err = 0;
    if (uceSendToAlias(alias, msg, length, name, kOrigin, 2) == 0) return 0;
    // Read straight after the refused send, before another call can change it.
    err = ___VytErrno;
    ++gItsCounts.refusedSends;
    return 1;
}

// Empty text gives 0, and strtol stops at the first character that is no digit, so "12A" gives 12.
// A result of 0 therefore does not tell a missing value from a real zero.
int16_t decimalText(const char* text, size_t size)
{
    const std::string value(uceGetText(text, size));
    return value.empty() ? 0 : static_cast<int16_t>(std::strtol(value.c_str(), nullptr, 10));
}
}  // namespace

// Makes A the called party. It must run before copyCalledAddToCallingAdd, which clears the calling
// party that the number is taken from here.
void copyCallingAddToCalledAdd(cUceSetup* setup)
{
    // In this case the whole address is taken ready-made, so the type and nature of address set
    // below are not applied to it.
    if (svcUtility::isAsideOns(setup)) {
        ITS_TRACE(5, "ITS:  Copy OND calledParty");
        std::memcpy(&setup->m_calledParty, &setup->m_ondAddressA, sizeof setup->m_calledParty);
        return;
    }
    setup->m_calledParty.m_addressType = UCE_ADDRESS_TYPE_E164;
    // As large as the digits field it may replace, so a remote number that fits here fits there.
    char remoteDn[sizeof setup->m_calledParty.m_e164.m_digits] = {};
    const char* digits = setup->m_callingParty.m_address.m_e164.m_digits;
    // With hot desking active, the remote number is called in place of the one in the request.
    if (svcUtility::isCallingPartyHdActive(digits, remoteDn, sizeof remoteDn)) {
        ITS_TRACE(5, "ITS:  Copy HotDesking RemoteDn to calledParty");
        setup->m_calledParty.setE164Address(uceGetText(remoteDn, sizeof remoteDn));
    } else {
        ITS_TRACE(5, "ITS:  Copy callingParty to calledParty");
        std::memcpy(&setup->m_calledParty.m_e164, &setup->m_callingParty.m_address.m_e164,
                    sizeof setup->m_calledParty.m_e164);
    }
    // Comes last because copying the calling number's E.164 part also brings its nature of
    // address.
    setup->m_calledParty.m_e164.m_natureOfAddress = kNoaSubscriber;
}

// Makes the target the calling party. It reads the kept request because the called party in
// `setup` has already been overwritten with A.
void copyCalledAddToCallingAdd(cUceSetup* setup, const cUceSetup& request)
{
    if (svcUtility::isAsideOns(setup)) return;
    // Clears the fields around the address too, so that nothing of A's calling party data stays
    // beside the target's number.
    std::memset(&setup->m_callingParty, 0, sizeof setup->m_callingParty);
    std::memcpy(&setup->m_callingParty.m_address, &request.m_calledParty, sizeof request.m_calledParty);
    ITS_TRACE(5, "ITS:  Copy calledParty of orig SetupReq message to callingParty");
}

// Returns 1 when the subscriber was read and 0 when not; on 0 both output values are left
// untouched. The entry serves as key and as result of the read.
int GetSubscrDNxlaOrigInfo(const char* dn, int16_t& rateArea, int16_t& classOfService)
{
    RSS::SubscriberSvc entry;
    // strncpy adds no terminator when the number has 41 characters or more, so the next line
    // writes one.
    std::strncpy(entry.m_SubscriberID, dn, kMaxDnKey);
    entry.m_SubscriberID[kMaxDnKey] = '\0';
    // Through the answers kept for the message: a later read of the same
    // subscriber in this message is given this one.
    if (uceReadSubscriber(entry) != RSS::RSS_OK) return 0;
    rateArea = decimalText(entry.m_RateAreaId, sizeof entry.m_RateAreaId);
    classOfService = decimalText(entry.m_ClassOfServiceId, sizeof entry.m_ClassOfServiceId);
    ITS_TRACE(5, "ITS:  Reading subscriber %s service entry, cos = %d, rateArea = %d", dn, classOfService, rateArea);
    return 1;
}

namespace {
// The copy is written over as far as the request goes, cleared beyond: it
// need not be cleared first.
void* requestCopyAlloc(std::size_t count, std::size_t size) { return count == 1 ? std::malloc(size) : nullptr; }
}  // namespace

// A replacement must return memory that std::free accepts, as the buffer is released that way. It
// may leave the memory uncleared and may return null, which makes rewriteSetupRequestForA fail.
void* (*gItsRequestCopyAlloc)(std::size_t count, std::size_t size) = requestCopyAlloc;

// Fails only when the copy cannot be allocated, and then leaves the message and the context
// untouched. An unknown number or subscriber still returns 0, and the call goes on without rate
// area and class of service.
int rewriteSetupRequestForA(cUceSetup* setup)
{
    auto* copy = static_cast<uint8_t*>(gItsRequestCopyAlloc(1, UCE_RO_CONTEXT_SIZE));
    if (copy == nullptr) return 1;
    // This is 12420 plus the PDU length, rounded up to a multiple of 4: a PDU of 0 bytes gives
    // 12420, one of 5 bytes gives 12428. The next line limits it to the size of the buffer.
    const uint32_t length = (setup->m_pduLength + 12423) & ~3u;
    const uint32_t copied = length < UCE_RO_CONTEXT_SIZE ? length : UCE_RO_CONTEXT_SIZE;
    std::memcpy(copy, setup, copied);
    std::memset(copy + copied, 0, UCE_RO_CONTEXT_SIZE - copied);
    cUceRWCallContext* ctx = UceRWcontext;
    // Releases the copy of an earlier request, so a second rewrite in the same context does not
    // leak it.
    std::free(ctx->getOrigSetupReqMsg());
    ctx->setOrigSetupReqMsg(copy);
    ctx->setOrigSetupReqMsgLen(static_cast<uint16_t>(UCE_RO_CONTEXT_SIZE));
    auto* request = reinterpret_cast<cUceSetup*>(copy);

    // Just the working message becomes a SETUP; the copy keeps the request's type until A's ANSWER
    // turns it into one.
    setup->m_messageId = UCE_MSGTYPE_SETUP;
    // Example: a request from 100 to 200 becomes a SETUP from 200 to 100 when neither special case
    // applies, while the copy still says 100 to 200 for the second half.
    copyCallingAddToCalledAdd(setup);
    copyCalledAddToCallingAdd(setup, *request);
    // A's address follows A to the called side. The mark is cleared in the copy so that the later
    // SETUP carries a calling address only if the ANSWER supplies one.
    if ((request->m_existingMsgParameters & kParamCallingSubaddress) != 0) {
        setup->m_existingMsgParameters |= kParamCalledSubaddress;
        setup->m_calledPartySubAddress = request->m_callingPartySubAddress;
        request->m_existingMsgParameters &= ~kParamCallingSubaddress;
        ITS_TRACE(5, "ITS:  Copied callingPartySubaddress from SetupRequest to calledPartySubaddress of new Setup");
    }
    char dn[kMaxTenDigitDn + 1] = {};
    // Asks the copy, because the calling party in `setup` is normally the target by now.
    if (!svcUtility::get10DigitCallingPartyNumber(request, dn, sizeof dn)) {
        ITS_TRACE(5, "ITS(%s):state(%s):  3PCC Handle setupRequest -- failed to get 10-digit DN", itsCtx(), itsState());
        return 0;
    }
    int16_t rateArea = 0;
    int16_t classOfService = 0;
    if (GetSubscrDNxlaOrigInfo(dn, rateArea, classOfService) == 1) {
        ctx->setRateOfArea(rateArea);
        ctx->setClassOfService(classOfService);
        // The requesting subscriber is the A side the engine calls first:
        // the associator translates the call from its number, and the
        // services describe side A by it.
        ctx->setSelectedDn(dn, 0);
        ITS_TRACE(5, "ITS(%s):state(%s):  3PCC RateArea=%d, COS=%d", itsCtx(), itsState(), rateArea, classOfService);
    } else {
        ITS_TRACE(5, "ITS(%s):state(%s):  3PCC RateArea and COS not found", itsCtx(), itsState());
    }
    return 0;
}

int sendItsUceSetupMsg(UceCallEvent*, UceDistributor*)
{
    ITS_TRACE(5, "ITS: State(%s):  Processing request to send Setup Msg to SM", itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetup* buffered = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(buffered) != 0 || buffered == nullptr) {
        ITS_TRACE(2, "ITS: State(%s):  Error retrieving Setup Msg from ctx", itsState());
        return 1;
    }
    // A new SETUP (cUceSetup()) with the buffered one's body.
    static cUceSetup out;
    // The object is static, so values of the previous send must not survive. The two offsets bound
    // the range that the memcpy below fills.
    uceZeroAround(out, sizeof(cUceBaseMsg), kSetupBodyEnd);
    out.m_messageId = UCE_MSGTYPE_SETUP;
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg),
                reinterpret_cast<const uint8_t*>(buffered) + sizeof(cUceBaseMsg), kSetupBodyEnd - sizeof(cUceBaseMsg));
    // The block copy starts behind the base header, so the header is filled afresh. The
    // destination is empty because A's context id arrives only with its SETUPACK.
    fillHeader(out, UCE_MSGTYPE_SETUP, sCommonContextId{});
    out.m_smType = ctx->getLegSignalingManagerType(0);
    // Starts at 0 so that a PDU left out below adds nothing to the length sent.
    out.m_pduLength = 0;
    if (buffered->m_pduLength != 0) {
        // A PDU beyond the capacity is dropped and counted, and the SETUP still goes out without
        // it.
        if (buffered->m_pduLength > cUcePduInfo::kCapacity) {
            ++gItsCounts.droppedPdus;
            ITS_TRACE(2, "ITS(%s):state(%s): PDU of %u bytes left out of the SETUP", itsCtx(), itsState(),
                      buffered->m_pduLength);
        } else {
            ITS_TRACE(5, "ITS:  Copy over PDU Info to A-party SETUP");
            out.m_pduLength = buffered->m_pduLength;
            std::memcpy(&out.m_pduInfo, &buffered->m_pduInfo, buffered->m_pduLength);
        }
    }
    if ((buffered->m_existingMsgParametersExt3 & kExt3CopySdp) != 0) {
        const auto& sdp = *reinterpret_cast<const cSdpNegotiator*>(&buffered->m_sdpNegotiator);
        static char text[kSdpTextBuffer];
        // The buffer is static, so the text of an earlier call has to be cleared before the test
        // for an empty SDP.
        text[0] = '\0';
        sdp.getSDP(text, sizeof text);
        if (text[0] != '\0') {
            ITS_TRACE(5, "ITS:  Copy SDP to A-party SETUP");
            std::memcpy(&out.m_sdpNegotiator, &buffered->m_sdpNegotiator, sizeof out.m_sdpNegotiator);
        }
    }
    // Set after the block copy, which could otherwise bring back the buffered message's values.
    out.m_processedBy = 0;
    out.m_sgmIndex = 0;
    out.m_sgmLength = 0;
    const char* alias = ctx->getLegSignalingManagerAlias(0);
    int err = 0;
    // The same rounding as for the kept request, here with the PDU length really copied.
    if (sendTo(alias, &out, (out.m_pduLength + 12423) & ~3u, "UceSetup", err) == 0) return 0;
    ITS_TRACE(1, "%s ITS:  Error sending Setup Message to SM=%s.  errno:%d", "LVL1:", alias, err);
    return 1;
}

// Expects the SETUPACK to be UceCurrentMsg, as its type is not checked here. Leg 0 is updated
// before the buffered SETUP is looked up, so a return of 1 still leaves the leg recorded.
int storeItsSetupAckData()
{
    ITS_TRACE(5, "ITS(%s): state(%s): Processing Request to store Its Setup Ack data.", itsCtx(), itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    const auto* ack = reinterpret_cast<const cUceSetupAck*>(UceCurrentMsg);
    // One byte longer than the field, so that a name filling it completely still gets a
    // terminator.
    char alias[sizeof ack->m_sourceAliasName.aliasName + 1];
    std::memcpy(alias, ack->m_sourceAliasName.aliasName, sizeof ack->m_sourceAliasName.aliasName);
    alias[sizeof alias - 1] = '\0';
    // From here messages to leg 0 go to the sender named in the SETUPACK, which may differ from
    // the alias the SETUP was sent to.
    ctx->setLegSignalingManagerAlias(0, alias);
    ctx->setLegSignalingManagerType(0, ack->m_smType);
    ctx->setLegContextID(0, ack->m_sourceContext);
    cUceSetup* buffered = nullptr;
    if (ctx->getBufferedOutgoingSetupMsg(buffered) != 0 || buffered == nullptr) {
        ITS_TRACE(2, "%s ITS: UCE-ITS Failed to retrieve outgoingSetup", "LVL1:");
        return 1;
    }
    buffered->m_sourceAliasName.set(alias);
    buffered->m_smType = ack->m_smType;
    buffered->m_sourceContext = ack->m_sourceContext;
    // Stays false until the ANSWER's SDP has been copied for leg 0.
    ctx->setMediaInfoAvailable(0, false);
    return 0;
}

// Must follow storeItsSetupAckData: the context id it stored for leg 0 is the destination here.
int sendItsUceSetupConfirmMsg(UceCallEvent*, UceDistributor*)
{
    ITS_TRACE(5, "ITS(%s): state(%s): Processing request to send setup confirm msg to Signal Manager", itsCtx(),
              itsState());
    cUceRWCallContext* ctx = UceRWcontext;
    cUceSetupConfirm confirm;
    sCommonContextId aLeg{};
    ctx->getLegContextID(0, aLeg);
    fillHeader(confirm, UCE_MSGTYPE_SETUPCONFIRM, aLeg);
    confirm.m_existingMsgParameters = 0x1;
    confirm.m_smType = ctx->getLegSignalingManagerType(0);
    const char* alias = ctx->getLegSignalingManagerAlias(0);
    int err = 0;
    if (sendTo(alias, &confirm, confirm.sendLength(), "UceSetupConf", err) == 0) return 0;
    ITS_TRACE(1, "%s ITS(%s): state(%s):: Error sending setup confirm message to Signaling manager: %s. errno: %d",
              "LVL1:", itsCtx(), itsState(), alias, err);
    return 1;
}

namespace {
// Sends to the application whose request is the current message; 0 sent.
int sendToRequester(const cUceSetup& request, const void* msg, uint32_t length, const char* name)
{
    char alias[sizeof request.m_sourceAliasName.aliasName + 1];
    std::memcpy(alias, request.m_sourceAliasName.aliasName, sizeof request.m_sourceAliasName.aliasName);
    alias[sizeof alias - 1] = '\0';
    int err = 0;
    // The error number is dropped; callers report the failed send without it.
    return sendTo(alias, msg, length, name, err);
}
}  // namespace

// Call it while the request is still UceCurrentMsg: its source context becomes the destination and
// its source alias the address.
int sendSetupAckToApp()
{
    const auto* request = reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
    cUceSetupAck ack;
    fillHeader(ack, UCE_MSGTYPE_SETUPACK, request->m_sourceContext);
    ack.m_smType = request->m_smType;
    ITS_TRACE(4, "ITS:  State(%s):  sendUceSetupAckMsg:  destContext=%s", itsState(), ctxToStr(ack.m_destContext));
    if (sendToRequester(*request, &ack, cUceSetupAck::kFixedLength, "UceSetupAck") == 0) return 0;
    ITS_TRACE(2, "%s ITS:  State(%s):  Error sending UceSetupAck message to SM", "LVL1:", itsState());
    return 1;
}

// Like the SETUPACK, it goes back to the sender of the request in UceCurrentMsg, so that message
// must still be current.
int sendReleaseToApp(int32_t reason, int32_t cause)
{
    const auto* request = reinterpret_cast<const cUceSetup*>(UceCurrentMsg);
    static cUceRelease rel;
    // Static and used again for later releases, so it is renewed before the fields are filled.
    uceRenew(rel);
    fillHeader(rel, UCE_MSGTYPE_RELEASE, request->m_sourceContext);
    rel.m_internalReleaseReason = reason;
    rel.m_causeValue = cause;
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_LOCATION;
    rel.m_smType = request->m_smType;
    rel.m_processedBy = 0;
    rel.m_pduLength = 0;
    ITS_TRACE(5, "ITS(%s):state(%s): Release message to the requester with internal reason: %d cause value: %d",
              itsCtx(), itsState(), reason, cause);
    if (sendToRequester(*request, &rel, rel.sendLength(), "UceRelease") == 0) return 0;
    ITS_TRACE(2, "ITS(%s): state(%s):  Error sending Release message to the requester", itsCtx(), itsState());
    return 1;
}

// Raises the event on the given distributor. A failed raise is counted in lostRaises and traced,
// but the caller is not told, as nothing is returned.
void sendItsUceReleaseBEvent(UceCallEvent*, UceDistributor* d)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseB);
    h->set_owner_model_id(1);
    if (h.raise_event_on_distr(d) != 0) {
        ++gItsCounts.lostRaises;
        ITS_TRACE(2, "ITS(%s):state(%s): event EvUCEReleaseB could not be raised", itsCtx(), itsState());
        return;
    }
    ITS_TRACE(5, "ITS(%s):state(%s): sendUceReleaseBEvent to ITS", itsCtx(), itsState());
}

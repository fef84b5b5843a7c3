// Messages of the half calls on one leg of the current call.
#include "UceLegMsg.h"

#include "OpLog.h"
#include "QuvVytCom.h"
#include "UceBaseMsg.h"
#include "UceCompactSetup.h"
#include "UceEnumNames.h"
#include "UceHeldSends.h"
#include "UceMediaInfo.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTrace.h"

#include <cstring>
#include <memory>
#include "VytTypes.h"

// Sends call messages to the half calls on the two legs of the current call and prepares some of
// their contents. uceSendToLeg turns a leg into the alias kept in UceRWcontext, uceSendToAlias
// compacts a SETUP and offers the message to the held list, and uceSendCallMsgNow does the queue
// send. A leg given to another call carries a mark in its context id; messages to it are then
// dropped, and a RELEASE is acknowledged by the engine itself. The copy functions at the end move
// release and tunnelled data from a buffered or received message into an outgoing one.
tUceCallMsgWatch gUceCallMsgWatch = nullptr;

// Returns 0 for a message taken into the held list as well as for one sent. If a held message
// fails later, this caller does not learn of it; uceHeldSendsFlush reports it.
int uceSendCallMsg(const char* dest, VytComMsg_t* msg, int callTraceId)
{
    if (msg != nullptr && uceHeldSendsTake(dest, *msg, callTraceId)) return 0;
    return uceSendCallMsgNow(dest, msg, callTraceId);
}

int uceSendCallMsgNow(const char* dest, VytComMsg_t* msg, int callTraceId)
{
    // The watch runs before the send, so it also sees messages whose send then fails, and sees a
    // held message only when it is flushed.
    if (gUceCallMsgWatch != nullptr && msg != nullptr) gUceCallMsgWatch(*msg);
    int32_t type = 0;
    if (msg != nullptr && msg->data != nullptr && msg->length >= static_cast<int32_t>(sizeof type))
        std::memcpy(&type, msg->data, sizeof type);   // m_messageId leads every call message
    // A SETUP is given no waiting time; other types may wait up to UCE_CALL_MSG_QUEUE_WAIT_MS.
    const int waitMs = type == UCE_MSGTYPE_SETUP ? 0 : UCE_CALL_MSG_QUEUE_WAIT_MS;
    return QuvVytComSendMessageWait(dest, msg, 2, callTraceId, waitMs);
}

void uceHandOverLeg(int leg)
{
    if (UceRWcontext == nullptr || (leg != 0 && leg != 1)) return;
    // The zeroed name and the special type together are the mark uceLegHandedOver looks for. The
    // leg's former context id is overwritten, so whoever takes the leg over must have read it
    // before.
    sCommonContextId gone{};
    gone.contextType = UCE_CONTEXT_TYPE_LEG_HANDED_OVER;
    UceRWcontext->setLegContextID(leg, gone);
    UCE_TRACE(UCE_TRC_OTHER, 5, "leg %d of %s handed over to another call", leg, ctxToStr(UceCurrCtxname));
}

bool uceLegHandedOver(int leg)
{
    if (UceRWcontext == nullptr || (leg != 0 && leg != 1)) return false;
    sCommonContextId id{};
    if (UceRWcontext->getLegContextID(leg, id) != 0) return false;
    return id.contextType == UCE_CONTEXT_TYPE_LEG_HANDED_OVER && id.contextName[0] == 0;
}

bool uceTakeOverLeg(int leg, const sCommonContextId& legContext, const char* alias, int32_t smType,
                    const cSdpNegotiator* sdp)
{
    // A signalling manager's leg name may begin with a zero byte (its first
    // context); only a name of zeros is none.
    static constexpr uint8_t kNoName[sizeof legContext.contextName] = {};
    if (UceRWcontext == nullptr || (leg != 0 && leg != 1) ||
        std::memcmp(legContext.contextName, kNoName, sizeof kNoName) == 0 || alias == nullptr || alias[0] == '\0')
        return false;
    // The id goes first: if it is refused, the leg's alias, type and SDP are still as they were.
    if (UceRWcontext->setLegContextID(leg, legContext) != 0) return false;
    UceRWcontext->setLegSignalingManagerAlias(leg, alias);
    UceRWcontext->setLegSignalingManagerType(leg, smType);
    // A null sdp leaves the leg's present negotiator in place. The leg number, 0 or 1, serves as
    // the model id.
    if (sdp != nullptr) UceRWcontext->setSdpNegotiator(*sdp, static_cast<uceModelID_t>(leg));
    UCE_TRACE(UCE_TRC_OTHER, 5, "leg %d of %s taken over from another call (%s)", leg, ctxToStr(UceCurrCtxname), alias);
    return true;
}

namespace {
// The acknowledgement a handed-over leg would have given: a RELEASEACK of
// its call side, sent by the engine to itself for the current call.
int acknowledgeInPlace(int leg)
{
    cUceReleaseAck ack;
    ack.m_sourceContext.contextType = UCE_CONTEXT_TYPE_LEG_HANDED_OVER;
    ack.m_destContext = UceCurrCtxname;
    ack.m_sourceAliasName.set(My_alias_with_backup);
    ack.m_callSide = leg;
    // The flag marks the release reason as present, so it is set together with the reason itself.
    ack.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
    ack.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    VytComMsg_t out{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
    // Going through uceSendCallMsg lets the acknowledgement queue behind messages already held for
    // this handling.
    return uceSendCallMsg(My_alias_with_backup, &out, 0) == 0 ? 0 : 1;
}
}  // namespace

int uceSendToLeg(int leg, const void* msg, uint32_t length, const char* name, const char* origin, int severity)
{
    if (uceLegHandedOver(leg)) {
        int32_t type = 0;
        if (msg != nullptr && length >= sizeof type) std::memcpy(&type, msg, sizeof type);
        UCE_TRACE(UCE_TRC_OTHER, 5, "%s not sent: leg %d was handed over to another call", name, leg);
        // RELEASE is the one type that gets an answer. For the others the caller sees 0, as after
        // a real send, though nothing went out.
        return type == UCE_MSGTYPE_RELEASE ? acknowledgeInPlace(leg) : 0;
    }
    // Without a context the alias is null, which uceSendToAlias reports as a failed send with
    // result 1.
    const char* alias = UceRWcontext != nullptr ? UceRWcontext->getLegSignalingManagerAlias(leg) : nullptr;
    return uceSendToAlias(alias, msg, length, name, origin, severity);
}

// Returns 1 with no send and no report when there is no context or the negotiator holds no SDP;
// otherwise the result is that of uceSendToLeg, so 0 also covers a leg handed over.
int uceOfferSdpToLeg(int side, const cSdpNegotiator& sdp, int32_t conferenceInd, const char* origin)
{
    if (UceRWcontext == nullptr || !sdp.isSdpPresent()) return 1;
    auto media = std::make_unique<cUceMediaInfo>();
    media->m_sourceContext = UceCurrCtxname;
    UceRWcontext->getLegContextID(side, media->m_destContext);
    media->m_sourceAliasName.set(My_alias_with_backup);
    media->m_callSide = side;
    media->m_smType = UceRWcontext->getLegSignalingManagerType(side);
    media->m_purpose = ePurposeDefault;
    media->m_action = eActionRequest;
    media->m_conferenceInd = static_cast<eConferenceInd>(conferenceInd);
    media->m_ackNeeded = 0;
    std::memcpy(static_cast<void*>(&media->m_sdpNegotiator), &sdp, sizeof sdp);
    return uceSendToLeg(side, media.get(), media->sendLength(), "UceMediaInfo", origin, 3);
}

namespace {
// A SETUP goes in its compact form (a few hundred bytes instead of 12420 and
// more) when `length` is exactly what the set-up sends: every receiver of
// the engine's set-ups expands it on intake back to those bytes and that
// length. A set-up sent longer or shorter than that, one that does not
// compact, and any other message go as they are. The compact bytes live in
// `buffer` until the send is over (a SETUP is never held for later).
const void* compactSetupOrAsIs(const void* msg, uint32_t& length, uint8_t* buffer, uint32_t capacity)
{
    int32_t type = 0;
    // Shorter messages may not reach as far as the type and PDU length read below, so they pass
    // untouched.
    if (msg == nullptr || length < cUceSetup::kFixedLength) return msg;
    std::memcpy(&type, msg, sizeof type);
    if (type != UCE_MSGTYPE_SETUP) return msg;
    uint32_t pduLength = 0;
    std::memcpy(&pduLength, static_cast<const uint8_t*>(msg) + cUceSetup::kPduLengthOffset, sizeof pduLength);
    if (pduLength > cUcePduInfo::kCapacity || length != ucePduMsgSendLength(cUceSetup::kFixedLength, pduLength))
        return msg;
    // The caller's length changes only after compaction succeeds; on 0 both the bytes and the
    // length stay those of the original.
    const uint32_t n = compressUceSetupBytes(msg, length, buffer, capacity);
    if (n == 0) return msg;
    length = n;
    return buffer;
}
}  // namespace

int uceSendToAlias(const char* alias, const void* msg, uint32_t length, const char* name, const char* origin,
                   int severity)
{
    // One buffer per thread; the next SETUP sent by the same thread overwrites it.
    alignas(8) static thread_local uint8_t compact[cUceSetup::kFixedLength];
    msg = compactSetupOrAsIs(msg, length, compact, sizeof compact);
    VytComMsg_t out{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(length), const_cast<void*>(msg)};
    // A null or empty alias skips the send and ends in the same report and result 1 as a refused
    // one.
    if (alias != nullptr && alias[0] != '\0') {
        // A message held for the end of the cycle is reported as below
        // should its send fail then.
        const sUceSendReport report{name, origin, severity};
        const bool reported = severity != UCE_SEND_NOT_REPORTED;
        // The two halves of uceSendCallMsg are called separately here because the held list needs
        // the report data, which that function does not pass on.
        if (uceHeldSendsTake(alias, out, 0, reported ? &report : nullptr) || uceSendCallMsgNow(alias, &out, 0) == 0)
            return 0;
    }
    if (severity != UCE_SEND_NOT_REPORTED)
        OpLogReport(origin, __LINE__, 27, severity, 0x32000B,
                    "Failed sending %s, VytComSendMessage returns VytErrno: %d", name, ___VytErrno);
    return 1;
}

// Fills the part of `out` between the base header and bodyEnd; the header stays the caller's.
// bodyEnd must not be below sizeof(cUceBaseMsg), since the byte count is their difference.
bool uceCopyBufferedRelease(cUceRelease& out, uint32_t bodyEnd, bool& pduDropped)
{
    pduDropped = false;
    cUceRelease* buffered = nullptr;
    if (UceRWcontext == nullptr || !UceRWcontext->isReleaseMsgBuffered() ||
        UceRWcontext->getBufferedReleaseMsg(buffered) != 0 || buffered == nullptr)
        return false;
    // The raw copy stops before the PDU length, which is set below together with the PDU after its
    // own check.
    if (bodyEnd > cUceRelease::kPduLengthOffset) bodyEnd = cUceRelease::kPduLengthOffset;
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + sizeof(cUceBaseMsg),
                reinterpret_cast<const uint8_t*>(buffered) + sizeof(cUceBaseMsg), bodyEnd - sizeof(cUceBaseMsg));
    out.m_pduLength = 0;
    // A PDU of exactly kCapacity bytes is dropped as well. The result is still true, with length
    // 0, and pduDropped tells the caller.
    if (buffered->m_pduLength >= cUcePduInfo::kCapacity) {
        pduDropped = true;
    } else if (buffered->m_pduLength > 0) {
        out.m_pduLength = buffered->m_pduLength;
        std::memcpy(&out.m_pduInfo, &buffered->m_pduInfo, out.m_pduLength);
    }
    return true;
}

bool uceCopyReceivedMwciPdu(cUceMultiWayCallInfo& out, int32_t fromSide, int32_t type)
{
    out.m_pduLength = 0;
    const cUceBaseMsg* cur = UceCurrentMsg;
    // The last test also keeps the subtraction for `received` from wrapping below zero.
    if (cur == nullptr || cur->m_messageId != UCE_MSGTYPE_MWC_INFO || cur->m_callSide != fromSide ||
        UceCurrentMsglen <= cUceMultiWayCallInfo::kPduOffset)
        return false;
    const auto* in = reinterpret_cast<const cUceMultiWayCallInfo*>(cur);
    if (in->m_info.m_multiWayCallInfoType != type) return false;
    const uint32_t length = in->m_pduLength;
    const uint32_t received = UceCurrentMsglen - cUceMultiWayCallInfo::kPduOffset;
    if (length <= cUcePduInfo::kHeaderSize) return false;
    // Both bounds are tested before isControlHdrValid looks at the data. With a stated length of
    // 40 and 30 bytes received, for example, the PDU is dropped and out.m_pduLength stays 0.
    if (length > cUcePduInfo::kCapacity || length > received || !in->m_pduInfo.isControlHdrValid(length)) {
        UCE_TRACE(UCE_TRC_OTHER, 2, "UCE: tunnelled data of the MwcInfo message dropped: length %u, received %u",
                  length, received);
        return false;
    }
    out.m_pduLength = length;
    std::memcpy(&out.m_pduInfo, &in->m_pduInfo, length);
    return true;
}

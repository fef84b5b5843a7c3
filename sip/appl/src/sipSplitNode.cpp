// Requests for calls of the other process group and of calls taken over
// during a split-node upgrade.
#include "sipSplitNode.h"

#include "LeaCdcMsg.h"
#include "QuvVytCom.h"
#include "UceBaseMsg.h"
#include "VytCom.h"
#include "headerFields.h"
#include "sipCmnSend.h"
#include "sipContextInfo.h"
#include "sipControl.h"
#include "sipQMessage.h"
#include "sipShm.h"
#include "sipThreads.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstring>
#include <string>

namespace
{
// The half-call release of a BYE for a taken-over call: the call engine's
// context of the call and who released it.
constexpr int32_t kUceHalfCallRelease = 36;
// The party starts at offset 88 and takes at most 19 characters, so it ends at 107 at the latest.
// The zeroed bytes from there up to 116 end it as a C string.
constexpr std::size_t kHalfCallReleaseSize = 116;
constexpr std::size_t kReleasingPartyOffset = 88;
constexpr std::size_t kReleasingPartyMax = 19;

// Reads rec without a check, so callers test the record for null first.
bool traced(const sip_msg_struct_t* rec) { return (rec->m_flags & sip_msg_struct_t::FLAG_CALL_TRACE) != 0; }

// Builds the message by hand in a zeroed buffer: the message type at the start, the context name
// right behind the cUceBaseMsg header, and the user part of the From URI at its fixed offset. It
// reads ctx, so it has to run before the context is cleaned up.
void sendHalfCallRelease(cSipContext* ctx, cSip* sip, const sip_msg_struct_t* rec)
{
    char body[kHalfCallReleaseSize] = {};
    std::memcpy(body, &kUceHalfCallRelease, sizeof kUceHalfCallRelease);
    std::memcpy(body + sizeof(cUceBaseMsg), ctx->m_destContext.contextName, sizeof ctx->m_destContext.contextName);
    const std::string from = sipFromUriUser(sip);
    // A user of 25 characters is cut to its first 19. A shorter one leaves zero bytes behind it,
    // which the trace below needs for its %s.
    std::memcpy(body + kReleasingPartyOffset, from.data(), std::min(from.size(), kReleasingPartyMax));
    SIP_CALL_TRACE(SIP_TRC_INFO, traced(rec), rec->m_traceCallId, "CDR m_releasingPartyNumber set to %s",
                   body + kReleasingPartyOffset);
    VytComMsg_t msg{static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), VYT_COM_MSG_VERSION, sizeof body, body};
    // A failed send is only traced. The BYE has been answered by then, and the caller goes on to
    // the intercept release and the cleanup either way.
    if (QuvVytComSendMessage(sipControl.m_uceRoundRobin.c_str(), &msg, 2, 0) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced(rec), rec->m_traceCallId,
                       "ERROR: UAGATE failed to send Half Call Release message to UCE; errorNo=%d", ___VytErrno);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced(rec), rec->m_traceCallId,
                       "UAGATE successfully sent Half Call Release message to UCE.");
}

// The release of a taken-over call, for the lawful-intercept delivery
// function: the call may be under intercept, and the node that set it up no
// longer carries it.
void sendInterceptRelease(cSip* sip, const sip_msg_struct_t* rec)
{
    LeaCdcMsgRelease release;
    release.setEventTime();
    release.setCallSide(0);
    release.setSignalingType(LEA_SIGNALING_SIP);
    release.setReleaseCause(16);
    release.pktEmBcId().nullify();
    release.setReleasingPartyNumber(sipFromUriUser(sip).c_str());
    unsigned char body[LeaCdcMsgRelease::BODY_SIZE];
    release.encode(body, sizeof body);
    VytComMsg_t msg{LEA_CDC_RELEASE_MSG, VYT_COM_MSG_VERSION, sizeof body, body};
    // As with the half-call release, a failure is traced and not reported to the caller, so it
    // cannot hold up the cleanup of the context.
    if (QuvVytComSendMessage(LEA_DELIVERY_ALIAS, &msg, 2, 0) != 0)
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced(rec), rec->m_traceCallId,
                       "ERROR: UAGATE failed to release message to CALEA; errorNo=%d", ___VytErrno);
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced(rec), rec->m_traceCallId,
                       "UAGATE successfully sent release message to CALEA.");
}
} // namespace

// Maps the key of this process to the alias of the opposite group: 11 and 12 give "uagate_G2", 21
// and 22 give "uagate_G1". Any other key gives the text "invalid" and not null, so the result can
// be traced with %s.
const char* sipOtherGroupAlias(int key)
{
    if (key == 11 || key == 12)
        return "uagate_G2";
    if (key == 21 || key == 22)
        return "uagate_G1";
    return "invalid";
}

// True means that the INVITE was sent on to the partner node. False covers the rest: not an INVITE
// request, no Replaces or Join call ID, a call that is not held by the other group, or a failed
// send.
bool processOtherNodeInvite_Replaces_Join(sip_msg_struct_t* rec)
{
    static const char* const fn = "processOtherNodeInvite_Replaces_Join";
    cSip* sip = rec != nullptr ? rec->pSipObject : nullptr;
    if (sip == nullptr || sip->getParserInfo() == nullptr || sip->isResponse() ||
        sipGetMsgID(sip, false) != SIP_MSG_INVITE)
        return false;
    const bool on = traced(rec);
    std::string callId;
    // Replaces wins over Join: the Join header is parsed only when there is no Replaces header.
    if (sip->replacesExists())
    {
        callId = sip->getParserInfo()->replaces.callIdText;
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) Processing INVITE with Replaces Call-Id %s", fn,
                       callId.c_str());
    }
    else if (sip->parseJoin() == 0 && sip->getParserInfo()->join.present)
    {
        const sJoin_spi& join = sip->getParserInfo()->join;
        // The Join call ID comes with a length, so it is copied by length and not up to a
        // terminating zero.
        callId.assign(join.callIdText, static_cast<std::size_t>(join.callIdLength));
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) Processing INVITE with Join Call-Id %s", fn,
                       callId.c_str());
    }
    if (callId.empty())
        return false;
    int rc = 0;
    cSipContext* held = cSipShmData::findContextByCallId(callId, rc, true);
    // Two conditions together mark a call of the other group: a context was found, and the look-up
    // reported it as out of range. A context with another result code is not forwarded.
    if (held == nullptr || rc != cSipShmData::OUT_OF_RANGE)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) No Context from other Node found - exiting", fn);
        return false;
    }
    const char* alias = sipOtherGroupAlias(gUagateKey);
    // Forwards the platform message kept in the record, not a text rebuilt from the parsed SIP
    // object.
    VytComMsg_t msg = rec->m_platformMsg;
    // An empty message is not sent. It counts as a failure with status -1, which the %x in the
    // trace shows as ffffffff.
    const int status = msg.data != nullptr && msg.length > 0 ? QuvVytComSendMessage(alias, &msg, 2, 0) : -1;
    if (status != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, on, rec->m_traceCallId, "(%s) Failed to send INVITE message to Partner node %s status %x",
                       fn, alias, static_cast<unsigned>(status));
        return false;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) Sent INVITE message to Partner node %s", fn, alias);
    return true;
}

// Returns 0 when the event is dealt with and 1 when it cannot be. INVITE gets a 488, INFO and BYE
// get a 200, and only BYE ends the call; rec must not be null.
int sipSplitNodeUpgrade(eSipMsgId msgId, cSipContext* ctx, sip_msg_struct_t* rec, cSip* sip)
{
    const bool on = traced(rec);
    // An ACK is never answered in SIP, so it is accepted here even without a context.
    if (msgId == SIP_MSG_ACK)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "ACK Received. Doing nothing");
        return 0;
    }
    if (msgId != SIP_MSG_INVITE && msgId != SIP_MSG_INFO && msgId != SIP_MSG_BYE)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "Cannot process event. Returning SIP_FAILURE.");
        return 1;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "(%s) msgId Id= [%d], method: [%s]", "sipSplitNodeUpgrade",
                   static_cast<int>(msgId), getString(msgId));
    if (ctx == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "sipCtx->getCallId() == NULL");
        return 1;
    }
    // The answers say why: the call lives on after an upgrade only to be
    // ended. Every answer but the one to a BYE names this node as the
    // contact, at the port the answer goes to.
    std::string reason = std::string("Reason: SIP ;cause=") + (msgId == SIP_MSG_INVITE ? "488" : "200") +
                         " ;text=\"Response for " + getString(msgId) + " after Split Node Upgrade\"" +
                         "\r\nMax-Forwards: 70";
    // Each added header brings its own leading line break, so the text ends without one whether or
    // not the contact is appended.
    if (msgId != SIP_MSG_BYE)
        reason += "\r\nContact: <sip:" + localViaDomain(false, XLA::CONTACT_ADDR_IPV4) + ":" +
                  std::to_string(rec->m_remoteAddr.m_port) + ">";
    if (msgId == SIP_MSG_INVITE)
    {
        sipSendDirectResponse("SIP/2.0 488 Not Acceptable Here\r\n" + reason, rec, nullptr, false);
        return 0;
    }
    sipSendDirectResponse("SIP/2.0 200 OK\r\n" + reason, rec, nullptr, false);
    // INFO stops after its 200 and leaves the context as it is. For BYE the order matters: both
    // releases go out first, since the half-call release takes the name from ctx, and the cleanup
    // is the last use of ctx.
    if (msgId == SIP_MSG_BYE)
    {
        sendHalfCallRelease(ctx, sip, rec);
        sendInterceptRelease(sip, rec);
        SIP_CALL_TRACE(SIP_TRC_INFO, on, rec->m_traceCallId, "pSipContext: [%p], m_splitNodeFlag: [%d]",
                       static_cast<void*>(ctx), static_cast<int>(ctx->m_bits.m_splitNodeFlag));
        ctx->m_bits.m_splitNodeFlag = 0;
        ctx->sipPerformCleanup(false, true, true);
    }
    return 0;
}

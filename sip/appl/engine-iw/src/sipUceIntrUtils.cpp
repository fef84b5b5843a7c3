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
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipApplRecords.h"
#include "sipBaseCallpAppl.h"
#include "LnqtmMapping.h"
#include "sipQsigAppl.h"
#include "sipQsigFacade.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipCmnContact.h"
#include "sipDialogBase.h"
#include "sipControl.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "sipUceMsgUtils.h"
#include "sipUph.h"
#include "sipMethodHndlrUtils.h"
#include "sipRmInterface.h"
#include "sipRPriority.h"
#include "sipSdp.h"
#include "sipUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <random>

#include <sys/time.h>
#include <memory>
#include <string>

// Default action for an event the current state does not expect. It reads the state for the trace
// and touches neither the call nor the message, so a retransmission handled here leaves everything
// as it was. It returns 1 without a context and 2 otherwise, so a caller can tell the two apart.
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
// Both offsets count bytes from the start of the engine message, that is from its cUceBaseMsg
// header, and not from the VytCom message that carries it.
struct sPduPlace
{
    uint32_t lengthOffset;
    uint32_t pduOffset;
};

// Where the length field and the area of a message type lie.
bool pduPlaceOf(int32_t type, sPduPlace& place)
{
    // A type not listed here has no tunnelled data as far as the readers below are concerned: the
    // result is false and place keeps what it held. A new message type with a PDU area needs its
    // line here before sipUceReceivedPdu and uceHeaderText can find its data.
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
    case UCE_MSGTYPE_MWC_INFO:
        place = {cUceMultiWayCallInfo::kPduLengthOffset, cUceMultiWayCallInfo::kPduOffset};
        return true;
    default: return false;
    }
}
}  // namespace

// The way from a received VytCom message to the engine message in it. The result points into the
// received buffer and owns nothing, so it must not be used after that buffer is gone. The header
// size is required as well as minLength, so even a caller that asks for 0 bytes can read
// m_messageId. The message type is left for the caller to check.
const cUceBaseMsg* sipUceMsgOf(const void* msg, uint32_t minLength)
{
    const auto* m = static_cast<const VytComMsg_t*>(msg);
    // The sign is tested before the casts: a length of -1 would turn into 4294967295 as unsigned
    // and pass both size tests.
    if (m == nullptr || m->data == nullptr || m->length < 0 || static_cast<uint32_t>(m->length) < minLength ||
        static_cast<uint32_t>(m->length) < sizeof(cUceBaseMsg))
        return nullptr;
    return static_cast<const cUceBaseMsg*>(m->data);
}

// Finds the tunnelled data of a received message and checks it before anyone reads it. Null covers
// several cases alike: a type without a PDU area, a message too short, a message of another type,
// a zero length field, or data that validateReceived does not accept. Like sipUceMsgOf it returns
// a pointer into the received buffer.
const cUcePduInfo* sipUceReceivedPdu(const void* msg, int32_t type)
{
    sPduPlace place{};
    if (!pduPlaceOf(type, place))
        return nullptr;
    // Asking for pduOffset bytes here is what keeps the subtraction for the available length below
    // from wrapping round.
    const cUceBaseMsg* h = sipUceMsgOf(msg, place.pduOffset);
    if (h == nullptr || h->m_messageId != type)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(h);
    uint32_t lengthField = 0;
    // Copied out byte by byte, so the field needs no particular alignment in the received buffer.
    std::memcpy(&lengthField, bytes + place.lengthOffset, sizeof lengthField);
    // The bytes that really arrived from the start of the PDU area on. With a message of 500 bytes
    // and an area at offset 460 this is 40, and the check below gets this number next to the
    // length the message claims. A message that ends exactly at the area gives 0.
    const uint32_t available = static_cast<uint32_t>(static_cast<const VytComMsg_t*>(msg)->length) - place.pduOffset;
    // A length field of 0 means that the message carries no PDU, and the area is then not looked
    // at.
    if (lengthField == 0 || cUcePduInfo::validateReceived(bytes + place.pduOffset, lengthField, available) != PDU_OK)
        return nullptr;
    return reinterpret_cast<const cUcePduInfo*>(bytes + place.pduOffset);
}

namespace
{
// Room for the QSIG message an engine message tunnels.
constexpr uint16_t kQsigDataMax = 1600;

// The header lines of a checked PDU (null: none).
std::string headerLinesOf(const cUcePduInfo* pdu)
{
    // Stays empty for a null PDU and for one whose parameters cannot be read, so callers cannot
    // tell these from a PDU without header lines.
    std::string text;
    cSipTransParamPDU params;
    // The cast is needed because readTransParamPDU takes a pointer to non-const data, while the
    // received message is handed round as const.
    if (pdu == nullptr || !readTransParamPDU(const_cast<cUcePduInfo*>(pdu), params))
        return text;
    // The low 15 bits of the key decide: keys 0 and 0x8000 are taken, keys 1 and 0x8001 are passed
    // over. Each value taken gets its own line end, so the text can be put in front of or behind
    // other header lines as it is.
    for (const auto& [key, value] : params.m_params)
        if ((key & 0x7FFFu) == 0)
        {
            text += value;
            text += "\r\n";
        }
    return text;
}
}  // namespace

// Unlike uceHeaderText this does not look at m_sipTransActive and writes no trace of its own: the
// lines are returned whether or not message translation is switched on.
std::string uceTransparentHeaderLines(const void* msg, int32_t type)
{
    return headerLinesOf(sipUceReceivedPdu(msg, type));
}

// Short form for callers without a context at hand: generic wording, not traced per call, trace id
// 0.
std::string uceHeaderText(const void* msg, int32_t type)
{
    return uceHeaderText(msg, type, eUceHeaderTextTrace::eGeneric, false, 0);
}

// The form changes the wording of the traces and nothing else; the text returned is the same for
// each form. The result is empty when message translation is off, when sipUceReceivedPdu finds no
// acceptable PDU, or when the PDU has no items.
std::string uceHeaderText(const void* msg, int32_t type, eUceHeaderTextTrace form, bool traced, uint32_t traceId)
{
    // The PDU is found and checked once.
    const cUcePduInfo* pdu = sipControl.m_sipTransActive ? sipUceReceivedPdu(msg, type) : nullptr;
    // A PDU without items is treated like a missing one, so the trace says that nothing was read.
    if (pdu != nullptr && pdu->itemCount() == 0)
        pdu = nullptr;
    // The message's own length field, as it came (0 when it has none).
    int pduLength = 0;
    sPduPlace place{};
    // The message need only reach the end of its length field here, not the PDU area. A message
    // whose PDU was refused above therefore still shows the length it claimed in the trace, which
    // helps to tell a damaged PDU from an absent one. This number is for tracing and bounds no
    // read.
    const cUceBaseMsg* h = pduPlaceOf(type, place) ? sipUceMsgOf(msg, place.lengthOffset + sizeof(uint32_t)) : nullptr;
    if (h != nullptr)
    {
        uint32_t field = 0;
        std::memcpy(&field, reinterpret_cast<const uint8_t*>(h) + place.lengthOffset, sizeof field);
        pduLength = static_cast<int>(field);
    }
    const int trans = sipControl.m_sipTransActive ? 1 : 0;
    // This matters only for the wording when nothing is read. When there is a PDU, eNamedArea has
    // a trace of its own and ePlainSpaced falls to the default one.
    const bool spaced = form == eUceHeaderTextTrace::eNamedArea || form == eUceHeaderTextTrace::ePlainSpaced;
    if (pdu == nullptr)
    {
        if (form == eUceHeaderTextTrace::eSpacedPduLength)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                           "NOT reading TransParamPDU, getMsgTrans() = %d, pduLength = %d", trans, pduLength);
        else if (spaced)
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId,
                           "NOT reading TransParamPDU, getMsgTrans() = %d, m_protocolDataLength = %d", trans,
                           pduLength);
        else
            SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "NOT reading TransParamPDU, getMsgTrans()=%d, pduLength=%d",
                           trans, pduLength);
        return {};
    }
    switch (form)
    {
    case eUceHeaderTextTrace::eNamedArea:
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "reading TransParamPDU from ptcdat %p",
                       static_cast<const void*>(pdu));
        break;
    case eUceHeaderTextTrace::eWithLength:
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "reading TransParamPDU, pduLength=%d", pduLength);
        break;
    // Nothing is traced yet, because this form prints the text itself and so has to wait until the
    // PDU has been read.
    case eUceHeaderTextTrace::eWithText: break;
    default: SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "reading TransParamPDU"); break;
    }
    std::string text = headerLinesOf(pdu);
    if (form == eUceHeaderTextTrace::eNamedArea)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "Read \n'%s'\nfrom PDU", text.c_str());
    else if (form == eUceHeaderTextTrace::eWithText)
        SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, traceId, "reading TransParamPDU, transparencyPart = %s", text.c_str());
    return text;
}

// Reads the transit body and its content type from the tunnelled data. True means that a body was
// found; the content type is optional and its absence does not change the result. On false both
// strings are as the caller passed them. The body is appended, so a caller that wants this body
// alone must pass an empty string.
bool uceReadTransitBody(const void* msg, int32_t type, std::string& body, std::string& contentType)
{
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, type);
    if (pdu == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // The item is handed out as a pointer and a length into the received message, without a copy.
    // A PDU without this item is an ordinary case and is not traced; other results are traced
    // before false is returned.
    if (const int rc = pdu->getTLV(cUcePduInfo::PDU_TRANSIT_BODY, &length, &data); rc != PDU_OK)
    {
        if (rc != PDU_NOT_FOUND)
            SIP_TRACE(SIP_TRC_INFO, "uceReadTransitBody: Error accessing PDU data %d", rc);
        return false;
    }
    // The transit body is appended to what the caller's text holds.
    body.append(reinterpret_cast<const char*>(data), length);
    // The first number is the caller's whole text after the append, the second the item alone: a
    // body that held 10 bytes and gains 200 is traced as 210 and 200.
    SIP_TRACE(SIP_TRC_INFO, "uceReadTransitBody: Accessed transit SipMimeBody, length %d   %d",
              static_cast<int>(body.size()), static_cast<int>(length));
    // The content type is the message's when it carries one; without one
    // the caller's text stays as it was.
    if (const int rc = pdu->readData(contentType, cUcePduInfo::eTLV_SipContentType); rc == PDU_OK)
        SIP_TRACE(SIP_TRC_INFO, "uceReadTransitBody: Accessed transit SipContentType, length %d",
                  static_cast<int>(contentType.size()));
    else if (rc != PDU_NOT_FOUND)
        SIP_TRACE(SIP_TRC_INFO, "uceReadTransitBody: Error accessing PDU data %d", rc);
    return true;
}

// Reads the tunnelled QSIG message into out. In contrast to uceReadTransitBody, out is replaced
// and not appended to, and that happens only after the read succeeded, so on false the caller's
// bytes are untouched.
bool uceReadQsigData(const void* msg, int32_t type, std::vector<uint8_t>& out)
{
    // A message without tunnelled data (or whose data cannot be read) has
    // no QSIG message either.
    const cUcePduInfo* pdu = sipUceReceivedPdu(msg, type);
    if (pdu == nullptr || !pdu->hasDataType(cUcePduInfo::PDU_QSIG_DATA))
    {
        SIP_TRACE(SIP_TRC_INFO, "UAGATE-INFO: No SipQ message in PDU data");
        return false;
    }
    SIP_TRACE(SIP_TRC_INFO, "UAGATE-INFO:SipQ message in PDU data");
    // A QSIG message is at most 1600 octets: a longer item is not one, and
    // the caller's bytes stay as they were.
    uint8_t buffer[kQsigDataMax];
    // Goes in as the room in buffer, 1600, and is used after the read as the number of octets to
    // copy. The type of 16 bits holds any size up to kQsigDataMax.
    uint16_t length = sizeof buffer;
    if (const int rc = pdu->readData(buffer, length, cUcePduInfo::PDU_QSIG_DATA); rc != PDU_OK)
    {
        SIP_TRACE(SIP_TRC_ERROR, "ERROR: cannot retrieve QSig message from PDU, error=%d", rc);
        return false;
    }
    out.assign(buffer, buffer + length);
    SIP_TRACE(SIP_TRC_INFO, "INFO: Copying %d QSIG bytes into msu", static_cast<int>(length));
    // The octets themselves at the hex-dump level.
    static constexpr unsigned kHexDumpLevel = 8;
    // Checked here so that the dump and its trace id are not worked out while the level is off.
    if (sipTraceOn(kHexDumpLevel))
        quvTraceHexRtt(sipTraceId(), kHexDumpLevel, 0, static_cast<int>(kHexDumpLevel), buffer, length);
    return true;
}

// Adds the headers the call's application builds from the engine message. They are appended in a
// fixed order, call type first and then, if asked for, the impact level. Without an application
// the text stays as it was and the caller is not told. The context is used unchecked and must not
// be null.
void sipAppendApplCallHeaders(cSipContext* ctx, const cUceBaseMsg* msg, std::string& text, bool withImpactLevel)
{
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
        return;
    // The cast is needed because this builder takes a non-const message; the impact level builder
    // below takes a const one.
    appl->sipConstructXBrandelCallTypeHeader(const_cast<cUceBaseMsg*>(msg), text);
    if (withImpactLevel)
        appl->sipConstructXBrandelILHeader(msg, text);
}

// Replaces the branch kept in the context, so it has to run before the request that is to carry
// the new branch is raised, as mediaInfoRequest does. The generator belongs to the thread and
// needs no lock.
void sipNewCollisionBranch(cSipContext* ctx)
{
    // A branch of its own for the request that ends or replaces a media
    // exchange: a fixed prefix, the time of day and a per-thread random
    // number.
    thread_local std::mt19937 generator{std::random_device{}()};
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // "z9hG4bKSNCLLC%ld%ld%u" written number by number: the prefix and the
    // three numbers always fit, so nothing is ever cut.
    constexpr std::string_view kPrefix = "z9hG4bKSNCLLC";
    // Zero-filled, which supplies the terminator: to_chars writes none.
    char branch[sizeof ctx->m_topViaBranch] = {};
    // A signed 64-bit number takes at most 20 characters with its sign, and the random number,
    // masked to 31 bits, at most 10 (2147483647). Greater than, not equal, leaves one byte for the
    // terminator. If the prefix grows or the context's field shrinks, the build stops here instead
    // of a branch being cut.
    static_assert(sizeof branch > kPrefix.size() + 20 + 20 + 10);
    std::memcpy(branch, kPrefix.data(), kPrefix.size());
    char* p = branch + kPrefix.size();
    // One byte short of the array, so the last byte stays zero whatever is written.
    char* const end = branch + sizeof branch - 1;
    // The numbers follow each other without separators or padding: 1700000000 seconds, 42
    // microseconds and random number 7 give z9hG4bKSNCLLC1700000000427. The leading z9hG4bK is the
    // cookie by which RFC 3261 marks a branch as unique to its transaction.
    p = std::to_chars(p, end, static_cast<long>(now.tv_sec)).ptr;
    p = std::to_chars(p, end, static_cast<long>(now.tv_usec)).ptr;
    std::to_chars(p, end, static_cast<unsigned>(generator() & 0x7FFFFFFFu));
    // The whole array is copied, zeros included, so nothing of a longer old branch remains behind
    // the new one.
    std::memcpy(ctx->m_topViaBranch, branch, sizeof branch);
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(), "new branch=%s", ctx->m_topViaBranch);
}

// The second half of suppressInviteWithoutSdp: it sends the prepared media information to the
// engine and puts the call into the state that waits for the confirmation. It fills the endpoint
// into the caller's message, so info is changed. A nonzero result is the send's own error code.
int uceEventMWCIMediaMod_suppressINVwithNoSDP_Cont(cSipContext* ctx, cUceMediaInfo* info)
{
    const bool traced = ctx->isCallTraced();
    // The value -1 stands for no representative endpoint; the message then keeps the association
    // it came with. The field and its parameter flag are set together, since the flag is what
    // marks the field as present.
    if (ctx->m_rmRepresentativeEpId != -1)
    {
        info->m_associatedEpid = ctx->m_rmRepresentativeEpId;
        setParam(*info, UCE_MSGPARAM_EXT3_ASSOCIATED_ENDPOINT);
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Updating associated EpId in the mediaInfo to: %d",
                       ctx->m_rmRepresentativeEpId);
    }
    const int rc = ctx->sendMediaInfoToUce(*info);
    // Leaving here keeps the call state and the last engine event as they were: the call must not
    // wait for a confirmation of a message that did not go out.
    if (rc != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Error: !! Unable to send media info message to UCE !!");
        return rc;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_MEDIAINFO;
    ctx->setCallState(eWaitForMediaCnfr, true);
    return 0;
}

namespace
{
// Multi-way call information types without a name in the engine's table:
// the end of a call served by a SIP appliance.
constexpr int32_t kMwciAsCallEnd1 = 185;
constexpr int32_t kMwciAsCallEnd2 = 186;
constexpr int32_t kMwciMediaInfoRequest = UCE_MWCI_MEDIA_INFO_REQ;

// Both ends belong to the range: with 30 and 35, the values 30 and 35 themselves match.
bool inRange(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// Event 208 with the engine's message and header lines (method may be
// empty), and the lines a step adds.
int raiseMwci(cSipContext* ctx, void* m, const std::string& method, const std::string& addedLines = std::string())
{
    // The application gets the message m as it was received, in its VytCom wrapping, together with
    // the header lines read from it. Lines added by the caller come after those. The result is 0
    // when the application took the event and 1 when it could not be raised; callers that must not
    // change state without an application test it.
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = m;
    req.m_method = method;
    req.m_headerText = uceHeaderText(m, UCE_MSGTYPE_MWC_INFO) + addedLines;
    if (sipRaiseOnAppl(ctx, UCE_APPL_MWC_INFO, &req) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(), "Unable to get SipApp pointer.");
        return 1;
    }
    return 0;
}

// A call whose application is gone cannot follow the engine any more.
int releaseWithoutAppl(cSipContext* ctx)
{
    // The timers are stopped before the release, and the result is 1, so the event counts as
    // failed even though the call has been dealt with.
    SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                   "ERROR: Invalid sipAppl pointer saved in the call ctx.");
    ctx->sipVytTmCancelTimer(true);
    ctx->sipReleaseCall(nullptr, 16, 0, 16, 0, std::string());
    return 1;
}

// The pointer is only printed, so null is fine here. The result is 0: an event that is passed over
// on purpose is not an error.
int ignoreMwci(cSipContext* ctx, const cSipBaseCallpAppl* appl)
{
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "Either ignore this MWCI or cannot find the associated application [%p]",
                   static_cast<const void*>(appl));
    return 0;
}

// Whether this leg's own peer listed UPDATE in an Allow header of its
// requests or responses. The other leg's UPDATE support says nothing of
// what this peer takes, and the flags of this side are cleared once the
// call is up.
bool farEndAllowsUpdate(const cSipContext* ctx)
{
    return ctx->m_updateSupported.allowedNameAndNumber != 0;
}

// The method that carries an update of the call's data to the far end:
// INFO for a QSIG call, UPDATE when the far end allows it, none otherwise.
std::string updateMethod(const cSipContext* ctx)
{
    // QSIG is tested first, so such a call gets INFO even if its peer also allows UPDATE. An empty
    // string means that there is no way to reach the far end, and callers must test for it before
    // they raise the event: raiseMwci accepts an empty method as well.
    if (ctx->getApplKind() == SIP_APPL_QSIG)
        return "INFO";
    return farEndAllowsUpdate(ctx) ? "UPDATE" : std::string();
}

// A security request that waits for an answer and cannot reach the far end
// (no UPDATE there, or no application) is answered now, not secure: else
// the leg that asked holds its peer's UPDATE until its timer runs out.
void answerUnreachableSpeRequest(cSipContext* ctx, const cUceMultiWayCallInfo& info)
{
    // Only a request has someone waiting at the other end; answering a response or another type
    // would send the engine a message nobody asked for.
    if (info.m_info.m_mwciSpeData.m_spe.m_speType != UCE_MWCI_SPE_REQUEST)
        return;
    SIP_CALL_TRACE(SIP_TRC_INFO, ctx->isCallTraced(), ctx->getTraceId(),
                   "SPE request cannot reach the far end: answered not secure");
    sipSendSpeToUce(ctx, UCE_MWCI_SPE_RESPONSE, false);
}

// The endpoint may not receive an INVITE without SDP: the engine gets the
// cached SDP as if a 200 OK had answered, and the call waits for its
// confirmation.
int suppressInviteWithoutSdp(cSipContext* ctx, const cUceMultiWayCallInfo& mwci)
{
    const bool traced = ctx->isCallTraced();
    ctx->m_bits.m_suppressInviteWithoutSDP = 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "setSuppressInviteWithoutSDP to: %d", 1);
    if (mwci.m_info.m_cisDisplay.m_numberPresent != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "CIS Display is provided.");
        // The context owns this block, and an earlier one is freed first so that repeated requests
        // do not pile up memory; free accepts null. It must stay malloc and free, not new and
        // delete. If the allocation fails the pointer is null and the flow goes on without the
        // saved display.
        std::free(ctx->m_cisDisplay);
        ctx->m_cisDisplay = std::malloc(sizeof mwci.m_info.m_cisDisplay);
        if (ctx->m_cisDisplay != nullptr)
        {
            std::memcpy(ctx->m_cisDisplay, &mwci.m_info.m_cisDisplay, sizeof mwci.m_info.m_cisDisplay);
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "INFO: Saved CIS Display on heap [0x%p]",
                           ctx->m_cisDisplay);
        }
    }
    // The version step comes before the media information is built from the same cached SDP, so
    // the message is formed from the SDP as stepped. Without a cached SDP the flow continues, with
    // null handed to sipFormMediaInfoMsg.
    cSdp* cached = ctx->getCachedSdpMsg();
    if (cached != nullptr)
        cached->m_nwSideSdp.sdpIncVersion();
    else
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Cached SDP not set.");
    auto info = std::make_unique<cUceMediaInfo>();
    if (ctx->sipFormMediaInfoMsg(*info, eActionRequest, SIP_MSG_200OK, 0, nullptr, 0, cached, nullptr, true, false) !=
        0)
        return 1;
    // The bandwidth update the MEDIAINFO waits for sends it later.
    if (suppressINVITEwithNoSDP_RmInterface(ctx, info.get(), "uceEventMWCIMediaMod_suppressINVwithNoSDP") == 0)
        return 0;
    // Reached when the resource manager step returned nonzero, which here means that there is
    // nothing to wait for: the message goes out at once. A result of 0 left the function above.
    return uceEventMWCIMediaMod_suppressINVwithNoSDP_Cont(ctx, info.get());
}

// The engine moves the caller's media elsewhere: before the answer, an
// endpoint with the media attribute gets a 302 whose Contact is this side,
// tagged with the engine context; otherwise the engine is told no (488).
int mwciRedirection(cSipContext* ctx, void* m, const cUceMultiWayCallInfo& mwci)
{
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Recvd UceMwcInfo for Redirection...");
    // Both conditions must hold for the 302: the endpoint has the media attribute and the call is
    // still before eSuccess. A call in eSuccess or beyond is refused, because a final answer
    // leaves no room for a redirect.
    if (!ctx->localBit(CTXL_EP_MEDIA_ATTR) || ctx->getCallState() >= eSuccess)
    {
        auto nack = std::make_unique<cUceMediaInfo>();
        ctx->sipFormMediaInfoMsg(*nack, eActionMediaRedirectionNack, SIP_MSG_INVITE, 488, nullptr, 0, nullptr, nullptr,
                                 false, false);
        return 0;
    }
    const cSipDialogBase* dialog = ctx->getApplicationDialog();
    if (dialog == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Cannot find valid dialog associated to this call.");
        return 1;
    }
    std::string user;
    std::string host;
    uint32_t port = 0;
    ctx->getRequestUriParts(user, host, port);
    // Any transport other than TCP and TLS is treated as UDP.
    const transportType_t transport = dialog->m_transportType == WIB_TT_TCP   ? WIB_TT_TCP
                                      : dialog->m_transportType == WIB_TT_TLS ? WIB_TT_TLS
                                                                             : WIB_TT_UDP;
    // The two parameters are added only where the builder left them out. Thus sip:100@host;maddr=a
    // becomes sip:100@host;transport=udp;maddr=a, the transport going in ahead of the maddr. For
    // sip:100@host the search for maddr finds nothing, the position is limited to the end of the
    // string, and both parameters are appended there, transport first. The order of the two steps
    // matters: the second appends at the end.
    std::string uri;
    sipBuildLocalTargetUri(uri, ctx->m_sipsFlag != 0, user.c_str(), dialog->getConnHdl(),
                           static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType), transport);
    // The redirected caller is told the transport and this side's own
    // address in every case: a UDP contact names its transport too, ahead
    // of the maddr, and a contact by name names the name as maddr.
    if (uri.find(";transport=") == std::string::npos)
        uri.insert(std::min(uri.find(";maddr="), uri.size()), ";transport=udp");
    if (uri.find(";maddr=") == std::string::npos)
        uri += std::string(";maddr=") +
               sipCmnControl.getIpAddrDotted(dialog->getConnHdl(),
                                             static_cast<XLA::ContactAddrType>(dialog->m_remoteTargetSet.m_addrType));
    // Room for two characters for each byte of the context id and the terminator: an id of 16
    // bytes would need 33.
    char engineContext[2 * sizeof(sCommonContextId) + 1] = {};
    ctxToStr(&ctx->m_destContext, engineContext, static_cast<int>(sizeof(sCommonContextId)));
    timeval now{};
    ::gettimeofday(&now, nullptr);
    // The rtag has three parts joined by dots: the engine context, the alias and the seconds
    // modulo 1000. The last part is not padded, so a time ending in 005 gives 5. The tag stands
    // inside the angle brackets and so belongs to the URI, not to the Contact header; a caller
    // that follows the redirect carries it back in its request URI.
    std::string lines = "Contact: <" + uri + ";rtag=" + engineContext + "." + ctx->m_uceAlias + "." +
                        std::to_string(now.tv_sec % 1000) + ">\r\n";
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "setting 302 contact as %s", lines.c_str());
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Unable to get SipApp pointer.");
        return 1;
    }
    // The impact level header is appended behind the finished Contact line, so that line must
    // already end with its line break.
    appl->sipConstructXBrandelILHeader(reinterpret_cast<const cUceBaseMsg*>(&mwci), lines);
    // The method is left empty here, and raiseMwci puts the lines built above behind those the
    // engine's message brought along.
    return raiseMwci(ctx, m, std::string(), lines);
}

// Handles the engine's request for new media information. The tests run in a fixed order: a call
// that is ending ignores it, a call in the middle of a media exchange queues it, a call not yet
// answered refuses it with 491, and only then is the endpoint asked for an offer, or its cached
// SDP used if it takes no INVITE without SDP.
int mediaInfoRequest(cSipContext* ctx, void* m, const cUceMultiWayCallInfo& mwci)
{
    const bool traced = ctx->isCallTraced();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Recvd UceMwcInfo for Media Info Req. m_trigBySipINVITE=%d",
                   mwci.m_info.m_trigBySipINVITE);
    // Taken before the state is looked at, so the priority is kept in the context even when the
    // request is then ignored, queued or refused.
    if (sipCmnControl.isMLPPEnabled())
        cSipRPriority::extractResourcePriorityFromUCEMWCI(&ctx->m_rPriority, mwci);
    const int32_t state = ctx->getCallState();
    if (state == eTerminating)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Call State is already terminated no further processing\n");
        return 0;
    }
    const bool qsig = ctx->getApplKind() == SIP_APPL_QSIG;
    // A QSIG call not yet answered whose QSIG side still owes the gateway a
    // message takes the request once that is done.
    bool qsigPending = false;
    // The QSIG side is asked only for a QSIG call below eCompleted. If its application is missing,
    // nothing counts as pending.
    if (cSipQsigAppl* qsigAppl = qsig && state < eCompleted ? ctx->getQsigAppl() : nullptr; qsigAppl != nullptr)
    {
        cSipQsigFacade facade(*qsigAppl);
        qsigPending = LNQTM::pendingData(&facade);
    }
    // This test has to stand before the one for calls not answered: a QSIG call with pending data
    // is below eCompleted by definition and would otherwise be refused with 491 instead of being
    // queued.
    if (state == eMediaModify || state == eSuccess || (qsig && ctx->m_bits.m_offerAnswerState == kOfferSentAnswerPending) ||
        qsigPending)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Queue the UCE MWCInfo with INFO type %d = UCE_MWCI_MEDIA_INFO_REQ", kMwciMediaInfoRequest);
        return uceEventQMediaMsg(ctx, m);
    }
    if (state < eCompleted)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Call State is not answered. Return UCE MediaInfoNack with 491 allow other side to retry.\n");
        auto nack = std::make_unique<cUceMediaInfo>();
        ctx->sipFormMediaInfoMsg(*nack, eActionNack, SIP_MSG_ERROR, 491, nullptr, 0, nullptr, nullptr, false, false);
        return 0;
    }
    // A new type is taken over only when the message marks it as present, it is not 0, and it
    // differs. With 1 stored, a 2 replaces it, while a 0 leaves the 1 in place.
    if (hasParam(mwci.m_info, UCE_MSGPARAM_SM_TYPE) && mwci.m_info.m_smType != 0 &&
        mwci.m_info.m_smType != ctx->m_farEndSmType)
    {
        ctx->m_farEndSmType = mwci.m_info.m_smType;
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Changing partner's smType to [%d]", ctx->m_farEndSmType);
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    if (appl == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Cannot find valid application associated to this call.");
        return 1;
    }
    // Decided before any of the re-INVITE's flags are set, so the path without an INVITE does not
    // leave the context marked as expecting a new offer.
    if (appl->getXlaEpAttrDoNotSendInviteWithoutSDP())
        return suppressInviteWithoutSdp(ctx, mwci);

    // Ask the endpoint for a new offer: a re-INVITE without SDP. The engine
    // waits for that offer, changed or not: the media change it asked for is
    // outstanding and the 200 OK's SDP goes to it as a request.
    ctx->m_mwciInfo = 1;
    ctx->m_bits.m_mediaModify = 1;
    ctx->m_bits.m_mediaModifyReplyRequired = 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "setMediaModifyReplyRequired to: %d", 1);
    ctx->setDelayedMediaStream(true);
    // Through the setter: the standby learns the reservation no longer
    // waits for an answer.
    ctx->resetRmAwaitingSdpAnswer();
    cSipCtxApplRequest req;
    req.m_ctx = ctx;
    req.m_uceMsg = m;
    req.m_method = "INVITE";
    req.m_headerText = uceHeaderText(m, UCE_MSGTYPE_MWC_INFO);
    appl->sipConstructXBrandelILHeader(reinterpret_cast<const cUceBaseMsg*>(&mwci), req.m_headerText);
    // A JSON body the engine passes on goes with the re-INVITE.
    if (!qsig && checkUcePduForJSON(sipUceReceivedPdu(m, UCE_MSGTYPE_MWC_INFO), req.m_jsonBody) == 0 &&
        !req.m_jsonBody.empty())
        req.m_flags |= cSipCtxApplRequest::FLAG_JSON_BODY;
    // Has to come before the raise below, so that the context holds the new branch when the
    // re-INVITE is built.
    sipNewCollisionBranch(ctx);
    sipRaiseOnAppl(ctx, UCE_APPL_MWC_INFO, &req);
    // The far end's answer may be a hold through the endpoint's MTP.
    if (ctx->m_bits.m_xlaEpAttrMtp != 0)
        ctx->m_bits.m_mtpHoldCall = 1;
    ctx->m_bits.m_offerExpected = 1;
    SIP_CALL_TRACE(SIP_TRC_DETAIL, traced, ctx->getTraceId(), "setOfferExpected(TRUE)");
    ctx->m_trigBySipInvite = mwci.m_info.m_trigBySipINVITE;
    // From here on another media information request finds the call in eMediaModify and is queued
    // by the test above, which keeps two re-INVITEs from overlapping.
    ctx->setCallState(eMediaModify, true);
    return 0;
}
}  // namespace

// Entry for multi-way call information from the engine. The message must hold the whole fixed
// part, which is what allows the fields of m_info to be read without further length checks. The
// type then picks the action. The result is 0 for events handled or passed over on purpose, 1 for
// failures, and for types delegated to another function whatever that one returns.
int uceEventMWCInfo(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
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
    ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    // An answered call that is held through the endpoint's MTP is handled by the confirmation
    // handler, which queues most types. The hold flag is the one mediaInfoRequest sets after its
    // re-INVITE. The handler's own result is dropped and 0 returned.
    if (ctx->getCallState() == eCompleted && ctx->m_bits.m_xlaEpAttrMtp != 0 && ctx->m_bits.m_mtpHoldCall != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UAGATE: MTP call flow Queue the Message: %d", type);
        uceEventMWCInfoCnfr(c, m);
        return 0;
    }
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    // Since trunk is false without an application, a case that has tested trunk need not test appl
    // again.
    const bool trunk = appl != nullptr && appl->isSipNNIAppl();
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "UCE_MWCI_CALL_TRANSFER_ALLOWED");
        return 0;
    case UCE_MWCI_CALL_TRANSFER_DENIED:
    case UCE_MWCI_CALL_TRANSFER_FAIL: {
        // A failure that comes late, after the call has left the transfer state, must not pull the
        // call back to eCompleted, so it is passed over with 0.
        if (ctx->getCallState() != eCallTransfer)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "Received a call transfer failure event, but not in call transfer state. Ignore.");
            return 0;
        }
        ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        // A call whose application is gone keeps its state: nothing told the
        // transferor the transfer failed.
        if (raiseMwci(ctx, m, std::string()) != 0)
            return 1;
        // Undone only after the application has taken the event; together with the state below
        // this returns the leg to a normal answered call.
        ctx->m_bits.m_blindTransfer = 0;
        ctx->setCallState(eCompleted, true);
        return 0;
    }
    case UCE_MWCI_MEDIA_INFO_REQ: return mediaInfoRequest(ctx, m, *info);
    case UCE_MWCI_REDIRECTION: return mwciRedirection(ctx, m, *info);
    case UCE_MWCI_CALL_TRANSFER_SUCCESS:
        // Tested ahead of the timer and the state change: without an application the call goes
        // through the release path instead, which stops the timers itself.
        if (appl == nullptr)
            return releaseWithoutAppl(ctx);
        ctx->sipVytTmCancelTimer(SIP_TIMER_REFERACK);
        raiseMwci(ctx, m, std::string());
        // After a successful transfer this leg is finished, and it moves to eTerminating whatever
        // raising the event returned.
        ctx->setCallState(eTerminating, true);
        return 0;
    case UCE_MWCI_SIPQ_CALLREROUTE_INV:
    case UCE_MWCI_SIPQ_CALLREROUTE_RE:
    case UCE_MWCI_SIPQ_CALLREROUTE_RR:
    case UCE_MWCI_SIPQ_DIVLEGFAILED:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "Recvd UceMwcInfo for %d, UCE_MWCI_SIPQ_CALLREROUTE_INV or UCE_MWCI_SIPQ_CALLREROUTE_RE et. al., "
                       "...",
                       type);
        // Without an application these are passed over with 0. The test is made here because
        // raiseMwci would report 1.
        return appl != nullptr ? raiseMwci(ctx, m, "INFO") : 0;
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
    case UCE_MWCI_NOTIFY_OK: {
        // The large conference's application tells its subscriber with a
        // NOTIFY; no other call takes these.
        int rc = 0;
        if (ctx->m_bits.m_largeConfCall != 0)
        {
            if (type == UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED)
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "Large Conf INFO: Received UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED send NOTIFY Trying");
            else
                SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                               "Large Conf INFO: rcvd UCE_MWCI_NOTIFY_OK, send NOTIFY, sipContext = [0x%p] \n",
                               static_cast<void*>(ctx));
            rc = raiseMwci(ctx, m, "NOTIFY");
            // Without its application the conference leg keeps its state.
            if (rc != 0)
                return rc;
        }
        else
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                           "Large Conf ERROR: not suppoted for application type %d.",
                           static_cast<int>(ctx->getApplKind()));
        // Only the acceptance moves the call to eCompleted, and it does so for a call that is not
        // a large conference too. UCE_MWCI_NOTIFY_OK leaves the state alone.
        if (type == UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED)
            ctx->setCallState(eCompleted, true);
        return rc;
    }
    case UCE_MWCI_IRM_REQUEST:
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Recvd UceMwcInfo with IRM Info Req...");
        return uceEventMWCInfoCpuCtRmInterface(ctx, &info->m_info.m_sdp, info->m_info.m_mwciSpeData.m_irm.m_value,
                                               "uceEventMWCInfo");
    case UCE_MWCI_UPDATE_CTX_REQ: return ctx->sipProcessSendUceMWCInfo(info);
    case UCE_MWCI_SPE: {
        // A security message needs both a method the far end takes and an application to send it.
        // If either is missing, a request is answered on the spot and the event ends with 0.
        const std::string method = updateMethod(ctx);
        if (method.empty() || appl == nullptr)
        {
            answerUnreachableSpeRequest(ctx, *info);
            return ignoreMwci(ctx, appl);
        }
        // Remembered for UPDATE only; a security message sent as INFO on a QSIG call leaves the
        // last type unchanged.
        if (method == "UPDATE")
            ctx->m_lastMwciType = UCE_MWCI_SPE;
        appl->cancelMediaInfoReceiptTimer();
        return raiseMwci(ctx, m, method);
    }
    case UCE_MWCI_DISPLAY_UPDATE: {
        // Clearing the method is how the trunk rule below says no, since an empty method leads to
        // ignoreMwci. A trunk call with privacy setting 1 and display updates asked for keeps
        // UPDATE; with setting 0, or without the request, it gets nothing. QSIG calls are exempt
        // and keep INFO.
        std::string method = updateMethod(ctx);
        // A trunk passes a display update on only for an endpoint whose
        // privacy setting allows it and that asked for display updates.
        if (trunk && ctx->getApplKind() != SIP_APPL_QSIG &&
            !((ctx->m_epPrivacySupport == 1 || ctx->m_epPrivacySupport == 2) &&
              ctx->m_bits.m_xlaAttrSendDisplayUpdate != 0))
            method.clear();
        if (method.empty() || appl == nullptr)
            return ignoreMwci(ctx, appl);
        // Runs before the raise, so the call's priority is up to date when the UPDATE is built. An
        // INFO does not trigger this step.
        if (method == "UPDATE" && sipCmnControl.isMLPPEnabled())
            cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx, *info);
        return raiseMwci(ctx, m, method);
    }
    // The order of the conditions matters: the priority update runs as soon as MLPP is enabled,
    // before the far end's support or the application is looked at. The call's own precedence is
    // therefore brought up to date even when no UPDATE can be sent.
    case UCE_MWCI_PL_UPDATE_INFO_DATA:
        // A precedence update goes to the far end when it changed the call's.
        if (sipCmnControl.isMLPPEnabled() && cSipRPriority::updateResourcePriorityFromUCEMWCI(ctx, *info) &&
            farEndAllowsUpdate(ctx) && appl != nullptr)
            return raiseMwci(ctx, m, "UPDATE");
        return 0;
    case kMwciAsCallEnd1:
    case kMwciAsCallEnd2:
        // The missing application is tested before the appliance setting, so such a call is
        // released on any system, and not only on an appliance.
        if (appl == nullptr)
            return releaseWithoutAppl(ctx);
        if (!sipCmnControl.getAsSipAppliance())
        {
            // Only a SIP appliance acts on these types; elsewhere the call
            // keeps its state.
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "MWCI type %d is handled on a SIP appliance only; the call keeps its state", type);
            return 0;
        }
        // The trunk's application is told before the state changes. For other applications nothing
        // is raised, but the call still moves to eTerminating.
        if (trunk)
            raiseMwci(ctx, m, std::string());
        else
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Ignoring this MWCI for non NNI interfaces...");
        ctx->setCallState(eTerminating, true);
        return 0;
    case UCE_MWCI_HOOK_FLASH_INVOKE:
        if (trunk)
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
            // The message starts out value-initialized and only its type is filled in. It is sent
            // with the fixed length, so no variable part goes with it. The engine gets this answer
            // because no trunk is there to pass the hook flash on.
            auto resp = std::make_unique<cUceMultiWayCallInfo>();
            resp->m_info.m_multiWayCallInfoType = UCE_MWCI_HOOK_FLASH_INVOKE_RESP;
            ctx->sipSendUceMsg(UCE_MSGTYPE_MWC_INFO, resp.get(), static_cast<int>(cUceMultiWayCallInfo::kFixedLength),
                               0, nullptr, nullptr);
        }
        // Holds for both branches: the call is in eCompleted whether the flash was passed on or
        // refused.
        ctx->setCallState(eCompleted, true);
        return 0;
    default: break;
    }
    // Types without a case of their own that are passed on to the far end as they are. The bounds
    // are inclusive: 30, 35 and 121 are forwarded, while 36 and 126 fall through to the error
    // below. A type that has a case above returns there and does not reach this test, even if its
    // number lies in one of the ranges.
    if (inRange(type, 30, 35) || type == 121 || inRange(type, 127, 130) || type == 142)
    {
        const std::string method = updateMethod(ctx);
        if (method.empty() || appl == nullptr)
            return ignoreMwci(ctx, appl);
        return raiseMwci(ctx, m, method);
    }
    SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "ERROR: Received Invalid event from UCE, ignore..");
    return 1;
}

// Handles multi-way call information while a media exchange is open. Few types are acted on at
// once: context updates, IRM requests, security messages, the call transfer events of a private
// trunk and a successful transfer, and for QSIG calls everything but the media information
// request. The rest goes to the queue and waits for the exchange to end.
int uceEventMWCInfoCnfr(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* info = reinterpret_cast<const cUceMultiWayCallInfo*>(sipUceMsgOf(m, cUceMultiWayCallInfo::kFixedLength));
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Null ptr(s) -sipContext");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    if (info == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Null ptr(s) = mwcInfoMsg");
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    const int32_t type = info->m_info.m_multiWayCallInfoType;
    const bool qsig = ctx->getApplKind() == SIP_APPL_QSIG;
    if (type == UCE_MWCI_UPDATE_CTX_REQ)
        return ctx->sipProcessSendUceMWCInfo(info);
    if (type == UCE_MWCI_IRM_REQUEST)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "UAGATE: Received UCE MWCInfo for CPU/Transfer RM interface with Event number: %d",
                       info->m_info.m_mwciSpeData.m_irm.m_value);
        return uceEventMWCInfoCpuCtRmInterface(ctx, &info->m_info.m_sdp, info->m_info.m_mwciSpeData.m_irm.m_value,
                                               "uceEventMWCInfoCnfr");
    }
    // A QSIG call is left out because its method is INFO and thus not empty. For other calls this
    // mirrors the rule in uceEventMWCInfo: a request is answered not secure so that the leg that
    // asked does not wait.
    if (type == UCE_MWCI_SPE && !qsig && (updateMethod(ctx).empty() || ctx->getSipAppl() == nullptr))
    {
        answerUnreachableSpeRequest(ctx, *info);
        return 0;
    }
    // The method is left empty here, unlike in uceEventMWCInfo, which passes INFO or UPDATE.
    if (type == UCE_MWCI_SPE || (qsig && type != UCE_MWCI_MEDIA_INFO_REQ))
        return raiseMwci(ctx, m, std::string());
    // Only the media information request of a QSIG call is left at this point. It needs a new
    // offer, so it has to wait.
    if (qsig)
        return uceEventQMediaMsg(ctx, m);
    cSipBaseCallpAppl* appl = ctx->getSipAppl();
    // The test relies on the order of the numbers: any type numbered between the two constants
    // counts as a transfer event, so a new type must not be placed between them unless it belongs
    // there.
    if (inRange(type, UCE_MWCI_CT_COMPLETE_PRIMARY, UCE_MWCI_CT_ACTIVE_SECONDARY))
    {
        // The flag is true only for a trunk to a private network; a missing application gives
        // false. In other cases the event is dropped with 0 and not queued.
        const bool privateTrunk = appl != nullptr && appl->isSipNNIAppl() && appl->getSipPrivateNetwork();
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Private Network=%d.", privateTrunk ? 1 : 0);
        return privateTrunk ? raiseMwci(ctx, m, "INFO") : 0;
    }
    if (type == UCE_MWCI_CALL_TRANSFER_SUCCESS)
    {
        // The transfer is done: the open re-INVITE is acknowledged and the
        // leg ends.
        if (appl == nullptr)
        {
            SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Unable to get SipApp pointer.");
            return 1;
        }
        // The ACK must come first: SIP completes an INVITE that got a 2xx with an ACK, and the BYE
        // then ends the dialog.
        sipSendApplRequest(ctx, "ACK", 0);
        sipSendApplRequest(ctx, "BYE", 0);
        // Overwrites the type stored at the top of the function, so from here on the call looks as
        // if the engine had released it.
        ctx->m_lastUceEvent = UCE_MSGTYPE_RELEASE;
        ctx->setCallState(eTerminating, true);
        return 0;
    }
    return uceEventQMediaMsg(ctx, m);
}

// Used where multi-way call information is not acted on: apart from context updates, which are
// handled at once, each type is queued. The message id is checked here as well as the length, so a
// message of another type is refused with 1 before any of its fields are used.
int sipHandleMWCIEventMsg(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "(%s) Sip Ctx NULL. Handle fail", "");
        return 1;
    }
    const bool traced = ctx->isCallTraced();
    const auto* info = reinterpret_cast<const cUceMultiWayCallInfo*>(sipUceMsgOf(m, cUceMultiWayCallInfo::kFixedLength));
    if (info == nullptr || info->m_messageId != UCE_MSGTYPE_MWC_INFO)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "(%s) Not a UCE_MSGTYPE_MWC_INFO. Handle fail.",
                       ctx->getCallId());
        return 1;
    }
    ctx->m_lastUceEvent = UCE_MSGTYPE_MWC_INFO;
    if (info->m_info.m_multiWayCallInfoType == UCE_MWCI_UPDATE_CTX_REQ)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "(%s) UAGATE: Received UCE MWCInfo with INFO type %d = UCE_MWCI_UPDATE_CTX_REQ", ctx->getCallId(),
                       UCE_MWCI_UPDATE_CTX_REQ);
        return ctx->sipProcessSendUceMWCInfo(info);
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "(%s) Queue the MWCInfo", ctx->getCallId());
    return uceEventQMediaMsg(ctx, m);
}

// Turns the engine's event type into a provisional SIP code: 2 gives 181, 3 gives 182, 4 and 7
// give 183. Other values, such as 0 or 5, fall back to 180.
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

// Takes the SIP code, as sipConvertEventToMsgType returns it, and not the event type. Passing the
// event type 3 directly would give SIP_MSG_RINGING instead of SIP_MSG_QUEUED.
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

// Picks the provisional code for an address complete message. With m_smType 1 the event type
// decides. Otherwise the result is 183 only if the backward call indicators are marked as present
// and the called party status is not 1: status 0 with indicators gives 183, while status 1, or no
// indicators at all, gives 180.
int get_18XType(const cUceAddrCompl* acm)
{
    if (acm->m_smType == 1)
        return sipConvertEventToMsgType(acm->m_eventType);
    return hasParam(*acm, UCE_MSGPARAM_BACKWARD_CALL_INDICATORS) && acm->m_calledPartyStatus != 1 ? 183 : 180;
}

// The same decision with traces. The status is traced only when it was what led to 183, that is
// not when the event type decided.
int get_18XType(const cUceAddrCompl* acm, const cSipContext* ctx)
{
    const int code = get_18XType(acm);
    const bool traced = ctx->isCallTraced();
    if (acm->m_smType != 1 && code == 183)
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Address complete:: BCI value  is :%d",
                       acm->m_calledPartyStatus);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "Address complete:: 18X value is set to:%d", code);
    return code;
}

// Only 403 is mapped, to 603; other codes, 404 for example, come back unchanged.
int convert4xxCauseto6xx(int code)
{
    return code == 403 ? 603 : code;
}

// Compares a new SDP with the engine-side SDP stored in the context: 0 means identical, nothing to
// send, and 1 means changed. When something needed for the comparison is missing the answer is 1,
// so that an SDP is sent once too often rather than lost. Nothing is stored here; the context
// keeps its old SDP.
int compareUceSideSDP(cSipContext* ctx, const cSdpNegotiator* sdp)
{
    const bool traced = ctx->isCallTraced();
    const cSdp* stored = ctx->getSdpMsg();
    // The setting picks one of two comparisons, and this branch always returns: by body, or by the
    // o= line further down. In SDP the o= line carries the session id and version, so that
    // comparison tells a new version and not a different text.
    if (sipControl.m_compareSdpBody != 0)
    {
        if (stored != nullptr && sdp != nullptr && stored->m_uceSideSdp.compareSdpByBody(sdp) == 0)
        {
            SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                           "(%s) Uce msg::compareSdpByBody returned SDP_SUCCESS. SDP is identical, do not send.",
                           "compareUceSideSDP");
            return 0;
        }
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "(%s) uce msg::SDP has changed.", "compareUceSideSDP");
        return 1;
    }
    if (stored == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "(%s) Uce msg:: sdpPtr equals NULL. Send out SDP, let EP decide action.", "compareUceSideSDP");
        return 1;
    }
    if (!stored->m_uceSideSdp.isSdpPresent())
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "(%s) Uce msg:: getUceSdp has failed. Send out SDP, let EP decide action.", "compareUceSideSDP");
        return 1;
    }
    // A null SDP skips the comparison and counts as changed.
    if (sdp != nullptr && stored->m_uceSideSdp.compareSdpOLine(sdp) == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                       "(%s) Uce msg::compareSdpOLine returned SDP_SUCCESS. SDP is identical, do not send.",
                       "compareUceSideSDP");
        return 0;
    }
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "(%s) Uce msg::compareSdpOLine returned SDP_FAILURE. SDP has changed.", "compareUceSideSDP");
    return 1;
}

// Accepts a null context and a context without an SDP; both give false.
bool uceSdp(const cSipContext* ctx)
{
    return ctx != nullptr && ctx->getSdpMsg() != nullptr && ctx->getSdpMsg()->m_uceSideSdp.isSdpPresent();
}

// Decides whether the SDP of an address complete or progress message is to be handled.
// sdpHasChanged is written only when the result is true, so a caller must not read it after false
// unless it set it beforehand. No length is passed in: the message must already be known to hold
// the whole fixed part of its type.
bool uceEventHandleSdp(cSipContext* ctx, const cUceBaseMsg* msg, bool& sdpHasChanged)
{
    const bool traced = ctx->isCallTraced();
    const cSdpNegotiator* sdp = nullptr;
    bool ringback = false;
    bool newSdp = false;
    const char* what = nullptr;
    // The message id decides which layout the pointer is cast to, and each branch collects the
    // same facts, so the logic below need not know the type.
    if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_ADDRCOMPL)
    {
        const auto* acm = reinterpret_cast<const cUceAddrCompl*>(msg);
        // A view of the negotiator area inside the message, not a copy; it must not outlive msg.
        sdp = reinterpret_cast<const cSdpNegotiator*>(&acm->m_sdpNegotiator);
        ringback = acm->m_farEndRingBack != 0;
        newSdp = hasParam(*acm, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        what = "UceAddrCompl";
    }
    else if (msg != nullptr && msg->m_messageId == UCE_MSGTYPE_PROGRESS)
    {
        const auto* progress = reinterpret_cast<const cUceProgress*>(msg);
        sdp = reinterpret_cast<const cSdpNegotiator*>(&progress->m_sdpNegotiator);
        ringback = progress->m_farEndRingBack != 0;
        newSdp = hasParam(*progress, UCE_MSGPARAM_EXT1_NEW_SDP_INCLUDED);
        what = "UceProgress";
    }
    else
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "(%s) Not Valid UCE message,...exit here",
                       "uceEventHandleSdp");
        return false;
    }
    const bool present = sdp->isSdpPresent();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "(%s) %s received with%s, m_farEndRingBack flag(%s)",
                   "uceEventHandleSdp", what, present ? " SDP" : "out SDP", ringback ? "true" : "false");
    // An SDP alone is not enough: without the far end ringback flag it is left alone, and the flag
    // without an SDP has nothing to handle.
    const bool handle = present && ringback;
    // A message that marks its SDP as new is believed without a comparison; compareUceSideSDP runs
    // only when that mark is missing.
    if (handle)
        sdpHasChanged = newSdp || compareUceSideSDP(ctx, sdp) != 0;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(), "(%s) Handle SDP(%s)%s", "uceEventHandleSdp",
                   handle ? "TRUE" : "FALSE",
                   handle ? (sdpHasChanged ? ", sdpHasChanged(TRUE)" : ", sdpHasChanged(FALSE)") : "");
    return handle;
}

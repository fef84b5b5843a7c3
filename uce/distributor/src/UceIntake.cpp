// Call-engine message intake: a checked call-engine message becomes the one
// event of the message, with its owner model, its call context and the
// services it starts or stops; messages that cannot be served are answered.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "OpRttCallTrace.h"
#include "QuvVytCom.h"
#include "UceLegMsg.h"
#include "UceCmnUtils.h"
#include "UceContextHdlr.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceInfoRequest.h"
#include "UceMediaInfo.h"
#include "UceMessageMgr.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceTie.h"
#include "UceStatistics.h"
#include "SvcUtility.h"
#include "UceTrace.h"
#include "UceDistributor.h"
#include "VytTypes.h"

// Three intake methods turn the current message into m_event: they settle event id and owner
// model, find the call context through m_ctxHdlr and hand the event out. A true result means the
// event is ready; false means the message ends here, having been handled on the spot, dropped or
// answered. UceRWcontext and UceCurrCtxname are used only after a successful context lookup, so
// that order must stay. The answering methods build a release or its acknowledgement from
// UceCurrentMsg, with the two contexts exchanged.
#define IN_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
constexpr uint32_t kSetupTraceIdOffset = 7006;
constexpr uint32_t kSetupTraceIdSize = 65;
constexpr uint32_t kSetupServiceOffset = 9704;
constexpr int32_t kCstaService = 97;
constexpr int32_t kMediaServerModel = 58;
constexpr int32_t kMsNotify = 153;
constexpr uint32_t kMsRequestIdOffset = 280;
constexpr uint32_t kMediaInfoBody = 1652;
constexpr uint32_t kMwciInfoOffset = 80;
constexpr uint32_t kMwciInfoSize = 5960;
// Built with offsetof, so it follows the layout of sUceMWCInfo.
constexpr uint32_t kMwciFlagsOffset = kMwciInfoOffset + offsetof(sUceMWCInfo, m_mwciFlags);
constexpr int32_t kCallTransferService = 55;
constexpr uint32_t kTieRequestBody = 16;
constexpr uint32_t kTieResponseBody = 3316;
constexpr uint32_t kMsQosReportOffset = 1892;
constexpr uint32_t kQosReportMax = 2047;

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for T. There
// is no length check: offset plus sizeof(T) must lie within the message.
template <typename T>
T readAt(const uint8_t* msg, uint32_t offset)
{
    T v;
    std::memcpy(&v, msg + offset, sizeof v);
    return v;
}

// Copies `n` bytes of the message from `offset` into the event data, never
// beyond the bytes received (the rest stays zero).
void copyBody(UceCallEvent* event, const uint8_t* msg, uint32_t len, uint32_t offset, uint32_t n)
{
    // Must come first, since len - offset is unsigned and would wrap. Example: with len 500,
    // offset 72 and n 1652, 428 bytes are copied.
    if (offset >= len) return;
    if (n > len - offset) n = len - offset;
    if (n > UCE_EVENT_DATA_SIZE) n = UCE_EVENT_DATA_SIZE;
    event->write_data(0, msg + offset, n);
}

// Types that have two event ids, one for each call side: intakeCallMessage adds the side, 0 or 1,
// to the type to get the event id.
bool isPairedType(int32_t type)
{
    switch (type) {
    case UCE_MSGTYPE_PROGRESS:
    case UCE_MSGTYPE_FACILITY:
    case UCE_MSGTYPE_MEDIAINFO:
    case UCE_MSGTYPE_RELEASE:
    case UCE_MSGTYPE_RELEASEACK:
    case UCE_MSGTYPE_INFORMATION:
    case UCE_MSGTYPE_MWC_INFO: return true;
    default: return false;
    }
}

// The quality-of-service report carried in the tunnelled data of a RELEASE
// or RELEASEACK, as text in `out`; false when the message carries none. The
// area was checked against the received length at intake.
bool qosReportOf(const uint8_t* msg, uint32_t len, int32_t type, char (&out)[kQosReportMax + 1])
{
    // The two message classes keep the length field at different places, and every type other than
    // RELEASE is read with the RELEASEACK layout. Callers must therefore pass only these two
    // types.
    const uint32_t lengthOffset =
        type == UCE_MSGTYPE_RELEASE ? cUceRelease::kPduLengthOffset : cUceReleaseAck::kPduLengthOffset;
    const uint32_t areaOffset = lengthOffset + 4;
    // The length test goes first: a message longer than areaOffset surely contains the four bytes
    // of the length field in front of it.
    if (len <= areaOffset || readAt<uint32_t>(msg, lengthOffset) == 0) return false;
    const auto* pdu = reinterpret_cast<const cUcePduInfo*>(msg + areaOffset);
    const uint8_t* value = nullptr;
    uint32_t n = 0;
    if (pdu->getPduItem(cUcePduInfo::PDU_QOS_HEADER, &value, &n) != PDU_OK || value == nullptr) return false;
    // The text ends at the first zero byte, at the item's length or at 2047 bytes, whichever is
    // first, so the terminator always fits into the 2048 bytes of out. An empty text counts as no
    // report.
    n = static_cast<uint32_t>(::strnlen(reinterpret_cast<const char*>(value), n < kQosReportMax ? n : kQosReportMax));
    std::memcpy(out, value, n);
    out[n] = '\0';
    return n > 0;
}

// Appends an entry as it stands, without looking at action or service id. Once the list is full,
// further entries are dropped silently, so the order of the calls decides which ones remain.
void addService(sServiceInitList& list, const uint8_t* entry)
{
    if (list.count >= UCE_SVC_INIT_MAX) return;
    std::memcpy(&list.entry[list.count], entry, sizeof(sServiceInitEntry));
    ++list.count;
}

// A blind-transfer or consultation-transfer request, of a phone or of a CSTA
// request, is the call-transfer service's to carry out: the service is
// started for the call (when it is loaded), so that it sees the request.
void startCallTransferService(sServiceInitList& list, const uint8_t* raw, uint32_t len)
{
    // A message that ends at or before the flags field starts nothing.
    if (len <= kMwciFlagsOffset) return;
    const int32_t kind = readAt<int32_t>(raw, kMwciInfoOffset + offsetof(sUceMWCInfo, m_multiWayCallInfoType));
    if (kind != UCE_MWCI_BLIND_TRANSFER_REQ && kind != UCE_MWCI_CALL_TRANSFER_REQ) return;
    const sServiceInitEntry start{UCE_SVC_ACTION_START, kCallTransferService};
    // The local entry is passed as bytes because addService also takes entries straight out of a
    // message.
    addService(list, reinterpret_cast<const uint8_t*>(&start));
}
}  // namespace

// Needs a current context, so it is called only after a successful lookup. The text is a format
// string and must take exactly two integers, the process id and then the trace id.
void UceMessageMgr::makeCallTraced(const char* text)
{
    UceRWcontext->setCallTraceActive(UceCurrentMsg);
    UceRWcontext->setCallTraceId(UceCurrentMsg->m_traceId);
    IN_TRACE(4, text, my_pid, UceCurrentMsg->m_traceId);
}

// Works in fixed order: trace state, owner and call side, event id, type-specific data and
// services, context, and last the event's ids. event is assigned only on success; list is emptied
// before the type is examined and may already hold entries when false is returned.
bool UceMessageMgr::intakeCallMessage(const VytComMsgInfo_t&, UceEvent*& event, sServiceInitList& list)
{
    cUceBaseMsg* msg = UceCurrentMsg;
    const auto* raw = reinterpret_cast<const uint8_t*>(msg);
    const int32_t type = msg->m_messageId;

    // Preset with the message's own id, then passed by address so that getCombinedTrcId can
    // replace it.
    globalCallTrace_id = msg->m_traceId;
    int detailed = 0;
    getCombinedTrcId(msg->m_traceId, &globalCallTrace_id, &detailed);
    globaldetailedTraceFlag = detailed ? 1 : 0;
    // Set in the message itself, because the release answers copy the flag from there and the
    // tracing of the call is decided by it further down.
    if (globalCallTrace_id > 0) msg->m_traceFlag = 1;
    if (globaldetailedTraceFlag) vytTraceIsOn = 1;

    // The alias field may use all 16 bytes without a terminator, hence the extra byte.
    char sender[17];
    std::memcpy(sender, msg->m_sourceAliasName.aliasName, 16);
    sender[16] = '\0';
    // For senders whose alias begins with this prefix, the source context is traced as the plain
    // integer at offset 4 instead of as a context name.
    if (std::strncmp(sender, "uagate", 6) == 0)
        IN_TRACE(5, "DIST<%d>  Got UCE MSG: %d, sent by: %s, src_ctx: %d", my_pid, type, sender,
                 readAt<int32_t>(raw, 4));
    else
        IN_TRACE(5, "DIST<%d >  Got UCE MSG: %d, sent by: %s, src_ctx: %s", my_pid, type, sender,
                 ctxToStr(msg->m_sourceContext));

    // Owner model from the call side.
    uceModelID_t owner = 1;
    // Side 0 gives owner 1 and side 1 gives owner 2. A side in the service range is itself the
    // owner. For that and for an invalid side, m_callSide is set to 0, since the event id and the
    // answers below need a plain side.
    if (msg->m_callSide == 0 || msg->m_callSide == 1) {
        owner = msg->m_callSide + 1;
    } else if (msg->m_callSide >= UCE_CALL_SIDE_FIRST_SERVICE && msg->m_callSide <= UCE_CALL_SIDE_LAST_SERVICE) {
        owner = msg->m_callSide;
        msg->m_callSide = 0;
        IN_TRACE(5, "DIST<%d>  Event owner id set to service id=%d", my_pid, owner);
    } else {
        msg->m_callSide = 0;
        IN_TRACE(3, "DIST<%d> Invalid callSide in UCE MSG", my_pid);
    }
    const int32_t side = msg->m_callSide;
    // Uses the corrected side: a RELEASE from side 1 becomes UCE_MSGTYPE_RELEASE + 1, one from a
    // service stays UCE_MSGTYPE_RELEASE. Types outside the paired set keep their number whatever
    // the side.
    eUceEventID eventId = static_cast<eUceEventID>(isPairedType(type) ? type + side : type);
    UceCallEvent* ev = m_event;
    list.count = 0;

    switch (type) {
    case UCE_MSGTYPE_SETUP: {
        const uint64_t params = readAt<uint64_t>(raw, 72);
        // The byte at 7071 counts only when the parameter bit announces it. It directly follows
        // the trace identifier, which takes 65 bytes from 7006. The result goes into the first
        // word of the event data.
        const uint32_t word0 = ((params & 0x2000) != 0 && raw[7071] != 0) ? 1 : 0;
        ev->write_data(0, &word0, sizeof word0);
        addService(list, raw + kSetupServiceOffset);
        break;
    }
    case UCE_MSGTYPE_SETUPREQUEST: {
        addService(list, raw + kSetupServiceOffset);
        // The list was empty, so this is the entry just taken from the message. If it already
        // starts service 97 the list stays at one entry; otherwise the start of 97 is added behind
        // it, so that this service is asked for in either case.
        const sServiceInitEntry first = list.entry[0];
        if (first.action != UCE_SVC_ACTION_START || first.serviceId != kCstaService) {
            const sServiceInitEntry csta{UCE_SVC_ACTION_START, kCstaService};
            addService(list, reinterpret_cast<const uint8_t*>(&csta));
        }
        break;
    }
    case UCE_MSGTYPE_MEDIAINFO: {
        copyBody(ev, raw, m_rawLen, sizeof(cUceBaseMsg), kMediaInfoBody);
        IN_TRACE(5, "DIST<%d> MSG map to event: %s[%s,%s]", my_pid, eventIdToStr(eventId),
                 mediaPurposeToStr(readAt<int32_t>(raw, 552)), mediaActionToStr(readAt<int32_t>(raw, 556)));
        break;
    }
    case UCE_MSGTYPE_RELEASE:
        IN_TRACE(5, "DIST<%d> MSG map to event: %s Cause: %d.", my_pid, eventIdToStr(eventId), readAt<int32_t>(raw, 120));
        break;
    case UCE_MSGTYPE_INFO_REQUEST:
    case UCE_MSGTYPE_INFO_RESPONSE:
        // The body names the owner for these types and replaces the one derived from the call
        // side; the range check after the switch covers it.
        owner = readAt<int32_t>(raw, 72);
        IN_TRACE(5, "DIST<%d> MSG map to event: %s", my_pid, eventIdToStr(eventId));
        break;
    case UCE_MSGTYPE_AUDIT:
        // Handled without a call context or an event, hence the false result.
        processAuditMessage();
        return false;
    case UCE_MSGTYPE_MWC_INFO:
        copyBody(ev, raw, m_rawLen, kMwciInfoOffset, kMwciInfoSize);
        // The message's own entry goes in ahead of a possible start of the call-transfer service.
        addService(list, raw + 72);
        startCallTransferService(list, raw, m_rawLen);
        IN_TRACE(5, "DIST<%d> MSG map to event: %s[%s]", my_pid, eventIdToStr(eventId),
                 mwciTypeToStr(static_cast<eMultiWayCallInfoType>(readAt<int32_t>(raw, 124))));
        break;
    case UCE_MSGTYPE_TIE_REQUEST:
        // The owner lies inside the copied area: offset 84 in the message is byte 12 of the event
        // data, which begins at 72.
        owner = readAt<int32_t>(raw, 84);
        copyBody(ev, raw, m_rawLen, 72, kTieRequestBody);
        IN_TRACE(5, "TIE model ID: %d", owner);
        break;
    case UCE_MSGTYPE_TIE_RESPONSE:
        owner = readAt<int32_t>(raw, 84);
        copyBody(ev, raw, m_rawLen, 72, kTieResponseBody);
        IN_TRACE(5, "TIE model ID: %d", owner);
        break;
    case UCE_MSGTYPE_HALF_CALL_RELEASE:
        // Only a record is written for this type, so no context is looked up.
        sendHalfCallReleaseCdr();
        return false;
    default:
        break;
    }
    // A model id from the body must name a model.
    if (owner < 0 || owner > UCE_MAX_MODEL_ID) {
        ++m_counts.refused;
        IN_TRACE(2, "DIST<%d> discarding MSG: %d for Segment %d callid %s", my_pid, type, owner,
                 ctxToStr(msg->m_destContext));
        return false;
    }

    int err = 0;
    // These two types open a call: the null call id asks for a new context. All others must find
    // an existing one through m_destContext.
    if (type == UCE_MSGTYPE_SETUP || type == UCE_MSGTYPE_SETUPREQUEST) {
        if (m_ctxHdlr == nullptr || !m_ctxHdlr->get_ctx_from_callid(nullptr, err)) {
            ++m_counts.setupRefused;
            if (UceStatistics != nullptr) UceStatistics->addNumCallsAbortForUnavailableResources();
            IN_TRACE(2, "%s DIST<%d> Failed to create context, sending back release msg to SM.", "LVL1:", my_pid);
            // Without a context the call cannot go on, so the sender gets a release at once, with
            // the default cause.
            sendReleaseRefusal();
            return false;
        }
        if (msg->m_traceFlag) makeCallTraced("DIST<%d> Call is being traced! id:%d.");
        if ((raw[96] & 0x1) != 0) {
            // The last of the 65 bytes is overwritten with a terminator, which leaves at most 64
            // characters. The identifier is stored even when empty, but the reference count is
            // raised only for a non-empty one.
            char text[kSetupTraceIdSize];
            std::memcpy(text, raw + kSetupTraceIdOffset, sizeof text);
            text[sizeof text - 1] = '\0';
            UceRWcontext->setTraceIdentifier(text);
            if (text[0] != '\0' && OpRttIncUitRefCounter(text, my_pid) != 0)
                IN_TRACE(2, "DIST<%d> failed to increment UI trace ID reference count:%s", my_pid, text);
        }
    } else {
        if (m_ctxHdlr == nullptr || !m_ctxHdlr->get_ctx_from_callid(&msg->m_destContext, err)) {
            // The answer depends on type and error. A RELEASE is acknowledged, a RELEASEACK is
            // dropped because it closes the exchange, and other types are answered with a release.
            // After VYT_EINTR or VYT_EBUSY nothing is sent, since such an error does not show that
            // the call is gone.
            ++m_counts.noContext;
            IN_TRACE(3, "%s Failed to get context", "LVL1:");
            if (type == UCE_MSGTYPE_RELEASE && err != VYT_EINTR && err != VYT_EBUSY) {
                IN_TRACE(3,
                         "%s DIST<%d> Received release for unknown context, probably already deleted. Acking the "
                         "release. callid %s",
                         "LVL1:", my_pid, ctxToStr(msg->m_destContext));
                sendReleaseAck();
            } else if (type != UCE_MSGTYPE_RELEASE && type != UCE_MSGTYPE_RELEASEACK && err != VYT_EINTR &&
                       err != VYT_EBUSY) {
                // The call ended here before the sender's half call heard of
                // it (e.g. a SETUPACK that came after the set-up gave up):
                // the sender is told to release its half call.
                IN_TRACE(3, "%s DIST<%d> MSG: %d for unknown context %s, sending back a release.", "LVL1:", my_pid,
                         type, ctxToStr(msg->m_destContext));
                sendReleaseRefusal(41);
            } else {
                IN_TRACE(3, "DIST<%d> discarding MSG: %d for Segment %d callid %s", my_pid, type, owner,
                         ctxToStr(msg->m_destContext));
            }
            return false;
        }
        if (type == UCE_MSGTYPE_MWC_INFO && msg->m_traceFlag) makeCallTraced("DIST<%d>  Call is being traced! id:%d");
        char report[kQosReportMax + 1];
        // The type test must stay in front, as qosReportOf knows only these two layouts. The
        // context has to be found by now because its CDR goes out with the report. A failure is
        // traced and the event is still delivered.
        if ((type == UCE_MSGTYPE_RELEASE || type == UCE_MSGTYPE_RELEASEACK) && qosReportOf(raw, m_rawLen, type, report)) {
            IN_TRACE(5, "DIST<%d>  Call SendQoSCDR", my_pid);
            if (!svcUtility::sendQosCDR(report, UceRWcontext->getCDR(), false))
                IN_TRACE(2, "DIST<%d> QoS CDR not stored", my_pid);
        }
    }
    // Ids are set only now, when the context is known; the body data was written in the switch.
    ev->set_event_id(eventId);
    ev->set_owner_model_id(owner);
    ev->populate_from_ucemsg(raw, m_rawLen);
    UceRWcontext->increaseUceMsgCount();
    // UceCurrCtxname names the context just found or created, so this cannot move ahead of the
    // lookup.
    ev->set_associated_call_id(UceCurrCtxname);
    event = ev;
    return true;
}

// Accepts a single type, the information request, and gives it the fixed owner 3. As it belongs to
// no call, its context comes from get_ctx_for_infoReq instead of a call id.
bool UceMessageMgr::intakeNonCallMessage(const VytComMsgInfo_t&, UceEvent*& event)
{
    const int32_t type = UceCurrentMsg->m_messageId;
    if (type != UCE_MSGTYPE_INFO_REQUEST) {
        IN_TRACE(2, "%s DIST<%d> invalid type of non callp msg, :%d", "LVL1:", my_pid, type);
        ++m_counts.refused;
        return false;
    }
    m_event->set_owner_model_id(3);
    m_event->set_event_id(EvUCEInfoRequest);
    m_event->populate_from_ucemsg(m_rawMsg, m_rawLen);
    int err = 0;
    if (m_ctxHdlr == nullptr || !m_ctxHdlr->get_ctx_for_infoReq(err)) {
        IN_TRACE(2, "%s DIST<%d> discarding MSG: %d for Segment %d", "LVL1:", my_pid, type, 3);
        return false;
    }
    m_event->set_associated_call_id(UceCurrCtxname);
    event = m_event;
    return true;
}

// The message type serves as event id unchanged and the owner is always model 58. A notification
// carries its context id in the request id, so m_destContext must be filled from there before the
// lookup.
bool UceMessageMgr::intakeMediaServerMessage(const VytComMsgInfo_t&, UceEvent*& event)
{
    cUceBaseMsg* msg = UceCurrentMsg;
    auto* raw = const_cast<uint8_t*>(m_rawMsg);
    const int32_t type = msg->m_messageId;
    if (type == kMsNotify) {
        // The whole request id must have been received before it is changed and copied.
        if (m_rawLen < kMsRequestIdOffset + sizeof(sCommonContextId)) {
            ++m_counts.refused;
            return false;
        }
        // Changed in the received buffer ahead of the copy, so the message and m_destContext both
        // hold the zero.
        raw[kMsRequestIdOffset + 1] = 0;
        std::memcpy(&msg->m_destContext, raw + kMsRequestIdOffset, sizeof(sCommonContextId));
        IN_TRACE(5, "DIST<%d> got NTFY replacint byte 1 of reqid with 0", my_pid);
    }
    IN_TRACE(5, "DIST<%d> got MGCPSM Message type: %d", my_pid, type);
    msg->m_callSide = 1;
    m_event->set_owner_model_id(kMediaServerModel);
    m_event->set_event_id(static_cast<eUceEventID>(type));
    int err = 0;
    if (m_ctxHdlr == nullptr || !m_ctxHdlr->get_ctx_from_callid(&msg->m_destContext, err)) {
        ++m_counts.noContext;
        IN_TRACE(3, "%s DIST<%d> discarding MSG: %d for Segment %d callid %s", "LVL1:", my_pid, type, kMediaServerModel,
                 ctxToStr(msg->m_destContext));
        return false;
    }
    // The report is optional text from offset 1892 to the end: 2000 received bytes leave at most
    // 108. It is cut at the first zero byte and at 2047 bytes, and an empty one is not sent. This
    // comes after the lookup because the context's CDR is needed.
    if (m_rawLen > kMsQosReportOffset) {
        char report[kQosReportMax + 1];
        uint32_t n = m_rawLen - kMsQosReportOffset;
        if (n > kQosReportMax) n = kQosReportMax;
        n = static_cast<uint32_t>(::strnlen(reinterpret_cast<const char*>(raw + kMsQosReportOffset), n));
        std::memcpy(report, raw + kMsQosReportOffset, n);
        report[n] = '\0';
        if (n > 0 && !svcUtility::sendQosCDR(report, UceRWcontext->getCDR(), true))
            IN_TRACE(2, "DIST<%d> QoS CDR not stored", my_pid);
    }
    m_event->set_associated_call_id(UceCurrCtxname);
    event = m_event;
    return true;
}

// A half-call release record becomes a half-call release CDR.
void UceMessageMgr::sendHalfCallReleaseCdr()
{
    const uint8_t* raw = m_rawMsg;
    UscHalfCallRlsCDR cdr;
    cdr.setContextRef(raw + 72);
    // A missing time is only traced; the record is sent all the same.
    if (!cdr.setReleaseTimeNow()) IN_TRACE(3, "HC CDR - Failed to get Half Call Release Time");
    char number[64];
    std::memcpy(number, raw + 88, 20);  // the number field runs to offset 108
    // The field takes bytes 88 to 107 and need not be terminated. A number consisting of just "0"
    // is recorded as empty.
    number[20] = '\0';
    cdr.setReleasingNumber(std::strcmp(number, "0") == 0 ? "" : number);
    // Large enough for every 32-bit value: the longest, -2147483648, takes 11 characters and a
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", readAt<int32_t>(raw, 108));
    cdr.setTrunkId(text);
    std::snprintf(text, sizeof text, "%d", readAt<int32_t>(raw, 112));
    cdr.setTrunkMember(text);
    IN_TRACE(5, "DIST<%d> Following data to be sent to CDR Client for Half-Call Release CDR.", my_pid);
    IN_TRACE(5, "/* 5 */ Half Call Context Ref: %s.", ctxToStr(reinterpret_cast<const sCommonContextId*>(raw + 72)));
    IN_TRACE(5, "/* 7 */ Half Call Releasing Party Number: %s.", cdr.getReleasingNumber());
    IN_TRACE(5, "/* 8 */ Half Call Trunk Id is: %s.", cdr.getTrunkId());
    IN_TRACE(5, "/* 9 */ Half Call Trunk Member Number is: %s.", cdr.getTrunkMember());
    if (CDRClient.sendHalfCallRlsCDR(cdr))
        IN_TRACE(5, "DIST<%d> Sent Half-Call Release CDR.", my_pid);
    else
        IN_TRACE(2, "DIST<%d> Failed to send Half-Call Release CDR.", my_pid);
}

// Tells the sender of the current message to release its side. Its source context becomes the
// destination of the answer, and the trace fields and call side are taken over as intake left
// them.
void UceMessageMgr::sendReleaseRefusal(int32_t cause)
{
    const cUceBaseMsg* in = UceCurrentMsg;
    cUceRelease rel;
    rel.m_sourceContext = in->m_destContext;
    rel.m_destContext = in->m_sourceContext;
    rel.m_sourceAliasName.set(My_alias_with_backup);
    rel.m_traceFlag = in->m_traceFlag;
    rel.m_traceId = in->m_traceId;
    rel.m_callSide = in->m_callSide;
    // Marks the two fields set below as present in the message.
    rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    rel.m_causeValue = cause;
    // The release travels in compact form; the buffer has the size of the full structure, and the
    // length returned by compressUceRelease is what gets sent.
    alignas(8) uint8_t compact[sizeof(cUceRelease)];
    const uint32_t n = compressUceRelease(rel, compact, sizeof compact);
    char dest[17];
    std::memcpy(dest, in->m_sourceAliasName.aliasName, 16);
    dest[16] = '\0';
    VytComMsg_t out{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(n), compact};
    // A length of 0 means the compaction failed; the send is then skipped and the same trace
    // written.
    if (n == 0 || uceSendCallMsg(dest, &out, globalCallTrace_id) != 0)
        IN_TRACE(2, "DIST<%d> release refusal not sent to %s, VytErrno: %d", my_pid, dest, ___VytErrno);
}

// Ends the exchange for a RELEASE whose context no longer exists, so that the sender is not left
// waiting. Addressing is mirrored as in sendReleaseRefusal, but there is no cause value.
void UceMessageMgr::sendReleaseAck()
{
    const cUceBaseMsg* in = UceCurrentMsg;
    cUceReleaseAck ack;
    ack.m_sourceContext = in->m_destContext;
    ack.m_destContext = in->m_sourceContext;
    ack.m_sourceAliasName.set(My_alias_with_backup);
    ack.m_traceFlag = in->m_traceFlag;
    ack.m_traceId = in->m_traceId;
    ack.m_callSide = in->m_callSide;
    ack.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON;
    ack.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
    char dest[17];
    std::memcpy(dest, in->m_sourceAliasName.aliasName, 16);
    dest[16] = '\0';
    // Unlike the refusal, this goes out uncompressed and only with its fixed part, so nothing
    // beyond kFixedLength reaches the receiver.
    VytComMsg_t out{UCE_VYT_MSGTYPE_CALL, UCE_VYT_MSG_VERSION, static_cast<int32_t>(cUceReleaseAck::kFixedLength), &ack};
    if (uceSendCallMsg(dest, &out, globalCallTrace_id) != 0)
        IN_TRACE(2, "DIST<%d> release acknowledgement not sent to %s, VytErrno: %d", my_pid, dest, ___VytErrno);
}

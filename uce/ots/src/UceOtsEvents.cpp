// Events that the outgoing half call raises for the associator.
#include "UceOtsModel.h"

#include <cstring>

#include <cstddef>

#include "UceCmnUtils.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceMediaInfo.h"
#include "UceRelease.h"
#include "UceStatistics.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace {
// Builds internal events and raises them on the caller's distributor, to the associator for call
// progress and release and to a half call for media information. A sender takes a new event from a
// handle, sets its id and owner model, writes the parameters where the matching message struct
// would hold them, and raises it. The plain notices to the associator share one helper. A lost
// raise does not reach the caller, as the senders return 0 either way; it shows only in the trace
// and in gOtsCounts.
constexpr uceModelID_t kAssociator = 3;
constexpr uceModelID_t kIts = 1;
constexpr uint64_t kInd2MsMwciRedirect = 0x2000;
// Offsets in an event's data area (a message body from offset 72 on).
constexpr uint32_t kData = sizeof(cUceBaseMsg);
// An event's data area starts where a message's body starts, so the base header's size is taken
// off: a field at struct offset 100 lies at data offset 100 - 72 = 28.
constexpr uint32_t kReasonOffset = offsetof(cUceRelease, m_internalReleaseReason) - kData;
constexpr uint32_t kCauseOffset = offsetof(cUceRelease, m_causeValue) - kData;

template <typename T>
void putAt(UceCallEvent& e, uint32_t offset, T value)
{
    // The size of T decides how many bytes are written, so callers must pass the field's exact
    // type; that is why constants are cast at the calls below.
    e.write_data(offset, &value, sizeof value);
}
template <typename T>
T getAt(const UceCallEvent& e, uint32_t offset)
{
    T value;
    // Copied bytewise because the offset need not be aligned for T.
    std::memcpy(&value, e.read_data() + offset, sizeof value);
    return value;
}

// Raises the handle's event; a lost raise is traced and counted (the
// callers' flow does not change).
void raise(UceEventHandle<UceCallEvent>& h, UceDistributor* d)
{
    if (h.raise_event_on_distr(d) != 0) {
        ++gOtsCounts.lostRaises;
        UCE_TRACE(UCE_TRC_OTHER, 2, "OTS(%s): event %s could not be raised", ctxToStr(UceCurrCtxname),
                  eventIdToStr(h->get_event_id()));
    }
}

int raiseToAssociator(UceDistributor* d, eUceEventID id, const int32_t* reason = nullptr)
{
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(id);
    h->set_owner_model_id(kAssociator);
    // The pointer separates "no reason" from reason 0: null writes nothing, while a pointer to 0
    // writes the value.
    if (reason != nullptr) putAt(*h.get(), kReasonOffset, *reason);
    raise(h, d);
    return 0;
}
}  // namespace

int sendOtsUceAddressCompleteEvent(UceCallEvent*, UceDistributor* d)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send AddrCompl Event to AS", ctxToStr(UceCurrCtxname));
    // Counted before the raise, so a call is included even when its event is lost.
    if (UceStatistics != nullptr) UceStatistics->addNumCallsReachAddrCompl();
    return raiseToAssociator(d, EvUCEAddrCompl);
}

int sendOtsUceAnswerEvent(UceCallEvent*, UceDistributor* d)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send Answer Event to AS", ctxToStr(UceCurrCtxname));
    if (UceStatistics != nullptr) UceStatistics->addNumCallsReachAnswer();
    return raiseToAssociator(d, EvUCEAnswer);
}

int sendOtsUceReleaseBAckEvent(UceCallEvent*, UceDistributor* d)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send ReleaseBAck Event to AS", ctxToStr(UceCurrCtxname));
    return raiseToAssociator(d, EvUCEReleaseAckB);
}

int sendOtsUceReleaseRequestBEvent(UceCallEvent*, UceDistributor* d, int32_t reason)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send ReleaseRequestB Event to AS",
              ctxToStr(UceCurrCtxname));
    // Counted without condition, unlike the release request S below, where the caller decides.
    if (UceStatistics != nullptr) UceStatistics->addNumBkwdRelease();
    return raiseToAssociator(d, EvUCEReleaseReqB, &reason);
}

int sendOtsUceProgressEvent(UceCallEvent*, UceDistributor* d)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send Progress Event to AS", ctxToStr(UceCurrCtxname));
    return raiseToAssociator(d, EvUCEProgressB);
}

int sendOtsUceFacilityEvent(UceCallEvent*, UceDistributor* d)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send Facility Event to AS", ctxToStr(UceCurrCtxname));
    return raiseToAssociator(d, EvUCEFacilityB);
}

int sendOtsUceReleaseRequestSEvent(UceCallEvent*, UceDistributor* d, int32_t reason, bool count, int32_t cause,
                                   bool buffer)
{
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Processing request to send ReleaseRequestS Event to AS",
              ctxToStr(UceCurrCtxname));
    // The RELEASE is buffered before the event is raised, so the call context already holds it
    // when the event goes out.
    if (buffer) {
        // Being static, the object keeps its contents between calls; without the renewal and the
        // zeroed header, values of an earlier release could show through.
        static cUceRelease rel;
        uceRenew(rel);
        std::memset(static_cast<void*>(&rel), 0, sizeof(cUceBaseMsg));
        rel.m_messageId = UCE_MSGTYPE_RELEASE;
        rel.m_smType = 0;
        rel.m_internalReleaseReason = reason;
        rel.m_causeValue = cause;
        rel.m_location = 2;
        // The cause is marked as present here even when it is 0, whereas the event below gets a
        // cause only when it is not 0.
        rel.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE | 0x100000;
        UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel));
        UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s): Release is bufferred for EvUCEReleaseReqS", ctxToStr(UceCurrCtxname));
    }
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEReleaseReqS);
    h->set_owner_model_id(kAssociator);
    putAt(*h.get(), kReasonOffset, reason);
    // A new event's data is zero, so leaving out a cause of 0 gives the same bytes as writing it.
    if (cause != 0) putAt(*h.get(), kCauseOffset, cause);
    raise(h, d);
    if (count && UceStatistics != nullptr) UceStatistics->addNumBkwdRelease();
    return 0;
}

int sendOtsUceMediaInfoEvent(UceCallEvent* event, UceDistributor* d)
{
    const char* name = ctxToStr(UceCurrCtxname);
    // The caller gets 0 here too, so it cannot tell a suppressed event from a raised one.
    if (UceRWcontext->checkStatusIndication2(kInd2MsMwciRedirect)) {
        UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s):  MS requested mwcInfo redirect.  EvUCEMediaInfoB NOT sent to ITS", name);
        return 0;
    }
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s):  Processing request to send MediaInfoB Event to ITS", name);
    UceEventHandle<UceCallEvent> h;
    // Beyond its extent the event's data is zero, as the new event's is.
    if (event != nullptr) h->write_data(0, event->read_data(), event->dirty_extent());
    // Read from the new event and not from the argument, so a null event is traced as 0 and 0.
    UCE_TRACE(UCE_TRC_OTHER, 5, "OTS(%s):  MediaInfo.causeValue=%d, purpose=%d", name,
              getAt<int32_t>(*h.get(), offsetof(cUceMediaInfo, m_causeValue) - kData),
              getAt<int32_t>(*h.get(), offsetof(cUceMediaInfo, m_purpose) - kData));
    // Only the data area was copied from the source event; the id and the owner are set here to
    // direct the copy to the incoming half call.
    h->set_event_id(EvUCEMediaInfoB);
    h->set_owner_model_id(kIts);
    raise(h, d);
    return 0;
}

int sendOtsMediaInfoAckEvent(UceDistributor* d, uceModelID_t model, int32_t purpose)
{
    UceEventHandle<UceCallEvent> h;
    // The argument is not used as the owner id: model 0 gives EvUCEMediaInfoB with owner 1, and
    // another value, such as 1, gives EvUCEMediaInfoA with owner 2.
    const bool toIts = model == 0;
    h->set_event_id(toIts ? EvUCEMediaInfoB : EvUCEMediaInfoA);
    h->set_owner_model_id(toIts ? kIts : 2);
    putAt(*h.get(), offsetof(cUceMediaInfo, m_purpose) - kData, purpose);
    putAt(*h.get(), offsetof(cUceMediaInfo, m_action) - kData, static_cast<int32_t>(eActionAck));
    // An acknowledgement must not ask for one in return, or the two sides could go on answering
    // each other.
    putAt(*h.get(), offsetof(cUceMediaInfo, m_ackNeeded) - kData, static_cast<uint8_t>(0));
    putAt(*h.get(), offsetof(cUceMediaInfo, m_conferenceInd) - kData, static_cast<int32_t>(0));
    raise(h, d);
    UCE_TRACE(UCE_TRC_OTHER, 5,
              toIts ? "ITS:  Raising MediaInfoB(Ack) event to ITS -- Purpose=%s" : "ITS:  Raising MediaInfoA(Ack) event to OTS -- Purpose=%s",
              mediaPurposeToStr(purpose));
    return 0;
}

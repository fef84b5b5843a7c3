// The shell's decisions on media changes, multi-way call informations and
// requests while it intercepts, its list of held events and the
// registrations that show it those events.
#include "CshInterception.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "CshMediaView.h"
#include "CshPCData.h"
#include "CshRaise.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceServiceHost.h"
#include "UceMultiWayCallInfo.h"

namespace
{
// The offsets let the fields be read from the raw bytes of an event without treating the buffer as
// a structure.
constexpr uint32_t kMwciTypeAt = offsetof(sUceMWCInfo, m_multiWayCallInfoType);
constexpr uint32_t kMwciHandledAt = offsetof(sUceMWCInfo, m_processedServices);
constexpr size_t kEmptyQueueLimit = 20;
// The smallest copy QueueEvent keeps of an event, whatever part of its data was written.
constexpr uint32_t kHeldMin = static_cast<uint32_t>(sizeof(sUceMWCInfo));

bool isMediaEvent(int id) { return id == EvUCEMediaInfoA || id == EvUCEMediaInfoB; }
bool isMwciEvent(int id) { return id == EvUCEMWCInfoA || id == EvUCEMWCInfoB; }

// Raises a copy of a held event with its id and owner.
bool reraise(UceDistributor* distributor, const sCshHeldEvent& held)
{
    const uint8_t* body = held.m_data.data();
    CSH_TRACE("Raised Event %s with purpose %d and action %d", eventIdToStr(static_cast<eUceEventID>(held.m_eventId)),
              CshMedia::purpose(body), CshMedia::action(body));
    return CshRaiseEvent(distributor, held.m_eventId, held.m_owner, body, static_cast<uint32_t>(held.m_data.size()));
}

// One row holds the arguments for both registering and deregistering, so the two calls cannot
// drift apart in owner, event or failover setting.
struct sRegistration
{
    uceModelID_t owner;
    eUceEventID event;
    bool failover;
};
// In the order they are made; the CMS information last, outside the count.
constexpr sRegistration kMediaRegistrations[] = {
    {CSH_ITS, EvUCEMediaInfoB, true},  {CSH_OTS, EvUCEMediaInfoA, true},  {CSH_ITS, EvUCEMediaInfoA, true},
    {CSH_OTS, EvUCEMediaInfoB, true},  {CSH_MSS, EvUCEMediaSrvrReq, false}, {CSH_ITS, EvUCEMWCInfoA, false},
    {CSH_ITS, EvUCEMWCInfoB, false},   {CSH_OTS, EvUCEMWCInfoA, false},   {CSH_OTS, EvUCEMWCInfoB, false},
};
} // namespace

// Finds the shell's own model instance through the service host. Null comes back for a null
// distributor, a missing host or a failed lookup, so callers test the result before they register
// with it.
UceAbstractModel* CshInstance(UceDistributor* distributor)
{
    UceServiceHost* host = distributor != nullptr ? distributor->get_feature_segment() : nullptr;
    UceAbstractModel* model = nullptr;
    if (host == nullptr || host->get_service_instance(CSH_SVC_ID, model) != 0) return nullptr;
    return model;
}

bool CheckDefReq(const uint8_t* b) { return CshMedia::is(b, ePurposeDefault, eActionRequest); }
bool CheckDefAck(const uint8_t* b) { return CshMedia::is(b, ePurposeDefault, eActionAck); }
bool CheckDefNack(const uint8_t* b) { return CshMedia::is(b, ePurposeDefault, eActionNack); }
bool CheckHoldReq(const uint8_t* b) { return CshMedia::is(b, ePurposeHold, eActionRequest); }
bool CheckHoldAck(const uint8_t* b) { return CshMedia::is(b, ePurposeHold, eActionAck); }
bool CheckHoldNack(const uint8_t* b) { return CshMedia::is(b, ePurposeHold, eActionNack); }
bool CheckDefReq(const UceCallEvent& ev) { return CheckDefReq(ev.get_data()); }
bool CheckDefAck(const UceCallEvent& ev) { return CheckDefAck(ev.get_data()); }
bool CheckDefNack(const UceCallEvent& ev) { return CheckDefNack(ev.get_data()); }
bool CheckHoldReq(const UceCallEvent& ev) { return CheckHoldReq(ev.get_data()); }
bool CheckHoldAck(const UceCallEvent& ev) { return CheckHoldAck(ev.get_data()); }
bool CheckHoldNack(const UceCallEvent& ev) { return CheckHoldNack(ev.get_data()); }

bool ConfShellInterceptingMediaState(int s)
{
    // The test is a range over the enumeration: a state inserted between CshStartWithMedia and
    // CshWaitMSRespMOH counts as intercepting without any change here. CshWaitIRMRevert is named
    // apart from the range.
    const bool in = (s >= CshStartWithMedia && s <= CshWaitMSRespMOH) || s == CshWaitIRMRevert;
    CSH_TRACE("State %s is %san intercepting media state", CshStateIdToStr(s), in ? "" : "not ");
    return in;
}

bool ConfShellMediaTransientState(int s)
{
    // In these states the shell waits for an answer, so media events and several multi-way call
    // informations are held back. CheckMWCIQueue, handles and RaiseEventsFromQueue share this
    // test; a state added here changes what is held and what is released.
    const bool in = s == CshWaitMSRespABSideStart || s == CshWaitIrmRespABSideStart || s == CshWaitMSRespConnected ||
                    s == CshWaitMSRespMOH || s == CshWaitIRMRevert || s == CshWaitRevertComplete;
    CSH_TRACE("State %s is %sa media transient state", CshStateIdToStr(s), in ? "" : "not ");
    return in;
}

bool ConfShellInterceptingTransientState(int s)
{
    // Decides whether a held shell request stays in the list, whereas media events follow the
    // media transient test. The two sets differ: CshWaitConnection holds back requests but not
    // media.
    const bool in = (s >= CshWaitConnection && s <= CshWaitMediaInfoABStart) || s == CshWaitMSRespConnected ||
                    s == CshWaitMSRespMOH || s == CshWaitIRMRevert || s == CshWaitRevertComplete;
    CSH_TRACE("State %s is %san interception transient state", CshStateIdToStr(s), in ? "" : "not ");
    return in;
}

namespace
{
bool special(const uint8_t* body)
{
    return (CshMedia::word64(body, CshMedia::kIndication2) & CshMedia::kSpecialBits) != 0;
}

bool forConference(const uint8_t* body)
{
    return CshMedia::word(body, CshMedia::kConferenceInd) == CshMedia::kConferenceLarge;
}

// True means that the shell takes the media information, now or later; false leaves it to the
// others. The order of the tests matters: the first one that applies decides, and the tests that
// exclude an event come before the one that consumes it in a transient state.
bool handles(const uint8_t* body, int state)
{
    // Comes first because the port states and flags read further down mean something only in a
    // loaded record.
    if (!CshPCData.isValid()) {
        CSH_TRACE_WARN("Failover scenario. Cannot handle Media Info event");
        return false;
    }
    if (!ConfShellInterceptingMediaState(state)) {
        CSH_TRACE("Will not handle Media Info event");
        return false;
    }
    // The shell's mark in the event keeps it from taking the same media information a second time.
    if ((CshMedia::word64(body, CshMedia::kIndication3) & CshMedia::kHandledByShell) != 0) {
        CSH_TRACE("Media Info event already processed by conference shell service.");
        return false;
    }
    if (special(body)) {
        CSH_TRACE("Special Media Info event. Do not handle");
        return false;
    }
    // Media information meant for a large conference is passed over only while neither conference
    // port is active; with one active port the tests below still apply.
    if (forConference(body) && !CshPCData.isCnfSideActive(CSH_SIDE_A) &&
        !CshPCData.isCnfSideActive(CSH_SIDE_B)) {
        CSH_TRACE("Media Info event is intended for large conference service. Do not handle!");
        return false;
    }
    // In a transient state the event is taken whatever its purpose and action, since it is only
    // kept for later. This must precede the purpose tests below, which would let some of these
    // events go.
    if (ConfShellMediaTransientState(state) || (CshPCData->m_shellFlags & CSH_FLAG_MEDIA_RAISED_ON_SELF) != 0) {
        CSH_TRACE("Media Info will be consumed and handled later");
        return true;
    }
    // At the start only a default or hold request is taken. An acknowledgement arriving in this
    // state, for example, is left alone.
    if (state == CshStartWithMedia && !CheckDefReq(body) && !CheckHoldReq(body)) {
        CSH_TRACE("Do not handle Media Info event with purpose %d and action %d", CshMedia::purpose(body),
                  CshMedia::action(body));
        return false;
    }
    // All four conditions must hold. A hold request, or one port still in progress, leads to true
    // instead.
    if (CshPCData.revertPending() && CshPCData.restartPending() && CshPCData.AllPortsStable() && CheckDefReq(body)) {
        CSH_TRACE("Do not handle Media Info event if revert and restart are both set");
        return false;
    }
    return true;
}
} // namespace

bool SpecialMediaInfo(const UceCallEvent& ev) { return special(ev.get_data()); }
bool CheckMediaInfoForConference(const UceCallEvent& ev) { return forConference(ev.get_data()); }
bool CheckMediaHandling(const UceCallEvent& ev, int state) { return handles(ev.get_data(), state); }

bool PreprocessingBeforeUCE(uceModelID_t observed, int eventId, const UceCallEvent& ev)
{
    if (SpecialMediaInfo(ev) || CheckMediaInfoForConference(ev)) return false;
    // Each media event counts from one model only: A observed at CSH_ITS, B observed at CSH_OTS.
    // The same A event observed at CSH_OTS gives false.
    return (eventId == EvUCEMediaInfoA && observed == CSH_ITS) || (eventId == EvUCEMediaInfoB && observed == CSH_OTS);
}

// True asks the caller to hold the information back. Types not listed in the switch pass in every
// state.
bool CheckMWCIQueue(const UceCallEvent& ev, int state)
{
    const int32_t type = CshMedia::word(ev.get_data(), kMwciTypeAt);
    // Evaluated only for the listed types. A transient state, media raised on the shell itself or
    // a running revert renegotiation is each enough to make the information wait.
    const auto mustWait = [state] {
        const bool wait = ConfShellMediaTransientState(state) ||
                          (CshPCData->m_shellFlags & CSH_FLAG_MEDIA_RAISED_ON_SELF) != 0 ||
                          CshPCData.RevertRenegotiationInProgress();
        CSH_TRACE("%s", wait ? "MWCI will be consumed and reraised later" : "MWCI will continue");
        return wait;
    };
    switch (type) {
    case UCE_MWCI_CALL_TRANSFER_REQ:
    case UCE_MWCI_BLIND_TRANSFER_REQ:
    case UCE_MWCI_CALL_TRANSFER:
    case UCE_MWCI_SPE:
    case UCE_MWCI_DISPLAY_UPDATE:
        return mustWait();
    case UCE_MWCI_MEDIA_INFO_REQ:
        // During a revert renegotiation the shell's own media request carries its mark and must
        // pass, or the renegotiation would wait for a request held back on its account. The
        // request flags of both sides are cleared on the way.
        if (CshPCData.RevertRenegotiationInProgress() &&
            (CshMedia::word64(ev.get_data(), kMwciHandledAt) & CshMedia::kHandledByShell) != 0) {
            CSH_TRACE("CSH raised Media Request.");
            CshPCData.clearRequestMedia(CSH_SIDE_A);
            CshPCData.clearRequestMedia(CSH_SIDE_B);
            return false;
        }
        return mustWait();
    default:
        return false;
    }
}

void QueueEvent(const UceCallEvent& ev)
{
    // Without a loaded record nothing is kept and nothing is traced; without queues the loss is
    // traced as an error.
    if (!CshPCData.isValid()) return;
    sCshQueues* q = CshPCData.queues();
    if (q == nullptr) {
        CSH_TRACE_ERROR("No event list for the call: event %d not kept", static_cast<int>(ev.get_event_id()));
        return;
    }
    sCshHeldEvent held;
    held.m_eventId = ev.get_event_id();
    held.m_owner = ev.get_owner_model_id();
    // At least a whole media-information body, so that every field the
    // shell reads of a held event is inside the copy.
    const uint32_t n = std::min(UCE_EVENT_DATA_SIZE, std::max(ev.dirty_extent(), kHeldMin));
    // With 10 bytes written the copy is still kHeldMin long; with more than kHeldMin written it
    // follows the written extent, up to the size of the event buffer.
    held.m_data.assign(ev.get_data(), ev.get_data() + n);
    q->m_events.push_back(std::move(held));
    CSH_TRACE("List now has %d elements", static_cast<int>(q->m_events.size()));
}

int HeldEventCount()
{
    sCshQueues* q = CshPCData.queues();
    return q == nullptr ? 0 : static_cast<int>(q->m_events.size());
}

// Releases the oldest held default request of the side and leaves the rest of the list in its
// order. Hold requests and events of the other side are skipped.
void DeQueueMediaInfoDefReq(UceDistributor* distributor, int side)
{
    sCshQueues* q = CshPCData.isValid() ? CshPCData.queues() : nullptr;
    const int wanted = side == CSH_SIDE_A ? EvUCEMediaInfoA : EvUCEMediaInfoB;
    if (q != nullptr)
        for (auto it = q->m_events.begin(); it != q->m_events.end(); ++it) {
            if (it->m_eventId != wanted || !CheckDefReq(it->m_data.data()))
                continue;
            CSH_TRACE("Reraise Def, Req event on distributor");
            // The event is moved out before the erase, which destroys the element and invalidates
            // the iterator. That is also why the function returns without going on with the loop.
            const sCshHeldEvent held = std::move(*it);
            q->m_events.erase(it);
            reraise(distributor, held);
            return;
        }
    CSH_TRACE_WARN("DeQueueMediaInfoDefReq called but no Def, Req MediaInfo event found!!!");
}

void EmptyQueue(UceDistributor* distributor)
{
    sCshQueues* q = CshPCData.isValid() ? CshPCData.queues() : nullptr;
    if (q == nullptr || q->m_events.empty()) return;
    // With 19 held events all are raised again; with 20 none is, and the list stays as it is.
    if (q->m_events.size() >= kEmptyQueueLimit) {
        CSH_TRACE_WARN("%d held events are not raised again", static_cast<int>(q->m_events.size()));
        return;
    }
    // The events are moved to a local list and the member cleared before the first raise, so the
    // loop does not depend on the call's list while it runs.
    std::vector<sCshHeldEvent> events = std::move(q->m_events);
    q->m_events.clear();
    for (const sCshHeldEvent& held : events) reraise(distributor, held);
}

// Goes through the list from the oldest event and raises what the state allows; events that must
// wait keep their places. It ends early once a media information is raised that the shell will
// take, since handling it may change the state on which the remaining choices rest.
void RaiseEventsFromQueue(UceDistributor* distributor, int state)
{
    sCshQueues* q = CshPCData.isValid() ? CshPCData.queues() : nullptr;
    if (q == nullptr || q->m_events.empty()) return;
    CSH_TRACE("Raise next event from list with %d elements", static_cast<int>(q->m_events.size()));
    bool raisedAny = false;
    for (size_t i = 0; i < q->m_events.size();) {
        const int id = q->m_events[i].m_eventId;
        // Media events and multi-way call informations wait for the media transient states to
        // pass, shell requests for the intercepting ones. Other events are not held by either
        // test.
        const bool held = ((isMediaEvent(id) || isMwciEvent(id)) && ConfShellMediaTransientState(state)) ||
                          (id == EvUCEConfShellReq && ConfShellInterceptingTransientState(state));
        if (held) {
            CSH_TRACE("Event %s will not be raise in state %s", eventIdToStr(static_cast<eUceEventID>(id)),
                      CshStateIdToStr(state));
            ++i;
            continue;
        }
        sCshHeldEvent event = std::move(q->m_events[i]);
        // The erase moves the next event to index i, so i advances only for events that stay. With
        // a waiting request at 0 and a media event at 1, the media event is taken from 1 and the
        // request remains at 0.
        q->m_events.erase(q->m_events.begin() + static_cast<std::ptrdiff_t>(i));
        reraise(distributor, event);
        raisedAny = true;
        CSH_TRACE("List has %d elements after erase", static_cast<int>(q->m_events.size()));
        if (isMediaEvent(id)) {
            // The same test that CheckMediaHandling applies, run here on the local copy because
            // the event has already left the list.
            if (handles(event.m_data.data(), state)) {
                CSH_TRACE("MediaInfo event will be handled so stop raising events!!");
                return;
            }
        }
    }
    if (!raisedAny) CSH_TRACE("No event was raised from event queue with %d elements", static_cast<int>(q->m_events.size()));
}

bool RegisterForMediaPreprocessing(UceDistributor* distributor)
{
    UceAbstractModel* shell = CshInstance(distributor);
    // The flag in the record prevents a second registration. It is set only when every row of the
    // table succeeded, so after a partial failure the next call goes through the table again.
    if (CshPCData->m_registeredForMedia != 0) {
        CSH_TRACE("Already registered for Media Preprocessing.");
        return true;
    }
    bool all = shell != nullptr;
    for (const sRegistration& r : kMediaRegistrations) {
        if (!all) break;
        all = distributor->register_for_preprocessing(r.owner, r.event, shell, r.failover) == 0;
        CSH_TRACE("Register for event %d of model %d %s", static_cast<int>(r.event), static_cast<int>(r.owner),
                  all ? "succeeded" : "failed");
    }
    if (shell != nullptr) {
        // Made even when a row above failed, and its own failure is only traced: it affects
        // neither the flag nor the result.
        const bool cms = distributor->register_for_preprocessing(CSH_CMS, EvUCECmsInfo, shell, false) == 0;
        CSH_TRACE("Register for EvUCECmsInfo of model %d %s", static_cast<int>(CSH_CMS), cms ? "succeeded" : "failed");
    }
    if (all) CshPCData->m_registeredForMedia = 1;
    return all;
}

void DeRegisterForMediaPreprocessing(UceDistributor* distributor)
{
    if (UceAbstractModel* shell = CshInstance(distributor)) {
        for (const sRegistration& r : kMediaRegistrations)
            distributor->deregister_for_preprocessing(r.owner, r.event, shell, r.failover);
        distributor->deregister_for_preprocessing(CSH_CMS, EvUCECmsInfo, shell, false);
    }
    // Cleared even without a shell instance, so that a later registration is not skipped.
    CshPCData->m_registeredForMedia = 0;
}

void PrintMediaInfo(int event, const uint8_t* body)
{
    CSH_TRACE("%s with purpose %d and action %d", event == EvCshMediaInfoA ? "EvCshMediaInfoA" : "EvCshMediaInfoB",
              CshMedia::purpose(body), CshMedia::action(body));
}

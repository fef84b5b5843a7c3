// The engine's held events. The monitors of the reporting device get a
// HeldEvent; the context's marks follow (the appearance that holds, the
// call to isolate, established, a silent supervisor) and the next state is
// chosen from the two states of this call model in which the other party
// holds: held-connected (the far end holds) and hold-on-held (both hold).
// The other appearances of a keyset line are shown the call as held too:
// one pending event per appearance goes out after the main event.
#include "CtigateAppearanceEvents.h"
#include "CtigateFsm.h"
#include "CtigateHeld.h"

#include "CstaCallContext.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaMarshalled.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateUagateHandler.h"
#include "SsalConfData.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Context flags, first word.
constexpr int32_t HD_FLAG_BROADCAST = 0x400;
// Joins the mask below, so once this bit is stored a later report of "connected" on a held context
// is turned back into hold.
constexpr int32_t HD_FLAG_SILENT = 0x100000;
// Any one of these bits is enough: a context that is already held then stays in hold although the
// event reports it connected.
constexpr int32_t HD_FLAG_KEEP_HOLD = CCFLAG_LCS_MEMBER | HD_FLAG_SILENT | 0x200000;
constexpr int32_t HD_FLAG_TOBE_ISOLATED = 0x800000;
// Context flags, second word.
constexpr int32_t HD_FLAG2_INTERCOM = 0x10;
// Marks an appearance that is still owed a Bridged event. That event is queued ahead of the
// appearance's Held event, so the line sees the call before it sees it held.
constexpr int32_t HD_FLAG2_BRIDGED_AFTER_BIS = 0x100000;
// The Held event of a silent-monitoring supervisor.
constexpr int HD_CAUSE_SILENT_SUPERVISOR = 88;
// The cause of the appearances' pending events.
constexpr int32_t HD_PARTICIPATION_SILENT = 2;
constexpr unsigned HD_SERVICE_ANSWER = 64;
constexpr unsigned HD_SERVICE_RETRIEVE = 83;

// Returns the device's OND as a DN URI text. The buffer starts zeroed, so a device for which
// nothing is written gives an empty string and two such devices compare equal.
std::string hdOnd(const sCstaDeviceInfo& d)
{
    char text[160] = {};
    d.OND.getDnUri(text, sizeof text);
    return text;
}

// The keyset number of a device, or an empty string for a device identified by a UID, because the
// field then holds no primeDn. Callers take an empty key to mean "not a keyset".
std::string hdKey(const sCstaDeviceInfo& d)
{
    if (d.m_isCstaUID != 0)
        return {};
    // The length is bounded by the array, since a number that fills primeDn completely has no
    // terminator.
    return std::string(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
}

// True when the reporting side itself put the call on hold, false when the far end did. Number and
// OND must both match: two devices that share a number but differ in OND count as different
// devices.
bool hdHoldingIsReporting(const cCtigateEvent& e, const sCstaDeviceInfo& holding)
{
    return std::strcmp(holding.deviceID.m_dn, e.m_reportingDevice.deviceID.m_dn) == 0 &&
           hdOnd(holding) == hdOnd(e.m_reportingDevice);
}

std::string hdCallId(const cCstaCallContext& c)
{
    return CtigateAppearanceCallId(c);
}

// A HeldEvent of an appearance, from its own context.
std::unique_ptr<cElementBase> hdAppearanceHeld(const cCstaCallContext& c, const cCtigateEvent& e, const char* state)
{
    return CtigateAppearanceHeld(c, e, hdCallId(c), state);
}

// A BridgedEvent of an appearance whose device came back in service.
std::unique_ptr<cElementBase> hdAppearanceBridged(const cCstaCallContext& c, const cCtigateEvent& e, const char* state)
{
    return CtigateAppearanceBridged(c, e, hdCallId(c), state);
}

// Working state for one held event. CstaHandleExtraHeldForKeysets fills copy, holding,
// holdingIsReporting and large first; checkConference then adds conferees and otherAppearanceSeen,
// which the two appearance methods read. Events gather in pending and are handed to the outgoing
// event at the end, so an early return queues nothing.
struct sHeldRun
{
    cCtigateEvent& e;
    // Snapshot of the event's context, read once. Its m_connectionState serves as the state before
    // this event, because CstaHandleHold returns the next state to its caller instead of storing
    // it.
    cCstaCallContext copy;
    sCstaDeviceInfo holding{};
    bool holdingIsReporting = false;
    bool large = false;
    // Set when checkConference finds a further held appearance of the holding device; RetrieveCall
    // is then left out of the services offered to the reporting line's appearances.
    bool otherAppearanceSeen = false;
    // Keyset numbers of the conference's participants. They count as in use when records are made
    // up for keysets without a context.
    std::vector<std::string> conferees;
    std::vector<sCstaPendingEvent> pending;

    explicit sHeldRun(cCtigateEvent& ev) : e(ev) {}
    const char* holdingDn() const { return holding.deviceID.m_dn; }

    // False when another appearance of the holding device talks in the
    // large conference, or the conference cannot be read.
    bool checkConference()
    {
        SSAL::sConfData conf;
        // The conference is looked up by the call ID. It is copied as a block of fixed size, not
        // as a string, so m_reportedCallId must be at least as large as m_name.
        std::memcpy(conf.m_confContext.m_name, copy.m_reportedCallId, sizeof conf.m_confContext.m_name);
        if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) != SSAL::SSAL_OK)
        {
            CSTA_ERR("Failed to read conference data.");
            return false;
        }
        SSAL::SsalList<SSAL::sParticipant> participants;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) != SSAL::SSAL_OK)
        {
            CSTA_ERR("Failed to read conference participant list.");
            return false;
        }
        // Two sources tell whether another appearance still talks: the contexts of the holding
        // number and, when that number has no context at all, the participant list of the
        // conference.
        const std::string key = hdKey(holding);
        std::vector<cCstaCallContext> contexts;
        cCstaCallContext::getCstaCallContextsForDevice(contexts, holdingDn(), nullptr);
        if (!contexts.empty())
        {
            for (const cCstaCallContext& c : contexts)
            {
                // Counts a context when it belongs to the same call, is a conference member and
                // shares the holding keyset's appearance. The whole call ID field is compared,
                // including bytes after a zero.
                if (std::memcmp(c.m_reportedCallId, copy.m_reportedCallId, sizeof c.m_reportedCallId) != 0 ||
                    (c.m_flags & CCFLAG_LCS_MEMBER) == 0 || !is_keyset_shared_appearance(key.c_str(), c.m_keyId))
                    continue;
                if (c.m_connectionState == CSTA_CONNECTED)
                {
                    CSTA_INF("Another appearance (DN: %s, KeyId: %s) found connected in conference", holdingDn(),
                             c.m_keyId);
                    // One talking appearance means the line as a whole is not held, so the caller
                    // stops here and the remaining appearances are told nothing.
                    return false;
                }
                otherAppearanceSeen = true;
            }
        }
        else
        {
            for (const SSAL::sParticipant& p : participants)
            {
                if (p.m_keyset == 0 || p.m_external != 0 || std::strcmp(p.m_lineNumber, holdingDn()) != 0)
                    continue;
                // The participant's key number is brought into international format before it is
                // compared with the key of the holding device.
                char international[64] = {};
                CstaGetInternationalNumFormat(p.m_keyNumber, international, nullptr, false, nullptr);
                if (!is_keyset_shared_appearance(international, key.c_str()))
                    continue;
                // Every participant state other than held counts as talking here, unlike the
                // context branch, where the state must be connected.
                if (p.m_participantState != SSAL::SSAL_PARTICIPANT_HELD)
                {
                    CSTA_INF("Another appearance (DN: %s, KeyId: %s) found connected in conference", holdingDn(),
                             p.m_keyNumber);
                    return false;
                }
                otherAppearanceSeen = true;
            }
        }
        // Runs whichever source was used above, since heldLineAppearances needs the keysets that
        // already take part in the conference.
        for (const SSAL::sParticipant& p : participants)
        {
            if (p.m_keyset != 0 && p.m_external == 0)
            {
                char international[64] = {};
                CstaGetInternationalNumFormat(p.m_keyNumber, international, nullptr, false, nullptr);
                // When the conversion yields nothing, the number is kept as the participant list
                // gives it, so the keyset still counts as in use.
                conferees.emplace_back(international[0] != '\0' ? international : p.m_keyNumber);
            }
            else
                CSTA_INF("Conferee: %s not a keyset. Continue", p.m_lineNumber);
        }
        return true;
    }

    // The other appearances of the held line learn that the call is held.
    void heldLineAppearances(int newState)
    {
        // Two cases go on: the reporting side stays connected while the far end holds, or both
        // sides hold. For example, a copy in CSTA_HOLD with a new state of CSTA_HOLD and a far-end
        // holder passes; a copy in CSTA_CONNECTED with a new state of CSTA_HOLD returns, as that
        // is the reporting side's own hold.
        const std::string key = hdKey(holding);
        if (key.empty() || !(newState == CSTA_CONNECTED ||
                             (newState == CSTA_HOLD && copy.m_connectionState == CSTA_HOLD && !holdingIsReporting)))
            return;
        std::vector<cCstaCallContext> list;
        // In a large conference the held line is the holding number itself. In other calls it is
        // the number of the partner context; without a partner the line stays empty and the
        // context look-ups are skipped.
        std::string line = large ? holdingDn() : "";
        cCstaCallContext partner;
        if (!large && cCstaCallContext::getPartnerCstaCallCtx(e.m_reportingDevice.deviceID.m_dn, copy.m_reportedCallId,
                                                              partner))
            line = partner.m_deviceDN;
        if (!line.empty())
        {
            cCstaCallContext::getCstaBridgedCallCtxs(line.c_str(), copy.m_reportedCallId, list);
            // With no bridged contexts, fall back to the line's contexts for this call and keyset
            // that are already in one of the two hold states, leaving out conference members.
            if (list.empty())
            {
                std::vector<cCstaCallContext> all;
                cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(line.c_str(), copy.m_reportedCallId, all, nullptr,
                                                                   key.c_str());
                for (const cCstaCallContext& c : all)
                {
                    if ((c.m_flags & CCFLAG_LCS_MEMBER) != 0)
                    {
                        CSTA_INF("LCS_MEMBER; Skip...");
                        continue;
                    }
                    if (c.m_connectionState == CSTA_HOLDONHELD || c.m_connectionState == CSTA_HOLD)
                        list.push_back(c);
                }
            }
        }
        if (list.empty())
        {
            // Appearances that carry no context of the call: one record per
            // keyset of the line not in use (never stored), holding only the
            // line, that keyset and the call; nothing of the held party's
            // own context (its one-number device, its marks) goes with it.
            std::vector<std::string> inUse = conferees;
            // Outside a large conference conferees is empty, so the reporting keyset is added by
            // hand. The context's key is preferred; the device's FQN stands in when the context
            // has none.
            if (!large)
                inUse.emplace_back(copy.m_keyId[0] != '\0' ? copy.m_keyId : e.m_reportingDevice.FQN);
            std::vector<std::string> unused;
            getUnusedPhysicalElementsOfLogicalElement(holdingDn(), unused, key.c_str(), inUse);
            for (const std::string& keyset : unused)
            {
                cCstaCallContext c;
                // Everything not set below must read as zero. With m_flags2 at 0, for instance,
                // such a record cannot take the Bridged branch further down.
                std::memset(static_cast<void*>(&c), 0, sizeof c);
                // All records made here carry the context ID of the event, so the ID does not tell
                // them apart; the number and key do.
                CstaCopyText(c.m_cstaCtxId, sizeof c.m_cstaCtxId, copy.m_cstaCtxId);
                std::memcpy(c.m_reportedCallId, copy.m_reportedCallId, sizeof c.m_reportedCallId);
                CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, holdingDn());
                CstaCopyText(c.m_keyId, sizeof c.m_keyId, keyset.c_str());
                list.push_back(c);
            }
        }
        for (const cCstaCallContext& c : list)
        {
            // The Bridged event is added and the code then carries on, so this appearance gets two
            // pending events, Bridged first and Held second.
            if ((c.m_flags2 & HD_FLAG2_BRIDGED_AFTER_BIS) != 0)
            {
                CSTA_INF("There is a Bridge Event pending for partner because of BIS!");
                pending.push_back(CtigatePendingEvent(
                    c.m_cstaCtxId, hdAppearanceBridged(c, e, getConnectionStateStr(newState)),
                    {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING}));
            }
            sCstaPendingEvent entry =
                CtigatePendingEvent(c.m_cstaCtxId, hdAppearanceHeld(c, e, newState == CSTA_CONNECTED ? "connected" : "hold"),
                                    {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
            // Names the line explicitly, because a made-up record shares its context ID with the
            // event's own context.
            entry.deviceDn = c.m_deviceDN;
            pending.push_back(std::move(entry));
            CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN, c.m_keyId);
        }
    }

    // The reporting line's own other appearances: held with it, or
    // refreshed when it is connected again.
    void reportingLineAppearances(int newState)
    {
        // A context without a key does not belong to a keyset line, so there are no sister
        // appearances to update.
        if (copy.m_keyId[0] == '\0')
            return;
        const char* reporting = e.m_reportingDevice.deviceID.m_dn;
        std::vector<cCstaCallContext> list;
        cCstaCallContext::getCstaBridgedCallCtxs(reporting, copy.m_reportedCallId, list);
        // The reporting side's own hold out of a talking state. A new state of CSTA_HOLD reported
        // because the far end holds does not count and is dealt with at the end of the method.
        const bool hold = newState == CSTA_HOLD && holdingIsReporting &&
                          (copy.m_connectionState == CSTA_HELDCONNECTED || copy.m_connectionState == CSTA_CONNECTED);
        // Connected again, or still connected: the appearances get a CallInformation event instead
        // of a Held event. Large conferences are left out.
        const bool refresh = newState == CSTA_CONNECTED && !large;
        for (const cCstaCallContext& c : list)
        {
            if (hold)
            {
                // The first flag word is read again from shared memory, while the second is taken
                // from the listed copy.
                int32_t word1 = 0;
                cCstaCallContext::getCstaFlag(c.m_cstaCtxId, word1);
                if ((c.m_flags2 & HD_FLAG2_BRIDGED_AFTER_BIS) != 0)
                {
                    CSTA_INF("There is a Bridge Event pending because of BIS while another appearance was connected!");
                    // Shown as queued with AnswerCall, the picture of a line that can still be
                    // picked up; the Held event queued further down then replaces it.
                    std::unique_ptr<cElementBase> bridged = hdAppearanceBridged(c, e, "queued");
                    if (bridged != nullptr)
                        CstaAddServicesPermittedParam(*bridged, {HD_SERVICE_ANSWER});
                    pending.push_back(CtigatePendingEvent(c.m_cstaCtxId, std::move(bridged), {CTIGATE_PENDING_SBA_ONLY}));
                    // Clearing the mark keeps a later hold from queuing the same Bridged event
                    // again. The last argument selects the second flag word.
                    int32_t bis = HD_FLAG2_BRIDGED_AFTER_BIS;
                    cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bis, true);
                }
                // If the far end already held (copy in CSTA_HELDCONNECTED), both sides hold now
                // and the appearance goes to CSTA_HOLDONHELD. From CSTA_CONNECTED it goes to
                // CSTA_HOLD.
                cCstaCallContext::setConnectionState(c.m_cstaCtxId,
                                                     copy.m_connectionState == CSTA_CONNECTED ? CSTA_HOLD : CSTA_HOLDONHELD);
                if ((word1 & CCFLAG_ESTABLISHED) == 0)
                {
                    int32_t bits = CCFLAG_ESTABLISHED;
                    cCstaCallContext::setCstaFlag(c.m_cstaCtxId, bits);
                }
                // A held appearance has a state of its own and no longer counts as merely bridged,
                // so the mark is taken off.
                if ((word1 & CCFLAG_BRIDGED_APPEARANCE) != 0)
                {
                    int32_t bits = CCFLAG_BRIDGED_APPEARANCE;
                    cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bits);
                }
                // RetrieveCall is offered when neither the conference check nor the look-up of
                // other call records found a competitor; otherwise the list stays empty.
                std::vector<unsigned> services;
                if (!otherAppearanceSeen &&
                    !cCstaCallContext::isOtherCallRecordForDnPresent(&c, true, c.m_reportedCallId))
                {
                    CSTA_INF("HeldEvent - Adding RetrieveCall in ServicesPermitted");
                    services.push_back(HD_SERVICE_RETRIEVE);
                }
                // Must be stored before the event is queued: the entry is marked
                // CTIGATE_PENDING_SP_FROM_OWN_CONTEXT, so its services come from this context.
                cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
                pending.push_back(CtigatePendingEvent(c.m_cstaCtxId, hdAppearanceHeld(c, e, "hold"),
                                                      {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_OWN_CONTEXT}));
                // c is the copy read before the update above, so the state logged here is the old
                // one.
                CSTA_INF("Created HeldEvent for context %s with state %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId,
                         getStateString(c.m_connectionState), c.m_deviceDN, c.m_keyId);
            }
            else if (refresh)
            {
                // Reset first and read back afterwards, so that the event is built from a context
                // that already carries no services. The copy starts out as c and thus has contents
                // before the read.
                cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, 0);
                cCstaCallContext fresh = c;
                cCstaCallContext::getCstaCallContextFromSharedMemory(c.m_cstaCtxId, fresh);
                cCallInformationEvent ci;
                std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(fresh, &e));
                if (ci.element() == nullptr)
                    continue;
                w->WriteTo(*ci.element(), "device/deviceIdentifier");
                ci.SetConnectionDeviceIdNoDisplay(w.get());
                ci.element()->SetData("connection/callID", hdCallId(fresh));
                CstaAddServicesPermittedParam(*ci.element(), {});
                // release() passes the element to the pending entry; ci no longer owns it
                // afterwards.
                pending.push_back(CtigatePendingEvent(fresh.m_cstaCtxId, ci.release(), {CTIGATE_PENDING_SBA_ONLY}));
                CSTA_INF("Created CallInformation event for context %s with DeviceDN/KeyId = %s/%s", fresh.m_cstaCtxId,
                         fresh.m_deviceDN, fresh.m_keyId);
            }
        }
        // Both sides hold now because the far end has followed. Contexts of the reporting line
        // that were in plain hold for this call move to hold-on-held; no event is queued for them,
        // just the stored state changes.
        if (newState == CSTA_HOLD && !holdingIsReporting && !large && copy.m_connectionState == CSTA_HOLD)
        {
            std::vector<cCstaCallContext> held;
            cCstaCallContext::getCstaSpecificStateCallCtxs(reporting, copy.m_reportedCallId, held, CSTA_HOLD,
                                                          e.m_cstaCtxId);
            for (const cCstaCallContext& h : held)
            {
                cCstaCallContext::setConnectionState(h.m_cstaCtxId, CSTA_HOLDONHELD);
                CSTA_INF("Updated state for context %s from CSTA_HOLD to CSTA_HOLDONHELD state, DeviceDN/KeyId = %s/%s",
                         h.m_cstaCtxId, h.m_deviceDN, h.m_keyId);
            }
        }
    }
};
} // namespace

// Queues the events of the other appearances and tells the caller how to choose the state: 0 lets
// it enter a state in which the far end holds, -1 keeps it in plain connected or hold. Large
// conferences give -1 in every case except the silent supervisor's, which leaves with 0 at the
// top.
int CstaHandleExtraHeldForKeysets(cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    if (e.m_cause == HD_CAUSE_SILENT_SUPERVISOR)
    {
        CSTA_DET("SILM supervisor. Do nothing...");
        return 0;
    }
    sHeldRun run(e);
    // Zeroed before the read so that, if nothing is read, the flags say "no large conference" and
    // the empty key makes reportingLineAppearances return.
    std::memset(static_cast<void*>(&run.copy), 0, sizeof run.copy);
    cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, run.copy);
    e.getEventDevice(CSTA_EV_EL_HOLDING_DEVICE, run.holding);
    run.holdingIsReporting = hdHoldingIsReporting(e, run.holding);
    run.large = (run.copy.m_flags & CCFLAG_LCS_MEMBER) != 0;
    // Needs copy and holding to be filled. On false no pending event goes out and no appearance's
    // state is touched.
    if (run.large && !run.checkConference())
        return -1;
    const int newState = e.m_localConnectionState;
    // The held line comes first, and the pending events leave in the order in which they were
    // added.
    run.heldLineAppearances(newState);
    run.reportingLineAppearances(newState);
    // If the event has no outgoing application event, the pending entries are dropped with run;
    // the states and flags already written to shared memory remain.
    if (!run.pending.empty())
        if (auto* out = dynamic_cast<cCtigateApplEvent*>(e.outgoing()))
            for (sCstaPendingEvent& p : run.pending)
                out->addPendingEvent(std::move(p));
    return run.large ? -1 : 0;
}

// Builds the HeldEvent for the monitors, updates the marks of the context and returns the next
// state. The marks are written here, but the new connection state is handed back, not stored.
int CstaHandleHold(cCtigateEvent* event, cCstaCallContext* data)
{
    cCtigateEvent& e = *event;
    cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    // A failed look-up counts as CSTA_NULL, which matches none of the conditions on the old state
    // below.
    int32_t oldState = CSTA_NULL;
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, oldState) != 0)
        oldState = CSTA_NULL;
    const int newState = e.m_localConnectionState;
    // Attached before anything is filled in, because CstaHandleExtraHeldForKeysets finds it
    // through e.outgoing(). The event owns it from then on, and out keeps referring to the same
    // object.
    auto owned = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    cCtigateApplEvent& out = *owned;
    e.attach(std::move(owned), CTIGATE_OUT_APPL_EVENT);
    bool holdingIsReporting = false;
    if (e.m_eventId == EV_CSTA_HELD || e.m_eventId == EV_CSTAB_HELD)
    {
        // Both words are read before any mark is set. The silent bit set below therefore has no
        // say in keepHold for this event, but it has for the next.
        int32_t word1 = 0;
        int32_t word2 = 0;
        cCstaCallContext::getCstaFlag(e.m_cstaCtxId, word1);
        cCstaCallContext::getCstaFlag(e.m_cstaCtxId, word2, true);
        const bool keepHold = newState == CSTA_CONNECTED && (word1 & HD_FLAG_KEEP_HOLD) != 0;

        sCstaDeviceInfo holding{};
        e.getEventDevice(CSTA_EV_EL_HOLDING_DEVICE, holding);
        cHeldEvent held;
        // Without an element there is nothing to send: the state still follows the event, but no
        // marks are set and no appearance is told.
        if (held.element() == nullptr)
            return State(newState);
        cElementBase& element = *held.element();
        // The reporting device stands in when the event names no connection device.
        const sCstaDeviceInfo& connection =
            e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
        std::unique_ptr<DeviceInSFRFormatWriter> connectionWriter(
            e.CreateXMLObjectFromDevice(connection, nullptr, true, false));
        held.SetHeldConnectionDeviceIdNoDisplay(connectionWriter.get());
        element.SetData("heldConnection/callID", e.m_cstaReportedCallId);
        std::unique_ptr<DeviceInSFRFormatWriter> holdingWriter(e.CreateXMLObjectFromDevice(holding, nullptr, true, false));
        if (!holding.dnUriIsNull())
            held.SetHoldingDevice(holdingWriter.get());
        else
            CtigateSetDevice(element, "holdingDevice", e, holding);
        element.SetData("cause", cCtigateEvent::getCauseStr(e.m_cause));

        // For a silent supervisor the context is rewritten as a call from the reporting device to
        // the holding device, taking part silently.
        if (e.m_cause == HD_CAUSE_SILENT_SUPERVISOR)
        {
            cCstaCallContext::setParticipationType(e.m_cstaCtxId, HD_PARTICIPATION_SILENT);
            int32_t bits = HD_FLAG_SILENT;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
            cCstaCallContext::setCallingDeviceDN(e.m_cstaCtxId, e.m_reportingDevice.deviceID.m_dn);
            cCstaCallContext::setCalledDeviceDN(e.m_cstaCtxId, holding.deviceID.m_dn);
            cCstaCallContext::setCallingDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, e.m_reportingDevice).c_str());
            cCstaCallContext::setCalledDeviceInfo(e.m_cstaCtxId, CtigateDeviceText(e, holding).c_str());
        }
        holdingIsReporting = hdHoldingIsReporting(e, holding);
        CSTA_INF("HoldingDevice:ond %s:%s, ReportingDevice:ond %s:%s, holding is %sreporting", holding.deviceID.m_dn,
                 hdOnd(holding).c_str(), e.m_reportingDevice.deviceID.m_dn, hdOnd(e.m_reportingDevice).c_str(),
                 holdingIsReporting ? "" : "not ");
        // Another context of the device that is already in hold is marked when a second call is
        // put on hold. Other new states leave it alone.
        const std::string otherHeld = getCtxIdAtStateOnDevice(CSTA_HOLD, e.m_cstaCtxId);
        if (!otherHeld.empty() && newState == CSTA_HOLD)
        {
            int32_t bits = HD_FLAG_TOBE_ISOLATED;
            cCstaCallContext::setCstaFlag(otherHeld.c_str(), bits);
            CSTA_INF("Holding device %s on CstaCtxId %s TOBE_ISOLATED bit has been set", holding.deviceID.m_dn,
                     otherHeld.c_str());
        }
        // Marks the one appearance that did the holding: a keyset, the reporting side itself,
        // coming from a talking state. A repeated hold out of CSTA_HOLD does not set the mark.
        if (!hdKey(holding).empty() && holdingIsReporting && newState == CSTA_HOLD &&
            (oldState == CSTA_HELDCONNECTED || oldState == CSTA_CONNECTED))
        {
            int32_t bits = CCFLAG2_HOLDING_CTX;
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits, true);
            CSTA_INF("CCFLAG2_HOLDING_CTX bit has been set in the ctx");
        }
        if ((word1 & CCFLAG_ESTABLISHED) == 0)
            cCstaCallContext::setEstablished(e.m_cstaCtxId);
        // Example: a conference member in CSTA_HOLD gets an event with a new state of
        // CSTA_CONNECTED. keepHold is true, the monitors are told "hold" and the method returns
        // CSTA_HOLD. The same holds for a start in CSTA_HOLDONHELD.
        const bool forcedHold = keepHold && (oldState == CSTA_HOLD || oldState == CSTA_HOLDONHELD);
        element.SetData("localConnectionInfo", getConnectionStateStr(forcedHold ? CSTA_HOLD : newState));
        if ((word2 & HD_FLAG2_INTERCOM) != 0 || (word1 & HD_FLAG_BROADCAST) != 0)
        {
            int32_t flow = 0;
            cCstaCallContext::getFlowDirection(e.m_cstaCtxId, flow);
            const char* text = getFlowDirectionstr(flow);
            // Unknown directions come back as an empty text and are left out, just like "none".
            if (text[0] != '\0' && std::strcmp(text, "none") != 0)
                element.SetData("connectionInfo/flowDirection", text);
            // With both marks set, intercom wins and broadcast is not written.
            if ((word2 & HD_FLAG2_INTERCOM) != 0)
                CtigateSetIntercom(element, "");
            else
                CtigateSetPrivateItem(element, "broadcast", "");
        }
        out.setCstaEvResponsePtr(held.release());
        // Leaves before the appearance events: nothing has changed for the other appearances of a
        // line that stays held.
        if (forcedHold)
            return CSTA_HOLD;
    }
    else
        CstaHandleUnexpected(event, data);

    // Still connected after a held event means the far end holds, hence CSTA_HELDCONNECTED. With
    // -1, as in a large conference, the state stays CSTA_CONNECTED.
    if (newState == CSTA_CONNECTED)
        return CstaHandleExtraHeldForKeysets(event) == 0 ? CSTA_HELDCONNECTED : CSTA_CONNECTED;
    // Both sides hold when the reporting side holds a call that was already held by the far end,
    // or when the far end holds a call already in CSTA_HOLD. A step from CSTA_CONNECTED to
    // CSTA_HOLD passes this test by and ends as plain CSTA_HOLD below.
    if (newState == CSTA_HOLD && (oldState == CSTA_HELDCONNECTED || (oldState == CSTA_HOLD && !holdingIsReporting)))
        return CstaHandleExtraHeldForKeysets(event) == 0 ? CSTA_HOLDONHELD : CSTA_HOLD;
    // The result does not matter here, since the state follows the event alone. The call is made
    // for the pending events and the appearance updates.
    CstaHandleExtraHeldForKeysets(event);
    return State(newState);
}

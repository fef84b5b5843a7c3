// A keyset that dropped out of a call (its connection cleared, it
// transferred the call away, or the call it held was retrieved on another
// keyset) shows the call again on its line keys: every other line still in
// the call with an appearance on the keyset gets a Bridged event there (and
// a Held event when all its connections are on hold), as pending events of
// the event's outgoing application event.
#include "CtigateAppearanceEvents.h"
#include "CtigateIdleKeysetLines.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateRequestChecks.h"
#include "SsalConfData.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// With this bit in the event information the handler returns at once, and no appearance is shown
// anything.
constexpr int32_t IK_INFO_SBA_DISABLED = 0x20000000;
constexpr unsigned IK_SERVICE_ANSWER = 64;
constexpr unsigned IK_SERVICE_RETRIEVE = 83;

// The keyset number, or an empty string for a device identified by a UID. The length is bounded by
// the array because a full primeDn has no terminator.
std::string ikKey(const sCstaDeviceInfo& d)
{
    return d.m_isCstaUID != 0 ? std::string()
                              : std::string(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
}

// Falls back to the number as given when the conversion yields nothing, so a non-empty number does
// not turn into an empty key.
std::string ikInternational(const char* number)
{
    char text[64] = {};
    CstaGetInternationalNumFormat(number, text, nullptr, false, nullptr);
    return text[0] != '\0' ? text : number;
}

std::string ikCallId(const cCstaCallContext& c)
{
    return CtigateAppearanceCallId(c);
}

// The keyset that dropped out, taken from a different place for each kind of event. Masking out
// 0x10 treats event IDs that differ in that bit alone as the same kind. Any other event leaves the
// zeroed subject, whose empty key ends the handler early.
sCstaDeviceInfo ikSubject(const cCtigateEvent& e)
{
    sCstaDeviceInfo subject{};
    switch (e.m_eventId & ~0x10)
    {
    case EV_CSTA_CONNECTION_CLEARED: e.getEventDevice(CSTA_EV_EL_RELEASING_DEVICE, subject); break;
    case EV_CSTA_RETRIEVED: subject = e.m_lastRedirectionDevice; break;
    case EV_CSTA_TRANSFERRED: e.getEventDevice(CSTA_EV_EL_TRANSFERING_DEVICE, subject); break;
    default: break;
    }
    return subject;
}

// The lines of a large conference, from its participants; false when they
// cannot be read.
bool ikConferenceLines(const cCtigateEvent& e, std::vector<sConnectionDevice>& lines)
{
    sReportedCallId callId{};
    // The call ID comes from the message itself and not from the context, so an event without a
    // message cannot be resolved to a conference.
    if (e.m_pUceMessage == nullptr || !e.m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
    {
        CSTA_ERR("CSTA-SVC did not send a ReportedCallID");
        return false;
    }
    SSAL::sConfData conf;
    std::memcpy(conf.m_confContext.m_name, callId.m_callId, sizeof conf.m_confContext.m_name);
    if (SSAL::SsalConfDataModifier::getConfDataEntry(conf) != SSAL::SSAL_OK)
    {
        CSTA_ERR("Failed to read SSAL conference data");
        return false;
    }
    SSAL::SsalList<SSAL::sParticipant> participants;
    // An empty list counts as a failure too, since the conference then has no line to show.
    if (SSAL::SsalConfDataModifier::confDataGetParticipants(conf.m_confId, participants) != SSAL::SSAL_OK ||
        participants.empty())
    {
        CSTA_ERR("Failed to read conference participant list or it is empty");
        return false;
    }
    // Keeps internal keyset participants that have a line number. One line may appear several
    // times, once per keyset, and the handler sorts that out. The result is true even if nobody
    // qualifies; the handler checks for an empty list itself.
    for (const SSAL::sParticipant& p : participants)
        if (p.m_lineNumber[0] != '\0' && p.m_keyset != 0 && p.m_external == 0)
            lines.push_back({p.m_lineNumber, ikInternational(p.m_keyNumber),
                             p.m_participantState == SSAL::SSAL_PARTICIPANT_HELD ? CSTA_HOLD : CSTA_CONNECTED});
    return true;
}

// Gives the two parties left after a transfer. The order is fixed and the code below relies on it:
// index 0 is the transferred device, index 1 the device it was transferred to. Both start as
// connected and are set to hold where that is known.
void ikTransferLines(const cCtigateEvent& e, std::vector<sConnectionDevice>& lines)
{
    sCstaDeviceInfo transferred{}, to{};
    e.getEventDevice(CSTA_EV_EL_TRANSFERED_DEVICE, transferred);
    e.getEventDevice(CSTA_EV_EL_TRANSFERED_TO_DEVICE, to);
    lines.push_back({transferred.deviceID.m_dn, ikKey(transferred), CSTA_CONNECTED});
    lines.push_back({to.deviceID.m_dn, ikKey(to), CSTA_CONNECTED});
    // Example: the reporting device is the transferred one and its local state is CSTA_HOLD, so
    // entry 0 becomes CSTA_HOLD and entry 1 is left to the look-up below.
    const bool reportingIsTransferred = std::strcmp(e.m_reportingDevice.deviceID.m_dn, transferred.deviceID.m_dn) == 0;
    if (e.m_localConnectionState != CSTA_CONNECTED)
        lines[reportingIsTransferred ? 0 : 1].state = CSTA_HOLD;
    const bool reportingIsTo = std::strcmp(e.m_reportingDevice.deviceID.m_dn, to.deviceID.m_dn) == 0;
    const sCstaDeviceInfo& other = reportingIsTo ? transferred : to;
    // The other party's state is not in the event, so it is read from its own context, found
    // through the partner context ID and narrowed by the key if there is one.
    char otherId[17] = {};
    const std::string otherKey = ikKey(other);
    cCstaCallContext otherCtx;
    // Both reads must succeed before the entry is changed; otherwise it stays connected.
    // CSTA_HELDCONNECTED counts as connected, because there it is the far end that holds.
    if (cCstaCallContext::getCstaCallContextID(cCtigateEvent::ctxToStr(e.m_partnerContextId), other.deviceID.m_dn,
                                               otherId, nullptr, otherKey.empty() ? nullptr : otherKey.c_str()) == 0 &&
        cCstaCallContext::getCstaCallContextFromSharedMemory(otherId, otherCtx) == 0 &&
        otherCtx.m_connectionState != CSTA_HELDCONNECTED && otherCtx.m_connectionState != CSTA_CONNECTED)
        lines[reportingIsTransferred ? 1 : 0].state = CSTA_HOLD;
}

// Bridged events take the services while they are built, Held events get them added afterwards. A
// null list adds none to a Held event.
std::unique_ptr<cElementBase> ikEvent(bool held, const cCstaCallContext& c, const cCtigateEvent& e, const char* state,
                                      const std::vector<unsigned>* services)
{
    if (!held)
        return CtigateAppearanceBridged(c, e, ikCallId(c), state, services);
    std::unique_ptr<cElementBase> element = CtigateAppearanceHeld(c, e, ikCallId(c), state);
    if (element != nullptr && services != nullptr)
        CstaAddServicesPermittedParam(*element, *services);
    return element;
}
} // namespace

// Works in two passes over the lines still in the call: first a Bridged event for each line with
// an appearance on the subject's keyset, then a Held event for those whose connections are all on
// hold. The outgoing application event must be attached beforehand. The result is 0 on every path.
int CstaHandleLineAppearancesOfIdleDevice(cCtigateEvent* event)
{
    cCtigateEvent& e = *event;
    if ((e.m_eventInfo & IK_INFO_SBA_DISABLED) != 0)
        return 0;
    auto* out = dynamic_cast<cCtigateApplEvent*>(e.outgoing());
    if (out == nullptr)
    {
        CSTA_DET("No CtigateAppl event to send. Nothing to do");
        return 0;
    }
    const sCstaDeviceInfo subject = ikSubject(e);
    const std::string subjectKey = ikKey(subject);
    if (subject.m_isCstaUID != 0 || subjectKey.empty())
    {
        CSTA_INF("Subject device not a keyset. Nothing to do");
        return 0;
    }
    // A state that cannot be read counts as CSTA_NULL, which means "was not held" further down.
    int32_t oldState = CSTA_NULL;
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, oldState) != 0)
        oldState = CSTA_NULL;
    // Basis of every record made below. It is zeroed first so that a context that cannot be read
    // leaves empty fields and no flags.
    cCstaCallContext copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, copy);
    const bool large = (copy.m_flags & CCFLAG_LCS_MEMBER) != 0;
    const int newState = e.m_localConnectionState;
    const char* reporting = e.m_reportingDevice.deviceID.m_dn;

    // Filled for large conferences and for transfers. In other calls it stays empty and the
    // handler ends at the check below.
    std::vector<sConnectionDevice> lines;
    if (large)
    {
        if (!ikConferenceLines(e, lines))
            return 0;
    }
    else if ((e.m_eventId & ~0x10) == EV_CSTA_TRANSFERRED)
        ikTransferLines(e, lines);
    if (lines.empty())
    {
        CSTA_INF("No keyset devices in call. Nothing to do...");
        return 0;
    }

    // State in which the reporting number remains in the conference although this connection of it
    // is gone; 0 means that it does not remain.
    int presence = 0;
    std::string reportingAppearance;
    if (newState == CSTA_NULL && large)
    {
        const sConnectionDevice* own = nullptr;
        // A connected entry beats a held one, whatever their order: with entries of hold and then
        // connected, the second is taken; with connected first, it is kept.
        for (const sConnectionDevice& l : lines)
            if (l.dn == reporting && (own == nullptr || (own->state != CSTA_CONNECTED && l.state == CSTA_CONNECTED)))
                own = &l;
        if (own != nullptr)
        {
            presence = own->state;
            char id[17] = {};
            // The context of the remaining appearance takes the place of the cleared one as the
            // carrier of the events for other lines. If none is found, the event's own context is
            // used.
            if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId, own->dn.c_str(), id, nullptr,
                                                                     own->key.c_str(), false) == 0)
                reportingAppearance = id;
        }
    }
    if (newState == CSTA_NULL && presence == 0)
        CSTA_INF("Not a valid state for reporting DN: %s or doesn't remain in call", reporting);
    const bool oldHeld = oldState == CSTA_HOLD || oldState == CSTA_HOLDONHELD;
    // A call held before the event is shown as held even if the new state is connected: CSTA_HOLD
    // to CSTA_CONNECTED shows "hold". With a null new state the remaining presence decides, and
    // everything except hold shows as connected.
    const int shownState = newState != CSTA_NULL ? (oldHeld ? CSTA_HOLD : newState)
                                                 : (presence == CSTA_HOLD ? CSTA_HOLD : CSTA_CONNECTED);
    const char* shown = getConnectionStateStr(shownState);

    std::vector<cCstaCallContext> appearances;
    for (const sConnectionDevice& l : lines)
    {
        // The subject's own line is left out, and so is a line that has no key on the subject's
        // keyset.
        if (l.dn == subject.deviceID.m_dn || !isAppearancePresent(l.dn.c_str(), subjectKey.c_str()))
            continue;
        if (newState == CSTA_NULL && presence == 0)
        {
            CSTA_INF("Reporting DN is the releasing device and its overall state is null. No need to send bridge event "
                     "for %s connection",
                     l.dn.c_str());
            continue;
        }
        // The list can name a line once per keyset, but the subject's keyset needs one Bridged
        // event per line.
        bool seen = false;
        for (const cCstaCallContext& a : appearances)
            seen = seen || l.dn == a.m_deviceDN;
        if (seen)
        {
            CSTA_INF("Already sent a Bridge event for deviceId: %s", l.dn.c_str());
            continue;
        }
        const bool own = l.dn == reporting;
        cCstaCallContext record = copy;
        std::vector<unsigned> services;
        if (!own)
        {
            // Another party's line: the record lives just for the event and is not stored. It
            // borrows a context ID of the reporting side, while number and key say which
            // appearance is meant. The flags are replaced as a whole, so no marks of the copied
            // context leak into it.
            CstaCopyText(record.m_cstaCtxId, sizeof record.m_cstaCtxId,
                         !reportingAppearance.empty() ? reportingAppearance.c_str() : e.m_cstaCtxId);
            CstaCopyText(record.m_deviceDN, sizeof record.m_deviceDN, l.dn.c_str());
            CstaCopyText(record.m_keyId, sizeof record.m_keyId, subjectKey.c_str());
            record.m_connectionState = CSTA_QUEUED;
            record.m_flags = CCFLAG_BRIDGED_APPEARANCE;
            record.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
        }
        else
        {
            // The reporting number's own line gets a real context. It starts from the line's
            // existing context if there is one, otherwise from the copy of the event's context.
            char id[17] = {};
            if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId, l.dn.c_str(), id, nullptr,
                                                                     l.key.c_str(), false) == 0)
                cCstaCallContext::getCstaCallContextFromSharedMemory(id, record);
            // The contact belongs to the keyset the data was copied from, not to the subject's
            // keyset, so it is cleared.
            record.m_contactIPAddress[0] = '\0';
            record.m_contactPort = 0;
            CstaCopyText(record.m_keyId, sizeof record.m_keyId, subjectKey.c_str());
            // These marks depend on the keyset and are worked out anew: the line is primary when
            // its international number equals the subject's key, secondary otherwise.
            record.m_flags &= ~(CCFLAG_KEYSET_PRIMARYLINE | CCFLAG_KEYSET_SECONDARYLINE | CCFLAG_LCS_MEMBER);
            record.m_flags |= ikInternational(record.m_deviceDN) == subjectKey ? CCFLAG_KEYSET_PRIMARYLINE
                                                                               : CCFLAG_KEYSET_SECONDARYLINE;
            record.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
            record.m_connectionState = CSTA_QUEUED;
            record.m_flags |= CCFLAG_BRIDGED_APPEARANCE;
            // Asked after key, flags and state are set, since the answer is worked out from the
            // record.
            if (CtigateAppearanceMayAnswer(record))
            {
                CSTA_INF("BridgedEvent - Adding AnswerCall in ServicesPermitted");
                services.push_back(IK_SERVICE_ANSWER);
            }
            record.m_servicesPermitted = ConvertSPParmListToInt(services);
            record.m_invokeID[0] = '\0';
            const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(record);
            // A result of -7 is let through like 0. On any other error the line is skipped without
            // an event, and as it is not in appearances, a later entry of the same line is tried
            // again.
            if (rc != 0 && rc != -7)
            {
                CSTA_ERR("Falied to create a new bridge ctx for deviceId: %s, keyId: %s", record.m_deviceDN,
                         record.m_keyId);
                continue;
            }
        }
        // Recorded after the store succeeded, so the second pass deals with exactly the lines that
        // were given a Bridged event.
        appearances.push_back(record);
        // The own line rings as queued and brings its services along; the other lines show the
        // state of the call, with services chosen by the marks set next.
        sCstaPendingEvent entry = CtigatePendingEvent(
            record.m_cstaCtxId, ikEvent(false, record, e, own ? "queued" : shown, own ? &services : nullptr),
            {CTIGATE_PENDING_SBA_ONLY});
        // Exactly one of the two marks is set: the context's own services if a remaining
        // appearance lends its ID, the reporting device's otherwise.
        if (!own)
            entry.marks[!reportingAppearance.empty() ? CTIGATE_PENDING_SP_FROM_OWN_CONTEXT
                                                     : CTIGATE_PENDING_SP_FROM_REPORTING] = 1;
        entry.deviceDn = record.m_deviceDN;
        CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s, buildSPFromActiveReportingDevice = %s, "
                 "buildSPFromMyContext = %s",
                 record.m_cstaCtxId, record.m_deviceDN, record.m_keyId,
                 entry.marks[CTIGATE_PENDING_SP_FROM_REPORTING] != 0 ? "true" : "false",
                 entry.marks[CTIGATE_PENDING_SP_FROM_OWN_CONTEXT] != 0 ? "true" : "false");
        out->addPendingEvent(std::move(entry));
    }

    // A separate pass, so that the Held events follow all Bridged events and each appearance is
    // known before it is shown as held.
    for (const cCstaCallContext& record : appearances)
    {
        // Outside a large conference the first entry of the line decides. In a large one a single
        // connected entry is enough to keep the line connected: hold plus connected gives no Held
        // event, hold plus hold gives one.
        int lineState = CSTA_NULL;
        int heldEntries = 0;
        bool anyTalking = false;
        bool first = true;
        for (const sConnectionDevice& l : lines)
        {
            if (l.dn != record.m_deviceDN)
                continue;
            if (first)
                lineState = l.state;
            first = false;
            anyTalking = anyTalking || l.state == CSTA_CONNECTED;
            heldEntries += l.state == CSTA_HOLD ? 1 : 0;
        }
        if (large && !first)
            lineState = anyTalking ? CSTA_CONNECTED : CSTA_HOLD;
        if (lineState != CSTA_HOLD)
            continue;
        CSTA_INF("All connections are held. Send Held event for the new connection.");
        const bool own = std::strcmp(record.m_deviceDN, reporting) == 0;
        if (own)
        {
            CSTA_INF("HeldEvent - Remove AnswerCall from ServicesPermitted");
            std::vector<unsigned> services;
            // With one held entry that call can be retrieved. With two or more the list stays
            // empty, and storing it also takes away the AnswerCall stored with the new context.
            if (heldEntries == 1)
            {
                CSTA_INF("HeldEvent - Adding RetrieveCall in ServicesPermitted");
                services.push_back(IK_SERVICE_RETRIEVE);
            }
            cCstaCallContext::setServicesPermitted(record.m_cstaCtxId, ConvertSPParmListToInt(services));
            // From queued to held: the stored context gets a state of its own and drops the
            // bridged mark. The local record is not changed.
            cCstaCallContext::setConnectionState(record.m_cstaCtxId, CSTA_HOLD);
            int32_t bits = CCFLAG_BRIDGED_APPEARANCE;
            cCstaCallContext::removeCstaFlag(record.m_cstaCtxId, bits);
        }
        sCstaPendingEvent entry = CtigatePendingEvent(record.m_cstaCtxId, ikEvent(true, record, e, own ? "hold" : shown, nullptr),
                                                      {CTIGATE_PENDING_SBA_ONLY});
        // The own line takes its services from the context updated just above, which is why that
        // update has to come before the entry is queued.
        entry.marks[own || !reportingAppearance.empty() ? CTIGATE_PENDING_SP_FROM_OWN_CONTEXT
                                                        : CTIGATE_PENDING_SP_FROM_REPORTING] = 1;
        // Needed for the other lines, whose context ID belongs to the reporting side and does not
        // identify them.
        entry.deviceDn = record.m_deviceDN;
        CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", record.m_cstaCtxId, record.m_deviceDN,
                 record.m_keyId);
        out->addPendingEvent(std::move(entry));
    }
    return 0;
}

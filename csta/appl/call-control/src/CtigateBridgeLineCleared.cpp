// A keyset line appearance that clears from a large conference while other
// appearances of its line stay in it turns into a bridged appearance of the
// conference call, so that the keyset can join again; when every remaining
// appearance is held, the appearances are shown held.
#include "CtigateBridgeLineCleared.h"

#include "CtigateAppearanceEvents.h"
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
#include "CtigateLcsAppearances.h"
#include "SsalConfData.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Bit of m_eventInfo that makes the handler return before it changes anything.
constexpr int32_t BL_INFO_SBA_DISABLED = 0x20000000;
// Service number of AnswerCall in the list of permitted services.
constexpr unsigned BL_SERVICE_ANSWER = 64;

// Another appearance of the releasing line that is still in the conference. It is filled from a
// stored context or, when the line has none, from a conference participant.
struct sLineAppearance
{
    std::string dn;
    std::string key;
    int state = CSTA_CONNECTED;
};

// An empty result stands for a device without a keyset key, and the handler stops on it.
std::string blKey(const sCstaDeviceInfo& d)
{
    if (d.m_isCstaUID != 0)
        return {};
    return std::string(d.uKeyOrUID.primeDn, ::strnlen(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn));
}

// Brings a participant's key number into the international form used for keys here, or returns it
// unchanged when the conversion yields nothing.
std::string blInternational(const char* number)
{
    char text[64] = {};
    CstaGetInternationalNumFormat(number, text, nullptr, false, nullptr);
    return text[0] != '\0' ? text : number;
}

// Every participant state other than held counts as connected, so a participant in some third
// state prevents the held events.
int blParticipantState(const SSAL::sParticipant& p)
{
    return p.m_participantState == SSAL::SSAL_PARTICIPANT_HELD ? CSTA_HOLD : CSTA_CONNECTED;
}

std::string blCallId(const cCstaCallContext& c)
{
    return CtigateAppearanceCallId(c);
}

// The handler passes a null services pointer when another device reports the clearing. The
// services then come through a pending mark instead of the element.
std::unique_ptr<cElementBase> blBridged(const cCstaCallContext& c, const cCtigateEvent& e, const char* state,
                                        const std::vector<unsigned>* services)
{
    return CtigateAppearanceBridged(c, e, blCallId(c), state, services);
}

std::unique_ptr<cElementBase> blHeld(const cCstaCallContext& c, const cCtigateEvent& e, const char* state)
{
    return CtigateAppearanceHeld(c, e, blCallId(c), state);
}

// The appearance shown held: on the reporting device it is stored held,
// without services and without the bridged mark.
void blMakeHeld(const cCstaCallContext& c)
{
    CSTA_INF("HeldEvent - Remove AnswerCall from ServicesPermitted");
    // The setters work on shared memory through the context ID. The record c keeps its old state
    // and flags, so code that uses it afterwards must not expect to see hold there.
    cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, 0);
    cCstaCallContext::setConnectionState(c.m_cstaCtxId, CSTA_HOLD);
    int32_t bits = CCFLAG_BRIDGED_APPEARANCE;
    cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bits);
}
} // namespace

// Collects the appearances of the releasing line that remain in the conference, turns the cleared
// one into a bridged appearance and queues a bridged event. If none of the remaining ones is
// connected, held events follow for it and possibly for the line's other keysets. Returns -1 only
// when the conference cannot be read, and 0 otherwise, even where nothing was done.
int CstaHandleBridgeLineConnectionCleared(cCtigateEvent* event)
{
    if (event == nullptr)
        return 0;
    cCtigateEvent& e = *event;
    // Bit 0x10 is masked out of the event ID before the comparison, so it does not matter for this
    // test whether it is set.
    if ((e.m_eventId & ~0x10) != EV_CSTA_CONNECTION_CLEARED || (e.m_eventInfo & BL_INFO_SBA_DISABLED) != 0)
        return 0;
    // The cast gives null for a missing outgoing event as well as for one of another type. Testing
    // it this early means no context is changed when there is nothing to carry the pending events.
    auto* out = dynamic_cast<cCtigateApplEvent*>(e.outgoing());
    if (out == nullptr)
    {
        CSTA_DET("No CtigateAppl event to send. Nothing to do");
        return 0;
    }
    sCstaDeviceInfo releasing{};
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT)
        e.getEventDevice(CSTA_EV_EL_RELEASING_DEVICE, releasing);
    const std::string releasingKey = blKey(releasing);
    if (e.m_sourceKind != CTIGATE_SOURCE_UCE_EVENT || releasingKey.empty())
    {
        CSTA_DET("Releasing device not a keyset. Nothing to do");
        return 0;
    }
    // State of the context as stored when the handler starts, or CSTA_NULL if it cannot be read.
    // It decides below whether the reporting device is still shown as holding.
    int32_t oldState = CSTA_NULL;
    if (cCstaCallContext::getConnectionState(e.m_cstaCtxId, oldState) != 0)
        oldState = CSTA_NULL;
    cCstaCallContext copy;
    // With the record zeroed, a read that fills nothing leaves the flags at 0, and the membership
    // test below ends the handler.
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, copy);
    const char* releasingDn = releasing.deviceID.m_dn;
    const bool releasingIsReporting = std::strcmp(releasingDn, e.m_reportingDevice.deviceID.m_dn) == 0;
    if ((copy.m_flags & CCFLAG_LCS_MEMBER) == 0)
        return 0;

    SSAL::sConfData conf;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!CtigateReadCallConference(copy.m_reportedCallId, conf, participants))
        return -1;
    // The releasing key is needed in two forms: releasingKey for comparison with context keys,
    // serviceId for comparison with the key numbers of participants.
    VString serviceId{std::string_view(releasingKey)};
    CstaGetServiceID(serviceId);

    std::vector<sLineAppearance> lines;
    int releasingState = CSTA_CONNECTED;
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaCallContextsForDevice(contexts, releasingDn, nullptr);
    // The choice of source depends on whether the line has any contexts at all, not on whether one
    // belongs to this conference. Participants are consulted only when the line has none.
    if (!contexts.empty())
    {
        for (const cCstaCallContext& c : contexts)
        {
            // The line may have contexts of other calls, which must not count as remaining
            // appearances here.
            if (std::memcmp(c.m_reportedCallId, copy.m_reportedCallId, sizeof c.m_reportedCallId) != 0)
                continue;
            // A shared appearance counts only while it is a conference member. A context on the
            // releasing keyset itself is not added to the list but supplies releasingState, which
            // is tested near the end.
            if (is_keyset_shared_appearance(releasingKey.c_str(), c.m_keyId) && (c.m_flags & CCFLAG_LCS_MEMBER) != 0)
            {
                lines.push_back({c.m_deviceDN, c.m_keyId, c.m_connectionState});
                CSTA_INF("Bridge line in conference found. DeviceId: %s/KeyId: %s/State: %d", c.m_deviceDN, c.m_keyId,
                         c.m_connectionState);
            }
            else if (is_keyset_same_device(releasingKey.c_str(), c.m_keyId))
                releasingState = c.m_connectionState;
        }
    }
    else
    {
        for (const SSAL::sParticipant& p : participants)
        {
            if (p.m_keyset == 0 || p.m_external != 0 || std::strcmp(p.m_lineNumber, releasingDn) != 0)
                continue;
            if (is_keyset_shared_appearance(p.m_keyNumber, serviceId.c_str()))
            {
                // The key is stored in international form so that entries from participants look
                // like those taken from contexts.
                lines.push_back({releasingDn, blInternational(p.m_keyNumber), blParticipantState(p)});
                CSTA_INF("Bridge line in conference found. DeviceId: %s/KeyId: %s/State: %d", releasingDn,
                         lines.back().key.c_str(), lines.back().state);
            }
            else if (is_keyset_same_device(p.m_keyNumber, serviceId.c_str()))
                releasingState = blParticipantState(p);
        }
    }
    // Without another appearance of the line in the conference there is nothing the keyset could
    // bridge into again.
    if (lines.empty())
    {
        CSTA_WRN("Didn't find any SBA for deviceId:%s in conference!!!", releasingDn);
        return 0;
    }
    // Keys of all internal keysets still in the conference, whatever their line, except the
    // releasing one. They are passed to the search for unused keysets so that active conferees can
    // be told apart from idle ones.
    std::vector<std::string> conferees;
    for (const SSAL::sParticipant& p : participants)
        if (p.m_keyset != 0 && p.m_external == 0 && std::strcmp(p.m_keyNumber, serviceId.c_str()) != 0)
            conferees.push_back(blInternational(p.m_keyNumber));
    // The list is not empty at this point, so true really means that nobody on the line is
    // talking. States hold and hold give true; hold and connected give false.
    bool allHeld = true;
    for (const sLineAppearance& l : lines)
        allHeld = allHeld && l.state != CSTA_CONNECTED;

    cCstaCallContext bridge;
    std::vector<unsigned> services;
    if (!releasingIsReporting)
    {
        // When another device reports, this record serves only to build events and is never
        // stored. It carries the context ID of the reporting device, because the event is sent for
        // that context.
        std::memset(static_cast<void*>(&bridge), 0, sizeof bridge);
        CstaCopyText(bridge.m_cstaCtxId, sizeof bridge.m_cstaCtxId, e.m_cstaCtxId);
        CstaCopyText(bridge.m_deviceDN, sizeof bridge.m_deviceDN, releasingDn);
        CstaCopyText(bridge.m_keyId, sizeof bridge.m_keyId, releasingKey.c_str());
        std::memcpy(bridge.m_reportedCallId, copy.m_reportedCallId, sizeof bridge.m_reportedCallId);
        bridge.m_connectionState = CSTA_QUEUED;
        bridge.m_flags = CCFLAG_BRIDGED_APPEARANCE;
        bridge.m_flags2 = 0;
    }
    else
    {
        bridge = copy;
        char id[17] = {};
        cCstaCallContext first;
        // The engine context and alias are taken from the first remaining appearance, so that the
        // bridged one refers to a leg still in the conference. If either lookup fails, the values
        // of the cleared leg stay.
        if (cCstaCallContext::getCstaCallContextIDFromReportedID(e.m_cstaReportedCallId, lines.front().dn.c_str(), id,
                                                                 nullptr, lines.front().key.c_str(), false) == 0 &&
            cCstaCallContext::getCstaCallContextFromSharedMemory(id, first) == 0)
        {
            std::memcpy(bridge.m_uceCallContextId, first.m_uceCallContextId, sizeof bridge.m_uceCallContextId);
            std::memcpy(bridge.m_uceAlias, first.m_uceAlias, sizeof bridge.m_uceAlias);
        }
        bridge.m_connectionState = CSTA_QUEUED;
        // Member and bridged exclude each other here: the appearance leaves the conference and
        // waits as queued until the keyset joins again.
        bridge.m_flags = (bridge.m_flags & ~CCFLAG_LCS_MEMBER) | CCFLAG_BRIDGED_APPEARANCE;
        bridge.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
        if (CtigateAppearanceMayAnswer(bridge))
        {
            CSTA_INF("BridgedEvent - Adding AnswerCall in ServicesPermitted");
            services.push_back(BL_SERVICE_ANSWER);
        }
        bridge.m_servicesPermitted = ConvertSPParmListToInt(services);
        bridge.m_invokeID[0] = '\0';
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(bridge);
        // Return code -7 is accepted like 0. Any other code ends the handler before an event is
        // queued, so no bridged event goes out for a context that was not stored.
        if (rc != 0 && rc != -7)
        {
            CSTA_ERR("Falied to create a new bridge ctx for deviceId: %s, keyId: %s", bridge.m_deviceDN,
                     bridge.m_keyId);
            return 0;
        }
    }
    // A reporting device that was holding stays shown as holding unless its connection is gone.
    // Old state hold with local state connected shows hold; old state hold with local state null
    // shows null; old state connected shows the local state.
    const int shown = (oldState == CSTA_HOLD || oldState == CSTA_HOLDONHELD) && e.m_localConnectionState != CSTA_NULL
                          ? CSTA_HOLD
                          : e.m_localConnectionState;
    const char* shownText = getConnectionStateStr(shown);
    // Tells the sender where to take the services from: the releasing appearance has a context of
    // its own, while a mirrored event depends on the reporting device's.
    const int spMark = releasingIsReporting ? CTIGATE_PENDING_SP_FROM_OWN_CONTEXT : CTIGATE_PENDING_SP_FROM_REPORTING;
    const auto pendingFor = [&](const cCstaCallContext& c, std::unique_ptr<cElementBase> element, bool withSpMark) {
        sCstaPendingEvent entry = CtigatePendingEvent(c.m_cstaCtxId, std::move(element), {CTIGATE_PENDING_SBA_ONLY});
        if (withSpMark)
            entry.marks[spMark] = 1;
        entry.deviceDn = c.m_deviceDN;
        out->addPendingEvent(std::move(entry));
    };
    // On the releasing device the services are already inside the element, so the mark is left
    // off. For a mirrored event the element has no services and the mark is set.
    pendingFor(bridge,
               blBridged(bridge, e, releasingIsReporting ? "queued" : shownText,
                         releasingIsReporting ? &services : nullptr),
               !releasingIsReporting);
    CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s, buildSPFromActiveReportingDevice = %s, "
             "buildSPFromMyContext = %s",
             bridge.m_cstaCtxId, bridge.m_deviceDN, bridge.m_keyId, releasingIsReporting ? "false" : "true", "false");
    // The bridged event is queued first in either case, and a held event only follows it. With one
    // remaining appearance connected, the handler is done here.
    if (!allHeld)
        return 0;
    CSTA_INF("All connections are held. Send Held event for the new connection.");
    if (releasingIsReporting)
        blMakeHeld(bridge);
    const char* heldText = releasingIsReporting ? "hold" : shownText;
    pendingFor(bridge, blHeld(bridge, e, heldText), true);
    CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", bridge.m_cstaCtxId, bridge.m_deviceDN,
             bridge.m_keyId);
    // The line's further appearances are shown held only if the releasing keyset counted as
    // connected. That is also the default when no state was found for it.
    if (releasingState != CSTA_CONNECTED)
        return 0;
    std::vector<cCstaCallContext> others;
    cCstaCallContext::getCstaBridgedCallCtxs(releasingDn, copy.m_reportedCallId, others);
    // The search widens step by step: stored bridged contexts first, then held contexts that are
    // not members, then keysets without any context. The last two steps apply only when another
    // device reports.
    if (others.empty() && !releasingIsReporting)
    {
        std::vector<cCstaCallContext> all;
        cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(releasingDn, copy.m_reportedCallId, all, nullptr,
                                                           releasingKey.c_str());
        for (const cCstaCallContext& c : all)
            if ((c.m_flags & CCFLAG_LCS_MEMBER) == 0 && c.m_connectionState == CSTA_HOLD)
                others.push_back(c);
        if (others.empty())
        {
            std::vector<std::string> unused;
            getUnusedPhysicalElementsOfLogicalElement(releasingDn, unused, releasingKey.c_str(), conferees);
            for (const std::string& keyset : unused)
            {
                // A temporary record with the reporting device's context ID. It never reaches
                // blMakeHeld, because this block and that call require opposite values of
                // releasingIsReporting, so the reporting context is not changed through it.
                cCstaCallContext c = copy;
                CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, releasingDn);
                CstaCopyText(c.m_keyId, sizeof c.m_keyId, keyset.c_str());
                others.push_back(c);
            }
        }
    }
    for (const cCstaCallContext& c : others)
    {
        // Only on the releasing device do these records stand for contexts of its own that have to
        // be stored as held. Otherwise the event alone is sent.
        if (releasingIsReporting)
            blMakeHeld(c);
        pendingFor(c, blHeld(c, e, heldText), true);
        CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN, c.m_keyId);
    }
    return 0;
}

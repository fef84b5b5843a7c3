// A keyset line in a large conference retrieves the conference call from
// hold: the other appearances of the call are shown queued again, a
// retrieve from another keyset takes that keyset's appearances away, and
// the idle keyset's lines are reported.
#include "CtigateSccRetrieve.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateIdleKeysetLines.h"
#include "CtigateLcsAppearances.h"
#include "CtigateRequestChecks.h"
#include "SsalConfData.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t SR_INFO_SBA_DISABLED = 0x20000000;
constexpr unsigned SR_SERVICE_ANSWER = 64;
// A conferee in this state does not count as connected when another appearance of the line is
// looked for.
constexpr int32_t SR_PARTICIPANT_HOLDING = 3;

// Takes at most size characters, so a field that fills its array without a terminator is read
// correctly.
std::string srText(const char* field, std::size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

// Empty for a device with a CSTA UID; callers take an empty key as "not a keyset".
std::string srKey(const sCstaDeviceInfo& d)
{
    return d.m_isCstaUID != 0 ? std::string() : srText(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn);
}

// Falls back to the number as given when the conversion yields no text, so a key is not lost from
// a comparison.
std::string srInternational(const char* number)
{
    char text[64] = {};
    CstaGetInternationalNumFormat(number, text, nullptr, false, nullptr);
    return text[0] != '\0' ? text : number;
}

// The OND text of a device: its URI when it is one, else its DN form.
std::string srOnd(const sCstaDeviceInfo& d)
{
    char text[128] = {};
    if (d.OND.m_isUri != 0)
        d.OND.getDnUri(text, sizeof text);
    else
        CstaCopyText(text, sizeof text, d.OND.m_address);
    return text;
}

// A SIP URI party is not treated as a keyset, even with the keyset mark set.
bool srKeysetConferee(const SSAL::sParticipant& p)
{
    return p.m_keyset != 0 && p.m_sipUriParty == 0;
}

// Another appearance of the retrieving line is connected in the conference.
bool srOtherAppearanceConnected(const cCstaCallContext& copy, const std::string& dn, const std::string& key,
                                SSAL::SsalList<SSAL::sParticipant>& participants)
{
    // The stored contexts decide if the line has any; the conference's participant list is asked
    // only when there are none.
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaCallContextsForDevice(contexts, dn.c_str(), nullptr);
    if (!contexts.empty())
    {
        // All four conditions must hold: the same call, conference membership, a connected state
        // and a keyset that shares the appearance. A connected context of another call on the same
        // line does not count.
        for (const cCstaCallContext& c : contexts)
            if (std::memcmp(c.m_reportedCallId, copy.m_reportedCallId, sizeof c.m_reportedCallId) == 0 &&
                (c.m_flags & CCFLAG_LCS_MEMBER) != 0 && c.m_connectionState == CSTA_CONNECTED &&
                is_keyset_shared_appearance(key.c_str(), c.m_keyId))
            {
                CSTA_INF("Another appearance (DN: %s, KeyId: %s) found connected in conference", dn.c_str(), c.m_keyId);
                return true;
            }
        // Contexts exist but none matches: the answer is final and the participants are not
        // searched.
        return false;
    }
    // The conference may name a keyset by another form of its number: its
    // key is compared in international form, as key ids are.
    for (const SSAL::sParticipant& p : participants)
    {
        if (!srKeysetConferee(p) || p.m_participantState == SR_PARTICIPANT_HOLDING ||
            srText(p.m_lineNumber, sizeof p.m_lineNumber) != dn)
            continue;
        const std::string keyNumber = srInternational(p.m_keyNumber);
        if (is_keyset_shared_appearance(keyNumber.c_str(), key.c_str()))
        {
            CSTA_INF("Another appearance (DN: %s, KeyId: %s) found connected in conference", dn.c_str(),
                     keyNumber.c_str());
            return true;
        }
    }
    return false;
}

// The appearances to show queued again.
std::vector<cCstaCallContext> srAppearances(cCtigateEvent& e, const cCstaCallContext& copy, bool retrievingIsReporting,
                                            const std::string& dn, const std::string& key,
                                            const std::vector<std::string>& conferees)
{
    std::vector<cCstaCallContext> list;
    // On the reporting device only appearances in the same connection state as the retrieving
    // context are wanted, with the event's own context left out. This depends on copy being read
    // before any state changes. An empty result is final here; the fallbacks below serve the other
    // devices.
    if (retrievingIsReporting)
    {
        cCstaCallContext::getCstaSpecificStateCallCtxs(e.m_reportingDevice.deviceID.m_dn, copy.m_reportedCallId, list,
                                                       copy.m_connectionState, e.m_cstaCtxId);
        return list;
    }
    if (cCstaCallContext::getCstaBridgedCallCtxs(dn.c_str(), copy.m_reportedCallId, list) && !list.empty())
        return list;
    // The lookup may have reported failure, so whatever it left in the list is dropped before the
    // next source is tried.
    list.clear();
    std::vector<cCstaCallContext> all;
    cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(dn.c_str(), copy.m_reportedCallId, all, nullptr, key.c_str());
    // Second choice: contexts of the same line and call that are on hold.
    for (const cCstaCallContext& c : all)
        if (c.m_connectionState == CSTA_HOLD)
            list.push_back(c);
    if (!list.empty())
        return list;
    std::vector<std::string> keysets;
    // Last choice: keysets that have the line but no context of the call. The conferees are passed
    // along with the retrieving key so that keysets already in the conference can be told apart.
    getUnusedPhysicalElementsOfLogicalElement(dn.c_str(), keysets, key.c_str(), conferees);
    for (const std::string& k : keysets)
    {
        cCstaCallContext c;
        // Zeroed flags matter: without the LCS member flag srBridge does not skip the record.
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        // The record borrows the id of the event's context, as it has none in the store. srBridge
        // must not write through that id, and does not, because this point is reached only when
        // the retrieving device is not the reporting one.
        CstaCopyText(c.m_cstaCtxId, sizeof c.m_cstaCtxId, copy.m_cstaCtxId);
        CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, dn.c_str());
        CstaCopyText(c.m_keyId, sizeof c.m_keyId, k.c_str());
        std::memcpy(c.m_reportedCallId, copy.m_reportedCallId, sizeof c.m_reportedCallId);
        list.push_back(c);
    }
    return list;
}

// Bridged (queued) events for the appearances; on the reporting device they
// are stored queued, bridged, with AnswerCall when they may answer.
void srBridge(cCtigateEvent& e, std::vector<cCstaCallContext>& appearances, bool retrievingIsReporting,
              std::vector<sCstaPendingEvent>& pending)
{
    // By reference, because state and flags are updated in the list as well as in the store.
    for (cCstaCallContext& c : appearances)
    {
        // This appearance still takes part in the conference itself, so showing it as queued would
        // be wrong.
        if ((c.m_flags & CCFLAG_LCS_MEMBER) != 0)
        {
            CSTA_INF("LCS_MEMBER; Do not change state to bridge/queued for this line");
            continue;
        }
        if (retrievingIsReporting)
        {
            // Store and copy are changed together: the setters write shared memory, while the
            // check for AnswerCall and the bridged element below are given the copy.
            cCstaCallContext::setConnectionState(c.m_cstaCtxId, CSTA_QUEUED);
            int32_t bridged = CCFLAG_BRIDGED_APPEARANCE;
            cCstaCallContext::setCstaFlag(c.m_cstaCtxId, bridged);
            c.m_connectionState = CSTA_QUEUED;
            c.m_flags |= CCFLAG_BRIDGED_APPEARANCE;
            std::vector<unsigned> services;
            if (CtigateAppearanceMayAnswer(c))
            {
                CSTA_INF("BridgedEvent - Adding AnswerCall in ServicesPermitted");
                services.push_back(SR_SERVICE_ANSWER);
            }
            // Stored even when empty, so services from the held state do not remain. It must
            // precede the pending entry, which on the reporting device is marked to take its
            // services from this context.
            cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt(services));
        }
        // The call id comes from the appearance, not from the event. On the reporting device the
        // state is "queued" and the services come from the appearance's context; on other devices
        // both follow the reporting device's connection.
        sCstaPendingEvent entry = CtigatePendingEvent(
            c.m_cstaCtxId,
            CtigateAppearanceBridged(c, e, CtigateAppearanceCallId(c),
                                     retrievingIsReporting ? "queued" : getConnectionStateStr(e.m_localConnectionState)),
            {CTIGATE_PENDING_SBA_ONLY,
             retrievingIsReporting ? CTIGATE_PENDING_SP_FROM_OWN_CONTEXT : CTIGATE_PENDING_SP_FROM_REPORTING});
        entry.deviceDn = c.m_deviceDN;
        pending.push_back(std::move(entry));
        CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s, buildSPFromActiveReportingDevice = %s, "
                 "buildSPFromMyContext = %s",
                 c.m_cstaCtxId, c.m_deviceDN, c.m_keyId, retrievingIsReporting ? "false" : "true",
                 retrievingIsReporting ? "true" : "false");
    }
}
} // namespace

// The pointer must refer to a cCtigateEvent, as the cast does not check it. Returns -1 for null,
// for another event type or when the conference can't be read, and 0 when the work is done or
// there is nothing to do.
int CstaHandleSCCRetrieveForKeysets(void* event)
{
    if (event == nullptr)
        return -1;
    cCtigateEvent& e = *static_cast<cCtigateEvent*>(event);
    // Bit 0x10 is masked out, so the retrieved event is accepted with or without it.
    // EV_CSTA_RETRIEVED itself must not contain that bit, or the comparison could not succeed.
    if ((e.m_eventId & ~0x10) != EV_CSTA_RETRIEVED)
        return -1;
    if ((e.m_eventInfo & SR_INFO_SBA_DISABLED) != 0)
        return 0;
    sCstaDeviceInfo retrieving{};
    // For any other source the device stays empty, its key is empty too, and the handling ends at
    // the keyset check below.
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT)
        e.getEventDevice(CSTA_EV_EL_RETRIEVING_DEVICE, retrieving);
    const std::string key = srKey(retrieving);
    if (key.empty())
    {
        CSTA_INF("Retrieving is not a keyset. Nothing to do...");
        return 0;
    }
    const std::string dn = srText(retrieving.deviceID.m_dn, sizeof retrieving.deviceID.m_dn);
    // The DN alone is not enough, since the same line can appear on several keysets; the OND text
    // has to agree as well.
    const bool retrievingIsReporting =
        dn == e.m_reportingDevice.deviceID.m_dn && srOnd(retrieving) == srOnd(e.m_reportingDevice);
    const std::string heldKey = srKey(e.m_lastRedirectionDevice);
    // With a last redirection key of 200 and a retrieving key of 100 the call was taken over from
    // another keyset. An equal or empty key means it was not.
    const bool retrievingFromAnotherSBA = !heldKey.empty() && heldKey != key;
    CSTA_INF("retrievingIsReporting is %s, retrievingFromAnotherSBA is %s", retrievingIsReporting ? "true" : "false",
             retrievingFromAnotherSBA ? "true" : "false");

    cCstaCallContext copy;
    // Zeroed because the result of the read is not checked. The copy is a snapshot: the flag
    // removed below is still set in it.
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, copy);
    // Done before the conference is read, so the flag is gone from the store even if the handling
    // stops there.
    if (retrievingIsReporting && (copy.m_flags2 & CCFLAG2_HOLDING_CTX) != 0)
    {
        int32_t holding = CCFLAG2_HOLDING_CTX;
        cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, holding, true);
        CSTA_INF("CCFLAG2_HOLDING_CTX flag removed from retrieving ctx");
    }
    SSAL::sConfData conf;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!CtigateReadCallConference(copy.m_reportedCallId, conf, participants))
        return -1;
    // While another appearance of the line is connected, nothing is queued again, and the clearing
    // of the other keyset and the idle-line report are skipped as well.
    if (srOtherAppearanceConnected(copy, dn, key, participants))
        return 0;

    // Keys of the keyset conferees, in international form so that they can be compared with key
    // ids.
    std::vector<std::string> conferees;
    for (const SSAL::sParticipant& p : participants)
    {
        if (srKeysetConferee(p))
            conferees.push_back(srInternational(p.m_keyNumber));
        else
            CSTA_INF("Conferee: %s not a keyset. Continue", p.m_lineNumber);
    }
    std::vector<sCstaPendingEvent> pending;
    // The selection must finish before srBridge runs, which changes the very states that the
    // selection looks at.
    std::vector<cCstaCallContext> appearances = srAppearances(e, copy, retrievingIsReporting, dn, key, conferees);
    srBridge(e, appearances, retrievingIsReporting, pending);

    if (retrievingFromAnotherSBA)
    {
        // When the retrieving device itself reports, its appearance now holds the retrieved call
        // and must stay.
        if (!retrievingIsReporting)
            CtigateClearReportingAppearance(e, key, pending);
        // One list for the whole loop, handed to each call and not reset between participants.
        std::vector<sConnectionDevice> reported;
        for (const SSAL::sParticipant& p : participants)
        {
            const std::string line = srText(p.m_lineNumber, sizeof p.m_lineNumber);
            // Left out are conferees that are no keysets, the reporting device, the retrieving
            // line itself and lines with no appearance on the retrieving keyset.
            if (!srKeysetConferee(p) || srText(p.m_participantDn, sizeof p.m_participantDn) ==
                                            e.m_reportingDevice.deviceID.m_dn ||
                line == dn || !isAppearancePresent(line.c_str(), key.c_str()))
                continue;
            CSTA_INF("Appearance: %s found in Device: %s", line.c_str(), key.c_str());
            CtigateClearLineAppearance(e, line, key, pending, reported);
        }
    }
    // Comes before the idle-line step, so the bridged and cleared appearances are in place when
    // the idle keyset's lines are handled.
    CtigateHandOverPending(e, pending);
    if (retrievingFromAnotherSBA)
        CstaHandleLineAppearancesOfIdleDevice(&e);
    return 0;
}

// Shared bridged appearances of the keyset lines in a large conference.
#include "CtigateSbaConference.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CtigateApplEvent.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"
#include "CtigateLcsAppearances.h"
#include "CtigateRequestChecks.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr unsigned SC_SERVICE_ANSWER = 64;
constexpr unsigned SC_SERVICE_RETRIEVE = 83;
constexpr int32_t SC_PARTICIPANT_HOLDING = 3;
constexpr int SC_CAUSE_INTRUSION = 36;

std::string scText(const char* field, std::size_t size)
{
    return std::string(field, ::strnlen(field, size));
}

std::string scInternational(const char* number)
{
    char text[64] = {};
    CstaGetInternationalNumFormat(number, text, nullptr, false, nullptr);
    return text[0] != '\0' ? text : number;
}

bool scKeysetConferee(const SSAL::sParticipant& p)
{
    return p.m_keyset != 0 && p.m_sipUriParty == 0;
}

std::string scLargeConferenceCallId(const cCtigateEvent& e)
{
    sReportedCallId callId{};
    if (e.m_pUceMessage == nullptr || !e.m_pUceMessage->getCallIdField(callId, CSTA_EV_EL_REPORTED_CALL_ID))
    {
        CSTA_ERR("[%s:%d] CSTA-SVC did not send the Large Conference callID", e.m_cstaCtxId, e.m_seqId);
        return std::string(32, '0');
    }
    char text[33] = {};
    cCstaCallContext::reportedCallIdBinToString(callId.m_callId, text);
    return text;
}

// The reporting device's appearances of an old call that are in inactive
// mode leave the store.
void scDeleteOldAppearances(const cCtigateEvent& e, const std::string& oldCallId, const std::string& lcsCallId,
                            const char* which)
{
    if (oldCallId.empty() || oldCallId == lcsCallId)
        return;
    unsigned char rcid[17] = {};
    cCstaCallContext::reportedCallIdStringToBin(oldCallId.c_str(), rcid);
    std::vector<cCstaCallContext> old;
    cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(e.m_reportingDevice.deviceID.m_dn, rcid, old, e.m_cstaCtxId);
    for (const cCstaCallContext& c : old)
    {
        if (!is_sba_connection_inactive_mode(&c))
            continue;
        CSTA_INF("SBA %s old connection found for deviceID: %s, KeyId:%s. Delete it.", which, c.m_deviceDN, c.m_keyId);
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId) == 0)
            CSTA_INF("Ctx removed successfully for %s.", c.m_cstaCtxId);
        else
            CSTA_ERR("Failed to remove ctx entry %s.", c.m_cstaCtxId);
    }
}

// The appearance on keyset k of line `line`: stored (copied from the event
// context) on the reporting device, a bare record otherwise.
cCstaCallContext scAppearance(const cCtigateEvent& e, const cCstaCallContext& eventCtx, const std::string& line,
                              const std::string& k, bool reporting)
{
    cCstaCallContext c;
    if (reporting)
    {
        c = eventCtx;
        c.m_flags &= ~(CCFLAG_KEYSET_PRIMARYLINE | CCFLAG_KEYSET_SECONDARYLINE);
        c.m_flags |= k == scInternational(line.c_str()) ? CCFLAG_KEYSET_PRIMARYLINE : CCFLAG_KEYSET_SECONDARYLINE;
        c.m_flags = (c.m_flags & ~CCFLAG_LCS_MEMBER) | CCFLAG_BRIDGED_APPEARANCE;
        c.m_flags2 &= ~CCFLAG2_HOLDING_CTX;
        c.m_contactIPAddress[0] = '\0';
        c.m_contactPort = 0;
    }
    else
    {
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        CstaCopyText(c.m_cstaCtxId, sizeof c.m_cstaCtxId, e.m_cstaCtxId);
        std::memcpy(c.m_reportedCallId, eventCtx.m_reportedCallId, sizeof c.m_reportedCallId);
        c.m_flags = CCFLAG_BRIDGED_APPEARANCE;
    }
    CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, line.c_str());
    CstaCopyText(c.m_keyId, sizeof c.m_keyId, k.c_str());
    c.m_connectionState = CSTA_QUEUED;
    return c;
}

struct sScRun
{
    cCtigateEvent& e;
    const cCstaCallContext& eventCtx;
    const std::vector<std::string>& conferees;
    std::vector<sCstaPendingEvent>& pending;

    void add(const cCstaCallContext& c, std::unique_ptr<cElementBase> element, std::initializer_list<int> marks)
    {
        sCstaPendingEvent entry = CtigatePendingEvent(c.m_cstaCtxId, std::move(element), marks);
        entry.deviceDn = c.m_deviceDN;
        pending.push_back(std::move(entry));
    }

    // The appearances of line `line` (key number n) on the keysets that are
    // no conferees.
    void appearances(const std::string& line, const std::string& n, int32_t participantState, bool newConferee)
    {
        std::vector<std::string> keysets;
        getUnusedPhysicalElementsOfLogicalElement(line.c_str(), keysets, n.c_str(), conferees);
        if (keysets.empty())
        {
            if (newConferee)
                CSTA_INF("No lines found for conferee: %s.", line.c_str());
            else
                CSTA_INF("No lines found for conferee: %s. Continue", line.c_str());
            return;
        }
        const bool reporting = line == e.m_reportingDevice.deviceID.m_dn;
        const char* state = getConnectionStateStr(e.m_localConnectionState);
        for (const std::string& k : keysets)
        {
            cCstaCallContext c = scAppearance(e, eventCtx, line, k, reporting);
            std::vector<unsigned> services;
            if (reporting)
            {
                if (CtigateAppearanceMayAnswer(c))
                    services.push_back(SC_SERVICE_ANSWER);
                c.m_servicesPermitted = ConvertSPParmListToInt(services);
                const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
                if (rc != 0 && rc != -7)
                {
                    CSTA_ERR("Falied to create a new bridge ctx for deviceId: %s, keyId: %s", c.m_deviceDN,
                             c.m_keyId);
                    continue;
                }
            }
            std::unique_ptr<cElementBase> bridged = CtigateAppearanceBridged(
                c, e, CtigateAppearanceCallId(c), reporting ? "queued" : state, reporting ? &services : nullptr);
            if (reporting)
                add(c, std::move(bridged), {CTIGATE_PENDING_SBA_ONLY});
            else
                add(c, std::move(bridged), {CTIGATE_PENDING_SBA_ONLY, CTIGATE_PENDING_SP_FROM_REPORTING});
            CSTA_INF("Created BridgedEvent for context %s, DeviceDN/KeyId = %s/%s, buildSPFromActiveReportingDevice = "
                     "%s, buildSPFromMyContext = %s",
                     c.m_cstaCtxId, c.m_deviceDN, c.m_keyId, reporting ? "false" : "true", "false");
            if (participantState != SC_PARTICIPANT_HOLDING)
                continue;
            if (reporting)
            {
                CSTA_INF("HeldEvent - Add RetrieveCall in ServicesPermitted");
                cCstaCallContext::setServicesPermitted(c.m_cstaCtxId, ConvertSPParmListToInt({SC_SERVICE_RETRIEVE}));
                cCstaCallContext::setConnectionState(c.m_cstaCtxId, CSTA_HOLD);
                int32_t bridged = CCFLAG_BRIDGED_APPEARANCE;
                cCstaCallContext::removeCstaFlag(c.m_cstaCtxId, bridged);
            }
            add(c, CtigateAppearanceHeld(c, e, CtigateAppearanceCallId(c), reporting ? "hold" : state),
                {CTIGATE_PENDING_SBA_ONLY,
                 reporting ? CTIGATE_PENDING_SP_FROM_OWN_CONTEXT : CTIGATE_PENDING_SP_FROM_REPORTING});
            CSTA_INF("Created HeldEvent for context %s, DeviceDN/KeyId = %s/%s", c.m_cstaCtxId, c.m_deviceDN,
                     c.m_keyId);
        }
    }
};

// A new conferee's keyset: its appearances, then the appearances of the
// other conference lines it takes over clear.
void scNewConferee(sScRun& run, const sCstaDeviceInfo& nc, uint32_t confId,
                   SSAL::SsalList<SSAL::sParticipant>& participants)
{
    cCtigateEvent& e = run.e;
    const std::string ncKey =
        nc.m_isCstaUID != 0 ? std::string() : scText(nc.uKeyOrUID.primeDn, sizeof nc.uKeyOrUID.primeDn);
    if (ncKey.empty())
    {
        CSTA_DET("New conferee: %s not a keyset. Nothing to do... exit", nc.deviceID.m_dn);
        return;
    }
    VString serviceId{std::string_view(ncKey)};
    CstaGetServiceID(serviceId);
    SSAL::sParticipant found;
    CstaCopyText(found.m_cstaParticipantDn, sizeof found.m_cstaParticipantDn, serviceId.c_str());
    SSAL::SsalList<SSAL::sParticipant> matches;
    bool known = false;
    if (SSAL::SsalConfDataModifier::getParticipant(found, SSAL::SsalConfDataModifier::SSAL_LOOKUP_SERVICE_ID,
                                                   matches) == SSAL::SSAL_OK)
        for (const SSAL::sParticipant& p : matches)
            if (p.m_confId == confId)
            {
                found = p;
                known = true;
                break;
            }
    if (!known)
        CSTA_ERR("New conferee: %s not found in SSAL.", serviceId.c_str());
    else
        run.appearances(nc.deviceID.m_dn, ncKey, found.m_participantState, true);

    // The take-over events name the event context's call as it is now: the
    // conference handler may have moved it onto the conference's call id
    // after the event was read.
    const std::string callId = CtigateAppearanceCallId(run.eventCtx);
    std::vector<sConnectionDevice> reported;
    for (const SSAL::sParticipant& p : participants)
    {
        const std::string line = scText(p.m_lineNumber, sizeof p.m_lineNumber);
        if (!scKeysetConferee(p))
        {
            CSTA_INF("Conferee: %s not a keyset. Continue", line.c_str());
            continue;
        }
        if (std::strncmp(p.m_keyNumber, found.m_keyNumber, sizeof p.m_keyNumber) == 0 ||
            !isAppearancePresent(line.c_str(), ncKey.c_str()))
            continue;
        CSTA_INF("Appearance: %s found in Device: %s", line.c_str(), ncKey.c_str());
        if (line == e.m_reportingDevice.deviceID.m_dn)
        {
            if (!connectionDevice_exists(reported, line, ncKey) &&
                CtigateClearReportingAppearance(e, ncKey, run.pending, callId.c_str()))
                reported.push_back({line, ncKey, CSTA_NULL});
        }
        else
            CtigateClearLineAppearance(e, line, ncKey, run.pending, reported, callId.c_str());
    }
}
} // namespace

void CstaHandleSBAConference(cCtigateEvent* event, SSAL::SsalList<SSAL::sParticipant>& participants)
{
    if (event == nullptr)
        return;
    cCtigateEvent& e = *event;
    cCstaCallContext eventCtx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, eventCtx) != 0)
        return;
    const bool established = e.m_eventId == EV_CSTA_ESTABLISHED || e.m_eventId == EV_CSTAB_ESTABLISHED;
    sCstaDeviceInfo nc{};
    if (e.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT)
        e.getEventDevice(e.m_cause == SC_CAUSE_INTRUSION && established ? CSTA_EV_EL_ANSWERING_DEVICE
                                                                         : CSTA_EV_EL_ADDED_PARTY_DEVICE,
                         nc);
    const std::string lcsCallId = scLargeConferenceCallId(e);

    const auto* out = dynamic_cast<const cCtigateApplEvent*>(e.outgoing());
    const cElementBase* main = out != nullptr ? out->element() : nullptr;
    if (main != nullptr && std::strcmp(main->GetName(), "ConferencedEvent") == 0)
    {
        std::string primary, secondary;
        main->GetData("primaryOldCall/callID", primary);
        main->GetData("secondaryOldCall/callID", secondary);
        scDeleteOldAppearances(e, primary, lcsCallId, "primary");
        scDeleteOldAppearances(e, secondary, lcsCallId, "secondary");
    }
    SSAL::sConfData conf;
    if (participants.empty() ||
        SSAL::SsalConfDataModifier::getConfDataEntry(participants.front().m_confId, conf) != SSAL::SSAL_OK)
    {
        CSTA_ERR("[%s:%d] Conference data could not be retrieved!", e.m_cstaCtxId, e.m_seqId);
        return;
    }
    std::vector<std::string> conferees;
    for (const SSAL::sParticipant& p : participants)
    {
        if (scKeysetConferee(p))
            conferees.push_back(scInternational(p.m_keyNumber));
        else
            CSTA_DET("Conferee: %s not a keyset. Continue", p.m_lineNumber);
    }
    std::vector<sCstaPendingEvent> pending;
    sScRun run{e, eventCtx, conferees, pending};
    if (conf.m_confStatus == SSAL::SSAL_CONF_ADDED_TO_EXISTING || e.m_cause == SC_CAUSE_INTRUSION)
        scNewConferee(run, nc, conf.m_confId, participants);
    else
        for (const SSAL::sParticipant& p : participants)
        {
            if (!scKeysetConferee(p))
            {
                CSTA_DET("Conferee: %s not a keyset. Continue", p.m_lineNumber);
                continue;
            }
            run.appearances(scText(p.m_lineNumber, sizeof p.m_lineNumber), scInternational(p.m_keyNumber),
                            p.m_participantState, false);
        }
    CtigateHandOverPending(e, pending);
}

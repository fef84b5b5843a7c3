// Events for the monitors of a device.
#include "CtigateApplEvent.h"

#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaKeptTexts.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateEventFilters.h"
#include "CtigateEventServices.h"
#include "CtigateOfferedAuto.h"
#include "CstaServicesPermitted.h"
#include "SdalCstaApp.h"

#include <cstring>
#include <list>
#include <optional>

bool cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;

cCtigateApplEvent::cCtigateApplEvent(const char* reportingDevice, const char* callContextId, int32_t resourcePriority)
    : cCtigateApplResponse(reportingDevice, CSTA_NO_INVOKE_ID, 0), m_device(reportingDevice != nullptr ? reportingDevice : ""),
      m_callContextId(callContextId != nullptr ? callContextId : ""), m_priority(resourcePriority)
{
    if (m_callContextId.empty())
        return;
    // The connection's facts as they are now: the context may be gone by
    // the time the event is sent (a connection that ended).
    // Read in place: the few fields, not a copy of the whole record.
    // A context that is gone leaves the facts 0 and empty; they are traced
    // all the same.
    cCstaCallContext::readCstaCallContext(m_callContextId.c_str(), [this](const cCstaCallContext& ctx) {
        m_mediaType = ctx.m_mediaType;
        m_callCharacteristics = ctx.m_callCharacteristics;
        m_ondDevice.assign(ctx.m_onsDevice, ::strnlen(ctx.m_onsDevice, sizeof ctx.m_onsDevice));
        m_contactIP.assign(ctx.m_contactIPAddress, ::strnlen(ctx.m_contactIPAddress, sizeof ctx.m_contactIPAddress));
        m_port = ctx.m_contactPort;
        m_epid.assign(ctx.m_reportingDevEPID, ::strnlen(ctx.m_reportingDevEPID, sizeof ctx.m_reportingDevEPID));
        m_keyId.assign(ctx.m_keyId, ::strnlen(ctx.m_keyId, sizeof ctx.m_keyId));
        m_flags = ctx.m_flags;
    });
    CSTA_INF("m_reportingDevice:=%s, m_mediaType=%d, m_callCharacteristics=%d ondDevice=%s contactIP=%s port=%d "
             "epid=%s keyId=%s",
             m_device.c_str(), m_mediaType, m_callCharacteristics, m_ondDevice.c_str(), m_contactIP.c_str(),
             static_cast<int>(m_port), m_epid.c_str(), m_keyId.c_str());
}

cCtigateApplEvent::~cCtigateApplEvent()
{
    if (m_sentPendingEvents.empty() && m_pendingEvents.empty())
        return;
    CSTA_DET("~cCtigateApplEvent(): Clear m_csta_pending_events");
    for (const std::vector<sCstaPendingEvent>* list : {&m_sentPendingEvents, &m_pendingEvents})
        for (const sCstaPendingEvent& entry : *list)
            CSTA_INF("~cCtigateApplEvent(): sCstaPendingEvent found with cstaCtxId: %s, GetId(): %d",
                     entry.cstaCtxId.c_str(), entry.element != nullptr ? entry.element->GetTagId() : -1);
}

void cCtigateApplEvent::clearUpdateOtherLegs(const char* reason)
{
    // Cleared through the setter, whose trace names the reason.
    if (m_updateOtherLegsServicesPermitted)
        SetUpdateOtherLegsServicesPermitted(false, reason);
}

namespace
{
// Event-information bits of the internal event that decide who gets it.
constexpr int32_t AE_EVENTINFO_NOT_FOR_SBA = 0x20000000;   // also: services permitted with the intermediate state
constexpr int32_t AE_EVENTINFO_NOT_FOR_NON_SBA = 0x10000000;
constexpr int32_t AE_EVENTINFO2_EMERGENCY = 0xF;
// Flag word 1: the consultation-hold mark of a held call.
constexpr int32_t AE_FLAG_CONSULTATION_HOLD = 0x10000;
// The connection handle of the internal-service application, looked up as
// -1 for its application data.
constexpr int32_t AE_INTERNAL_SERVICE_HANDLE = static_cast<int32_t>(0x80000001u);

bool aeNamed(const cElementBase& e, const char* name) { return std::strcmp(e.GetName(), name) == 0; }

// The bulk monitor's cross-reference id of a device: the device, the
// record's id (":webRTC" or empty) and, after "|", the device's
// international number.
std::string aeBulkCrossReference(const std::string& device, const char* recordId)
{
    char international[64] = {};
    CstaGetInternationalNumFormat(device.c_str(), international, nullptr, false, nullptr);
    return device + (recordId != nullptr ? recordId : "") + "|" + international;
}

void aeSetCrossReference(cElementBase& element, const char* xrefName, const std::string& xref)
{
    pugi::xml_node root = element.Root();
    pugi::xml_node node = root.child(xrefName);
    if (!node)
        node = root.first_child() ? root.insert_child_before(xrefName, root.first_child()) : root.append_child(xrefName);
    node.text().set(xref.c_str());
}

// One monitor's cross-reference lent to the event itself while it is sent to
// that monitor's application (as aeSetCrossReference writes it), and taken
// back after: an event no filter changed goes without a copy. The element
// made for it goes again; one the event holds already, empty or with a text
// only, gets that text back. Any other (lent() false): the caller sends a
// copy.
class cLentCrossReference
{
public:
    cLentCrossReference(cElementBase& element, const char* xrefName, const std::string& xref)
    {
        pugi::xml_node root = element.Root();
        if (!root)
            return;
        pugi::xml_node node = root.child(xrefName);
        if (node)
        {
            const pugi::xml_node first = node.first_child();
            if (first && (first.type() != pugi::node_pcdata || first.next_sibling()))
                return;
            m_hadText = static_cast<bool>(first);
            m_oldText = first ? first.value() : "";
        }
        else
        {
            node = root.first_child() ? root.insert_child_before(xrefName, root.first_child())
                                      : root.append_child(xrefName);
            m_made = true;
        }
        if (!node)
            return;
        node.text().set(xref.c_str());
        m_root = root;
        m_node = node;
    }
    ~cLentCrossReference()
    {
        if (!m_node)
            return;
        if (m_made)
            m_root.remove_child(m_node);
        else if (m_hadText)
            m_node.text().set(m_oldText.c_str());
        else
            m_node.remove_child(m_node.first_child());
    }
    cLentCrossReference(const cLentCrossReference&) = delete;
    cLentCrossReference& operator=(const cLentCrossReference&) = delete;
    bool lent() const { return static_cast<bool>(m_node); }

private:
    pugi::xml_node m_root;
    pugi::xml_node m_node;
    bool m_made = false;
    bool m_hadText = false;
    std::string m_oldText;
};

} // namespace

bool CtigateNoneTakesTheExtendedList(const std::list<CstaMonitorRecord>& monitors)
{
    if (CstaVytData::GetFlag(cstakey::SendExtendedSPToApps))
        return false;
    for (const CstaMonitorRecord& m : monitors)
        if (CstaVytMessage::TakesExtendedServicesPermitted(m.m_connHandle))
            return false;
    return true;
}

void cCtigateApplEvent::SetUpdateOtherLegsServicesPermitted(bool on, const char* reason)
{
    m_updateOtherLegsServicesPermitted = on;
    CSTA_INF("Set updateOther flag for CallInfo events to %s. Reason : %s", on ? "true" : "false",
             reason != nullptr ? reason : "");
}

int cCtigateApplEvent::send(cCtigateEvent* event, int64_t)
{
    if (m_cstaResponse == nullptr)
    {
        CSTA_ERR("m_cstaResponse pointer is null, not sending event");
        return 0;
    }
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    bool monitored = false;
    if (m_knownMonitors.has_value())
    {
        monitors = std::move(*m_knownMonitors);
        m_knownMonitors.reset();
        count = static_cast<int32_t>(monitors.size());
        monitored = !m_device.empty() && !monitors.empty();
    }
    else if (!m_device.empty())
    {
        monitored = CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_device.c_str(), monitors, count, true) == 0 &&
                    !monitors.empty();
        if (!monitored)
            count = 0;
    }
    // The agent reports name the one-number device by its service id,
    // unless it is an external one.
    std::string agentOnd;
    if (!m_ondDevice.empty() && (m_flags & CCFLAG_EXT_OND) == 0)
    {
        VString v{std::string_view(m_ondDevice)};
        agentOnd = CstaGetServiceID(v);
    }
    m_alteredConnectionState = -1;
    const bool agentReports = event != nullptr && event->m_eventId != EV_CSTA_CALLBACK;
    if (agentReports)
    {
        cCstaAgentStateEvent::setAgentBusy(event->m_reportingDevice.deviceID.m_dn, event->m_pilotDn.deviceID.m_dn,
                                           event->m_eventId, event->m_localConnectionState,
                                           agentOnd.empty() ? nullptr : agentOnd.c_str());
        // No monitor gets the element (an Offered event may still be
        // answered here with it): the services go only into the context.
        const bool offered = aeNamed(*m_cstaResponse, "OfferedEvent");
        m_elementUnsent = !monitored && !offered;
        {
            // When no monitor's application takes the extended list, the
            // delivery would strip it again: it is not built. (An Offered
            // event may be answered here instead of delivered.)
            std::optional<cExtendedListUnwanted> unwanted;
            if (monitored && !offered && CtigateNoneTakesTheExtendedList(monitors))
                unwanted.emplace(*m_cstaResponse);
            servicesPermittedOfEvent(*event);
        }
        m_elementUnsent = false;
        if (monitored)
        {
            setMediaClassType();
            setCallCharacteristics();
        }
        setServicesPermittedForCstaPendingEvents();
        correlatorData(*event);
    }
    // The pending events go with the event to each application that gets
    // it, once: the entries this send takes stay with the event (until it
    // is destroyed) but are not sent again.
    const std::size_t firstEntry = m_sentPendingEvents.size();
    for (sCstaPendingEvent& entry : m_pendingEvents)
        m_sentPendingEvents.push_back(std::move(entry));
    m_pendingEvents.clear();
    std::vector<sPendingSends> pending;
    for (std::size_t i = firstEntry; i < m_sentPendingEvents.size(); ++i)
        pending.push_back(sPendingSends{&m_sentPendingEvents[i], false});
    // An Offered event answered here goes to no application; the agent's
    // report below still follows.
    const bool answered = offeredAnsweredHere(event, monitors, count);
    int sent = 0;
    if (!monitored)
        notMonitored();
    else if (!answered)
        sent = deliver(event, monitors, &pending);
    // A connection whose end no application was told about leaves the
    // store all the same.
    for (const sPendingSends& p : pending)
        if (p.entry->marks[CTIGATE_PENDING_DELETE_CONTEXT] != 0 && !p.contextDeleted)
            cCstaCallContext::delCstaCallContextFromSharedMemory(p.entry->cstaCtxId.c_str());
    m_alteredConnectionState = -1;
    if (event != nullptr)
    {
        const bool sstEnd = (event->m_eventId == EV_CSTA_TRANSFERRED || event->m_eventId == EV_CSTAB_TRANSFERRED) &&
                            event->m_localConnectionState == CSTA_NULL && event->m_cause == 19;
        if (sstEnd || event->m_eventId == EV_CSTA_CALLBACK)
            CSTA_DET("SetAgentFree() not called because of Transfer(NULL) on SST or Callback event");
        else
            cCstaAgentStateEvent::setAgentFree(event->m_reportingDevice.deviceID.m_dn, event->m_pilotDn.deviceID.m_dn,
                                               event->m_eventId, event->m_localConnectionState,
                                               agentOnd.empty() ? nullptr : agentOnd.c_str());
    }
    return sent;
}

void cCtigateApplEvent::servicesPermittedOfEvent(cCtigateEvent& event)
{
    const int id = event.m_eventId;
    const bool establishedOrDiverted = id == EV_CSTA_ESTABLISHED || id == EV_CSTA_DIVERTED ||
                                       id == EV_CSTAB_ESTABLISHED || id == EV_CSTAB_DIVERTED;
    int32_t intermediate = 0, state = 0;
    if (establishedOrDiverted && (event.m_eventInfo & AE_EVENTINFO_NOT_FOR_SBA) != 0 && !m_callContextId.empty() &&
        cCstaCallContext::getIntermediateConnectionStateForSP(m_callContextId.c_str(), intermediate) == 0 &&
        cCstaCallContext::getConnectionState(m_callContextId.c_str(), state) == 0 && intermediate != 0 &&
        intermediate != state)
    {
        // The services permitted as the connection will be once the
        // applications without shared-bridged appearances see it; this
        // node's store only, set back at once.
        cCstaCallContext::setConnectionStateAsync(m_callContextId.c_str(), intermediate);
        m_alteredConnectionState = intermediate;
        CSTA_INF("Calling setServicesPermitted with altered state");
        setServicesPermitted(event.m_pilotDn.deviceID.m_dn, &event);
        cCstaCallContext::setConnectionStateAsync(m_callContextId.c_str(), state);
        cCstaCallContext::setIntermediateConnectionStateForSP(m_callContextId.c_str(), 0);
        return;
    }
    setServicesPermitted(event.m_pilotDn.deviceID.m_dn, &event);
}

void cCtigateApplEvent::setMediaClassType()
{
    if (m_cstaResponse == nullptr || m_mediaType == 0 || !CtigateIsCallControlEvent(m_cstaResponse->GetName()))
        return;
    const bool voice = (m_mediaType & 0x1) != 0;
    const bool image = (m_mediaType & 0x2) != 0;
    const bool message = (m_mediaType & (0x4 | 0x20)) != 0;
    const pugi::xml_node mediaClass = CtigateNodeAt(*m_cstaResponse, "mediaCallCharacteristics/mediaClass");
    CtigateSetChild(mediaClass, "voice", voice ? "true" : "false");
    CtigateSetChild(mediaClass, "image", image ? "true" : "false");
    CtigateSetChild(mediaClass, "message", message ? "true" : "false");
    CSTA_INF("m_mediaType=%d, voice(%s),media(%s),message(%s)", m_mediaType, voice ? "T" : "F", image ? "T" : "F",
             message ? "T" : "F");
}

void cCtigateApplEvent::setCallCharacteristics()
{
    if (m_cstaResponse == nullptr || m_callCharacteristics == 0 ||
        !CtigateIsCallControlEvent(m_cstaResponse->GetName()))
        return;
    // The parent is made with the first characteristic set.
    pugi::xml_node characteristics;
    for (unsigned bit = 0; bit < CTIGATE_CALL_CHARACTERISTICS; ++bit)
        if ((m_callCharacteristics & (1 << bit)) != 0)
        {
            if (!characteristics)
                characteristics = CtigateNodeAt(*m_cstaResponse, "callCharacteristics");
            CtigateSetChild(characteristics, CtigateCallCharacteristicName(bit), "true");
        }
}

void cCtigateApplEvent::set911CorrelatorData(const char* text)
{
    if (m_cstaResponse == nullptr || text == nullptr || *text == '\0')
        return;
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : std::string(text))
    {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    m_cstaResponse->SetData("correlatorData/string", hex);
}

void cCtigateApplEvent::correlatorData(const cCtigateEvent& event)
{
    char stored[257] = {};
    const bool read = !m_callContextId.empty() &&
                      cCstaCallContext::getCorrelatorData(m_callContextId.c_str(), stored, sizeof stored) == 0;
    if (!read && event.m_correlatorData[0] != '\0')
        set911CorrelatorData(event.m_correlatorData);
    else if (read && stored[0] != '\0')
        set911CorrelatorData(stored);
}

bool cCtigateApplEvent::offeredAnsweredHere(cCtigateEvent* event, const std::list<CstaMonitorRecord>& monitors,
                                            int32_t count)
{
    std::string state;
    if (m_callContextId.empty() || std::strcmp(m_cstaResponse->GetName(), "OfferedEvent") != 0 ||
        !m_cstaResponse->GetData("localConnectionInfo", state) || state != "alerting")
        return false;
    return CtigateHandleOfferedEvent(*this, monitors, count, event);
}

void cCtigateApplEvent::notMonitored()
{
    CSTA_INF("Monitor record access failed or returned no list");
    clearUpdateOtherLegs("clearing because no monitors for device");
}

bool cCtigateApplEvent::blockedForApplication(const cCtigateEvent* event, int32_t h, bool sba) const
{
    if (event != nullptr)
    {
        if (sba && (event->m_eventInfo & AE_EVENTINFO_NOT_FOR_SBA) != 0)
        {
            CSTA_INF("blockEventForSBAApplication: The event is not intended for SBA enabled applications and will be "
                     "blocked");
            return true;
        }
        if (!sba && (event->m_eventInfo & AE_EVENTINFO_NOT_FOR_NON_SBA) != 0)
        {
            CSTA_DET("blockEventForNonSBAApplication: The event is not intended for non-SBA enabled applications and "
                     "will be blocked");
            return true;
        }
        if ((event->m_eventId == EV_CSTA_CALLINFORMATION || event->m_eventId == EV_CSTAB_CALLINFORMATION) &&
            (event->m_eventInfo2 & AE_EVENTINFO2_EMERGENCY) != 0 &&
            !CstaVytData::getCstaEnable911PrivateDataPresentation(h))
        {
            CSTA_INF("blockEventForNon911Application: The event is not intended for non 911 enabled applications and "
                     "will be blocked");
            return true;
        }
    }
    // The handlers' marks hold with or without an internal event.
    if (!sba && m_blockNonSba)
    {
        CSTA_INF("blockApplEventForNonSBAApplication: The ApplEvent is not intended for non-SBA enabled applications "
                 "and will be blocked");
        return true;
    }
    if (sba && m_blockSba)
    {
        CSTA_INF("blockApplEventForSBAApplication: The ApplEvent is not intended for SBA enabled applications and will "
                 "be blocked");
        return true;
    }
    return false;
}

void cCtigateApplEvent::consultationFollowUp(cCtigateEvent* event, int32_t h, const char* xref) const
{
    std::string cause;
    if (!aeNamed(*m_cstaResponse, "ServiceInitiatedEvent") || !m_cstaResponse->GetData("cause", cause) ||
        cause != "consultation")
        return;
    SDAL::cCstaAppData app;
    if (!CstaVytData::getAppData(h == AE_INTERNAL_SERVICE_HANDLE ? -1 : h, app) || !app.getCstaEnableConsult())
        return;
    // The held call of the consultation shows the services it now has.
    cCstaCallContext held(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getOtherCstaCtx(m_device.c_str(), CstaVytMessage::uceCtxStr, held) == 0 &&
        (held.m_flags & AE_FLAG_CONSULTATION_HOLD) != 0)
        SendCallInformationForContext(held, event, h, xref);
}

int cCtigateApplEvent::deliver(cCtigateEvent* event, const std::list<CstaMonitorRecord>& monitors,
                               std::vector<sPendingSends>* pending)
{
    const char* xrefName = GetCSTATags().GetStringFromId(cstatag::MonitorCrossRefId);
    if (xrefName == nullptr)
        return 0;
    // When no application takes the extended list, it goes from the event
    // once here, as each send would strip it, instead of being kept and put
    // back around each send: the filters and the sends see the event as the
    // applications get it. (Once delivered, the event is not sent again.)
    const bool listGone = CtigateNoneTakesTheExtendedList(monitors);
    if (listGone)
        CstaVytMessage::stripExtendedServicesPermittedInPlace(*m_cstaResponse);
    const bool capsChanged = aeNamed(*m_cstaResponse, "DeviceCapsChangedEvent");
    int sent = 0;
    // Once the event went out in full to one application without shared
    // appearances, each further such send is traced in the short form.
    bool sentToPlainApplication = false;
    for (const CstaMonitorRecord& m : monitors)
    {
        const int32_t h = m.m_connHandle;
        if (CstaMonitor::EventBlocked(m_cstaResponse->GetTagId(), m.m_filter1, m.m_filter2, m.m_filter3))
        {
            CSTA_INF("blocked by eventFilter from application recId=%d", h);
            consultationFollowUp(event, h, m.m_monitorXrefId);
            continue;
        }
        if (capsChanged && m_capsChangedOnlyToUnconnected && h != -1)
            continue;
        const bool sba = CstaVytData::getCstaEnableSharedBridgedAppearances(h);
        if (blockedForApplication(event, h, sba))
            continue;
        const bool bulk = std::strcmp(m.m_deviceDN, CstaMonitorRecord::BULK_DEVICE) == 0;
        const std::string xref = bulk ? aeBulkCrossReference(m_device, m.m_monitorXrefId) : std::string(m.m_monitorXrefId);
        const int savedMask = OpRttXtraMask;
        if (!sba && sentToPlainApplication)
            OpRttXtraMask = static_cast<int>(CSTA_TRX_DUPLICATE);
        const bool here = (!m_sendOnlyToRequester || h == m_requesterConnHandle) &&
                          (!m_allMembersBusy || CstaVytData::getCstaEnableAllMembersBusyNotification(h)) &&
                          (!m_overSipOnly || h == -1) && !xref.empty();
        if (here)
        {
            // The event as this application should get it: a filter's copy,
            // else the event itself with the monitor's cross-reference lent
            // to it and what the send strips in place put back after (or,
            // for an element that does not change, the text it gave this
            // application before).
            std::unique_ptr<cElementBase> copy = filterEvents(*m_cstaResponse, h, m_callContextId.c_str(), event);
            const int32_t sequence = event != nullptr ? event->m_seqId : -1;
            bool sentOut = false;
            const bool keptSent = copy == nullptr && m_keptTexts != nullptr &&
                                  CstaVytMessage::CstaSendKeptEventText(*m_keptTexts, h, xref, sequence, sentOut);
            std::optional<cLentCrossReference> lent;
            std::optional<cExtendedListKeep> keep;
            if (copy == nullptr && !keptSent)
            {
                lent.emplace(*m_cstaResponse, xrefName, xref);
                if (lent->lent())
                {
                    if (!listGone)
                        keep.emplace(*m_cstaResponse);
                }
                else
                {
                    lent.reset();
                    copy = m_cstaResponse->Clone();
                }
            }
            if (copy != nullptr)
                aeSetCrossReference(*copy, xrefName, xref);
            if (!keptSent)
                sentOut = CstaVytMessage::CstaSendXMLToApplication(
                    copy != nullptr ? *copy : *m_cstaResponse, h, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID, m.m_deviceDN,
                    sequence, m_epid.empty() ? nullptr : m_epid.c_str(), true, copy == nullptr ? m_keptTexts : nullptr,
                    xref);
            keep.reset();
            lent.reset();
            if (sentOut)
            {
                ++sent;
                if (!sba)
                    sentToPlainApplication = true;
            }
            // The events of the other connections go with it to this
            // application.
            if (pending != nullptr)
                sent += sendPendingTo(m, sba, event, *pending);
        }
        // The additional CallInformation goes to every monitor whose filter
        // lets it through, whether or not it got the event.
        if (m_additionalCallInfo != nullptr &&
            !CstaMonitor::EventBlocked(m_additionalCallInfo->GetTagId(), m.m_filter1, m.m_filter2, m.m_filter3))
        {
            CSTA_DET("cCtigateApplEvent::sending additional CallInformation");
            std::unique_ptr<cElementBase> info = m_additionalCallInfo->Clone();
            aeSetCrossReference(*info, xrefName, m.m_monitorXrefId);
            CstaVytMessage::CstaSendXMLToApplication(*info, h, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID, m.m_deviceDN, -1,
                                                     nullptr);
        }
        OpRttXtraMask = savedMask;
        consultationFollowUp(event, h, m.m_monitorXrefId);
    }
    return sent;
}

int cCtigateApplEvent::sendPendingTo(const CstaMonitorRecord& m, bool sba, cCtigateEvent* event,
                                     std::span<sPendingSends> pending)
{
    if (pending.empty())
        return 0;
    if (!CstaVytData::GetFlag(cstakey::SharedBridgedAppearanceEnable))
    {
        CSTA_DET("VYT param 'wiB/CSTA/SharedBridgedAppearanceEnable' is not equal to VytTrue");
        return 0;
    }
    const char* xrefName = GetCSTATags().GetStringFromId(cstatag::MonitorCrossRefId);
    const int32_t h = m.m_connHandle;
    int sent = 0;
    for (sPendingSends& p : pending)
    {
        const sCstaPendingEvent& entry = *p.entry;
        if (CstaMonitor::EventBlocked(entry.element->GetTagId(), m.m_filter1, m.m_filter2, m.m_filter3))
            continue;
        if (entry.marks[CTIGATE_PENDING_SBA_ONLY] != 0 && !sba)
        {
            CSTA_INF("blockPendingEventForNonSBAApplication: The pending event is not intended for non-SBA enabled "
                     "applications and will be blocked");
            continue;
        }
        std::unique_ptr<cElementBase> filtered = filterEvents(*entry.element, h, entry.cstaCtxId.c_str(), event);
        std::unique_ptr<cElementBase> copy = filtered != nullptr ? std::move(filtered) : entry.element->Clone();
        // A bulk monitor's pending events name the record's own id only.
        if (xrefName != nullptr)
            aeSetCrossReference(*copy, xrefName, m.m_monitorXrefId);
        if (CstaVytMessage::CstaSendXMLToApplication(*copy, h, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID, m.m_deviceDN, -1,
                                                     nullptr, true))
            ++sent;
        // The connection the event ended leaves the store once the event
        // went out; later applications get the event without its context.
        if (entry.marks[CTIGATE_PENDING_DELETE_CONTEXT] != 0 && !p.contextDeleted)
        {
            cCstaCallContext::delCstaCallContextFromSharedMemory(entry.cstaCtxId.c_str());
            p.contextDeleted = true;
        }
    }
    return sent;
}

void cCtigateApplEvent::addPendingEvent(sCstaPendingEvent entry)
{
    if (entry.element == nullptr || entry.cstaCtxId.empty())
        return;
    m_pendingEvents.push_back(std::move(entry));
}

void cCtigateApplEvent::setPendingEvents(std::vector<sCstaPendingEvent> entries)
{
    m_pendingEvents.clear();
    for (sCstaPendingEvent& e : entries)
        addPendingEvent(std::move(e));
}

sCstaPendingEvent CtigatePendingEvent(const char* cstaCtxId, std::unique_ptr<cElementBase> element,
                                      std::initializer_list<int> marks)
{
    sCstaPendingEvent entry;
    entry.cstaCtxId = cstaCtxId != nullptr ? cstaCtxId : "";
    entry.element = std::move(element);
    for (int m : marks)
        if (m >= 0 && m < static_cast<int>(sizeof entry.marks))
            entry.marks[m] = 1;
    return entry;
}

namespace
{
CtigateEventNowSink g_eventNowSink;
} // namespace

int CtigateSendEventNow(cCtigateApplEvent& out, cCtigateEvent* event)
{
    if (g_eventNowSink)
        g_eventNowSink(out);
    return out.send(event, 0);
}

void SetCtigateEventNowSink(CtigateEventNowSink sink)
{
    g_eventNowSink = std::move(sink);
}

// Events for the monitors of a device.
#include "CtigateApplEvent.h"

#include "CstaAgentStates.h"
#include "CstaCallContext.h"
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
#include "CtigateOfferedAuto.h"
#include "CstaServicesPermitted.h"

#include <cstring>
#include <list>

bool cCtigateApplEvent::m_updateOtherLegsServicesPermitted = false;

cCtigateApplEvent::cCtigateApplEvent(const char* reportingDevice, const char* callContextId, int32_t resourcePriority)
    : cCtigateApplResponse(reportingDevice, CSTA_NO_INVOKE_ID, 0), m_device(reportingDevice != nullptr ? reportingDevice : ""),
      m_callContextId(callContextId != nullptr ? callContextId : ""), m_priority(resourcePriority)
{
    if (m_callContextId.empty())
        return;
    // The connection's facts as they are now: the context may be gone by
    // the time the event is sent (a connection that ended).
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(m_callContextId.c_str(), ctx) != 0)
        return;
    m_mediaType = ctx.m_mediaType;
    m_callCharacteristics = ctx.m_callCharacteristics;
    m_ondDevice = ctx.m_onsDevice;
    m_contactIP = ctx.m_contactIPAddress;
    m_port = ctx.m_contactPort;
    m_epid.assign(ctx.m_reportingDevEPID, ::strnlen(ctx.m_reportingDevEPID, sizeof ctx.m_reportingDevEPID));
    m_keyId = ctx.m_keyId;
    m_flags = ctx.m_flags;
    CSTA_INF("m_reportingDevice:=%s, m_mediaType=%d, m_callCharacteristics=%d ondDevice=%s contactIP=%s port=%d "
             "epid=%s keyId=%s",
             m_device.c_str(), m_mediaType, m_callCharacteristics, m_ondDevice.c_str(), m_contactIP.c_str(),
             static_cast<int>(m_port), m_epid.c_str(), m_keyId.c_str());
}

void cCtigateApplEvent::clearUpdateOtherLegs(const char* reason)
{
    if (m_updateOtherLegsServicesPermitted)
        CSTA_DET("m_updateOtherLegsServicesPermitted cleared: %s", reason);
    m_updateOtherLegsServicesPermitted = false;
}

int cCtigateApplEvent::send(cCtigateEvent* event, int64_t)
{
    if (m_cstaResponse == nullptr)
    {
        CSTA_ERR("m_cstaResponse pointer is null, not sending event");
        return 0;
    }
    // The agent reports name the one-number device by its service id,
    // unless it is an external one.
    std::string agentOnd;
    if (!m_ondDevice.empty() && (m_flags & CCFLAG_EXT_OND) == 0)
    {
        VString v{std::string_view(m_ondDevice)};
        agentOnd = CstaGetServiceID(v);
    }
    const bool agentReports = event != nullptr && event->m_eventId != EV_CSTA_CALLBACK;
    if (agentReports)
    {
        cCstaAgentStateEvent::setAgentBusy(event->m_reportingDevice.deviceID.m_dn, event->m_pilotDn.deviceID.m_dn,
                                           event->m_eventId, event->m_localConnectionState,
                                           agentOnd.empty() ? nullptr : agentOnd.c_str());
        setServicesPermitted(event->m_pilotDn.deviceID.m_dn, event);
    }
    if (offeredAnsweredHere(event))
        return 0;
    const int sent = deliver(event) + sendPending();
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

bool cCtigateApplEvent::offeredAnsweredHere(cCtigateEvent* event)
{
    std::string state;
    if (m_callContextId.empty() || std::strcmp(m_cstaResponse->GetName(), "OfferedEvent") != 0 ||
        !m_cstaResponse->GetData("localConnectionInfo", state) || state != "alerting")
        return false;
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_device.c_str(), monitors, count, true) != 0)
        count = 0;
    return CtigateHandleOfferedEvent(*this, monitors, count, event);
}

int cCtigateApplEvent::deliver(cCtigateEvent* event)
{
    if (m_device.empty())
        return 0;
    const bool sba = CstaVytData::GetFlag(cstakey::SharedBridgedAppearanceEnable);
    if ((sba && m_blockSba) || (!sba && m_blockNonSba))
    {
        CSTA_INF("%s for %s withheld from applications %s shared-bridged appearances", m_cstaResponse->GetName(),
                 m_device.c_str(), sba ? "with" : "without");
        return 0;
    }
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_device.c_str(), monitors, count, true) != 0 ||
        monitors.empty())
    {
        CSTA_INF("Monitor record access failed or returned no list");
        clearUpdateOtherLegs("clearing because no monitors for device");
        return 0;
    }
    const char* xrefName = GetCSTATags().GetStringFromId(cstatag::MonitorCrossRefId);
    int sent = 0;
    for (const CstaMonitorRecord& m : monitors)
    {
        if (m.m_monitorXrefId[0] == '\0' || xrefName == nullptr ||
            (m_allMembersBusy && !CstaVytData::getCstaEnableAllMembersBusyNotification(m.m_connHandle)) ||
            (m_overSipOnly && m.m_connHandle != -1) ||
            (m_sendOnlyToRequester && m.m_connHandle != m_requesterConnHandle) ||
            CstaMonitor::EventBlocked(m_cstaResponse->GetTagId(), m.m_filter1, m.m_filter2, m.m_filter3))
            continue;
        // The event as this application should get it.
        std::unique_ptr<cElementBase> filtered = filterEvents(*m_cstaResponse, m.m_connHandle, m_callContextId.c_str(),
                                                              event);
        std::unique_ptr<cElementBase> copy = filtered != nullptr ? std::move(filtered) : m_cstaResponse->Clone();
        pugi::xml_node root = copy->Root();
        pugi::xml_node xref = root.first_child() ? root.insert_child_before(xrefName, root.first_child())
                                                 : root.append_child(xrefName);
        xref.text().set(m.m_monitorXrefId);
        if (CstaVytMessage::CstaSendXMLToApplication(*copy, m.m_connHandle, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID,
                                                     m_device.c_str(), -1, nullptr))
            ++sent;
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

int cCtigateApplEvent::sendPending()
{
    int sent = 0;
    std::vector<sCstaPendingEvent> entries = std::move(m_pendingEvents);
    m_pendingEvents.clear();
    for (sCstaPendingEvent& entry : entries)
    {
        cCstaCallContext ctx;
        const bool stored = cCstaCallContext::getCstaCallContextFromSharedMemory(entry.cstaCtxId.c_str(), ctx) == 0;
        const std::string device = !entry.deviceDn.empty() ? entry.deviceDn : stored ? std::string(ctx.m_deviceDN) : "";
        if (device.empty())
        {
            CSTA_INF("Pending %s for context %s dropped: no device", entry.element->GetName(), entry.cstaCtxId.c_str());
            continue;
        }
        const bool hasServices = entry.element->GetNode("servicesPermitted");
        if (!hasServices && stored &&
            (entry.marks[CTIGATE_PENDING_SP_FROM_OWN_CONTEXT] != 0 || entry.marks[CTIGATE_PENDING_SP_FROM_REPORTING] != 0))
        {
            // The reporting device's connection is this event's own context.
            const std::string from = entry.marks[CTIGATE_PENDING_SP_FROM_OWN_CONTEXT] != 0 ? entry.cstaCtxId : m_callContextId;
            CstaAddServicesPermittedParam(*entry.element,
                                          CtigateServicesOfContext(from.c_str(), -1,
                                                                   entry.marks[CTIGATE_PENDING_SAVE_SP] != 0));
        }
        cCtigateApplEvent out(device.c_str(), entry.cstaCtxId.c_str(), -1);
        out.blockApplEventForNonSBAApplication(entry.marks[CTIGATE_PENDING_SBA_ONLY] != 0);
        out.setCstaEvResponsePtr(std::move(entry.element));
        sent += out.deliver(nullptr);
        if (entry.marks[CTIGATE_PENDING_DELETE_CONTEXT] != 0 && stored)
            cCstaCallContext::delCstaCallContextFromSharedMemory(entry.cstaCtxId.c_str());
    }
    return sent;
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

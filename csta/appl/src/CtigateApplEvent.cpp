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
#include "CtigateEventFilters.h"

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
    const int sent = deliver(event);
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

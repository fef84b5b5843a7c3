// Events for the monitors of a device.
#include "CtigateApplEvent.h"

#include "CstaCallContext.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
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
    if (event != nullptr && event->m_eventId != EV_CSTA_CALLBACK)
        setServicesPermitted(event->m_pilotDn.deviceID.m_dn, event);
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

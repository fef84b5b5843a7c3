// Events for the monitors of a device.
#include "CtigateApplEvent.h"

#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"

#include <cstring>
#include <list>

cCtigateApplEvent::cCtigateApplEvent(const char* reportingDevice, const char* callContextId, int32_t resourcePriority)
    : cCtigateApplResponse(reportingDevice, CSTA_NO_INVOKE_ID, 0), m_device(reportingDevice != nullptr ? reportingDevice : ""),
      m_callContextId(callContextId != nullptr ? callContextId : ""), m_priority(resourcePriority)
{
}

int cCtigateApplEvent::send(cCtigateEvent*, int64_t)
{
    if (m_cstaResponse == nullptr || m_device.empty())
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
    if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(m_device.c_str(), monitors, count, true) != 0)
        return 0;
    const char* xrefName = GetCSTATags().GetStringFromId(cstatag::MonitorCrossRefId);
    int sent = 0;
    for (const CstaMonitorRecord& m : monitors)
    {
        if (m.m_monitorXrefId[0] == '\0' || xrefName == nullptr ||
            (m_allMembersBusy && !CstaVytData::getCstaEnableAllMembersBusyNotification(m.m_connHandle)) ||
            CstaMonitor::EventBlocked(m_cstaResponse->GetTagId(), m.m_filter1, m.m_filter2, m.m_filter3))
            continue;
        std::unique_ptr<cElementBase> copy = m_cstaResponse->Clone();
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

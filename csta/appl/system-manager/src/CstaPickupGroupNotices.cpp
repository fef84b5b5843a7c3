// Call-pickup group notices to the monitors of the group's members.
#include "CstaPickupGroupNotices.h"

#include "CstaMonitorRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "SdalCpuData.h"
#include "SdalSvcData.h"
#include "UceInformation.h"

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The alerting device of each call and the members told of it.
std::map<std::string, std::string> gAlertingDevice;
// Both maps use the call id text as key. The early notice fills them and the terminated notice
// empties them. They live in process memory only: after a restart the members can be read again
// from the data, the alerting device cannot.
std::multimap<std::string, std::string> gCpuMembers;

// The id comes from the source context of the notice. The early and the terminated notice of a
// call must carry the same context, or the second does not find what the first has stored.
std::string callIdOf(const cUceInformation& info)
{
    char out[33];
    ucectxToStr(info.m_sourceContext.contextName, out);
    return out;
}

std::string textOf(const cMsgPubDn& dn)
{
    return std::string(dn.getDn());
}

// The result may be null; both senders then return before they touch the maps.
std::unique_ptr<cElementBase> newEvent(const char* name)
{
    return cElementBase::Create(GetCSTATags().GetIdFromString(name), GetCSTATags(), XMLNS_ECMA323_ED4);
}

// Writes the group as a device whose number is the group id in decimal, so group 12 becomes "12".
void pickupGroupDevice(cElementBase& e, const char* path, int32_t groupId)
{
    DeviceInSFRFormatWriter w;
    w.SetName("Pickup Group Number");
    w.SetNumber(std::to_string(groupId).c_str());
    w.SetDisplay(true);
    w.WriteTo(e, path);
}

// The member's monitors (bulk monitors that watch it included) get the
// event, each with its own cross-reference id; monitors without an
// application connection are left out for a member served by the
// one-number service, applications without group pickup get nothing.
void tellMonitorsOf(const std::string& member, cElementBase& event, bool clearing)
{
    bool skip = false;
    SDAL::sOndSvcData ons;
    // The DN must fit together with its terminator, since size() + 1 bytes are copied. A longer
    // member skips the lookup and keeps skip at false.
    if (member.size() < sizeof ons.m_hdr.m_dn)
    {
        std::memcpy(ons.m_hdr.m_dn, member.c_str(), member.size() + 1);
        ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
        // A record without a desk number counts as no one-number service, so skip stays false then
        // too.
        if (SDAL::SdalSvcDataModifier::readOnsServiceData(ons) == SDAL::SDAL_OK && ons.m_deskNumber[0] != '\0')
        {
            CSTA_INF("%s", clearing ? "Found connection handle" : "Found cpu member DN  with YRVO/ATC");
            // A WebRTC client has no CSTA-over-SIP monitor of its own to spare.
            skip = !getIsATC(ons.m_deskNumber);
        }
    }
    std::list<CstaMonitorRecord> monitors;
    int32_t count = 0;
    // If the records cannot be read, no monitor of this member is told.
    if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(member.c_str(), monitors, count, false) != 0)
        return;
    // The member's own monitors and the bulk monitors that watch it.
    for (const CstaMonitorRecord& m : monitors)
    {
        if (!clearing)
            CSTA_INF("Found connection handle =%d and xref is %s", m.m_connHandle, m.m_monitorXrefId);
        // One element serves all monitors, so the id must be set anew before each send; otherwise
        // an application would get the id of the monitor before it.
        event.SetData("monitorCrossRefID", m.m_monitorXrefId);
        if (m.m_connHandle == -1 && skip)
            continue;
        SDAL::cCstaAppData app;
        // A handle of -1 that was not skipped still has to pass this test: without application
        // data, or with group pickup off, nothing is sent.
        if (!CstaVytData::getAppData(m.m_connHandle, app) || !app.getCstaEnableGroupPickup())
            continue;
        if (clearing)
            CSTA_INF("Found connection handle =%d and xref is %s", m.m_connHandle, m.m_monitorXrefId);
        CstaVytMessage::CstaSendXMLToApplication(event, m.m_connHandle, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID,
                                                 member.c_str(), -1, nullptr);
    }
}
} // namespace

// Tells the members' monitors that a call alerts in their group. It notes the alerting device and
// each member under the call id, which SendConnectionClearedForCPU later uses to reach the same
// members.
void SendCallInformationEventsForCPU(const cUceInformation& info)
{
    const sUceInfoPickupGroup& p = info.m_data.m_pickupGroup;
    // The count comes with the message, so it is held to the size of the list before it is used as
    // an index limit.
    const uint32_t members = p.m_dnList.m_count < sDnList::kMaxEntries ? p.m_dnList.m_count : sDnList::kMaxEntries;
    if (members == 0)
    {
        CSTA_INF("FRN10978 Send call informations, uce info received but  list is empty");
        return;
    }
    const std::string callId = callIdOf(info);
    CSTA_INF("FRN10978 Send call informations, uce info received with dialog early and callid %s", callId.c_str());
    auto e = newEvent("CallInformationEvent");
    if (e == nullptr)
        return;
    const std::string alerting = textOf(p.m_calledDisplay.m_numInfo.m_number);
    e->SetData("connection/callID", callId);
    e->SetData("connection/deviceID", alerting);
    CstaAddServicesPermittedParam(*e, {75});
    // With the privacy mark set, the word "restricted" takes the place of the caller's number.
    e->SetData("callingDevice/deviceIdentifier", p.m_callingDisplay.m_numInfo.m_priv != 0
                                                     ? std::string("restricted")
                                                     : textOf(p.m_callingDisplay.m_numInfo.m_number));
    pickupGroupDevice(*e, "device/deviceIdentifier", p.m_pickupGroupId);
    // emplace keeps an entry that is already there, so a repeated early notice does not change the
    // device stored for the call.
    gAlertingDevice.emplace(callId, alerting);
    for (uint32_t i = 0; i < members; ++i)
    {
        const std::string member(p.m_dnList.dn(i));
        if (member.empty())
            continue;
        // The member is kept before its monitors are looked up, so it is on the list for the
        // clearing even if nobody took this event.
        gCpuMembers.emplace(callId, member);
        CSTA_INF("Add in map the local cpu member %s", member.c_str());
        tellMonitorsOf(member, *e, false);
    }
}

// Ends what the early notice began: builds the cleared event, sends it to the kept members and
// forgets the call.
void SendConnectionClearedForCPU(const cUceInformation& info)
{
    const sUceInfoPickupGroup& p = info.m_data.m_pickupGroup;
    const std::string callId = callIdOf(info);
    CSTA_INF("FRN10978 Send Connection Cleared Events, dialog is terminated and  callid is %s", callId.c_str());
    auto e = newEvent("ConnectionClearedEvent");
    if (e == nullptr)
        return;
    const auto alerting = gAlertingDevice.find(callId);
    e->SetData("droppedConnection/callID", callId);
    // If the early notice is not known here, the device id is sent empty.
    e->SetData("droppedConnection/deviceID", alerting != gAlertingDevice.end() ? alerting->second : std::string());
    e->SetData("localConnectionInfo", "null");
    CstaAddServicesPermittedParam(*e, {79});
    e->SetData("cause", "normalClearing");
    pickupGroupDevice(*e, "releasingDevice/deviceIdentifier", p.m_pickupGroupId);
    if (gCpuMembers.count(callId) == 0)
    {
        // Lost (a restart of the process): the group's members from the data.
        CSTA_INF("CPUMembersMap is empty, rebuild it");
        std::vector<std::string> local;
        const int rc = SDAL::SdalCpuDataModifier::getLocalCpuMemberList(p.m_bgId, p.m_pickupGroupId, local);
        // The text table is read only for codes 0 to 3; any other code is traced as "?".
        if (rc != SDAL::SDAL_OK)
            CSTA_INF("Call to getCpuData failed,sdal_rc=%s!", rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?");
        else if (local.empty())
            CSTA_INF("getLocalCpuMemberList: no members in list");
        for (const std::string& m : local)
        {
            // The members read from the data go into the map, so the loop below serves both cases.
            // If none were found, its range is empty and no one is told.
            gCpuMembers.emplace(callId, m);
            CSTA_INF("Add in map the local cpu member %s", m.c_str());
        }
    }
    const auto range = gCpuMembers.equal_range(callId);
    for (auto it = range.first; it != range.second; ++it)
    {
        CSTA_INF(" cpuMembersMap is %s or %s", it->second.c_str(), it->second.c_str());
        tellMonitorsOf(it->second, *e, true);
    }
    // Erasing must wait until the loop is done, as it ends the iterators of range. It removes all
    // members of the call at once.
    gCpuMembers.erase(callId);
    gAlertingDevice.erase(callId);
}

// Returns true when the notice is a pickup one in the early or terminated state, even if no event
// went out; false leaves the information to the caller.
bool CstaHandlePickupInformation(const void* body, std::size_t length)
{
    if (body == nullptr || length < cUceInformation::kPduLengthOffset)
        return false;
    auto info = std::make_unique<cUceInformation>();
    // Only the part before kPduLengthOffset is copied, which is the length checked above; the rest
    // keeps its constructed values.
    std::memcpy(static_cast<void*>(info.get()), body, cUceInformation::kPduLengthOffset);
    // The feature type is checked before the pickup part of m_data is read.
    if (info->m_featureType != UCE_INFO_PICKUP_GROUP)
        return false;
    switch (info->m_data.m_pickupGroup.m_dialogState)
    {
    case CSTA_PICKUP_DIALOG_EARLY: SendCallInformationEventsForCPU(*info); return true;
    case CSTA_PICKUP_DIALOG_TERMINATED: SendConnectionClearedForCPU(*info); return true;
    default: return false;
    }
}

// Counts calls whose early notice was handled and whose end has not been; members read again after
// a restart do not count.
std::size_t CstaPickupCallsKept()
{
    return gAlertingDevice.size();
}

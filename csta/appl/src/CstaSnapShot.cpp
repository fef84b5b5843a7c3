// The device snapshot.
#include "CstaSnapShot.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaServicesPermitted.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CtigateEventElements.h"
#include "CtigateFsm.h"

#include <memory>
#include <vector>

namespace
{
std::unique_ptr<cElementBase> newElement(const char* name)
{
    return cElementBase::Create(GetCSTATags().GetIdFromString(name), GetCSTATags(), XMLNS_ECMA323_ED4);
}

// One entry of a call under the parent node.
void addEntry(pugi::xml_node parent, const cCstaCallContext& c)
{
    char callId[33];
    cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, callId);
    const std::string device = CtigateNumberText(c.m_deviceDN);
    pugi::xml_node info = parent.append_child("snapshotDeviceResponseInfo");
    pugi::xml_node id = info.append_child("connectionIdentifier");
    id.append_child("callID").text().set(callId);
    id.append_child("deviceID").text().set(device.c_str());
    info.append_child("endpoint").append_child("deviceIdentifier").text().set(device.c_str());
    info.append_child("localCallState")
        .append_child("compoundCallState")
        .append_child("localConnectionState")
        .text()
        .set(getConnectionStateStr(c.m_connectionState));
    pugi::xml_node permitted = info.append_child("servicesPermitted");
    for (const char* group : {"callControlServices", "callAssociatedServices", "mediaAttachmentServices",
                              "routeingServices", "voiceUnitServices"})
        permitted.append_child(group);
    for (unsigned s : CtigateServicesOfContext(c.m_cstaCtxId, -1, false))
    {
        const char* name = GetCSTATags().GetStringFromId(static_cast<int>(s));
        if (name != nullptr)
            permitted.child(s < 88 ? "callControlServices" : s < 2433 ? "callAssociatedServices" : "")
                .append_child(name)
                .text()
                .set("true");
    }
}
} // namespace

cCstaSnapshotDevice::cCstaSnapshotDevice(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle)
{
    std::string device;
    if (w.m_element != nullptr)
        w.m_element->GetData("snapshotObject", device);
    if (!device.empty())
    {
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        m_device = std::string(v.c_str()).substr(0, 32);
    }
    if (m_device.empty())
    {
        CSTA_ERR("device ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
    }
}

void cCstaSnapshotDevice::processIncomingMsg()
{
    if (m_device.empty())
    {
        CSTA_ERR(" Exiting due to missing device ID.");
        return;
    }
    if (!IsServiceActiveForDn(m_device.c_str(), CSTA_SVC_CSTA))
    {
        CSTA_INF("Device not equipped with CSTA Service");
        CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
        return;
    }
    constructSnapshotResponse();
}

void cCstaSnapshotDevice::constructSnapshotResponse()
{
    std::vector<cCstaCallContext> calls;
    cCstaCallContext::getCstaCallContextsForDevice(calls, m_device.c_str(), nullptr);
    auto response = newElement("SnapshotDeviceResponse");
    if (response == nullptr)
        return;
    const bool segmented = calls.size() > static_cast<std::size_t>(ENTRIES_PER_SEGMENT);
    char xref[19] = {};
    if (segmented)
    {
        CstaMonitorRecord::createMonitorXrefId(xref);
        response->SetData("crossRefIDorSnapshotData/serviceCrossRefID", xref);
    }
    else
    {
        pugi::xml_node data = response->AddElement("crossRefIDorSnapshotData/snapshotData");
        for (const cCstaCallContext& c : calls)
            addEntry(data, c);
    }
    CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                             m_device.c_str(), -1, nullptr);
    if (!segmented)
        return;
    const std::size_t segments = (calls.size() + ENTRIES_PER_SEGMENT - 1) / ENTRIES_PER_SEGMENT;
    for (std::size_t s = 0; s < segments; ++s)
    {
        auto segment = newElement("SnapshotDeviceData");
        if (segment == nullptr)
            return;
        segment->SetData("serviceCrossRefID", xref);
        segment->SetData("segmentID", std::to_string(s + 1));
        segment->SetData("lastSegment", s + 1 == segments ? "true" : "false");
        pugi::xml_node data = segment->AddElement("snapshotData");
        for (std::size_t i = s * ENTRIES_PER_SEGMENT; i < calls.size() && i < (s + 1) * ENTRIES_PER_SEGMENT; ++i)
            addEntry(data, calls[i]);
        CstaVytMessage::CstaSendXMLToApplication(*segment, m_connHandle, CSTA_APP_EVENT, CSTA_NO_INVOKE_ID,
                                                 m_device.c_str(), -1, nullptr);
    }
}

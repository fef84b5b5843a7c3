// The call snapshot.
#include "CstaSnapShotCall.h"

#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaServicesPermitted.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CtigateEventElements.h"

#include <cstdio>
#include <vector>

int mapStateEnumToString(int state, char* out, int length)
{
    const char* text = "unknown";
    switch (state)
    {
    case CSTA_NULL: text = "null"; break;
    case CSTA_INITIATED: text = "initiated"; break;
    case CSTA_ALERTING:
    case CSTA_OFFERED: text = "alerting"; break;
    case CSTA_CONNECTED:
    case CSTA_HELDCONNECTED: text = "connected"; break;
    case CSTA_FAILED: text = "fail"; break;
    case CSTA_HOLD:
    case CSTA_HOLDONHELD: text = "hold"; break;
    case CSTA_QUEUED: text = "queued"; break;
    default: break;
    }
    if (out != nullptr && length > 0)
        std::snprintf(out, static_cast<std::size_t>(length), "%s", text);
    return std::string(text) == "unknown" ? 1 : 0;
}

cCstaSnapshotCall::cCstaSnapshotCall(const tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connHandle(w.m_connHandle)
{
    std::string device, callId;
    if (w.m_element != nullptr)
    {
        w.m_element->GetData("snapshotObject/deviceID", device);
        w.m_element->GetData("snapshotObject/callID", callId);
    }
    if (!device.empty())
    {
        VString v{std::string_view(device)};
        CstaGetServiceID(v);
        m_device = std::string(v.c_str()).substr(0, 32);
    }
    m_callId = callId.substr(0, 32);
    if (m_device.empty())
    {
        CSTA_ERR("device ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidDeviceID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, "");
    }
    else if (m_callId.empty())
    {
        CSTA_ERR("call ID is missing.");
        CstaVytMessage::CstaSendCSTAErrorToApplication("invalidCallID", m_invokeId.c_str(), m_connHandle,
                                                       cstatag::Operation, m_device.c_str());
    }
    else
        CSTA_INF("deviceID = %s , callID = %s ", m_device.c_str(), m_callId.c_str());
}

void cCstaSnapshotCall::processIncomingMsg()
{
    if (m_device.empty() || m_callId.empty())
    {
        CSTA_ERR("Exiting due to missing device ID or call ID.");
        return;
    }
    if (!IsServiceActiveForDn(m_device.c_str(), CSTA_SVC_CSTA))
    {
        CSTA_ERR("device ID %s does not have CSTA service.", m_device.c_str());
        CstaVytMessage::CstaSendCSTAErrorToApplication("privilegeViolationSpecifiedDevice", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
        return;
    }
    std::vector<cCstaCallContext> calls;
    // A call id of no call names none.
    if (m_callId.find_first_not_of('0') != std::string::npos)
        cCstaCallContext::getCstaCallContextsForReportedCallId(calls, m_callId.c_str(), nullptr);
    // The requesting device's own connection goes first.
    bool found = false;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (m_device == calls[i].m_deviceDN)
        {
            found = true;
            if (i > 0)
                std::swap(calls[0], calls[i]);
            break;
        }
    auto response = cElementBase::Create(GetCSTATags().GetIdFromString("SnapshotCallResponse"), GetCSTATags(),
                                         XMLNS_ECMA323_ED4);
    if (!found || response == nullptr)
    {
        CSTA_ERR("Invalid call ID %s ", m_callId.c_str());
        CstaVytMessage::CstaSendCSTAErrorToApplication("requestIncompatibleWithConnection", m_invokeId.c_str(),
                                                       m_connHandle, cstatag::Operation, m_device.c_str());
        return;
    }
    pugi::xml_node data = response->AddElement("crossRefIDorSnapshotData/snapshotData");
    for (const cCstaCallContext& c : calls)
    {
        CSTA_INF("SnapShotCall: Adding response info from context %s for device %s uceCtx %s", c.m_cstaCtxId,
                 c.m_deviceDN, c.m_uceCallContextId);
        const std::string device = CtigateNumberText(c.m_deviceDN);
        char state[16];
        mapStateEnumToString(c.m_connectionState, state, sizeof state);
        pugi::xml_node info = data.append_child("snapshotCallResponseInfo");
        info.append_child("deviceOnCall").append_child("deviceIdentifier").text().set(device.c_str());
        pugi::xml_node id = info.append_child("callIdentifier");
        id.append_child("callID").text().set(m_callId.c_str());
        id.append_child("deviceID").text().set(device.c_str());
        info.append_child("localConnectionState").text().set(state);
        pugi::xml_node permitted = info.append_child("servicesPermitted");
        for (const char* group : {"callControlServices", "callAssociatedServices", "mediaAttachmentServices",
                                  "routeingServices", "voiceUnitServices"})
            permitted.append_child(group);
        for (unsigned s : CtigateServicesOfContext(c.m_cstaCtxId, -1, false))
            if (const char* name = GetCSTATags().GetStringFromId(static_cast<int>(s)); name != nullptr)
                permitted.child(s < 88 ? "callControlServices" : s < 2433 ? "callAssociatedServices" : "")
                    .append_child(name)
                    .text()
                    .set("true");
    }
    if (calls.size() <= 2)
    {
        const cCstaCallContext& own = calls.front();
        response->SetData("callingDevice/deviceIdentifier", CtigateNumberText(own.m_callingDeviceDN));
        response->SetData("calledDevice/deviceIdentifier", CtigateNumberText(own.m_calledDeviceDN));
    }
    if (!CstaVytMessage::CstaSendXMLToApplication(*response, m_connHandle, CSTA_APP_RESPONSE, m_invokeId.c_str(),
                                                  m_device.c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Snapshot Call response for device ID = %s , call ID = %s", m_device.c_str(),
                 m_callId.c_str());
}

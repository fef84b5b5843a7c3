// The enterprise-gateway variant of outgoing CSTA XML.
#include "CstaPelantrova.h"

#include "CstaUtils.h"
#include "CstaVString.h"

#include <cstring>
#include <string>

namespace
{
bool isDeviceIdentifier(const pugi::xml_node& node)
{
    const char* name = node.name();
    return std::strcmp(name, "deviceID") == 0 || std::strcmp(name, "deviceIdentifier") == 0;
}

// The number of a device text (a display name in front is left out).
std::string numberOf(const std::string& text)
{
    const std::size_t open = text.rfind('<');
    const std::size_t close = text.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return text.substr(open + 1, close - open - 1);
    return text;
}

std::string serviceIdOf(const std::string& text)
{
    VString device(numberOf(text));
    CstaGetServiceID(device);
    return std::string(device.View());
}

std::string eidPlusExtension(int32_t connHandle, const char* serviceId)
{
    VString out;
    CstaConvertSvcIDToEIDPlusExt(connHandle, serviceId, out);
    return std::string(out.View());
}

// The extension of a subscriber here; for any other device its number as
// written (displayNumber) without the gateway's outside access code.
std::string extensionOrExternal(int32_t connHandle, const char* serviceId, const char* displayNumber = "")
{
    VString out;
    CstaConvSvcIdToExtOrExternalDn(connHandle, serviceId, displayNumber, out);
    return std::string(out.View());
}

void convertDevice(int32_t connHandle, const char* deviceId, pugi::xml_node node)
{
    const std::string text = node.text().get();
    if (text.empty())
        return;
    const std::string serviceId = serviceIdOf(text);
    const std::string converted = deviceId != nullptr && serviceId == deviceId
                                      ? eidPlusExtension(connHandle, serviceId.c_str())
                                      : extensionOrExternal(connHandle, serviceId.c_str(), numberOf(text).c_str());
    if (!converted.empty())
        node.text().set(converted.c_str());
}

// A forwarding number in the extension-or-external form.
void convertForwardingNumber(int32_t connHandle, pugi::xml_node number)
{
    if (!number)
        return;
    const std::string converted = extensionOrExternal(connHandle, serviceIdOf(number.text().get()).c_str());
    if (!converted.empty())
        number.text().set(converted.c_str());
}

// A snapshot without entries gets one entry for the device itself.
void addOwnSnapshotEntry(cElementBase& root, const char* deviceId)
{
    pugi::xml_node data = root.GetNode("crossRefIDorSnapshotData/snapshotData");
    if (!data || data.child("snapshotDeviceResponseInfo"))
        return;
    char number[64] = {};
    CstaGetInternationalNumFormat(deviceId, number, nullptr, true, nullptr);
    pugi::xml_node info = data.append_child("snapshotDeviceResponseInfo");
    pugi::xml_node id = info.append_child("connectionIdentifier");
    // The device's own identifier: the device conversion gives it the
    // endpoint-id-plus-extension form.
    id.append_child("deviceID").text().set(number[0] != '\0' ? number : (deviceId != nullptr ? deviceId : ""));
    id.append_child("callID").text().set("nill");
    info.append_child("localCallState")
        .append_child("compoundCallState")
        .append_child("localConnectionState")
        .text()
        .set("null");
}
} // namespace

void setupDevicesForPelantrova(int32_t connHandle, const char* deviceId, pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (isDeviceIdentifier(child))
            convertDevice(connHandle, deviceId, child);
        else
            setupDevicesForPelantrova(connHandle, deviceId, child);
    }
}

bool setupXMLForPelantrova(int32_t connHandle, const char* deviceId, cElementBase& root)
{
    const std::string name = root.GetName();
    if (name == "SnapshotDeviceResponse")
        addOwnSnapshotEntry(root, deviceId);
    else if (name == "DeliveredEvent" || name == "EstablishedEvent")
    {
        // The alerting or answering device is the device the event is sent
        // for: the device conversion shows it in the gateway's form.
        pugi::xml_node device = root.GetNode(name == "DeliveredEvent" ? "alertingDevice" : "answeringDevice");
        pugi::xml_node id = device.child("deviceIdentifier");
        if (id && deviceId != nullptr && *deviceId != '\0')
            id.text().set(deviceId);
    }
    else if (name == "ReRoute" || name == "RouteEnd" || name == "RouteRequest")
    {
        pugi::xml_node xref = root.GetNode("routeingCrossRefID");
        if (xref)
        {
            std::string text = xref.text().get();
            const std::string form = eidPlusExtension(connHandle, deviceId != nullptr ? deviceId : "");
            const std::size_t hash = text.find('#');
            text = hash != std::string::npos ? text.substr(0, hash + 1) + form : text + form;
            xref.text().set(text.c_str());
        }
    }
    else if (root.GetTagId() == cstatag::CstaErrorCode)
    {
        root.SetNameSpaceAttribute(XMLNS_ECMA323_ED4);
        pugi::xml_node value = root.GetNode("operation");
        const std::string v = value ? value.text().get() : "";
        if ((v == "privilegeViolationSpecifiedDevice" || v == "invalidMonitorObject") &&
            (deviceId == nullptr || *deviceId == '\0' || !isLocalSubscriber(deviceId)))
            value.text().set("invalidDeviceID");
    }
    else if (name == "GetForwardingResponse")
    {
        for (pugi::xml_node item = root.GetNode("forwardingList").child("forwardListItem"); item;
             item = item.next_sibling("forwardListItem"))
            convertForwardingNumber(connHandle, item.child("forwardDN"));
    }
    else if (name == "ForwardingEvent")
        convertForwardingNumber(connHandle, root.GetNode("forwardTo"));
    setupDevicesForPelantrova(connHandle, deviceId, root.Root());
    return true;
}

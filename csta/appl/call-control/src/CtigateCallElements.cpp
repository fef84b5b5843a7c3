// The call state machine's response and event elements.
#include "CtigateCallElements.h"

#include "CstaTags.h"
#include "CstaVytMessage.h"
#include "CtigateEventElements.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateMsg.h"

#include <cassert>
#include <cstring>

namespace
{
constexpr const char* CE_PRIVATE_PATH = "extensions/privateData/private";
// Vendor elements of emergency location data and of a refused location
// request; the raw-data child has the same name in both.
constexpr const char* CE_VENDOR_ALI = "aliData";
constexpr const char* CE_VENDOR_ALI_NACK = "aliNack";
constexpr const char* CE_VENDOR_RAW = "rawData";
constexpr const char* CE_VENDOR_INTERCOM = "intercom";

// The vendor private block with the namespace declared on it.
pugi::xml_node ceVendorBlock(cElementBase& element)
{
    // The lookup comes before the add, so several vendor items written to one event share a single
    // private block.
    pugi::xml_node priv = element.GetNode(CE_PRIVATE_PATH);
    if (!priv)
        priv = element.AddElement(CE_PRIVATE_PATH);
    const std::string declaration = std::string("xmlns:") + XMLData::VendorPrefix();
    // The namespace is declared once per block: a second vendor item finds the attribute already
    // there, and XML forbids repeating an attribute on an element. Without the declaration the
    // prefix that ceVendorName puts before the child names would be unbound.
    if (priv && !priv.attribute(declaration.c_str()))
        priv.append_attribute(declaration.c_str()).set_value(XMLData::NameSpaceStr(XMLNS_VENDOR));
    return priv;
}

std::string ceVendorName(const char* local) { return std::string(XMLData::VendorPrefix()) + ":" + local; }

// Finds the child by its prefixed name or appends it. Writing the same vendor item again therefore
// replaces its text instead of adding a second element, and items with the same parent are
// gathered under one parent element.
pugi::xml_node ceVendorChild(pugi::xml_node parent, const char* local)
{
    const std::string name = ceVendorName(local);
    pugi::xml_node n = parent.child(name.c_str());
    return n ? n : parent.append_child(name.c_str());
}

DeviceInSFRFormatWriter ceWithoutDisplay(const DeviceInSFRFormatWriter& device)
{
    // Works on a copy because the callers pass writers they do not own and may still use with the
    // display on.
    DeviceInSFRFormatWriter copy = device;
    copy.SetDisplay(false);
    return copy;
}

// An entry of a connection list (transferred or conferenced connections).
pugi::xml_node ceAddListEntry(cElementBase& element, const char* list, const DeviceInSFRFormatWriter& device,
                            const char* callId)
{
    pugi::xml_node l = element.GetNode(list);
    // The list element is made with the first entry and found again for later ones. Entries
    // themselves are appended without a search, so adding the same device twice gives two entries.
    if (!l)
        l = element.AddElement(list);
    pugi::xml_node entry = l.append_child("connectionListItem");
    // Without a call id the entry has no newConnection at all. A caller that looks for that child
    // afterwards gets pugixml's null node.
    if (callId != nullptr && *callId != '\0')
    {
        pugi::xml_node c = entry.append_child("newConnection");
        c.append_child("callID").text().set(callId);
        c.append_child("deviceID").text().set(ceWithoutDisplay(device).Text().c_str());
    }
    return entry;
}

void ceAddFlow(pugi::xml_node entry, const char* flowDirection)
{
    // The test has to come before the appends: append_child creates resultingConnectionInfo at
    // once, so testing later would leave an empty element for a direction of "none".
    if (flowDirection != nullptr && *flowDirection != '\0' && std::strcmp(flowDirection, "none") != 0)
        entry.append_child("resultingConnectionInfo").append_child("flowDirection").text().set(flowDirection);
}
} // namespace

// Creation can leave m_element null. The setters in this file test for that and then write
// nothing, so a caller can fill an event without checking first.
cCtigateElement::cCtigateElement(const char* name) : m_element(CtigateNewEventElement(name)) {}

void cCtigateElement::writeDevice(const std::string& path, const DeviceInSFRFormatWriter& device)
{
    if (m_element != nullptr)
        device.WriteTo(*m_element, path);
}

// Used for device ids inside a connection, where the id names the connection's end and is not
// shown to a user. The device elements proper go through writeDevice and keep the writer's own
// display setting.
void cCtigateElement::writeDeviceNoDisplay(const std::string& path, const DeviceInSFRFormatWriter& device)
{
    writeDevice(path, ceWithoutDisplay(device));
}

// The category becomes the name of the child element and the error value its text. The name is
// looked up from the numeric tag; a tag without a name leaves the error code empty, while a null
// value still gives the category with empty text.
cCSTAErrorCode::cCSTAErrorCode(unsigned categoryTag, const char* errorValue) : cCtigateElement("CSTAErrorCode")
{
    const char* category = GetCSTATags().GetStringFromId(static_cast<int>(categoryTag));
    if (m_element != nullptr && category != nullptr)
        m_element->SetData(category, errorValue != nullptr ? errorValue : "");
}

cCallInformationEvent::cCallInformationEvent() : cCtigateElement("CallInformationEvent") {}

void cCallInformationEvent::SetConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDeviceNoDisplay("connection/deviceID", *device);
}

// The tag's name becomes the last part of the path, so several characteristics collect under one
// callCharacteristics element. A tag without a name is skipped.
void cCallInformationEvent::SetCallCharacteristicsType(unsigned characteristicTag, bool value)
{
    const char* name = GetCSTATags().GetStringFromId(static_cast<int>(characteristicTag));
    if (m_element != nullptr && name != nullptr)
        m_element->SetData(std::string("callCharacteristics/") + name, value ? "true" : "false");
}

// Writes text two levels below the private block, as parent and then child, both with the vendor
// prefix. A null text still creates the child, with empty content. SetAliKEYNACK after
// SetAliDBInfoNACK finds the existing aliNack and adds key beside dbInfo.
void cCallInformationEvent::setVendorChild(const char* parent, const char* child, const char* text)
{
    if (m_element == nullptr)
        return;
    pugi::xml_node block = ceVendorBlock(*m_element);
    if (!block)
        return;
    ceVendorChild(ceVendorChild(block, parent), child).text().set(text != nullptr ? text : "");
}

void cCallInformationEvent::SetAliRawData(const char* text) { setVendorChild(CE_VENDOR_ALI, CE_VENDOR_RAW, text); }
void cCallInformationEvent::SetAliDBInfoNACK(const char* text) { setVendorChild(CE_VENDOR_ALI_NACK, "dbInfo", text); }
void cCallInformationEvent::SetAliKEYNACK(const char* text) { setVendorChild(CE_VENDOR_ALI_NACK, "key", text); }
void cCallInformationEvent::SetAliTRKNACK(const char* text) { setVendorChild(CE_VENDOR_ALI_NACK, "trunk", text); }
void cCallInformationEvent::SetAliRawDataNACK(const char* text) { setVendorChild(CE_VENDOR_ALI_NACK, CE_VENDOR_RAW, text); }

cBridgedEvent::cBridgedEvent() : cCtigateElement("BridgedEvent") {}

void cBridgedEvent::SetBridgedConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDeviceNoDisplay("bridgedConnection/deviceID", *device);
}

void cBridgedEvent::SetBridgedAppearanceNoDisplay(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDeviceNoDisplay("bridgedAppearance/deviceIdentifier", *device);
}

cConnectionClearedEvent::cConnectionClearedEvent() : cCtigateElement("ConnectionClearedEvent") {}

void cConnectionClearedEvent::SetDroppedConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDeviceNoDisplay("droppedConnection/deviceID", *device);
}

void cConnectionClearedEvent::SetReleasingDevice(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDevice("releasingDevice/deviceIdentifier", *device);
}

cHeldEvent::cHeldEvent() : cCtigateElement("HeldEvent") {}

void cHeldEvent::SetHeldConnectionDeviceIdNoDisplay(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDeviceNoDisplay("heldConnection/deviceID", *device);
}

void cHeldEvent::SetHoldingDevice(const DeviceInSFRFormatWriter* device)
{
    if (device != nullptr)
        writeDevice("holdingDevice/deviceIdentifier", *device);
}

cServiceCompletionFailureEvent::cServiceCompletionFailureEvent() : cCtigateElement("ServiceCompletionFailureEvent") {}

// Adds one call to the failure event. A null device drops the whole call, while a missing call id
// drops just the connectionID part. The elements are appended directly to the root, so the order
// of the calls to this method is their order in the document.
void cServiceCompletionFailureEvent::AddCall(bool primary, const DeviceInSFRFormatWriter* device, const char* callId,
                                             const char* connectionState)
{
    if (device == nullptr || m_element == nullptr)
        return;
    pugi::xml_node call = m_element->Root().append_child(primary ? "primaryCall" : "secondaryCall");
    // The device is written here with the writer's own display setting; the copy inside
    // connectionID below leaves the display out.
    call.append_child("deviceID").text().set(device->Text().c_str());
    if (callId != nullptr && *callId != '\0')
    {
        pugi::xml_node c = call.append_child("connectionID");
        c.append_child("callID").text().set(callId);
        c.append_child("deviceID").text().set(ceWithoutDisplay(*device).Text().c_str());
    }
    // The state element is written even for a null state, then with empty text.
    call.append_child("localConnectionState").text().set(connectionState != nullptr ? connectionState : "");
}

cTransferedEvent::cTransferedEvent() : cCtigateElement("TransferedEvent") {}

void cTransferedEvent::AddTransferredConnection(const DeviceInSFRFormatWriter* device, const char* callId,
                                                const char* flowDirection)
{
    if (device == nullptr || m_element == nullptr)
        return;
    pugi::xml_node entry = ceAddListEntry(*m_element, "transferredConnections", *device, callId);
    // The endpoint shows the display whatever the caller's writer says, whereas the newConnection
    // made by ceAddListEntry never does. The copy keeps the caller's setting unchanged.
    DeviceInSFRFormatWriter shown = *device;
    shown.SetDisplay(true);
    entry.append_child("endpoint").append_child("deviceID").text().set(shown.Text().c_str());
    ceAddFlow(entry, flowDirection);
}

cConferencedEvent::cConferencedEvent() : cCtigateElement("ConferencedEvent") {}

void cConferencedEvent::AddConferenceConnection(const DeviceInSFRFormatWriter* device, const char* callId,
                                                const char* flowDirection)
{
    if (device == nullptr || m_element == nullptr)
        return;
    pugi::xml_node entry = ceAddListEntry(*m_element, "conferenceConnections", *device, callId);
    // The party's key id goes with its connection unless the writer
    // suppresses its line key.
    device->WriteMarksTo(entry.child("newConnection").child("deviceID"));
    // A conference list never carries display names.
    DeviceInSFRFormatWriter bare = *device;
    bare.SetName("");
    bare.SetDisplayNumber("");
    pugi::xml_node endpoint = entry.append_child("endpoint");
    // The comparison is made after the name and display number are cleared, since either could
    // otherwise be part of the text. A device whose remaining text is exactly "restricted" becomes
    // an empty restricted element instead of a deviceID.
    if (bare.Text() == "restricted")
        endpoint.append_child("restricted");
    else
        endpoint.append_child("deviceID").text().set(bare.Text().c_str());
    ceAddFlow(entry, flowDirection);
}

// Media classes share one text, separated by spaces, so the method reads what is there, appends
// the word and writes it all back. Adding "voice" and then "image" gives "voice image". The word
// must not be null, and repeated words are not filtered. Returns 0, or -1 when the write fails.
int cMediaSessionInfoHelper::AddMediaSessionInfo(const char* word)
{
    assert(word != nullptr);
    const std::string path = m_child + "/mediaClass";
    std::string text;
    m_element.GetData(path, text);
    if (!text.empty())
        text += ' ';
    text += word;
    return m_element.SetData(path, text) ? 0 : -1;
}

void CtigateSetIntercom(cElementBase& element, const char* text)
{
    pugi::xml_node block = ceVendorBlock(element);
    if (block)
        ceVendorChild(block, CE_VENDOR_INTERCOM).text().set(text != nullptr ? text : "");
}

bool cstaParser::buildOutgoingXML(std::string& out, const char* invokeId, const cElementBase& element, bool longTags,
                                  bool declaration)
{
    // Cleared first so that a failed build leaves no frame from an earlier call in the caller's
    // string.
    out.clear();
    std::string xml;
    // The body may use the frame maximum less the header, because CstaBuildFrame puts the header
    // in front of it afterwards. The XML declaration is removed after this limit has been applied.
    if (!element.BuildToXML(xml, longTags, CSTA_FRAME_MAX_SIZE - CSTA_FRAME_HEADER_SIZE))
        return false;
    if (!declaration)
        xml = CstaWithoutXmlDeclaration(xml);
    return CstaBuildFrame(invokeId, xml, out);
}

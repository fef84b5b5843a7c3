// Call-event elements for applications.
#include "CtigateEventElements.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaServicesPermitted.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTags.h"
#include "CstaUtils.h"
#include "CtigateEvent.h"
#include "CtigateFsm.h"

#include <algorithm>
#include <cstring>


std::unique_ptr<cElementBase> CtigateNewEventElement(const char* name)
{
    const int tag = GetCSTATags().GetIdFromString(name != nullptr ? name : "");
    if (tag < 0)
        return nullptr;
    return cElementBase::Create(tag, GetCSTATags(), XMLNS_ECMA323_ED4);
}

pugi::xml_node CtigateNodeAt(cElementBase& element, std::string_view path)
{
    if (path.find_first_not_of('/') == std::string_view::npos)
        return {};
    return element.FoundOrMade(path);
}

bool CtigateSetChild(pugi::xml_node parent, const char* local, std::string_view text)
{
    if (!parent)
        return false;
    // The first element child of that local name (any prefix), as the
    // element's paths find it.
    pugi::xml_node n = parent.first_child();
    for (; n; n = n.next_sibling())
    {
        if (n.type() != pugi::node_element)
            continue;
        const char* name = n.name();
        const char* colon = std::strchr(name, ':');
        if (std::strcmp(colon != nullptr ? colon + 1 : name, local) == 0)
            break;
    }
    if (!n)
        n = parent.append_child(local);
    return n && n.text().set(text.data(), std::min(text.size(), text.find('\0')));
}

void CtigateSetConnection(cElementBase& element, const std::string& connection, const char* callId,
                          const std::string& deviceId)
{
    const pugi::xml_node c = CtigateNodeAt(element, connection);
    if (!c)
    {
        element.SetData(connection + "/callID", callId != nullptr ? callId : "");
        element.SetData(connection + "/deviceID", deviceId);
        return;
    }
    CtigateSetChild(c, "callID", callId != nullptr ? callId : "");
    CtigateSetChild(c, "deviceID", deviceId);
}

std::string CtigateNumberText(const char* number)
{
    if (number == nullptr || number[0] == '\0')
        return "notKnown";
    char international[64] = {};
    CstaGetInternationalNumFormat(number, international, nullptr, false, nullptr);
    return international[0] != '\0' ? international : number;
}

std::string CtigateDeviceText(const cCtigateEvent& event, const sCstaDeviceInfo& device)
{
    if (device.dnUriIsNull())
        return "notKnown";
    const std::string text = event.getDeviceIdentifier(device);
    return !text.empty() ? text : CtigateNumberText(device.deviceID.m_dn);
}

void CtigateSetDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                      const sCstaDeviceInfo& device)
{
    element.SetData(path + "/deviceIdentifier", CtigateDeviceText(event, device));
}

std::string CtigateShownDeviceText(const cCtigateEvent& event, const sCstaDeviceInfo& device)
{
    const std::string number = CtigateDeviceText(event, device);
    DeviceInSFRFormatWriter writer;
    event.getDisplayName(device, writer);
    return EncodeNameAndNumber(writer.Name(), number);
}

void CtigateSetShownDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                           const sCstaDeviceInfo& device)
{
    element.SetData(path + "/deviceIdentifier", CtigateShownDeviceText(event, device));
}

void CtigateSetLastRedirection(cElementBase& element, const cCtigateEvent& event)
{
    if (event.m_lastRedirectionDevice.deviceID.m_dn[0] == '\0')
    {
        element.AddElement("lastRedirectionDevice/notRequired");
        return;
    }
    CtigateSetShownDevice(element, "lastRedirectionDevice", event, event.m_lastRedirectionDevice);
    sCtigateDeviceMarks marks;
    marks.keyFlag = true;
    CtigateMarkDevice(element, "lastRedirectionDevice/deviceIdentifier", event, event.m_lastRedirectionDevice, marks);
}

void CtigateMarkDevice(cElementBase& element, const std::string& path, const cCtigateEvent& event,
                       const sCstaDeviceInfo& device, const sCtigateDeviceMarks& marks)
{
    if (device.dnUriIsNull())
        return;
    // The marks are all that is written: the device's numbers and names
    // (international forms, display data) are not made for them.
    (void)event;
    DeviceInSFRFormatWriter writer;
    cCtigateEvent::setDeviceMarks(device, marks.withUid, marks.keyFlag, writer);
    writer.SetLineKeySuppressed(marks.lineKeySuppressed);
    writer.SetAppearance(marks.appearance);
    writer.SetAllAppearances(marks.allAppearances);
    writer.WriteMarksTo(element, path);
}

void CtigateSetStateAndCause(cElementBase& element, int connectionState, int cause)
{
    element.SetData("localConnectionInfo", getConnectionStateStr(connectionState));
    // A cause without an ECMA-323 name (none given) reads as the normal
    // course of the call, never as a clearing it was not.
    const char* name = cCtigateEvent::getCauseStr(cause);
    element.SetData("cause", name[0] != '\0' ? name : "normal");
}

std::vector<unsigned> CtigateServicesOfContext(const char* cstaCtxId, int connectionState, bool store)
{
    std::vector<unsigned> services;
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaCallContextFromSharedMemory(cstaCtxId, ctx) != 0)
        return services;
    if (connectionState >= 0)
        ctx.m_connectionState = connectionState;
    GetServicesPermitted(&ctx, services, "event");
    if (store)
        cCstaCallContext::setServicesPermitted(cstaCtxId, ConvertSPParmListToInt(services));
    return services;
}

bool CtigateIsCallControlEvent(const char* name)
{
    static const char* const names[] = {
        "BridgedEvent",   "CallClearedEvent", "ConferencedEvent", "ConnectionClearedEvent", "DeliveredEvent",
        "DigitsDialedEvent", "DivertedEvent", "EstablishedEvent", "FailedEvent",            "HeldEvent",
        "NetworkCapabilitiesChangedEvent", "NetworkReachedEvent", "OfferedEvent", "OriginatedEvent", "QueuedEvent",
        "RetrievedEvent", "ServiceInitiatedEvent", "TransferedEvent"};
    if (name == nullptr)
        return false;
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

const char* CtigateCallCharacteristicName(unsigned bit)
{
    static const char* const names[CTIGATE_CALL_CHARACTERISTICS] = {
        "acdCall",      "lowPriorityCall", "priorityCall",  "highPriorityCall", "maintainanceCall",
        "directAgent",  "assistCall",      "voiceUnitCall", "privateCall",      "personalCall",
        "sensitiveCall", "confidentialCall", "encryptedCall",
    };
    return bit < CTIGATE_CALL_CHARACTERISTICS ? names[bit] : "";
}

bool CtigateFromEngine(const cCtigateEvent& event)
{
    return event.m_sourceKind == CTIGATE_SOURCE_UCE_EVENT && event.m_pUceMessage != nullptr;
}

std::string CtigateEngineText(const cCtigateEvent& event, int32_t id)
{
    const char* text = nullptr;
    std::size_t length = 0;
    if (!CtigateFromEngine(event) || !event.m_pUceMessage->getStringField(id, text, length) || text == nullptr)
        return {};
    return std::string(text, ::strnlen(text, length));
}

void CtigateSetAssociatedDevice(cElementBase& element, const char* path, const std::string& text,
                                const char* typeOfNumber)
{
    if (text.empty())
        return;
    if (text == "notKnown")
    {
        element.AddElement(std::string(path) + "/notKnown");
        return;
    }
    const std::string at = std::string(path) + "/deviceIdentifier";
    element.SetData(at, text);
    if (typeOfNumber != nullptr)
    {
        pugi::xml_node n = element.GetNode(at);
        if (n)
            n.append_attribute("typeOfNumber") = typeOfNumber;
    }
}

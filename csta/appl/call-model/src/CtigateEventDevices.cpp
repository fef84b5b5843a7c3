// Device identifiers of outgoing CSTA XML, made from the device records an
// internal event carries.
#include "CtigateEvent.h"

#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaXml.h"

#include <cstring>
#include <string>

namespace
{
constexpr const char* RESTRICTED = "restricted";
constexpr const char* NOT_KNOWN = "notKnown";

std::string dnOf(const sCstaDeviceInfo& d)
{
    return std::string(d.deviceID.getDn());
}

// Compared in place: no texts made for it.
bool isReporting(const sCstaDeviceInfo& d, const sCstaDeviceInfo& reporting)
{
    return d.deviceID.getDn() == reporting.deviceID.getDn();
}

// "sip:" and the URI without a "sip:" of its own.
std::string sipUriText(std::string_view uri)
{
    if (uri.substr(0, 4) == "sip:")
        uri.remove_prefix(4);
    return "sip:" + std::string(uri);
}

std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The index the record carries after its key field (0: none).
int32_t indexOf(const sCstaDeviceInfo& d)
{
    int32_t index = 0;
    std::memcpy(&index, d.m_rsvd472, sizeof index);
    return index;
}
} // namespace

namespace
{
// The number a device is shown with: its FQN, else the international form
// of its id; none for a device the service sends as "restricted" or
// "notKnown" (then its indication). failed: the numbering data could not
// be read.
std::string numberOf(const cCtigateEvent& e, const sCstaDeviceInfo& device, std::string& indication, bool& failed)
{
    const std::string fqn = fieldText(device.FQN, sizeof device.FQN);
    if (!fqn.empty())
        return fqn;
    const std::string id = dnOf(device);
    if (id == RESTRICTED || id == NOT_KNOWN)
    {
        indication = id;
        CSTA_GNF("cCtigateEvent: ***getDeviceDN(): set device to blank and display as %s as it is sent by CSTA-SVC",
                 id.c_str());
        return std::string();
    }
    if (id.empty())
        return std::string();
    char international[64] = {};
    CstaGetInternationalNumFormat(id.c_str(), international, &e, true, &failed);
    if (failed)
        CSTA_INF("NDAL FAILURE NOTICED, setting noa to %s", "nk");
    return international;
}

// The indication the display information gives a device other than the
// reporting one: its number withheld or out of area.
void displayIndication(const sCstaDeviceInfo& device, bool reporting, std::string& indication)
{
    const sCisDisplayInfo& display = device.m_display;
    if (display.m_numberPresent == 0)
        return;
    if (reporting)
        CSTA_INF("cCtigateEvent: ***getDeviceDN(): displayInformation sent with reportingDevice %s!!!",
                 dnOf(device).c_str());
    else if (display.m_numInfo.m_priv != 0)
    {
        indication = RESTRICTED;
        CSTA_GNF("cCtigateEvent: ***getDeviceDN(): number of %s is restricted", dnOf(device).c_str());
    }
    else if (display.m_numInfo.m_outOfArea != 0)
    {
        indication = NOT_KNOWN;
        CSTA_GNF("cCtigateEvent: ***getDeviceDN(): number of %s is out of area", dnOf(device).c_str());
    }
}

// The SIP URI the display information gives a device other than the
// reporting one ("" none).
std::string sipUriOf(const sCstaDeviceInfo& device, bool reporting)
{
    const sCisDisplayInfo& display = device.m_display;
    if (display.sipUriInfoIncluded == 0)
        return std::string();
    if (reporting)
    {
        CSTA_ERR("cCtigateEvent: ***getDeviceDN(): sipUriInfoIncluded with reportingDevice %s!!!",
                 dnOf(device).c_str());
        return std::string();
    }
    if (display.m_sipUri.getUri().empty())
        return std::string();
    return sipUriText(display.m_sipUri.getUri());
}
} // namespace

void cCtigateEvent::getDeviceDN(const sCstaDeviceInfo& device, DeviceInSFRFormatWriter& writer) const
{
    std::string indication;
    bool failed = false;
    const std::string number = numberOf(*this, device, indication, failed);
    if (failed)
        writer.SetTypeOfNumber("nk");

    const bool reporting = isReporting(device, m_reportingDevice);
    displayIndication(device, reporting, indication);
    const std::string uri = sipUriOf(device, reporting);
    if (!uri.empty())
        writer.SetSipUri(uri.c_str());

    writer.SetNumber(number.c_str());
    writer.SetIndication(!indication.empty() && indication != NOT_KNOWN ? indication.c_str() : number.c_str());
    writer.SetIdentifier(!number.empty() ? number.c_str() : writer.SipUri().c_str());
    writer.SetNameSpaceIndex(XMLNS_ECMA323_ED4);
}

std::string cCtigateEvent::getDeviceIdentifier(const sCstaDeviceInfo& device) const
{
    std::string indication;
    bool failed = false;
    const std::string number = numberOf(*this, device, indication, failed);
    // The same traces as getDeviceDN's; the indication is not needed here.
    const bool reporting = isReporting(device, m_reportingDevice);
    displayIndication(device, reporting, indication);
    const std::string uri = sipUriOf(device, reporting);
    return !number.empty() ? number : uri;
}

void cCtigateEvent::getDisplayNumber(const sCstaDeviceInfo& device, DeviceInSFRFormatWriter& writer) const
{
    const sCisDisplayInfo& display = device.m_display;
    const std::string id = dnOf(device);
    writer.SetDisplayNumber("");
    if (isReporting(device, m_reportingDevice))
        return;
    if (display.m_numberPresent == 0)
    {
        CSTA_GNF("cCtigateEvent: ***Display Information for svcID %s is not sent from Csta Service", id.c_str());
        return;
    }
    if (display.m_numInfo.m_priv != 0)
    {
        CSTA_GNF("cCtigateEvent: ***getDisplayNumber(): DISPLAY NUMBER IS PRIVATE");
        return;
    }
    if (display.m_numInfo.m_outOfArea != 0)
    {
        CSTA_GNF("cCtigateEvent: ***getDisplayNumber():DISPLAY NUMBER IS OUT OF AREA");
        return;
    }
    std::string number(display.m_numInfo.m_number.getDn());
    // International numbers of the international numbering plan get their
    // "+" when the setting asks for it (a switch: its text begins with
    // "VytTrue").
    if (!number.empty() && display.m_numInfo.m_noa == 4 && display.m_numInfo.m_numberingPlan == 1 &&
        CstaVytData::GetFlag("wiB/CSTA/PlusSignPrefixDisplayNumOfInter"))
        number.insert(0, "+");
    writer.SetDisplayNumber(number.c_str());
}

void cCtigateEvent::getDisplayName(const sCstaDeviceInfo& device, DeviceInSFRFormatWriter& writer) const
{
    const sCisDisplayInfo& display = device.m_display;
    const std::string id = dnOf(device);
    writer.SetName("");
    if (isReporting(device, m_reportingDevice))
        return;
    if (display.m_namePresent == 0)
    {
        CSTA_GNF("cCtigateEvent: ***Display Name is not sent for svcID %s from Csta Service", id.c_str());
        return;
    }
    if (display.m_nameInfo.m_priv != 0)
    {
        CSTA_GNF("cCtigateEvent: ***DISPLAY NAME IS PRIVATE");
        return;
    }
    if (display.m_nameInfo.m_outOfArea != 0)
    {
        CSTA_GNF("cCtigateEvent: ***DISPLAY NAME IS OUT OF AREA");
        return;
    }
    writer.SetName(fieldText(display.m_nameInfo.m_name, sizeof display.m_nameInfo.m_name).c_str());
}

DeviceInSFRFormatWriter* cCtigateEvent::CreateXMLObjectFromDevice(const sCstaDeviceInfo& device,
                                                                  const char* onsFallback, bool withUid,
                                                                  bool keyFlag) const
{
    auto* writer = new DeviceInSFRFormatWriter();
    getDeviceDN(device, *writer);
    getDisplayNumber(device, *writer);
    getDisplayName(device, *writer);
    writer->SetDn(dnOf(device).c_str());

    const sOndGenericAddressElement& ond = device.OND;
    std::string ons;
    if (ond.m_isUri != 0)
    {
        char uri[128] = {};
        ond.getDnUri(uri, sizeof uri);
        if (uri[0] != '\0')
            ons = sipUriText(uri);
    }
    else
        ons = fieldText(ond.m_ondFQN, sizeof ond.m_ondFQN);
    if (ons.empty() && onsFallback != nullptr)
        ons = onsFallback;
    writer->SetOneNumberDevice(ons.c_str());

    setDeviceMarks(device, withUid, keyFlag, *writer);
    if (const int32_t index = indexOf(device); index != 0)
        writer->SetIndex(std::to_string(index).c_str());
    return writer;
}

void cCtigateEvent::setDeviceMarks(const sCstaDeviceInfo& device, bool withUid, bool keyFlag,
                                   DeviceInSFRFormatWriter& writer)
{
    if (device.m_isCstaUID != 0)
    {
        const auto& name = device.uKeyOrUID.cstaUID.contextName;
        bool any = false;
        for (uint8_t b : name)
            any = any || b != 0;
        if (withUid && any)
            writer.SetUid(ctxToStr(device.uKeyOrUID.cstaUID));
        return;
    }
    const std::string key = fieldText(device.uKeyOrUID.primeDn, sizeof device.uKeyOrUID.primeDn);
    if (!key.empty())
    {
        writer.SetKeyId(key.c_str());
        writer.SetKeyFlag(keyFlag);
    }
}

// Device identifiers of outgoing XML made from the event's device records.
#include "CtigateEvent.h"

#include "CstaMarshalled.h"
#include "CstaVytData.h"
#include "CstaXml.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
sCstaDeviceInfo device(const char* dn, const char* fqn = "")
{
    sCstaDeviceInfo d{};
    d.deviceID.setDn(dn);
    std::snprintf(d.FQN, sizeof d.FQN, "%s", fqn);
    return d;
}

void displayNumber(sCstaDeviceInfo& d, const char* number, bool restricted = false, bool outOfArea = false)
{
    d.m_display.m_numberPresent = 1;
    d.m_display.m_numInfo.m_number.setDn(number);
    d.m_display.m_numInfo.m_priv = restricted ? 1 : 0;
    d.m_display.m_numInfo.m_outOfArea = outOfArea ? 1 : 0;
}

void displayName(sCstaDeviceInfo& d, const char* name, bool restricted = false)
{
    d.m_display.m_namePresent = 1;
    std::snprintf(d.m_display.m_nameInfo.m_name, sizeof d.m_display.m_nameInfo.m_name, "%s", name);
    d.m_display.m_nameInfo.m_priv = restricted ? 1 : 0;
}

std::unique_ptr<DeviceInSFRFormatWriter> writerOf(const cCtigateEvent& e, const sCstaDeviceInfo& d,
                                                  const char* fallback = "", bool withUid = true,
                                                  bool keyFlag = false)
{
    return std::unique_ptr<DeviceInSFRFormatWriter>(e.CreateXMLObjectFromDevice(d, fallback, withUid, keyFlag));
}
} // namespace

TEST(CtigateEventDevices, NumberIndicationAndIdentifier)
{
    cCtigateEvent e;
    e.m_reportingDevice = device("2001", "+12125552001");

    // A number the service sends as "restricted": no number, the word in
    // its place, the SIP URI as the identifier.
    sCstaDeviceInfo hidden = device("restricted");
    hidden.m_display.sipUriInfoIncluded = 1;
    hidden.m_display.m_sipUri.setUri("sip:anon@example.org");
    auto w = writerOf(e, hidden);
    EXPECT_EQ(w->Number(), "");
    EXPECT_EQ(w->Indication(), "restricted");
    EXPECT_EQ(w->SipUri(), "sip:anon@example.org");
    EXPECT_EQ(w->Identifier(), "sip:anon@example.org");

    // A fully qualified number is the number, the indication and the identifier.
    sCstaDeviceInfo plain = device("2002", "+12125552002");
    w = writerOf(e, plain);
    EXPECT_EQ(w->Number(), "+12125552002");
    EXPECT_EQ(w->Indication(), "+12125552002");
    EXPECT_EQ(w->Identifier(), "+12125552002");
    EXPECT_EQ(w->Dn(), "2002");
    EXPECT_EQ(w->NameSpaceIndex(), XMLNS_ECMA323_ED4);

    // Another party whose number is withheld: reported as restricted, no
    // display number; one out of area keeps its number as the indication.
    sCstaDeviceInfo withheld = device("2003", "+12125552003");
    displayNumber(withheld, "2003", true);
    w = writerOf(e, withheld);
    EXPECT_EQ(w->Indication(), "restricted");
    EXPECT_EQ(w->DisplayNumber(), "");
    sCstaDeviceInfo far = device("2004", "+12125552004");
    displayNumber(far, "2004", false, true);
    w = writerOf(e, far);
    EXPECT_EQ(w->Indication(), "+12125552004");
    EXPECT_EQ(w->DisplayNumber(), "");

    // A SIP URI without its scheme gets one; one with it keeps a single one.
    sCstaDeviceInfo uri = device("2005", "+12125552005");
    uri.m_display.sipUriInfoIncluded = 1;
    uri.m_display.m_sipUri.setUri("2005@example.org");
    EXPECT_EQ(writerOf(e, uri)->SipUri(), "sip:2005@example.org");
}

TEST(CtigateEventDevices, DisplayDataOfOtherPartiesOnly)
{
    cCtigateEvent e;
    e.m_reportingDevice = device("2001", "+12125552001");

    sCstaDeviceInfo other = device("2002", "+12125552002");
    displayNumber(other, "12125552002");
    displayName(other, "Second Phone");
    auto w = writerOf(e, other);
    EXPECT_EQ(w->DisplayNumber(), "12125552002");
    EXPECT_EQ(w->Name(), "Second Phone");

    // The reporting device's own display data is never written.
    sCstaDeviceInfo self = e.m_reportingDevice;
    displayNumber(self, "12125552001", true);
    displayName(self, "First Phone");
    w = writerOf(e, self);
    EXPECT_EQ(w->DisplayNumber(), "");
    EXPECT_EQ(w->Name(), "");
    EXPECT_EQ(w->Indication(), "+12125552001");

    sCstaDeviceInfo privateName = device("2003", "+12125552003");
    displayName(privateName, "Hidden", true);
    EXPECT_EQ(writerOf(e, privateName)->Name(), "");
}

// The "+" of an international display number follows the plus-sign switch
// of the settings: on when its text begins with "VytTrue", off for any
// other text (another letter case, the word true, nothing).
TEST(CtigateEventDevices, ThePlusSignOfAnInternationalDisplayNumberFollowsTheSwitch)
{
    const std::string dir = vyttest::makeTempDirForProcess("ctigate_plus_sign");
    ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
    ::unsetenv("VYT_CFG_FILE");
    std::filesystem::create_directories(dir + "/etc");
    cCtigateEvent e;
    e.m_reportingDevice = device("2001", "+12125552001");
    sCstaDeviceInfo other = device("2002", "+12125552002");
    displayNumber(other, "12125552002");
    other.m_display.m_numInfo.m_noa = 4;
    other.m_display.m_numInfo.m_numberingPlan = 1;
    const struct
    {
        const char* setting;
        const char* number;
    } cases[] = {{"VytTrue", "+12125552002"},    {"VytTrueOn", "+12125552002"}, {"vyttrue", "12125552002"},
                 {"true", "12125552002"},        {"VytFalse", "12125552002"},   {nullptr, "12125552002"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "(not set)");
        std::ofstream(dir + "/etc/config")
            << (c.setting != nullptr ? std::string("wiB/CSTA/PlusSignPrefixDisplayNumOfInter = ") + c.setting + "\n"
                                     : std::string());
        CstaVytData::ReadAll();
        EXPECT_EQ(writerOf(e, other)->DisplayNumber(), c.number);
    }
    std::ofstream(dir + "/etc/config") << "";
    CstaVytData::ReadAll();
}

TEST(CtigateEventDevices, OneNumberDeviceKeyIdUidAndIndex)
{
    cCtigateEvent e;
    sCstaDeviceInfo d = device("2002", "+12125552002");
    std::snprintf(d.OND.m_ondFQN, sizeof d.OND.m_ondFQN, "%s", "+12125559999");
    std::snprintf(d.uKeyOrUID.primeDn, sizeof d.uKeyOrUID.primeDn, "%s", "+12125552010");
    const int32_t index = 3;
    std::memcpy(d.m_rsvd472, &index, sizeof index);
    auto w = writerOf(e, d, "fallback", true, true);
    EXPECT_EQ(w->OneNumberDevice(), "+12125559999");
    EXPECT_EQ(w->KeyId(), "+12125552010");
    EXPECT_TRUE(w->KeyFlag());
    EXPECT_EQ(w->Uid(), "");
    EXPECT_EQ(w->Index(), "3");

    // Without a one-number device the fallback; a URI device as a SIP URI.
    sCstaDeviceInfo none = device("2003", "+12125552003");
    EXPECT_EQ(writerOf(e, none, "+12125558888")->OneNumberDevice(), "+12125558888");
    sCstaDeviceInfo uriOnd = device("2003", "+12125552003");
    uriOnd.OND.m_isUri = 1;
    std::snprintf(uriOnd.OND.m_address, sizeof uriOnd.OND.m_address, "%s", "mobile@example.org");
    EXPECT_EQ(writerOf(e, uriOnd, "x")->OneNumberDevice(), "sip:mobile@example.org");

    // A CSTA context id in the key field: written only when asked for.
    sCstaDeviceInfo uid = device("2004", "+12125552004");
    uid.m_isCstaUID = 1;
    uid.uKeyOrUID.cstaUID.contextName[0] = 0x01;
    uid.uKeyOrUID.cstaUID.contextName[1] = 0xAB;
    EXPECT_EQ(writerOf(e, uid, "", true)->Uid(), "01AB0000000000000000000000000000");
    EXPECT_EQ(writerOf(e, uid, "", false)->Uid(), "");
    EXPECT_EQ(writerOf(e, uid, "", true)->KeyId(), "");
}

// The identifier alone is the one the writer gets, for every kind of
// device: with an FQN, a plain number, "restricted" and "notKnown", none,
// a SIP URI of another party or of the reporting one, withheld displays.
TEST(CtigateEventDevices, TheIdentifierAloneIsTheWritersOne)
{
    cCtigateEvent e;
    e.m_reportingDevice = device("2001", "+12125552001");
    std::vector<sCstaDeviceInfo> devices = {device("2002", "+12125552002"), device("2002"), device("restricted"),
                                            device("notKnown"), device(""), e.m_reportingDevice};
    for (const char* dn : {"restricted", "2003", ""})
    {
        sCstaDeviceInfo d = device(dn);
        d.m_display.sipUriInfoIncluded = 1;
        d.m_display.m_sipUri.setUri("sip:anon@example.org");
        devices.push_back(d);
    }
    sCstaDeviceInfo reportingUri = e.m_reportingDevice;
    reportingUri.m_display.sipUriInfoIncluded = 1;
    reportingUri.m_display.m_sipUri.setUri("anon@example.org");
    devices.push_back(reportingUri);
    sCstaDeviceInfo withheld = device("2004");
    displayNumber(withheld, "2004", true);
    devices.push_back(withheld);
    sCstaDeviceInfo away = device("2005", "+12125552005");
    displayNumber(away, "2005", false, true);
    devices.push_back(away);
    for (const sCstaDeviceInfo& d : devices)
    {
        DeviceInSFRFormatWriter w;
        e.getDeviceDN(d, w);
        EXPECT_EQ(e.getDeviceIdentifier(d), w.Identifier()) << d.deviceID.getDn();
    }
}

// The marks alone are those of the whole writer: key id and its flag, or
// the CSTA context id when asked for, for every kind of key field.
TEST(CtigateEventDevices, TheMarksAloneAreThoseOfTheWholeWriter)
{
    cCtigateEvent e;
    e.m_reportingDevice = device("2001", "+12125552001");
    sCstaDeviceInfo plain = device("2002", "+12125552002");
    sCstaDeviceInfo keyed = device("2002", "+12125552002");
    std::snprintf(keyed.uKeyOrUID.primeDn, sizeof keyed.uKeyOrUID.primeDn, "%s", "+12125552010");
    sCstaDeviceInfo uid = device("2004");
    uid.m_isCstaUID = 1;
    uid.uKeyOrUID.cstaUID.contextName[15] = 0x7F;
    sCstaDeviceInfo emptyUid = device("2004");
    emptyUid.m_isCstaUID = 1;
    for (const sCstaDeviceInfo* d : {&plain, &keyed, &uid, &emptyUid, &e.m_reportingDevice})
        for (const bool withUid : {false, true})
            for (const bool keyFlag : {false, true})
            {
                auto whole = writerOf(e, *d, "", withUid, keyFlag);
                DeviceInSFRFormatWriter marks;
                cCtigateEvent::setDeviceMarks(*d, withUid, keyFlag, marks);
                EXPECT_EQ(marks.KeyId(), whole->KeyId());
                EXPECT_EQ(marks.KeyFlag(), whole->KeyFlag());
                EXPECT_EQ(marks.Uid(), whole->Uid());
                // As written: the attributes a node gets from each.
                pugi::xml_document doc;
                pugi::xml_node a = doc.append_child("a"), b = doc.append_child("b");
                for (DeviceInSFRFormatWriter* w : {whole.get(), &marks})
                {
                    w->SetAppearance(true);
                    w->SetLineKeySuppressed(keyFlag);
                }
                ASSERT_TRUE(whole->WriteMarksTo(a));
                ASSERT_TRUE(marks.WriteMarksTo(b));
                std::string ta, tb;
                for (pugi::xml_attribute x : a.attributes())
                    ta += std::string(x.name()) + "=" + x.value() + ";";
                for (pugi::xml_attribute x : b.attributes())
                    tb += std::string(x.name()) + "=" + x.value() + ";";
                EXPECT_EQ(tb, ta) << d->deviceID.getDn() << " " << withUid << keyFlag;
            }
}

TEST(CtigateEventDevices, FullNumbersFromTheEngineMessagesDevices)
{
    cCstaEventElement message;
    sCstaDeviceInfo called = device("2002", "+12125552002");
    message.setCalledDevice(called);
    sCstaDeviceInfo calling = device("2001");
    message.setCallingDevice(calling);

    cCtigateEvent e;
    e.m_eventId = EV_CSTA_DELIVERED;
    e.m_pUceMessage = &message;
    char out[64];
    EXPECT_TRUE(e.getFQNFromDisplayInfo("2002", out));
    EXPECT_STREQ(out, "+12125552002");
    // A device without a full number, or not in the message: the id itself.
    EXPECT_FALSE(e.getFQNFromDisplayInfo("2001", out));
    EXPECT_STREQ(out, "2001");
    EXPECT_FALSE(e.getFQNFromDisplayInfo("2009", out));
    EXPECT_STREQ(out, "2009");
    // A response's devices are not looked at.
    e.m_eventId = EV_CSTA_RESPONSE;
    EXPECT_FALSE(e.getFQNFromDisplayInfo("2002", out));
    EXPECT_STREQ(out, "2002");
}

TEST(CtigateEventDevices, RoleDevicesAndNetworkCalledDeviceOfEngineEventsOnly)
{
    cCstaEventElement message;
    message.setTransferedDevice(device("2003", "+12125552003"));
    message.setStringField(77, "+441234567");

    cCtigateEvent e;
    e.m_pUceMessage = &message;
    sCstaDeviceInfo d = device("junk");
    // Not (yet) an engine event: nothing is read.
    EXPECT_EQ(e.getEventDevice(CSTA_EV_EL_TRANSFERED_DEVICE, d).deviceID.getDn(), "");
    EXPECT_EQ(e.getNetworkCalledDevice(), "");

    e.m_sourceKind = CTIGATE_SOURCE_UCE_EVENT;
    EXPECT_EQ(e.getEventDevice(CSTA_EV_EL_TRANSFERED_DEVICE, d).deviceID.getDn(), "2003");
    EXPECT_STREQ(d.FQN, "+12125552003");
    EXPECT_EQ(e.getEventDevice(CSTA_EV_EL_TRANSFERED_TO_DEVICE, d).deviceID.getDn(), "");
    EXPECT_EQ(e.getNetworkCalledDevice(), "+441234567");
}

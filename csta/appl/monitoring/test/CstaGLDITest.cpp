// Logical-device information: this test process plays the applications'
// transport and reads the one answer of each request.
#include "BgApi.h"
#include "CstaGLDI.h"
#include "CstaMessage.h"
#include "CstaUtils.h"
#include "CstaXdmClient.h"
#include "CtigateServiceFixture.h"
#include "MlhgTbl.h"
#include "RssBusinessGroup.h"
#include "RssKeysetInfo.h"
#include "RssKeysetLines.h"
#include "RssNumplan.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "XlaContactList.h"
#include "XlaData.h"
#include "XlaEndpoint.h"
#include "XdmClient.h"
#include "XdmDatabaseServer.h"
#include "XdmPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// Default namespace of the requests that ask() builds.
const std::string ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// One answer, kept as raw text and as a parsed tree. The accessors accept a null tree, so a
// missing answer shows up as failed comparisons and not as a crash.
struct sAnswer
{
    // The message as sent, including what stands before the XML. The invoke id and the error names
    // are searched here.
    std::string text;
    // Stays null when no message came. The unique_ptr makes the struct movable but not copyable.
    std::unique_ptr<cElementBase> e;
    std::string root() const { return e != nullptr ? e->GetName() : ""; }
    std::string at(const std::string& path) const
    {
        std::string v;
        return e != nullptr && e->GetData(path, v) ? v : "<none>";
    }
    bool has(const std::string& path) const { return e != nullptr && e->HasElement(path); }
    // Texts of the children in document order. A missing element and one without children both
    // give an empty vector, so a test that must prove absence has to use has().
    std::vector<std::string> list(const std::string& path) const
    {
        std::vector<std::string> out;
        if (e == nullptr)
            return out;
        for (pugi::xml_node c : e->GetNode(path).children())
            out.push_back(c.text().get());
        return out;
    }
};

// Each test seeds the subscriber, service, hunt-group and endpoint data it needs, then sends
// requests through ask() and compares the answers. Settings that a test changes midway hold for
// its later requests.
class CstaGLDI : public cCtigateServiceFixture
{
protected:
    CstaGLDI() : cCtigateServiceFixture("ctigldistest") {}

    void SetUp() override
    {
        // The base is set up first and torn down last, so the endpoint database path is set and
        // cleared while the base's environment still stands.
        cCtigateServiceFixture::SetUp();
        XLA::xlaSetDbPath(m_dir + "/xla.db");
        // The application's features and options are later seeded under this same address. With
        // another address there they would not reach the application that ask() speaks for.
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 1, ""), SDAL::SDAL_CSTA_OK);
    }
    void TearDown() override
    {
        // Released before the base goes down, so that a provisioning client obtained in one test
        // is not carried into the next.
        CstaReleaseXdmClient();
        XLA::xlaSetDbPath("");
        cCtigateServiceFixture::TearDown();
    }
    void configure(const std::string& lines)
    {
        // The temporary stream is closed at the end of this statement, so ReadAll() finds the
        // complete file. Opening it truncates the file: lines of an earlier call are gone, and a
        // test that needs two settings must pass them together.
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    // A subscriber with its connection type and the services assigned to it.
    static void subscriber(int32_t index, const char* dn, const char* connectionType,
                           std::initializer_list<int32_t> services, const char* bg = "")
    {
        // The same digits serve as subscriber id and as DN. The index is a separate key: keyset
        // profiles and endpoint profiles refer to a subscriber by it.
        RSS::SubscriberSvc rec;
        std::snprintf(rec.m_SubscriberID, sizeof rec.m_SubscriberID, "%s", dn);
        std::snprintf(rec.m_SubscriberDN, sizeof rec.m_SubscriberDN, "%s", dn);
        std::snprintf(rec.m_BusinessGroupId, sizeof rec.m_BusinessGroupId, "%s", bg);
        rec.m_SubscriberIndex = index;
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes
        // on, so the first message in the log is the one to read.
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        ASSERT_EQ(RSS::rssSeedSubscriberAccess(dn, connectionType, "1"), RSS::RSS_OK);
        // Positions count from 1 in the order of the list: {CSTA_SVC_CSTA, 55, 186} is stored at
        // 1, 2 and 3. An empty list assigns nothing, which is how a device without CSTA is made.
        int position = 0;
        for (int32_t s : services)
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, ++position, s), SDAL::SDAL_OK);
    }
    // The endpoint of a SIP device with its registration state and the
    // attribute words of its contacts.
    static void sipEndpoint(uint32_t epId, const char* dn, bool registered, std::initializer_list<uint32_t> contacts)
    {
        XLA::Endpoint ep;
        ep.m_epId = epId;
        ep.m_data.m_registered = registered;
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        // Ties the DN to the endpoint id. Requests name the DN, so the registration state and the
        // contacts can be found only through this alias.
        ASSERT_EQ(XLA::xlaProvisionAlias(dn, XLA::XLA_ALIAS_KIND_NAME, epId), 0);
        // Keeps binding ids of neighbouring endpoints apart: endpoint 40 starts at 401 and
        // endpoint 41 at 411. This holds for up to ten contacts per endpoint.
        int32_t binding = static_cast<int32_t>(epId) * 10;
        for (uint32_t attrs : contacts)
        {
            XLA::XlaContact c;
            c.m_bindingId = ++binding;
            // The remainder keeps the last part of the address below 200, so it stays a valid
            // octet: binding 411 gives 11 and 412 gives 12.
            std::snprintf(c.m_host, sizeof c.m_host, "192.0.2.%d", binding % 200);
            c.m_port = 5060;
            c.m_contactAttrs = attrs;
            ASSERT_EQ(XLA::xlaProvisionContact(static_cast<int32_t>(epId), c), 0);
        }
    }
    // Runs one request from XML text to parsed answer, without a transport: the message wrapper is
    // filled by hand, processed, and the output drained. A null typeOfNumber leaves the attribute
    // out, which is not the same as sending an empty one. The device is pasted in unescaped, so it
    // must hold no markup characters.
    static sAnswer ask(const std::string& device, const char* typeOfNumber = nullptr)
    {
        std::string xml = "<GetLogicalDeviceInformation xmlns=\"" + ED4 + "\"><device";
        if (typeOfNumber != nullptr)
            xml += std::string(" typeOfNumber=\"") + typeOfNumber + "\"";
        xml += ">" + device + "</device></GetLogicalDeviceInformation>";
        tsMessageWrapper w;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        // The type is taken from the parsed element, so it cannot disagree with the content. The
        // connection handle says which application is asking, and with it whose features and
        // options apply.
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = APP;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "0077");
        // Application data are cached. Without the reset, a test that changes them between two
        // requests, as the vendor-data test does, could get the second answer from the old data.
        CstaCacheCstaAppData::get_instance().reset();
        cCstaGLDI(w).processIncomingMsg();
        // Read straight after processing: the answer must have been sent by the time
        // processIncomingMsg() returns.
        const std::vector<std::string> texts = drain();
        sAnswer a;
        EXPECT_EQ(texts.size(), 1u) << "exactly one message per request";
        if (texts.empty())
            return a;
        a.text = texts.front();
        EXPECT_NE(a.text.find("0077"), std::string::npos) << a.text;
        // The message carries text before the XML, so parsing starts at the first angle bracket.
        const std::size_t at = a.text.find('<');
        EXPECT_EQ(cElementBase::Parse(a.text.data() + at, a.text.size() - at, GetCSTATags(), sXmlLimits{}, a.e), XML_OK)
            << a.text;
        return a;
    }
};
} // namespace

TEST_F(CstaGLDI, UnknownDevicesAndDevicesWithoutCstaGetTheirErrors)
{
    subscriber(10, "2100", "3", {});                      // no CSTA at all
    subscriber(11, "2101", "3", {}, "7");                 // CSTA through its business group
    subscriber(12, "2102", "3", {6});                     // a routeing device
    // Group 7 is the business group given to 2101 above. That subscriber has no service of its
    // own, so its response can only come from the group's assignment.
    ASSERT_EQ(BGAPI::bgSeedServiceAssigned(7, 1, CSTA_SVC_CSTA), 0);
    // Gives endpoint 1 the device number 501. No subscriber has the DN 501, and the table below
    // relies on that.
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(1, 501, 10), SDAL::SDAL_CSTA_OK);
    // The type of number decides where a device is looked up. 501 as deviceNumber finds the
    // endpoint and gets a response; 501 as dialingNumber is sought among the subscribers and
    // fails. An unknown device and a known one without CSTA get different errors: 2999 is invalid,
    // 2100 lacks the privilege.
    const struct
    {
        const char* device;
        const char* typeOfNumber;
        const char* error;  // null: a response
    } cases[] = {
        {"2999", nullptr, "invalidDeviceID"},
        {"", nullptr, "invalidDeviceID"},
        {"778", "deviceNumber", "invalidDeviceID"},
        {"abc", "deviceNumber", "invalidDeviceID"},  // device id 0
        {"501", "deviceNumber", nullptr},
        {"501", "dialingNumber", "invalidDeviceID"},  // a DN then, and no such subscriber
        {"2100", nullptr, "privilegeViolationSpecifiedDevice"},
        {"2101", nullptr, nullptr},
        {"2102", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        const sAnswer a = ask(c.device, c.typeOfNumber);
        if (c.error != nullptr)
        {
            EXPECT_EQ(a.root(), "CSTAErrorCode") << c.device;
            // Searched in the raw text, so the check does not depend on which error category
            // element holds the value.
            EXPECT_NE(a.text.find(c.error), std::string::npos) << c.device << ": " << a.text;
        }
        else
        {
            EXPECT_EQ(a.root(), "GetLogicalDeviceInformationResponse") << c.device << ": " << a.text;
        }
    }
}

TEST_F(CstaGLDI, CategoryControlAndDeviceKindFollowTheSignallingAndTheHuntGroup)
{
    subscriber(20, "2200", "3", {CSTA_SVC_CSTA});
    sipEndpoint(20, "2200", true, {});
    // Differs from 2200 only in not being registered. That alone turns deviceControllable to
    // false.
    subscriber(21, "2201", "3", {CSTA_SVC_CSTA});
    sipEndpoint(21, "2201", false, {});
    // No endpoint is provisioned for connection type 1, and the device is controllable all the
    // same. Registration counts for the SIP devices here, not for this one.
    subscriber(22, "2202", "1", {CSTA_SVC_CSTA});
    // A connection type that maps to no device kind: devType is left out and the device is not
    // controllable.
    subscriber(23, "2203", "7", {CSTA_SVC_CSTA});
    subscriber(24, "2204", "3", {CSTA_SVC_CSTA});  // a SIP pilot
    sipEndpoint(24, "2204", true, {});
    ASSERT_EQ(MLHG::mlhgSeedGroup("2204", 1), MLHG::MLHG_OK);
    // The order of seeding matters, because the expected agent list is compared as a sequence:
    // 2200, then 2201.
    ASSERT_EQ(MLHG::mlhgSeedMember("2204", "2200", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("2204", "2201", false), MLHG::MLHG_OK);
    subscriber(25, "2205", "9", {CSTA_SVC_CSTA});  // a hunt-group device
    // The 4 makes this the manually hunting group, in contrast to the 1 of 2204. The deflectCall
    // check at the end of the test rests on this difference.
    ASSERT_EQ(MLHG::mlhgSeedGroup("2205", 4), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("2205", "2202", false), MLHG::MLHG_OK);
    // Service 6 next to CSTA makes the category routeingDevice and not station. The device has no
    // endpoint but still reports SIP, so the kind follows the connection type and not the
    // registration.
    subscriber(26, "2206", "3", {CSTA_SVC_CSTA, 6});
    const struct
    {
        const char* dn;
        const char* category;
        const char* huntGroup;
        const char* controllable;
        const char* devType;
        std::vector<std::string> agents;
        const char* outOfService;
    } cases[] = {
        {"2200", "station", "<none>", "true", "SIP", {}, "<none>"},
        {"2201", "station", "<none>", "false", "SIP", {}, "<none>"},  // not registered
        {"2202", "station", "<none>", "true", "MGCP", {}, "<none>"},
        {"2203", "station", "<none>", "false", "<none>", {}, "<none>"},
        {"2204", "group", "true", "true", "MLHGPILOT", {"2200", "2201"}, ""},
        {"2205", "group", "true", "false", "MLHGPILOT", {"2202"}, ""},
        {"2206", "routeingDevice", "<none>", "false", "SIP", {}, "<none>"},
    };
    for (const auto& c : cases)
    {
        const sAnswer a = ask(c.dn);
        // Fatal, so that one wrong root does not bring a dozen follow-up failures from the checks
        // below.
        ASSERT_EQ(a.root(), "GetLogicalDeviceInformationResponse") << a.text;
        EXPECT_EQ(a.at("deviceCategory"), c.category) << c.dn;
        EXPECT_EQ(a.at("groupDeviceAttributes/huntGroup"), c.huntGroup) << c.dn;
        EXPECT_EQ(a.at("deviceControllable"), c.controllable) << c.dn;
        EXPECT_EQ(a.at("transAndConfSetup/consultAndTransfer"), "false") << c.dn;
        EXPECT_EQ(a.at("transAndConfSetup/consultAndConference"), "false") << c.dn;
        EXPECT_EQ(a.at("privateData/private/devType"), c.devType) << c.dn;
        // list() looks for the agents inside the private part. They belong in the standard
        // groupAgentList, which the next check reads.
        EXPECT_EQ(a.list("privateData/private/groupAgentList").size(), 0u) << "vendor list is not standard";
        EXPECT_EQ(a.list("groupAgentList"), c.agents) << c.dn;
        EXPECT_EQ(a.at("maintenanceEvtsList/backInService"), "") << c.dn;
        EXPECT_EQ(a.at("maintenanceEvtsList/outOfService"), c.outOfService) << c.dn;
        EXPECT_EQ(a.at("maintenanceEvtsList/partiallyInService"), "") << c.dn;
        EXPECT_EQ(a.at("privateData/private/homeSwitch"), "LOCAL") << c.dn;
        // The vendor namespace is declared on the private part.
        EXPECT_NE(a.text.find("xmlns:vex="), std::string::npos) << a.text;
    }
    // Service 72 only for the hunt group that hunts manually; the other
    // pilot hunts in order, and a station has no hunt sequence.
    for (const auto& [dn, reported] : {std::pair<const char*, bool>{"2205", true}, {"2204", false}, {"2200", false}})
    {
        EXPECT_EQ(ask(dn).has("deviceServices/callControlServList/deflectCall"), reported) << dn;
    }
}

TEST_F(CstaGLDI, KeysetAppearancesDependOnSharedBridgedAppearances)
{
    // 2300 is a keyset carrying its own line and 2301's; 2302 carries 2300's line too.
    subscriber(30, "2300", "3", {CSTA_SVC_CSTA});
    // Gets no keyset profile below, although its line appears on a keyset. It serves as the plain
    // line at the end of the test.
    subscriber(31, "2301", "3", {CSTA_SVC_CSTA});
    subscriber(32, "2302", "3", {CSTA_SVC_CSTA});
    // The profile id equals the subscriber index: 30 makes 2300 a keyset and 32 makes 2302 one.
    for (int32_t k : {30, 32})
    {
        RSS::KeysetProfile p;
        p.m_profileId = k;
        ASSERT_EQ(RSS::rssSeedKeysetProfile(p), RSS::RSS_OK);
        RSS::KeysetInfo info;
        info.m_profileId = k;
        ASSERT_EQ(RSS::rssSeedKeysetInfo(info), RSS::RSS_OK);
    }
    // The two numbers come back behind the line's DN: this row is reported as "2300:1,2" and the
    // next as "2301:3,4".
    ASSERT_EQ(RSS::rssSeedKeysetLine(30, "2300", 1, 2), RSS::RSS_OK);
    ASSERT_EQ(RSS::rssSeedKeysetLine(30, "2301", 3, 4), RSS::RSS_OK);
    // Puts 2300's line on a second keyset. With shared bridged appearances on, this row makes 2302
    // a bridged device of 2300.
    ASSERT_EQ(RSS::rssSeedKeysetLine(32, "2300", 5, 6), RSS::RSS_OK);

    // Sharing needs both the node's setting and the application's feature; the first two rows each
    // lack one of them. Without sharing the device lists its own appearances and no bridged
    // devices, with sharing it is the other way round. The last row shows that text following
    // VytTrue does not turn the setting off.
    const struct
    {
        const char* setting;
        bool appShared;
        const char* shared;
        const char* type;
        std::vector<std::string> appearances;
        std::vector<std::string> bridged;
    } cases[] = {
        {"VytFalse", true, "false", "selectedStandard", {"2300:1,2", "2301:3,4"}, {}},
        {"VytTrue", false, "false", "selectedStandard", {"2300:1,2", "2301:3,4"}, {}},
        {"VytTrue", true, "true", "independentSharedBridged", {}, {"2302"}},
        {"VytTrueAndMore", true, "true", "independentSharedBridged", {}, {"2302"}},
    };
    for (const auto& c : cases)
    {
        configure(std::string("wiB/CSTA/SharedBridgedAppearanceEnable = ") + c.setting + "\n");
        // A fresh structure per row, so no feature is carried over from the row before.
        SDAL::sCstaAppFeatures f;
        f.sharedBridgedAppearances = c.appShared;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", f), SDAL::SDAL_CSTA_OK);
        const sAnswer a = ask("2300");
        // Names the row in failure messages, for example "VytTrue/no app", since two rows use the
        // same setting.
        const std::string at = std::string(c.setting) + (c.appShared ? "/app" : "/no app");
        EXPECT_EQ(a.at("sharedAppearances"), c.shared) << at;
        EXPECT_EQ(a.at("appearanceType"), c.type) << at;
        EXPECT_EQ(a.list("appearanceList"), c.appearances) << at;
        EXPECT_EQ(a.list("bridgedDeviceList"), c.bridged) << at;
    }
    // A line that is no keyset lists nothing either way.
    const sAnswer line = ask("2301");
    // The last row's settings still hold, so sharing is on here. has() is used because list()
    // could not tell an absent list from an empty one.
    EXPECT_FALSE(line.has("bridgedDeviceList"));
    EXPECT_FALSE(line.has("appearanceList"));
}

TEST_F(CstaGLDI, ServicesEventsConferenceAndMediaFollowTheDevicesData)
{
    // The first of two devices that differ in services, service data and contacts. What this one
    // lacks shows which of those data each answer depends on.
    subscriber(40, "2400", "3", {CSTA_SVC_CSTA});
    sipEndpoint(40, "2400", true, {0x08});  // voice only: no media classes
    // The last word is the CSTA type that answerCall depends on: 0 here, 2 for the device below.
    // So 2400 does not report the service and 2401 does.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2400", CSTA_SVC_CSTA, "1,0,0"), SDAL::SDAL_OK);
    subscriber(41, "2401", "3", {CSTA_SVC_CSTA, 55, 186});
    // The second contact's 0x20 brings in instant messaging. With the voice contact alone, as for
    // 2400, the whole media block is left out.
    sipEndpoint(41, "2401", true, {0x08, 0x20});
    ASSERT_EQ(SDAL::sdalSeedServiceData("2401", CSTA_SVC_CSTA, "1,0,2"), SDAL::SDAL_OK);
    // Sets the party limit that 2401 reports. It applies to the node, so 2400 sees it too.
    configure("Quv/Main/LCSMaxNumConfPorts = 12\n");

    // Each device is asked once, and the checks below all read these two answers. The
    // configuration must therefore be in place before this line.
    const sAnswer plain = ask("2400");
    const sAnswer rich = ask("2401");
    ASSERT_EQ(rich.root(), "GetLogicalDeviceInformationResponse") << rich.text;
    const std::string cc = "deviceServices/callControlServList/";
    const struct
    {
        const char* path;
        bool inPlain;
        bool inRich;
    } rows[] = {
        {"singleStepTransfer", false, true},  // 86 and 87 need service 55
        {"transferCall", false, true},
        {"conferenceCall", false, true},      // 70 needs service 186
        {"answerCall", false, true},          // 64 needs CSTA type 1 or 2
        {"alternateCall", true, true},        // supported, no condition
        {"deflectCall", false, false},        // 72: not a manual hunt group
    };
    // Each path is checked on both devices: alternateCall stands in both answers and deflectCall
    // in neither, while the other rows must appear for 2401 alone.
    for (const auto& r : rows)
    {
        EXPECT_EQ(plain.has(cc + r.path), r.inPlain) << r.path;
        EXPECT_EQ(rich.has(cc + r.path), r.inRich) << r.path;
    }
    // Event 32 is written as 501, both under the call-control events.
    EXPECT_TRUE(rich.has("deviceEvents/callControlEvtsList/networkReached"));
    EXPECT_TRUE(rich.has("deviceEvents/callControlEvtsList/delivered"));
    EXPECT_TRUE(rich.has("deviceEvents/callAssociatedEvtsList"));
    // The conference capability with large conference only.
    EXPECT_EQ(rich.at("maxConferenceParties"), "12");
    // The conference features are written out with true or false; those that do not apply are not
    // dropped. Join and alternate are on, split and drop are off.
    EXPECT_EQ(rich.at("conferenceFeatures/consultationCall"), "true");
    EXPECT_EQ(rich.at("conferenceFeatures/conferenceJoin"), "true");
    EXPECT_EQ(rich.at("conferenceFeatures/alternateCall"), "true");
    EXPECT_EQ(rich.at("conferenceFeatures/conferenceSplit"), "false");
    EXPECT_EQ(rich.at("conferenceFeatures/conferenceDrop"), "false");
    // The configured limit is not enough by itself: 2400 is asked under the same setting but has
    // no conference service, so both the limit and the features are absent.
    EXPECT_FALSE(plain.has("maxConferenceParties"));
    EXPECT_FALSE(plain.has("conferenceFeatures"));
    // Media classes only when a contact has image or instant messaging.
    EXPECT_FALSE(plain.has("mediaClassSupport"));
    // Once the block is present, a class without a matching contact is reported as false: no
    // contact here has image.
    EXPECT_EQ(rich.at("mediaClassSupport/voice"), "true");
    EXPECT_EQ(rich.at("mediaClassSupport/image"), "false");
    EXPECT_EQ(rich.at("mediaClassSupport/im"), "true");
}

TEST_F(CstaGLDI, VendorDataNamesTheGroupAndTheAlternateCallingIdentities)
{
    // The business group is given as text here and as the number 9 below, where its name is
    // seeded; the two must match for bgName to appear.
    subscriber(50, "2500", "3", {CSTA_SVC_CSTA, 251, SDAL::SDAL_SVC_ALTERNATE_CID}, "9");
    ASSERT_EQ(RSS::rssSeedBusinessGroup(9, "North office"), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2500", 251, "1"), SDAL::SDAL_OK);
    // Entries 0 and 2; slot 1 is empty and keeps its place.
    ASSERT_EQ(SDAL::sdalSeedServiceData("2500", SDAL::SDAL_SVC_ALTERNATE_CID, "1|+4951,Sales,1||+4953,,0"),
              SDAL::SDAL_OK);

    // Asked before the application's options are seeded. The group name is already reported, while
    // the two private parts wait for the option although the subscriber's data are complete.
    const sAnswer off = ask("2500");
    EXPECT_EQ(off.at("privateData/private/bgName"), "North office");
    EXPECT_FALSE(off.has("privateData/private/extendedPrivateData")) << "private data not enabled";
    EXPECT_FALSE(off.has("privateData/private/alternateCallingIds"));

    // Turns private data on for this application. The subscriber is left unchanged, so the
    // difference between the two answers comes from this line.
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
    const sAnswer on = ask("2500");
    EXPECT_EQ(on.at("privateData/private/extendedPrivateData"), "true");
    // Walked by hand because the entries are nested and list() reads only one level of text.
    pugi::xml_node ids = on.e->GetNode("privateData/private/alternateCallingIds");
    std::vector<std::string> got;
    // pugixml does not resolve namespaces, so a child is found only by its name with the prefix as
    // written. If the prefix changed, the texts would come out empty.
    for (pugi::xml_node id : ids.children())
        got.push_back(std::string(id.child("vex:acidIndex").text().get()) + "|" + id.child("vex:acidText1").text().get() +
                      "|" + id.child("vex:acidText2").text().get() + "|" + id.child("vex:acidFlag").text().get());
    // The seeded text splits at the bars into the status 1, "+4951,Sales,1", an empty slot and
    // "+4953,,0". Slots count from 0 after the status, so the last entry keeps index 2 although
    // only two are written. Its empty second text stays empty, and its flag 0 becomes false.
    EXPECT_EQ(got, (std::vector<std::string>{"0|+4951|Sales|true", "2|+4953||false"})) << on.text;

    // A group whose name is not kept leaves the name out; the response still goes.
    subscriber(51, "2501", "3", {CSTA_SVC_CSTA}, "10");
    const sAnswer nameless = ask("2501");
    EXPECT_EQ(nameless.root(), "GetLogicalDeviceInformationResponse");
    EXPECT_FALSE(nameless.has("privateData/private/bgName"));
}

TEST_F(CstaGLDI, NetworkInterfacesReportTheirEndpointsSignallingAndProfile)
{
    ASSERT_EQ(RSS::rssSeedNumplan(4, "Plan four"), RSS::RSS_OK);
    // An endpoint's profile is a subscriber record without a DN, reached by its index 60. Its id
    // is what comes back as epProfileName, and its numbering plan id 4 leads to the name seeded
    // above.
    RSS::SubscriberSvc profile;
    std::snprintf(profile.m_SubscriberID, sizeof profile.m_SubscriberID, "TrunkProfile");
    profile.m_SubscriberIndex = 60;
    profile.m_NumberingPlanId = 4;
    ASSERT_EQ(RSS::rssSeedSubscriberSvc(profile), RSS::RSS_OK);
    // The service is stored under the index written as text, because the profile has no DN. The
    // second argument is 1 here, where subscriber() passes 0 for a DN.
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("60", 1, 1, 33), SDAL::SDAL_OK);
    // The record's words after the status; the fifth holds the flag byte.
    ASSERT_EQ(SDAL::sdalSeedServiceData("60", 33, "1,0,0,0,0,1"), SDAL::SDAL_OK);
    // The first row has both attributes set and still reports SIP-Q, so that one takes precedence
    // over the private network. With neither set the signalling is SIP trunking.
    const struct
    {
        uint32_t epId;
        int32_t device;
        uint32_t attrs;
        uint32_t attrs2;
        const char* signalling;
    } cases[] = {
        {61, 601, XLA::EP_ATTR_SIPQ_SUPPORTED, XLA::EP_ATTR2_SIP_PRIVATE_NETWORK, "SIP-Q Signalling"},
        {62, 602, 0, XLA::EP_ATTR2_SIP_PRIVATE_NETWORK, "SIP Private Network"},
        {63, 603, 0, 0, "SIP Trunking"},
    };
    for (const auto& c : cases)
    {
        // All three endpoints share profile 60, so the profile name, plan and flag stay the same
        // and the signalling is what changes from row to row.
        ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(static_cast<int32_t>(c.epId), c.device, 60), SDAL::SDAL_CSTA_OK);
        XLA::Endpoint ep;
        ep.m_epId = c.epId;
        ep.m_data.m_attributes = c.attrs;
        ep.m_data.m_attributes2 = c.attrs2;
        // No alias is needed: the request names the device number, for example 601, which leads to
        // endpoint id 61 and from there to this record.
        ASSERT_EQ(XLA::xlaProvisionEndpoint(ep), 0);
        const sAnswer a = ask(std::to_string(c.device), "deviceNumber");
        ASSERT_EQ(a.root(), "GetLogicalDeviceInformationResponse") << a.text;
        EXPECT_EQ(a.at("deviceCategory"), "networkInterface");
        EXPECT_EQ(a.at("deviceControllable"), "true");
        EXPECT_EQ(a.at("sharedAppearances"), "false");
        EXPECT_EQ(a.at("appearanceType"), "selectedStandard");
        EXPECT_TRUE(a.has("deviceServices/callControlServList/clearConnection"));
        EXPECT_TRUE(a.has("deviceEvents/callAssociatedEvtsList"));
        EXPECT_EQ(a.at("privateData/private/signalling"), c.signalling) << c.device;
        EXPECT_EQ(a.at("privateData/private/epProfileName"), "TrunkProfile");
        EXPECT_EQ(a.at("privateData/private/numberingPlan"), "Plan four");
        EXPECT_EQ(a.at("privateData/private/epServiceFlag"), "true");
        // The provisioning data holds no endpoint of that id: the id stays.
        EXPECT_EQ(a.at("privateData/private/endpointName"), std::to_string(c.epId));
    }
    // An endpoint without translation data or profile leaves those out.
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(64, 604, 99), SDAL::SDAL_CSTA_OK);
    // Neither endpoint 64 in the XLA data nor a profile with index 99 has been seeded. Each gap
    // removes only its own fields, and the endpoint id still stands in for the name.
    const sAnswer bare = ask("604", "deviceNumber");
    EXPECT_EQ(bare.root(), "GetLogicalDeviceInformationResponse");
    EXPECT_FALSE(bare.has("privateData/private/signalling"));
    EXPECT_FALSE(bare.has("privateData/private/epProfileName"));
    EXPECT_FALSE(bare.has("privateData/private/epServiceFlag"));
    EXPECT_EQ(bare.at("privateData/private/endpointName"), "64");
}

// The endpoint's name comes from the provisioning data through the
// process's provisioning client.
TEST_F(CstaGLDI, TheEndpointNameComesFromTheProvisioningData)
{
    XdmClient* client = GetCSTA_XDMClient();
    if (client == nullptr)
        client = GetCSTA_XDMClient();  // a later call tries again
    ASSERT_NE(client, nullptr);
    {
        // The endpoint row as the provisioning processes keep it.
        XDM::XdmDatabaseServer db;
        int reconnect = 0;
        short mode = 2;
        ASSERT_TRUE(db.initialize(reconnect, mode));
        int32_t changed = 0;
        XDM::XdmPlatform platform;
        // The row's EP_ID must be the id given to sdalSeedCstaEndpoint below, since the name is
        // looked up by it.
        ASSERT_EQ(db.executeBound(platform, "test",
                                  "insert into ENDPOINT_T (EP_ID, EP_NAME, EP_TYPE) values (77, 'TRUNKWEST', 4)", "",
                                  {}, XDM::XDM_CAT_INSERT_FAILED, changed),
                  XDM_CAT_SUCCESS);
        // Committed, and the server object destroyed at the end of the block, before the request
        // is sent, so the client reads a finished row.
        db.commit(platform, XDM_CAT_SUCCESS);
    }
    const int32_t id = 77;
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(id, 650, 6), SDAL::SDAL_CSTA_OK);
    // Without a row for the id the answer would be "77", as in the test before. Getting the name
    // proves that the lookup reached the provisioning data.
    const sAnswer a = ask("650", "deviceNumber");
    ASSERT_EQ(a.root(), "GetLogicalDeviceInformationResponse") << a.text;
    EXPECT_EQ(a.at("privateData/private/endpointName"), "TRUNKWEST") << a.text;
}

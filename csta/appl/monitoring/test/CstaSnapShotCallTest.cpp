// The call snapshot over a node of its own: the endpoints of a call as the
// call contexts of its reported call id give them, what an application
// without shared appearances is not shown, the media of each endpoint and
// the calling, called and associated devices of a small call.
#include "CstaSnapShotCallFixture.h"
#include "CstaMsgTypes.h"
#include "CstaServicesPermittedRules.h"
#include "CstaVytMessage.h"
#include "CtigateCstaServiceCases.h"
#include "CtigateTraceFile.h"
#include "CtigateUagateHandler.h"
#include "CtigateUagateMsg.h"
#include "MlhgTbl.h"
#include "SdalCstaApp.h"
#include "UaCstaMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Each endpoint carries its services in their groups and its voice media:
// both directions unless a join, an intercom or a broadcast set the
// context's own; the small call names its calling, called and associated
// devices and the requesting device's correlator data.
TEST_F(CstaSnapShotCall, EndpointsCarryTheirServicesMediaAndTheCallsDevices)
{
    std::vector<unsigned> services;
    ConvertIntToSPParmList(0x7, services);
    ASSERT_FALSE(services.empty());
    sLeg own{"2001", CSTA_CONNECTED};
    own.services = 0x7;
    put(own, "notKnown", "4711", "AB");
    sLeg far{"2005", CSTA_CONNECTED};
    far.flags2 = CCFLAG2_INTERCOM;
    far.flow = 2;
    put(far);

    const std::string xml = snapshot("2001");
    EXPECT_TRUE(has(xml, "SnapshotCallResponse")) << xml;
    EXPECT_EQ(count(xml, "<snapshotCallResponseInfo>"), 2) << xml;
    EXPECT_EQ(count(xml, "<mediaServiceType>cstaVoiceUnit</mediaServiceType>"), 2) << xml;
    EXPECT_TRUE(has(xml, "<flowDirection>transmitAndReceive</flowDirection>")) << xml;
    EXPECT_TRUE(has(xml, "<flowDirection>receive</flowDirection>")) << xml;
    for (unsigned s : services)
    {
        if (s >= 62 && s <= 87)
        {
            EXPECT_TRUE(has(xml, std::string("<") + GetCSTATags().GetStringFromId(static_cast<int>(s)) + ">true"))
                << s << xml;
        }
    }
    EXPECT_EQ(count(xml, "<voiceUnitServices"), 2) << "every group is present: " << xml;
    EXPECT_TRUE(has(xml, "<associatedCallingDevice><notKnown")) << xml;
    EXPECT_TRUE(has(xml, "<associatedCalledDevice><deviceIdentifier>4711</deviceIdentifier>")) << xml;
    EXPECT_TRUE(has(xml, "<correlatorData>4142</correlatorData>")) << xml;
    EXPECT_FALSE(has(xml, "intercom")) << "only the requesting device's own call is marked: " << xml;
}

// An application without shared appearances sees one alerting secondary
// line when no primary line alerts, and no queued or foreign-held
// appearance of a keyset.
TEST_F(CstaSnapShotCall, LineAppearancesAnApplicationWithoutSharedAppearancesIsNotShown)
{
    put({"2001", CSTA_CONNECTED});
    put({"2005", CSTA_ALERTING, CCFLAG_KEYSET_SECONDARYLINE, 0, "3001"});
    put({"2005", CSTA_ALERTING, CCFLAG_KEYSET_SECONDARYLINE, 0, "3002"});
    put({"2005", CSTA_QUEUED, CCFLAG_BRIDGED_APPEARANCE, 0, "3003"});
    put({"2005", CSTA_HOLD, 0, 0, "3004"});
    put({"2005", CSTA_HOLD, 0, CCFLAG2_HOLDING_CTX, "3005"});
    const std::string xml = snapshot("2001");
    EXPECT_EQ(count(xml, "<snapshotCallResponseInfo>"), 3) << xml;
    EXPECT_EQ(count(xml, "<localConnectionState>alerting</localConnectionState>"), 1) << xml;
    EXPECT_EQ(count(xml, "<localConnectionState>hold</localConnectionState>"), 1) << xml;
    EXPECT_EQ(count(xml, "<localConnectionState>queued</localConnectionState>"), 0) << xml;
    EXPECT_FALSE(has(xml, "<callingDevice>")) << "three entries name no calling device: " << xml;
}

// A call of the device to itself is reported once; a last leg already
// cleared towards applications without shared appearances makes the call
// unknown to them.
TEST_F(CstaSnapShotCall, ASelfCallIsReportedOnceAndAClearedLegIsNoCall)
{
    sLeg self{"2001", CSTA_CONNECTED};
    self.called = "2001";
    put(self);
    sLeg other = self;
    other.state = CSTA_ALERTING;
    put(other);
    std::string xml = snapshot("2001");
    EXPECT_EQ(count(xml, "<snapshotCallResponseInfo>"), 1) << xml;

    const char* const second = "0011223344556677889900AABBCCDDFF";
    sLeg mine{"2001", CSTA_CONNECTED};
    mine.rcid = second;
    put(mine);
    sLeg cleared{"2005", CSTA_INITIATED};
    cleared.flags2 = CCFLAG2_RES_CLEARED_FOR_NON_SBA;
    cleared.engine = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
    cleared.rcid = second;
    put(cleared);
    xml = snapshot("2001", second);
    EXPECT_TRUE(has(xml, "requestIncompatibleWithConnection")) << xml;
    // A leg of an engine call is reported, whatever its mark.
    cleared.engine = "";
    cleared.rcid = "0011223344556677889900AABBCCDD00";
    mine.rcid = cleared.rcid;
    put(mine);
    put(cleared);
    xml = snapshot("2001", cleared.rcid);
    EXPECT_EQ(count(xml, "<snapshotCallResponseInfo>"), 2) << xml;
}

// A hunt group whose members are all busy answers a snapshot of a call named
// after its pilot with the pilot queued, even without a call context, for an
// application that takes the all-busy notices; others get no such call.
TEST_F(CstaSnapShotCall, ABusyHuntGroupShowsItsPilotQueued)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("3000", 1), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("3000", "2010", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("2010", MLHG::MLHG_TERM_BUSY), MLHG::MLHG_OK);
    const std::string pilotCall = "3000" + std::string(28, '0');

    std::string xml = snapshot("3000", pilotCall.c_str());
    EXPECT_TRUE(has(xml, "requestIncompatibleWithConnection")) << "notices off: " << xml;

    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    xml = snapshot("3000", pilotCall.c_str());
    EXPECT_EQ(count(xml, "<snapshotCallResponseInfo>"), 1) << xml;
    EXPECT_TRUE(has(xml, "<localConnectionState>queued</localConnectionState>")) << xml;
    EXPECT_TRUE(has(xml, "<callID>" + pilotCall + "</callID>")) << xml;
    EXPECT_TRUE(has(xml, "<calledDevice><deviceIdentifier>3000")) << xml;
    EXPECT_TRUE(has(xml, "<callingDevice><deviceIdentifier>notKnown")) << xml;

    // A call id without the pilot in it is no call of the group.
    xml = snapshot("3000", SC_CALL);
    EXPECT_TRUE(has(xml, "requestIncompatibleWithConnection")) << xml;
}

// A party without CSTA service (here 2099) is reported once, from the
// requesting device's context, as held while that context is held by the
// far end; a media server never is.
TEST_F(CstaSnapShotCall, APartyWithoutCstaIsReportedFromTheDevicesContext)
{
    const struct
    {
        int32_t state;
        const char* calling;
        const char* called;
        const char* partyState; // nullptr: no party entry
    } cases[] = {
        {CSTA_CONNECTED, "2001", "2099", "connected"},
        {CSTA_HELDCONNECTED, "2099", "2001", "hold"},
        {CSTA_HOLD, "2001", "2099", "connected"},
        {CSTA_INITIATED, "2001", "2099", nullptr},
        {CSTA_CONNECTED, "2001", "MEDIA_SERVER", nullptr},
        {CSTA_CONNECTED, "2001", "2005", nullptr},
        // 2006 has an inactive CSTA service (a context of its own), 2007 a
        // denied one (none).
        {CSTA_CONNECTED, "2001", "2006", nullptr},
        {CSTA_CONNECTED, "2001", "2007", "connected"},
    };
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2006", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2006", CSTA_SVC_CSTA, "0,0,0"), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2007", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2007", CSTA_SVC_CSTA, "2,0,0"), 0);
    int n = 0;
    for (const auto& c : cases)
    {
        char call[33];
        std::snprintf(call, sizeof call, "0011223344556677889900AABBCC%04d", ++n);
        sLeg leg{"2001", c.state};
        leg.calling = c.calling;
        leg.called = c.called;
        leg.rcid = call;
        put(leg);
        const std::string xml = snapshot("2001", call);
        EXPECT_EQ(count(xml, "<snapshotCallResponseInfo>"), c.partyState != nullptr ? 2 : 1) << n << xml;
        if (c.partyState != nullptr)
        {
            // The party's entry is the last one.
            const std::size_t last = xml.rfind("<localConnectionState>");
            ASSERT_NE(last, std::string::npos);
            EXPECT_EQ(xml.compare(last, 22 + std::strlen(c.partyState), std::string("<localConnectionState>") +
                                                                            c.partyState),
                      0)
                << n << xml;
        }
    }
}

// The requesting device needs its CSTA service there and not denied; an
// assigned but inactive service is answered like an active one.
TEST_F(CstaSnapShotCall, AnInactiveCstaServiceIsAnsweredADeniedOneRefused)
{
    put(sLeg{"2001", CSTA_CONNECTED});
    for (const auto& c : CTIGATE_CSTA_SERVICE_CASES)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        const std::string xml = snapshot("2001");
        EXPECT_EQ(xml.find("<SnapshotCallResponse") != std::string::npos, c.provisioned) << c.record << ": " << xml;
        EXPECT_EQ(xml.find("<operation>privilegeViolationSpecifiedDevice") != std::string::npos, !c.provisioned)
            << c.record << ": " << xml;
    }
}

// The requesting device's own entry carries the vendor list of extended
// services (for an application that takes it), empty when its services hold
// no handover, else with each handover service marked "true"; another
// device's entry adds nothing to it.
TEST_F(CstaSnapShotCall, TheOwnEntryCarriesTheExtendedServicesList)
{
    std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/SendExtendedSPToApps = VytTrue\n";
    CstaVytData::ReadAll();
    constexpr int32_t handover = 1 << 17;  // 2433 in the context's mask
    constexpr int32_t seamless = 1 << 18;  // 2434
    const std::string list = std::string("extensions/privateData/private/") + GetCSTATags().GetStringFromId(2432);
    const struct
    {
        const char* name;
        const char* rcid;
        int32_t own;
        int32_t far;
        bool handover;
        bool seamless;
    } cases[] = {
        {"no handover service", "0011223344556677889900AABBCCDD11", 0, handover | seamless, false, false},
        {"handover", "0011223344556677889900AABBCCDD12", handover, 0, true, false},
        {"both handovers", "0011223344556677889900AABBCCDD13", handover | seamless, 0, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sLeg own{"2001", CSTA_CONNECTED};
        own.services = c.own;
        own.rcid = c.rcid;
        put(own);
        sLeg far{"2005", CSTA_CONNECTED};
        far.services = c.far;
        far.rcid = c.rcid;
        put(far);
        const std::string text = snapshot("2001", c.rcid);
        const std::string xml = text.substr(std::min(text.find("<?xml"), text.size()));
        std::unique_ptr<cElementBase> answer;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, answer), XML_OK) << text;
        EXPECT_EQ(answer->CountElements("extensions/privateData/private", GetCSTATags().GetStringFromId(2432)), 1)
            << xml;
        std::string marked;
        EXPECT_EQ(answer->GetData(list + "/" + GetCSTATags().GetStringFromId(2433), marked), c.handover) << xml;
        if (c.handover)
        {
            EXPECT_EQ(marked, "true") << xml;
        }
        EXPECT_EQ(answer->HasElement(list + "/" + GetCSTATags().GetStringFromId(2434)), c.seamless) << xml;
    }
}

// The context of the requesting device is read in the order of its steps:
// what it saved of the call's parties first, then its services (the keyset
// rule of a secondary line shown to an application without shared
// appearances), then its entry.
TEST_F(CstaSnapShotCall, TheDevicesContextTracesItsPartiesBeforeItsServices)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctisnapcallorder", CSTA_TRC_ERR | CSTA_TRC_INF | CSTA_TRC_DET));
    put({"2001", CSTA_CONNECTED, CCFLAG_KEYSET_SECONDARYLINE, 0, "3001"});
    put({"2005", CSTA_CONNECTED});
    const std::string xml = snapshot("2001");
    const std::string text = trace.since();
    cCtigateTraceFile::quiet();
    EXPECT_TRUE(has(xml, "SnapshotCallResponse")) << xml;
    const std::size_t parties = text.find("SnapShotCall: The requested DN is same as deviceDN of the current context.");
    const std::size_t saved = text.find("SnapShotCall: set savedCallingDeviceInfo(");
    const std::size_t services = text.find("Suppressing SP for sec line in non-SBA application response");
    const std::size_t entry = text.find("SnapShotCall: Adding response info from context");
    ASSERT_NE(parties, std::string::npos) << text;
    ASSERT_NE(saved, std::string::npos) << text;
    ASSERT_NE(services, std::string::npos) << text;
    ASSERT_NE(entry, std::string::npos) << text;
    EXPECT_LT(parties, saved) << text;
    EXPECT_LT(saved, services) << text;
    EXPECT_LT(services, entry) << text;
}

namespace
{
// A phone asks for the snapshot over SIP: this test process plays uagate and
// gets the uaCSTA answer.
class CstaSnapShotCallForPhone : public CstaSnapShotCall
{
protected:
    CstaSnapShotCallForPhone() : CstaSnapShotCall(CSTA_UAGATE_ALIAS) {}
    void SetUp() override
    {
        CstaSnapShotCall::SetUp();
        cUagateMessageHandler::clear();
        CstaConnectionRecord r;
        r.m_connHandle = CstaConnectionRecord::SIP_HANDLE;
        r.m_connType = CONN_TYPE_SIP;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }
    void TearDown() override
    {
        cUagateMessageHandler::clear();
        CstaSnapShotCall::TearDown();
    }
    // The phone's answer to a snapshot of the call of the device, read back
    // (null when none came).
    static std::unique_ptr<cElementBase> phoneSnapshot(const char* device, const char* call = SC_CALL)
    {
        // The phone's request waits for its answer.
        cUaCstaMsg asked;
        std::snprintf(asked.m_info.m_dn, sizeof asked.m_info.m_dn, "%s", device);
        std::snprintf(asked.m_info.m_invokeId, sizeof asked.m_info.m_invokeId, "%s", "0077");
        auto pending = std::make_unique<cCtigateUagateRequest>(asked, CSTA_UAGATE_ALIAS);
        EXPECT_TRUE(cUagateMessageHandler::AddUagateRequestToQueue(pending));
        request(device, call, CstaConnectionRecord::SIP_HANDLE);
        std::unique_ptr<cElementBase> answer;
        for (const sCtigateGot& g : drainAll())
        {
            if (g.type != SRS_CTIGATE_MSG_UACSTA_DYNAMIC)
                continue;
            cUaCstaMsg m;
            EXPECT_TRUE(m.decode(reinterpret_cast<const unsigned char*>(g.body.data()),
                                 static_cast<int32_t>(g.body.size())));
            EXPECT_EQ(answer, nullptr) << "one answer only";
            EXPECT_EQ(cElementBase::Parse(m.m_xml.data(), m.m_xml.size(), GetCSTATags(), sXmlLimits{}, answer),
                      XML_OK)
                << m.m_xml;
        }
        return answer;
    }
};

std::string scEndpointIdPath()
{
    const char* name = GetCSTATags().GetStringFromId(cstatag::ReportingDeviceEndpointId);
    return std::string("extensions/privateData/private/") + (name != nullptr ? name : "");
}
} // namespace

// A phone's snapshot names the endpoint of its own connection (not the far
// end's), beside the marks of that connection; an application's snapshot of
// the same call does not.
TEST_F(CstaSnapShotCallForPhone, ThePhoneLearnsTheEndpointOfItsOwnConnection)
{
    ASSERT_NE(GetCSTATags().GetStringFromId(cstatag::ReportingDeviceEndpointId), nullptr);
    sLeg own{"2001", CSTA_CONNECTED};
    own.epid = "EP000042";
    own.flags2 = CCFLAG2_INTERCOM;
    put(own);
    sLeg far{"2005", CSTA_CONNECTED};
    far.epid = "EP000099";
    put(far);

    std::unique_ptr<cElementBase> answer = phoneSnapshot("2001");
    ASSERT_NE(answer, nullptr);
    std::string epid;
    EXPECT_TRUE(answer->GetData(scEndpointIdPath(), epid));
    EXPECT_EQ(epid, "EP000042");
    EXPECT_EQ(answer->CountElements("extensions/privateData/private",
                                    GetCSTATags().GetStringFromId(cstatag::ReportingDeviceEndpointId)),
              1);
    // The intercom mark and the endpoint share the one private element.
    EXPECT_EQ(answer->CountElements("extensions/privateData", "private"), 1);
    EXPECT_TRUE(answer->HasElement(std::string("extensions/privateData/private/") +
                                   GetCSTATags().GetStringFromId(2422)));

    answer = phoneSnapshot("2005");
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->GetData(scEndpointIdPath(), epid));
    EXPECT_EQ(epid, "EP000099");

    const std::string xml = snapshot("2001");
    EXPECT_TRUE(has(xml, "SnapshotCallResponse")) << xml;
    EXPECT_FALSE(has(xml, "EP0000")) << "an application is not told the endpoint: " << xml;
    EXPECT_FALSE(has(xml, GetCSTATags().GetStringFromId(cstatag::ReportingDeviceEndpointId))) << xml;
}

// The endpoint goes with the services permitted: while the node sends none,
// the phone's snapshot of its own connection names no endpoint either.
TEST_F(CstaSnapShotCallForPhone, NoServicesPermittedNoEndpoint)
{
    sLeg own{"2001", CSTA_CONNECTED};
    own.epid = "EP000042";
    own.services = 1 << 11;  // single-step transfer
    put(own);
    put(sLeg{"2005", CSTA_CONNECTED});
    const std::string sst =
        std::string("extensions/privateData/private/") + GetCSTATags().GetStringFromId(2432) + "/" +
        GetCSTATags().GetStringFromId(86);
    const struct
    {
        const char* setting;
        bool sent;
    } cases[] = {{"YES", true}, {"NO", false}, {"YES", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/sendingServicesPermittedEnabled = " << c.setting << "\n";
        CstaVytData::ReadAll();
        std::unique_ptr<cElementBase> answer = phoneSnapshot("2001");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->HasElement(scEndpointIdPath()), c.sent);
        EXPECT_EQ(answer->HasElement(sst), c.sent);
    }
}

// The call snapshot over a node of its own: the endpoints of a call as the
// call contexts of its reported call id give them, what an application
// without shared appearances is not shown, the media of each endpoint and
// the calling, called and associated devices of a small call.
#include "CstaCallContext.h"
#include "CstaMessage.h"
#include "CstaServicesPermittedRules.h"
#include "CstaSnapShotCall.h"
#include "CstaUtils.h"
#include "CtigateServiceFixture.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string SC_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
const char* const SC_CALL = "0011223344556677889900AABBCCDDEE";

class CstaSnapShotCall : public cCtigateServiceFixture
{
protected:
    CstaSnapShotCall() : cCtigateServiceFixture("ttudsnapcall") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        for (const char* dn : {"2001", "2005", "3000"})
        {
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
        }
    }
    struct sLeg
    {
        const char* dn;
        int32_t state;
        int32_t flags = 0;
        int32_t flags2 = 0;
        const char* key = "";
        int32_t flow = 0;
        int32_t services = 0;
        const char* calling = "2001";
        const char* called = "2005";
        const char* engine = ""; // the engine's context id ("" one of its own)
        const char* rcid = SC_CALL;
    };
    static void put(const sLeg& l, const char* assocCalling = "", const char* assocCalled = "",
                    const char* correlator = "")
    {
        cCstaCallContext c;
        std::snprintf(c.m_deviceDN, sizeof c.m_deviceDN, "%s", l.dn);
        static int next = 0;
        std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "E7E7E7E7E7E7E7E7E7E7E7E7E7E7%04d", ++next);
        if (l.engine[0] != '\0')
            std::snprintf(c.m_uceCallContextId, sizeof c.m_uceCallContextId, "%s", l.engine);
        std::snprintf(c.m_keyId, sizeof c.m_keyId, "%s", l.key);
        std::snprintf(c.m_callingDeviceDN, sizeof c.m_callingDeviceDN, "%s", l.calling);
        std::snprintf(c.m_calledDeviceDN, sizeof c.m_calledDeviceDN, "%s", l.called);
        std::snprintf(c.m_assocCallingNum, sizeof c.m_assocCallingNum, "%s", assocCalling);
        std::snprintf(c.m_assocCalledNum, sizeof c.m_assocCalledNum, "%s", assocCalled);
        std::snprintf(c.m_correlatorData, sizeof c.m_correlatorData, "%s", correlator);
        c.m_connectionState = l.state;
        c.m_flags = l.flags;
        c.m_flags2 = l.flags2;
        c.m_flowDirection = l.flow;
        c.m_servicesPermitted = l.services;
        c.m_connHdl = APP;
        cCstaCallContext::reportedCallIdStringToBin(l.rcid, c.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemoryAsync(c);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    }
    // The answer to a snapshot of the call of the device.
    std::string snapshot(const char* device, const char* call = SC_CALL)
    {
        const std::string xml = "<SnapshotCall xmlns=\"" + SC_ED4 + "\"><snapshotObject><callID>" + call +
                                "</callID><deviceID>" + device + "</deviceID></snapshotObject></SnapshotCall>";
        tsMessageWrapper w;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK);
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = APP;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", "0077");
        cCstaSnapshotCall request(w);
        request.processIncomingMsg();
        const std::vector<std::string> texts = drain();
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? "" : texts[0];
    }
    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};
} // namespace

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
    };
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

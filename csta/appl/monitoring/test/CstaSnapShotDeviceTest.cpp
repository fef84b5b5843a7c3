// SnapshotDevice's own paths: the location re-bid of an emergency caller
// (this test process plays the applications' transport and the location
// data provider "ldpalias", and its stage set runs a request handed back
// through the stages as the system-manager stage does), a busy hunt
// group's pilot entry, the monitor for an xsm device, and the refusal of a
// device out of service.
#include "CstaAliData.h"
#include "CstaDataFlowManager.h"
#include "CstaLdpMessage.h"
#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaSnapShot.h"
#include "CstaStages.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CtigateCstaServiceCases.h"
#include "CtigateServiceFixture.h"
#include "LdpMessages.h"
#include "LdpService.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string SD_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// Runs a request handed back through the stages as the system-manager
// stage does.
class cSnapshotStages : public cCstaStageSet
{
public:
    void sequence(cMessage& message) override
    {
        const tsMessageWrapper* w = WrapperOf(message);
        ASSERT_NE(w, nullptr);
        ++m_runs;
        cCstaSnapshotDevice snapshot(*w);
        snapshot.processIncomingMsg();
    }
    int m_runs = 0;
};

class CstaSnapShotDevice : public cCtigateServiceFixture
{
protected:
    CstaSnapShotDevice() : cCtigateServiceFixture(LDP_ALIAS) {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        cDataFlowManager::getInstance()->SetStageSet(&m_stages);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        for (const char* dn : {"2001", "3000", "2005"})
        {
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
        }
    }
    void TearDown() override
    {
        cDataFlowManager::getInstance()->SetStageSet(nullptr);
        cDataFlowManager::destroyInstance();
        cCtigateServiceFixture::TearDown();
    }
    void e911(bool on)
    {
        SDAL::sCstaAppFeatures f;
        f.e911PrivateData = on;
        ASSERT_EQ(SDAL::sdalSeedCstaAppFeatures("127.0.0.7", f), SDAL::SDAL_CSTA_OK);
        CstaCacheCstaAppData::get_instance().reset();
    }
    static void snapshot(const char* device, const std::string& vendor, const char* invoke = "0042")
    {
        std::string xml = "<SnapshotDevice xmlns=\"" + SD_ED4 + "\"><snapshotObject>" + device + "</snapshotObject>";
        if (!vendor.empty())
            xml += std::string("<extensions><privateData><private xmlns:vex=\"") + XMLData::DefaultVendorNameSpace() +
                   "\">" + vendor + "</private></privateData></extensions>";
        xml += "</SnapshotDevice>";
        tsMessageWrapper w;
        ASSERT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = APP;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        cCstaSnapshotDevice request(w);
        request.processIncomingMsg();
    }
    static std::string rebid(const char* data)
    {
        return std::string("<vex:aliRebid><vex:aliRebidData>") + data +
               "</vex:aliRebidData><vex:actualTrunk>7</vex:actualTrunk></vex:aliRebid>";
    }
    static void answer(const sCtigateGot& got)
    {
        tsMessageWrapper w;
        w.m_msgType = got.type;
        w.m_payload = got.body.data();
        w.m_payloadLength = static_cast<int32_t>(got.body.size());
        CSTALDP::CstaLdpMessage::process(w);
    }
    cSnapshotStages m_stages;
};
} // namespace

// A location re-bid asks the provider once and answers nothing yet (a
// repeated request waits too); the provider's answer runs the request
// again: the response carries a cross-reference id and the last segment the
// location the provider found. An application without the emergency
// private data is refused at once.
TEST_F(CstaSnapShotDevice, ALocationRebidAsksTheProviderAndEndsWithItsLocation)
{
    e911(true);
    ASSERT_EQ(ldpSeedLocation("ESRK-555", "<location>Hall 3</location>"), 0);
    snapshot("2001", rebid("ESRK-555"));
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u) << "the request to the provider, nothing to the application";
    ASSERT_EQ(got[0].type, LDP_REBID_REQUEST);
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].body.data() + LDP_REQ_DATA), "ESRK-555");
    EXPECT_STREQ(reinterpret_cast<const char*>(got[0].body.data() + LDP_REQ_TRUNK), "7");
    snapshot("2001", rebid("ESRK-555"));
    EXPECT_TRUE(drainAll().empty()) << "a repeated request waits for the same answer";
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 1u);

    ASSERT_TRUE(ldpHandleMessage(got[0].body.data(), static_cast<int32_t>(got[0].body.size()), LDP_ALIAS));
    const std::vector<sCtigateGot> answers = drainAll();
    ASSERT_EQ(answers.size(), 1u);
    answer(answers[0]);
    EXPECT_EQ(m_stages.m_runs, 1);
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 0u);
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(has(texts[0], "<SnapshotDeviceResponse")) << texts[0];
    EXPECT_TRUE(has(texts[0], "<serviceCrossRefID>")) << texts[0];
    EXPECT_EQ(texts[0].substr(4, 4), "0042");
    EXPECT_TRUE(has(texts[1], "<SnapshotDeviceData")) << texts[1];
    EXPECT_EQ(texts[1].substr(4, 4), "0042") << "a segment carries its request's invoke id";
    EXPECT_TRUE(has(texts[1], "<lastSegment>true</lastSegment>")) << texts[1];
    EXPECT_TRUE(has(texts[1], "Hall 3")) << texts[1];

    e911(false);
    snapshot("2001", rebid("ESRK-555"), "0043");
    const std::vector<std::string> refused = drain();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(has(refused[0], "<operation>privilegeViolationSpecifiedDevice")) << refused[0];
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 0u);
}

// The device needs its CSTA service there and not denied; an assigned but
// inactive service is snapshot like an active one.
TEST_F(CstaSnapShotDevice, AnInactiveCstaServiceIsAnsweredADeniedOneRefused)
{
    for (const auto& c : CTIGATE_CSTA_SERVICE_CASES)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        snapshot("2001", "");
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 1u) << c.record;
        EXPECT_EQ(has(texts[0], "<SnapshotDeviceResponse"), c.provisioned) << c.record << ": " << texts[0];
        EXPECT_EQ(has(texts[0], "<operation>privilegeViolationSpecifiedDevice"), !c.provisioned)
            << c.record << ": " << texts[0];
    }
}

// A provider that found nothing for either result: "otherResourceOutOfService".
TEST_F(CstaSnapShotDevice, ALocationRebidWithoutAResultIsRefused)
{
    e911(true);
    snapshot("2001", rebid("ESRK-UNKNOWN"));
    std::vector<sCtigateGot> got = drainAll();
    ASSERT_EQ(got.size(), 1u);
    // Both results unusable: a general error and none.
    std::string body(LDP_RESPONSE_SIZE, '\0');
    const int32_t general = ALI_RC_GENERAL_ERROR;
    const int32_t none = ALI_RC_NONE;
    std::memcpy(body.data() + LDP_RES_RETURN_CODE, &general, 4);
    std::memcpy(body.data() + LDP_RESULT_SIZE + LDP_RES_RETURN_CODE, &none, 4);
    std::memcpy(body.data() + LDP_RSP_INVOKE_ID, "0042", 4);
    const int32_t handle = APP;
    std::memcpy(body.data() + LDP_RSP_CONN_HANDLE, &handle, 4);
    answer(sCtigateGot{LDP_ALI_RESPONSE, body});
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<systemResourceAvailability>otherResourceOutOfService")) << texts[0];
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 0u);
}

// Only the second result usable: the segment in progress closes without a
// location and is not the last one; the second result follows in a segment
// of its own, numbered after it, which is the last.
TEST_F(CstaSnapShotDevice, ALocationRebidWithOnlyASecondResultEndsWithItsOwnSegment)
{
    e911(true);
    snapshot("2001", rebid("ESRK-777"));
    ASSERT_EQ(drainAll().size(), 1u);
    std::string body(LDP_RESPONSE_SIZE, '\0');
    const int32_t general = ALI_RC_GENERAL_ERROR;
    const int32_t ack = ALI_RC_ACK;
    std::memcpy(body.data() + LDP_RES_RETURN_CODE, &general, 4);
    std::memcpy(body.data() + LDP_RESULT_SIZE + LDP_RES_RETURN_CODE, &ack, 4);
    std::memcpy(body.data() + LDP_RESULT_SIZE + offsetof(sCstaAliData, m_rawData), "Hall 9", 6);
    std::memcpy(body.data() + LDP_RSP_INVOKE_ID, "0042", 4);
    const int32_t handle = APP;
    std::memcpy(body.data() + LDP_RSP_CONN_HANDLE, &handle, 4);
    answer(sCtigateGot{LDP_ALI_RESPONSE, body});
    const std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(has(texts[0], "<serviceCrossRefID>")) << texts[0];
    EXPECT_TRUE(has(texts[1], "<lastSegment>false</lastSegment>")) << texts[1];
    EXPECT_FALSE(has(texts[1], "Hall 9")) << texts[1];
    EXPECT_TRUE(has(texts[2], "<lastSegment>true</lastSegment>")) << texts[2];
    EXPECT_TRUE(has(texts[2], "Hall 9")) << texts[2];
    EXPECT_TRUE(has(texts[1], "<segmentID>1</segmentID>")) << texts[1];
    EXPECT_TRUE(has(texts[2], "<segmentID>2</segmentID>")) << texts[2];
    EXPECT_EQ(CSTALDP::CstaLdpMessage::pendingCount(), 0u);
}

// The device's own answer: a hunt group whose members are all busy shows
// its pilot as a queued call (for applications that take the
// all-members-busy notices); an xsm device gets a monitor of the device; a
// device out of service with nothing to show is refused.
TEST_F(CstaSnapShotDevice, ThePilotOfABusyGroupTheXsmMonitorAndADeviceOutOfService)
{
    ASSERT_EQ(MLHG::mlhgSeedGroup("3000", 1), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("3000", "2010", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSeedMember("3000", "2011", false), MLHG::MLHG_OK);
    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("2010", MLHG::MLHG_TERM_BUSY), MLHG::MLHG_OK);
    const std::string pilotCall = "3000" + std::string(28, '0');

    // One member idle, or the application not taking the notices: no entry.
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    snapshot("3000", "");
    std::vector<std::string> texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(has(texts[0], pilotCall)) << texts[0];

    ASSERT_EQ(MLHG::mlhgSetTerminalStatus("2011", MLHG::MLHG_HUNT_MAKE_BUSY), MLHG::MLHG_OK);
    snapshot("3000", "");
    texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<callID>" + pilotCall + "</callID>")) << texts[0];
    EXPECT_TRUE(has(texts[0], "<localConnectionState>queued</localConnectionState></compoundCallState>"))
        << texts[0];

    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", false, false), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    snapshot("3000", "");
    texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(has(texts[0], pilotCall)) << texts[0];

    // The xsm device's monitor of the device.
    int32_t before = 0;
    ASSERT_EQ(CstaMonitorRecord::countCstaMonitorRecordsInMemory(before), 0);
    snapshot("2001", "<vex:xsmDevice>7777</vex:xsmDevice>");
    texts = drain();
    ASSERT_EQ(texts.size(), 1u) << "the snapshot's response only";
    EXPECT_TRUE(has(texts[0], "<SnapshotDeviceResponse")) << texts[0];
    const std::string tag = ":xsmXrefId>";
    const auto at = texts[0].find(tag);
    ASSERT_NE(at, std::string::npos) << texts[0];
    const std::string xref = texts[0].substr(at + tag.size(), texts[0].find('<', at) - at - tag.size());
    EXPECT_NE(xref, "000000");
    CstaMonitorRecord record;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory(xref.c_str(), record), 0) << xref;
    EXPECT_STREQ(record.m_deviceDN, "2001");
    EXPECT_STREQ(record.m_requester, "7777");

    // Out of service: administratively blocked.
    ASSERT_EQ(RSS::rssSeedSubscriberAccess("2005", "1", "0"), RSS::RSS_OK);
    snapshot("2005", "");
    texts = drain();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "<systemResourceAvailability>deviceOutOfService")) << texts[0];
    EXPECT_FALSE(has(texts[0], "<SnapshotDeviceResponse")) << texts[0];
}

// The kind of the device's call goes with the answer as an empty vendor
// marker: a secondary keyset line (for applications without shared bridged
// appearances), an intercom call, or a broadcast call (for applications
// that take the private data).
TEST_F(CstaSnapShotDevice, TheKindOfTheDevicesCallIsMarked)
{
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();
    const struct
    {
        const char* what;
        int32_t flags;
        int32_t flags2;
        const char* keyId;
        const char* marker;  // "" none
    } cases[] = {
        {"a secondary line", CCFLAG_KEYSET_SECONDARYLINE, 0, "4100", ":secondaryLine"},
        {"an intercom call", CCFLAG_BROADCAST, CCFLAG2_INTERCOM, "", ":intercom"},
        {"a broadcast call", CCFLAG_BROADCAST, 0, "", ":broadcast"},
        {"a plain call", 0, 0, "", ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A reserved line: reported without asking the call engine.
        cCstaCallContext ctx;
        std::snprintf(ctx.m_deviceDN, sizeof ctx.m_deviceDN, "%s", "2001");
        std::snprintf(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, "%s", std::string(32, 'F').c_str());
        std::snprintf(ctx.m_keyId, sizeof ctx.m_keyId, "%s", c.keyId);
        ctx.m_connectionState = CSTA_INITIATED;
        ctx.m_flags = c.flags;
        ctx.m_flags2 = c.flags2;
        char rcid[33];
        std::snprintf(rcid, sizeof rcid, "CDCDCDCDCDCDCDCDCDCDCDCDCDCD%04d", ++n);
        cCstaCallContext::reportedCallIdStringToBin(rcid, ctx.m_reportedCallId);
        const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx);
        ASSERT_TRUE(rc == 0 || rc == -7) << rc;
        snapshot("2001", "");
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_TRUE(has(texts[0], rcid)) << c.what << ": " << texts[0];
        for (const char* marker : {":secondaryLine", ":intercom", ":broadcast"})
            EXPECT_EQ(has(texts[0], std::string(marker) + ">"), std::string(marker) == c.marker)
                << c.what << " " << marker << ": " << texts[0];
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.m_cstaCtxId);
    }
}

// The services a call's entry offers are those its context was last told
// (its stored mask), and none while the node sends no services permitted.
TEST_F(CstaSnapShotDevice, ACallOffersTheServicesItsContextWasLastTold)
{
    cCstaCallContext ctx;
    std::snprintf(ctx.m_deviceDN, sizeof ctx.m_deviceDN, "%s", "2001");
    std::snprintf(ctx.m_uceCallContextId, sizeof ctx.m_uceCallContextId, "%s", std::string(32, 'F').c_str());
    ctx.m_connectionState = CSTA_INITIATED;
    ctx.m_servicesPermitted = 1 << 11;  // single-step transfer alone
    char rcid[33] = "CDCDCDCDCDCDCDCDCDCDCDCDCDCD0077";
    cCstaCallContext::reportedCallIdStringToBin(rcid, ctx.m_reportedCallId);
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(ctx);
    ASSERT_TRUE(rc == 0 || rc == -7) << rc;
    ASSERT_EQ(SDAL::sdalSeedCstaAppOptions("127.0.0.7", true, false), SDAL::SDAL_CSTA_OK);
    CstaCacheCstaAppData::get_instance().reset();

    const struct
    {
        const char* setting;
        bool offered;
    } cases[] = {{"YES", true}, {"NO", false}};
    for (const auto& c : cases)
    {
        std::ofstream(m_dir + "/etc/config") << "wiB/CSTA/sendingServicesPermittedEnabled = " << c.setting << "\n";
        CstaVytData::ReadAll();
        snapshot("2001", "");
        const std::vector<std::string> texts = drain();
        ASSERT_EQ(texts.size(), 1u) << c.setting;
        EXPECT_TRUE(has(texts[0], rcid)) << texts[0];
        EXPECT_EQ(has(texts[0], "<singleStepTransfer>true"), c.offered) << c.setting << ": " << texts[0];
        EXPECT_FALSE(has(texts[0], ">true</clearConnection>") || has(texts[0], "<clearConnection>true"))
            << c.setting << ": the rules' services are not the context's: " << texts[0];
    }
    cCstaCallContext::delCstaCallContextFromSharedMemory(ctx.m_cstaCtxId);
}

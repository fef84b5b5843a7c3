// The SOAP transport: the gateway's event types, the SOAP text, responses
// that need their pending request, and the enterprise-gateway variant of
// outgoing XML. This test process plays the SOAP gateway for replies.
#include "CstaConnectionRecord.h"
#include "CstaNonTCPRequestInfoRecord.h"
#include "CstaPelantrova.h"
#include "CstaStoreFiles.h"
#include "CstaSysStatus.h"
#include "DalDb.h"
#include "SdalCstaApp.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CtigateSoapRequest.h"
#include "TtudMessages.h"
#include "VytCom.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace
{
constexpr const char* SELF = "ctisoaptest";
const std::string NS = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

class CstaSoap : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = vyttest::makeTempDirForProcess("ctigate_soap");
        ::setenv("VYT_NODE_DIR", dir.c_str(), 1);
        for (const char* name : {"VYT_RUN_DIR", "VYT_LOG_DIR", "VYT_CFG_FILE", "VYT_NODE_ID", "VYT_RESTARTED"})
            ::unsetenv(name);
        ::setenv("VYT_LOGICAL_NAME", SELF, 1);
        VytComRegInfo_t reg{};
        ASSERT_EQ(VytComRegister(0x202, &reg), VytSuccess) << VytErrno;
        int dup = 0;
        ASSERT_TRUE(InitCSTATags(CSTA_RULES_FILE, dup));
        CstaVytData::ReadAll();
        std::filesystem::create_directories(dir + "/stores");
        SetCstaStoreDir(dir + "/stores");
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        CleanupCstaRules();
    }
    void SetUp() override
    {
        for (;;)
        {
            VytComMsg_t m{};
            if (VytComReceiveMessage(&m, nullptr, VYT_COM_NOWAIT, 0, 0) != VytSuccess)
                break;
            std::free(m.data);
        }
        CstaConnectionRecord::detachStore();
        NonTCPRequestInfoRecord::detachStore();
        CstaRemoveInstanceStoreFiles(11);
        CstaConnectionRecord::setInstance(11);
        NonTCPRequestInfoRecord::setInstance(11);
        ASSERT_EQ(CstaConnectionRecord::rebuildMappingObjects(), 0);
        ASSERT_EQ(NonTCPRequestInfoRecord::rebuildMappingObjects(), 0);
        CstaConnectionRecord r;
        r.m_connHandle = -2;
        r.m_connType = CONN_TYPE_SOAP;
        r.m_localAddr.ip.setIPAddress("127.0.0.1");
        r.m_remoteAddr.ip.setIPAddress("127.0.0.9");
        r.m_remoteAddr.port = 4711;
        ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    }
    void TearDown() override
    {
        CstaConnectionRecord::detachStore();
        NonTCPRequestInfoRecord::detachStore();
    }
    // The receive information of a request as the dispatcher keeps it: a
    // message this process sent itself (so the reply comes back here).
    static VytComMsgInfo_t receivedRequest() { return ctigatetest::receivedSoapRequest(SELF); }
    // The next reply to this process: the wrapper head and the text.
    static bool reply(ttudMessageOut_t& head, std::string& text)
    {
        VytComMsg_t m{};
        if (VytComReceiveMessage(&m, nullptr, VYT_COM_WAIT, 5000, SRS_CTIGATE_SOAPCLIENT_RESP_MSG) != VytSuccess)
            return false;
        const std::string body(static_cast<const char*>(m.data), static_cast<std::size_t>(m.length));
        std::free(m.data);
        if (body.size() < TTUD_OUT_HEAD_SIZE)
            return false;
        std::memcpy(&head, body.data(), sizeof head);
        text = body.substr(TTUD_OUT_HEAD_SIZE, static_cast<std::size_t>(head.length));
        return true;
    }
    static std::unique_ptr<cElementBase> parse(const std::string& xml)
    {
        std::unique_ptr<cElementBase> e;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, e), XML_OK) << xml;
        return e;
    }
};
} // namespace

TEST(CstaSoapEventType, RootTagsMapGroupByGroup)
{
    const struct
    {
        int tag;
        int type;
    } cases[] = {{1648, 0}, {1710, 1}, {1713, 2}, {1715, 3}, {1717, 4}, {1719, 5}, {1732, 7}, {1741, 9},
                 {1742, 10}, {1848, 11}, {1885, 18}, {1882, 19}, {1912, 28}, {1936, 29}, {1945, 33}, {1959, 34},
                 {1990, 40}, {2097, 41}, {2108, 51}, {2163, 52}, {2179, 65}, {2180, 66}, {2183, 69}, {2187, 70},
                 {2246, 82}, {2308, 83}, {2311, 85}, {2313, 86}, {2326, 99}, {2329, 100}, {2363, 103},
                 {2369, 108}, {2372, 109}, {2377, 110}, {1716, 110}, {0, 110}};
    for (const auto& c : cases)
        EXPECT_EQ(CstaVytMessage::GetSoapEventType(c.tag), c.type) << c.tag;
    std::set<int> produced;
    for (int tag = 0; tag < 4000; ++tag)
        produced.insert(CstaVytMessage::GetSoapEventType(tag));
    for (int never : {6, 8, 104, 105, 106, 107})
        EXPECT_EQ(produced.count(never), 0u) << never;
    EXPECT_EQ(produced.size(), 105u);
}

// An event element made from its name carries the tag the gateway's event
// types are keyed by: every event of the groups gets its own type.
TEST_F(CstaSoap, EventsMadeByNameGetTheirGatewayEventType)
{
    const struct
    {
        const char* name;
        int type;
    } cases[] = {
        {"CallClearedEvent", 12},
        {"DeliveredEvent", 15},
        {"DigitsDialedEvent", 16},
        {"NetworkCapabilitiesChangedEvent", 21},
        {"ChargingEvent", 30},
        {"TelephonyTonesGeneratedEvent", 32},
        {"ServiceCompletionFailureEvent", 33},
        {"ButtonInformationEvent", 41},
        {"SpeakerVolumeEvent", 51},
        {"AgentLoggedOffEvent", 53},
        {"AgentLoggedOnEvent", 54},
        {"AutoAnswerEvent", 58},
        {"AutoWorkModeEvent", 59},
        {"CallBackEvent", 60},
        {"CallBackMessageEvent", 61},
        {"CallerIDStatusEvent", 62},
        {"DoNotDisturbEvent", 63},
        {"RouteingModeEvent", 65},
        {"PartiallyInServiceEvent", 69},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int tag = GetCSTATags().GetIdFromString(c.name);
        ASSERT_GT(tag, 0);
        auto e = cElementBase::Create(tag, GetCSTATags(), XMLNS_ECMA323_ED4);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(CstaVytMessage::GetSoapEventType(e->GetTagId()), c.type);
    }
}

TEST_F(CstaSoap, AnErrorToAnOrdinaryApplicationIsInTheStandardNamespaceWithoutDeclaration)
{
    auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_NONE);
    ASSERT_NE(e, nullptr);
    e->SetData("operation", "invalidDeviceID");
    std::string text;
    ASSERT_TRUE(CstaVytMessage::buildOutgoingXMLForSOAP(text, -2, "0042", "", *e));
    ASSERT_GT(text.size(), 8u);
    EXPECT_EQ(text.substr(4, 4), "0042");
    EXPECT_EQ((static_cast<unsigned char>(text[2]) << 8) | static_cast<unsigned char>(text[3]),
              static_cast<int>(text.size()));
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    EXPECT_NE(text.find("<CSTAErrorCode xmlns=\"" + NS + "\">"), std::string::npos) << text;
    // A text beyond the SOAP limit is not built.
    auto big = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags());
    big->SetData("operation", std::string(CSTA_SOAP_TEXT_MAX, 'x'));
    EXPECT_FALSE(CstaVytMessage::buildOutgoingXMLForSOAP(text, -2, "0042", "", *big));
}

TEST_F(CstaSoap, AResponseGoesOutOnlyOnItsPendingRequestAndOnlyOnce)
{
    auto e = cElementBase::Create(cstatag::SystemStatusResponse, GetCSTATags());
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*e, -2, CSTA_APP_RESPONSE, "0007", "", -1, nullptr));

    const VytComMsgInfo_t info = receivedRequest();
    CstaVytMessage::SetSoapClientRequest("0007", -2, &info);
    CstaVytMessage::SetSoapClientRequest("0008", -2, &info);
    ASSERT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, -2, CSTA_APP_RESPONSE, "0007", "", -1, nullptr));
    ttudMessageOut_t head{};
    std::string text;
    ASSERT_TRUE(reply(head, text));
    EXPECT_EQ(head.conHdl, -2);
    EXPECT_EQ(head.remotePort, 4711);
    EXPECT_EQ(text.substr(4, 4), "0007");
    EXPECT_NE(text.find("<SystemStatusResponse"), std::string::npos);
    // The same invoke id again finds nothing; the other request still waits.
    EXPECT_FALSE(CstaVytMessage::CstaSendXMLToApplication(*e, -2, CSTA_APP_RESPONSE, "0007", "", -1, nullptr));
    EXPECT_TRUE(CstaVytMessage::CstaSendXMLToApplication(*e, -2, CSTA_APP_RESPONSE, "0008", "", -1, nullptr));
    ASSERT_TRUE(reply(head, text));
    EXPECT_EQ(text.substr(4, 4), "0008");
}

TEST_F(CstaSoap, ARequestWithoutConnectionIsAnsweredOnItsOwnReply)
{
    const VytComMsgInfo_t info = receivedRequest();
    ttudMessageIn_t request{};
    request.remoteAddr.setIPAddress("127.0.0.5");
    request.remotePort = 999;
    ASSERT_EQ(CstaVytMessage::CstaReplySoapError(info, request, "resourceLimitExceeded", "0031",
                                                 cstatag::SystemResourceAvailability),
              0);
    ttudMessageOut_t head{};
    std::string text;
    ASSERT_TRUE(reply(head, text));
    EXPECT_EQ(head.remotePort, 999);
    EXPECT_EQ(text.substr(4, 4), "0031");
    EXPECT_NE(text.find("<systemResourceAvailability>resourceLimitExceeded</systemResourceAvailability>"),
              std::string::npos)
        << text;
}

TEST_F(CstaSoap, TheEnterpriseGatewayVariant)
{
    // A snapshot without calls gets one entry for the device itself.
    auto empty = parse("<SnapshotDeviceResponse xmlns=\"" + NS +
                       "\"><crossRefIDorSnapshotData><snapshotData/></crossRefIDorSnapshotData>"
                       "</SnapshotDeviceResponse>");
    ASSERT_TRUE(setupXMLForPelantrova(-2, "4930555", *empty));
    pugi::xml_node info = empty->GetNode("crossRefIDorSnapshotData/snapshotData/snapshotDeviceResponseInfo");
    ASSERT_TRUE(info);
    EXPECT_STREQ(info.child("connectionIdentifier").child("callID").text().get(), "nill");
    EXPECT_STREQ(info.child("localCallState").child("compoundCallState").child("localConnectionState").text().get(),
                 "null");
    EXPECT_FALSE(std::string(info.child("connectionIdentifier").child("deviceID").text().get()).empty());
    // One that has entries keeps their number.
    auto full = parse("<SnapshotDeviceResponse xmlns=\"" + NS +
                      "\"><crossRefIDorSnapshotData><snapshotData><snapshotDeviceResponseInfo><connectionIdentifier>"
                      "<callID>17</callID></connectionIdentifier></snapshotDeviceResponseInfo></snapshotData>"
                      "</crossRefIDorSnapshotData></SnapshotDeviceResponse>");
    ASSERT_TRUE(setupXMLForPelantrova(-2, "4930555", *full));
    EXPECT_EQ(full->GetNode("crossRefIDorSnapshotData/snapshotData").select_nodes("snapshotDeviceResponseInfo").size(),
              1u);

    // Errors about a device that is no local subscriber read invalidDeviceID.
    const struct
    {
        const char* value;
        const char* device;
        const char* sent;
    } errors[] = {{"invalidMonitorObject", "4930999", "invalidDeviceID"},
                  {"privilegeViolationSpecifiedDevice", "", "invalidDeviceID"},
                  {"invalidMonitorObjectx", "4930999", "invalidMonitorObjectx"},
                  {"generic", "4930999", "generic"}};
    for (const auto& c : errors)
    {
        auto e = parse("<CSTAErrorCode xmlns=\"" + NS + "\"><operation>" + c.value + "</operation></CSTAErrorCode>");
        ASSERT_TRUE(setupXMLForPelantrova(-2, c.device, *e));
        std::string v;
        e->GetData("operation", v);
        EXPECT_EQ(v, c.sent) << c.value;
    }

    // A route cross reference keeps what is before its '#' and gets the
    // device's form behind it; without '#' the form is appended.
    auto route = parse("<RouteRequest xmlns=\"" + NS + "\"><routeingCrossRefID>R1#old</routeingCrossRefID>"
                       "</RouteRequest>");
    auto plain = parse("<RouteRequest xmlns=\"" + NS + "\"><routeingCrossRefID>R1</routeingCrossRefID>"
                       "</RouteRequest>");
    ASSERT_TRUE(setupXMLForPelantrova(-2, "4930555", *route));
    ASSERT_TRUE(setupXMLForPelantrova(-2, "4930555", *plain));
    std::string hashed, appended;
    route->GetData("routeingCrossRefID", hashed);
    plain->GetData("routeingCrossRefID", appended);
    ASSERT_EQ(hashed.rfind("R1#", 0), 0u) << hashed;
    EXPECT_EQ(hashed.find("old"), std::string::npos);
    EXPECT_EQ(appended, "R1" + hashed.substr(3));
}

// Normal on a node that runs alone in split-brain operation is reported
// partially disabled; on a node in normal operation it stays normal.
TEST_F(CstaSoap, NormalInSplitBrainOperationIsPartiallyDisabled)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("ctigate_splitbrain") + "/node.db");
    const std::string config = vyttest::makeTempDirForProcess("ctigate_splitbrain_cfg") + "/config";
    ::setenv("VYT_CFG_FILE", config.c_str(), 1);
    for (const bool splitBrain : {true, false})
    {
        std::ofstream(config) << "Quv/Main/SplitBrainOperation = " << (splitBrain ? "VytTrue" : "VytFalse") << "\n";
        cSysStatus::reset();
        cSysStatus::setSysStatus(CSTA_STATUS_NORMAL, true);
        EXPECT_EQ(cSysStatus::getSysStatus(), splitBrain ? CSTA_STATUS_PARTIALLY_DISABLED : CSTA_STATUS_NORMAL)
            << splitBrain;
        int32_t code = -1;
        ASSERT_EQ(SDAL::sdalCstaAppDataModifier::getCstaSystemStatus(code), SDAL::SDAL_CSTA_OK);
        EXPECT_EQ(code, splitBrain ? SDAL::CSTA_SYSTEM_STATUS_PARTIALLY_DISABLED : SDAL::CSTA_SYSTEM_STATUS_OTHER);
    }
    ::unsetenv("VYT_CFG_FILE");
    cSysStatus::reset();
}

// Every reported status change is written to the provisioned data as its
// code; a status that falls back to normal at once stays recorded as sent.
TEST_F(CstaSoap, ReportedStatusesReachTheProvisionedData)
{
    DAL::dalSetDbPath(vyttest::makeTempDirForProcess("ctigate_sysstatus") + "/node.db");
    cSysStatus::reset();
    const struct
    {
        eCstaStatus status;
        int32_t code;
        eCstaStatus after;
    } cases[] = {{CSTA_STATUS_ENABLED, SDAL::CSTA_SYSTEM_STATUS_ENABLED, CSTA_STATUS_NORMAL},
                 {CSTA_STATUS_OVERLOAD_REACHED, SDAL::CSTA_SYSTEM_STATUS_OVERLOAD_REACHED, CSTA_STATUS_OVERLOAD_REACHED},
                 {CSTA_STATUS_DISABLED, SDAL::CSTA_SYSTEM_STATUS_DISABLED, CSTA_STATUS_DISABLED},
                 {CSTA_STATUS_NORMAL, SDAL::CSTA_SYSTEM_STATUS_OTHER, CSTA_STATUS_NORMAL}};
    for (const auto& c : cases)
    {
        cSysStatus::setSysStatus(c.status, true);
        int32_t code = -1;
        ASSERT_EQ(SDAL::sdalCstaAppDataModifier::getCstaSystemStatus(code), SDAL::SDAL_CSTA_OK);
        EXPECT_EQ(code, c.code) << c.status;
        EXPECT_EQ(cSysStatus::getSysStatus(), c.after);
    }
    // Without report nothing is written.
    cSysStatus::setSysStatus(CSTA_STATUS_DISABLED, false);
    int32_t code = -1;
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::getCstaSystemStatus(code), SDAL::SDAL_CSTA_OK);
    EXPECT_EQ(code, SDAL::CSTA_SYSTEM_STATUS_OTHER);
    cSysStatus::reset();
}

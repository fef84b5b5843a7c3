// Monitor requests of applications: the bulk monitor of a connection and
// the application-session rules of hunt-group control.
#include "CstaMonitor.h"

#include "CstaACDRecords.h"
#include "CstaAppSessionRecord.h"
#include "CtigateCstaServiceCases.h"
#include "MlhgTbl.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "CstaXml.h"

#include "CstaMessage.h"
#include "CstaMonitorRecord.h"
#include "CstaRouteRegisterRecord.h"
#include "CtigateServiceFixture.h"
#include "CtigateTraceFile.h"
#include "SdalCstaApp.h"
#include "SdalCstaAppOper.h"
#include "OpLog.h"
#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "OpRtt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string MON_ED4 = "http://www.ecma-international.org/standards/ecma-323/csta/ed4";
constexpr int32_t MON_PLAIN_APP = 6;

class CstaMonitorService : public cCtigateServiceFixture
{
protected:
    CstaMonitorService() : cCtigateServiceFixture("ctimonitortest") {}
    void SetUp() override
    {
        cCtigateServiceFixture::SetUp();
        connection(MON_PLAIN_APP, "127.0.0.8");
        // 127.0.0.7 (connection 5) exchanges internal-service messages with
        // the dispatcher process; 127.0.0.8 is a plain application.
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.7", 0, ""), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaAppInternalService("127.0.0.7", true), SDAL::SDAL_CSTA_OK);
        ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.8", 0, ""), SDAL::SDAL_CSTA_OK);
        int index = 0;
        for (const char* dn : {"2001", "7000"})
        {
            ASSERT_EQ(RSS::rssSeedSubscriber(++index, dn), RSS::RSS_OK);
            ASSERT_EQ(SDAL::sdalSeedServiceAssigned(dn, 0, 1, CSTA_SVC_CSTA), 0);
            ASSERT_EQ(SDAL::sdalSeedServiceData(dn, CSTA_SVC_CSTA, "1,0,0"), 0);
        }
        ASSERT_EQ(MLHG::mlhgSeedGroup("7000", MLHG::MLHG_HUNT_SEQUENCE_MANUAL), MLHG::MLHG_OK);
        CstaACDGroupRecord::detachStore();
        CstaACDGroupRecord::setInstance(11);
        ASSERT_EQ(CstaACDGroupRecord::rebuildMappingObjects(), 0);
        CstaAppSessionRecord::detachStore();
        CstaAppSessionRecord::setInstance(11);
        ASSERT_EQ(CstaAppSessionRecord::rebuildMappingObjects(), 0);
    }
    void TearDown() override
    {
        CstaAppSessionRecord::detachStore();
        CstaACDGroupRecord::detachStore();
        cCtigateServiceFixture::TearDown();
    }
    // The application's session on connection 5.
    static void session(const char* id, int32_t state, int32_t heartBeat)
    {
        CstaAppSessionRecord s;
        std::snprintf(s.m_appSessionID, sizeof s.m_appSessionID, "%s", id);
        s.m_connHndl = APP;
        s.m_duration = 600;
        s.m_state = state;
        s.m_hbtDuration = heartBeat;
        ASSERT_EQ(CstaAppSessionRecord::putCstaAppSessionRecordIntoMemoryAsync(s), 0);
    }
    // MonitorStart of a device, naming a session id when one is given.
    static std::string start(const char* device, const char* sessionId, const char* invoke)
    {
        std::string xml = "<MonitorStart xmlns=\"" + MON_ED4 + "\"><monitorObject><deviceObject>" + device +
                          "</deviceObject></monitorObject>";
        if (sessionId != nullptr)
            xml += std::string("<extensions><privateData><private><vex:sessionID xmlns:vex=\"") +
                   XMLData::DefaultVendorNameSpace() + "\">" + sessionId + "</vex:sessionID></private></privateData></extensions>";
        return run(xml + "</MonitorStart>", APP, invoke, true);
    }
    static std::string stop(const std::string& xref)
    {
        return run("<MonitorStop xmlns=\"" + MON_ED4 + "\"><monitorCrossRefID>" + xref +
                       "</monitorCrossRefID></MonitorStop>",
                   APP, "0009", false);
    }
    static std::string run(const std::string& xml, int32_t handle, const char* invoke, bool isStart)
    {
        tsMessageWrapper w;
        EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
        if (w.m_element == nullptr)
            return {};
        w.m_msgType = w.m_element->GetTagId();
        w.m_connHandle = handle;
        std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", invoke);
        CstaCacheCstaAppData::get_instance().reset();
        {
            CstaMonitor monitor(w, nullptr);
            if (isStart)
                monitor.MonitorStart(nullptr);
            else
                monitor.MonitorStop();
        }
        const std::vector<std::string> texts = drain();
        EXPECT_EQ(texts.size(), 1u);
        return texts.empty() ? std::string() : texts.front();
    }
    static std::string xrefIn(const std::string& text)
    {
        const std::string open = "<monitorCrossRefID>";
        const std::size_t at = text.find(open);
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + open.size();
        return text.substr(from, text.find('<', from) - from);
    }
    static std::vector<CstaMonitorRecord> monitorsOf(const char* dn)
    {
        std::list<CstaMonitorRecord> records;
        int32_t count = 0;
        CstaMonitorRecord::getCstaMonitorRecordFromMemory(dn, records, count, true);
        return {records.begin(), records.end()};
    }
    static bool hasGroupRecord(const char* pilot)
    {
        CstaACDGroupRecord r;
        return CstaACDGroupRecord::getCstaACDGroupRecordFromMemory(pilot, r) == 0;
    }
    void configure(const std::string& lines)
    {
        std::ofstream(m_dir + "/etc/config") << lines;
        CstaVytData::ReadAll();
    }
    // MonitorStart of the bulk device as the system-manager stage runs it;
    // the one text sent back.
    static std::string startBulk(int32_t handle, const char* invoke)
    {
        return run("<MonitorStart xmlns=\"" + MON_ED4 +
                       "\"><monitorObject><deviceObject>BBBB</deviceObject></monitorObject></MonitorStart>",
                   handle, invoke, true);
    }
    // The cross-reference ids of the bulk monitors of a connection.
    static std::vector<std::string> bulkOf(int32_t handle)
    {
        std::list<CstaMonitorRecord> records;
        int32_t count = 0;
        std::vector<std::string> ids;
        if (CstaMonitorRecord::getCstaMonitorRecordFromMemory(CstaMonitorRecord::BULK_DEVICE, records, count, true) != 0)
            return ids;
        for (const CstaMonitorRecord& r : records)
            if (r.m_connHandle == handle)
                ids.emplace_back(r.m_monitorXrefId);
        return ids;
    }
};
} // namespace

// Only an application provisioned for the dispatcher's internal services
// monitors in bulk; its second bulk monitor replaces the first once stored,
// and a refused one leaves the first running.
// Every filter bit blocks the event its filter names ("delivered" blocks
// DeliveredEvent) and no other: the first entry naming an event decides.
TEST_F(CstaMonitorService, EachFilterBitBlocksTheEventItsFilterNames)
{
    const NameSpaceLookupTable& tags = GetCSTATags();
    const int start = tags.GetIdFromString("MonitorStart");
    ASSERT_GE(start, 0);
    const auto masks = [](int bit, bool only, int32_t m[3]) {
        for (int k = 0; k < 3; ++k)
            m[k] = only ? 0 : -1;
        const auto b = static_cast<int32_t>(1u << (bit % 32));
        m[bit / 32] = only ? b : (m[bit / 32] & ~b);
    };
    // The event of each bit, from the filter element the bit writes.
    std::vector<int> eventOf;
    for (int bit = 0; bit < 96; ++bit)
    {
        int32_t m[3];
        masks(bit, true, m);
        std::unique_ptr<cElementBase> e = cElementBase::Create(start, tags);
        ASSERT_NE(e, nullptr);
        CstaMonitor::WriteFilter(*e, "requestedMonitorFilter", m[0], m[1], m[2]);
        const pugi::xml_node filter = e->GetNode("requestedMonitorFilter").first_child().first_child();
        if (!filter)
            break;
        std::string name = filter.name();
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        eventOf.push_back(tags.GetIdFromString(name + "Event"));
    }
    ASSERT_GE(eventOf.size(), 60u);
    int named = 0;
    for (std::size_t bit = 0; bit < eventOf.size(); ++bit)
    {
        const int tag = eventOf[bit];
        if (tag < 0)
            continue;
        ++named;
        const auto first = static_cast<int>(std::find(eventOf.begin(), eventOf.end(), tag) - eventOf.begin());
        int32_t m[3];
        masks(first, true, m);
        EXPECT_TRUE(CstaMonitor::EventBlocked(tag, m[0], m[1], m[2])) << tags.GetStringFromId(tag);
        masks(first, false, m);
        EXPECT_FALSE(CstaMonitor::EventBlocked(tag, m[0], m[1], m[2])) << tags.GetStringFromId(tag);
    }
    EXPECT_GE(named, 20);
    // A tag no filter names, and an unknown one, are never blocked.
    EXPECT_FALSE(CstaMonitor::EventBlocked(start, -1, -1, -1));
    EXPECT_FALSE(CstaMonitor::EventBlocked(-7, -1, -1, -1));
}

TEST_F(CstaMonitorService, TheBulkMonitorIsForTheDispatchersApplicationAndReplacesItsOldOne)
{
    std::string text = startBulk(MON_PLAIN_APP, "0001");
    EXPECT_TRUE(has(text, "invalidMonitorObject")) << text;
    EXPECT_TRUE(has(text, "0001")) << text;
    EXPECT_TRUE(bulkOf(MON_PLAIN_APP).empty());

    text = startBulk(APP, "0002");
    EXPECT_TRUE(has(text, "MonitorStartResponse")) << text;
    std::vector<std::string> ids = bulkOf(APP);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].rfind(CstaMonitorRecord::BULK_XREF_PREFIX, 0), 0u) << ids[0];
    EXPECT_TRUE(has(text, "<monitorCrossRefID>" + ids[0] + "</monitorCrossRefID>")) << text;
    const std::string first = ids[0];

    // Two monitors in the store (2001's and the bulk one): at a limit of two
    // the replacement does not count the monitor it replaces.
    configure("wiB/CSTA/MaxMonitoredEndpoints = 2\n");
    text = startBulk(APP, "0003");
    EXPECT_TRUE(has(text, "MonitorStartResponse")) << text;
    ids = bulkOf(APP);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0], first);
    EXPECT_TRUE(has(text, ids[0])) << text;

    // At a limit of one the replacement is refused and the old monitor stays.
    const std::string kept = ids[0];
    configure("wiB/CSTA/MaxMonitoredEndpoints = 1\n");
    text = startBulk(APP, "0004");
    EXPECT_TRUE(has(text, "objectMonitorLimitExceeded")) << text;
    ids = bulkOf(APP);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], kept);
}

// The session id a MonitorStart names must be its connection's session; a
// hunt-group pilot is monitored only while that session is active with a
// heartbeat, and then the monitor with the session id controls the group,
// comes back under the same id when asked again, and gives the pilot its
// group record until the last monitor of the pilot stops.
TEST_F(CstaMonitorService, ApplicationSessionsDecideWhoMonitorsAndControlsAHuntGroup)
{
    const struct
    {
        const char* device;
        const char* sessionId; // in the request
        const char* stored;    // the connection's session, none when null
        int32_t state;
        int32_t heartBeat;
        const char* error; // null: started
    } cases[] = {
        {"2001", "000000041", nullptr, 0, 0, "invalidParameterValue"},
        {"2001", nullptr, nullptr, 0, 0, nullptr},
        {"2001", "000000042", "000000041", CtigateAppSessionActive, 30, "invalidParameterValue"},
        {"2001", "000000041", "000000041", CtigateAppSessionActive, 0, nullptr},
        {"7000", "000000041", "000000041", CtigateAppSessionActive, 0, "invalidConnectionState"},
        {"7000", nullptr, "000000041", CtigateAppSessionDisconnected, 30, "invalidConnectionState"},
        {"7000", nullptr, "000000041", CtigateAppSessionActive, 30, nullptr},
    };
    for (const auto& c : cases)
    {
        CstaAppSessionRecord::clearStoreAsync();
        if (c.stored != nullptr)
            session(c.stored, c.state, c.heartBeat);
        const std::size_t before = monitorsOf(c.device).size();
        const std::string text = start(c.device, c.sessionId, "0005");
        const std::string label = std::string(c.device) + " " + (c.sessionId != nullptr ? c.sessionId : "-");
        if (c.error != nullptr)
        {
            EXPECT_TRUE(has(text, c.error)) << label << ": " << text;
            EXPECT_EQ(monitorsOf(c.device).size(), before) << label;
            continue;
        }
        EXPECT_TRUE(has(text, "MonitorStartResponse")) << label << ": " << text;
        EXPECT_EQ(has(text, "sessionID"), c.sessionId != nullptr) << label << ": " << text;
        ASSERT_EQ(monitorsOf(c.device).size(), before + 1) << label;
        for (const CstaMonitorRecord& r : monitorsOf(c.device))
        {
            EXPECT_FALSE(r.m_controllingApp) << label;
        }
        EXPECT_TRUE(stop(xrefIn(text)).find("MonitorStopResponse") != std::string::npos) << label;
    }

    // The controlling monitor of the pilot.
    CstaAppSessionRecord::clearStoreAsync();
    session("000000041", CtigateAppSessionActive, 30);
    EXPECT_FALSE(hasGroupRecord("7000"));
    const std::string first = start("7000", "000000041", "0006");
    const std::string xref = xrefIn(first);
    ASSERT_FALSE(xref.empty()) << first;
    EXPECT_TRUE(has(first, "000000041")) << first;
    std::vector<CstaMonitorRecord> pilot = monitorsOf("7000");
    ASSERT_EQ(pilot.size(), 1u);
    EXPECT_TRUE(pilot[0].m_controllingApp);
    EXPECT_STREQ(pilot[0].m_sessionId, "000000041");
    EXPECT_TRUE(hasGroupRecord("7000"));
    MLHG::MlhgData group{};
    ASSERT_EQ(MLHG::MlhgTblModifier::getMlhg("7000", group), MLHG::MLHG_OK);
    EXPECT_TRUE(group.manualMode);

    // Asked again, the same monitor answers.
    EXPECT_EQ(xrefIn(start("7000", "000000041", "0007")), xref);
    EXPECT_EQ(monitorsOf("7000").size(), 1u);
    // A passive monitor beside it; stopping one of two keeps the group record.
    const std::string passive = xrefIn(start("7000", nullptr, "0008"));
    ASSERT_FALSE(passive.empty());
    EXPECT_NE(passive, xref);
    EXPECT_TRUE(has(stop(passive), "MonitorStopResponse"));
    EXPECT_TRUE(hasGroupRecord("7000"));
    EXPECT_TRUE(has(stop(xref), "MonitorStopResponse"));
    EXPECT_FALSE(hasGroupRecord("7000"));
    EXPECT_TRUE(monitorsOf("7000").empty());
}

// A refused MonitorStart names in its negative line the cross-reference id
// the request had come to: none for a refusal before one was made, the new
// monitor's for a refusal of the store.
TEST_F(CstaMonitorService, ANegativeStartIsTracedWithTheCrossReferenceItCameTo)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctimonitornegative", CSTA_TRC_ERR | CSTA_TRC_INF));
    std::string text = start("2001", "000000041", "0011");
    EXPECT_TRUE(has(text, "invalidParameterValue")) << text;
    std::string traced = trace.since();
    EXPECT_NE(traced.find("LVL1: Sending a negative Monitor Start acknowledgement for cross ref id , error = "
                          "invalidParameterValue\n"),
              std::string::npos)
        << traced;

    ASSERT_TRUE(has(start("2001", nullptr, "0012"), "MonitorStartResponse"));
    configure("wiB/CSTA/MaxMonitoredEndpoints = 1\n");
    trace.mark();
    text = start("2001", nullptr, "0013");
    EXPECT_TRUE(has(text, "objectMonitorLimitExceeded")) << text;
    traced = trace.since();
    const std::string line = "LVL1: Sending a negative Monitor Start acknowledgement for cross ref id ";
    const std::size_t at = traced.find(line);
    ASSERT_NE(at, std::string::npos) << traced;
    const std::string named = traced.substr(at + line.size(), traced.find(',', at) - at - line.size());
    EXPECT_FALSE(named.empty()) << traced;
    for (const CstaMonitorRecord& r : monitorsOf("2001"))
        EXPECT_NE(named, r.m_monitorXrefId);
    cCtigateTraceFile::quiet();
}

// A filter naming the dispatcher connection marks the application's
// connection as the one of the bulk monitors.
TEST_F(CstaMonitorService, AFilterNamingTheDispatcherConnectionMarksTheConnection)
{
    const auto startWith = [&](const std::string& extra) {
        return run("<MonitorStart xmlns=\"" + MON_ED4 + "\"><monitorObject><deviceObject>2001</deviceObject>"
                       "</monitorObject>" + extra + "</MonitorStart>",
                   MON_PLAIN_APP, "0021", true);
    };
    int32_t handle = 0;
    std::string text = startWith("<requestedMonitorFilter><callcontrol><delivered>true</delivered></callcontrol>"
                                 "</requestedMonitorFilter>");
    EXPECT_TRUE(has(text, "MonitorStartResponse")) << text;
    EXPECT_FALSE(CstaConnectionRecord::FindConnectionWithFlag(CSTA_CONN_FLAG_DISPPROC_MONITORS, handle));
    text = startWith("<requestedMonitorFilter><voiceUnit><dispatcherConnection>true</dispatcherConnection>"
                     "</voiceUnit></requestedMonitorFilter>");
    EXPECT_TRUE(has(text, "MonitorStartResponse")) << text;
    ASSERT_TRUE(CstaConnectionRecord::FindConnectionWithFlag(CSTA_CONN_FLAG_DISPPROC_MONITORS, handle));
    EXPECT_EQ(handle, MON_PLAIN_APP);
}

namespace
{
class CstaMonitorDevices : public CstaMonitorService
{
protected:
// MonitorStart on a connection, the application at peer; the texts sent
// back (a SOAP connection without a pending request sends none).
static std::vector<std::string> startOn(int32_t handle, const char* peer, const std::string& object, char* xrefOut = nullptr)
{
    const std::string xml = "<MonitorStart xmlns=\"" + MON_ED4 + "\"><monitorObject>" + object +
                            "</monitorObject></MonitorStart>";
    tsMessageWrapper w;
    EXPECT_EQ(cElementBase::Parse(xml.data(), xml.size(), GetCSTATags(), sXmlLimits{}, w.m_element), XML_OK) << xml;
    if (w.m_element == nullptr)
        return {};
    w.m_msgType = w.m_element->GetTagId();
    w.m_connHandle = handle;
    w.m_peerAddr.setIPAddress(peer);
    std::snprintf(w.m_invokeId, sizeof w.m_invokeId, "%s", "0031");
    CstaCacheCstaAppData::get_instance().reset();
    {
        CstaMonitor monitor(w, xrefOut != nullptr ? "2001" : nullptr);
        monitor.MonitorStart(xrefOut);
    }
    return drain();
}

static std::string operatorLog()
{
    std::ifstream in(OpLogFilePath());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
};
} // namespace

// A device given as a device number is a network-interface device: it is
// monitored when a trunk endpoint carries that number and the endpoint's
// profile has the endpoint-profile service; the monitor keeps the number
// as given and is marked as one of a network-interface device.
TEST_F(CstaMonitorDevices, NetworkInterfaceDevicesAreMonitoredByTheirEndpointsProfile)
{
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(1, 501, 60), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("60", 1, 1, CSTA_SVC_ENDPOINT_PROFILE), SDAL::SDAL_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceData("60", CSTA_SVC_ENDPOINT_PROFILE, "1,0,0,0,0,1"), SDAL::SDAL_OK);
    // An endpoint whose profile lacks the service.
    ASSERT_EQ(SDAL::sdalSeedCstaEndpoint(2, 502, 61), SDAL::SDAL_CSTA_OK);
    const struct
    {
        const char* number;
        bool started;
    } cases[] = {
        {"501", true},
        {"502", false},   // the profile has no endpoint-profile service
        {"503", false},   // no endpoint has the number
        {"50x1", false},  // no device number
        {"", false},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::string> texts =
            startOn(APP, "127.0.0.7", std::string("<deviceObject typeOfNumber=\"deviceNumber\">") + c.number +
                                          "</deviceObject>");
        ASSERT_EQ(texts.size(), 1u) << c.number;
        const std::vector<CstaMonitorRecord> records = monitorsOf(c.number);
        if (!c.started)
        {
            EXPECT_TRUE(has(texts[0], "invalidMonitorObject")) << c.number << ": " << texts[0];
            EXPECT_TRUE(records.empty()) << c.number;
            continue;
        }
        EXPECT_TRUE(has(texts[0], "MonitorStartResponse")) << texts[0];
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0].m_networkInterfaceDevice);
        EXPECT_EQ(xrefIn(texts[0]), records[0].m_monitorXrefId);
    }
    // The same number without the device-number type is an ordinary device
    // (without the CSTA service here).
    const std::vector<std::string> plain = startOn(APP, "127.0.0.7", "<deviceObject>501</deviceObject>");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(has(plain[0], "invalidMonitorObject")) << plain[0];
    EXPECT_EQ(monitorsOf("501").size(), 1u);
}

// An enterprise-gateway application names the device by its endpoint id
// and extension: the monitor watches the subscriber, takes the device as
// given for its cross-reference id, and the application gets one monitor
// per device.
TEST_F(CstaMonitorDevices, AGatewayApplicationHasOneMonitorPerDeviceUnderTheDeviceItNamed)
{
    constexpr int32_t GATEWAY = -2;
    CstaConnectionRecord r;
    r.m_connHandle = GATEWAY;
    r.m_connType = CONN_TYPE_SOAP;
    r.m_remoteAddr.ip.setIPAddress("127.0.0.20");
    std::snprintf(r.m_remoteAddrText, sizeof r.m_remoteAddrText, "127.0.0.20");
    ASSERT_EQ(CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(r), 0);
    ASSERT_EQ(SDAL::sdalSeedCstaApp("127.0.0.20", SDAL::CSTA_APP_TYPE_EBG, "gw"), SDAL::SDAL_CSTA_OK);
    SDAL::sCstaAppOperData oper;
    oper.m_eid = "4711";
    oper.m_npId = 1;
    ASSERT_EQ(SDAL::sdalSeedCstaAppOperData("127.0.0.20", oper), SDAL::SDAL_CSTA_OK);

    const std::size_t before = monitorsOf("2001").size();
    startOn(GATEWAY, "127.0.0.20", "<deviceObject>47112001</deviceObject>");
    std::vector<CstaMonitorRecord> records = monitorsOf("2001");
    ASSERT_EQ(records.size(), before + 1);
    CstaMonitorRecord mine;
    ASSERT_EQ(CstaMonitorRecord::getCstaMonitorRecordFromMemory("47112001", mine), 0);
    EXPECT_STREQ(mine.m_deviceDN, "2001");
    EXPECT_EQ(mine.m_connHandle, GATEWAY);

    // A second monitor of the device from the gateway is refused.
    startOn(GATEWAY, "127.0.0.20", "<deviceObject>47112001</deviceObject>");
    EXPECT_EQ(monitorsOf("2001").size(), before + 1);
    // An ordinary application monitors the device as often as it asks.
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<std::string> texts = startOn(MON_PLAIN_APP, "127.0.0.8", "<deviceObject>2001</deviceObject>");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(has(texts[0], "MonitorStartResponse")) << texts[0];
    }
    EXPECT_EQ(monitorsOf("2001").size(), before + 3);
}

// A device is monitored while its CSTA service is there and not denied; an
// assigned but inactive service does not keep the monitor away.
TEST_F(CstaMonitorDevices, AnInactiveCstaServiceIsMonitoredADeniedOneIsNot)
{
    for (const auto& c : CTIGATE_CSTA_SERVICE_CASES)
    {
        ASSERT_EQ(SDAL::sdalSeedServiceData("2001", CSTA_SVC_CSTA, c.record), 0);
        const std::size_t before = monitorsOf("2001").size();
        const std::vector<std::string> texts = startOn(MON_PLAIN_APP, "127.0.0.8", "<deviceObject>2001</deviceObject>");
        ASSERT_EQ(texts.size(), 1u) << c.record;
        EXPECT_EQ(has(texts[0], "MonitorStartResponse"), c.provisioned) << c.record << ": " << texts[0];
        EXPECT_EQ(has(texts[0], "invalidMonitorObject"), !c.provisioned) << c.record << ": " << texts[0];
        EXPECT_EQ(monitorsOf("2001").size(), before + (c.provisioned ? 1 : 0)) << c.record;
    }
}

// A device that may not be monitored is written to the operator log with
// the application's address; an internal request is only told "000000".
TEST_F(CstaMonitorDevices, ARefusedDeviceIsWrittenToTheOperatorLog)
{
    const std::string line =
        "CSTA request=MonitorStart received for device not provisioned with CSTA=2999 from application with "
        "IPAddress 127.0.0.7";
    EXPECT_EQ(operatorLog().find(line), std::string::npos);
    const std::vector<std::string> texts = startOn(APP, "127.0.0.7", "<deviceObject>2999</deviceObject>");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(has(texts[0], "invalidMonitorObject")) << texts[0];
    const std::string log = operatorLog();
    const std::size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.rfind("evt=0x6001D", at), std::string::npos) << log;

    const std::string internal =
        "CSTA request=MonitorStart received for device not provisioned with CSTA=2998";
    char xref[19];
    std::memset(xref, 'x', sizeof xref);
    EXPECT_TRUE(startOn(APP, "127.0.0.7", "<deviceObject>2998</deviceObject>", xref).empty());
    EXPECT_EQ(std::string(xref, 6), "000000");
    EXPECT_EQ(xref[6], '\0');
    EXPECT_EQ(operatorLog().find(internal), std::string::npos);
}

// An internal request (with a result buffer) is told in the trace what it
// was handed, whether the monitor was set up or refused; nothing is sent.
TEST_F(CstaMonitorDevices, AnInternalRequestIsTracedWithTheCrossReferenceItGets)
{
    cCtigateTraceFile trace;
    ASSERT_TRUE(trace.start("ctimonitorbuffertrace", CSTA_TRC_ERR | CSTA_TRC_INF));
    char xref[19];
    EXPECT_TRUE(startOn(APP, "127.0.0.7", "<deviceObject>2998</deviceObject>", xref).empty());
    EXPECT_NE(trace.since().find("LVL1: MonitorStart() - Not sending response and returning xrefId 000000 for device "
                                 "2998 by request of 2001\n"),
              std::string::npos)
        << trace.since();
    ASSERT_EQ(RSS::rssSeedSubscriber(3, "2002"), RSS::RSS_OK);
    ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 1, CSTA_SVC_CSTA), 0);
    ASSERT_EQ(SDAL::sdalSeedServiceData("2002", CSTA_SVC_CSTA, "1,0,0"), 0);
    trace.mark();
    EXPECT_TRUE(startOn(APP, "127.0.0.7", "<deviceObject>2002</deviceObject>", xref).empty());
    const std::string made(xref, ::strnlen(xref, sizeof xref));
    ASSERT_NE(made, "000000");
    EXPECT_NE(trace.since().find("LVL1: MonitorStart() - Not sending response and returning xrefId " + made +
                                 " for device 2002 by request of 2001\n"),
              std::string::npos)
        << trace.since();
    cCtigateTraceFile::quiet();
}

// A controlling monitor taken over again marks its device as monitored by
// the application in the provisioning data once more (the mark may have
// gone with a lost link).
TEST_F(CstaMonitorDevices, AReestablishedControllingMonitorMarksItsDeviceMonitoredAgain)
{
    session("000000041", CtigateAppSessionActive, 30);
    const std::string xref = xrefIn(start("7000", "000000041", "0041"));
    ASSERT_FALSE(xref.empty());
    bool monitoring = false;
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::isMonitoring("127.0.0.7", "7000", monitoring), SDAL::SDAL_CSTA_OK);
    EXPECT_TRUE(monitoring);

    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr("127.0.0.7");
    SDAL::cActiveDevice device;
    device.setCstaDeviceId("7000");
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::stopMonitoring(app, device, false, false), SDAL::SDAL_CSTA_OK);
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::isMonitoring("127.0.0.7", "7000", monitoring), SDAL::SDAL_CSTA_OK);
    ASSERT_FALSE(monitoring);

    EXPECT_EQ(xrefIn(start("7000", "000000041", "0042")), xref);
    EXPECT_EQ(monitorsOf("7000").size(), 1u);
    ASSERT_EQ(SDAL::sdalCstaAppDataModifier::isMonitoring("127.0.0.7", "7000", monitoring), SDAL::SDAL_CSTA_OK);
    EXPECT_TRUE(monitoring);
}

namespace
{
// An application's connection goes while it monitors devices; the work
// thread runs the clean-up.
class CstaMonitorDisconnect : public CstaMonitorDevices
{
protected:
    void SetUp() override
    {
        CstaMonitorDevices::SetUp();
        ASSERT_EQ(RSS::rssSeedSubscriber(3, "2002"), RSS::RSS_OK);
        ASSERT_EQ(SDAL::sdalSeedServiceAssigned("2002", 0, 1, CSTA_SVC_CSTA), 0);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", CSTA_SVC_CSTA, "1,0,0"), 0);
        CstaRouteRegisterRecord::detachStore();
        CstaRouteRegisterRecord::setInstance(11);
        ASSERT_EQ(CstaRouteRegisterRecord::rebuildMappingObjects(), 0);
        OpRttInit(-1, "ctidisconnecttrace");
        cstaInitOpRtt();
        ASSERT_EQ(OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_ERR), 0);
        OpRttReopen();
    }
    void TearDown() override
    {
        cDataFlowManager::destroyInstance();
        CstaRouteRegisterRecord::detachStore();
        CstaMonitorDevices::TearDown();
    }
    // Waits until the work thread has run everything queued so far and
    // everything that queued in turn.
    static bool workThreadIdle()
    {
        auto idle = std::make_shared<std::atomic<bool>>(false);
        lookWhenRun(idle);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!idle->load() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return idle->load();
    }
    // Queues a look at the queue: empty once it runs, or it queues itself
    // again behind what is there.
    static void lookWhenRun(const std::shared_ptr<std::atomic<bool>>& idle)
    {
        cDataFlowManager::getInstance()->enqueue(new cFunctionWork([idle] {
            if (cDataFlowManager::getInstance()->size() == 0)
                *idle = true;
            else
                lookWhenRun(idle);
        }));
    }
    static bool monitoring(const char* app, const char* dn)
    {
        bool on = false;
        EXPECT_EQ(SDAL::sdalCstaAppDataModifier::isMonitoring(app, dn, on), SDAL::SDAL_CSTA_OK);
        return on;
    }
    static std::string routeing(const char* dn)
    {
        std::string ip;
        EXPECT_EQ(SDAL::sdalCstaAppDataModifier::routeingApplication(dn, ip), SDAL::SDAL_CSTA_OK);
        return ip;
    }
    static std::size_t traceSize()
    {
        OpRttReopen();
        std::ifstream in(OpRttTraceFilePath(), std::ios::ate);
        return in ? static_cast<std::size_t>(in.tellg()) : 0;
    }
    static std::string traceSince(std::size_t from)
    {
        OpRttReopen();
        std::ifstream in(OpRttTraceFilePath());
        const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return from < trace.size() ? trace.substr(from) : std::string();
    }
};
} // namespace

// However the connection goes, each of its monitors and route registrations
// is withdrawn under its application's address, though the connection
// record is deleted before the work thread gets to them: no device stays
// marked as monitored or routed by the application, another application's
// marks stay, and an application on the same address and handle then
// monitors the devices afresh.
TEST_F(CstaMonitorDisconnect, ADisconnectedApplicationLeavesNoDeviceMonitoredOrRoutedByIt)
{
    const struct
    {
        const char* how;
        void (*disconnect)(int32_t handle, const char* transport);
    } cases[] = {
        {"the application left",
         [](int32_t handle, const char* transport) {
             ttudConDisconnect_t m{};
             m.conHdl = handle;
             CstaTtud::Disconnect(m, transport);
         }},
        {"the connection is cleared",
         [](int32_t handle, const char*) { CstaVytMessage::CleanupForDisconnect(handle, false); }},
        {"ctigate disconnects the application",
         [](int32_t handle, const char*) { CstaVytMessage::DisconnectFromApplication(handle, false); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        // The application monitors 2001 twice (three times in the first
        // case, with the fixture's monitor) and 2002 once; another
        // application monitors 2001.
        for (const char* dn : {"2001", "2001", "2002"})
            ASSERT_TRUE(has(startOn(APP, "127.0.0.7", std::string("<deviceObject>") + dn + "</deviceObject>").at(0),
                            "MonitorStartResponse"));
        ASSERT_TRUE(
            has(startOn(MON_PLAIN_APP, "127.0.0.8", "<deviceObject>2001</deviceObject>").at(0), "MonitorStartResponse"));
        CstaRouteRegisterRecord route("2002", "R000012002", APP);
        ASSERT_EQ(CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(route), 0);
        ASSERT_TRUE(monitoring("127.0.0.7", "2001"));
        ASSERT_TRUE(monitoring("127.0.0.7", "2002"));
        ASSERT_EQ(routeing("2002"), "127.0.0.7");

        const std::size_t traceFrom = traceSize();
        c.disconnect(APP, m_self);
        ASSERT_TRUE(workThreadIdle());
        drainAll();
        const std::string trace = traceSince(traceFrom);
        EXPECT_EQ(trace.find("Cannot find connection record for handle"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("could not find connectionHandle"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("CstaConnectionRecord error (OBJ_NOT_FOUND), handle=5"), std::string::npos) << trace;
        std::list<CstaMonitorRecord> left;
        int32_t count = 0;
        CstaMonitorRecord::getCstaMonitorRecordFromMemory(APP, left, count, false);
        EXPECT_EQ(count, 0);
        EXPECT_FALSE(monitoring("127.0.0.7", "2001"));
        EXPECT_FALSE(monitoring("127.0.0.7", "2002"));
        EXPECT_TRUE(monitoring("127.0.0.8", "2001"));
        EXPECT_EQ(routeing("2002"), "");
        bool routed = true;
        CstaRouteRegisterRecord::isDNRouteing("2002", routed);
        EXPECT_FALSE(routed);
        CstaConnectionRecord gone;
        EXPECT_NE(CstaConnectionRecord::getCstaConnectionRecordFromMemory(APP, gone), 0);

        // A new application on the handle monitors 2002; its stop leaves the
        // device unmarked again (no count of the old monitors is left over).
        connection(APP, "127.0.0.7");
        const std::string xref = xrefIn(startOn(APP, "127.0.0.7", "<deviceObject>2002</deviceObject>").at(0));
        ASSERT_FALSE(xref.empty());
        EXPECT_TRUE(monitoring("127.0.0.7", "2002"));
        EXPECT_TRUE(has(stop(xref), "MonitorStopResponse"));
        EXPECT_FALSE(monitoring("127.0.0.7", "2002"));
        // The next case disconnects that application.
    }
}

// The CTI road on the wire: the transport process, uagate, callcored with the
// CSTA plug-in and ctigate under vytnode on loopback; sipp plays the phones
// of 2001 and 2002, the test CTI application speaks ECMA-323/354 to ctigate
// over TCP. An application starts a session, monitors 2001, asks for a call
// from 2001 to 2002, both phones answer, the monitor gets the call's events,
// the application clears the call. After every scenario the node let go of
// the call: no call context in the engine's store, uagate's pools back, no
// call context left in ctigate's store, one call record, no unexpected
// operator-log error.
#include "uagateCallFixture.h"

#include "CstaAppSessionRecord.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMonitorRecord.h"
#include "CstaStoreFiles.h"
#include "CtiApplication.h"
#include "CtigateTestStores.h"
#include "DalDb.h"
#include "SdalCstaApp.h"

#include <filesystem>
#include <list>

using namespace uagatecall;

namespace
{
// What ctigate's record stores hold, read from its store files as a restart
// of it would read them.
struct sCtigateStores
{
    int calls = 0;
    int monitors = 0;
    int sessions = 0;
    bool operator==(const sCtigateStores&) const = default;
};

std::string storesText(const sCtigateStores& s)
{
    return "calls=" + std::to_string(s.calls) + " monitors=" + std::to_string(s.monitors) +
           " sessions=" + std::to_string(s.sessions);
}

// The events' roots in arrival order.
std::vector<std::string> roots(const std::vector<sCtiMessage>& events)
{
    std::vector<std::string> r;
    for (const sCtiMessage& e : events)
        r.push_back(e.root);
    return r;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += x + " ";
    return s;
}
} // namespace

class CtiRoad : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_ctiPort = uagatenode::reservedPort();
        const uint16_t tlsPort = uagatenode::reservedPort();
        // The plug-in and its hold services join the engine's service
        // directory, ctigate the node, before the node starts; the one CTI
        // application is at 127.0.0.1.
        s_extraNode = [] {
            for (const char* plugin : {CTIPLUG_PLUGIN, TPCC_PLUGIN, CHMS_PLUGIN})
                std::filesystem::copy_file(plugin,
                                           s_dir + "/callp/lib/services/" +
                                               std::filesystem::path(plugin).filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(CSTA_RULES_FILE, s_dir + "/etc/cstaRules.xml",
                                       std::filesystem::copy_options::overwrite_existing);
            DAL::dalSetDbPath(s_dir + "/data/node.db");
            if (SDAL::sdalSeedCstaApp("127.0.0.1", 0, "") != SDAL::SDAL_CSTA_OK)
                ADD_FAILURE() << "the CTI application could not be provisioned";
            return std::string("program ctigate11 ") + CTIGATE_PROGRAM +
                   " -i 11 -a ctigate_G1\nalias ctigate_G1 backup ctigate11 ctigate12@2\n";
        };
        // 2001 and 2002 have the CSTA service; 2003 and 2004 do not.
        s_extraSeed = [] { return std::string("service 2001 97 data=1,1,0\nservice 2002 97 data=1,1,0\n"); };
        startCallNode("Quv/Sip/Timer_T1 = 250\nVyt/Trace/CSTA_TRACE = 0x3f\nCstaAddress/1/IPv4 = 127.0.0.1\n"
                      "CstaAddress/Failover = VytFalse\nwiB/CSTA/ListenerPortNumber = " +
                      std::to_string(s_ctiPort) + "\nwiB/CSTA/MTLSListenerPort = " + std::to_string(tlsPort) +
                      "\nQuv/TLS_Disabled = VytTrue\n");
        if (s_startFailures.empty() && !uagatenode::waitReady("ctigate11"))
            s_startFailures = "ctigate11 did not start\n" + readFile(s_dir + "/log/vytnode.log");
    }

    // CTIROAD_KEEP=<dir> keeps a copy of the node's directory (logs, traces,
    // sipp's messages) for a look after the run.
    static void TearDownTestSuite()
    {
        if (const char* keep = std::getenv("CTIROAD_KEEP"))
        {
            std::error_code ec;
            std::filesystem::copy(s_dir, keep, std::filesystem::copy_options::recursive, ec);
        }
        UagateCall::TearDownTestSuite();
    }

    static sCtigateStores ctigateStores()
    {
        SetCstaStoreDir(s_dir + "/run/ctigate");
        attachStores<cCstaCallContext, CstaMonitorRecord, CstaAppSessionRecord>(11);
        sCtigateStores s;
        s.calls = cCstaCallContext::countCstaCallContexts();
        int32_t monitors = 0;
        CstaMonitorRecord::countCstaMonitorRecordsInMemory(monitors);
        s.monitors = monitors;
        std::list<CstaAppSessionRecord> sessions;
        CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(sessions, s.sessions);
        return s;
    }

    // The checks of the call fixture, and ctigate's stores back to the mark.
    static void expectRoadCleared(const sNodeMark& before, const sCtigateStores& ctiBefore,
                                  const sExpectedRecord& record, std::initializer_list<const char*> errors = {})
    {
        expectCallCleared(before, record, errors);
        waitFor([&] { return ctigateStores() == ctiBefore; }, 20000);
        EXPECT_EQ(storesText(ctigateStores()), storesText(ctiBefore)) << "ctigate's stores";
    }

    static std::string ctiLogs()
    {
        return logs() + "--- ctigate trace (tail)\n" + tail(readFile(s_dir + "/log/ctigate11.trc"));
    }

    // A phone that answers as a number, on that number's port.
    static sSipp phone(int index, const char* name)
    {
        return startSipp(CTI_PHONE_SCENARIO, name, s_phonePort[index],
                         "-s " + std::to_string(2001 + index) + " -m 1", 60);
    }

    static inline uint16_t s_ctiPort = 0;
};

// The road: session, monitor of 2001, MakeCall 2001 -> 2002, both phones
// answer; the monitor gets ServiceInitiated, Originated, Delivered,
// Established in that order, each once, with the monitor's cross reference
// and one call id; ClearConnection is answered and reported as
// ConnectionCleared; both phones get their BYE; the session ends.
TEST_F(CtiRoad, MakeCallIsAnsweredReportedAndCleared)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = phone(1, "phone2002");
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));

    std::FILE* log = std::fopen((s_dir + "/cti-app.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000));
    sCtiMessage m;
    ASSERT_EQ(app.ask(cCtiApplication::startSession("road"), m), "StartApplicationSessionPosResponse") << m.xml;
    const std::string session = cCtiTestClient::textOf(m.xml, "sessionID");
    ASSERT_EQ(app.ask(cCtiApplication::monitorStart("2001"), m), "MonitorStartResponse") << m.xml;
    const std::string xref = cCtiTestClient::textOf(m.xml, "monitorCrossRefID");
    ASSERT_FALSE(xref.empty()) << m.xml;

    ASSERT_EQ(app.ask(cCtiApplication::makeCall("2001", "2002"), m, 30000 * uagatenode::kTimeFactor),
              "MakeCallResponse")
        << m.xml << ctiLogs();
    const std::string callId = cCtiTestClient::textOf(m.xml, "callID");
    const std::string caller = cCtiTestClient::textOf(m.xml, "deviceID");
    ASSERT_FALSE(callId.empty()) << m.xml;
    EXPECT_NE(caller.find("2001"), std::string::npos) << m.xml;

    // The set-up's events, until Established (bounded).
    std::vector<sCtiMessage> events;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40 * uagatenode::kTimeFactor);
    while ((events.empty() || events.back().root != "EstablishedEvent") && std::chrono::steady_clock::now() < until)
    {
        if (app.nextEvent(m, 1000))
            events.push_back(m);
    }
    ASSERT_EQ(joined(roots(events)), "ServiceInitiatedEvent OriginatedEvent DeliveredEvent EstablishedEvent ")
        << ctiLogs();
    for (const sCtiMessage& e : events)
    {
        EXPECT_EQ(cCtiTestClient::textOf(e.xml, "monitorCrossRefID"), xref) << e.xml;
        EXPECT_EQ(cCtiTestClient::textOf(e.xml, "callID"), callId) << e.xml;
    }
    // The parties as ctigate presents them, and a cause in every event.
    const struct
    {
        const char* role;
        const char* device;
    } parties[4][2] = {{{"initiatingDevice", "2001"}, {"initiatedConnection", "2001"}},
                       {{"callingDevice", "2001"}, {"calledDevice", "2002"}},
                       {{"alertingDevice", "2002"}, {"callingDevice", "2001"}},
                       {{"answeringDevice", "2002"}, {"callingDevice", "2001"}}};
    for (int i = 0; i < 4; ++i)
    {
        for (const auto& p : parties[i])
        {
            const std::string inner = std::string(p.role).find("Connection") != std::string::npos ? "deviceID"
                                                                                                  : "deviceIdentifier";
            EXPECT_EQ(cCtiTestClient::textUnder(events[i].xml, p.role, inner), p.device) << events[i].xml;
        }
        EXPECT_FALSE(cCtiTestClient::textOf(events[i].xml, "cause").empty()) << events[i].xml;
    }

    ASSERT_EQ(app.ask(cCtiApplication::clearConnection(callId, caller), m, 20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    ASSERT_TRUE(app.nextEvent(m, 20000 * uagatenode::kTimeFactor)) << ctiLogs();
    EXPECT_EQ(m.root, "ConnectionClearedEvent") << m.xml;
    EXPECT_EQ(cCtiTestClient::textOf(m.xml, "callID"), callId) << m.xml;
    EXPECT_EQ(cCtiTestClient::textOf(m.xml, "monitorCrossRefID"), xref) << m.xml;

    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out) << readFile(b.messages);
    // Nothing more for the monitor.
    EXPECT_EQ(joined(roots(app.eventsWithin(1000))), "");
    ASSERT_EQ(app.ask(cCtiApplication::stopSession(session), m), "StopApplicationSessionPosResponse") << m.xml;
    app.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true});
}

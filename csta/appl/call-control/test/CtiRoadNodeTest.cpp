// The CTI road on the wire: the transport process, uagate, callcored with the
// CSTA plug-in and ctigate under vytnode on loopback; sipp plays the phones
// of 2001 and 2002, the test CTI application speaks ECMA-323/354 to ctigate
// over TCP. An application starts a session, monitors 2001, asks for a call
// from 2001 to 2002, both phones answer, the monitor gets the call's events,
// the application clears the call. After every scenario the node let go of
// the call: no call context in the engine's store, uagate's pools back, no
// call context left in ctigate's store, one call record, no unexpected
// operator-log error. A suite of its own adds the conference service and
// the phones of 2003 and 2004 for a conference that a fourth party joins.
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
#include <csignal>
#include <functional>
#include <thread>
#include <list>
#include <map>
#include <set>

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
    static void SetUpTestSuite() { startRoadNode(restartLoadSizing()); }

    // CTIROAD_RESTART_LOAD=<calls/s>,<calls>: the node sized for the restart
    // test at that load (SIP calls, transactions and queues as
    // scripts/node-sizing.sh gives them for calls of 0.5 s), its programs
    // tracing errors and warnings only; "" without it.
    static std::string restartLoadSizing()
    {
        int rate = 0, calls = 0;
        const char* load = std::getenv("CTIROAD_RESTART_LOAD");
        if (load == nullptr || std::sscanf(load, "%d,%d", &rate, &calls) != 2 || rate <= 0)
            return "";
        const int maxCalls = rate * 4 * 4 + 2000;
        return "Quv/Sip/NumberOfProcessThread = 4\nQuv/Sip/sip_max_calls = " + std::to_string(maxCalls) +
               "\nQuv/Sip/sip_max_transactions = " + std::to_string(maxCalls * 2 + rate * 4 * 40) +
               "\nQuv/Sip/max_message_queue_size = " + std::to_string(rate * 20 + 2000) +
               "\nVyt/Trace/SIP = 0x3\nVyt/Trace/CSTA_TRACE = 0x3\nVyt/Trace/UCE = 0x3\n";
    }

    // The road's node with the lines of extraConfig added to its settings.
    static void startRoadNode(const std::string& extraConfig)
    {
        s_ctiPort = uagatenode::reservedPort();
        const uint16_t tlsPort = uagatenode::reservedPort();
        // The plug-in and its hold services join the engine's service
        // directory, ctigate the node, before the node starts; the one CTI
        // application is at 127.0.0.1.
        s_extraNode = [] {
            std::vector<std::string> plugins{CTIPLUG_PLUGIN, TPCC_PLUGIN, CHMS_PLUGIN};
            plugins.insert(plugins.end(), s_morePlugins.begin(), s_morePlugins.end());
            for (const std::string& plugin : plugins)
                std::filesystem::copy_file(plugin,
                                           s_dir + "/callp/lib/services/" +
                                               std::filesystem::path(plugin).filename().string(),
                                           std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(CSTA_RULES_FILE, s_dir + "/etc/cstaRules.xml",
                                       std::filesystem::copy_options::overwrite_existing);
            DAL::dalSetDbPath(s_dir + "/data/node.db");
            // Two CTI applications, at 127.0.0.1 and 127.0.0.2; 127.0.0.3 has none.
            for (const char* address : {"127.0.0.1", "127.0.0.2"})
                if (SDAL::sdalSeedCstaApp(address, 0, "") != SDAL::SDAL_CSTA_OK)
                    ADD_FAILURE() << "the CTI application at " << address << " could not be provisioned";
            if (s_moreProvisioning)
                s_moreProvisioning();
            // The feature-status service serves forwarding and do-not-disturb.
            return std::string("program ctigate11 ") + CTIGATE_PROGRAM +
                   " -i 11 -a ctigate_G1\nalias ctigate_G1 backup ctigate11 ctigate12@2\n"
                   "program fsnlocal " FSNLOCAL_PROGRAM "\n";
        };
        // 2001 and 2002 have the CSTA service; 2003 and 2004 do not. 2001 has
        // do-not-disturb and the forwardings as the node's sample subscribers
        // have them.
        s_extraSeed = [] {
            return std::string("service 2001 97 data=1,1,0\nservice 2002 97 data=1,1,0\nservice 2001 140 data=0\n"
                               "forward 2001 12 privilege=1\nforward 2001 13 privilege=1 ring=4\n"
                               "forward 2001 14 privilege=1\n"
                               // 2005 has the CSTA service and a phone that must
                               // register, and is not registered.
                               "endpoint 5 8 auth=1 attrs=4096 public=2005 sub=2005\nalias 2005 5\n"
                               "subscriber 2005 2005\nservice 2005 97 data=1,1,0\n"
                               // 2006 has the CSTA service and a phone with no contact.
                               "endpoint 6 8 auth=1 public=2006 sub=2006\nalias 2006 6\n"
                               "subscriber 2006 2006\nservice 2006 97 data=1,1,0\n") +
                   s_moreSeed;
        };
        startCallNode("Quv/Sip/Timer_T1 = 250\nVyt/Trace/CSTA_TRACE = 0x3f\nCstaAddress/1/IPv4 = 127.0.0.1\n"
                      "wiB/CSTA/MaxCSTAConnections = 8\n"
                      "CstaAddress/Failover = VytFalse\nwiB/CSTA/ListenerPortNumber = " +
                      std::to_string(s_ctiPort) + "\nwiB/CSTA/MTLSListenerPort = " + std::to_string(tlsPort) +
                      "\nQuv/TLS_Disabled = VytTrue\n" + extraConfig);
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

    // A session of the application; its id.
    static std::string startSession(cCtiApplication& app)
    {
        sCtiMessage m;
        EXPECT_EQ(app.ask(cCtiApplication::startSession("road"), m), "StartApplicationSessionPosResponse") << m.xml;
        return cCtiTestClient::textOf(m.xml, "sessionID");
    }
    static void stopSession(cCtiApplication& app, const std::string& session)
    {
        sCtiMessage m;
        EXPECT_EQ(app.ask(cCtiApplication::stopSession(session), m), "StopApplicationSessionPosResponse") << m.xml;
    }
    // A monitor of the device; its cross reference.
    static std::string monitor(cCtiApplication& app, const char* device)
    {
        sCtiMessage m;
        EXPECT_EQ(app.ask(cCtiApplication::monitorStart(device), m), "MonitorStartResponse") << m.xml;
        return cCtiTestClient::textOf(m.xml, "monitorCrossRefID");
    }
    // MakeCall; the call id and the calling device's connection device.
    static bool makeCall(cCtiApplication& app, const char* from, const char* to, std::string& callId,
                         std::string& caller)
    {
        sCtiMessage m;
        const std::string root = app.ask(cCtiApplication::makeCall(from, to), m, 30000 * uagatenode::kTimeFactor);
        EXPECT_EQ(root, "MakeCallResponse") << m.xml << ctiLogs();
        callId = cCtiTestClient::textOf(m.xml, "callID");
        caller = cCtiTestClient::textOf(m.xml, "deviceID");
        return root == "MakeCallResponse" && !callId.empty();
    }
    static bool clear(cCtiApplication& app, const std::string& callId, const std::string& device)
    {
        sCtiMessage m;
        const std::string root =
            app.ask(cCtiApplication::clearConnection(callId, device), m, 20000 * uagatenode::kTimeFactor);
        EXPECT_EQ(root, "ClearConnectionResponse") << m.xml << ctiLogs();
        return root == "ClearConnectionResponse";
    }
    // Events of the application, added to `events`, until the condition
    // holds over all of them or the bound passes; whether it held.
    static bool collect(cCtiApplication& app, std::vector<sCtiMessage>& events,
                        const std::function<bool(const std::vector<sCtiMessage>&)>& done, int seconds = 40)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * uagatenode::kTimeFactor);
        sCtiMessage m;
        while (!done(events) && std::chrono::steady_clock::now() < until)
            if (app.nextEvent(m, 1000))
                events.push_back(m);
        return done(events);
    }
    // The roots of the events of one monitor, in order, space separated.
    static std::string rootsOf(const std::vector<sCtiMessage>& events, const std::string& xref)
    {
        std::string r;
        for (const sCtiMessage& e : events)
            if (cCtiTestClient::textOf(e.xml, "monitorCrossRefID") == xref)
                r += e.root + " ";
        return r;
    }
    // MakeCall from 2001, then the monitor's events until 2001's connection
    // is cleared.
    static void callUntilCleared(cCtiApplication& app, const std::string& xref, const char* to, std::string& callId,
                                 std::string& caller, std::vector<sCtiMessage>& events)
    {
        ASSERT_TRUE(makeCall(app, "2001", to, callId, caller));
        EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
            return ends(rootsOf(ev, xref), "ConnectionClearedEvent ");
        })) << rootsOf(events, xref) << ctiLogs();
    }
    // Starts the call and waits until the monitor saw it established.
    static void establish(cCtiApplication& app, const std::string& xref, std::string& callId, std::string& caller)
    {
        ASSERT_TRUE(makeCall(app, "2001", "2002", callId, caller));
        std::vector<sCtiMessage> events;
        ASSERT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
            return ends(rootsOf(ev, xref), "EstablishedEvent ");
        })) << rootsOf(events, xref) << ctiLogs();
    }
    // Clears the caller's connection from the application and waits for
    // its ConnectionCleared on the monitor.
    static void clearAndSeeCleared(cCtiApplication& app, const std::string& xref, const std::string& callId,
                                   const std::string& caller)
    {
        ASSERT_TRUE(clear(app, callId, caller));
        std::vector<sCtiMessage> events;
        EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
            return ends(rootsOf(ev, xref), "ConnectionClearedEvent ");
        })) << rootsOf(events, xref) << ctiLogs();
        for (const sCtiMessage& e : events)
            EXPECT_EQ(cCtiTestClient::textOf(e.xml, "callID"), callId) << e.xml;
    }
    // Resets the session's timer from the application until it is taken
    // (bounded): a new connection's reset is refused until ctigate has seen
    // the old one go, or until a restarted ctigate serves again.
    static std::string resetUntilTaken(cCtiApplication& app, const std::string& session)
    {
        std::string root;
        sCtiMessage m;
        for (int i = 0; i < 300 * uagatenode::kTimeFactor && root != "ResetApplicationSessionTimerPosResponse"; ++i)
        {
            root = app.ask(cCtiApplication::resetSessionTimer(session), m, 2000);
            if (root != "ResetApplicationSessionTimerPosResponse")
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return root;
    }

    static bool ends(const std::string& text, const std::string& tail)
    {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    static inline uint16_t s_ctiPort = 0;
    // What a suite's node has besides the road's: service plug-ins, seed
    // lines, provisioning of the CTI application.
    static inline std::vector<std::string> s_morePlugins;
    static inline std::string s_moreSeed;
    static inline std::function<void()> s_moreProvisioning;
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
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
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
        // The call is set up, not cleared.
        EXPECT_NE(cCtiTestClient::textOf(events[i].xml, "cause"), "normalClearing") << events[i].xml;
        // While the call is set up the application may clear its connection.
        EXPECT_EQ(cCtiTestClient::textUnder(events[i].xml, "servicesPermitted", "clearConnection"), "true")
            << events[i].xml;
    }

    ASSERT_EQ(app.ask(cCtiApplication::clearConnection(callId, caller), m, 20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    ASSERT_TRUE(app.nextEvent(m, 20000 * uagatenode::kTimeFactor)) << ctiLogs();
    EXPECT_EQ(m.root, "ConnectionClearedEvent") << m.xml;
    EXPECT_EQ(cCtiTestClient::textOf(m.xml, "callID"), callId) << m.xml;
    EXPECT_EQ(cCtiTestClient::textOf(m.xml, "monitorCrossRefID"), xref) << m.xml;
    // The connection is gone: nothing to clear, a new call may be made.
    EXPECT_EQ(cCtiTestClient::textUnder(m.xml, "servicesPermitted", "clearConnection"), "") << m.xml;
    EXPECT_EQ(cCtiTestClient::textUnder(m.xml, "servicesPermitted", "makeCall"), "true") << m.xml;

    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out) << readFile(b.messages);
    // Nothing more for the monitor.
    EXPECT_EQ(joined(roots(app.eventsWithin(1000))), "");
    ASSERT_EQ(app.ask(cCtiApplication::stopSession(session), m), "StopApplicationSessionPosResponse") << m.xml;
    app.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true});
}

// Both parties monitored by one application, and 2002 by a second one on a
// connection of its own: each monitor gets its own events of the call, in
// order and none twice; no event reaches an application for a monitor it
// does not hold.
TEST_F(CtiRoad, EachMonitorGetsItsOwnEventsOnce)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = phone(1, "phone2002");
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-two.log").c_str(), "w");
    cCtiApplication first(log), second(log);
    ASSERT_TRUE(first.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    ASSERT_TRUE(second.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string s1 = startSession(first);
    const std::string s2 = startSession(second);
    const std::string x2001 = monitor(first, "2001");
    const std::string x2002 = monitor(first, "2002");
    const std::string other2002 = monitor(second, "2002");
    ASSERT_EQ(std::set<std::string>({x2001, x2002, other2002}).size(), 3u);

    std::string callId, caller;
    ASSERT_TRUE(makeCall(first, "2001", "2002", callId, caller));
    std::vector<sCtiMessage> e1, e2;
    const std::string established = "EstablishedEvent ";
    EXPECT_TRUE(collect(first, e1, [&](const std::vector<sCtiMessage>& ev) {
        return ends(rootsOf(ev, x2001), established) && rootsOf(ev, x2002).find(established) != std::string::npos;
    })) << rootsOf(e1, x2001) << "| " << rootsOf(e1, x2002) << ctiLogs();
    EXPECT_TRUE(collect(second, e2, [&](const std::vector<sCtiMessage>& ev) {
        return rootsOf(ev, other2002).find(established) != std::string::npos;
    })) << rootsOf(e2, other2002);
    ASSERT_TRUE(clear(first, callId, caller));
    const std::string cleared = "ConnectionClearedEvent ";
    EXPECT_TRUE(collect(first, e1, [&](const std::vector<sCtiMessage>& ev) {
        return ends(rootsOf(ev, x2001), cleared) && ends(rootsOf(ev, x2002), cleared);
    })) << rootsOf(e1, x2001) << "| " << rootsOf(e1, x2002);
    EXPECT_TRUE(collect(second, e2, [&](const std::vector<sCtiMessage>& ev) {
        return ends(rootsOf(ev, other2002), cleared);
    }));
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    // Whatever else comes in a moment belongs to the record too.
    for (const sCtiMessage& m : first.eventsWithin(1500))
        e1.push_back(m);
    for (const sCtiMessage& m : second.eventsWithin(500))
        e2.push_back(m);

    EXPECT_EQ(rootsOf(e1, x2001), "ServiceInitiatedEvent OriginatedEvent DeliveredEvent EstablishedEvent " + cleared);
    // 2002's two monitors, on two connections, see the same events.
    EXPECT_EQ(rootsOf(e1, x2002), rootsOf(e2, other2002));
    EXPECT_EQ(rootsOf(e1, x2002).rfind("DeliveredEvent EstablishedEvent ", 0), 0u) << rootsOf(e1, x2002);
    EXPECT_TRUE(ends(rootsOf(e1, x2002), cleared)) << rootsOf(e1, x2002);
    // Each application only for its own monitors; no event twice (same
    // kind for the same connection on one monitor).
    for (const auto& [events, xrefs] : {std::pair{&e1, std::set<std::string>{x2001, x2002}},
                                        std::pair{&e2, std::set<std::string>{other2002}}})
    {
        std::set<std::string> seen;
        for (const sCtiMessage& e : *events)
        {
            const std::string xref = cCtiTestClient::textOf(e.xml, "monitorCrossRefID");
            EXPECT_EQ(xrefs.count(xref), 1u) << e.xml;
            EXPECT_EQ(cCtiTestClient::textOf(e.xml, "callID"), callId) << e.xml;
            const std::string key = xref + "/" + e.root + "/" + cCtiTestClient::textOf(e.xml, "deviceID");
            EXPECT_TRUE(seen.insert(key).second) << "twice: " << e.xml;
        }
    }
    stopSession(first, s1);
    stopSession(second, s2);
    first.close();
    second.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true});
}

// 2002 is busy: the calling device's monitor is told the call failed with
// the busy cause and then that 2001's connection is cleared; 2001's leg is
// released.
TEST_F(CtiRoad, ABusyTargetFailsTheCallAndReleasesTheCaller)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = startSipp("call_uas_busy.xml", "phone2002", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-busy.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    std::vector<sCtiMessage> events;
    ASSERT_NO_FATAL_FAILURE(callUntilCleared(app, xref, "2002", callId, caller, events));
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    for (const sCtiMessage& m : app.eventsWithin(1000))
        events.push_back(m);
    EXPECT_EQ(rootsOf(events, xref), "ServiceInitiatedEvent OriginatedEvent FailedEvent ConnectionClearedEvent ")
        << ctiLogs();
    for (const sCtiMessage& e : events)
    {
        EXPECT_EQ(cCtiTestClient::textOf(e.xml, "callID"), callId) << e.xml;
        if (e.root == "FailedEvent")
        {
            EXPECT_EQ(cCtiTestClient::textOf(e.xml, "cause"), "busy") << e.xml;
            EXPECT_EQ(cCtiTestClient::textUnder(e.xml, "failingDevice", "deviceIdentifier"), "2002") << e.xml;
        }
    }
    stopSession(app, session);
    app.close();
    std::fclose(log);
    // 2001 had answered: the engine gives it the busy treatment, whose end
    // releases the call normally (cause 16); B never answered.
    expectRoadCleared(before, ctiBefore, {"2001", "2002", false, 16});
}

// A call to a number nobody has: the caller's monitor is told the call
// failed because its destination could not be reached (not that it was
// cleared normally), then that the caller's connection is cleared.
TEST_F(CtiRoad, AWrongNumberFailsWithItsOwnCause)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    ASSERT_TRUE(listening(s_phonePort[0]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-causes.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    std::vector<sCtiMessage> events;
    ASSERT_NO_FATAL_FAILURE(callUntilCleared(app, xref, "2999", callId, caller, events));
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    for (const sCtiMessage& m : app.eventsWithin(1000))
        events.push_back(m);
    std::string causes;
    for (const sCtiMessage& e : events)
        causes += e.root + "=" + cCtiTestClient::textOf(e.xml, "cause") + " ";
    EXPECT_EQ(causes, "ServiceInitiatedEvent=activeParticipation FailedEvent=destNotObtainable "
                      "ConnectionClearedEvent=normalClearing ")
        << ctiLogs();
    for (const sCtiMessage& e : events)
    {
        if (e.root == "FailedEvent")
        {
            EXPECT_NE(cCtiTestClient::textUnder(e.xml, "failingDevice", "deviceIdentifier"), "2001") << e.xml;
        }
    }
    stopSession(app, session);
    app.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2999", false, 1});
}

// A MakeCall from a subscriber whose phone is not registered is refused as
// soon as the engine finds the phone absent: the calling device is out of
// service (not a busy resource when the request's time runs out).
TEST_F(CtiRoad, AMakeCallFromAnUnregisteredPhoneIsRefusedAsOutOfService)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    std::FILE* log = std::fopen((s_dir + "/cti-app-unregistered.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    for (const char* from : {"2005", "2006"})
    {
        SCOPED_TRACE(from);
        sCtiMessage m;
        EXPECT_EQ(app.ask(cCtiApplication::makeCall(from, "2002"), m, 30000 * uagatenode::kTimeFactor),
                  "CSTAErrorCode")
            << m.xml << ctiLogs();
        EXPECT_EQ(cCtiTestClient::errorValue(m.xml), "callingDeviceOutOfService") << m.xml << ctiLogs();
    }
    stopSession(app, session);
    app.close();
    std::fclose(log);
    // The engine's end of the refused calls may reach ctigate after the
    // error answer (a context made for them meanwhile goes with it): the
    // engine's calls are awaited first, then ctigate's stores.
    EXPECT_TRUE(waitFor([] { return callsLeft().empty(); }, 20000)) << callsLeft();
    sCtigateStores ctiAfter = ctigateStores();
    waitFor([&] { return (ctiAfter = ctigateStores()) == ctiBefore; }, 20000);
    EXPECT_EQ(storesText(ctiAfter), storesText(ctiBefore)) << "ctigate's stores";
    expectPoolsBack(before);
}

// What GetCSTAFeatures lists is served: do-not-disturb and forwarding of
// 2001 are set and read back, then undone.
TEST_F(CtiRoad, TheFeaturesListedAreServed)
{
    std::FILE* log = std::fopen((s_dir + "/cti-app-features.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string ns = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string ed4 = " xmlns=\"http://www.ecma-international.org/standards/ecma-323/csta/ed4\"";
    sCtiMessage m;
    ASSERT_EQ(app.ask(ns + "<GetCSTAFeatures" + ed4 + "/>", m), "GetCSTAFeaturesResponse") << m.xml;
    for (const char* feature : {"getDoNotDisturb", "setDoNotDisturb", "getForwarding", "setForwarding"})
        EXPECT_NE(m.xml.find(std::string("<") + feature + "/>"), std::string::npos) << feature << ": " << m.xml;

    const auto dnd = [&](bool on) {
        return ns + "<SetDoNotDisturb" + ed4 + "><device>2001</device><doNotDisturbOn>" + (on ? "true" : "false") +
               "</doNotDisturbOn></SetDoNotDisturb>";
    };
    const auto forward = [&](bool on) {
        return ns + "<SetForwarding" + ed4 +
               "><device>2001</device><forwardingType>forwardImmediate</forwardingType><forwardDN>2002</forwardDN>"
               "<activateForward>" + (on ? "true" : "false") + "</activateForward></SetForwarding>";
    };
    EXPECT_EQ(app.ask(dnd(true), m), "SetDoNotDisturbResponse") << m.xml << ctiLogs();
    EXPECT_EQ(app.ask(ns + "<GetDoNotDisturb" + ed4 + "><device>2001</device></GetDoNotDisturb>", m),
              "GetDoNotDisturbResponse")
        << m.xml;
    EXPECT_EQ(cCtiTestClient::textOf(m.xml, "doNotDisturbOn"), "true") << m.xml;
    EXPECT_EQ(app.ask(dnd(false), m), "SetDoNotDisturbResponse") << m.xml;
    EXPECT_EQ(app.ask(forward(true), m), "SetForwardingResponse") << m.xml << ctiLogs();
    EXPECT_EQ(app.ask(ns + "<GetForwarding" + ed4 + "><device>2001</device></GetForwarding>", m),
              "GetForwardingResponse")
        << m.xml;
    EXPECT_NE(m.xml.find("2002"), std::string::npos) << "the immediate forwarding to 2002: " << m.xml;
    EXPECT_EQ(app.ask(forward(false), m), "SetForwardingResponse") << m.xml;
    stopSession(app, session);
    app.close();
    std::fclose(log);
}

// A MakeCall from a caller already in a call waits only for the engine to
// confirm that call (the answer to its audit), not for the paused-request
// timer (8 s); the new call goes to the caller's phone like any other, and
// clearing it leaves the first call as it was.
TEST_F(CtiRoad, AMakeCallFromACallerInACallIsAnsweredAtOnce)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    // Each phone takes both calls.
    sSipp a = startSipp(CTI_PHONE_SCENARIO, "phone2001", s_phonePort[0], "-s 2001 -m 2", 60);
    sSipp b = startSipp(CTI_PHONE_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -m 2", 60);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-busycaller.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    establish(app, xref, callId, caller);
    sCtiMessage m;
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(app.ask(cCtiApplication::makeCall("2001", "2002"), m, 30000 * uagatenode::kTimeFactor),
              "MakeCallResponse")
        << m.xml << ctiLogs();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_LT(took.count(), 8000) << "answered by the paused-request timer, not by the engine";
    const std::string second = cCtiTestClient::textOf(m.xml, "callID");
    EXPECT_NE(second, callId);
    std::vector<sCtiMessage> events;
    EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
        for (const sCtiMessage& e : ev)
            if (e.root == "EstablishedEvent" && cCtiTestClient::textOf(e.xml, "callID") == second)
                return true;
        return false;
    })) << rootsOf(events, xref) << ctiLogs();
    EXPECT_TRUE(clear(app, second, caller));
    EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
        for (const sCtiMessage& e : ev)
            if (e.root == "ConnectionClearedEvent" && cCtiTestClient::textOf(e.xml, "callID") == second)
                return true;
        return false;
    })) << rootsOf(events, xref);
    clearAndSeeCleared(app, xref, callId, caller);
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    stopSession(app, session);
    app.close();
    std::fclose(log);
    // Two calls, two records, both answered calls of 2001 to 2002.
    sNodeMark afterFirstRecord = before;
    ++afterFirstRecord.records;
    expectRoadCleared(afterFirstRecord, ctiBefore, {"2001", "2002", true});
}

// Calls back to back, each MakeCall sent the moment the caller's previous
// connection is reported cleared, as an application under load redials:
// the caller is free again when the event says so, and every call is made
// at once, answered and cleared, and afterwards no call is left on
// either phone, no context in ctigate's stores and every pool of the node is
// back where it was.
TEST_F(CtiRoad, BackToBackCallsLeaveNoCallContextOrPoolBehind)
{
    constexpr int kCalls = 25;
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    const std::string count = std::to_string(kCalls);
    sSipp a = startSipp(CTI_PHONE_SCENARIO, "phone2001", s_phonePort[0], "-s 2001 -m " + count, 120);
    sSipp b = startSipp(CTI_PHONE_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -m " + count, 120);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-backtoback.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    int made = 0;
    for (int i = 0; i < kCalls; ++i)
    {
        std::string callId, caller;
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(makeCall(app, "2001", "2002", callId, caller)) << "call " << i;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        EXPECT_LT(took.count(), 8000) << "call " << i << " answered by the paused-request timer, not by the engine";
        std::vector<sCtiMessage> events;
        auto ofThisCall = [&](const char* root) {
            return [&, root](const std::vector<sCtiMessage>& ev) {
                for (const sCtiMessage& e : ev)
                    if (e.root == root && cCtiTestClient::textOf(e.xml, "callID") == callId)
                        return true;
                return false;
            };
        };
        ASSERT_TRUE(collect(app, events, ofThisCall("EstablishedEvent"))) << "call " << i << ": "
                                                                           << rootsOf(events, xref) << ctiLogs();
        ASSERT_TRUE(clear(app, callId, caller)) << "call " << i;
        ASSERT_TRUE(collect(app, events, ofThisCall("ConnectionClearedEvent")))
            << "call " << i << ": " << rootsOf(events, xref) << ctiLogs();
        for (const sCtiMessage& e : events)
        {
            EXPECT_EQ(cCtiTestClient::textOf(e.xml, "callID"), callId) << "call " << i << ": " << e.xml;
            EXPECT_NE(e.root, "FailedEvent") << "call " << i << ": " << e.xml;
        }
        ++made;
    }
    EXPECT_EQ(made, kCalls);
    // Each phone ends only when every call it took has ended.
    EXPECT_EQ(finish(a, 60000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 60000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    EXPECT_EQ(joined(roots(app.eventsWithin(1000))), "") << "nothing more for the monitor";
    stopSession(app, session);
    app.close();
    std::fclose(log);
    sNodeMark allButLastRecord = before;
    allButLastRecord.records += kCalls - 1;
    expectRoadCleared(allButLastRecord, ctiBefore, {"2001", "2002", true});
}

// The node database's version as a connection of the test's own sees it:
// it moves whenever a process of the node commits a change to the file.
static int64_t nodeDbVersion(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int64_t version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

// A call writes nothing to the node database: its call-time data live in
// the processes' memory and the shared store, its record in the call-record
// file. So the rows every process keeps under the file's change generation
// (subscriber, service and application data) still answer the next call.
// The first call takes the node's first block of call references (one write
// per several thousand calls) and makes the shared call-data table; the
// second must leave the file as it was.
TEST_F(CtiRoad, ACallLeavesTheNodeDatabaseUnwritten)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = startSipp(CTI_PHONE_SCENARIO, "phone2001", s_phonePort[0], "-s 2001 -m 2", 120);
    sSipp b = startSipp(CTI_PHONE_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -m 2", 120);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-unwritten.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The connection's first read opens the file; the versions it gives
    // after that are comparable.
    nodeDbVersion(db);
    int64_t version = -1;
    for (int i = 0; i < 2; ++i)
    {
        if (i == 1)
        {
            // The first call is over in every process (the engine's store and
            // ctigate's call contexts back) before the file's version is taken.
            ASSERT_TRUE(waitFor([&] {
                return storedCalls() == before.storedCalls && ctigateStores().calls == ctiBefore.calls;
            }));
            version = nodeDbVersion(db);
        }
        std::string callId, caller;
        establish(app, xref, callId, caller);
        clearAndSeeCleared(app, xref, callId, caller);
    }
    EXPECT_EQ(finish(a, 60000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 60000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    EXPECT_EQ(joined(roots(app.eventsWithin(1000))), "") << "nothing more for the monitor";
    ASSERT_GE(version, 0);
    EXPECT_EQ(nodeDbVersion(db), version) << "a process of the node wrote the node database during the call";
    sqlite3_close(db);
    stopSession(app, session);
    app.close();
    std::fclose(log);
    sNodeMark allButLastRecord = before;
    allButLastRecord.records += 1;
    expectRoadCleared(allButLastRecord, ctiBefore, {"2001", "2002", true});
}

// AnswerCall of a ringing phone: the node offers the call to the phone
// again, asking it to answer (Alert-Info), and the phone, which answers
// only when asked, is connected without anyone picking it up.
TEST_F(CtiRoad, AnAnswerCallMakesTheRingingPhoneAnswer)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = startSipp(CTI_PHONE_AUTO_ANSWER_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -m 2", 60);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-answer.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string x2001 = monitor(app, "2001");
    const std::string x2002 = monitor(app, "2002");
    std::string callId, caller;
    ASSERT_TRUE(makeCall(app, "2001", "2002", callId, caller));
    std::vector<sCtiMessage> events;
    ASSERT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
        return rootsOf(ev, x2002).find("DeliveredEvent ") != std::string::npos;
    })) << rootsOf(events, x2002) << ctiLogs();
    std::string ringing;
    for (const sCtiMessage& e : events)
        if (e.root == "DeliveredEvent" && cCtiTestClient::textOf(e.xml, "monitorCrossRefID") == x2002)
            ringing = cCtiTestClient::textOf(e.xml, "callID");
    sCtiMessage m;
    EXPECT_EQ(app.ask("<?xml version=\"1.0\" encoding=\"UTF-8\"?><AnswerCall xmlns=\"http://www.ecma-"
                      "international.org/standards/ecma-323/csta/ed4\"><callToBeAnswered><callID>" +
                          ringing + "</callID><deviceID>2002</deviceID></callToBeAnswered></AnswerCall>",
                      m, 20000 * uagatenode::kTimeFactor),
              "AnswerCallResponse")
        << m.xml << ctiLogs();
    EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
        return rootsOf(ev, x2002).find("EstablishedEvent ") != std::string::npos;
    })) << rootsOf(events, x2002) << ctiLogs();
    clearAndSeeCleared(app, x2001, callId, caller);
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out) << readFile(b.messages);
    stopSession(app, session);
    app.close();
    std::fclose(log);
    // The answered re-offer's media report is raised for service 196, which
    // this node does not run.
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true},
                      {"Event was raised on model that was not alive, model id: 196"});
}

// 2001's phone dials 2002 itself: the monitor of 2001 is told of the call
// with 2001 as the device that starts it (ServiceInitiated) and as its
// calling device (Originated, Delivered, Established).
TEST_F(CtiRoad, APhonesOwnCallNamesThePhoneAsTheCallingDevice)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    std::FILE* log = std::fopen((s_dir + "/cti-app-dialled.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    sSipp b = startSipp("call_uas.xml", "phone2002", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1]));
    sSipp a = startSipp("call_uac.xml", "phone2001", s_phonePort[0], "-s 2002 -d 2000 -m 1", 60);
    std::vector<sCtiMessage> events;
    EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
        return rootsOf(ev, xref).find("ConnectionClearedEvent ") != std::string::npos;
    })) << rootsOf(events, xref) << ctiLogs();
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out) << readFile(b.messages);
    std::string seen;
    for (const sCtiMessage& e : events)
    {
        if (cCtiTestClient::textOf(e.xml, "monitorCrossRefID") != xref)
            continue;
        if (e.root == "ServiceInitiatedEvent" || e.root == "OriginatedEvent" || e.root == "DeliveredEvent" ||
            e.root == "EstablishedEvent")
        {
            seen += e.root + " ";
            const char* role = e.root == "ServiceInitiatedEvent" ? "initiatingDevice" : "callingDevice";
            EXPECT_EQ(cCtiTestClient::textUnder(e.xml, role, "deviceIdentifier"), "2001") << e.xml;
        }
    }
    EXPECT_EQ(seen, "ServiceInitiatedEvent OriginatedEvent DeliveredEvent EstablishedEvent ") << ctiLogs();
    stopSession(app, session);
    app.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true});
}

// 2002 hangs up first: the monitor of 2001 is told that 2002's connection
// is cleared, then 2001's own (the call ends with its other party gone).
TEST_F(CtiRoad, TheCalledPartyHangingUpEndsTheCallOnTheCallersMonitor)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = startSipp(CTI_PHONE_BYE_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -d 1000 -m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-bye.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    ASSERT_TRUE(makeCall(app, "2001", "2002", callId, caller));
    std::vector<sCtiMessage> events;
    const auto clearedFor = [&](const std::vector<sCtiMessage>& ev, const char* device) {
        for (const sCtiMessage& e : ev)
            if (e.root == "ConnectionClearedEvent" &&
                cCtiTestClient::textUnder(e.xml, "droppedConnection", "deviceID") == device)
                return true;
        return false;
    };
    EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>& ev) {
        return clearedFor(ev, "2001") && clearedFor(ev, "2002");
    })) << rootsOf(events, xref) << ctiLogs();
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out) << readFile(b.messages);
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    for (const sCtiMessage& m : app.eventsWithin(1000))
        events.push_back(m);
    EXPECT_EQ(rootsOf(events, xref), "ServiceInitiatedEvent OriginatedEvent DeliveredEvent EstablishedEvent "
                                     "ConnectionClearedEvent ConnectionClearedEvent ");
    if (events.size() == 6)
    {
        EXPECT_EQ(cCtiTestClient::textUnder(events[4].xml, "droppedConnection", "deviceID"), "2002") << events[4].xml;
        EXPECT_EQ(cCtiTestClient::textUnder(events[5].xml, "droppedConnection", "deviceID"), "2001") << events[5].xml;
    }
    stopSession(app, session);
    app.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true});
}

// The application's connection drops mid-call: the session waits for it;
// another application presenting the session id is refused, the owner
// resets the session from a new connection, its monitor comes back and the
// call's later events (ClearConnection's) reach it there.
TEST_F(CtiRoad, ASessionLostMidCallIsTakenUpFromANewConnection)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = phone(1, "phone2002");
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-lost.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    establish(app, xref, callId, caller);
    app.close();

    cCtiApplication stranger(log);
    ASSERT_TRUE(stranger.connect(s_ctiPort, 30000, "127.0.0.2"));
    sCtiMessage m;
    EXPECT_EQ(stranger.ask(cCtiApplication::resetSessionTimer(session), m), "ResetApplicationSessionTimerNegResponse");
    EXPECT_EQ(cCtiTestClient::textOf(m.xml, "definedError"), "invalidSessionID") << m.xml;

    cCtiApplication back(log);
    ASSERT_TRUE(back.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    ASSERT_EQ(resetUntilTaken(back, session), "ResetApplicationSessionTimerPosResponse") << ctiLogs();
    EXPECT_EQ(stranger.ask(cCtiApplication::resetSessionTimer(session), m), "ResetApplicationSessionTimerNegResponse");
    clearAndSeeCleared(back, xref, callId, caller);
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    EXPECT_EQ(joined(roots(stranger.eventsWithin(500))), "") << "no event for the other application";
    stopSession(back, session);
    back.close();
    stranger.close();
    std::fclose(log);
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true});
}

// ctigate killed mid-call: the node starts it again, the new process finds
// the application's connection, session and monitor in its stores, and the
// application clears the call through it.
TEST_F(CtiRoad, AKilledCtigateComesBackWithTheSessionAndClearsTheCall)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = phone(1, "phone2002");
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-killed.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    establish(app, xref, callId, caller);

    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "ctigate11");
    ASSERT_GT(old, 0);
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            const pid_t now = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "ctigate11");
            return now > 0 && now != old;
        },
        30000 * uagatenode::kTimeFactor))
        << readFile(s_dir + "/log/vytnode.log");
    ASSERT_TRUE(uagatenode::waitReady("ctigate11"));
    ASSERT_EQ(resetUntilTaken(app, session), "ResetApplicationSessionTimerPosResponse") << ctiLogs();
    clearAndSeeCleared(app, xref, callId, caller);
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out);
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out);
    stopSession(app, session);
    app.close();
    std::fclose(log);
    // The killed process's trace stops mid-line: its operator-log lines of
    // the restart are expected.
    expectRoadCleared(before, ctiBefore, {"2001", "2002", true}, {"ctigate"});
}

// ctigate killed while calls run: the node starts it again and the new
// process keeps the application's session and monitors, but what the ended
// process had taken in and not handled or sent, and what the call engine
// sent while no process ran, is gone. The application is told so: the
// restart's SystemStatus "normal" is followed by "messagesLost". Its
// snapshots of the monitored devices (one of each at once, and again once
// the calls are over) bring it back in line: a call that ended unseen is
// listed until the engine's answer to the audit that the snapshot starts
// clears it (its ConnectionCleared comes then), and at the end neither
// device has a call and ctigate's stores are back where they were. The
// events received of each kind are printed;
// CTIROAD_RESTART_LOAD=<calls/s>,<calls> runs it at another load.
TEST_F(CtiRoad, ACtigateKilledWhileCallsRunTellsTheApplicationMessagesWereLost)
{
    int rate = 20;
    int calls = 120;
    if (const char* load = std::getenv("CTIROAD_RESTART_LOAD"))
    {
        ASSERT_EQ(std::sscanf(load, "%d,%d", &rate, &calls), 2) << load;
    }
    ASSERT_GT(rate, 0);
    ASSERT_GT(calls, 0);
    const int sippSeconds = calls / rate + 60;
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp callee = startSipp("call_uas.xml", "restart2002", s_phonePort[1], "-m " + std::to_string(calls),
                             sippSeconds);
    ASSERT_TRUE(listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-restart.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string caller = monitor(app, "2001");
    const std::string called = monitor(app, "2002");
    sSipp a = startSipp("call_uac.xml", "restart2001", s_phonePort[0],
                        "-s 2002 -d 500 -r " + std::to_string(rate) + " -m " + std::to_string(calls), sippSeconds);
    std::vector<sCtiMessage> events;
    // Events of each kind on each monitor, counted as they come.
    std::map<std::pair<std::string, std::string>, int> counted;
    std::size_t countedUpTo = 0;
    const auto count = [&](const std::string& xref, const std::string& root) {
        for (; countedUpTo < events.size(); ++countedUpTo)
        {
            const sCtiMessage& e = events[countedUpTo];
            ++counted[{cCtiTestClient::textOf(e.xml, "monitorCrossRefID"), e.root}];
        }
        return counted[{xref, root}];
    };
    // A third of the calls established on the caller's monitor: kill.
    ASSERT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>&) {
        return count(caller, "EstablishedEvent") >= calls / 3;
    })) << rootsOf(events, caller) << ctiLogs();
    const std::size_t beforeKill = events.size();
    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "ctigate11");
    ASSERT_GT(old, 0);
    ASSERT_EQ(::kill(old, SIGKILL), 0);

    // The calls go on; the application reads until both phones are done,
    // and takes a snapshot of both devices as soon as it is told that
    // messages were lost.
    const auto told = [&] {
        std::string t;
        for (const cCtiApplication::sStatus& s : app.systemStatuses())
            t += s.status + " ";
        return t;
    };
    bool snapshotsTaken = false;
    int callerStatus = -1, calleeStatus = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds((sippSeconds + 20) * uagatenode::kTimeFactor);
    while ((callerStatus < 0 || calleeStatus < 0) && std::chrono::steady_clock::now() < until)
    {
        sCtiMessage m;
        if (app.nextEvent(m, 200))
            events.push_back(m);
        if (!snapshotsTaken && ends(told(), "messagesLost "))
        {
            snapshotsTaken = true;
            for (const char* device : {"2001", "2002"})
                EXPECT_EQ(app.ask(cCtiApplication::snapshotDevice(device), m), "SnapshotDeviceResponse") << m.xml;
        }
        for (auto [run, status] : {std::pair{&a, &callerStatus}, std::pair{&callee, &calleeStatus}})
        {
            int raw = 0;
            if (*status < 0 && ::waitpid(run->pid, &raw, WNOHANG) == run->pid)
                *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
        }
    }
    EXPECT_EQ(callerStatus, 0) << readFile(a.out);
    EXPECT_EQ(calleeStatus, 0) << readFile(callee.out);
    ASSERT_TRUE(uagatenode::waitReady("ctigate11"));
    // The restarted process says that messages were lost, after every event
    // of the ended one.
    EXPECT_TRUE(collect(app, events, [&](const std::vector<sCtiMessage>&) { return ends(told(), "messagesLost "); }, 10))
        << told();
    EXPECT_EQ(told(), "enabled normal messagesLost ");
    if (!app.systemStatuses().empty())
    {
        EXPECT_GE(app.systemStatuses().back().eventsBefore, beforeKill);
    }
    for (const sCtiMessage& m : app.eventsWithin(1000))
        events.push_back(m);
    std::string received;
    for (const auto& [name, xref] : {std::pair{"2001", caller}, std::pair{"2002", called}})
    {
        received += std::string(" ") + name + ":";
        for (const char* root : {"ServiceInitiatedEvent", "OriginatedEvent", "DeliveredEvent", "EstablishedEvent",
                                 "ConnectionClearedEvent"})
            received += std::string(" ") + root + "=" + std::to_string(count(xref, root));
    }
    std::printf("[ restart  ] %d calls at %d/s, ctigate killed after %zu events; received%s\n", calls, rate,
                beforeKill, received.c_str());

    // The application's snapshots: repeated until neither device lists a
    // call (a call the audit finds gone is cleared and reported).
    const auto entries = [](const std::string& xml) {
        std::size_t n = 0;
        for (std::size_t at = xml.find("<snapshotDeviceResponseInfo>"); at != std::string::npos;
             at = xml.find("<snapshotDeviceResponseInfo>", at + 1))
            ++n;
        return n;
    };
    for (const char* device : {"2001", "2002"})
    {
        sCtiMessage m;
        bool none = false;
        for (int i = 0; i < 100 * uagatenode::kTimeFactor && !none; ++i)
        {
            EXPECT_EQ(app.ask(cCtiApplication::snapshotDevice(device), m), "SnapshotDeviceResponse") << m.xml;
            none = entries(m.xml) == 0 && cCtiTestClient::textOf(m.xml, "serviceCrossRefID").empty();
            if (!none)
                for (const sCtiMessage& e : app.eventsWithin(200))
                    events.push_back(e);
        }
        EXPECT_TRUE(none) << device << ": " << m.xml;
    }
    stopSession(app, session);
    app.close();
    std::fclose(log);
    waitFor([&] { return storedCalls() == before.storedCalls; });
    EXPECT_EQ(storedCalls(), before.storedCalls) << "a call context is left in the engine's store";
    expectPoolsBack(before);
    waitFor([&] { return ctigateStores() == ctiBefore; }, 20000);
    EXPECT_EQ(storesText(ctigateStores()), storesText(ctiBefore)) << "ctigate's stores";
}

// Bad input on the road: each is refused as the standards and the Parts
// give it, and the connection (where it stays) still serves.
TEST_F(CtiRoad, BadInputIsRefusedAndTheConnectionStillServes)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    std::FILE* log = std::fopen((s_dir + "/cti-app-bad.log").c_str(), "w");
    cCtiApplication app(log), other(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    ASSERT_TRUE(other.connect(s_ctiPort, 30000, "127.0.0.2"));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    sCtiMessage m;
    const auto frame = [](const std::string& invoke, const std::string& xml, std::size_t total) {
        std::string f(4, '\0');
        f[2] = static_cast<char>((total >> 8) & 0xFF);
        f[3] = static_cast<char>(total & 0xFF);
        return f + invoke + xml;
    };
    // Unparsable, and with a DOCTYPE: invalidMsgID with the frame's invoke id.
    for (const std::string& xml : {std::string("<MonitorStart><monitorObject>"),
                                   std::string("<!DOCTYPE a [<!ENTITY x \"y\">]><MonitorStart>&x;</MonitorStart>")})
    {
        ASSERT_TRUE(app.link().sendRaw(frame("0911", xml, 8 + xml.size())));
        ASSERT_TRUE(app.answer("0911", m)) << xml;
        EXPECT_EQ(m.root, "CSTAErrorCode") << m.xml;
        EXPECT_EQ(cCtiTestClient::errorValue(m.xml), "invalidMsgID") << m.xml;
    }
    // Call-starting requests ctigate refuses before the engine sees them: a
    // subscriber of this node without the CSTA service, a number that is no
    // subscriber here, a called number that is no device id.
    EXPECT_EQ(app.ask(cCtiApplication::makeCall("2003", "2002"), m), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(m.xml), "privilegeViolationSpecifiedDevice") << m.xml;
    EXPECT_EQ(app.ask(cCtiApplication::makeCall("2009", "2002"), m), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(m.xml), "invalidCallingDeviceID") << m.xml;
    EXPECT_EQ(app.ask(cCtiApplication::makeCall("2001", "20a02"), m), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(m.xml), "invalidDeviceID") << m.xml;
    // Another application's monitor is not this one's to stop.
    EXPECT_EQ(other.ask(cCtiApplication::monitorStop(xref), m), "CSTAErrorCode");
    EXPECT_EQ(cCtiTestClient::errorValue(m.xml), "invalidMonitorCrossRefID") << m.xml;
    // The connection still serves: the monitor stops.
    EXPECT_EQ(app.ask(cCtiApplication::monitorStop(xref), m), "MonitorStopResponse") << m.xml;
    // A loopback address without an application record is closed.
    cCtiTestClient unknown;
    ASSERT_TRUE(unknown.connect(s_ctiPort, 30000, "127.0.0.3"));
    EXPECT_TRUE(unknown.closedByServer(20000 * uagatenode::kTimeFactor));
    // A frame that announces more than ever comes holds nothing back: the
    // next connection is served as before, and this one is answered once
    // the rest arrives as the next frame's bytes.
    const std::string partial = "<MonitorStart xmlns=\"" + std::string(cCtiApplication::kCstaNamespace) + "\">";
    ASSERT_TRUE(other.link().sendRaw(frame("0912", partial, 60000)));
    cCtiApplication third(log);
    ASSERT_TRUE(third.connect(s_ctiPort, 30000, "127.0.0.2"));
    EXPECT_EQ(third.ask(cCtiApplication::monitorStart("2001"), m), "MonitorStartResponse") << m.xml;
    EXPECT_EQ(third.ask(cCtiApplication::monitorStop(cCtiTestClient::textOf(m.xml, "monitorCrossRefID")), m),
              "MonitorStopResponse");
    stopSession(app, session);
    app.close();
    other.close();
    third.close();
    std::fclose(log);
    // No call was made: the stores are as before, and nothing else changed.
    waitFor([&] { return ctigateStores() == ctiBefore; }, 20000);
    EXPECT_EQ(storesText(ctigateStores()), storesText(ctiBefore));
    EXPECT_EQ(storedCalls(), before.storedCalls);
    EXPECT_EQ(poolCounts(), before.pools);
}

// A node whose answer timer ("Quv/Sip/AlertTimer") is short.
class CtiRoadAlertTimer : public CtiRoad
{
protected:
    static void SetUpTestSuite() { startRoadNode("Quv/Sip/AlertTimer = " + std::to_string(kAlertMs) + "\n"); }
    static constexpr int kAlertMs = 3000;
};

// 2002 rings longer than the answer timer: the timer releases the call,
// 2002's INVITE is cancelled, 2001's leg released, the monitor told that
// the call's connections are cleared; nothing is left.
TEST_F(CtiRoadAlertTimer, TheAnswerTimerReleasesACallNobodyAnswers)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    sSipp a = phone(0, "phone2001");
    sSipp b = startSipp("call_uas_ring_cancel.xml", "phone2002", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[0]) && listening(s_phonePort[1]));
    std::FILE* log = std::fopen((s_dir + "/cti-app-alert.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string xref = monitor(app, "2001");
    std::string callId, caller;
    std::vector<sCtiMessage> events;
    ASSERT_NO_FATAL_FAILURE(callUntilCleared(app, xref, "2002", callId, caller, events));
    EXPECT_EQ(finish(b, 30000 * uagatenode::kTimeFactor), 0) << readFile(b.out) << readFile(b.messages);
    EXPECT_EQ(finish(a, 30000 * uagatenode::kTimeFactor), 0) << readFile(a.out) << readFile(a.messages);
    for (const sCtiMessage& m : app.eventsWithin(1000))
        events.push_back(m);
    const std::string seen = rootsOf(events, xref);
    EXPECT_EQ(seen, "ServiceInitiatedEvent OriginatedEvent DeliveredEvent FailedEvent ConnectionClearedEvent ");
    for (const sCtiMessage& e : events)
    {
        if (e.root == "FailedEvent")
        {
            EXPECT_EQ(cCtiTestClient::textOf(e.xml, "cause"), "callNotAnswered") << e.xml;
        }
    }
    // 2002 rang for the timer's time before it was cancelled.
    const double rang = loggedAt(readFile(b.messages), "CANCEL") - loggedAt(readFile(b.messages), "SIP/2.0 180");
    EXPECT_GE(rang, kAlertMs / 1000.0 - 0.5) << readFile(b.messages);
    stopSession(app, session);
    app.close();
    std::fclose(log);
    // No answer from the alerted user (19).
    expectRoadCleared(before, ctiBefore, {"2001", "2002", false, 19});
}

// The road's node with the conference service (186, assigned to 2002) and
// the CSTA service for 2003 and 2004; the application may consult from a
// call it holds.
class CtiRoadConference : public CtiRoad
{
protected:
    static void SetUpTestSuite()
    {
        s_morePlugins = {SCC_PLUGIN};
        s_moreSeed = "service 2002 186\nservice 2003 97 data=1,1,0\nservice 2004 97 data=1,1,0\n";
        s_moreProvisioning = [] {
            SDAL::sCstaAppFeatures features;
            features.consultationOnHold = true;
            if (SDAL::sdalSeedCstaAppFeatures("127.0.0.1", features) != SDAL::SDAL_CSTA_OK)
                ADD_FAILURE() << "the application's consultation on hold could not be provisioned";
        };
        startRoadNode("");
    }
    static void TearDownTestSuite()
    {
        CtiRoad::TearDownTestSuite();
        s_morePlugins.clear();
        s_moreSeed.clear();
        s_moreProvisioning = nullptr;
    }

    // The next event of `root` (bounded) whose text holds `part` ("" for
    // any); its text, "" when none came. Other events are kept in `seen`.
    static std::string eventFor(cCtiApplication& app, const std::string& root, const std::string& part,
                                std::vector<sCtiMessage>& seen, int seconds = 40)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * uagatenode::kTimeFactor);
        sCtiMessage m;
        while (std::chrono::steady_clock::now() < until)
            if (app.nextEvent(m, 1000))
            {
                seen.push_back(m);
                if (m.root == root && m.xml.find(part) != std::string::npos)
                    return m.xml;
            }
        return "";
    }
    // The conference entries of the node database; -1 when it cannot be
    // read (no table yet: none).
    static int conferenceEntries()
    {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2((s_dir + "/data/node.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ssal_conference", -1, &st, nullptr) != SQLITE_OK)
                n = 0;
            else if (sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
};

// 2001 calls 2002 (made by the application); 2002 holds it, consults 2003
// and conferences the three; then 2002 holds the conference, calls 2004
// and adds it. The monitors of 2002 and 2004 each get a ConferencedEvent of
// the join that names 2002, who added, as the conferencing device and 2004,
// who joined, as the added party. Then everybody leaves (the joiner's call
// ended by the engine's audit, see below): the conference entry goes, the
// node keeps no call context, ctigate's stores are back, each of the three
// calls wrote its record, uagate's pools are back.
TEST_F(CtiRoadConference, APartyJoiningARunningConferenceIsReportedAsAddedByItsConferrer)
{
    const sNodeMark before = markNode();
    const sCtigateStores ctiBefore = ctigateStores();
    std::vector<sSipp> phones;
    phones.push_back(phone(0, "phone2001"));
    phones.push_back(startSipp(CTI_PHONE_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -m 3", 120));
    phones.push_back(phone(2, "phone2003"));
    phones.push_back(phone(3, "phone2004"));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(listening(s_phonePort[i])) << "phone " << 2001 + i;
    std::FILE* log = std::fopen((s_dir + "/cti-app-conference.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    const std::string session = startSession(app);
    const std::string conferrerXref = monitor(app, "2002");
    const std::string joinerXref = monitor(app, "2004");
    std::vector<sCtiMessage> seen;
    sCtiMessage m;
    auto deviceOf = [](const std::string& xml, const char* outer) {
        return cCtiTestClient::textUnder(xml, outer, "deviceIdentifier");
    };
    [&] {
        std::string first, caller;
        ASSERT_TRUE(makeCall(app, "2001", "2002", first, caller));
        const std::string established = eventFor(app, "EstablishedEvent", "<callID>" + first + "</callID>", seen);
        ASSERT_NE(established, "") << ctiLogs();
        const std::string conferrerInFirst = cCtiTestClient::textOf(established, "deviceID");
        ASSERT_EQ(app.ask(cCtiApplication::holdCall(first, conferrerInFirst), m, 20000 * uagatenode::kTimeFactor),
                  "HoldCallResponse")
            << m.xml << ctiLogs();
        ASSERT_NE(eventFor(app, "HeldEvent", "<callID>" + first + "</callID>", seen), "") << ctiLogs();
        ASSERT_EQ(app.ask(cCtiApplication::consultationCall(first, conferrerInFirst, "2003"), m,
                          30000 * uagatenode::kTimeFactor),
                  "ConsultationCallResponse")
            << m.xml << ctiLogs();
        const std::string second = cCtiTestClient::textOf(m.xml, "callID");
        const std::string conferrerInSecond = cCtiTestClient::textOf(m.xml, "deviceID");
        ASSERT_NE(eventFor(app, "EstablishedEvent", "<callID>" + second + "</callID>", seen), "") << ctiLogs();
        ASSERT_EQ(app.ask(cCtiApplication::conferenceCall(first, conferrerInFirst, second, conferrerInSecond), m,
                          30000 * uagatenode::kTimeFactor),
                  "ConferenceCallResponse")
            << m.xml << ctiLogs();
        const std::string conference = cCtiTestClient::textOf(m.xml, "callID");
        ASSERT_NE(conference, "");
        ASSERT_NE(eventFor(app, "ConferencedEvent", "", seen), "") << ctiLogs();

        // 2002 holds the conference, calls 2004 and adds it.
        ASSERT_EQ(app.ask(cCtiApplication::holdCall(conference, conferrerInSecond), m,
                          20000 * uagatenode::kTimeFactor),
                  "HoldCallResponse")
            << m.xml << ctiLogs();
        std::string third, conferrerInThird;
        ASSERT_TRUE(makeCall(app, "2002", "2004", third, conferrerInThird));
        ASSERT_NE(eventFor(app, "EstablishedEvent", "<callID>" + third + "</callID>", seen), "") << ctiLogs();
        seen.clear();
        ASSERT_EQ(app.ask(cCtiApplication::conferenceCall(conference, conferrerInSecond, third, conferrerInThird), m,
                          30000 * uagatenode::kTimeFactor),
                  "ConferenceCallResponse")
            << m.xml << ctiLogs();
        std::map<std::string, std::string> joins;  // monitor -> its ConferencedEvent of the join
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40 * uagatenode::kTimeFactor);
        while (joins.size() < 2 && std::chrono::steady_clock::now() < until)
            if (app.nextEvent(m, 1000))
            {
                seen.push_back(m);
                if (m.root == "ConferencedEvent")
                    joins.emplace(cCtiTestClient::textOf(m.xml, "monitorCrossRefID"), m.xml);
            }
        ASSERT_EQ(joins.size(), 2u) << roots(seen).size() << " events: " << joined(roots(seen)) << ctiLogs();
        for (const std::string& xref : {conferrerXref, joinerXref})
        {
            SCOPED_TRACE(xref == conferrerXref ? "the conferrer's monitor" : "the joiner's monitor");
            const std::string& xml = joins[xref];
            EXPECT_NE(deviceOf(xml, "conferencingDevice").find("2002"), std::string::npos) << xml;
            EXPECT_NE(deviceOf(xml, "addedParty").find("2004"), std::string::npos) << xml;
            EXPECT_EQ(deviceOf(xml, "addedParty").find("2002"), std::string::npos) << xml;
        }

        // Everybody leaves, each through its own call. The plug-in refuses
        // the joiner's clear (the conference stand-in does not take a member
        // out); ctigate then answers the application and has the engine's
        // audit end the joiner's call.
        for (const char* party : {"2001", "2003", "2004"})
        {
            const std::string device = party == std::string("2001") ? caller : party;
            EXPECT_EQ(app.ask(cCtiApplication::clearConnection(conference, device), m, 20000 * uagatenode::kTimeFactor),
                      "ClearConnectionResponse")
                << party << "\n" << m.xml << ctiLogs();
        }
        for (size_t i = 0; i < phones.size(); ++i)
            EXPECT_EQ(finish(phones[i], 60000), 0) << "phone " << 2001 + i << "\n" << readFile(phones[i].out);
    }();
    stopSession(app, session);
    app.close();
    std::fclose(log);
    EXPECT_TRUE(waitFor([] { return conferenceEntries() == 0; })) << "a conference entry is left";
    expectCallsCleared(before, {"2001->2002 44", "2002->2003 44", "2002->2004 44"},
                       {"Context Audit released hung context"});
    waitFor([&] { return ctigateStores() == ctiBefore; }, 20000);
    EXPECT_EQ(storesText(ctigateStores()), storesText(ctiBefore)) << "ctigate's stores";
}

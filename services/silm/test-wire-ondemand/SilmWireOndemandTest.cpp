// On-demand monitoring asked by a CTI application, on the wire: the node of
// the API monitoring wire tests (SilmWireApiNode.h). The application sets up
// the customer's call 2001-2002 and asks, with JoinCall (silent
// participation), that supervisor 2004 listen to it: the CSTA service sets
// up the supervisor's call and starts the on-demand supervisor on it, which
// joins the agent's conference circuit; 2004's phone rings and answers into
// its listening port and the application is told. The application then
// clears 2004's connection: 2004 is released, the customer's call goes on.
// Or the engine of 2004's call ends during the monitoring: the process that
// takes the call over ends the monitoring at the agent's next message
// (2004's entry and port removed, 2004 released with cause 41).
// After each case the node keeps nothing of either call: no call or
// services context, store entry, port, bridge or circuit; pools back; one
// call record per call.
#include "SilmWireApiNode.h"

#include <csignal>
#include <memory>

using namespace uagatecall;
using namespace silmwire;

namespace
{
// The events the application received, each with its call id.
struct sSeen
{
    std::string root;
    std::string callId;
    std::string xml;
};
} // namespace

class SilmWireOndemand : public SilmWireApiNode
{
protected:
    void TearDown() override
    {
        if (m_log != nullptr)
            std::fclose(m_log);
    }

    // Events the application receives (kept in `seen`) until one of `root`
    // for the call arrives; false when none did within the time.
    static bool awaitSeen(cCtiApplication& app, std::vector<sSeen>& seen, const std::string& root,
                          const std::string& callId, int seconds = 40)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * uagatenode::kTimeFactor);
        sCtiMessage m;
        while (std::chrono::steady_clock::now() < until)
            if (app.nextEvent(m, 1000))
            {
                seen.push_back({m.root, cCtiTestClient::textOf(m.xml, "callID"), m.xml});
                if (m.root == root && seen.back().callId == callId)
                    return true;
            }
        return false;
    }
    // The events of the call, in order, as "<event> <first device>".
    static std::string eventsOf(const std::vector<sSeen>& seen, const std::string& callId)
    {
        std::string text;
        for (const sSeen& s : seen)
            if (s.callId == callId)
                text += s.root + " " + cCtiTestClient::textOf(s.xml, "deviceID") + "\n";
        return text;
    }
    // The supervisor's entry in the agent's on-demand conference of the
    // shared store: the participant with the supervisor's number and call.
    static bool supervisorEntered(const char* number, const sCommonContextId& call)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SSAL::sParticipant pattern;
        std::strncpy(pattern.m_participantDn, number, sizeof pattern.m_participantDn - 1);
        std::memcpy(pattern.m_callContext.m_name, call.contextName, sizeof pattern.m_callContext.m_name);
        pattern.m_callContext.m_type = UCE_CONTEXT_TYPE_CALL;
        const int rc = SSAL::SsalSilmConfModifier::getParticipant(pattern);
        ::unsetenv("DAL_DB_FILE");
        return rc == SSAL::SSAL_OK;
    }
    // The stand-in's circuit lines of the call's monitoring service.
    static int circuitLines(const sCommonContextId& call, const char* what)
    {
        return linesWith(actions("mediasrv-actions.log"), {hexOf(call).c_str(), what, " 222"});
    }

    // The customer's call 2001-2002 set up by the application, and 2004
    // joining it silently: 2004's phone rings and answers, the supervisor's
    // port is added to the agent's circuit and the application is told
    // that 2004 listens (the agent's connection held and retrieved on the
    // supervisor's call).
    void startMonitoring()
    {
        m_before = markNode();
        m_serviceContexts = storedServiceContexts();
        m_ctigateCalls = ctigateCalls();
        for (int i : {0, 1, 3})
            m_phones.push_back(phone(i, CTI_PHONE_SCENARIO));
        for (int i : {0, 1, 3})
            ASSERT_TRUE(listening(s_phonePort[i])) << "phone " << 2001 + i;
        m_log = std::fopen((s_dir + "/cti-app.log").c_str(), "a");
        m_app = std::make_unique<cCtiApplication>(m_log);
        ASSERT_TRUE(m_app->connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
        sCtiMessage m;
        ASSERT_EQ(m_app->ask(cCtiApplication::startSession("monitoring"), m), "StartApplicationSessionPosResponse")
            << m.xml;
        for (const char* device : {"2002", "2004"})
            ASSERT_EQ(m_app->ask(cCtiApplication::monitorStart(device), m), "MonitorStartResponse") << m.xml;

        ASSERT_TRUE(makeCall(*m_app, "2001", "2002", m_customerCall, m_customer));
        ASSERT_TRUE(awaitEvent(*m_app, "EstablishedEvent", m_customerCall)) << ctiLogs();
        ASSERT_TRUE(waitFor([&] { return newCall({}, m_monitored, s_monitoredEngine); })) << ctiLogs();

        ASSERT_EQ(m_app->ask(cCtiApplication::joinCall(m_customerCall, "2002", "2004"), m,
                             30000 * uagatenode::kTimeFactor),
                  "JoinCallResponse")
            << m.xml << ctiLogs();
        m_supervisorCall = cCtiTestClient::textOf(m.xml, "callID");
        ASSERT_FALSE(m_supervisorCall.empty()) << m.xml;
        ASSERT_NE(m_supervisorCall, m_customerCall);
        ASSERT_TRUE(awaitSeen(*m_app, m_seen, "RetrievedEvent", m_supervisorCall, 60))
            << eventsOf(m_seen, m_supervisorCall) << ctiLogs();
        EXPECT_EQ(eventsOf(m_seen, m_supervisorCall),
                  "ServiceInitiatedEvent 2004\nHeldEvent 2002\nRetrievedEvent 2002\n");
        ASSERT_TRUE(waitFor([&] { return newCall({hexOf(m_monitored)}, m_supervisor, m_supervisorEngine); }))
            << ctiLogs();
        EXPECT_EQ(hexOf(m_supervisor), m_supervisorCall);
        // 2004's phone offered its media in its answer; the node's ACK answers
        // with the port's.
        std::vector<std::string> acks;
        EXPECT_TRUE(waitFor(
            [&] { return !(acks = messagesStartingWith(readFile(supervisorPhone().messages), "ACK ")).empty(); }, 60000))
            << readFile(supervisorPhone().out) << ctiLogs();
        if (!acks.empty())
        {
            EXPECT_NE(acks.front().find("o=mediasrv "), std::string::npos) << "2004 is not answered into the port\n"
                                                                          << acks.front();
        }
        EXPECT_EQ(circuitLines(m_supervisor, " circuit add "), 1) << actions("mediasrv-actions.log");
        EXPECT_TRUE(supervisorEntered("2004", m_supervisor)) << "the supervisor is not in the agent's conference";
    }
    // Once the supervisor's call is gone: the customer's call went on; the
    // application clears it; then nothing of either call is left.
    void endCustomerCall()
    {
        EXPECT_FALSE(supervisorEntered("2004", m_supervisor)) << "the supervisor's entry is left";
        EXPECT_TRUE(waitFor([&] { return storedCalls() == m_before.storedCalls + 1; }))
            << "the supervisor's call is left";
        EXPECT_TRUE(waitFor([&] { return cdrRows().size() == m_before.records + 1; })) << "the supervisor's call record";
        for (int i : {0, 1})
            EXPECT_TRUE(messagesStartingWith(readFile(m_phones[i].messages), "BYE ").empty())
                << "phone " << 2001 + i << " was released with the supervisor";
        EXPECT_EQ(eventsOf(m_seen, m_customerCall), "") << "the customer's call changed";

        sCtiMessage m;
        ASSERT_EQ(m_app->ask(cCtiApplication::clearConnection(m_customerCall, m_customer), m,
                             20000 * uagatenode::kTimeFactor),
                  "ClearConnectionResponse")
            << m.xml << ctiLogs();
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(finish(m_phones[i], 60000), 0) << "phone " << 2001 + i << "\n" << readFile(m_phones[i].out);
        m_app->close();
        expectNothingLeft();
    }
    // Neither call left anything: no call or services context, store entry,
    // port or circuit; no call in ctigate's store; pools back; one call
    // record per call.
    void expectNothingLeft()
    {
        EXPECT_TRUE(waitFor([&] { return storedCalls() == m_before.storedCalls; })) << "a call context is left";
        EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == m_serviceContexts; }))
            << "a services context is left";
        EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
        EXPECT_TRUE(waitFor([&] { return ctigateCalls() == m_ctigateCalls; })) << "ctigate keeps a call";
        EXPECT_TRUE(waitFor([&] { return cdrRows().size() == m_before.records + 2; })) << "one call record per call";
        const std::string circuits = actions("mediasrv-actions.log");
        EXPECT_EQ(linesWith(circuits, {" circuit create "}), linesWith(circuits, {" circuit release "}))
            << "every circuit made is gone\n" << circuits;
        EXPECT_EQ(linesWith(circuits, {hexOf(m_supervisor).c_str(), " circuit add "}),
                  linesWith(circuits, {hexOf(m_supervisor).c_str(), " circuit delete "}) +
                      linesWith(circuits, {hexOf(m_supervisor).c_str(), " circuit refused-delete "}))
            << "the supervisor's port is left\n" << circuits;
        const std::string bridges = actions("bridge-actions.log");
        EXPECT_EQ(linesWith(bridges, {" create "}), linesWith(bridges, {" delete "})) << "a bridge is left\n" << bridges;
        expectPoolsBack(m_before);
    }
    sSipp& supervisorPhone() { return m_phones[2]; }
    // The monitoring started, then stopped by the application: 2004 is
    // released, its port and entry go; the customer's call goes on.
    void listenUntilTheApplicationStops()
    {
        ASSERT_NO_FATAL_FAILURE(startMonitoring());
        sCtiMessage m;
        ASSERT_EQ(m_app->ask(cCtiApplication::clearConnection(m_supervisorCall, "2004"), m,
                             20000 * uagatenode::kTimeFactor),
                  "ClearConnectionResponse")
            << m.xml << ctiLogs();
        EXPECT_EQ(finish(supervisorPhone(), 60000), 0) << readFile(supervisorPhone().out) << ctiLogs();
        EXPECT_TRUE(awaitSeen(*m_app, m_seen, "ConnectionClearedEvent", m_supervisorCall))
            << eventsOf(m_seen, m_supervisorCall);
        EXPECT_TRUE(waitFor([&] { return circuitLines(m_supervisor, " circuit delete ") == 1; }))
            << actions("mediasrv-actions.log");
        endCustomerCall();
    }

    sNodeMark m_before;
    int m_serviceContexts = 0;
    int m_ctigateCalls = 0;
    std::vector<sSipp> m_phones;
    std::FILE* m_log = nullptr;
    std::unique_ptr<cCtiApplication> m_app;
    std::string m_customerCall, m_customer, m_supervisorCall, m_supervisorEngine;
    sCommonContextId m_monitored{}, m_supervisor{};
    std::vector<sSeen> m_seen;
};

TEST_F(SilmWireOndemand, AnApplicationsSupervisorListensToTheAgentsCallUntilTheApplicationStopsIt)
{
    listenUntilTheApplicationStops();
}

TEST_F(SilmWireOndemand, AfterTheSupervisorsEngineEndsItsSuccessorEndsTheMonitoring)
{
    ASSERT_NO_FATAL_FAILURE(startMonitoring());
    ASSERT_NE(m_supervisorEngine, s_monitoredEngine) << "both calls on one engine";

    // The engine of 2004's call ends; vytnode starts it again and the new
    // process, the alias's primary now, takes the call over (the engine's
    // audit of a call another process stored). It has no services context
    // of the call: the monitoring is not resumed there.
    const std::string process = m_supervisorEngine == "ucebk1" ? "uce1" : "uce2";
    const std::string vytLog = s_dir + "/log/vytnode.log";
    const pid_t old = lastLoggedPid(readFile(vytLog), process);
    ASSERT_GT(old, 0) << logs();
    const int readyBefore = linesWith(readFile(vytLog), {(process + " ready").c_str()});
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::string log = readFile(vytLog);
            const pid_t now = lastLoggedPid(log, process);
            return now > 0 && now != old && linesWith(log, {(process + " ready").c_str()}) > readyBefore;
        },
        60000 * uagatenode::kTimeFactor))
        << logs();

    // The agent's call tells the supervisor's call when it ends: the new
    // process finds no record of the monitoring, removes 2004 from the
    // agent's conference and its port (the port went with the process that
    // held it: the stand-in here refuses the removal) and releases 2004
    // with cause 41.
    sCtiMessage m;
    ASSERT_EQ(m_app->ask(cCtiApplication::clearConnection(m_customerCall, m_customer), m,
                         20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    EXPECT_EQ(finish(supervisorPhone(), 60000), 0) << readFile(supervisorPhone().out) << ctiLogs();
    EXPECT_TRUE(waitFor([&] { return !supervisorEntered("2004", m_supervisor); })) << "the supervisor's entry is left";
    EXPECT_TRUE(waitFor([&] { return circuitLines(m_supervisor, " circuit refused-delete ") == 1; }))
        << actions("mediasrv-actions.log");
    EXPECT_NE(uagateTraces(s_dir).find("UCE cause code:41,"), std::string::npos)
        << "2004 released with another cause";
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(finish(m_phones[i], 60000), 0) << "phone " << 2001 + i << "\n" << readFile(m_phones[i].out);
    m_app->close();
    expectNothingLeft();
}

// The same with a shared store that answers every write later: each write
// of the node's processes completes with the store's information response
// to the writer's call (the supervisor waits for its entry's addition and
// removal in its store-answer state), and the monitoring goes as before.
class SilmWireOndemandDelayedStore : public SilmWireOndemand
{
protected:
    static void SetUpTestSuite()
    {
        // Read by each process of the node when it first writes.
        ::setenv("SSAL_SILM_WRITE_MODE", "delay", 1);
        SilmWireOndemand::SetUpTestSuite();
        ::unsetenv("SSAL_SILM_WRITE_MODE");
    }
};

TEST_F(SilmWireOndemandDelayedStore, TheSupervisorsEntryIsAddedAndRemovedOnTheStoresLaterAnswers)
{
    listenUntilTheApplicationStops();
    const std::string traces = engineTraces();
    for (const char* line : {"SilmOdWaitSSALResp_EvSSALResp", "Ssal transaction success",
                             "SilmOdCreateSSALEntry_postHandleSSALAck", "SilmOdDeleteSSALEntry_postHandleSSALAck"})
        EXPECT_NE(traces.find(line), std::string::npos) << line;
}

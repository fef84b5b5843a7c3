// On-demand monitoring asked by a CTI application, on the wire: the node of
// the API monitoring wire tests (SilmWireApiNode.h). The application sets up
// the customer's call 2001-2002 and asks, with JoinCall (silent
// participation), that supervisor 2004 listen to it: the CSTA service sets
// up the supervisor's call and starts the on-demand supervisor on it, which
// joins the agent's conference circuit; 2004's phone rings and answers into
// its listening port and the application is told. The application then
// clears 2004's connection: 2004 is released, the customer's call goes on.
// After each call the node keeps nothing of it: no call or services
// context, store entry, port or circuit; pools back; one call record per
// call.
#include "SilmWireApiNode.h"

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
};

TEST_F(SilmWireOndemand, AnApplicationsSupervisorListensToTheAgentsCallUntilTheApplicationStopsIt)
{
    const sNodeMark before = markNode();
    const int serviceContexts = storedServiceContexts();
    const int ctigateCallsBefore = ctigateCalls();
    // 2001, 2002 and 2004 answer as phones do.
    std::vector<sSipp> phones;
    for (int i : {0, 1, 3})
        phones.push_back(phone(i, CTI_PHONE_SCENARIO));
    for (int i : {0, 1, 3})
        ASSERT_TRUE(listening(s_phonePort[i])) << "phone " << 2001 + i;
    sSipp& supervisorPhone = phones[2];

    std::FILE* log = std::fopen((s_dir + "/cti-app.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    sCtiMessage m;
    ASSERT_EQ(app.ask(cCtiApplication::startSession("monitoring"), m), "StartApplicationSessionPosResponse") << m.xml;
    for (const char* device : {"2002", "2004"})
        ASSERT_EQ(app.ask(cCtiApplication::monitorStart(device), m), "MonitorStartResponse") << m.xml;

    std::string customerCall, customer;
    ASSERT_TRUE(makeCall(app, "2001", "2002", customerCall, customer));
    ASSERT_TRUE(awaitEvent(app, "EstablishedEvent", customerCall)) << ctiLogs();
    sCommonContextId monitored{};
    ASSERT_TRUE(waitFor([&] { return newCall({}, monitored, s_monitoredEngine); })) << ctiLogs();

    // 2004 joins the customer's call silently: its phone rings and answers,
    // the supervisor's port is added to the agent's circuit and the
    // application is told that 2004 listens (the agent's connection held
    // and retrieved on the supervisor's call).
    ASSERT_EQ(app.ask(cCtiApplication::joinCall(customerCall, "2002", "2004"), m, 30000 * uagatenode::kTimeFactor),
              "JoinCallResponse")
        << m.xml << ctiLogs();
    const std::string supervisorCall = cCtiTestClient::textOf(m.xml, "callID");
    ASSERT_FALSE(supervisorCall.empty()) << m.xml;
    ASSERT_NE(supervisorCall, customerCall);
    std::vector<sSeen> seen;
    ASSERT_TRUE(awaitSeen(app, seen, "RetrievedEvent", supervisorCall, 60)) << eventsOf(seen, supervisorCall) << ctiLogs();
    EXPECT_EQ(eventsOf(seen, supervisorCall), "ServiceInitiatedEvent 2004\nHeldEvent 2002\nRetrievedEvent 2002\n");
    sCommonContextId supervisor{};
    std::string supervisorEngine;
    ASSERT_TRUE(waitFor([&] { return newCall({hexOf(monitored)}, supervisor, supervisorEngine); })) << ctiLogs();
    EXPECT_EQ(hexOf(supervisor), supervisorCall);
    EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(supervisorPhone.messages), "ACK ").empty(); }, 60000))
        << readFile(supervisorPhone.out) << ctiLogs();
    EXPECT_EQ(circuitLines(supervisor, " circuit add "), 1) << actions("mediasrv-actions.log");
    EXPECT_TRUE(supervisorEntered("2004", supervisor)) << "the supervisor is not in the agent's conference";

    // The application stops the monitoring: 2004 is released, its port and
    // entry go; the customer's call goes on.
    ASSERT_EQ(app.ask(cCtiApplication::clearConnection(supervisorCall, "2004"), m, 20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    EXPECT_EQ(finish(supervisorPhone, 60000), 0) << readFile(supervisorPhone.out) << ctiLogs();
    EXPECT_TRUE(awaitSeen(app, seen, "ConnectionClearedEvent", supervisorCall)) << eventsOf(seen, supervisorCall);
    EXPECT_TRUE(waitFor([&] { return circuitLines(supervisor, " circuit delete ") == 1; }))
        << actions("mediasrv-actions.log");
    EXPECT_FALSE(supervisorEntered("2004", supervisor)) << "the supervisor's entry is left";
    EXPECT_TRUE(waitFor([&] { return storedCalls() == before.storedCalls + 1; })) << "the supervisor's call is left";
    EXPECT_TRUE(waitFor([&] { return cdrRows().size() == before.records + 1; })) << "the supervisor's call record";
    for (int i : {0, 1})
        EXPECT_TRUE(messagesStartingWith(readFile(phones[i].messages), "BYE ").empty())
            << "phone " << 2001 + i << " was released with the supervisor";
    EXPECT_EQ(eventsOf(seen, customerCall), "") << "the customer's call changed";

    ASSERT_EQ(app.ask(cCtiApplication::clearConnection(customerCall, customer), m, 20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(finish(phones[i], 60000), 0) << "phone " << 2001 + i << "\n" << readFile(phones[i].out);
    app.close();
    std::fclose(log);

    EXPECT_TRUE(waitFor([&] { return storedCalls() == before.storedCalls; })) << "a call context is left";
    EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == serviceContexts; })) << "a services context is left";
    EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
    EXPECT_TRUE(waitFor([&] { return ctigateCalls() == ctigateCallsBefore; })) << "ctigate keeps a call";
    EXPECT_TRUE(waitFor([&] { return cdrRows().size() == before.records + 2; })) << "one call record per call";
    const std::string circuits = actions("mediasrv-actions.log");
    EXPECT_EQ(linesWith(circuits, {" circuit create "}), linesWith(circuits, {" circuit release "}))
        << "every circuit made is gone\n" << circuits;
    expectPoolsBack(before);
}

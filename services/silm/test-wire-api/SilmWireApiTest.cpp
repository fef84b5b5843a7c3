// The API monitoring conference on the wire: the node of the agent's wire
// tests (SilmWireNode.h) with the CSTA plug-in and ctigate; the test's CTI
// application (cCtiApplication, as ctiapp speaks) sets up the customer's
// call 2001-2002 and the supervisor's call 2004-2003. The operation
// requests of the application's requester reach the supervisor's call as
// event 85 through the injecting test service (libuceinject), which also
// starts the conference model there: nothing on the CTI side raises them.
// The conference is built on the customer's call, its parties removed, the
// conference ended and both calls cleared; then the node keeps nothing of
// them: no call or services context, no store entry, no circuit or bridge,
// pools back, one call record per call.
#include "SilmWireApiNode.h"

using namespace uagatecall;
using namespace silmwire;

class SilmWireApi : public SilmWireApiNode
{
};

TEST_F(SilmWireApi, AMonitoringConferenceIsBuiltOnACallAndTakenDownWithNothingLeft)
{
    const sNodeMark before = markNode();
    const int serviceContexts = storedServiceContexts();
    const int ctigateCallsBefore = ctigateCalls();
    std::vector<sSipp> phones;
    for (int i = 0; i < 4; ++i)
        phones.push_back(phone(i));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(listening(s_phonePort[i])) << "phone " << 2001 + i;

    std::FILE* log = std::fopen((s_dir + "/cti-app.log").c_str(), "w");
    cCtiApplication app(log);
    ASSERT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
    sCtiMessage m;
    ASSERT_EQ(app.ask(cCtiApplication::startSession("monitoring"), m), "StartApplicationSessionPosResponse") << m.xml;
    for (const char* device : {"2002", "2004"})
        ASSERT_EQ(app.ask(cCtiApplication::monitorStart(device), m), "MonitorStartResponse") << m.xml;

    // The customer's call, then the supervisor's.
    std::string customerCall, customer, supervisorCall, supervisorDevice;
    ASSERT_TRUE(makeCall(app, "2001", "2002", customerCall, customer));
    ASSERT_TRUE(awaitEvent(app, "EstablishedEvent", customerCall)) << ctiLogs();
    sCommonContextId monitored{}, supervisor{};
    std::string supervisorEngine;
    ASSERT_TRUE(waitFor([&] { return newCall({}, monitored, s_monitoredEngine); })) << ctiLogs();
    ASSERT_TRUE(makeCall(app, "2004", "2003", supervisorCall, supervisorDevice));
    ASSERT_TRUE(waitFor([&] { return newCall({hexOf(monitored)}, supervisor, supervisorEngine); })) << ctiLogs();
    ASSERT_TRUE(awaitEvent(app, "EstablishedEvent", supervisorCall)) << ctiLogs();
    EXPECT_GT(ctigateCalls(), ctigateCallsBefore) << "ctigate holds the calls";

    // Begin: the supervisor's circuit, the customer's call's media handed to
    // the conference and bridged to it.
    ASSERT_EQ(operate(supervisor, supervisorEngine, kBeginConference, &monitored), 1) << ctiLogs();
    EXPECT_EQ(operationAnswer(supervisor, kBeginConference + 1), "operation-answer 2 0") << ctiLogs();
    EXPECT_TRUE(waitFor([&] { return linesWith(actions("bridge-actions.log"), {" create ", hexOf(monitored).c_str()}) == 1; }))
        << actions("bridge-actions.log") << actions("mediasrv-actions.log") << ctiLogs();

    // Once in conference, with every offer of the node to 2002 answered and
    // acknowledged, 2002 is told to hold and retrieve: each carried on its
    // media-server port (the leg modifies side B's port), answered by the
    // node.
    EXPECT_TRUE(waitFor([&] {
        const std::string log = readFile(phones[1].messages);
        return messagesStartingWith(log, "ACK ").size() >= messagesStartingWith(log, "INVITE ").size();
    })) << readFile(phones[1].messages);
    ASSERT_TRUE(tell(phones[1].messages, phoneHostOf(s_phonePort[1]), s_phonePort[1])) << readFile(phones[1].messages);
    EXPECT_TRUE(waitFor([&] { return readFile(phones[1].messages).find("CSeq: 3 ACK") != std::string::npos; }, 60000))
        << readFile(phones[1].out) << ctiLogs();
    // The leg's (223) changes of a port of the customer's call.
    const auto legModifies = [&](const char* sideAndKind) {
        return linesWith(actions("mediasrv-actions.log"),
                         {hexOf(monitored).c_str(), " circuit modify ", sideAndKind, " 223"});
    };
    EXPECT_TRUE(waitFor([&] { return legModifies(" B 3 ") == 1 && legModifies(" B 7 ") == 1; }))
        << "the hold and the retrieve of 2002\n" << actions("mediasrv-actions.log");
    // The ports fit the modes the application asked for: entering the
    // conference asked neither side for its media again.
    EXPECT_EQ(legModifies(" A "), 0) << actions("mediasrv-actions.log");
    EXPECT_EQ(legModifies(" B "), 2) << actions("mediasrv-actions.log");

    // Remove the parties: the bridge and the customer's call's circuit go.
    ASSERT_EQ(operate(supervisor, supervisorEngine, kRemoveParties, &monitored), 1) << ctiLogs();
    EXPECT_EQ(operationAnswer(supervisor, kRemoveParties + 1), "operation-answer 6 0") << ctiLogs();
    EXPECT_TRUE(waitFor([&] { return linesWith(actions("bridge-actions.log"), {" delete "}) == 1; }))
        << actions("bridge-actions.log") << ctiLogs();
    EXPECT_TRUE(waitFor([&] {
        return linesWith(actions("mediasrv-actions.log"), {hexOf(monitored).c_str(), " circuit release "}) == 1;
    })) << actions("mediasrv-actions.log");
    // End the conference: the supervisor's circuit goes.
    ASSERT_EQ(operate(supervisor, supervisorEngine, kEndConference), 1) << ctiLogs();
    EXPECT_EQ(operationAnswer(supervisor, kEndConference + 1), "operation-answer 8 0") << ctiLogs();
    EXPECT_TRUE(waitFor([&] {
        return linesWith(actions("mediasrv-actions.log"), {hexOf(supervisor).c_str(), " circuit release "}) == 1;
    })) << actions("mediasrv-actions.log");

    // Both calls cleared by the application.
    ASSERT_EQ(app.ask(cCtiApplication::clearConnection(customerCall, customer), m, 20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    ASSERT_EQ(app.ask(cCtiApplication::clearConnection(supervisorCall, supervisorDevice), m,
                      20000 * uagatenode::kTimeFactor),
              "ClearConnectionResponse")
        << m.xml << ctiLogs();
    for (size_t i = 0; i < phones.size(); ++i)
        EXPECT_EQ(finish(phones[i], 60000), 0) << "phone " << 2001 + i << "\n" << readFile(phones[i].out);
    app.close();
    std::fclose(log);

    EXPECT_TRUE(waitFor([&] { return storedCalls() == before.storedCalls; })) << "a call context is left";
    EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == serviceContexts; })) << "a services context is left";
    EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
    EXPECT_TRUE(waitFor([&] { return ctigateCalls() == ctigateCallsBefore; })) << "ctigate keeps a call";
    EXPECT_TRUE(waitFor([&] { return cdrRows().size() == before.records + 2; })) << "one call record per call";
    const std::string circuits = actions("mediasrv-actions.log");
    EXPECT_EQ(linesWith(circuits, {" circuit create "}),
              linesWith(circuits, {" circuit delete "}) + linesWith(circuits, {" circuit release "}))
        << "every circuit made is gone\n" << circuits;
    expectPoolsBack(before);
}

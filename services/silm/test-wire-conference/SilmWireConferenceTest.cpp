// The agent's three-party conference on the wire: the node of the API
// monitoring tests (SilmWireApiNode.h) with the conference service (186,
// assigned to 2002), the third-party call-control and hold services. The
// test's CTI application makes 2001's call to the agent 2002, holds it at
// 2002, consults 2003 from it and conferences the three; then 2001 and 2003
// leave. The call completes as on a node without the monitoring plug-in
// (the same SIP at every phone), the agent's leg services start and end
// with each call, no event is left postponed, and the node keeps nothing of
// the calls: no call or services context, conference or monitoring entry in
// the shared store, no call in ctigate's store, pools back.
//
// A node's key range and context store are the test process's, so the node
// without the plug-in runs in a second process of this program (the suite
// SilmConferenceWithout, which runs only when asked by the first and writes
// what the phones saw to the file it names).
#include "SilmSameSip.h"
#include "SilmWireApiNode.h"

#include <cstdlib>
#include <fstream>
#include <functional>

#include "SccServedCalls.h"
#include "SsalConfData.h"

using namespace uagatecall;
using namespace silmwire;

namespace
{
constexpr const char* kShapesFile = "SILM_CONFERENCE_SHAPES_FILE";
constexpr const char* kJoinFlag = "SILM_CONFERENCE_JOIN";
constexpr int32_t kConferenceService = 186;

// The conference entries of the shared store whose conference call is the
// call given; -1 when the store cannot be read.
int conferenceEntries(const std::string& dir, const sCommonContextId& call)
{
    ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
    SSAL::sSsalContextId key{};
    std::memcpy(key.m_name, call.contextName, sizeof key.m_name);
    key.m_type = call.contextType;
    SSAL::SsalList<SSAL::sConfData> entries;
    const int rc = SSAL::SsalConfDataModifier::getConfDataEntry(key, entries);
    ::unsetenv("DAL_DB_FILE");
    if (rc == SSAL::SSAL_CALL_DATA_NOT_PRESENT)
        return 0;
    return rc == SSAL::SSAL_OK ? entries.size() : -1;
}

// The calls the node's conference services keep in the shared store; -1
// when the store cannot be read.
int servedCalls(const std::string& dir)
{
    ::setenv("DAL_DB_FILE", (dir + "/data/node.db").c_str(), 1);
    const int n = Scc::servedCallsStored();
    ::unsetenv("DAL_DB_FILE");
    return n;
}

// Whether a line of the text holds both words.
bool hasLineWith(const std::string& text, const std::string& a, const std::string& b)
{
    for (size_t at = text.find(a); at != std::string::npos; at = text.find(a, at + 1))
    {
        const size_t start = text.rfind('\n', at) + 1, end = text.find('\n', at);
        if (text.substr(start, end - start).find(b) != std::string::npos)
            return true;
    }
    return false;
}

template <bool kWithPlugin>
class SilmConferenceDay : public SilmWireApiNode
{
protected:
    static void SetUpTestSuite()
    {
        if (!kWithPlugin && std::getenv(kShapesFile) == nullptr)
            return;
        s_withPlugin = kWithPlugin;
        s_morePlugins = {SCC_PLUGIN, TPCC_PLUGIN, CHMS_PLUGIN};
        s_moreSeed = "service 2002 " + std::to_string(kConferenceService) + "\n";
        // The application may consult from a call it holds.
        s_moreProvisioning = [] {
            SDAL::sCstaAppFeatures features;
            features.consultationOnHold = true;
            if (SDAL::sdalSeedCstaAppFeatures("127.0.0.1", features) != SDAL::SDAL_CSTA_OK)
                ADD_FAILURE() << "the application's consultation on hold could not be provisioned";
        };
        SilmWireApiNode::SetUpTestSuite();
    }
    void SetUp() override
    {
        if (!kWithPlugin && std::getenv(kShapesFile) == nullptr)
            GTEST_SKIP() << "run by SilmConference";
        SilmWireApiNode::SetUp();
    }
    static void TearDownTestSuite()
    {
        if (s_node > 0)
            SilmWireApiNode::TearDownTestSuite();
        s_withPlugin = true;
        s_morePlugins.clear();
        s_moreSeed.clear();
        s_moreProvisioning = nullptr;
    }

    // The next event of `root` for the call (bounded), its text; "" when
    // none came.
    static std::string eventFor(cCtiApplication& app, const std::string& root, const std::string& callId,
                                int seconds = 40)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * uagatenode::kTimeFactor);
        sCtiMessage m;
        while (std::chrono::steady_clock::now() < until)
            if (app.nextEvent(m, 1000) && m.root == root &&
                (callId.empty() || m.xml.find("<callID>" + callId + "</callID>") != std::string::npos))
                return m.xml;
        return "";
    }

    // 2001 calls 2002 (made by the application), 2002 holds it and consults
    // 2003 (with `join`, then conferences the three); 2001 and 2003 leave.
    // What the node must keep of it is checked; the phones' SIP.
    std::string agentsCalls(bool join)
    {
        const sNodeMark before = markNode();
        const int serviceContexts = storedServiceContexts();
        const int ctigateCallsBefore = ctigateCalls();
        // 2002 answers both of its calls.
        std::vector<sSipp> phones;
        phones.push_back(startSipp(CTI_PHONE_SCENARIO, "phone2001", s_phonePort[0], "-s 2001 -m 1", 120));
        phones.push_back(startSipp(CTI_PHONE_SCENARIO, "phone2002", s_phonePort[1], "-s 2002 -m 2", 120));
        phones.push_back(startSipp(CTI_PHONE_SCENARIO, "phone2003", s_phonePort[2], "-s 2003 -m 1", 120));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(listening(s_phonePort[i])) << "phone " << 2001 + i;

        std::FILE* log = std::fopen((s_dir + "/cti-app.log").c_str(), "a");
        cCtiApplication app(log);
        EXPECT_TRUE(app.connect(s_ctiPort, 30000 * SW_TEST_TIME_FACTOR));
        sCtiMessage m;
        EXPECT_EQ(app.ask(cCtiApplication::startSession("conference"), m), "StartApplicationSessionPosResponse")
            << m.xml;
        EXPECT_EQ(app.ask(cCtiApplication::monitorStart("2002"), m), "MonitorStartResponse") << m.xml;

        std::string shapes;
        sCommonContextId firstCall{}, secondCall{};
        [&] {
            // 2001's call to the agent.
            std::string first, caller;
            ASSERT_TRUE(makeCall(app, "2001", "2002", first, caller));
            const std::string established = eventFor(app, "EstablishedEvent", first);
            ASSERT_NE(established, "") << ctiLogs();
            const std::string agentInFirst = cCtiTestClient::textOf(established, "deviceID");
            std::string firstEngine, secondEngine;
            ASSERT_TRUE(waitFor([&] { return newCall({}, firstCall, firstEngine); })) << ctiLogs();

            // 2002 holds it and consults 2003.
            ASSERT_EQ(app.ask(cCtiApplication::holdCall(first, agentInFirst), m, 20000 * uagatenode::kTimeFactor),
                      "HoldCallResponse")
                << m.xml << ctiLogs();
            ASSERT_NE(eventFor(app, "HeldEvent", first), "") << ctiLogs();
            ASSERT_EQ(app.ask(cCtiApplication::consultationCall(first, agentInFirst, "2003"), m,
                              30000 * uagatenode::kTimeFactor),
                      "ConsultationCallResponse")
                << m.xml << ctiLogs();
            const std::string second = cCtiTestClient::textOf(m.xml, "callID");
            const std::string agentInSecond = cCtiTestClient::textOf(m.xml, "deviceID");
            ASSERT_NE(second, "");
            ASSERT_NE(eventFor(app, "EstablishedEvent", second), "") << ctiLogs();
            ASSERT_TRUE(waitFor([&] { return newCall({hexOf(firstCall)}, secondCall, secondEngine); })) << ctiLogs();

            // The three in conference: the conference service's entry; the
            // connections are then those of the conference call.
            std::string firstNow = first, secondNow = second;
            if (join)
            {
                ASSERT_EQ(app.ask(cCtiApplication::conferenceCall(first, agentInFirst, second, agentInSecond), m,
                                  30000 * uagatenode::kTimeFactor),
                          "ConferenceCallResponse")
                    << m.xml << ctiLogs();
                const std::string conference = cCtiTestClient::textOf(m.xml, "callID");
                ASSERT_NE(conference, "");
                firstNow = secondNow = conference;
                EXPECT_NE(eventFor(app, "ConferencedEvent", ""), "") << ctiLogs();
                EXPECT_TRUE(waitFor([&] {
                    return conferenceEntries(s_dir, firstCall) + conferenceEntries(s_dir, secondCall) == 1;
                })) << "the conference service's entry\n" << ctiLogs();
            }

            // Each leaves.
            ASSERT_EQ(app.ask(cCtiApplication::clearConnection(firstNow, caller), m, 20000 * uagatenode::kTimeFactor),
                      "ClearConnectionResponse")
                << m.xml << ctiLogs();
            ASSERT_EQ(app.ask(cCtiApplication::clearConnection(secondNow, "2003"), m, 20000 * uagatenode::kTimeFactor),
                      "ClearConnectionResponse")
                << m.xml << ctiLogs();
            for (size_t i = 0; i < phones.size(); ++i)
                EXPECT_EQ(finish(phones[i], 60000), 0) << "phone " << 2001 + i << "\n" << readFile(phones[i].out);
            EXPECT_TRUE(waitFor([&] {
                return conferenceEntries(s_dir, firstCall) == 0 && conferenceEntries(s_dir, secondCall) == 0;
            })) << "a conference entry is left";
            for (size_t i = 0; i < phones.size(); ++i)
                shapes += "--- " + std::to_string(2001 + i) + "\n" + sipShape(readFile(phones[i].messages));
        }();
        app.close();
        std::fclose(log);

        // The agent's leg ran in each call: the called side's in 2001's call,
        // the calling side's in the consultation.
        if (s_withPlugin)
        {
            const std::string traces = engineTraces();
            for (const auto& [call, leg] : {std::pair{&firstCall, "Model=SVC_198"}, std::pair{&secondCall, "Model=SVC_197"}})
                EXPECT_TRUE(hasLineWith(traces, leg, "UceCxt=" + hexOf(*call))) << leg << " in " << hexOf(*call);
        }
        EXPECT_TRUE(waitFor([&] { return storedCalls() == before.storedCalls; })) << "a call context is left";
        EXPECT_TRUE(waitFor([&] { return storedServiceContexts() == serviceContexts; }))
            << "a services context is left";
        EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
        EXPECT_EQ(servedCalls(s_dir), 0) << "the conference services keep a call in the shared store";
        EXPECT_TRUE(waitFor([&] { return ctigateCalls() == ctigateCallsBefore; }))
            << "ctigate keeps a call: " << ctigateCalls() << " of " << ctigateCallsBefore;
        EXPECT_TRUE(waitFor([&] { return cdrRows().size() == before.records + 2; })) << "one call record per call";
        expectPoolsBack(before);
        return shapes;
    }
};
using SilmConferenceWithout = SilmConferenceDay<false>;
using SilmConference = SilmConferenceDay<true>;
} // namespace

// Run by the tests below in a process of its own: the calls on a node
// without the plug-in, what the phones saw written to the file named.
TEST_F(SilmConferenceWithout, TheAgentsCallsWithoutThePlugin)
{
    const char* out = std::getenv(kShapesFile);
    if (out == nullptr)
        GTEST_SKIP() << "run by SilmConference";
    std::ofstream(out) << agentsCalls(std::getenv(kJoinFlag) != nullptr);
}


// 2002 holds 2001's call and consults 2003 through the application.
TEST_F(SilmConference, AHoldAndAConsultationCarryTheSameSipAndLeaveNothing)
{
    expectSameSipAsWithout(s_dir, "silm_wire_conference_tests", "SilmConferenceWithout.*", kShapesFile, {},
                           [this] { return agentsCalls(false); });
}

// The three in conference: the conference request reaches the conference
// service of the consultation call's engine, which finds the held call in
// the node's shared store (the node's engines take the two calls in turn).
TEST_F(SilmConference, TheThreeInConferenceCarryTheSameSipAndLeaveNothing)
{
    expectSameSipAsWithout(s_dir, "silm_wire_conference_tests", "SilmConferenceWithout.*", kShapesFile,
                           {{kJoinFlag, "1"}}, [this] { return agentsCalls(true); });
}

// Continuous monitoring by a supervisor's phone on the wire (the node of
// SilmWireNode.h): 2004, a supervisor of 2002's group, dials the monitoring
// code with 2002's number while 2001 and 2002 talk. The node answers 2004
// with the SDP of its port on the monitoring circuit, moves both talking
// phones into the conference shell's circuit and bridges the two circuits;
// the media-server and bridge stand-ins record what was asked (they relay no
// RTP). After every scenario the node holds nothing of the calls: no call
// context, services context, store entry, circuit or bridge; uagate's pools
// back; one call record per call.
#include "SilmWireNode.h"

#include <regex>

using namespace uagatecall;
using namespace silmwire;

namespace
{
// The lines of a stand-in's actions log written after `from` (its size
// before the scenario).
std::vector<std::string> linesSince(const std::string& file, size_t from)
{
    const std::string text = readFile(file);
    std::vector<std::string> lines;
    std::istringstream in(from < text.size() ? text.substr(from) : std::string());
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}
size_t countMatching(const std::vector<std::string>& lines, const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_search(l, re); }));
}
// The media port of the SDP in a message ("m=audio <port>"), 0 without one.
int mediaPort(const std::string& message)
{
    std::smatch m;
    return std::regex_search(message, m, std::regex("m=audio ([0-9]+)")) ? std::stoi(m[1]) : 0;
}

class SilmWireSupervisor : public SilmWireNode
{
protected:
    static void SetUpTestSuite()
    {
        prepare(true);
        startCallNode("");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        forget();
    }

    // What the node holds before a scenario.
    struct sMark
    {
        sNodeMark node;
        int serviceContexts = 0;
        size_t media = 0, bridges = 0;
    };
    static std::string mediaLog() { return s_dir + "/log/mediasrv-actions.log"; }
    static std::string bridgeLog() { return s_dir + "/log/bridge-actions.log"; }
    static sMark mark()
    {
        return {markNode(), storedServiceContexts(), readFile(mediaLog()).size(), readFile(bridgeLog()).size()};
    }
    static std::vector<std::string> mediaSince(const sMark& m) { return linesSince(mediaLog(), m.media); }
    static std::vector<std::string> bridgesSince(const sMark& m) { return linesSince(bridgeLog(), m.bridges); }

    // After `calls` calls: nothing of them left, one record each.
    static void expectAllLeft(const sMark& before, size_t calls)
    {
        waitFor([&] {
            return storedCalls() == before.node.storedCalls && poolCounts() == before.node.pools &&
                   cdrRows().size() >= before.node.records + calls && storedServiceContexts() == before.serviceContexts;
        });
        EXPECT_EQ(storedCalls(), before.node.storedCalls) << "a call context is left in the store";
        EXPECT_EQ(poolCounts(), before.node.pools) << "pools not back";
        EXPECT_EQ(storedServiceContexts(), before.serviceContexts) << "a services context is left";
        EXPECT_EQ(cdrRows().size(), before.node.records + calls) << "one call record per call";
        EXPECT_EQ(storeEntries("2002"), 0) << "a monitoring entry is left in the shared store";
        // Every circuit made is released, every bridge made is deleted or
        // went with its call.
        const auto media = mediaSince(before);
        EXPECT_EQ(countMatching(media, " circuit create "), countMatching(media, " circuit release "))
            << "a circuit is left";
        const auto bridges = bridgesSince(before);
        size_t made = 0, gone = 0;
        for (const std::string& l : bridges)
        {
            std::istringstream in(l);
            std::string ctx, kind, id, a, b, ma, mb, result;
            in >> ctx >> kind >> id >> a >> b >> ma >> mb >> result;
            if (kind == "create" && result == "0")
                ++made;
            if ((kind == "delete" || kind == "release") && result == "0")
                ++gone;
            if (kind == "release-call")  // the bridges that went with the call
                gone += static_cast<size_t>(std::stoi(result));
        }
        EXPECT_EQ(made, gone) << "a bridge is left\n" << readFile(bridgeLog());
        EXPECT_EQ(engineRestarts(), 0) << readFile(s_dir + "/log/vytnode.log");
    }
    static size_t invitesTo(const sSipp& phone) { return messagesStartingWith(readFile(phone.messages), "INVITE ").size(); }
};
} // namespace

// 2001 talks to 2002 (its phone hangs up 10 s after the last re-INVITE);
// 2004 dials the code with 2002's number and listens for 5 s: its call is
// answered with the SDP of its port on the monitoring circuit (no phone's
// own media), 2001 and 2002 are re-INVITEd into the shell's circuit, the
// media server is asked for announcement 591 to 2004 and the bridge joins
// 2004's circuit to the agent's. 2004 hangs up: the bridge and its circuit
// go, 2001 and 2002 are re-INVITEd back to each other's media, the store
// entry is gone; then 2001 ends the call.
TEST_F(SilmWireSupervisor, ASupervisorDiallingTheCodeListensToTheAgentsCallUntilItHangsUp)
{
    const sMark before = mark();
    sSipp agent = startSipp(SILM_SIPP_DIR "/call_uas_ring_answer_all.xml", "agent", s_phonePort[1], "-d 500", 120);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(agent.out);
    sSipp customer = startSipp(SILM_SIPP_DIR "/call_uac_answer_all.xml", "customer", s_phonePort[0], "-s 2002", 120);
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(customer.messages), "SIP/2.0 200").empty(); }))
        << readFile(customer.out) << logs();
    sSipp supervisor = startSipp(SILM_SIPP_DIR "/sup_uac_listen.xml", "supervisor", s_phonePort[3],
                                 std::string("-s ") + kMonitorCode + "2002 -d 5000", 120);

    // Answered with its port on the monitoring circuit.
    EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(supervisor.messages), "SIP/2.0 200").empty(); },
                        60000))
        << readFile(supervisor.out) << readFile(supervisor.messages) << logs();
    const auto answers = messagesStartingWith(readFile(supervisor.messages), "SIP/2.0 200");
    // Listed in 2002's continuous list before it was answered.
    EXPECT_EQ(storeEntries("2002"), 1) << "2004 in 2002's continuous list";
    const int listenPort = answers.empty() ? 0 : mediaPort(answers.front());
    EXPECT_NE(listenPort, 0) << "2004's answer carries no SDP";
    for (const sSipp* phone : {&customer, &agent})
        for (const std::string& m : messagesStartingWith(readFile(phone->messages), "INVITE "))
            EXPECT_NE(mediaPort(m), listenPort) << "2004 got a phone's media, not its port";

    // Both talking phones moved into the shell's circuit; 591 to 2004; the
    // bridge of the two circuits.
    EXPECT_TRUE(waitFor([&] { return invitesTo(customer) >= 1 && invitesTo(agent) >= 2; }, 60000))
        << readFile(customer.messages) << readFile(agent.messages);
    EXPECT_TRUE(waitFor([&] { return countMatching(mediaSince(before), "(intercept|intercept-port|tone [AB]) 591 ") >= 1; }, 60000))
        << readFile(mediaLog());
    EXPECT_TRUE(waitFor([&] { return countMatching(bridgesSince(before), " create .* 0 [0-9]+$") >= 1; }, 60000))
        << readFile(bridgeLog());

    // 2004 hangs up: bridge and circuit released, both phones back.
    const size_t customerInvites = invitesTo(customer), agentInvites = invitesTo(agent);
    EXPECT_EQ(finish(supervisor, 120000), 0) << readFile(supervisor.out) << readFile(supervisor.messages);
    EXPECT_TRUE(waitFor([&] { return invitesTo(customer) > customerInvites && invitesTo(agent) > agentInvites; },
                        60000))
        << "2001 and 2002 not re-INVITEd back\n" << readFile(customer.messages) << readFile(agent.messages);
    EXPECT_TRUE(waitFor([&] { return countMatching(bridgesSince(before), " (delete|release) ") >= 1; }, 60000))
        << readFile(bridgeLog());
    EXPECT_TRUE(waitFor([&] { return storeEntries("2002") == 0; })) << "the store entry outlived 2004's call";

    EXPECT_EQ(finish(customer, 120000), 0) << readFile(customer.out) << readFile(customer.messages);
    EXPECT_EQ(finish(agent, 120000), 0) << readFile(agent.out) << readFile(agent.messages);
    expectAllLeft(before, 2);
}

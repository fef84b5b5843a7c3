// Continuous monitoring by a supervisor's phone on the wire (the node of
// SilmWireNode.h): 2004, a supervisor of 2002's group, dials the monitoring
// code with 2002's number while 2002 talks. The node answers 2004 with the
// SDP of its port on the monitoring circuit, moves both talking phones into
// the conference shell's circuit and bridges the two circuits; the
// media-server and bridge stand-ins record what was asked (they relay no
// RTP). The phones hang up, hold and retrieve when the test sends them an
// INFO, and the tones' interval passes on the node's moved clock, so no
// scenario waits on a clock. After every scenario the node holds
// nothing of the calls: no call context, services context, store entry,
// circuit or bridge; uagate's pools back; one call record per call.
#include "SilmWireNode.h"

#include <regex>
#include <set>

using namespace uagatecall;
using namespace silmwire;

namespace
{
// The media port of the SDP in a message ("m=audio <port>"), 0 without one.
int mediaPort(const std::string& message)
{
    std::smatch m;
    return std::regex_search(message, m, std::regex("m=audio ([0-9]+)")) ? std::stoi(m[1]) : 0;
}
// The connection address of the SDP in a message ("c=IN IP4 <address>").
std::string mediaAddress(const std::string& message)
{
    std::smatch m;
    return std::regex_search(message, m, std::regex("c=IN IP4 ([0-9.]+)")) ? m[1].str() : std::string();
}
// Where uagate's dummy answers send the phone's media: an address no one
// listens on.
constexpr const char* kDummyAddress = "127.0.0.9";

class SilmWireSupervisor : public SilmWireNode
{
protected:
    static void SetUpTestSuite() { startNode(kDummyAddress); }
    // The node with uagate's dummy address set to `dummyAddress`, or left
    // unset when it is empty.
    static void startNode(const std::string& dummyAddress)
    {
        s_dummyAddress = dummyAddress;
        prepare(true);
        // The tones' case moves the node's clock (vytclock).
        s_extraNode = [] { return std::string("test-clock\n"); };
        // The hold service tells the call's services of a phone's own hold
        // and retrieve through the call-management service.
        s_beforeStart = [before = s_beforeStart] {
            before();
            for (const char* plugin : {CHMS_PLUGIN, CMS_PLUGIN})
                std::filesystem::copy_file(plugin, s_dir + "/callp/lib/services/" +
                                                       std::filesystem::path(plugin).filename().string());
        };
        startCallNode(dummyAddress.empty() ? std::string()
                                           : "Quv/Sip/1/DummyConnectionIpAddr = " + dummyAddress +
                                                 "\nQuv/Sip/2/DummyConnectionIpAddr = " + dummyAddress + "\n");
    }
    static inline std::string s_dummyAddress;
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        forget();
        s_extraNode = nullptr;
    }


    // After `calls` calls: nothing of them left, one record each.
    static void expectAllLeft(const sMark& before, size_t calls)
    {
        expectMonitoringLeft(before, calls);
        EXPECT_EQ(engineRestarts(), 0) << readFile(s_dir + "/log/vytnode.log");
    }
    static size_t invitesTo(const sSipp& phone) { return messagesStartingWith(readFile(phone.messages), "INVITE ").size(); }
    static bool answered(const sSipp& phone) { return !messagesStartingWith(readFile(phone.messages), "SIP/2.0 200").empty(); }
    static bool acknowledged(const sSipp& phone) { return invitesAcknowledged(phone.messages); }

    // Phones by index: 0 is 2001, 1 2002, 2 2003, 3 2004.
    // A phone dialling `dial` (uac_until_told.xml): it answers the node's
    // re-INVITEs and hangs up when told.
    static sSipp dialler(const char* name, int phone, const std::string& dial)
    {
        return startSipp(SILM_SIPP_DIR "/uac_until_told.xml", name, s_phonePort[phone],
                         "-key me " + std::to_string(2001 + phone) + " -s " + dial, 180);
    }
    // The agent answering one call after 500 ms ringing.
    static sSipp agentPhone(const char* scenario)
    {
        const std::string path = std::string(SILM_SIPP_DIR "/") + scenario;
        sSipp agent = startSipp(path.c_str(), "agent", s_phonePort[1], "-d 500", 180);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(agent.out);
        return agent;
    }
    static void tellPhone(const sSipp& run, int phone)
    {
        EXPECT_TRUE(tell(run.messages, phoneHostOf(s_phonePort[phone]), s_phonePort[phone])) << readFile(run.messages);
    }
    // The customer's call to 2002, answered.
    static sSipp customerCall(int phone)
    {
        sSipp customer = dialler("customer", phone, "2002");
        EXPECT_TRUE(waitFor([&] { return answered(customer); }, 60000)) << readFile(customer.out) << logs();
        return customer;
    }
    static size_t intercepts(const sMark& m, int id)
    {
        return countMatching(mediaSince(m), "(intercept|intercept-port|tone [AB]|play) " + std::to_string(id) + " ");
    }

    // The SDP the node gave 2004 for its media: the answer to its offer
    // (the first 200 of its call), or, after a dummy answer, the answer in
    // the ACK of the node's re-INVITE without SDP (2004's new offer in its
    // 200); empty until there is one.
    enum class eAnswer
    {
        withPort,  // the first 200 carries the port's SDP
        dummyFirst  // the first 200 is a dummy answer, the port's SDP follows
    };
    static std::string listeningSdp(const sSipp& supervisor, eAnswer how)
    {
        const std::string log = readFile(supervisor.messages);
        if (how == eAnswer::withPort)
        {
            const auto answers = messagesStartingWith(log, "SIP/2.0 200");
            return answers.empty() ? std::string() : answers.front();
        }
        for (const std::string& ack : messagesStartingWith(log, "ACK "))
            if (mediaPort(ack) != 0)
                return ack;
        return {};
    }

    // 2004 listens to the call of `customer` and `agent`: its call answered
    // (with its port on the monitoring circuit, or with a dummy answer and
    // then its port: `how`), 2004 in 2002's continuous list, both talking
    // phones re-INVITEd into the shell's circuit (from the counts given),
    // intercept 591 and one more bridge of the two circuits than `bridges`.
    static void expectListening(const sMark& before, const sSipp& supervisor, const sSipp& customer, const sSipp& agent,
                                size_t customerInvites, size_t agentInvites, size_t bridges,
                                eAnswer how = eAnswer::withPort)
    {
        EXPECT_TRUE(waitFor([&] { return answered(supervisor); }, 60000))
            << readFile(supervisor.out) << readFile(supervisor.messages) << logs();
        EXPECT_EQ(storeEntries("2002"), 1) << "2004 in 2002's continuous list";
        if (how == eAnswer::dummyFirst)
        {
            // The first 200 answers 2004's offer with a dummy SDP (its offer
            // moved to the dummy address, to 0.0.0.0 when none is set): not
            // 2004's own offer sent back, not without SDP.
            const auto answers = messagesStartingWith(readFile(supervisor.messages), "SIP/2.0 200");
            ASSERT_FALSE(answers.empty());
            EXPECT_EQ(mediaAddress(answers.front()), s_dummyAddress.empty() ? "0.0.0.0" : s_dummyAddress)
                << answers.front();
            EXPECT_EQ(answers.front().find("o=2004 "), std::string::npos) << answers.front();
        }
        EXPECT_TRUE(waitFor([&] { return !listeningSdp(supervisor, how).empty(); }, 60000))
            << "2004 never got the SDP of its port\n" << readFile(supervisor.messages);
        const std::string sdp = listeningSdp(supervisor, how);
        const int listenPort = mediaPort(sdp);
        EXPECT_NE(listenPort, 0) << "2004's answer carries no SDP";
        EXPECT_NE(sdp.find("o=mediasrv "), std::string::npos) << "not the media server's port\n" << sdp;
        EXPECT_TRUE(waitFor([&] { return invitesTo(customer) > customerInvites && invitesTo(agent) > agentInvites; },
                            60000))
            << readFile(customer.messages) << readFile(agent.messages);
        for (const sSipp* phone : {&customer, &agent})
            for (const std::string& m : messagesStartingWith(readFile(phone->messages), "INVITE "))
                EXPECT_NE(mediaPort(m), listenPort) << "2004 got a phone's media, not its port";
        EXPECT_TRUE(waitFor([&] { return intercepts(before, 591) >= 1; }, 60000)) << readFile(mediaLog());
        EXPECT_TRUE(waitFor([&] { return bridgesMade(before) > bridges; }, 60000)) << readFile(bridgeLog());
    }
    // 2001 calls 2002 (the agent's phone running `agentScenario`) and 2004
    // dials the code with 2002's number: 2004 listens to their call.
    struct sMonitoredCall
    {
        sSipp agent, customer, supervisor;
    };
    static sMonitoredCall monitoredCall(const sMark& before, const char* agentScenario)
    {
        sMonitoredCall call;
        call.agent = agentPhone(agentScenario);
        call.customer = customerCall(0);
        call.supervisor = dialler("supervisor", 3, std::string(kMonitorCode) + "2002");
        expectListening(before, call.supervisor, call.customer, call.agent, 1, 1, 0);
        return call;
    }
    // 2004 hangs up: the bridge and its circuit go, the talking phones are
    // re-INVITEd back to each other's media, the store entry is gone.
    static void expectSupervisorLeaves(const sMark& before, sSipp& supervisor, const sSipp& customer, const sSipp& agent)
    {
        const size_t customerInvites = invitesTo(customer), agentInvites = invitesTo(agent);
        const size_t gone = bridgesGone(before);
        tellPhone(supervisor, 3);
        EXPECT_EQ(finish(supervisor, 120000), 0) << readFile(supervisor.out) << readFile(supervisor.messages);
        EXPECT_TRUE(waitFor([&] { return invitesTo(customer) > customerInvites && invitesTo(agent) > agentInvites; },
                            60000))
            << "the phones not re-INVITEd back\n" << readFile(customer.messages) << readFile(agent.messages);
        EXPECT_TRUE(waitFor([&] { return acknowledged(customer) && acknowledged(agent); }, 60000))
            << "the re-INVITEs back not acknowledged\n" << readFile(customer.messages) << readFile(agent.messages);
        EXPECT_TRUE(waitFor([&] { return bridgesGone(before) > gone; }, 60000)) << readFile(bridgeLog());
        EXPECT_TRUE(waitFor([&] { return storeEntries("2002") == 0; })) << "the store entry outlived 2004's call";
    }
    // The customer hangs up; both phones' scenarios end.
    static void endCall(sSipp& customer, int phone, sSipp& agent)
    {
        tellPhone(customer, phone);
        EXPECT_EQ(finish(customer, 120000), 0) << readFile(customer.out) << readFile(customer.messages);
        EXPECT_EQ(finish(agent, 120000), 0) << readFile(agent.out) << readFile(agent.messages);
    }

    // 2004 dials the code alone, is prompted, enters 2002's number and
    // listens (the cases below).
    static void promptedSupervisorListens()
    {
        const sMark before = mark();
        sSipp agent = agentPhone("call_uas_ring_answer_all.xml");
        sSipp customer = customerCall(0);
        std::ofstream(s_dir + "/log/mediasrv-digits.queue", std::ios::app) << "2002#\n";
        sSipp supervisor = dialler("supervisor", 3, kMonitorCode);
        EXPECT_TRUE(waitFor([&] { return countMatching(mediaSince(before), " collect 912 ") >= 1; }, 60000))
            << readFile(mediaLog());
        expectListening(before, supervisor, customer, agent, 1, 1, 0, eAnswer::dummyFirst);
        expectSupervisorLeaves(before, supervisor, customer, agent);
        endCall(customer, 0, agent);
        expectAllLeft(before, 2);
        EXPECT_EQ(readFile(mediaLog()).find("2002#"), std::string::npos) << "the entered digits were logged";
    }

    // The business group of a number, or the group's supervisor limit,
    // changed in the node's data while it runs.
    static void setGroup(const char* dn, const char* group)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        RSS::SubscriberSvc rec;
        std::strcpy(rec.m_SubscriberID, dn);
        ASSERT_EQ(RSS::SubSvcTblModifier::readSubSvcEntry(rec), RSS::RSS_OK) << dn;
        std::strcpy(rec.m_BusinessGroupId, group);
        ASSERT_EQ(RSS::rssSeedSubscriberSvc(rec), RSS::RSS_OK);
        ::unsetenv("DAL_DB_FILE");
    }
    // 2002's agent record changed in the node's data while it runs.
    static void setAgentRecord(const char* record)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2002", kAgentService, record), SDAL::SDAL_OK);
        ::unsetenv("DAL_DB_FILE");
    }
    static void setGroupLimit(int32_t supervisors)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        const char limit[] = {static_cast<char>(supervisors), 0};
        ASSERT_EQ(BGAPI::bgSeedServiceEntry(5, 227, limit), 0);
        ::unsetenv("DAL_DB_FILE");
    }
};

class SilmWireSupervisorWithoutDummyAddress : public SilmWireSupervisor
{
protected:
    static void SetUpTestSuite() { startNode(""); }
};
} // namespace

// 2001 talks to 2002; 2004 dials the code with 2002's number and listens:
// its call is answered with the SDP of its port on the monitoring circuit,
// 2001 and 2002 are re-INVITEd into the shell's circuit, the media server is
// asked for announcement 591 to 2004 and the bridge joins 2004's circuit to
// the agent's. 2004 hangs up: the bridge and its circuit go, 2001 and 2002
// are re-INVITEd back to each other's media, the store entry is gone; then
// 2001 ends the call.
TEST_F(SilmWireSupervisor, ASupervisorDiallingTheCodeListensToTheAgentsCallUntilItHangsUp)
{
    const sMark before = mark();
    sMonitoredCall call = monitoredCall(before, "call_uas_ring_answer_all.xml");
    expectSupervisorLeaves(before, call.supervisor, call.customer, call.agent);
    endCall(call.customer, 0, call.agent);
    expectAllLeft(before, 2);
}

// 2004 follows 2002 from call to call. 2001 hangs up while 2004 listens:
// the session suspends (stop tone 592 to 2004) and 2004 stays on, waiting.
// 2003 calls 2002: monitoring resumes on the new call without 2004 doing
// anything (2002 and 2003 re-INVITEd into the shell's circuit, 591 again, a
// new bridge). 2004 hangs up: the bridge and circuit go, 2002 and 2003 are
// re-INVITEd back, the store entry is gone.
TEST_F(SilmWireSupervisor, TheSupervisorFollowsTheAgentFromCallToCall)
{
    const sMark before = mark();
    sMonitoredCall call = monitoredCall(before, "call_uas_ring_answer_all.xml");
    sSipp& supervisor = call.supervisor;

    // 2001 hangs up; 2004 stays on and waits.
    endCall(call.customer, 0, call.agent);
    EXPECT_TRUE(waitFor([&] { return intercepts(before, 592) >= 1; }, 60000)) << readFile(mediaLog());
    EXPECT_TRUE(messagesStartingWith(readFile(supervisor.messages), "BYE ").empty()) << "2004's call was released";
    EXPECT_EQ(storeEntries("2002"), 1) << "2004 left 2002's continuous list";

    // 2003 calls 2002: monitoring resumes.
    const size_t bridges = bridgesMade(before);
    const size_t listening = intercepts(before, 591);
    sSipp agent2 = agentPhone("call_uas_ring_answer_all.xml");
    sSipp customer2 = customerCall(2);
    expectListening(before, supervisor, customer2, agent2, 1, 1, bridges);
    EXPECT_TRUE(waitFor([&] { return intercepts(before, 591) > listening; }, 60000)) << readFile(mediaLog());
    expectSupervisorLeaves(before, supervisor, customer2, agent2);
    endCall(customer2, 2, agent2);
    expectAllLeft(before, 3);
}

// 2002 holds 2001 while 2004 listens: the hold service reports the phone's
// hold to the call, the session suspends (the bridge to 2004's circuit made
// inactive, stop tone 592 to 2004, which stays on); the retrieve resumes it
// (the bridge back to listening, 591 again).
TEST_F(SilmWireSupervisor, AHoldOfTheAgentsCallSuspendsTheSession)
{
    const sMark before = mark();
    sMonitoredCall call = monitoredCall(before, "uas_until_told.xml");
    sSipp &agent = call.agent, &customer = call.customer;
    // The bridge modified to the connection modes given ("<a> <b>").
    auto bridgeModified = [&](const char* modes) {
        return countMatching(bridgesSince(before), std::string(" modify [0-9]+ - - ") + modes + " 0 ");
    };

    const size_t customerInvites = invitesTo(customer);
    const size_t listening = intercepts(before, 591);
    tellPhone(agent, 1);  // hold
    EXPECT_TRUE(waitFor([&] { return invitesTo(customer) > customerInvites; }, 60000))
        << "2001 not told of the hold\n" << readFile(customer.messages) << readFile(agent.messages);
    EXPECT_TRUE(waitFor([&] { return acknowledged(customer) && acknowledged(agent); }, 60000))
        << "the hold's re-INVITEs not acknowledged\n" << readFile(customer.messages) << readFile(agent.messages);
    EXPECT_TRUE(waitFor([&] { return bridgeModified("0 0") == 1; }, 60000)) << readFile(bridgeLog());
    EXPECT_TRUE(waitFor([&] { return intercepts(before, 592) >= 1; }, 60000)) << readFile(mediaLog());
    EXPECT_EQ(storeEntries("2002"), 1) << "2004 left 2002's list on the hold";
    EXPECT_TRUE(messagesStartingWith(readFile(call.supervisor.messages), "BYE ").empty()) << "2004's call was released";
    tellPhone(agent, 1);  // retrieve
    EXPECT_TRUE(waitFor([&] { return invitesTo(customer) > customerInvites + 1; }, 60000))
        << "2001 not told of the retrieve\n" << readFile(customer.messages) << readFile(agent.messages);
    EXPECT_TRUE(waitFor([&] { return acknowledged(customer) && acknowledged(agent); }, 60000))
        << "the retrieve's re-INVITEs not acknowledged\n" << readFile(customer.messages) << readFile(agent.messages);
    EXPECT_TRUE(waitFor([&] { return bridgeModified("2 3") == 1; }, 60000)) << readFile(bridgeLog());
    EXPECT_TRUE(waitFor([&] { return intercepts(before, 591) > listening; }, 60000)) << readFile(mediaLog());

    expectSupervisorLeaves(before, call.supervisor, customer, agent);
    endCall(customer, 0, agent);
    expectAllLeft(before, 2);
}

// 2004 dials the code alone: the node prompts it for the agent's number
// (prompt 912); the digits entered (queued for the media server) are
// 2002's. 2004's call is answered with a dummy answer to its offer (at
// uagate's dummy address) that asks its side for a new media exchange: the
// node re-INVITEs 2004 without SDP, 2004's new offer makes its port on the
// monitoring circuit and the ACK carries the port's SDP; then 2004 listens
// to 2001 and 2002 as if it had dialled them.
TEST_F(SilmWireSupervisor, ASupervisorPromptedForTheAgentsNumberListensOnceItIsEntered)
{
    promptedSupervisorListens();
}

// The same on a node with no dummy address set: the dummy answer names
// 0.0.0.0, so that 2004 sends its media nowhere, and the call goes on as
// with an address.
TEST_F(SilmWireSupervisorWithoutDummyAddress, APromptedSupervisorIsAnsweredWithADummyAtNoAddress)
{
    promptedSupervisorListens();
}

// 2002's record asks for monitoring tones every five minutes: once 2004
// listens, the media server is asked for the monitoring tone (610) to the
// agent's port 300 ms after the first supervisor, then once each time the
// node's clock passes the interval again (moved here, no waiting): not a
// minute before it, and no more while 2004 listens.
TEST_F(SilmWireSupervisor, MonitoringTonesPlayAtTheAgentsInterval)
{
    constexpr int kIntervalSec = 300, kEarlySec = 60;
    setAgentRecord(("1,0,1,1,1,1," + std::to_string(kIntervalSec) + ",0").c_str());
    struct sRestore
    {
        ~sRestore() { setAgentRecord("1,0,1,1,1,0,0,0"); }  // the node's record, no tones
    } restore;
    const sMark before = mark();
    sMonitoredCall call = monitoredCall(before, "call_uas_ring_answer_all.xml");
    // The tone to 2002's port (the called side), asked by its leg (198).
    auto tones = [&] { return countMatching(mediaSince(before), " tone B 610 198$"); };
    EXPECT_TRUE(waitFor([&] { return tones() == 1; }, 60000)) << "no first tone\n" << readFile(mediaLog());
    // A minute before the interval has passed: no tone yet (one already
    // asked for would be in the log by now most of the time).
    ASSERT_TRUE(advanceClock(kIntervalSec - kEarlySec)) << readFile(s_dir + "/vytclock.out");
    EXPECT_EQ(tones(), 1u) << "a tone before the interval\n" << readFile(mediaLog());
    ASSERT_TRUE(advanceClock(kEarlySec)) << readFile(s_dir + "/vytclock.out");
    EXPECT_TRUE(waitFor([&] { return tones() >= 2; }, 60000)) << readFile(mediaLog());
    ASSERT_TRUE(advanceClock(kIntervalSec)) << readFile(s_dir + "/vytclock.out");
    EXPECT_TRUE(waitFor([&] { return tones() >= 3; }, 60000)) << readFile(mediaLog());
    EXPECT_EQ(tones(), 3u) << readFile(mediaLog());
    EXPECT_EQ(countMatching(mediaSince(before), " (tone [AB]|intercept|intercept-port) 610 "), tones())
        << "a tone to another side\n" << readFile(mediaLog());
    expectSupervisorLeaves(before, call.supervisor, call.customer, call.agent);
    endCall(call.customer, 0, call.agent);
    expectAllLeft(before, 2);
}

// Supervisors the node refuses while 2001 and 2002 talk: the announcement
// of the refusal to 2004, its call released, nothing entered in the store,
// the agent's call untouched (no re-INVITE of either phone).
TEST_F(SilmWireSupervisor, RefusedSupervisorsHearWhyAndLeaveTheAgentsCallAlone)
{
    struct sCase
    {
        const char* name;
        void (*change)();
        void (*restore)();
        int announcement;
    };
    const sCase cases[] = {
        // A supervisor of another business group than the agent's.
        {"another business group", [] { setGroup("2004", "6"); }, [] { setGroup("2004", "5"); }, 594},
        // The agent's group lets it have no supervisor: 2002 is at its limit.
        {"the agent at its supervisor limit", [] { setGroupLimit(0); }, [] { setGroupLimit(kGroupMaxSupervisors); },
         595},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sMark before = mark();
        sSipp agent = agentPhone("call_uas_ring_answer_all.xml");
        sSipp customer = customerCall(0);
        c.change();
        sSipp supervisor = dialler("supervisor", 3, std::string(kMonitorCode) + "2002");
        EXPECT_EQ(finish(supervisor, 120000), 0) << readFile(supervisor.out) << readFile(supervisor.messages);
        c.restore();
        EXPECT_GE(intercepts(before, c.announcement), 1u) << readFile(mediaLog());
        EXPECT_EQ(intercepts(before, 591), 0u) << readFile(mediaLog());
        EXPECT_EQ(storeEntries("2002"), 0) << "a refused supervisor entered the store";
        EXPECT_EQ(bridgesMade(before), 0u) << readFile(bridgeLog());
        EXPECT_EQ(invitesTo(customer), 1u) << readFile(customer.messages);
        EXPECT_EQ(invitesTo(agent), 1u) << readFile(agent.messages);
        endCall(customer, 0, agent);
        expectAllLeft(before, 2);
    }
}

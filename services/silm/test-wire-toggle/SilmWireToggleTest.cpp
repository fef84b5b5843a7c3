// A continuous supervisor's toggle keys on the wire (the node of
// SilmWireNode.h with the conference controller stand-in): 2004, a
// supervisor of 2002's group allowed to barge in and whisper, dials the
// monitoring code with 2002's number and listens to 2001-2002. Then 2004's
// phone presses a feature-toggle key: a SUBSCRIBE to the key's access code
// from the phone's key (sipp `toggle_key.xml`, naming the phone's own SIP
// address as its contact). uagate's toggle application hands the key to
// the engine on 2004's call; the continuous supervisor takes it and its
// answer comes back to uagate, which answers the SUBSCRIBE and NOTIFYs the
// key's state to the phone. The barge-in key: the controller stand-in writes
// the barge-in conference of 2002's call with 2004 as its initiator and
// 2004 leaves the monitoring (its list entry, its circuit, the bridge); the
// controller's circuit then gives 2001, 2002 and 2004 a talking port each
// (the phones re-INVITEd onto them) until 2004 hangs up. The whisper
// key: 2004 is marked whispering in the list, its port is made active and
// the bridge is changed to the whisper mode (2004 heard by 2002 only); the
// same key again takes it back to silent listening. 2004 may also dial the
// barge-in code with 2002's number (the barge-in supervisor, service 226):
// the controller joins it into 2002's call and answers it into its talking
// port, or, when 2004 may not barge in, it hears 601. After every scenario
// no call or services context, store entry, circuit, bridge, conference or
// served-call row is left, pools back, one call record per call.
#include "SilmWireNode.h"

#include <fstream>
#include <regex>
#include <set>

#include "SccServedCalls.h"
#include "SsalConfData.h"

using namespace uagatecall;
using namespace silmwire;

namespace
{
// The access codes of 2004's keys.
constexpr const char* kBargeInKey = "*51";
constexpr const char* kWhisperKey = "*52";
// The code a barge-in supervisor dials with the agent's number.
constexpr const char* kBargeInCode = "67";
// 2004's data as a supervisor: status, monitoring, barge-in, hold when
// inactive, whisper, inactive intercept, secure.
constexpr const char* kSupervisorData = "1,1,1,0,1,0,0";
constexpr const char* kNoBargeIn = "1,1,0,0,1,0,0";
// The engine's traces of a barge-in supervisor that has ended, of one that
// got an agent call's answer to its begin-conference request and of one
// given two calls of the agent.
constexpr const char* kBargeInEnded = "Silm Barge In Service Terminated";
constexpr const char* kBeginConferenceAnswered = "Processing BEGIN_CONF_RESP";
constexpr const char* kTwoCallsListed = "SilmSortActiveSessions, number of sessions (2)";

class SilmWireToggle : public SilmWireNode
{
protected:
    static void SetUpTestSuite()
    {
        prepare(true);
        const auto seed = s_extraSeed;
        s_extraSeed = [seed] {
            return seed() + "accesscode " + kBargeInKey + " 226\naccesscode " + kWhisperKey + " 224\ncode 0 " +
                   kBargeInCode + " service 226 2 6\n";
        };
        const auto data = s_beforeStart;
        s_beforeStart = [data] {
            data();
            // The conference controller the barge-in asks; 2004 may barge
            // in and whisper too.
            std::filesystem::copy_file(SCC_PLUGIN, s_dir + "/callp/lib/services/" +
                                                       std::filesystem::path(SCC_PLUGIN).filename().string());
            supervisorData(kSupervisorData);
        };
        // The services' traces, read when a case fails.
        startCallNode("Vyt/Trace/SVC = 0xffff\n");
    }
    static void TearDownTestSuite()
    {
        UagateCall::TearDownTestSuite();
        forget();
    }

    // 2004's one barge-in conference, of 2002's call (its number) with 2004,
    // 2002's partner 2001 and 2002 as members, in the controller's order:
    // the conference's number and the members' (empty without one).
    static std::vector<std::string> bargeInSeen()
    {
        const std::set<uint32_t> ids = conferenceIdsOf("2004");
        return ids.size() == 1 ? conferenceOf(*ids.begin()) : std::vector<std::string>{};
    }
    static bool bargedIn() { return bargeInSeen() == std::vector<std::string>{"2002", "2004", "2001", "2002"}; }
    // How often the engines' traces show the text.
    static size_t traced(const char* text)
    {
        const std::string traces = engineTraces();
        size_t n = 0;
        for (size_t at = traces.find(text); at != std::string::npos; at = traces.find(text, at + 1))
            ++n;
        return n;
    }
    // The barge-in supervisors the engines' traces show ended.
    static size_t bargeInsEnded() { return traced(kBargeInEnded); }
    static void supervisorData(const char* data)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        ASSERT_EQ(SDAL::sdalSeedServiceData("2004", kSupervisorService, data), SDAL::SDAL_OK);
        ::unsetenv("DAL_DB_FILE");
    }
    // The announcement requests to the media server since the mark.
    static size_t intercepts(const sMark& m, int id)
    {
        return countMatching(mediaSince(m), "(intercept|intercept-port|tone [AB]|play) " + std::to_string(id) + " ");
    }

    // The bridge changes by the agent's side to the modes of its circuit
    // and the supervisor's ("2 3": the supervisor hears the call; "4 1":
    // the whisper, the supervisor heard on the agent's side only).
    static size_t bridgeChanges(const sMark& m, const char* modes)
    {
        return countMatching(bridgesSince(m), std::string(" modify [0-9]+ - - ") + modes + " 0 ");
    }
    // Requests of the continuous supervisor (model 225) for its port on
    // the media server: "modify" (its mode), "release" (its circuit).
    static size_t portRequests(const sMark& m, const char* kind)
    {
        return countMatching(mediaSince(m), std::string(" circuit ") + kind + " .* 225$");
    }

    // The conferences the controller keeps whose initiator is the number.
    static std::set<uint32_t> conferenceIdsOf(const char* initiator)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SSAL::sParticipant pattern;
        std::snprintf(pattern.m_participantDn, sizeof pattern.m_participantDn, "%s", initiator);
        SSAL::SsalList<SSAL::sParticipant> members;
        std::set<uint32_t> found;
        if (SSAL::SsalConfDataModifier::getParticipant(pattern, SSAL::SsalConfDataModifier::SSAL_LOOKUP_MEMBER_NUMBER,
                                                       members) == SSAL::SSAL_OK)
            for (const SSAL::sParticipant& p : members)
            {
                SSAL::sConfData entry;
                if (SSAL::SsalConfDataModifier::getConfDataEntry(p.m_confId, entry) == SSAL::SSAL_OK &&
                    std::strcmp(entry.m_initiator.m_participantDn, initiator) == 0)
                    found.insert(p.m_confId);
            }
        ::unsetenv("DAL_DB_FILE");
        return found;
    }
    static int conferencesOf(const char* initiator) { return static_cast<int>(conferenceIdsOf(initiator).size()); }
    // The conference's number and its members' numbers, in the conference's
    // order.
    static std::vector<std::string> conferenceOf(uint32_t id)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        std::vector<std::string> out;
        SSAL::sConfData entry;
        if (SSAL::SsalConfDataModifier::getConfDataEntry(id, entry) == SSAL::SSAL_OK)
            out.emplace_back(entry.m_confDn);
        SSAL::SsalList<SSAL::sParticipant> members;
        if (SSAL::SsalConfDataModifier::confDataGetParticipants(id, members) == SSAL::SSAL_OK)
            for (const SSAL::sParticipant& p : members)
                out.emplace_back(p.m_participantDn);
        ::unsetenv("DAL_DB_FILE");
        return out;
    }
    // The entries of 2002's continuous list marked whispering.
    static int whisperers(const char* agent)
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        SSAL::SsalList<SSAL::sContSilmData> entries;
        const int rc = SSAL::SsalContSilmDataModifier::readSilmMonitEntryList(agent, entries);
        ::unsetenv("DAL_DB_FILE");
        int n = 0;
        if (rc == SSAL::SSAL_OK)
            for (const SSAL::sContSilmData& e : entries)
                n += e.m_whisper != 0 ? 1 : 0;
        return n;
    }

    static void expectAllLeft(const sMark& before, size_t calls)
    {
        expectMonitoringLeft(before, calls);
        EXPECT_TRUE(waitFor([] { return conferencesOf("2004") == 0; })) << "a barge-in conference is left";
        EXPECT_TRUE(waitFor([] { return servedCalls() == 0; })) << "a call is left in scc_served_call";
        EXPECT_EQ(engineRestarts(), 0) << readFile(s_dir + "/log/vytnode.log");
    }

    static size_t invitesTo(const sSipp& phone) { return messagesStartingWith(readFile(phone.messages), "INVITE ").size(); }
    static bool answered(const sSipp& phone) { return !messagesStartingWith(readFile(phone.messages), "SIP/2.0 200").empty(); }
    // The node's INVITEs the phone received (re-INVITEs of its call, or the
    // INVITE of a call to it), in order.
    static std::vector<std::string> invitesReceived(const sSipp& phone)
    {
        return messagesStartingWith(readFile(phone.messages), "INVITE ");
    }
    // The audio port of a message's SDP offered by the media server's
    // conference port in send-receive mode (a talking port); 0 when the SDP
    // is another's or of another mode.
    static int talkingPort(const std::string& message)
    {
        static const std::regex port("m=audio ([0-9]+) ");
        std::smatch m;
        if (message.find("o=mediasrv ") == std::string::npos || message.find("a=sendrecv") == std::string::npos ||
            !std::regex_search(message, m, port))
            return 0;
        return std::stoi(m[1]);
    }
    // The controller's (model 189) circuit requests since the mark, as
    // "<kind> <circuit> <side> <correlation>".
    static std::vector<std::string> controllerCircuit(const sMark& m)
    {
        static const std::regex request(" circuit ([a-z-]+) (ms[0-9]+) ([AB-]) ([0-9]+) 189$");
        std::vector<std::string> out;
        for (const std::string& l : mediaSince(m))
        {
            std::smatch r;
            if (std::regex_search(l, r, request))
                out.push_back(r[1].str() + " " + r[2].str() + " " + r[3].str() + " " + r[4].str());
        }
        return out;
    }
    static int servedCalls()
    {
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        const int n = Scc::servedCallsStored();
        ::unsetenv("DAL_DB_FILE");
        return n;
    }
    // The NOTIFYs of a key's state the phone got, in order.
    static std::vector<std::string> keyStates(const sSipp& phone)
    {
        std::vector<std::string> states;
        const std::regex state("kt-state=\"([a-z]+)\"");
        for (const std::string& m : messagesStartingWith(readFile(phone.messages), "NOTIFY "))
        {
            std::smatch s;
            if (std::regex_search(m, s, state))
                states.push_back(s[1]);
        }
        return states;
    }
    // The 200s the key got to its SUBSCRIBEs.
    static size_t keyAnswers(const sSipp& key)
    {
        return answersTo(messagesStartingWith(readFile(key.messages), "SIP/2.0 200"), "SUBSCRIBE").size();
    }

    // Phones by index: 0 is 2001, 1 2002, 2 2003, 3 2004. A phone dialling
    // `dial` that answers the node's re-INVITEs and hangs up when told; it
    // answers requests outside its call (the key's NOTIFYs) with 200.
    static sSipp dialler(const char* name, int phone, const std::string& dial)
    {
        return startSipp(SILM_SIPP_DIR "/uac_until_told.xml", name, s_phonePort[phone],
                         "-aa -key me " + std::to_string(2001 + phone) + " -s " + dial, 180);
    }
    // A phone dialling `dial` that gives up (CANCEL) when told, unanswered.
    static sSipp giverUp(const char* name, int phone, const std::string& dial)
    {
        return startSipp(TOGGLE_SIPP_DIR "/uac_cancel_when_told.xml", name, s_phonePort[phone],
                         "-key me " + std::to_string(2001 + phone) + " -s " + dial, 180);
    }
    static sSipp agentPhone()
    {
        sSipp agent = startSipp(SILM_SIPP_DIR "/call_uas_ring_answer_all.xml", "agent", s_phonePort[1], "-d 500", 180);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(agent.out);
        return agent;
    }
    static void tellPhone(const sSipp& run, int phone)
    {
        EXPECT_TRUE(tell(run.messages, "INVITE", phoneHostOf(s_phonePort[phone]), s_phonePort[phone]))
            << readFile(run.messages);
    }
    // 2004's key `code`: a sipp of its own beside the phone, naming the
    // phone's address as its contact.
    static uint16_t keyPort()
    {
        static const uint16_t port = uagatenode::reservedPorts(1);
        return port;
    }
    static sSipp pressKey(const char* code)
    {
        const std::string phone = phoneHostOf(s_phonePort[3]) + ":" + std::to_string(s_phonePort[3]);
        return startSipp(TOGGLE_SIPP_DIR "/toggle_key.xml", "key", keyPort(),
                         std::string("-key me 2004 -key phone ") + phone + " -s " + code, 180);
    }
    static void tellKey(const sSipp& key, bool pressAgain)
    {
        EXPECT_TRUE(tell(key.messages, "SUBSCRIBE", phoneHostOf(s_phonePort[3]), keyPort(),
                         pressAgain ? "X-Do: press\r\n" : "X-Do: release\r\n"))
            << readFile(key.messages);
    }

    // 2001 calls 2002 and 2004 dials the code with 2002's number: 2004
    // listens (answered, in 2002's list, the bridge of the two circuits).
    struct sMonitoredCall
    {
        sSipp agent, customer, supervisor;
    };
    static sMonitoredCall monitoredCall(const sMark& before)
    {
        sMonitoredCall call;
        call.agent = agentPhone();
        call.customer = dialler("customer", 0, "2002");
        EXPECT_TRUE(waitFor([&] { return answered(call.customer); }, 60000)) << readFile(call.customer.out) << logs();
        call.supervisor = dialler("supervisor", 3, std::string(kMonitorCode) + "2002");
        EXPECT_TRUE(waitFor([&] { return answered(call.supervisor); }, 60000))
            << readFile(call.supervisor.out) << readFile(call.supervisor.messages) << logs();
        EXPECT_TRUE(waitFor([&] { return storeEntries("2002") == 1; }, 60000)) << "2004 in 2002's continuous list";
        EXPECT_TRUE(waitFor([&] { return bridgesMade(before) >= 1; }, 60000)) << readFile(bridgeLog());
        return call;
    }
    // Every INVITE of the phone's call, its own and the node's re-INVITEs,
    // has its ACK and there are `invites` of them: an INFO telling the phone
    // to hang up would otherwise cross a re-INVITE's ACK and the phone's
    // scenario would miss it.
    static bool settled(const sSipp& phone, size_t invites)
    {
        const std::string messages = readFile(phone.messages);
        return messagesStartingWith(messages, "INVITE ").size() == invites &&
               messagesStartingWith(messages, "ACK ").size() == invites;
    }
    // The supervisor and then the customer hang up; every phone's scenario
    // ends. The customer hangs up once the node has moved it back out of the
    // monitoring circuit (its own INVITE and the two re-INVITEs, in and out;
    // after a barge-in also those onto the conference's circuit and off it),
    // the supervisor once its INVITEs (its own, and a re-INVITE onto the
    // conference's circuit) are settled.
    static void endCalls(sMonitoredCall& call, size_t supervisorInvites = 1, size_t customerInvites = 3)
    {
        EXPECT_TRUE(waitFor([&] { return settled(call.supervisor, supervisorInvites); }, 60000))
            << readFile(call.supervisor.messages);
        tellPhone(call.supervisor, 3);
        EXPECT_EQ(finish(call.supervisor, 120000), 0) << readFile(call.supervisor.out) << readFile(call.supervisor.messages);
        EXPECT_TRUE(waitFor([&] { return settled(call.customer, customerInvites); }, 60000))
            << readFile(call.customer.messages);
        tellPhone(call.customer, 0);
        EXPECT_EQ(finish(call.customer, 120000), 0) << readFile(call.customer.out) << readFile(call.customer.messages);
        EXPECT_EQ(finish(call.agent, 120000), 0) << readFile(call.agent.out) << readFile(call.agent.messages);
    }
};
} // namespace

// 2004 presses its barge-in key while it listens: the key's SUBSCRIBE is
// answered 200 and the phone told "invoked"; the controller stand-in keeps
// the barge-in conference of 2002's call with 2004 as its initiator; 2004
// leaves 2002's list and the monitoring bridge goes, its call kept up. The
// controller's circuit in 2002's call has a talking port for 2001 and 2002,
// 2004's is added from its own call, and each phone is re-INVITEd onto its
// port. The key is released; 2004 hangs up (the circuit released, 2002
// re-INVITEd with 2001's media), then 2001.
TEST_F(SilmWireToggle, TheBargeInKeyJoinsTheSupervisorToTheAgentsCall)
{
    const sMark before = mark();
    sMonitoredCall call = monitoredCall(before);
    const size_t gone = bridgesGone(before);

    sSipp key = pressKey(kBargeInKey);
    EXPECT_TRUE(waitFor([&] { return keyAnswers(key) >= 1; }, 60000))
        << readFile(key.out) << readFile(key.messages) << logs();
    EXPECT_TRUE(waitFor([&] { return !keyStates(call.supervisor).empty(); }, 60000)) << readFile(call.supervisor.messages);
    EXPECT_EQ(keyStates(call.supervisor), std::vector<std::string>{"invoked"});
    EXPECT_TRUE(waitFor([] { return conferencesOf("2004") == 1; }, 60000)) << "no barge-in conference of 2004";
    EXPECT_TRUE(waitFor([] { return storeEntries("2002") == 0; }, 60000))
        << "2004 still in 2002's list: " << storeEntries("2002");
    EXPECT_TRUE(waitFor([&] { return bridgesGone(before) > gone; }, 60000)) << readFile(bridgeLog());
    EXPECT_TRUE(waitFor([&] { return portRequests(before, "release") == 1; }, 60000))
        << "2004's monitoring circuit outlived the barge-in\n" << readFile(mediaLog());
    EXPECT_TRUE(messagesStartingWith(readFile(call.supervisor.messages), "BYE ").empty()) << "2004's call was released";
    // The controller's circuit in 2002's call with a talking port for 2001
    // and 2002, 2004's on it from its own call; each phone re-INVITEd onto
    // its port.
    ASSERT_TRUE(waitFor([&] { return controllerCircuit(before).size() == 3; }, 60000)) << readFile(mediaLog());
    EXPECT_TRUE(waitFor([&] { return talkingPort(invitesReceived(call.supervisor).back()) != 0; }, 60000))
        << readFile(call.supervisor.messages);
    EXPECT_TRUE(waitFor([&] { return talkingPort(invitesReceived(call.customer).back()) != 0; }, 60000))
        << readFile(call.customer.messages);
    EXPECT_TRUE(waitFor([&] { return talkingPort(invitesReceived(call.agent).back()) != 0; }, 60000))
        << readFile(call.agent.messages);
    const std::vector<std::string> circuit = controllerCircuit(before);
    const std::string id = circuit[0].substr(circuit[0].find(' ') + 1, circuit[0].find(' ', 7) - 7);
    EXPECT_EQ(circuit, (std::vector<std::string>{"create " + id + " A 1", "add " + id + " B 2", "add " + id + " A 3"}));

    tellKey(key, false);
    EXPECT_EQ(finish(key, 120000), 0) << readFile(key.out) << readFile(key.messages);
    // 2004 hangs up: the circuit goes, 2001 and 2002 get each other's media.
    const size_t agentInvites = invitesTo(call.agent);
    endCalls(call, 2, 5);
    EXPECT_EQ(countMatching(mediaSince(before), " circuit release " + id + " - 4 189$"), 1u) << readFile(mediaLog());
    EXPECT_EQ(invitesTo(call.agent), agentInvites + 1) << readFile(call.agent.messages);
    EXPECT_EQ(talkingPort(invitesReceived(call.agent).back()), 0) << invitesReceived(call.agent).back();
    expectAllLeft(before, 2);
}

// 2004 presses its whisper key while it listens: answered 200, the phone
// told "invoked", 2004 marked whispering in 2002's list and the bridge
// changed to the whisper mode. The same key again: answered 200, the phone
// told "idle", the mark cleared and the bridge changed back; 2004 listens
// on (still in the list). The key is released; 2004, then 2001 hang up.
TEST_F(SilmWireToggle, TheWhisperKeyMakesTheSupervisorHeardByTheAgentUntilPressedAgain)
{
    const sMark before = mark();
    sMonitoredCall call = monitoredCall(before);

    sSipp key = pressKey(kWhisperKey);
    EXPECT_TRUE(waitFor([&] { return keyAnswers(key) >= 1; }, 60000))
        << readFile(key.out) << readFile(key.messages) << logs();
    EXPECT_TRUE(waitFor([&] { return keyStates(call.supervisor).size() >= 1; }, 60000))
        << readFile(call.supervisor.messages);
    EXPECT_EQ(keyStates(call.supervisor), std::vector<std::string>{"invoked"});
    EXPECT_TRUE(waitFor([] { return whisperers("2002") == 1; }, 60000)) << "2004 not marked whispering";
    EXPECT_TRUE(waitFor([&] { return bridgeChanges(before, "4 1") == 1; }, 60000)) << readFile(bridgeLog());
    EXPECT_TRUE(waitFor([&] { return portRequests(before, "modify") == 1; }, 60000))
        << "2004's port not made active\n" << readFile(mediaLog());

    tellKey(key, true);
    EXPECT_TRUE(waitFor([&] { return keyAnswers(key) >= 2; }, 60000)) << readFile(key.messages) << logs();
    EXPECT_TRUE(waitFor([&] { return keyStates(call.supervisor).size() >= 2; }, 60000))
        << readFile(call.supervisor.messages);
    EXPECT_EQ(keyStates(call.supervisor), (std::vector<std::string>{"invoked", "idle"}));
    EXPECT_TRUE(waitFor([] { return whisperers("2002") == 0; }, 60000)) << "the whisper mark outlived the key";
    EXPECT_TRUE(waitFor([&] { return bridgeChanges(before, "2 3") == 1; }, 60000)) << readFile(bridgeLog());
    EXPECT_TRUE(waitFor([&] { return portRequests(before, "modify") == 2; }, 60000))
        << "2004's port not made send-only again\n" << readFile(mediaLog());
    EXPECT_EQ(bridgeChanges(before, "4 1"), 1u) << readFile(bridgeLog());
    EXPECT_EQ(storeEntries("2002"), 1) << "2004 no longer listens";
    EXPECT_EQ(conferencesOf("2004"), 0) << "the whisper barged in";

    tellKey(key, false);
    EXPECT_EQ(finish(key, 120000), 0) << readFile(key.out) << readFile(key.messages);
    endCalls(call);
    expectAllLeft(before, 2);
}

// 2004 dials the barge-in code while 2001 and 2002 talk, with 2002's number
// or alone (the node then prompts it for the agent's number, prompt 912, and
// the digits entered, queued for the media server, are 2002's), or with
// 2002's number while a call of 2003 rings at 2002 too (listed first among
// 2002's calls, but the connected call is asked first and takes it): the
// barge-in supervisor routes 2004's call towards 2002 to learn 2002's calls
// from the set-up's answer, asks 2002's call to begin the conference and the
// controller stand-in to join 2004 in: its conference of 2002's call has
// 2004 as the initiator and 2004, 2001 and 2002 as members, and no
// monitoring list is entered. The service then ends and 2004's call is kept:
// the controller's circuit gets a talking port for each party, 2004 is
// answered with its port's SDP and 2001 and 2002 are re-INVITEd onto theirs.
// 2004 hangs up: the circuit is released, the conference goes and 2001 and
// 2002 are re-INVITEd with each other's media.
TEST_F(SilmWireToggle, ASupervisorDiallingTheBargeInCodeJoinsTheAgentsCall)
{
    const struct
    {
        const char* name;
        std::string dialled;
        const char* entered;  // at the prompt, or none
        bool ringingCall;     // 2003's call rings at 2002 first
    } cases[] = {
        {"the code with the agent's number", std::string(kBargeInCode) + "2002", nullptr, false},
        {"the code alone, the number entered", kBargeInCode, "2002#", false},
        {"the agent's connected call before its ringing one", std::string(kBargeInCode) + "2002", nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sMark before = mark();
        const size_t ended = bargeInsEnded();
        const size_t answersToBegin = traced(kBeginConferenceAnswered);
        const size_t twoCallsListed = traced(kTwoCallsListed);
        sMonitoredCall call;
        sSipp ringer;
        if (c.ringingCall)
        {
            call.agent = startSipp(TOGGLE_SIPP_DIR "/agent_rings_one_answers_other.xml", "agent", s_phonePort[1],
                                   "-d 500 -m 2", 180);
            EXPECT_TRUE(listening(s_phonePort[1])) << readFile(call.agent.out);
            ringer = giverUp("ringer", 2, "2002");
            EXPECT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(ringer.messages), "SIP/2.0 180").empty(); },
                                60000))
                << readFile(ringer.messages) << logs();
        }
        else
        {
            call.agent = agentPhone();
        }
        call.customer = dialler("customer", 0, "2002");
        ASSERT_TRUE(waitFor([&] { return answered(call.customer); }, 60000)) << readFile(call.customer.out) << logs();
        if (c.entered != nullptr)
            std::ofstream(s_dir + "/log/mediasrv-digits.queue", std::ios::app) << c.entered << "\n";
        call.supervisor = dialler("supervisor", 3, c.dialled);
        if (c.entered != nullptr)
        {
            EXPECT_TRUE(waitFor([&] { return countMatching(mediaSince(before), " collect 912 ") >= 1; }, 60000))
                << readFile(mediaLog());
        }
        EXPECT_TRUE(waitFor(bargedIn, 60000))
            << "no barge-in conference of 2004 into 2002's call: " << testing::PrintToString(bargeInSeen()) << "\n"
            << logs();
        EXPECT_TRUE(waitFor([&] { return bargeInsEnded() > ended; }, 60000))
            << "the barge-in supervisor did not end\n" << engineTraces();
        EXPECT_EQ(traced(kBeginConferenceAnswered), answersToBegin + 1) << "2002's calls asked to begin the conference";
        EXPECT_EQ(traced(kTwoCallsListed), twoCallsListed + (c.ringingCall ? 1 : 0)) << "2002's calls listed";
        EXPECT_EQ(intercepts(before, 594) + intercepts(before, 601), 0u) << readFile(mediaLog());
        EXPECT_EQ(storeEntries("2002"), 0) << "the barge-in entered 2002's monitoring list";

        // The conference's circuit: a talking port for 2001 (A) and 2002 (B)
        // in 2002's call, 2004's on the same circuit from its own call; 2004
        // answered into its port, 2001 and 2002 re-INVITEd onto theirs.
        const size_t agentInvites = c.ringingCall ? 2 : 1;
        ASSERT_TRUE(waitFor([&] { return controllerCircuit(before).size() == 3; }, 60000)) << readFile(mediaLog());
        const std::vector<std::string> circuit = controllerCircuit(before);
        const std::string id = circuit[0].substr(circuit[0].find(' ') + 1, circuit[0].find(' ', 7) - 7);
        EXPECT_EQ(circuit, (std::vector<std::string>{"create " + id + " A 1", "add " + id + " B 2", "add " + id + " A 3"}));
        ASSERT_TRUE(waitFor([&] { return answered(call.supervisor); }, 60000))
            << readFile(call.supervisor.messages) << logs();
        const auto supervisorAnswers =
            answersTo(messagesStartingWith(readFile(call.supervisor.messages), "SIP/2.0 200"), "INVITE");
        ASSERT_EQ(supervisorAnswers.size(), 1u) << readFile(call.supervisor.messages);
        const int supervisorPort = talkingPort(supervisorAnswers[0]);
        EXPECT_NE(supervisorPort, 0) << "2004 not answered into a talking port\n" << supervisorAnswers[0];
        EXPECT_TRUE(waitFor([&] { return invitesTo(call.customer) == 1 + 1 && invitesTo(call.agent) == agentInvites + 1; },
                            60000))
            << readFile(call.customer.messages) << readFile(call.agent.messages);
        const int customerPort = talkingPort(invitesReceived(call.customer).back());
        const int agentPort = talkingPort(invitesReceived(call.agent).back());
        EXPECT_NE(customerPort, 0) << invitesReceived(call.customer).back();
        EXPECT_NE(agentPort, 0) << invitesReceived(call.agent).back();
        EXPECT_EQ((std::set<int>{supervisorPort, customerPort, agentPort}).size(), 3u) << "the parties share a port";

        // 2004 hangs up: the circuit goes and 2001 and 2002 are given each
        // other's media again; the conference is gone.
        EXPECT_TRUE(waitFor([&] { return settled(call.supervisor, 1); }, 60000)) << readFile(call.supervisor.messages);
        tellPhone(call.supervisor, 3);
        EXPECT_EQ(finish(call.supervisor, 120000), 0) << readFile(call.supervisor.out)
                                                      << readFile(call.supervisor.messages);
        EXPECT_TRUE(waitFor([&] { return countMatching(mediaSince(before), " circuit release " + id + " - 4 189$") == 1; },
                            60000))
            << readFile(mediaLog());
        EXPECT_TRUE(waitFor([] { return conferencesOf("2004") == 0; }, 60000)) << "the conference outlived 2004";
        EXPECT_TRUE(waitFor([&] { return invitesTo(call.customer) == 3 && invitesTo(call.agent) == agentInvites + 2; },
                            60000))
            << readFile(call.customer.messages) << readFile(call.agent.messages);
        EXPECT_EQ(talkingPort(invitesReceived(call.customer).back()), 0) << invitesReceived(call.customer).back();
        EXPECT_EQ(talkingPort(invitesReceived(call.agent).back()), 0) << invitesReceived(call.agent).back();

        if (c.ringingCall)
        {
            tellPhone(ringer, 2);
            EXPECT_EQ(finish(ringer, 120000), 0) << readFile(ringer.out) << readFile(ringer.messages);
        }
        EXPECT_TRUE(waitFor([&] { return settled(call.customer, 3); }, 60000)) << readFile(call.customer.messages);
        tellPhone(call.customer, 0);
        EXPECT_EQ(finish(call.customer, 120000), 0) << readFile(call.customer.out) << readFile(call.customer.messages);
        EXPECT_EQ(finish(call.agent, 120000), 0) << readFile(call.agent.out) << readFile(call.agent.messages);
        expectAllLeft(before, c.ringingCall ? 3 : 2);
    }
    EXPECT_EQ(readFile(mediaLog()).find("2002#"), std::string::npos) << "the entered digits were logged";
}

// A supervisor who may not barge in (2004's data without the barge-in
// allowance) dials the barge-in code with 2002's number while 2001 and 2002
// talk: 2004 hears announcement 601 and its call is released (cause 31); no
// conference is made and 2001-2002 see no re-INVITE.
TEST_F(SilmWireToggle, ASupervisorNotAllowedToBargeInHears601)
{
    const sMark before = mark();
    sSipp agent = agentPhone();
    sSipp customer = dialler("customer", 0, "2002");
    ASSERT_TRUE(waitFor([&] { return answered(customer); }, 60000)) << readFile(customer.out) << logs();
    supervisorData(kNoBargeIn);
    sSipp supervisor = dialler("supervisor", 3, std::string(kBargeInCode) + "2002");
    EXPECT_EQ(finish(supervisor, 120000), 0) << readFile(supervisor.out) << readFile(supervisor.messages);
    supervisorData(kSupervisorData);
    // Released with cause 31, which the phone hears as 480.
    EXPECT_FALSE(answered(supervisor)) << readFile(supervisor.messages);
    EXPECT_EQ(messagesStartingWith(readFile(supervisor.messages), "SIP/2.0 480").size(), 1u)
        << readFile(supervisor.messages);
    EXPECT_EQ(intercepts(before, 601), 1u) << readFile(mediaLog());
    EXPECT_EQ(intercepts(before, 594), 0u) << readFile(mediaLog());
    EXPECT_EQ(conferencesOf("2004"), 0) << "a refused supervisor barged in";
    EXPECT_EQ(storeEntries("2002"), 0);
    EXPECT_EQ(invitesTo(customer), 1u) << readFile(customer.messages);
    EXPECT_EQ(invitesTo(agent), 1u) << readFile(agent.messages);
    tellPhone(customer, 0);
    EXPECT_EQ(finish(customer, 120000), 0) << readFile(customer.out) << readFile(customer.messages);
    EXPECT_EQ(finish(agent, 120000), 0) << readFile(agent.out) << readFile(agent.messages);
    expectAllLeft(before, 2);
}

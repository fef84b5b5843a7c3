// Calls through a trunk, end to end: numbers 3xxx lead to gateway endpoint
// 5, whose one contact is a sipp process on loopback, and requests of a
// sender that is no subscriber come from it (it is known by its address).
// Subscriber 2001 calls 3001; the gateway calls 2002. Each call has a trunk
// leg and a line leg of its own.
#include "uagateCallFixture.h"

#include <strings.h>

#include <string>
#include <vector>

using namespace uagatecall;

namespace
{
// The header lines of a message (sipp logs end lines with LF or CR LF).
std::vector<std::string> lines(const std::string& msg)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < msg.size())
    {
        std::size_t end = msg.find('\n', at);
        if (end == std::string::npos)
            end = msg.size();
        std::string line = msg.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

int linesNamed(const std::string& msg, const std::string& name)
{
    int n = 0;
    for (const std::string& line : lines(msg))
        n += line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
                     line[name.size()] == ':'
                 ? 1
                 : 0;
    return n;
}

bool hasLine(const std::string& msg, const std::string& wanted)
{
    for (const std::string& line : lines(msg))
        if (line == wanted)
            return true;
    return false;
}

class UagateTrunkCall : public UagateCall
{
protected:
    // The gateway answers at the port of the third phone (2003 is not
    // called by these tests).
    static uint16_t gatewayPort() { return s_phonePort[2]; }

    static void SetUpTestSuite() { startTrunkNode(""); }

    static void startTrunkNode(const std::string& extraConfig)
    {
        s_extraSeed = [] {
            // The engine authorises a gateway's calls by the subscriber
            // record of its subscriber index.
            return "endpoint 5 16 auth=2 sub=7 attrs2=0x20000000\n"
                   "subscriber 7 3999\n"
                   "alias gateway5 5\n"
                   "alias 127.0.0.1 5\n"
                   "contact 50 5 127.0.0.1 " +
                   std::to_string(gatewayPort()) +
                   "\n"
                   "route 1 1 5 0 -\n"
                   "code 0 3 routelist 1 4 4\n";
        };
        startCallNode(extraConfig);
        s_extraSeed = nullptr;
    }

    // The gateway calls 2002, whose phone runs its scenario.
    static sCallRun runCallFromGateway(const char* calleeScenario, const char* gatewayScenario,
                                       const std::string& gatewayExtra, int seconds = 30)
    {
        sCallRun run;
        sSipp callee = startSipp(calleeScenario, "callee", s_phonePort[1], "", seconds);
        if (!listening(s_phonePort[1]))
            ADD_FAILURE() << "the callee's sipp does not listen\n" << readFile(callee.out);
        sSipp gateway = startSipp(gatewayScenario, "gateway", gatewayPort(), gatewayExtra, seconds);
        const int boundMs = (seconds + 20) * 1000;
        run.callerStatus = finish(gateway, boundMs);
        run.aLog = readFile(gateway.messages);
        run.calleeStatus = finish(callee, boundMs);
        run.bLog = readFile(callee.messages);
        run.report = "--- gateway\n" + readFile(gateway.out) + run.aLog + "--- callee\n" + readFile(callee.out) +
                     run.bLog + logs();
        return run;
    }

    // 2001 calls the number; the gateway runs its scenario.
    static sCallRun runTrunkCall(const char* gatewayScenario, const char* callerScenario,
                                 const std::string& callerExtra, int seconds = 30)
    {
        sCallRun run;
        sSipp gateway = startSipp(gatewayScenario, "gateway", gatewayPort(), "", seconds);
        if (!listening(gatewayPort()))
            ADD_FAILURE() << "the gateway's sipp does not listen\n" << readFile(gateway.out);
        sSipp caller = startSipp(callerScenario, "caller", s_phonePort[0], callerExtra, seconds);
        const int boundMs = (seconds + 20) * 1000;
        run.callerStatus = finish(caller, boundMs);
        run.aLog = readFile(caller.messages);
        run.calleeStatus = finish(gateway, boundMs);
        run.bLog = readFile(gateway.messages);
        run.report = "--- caller\n" + readFile(caller.out) + run.aLog + "--- gateway\n" + readFile(gateway.out) +
                     run.bLog + logs();
        return run;
    }
};
} // namespace

// The call to 3001 reaches the gateway as an INVITE of the trunk leg with
// A's offer; the gateway's answer reaches A; A's BYE ends both legs.
TEST_F(UagateTrunkCall, CallToTheGatewayIsAnsweredAndReleasedByTheCaller)
{
    const sNodeMark before = markNode();
    const sCallRun call = runTrunkCall("call_uas.xml", "call_uac.xml", "-s 3001 -d 2000", 30);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    EXPECT_NE(gwInvite.front().find("INVITE sip:3001@"), std::string::npos) << gwInvite.front();
    EXPECT_NE(gwInvite.front().find("m=audio "), std::string::npos) << gwInvite.front();
    const auto aInvite = messagesStartingWith(call.aLog, "INVITE ");
    ASSERT_FALSE(aInvite.empty());
    EXPECT_NE(header(gwInvite.front(), "Call-ID"), header(aInvite.front(), "Call-ID"));
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 200").empty()) << call.report;
    const auto gwBye = messagesStartingWith(call.bLog, "BYE ");
    ASSERT_EQ(gwBye.size(), 1U) << call.report;
    EXPECT_EQ(header(gwBye.front(), "Call-ID"), header(gwInvite.front(), "Call-ID"));
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

// The headers an emergency call passes on (Call-Info, Spam-Score) reach the
// next hop: the incoming leg puts them into the engine's SETUP, the trunk
// leg's INVITE carries them.
TEST_F(UagateTrunkCall, EmergencyPassThroughHeadersReachTheNextHop)
{
    const sNodeMark before = markNode();
    const sCallRun call = runTrunkCall("call_uas.xml", "call_uac_emergency.xml", "-s 3001 -d 2000", 30);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    EXPECT_EQ(header(gwInvite.front(), "Call-Info"), "<http://psap.example/info>;purpose=info") << gwInvite.front();
    EXPECT_EQ(header(gwInvite.front(), "Spam-Score"), "3") << gwInvite.front();
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

// An emergency call over TCP with a block of emergency call data that its
// Call-Info refers to: the next hop's INVITE carries the Call-Info and the
// block as a body part beside the SDP.
TEST_F(UagateTrunkCall, EmergencyCallDataBodyReachesTheNextHop)
{
    const sNodeMark before = markNode();
    const sCallRun call =
        runTrunkCall("call_uas.xml", "call_uac_emergency_body.xml", "-s 3001 -d 2000 -t t1", 40);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    const std::string& invite = gwInvite.front();
    EXPECT_EQ(header(invite, "Call-Info"), "<cid:prov1@example.com>;purpose=EmergencyCallData.ProviderInfo") << invite;
    EXPECT_NE(header(invite, "Content-Type").find("multipart/mixed"), std::string::npos) << invite;
    EXPECT_NE(invite.find("Content-Type: application/sdp"), std::string::npos) << invite;
    EXPECT_NE(invite.find("Content-Type: application/EmergencyCallData.ProviderInfo+xml"), std::string::npos)
        << invite;
    EXPECT_NE(invite.find("Content-ID: <prov1@example.com>"), std::string::npos) << invite;
    EXPECT_NE(invite.find("<provider><name>Example Carrier</name></provider>"), std::string::npos) << invite;
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

// The same emergency INVITE through a node that is no emergency routing
// proxy: what only such a proxy passes on (Resource-Priority, the Via spam
// parameters, the GRUU of the request-URI) stays behind, and with no
// emergency mode no Call-Info names the call, so both pass.
TEST_F(UagateTrunkCall, AnEnterpriseNodePassesOnNoRoutingProxyHeaders)
{
    const sNodeMark before = markNode();
    const sCallRun call = runTrunkCall("call_uas.xml", "call_uac_esrp.xml", "-s 3001 -d 1000", 30);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    const std::string& invite = gwInvite.front();
    EXPECT_EQ(linesNamed(invite, "Resource-Priority"), 0) << invite;
    EXPECT_EQ(header(invite, "Via").find("spam"), std::string::npos) << invite;
    EXPECT_EQ(invite.substr(0, invite.find('\n')).find(";gr="), std::string::npos) << invite;
    EXPECT_EQ(linesNamed(invite, "Call-Info"), 2) << invite;
    EXPECT_TRUE(hasLine(invite, "Spam-Score: 3")) << invite;
    EXPECT_EQ(linesNamed(invite, "History-Info"), 1) << invite;
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

// The gateway calls 2002: its INVITE is taken by a trunk leg, 2002's phone
// is offered the call on a line leg of its own and answers; the gateway's
// BYE ends both legs.
TEST_F(UagateTrunkCall, CallFromTheGatewayReachesTheLine)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCallFromGateway("call_uas.xml", "trunk_gw_uac.xml", "-s 2002 -d 2000", 30);
    expectPhonesPassed(call);
    const auto bInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(bInvite.size(), 1U) << call.report;
    EXPECT_NE(bInvite.front().find("m=audio "), std::string::npos) << bInvite.front();
    EXPECT_NE(header(bInvite.front(), "From").find("3999"), std::string::npos) << bInvite.front();
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 200").empty()) << call.report;
    EXPECT_EQ(messagesStartingWith(call.bLog, "BYE ").size(), 1U) << call.report;
    expectCallCleared(before, {.orig = "3999", .dest = "2002", .answered = true, .cause = 16});
}

// The gateway's 180 is reliable: the trunk leg acknowledges it with a PRACK
// (its RAck names the 180's RSeq and the INVITE's CSeq) before the call is
// answered; A sees the 180 and the answer as usual.
TEST_F(UagateTrunkCall, ReliableRingingOfTheGatewayGetsItsPrack)
{
    const sNodeMark before = markNode();
    const sCallRun call = runTrunkCall("trunk_gw_uas_100rel.xml", "call_uac.xml", "-s 3001 -d 1000", 30);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    const auto prack = messagesStartingWith(call.bLog, "PRACK ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    ASSERT_EQ(prack.size(), 1U) << call.report;
    const std::string inviteCSeq = header(gwInvite.front(), "CSeq");
    EXPECT_EQ(header(prack.front(), "RAck"), "1 " + inviteCSeq + " ") << prack.front();
    EXPECT_EQ(header(prack.front(), "Call-ID"), header(gwInvite.front(), "Call-ID"));
    EXPECT_FALSE(messagesStartingWith(call.aLog, "SIP/2.0 180").empty()) << call.report;
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

namespace
{
// The node as an emergency routing proxy of the EU kind: the headers an
// emergency call carries pass through it to the next hop.
class UagateEsrpTrunkCall : public UagateTrunkCall
{
protected:
    static void SetUpTestSuite() { startTrunkNode("Quv/Main/EmergencyMode = 1\n"); }
};
} // namespace

// An emergency call through the proxy: the incoming leg puts what the
// INVITE carries into the engine's SETUP (pass-through headers, Via spam
// parameters, the location by reference, the History-Info, the GRUUs of
// the request-URI and the Contact), and the trunk leg's INVITE carries it on.
TEST_F(UagateEsrpTrunkCall, WhatAnEmergencyCallCarriesReachesTheNextHop)
{
    const sNodeMark before = markNode();
    const sCallRun call = runTrunkCall("call_uas.xml", "call_uac_esrp.xml", "-s 3001 -d 1000", 30);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    const std::string& invite = gwInvite.front();
    for (const char* line : {"Resource-Priority: esnet.1", "Resource-Priority: esnet.0", "Spam-Score: 3",
                             "Call-Info: <http://psap.example/info>;purpose=info",
                             "Geolocation: <https://lis.example/loc/2001>", "Geolocation-Routing: yes"})
        EXPECT_TRUE(hasLine(invite, line)) << line << "\n" << invite;
    EXPECT_NE(header(invite, "Via").find(";spam=5;spam-detail=\"robo caller\""), std::string::npos) << invite;
    EXPECT_NE(header(invite, "Contact").find(";gr=dev1"), std::string::npos) << invite;
    EXPECT_NE(invite.substr(0, invite.find('\n')).find(";gr=urn:uuid:f81d4fae-7dec-11d0-a7"), std::string::npos)
        << invite;
    // The History-Info entry reaches the next hop once, as it came.
    EXPECT_EQ(linesNamed(invite, "History-Info"), 1) << invite;
    EXPECT_EQ(header(invite, "History-Info"), "<sip:3001@127.0.0.1:" + std::to_string(s_port) + ">;index=1") << invite;
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

namespace
{
// The node as an emergency routing proxy of the US kind.
class UagateUsEsrpTrunkCall : public UagateTrunkCall
{
protected:
    static void SetUpTestSuite() { startTrunkNode("Quv/Main/EmergencyMode = 2\n"); }
};
} // namespace

// A location by value through the US kind of proxy: the PIDF-LO body and
// the Geolocation header that names it reach the next hop, with the
// routing permission as received; the Via passes its US suspicion
// parameter (not the EU spam one); the Call-Info naming the call is not
// passed on as a header, the other Call-Info is.
TEST_F(UagateUsEsrpTrunkCall, ALocationByValueAndTheUsSpamParameterReachTheNextHop)
{
    const sNodeMark before = markNode();
    const sCallRun call =
        runTrunkCall("call_uas.xml", "call_uac_esrp_location.xml", "-s 3001 -d 1000 -t t1", 40);
    expectPhonesPassed(call);
    const auto gwInvite = messagesStartingWith(call.bLog, "INVITE ");
    ASSERT_EQ(gwInvite.size(), 1U) << call.report;
    const std::string& invite = gwInvite.front();
    for (const char* line : {"Geolocation: <cid:loc1@example.com>", "Geolocation-Routing: no", "Spam-Score: 4",
                             "Call-Info: <http://psap.example/info>;purpose=info"})
        EXPECT_TRUE(hasLine(invite, line)) << line << "\n" << invite;
    EXPECT_EQ(linesNamed(invite, "Call-Info"), 1) << invite;
    const std::string via = header(invite, "Via");
    EXPECT_NE(via.find(";NENA-CallSuspicion=2"), std::string::npos) << invite;
    EXPECT_EQ(via.find("spam="), std::string::npos) << invite;
    EXPECT_NE(header(invite, "Content-Type").find("multipart/mixed"), std::string::npos) << invite;
    EXPECT_NE(invite.find("Content-Type: application/pidf+xml"), std::string::npos) << invite;
    EXPECT_NE(invite.find("<civicAddress><A1>NY</A1></civicAddress>"), std::string::npos) << invite;
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = true, .cause = 16});
}

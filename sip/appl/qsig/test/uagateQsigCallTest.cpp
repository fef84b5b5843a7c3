// Calls of SIP-Q gateways on the wire: gateways A and B (see gatewaySeed),
// each behind a recording relay, and the phones of the call tests; and a
// gateway call that outlives its uagate on the partner node. After each
// call: no call context left, the pools of uagate back, one call record.
#include "uagateQsigCallFixture.h"
#include "uagatePairCallFixture.h"

#include "LnqtmPickup.h"
#include "Q931Message.h"
#include "UceInfoRequest.h"
#include "VytCom.h"
#include "sipFeatureNotificationApp.h"
#include "sipNwCpu.h"
#include "sipQsigHandlers.h"
#include "sipQsigThreads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

using namespace qsigcall;

namespace
{
// Q.931 message types.
constexpr uint8_t kAlerting = 0x01;
constexpr uint8_t kCallProceeding = 0x02;
constexpr uint8_t kConnect = 0x07;
constexpr uint8_t kDisconnect = 0x45;
constexpr uint8_t kRelease = 0x4D;
constexpr uint8_t kReleaseComplete = 0x5A;

// The gateway's SETUP: call reference 1 (two octets), speech bearer
// (A-law), B-channel 1, calling number 3001, called number 2002 (subscriber
// numbers of the ISDN plan).
const Bytes kSetupTo2002 = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83,
                            0x81, 0x6C, 0x06, 0x41, 0x80, 0x33, 0x30, 0x30, 0x31, 0x70, 0x05, 0xC1, 0x32, 0x30,
                            0x30, 0x32};

// When a sipp process sent the first message of its log that starts with
// the text, in seconds on the steady clock (sipp stamps each entry of its
// message log with the local wall-clock time); -1 when there is none.
double sippSentAt(const std::string& log, const std::string& start)
{
    const std::string text = "\n" + log;
    for (std::size_t pos = text.find("\n-----"); pos != std::string::npos; pos = text.find("\n-----", pos + 1))
    {
        const std::size_t stampEnd = text.find('\n', pos + 1);
        const std::size_t kindEnd = stampEnd == std::string::npos ? stampEnd : text.find('\n', stampEnd + 1);
        const std::size_t body = kindEnd == std::string::npos ? kindEnd : text.find_first_not_of("\r\n", kindEnd);
        if (body == std::string::npos)
            break;
        if (text.compare(stampEnd, 14, "\nUDP message s") != 0 || text.compare(body, start.size(), start) != 0)
            continue;
        const std::size_t stampStart = text.find_first_not_of("- ", pos + 1);
        const std::string stamp = text.substr(stampStart, stampEnd - stampStart);
        std::tm at{};
        long micros = 0;
        if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d.%ld", &at.tm_year, &at.tm_mon, &at.tm_mday, &at.tm_hour,
                        &at.tm_min, &at.tm_sec, &micros) != 7)
            return -1.0;
        at.tm_year -= 1900;
        at.tm_mon -= 1;
        at.tm_isdst = -1;
        const double wall = static_cast<double>(std::mktime(&at)) + static_cast<double>(micros) / 1e6;
        const auto seconds = [](auto now) { return std::chrono::duration<double>(now.time_since_epoch()).count(); };
        return wall - seconds(std::chrono::system_clock::now()) + seconds(std::chrono::steady_clock::now());
    }
    return -1.0;
}

// The gateways of a node (tNode: the fixture that starts it): their sipp
// ports, the ports of their relays and their translation records.
template <typename tNode>
class cQsigGateways : public tNode
{
protected:
    // Gateway A's sipp runs from the port of the fourth phone (2004 is not
    // called here), gateway B's from the third phone's (2003 neither).
    static uint16_t gatewayPort() { return tNode::s_phonePort[3]; }
    static uint16_t gatewayBPort() { return tNode::s_phonePort[2]; }
    // Starts the node (start) with both gateways in its translation data.
    template <typename F>
    static void startWithGateways(F start)
    {
        s_relayPort = freePort();
        s_relayPortB = freePort();
        tNode::s_extraSeed = [] { return gatewaySeed(s_relayPort, s_relayPortB); };
        start();
        tNode::s_extraSeed = nullptr;
    }
    static inline uint16_t s_relayPort = 0;
    static inline uint16_t s_relayPortB = 0;
};

class UagateQsigGatewayCall : public cQsigGateways<UagateQsigCall>
{
protected:
    static void SetUpTestSuite()
    {
        startWithGateways([] { startCallNode(""); });
    }
    // Waits (bounded) until the relay passed on a message carrying QSIG of
    // the type.
    static bool gatewayGot(const cRecordingRelay& relay, uint8_t type)
    {
        return waitFor(
            [&] {
                const std::vector<uint8_t> types = qsigTypes(relay.received());
                return std::find(types.begin(), types.end(), type) != types.end();
            },
            30000);
    }
};

// Gateway A (version 2) calls 2002: its INVITE is answered 200 at once with
// CALL PROCEEDING (the media held closed); 2002's ringing reaches A as
// ALERTING in an INFO; A opens the session with its offer in a re-INVITE,
// answered with the engine's media when 2002 answers, the CONNECT in an
// INFO; 2002 hangs up: A gets DISCONNECT. A never answers with RELEASE: when T308 runs out the
// node sends RELEASE in an INFO, and when it runs out again RELEASE
// COMPLETE in a BYE.
TEST_F(UagateQsigGatewayCall, Version2GatewayCallsAPhoneAndIsClearedUnderT308)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    relay.start(gatewayPort(), s_port);
    const std::string gwScenario = scenario("qsig_gw_uac_v2.xml", s_relayPort, {{"@SETUP@", kSetupTo2002}});

    sSipp callee = startSipp("call_uas_bye.xml", "callee", s_phonePort[1], "-d 1000", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-s 2002", 60);

    auto seen = [&relay] {
        std::string text;
        for (const std::string& m : relay.received())
            text += "--- to A:\n" + m.substr(0, m.find("\r\n\r\n")) + "\n    QSIG " + hex(qsigOf(m)) + "\n";
        return text;
    };
    ASSERT_TRUE(gatewayGot(relay, kDisconnect)) << seen() << readFile(gateway.out) << logs();
    // T308 (4 s) runs out twice.
    ASSERT_TRUE(gatewayGot(relay, kRelease)) << seen() << readFile(gateway.out) << logs();
    ASSERT_TRUE(gatewayGot(relay, kReleaseComplete)) << seen() << readFile(gateway.out) << logs();

    const int gatewayStatus = finish(gateway, 60000);
    const int calleeStatus = finish(callee, 60000);
    relay.stop();
    const std::vector<std::string> got = relay.received();
    std::string report = "--- gateway\n" + readFile(gateway.out) + "--- callee\n" + readFile(callee.out) +
                         readFile(callee.messages) + logs();
    for (const std::string& m : got)
        report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(gatewayStatus, 0) << report;
    EXPECT_EQ(calleeStatus, 0) << report;

    // What A received, in order, octet for octet.
    const auto ok = startingWith(got, "SIP/2.0 200");
    ASSERT_FALSE(ok.empty()) << report;
    EXPECT_NE(ok.front().find("CSeq: 1 INVITE"), std::string::npos) << report;
    const Bytes proceeding = qsigOf(ok.front());
    ASSERT_GE(proceeding.size(), 5u) << report;
    EXPECT_EQ(qsigType(proceeding), kCallProceeding);
    // The answer's call reference is the SETUP's, flagged as the answering
    // side's.
    EXPECT_EQ(Bytes(proceeding.begin(), proceeding.begin() + 4), (Bytes{0x08, 0x02, 0x80, 0x01})) << hex(proceeding);
    const std::vector<uint8_t> inInfo = qsigTypes(startingWith(got, "INFO "));
    EXPECT_EQ(inInfo, (std::vector<uint8_t>{kAlerting, kConnect, kDisconnect, kRelease})) << report;
    // RELEASE when T308 first runs out after the DISCONNECT, RELEASE
    // COMPLETE when it runs out again (never earlier; later on a busy
    // machine).
    const std::vector<double> at = relay.receivedAt();
    auto timeOf = [&](uint8_t type) {
        for (std::size_t i = 0; i < got.size(); ++i)
            if (qsigType(qsigOf(got[i])) == type)
                return at[i];
        return -1.0;
    };
    EXPECT_GE(timeOf(kRelease) - timeOf(kDisconnect), 3.5) << report;
    EXPECT_GE(timeOf(kReleaseComplete) - timeOf(kRelease), 3.5) << report;
    const auto byes = startingWith(got, "BYE ");
    ASSERT_EQ(byes.size(), 1u) << report;
    EXPECT_EQ(qsigType(qsigOf(byes.front())), kReleaseComplete) << hex(qsigOf(byes.front()));
    // The first answer holds the media closed; the answer to A's re-INVITE
    // brings the engine's media and no QSIG. The node sends no INVITE.
    EXPECT_NE(ok.front().find("m=audio 0 "), std::string::npos) << ok.front();
    const auto session = std::find_if(ok.begin(), ok.end(),
                                      [](const std::string& m) { return m.find("CSeq: 2 INVITE") != std::string::npos; });
    ASSERT_NE(session, ok.end()) << report;
    EXPECT_NE(session->find("m=audio "), std::string::npos) << *session;
    EXPECT_EQ(session->find("m=audio 0 "), std::string::npos) << *session;
    EXPECT_TRUE(qsigOf(*session).empty()) << hex(qsigOf(*session));
    EXPECT_TRUE(startingWith(got, "INVITE ").empty()) << report;
    EXPECT_TRUE(startingWith(got, "ACK ").empty()) << report;
    // The version 2 option tag is offered back.
    EXPECT_NE(ok.front().find("x-brandel-sipqv2"), std::string::npos) << ok.front();

    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16});
}


// The Q.931 SETUP octet and the calling party number element.
constexpr uint8_t kSetup = 0x05;
constexpr uint8_t kCallingNumberIe = 0x6C;
// The called gateway's CALL PROCEEDING (B-channel 1), DISCONNECT cause 17
// (user busy) and RELEASE COMPLETE, of the answering side.
const Bytes kProceedingFromB = {0x08, 0x02, 0x80, 0x01, kCallProceeding, 0x18, 0x03, 0xA9, 0x83, 0x81};
const Bytes kDisconnectBusy = {0x08, 0x02, 0x80, 0x01, kDisconnect, 0x08, 0x02, 0x80, 0x91};
const Bytes kReleaseCompleteFromB = {0x08, 0x02, 0x80, 0x01, kReleaseComplete};

// The digits of the calling party number element of a SETUP (empty when
// it has none).
std::string callingDigits(const Bytes& q)
{
    if (q.size() < 3)
        return {};
    std::size_t at = 3 + q[1];
    while (at < q.size())
    {
        if ((q[at] & 0x80) != 0)
        {
            ++at;  // an element of one octet
            continue;
        }
        if (at + 1 >= q.size())
            break;
        const std::size_t end = std::min(q.size(), at + 2 + q[at + 1]);
        if (q[at] == kCallingNumberIe)
        {
            // Octet 3 (and 3a, when octet 3 has no end mark) before the digits.
            std::size_t d = at + 2;
            while (d < end && (q[d] & 0x80) == 0)
                ++d;
            return d < end ? std::string(q.begin() + static_cast<std::ptrdiff_t>(d + 1),
                                         q.begin() + static_cast<std::ptrdiff_t>(end))
                           : std::string();
        }
        at = end;
    }
    return {};
}

// PROGRESS with cause 54 (incoming calls barred).
constexpr uint8_t kProgress = 0x03;
const Bytes kProgressBarred = {0x08, 0x02, 0x80, 0x01, kProgress, 0x08, 0x02, 0x80, 0xB6};

// Phone 2001 calls 3001, a number routed to gateway A: A gets an INVITE with
// the caller's offer and the QSIG SETUP carrying 2001; as a version 2
// gateway does, A answers it at once (CALL PROCEEDING), then the node's
// re-INVITE, and refuses the call in an INFO: DISCONNECT cause 17 gives
// 2001 486 (user busy) and is answered with RELEASE; a PROGRESS with cause
// 54 ends the call with cause 55 (603 to 2001), A's side cleared with
// DISCONNECT. A's RELEASE COMPLETE in a BYE ends the call.
TEST_F(UagateQsigGatewayCall, GatewayRefusesAPhonesCall)
{
    struct sCase
    {
        const char* name;
        const Bytes& refusal;
        const char* callerGets;
        uint8_t releaseCause;
        // What the node clears A's side with.
        uint8_t clearing;
    };
    const sCase cases[] = {
        {"DISCONNECT user busy", kDisconnectBusy, "SIP/2.0 486", 17, kRelease},
        {"PROGRESS incoming calls barred", kProgressBarred, "SIP/2.0 603", 55, kDisconnect},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sNodeMark before = markNode();
        cRecordingRelay relay(s_relayPort);
        ASSERT_TRUE(relay.bound());
        relay.start(gatewayPort(), s_port);
        const std::string gwScenario = scenario(
            "qsig_gw_uas_refuse.xml", s_relayPort,
            {{"@PROCEEDING@", kProceedingFromB}, {"@DISCONNECT@", c.refusal}, {"@RELCOMP@", kReleaseCompleteFromB}});
        sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-m 1", 60);
        ASSERT_TRUE(listening(gatewayPort())) << readFile(gateway.out);
        const std::string caller_scenario = std::string(QSIG_SIPP_DIR) + "/qsig_phone_uac_refused.xml";
        sSipp caller = startSipp(caller_scenario.c_str(), "caller", s_phonePort[0], "-s 3001 -m 1", 60);
        const int callerStatus = finish(caller, 60000);
        const int gatewayStatus = finish(gateway, 60000);
        relay.stop();
        const std::vector<std::string> got = relay.received();
        const std::string callerLog = readFile(caller.messages);
        std::string report = "--- caller\n" + readFile(caller.out) + callerLog + "--- gateway\n" +
                             readFile(gateway.out) + logs();
        for (const std::string& m : got)
            report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
        EXPECT_EQ(callerStatus, 0) << report;
        EXPECT_EQ(gatewayStatus, 0) << report;
        EXPECT_EQ(messagesStartingWith(callerLog, c.callerGets).size(), 1u) << report;

        // The call's INVITE, and the version 2 re-INVITE after its answer.
        const auto invites = startingWith(got, "INVITE ");
        ASSERT_EQ(invites.size(), 2u) << report;
        EXPECT_NE(invites.front().find("m=audio "), std::string::npos) << invites.front();
        const Bytes setup = qsigOf(invites.front());
        EXPECT_EQ(qsigType(setup), kSetup) << hex(setup);
        EXPECT_EQ(callingDigits(setup), "2001") << hex(setup);
        EXPECT_EQ(startingWith(got, "ACK ").size(), 2u) << report;
        const auto infos = startingWith(got, "INFO ");
        ASSERT_EQ(infos.size(), 1u) << report;
        const Bytes clearing = qsigOf(infos.front());
        EXPECT_EQ(qsigType(clearing), c.clearing) << hex(clearing);
        // Its cause element (08, length, location) carries the call's cause.
        ASSERT_GE(clearing.size(), 9u) << hex(clearing);
        EXPECT_EQ(clearing[5], 0x08) << hex(clearing);
        EXPECT_EQ(clearing[8] & 0x7F, c.releaseCause) << hex(clearing);
        const std::string reported = std::string("Sent SIP error code <") + (c.callerGets + 8) + ">";
        expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = false, .cause = c.releaseCause},
                          {reported.c_str()});
    }
}

// The gateway's clearing of an answered call, and bodies it sends that the
// node must refuse. Octets from the gateway's side of call reference 1.
const Bytes kDisconnect16 = {0x08, 0x02, 0x00, 0x01, kDisconnect, 0x08, 0x02, 0x80, 0x90};
const Bytes kReleaseCompleteFromA = {0x08, 0x02, 0x00, 0x01, kReleaseComplete};
// The same DISCONNECT with protocol discriminator 9, and with a cause
// element longer than the octets that follow it.
const Bytes kBadDiscriminator = {0x09, 0x02, 0x00, 0x01, kDisconnect, 0x08, 0x02, 0x80, 0x90};
const Bytes kCutShort = {0x08, 0x02, 0x00, 0x01, kDisconnect, 0x08, 0x05, 0x80, 0x90};
constexpr uint8_t kStatus = 0x7D;

class UagateQsigGatewayClearing : public UagateQsigGatewayCall
{
protected:
    struct sRun
    {
        int gatewayStatus = -1;
        int calleeStatus = -1;
        std::vector<std::string> toA;
        std::string calleeLog;
        std::string report;
    };
    // Gateway A runs the scenario (its QSIG files given) to 2002, whose
    // phone answers and waits for the BYE.
    static sRun run(const char* name, const std::vector<std::pair<std::string, Bytes>>& files)
    {
        sRun r;
        cRecordingRelay relay(s_relayPort);
        EXPECT_TRUE(relay.bound());
        relay.start(gatewayPort(), s_port);
        const std::string gwScenario = scenario(name, s_relayPort, files);
        sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 60);
        EXPECT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-s 2002", 60);
        r.gatewayStatus = finish(gateway, 80000);
        r.calleeStatus = finish(callee, 80000);
        relay.stop();
        r.toA = relay.received();
        r.calleeLog = readFile(callee.messages);
        r.report = "--- gateway\n" + readFile(gateway.out) + "--- callee\n" + readFile(callee.out) + r.calleeLog + logs();
        for (const std::string& m : r.toA)
            r.report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
        return r;
    }
};

// A clears the answered call with DISCONNECT cause 16: 2002 gets a BYE; A
// gets RELEASE and ends with RELEASE COMPLETE in a BYE.
TEST_F(UagateQsigGatewayClearing, DisconnectOfTheGatewayClearsBothLegs)
{
    const sNodeMark before = markNode();
    const sRun r = run("qsig_gw_uac_v2_disconnect.xml",
                       {{"@SETUP@", kSetupTo2002}, {"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    EXPECT_EQ(r.gatewayStatus, 0) << r.report;
    EXPECT_EQ(r.calleeStatus, 0) << r.report;
    const auto bye = messagesStartingWith(r.calleeLog, "BYE ");
    EXPECT_EQ(bye.size(), 1u) << r.report;
    const std::vector<uint8_t> inInfo = qsigTypes(startingWith(r.toA, "INFO "));
    EXPECT_EQ(inInfo, (std::vector<uint8_t>{kAlerting, kConnect, kRelease})) << r.report;
    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16});
}

// The gateway calls of a node whose engine runs the called-side identity
// service (it names the answering party in the called side's ANSWER).
class UagateQsigGatewayCallNamed : public UagateQsigGatewayClearing
{
protected:
    static void SetUpTestSuite()
    {
        s_beforeStart = [] {
            std::filesystem::copy_file(CIDB_PLUGIN, s_dir + "/callp/lib/services/libcidb.so");
        };
        startWithGateways([] { startCallNode(""); });
        s_beforeStart = nullptr;
    }
};

// A calls 2002, whose phone answers naming no one (a SIP phone's 200): A's
// CONNECT carries 2002 as the Connected number, presentation allowed.
TEST_F(UagateQsigGatewayCallNamed, ThePhoneThatAnswersIsTheGatewaysConnectedNumber)
{
    const sNodeMark before = markNode();
    const sRun r = run("qsig_gw_uac_v2_disconnect.xml",
                       {{"@SETUP@", kSetupTo2002}, {"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    EXPECT_EQ(r.gatewayStatus, 0) << r.report;
    EXPECT_EQ(r.calleeStatus, 0) << r.report;
    Bytes connect;
    for (const std::string& info : startingWith(r.toA, "INFO "))
        if (qsigType(qsigOf(info)) == kConnect)
            connect = qsigOf(info);
    ASSERT_EQ(qsigType(connect), kConnect) << r.report;
    const Q931::ITU_Message m(connect);
    Bytes number;
    for (int i = 0; i < m.NumIEs(); ++i)
        if (const Bytes ie = m.IE(i).octets(); !ie.empty() && ie[0] == 0x4C)
            number = ie;
    ASSERT_GE(number.size(), 4u) << hex(connect);
    EXPECT_EQ(std::string(number.begin() + 4, number.end()), "2002") << hex(connect);
    EXPECT_EQ(number[3] & 0x60, 0x00) << hex(connect);
    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16});
}

// Gateway A's SETUP to 7001 (the digits of kSetupTo2002 changed).
const Bytes kSetupTo7001 = [] {
    Bytes b = kSetupTo2002;
    const Bytes digits = {0x37, 0x30, 0x30, 0x31};
    std::copy(digits.begin(), digits.end(), b.end() - 4);
    return b;
}();

// Gateway A and, behind numbers 7xxx, a trunk of a private network (endpoint
// 8): the trunk's sipp answers at the port of the second phone (2002 is not
// called here).
class UagateQsigGatewayToTrunk : public UagateQsigGatewayCall
{
protected:
    static void SetUpTestSuite()
    {
        s_relayPort = freePort();
        s_relayPortB = freePort();
        s_extraSeed = [] {
            return gatewaySeed(s_relayPort, s_relayPortB) +
                   // Attribute word 2, bit 5: a private network.
                   "endpoint 8 16 auth=2 sub=9 attrs2=0x20\n"
                   "subscriber 9 7999\n"
                   "alias trunk8 8\n"
                   "contact 80 8 127.0.0.1 " +
                   std::to_string(s_phonePort[1]) +
                   "\n"
                   "route 3 1 8 0 -\n"
                   "code 0 7 routelist 3 4 4\n";
        };
        startCallNode("");
        s_extraSeed = nullptr;
    }
};

// A calls 7001 and the trunk answers with the answering party in its
// P-Asserted-Identity: A's CONNECT names that party, its name in a
// connectedName invoke, its number as the Connected number. A clears the
// call.
TEST_F(UagateQsigGatewayToTrunk, TheTrunksAssertedPartyReachesTheGatewayAsConnectedParty)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    relay.start(gatewayPort(), s_port);
    const std::string gwScenario =
        scenario("qsig_gw_uac_v2_disconnect.xml", s_relayPort,
                 {{"@SETUP@", kSetupTo7001}, {"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    sSipp trunk = startSipp((std::string(QSIG_SIPP_DIR) + "/trunk_uas_asserted.xml").c_str(), "trunk", s_phonePort[1],
                            "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(trunk.out);
    sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-s 7001", 60);
    const int gatewayStatus = finish(gateway, 80000);
    const int trunkStatus = finish(trunk, 80000);
    relay.stop();
    const std::vector<std::string> toA = relay.received();
    std::string report = "--- gateway\n" + readFile(gateway.out) + "--- trunk\n" + readFile(trunk.out) +
                         readFile(trunk.messages) + logs();
    for (const std::string& m : toA)
        report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(gatewayStatus, 0) << report;
    EXPECT_EQ(trunkStatus, 0) << report;

    // The CONNECT, in the INFO that follows the answer to A's re-INVITE.
    Bytes connect;
    for (const std::string& info : startingWith(toA, "INFO "))
        if (qsigType(qsigOf(info)) == kConnect)
            connect = qsigOf(info);
    ASSERT_EQ(qsigType(connect), kConnect) << report;
    const Q931::ITU_Message m(connect);
    bool named = false;
    std::string number;
    for (int i = 0; i < m.NumIEs(); ++i)
    {
        const Bytes ie = m.IE(i).octets();
        const std::string text(ie.begin(), ie.end());
        if (ie[0] == 0x1C && text.find("Trunk Party") != std::string::npos)
        {
            named = true;
        }
        if (ie[0] == 0x4C && text.size() >= 4)
        {
            number = text.substr(text.size() - 4);
        }
    }
    EXPECT_TRUE(named) << hex(connect);
    EXPECT_EQ(number, "7001") << hex(connect);
    expectCallCleared(before, {.orig = "3001", .dest = "7001", .answered = true, .cause = 16});
}

// Before it clears, A sends a body with a bad protocol discriminator and one
// cut short, each a DISCONNECT that would end the call: both are refused
// and the call goes on (A's real DISCONNECT later clears it as above); each
// is answered by a STATUS of cause 97 in an INFO of the node's own.
TEST_F(UagateQsigGatewayClearing, BadBodiesAreRefusedAndTheCallGoesOn)
{
    const sNodeMark before = markNode();
    const sRun r = run("qsig_gw_uac_v2_bad_bodies.xml",
                       {{"@SETUP@", kSetupTo2002},
                        {"@BADPD@", kBadDiscriminator},
                        {"@CUT@", kCutShort},
                        {"@DISCONNECT@", kDisconnect16},
                        {"@RELCOMP@", kReleaseCompleteFromA}});
    EXPECT_EQ(r.gatewayStatus, 0) << r.report;
    EXPECT_EQ(r.calleeStatus, 0) << r.report;
    int status97 = 0;
    for (const std::string& m : startingWith(r.toA, "INFO "))
    {
        const Bytes q = qsigOf(m);
        // STATUS, its cause element (08, length, location) with cause 97.
        status97 += qsigType(q) == kStatus && q.size() > 8 && q[5] == 0x08 && (q[8] & 0x7F) == 97 ? 1 : 0;
    }
    EXPECT_EQ(status97, 2) << r.report;
    EXPECT_EQ(qsigTypes(startingWith(r.toA, "INFO ")).back(), kRelease) << r.report;
    EXPECT_EQ(messagesStartingWith(r.calleeLog, "BYE ").size(), 1u) << r.report;
    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16});
}

// The node's SIP timers short (T1 40 ms): a request of the node that goes
// unanswered times out (timer F, 64 x T1) after 2.56 s, well before T308
// (4 s) runs out.
class UagateQsigShortTransactions : public UagateQsigGatewayCall
{
protected:
    static void SetUpTestSuite()
    {
        startWithGateways([] { startCallNode("Quv/Sip/Timer_T1 = 40\n"); });
    }
};

// Gateway A (version 2) calls 2002, which answers and hangs up. The
// DISCONNECT the node sends A in an INFO never reaches A (the relay keeps
// it and its retransmissions back): when that INFO times out, with the
// call still waiting for A's RELEASE, the node sends RELEASE in an INFO of
// its own, and A's RELEASE COMPLETE in a BYE ends the call.
TEST_F(UagateQsigShortTransactions, AnUnansweredDisconnectIsFollowedByRelease)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    relay.dropForSipp(
        [](const std::string& m) { return m.rfind("INFO ", 0) == 0 && qsigType(qsigOf(m)) == kDisconnect; });
    relay.start(gatewayPort(), s_port);
    const std::string gwScenario = scenario("qsig_gw_uac_v2_no_disconnect.xml", s_relayPort,
                                            {{"@SETUP@", kSetupTo2002}, {"@RELCOMP@", kReleaseCompleteFromA}});
    sSipp callee = startSipp("call_uas_bye.xml", "callee", s_phonePort[1], "-d 1000", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-s 2002", 60);
    const int gatewayStatus = finish(gateway, 60000);
    const int calleeStatus = finish(callee, 60000);
    relay.stop();
    const std::vector<std::string> got = relay.received();
    std::string report = "--- gateway\n" + readFile(gateway.out) + "--- callee\n" + readFile(callee.out) +
                         readFile(callee.messages) + logs();
    for (const std::string& m : got)
        report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(gatewayStatus, 0) << report;
    EXPECT_EQ(calleeStatus, 0) << report;

    // ALERTING, CONNECT; the DISCONNECT, sent again while unanswered, each time
    // under its one CSeq; then the RELEASE in an INFO of its own.
    const auto infos = startingWith(got, "INFO ");
    const std::vector<uint8_t> types = qsigTypes(infos);
    ASSERT_GE(types.size(), 4u) << report;
    EXPECT_EQ(types.front(), kAlerting) << report;
    EXPECT_EQ(types.back(), kRelease) << report;
    auto cseqOf = [](const std::string& m) {
        const std::size_t at = m.find("\r\nCSeq: ");
        return at == std::string::npos ? std::string() : m.substr(at + 8, m.find("\r\n", at + 2) - at - 8);
    };
    // The ALERTING, then the CONNECT, may each go again (T1 is short on this
    // node, and the gateway's answer can take longer on a busy machine).
    std::size_t first = 1;
    while (first + 1 < infos.size() && types[first] == kAlerting && cseqOf(infos[first]) == cseqOf(infos[0]))
        ++first;
    ASSERT_LT(first + 1, infos.size()) << report;
    EXPECT_EQ(types[first], kConnect) << report;
    const std::size_t connect = first++;
    while (first + 1 < infos.size() && types[first] == kConnect && cseqOf(infos[first]) == cseqOf(infos[connect]))
        ++first;
    ASSERT_LT(first + 1, infos.size()) << report;
    // The RELEASE, and the same RELEASE sent again.
    std::size_t release = infos.size() - 1;
    while (release > first + 1 && types[release - 1] == kRelease && cseqOf(infos[release - 1]) == cseqOf(infos.back()))
        --release;
    for (std::size_t i = first; i < release; ++i)
    {
        EXPECT_EQ(types[i], kDisconnect) << report;
        EXPECT_EQ(cseqOf(infos[i]), cseqOf(infos[first])) << report;
    }
    EXPECT_NE(cseqOf(infos[release]), cseqOf(infos[first])) << report;
    // The RELEASE went out once the DISCONNECT's transaction had run out,
    // 64 x T1 after it started. The transaction starts when the node has
    // 2002's BYE, which the callee's log stamps: counted from the first
    // DISCONNECT the relay saw instead, a busy node's delay in sending that
    // first copy took the time off the transaction's.
    const std::vector<double> at = relay.receivedAt();
    auto timeOf = [&](const std::string& m) {
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] == m)
                return at[i];
        return -1.0;
    };
    const double bye = sippSentAt(readFile(callee.messages), "BYE ");
    ASSERT_GT(bye, 0.0) << report;
    EXPECT_LE(bye, timeOf(infos[first])) << report;
    EXPECT_GE(timeOf(infos[release]) - bye, 2.5) << report;
    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16},
                      {"Transaction timeout towards"});
}

// The called number's digits of a SETUP (empty when it has none).
std::string calledDigits(const Bytes& q)
{
    if (q.size() < 3)
        return {};
    for (std::size_t at = 3 + q[1]; at < q.size();)
    {
        if ((q[at] & 0x80) != 0)
        {
            ++at;
            continue;
        }
        if (at + 1 >= q.size())
            break;
        const std::size_t end = std::min(q.size(), at + 2 + q[at + 1]);
        // Octet 3 carries the end mark; the digits follow it.
        if (q[at] == 0x70 && at + 3 <= end)
            return std::string(q.begin() + static_cast<std::ptrdiff_t>(at + 3),
                               q.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return {};
}

// The value octet of the codeset-4 transit counter of a SETUP (after a
// locking shift to codeset 4, element 31 of length 1); -1 without one.
int transitCounterOf(const Bytes& q)
{
    if (q.size() < 3)
        return -1;
    int codeset = 0;
    for (std::size_t at = 3 + q[1]; at < q.size();)
    {
        if ((q[at] & 0x80) != 0)
        {
            if ((q[at] & 0xF8) == 0x90)
                codeset = q[at] & 0x07;
            ++at;
            continue;
        }
        if (at + 1 >= q.size())
            break;
        if (codeset == 4 && q[at] == 0x31 && q[at + 1] == 1 && at + 2 < q.size())
            return q[at + 2];
        at += 2 + q[at + 1];
    }
    return -1;
}

// Gateway A with session timers (the session-timer attribute of its
// endpoint data; the node's phones run none) and a session interval of
// 20 s. (uagate's session timers run on its own timer wheel, on real time:
// a moved node clock does not move them.)
class UagateQsigSessionTimer : public cQsigGateways<UagateQsigCall>
{
protected:
    static void SetUpTestSuite()
    {
        startWithGateways([] {
            s_extraSeed = [] {
                std::string seed = gatewaySeed(s_relayPort, s_relayPortB);
                const std::string a = "endpoint 5 16 auth=2 sub=7 attrs=0x200\n";
                // attrs2 bit 24: the gateway runs session timers.
                seed.replace(seed.find(a), a.size(), "endpoint 5 16 auth=2 sub=7 attrs=0x200 attrs2=0x01000000\n");
                return seed;
            };
            startCallNode("Quv/Sip/Min_Session_Timer_Value = 20000\n");
        });
    }
};

// Gateway A (version 2) calls 2002 asking for a 20 s session the node
// refreshes: the node's 200 OK takes the session; A's re-INVITE with its
// offer refreshes it, answered with the engine's media (the CONNECT in an
// INFO). Half an interval later the
// node refreshes the session with a re-INVITE of its own: the media again,
// no QSIG. A then clears as usual, and nothing of the call (session timer
// included) is left.
TEST_F(UagateQsigSessionTimer, TheNodeRefreshesTheGatewaysSession)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    relay.start(gatewayPort(), s_port);
    const std::string gwScenario =
        scenario("qsig_gw_uac_v2_timer.xml", s_relayPort,
                 {{"@SETUP@", kSetupTo2002}, {"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 90);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-s 2002", 90);
    auto seen = [&] {
        std::string text = "--- gateway\n" + readFile(gateway.out) + logs();
        for (const std::string& m : relay.received())
            text += "--- to A:\n" + m.substr(0, m.find("\r\n\r\n")) + "\n    QSIG " + hex(qsigOf(m)) + "\n";
        return text;
    };
    // The refresh falls due 10 s after the session was taken: a generous
    // bound for a busy machine.
    ASSERT_TRUE(waitFor([&] { return !startingWith(relay.received(), "INVITE ").empty(); }, 60000)) << seen();

    const int gatewayStatus = finish(gateway, 80000);
    const int calleeStatus = finish(callee, 80000);
    relay.stop();
    const std::string report = seen() + "--- callee\n" + readFile(callee.out) + readFile(callee.messages);
    EXPECT_EQ(gatewayStatus, 0) << report;
    EXPECT_EQ(calleeStatus, 0) << report;
    const std::vector<std::string> got = relay.received();
    const auto ok = startingWith(got, "SIP/2.0 200");
    ASSERT_FALSE(ok.empty()) << report;
    EXPECT_EQ(header(ok.front(), "Session-Expires").rfind("20", 0), 0U) << ok.front();
    const auto session = std::find_if(ok.begin(), ok.end(),
                                      [](const std::string& m) { return m.find("CSeq: 2 INVITE") != std::string::npos; });
    ASSERT_NE(session, ok.end()) << report;
    EXPECT_EQ(header(*session, "Session-Expires").rfind("20", 0), 0U) << *session;
    EXPECT_NE(session->find("m=audio "), std::string::npos) << *session;
    const auto reInvites = startingWith(got, "INVITE ");
    ASSERT_GE(reInvites.size(), 1u) << report;
    // The refresh: the session again, with the media and without QSIG.
    const std::string& refresh = reInvites[0];
    EXPECT_EQ(header(refresh, "Session-Expires"), "20;refresher=uac") << refresh;
    EXPECT_NE(header(refresh, "Supported").find("timer"), std::string::npos) << refresh;
    EXPECT_NE(refresh.find("m=audio "), std::string::npos) << refresh;
    EXPECT_TRUE(qsigOf(refresh).empty()) << hex(qsigOf(refresh));
    EXPECT_EQ(qsigTypes(startingWith(got, "INFO ")), (std::vector<uint8_t>{kAlerting, kConnect, kRelease})) << report;
    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16});
}

// Gateway A's SETUP to 4001, a number of gateway B: calling number 3001,
// and a transit counter of 1 after a locking shift to codeset 4.
const Bytes kSetupTo4001 = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9,
                            0x83, 0x81, 0x6C, 0x06, 0x41, 0x80, 0x33, 0x30, 0x30, 0x31, 0x70, 0x05, 0xC1,
                            0x34, 0x30, 0x30, 0x31, 0x94, 0x31, 0x01, 0x81};
// Gateway B's ALERTING and CONNECT, of the answering side, and the CONNECT
// ACKNOWLEDGE the node answers the CONNECT with.
const Bytes kAlertingFromB = {0x08, 0x02, 0x80, 0x01, kAlerting};
const Bytes kConnectFromB = {0x08, 0x02, 0x80, 0x01, kConnect};
constexpr uint8_t kConnectAcknowledge = 0x0F;

// Gateway A (version 2) calls 4001, routed to gateway B (version 2): B gets
// an INVITE with SDP and a SETUP of a call reference of the node's own, the
// transit counter one higher and both numbers kept. B answers the INVITE at
// once (CALL PROCEEDING; any other provisional answer than 100 would end
// the call) and sends ALERTING and CONNECT in INFOs: A gets them as
// ALERTING and CONNECT in INFOs, B's media in the answer to A's re-INVITE
// with its offer. A clears
// with DISCONNECT: A gets RELEASE, B the DISCONNECT passed on, which B ends
// with RELEASE COMPLETE in a BYE.
TEST_F(UagateQsigGatewayCall, GatewayCallsAnotherGatewayThroughTheNode)
{
    const sNodeMark before = markNode();
    cRecordingRelay relayA(s_relayPort);
    cRecordingRelay relayB(s_relayPortB);
    ASSERT_TRUE(relayA.bound());
    ASSERT_TRUE(relayB.bound());
    relayA.start(gatewayPort(), s_port);
    relayB.start(gatewayBPort(), s_port);
    const std::string bScenario = scenario("qsig_gw_uas_answer.xml", s_relayPortB,
                                           {{"@PROCEEDING@", kProceedingFromB},
                                            {"@ALERTING@", kAlertingFromB},
                                            {"@CONNECT@", kConnectFromB},
                                            {"@RELCOMP@", kReleaseCompleteFromB}});
    const std::string aScenario = scenario(
        "qsig_gw_uac_v2_disconnect.xml", s_relayPort,
        {{"@SETUP@", kSetupTo4001}, {"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    sSipp gatewayB = startSipp(bScenario.c_str(), "gatewayB", gatewayBPort(), "-m 1", 60);
    ASSERT_TRUE(listening(gatewayBPort())) << readFile(gatewayB.out);
    sSipp gatewayA = startSipp(aScenario.c_str(), "gatewayA", gatewayPort(), "-s 4001 -m 1", 60);
    const int aStatus = finish(gatewayA, 80000);
    const int bStatus = finish(gatewayB, 80000);
    relayA.stop();
    relayB.stop();
    const std::vector<std::string> toA = relayA.received();
    const std::vector<std::string> toB = relayB.received();
    std::string report = "--- gateway A\n" + readFile(gatewayA.out) + "--- gateway B\n" + readFile(gatewayB.out) + logs();
    for (const std::string& m : toA)
        report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    for (const std::string& m : toB)
        report += "--- to B: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(aStatus, 0) << report;
    EXPECT_EQ(bStatus, 0) << report;

    // B's SETUP, octet for octet where it is the node's to choose.
    const auto invitesToB = startingWith(toB, "INVITE ");
    ASSERT_FALSE(invitesToB.empty()) << report;
    EXPECT_NE(invitesToB.front().find("m=audio "), std::string::npos) << invitesToB.front();
    const Bytes setup = qsigOf(invitesToB.front());
    ASSERT_GE(setup.size(), 5u) << report;
    EXPECT_EQ(qsigType(setup), kSetup) << hex(setup);
    // A call reference of two octets, of the calling side (flag clear), not 0.
    EXPECT_EQ(setup[1], 2) << hex(setup);
    EXPECT_EQ(setup[2] & 0x80, 0) << hex(setup);
    EXPECT_NE((setup[2] << 8) | setup[3], 0) << hex(setup);
    EXPECT_EQ(callingDigits(setup), "3001") << hex(setup);
    EXPECT_EQ(calledDigits(setup), "4001") << hex(setup);
    EXPECT_EQ(transitCounterOf(setup), 0x82) << hex(setup);
    // B's CONNECT acknowledged, then A's clearing passed on: DISCONNECT
    // with A's cause under B's call reference.
    const auto infosToB = startingWith(toB, "INFO ");
    EXPECT_EQ(qsigTypes(infosToB), (std::vector<uint8_t>{kConnectAcknowledge, kDisconnect})) << report;
    if (!infosToB.empty())
    {
        const Bytes clearing = qsigOf(infosToB.back());
        EXPECT_EQ(clearing, (Bytes{0x08, 0x02, setup[2], setup[3], kDisconnect, 0x08, 0x02, 0x80, 0x90}))
            << hex(clearing);
    }

    // What A received: CALL PROCEEDING in the 200, ALERTING in an INFO,
    // the answer to its re-INVITE (no QSIG), CONNECT and then RELEASE in
    // INFOs; no INVITE of the node's.
    const auto ok = startingWith(toA, "SIP/2.0 200");
    ASSERT_FALSE(ok.empty()) << report;
    EXPECT_EQ(qsigType(qsigOf(ok.front())), kCallProceeding) << report;
    EXPECT_EQ(qsigTypes(startingWith(toA, "INFO ")), (std::vector<uint8_t>{kAlerting, kConnect, kRelease})) << report;
    EXPECT_TRUE(startingWith(toA, "INVITE ").empty()) << report;
    const auto session = std::find_if(ok.begin(), ok.end(),
                                      [](const std::string& m) { return m.find("CSeq: 2 INVITE") != std::string::npos; });
    ASSERT_NE(session, ok.end()) << report;
    EXPECT_TRUE(qsigOf(*session).empty()) << hex(qsigOf(*session));
    // The answers to the two gateways' closing BYEs carry no QSIG.
    for (const auto* got : {&toA, &toB})
        for (const std::string& m : startingWith(*got, "SIP/2.0 200"))
            if (header(m, "CSeq").find("BYE") != std::string::npos)
            {
                EXPECT_TRUE(qsigOf(m).empty()) << hex(qsigOf(m));
            }
    // That answer brings B's media: an open media port.
    const std::size_t media = session->find("m=audio ");
    ASSERT_NE(media, std::string::npos) << *session;
    EXPECT_NE(std::atoi(session->c_str() + media + 8), 0) << *session;

    expectCallCleared(before, {.orig = "3001", .dest = "4001", .answered = true, .cause = 16});
}
// The gateway call of GatewayCallsAnotherGatewayThroughTheNode on a pair of
// nodes (see uagatePairCallFixture.h): once answered, both of its QSIG legs
// are copied to uagate12 on node 2, and uagate11 is killed. uagate12 keeps
// the call and takes the pair's alias over; A's DISCONNECT, which reaches
// node 1's transport process, is handled there: A gets RELEASE, B the
// DISCONNECT, each ends with RELEASE COMPLETE in a BYE, and node 2 lets go
// of both legs.
class UagateQsigPairCall : public cQsigGateways<UagatePairCall>
{
protected:
    static void SetUpTestSuite()
    {
        startWithGateways([] { UagatePairCall::SetUpTestSuite(); });
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        std::filesystem::remove_all(qsigFileFolder(), ec);
        UagatePairCall::TearDownTestSuite();
    }
    // Whether uagate12 holds the QSIG application of the call with its
    // dialog: the partner's dialog message, which follows the record, was
    // applied (its last line, written once the dialog is the application's).
    static bool copiedWithDialog(const std::string& callId)
    {
        return lineWith(uagateTraces(s_dir2), "[" + callId + ": sipQsigAppl_",
                        "No more data to be decoded, exit.");
    }
    static bool lineWith(const std::string& text, const std::string& a, const std::string& b)
    {
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            if (l.find(a) != std::string::npos && l.find(b) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(UagateQsigPairCall, GatewayCallOutlivesItsNodeOnThePartnerAndIsClearedThere)
{
    const tPoolCounts before = poolCounts();
    const std::size_t records = cdrRows().size();
    cRecordingRelay relayA(s_relayPort);
    cRecordingRelay relayB(s_relayPortB);
    ASSERT_TRUE(relayA.bound());
    ASSERT_TRUE(relayB.bound());
    relayA.start(gatewayPort(), s_port);
    relayB.start(gatewayBPort(), s_port);
    const std::string callId = "qsigpair-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string keys = "-key atag qsigPairA -cid_str " + callId + " ";
    const std::string bScenario = qsigScenario(s_dir, "qsig_gw_uas_answer.xml", s_relayPortB,
                                               {{"@PROCEEDING@", kProceedingFromB},
                                                {"@ALERTING@", kAlertingFromB},
                                                {"@CONNECT@", kConnectFromB},
                                                {"@RELCOMP@", kReleaseCompleteFromB}});
    const std::string aCall = qsigScenario(s_dir, "qsig_gw_uac_v2_answered.xml", s_relayPort, {{"@SETUP@", kSetupTo4001}});
    const std::string aClear = qsigScenario(s_dir, "qsig_gw_disconnect_in_dialog.xml", s_relayPort,
                                            {{"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    sSipp gatewayB = startSipp(bScenario.c_str(), "gatewayB", gatewayBPort(), "-m 1", 150);
    ASSERT_TRUE(listening(gatewayBPort())) << readFile(gatewayB.out);
    sSipp gatewayA = startSipp(aCall.c_str(), "gatewayA", gatewayPort(), keys + "-s 4001 -m 1", 60);
    ASSERT_EQ(finish(gatewayA, 80000), 0) << readFile(gatewayA.out) << readFile(gatewayB.out) << pairLogs();

    // A's dialog as its 200 OK gave it; B's leg by its INVITE.
    const std::vector<std::string> toA = relayA.received();
    const auto ok = startingWith(toA, "SIP/2.0 200");
    ASSERT_FALSE(ok.empty()) << pairLogs();
    const std::string bTag = tagOf(header(ok.front(), "To"));
    const std::string target = pairContactUri(header(ok.front(), "Contact"));
    ASSERT_FALSE(bTag.empty()) << ok.front();
    const auto invitesToB = startingWith(relayB.received(), "INVITE ");
    ASSERT_FALSE(invitesToB.empty()) << pairLogs();
    const std::string bCallId = header(invitesToB.front(), "Call-ID");

    // Both answered QSIG legs reached the partner with their dialogs.
    ASSERT_TRUE(waitFor([&] { return copiedWithDialog(callId) && copiedWithDialog(bCallId); }, 30000)) << pairLogs();
    // Node 2's dump mode lists the copied legs with their applications.
    const std::string held = nodeTwoContexts();
    for (const std::string& want : {"Call ID  = " + callId + "\n", "Call ID  = " + bCallId + "\n",
                                    std::string("QSIG Application State is: ACTIVE\n")})
        EXPECT_NE(held.find(want), std::string::npos) << want << "\n" << held;

    killActive();
    ASSERT_TRUE(partnerIsPrimary()) << pairLogs();

    sSipp clear = startSipp(aClear.c_str(), "gatewayAclear", gatewayPort(),
                            keys + "-key btag '" + bTag + "' -key target '" + target + "' -s 4001 -m 1", 60);
    const int clearStatus = finish(clear, 80000);
    const int bStatus = finish(gatewayB, 80000);
    relayA.stop();
    relayB.stop();
    std::string report = "--- A clears\n" + readFile(clear.out) + "--- gateway B\n" + readFile(gatewayB.out);
    for (const std::string& m : relayA.received())
        report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    for (const std::string& m : relayB.received())
        report += "--- to B: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(clearStatus, 0) << report << pairLogs();
    EXPECT_EQ(bStatus, 0) << report << pairLogs();
    // uagate12 took A's DISCONNECT to the engine.
    EXPECT_TRUE(lineWith(uagateTraces(s_dir2), "[INFO: sipQsigToEngine.cpp_", "] UceMessageId=UceRelease "))
        << pairLogs();
    // The partner answered A's DISCONNECT with RELEASE and passed it on to B
    // under B's call reference.
    const std::vector<uint8_t> inInfoToA = qsigTypes(startingWith(relayA.received(), "INFO "));
    EXPECT_EQ(inInfoToA, (std::vector<uint8_t>{kAlerting, kConnect, kRelease})) << report;
    const auto infosToB = startingWith(relayB.received(), "INFO ");
    EXPECT_EQ(qsigTypes(infosToB), (std::vector<uint8_t>{kConnectAcknowledge, kDisconnect})) << report;
    const Bytes setup = qsigOf(invitesToB.front());
    if (!infosToB.empty() && setup.size() > 4)
    {
        EXPECT_EQ(qsigOf(infosToB.back()), (Bytes{0x08, 0x02, setup[2], setup[3], kDisconnect, 0x08, 0x02, 0x80, 0x90}))
            << report;
    }

    // Node 2 let go of both legs; the engine wrote one record of the call.
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before; }, 60000))
        << "before: " << describe(before) << "\nafter:  " << describe(poolCounts()) << pairLogs();
    EXPECT_TRUE(waitFor([&] { return cdrRows().size() > records; }, 30000));
    const std::vector<sCdrRow> rows = cdrRows();
    ASSERT_EQ(rows.size(), records + 1) << "one call record per call";
    EXPECT_EQ(rows.back().orig, "3001");
    EXPECT_EQ(rows.back().dest, "4001");
    EXPECT_NE(rows.back().answerSec, 0);
}

// The same gateway call, answered, while node 2's daemon is stopped and
// started again: the partner sends both QSIG legs again into node 2's
// segment, which still holds their copies. A then clears the call on node
// 1; node 2 lets go of both legs, its standby started once, and neither
// node keeps a pool element of the call.
class UagateQsigPairStandbyRestart : public UagateQsigPairCall
{
};

TEST_F(UagateQsigPairStandbyRestart, GatewayCallCopiesAreFreedOnTheRestartedStandby)
{
    const tPoolCounts beforeOne = nodePools(1);
    const tPoolCounts beforeTwo = nodePools(2);
    cRecordingRelay relayA(s_relayPort);
    cRecordingRelay relayB(s_relayPortB);
    ASSERT_TRUE(relayA.bound());
    ASSERT_TRUE(relayB.bound());
    relayA.start(gatewayPort(), s_port);
    relayB.start(gatewayBPort(), s_port);
    const std::string callId = "qsigrestart-" + std::to_string(::getpid()) + "@127.0.0.1";
    const std::string keys = "-key atag qsigRestartA -cid_str " + callId + " ";
    const std::string bScenario = qsigScenario(s_dir, "qsig_gw_uas_answer.xml", s_relayPortB,
                                               {{"@PROCEEDING@", kProceedingFromB},
                                                {"@ALERTING@", kAlertingFromB},
                                                {"@CONNECT@", kConnectFromB},
                                                {"@RELCOMP@", kReleaseCompleteFromB}});
    const std::string aCall = qsigScenario(s_dir, "qsig_gw_uac_v2_answered.xml", s_relayPort, {{"@SETUP@", kSetupTo4001}});
    const std::string aClear = qsigScenario(s_dir, "qsig_gw_disconnect_in_dialog.xml", s_relayPort,
                                            {{"@DISCONNECT@", kDisconnect16}, {"@RELCOMP@", kReleaseCompleteFromA}});
    sSipp gatewayB = startSipp(bScenario.c_str(), "gatewayB", gatewayBPort(), "-m 1", 200);
    ASSERT_TRUE(listening(gatewayBPort())) << readFile(gatewayB.out);
    sSipp gatewayA = startSipp(aCall.c_str(), "gatewayA", gatewayPort(), keys + "-s 4001 -m 1", 60);
    ASSERT_EQ(finish(gatewayA, 80000), 0) << readFile(gatewayA.out) << readFile(gatewayB.out) << pairLogs();
    const auto ok = startingWith(relayA.received(), "SIP/2.0 200");
    ASSERT_FALSE(ok.empty()) << pairLogs();
    const std::string bTag = tagOf(header(ok.front(), "To"));
    const std::string target = pairContactUri(header(ok.front(), "Contact"));
    ASSERT_FALSE(bTag.empty()) << ok.front();
    const auto invitesToB = startingWith(relayB.received(), "INVITE ");
    ASSERT_FALSE(invitesToB.empty()) << pairLogs();
    const std::vector<std::string> callIds = {callId, header(invitesToB.front(), "Call-ID")};
    ASSERT_TRUE(waitFor([&] { return copiedWithDialog(callIds[0]) && copiedWithDialog(callIds[1]); }, 30000))
        << pairLogs();

    const std::size_t logBefore = readFile(s_dir2 + "/log/vytnode.log").size();
    ASSERT_TRUE(restartNodeTwo()) << s_restartLines << pairLogs() << storeSetUpLines();
    std::string missing;
    EXPECT_TRUE(waitFor([&] { return (missing = missingOnNodeTwo(callIds)).empty(); }, 30000))
        << "not on node 2 again:\n" << missing << pairLogs();
    EXPECT_EQ(unlinkedOnNodeTwo(callIds), "") << "contexts without application on node 2";

    sSipp clear = startSipp(aClear.c_str(), "gatewayAclear", gatewayPort(),
                            keys + "-key btag '" + bTag + "' -key target '" + target + "' -s 4001 -m 1", 60);
    EXPECT_EQ(finish(clear, 80000), 0) << readFile(clear.out) << pairLogs();
    EXPECT_EQ(finish(gatewayB, 80000), 0) << readFile(gatewayB.out) << pairLogs();
    relayA.stop();
    relayB.stop();

    for (int n : {1, 2})
    {
        const tPoolCounts& before = n == 1 ? beforeOne : beforeTwo;
        EXPECT_TRUE(waitFor([&] { return callPoolsGrown(before, nodePools(n)).empty(); }, 60000))
            << "node " << n << ": " << callPoolsGrown(before, nodePools(n)) << pairLogs();
    }
    const std::string log = readFile(s_dir2 + "/log/vytnode.log").substr(logBefore);
    std::size_t starts = 0;
    for (std::size_t at = log.find("started uagate12 "); at != std::string::npos; at = log.find("started uagate12 ", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1u) << log;
    EXPECT_EQ(log.find("signal"), std::string::npos) << log << storeSetUpLines();
}
}  // namespace

namespace
{
const Bytes kCiscProceeding = {0x08, 0x02, 0x80, 0x01, kCallProceeding};
const Bytes kCiscConnect = {0x08, 0x02, 0x80, 0x01, kConnect};
const Bytes kCiscReleaseComplete = {0x08, 0x02, 0x80, 0x01, kReleaseComplete};

// The octets contain the part.
bool contains(const Bytes& octets, const Bytes& part)
{
    return std::search(octets.begin(), octets.end(), part.begin(), part.end()) != octets.end();
}

// Call-independent connections towards gateway A (endpoint 5): the test
// process plays the call-completion scanning service and the
// message-waiting manager.
class UagateQsigConnections : public cQsigGateways<UagateQsigCall>
{
protected:
    static constexpr const char* kServices = "qsigsvc";
    static void SetUpTestSuite()
    {
        s_extraNode = [] {
            return std::string("alias ccscanactive backup ") + kServices + "\nalias smdilcl backup " + kServices +
                   "\n";
        };
        startWithGateways([] { startCallNode(""); });
        s_extraNode = nullptr;
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "%s", kServices);
        ASSERT_EQ(VytComRegister(2, &reg), VytSuccess);
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        cQsigGateways<UagateQsigCall>::TearDownTestSuite();
    }
    // A platform message to uagate.
    static void toUagate(int32_t type, const void* data, std::size_t length)
    {
        VytComMsg_t msg{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(length), const_cast<void*>(data)};
        ASSERT_EQ(VytComSendMessage("uagate_G1", &msg, 2), VytSuccess) << ___VytErrno;
    }
    // The next call-completion request uagate sends the scanning service
    // (waiting at most 30 s).
    static std::unique_ptr<cUceInfoRequest> scannerGets()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            VytComMsgInfo_t info{};
            // Other messages of the node (its notices) are passed over.
            if (VytComReceiveMessage(&msg, &info, 1, 1000, 0) != VytSuccess)
                continue;
            std::unique_ptr<cUceInfoRequest> out;
            if (msg.type == static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL) &&
                msg.length == static_cast<int32_t>(cUceInfoRequest::kFixedLength))
            {
                out = std::make_unique<cUceInfoRequest>();
                std::memcpy(static_cast<void*>(out.get()), msg.data, cUceInfoRequest::kFixedLength);
            }
            std::free(msg.data);
            if (out != nullptr && out->m_messageId == UCE_MSGTYPE_INFO_REQUEST)
                return out;
        }
        return nullptr;
    }
    static cUceInfoRequest ccRequest(int32_t operation, const std::string& callId)
    {
        cUceInfoRequest req;
        req.infoRequestorID = 126;
        req.m_InfoType = RE_CCS_SIPQ;
        sUceInfoCcsSipq& ccs = req.m_data.m_ccsSipq;
        ccs.m_requestType = 8;
        ccs.m_ccKind = CCS_SVC_CCBS;
        ccs.m_operType = operation;
        ccs.m_endpointType = 1;
        ccs.m_endpointId = 5;
        std::snprintf(ccs.m_callId, sizeof ccs.m_callId, "%s", callId.c_str());
        ccs.m_ccNumberA.m_address.setE164Address("2002");
        ccs.m_ccNumberB.setE164Address("3001");
        ccs.m_ccNumberB.m_addressType = UCE_ADDRESS_TYPE_E164;
        std::snprintf(ccs.m_qRef, sizeof ccs.m_qRef, "%s", "wire-q1");
        std::memcpy(req.m_sourceContext.contextName, "scan-wire", 10);
        return req;
    }
    // Gateway A answers a call-independent connection (qsig_gw_uas_cisc.xml).
    static sSipp startGateway(cRecordingRelay& relay)
    {
        EXPECT_TRUE(relay.bound());
        relay.start(gatewayPort(), s_port);
        const std::string gw = scenario("qsig_gw_uas_cisc.xml", s_relayPort,
                                        {{"@PROCEEDING@", kCiscProceeding},
                                         {"@CONNECT@", kCiscConnect},
                                         {"@RELCOMP@", kCiscReleaseComplete}});
        sSipp gateway = startSipp(gw.c_str(), "gatewayA", gatewayPort(), "-m 1", 60);
        EXPECT_TRUE(listening(gatewayPort())) << readFile(gateway.out);
        return gateway;
    }
    // What gateway A received of a connection to 3001: one INVITE whose
    // SETUP carries the operation's invoke, then CONNECT ACKNOWLEDGE and
    // RELEASE in INFO requests.
    static void expectConnection(const cRecordingRelay& relay, const Bytes& operation, const std::string& text)
    {
        const auto invites = startingWith(relay.received(), "INVITE ");
        ASSERT_EQ(invites.size(), 1u) << text;
        const Bytes setup = qsigOf(invites.front());
        EXPECT_EQ(qsigType(setup), kSetup) << hex(setup);
        EXPECT_EQ(calledDigits(setup), "3001") << hex(setup);
        EXPECT_TRUE(contains(setup, operation)) << hex(setup);
        EXPECT_EQ(qsigTypes(startingWith(relay.received(), "INFO ")),
                  (std::vector<uint8_t>{kConnectAcknowledge, kRelease}))
            << text;
    }
    static std::string report(const sSipp& gateway, const cRecordingRelay& relay)
    {
        std::string text = "--- gateway A\n" + readFile(gateway.out) + logs();
        for (const std::string& m : relay.received())
            text += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
        return text;
    }
};
}  // namespace

// The scanning service asks for call completion at gateway A: A gets the
// connection's INVITE whose SETUP carries the ccbsRequest invoke for 3001
// and the service the acknowledgement; A's CONNECT is acknowledged; the
// service's deactivation clears the connection with RELEASE in an INFO, A
// ends it with RELEASE COMPLETE in a BYE, and nothing of it is left.
TEST_F(UagateQsigConnections, CallCompletionRequestReachesTheGateway)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    sSipp gateway = startGateway(relay);
    const cUceInfoRequest initial = ccRequest(CCS_SIPQ_REQ_INITIAL_ACTIVATION_ATTEMPT_INTER_SPCS, "");
    toUagate(static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), &initial, sizeof initial);
    std::unique_ptr<cUceInfoRequest> ack = scannerGets();
    ASSERT_NE(ack, nullptr) << report(gateway, relay);
    EXPECT_EQ(ack->m_data.m_ccsSipq.m_operType, CCS_SIPQ_ACK);
    EXPECT_STREQ(ack->m_data.m_ccsSipq.m_qRef, "wire-q1");
    const std::string connection = ack->m_data.m_ccsSipq.m_callId;
    ASSERT_FALSE(connection.empty());
    // A's CONNECT acknowledged.
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<uint8_t> types = qsigTypes(startingWith(relay.received(), "INFO "));
            return std::find(types.begin(), types.end(), kConnectAcknowledge) != types.end();
        },
        30000))
        << report(gateway, relay);
    const cUceInfoRequest deactivation = ccRequest(CCS_SIPQ_REQ_DEACTIVATION, connection);
    toUagate(static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), &deactivation, sizeof deactivation);
    const int status = finish(gateway, 80000);
    relay.stop();
    const std::string text = report(gateway, relay);
    EXPECT_EQ(status, 0) << text;
    // ccbsRequest: local operation value 40.
    expectConnection(relay, {0x02, 0x01, 0x28}, text);
    expectPoolsBack(before);
}

// The message-waiting manager's indication for 3001 behind gateway A: A
// gets the connection's INVITE whose SETUP carries the mwiActivate invoke;
// A's CONNECT is acknowledged and answered with RELEASE, A ends the
// connection with RELEASE COMPLETE in a BYE, and nothing of it is left.
TEST_F(UagateQsigConnections, MessageWaitingIndicationReachesTheGateway)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    sSipp gateway = startGateway(relay);
    // The manager's request: served user 3001 (subscriber number, ISDN
    // plan), activation with 2 messages, behind gateway endpoint 5, message
    // centre 2000.
    std::string mwi(sQsigMwiRequestView::SIZE, '\0');
    auto put = [&mwi](std::size_t at, const void* value, std::size_t length) {
        std::memcpy(mwi.data() + at, value, length);
    };
    put(sQsigMwiRequestView::kServedUser, "3001", 4);
    mwi[sQsigMwiRequestView::kActivation] = 1;
    put(sQsigMwiRequestView::kData, "Voice-Message: 2/0", 18);
    mwi[sQsigMwiRequestView::kQsigIndicator] = 1;
    const int32_t gatewayEp = 5;
    put(sQsigMwiRequestView::kGatewayEpId, &gatewayEp, sizeof gatewayEp);
    put(sQsigMwiRequestView::kMessageCentre, "2000", 4);
    toUagate(SRS_MWI_MSGTYPE, mwi.data(), mwi.size());
    const int status = finish(gateway, 80000);
    relay.stop();
    const std::string text = report(gateway, relay);
    EXPECT_EQ(status, 0) << text;
    // mwiActivate: local operation value 80.
    expectConnection(relay, {0x02, 0x01, 0x50}, text);
    expectPoolsBack(before);
}

// The call engine's network call pickup request towards gateway A (group
// indication on, from pickup group 61 to group 62, the ringing party 2002
// to be retrieved, for 3001): A gets the
// connection's INVITE whose SETUP carries, in this order, the elements of
// a connection without bearer, the group indication invoke, the
// progress indicator, group 61 as the calling number (user-provided,
// verified), 3001 as the called number and the transit counter. A refuses
// the connection; nothing of it is left.
TEST_F(UagateQsigConnections, PickupRequestReachesTheGateway)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    relay.start(gatewayPort(), s_port);
    const std::string gwScenario = std::string(QSIG_SIPP_DIR) + "/qsig_gw_uas_refuse_cisc.xml";
    sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-m 1", 60);
    ASSERT_TRUE(listening(gatewayPort())) << readFile(gateway.out);
    auto request = std::make_unique<cUceInfoRequest>();
    request->m_InfoType = SIP_NWCPU_REQUEST_INFO;
    sUceInfoNwCpu& nw = request->m_data.m_nwCpu;
    std::memcpy(nw.m_accessCode, "61", 3);
    nw.m_secondKey = 1;
    nw.m_gatewayEpid = 5;
    std::memcpy(nw.m_calledNumber, "3001", 5);
    LNQTM::sQsigPick pick{};
    std::strcpy(pick.m_srcPickGrp.m_grpNumber, "61");
    pick.m_srcPickGrp.m_grpIndex = 1;
    std::strcpy(pick.m_destPickGrp.m_grpNumber, "62");
    pick.m_destPickGrp.m_grpIndex = 2;
    pick.m_partyToRetrieveDisplayInfo.m_numberPresent = 1;
    pick.m_partyToRetrieveDisplayInfo.m_numInfo.m_number.setDn("2002");
    LNQTM::setPickOf(*request, pick);
    nw.m_pickData.m_pickType = LNQTM::sQsigPick::GROUP_INDICATION_ON;
    nw.m_spickSet = 1;
    nw.m_pickCalledAddress.setE164Address("3001", 0, 0);
    std::memcpy(request->m_sourceContext.contextName, "cpu-wire", 9);
    toUagate(static_cast<int32_t>(UCE_VYT_MSGTYPE_CALL), request.get(), cUceInfoRequest::kFixedLength);
    const int status = finish(gateway, 60000);
    relay.stop();
    const std::string text = report(gateway, relay);
    EXPECT_EQ(status, 0) << text;
    const auto invites = startingWith(relay.received(), "INVITE ");
    ASSERT_EQ(invites.size(), 1u) << text;
    const Q931::ITU_Message setup(qsigOf(invites.front()));
    ASSERT_EQ(setup.Type(), kSetup) << hex(qsigOf(invites.front()));
    std::vector<Bytes> elements;
    for (int i = 0; i < setup.NumIEs(); ++i)
        elements.push_back(setup.IE(i).octets());
    ASSERT_EQ(elements.size(), 9u) << hex(qsigOf(invites.front()));
    EXPECT_EQ(elements[0], (Bytes{0xA1}));
    EXPECT_EQ(elements[1], (Bytes{0x04, 0x02, 0xA8, 0x80}));
    EXPECT_EQ(elements[2], (Bytes{0x18, 0x01, 0xAC}));
    // Group indication on: the proprietary operation 25.
    EXPECT_EQ(elements[3][0], 0x1C);
    EXPECT_TRUE(contains(elements[3], Bytes{0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x19}))
        << hex(elements[3]);
    EXPECT_EQ(elements[4], (Bytes{0x1E, 0x02, 0x81, 0x83}));
    EXPECT_EQ(elements[5], (Bytes{0x6C, 0x04, 0x00, 0x81, '6', '1'}));
    EXPECT_EQ(elements[6], (Bytes{0x70, 0x05, 0x80, '3', '0', '0', '1'}));
    EXPECT_EQ(elements[7], (Bytes{0x94}));
    EXPECT_EQ(elements[8], (Bytes{0x31, 0x01, 0x80}));
    expectPoolsBack(before);
}

// Phone 2001 places the call-completion call the scanning service asked
// for (Call-Info purpose CCS-Call) to 3001 behind gateway A, and A finds
// the party busy again (DISCONNECT cause 17 before ringing): 2001 gets 486
// and the scanning service is told to scan again for the request of 2001
// to 3001; nothing of the call is left.
TEST_F(UagateQsigConnections, CallCompletionCallMetBusyIsScannedAgain)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    relay.start(gatewayPort(), s_port);
    const std::string gwScenario = scenario(
        "qsig_gw_uas_refuse.xml", s_relayPort,
        {{"@PROCEEDING@", kProceedingFromB}, {"@DISCONNECT@", kDisconnectBusy}, {"@RELCOMP@", kReleaseCompleteFromB}});
    sSipp gateway = startSipp(gwScenario.c_str(), "gatewayA", gatewayPort(), "-m 1", 60);
    ASSERT_TRUE(listening(gatewayPort())) << readFile(gateway.out);
    const std::string callerScenario = std::string(QSIG_SIPP_DIR) + "/qsig_phone_uac_ccs_call.xml";
    sSipp caller = startSipp(callerScenario.c_str(), "caller", s_phonePort[0], "-s 3001 -m 1", 60);
    std::unique_ptr<cUceInfoRequest> rescan = scannerGets();
    const int callerStatus = finish(caller, 60000);
    const int gatewayStatus = finish(gateway, 60000);
    relay.stop();
    const std::string callerLog = readFile(caller.messages);
    const std::string text = "--- caller\n" + readFile(caller.out) + callerLog + report(gateway, relay);
    EXPECT_EQ(callerStatus, 0) << text;
    EXPECT_EQ(gatewayStatus, 0) << text;
    EXPECT_EQ(messagesStartingWith(callerLog, "SIP/2.0 486").size(), 1u) << text;
    ASSERT_NE(rescan, nullptr) << text;
    const sUceInfoCcsSipq& ccs = rescan->m_data.m_ccsSipq;
    EXPECT_EQ(ccs.m_operType, CCS_SIPQ_REQ_RESUME_SCANNING_REQUEST) << operationTypeToStr(ccs.m_operType);
    EXPECT_EQ(ccs.m_ccKind, CCS_SVC_CCBS);
    EXPECT_EQ(ccs.m_endpointId, 5) << "gateway A";
    EXPECT_STREQ(ccs.m_ccNumberA.m_address.m_e164.m_digits, "2001");
    EXPECT_STREQ(ccs.m_ccNumberB.m_e164.m_digits, "3001");
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = false, .cause = 17});
}

// Supplementary services of SIP-Q gateway calls on the wire: gateway A
// (endpoint 5, number 3999, a SIP-Q gateway by its translation data)
// behind a recording relay; numbers 3xxx are routed to it. The gateway's
// calling name at phone 2002, the services of a SETUP towards the gateway,
// FACILITY operations the node does not know or cannot read, the
// diversion a phone's redirect gives a call towards a second gateway, the
// names of a call in tandem between two gateways, and the called number of
// a tandem SETUP rewritten on a modifying route.
// After each call: no call context left, the pools of uagate back, one
// call record.
#include "uagateQsigCallFixture.h"

using namespace qsigcall;

// A namespace of its own: the wire tests' sources may be built together.
namespace qsigservices
{
// Q.931 message types.
constexpr uint8_t kAlerting = 0x01;
constexpr uint8_t kConnect = 0x07;
constexpr uint8_t kDisconnect = 0x45;
constexpr uint8_t kRelease = 0x4D;
constexpr uint8_t kFacility = 0x62;

// The gateway's SETUP to 2002 (call reference 1, A-law speech, B-channel
// 1, calling number 3001) with callingName "Jürgen Müller" in ISO 8859-1
// (invoke id 1, presentation allowed, unrecognised invokes discarded).
const Bytes kNamedSetupTo2002 = {
    0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83, 0x81, 0x1C,
    0x1B, 0x9F, 0x8B, 0x01, 0x00, 0xA1, 0x15, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x80, 0x0D, 0x4A,
    0xFC, 0x72, 0x67, 0x65, 0x6E, 0x20, 0x4D, 0xFC, 0x6C, 0x6C, 0x65, 0x72, 0x6C, 0x06, 0x41, 0x80,
    0x33, 0x30, 0x30, 0x31, 0x70, 0x05, 0xC1, 0x32, 0x30, 0x30, 0x32};
// The same SETUP whose callingName component comes in two APDU segments
// (the proprietary segment operation 65, segmented APDU 7): its first 12
// octets in a Facility element asking for unrecognised invokes to be
// rejected, the other 11 in a second one.
const Bytes kSegmentedNamedSetupTo2002 = {
    0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83, 0x81,
    // Segment 1 of 2 (invoke id 0x31).
    0x1C, 0x2E, 0x9F, 0x8B, 0x01, 0x02, 0xA1, 0x28, 0x02, 0x01, 0x31, 0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53,
    0x02, 0x01, 0x41, 0x30, 0x19, 0xA0, 0x09, 0x02, 0x01, 0x07, 0x01, 0x01, 0xFF, 0x02, 0x01, 0x01, 0x81, 0x0C,
    0xA1, 0x15, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x80, 0x0D, 0x4A, 0xFC,
    // Segment 2 of 2 (invoke id 0x32).
    0x1C, 0x2D, 0x9F, 0x8B, 0x01, 0x00, 0xA1, 0x27, 0x02, 0x01, 0x32, 0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53,
    0x02, 0x01, 0x41, 0x30, 0x18, 0xA0, 0x09, 0x02, 0x01, 0x07, 0x01, 0x01, 0x00, 0x02, 0x01, 0x00, 0x81, 0x0B,
    0x72, 0x67, 0x65, 0x6E, 0x20, 0x4D, 0xFC, 0x6C, 0x6C, 0x65, 0x72,
    // Calling number 3001, called number 2002.
    0x6C, 0x06, 0x41, 0x80, 0x33, 0x30, 0x30, 0x31, 0x70, 0x05, 0xC1, 0x32, 0x30, 0x30, 0x32};
// The same SETUP without a name.
const Bytes kSetupTo2002 = {0x08, 0x02, 0x00, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83,
                            0x81, 0x6C, 0x06, 0x41, 0x80, 0x33, 0x30, 0x30, 0x31, 0x70, 0x05, 0xC1, 0x32, 0x30,
                            0x30, 0x32};
// A's clearing: DISCONNECT cause 16, RELEASE, RELEASE COMPLETE.
const Bytes kDisconnect16 = {0x08, 0x02, 0x00, 0x01, kDisconnect, 0x08, 0x02, 0x80, 0x90};
const Bytes kReleaseFromA = {0x08, 0x02, 0x00, 0x01, kRelease};
const Bytes kReleaseCompleteFromA = {0x08, 0x02, 0x00, 0x01, 0x5A};
// A's answers when it is called, of the answering side of call reference
// 1: CALL PROCEEDING (B-channel 1), DISCONNECT cause 17 (user busy),
// RELEASE COMPLETE.
const Bytes kProceedingFromA = {0x08, 0x02, 0x80, 0x01, 0x02, 0x18, 0x03, 0xA9, 0x83, 0x81};
const Bytes kDisconnectBusy = {0x08, 0x02, 0x80, 0x01, kDisconnect, 0x08, 0x02, 0x80, 0x91};
const Bytes kReleaseCompleteAnswering = {0x08, 0x02, 0x80, 0x01, 0x5A};
// FACILITY messages of A (networking extensions, the interpretation given):
// an unknown operation (local value 99, NULL argument) with invoke id 0x21
// asking for a reject, the same with invoke id 0x22 asking to clear the
// call, and ctComplete (12) with invoke id 0x23 whose argument's element
// announces five octets that do not follow.
const Bytes kUnknownReject = {0x08, 0x02, 0x00, 0x01, kFacility, 0x1C, 0x0E, 0x9F, 0x8B, 0x01, 0x02,
                              0xA1, 0x08, 0x02, 0x01, 0x21, 0x02, 0x01, 0x63, 0x05, 0x00};
const Bytes kUnknownClear = {0x08, 0x02, 0x00, 0x01, kFacility, 0x1C, 0x0E, 0x9F, 0x8B, 0x01, 0x01,
                             0xA1, 0x08, 0x02, 0x01, 0x22, 0x02, 0x01, 0x63, 0x05, 0x00};
const Bytes kMalformedCtComplete = {0x08, 0x02, 0x00, 0x01, kFacility, 0x1C, 0x10, 0x9F, 0x8B, 0x01, 0x02, 0xA1,
                                    0x0A, 0x02, 0x01, 0x23, 0x02, 0x01, 0x0C, 0x30, 0x02, 0x0A, 0x05};

// Gateway A's SETUP to 4001, a number behind gateway B, under call
// reference 5 (B's leg gets the node's own): calling number 3001, transit
// counter 1; A's DISCONNECT (cause 16) and RELEASE COMPLETE of that call.
const Bytes kSetupTo4001 = {0x08, 0x02, 0x00, 0x05, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9,
                            0x83, 0x81, 0x6C, 0x06, 0x41, 0x80, 0x33, 0x30, 0x30, 0x31, 0x70, 0x05, 0xC1,
                            0x34, 0x30, 0x30, 0x31, 0x94, 0x31, 0x01, 0x81};
const Bytes kDisconnect16Crv5 = {0x08, 0x02, 0x00, 0x05, kDisconnect, 0x08, 0x02, 0x80, 0x90};
const Bytes kReleaseCompleteCrv5 = {0x08, 0x02, 0x00, 0x05, 0x5A};
// The octets with the call reference of A's call (5, of the answering side).
Bytes underCallReference5(Bytes m)
{
    m[2] = 0x80;
    m[3] = 0x05;
    return m;
}
// Gateway B's answers of the answering side of call reference 1.
const Bytes kAlertingFromB = {0x08, 0x02, 0x80, 0x01, kAlerting};
// The name "Anna Berg" as a simple presented name ([0] octets).
const Bytes kAnnaBerg = {0x80, 0x09, 'A', 'n', 'n', 'a', ' ', 'B', 'e', 'r', 'g'};
// A FACILITY with calledName (QSIG 1, invoke id 0x47), and a CONNECT with
// connectedName (QSIG 2, invoke id 0x48), both "Anna Berg", unrecognised
// invokes discarded.
Bytes namedMessage(uint8_t type, uint8_t invokeId, uint8_t operation)
{
    Bytes m = {0x08, 0x02, 0x80, 0x01, type, 0x1C, 0x17, 0x9F, 0x8B, 0x01, 0x00, 0xA1, 0x11,
               0x02, 0x01, invokeId, 0x02, 0x01, operation};
    m.insert(m.end(), kAnnaBerg.begin(), kAnnaBerg.end());
    return m;
}
const Bytes kCalledNameFromB = namedMessage(kFacility, 0x47, 0x01);
const Bytes kConnectedNameFromB = namedMessage(kConnect, 0x48, 0x02);

bool contains(const Bytes& octets, const Bytes& part)
{
    return std::search(octets.begin(), octets.end(), part.begin(), part.end()) != octets.end();
}


// Gateway A of the shared fixture: endpoint 5 behind the recording relay,
// numbers 3xxx routed to it.
class UagateQsigServices : public UagateQsigGatewayA
{
protected:
    // A gateway called through its relay (already bound) that takes one
    // call and refuses it busy: the relay started, the gateway's sipp
    // started from sippPort under the name.
    static sSipp startRefusingGateway(cRecordingRelay& relay, uint16_t relayPort, uint16_t sippPort, const char* name)
    {
        relay.start(sippPort, s_port);
        const std::string gwScenario = scenario("qsig_gw_uas_refuse.xml", relayPort,
                                                {{"@PROCEEDING@", kProceedingFromA},
                                                 {"@DISCONNECT@", kDisconnectBusy},
                                                 {"@RELCOMP@", kReleaseCompleteAnswering}});
        return startSipp(gwScenario.c_str(), name, sippPort, "-m 1", 60);
    }
};

// A calls 2002 with callingName "Jürgen Müller" in ISO 8859-1, whole or in two
// APDU segments: 2002's INVITE shows that name in UTF-8, and nothing of it
// is refused (no Reject reaches A). (A phone's answer brings no name of
// its own to the call engine, so A's CONNECT carries none.) A then clears
// the call.
TEST_F(UagateQsigServices, CallingNameOfTheGatewayReachesThePhone)
{
    struct sForm
    {
        const char* what;
        const Bytes& setup;
    };
    for (const sForm& form : {sForm{"whole", kNamedSetupTo2002}, sForm{"in segments", kSegmentedNamedSetupTo2002}})
    {
        SCOPED_TRACE(form.what);
        const sNodeMark before = markNode();
        const sRun r = run("qsig_gw_uac_v2_disconnect.xml",
                           {{"@SETUP@", form.setup}, {"@DISCONNECT@", kDisconnect16},
                            {"@RELCOMP@", kReleaseCompleteFromA}},
                           "call_uas.xml");
        EXPECT_EQ(r.gatewayStatus, 0) << r.report;
        EXPECT_EQ(r.calleeStatus, 0) << r.report;
        const auto invites = messagesStartingWith(r.calleeLog, "INVITE ");
        ASSERT_EQ(invites.size(), 1u) << r.report;
        const std::string& invite = invites.front();
        const std::size_t from = invite.find("\nFrom:");
        ASSERT_NE(from, std::string::npos) << invite;
        const std::string fromLine = invite.substr(from + 1, invite.find('\n', from + 1) - from - 1);
        EXPECT_NE(fromLine.find("\"J\xC3\xBCrgen M\xC3\xBCller\""), std::string::npos) << fromLine;
        EXPECT_EQ(qsigTypes(startingWith(r.toA, "INFO ")), (std::vector<uint8_t>{kAlerting, kConnect, kRelease}))
            << r.report;
        // No Reject component (A4 06 02 01 id ...) of an invoke id of the
        // SETUP in what A gets.
        for (const std::string& m : r.toA)
            for (const uint8_t id : {uint8_t{0x01}, uint8_t{0x31}, uint8_t{0x32}})
                EXPECT_FALSE(contains(qsigOf(m), Bytes{0xA4, 0x06, 0x02, 0x01, id})) << hex(qsigOf(m));
        expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 16});
    }
}

// Phone 2001 calls 3001, a number routed to A: A's SETUP carries the call's
// classmarks in the Lintra-N facility (an internal call, transfer and path
// replacement allowed, a callback possible, reverse charging allowed) and
// the call's identity across the network. A refuses the call (busy).
TEST_F(UagateQsigServices, SetupTowardsTheGatewayCarriesClassmarksAndCallIdentity)
{
    const sNodeMark before = markNode();
    cRecordingRelay relay(s_relayPort);
    ASSERT_TRUE(relay.bound());
    sSipp gateway = startRefusingGateway(relay, s_relayPort, gatewayPort(), "gatewayA");
    ASSERT_TRUE(listening(gatewayPort())) << readFile(gateway.out);
    const std::string callerScenario = std::string(QSIG_SIPP_DIR) + "/qsig_phone_uac_refused.xml";
    sSipp caller = startSipp(callerScenario.c_str(), "caller", s_phonePort[0], "-s 3001 -m 1", 60);
    const int callerStatus = finish(caller, 60000);
    const int gatewayStatus = finish(gateway, 60000);
    relay.stop();
    const std::vector<std::string> got = relay.received();
    std::string report = "--- caller\n" + readFile(caller.out) + readFile(caller.messages) + "--- gateway\n" +
                         readFile(gateway.out) + logs();
    for (const std::string& m : got)
        report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(callerStatus, 0) << report;
    EXPECT_EQ(gatewayStatus, 0) << report;
    const auto invites = startingWith(got, "INVITE ");
    ASSERT_FALSE(invites.empty()) << report;
    const Bytes setup = qsigOf(invites.front());
    // The Lintra-N facility (NQ 0) whose private elements are the
    // classmarks element: group 3 with the callback possible (02) and
    // reverse charging allowed (01 in its twelfth octet), octet 6 internal
    // (85).
    const Bytes lintraN = {0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x00, 0x30, 0x1C, 0x82, 0x1A,
                           0x03, 0x18, 0x02, 0x00, 0x06, 0x20, 0x11, 0x01, 0x00, 0x42, 0x04, 0x00, 0x00, 0x01,
                           0x00, 0xC0, 0xFE, 0x80, 0x85, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
    EXPECT_TRUE(contains(setup, lintraN)) << hex(setup);
    // The call identity (NQ 4).
    const Bytes callIdentity = {0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x04};
    EXPECT_TRUE(contains(setup, callIdentity)) << hex(setup);
    expectCallCleared(before, {.orig = "2001", .dest = "3001", .answered = false, .cause = 17});
}

// On the answered call A sends FACILITY messages: ctComplete with an
// argument cut short is traced and left unanswered (the call goes on); an
// unknown operation asking for a reject gets a FACILITY with the reject of
// its invoke id (unrecognised operation); an unknown operation asking to
// clear the call clears it: A gets DISCONNECT, 2002 a BYE. uagate runs on
// (the next call of the suite).
TEST_F(UagateQsigServices, FacilityOperationsTheNodeDoesNotKnow)
{
    const sNodeMark before = markNode();
    const sRun r = run("qsig_gw_uac_v2_facility.xml",
                       {{"@SETUP@", kSetupTo2002},
                        {"@MALFORMED@", kMalformedCtComplete},
                        {"@REJECT@", kUnknownReject},
                        {"@CLEAR@", kUnknownClear},
                        {"@RELEASE@", kReleaseFromA}},
                       "call_uas.xml");
    EXPECT_EQ(r.gatewayStatus, 0) << r.report;
    EXPECT_EQ(r.calleeStatus, 0) << r.report;
    const auto infos = startingWith(r.toA, "INFO ");
    ASSERT_EQ(qsigTypes(infos), (std::vector<uint8_t>{kAlerting, kConnect, kFacility, kDisconnect})) << r.report;
    // Reject (A4) of invoke id 0x21, invoke problem unrecognised operation.
    const Bytes reject = qsigOf(infos[2]);
    EXPECT_TRUE(contains(reject, Bytes{0xA4, 0x06, 0x02, 0x01, 0x21, 0x81, 0x01, 0x01})) << hex(reject);
    EXPECT_FALSE(contains(reject, Bytes{0x02, 0x01, 0x23})) << "the malformed operation is not answered\n"
                                                          << hex(reject);
    EXPECT_EQ(messagesStartingWith(r.calleeLog, "BYE ").size(), 1u) << r.report;
    const auto byes = startingWith(r.toA, "BYE ");
    ASSERT_EQ(byes.size(), 1u) << r.report;
    EXPECT_EQ(qsigType(qsigOf(byes.front())), 0x5A) << hex(qsigOf(byes.front()));
    expectCallCleared(before, {.orig = "3001", .dest = "2002", .answered = true, .cause = 63});
}

// Gateway A of the shared fixture and gateway B (endpoint 6, number 4999,
// a SIP-Q gateway too) behind a recording relay of its own; numbers 4xxx
// are routed to B. B's sipp runs from the port of the third phone (2003 is
// not called).
class UagateQsigTwoGateways : public UagateQsigServices
{
protected:
    static uint16_t gatewayBPort() { return s_phonePort[2]; }
    static void SetUpTestSuite() { startWithGatewayB("route 2 1 6 0 -\n", ""); }
    // The node with both gateways, B reached by the route line given, and
    // the configuration lines of extraConfig.
    static void startWithGatewayB(const std::string& route, const std::string& extraConfig)
    {
        s_relayBPort = freePort();
        startGatewayNode(
            [route] {
                return "endpoint 6 16 auth=2 sub=8 attrs=0x200\n"
                       "subscriber 8 4999\n"
                       "alias gateway6 6\n"
                       "contact 60 6 127.0.0.1 " +
                       std::to_string(s_relayBPort) + "\n" + route + "code 0 4 routelist 2 4 4\n";
            },
            extraConfig);
    }

    struct sTandem
    {
        int aStatus = -1;
        int bStatus = -1;
        std::vector<std::string> toA;
        std::vector<std::string> toB;
        std::string report;
    };
    // A runs aScenario to 4001 and B (already started by startB behind its
    // relay, which it is given) takes the call; what each gateway received.
    template <class tStartB> static sTandem runTandem(const std::string& aScenario, tStartB startB)
    {
        sTandem t;
        cRecordingRelay relayA(s_relayPort);
        cRecordingRelay relayB(s_relayBPort);
        EXPECT_TRUE(relayA.bound());
        EXPECT_TRUE(relayB.bound());
        relayA.start(gatewayPort(), s_port);
        sSipp gatewayB = startB(relayB);
        EXPECT_TRUE(listening(gatewayBPort())) << readFile(gatewayB.out);
        sSipp gatewayA = startSipp(aScenario.c_str(), "gatewayA", gatewayPort(), "-s 4001 -m 1", 60);
        t.aStatus = finish(gatewayA, 80000);
        t.bStatus = finish(gatewayB, 80000);
        relayA.stop();
        relayB.stop();
        t.toA = relayA.received();
        t.toB = relayB.received();
        t.report = "--- gateway A\n" + readFile(gatewayA.out) + "--- gateway B\n" + readFile(gatewayB.out) + logs();
        for (const std::string& m : t.toA)
            t.report += "--- to A: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
        for (const std::string& m : t.toB)
            t.report += "--- to B: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
        return t;
    }
    // A calls 4001, behind B: B rings (ALERTING), sends the message given
    // in an INFO while ringing and answers with the CONNECT given; A then
    // clears the call.
    static sTandem ringAndAnswer(const Bytes& whileRinging, const Bytes& connect)
    {
        const std::string bScenario = scenario("qsig_gw_uas_answer_facility.xml", s_relayBPort,
                                               {{"@PROCEEDING@", kProceedingFromA},
                                                {"@ALERTING@", kAlertingFromB},
                                                {"@FACILITY@", whileRinging},
                                                {"@CONNECT@", connect},
                                                {"@RELCOMP@", kReleaseCompleteAnswering}});
        const std::string aScenario = scenario(
            "qsig_gw_uac_v2_facility_disconnect.xml", s_relayPort,
            {{"@SETUP@", kSetupTo4001}, {"@DISCONNECT@", kDisconnect16Crv5}, {"@RELCOMP@", kReleaseCompleteCrv5}});
        return runTandem(aScenario, [&](cRecordingRelay& relayB) {
            relayB.start(gatewayBPort(), s_port);
            return startSipp(bScenario.c_str(), "gatewayB", gatewayBPort(), "-m 1", 60);
        });
    }
    static inline uint16_t s_relayBPort = 0;
};

// A calls 2002; 2002's phone answers 302 naming 4001, a number behind B:
// the call goes on to B, whose SETUP carries divertingLegInformation2 with
// 2002 as the diverting number and the reason of the diversion. B refuses
// the call (busy) and A's call is cleared, A's re-INVITE with its offer
// ended with 487.
TEST_F(UagateQsigTwoGateways, PhoneRedirectTowardsAnotherGatewayCarriesTheDiversion)
{
    const sNodeMark before = markNode();
    cRecordingRelay relayB(s_relayBPort);
    ASSERT_TRUE(relayB.bound());
    sSipp gatewayB = startRefusingGateway(relayB, s_relayBPort, gatewayBPort(), "gatewayB");
    ASSERT_TRUE(listening(gatewayBPort())) << readFile(gatewayB.out);
    const sRun r = run("qsig_gw_uac_v2_refused.xml", {{"@SETUP@", kSetupTo2002}}, "call_uas_moved.xml", "-s 4001");
    const int bStatus = finish(gatewayB, 60000);
    relayB.stop();
    const std::vector<std::string> toB = relayB.received();
    std::string report = r.report + "--- gateway B\n" + readFile(gatewayB.out);
    for (const std::string& m : toB)
        report += "--- to B: " + startLine(m) + " QSIG " + hex(qsigOf(m)) + "\n";
    EXPECT_EQ(r.gatewayStatus, 0) << report;
    EXPECT_EQ(r.calleeStatus, 0) << report;
    EXPECT_EQ(bStatus, 0) << report;
    const auto invites = startingWith(toB, "INVITE ");
    ASSERT_FALSE(invites.empty()) << report;
    // divertingLegInformation2 (QSIG 21): one diversion, its reason and the
    // original reason unknown (the 302 gave none), 2002 as the diverting
    // number (presentation allowed, an unknown party number).
    const Bytes setup = qsigOf(invites.front());
    const Bytes divertingLeg2 = {0x02, 0x01, 0x15, 0x30, 0x13, 0x02, 0x01, 0x01, 0x0A, 0x01, 0x00, 0x80,
                                 0x01, 0x00, 0xA1, 0x08, 0xA0, 0x06, 0x80, 0x04, '2',  '0',  '0',  '2'};
    EXPECT_TRUE(contains(setup, divertingLeg2)) << hex(setup);
    // The called number of B's SETUP is the new target.
    EXPECT_TRUE(contains(setup, Bytes{0x70, 0x05, 0x81, '4', '0', '0', '1'})) << hex(setup);
    // 2002's phone had the call once; B's refusal reaches A as DISCONNECT
    // with B's cause (user busy), and A's call ends with the node's RELEASE
    // COMPLETE.
    EXPECT_EQ(messagesStartingWith(r.calleeLog, "INVITE ").size(), 1u) << report;
    const auto infos = startingWith(r.toA, "INFO ");
    const std::vector<uint8_t> types = qsigTypes(infos);
    const auto disconnect = std::find(types.begin(), types.end(), kDisconnect);
    ASSERT_NE(disconnect, types.end()) << report;
    EXPECT_TRUE(contains(qsigOf(infos[static_cast<std::size_t>(disconnect - types.begin())]),
                         Bytes{0x08, 0x02, 0x80, 0x91}))
        << report;
    const auto byes = startingWith(r.toA, "BYE ");
    ASSERT_EQ(byes.size(), 1u) << report;
    EXPECT_EQ(qsigType(qsigOf(byes.front())), 0x5A) << hex(qsigOf(byes.front()));
    // A's re-INVITE with its offer, still waiting when the call ended, is
    // ended with 487.
    const auto ended = startingWith(r.toA, "SIP/2.0 487");
    ASSERT_EQ(ended.size(), 1u) << report;
    EXPECT_NE(ended.front().find("CSeq: 2 INVITE"), std::string::npos) << ended.front();
    expectCallCleared(before, {.orig = "3001", .dest = "4001", .answered = false, .cause = 17});
}

// While B's call rings, B sends a FACILITY with calledName "Anna Berg": A
// gets it as B sent it (the operation passes end to end, its invoke id
// kept) under A's own call reference. B answers with connectedName "Anna
// Berg": A's CONNECT carries it.
TEST_F(UagateQsigTwoGateways, NamesPassInTandem)
{
    const sNodeMark before = markNode();
    const sTandem t = ringAndAnswer(kCalledNameFromB, kConnectedNameFromB);
    const std::string& report = t.report;
    EXPECT_EQ(t.aStatus, 0) << report;
    EXPECT_EQ(t.bStatus, 0) << report;
    const auto infos = startingWith(t.toA, "INFO ");
    const std::vector<uint8_t> types = qsigTypes(infos);
    ASSERT_GE(types.size(), 2u) << report;
    EXPECT_EQ(types[0], kAlerting) << report;
    ASSERT_EQ(types[1], kFacility) << report;
    EXPECT_EQ(hex(qsigOf(infos[1])), hex(underCallReference5(kCalledNameFromB))) << report;
    ASSERT_GE(types.size(), 3u) << report;
    EXPECT_EQ(hex(qsigOf(infos[2])), hex(underCallReference5(kConnectedNameFromB))) << report;
    EXPECT_TRUE(startingWith(t.toA, "INVITE ").empty()) << report;
    expectCallCleared(before, {.orig = "3001", .dest = "4001", .answered = true, .cause = 16});
}

// A PROGRESS of B while ringing (in-band information) reaches A as B sent
// it, under A's call reference, once the call passes in tandem.
TEST_F(UagateQsigTwoGateways, ProgressPassesInTandem)
{
    const sNodeMark before = markNode();
    const Bytes progress = {0x08, 0x02, 0x80, 0x01, 0x03, 0x1E, 0x02, 0x81, 0x88};
    const sTandem t = ringAndAnswer(progress, Bytes{0x08, 0x02, 0x80, 0x01, kConnect});
    const std::string& report = t.report;
    EXPECT_EQ(t.aStatus, 0) << report;
    EXPECT_EQ(t.bStatus, 0) << report;
    const auto infos = startingWith(t.toA, "INFO ");
    ASSERT_GE(infos.size(), 2u) << report;
    EXPECT_EQ(hex(qsigOf(infos[1])), hex(underCallReference5(progress))) << report;
    expectCallCleared(before, {.orig = "3001", .dest = "4001", .answered = true, .cause = 16});
}

// Gateway A and gateway B as above, B's route modifying the number (the
// first digit deleted, 55 put in front: 4001 reaches B as 55001), and the
// called number of a SETUP in transit taken from the engine.
class UagateQsigModifiedRoute : public UagateQsigTwoGateways
{
protected:
    static void SetUpTestSuite()
    {
        startWithGatewayB("route 2 1 6 1 55\n", "Quv/Sip/sipq_interworkCalledPartyNumber = VytTrue\n");
    }
};

// A calls 4001 through B's modifying route: the SETUP passed on to B
// carries the called number rewritten (55001, type and plan as A gave
// them); every element A sent is passed on as it came, beside the
// node's own call identity, under the node's call reference for B, with
// the transit counter one higher. B refuses the call (busy).
TEST_F(UagateQsigModifiedRoute, CalledNumberOfTheTandemSetupIsRewritten)
{
    const sNodeMark before = markNode();
    const std::string aScenario = scenario("qsig_gw_uac_v2_refused.xml", s_relayPort, {{"@SETUP@", kSetupTo4001}});
    const sTandem t = runTandem(aScenario, [](cRecordingRelay& relayB) {
        return startRefusingGateway(relayB, s_relayBPort, gatewayBPort(), "gatewayB");
    });
    const std::vector<std::string>& toB = t.toB;
    const std::string& report = t.report;
    EXPECT_EQ(t.aStatus, 0) << report;
    EXPECT_EQ(t.bStatus, 0) << report;
    const auto invites = startingWith(toB, "INVITE ");
    ASSERT_FALSE(invites.empty()) << report;
    const Bytes setup = qsigOf(invites.front());
    ASSERT_GT(setup.size(), 17u) << hex(setup);
    // Up to the call identity: the header (the node's call reference),
    // Sending complete, A's bearer capability and channel identification.
    EXPECT_EQ(hex(Bytes(setup.begin() + 4, setup.begin() + 16)),
              hex(Bytes{0x05, 0xA1, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x03, 0xA9, 0x83, 0x81}))
        << hex(setup);
    // The node's call identity (NQ 4) follows.
    const Bytes callIdentity = {0x06, 0x08, 0x2B, 0x0C, 0x02, 0x88, 0x53, 0x02, 0x01, 0x04};
    EXPECT_TRUE(contains(setup, callIdentity)) << hex(setup);
    // Then A's numbers and the transit counter: the called number rewritten.
    const Bytes tail = {0x6C, 0x06, 0x41, 0x80, '3', '0', '0', '1', 0x70, 0x06, 0xC1, '5',
                        '5',  '0',  '0',  '1',  0x94, 0x31, 0x01, 0x82};
    ASSERT_GE(setup.size(), tail.size());
    EXPECT_EQ(hex(Bytes(setup.end() - static_cast<std::ptrdiff_t>(tail.size()), setup.end())), hex(tail)) << hex(setup);
    expectCallCleared(before, {.orig = "3001", .dest = "55001", .answered = false, .cause = 17});
}
}  // namespace qsigservices

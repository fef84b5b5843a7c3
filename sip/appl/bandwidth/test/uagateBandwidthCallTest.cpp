// Bandwidth admission on the wire: one node with uagate, callcored and
// bwguard under vytnode, management on, two CAC groups (site A phones on
// 127.0.0.2, site B on 127.0.0.3) and an inter-site audio budget of one
// G.711 call; sipp phones on those addresses. A call between the sites is
// admitted and charged, the next one is refused while it lasts, and once
// it has ended the bandwidth is back and a third call goes through. After
// each call no reservation is left, every policy usage is back and the
// node's pools and stores are as before. The manager's trace is on: its
// file (log/bwguard.trc) tells what it did with each request.
#include "uagateBandwidthFixture.h"

namespace
{
using namespace uagatebw;

// How many times the part of a message log holds a message whose first
// line starts with the text, repeats counted.
std::size_t copiesOf(const std::string& log, const std::string& start)
{
    std::size_t copies = 0;
    for (std::size_t at = log.find("\n" + start); at != std::string::npos; at = log.find("\n" + start, at + 1))
        ++copies;
    return copies;
}
} // namespace

TEST_F(UagateBandwidthCall, CallsAreAdmittedUpToTheBudgetAndReleasedCallsGiveItBack)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    ASSERT_EQ(usage(), std::make_pair(0, 0));

    // Call 1, 2001 (A) to 2002 (B): admitted, both legs charged once on the
    // inter-site policy while it lasts.
    sNodeMark before1 = markNode();
    sSipp callee1 = startSipp("call_uas.xml", "callee1", s_phonePort[1], "", 30);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee1.out);
    const std::string callId1 = "cac-call1@127.0.0.2";
    sSipp caller1 = startPhone("cac_uac_held.xml", "caller1", 0, "-s 2002 -key caller 2001 -cid_str " + callId1);
    const bool charged = waitFor([] { return usage() == std::make_pair(1, kOneG711Call); });
    EXPECT_TRUE(charged) << "usage " << usage().first << "/" << usage().second << logs();
    EXPECT_TRUE(waitFor([&] { return readFile(callee1.messages).find("ACK sip:") != std::string::npos; }))
        << readFile(callee1.out) << logs();
    EXPECT_EQ(reservationsLeft(), 2u) << "one reservation per leg";
    // Both legs' updates of the answer reached the manager: each leg's
    // reservation is established.
    EXPECT_TRUE(waitFor([] { return establishedReservations() == 2; }))
        << establishedReservations() << " established" << logs();
    // Each leg's reservation names the call's engine context (the caller's
    // learnt from an update: it was reserved before the engine took the
    // call), one the node's context store holds: the audit finds no gone
    // call.
    EXPECT_TRUE(waitFor([] { return namingAContext() == 2; })) << namingAContext() << " name a context" << logs();
    std::vector<int64_t> gone;
    EXPECT_EQ(RDAL::RdalPolicyDataModifier::getExpiredReservations(0, gone, true, false), 0);
    EXPECT_TRUE(gone.empty()) << gone.size() << " reservation(s) of a live call taken for gone";

    // Call 2, 2003 (A) to 2004 (B) while call 1 lasts: refused for bandwidth,
    // the called phone never rung; nothing of it stays charged.
    {
        const sNodeMark before2 = markNode();
        sSipp caller2 = startPhone("cac_uac_refused.xml", "caller2", 2, "-s 2004 -key caller 2003");
        const int status = finish(caller2, 60000);
        const std::string aLog = readFile(caller2.messages);
        EXPECT_EQ(status, 0) << readFile(caller2.out) << aLog << logs();
        const std::vector<std::string> refusals = messagesStartingWith(aLog, "SIP/2.0 606");
        ASSERT_EQ(refusals.size(), 1u) << aLog;
        // The outgoing leg was refused: the engine's release reaches the
        // caller as a refusal for call admission.
        const std::string warning = header(refusals[0], "Warning");
        EXPECT_EQ(warning.rfind("399 ", 0), 0u) << refusals[0];
        EXPECT_NE(warning.find("\"Call rejected due to CAC (call admission control).\""), std::string::npos)
            << refusals[0];
        // The refused call's release reaches the manager a little after the
        // refusal reaches the phone.
        waitFor([] { return reservationsLeft() == 2; });
        EXPECT_EQ(usage(), std::make_pair(1, kOneG711Call));
        EXPECT_EQ(reservationsLeft(), 2u) << "the refused call keeps no reservation";
        sExpectedRecord record;
        record.orig = "2003";
        record.dest = "2004";
        record.cause = 31;
        expectCallCleared(before2, record, {"Sent SIP error code <606>"});
    }
    // Call 1's record comes after call 2's.
    before1.records = cdrRows().size();
    before1.operatorLogSize = operatorLog().size();

    // Call 1 hangs up (once its caller has acknowledged the answer): its
    // bandwidth goes back.
    EXPECT_TRUE(waitFor([&] { return readFile(caller1.messages).find("ACK sip:") != std::string::npos; }))
        << readFile(caller1.messages);
    ASSERT_TRUE(signalHangUp(0, callId1));
    EXPECT_EQ(finish(caller1, 60000), 0) << readFile(caller1.out) << readFile(caller1.messages) << logs();
    EXPECT_EQ(finish(callee1, 60000), 0) << readFile(callee1.out) << readFile(callee1.messages);
    expectNothingReserved();
    expectCallCleared(before1, sExpectedRecord{"2001", "2002", true});

    // Call 3, 2001 to 2002 again: the budget is free, the call goes through
    // and ends with nothing left.
    const sNodeMark before3 = markNode();
    const sCallRun call3 = runCall("call_uas.xml", "call_uac.xml", "-s 2002");
    expectPhonesPassed(call3);
    expectNothingReserved();
    expectCallCleared(before3, sExpectedRecord{"2001", "2002", true});

    // Call 4, 2001 to 2002, held and ended: the hold's new offer updates
    // both legs' reservations on its way (the manager finds the caller's leg
    // under the hold's inactive o-line) and the answers update them back;
    // the call stays metered (no alarm) and nothing stays charged.
    const sNodeMark before4 = markNode();
    const sCallRun call4 = runCall("call_uas_hold.xml", "call_uac_hold.xml", "-s 2002");
    expectPhonesPassed(call4);
    expectNothingReserved();
    expectCallCleared(before4, sExpectedRecord{"2001", "2002", true});

    // Call 5, 2001 to 2002 with a late offer (an INVITE without SDP): the
    // legs reserve the dummy offer of the call's session ids, charged at its
    // worst case (above one G.711 call: the budget is raised for it). The
    // engine's first SDP releases the caller's dummy reservation and a late
    // reservation of the caller's peer with that SDP replaces it: the call
    // stays metered (no alarm), goes through and nothing stays charged.
    {
        RDAL::sCacPolicyRow wider = interSitePolicy();
        wider.m_bwLimit = 2 * kOneG711Call;
        ASSERT_TRUE(seedPolicy(wider));
    }
    const sNodeMark before5 = markNode();
    const std::size_t traceAt5 = uagateTraces(s_dir).size();
    const sCallRun call5 = runCall("call_uas_late.xml", "call_uac_late.xml", "-s 2002 -d 1000");
    expectPhonesPassed(call5);
    const std::string trace5 = uagateTraces(s_dir).substr(traceAt5);
    // The replacement is granted: the caller's leg holds a reservation again.
    const std::size_t replaced = trace5.find("is replaced by the engine's SDP");
    ASSERT_NE(replaced, std::string::npos) << tail(trace5);
    EXPECT_NE(trace5.find("Resource Reserve Response: 1 reservation(s), Response: 0", replaced), std::string::npos)
        << tail(trace5);
    expectNothingReserved();
    expectCallCleared(before5, sExpectedRecord{"2001", "2002", true});
}

// Early media between the sites: the called phone rings, sends its answer
// in a 183 and at once its 200. The 183's SDP updates the called leg's
// reservation and its PROGRESS waits for the manager's answer; the caller
// gets the 183 and then the 200, the call is charged once and nothing
// stays charged after it.
TEST_F(UagateBandwidthCall, EarlyMediaWaitsForTheUpdateOfTheCalledLeg)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    const sNodeMark before = markNode();
    const std::size_t traceAt = uagateTraces(s_dir).size();
    const std::string callee = std::string(BANDWIDTH_SIPP_DIR) + "/cac_uas_early.xml";
    const sCallRun call = runCall(callee.c_str(), "call_uac.xml", "-s 2002");
    expectPhonesPassed(call);
    const std::vector<std::string> progress = messagesStartingWith(call.aLog, "SIP/2.0 183");
    EXPECT_FALSE(progress.empty()) << call.report;
    const std::string trace = uagateTraces(s_dir).substr(traceAt);
    EXPECT_NE(trace.find("sipRmUpdateRequest called from: sipResponse18X"), std::string::npos) << tail(trace);
    expectNothingReserved();
    expectCallCleared(before, sExpectedRecord{"2001", "2002", true});
}

// The bandwidth node whose phones 2001 and 2002 may make video calls.
class UagateBandwidthVideo : public UagateBandwidthCall
{
protected:
    static void SetUpTestSuite()
    {
        // The video permission is the endpoint's third attribute word.
        s_extraSeed = [] {
            return std::string("endpoint 1 8 auth=1 public=2001 sub=2001 attrs3=0x10000\n"
                               "endpoint 2 8 auth=1 public=2002 sub=2002 attrs3=0x10000\n");
        };
        startBandwidthNode(false, "");
        s_extraSeed = nullptr;
    }
};

// A re-INVITE adding video between the sites, once the call is set up, where
// the video policy has no room for it: without the policy's audio fall-back
// the manager refuses the called leg's update (no video room), the engine's
// media change is refused on that leg and the caller's re-INVITE gets 606,
// the callee never sees the offer; with the fall-back the update is
// answered with the degrade mark (which goes to the engine with the leg's
// next media message), the callee gets the offer and the re-INVITE is
// answered 200. Where the video policy has room, the callee takes the video
// and the call holds it on the video policy while it lasts. Either way the
// call goes on to its BYE and nothing stays charged on the video policy,
// nor on the voice policy once it has ended.
TEST_F(UagateBandwidthVideo, AReInviteAddingVideoIsChargedRefusedOrDegradedAndTheCallStays)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    struct sRow
    {
        const char* name;
        int32_t option;
        int32_t videoLimit;
        const char* calleeVideoPort;  // 0: the callee refuses the video
        const char* status;
        std::size_t calleeInvites;
        bool videoHeld;  // the call holds video on the video policy
    };
    const sRow rows[] = {
        {"no fall-back to audio", 0, 1000, "0", "SIP/2.0 606", 1, false},
        {"audio fall-back", 4, 1000, "0", "SIP/2.0 200", 2, false},
        {"room for the video", 0, 10000000, "6002", "SIP/2.0 200", 2, true},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        RDAL::sCacPolicyRow video = interSiteVideoPolicy(row.option);
        video.m_bwLimit = row.videoLimit;
        ASSERT_TRUE(seedPolicy(video));
        const sNodeMark before = markNode();
        const std::size_t traceAt = uagateTraces(s_dir).size();
        const std::string tag = std::to_string(++n);
        sSipp callee = startPhone("cac_uas_reinvite.xml", ("vcallee" + tag).c_str(), 1,
                                  std::string("-set video_port ") + row.calleeVideoPort);
        ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
        const std::string callId = "cac-video" + tag + "@127.0.0.2";
        sSipp caller =
            startPhone("cac_uac_video.xml", ("vcaller" + tag).c_str(), 0, "-s 2002 -key caller 2001 -cid_str " + callId);
        // The call is set up (both legs' reservations established) before
        // the caller offers video. The reservations are established on the
        // answer's way through the node, which may be before the caller has
        // the 200: the signal waits for the caller's ACK as well (an INFO
        // that came before the 200 would abort the caller's call).
        EXPECT_TRUE(waitFor([] { return establishedReservations() == 2; })) << establishedReservations() << logs();
        EXPECT_TRUE(waitFor([&] { return readFile(caller.messages).find("ACK sip:") != std::string::npos; }))
            << readFile(caller.out) << readFile(caller.messages) << logs();
        ASSERT_TRUE(signalHangUp(0, callId));
        if (std::string(row.status) == "SIP/2.0 200")
        {
            // The answered re-INVITE: while the call lasts, the video is
            // charged on the video policy when the callee took it.
            EXPECT_TRUE(waitFor([&] {
                const std::vector<std::string> ok = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
                return std::any_of(ok.begin(), ok.end(), [](const std::string& m) { return header(m, "CSeq") == "2 INVITE"; });
            })) << readFile(caller.messages) << logs();
            if (row.videoHeld)
                EXPECT_TRUE(waitFor([] {
                    const std::pair<int, int> held = usageOf(kInterSiteVideoPolicy);
                    return held.first == 1 && held.second > 0;
                })) << usageOf(kInterSiteVideoPolicy).first << " " << usageOf(kInterSiteVideoPolicy).second << logs();
            else
                EXPECT_EQ(usageOf(kInterSiteVideoPolicy), std::make_pair(0, 0));
            EXPECT_EQ(usage().first, 1) << "the call counts once on the voice policy";
            ASSERT_TRUE(signalHangUp(0, callId));
        }
        EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
        EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages);
        const std::vector<std::string> answers =
            messagesStartingWith(readFile(caller.messages), row.status);
        const auto toReInvite = std::count_if(answers.begin(), answers.end(), [](const std::string& m) {
            return header(m, "CSeq") == "2 INVITE";
        });
        EXPECT_EQ(toReInvite, 1) << readFile(caller.messages);
        const std::vector<std::string> offers = messagesStartingWith(readFile(callee.messages), "INVITE ");
        ASSERT_EQ(offers.size(), row.calleeInvites) << readFile(callee.messages);
        // The manager's answer: refused for want of video room, or admitted
        // with the mark that the call falls back to audio.
        const std::string trace = uagateTraces(s_dir).substr(traceAt);
        EXPECT_EQ(trace.find("VideoDegradationToAudio: 1") != std::string::npos,
                  row.option != 0)
            << tail(trace);
        expectNothingReserved();
        EXPECT_EQ(usageOf(kInterSiteVideoPolicy), std::make_pair(0, 0));
        // The node's refusal of the re-INVITE is reported to the operator log.
        const std::string reported = std::string("Sent SIP error code <") + (row.status + 8) + ">";
        expectCallCleared(before, sExpectedRecord{"2001", "2002", true}, {reported.c_str()});
    }
}

// A refused caller that acknowledges the refusal late (an ACK with the
// INVITE's Via, as RFC 3261 17.1.1.3 has it): the call's context went with
// the engine's release, but the INVITE's server transaction repeats the
// refusal until the ACK comes and takes it then; the refusal is not sent
// again, and the call ends with its objects freed and no time-out. The
// refusal comes from the manager (606, while another call holds the budget)
// or from the called phone (486, passed on by the engine): every refusal of
// the engine's release takes that road.
TEST_F(UagateBandwidthCall, ALateAckOfARefusalIsTakenByTheInvitesTransaction)
{
    DAL::dalSetDbPath(s_dir + "/data/node.db");
    // The budget of one call (a test before on this node may have widened it).
    ASSERT_TRUE(seedPolicy(interSitePolicy()));
    struct sRow
    {
        const char* name;
        bool budgetTaken;
        const char* status;
        int cause;
    };
    const sRow rows[] = {
        {"refused for bandwidth", true, "SIP/2.0 606", 31},
        {"refused by the busy called phone", false, "SIP/2.0 486", 17},
    };
    int n = 0;
    for (const sRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string tag = std::to_string(++n);
        ASSERT_EQ(usage(), std::make_pair(0, 0));
        const sNodeMark idle = markNode();
        // The call that holds the budget while the refused one is made.
        sSipp holdCallee;
        sSipp holdCaller;
        const std::string holdCallId = "cac-hold-late-ack" + tag + "@127.0.0.2";
        if (row.budgetTaken)
        {
            holdCallee = startSipp("call_uas.xml", ("holdcallee" + tag).c_str(), s_phonePort[1], "", 60);
            ASSERT_TRUE(listening(s_phonePort[1])) << readFile(holdCallee.out);
            holdCaller = startPhone("cac_uac_held.xml", ("holdcaller" + tag).c_str(), 0,
                                    "-s 2002 -key caller 2001 -cid_str " + holdCallId);
            ASSERT_TRUE(waitFor([] { return establishedReservations() == 2; })) << establishedReservations() << logs();
            ASSERT_TRUE(waitFor([&] { return readFile(holdCaller.messages).find("ACK sip:") != std::string::npos; }))
                << readFile(holdCaller.messages) << logs();
        }
        const sNodeMark before = markNode();
        sSipp busy;
        if (!row.budgetTaken)
        {
            busy = startSipp("call_uas_busy.xml", ("busy" + tag).c_str(), s_phonePort[3], "", 60);
            ASSERT_TRUE(listening(s_phonePort[3])) << readFile(busy.out);
        }
        // The ACK goes 2.2 s after the refusal: after its first two repeats
        // (0.5 s and 1.5 s), well before the third (3.5 s).
        const std::string callId = "cac-late-ack" + tag + "@127.0.0.2";
        sSipp caller = startPhone("cac_uac_refused_ack_late.xml", ("lateack" + tag).c_str(), 2,
                                  "-s 2004 -key caller 2003 -d 2200 -cid_str " + callId);
        EXPECT_EQ(finish(caller, 60000), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
        if (!row.budgetTaken)
        {
            EXPECT_EQ(finish(busy, 60000), 0) << readFile(busy.out) << readFile(busy.messages);
        }
        const std::string messages = readFile(caller.messages);
        const std::size_t ack = messages.find("ACK sip:");
        ASSERT_NE(ack, std::string::npos) << messages;
        EXPECT_GE(copiesOf(messages.substr(0, ack), row.status), 2u)
            << "the refusal is repeated until its ACK comes\n" << messages;
        EXPECT_EQ(copiesOf(messages.substr(ack), row.status), 0u)
            << "the refusal was sent again after its ACK\n" << messages;
        // An error answer of the node is reported to the operator log.
        const std::string reported = std::string("Sent SIP error code <") + (row.status + 8) + ">";
        expectCallCleared(before, sExpectedRecord{"2003", "2004", false, row.cause}, {reported.c_str()});
        if (row.budgetTaken)
        {
            ASSERT_TRUE(signalHangUp(0, holdCallId));
            EXPECT_EQ(finish(holdCaller, 60000), 0) << readFile(holdCaller.out) << readFile(holdCaller.messages);
            EXPECT_EQ(finish(holdCallee, 60000), 0) << readFile(holdCallee.out) << readFile(holdCallee.messages);
            // The held call's objects and record come a little after its
            // last message: the next row marks the node only once they have.
            EXPECT_TRUE(waitFor([&] {
                return storedCalls() == idle.storedCalls && cdrRows().size() >= idle.records + 2;
            }));
            expectPoolsBack(idle);
        }
        expectNothingReserved();
    }
}

// A called phone that redirects, end to end: 2001 calls 2002, whose phone
// answers the INVITE with 302 and a Contact naming 2003; the node routes
// the call again to 2003, which rings and answers. 2001 sees one call,
// answered; the call leaves one record and nothing behind.
#include "uagateCallFixture.h"

using namespace uagatecall;

TEST_F(UagateCall, CalleeRedirectWith302IsFollowedToTheNewNumber)
{
    const sNodeMark before = markNode();
    const int seconds = 40;
    sSipp moved = startSipp("call_uas_moved.xml", "moved", s_phonePort[1], "-s 2003", seconds);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(moved.out);
    sSipp target = startSipp("call_uas.xml", "target", s_phonePort[2], "", seconds);
    ASSERT_TRUE(listening(s_phonePort[2])) << readFile(target.out);
    sSipp caller = startSipp("call_uac_rerouted.xml", "caller", s_phonePort[0], "-s 2002 -d 1000", seconds);
    const int boundMs = (seconds + 20) * 1000;
    const int callerStatus = finish(caller, boundMs);
    const int movedStatus = finish(moved, boundMs);
    const int targetStatus = finish(target, boundMs);
    const std::string aLog = readFile(caller.messages);
    const std::string bLog = readFile(moved.messages);
    const std::string cLog = readFile(target.messages);
    const std::string report = "--- caller\n" + readFile(caller.out) + aLog + "--- moved\n" + readFile(moved.out) +
                               bLog + "--- target\n" + readFile(target.out) + cLog + logs();
    EXPECT_EQ(callerStatus, 0) << report;
    EXPECT_EQ(movedStatus, 0) << report;
    EXPECT_EQ(targetStatus, 0) << report;

    // 2002's phone was offered the call once and its 302 acknowledged; 2003
    // was offered it next, under a Call-ID of its own.
    const auto bInvite = messagesStartingWith(bLog, "INVITE ");
    const auto cInvite = messagesStartingWith(cLog, "INVITE ");
    ASSERT_EQ(bInvite.size(), 1U) << report;
    ASSERT_FALSE(cInvite.empty()) << report;
    EXPECT_EQ(messagesStartingWith(bLog, "ACK ").size(), 1U) << bLog;
    EXPECT_NE(header(cInvite.front(), "To").find("2003"), std::string::npos) << cInvite.front();
    EXPECT_NE(header(cInvite.front(), "Call-ID"), header(bInvite.front(), "Call-ID"));
    // 2001's call was answered with 2003's media and ended by 2001's BYE.
    const auto aOk = messagesStartingWith(aLog, "SIP/2.0 200");
    const auto cOk = messagesStartingWith(cLog, "SIP/2.0 200");
    ASSERT_FALSE(aOk.empty()) << report;
    ASSERT_FALSE(cOk.empty()) << report;
    std::smatch answered;
    ASSERT_TRUE(std::regex_search(cOk.front(), answered, std::regex("m=audio ([0-9]+) RTP/AVP 0")));
    EXPECT_NE(aOk.front().find("m=audio " + answered[1].str() + " RTP/AVP 0"), std::string::npos) << aOk.front();
    EXPECT_EQ(messagesStartingWith(cLog, "BYE ").size(), 1U) << cLog;
    EXPECT_TRUE(messagesStartingWith(aLog, "SIP/2.0 408").empty()) << aLog;

    expectCallCleared(before, {.dest = "2003", .answered = true, .cause = 16});
}

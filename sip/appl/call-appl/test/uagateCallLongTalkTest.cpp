// A long call and the response-time overload, on a node whose clock the
// test moves: the time a call talks is no response time of the call engine.
#include "uagateCallFixture.h"

using namespace uagatecall;

class UagateCallLongTalk : public UagateCall
{
protected:
    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        startCallNode("");
        s_extraNode = nullptr;
    }
};

// A call talks 20 s on the node's clock and the caller hangs up; new calls
// placed right after are all taken. The engine's message to the called side
// after that side's ANSWER is the release at the caller's BYE: were the wait
// for it counted as a response time, uagate would take itself to be in
// response-time overload and answer 503 to three new calls of four.
TEST_F(UagateCallLongTalk, NewCallsAfterALongCallAreNotRefused)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee1", s_phonePort[1], "-m 1", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac.xml", "caller1", s_phonePort[0], "-s 2002 -d 4000 -m 1", 60);
    ASSERT_TRUE(waitFor([&] { return !messagesStartingWith(readFile(callee.messages), "ACK ").empty(); }, 20000))
        << readFile(caller.out) << logs();
    // Well within the caller's hold of 4 s: the BYE comes after the move.
    ASSERT_TRUE(advanceClock(20)) << readFile(s_dir + "/vytclock.out");
    ASSERT_EQ(finish(caller, 30000), 0) << readFile(caller.out) << logs();
    ASSERT_EQ(finish(callee, 30000), 0) << readFile(callee.out) << logs();

    // At once (an idle process forgets its response times after 8 s), one
    // call after the other.
    constexpr int kNewCalls = 4;
    const std::string count = "-m " + std::to_string(kNewCalls);
    sSipp callee2 = startSipp("call_uas.xml", "callee2", s_phonePort[1], count, 30);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee2.out);
    sSipp caller2 = startSipp("call_uac_or_unavailable.xml", "caller2", s_phonePort[0],
                              "-s 2002 -d 200 -l 1 " + count, 30);
    const int callerStatus = finish(caller2, 50000);
    const std::string aLog = readFile(caller2.messages);
    EXPECT_EQ(messagesStartingWith(aLog, "SIP/2.0 503").size(), 0u) << aLog;
    EXPECT_EQ(callerStatus, 0) << readFile(caller2.out) << logs();
    EXPECT_EQ(finish(callee2, 50000), 0) << readFile(callee2.out);
    EXPECT_EQ(operatorLogSince(before).find("response time overload"), std::string::npos)
        << operatorLogSince(before);

    std::multiset<std::string> records;
    for (int n = 0; n < kNewCalls + 1; ++n)
        records.insert("2001->2002 44");
    expectCallsCleared(before, records);
}

// Calls the node cannot take for lack of resources. The context store keeps
// ten call contexts per process range at the least (the node's call limit is
// set lower), two per call. Six calls arrive at once: their INVITEs take six
// contexts, the engine's SETUPs for four callees the other four, and the last
// two SETUPs find none, so the engine is told at once and the congestion
// intercept releases those calls (if a SETUP came back before a later INVITE,
// that INVITE finds no context itself: the same 503). Every refused caller
// gets 503 with a short Retry-After (never 487: no caller cancelled
// anything), no refused call reaches B's phone, and once the answered calls
// end nothing is left.
#include "uagateCallFixture.h"

using namespace uagatecall;

class UagateCallNoResources : public UagateCall
{
protected:
    static void SetUpTestSuite() { startCallNode("Quv/Sip/sip_max_calls = 2\n"); }
};

TEST_F(UagateCallNoResources, CallsWithoutRoomAreRefusedWith503AndAShortRetryAfter)
{
    const sNodeMark before = markNode();
    constexpr int kAnswered = 4, kCalls = 6;
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kAnswered), 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_or_unavailable.xml", "caller", s_phonePort[0],
                             "-s 2002 -d 4000 -r 6 -rp 1 -m " + std::to_string(kCalls), 60);
    const int callerStatus = finish(caller, 90000);
    const int calleeStatus = finish(callee, 90000);
    const std::string aLog = readFile(caller.messages);
    const std::string bLog = readFile(callee.messages);
    const std::string report = readFile(caller.out) + aLog + readFile(callee.out) + bLog + logs();
    EXPECT_EQ(callerStatus, 0) << report;
    EXPECT_EQ(calleeStatus, 0) << report;

    const auto refused = messagesStartingWith(aLog, "SIP/2.0 503");
    EXPECT_EQ(refused.size(), static_cast<std::size_t>(kCalls - kAnswered)) << report;
    EXPECT_TRUE(messagesStartingWith(aLog, "SIP/2.0 487").empty()) << report;
    for (const std::string& r : refused)
    {
        const std::string retry = header(r, "Retry-After");
        EXPECT_FALSE(retry.empty()) << r;
        const long seconds = std::atol(retry.c_str());
        EXPECT_GE(seconds, 1) << r;
        EXPECT_LE(seconds, 10) << r;
    }
    // Only the answered calls reached B.
    EXPECT_EQ(messagesStartingWith(bLog, "INVITE ").size(), static_cast<std::size_t>(kAnswered)) << bLog;
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts()) << "\n"
        << report;
}

// A whole call over TCP, end to end: sipp as 2001 calls over TCP, and the
// called subscriber 2010 has one contact whose transport is TCP (the phone
// of 2002's port, listening on TCP). INVITE, 100, 180, 200, ACK, BYE and its
// 200 travel on the two connections; afterwards the node has let go of
// the call (the fixture's expectCallCleared).
#include "uagateCallFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace uagatecall;

namespace
{
// Whether a socket of this network namespace listens on the TCP port, read
// from the kernel's socket tables (as the fixture reads the UDP ones).
bool tcpListening(uint16_t port)
{
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    return uagatenode::socketInTables({"/proc/net/tcp", "/proc/net/tcp6"}, wanted, true);
}

// The transport of a message's topmost Via ("UDP", "TCP", ...), "" without one.
std::string viaTransport(const std::string& msg)
{
    const std::string via = header(msg, "Via");
    const std::size_t at = via.find("SIP/2.0/");
    if (at == std::string::npos)
        return std::string();
    const std::size_t from = at + 8;
    return via.substr(from, via.find_first_of(" \t", from) - from);
}

class UagateCallTcp : public UagateCall
{
protected:
    static uint16_t calleePort() { return s_phonePort[1]; }

    static void SetUpTestSuite()
    {
        // Contact attribute 2: the contact is reached over TCP.
        s_extraSeed = [] {
            return "endpoint 10 8 auth=1 public=2010 sub=2010\n"
                   "alias 2010 10\n"
                   "contact 100 10 127.0.0.1 " +
                   std::to_string(calleePort()) +
                   " attrs=2\n"
                   "subscriber 2010 2010\n";
        };
        startCallNode("");
        s_extraSeed = nullptr;
    }
};
} // namespace

TEST_F(UagateCallTcp, AWholeCallOverTcpIsAnsweredAndReleasedAndLeavesNothing)
{
    const sNodeMark before = markNode();
    const int seconds = 40;
    sSipp callee = startSipp("call_uas.xml", "callee", calleePort(), "-t t1", seconds);
    ASSERT_TRUE(waitFor([] { return tcpListening(calleePort()); }, 30000)) << readFile(callee.out);
    sSipp caller = startSipp("call_uac.xml", "caller", s_phonePort[0], "-s 2010 -d 1000 -t t1", seconds);
    const int boundMs = (seconds + 20) * 1000;
    EXPECT_EQ(finish(caller, boundMs), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_EQ(finish(callee, boundMs), 0) << readFile(callee.out) << readFile(callee.messages) << logs();

    const std::string aLog = readFile(caller.messages);
    const std::string bLog = readFile(callee.messages);
    const auto aInvite = messagesStartingWith(aLog, "INVITE ");
    const auto aOk = messagesStartingWith(aLog, "SIP/2.0 200");
    const auto bInvite = messagesStartingWith(bLog, "INVITE ");
    const auto bAck = messagesStartingWith(bLog, "ACK ");
    const auto bBye = messagesStartingWith(bLog, "BYE ");
    ASSERT_FALSE(aInvite.empty()) << aLog;
    ASSERT_FALSE(aOk.empty()) << aLog;
    ASSERT_FALSE(bInvite.empty()) << bLog;
    ASSERT_FALSE(bAck.empty()) << bLog;
    ASSERT_FALSE(bBye.empty()) << bLog;
    EXPECT_EQ(viaTransport(aInvite.front()), "TCP") << aInvite.front();
    // The node's requests to the callee go over its TCP contact, each with
    // a Via of the transport it was sent on (RFC 3261 18.1.1).
    for (const std::string* request : {&bInvite.front(), &bAck.front(), &bBye.front()})
    {
        EXPECT_EQ(viaTransport(*request), "TCP") << *request;
    }
    // The callee's 200 to the BYE reached the node and the caller's BYE
    // was answered 200 (not 481).
    EXPECT_TRUE(messagesStartingWith(aLog, "SIP/2.0 481").empty()) << aLog;
    EXPECT_TRUE(messagesStartingWith(bLog, "SIP/2.0 481").empty()) << bLog;

    expectCallCleared(before, {.dest = "2010", .answered = true, .cause = 16});
}

// Bad input on the road of a call: malformed INVITEs are answered by uagate
// and never reach callcored; requests of dialogs nobody knows are answered
// 481 or absorbed; engine messages of a bad length or of an unknown call are
// refused; an INVITE flood beyond the node's call capacity is answered 503
// with Retry-After, uagate survives it and takes calls again afterwards.
#include "uagateCallFixture.h"

#include "VytSta.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>

using namespace uagatecall;

namespace
{
// A UDP socket on the loopback port of a phone that talks to the node.
class cRawPhone
{
public:
    cRawPhone(uint16_t ownPort, uint16_t nodePort) : m_nodePort(nodePort)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(ownPort);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~cRawPhone() { ::close(m_fd); }
    cRawPhone(const cRawPhone&) = delete;
    cRawPhone& operator=(const cRawPhone&) = delete;

    uint16_t port() const { return m_port; }

    void send(const std::string& text)
    {
        m_sentCallIds.push_back(callIdOf(text));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(m_nodePort);
        ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // The next message received, "" when none came within the bound.
    std::string receive(int timeoutMs = 10000) const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        char buffer[8192];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    // The next final response to a request of this phone. Provisional ones
    // are skipped, and so are repeats of a response already taken (the node
    // repeats a final answer to an INVITE until it is acknowledged, which
    // these requests never are) and answers to requests of an earlier phone
    // on the same port.
    std::string finalResponse(int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            const std::string msg = left > 0 ? receive(static_cast<int>(left)) : std::string();
            if (msg.empty())
                return msg;
            if (msg.compare(0, 9, "SIP/2.0 1") == 0 ||
                std::find(m_sentCallIds.begin(), m_sentCallIds.end(), callIdOf(msg)) == m_sentCallIds.end())
                continue;
            const std::string key = msg.substr(0, msg.find("\r\n")) + "|" + callIdOf(msg) + "|" + lineOf(msg, "CSeq");
            if (std::find(m_taken.begin(), m_taken.end(), key) != m_taken.end())
                continue;
            m_taken.push_back(key);
            return msg;
        }
    }

private:
    static std::string lineOf(const std::string& msg, const std::string& name)
    {
        const std::size_t at = msg.find("\r\n" + name + ":");
        return at == std::string::npos ? std::string() : msg.substr(at + 2, msg.find("\r\n", at + 2) - at - 2);
    }
    // The Call-ID's value ("" for none).
    static std::string callIdOf(const std::string& msg)
    {
        const std::string line = lineOf(msg, "Call-ID");
        const std::size_t start = line.find_first_not_of(" \t", line.find(':') + 1);
        return start == std::string::npos ? std::string() : line.substr(start, line.find_last_not_of(" \t") + 1 - start);
    }

    std::vector<std::string> m_sentCallIds;  // the Call-IDs of the requests sent ("" for none)
    std::vector<std::string> m_taken;        // start line, Call-ID and CSeq of each response taken
    int m_fd = -1;
    uint16_t m_port = 0;
    uint16_t m_nodePort = 0;
};

// A request of caller 2001 from the phone's port to number 2002 at the node;
// the lines of extraHeaders come after the common ones, then the body.
std::string request(const std::string& method, const cRawPhone& phone, uint16_t nodePort, const std::string& callId,
                    const std::string& toTag, const std::string& extraHeaders = "", const std::string& body = "")
{
    const std::string self = "127.0.0.1:" + std::to_string(phone.port());
    const std::string node = "127.0.0.1:" + std::to_string(nodePort);
    const std::string branch = callId.substr(0, callId.find('@'));
    return method + " sip:2002@" + node + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " + self + ";branch=z9hG4bK-" + branch +
           "\r\n" + "From: <sip:2001@" + self + ">;tag=badinput\r\n" + "To: <sip:2002@" + node + ">" +
           (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n" + "Call-ID: " + callId + "\r\n" + "CSeq: 1 " + method +
           "\r\n" + "Contact: <sip:2001@" + self + ">\r\n" + "Max-Forwards: 70\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int statusOf(const std::string& response)
{
    return response.compare(0, 8, "SIP/2.0 ") == 0 ? std::atoi(response.c_str() + 8) : 0;
}

int64_t counter(const char* name)
{
    int64_t value = 0;
    return vyt::sta::readCounter(name, value) ? value : 0;
}
} // namespace

class UagateCallBadInput : public UagateCall
{
protected:
    // Contexts for 30 calls (15 in the instance's range): the flood meets
    // the queue and response-time overloads and the end of the contexts. A
    // short T1 (timer H is 64 * T1) frees unacknowledged calls within
    // seconds, and so does an outgoing call supervision as short (the time
    // an INVITE to the callee waits for its final answer, 32 s unless set):
    // calls the flood left with the callee gone end as soon.
    static void SetUpTestSuite()
    {
        startCallNode("Quv/Sip/sip_max_calls = 30\nQuv/Sip/Timer_T1 = 100\nQuv/Sip/Timer_OCS = 6400\n");
    }

    // A basic call from 2001 to 2002 that must complete.
    static void callCompletes()
    {
        const sNodeMark before = markNode();
        const sCallRun run = runCall("call_uas.xml", "call_uac.xml", "-s 2002 -d 200");
        EXPECT_EQ(run.callerStatus, 0) << run.report;
        EXPECT_EQ(run.calleeStatus, 0) << run.report;
        // Its record and freed objects come a little after the wire: the
        // next test's mark is taken once they are in.
        EXPECT_TRUE(waitFor([&] {
            return cdrRows().size() > before.records && storedCalls() == before.storedCalls &&
                   poolCounts() == before.pools;
        }, 30000));
    }
};

// Each malformed INVITE of 2001 to 2002 is answered with a 4xx by uagate,
// and none of them makes a half call in callcored: afterwards the engine
// has counted exactly the one well-formed call made after them.
TEST_F(UagateCallBadInput, MalformedInvitesAreAnsweredAndNeverReachTheEngine)
{
    struct sCase
    {
        const char* what;
        std::string (*text)(const cRawPhone&, uint16_t, const std::string&);
        int lowest;
        int highest;
    };
    const sCase cases[] = {
        {"no Call-ID",
         [](const cRawPhone& p, uint16_t n, const std::string& id) {
             std::string t = request("INVITE", p, n, id, "");
             return t.erase(t.find("Call-ID:"), t.find("\r\n", t.find("Call-ID:")) + 2 - t.find("Call-ID:"));
         },
         400, 400},
        {"CSeq without a number",
         [](const cRawPhone& p, uint16_t n, const std::string& id) {
             std::string t = request("INVITE", p, n, id, "");
             return t.replace(t.find("CSeq: 1 INVITE"), 14, "CSeq: INVITE");
         },
         400, 400},
        {"unclosed To address",
         [](const cRawPhone& p, uint16_t n, const std::string& id) {
             std::string t = request("INVITE", p, n, id, "");
             const std::size_t to = t.find("To: <");
             return t.erase(t.find('>', to), 1);
         },
         400, 400},
        {"SDP that does not parse",
         [](const cRawPhone& p, uint16_t n, const std::string& id) {
             return request("INVITE", p, n, id, "", std::string("Content-Type: application/sdp") + "\r\n",
                            "this is not a session description\r\n");
         },
         400, 488},
        {"Content-Length beyond the datagram",
         [](const cRawPhone& p, uint16_t n, const std::string& id) {
             std::string t = request("INVITE", p, n, id, "");
             return t.replace(t.find("Content-Length: 0"), 17, "Content-Length: 900");
         },
         400, 400},
    };
    const int64_t halfCallsBefore = counter("QuvUceNumIncomingHalfCalls");
    const sNodeMark before = markNode();
    {
        cRawPhone phone(s_phonePort[0], s_port);
        int n = 0;
        for (const sCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            const std::string callId = "malformed-" + std::to_string(++n) + "@127.0.0.1";
            phone.send(c.text(phone, s_port, callId));
            const std::string answer = phone.finalResponse();
            ASSERT_FALSE(answer.empty()) << "no answer" << logs();
            EXPECT_GE(statusOf(answer), c.lowest) << answer;
            EXPECT_LE(statusOf(answer), c.highest) << answer;
        }
    }
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools; }))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
    callCompletes();
    EXPECT_EQ(counter("QuvUceNumIncomingHalfCalls"), halfCallsBefore + 1) << "a malformed INVITE reached the engine";
}

// Requests in a dialog nobody knows: a BYE and a CANCEL are answered 481, an
// ACK is absorbed (no answer; a later OPTIONS is the next thing answered).
// None of them leaves an object behind once answered.
TEST_F(UagateCallBadInput, RequestsOfUnknownDialogsAreAnswered481OrAbsorbed)
{
    const sNodeMark before = markNode();
    cRawPhone phone(s_phonePort[0], s_port);
    struct sCase
    {
        const char* method;
        int status;
    };
    for (const sCase c : {sCase{"BYE", 481}, sCase{"CANCEL", 481}})
    {
        SCOPED_TRACE(c.method);
        phone.send(request(c.method, phone, s_port, std::string("unknown-") + c.method + "@127.0.0.1",
                           std::string(c.method) == "CANCEL" ? "" : "nobody"));
        const std::string answer = phone.finalResponse();
        EXPECT_EQ(statusOf(answer), c.status) << answer;
    }
    phone.send(request("ACK", phone, s_port, "unknown-ACK@127.0.0.1", "nobody"));
    std::string options = request("OPTIONS", phone, s_port, "after-ACK@127.0.0.1", "");
    phone.send(options);
    const std::string answer = phone.finalResponse();
    EXPECT_EQ(header(answer, "Call-ID"), "after-ACK@127.0.0.1") << "the ACK was answered: " << answer;
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_EQ(storedCalls(), before.storedCalls) << "a request of no dialog reached the engine";
    expectPoolsBack(before);
}

// What the set-up of each test waits for: a call in progress shows in the
// node's call objects beyond its idle mark (its dialogs, contexts and the
// engine's call context), and once it has ended nothing is left of it.
// (Were it blind to one, a test's mark could again count the objects of
// the test before it that are still being freed.)
TEST_F(UagateCallBadInput, ACallInProgressShowsInTheCallsLeftUntilItEnds)
{
    ASSERT_EQ(callsLeft(), "") << "the set-up let the test start on a node that holds a call";
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 60);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    // The call is held after its answer until it has been seen (or the
    // caller has ended), then the caller is woken and hangs up.
    sSipp caller = startSipp("call_uac_until_message.xml", "caller", s_phonePort[0], "-s 2002", 60);
    std::string seen;
    // Whether the caller has ended, without reaping it (finish reads its status).
    const auto callerEnded = [&] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(caller.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
               info.si_pid == caller.pid;
    };
    waitFor([&] {
        const std::string left = callsLeft();
        if (left.find("dialogBase") != std::string::npos && left.find("engine's store") != std::string::npos)
            seen = left;
        return !seen.empty() || callerEnded();
    }, 60000);
    EXPECT_NE(seen, "") << "the call's dialogs and its engine context did not show: " << callsLeft();
    // Once the call is answered and acknowledged end to end.
    EXPECT_TRUE(waitFor(
        [&] {
            return callerEnded() || (readFile(caller.messages).find("SIP/2.0 200") != std::string::npos &&
                                     readFile(callee.messages).find("\nACK ") != std::string::npos);
        },
        60000))
        << readFile(caller.messages) << readFile(callee.messages);
    const auto ok = messagesStartingWith(readFile(caller.messages), "SIP/2.0 200");
    EXPECT_FALSE(ok.empty()) << readFile(caller.messages);
    if (!ok.empty())
    {
        EXPECT_TRUE(wakeHeldCall(ok.front(), s_phonePort[0]));
    }
    EXPECT_EQ(finish(caller, 80000), 0) << readFile(caller.out) << logs();
    EXPECT_EQ(finish(callee, 80000), 0) << readFile(callee.out);
    EXPECT_TRUE(waitFor([] { return callsLeft().empty(); }, kIdleWaitMs)) << callsLeft();
}

// Once 2001's call to 2002 is answered and acknowledged, 2001 sends its
// INVITE again without To tag: as a copy that came another way (new branch,
// same CSeq) and as a request of its own (new branch, next CSeq). Neither
// can start a call under a Call-ID and From tag in use: each is answered
// 482, and the call goes on (2001's BYE reaches 2002). Taken for a failed
// new call, the first ended the live call's context and its BYE got 481.
TEST_F(UagateCallBadInput, CopiesOfAnAnsweredCallsInviteAreRefusedAndTheCallGoesOn)
{
    const sNodeMark before = markNode();
    const sCallRun run = runCall("call_uas.xml", "call_uac_invite_copy.xml", "-s 2002 -d 200");
    EXPECT_EQ(run.callerStatus, 0) << run.report;
    EXPECT_EQ(run.calleeStatus, 0) << run.report;
    EXPECT_TRUE(waitFor([&] {
        return cdrRows().size() > before.records && storedCalls() == before.storedCalls &&
               poolCounts() == before.pools;
    }, 30000)) << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts()) << logs();
    callCompletes();
}

// A refused call whose final response is never acknowledged (the ACK lost):
// the INVITE server transaction ends by timer H and the call's objects are
// freed all the same, with the call's one record and the timeout reported.
TEST_F(UagateCallBadInput, RefusedCallWithoutAckIsFreedWhenTimerHExpires)
{
    const sNodeMark before = markNode();
    {
        cRawPhone phone(s_phonePort[0], s_port);
        std::string invite = request("INVITE", phone, s_port, "no-ack@127.0.0.1", "");
        for (std::size_t at = invite.find("2002@"); at != std::string::npos; at = invite.find("2002@", at))
            invite.replace(at, 4, "2999");
        phone.send(invite);
        const std::string answer = phone.finalResponse();
        ASSERT_EQ(statusOf(answer), 404) << answer << logs();
    }
    // No ACK: uagate repeats its 404 until timer H (6.4 s) ends the transaction.
    EXPECT_TRUE(waitFor([&] { return storedCalls() == before.storedCalls && poolCounts() == before.pools; }, 30000))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts()) << logs();
    expectCallCleared(before, {.dest = "2999", .answered = false, .cause = 1}, {"Transaction timeout towards", "Sent SIP error code <404>"});
    callCompletes();
}


// 2001 calls 2002 at 2,000 calls per second for three seconds (one second in
// an instrumented tree, whose node takes a fraction of an optimised one's
// rate: the flood stays far beyond it at a third of the cost), far beyond
// what the node can take: calls beyond what it takes are refused with 503
// and a Retry-After, uagate is neither restarted nor stalled, every call's
// objects are freed once the flood is over, and calls complete afterwards.
// The callee repeats its 200 until the ACK comes and absorbs an INVITE that
// the node repeated while it was slow to take the 200.
TEST_F(UagateCallBadInput, InviteFloodIsRefusedWith503AndCallsCompleteAfterwards)
{
    const sNodeMark before = markNode();
    const int64_t halfCallsBefore = counter("QuvUceNumIncomingHalfCalls");
    const std::string nodeLogBefore = readFile(s_dir + "/log/vytnode.log");
    const std::string refusals = s_dir + "/flood.log";
    auto run = [](const std::string& cmd) { return sSipp{spawn(cmd), "", ""}; };
    const std::string dir = std::string(UAGATE_SIPP_DIR) + "/";
    sSipp callee = run(uagatenode::sippCommand(dir + "flood_uas.xml", s_phonePort[1], s_port, s_dir + "/flood_b.out",
                                               "-m 100000 " + sippPortOptions(s_phonePort[1]), 60, 80));
    ASSERT_TRUE(listening(s_phonePort[1]));
    const int floodCalls = 6000 / uagatenode::kTimeFactor;
    // A flood call whose answer never reaches the caller (a datagram lost
    // on a loaded machine after a provisional answer, which ends the
    // INVITE's repeats) is given up after 20 s without a message: the
    // caller ends, instead of waiting for its overall time-out.
    sSipp caller = run(uagatenode::sippCommand(dir + "flood_uac.xml", s_phonePort[0], s_port, s_dir + "/flood_a.out",
                                               "-s 2002 -r 2000 -m " + std::to_string(floodCalls) +
                                                   " -recv_timeout 20000" +
                                                   " -l 4000 -trace_logs -log_file " + refusals +
                                                   " " + sippPortOptions(s_phonePort[0]),
                                               40, 60));
    finish(caller, 70000);
    stop(callee, s_phonePort[1]);

    // Calls refused by uagate (a 503 with its Warning) were told when to come
    // back. A 503 without a Warning is the answer to a call the engine took
    // and then released as a temporary failure: it carries no Retry-After.
    const std::string log = readFile(refusals);
    std::istringstream lines(log);
    // Each refusal also tags the To of the INVITE, which had none.
    const std::regex retryAfter("Retry-After: *([0-9]+)");
    const std::regex toTag("to-tag ;tag=[^; ]+");
    int refusedByUagate = 0;
    std::string withoutRetryAfter;
    std::string withoutToTag;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("warning Warning: 399") == std::string::npos)
            continue;
        ++refusedByUagate;
        std::smatch m;
        if (!std::regex_search(line, m, retryAfter) || std::atoi(m[1].str().c_str()) <= 0)
            withoutRetryAfter += line + "\n";
        if (!std::regex_search(line, toTag))
            withoutToTag += line + "\n";
    }
    EXPECT_GT(refusedByUagate, 0) << readFile(s_dir + "/flood_a.out") << log.substr(0, 2000);
    EXPECT_EQ(withoutRetryAfter, "") << "refusals without Retry-After";
    EXPECT_EQ(withoutToTag.substr(0, 2000), "") << "refusals without a To tag";

    // uagate lived through it and freed every call.
    EXPECT_EQ(readFile(s_dir + "/log/vytnode.log").find("ended:", nodeLogBefore.size()), std::string::npos)
        << readFile(s_dir + "/log/vytnode.log").substr(nodeLogBefore.size())
        << readFile(s_dir + "/log/uagate11.out");
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 90000))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts()) << "\nstored calls "
        << storedCalls() << " (before " << before.storedCalls << ")";
    // Every call that reached the engine left exactly one call record.
    const auto newRecords = [&] { return static_cast<int64_t>(cdrRows().size() - before.records); };
    const int64_t engineCalls = counter("QuvUceNumIncomingHalfCalls") - halfCallsBefore;
    EXPECT_GT(engineCalls, 0);
    EXPECT_TRUE(waitFor([&] { return newRecords() >= engineCalls; })) << newRecords() << " of " << engineCalls;
    EXPECT_EQ(newRecords(), engineCalls);

    // The response-time overload the flood caused ends once no slow answer
    // has come for a while; until then a new call is refused with 503. A
    // call completes again within a bounded time.
    sCallRun call;
    EXPECT_TRUE(waitFor(
        [&] {
            call = runCall("call_uas.xml", "call_uac.xml", "-s 2002 -d 200", 5);
            return call.callerStatus == 0 && call.calleeStatus == 0;
        },
        60000))
        << call.report;
}

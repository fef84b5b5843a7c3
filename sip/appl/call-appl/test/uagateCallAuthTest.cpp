// Calls end to end with digest authentication on: the caller's first INVITE
// is challenged with 401 and a fresh nonce, the INVITE that carries the
// credentials of the subscriber's password is put through; credentials of a
// wrong password are refused, the call never reaches the callee and the
// refusals show in the node's statistics; wrong credentials beyond the limit
// are refused with 403, requests without credentials are only challenged and
// the right credentials are never refused for the count; a BYE that is the
// first request after uagate was killed is put through with the credentials
// of before the kill (with the configured nonce secret or the node's own).
#include "sipDigestTestText.h"
#include "uagateCallFixture.h"

#include "RssSip.h"
#include "VytSta.h"

#include <poll.h>
#include <sys/time.h>

#include <chrono>
#include <csignal>
#include <ctime>

using namespace uagatecall;

namespace
{
constexpr const char* kRealm = "127.0.0.1";
constexpr const char* kPassword = "Kx7qPz2mWr9sLt4v";

int64_t counterValue(const char* name)
{
    int64_t value = 0;
    return vyt::sta::readCounter(name, value) ? value : 0;
}

} // namespace

class UagateCallAuth : public UagateCall
{
protected:
    static void SetUpTestSuite() { startAuthNode(); }

    // The node keeps each caller's nonce and failed attempts while it runs
    // (a test may leave the caller beyond the limit): a test that finds the
    // node used by an earlier one (the suite run in one process) takes a
    // fresh node, so that every test's caller starts without a nonce.
    void SetUp() override
    {
        if (s_nodeUsed)
        {
            uagatenode::stopNode(s_node);
            startAuthNode();
        }
        s_nodeUsed = true;
        UagateCall::SetUp();
    }

    // The node with authentication on and the subscriber's digest
    // credentials: user name 2001, the password of the test, the realm of
    // the node.
    static void startAuthNode()
    {
        startCallNode("Quv/Sip/AuthEnabled = VytTrue\n" + s_extraConfig);
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        const int seeded = RSS::rssSeedSubSip("2001", kRealm, "2001", kPassword);
        ::unsetenv("DAL_DB_FILE");
        if (seeded != RSS::RSS_OK)
            s_startFailures += "the subscriber's credentials were not stored\n";
        s_nodeUsed = false;
    }

    // A node of a fixture of its own, on a moved clock, with further
    // settings; and its end.
    static void startMovedClockNode(const std::string& config)
    {
        s_extraConfig = config;
        s_extraNode = [] { return std::string("test-clock\n"); };
        startAuthNode();
    }
    static void stopMovedClockNode()
    {
        UagateCallAuth::TearDownTestSuite();
        s_extraConfig.clear();
        s_extraNode = nullptr;
    }

    // A test ran on the node since it started.
    static inline bool s_nodeUsed = false;
    // Further settings of the node of a fixture of its own.
    static inline std::string s_extraConfig;

    // The authenticating caller's options against 2002 with the password.
    static std::string credentials(const std::string& password)
    {
        return "-s 2002 -d 1000 -au 2001 -ap " + password;
    }
};

// The first INVITE is challenged (401, a digest challenge of the node's realm
// with a nonce of its own), ACKed; the INVITE with the right credentials is
// the only one that reaches B, and the call is answered and released.
TEST_F(UagateCallAuth, ChallengedCallerWithTheRightPasswordIsPutThrough)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas.xml", "call_uac_auth.xml", credentials(kPassword));
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    EXPECT_EQ(call.calleeStatus, 0) << call.report;
    const std::string& aLog = call.aLog;
    const std::string& bLog = call.bLog;

    const auto challenges = messagesStartingWith(aLog, "SIP/2.0 401");
    ASSERT_EQ(challenges.size(), 1u) << aLog;
    const std::string challenge = header(challenges.front(), "WWW-Authenticate");
    EXPECT_EQ(challenge.rfind("Digest ", 0), 0u) << challenge;
    EXPECT_EQ(siptest::digestParam(challenge, "realm"), kRealm) << challenge;
    EXPECT_EQ(siptest::digestParam(challenge, "algorithm"), "MD5") << challenge;
    const std::string nonce = siptest::digestParam(challenge, "nonce");
    EXPECT_TRUE(std::regex_match(nonce, std::regex("[0-9]+-[0-9a-f]{32}"))) << challenge;

    const auto invites = messagesStartingWith(aLog, "INVITE ");
    ASSERT_EQ(invites.size(), 2u) << aLog;
    EXPECT_TRUE(header(invites[0], "Authorization").empty());
    const std::string credentials = header(invites[1], "Authorization");
    EXPECT_EQ(siptest::digestParam(credentials, "username"), "2001") << credentials;
    EXPECT_EQ(siptest::digestParam(credentials, "nonce"), nonce) << credentials;

    EXPECT_EQ(messagesStartingWith(bLog, "INVITE ").size(), 1u) << bLog;
    EXPECT_EQ(messagesStartingWith(aLog, "SIP/2.0 200").size(), 2u) << aLog;  // the INVITE's and the BYE's
    EXPECT_FALSE(messagesStartingWith(bLog, "BYE ").empty()) << bLog;
    // The challenged INVITE left nothing behind: one call, one record.
    expectCallCleared(before, {.answered = true, .cause = 16});
}

// Credentials made with a wrong password are refused again (no call reaches
// the engine, no INVITE leaves the node), and each refusal is counted as an
// error response sent.
TEST_F(UagateCallAuth, WrongPasswordIsRefusedAndCounted)
{
    const sNodeMark before = markNode();
    const int64_t refusedBefore = counterValue("QuvSMNumSipOther4xxSent");
    const int64_t invitesSentBefore = counterValue("QuvSMNumSipInviteSent");
    const sCallRun call = runCall(nullptr, "call_uac_auth.xml", credentials(std::string(kPassword) + "x"));
    EXPECT_EQ(call.callerStatus, 0) << call.report;
    const std::string& aLog = call.aLog;

    // The challenge, then the refusal of the wrong credentials, which names
    // why in its Warning.
    const auto invites = messagesStartingWith(aLog, "INVITE ");
    ASSERT_EQ(invites.size(), 2u) << aLog;
    EXPECT_FALSE(header(invites[1], "Authorization").empty());
    const auto refusals = messagesStartingWith(aLog, "SIP/2.0 401");
    ASSERT_EQ(refusals.size(), 2u) << aLog;
    EXPECT_NE(header(refusals[1], "Warning").find("Failed to validate DA credentials - 11."), std::string::npos)
        << refusals[1];
    EXPECT_TRUE(messagesStartingWith(aLog, "SIP/2.0 200").empty()) << aLog;

    EXPECT_TRUE(waitFor([&] { return counterValue("QuvSMNumSipOther4xxSent") >= refusedBefore + 2; }))
        << counterValue("QuvSMNumSipOther4xxSent") << " after " << refusedBefore;
    EXPECT_EQ(counterValue("QuvSMNumSipInviteSent"), invitesSentBefore);
    // Nothing of the refused call is left, and the engine never saw it.
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools; }))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
    EXPECT_EQ(storedCalls(), before.storedCalls);
    EXPECT_EQ(cdrRows().size(), before.records);
}

// Only wrong credentials count as failed attempts: each call below starts
// with an INVITE without credentials (challenged, not counted) and retries
// with a wrong password (counted). The sixth wrong answer, beyond the limit
// (five by default), is refused with 403 and no challenge; yet the next call
// is challenged as before and, with the right password, put through.
TEST_F(UagateCallAuth, WrongThenRightCredentialsAreNeverLockedOut)
{
    const sNodeMark before = markNode();
    std::string lastRefusal;
    for (int callNo = 1; callNo <= 6; ++callNo)
    {
        SCOPED_TRACE("call " + std::to_string(callNo));
        const sCallRun call = runCall(nullptr, "call_uac_auth.xml", credentials(std::string(kPassword) + "x"));
        EXPECT_EQ(call.callerStatus, 0) << call.report;
        const auto challenges = messagesStartingWith(call.aLog, "SIP/2.0 401");
        const auto refusals = messagesStartingWith(call.aLog, "SIP/2.0 403");
        ASSERT_FALSE(challenges.empty()) << call.aLog;
        // The challenge of the INVITE without credentials: no Warning.
        EXPECT_EQ(header(challenges.front(), "Warning"), "") << challenges.front();
        EXPECT_EQ(challenges.size(), callNo < 6 ? 2u : 1u) << call.aLog;
        EXPECT_EQ(refusals.size(), callNo < 6 ? 0u : 1u) << call.aLog;
        if (!refusals.empty())
            lastRefusal = refusals.front();
    }
    EXPECT_NE(header(lastRefusal, "Warning").find("Failed to validate DA credentials - 8."), std::string::npos)
        << lastRefusal;
    EXPECT_TRUE(header(lastRefusal, "WWW-Authenticate").empty()) << lastRefusal;
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools; }))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
    EXPECT_EQ(cdrRows().size(), before.records);

    // The right password after all that: challenged (not refused), put
    // through, answered and released.
    const sNodeMark mark = markNode();
    const sCallRun call = runCall("call_uas.xml", "call_uac_auth.xml", credentials(kPassword));
    expectPhonesPassed(call);
    EXPECT_EQ(messagesStartingWith(call.aLog, "SIP/2.0 401").size(), 1u) << call.aLog;
    EXPECT_TRUE(messagesStartingWith(call.aLog, "SIP/2.0 403").empty()) << call.aLog;
    EXPECT_EQ(messagesStartingWith(call.bLog, "INVITE ").size(), 1u) << call.bLog;
    expectCallCleared(mark, {.answered = true, .cause = 16});
}

namespace
{
// The caller's phone as a bare UDP socket on its port: it sends requests
// byte for byte as the test writes them (a copy is the same text again) and
// reads the node's answers.
class cCopyingPhone
{
public:
    explicit cCopyingPhone(uint16_t port) : m_port(port), m_fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        own.sin_port = htons(port);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&own), sizeof own) == 0;
    }
    ~cCopyingPhone() { ::close(m_fd); }
    cCopyingPhone(const cCopyingPhone&) = delete;
    cCopyingPhone& operator=(const cCopyingPhone&) = delete;

    bool bound() const { return m_bound; }

    // A request of 2001 to 2002 at the node: its CSeq number and method, the
    // branch of its Via, the To line (the node's answer's for an ACK) and
    // further header lines.
    std::string request(uint16_t node, const std::string& method, int cseq, const std::string& branch,
                        const std::string& to = "", const std::string& more = "") const
    {
        const std::string self = "127.0.0.1:" + std::to_string(m_port);
        const std::string target = "sip:2002@127.0.0.1:" + std::to_string(node);
        return method + " " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + self + ";branch=z9hG4bK-" + branch +
               "\r\nFrom: <sip:2001@" + self + ">;tag=copying\r\nTo: " + (to.empty() ? "<" + target + ">" : to) +
               "\r\nCall-ID: late-copy@127.0.0.1\r\nCSeq: " + std::to_string(cseq) + " " + method +
               "\r\nContact: <sip:2001@" + self + ">\r\nMax-Forwards: 70\r\n" + more + "Content-Length: 0\r\n\r\n";
    }

    bool send(const std::string& text, uint16_t node) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(node);
        return ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }

    // The next final answer whose CSeq line is `cseq` within the bound, ""
    // when none came.
    std::string finalAnswer(const std::string& cseq, int boundMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
        {
            pollfd p{m_fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            if (::poll(&p, 1, static_cast<int>(left) + 1) != 1)
                break;
            char buffer[8192];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            const std::string msg = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
            if (msg.compare(0, 9, "SIP/2.0 1") != 0 && header(msg, "CSeq") == cseq)
                return msg;
        }
        return std::string();
    }

private:
    uint16_t m_port;
    int m_fd;
    bool m_bound = false;
};
} // namespace

// A copy of a request with wrong credentials that reaches the node after
// the request's transaction ended (5 s after its ACK, on the node's moved
// clock) is a new request to the transaction layer but the same attempt to
// the count: it is answered as the first was. One failed attempt is allowed
// (AuthMaxAttempts 1): counted again, the copy got 403 and the subscriber
// was locked out; the client's next try still counts and is refused.
class UagateCallAuthLateCopy : public UagateCallAuth
{
protected:
    static void SetUpTestSuite() { startMovedClockNode("Quv/Sip/AuthMaxAttempts = 1\n"); }
    static void TearDownTestSuite() { stopMovedClockNode(); }
    void SetUp() override { UagateCall::SetUp(); }
};

TEST_F(UagateCallAuthLateCopy, ACopyAfterTheTransactionEndedIsNotCountedAgain)
{
    cCopyingPhone phone(s_phonePort[0]);
    ASSERT_TRUE(phone.bound());
    ASSERT_TRUE(phone.send(phone.request(s_port, "INVITE", 1, "first"), s_port));
    const std::string challenge = phone.finalAnswer("1 INVITE", 20000);
    ASSERT_EQ(challenge.rfind("SIP/2.0 401", 0), 0u) << challenge << logs();
    ASSERT_TRUE(phone.send(phone.request(s_port, "ACK", 1, "first", header(challenge, "To")), s_port));
    const std::string nonce = siptest::digestParam(header(challenge, "WWW-Authenticate"), "nonce");
    const std::string wrong = "Authorization: Digest username=\"2001\", realm=\"" + std::string(kRealm) +
                              "\", nonce=\"" + nonce + "\", uri=\"sip:2002@127.0.0.1:" + std::to_string(s_port) +
                              "\", response=\"" + siptest::digestMd5Hex("not the response") + "\", algorithm=MD5\r\n";
    const std::string attempt = phone.request(s_port, "INVITE", 2, "attempt", "", wrong);
    ASSERT_TRUE(phone.send(attempt, s_port));
    const std::string refusal = phone.finalAnswer("2 INVITE", 20000);
    ASSERT_EQ(refusal.rfind("SIP/2.0 401", 0), 0u) << refusal << logs();
    ASSERT_NE(header(refusal, "Warning").find("- 11."), std::string::npos) << refusal;
    ASSERT_TRUE(phone.send(phone.request(s_port, "ACK", 2, "attempt", header(refusal, "To")), s_port));

    // Past timer I of the acknowledged INVITE. A copy the transaction still
    // takes is absorbed unanswered: the copy is sent again until one is
    // answered, by the node that no longer knows the transaction (its answer
    // carries a To tag of its own; the transaction's repeated refusal, which
    // may still come, carries the first's).
    ASSERT_TRUE(advanceClock(6)) << readFile(s_dir + "/vytclock.out");
    std::string copyAnswer;
    EXPECT_TRUE(waitFor([&] {
        phone.send(attempt, s_port);
        copyAnswer = phone.finalAnswer("2 INVITE", 250);
        return !copyAnswer.empty() && header(copyAnswer, "To") != header(refusal, "To");
    }, 30000)) << copyAnswer << logs();
    EXPECT_EQ(copyAnswer.rfind("SIP/2.0 401", 0), 0u) << copyAnswer;
    EXPECT_EQ(header(copyAnswer, "Warning"), header(refusal, "Warning")) << copyAnswer;
    phone.send(phone.request(s_port, "ACK", 2, "attempt", header(copyAnswer, "To")), s_port);

    // The client's next try (a CSeq and branch of its own) is one more
    // failed attempt, beyond the one allowed.
    ASSERT_TRUE(phone.send(phone.request(s_port, "INVITE", 3, "next-try", "", wrong), s_port));
    const std::string next = phone.finalAnswer("3 INVITE", 20000);
    EXPECT_EQ(next.rfind("SIP/2.0 403", 0), 0u) << next;
    EXPECT_NE(header(next, "Warning").find("- 8."), std::string::npos) << next;
    phone.send(phone.request(s_port, "ACK", 3, "next-try", header(next, "To")), s_port);
}

// Requests within the call are challenged as the INVITE was (the caller is
// authenticated request by request). A short T1 (250 ms) keeps the lifetime
// of a challenge's transaction, 64 x T1, at 16 s, which the tests pass on the
// node's moved clock.
class UagateCallAuthDialog : public UagateCallAuth
{
protected:
    static void SetUpTestSuite() { startMovedClockNode("Quv/Sip/Timer_T1 = 250\n"); }
    static void TearDownTestSuite() { stopMovedClockNode(); }

    // The tests run on one node: every call of theirs authenticates with the
    // right password (no failed attempt is counted) and each scenario starts
    // without credentials (its first INVITE is challenged afresh, whatever
    // nonce an earlier call left). The callee's credentials the last test
    // stores change no other test's call: the callees send no request.
    void SetUp() override { UagateCall::SetUp(); }

    static constexpr int kChallengeSeconds = 16;  // 64 x T1

    // A call whose challenged phone (the caller, or the callee) hangs up
    // with a BYE, is challenged and never answers; the other phone waits for
    // the node's BYE. Once the challenge is out the node's clock moves 4 s
    // short of the challenge's end: the other leg still holds (looked at
    // while the challenge cannot be over in real time either); then past
    // its end, and the node's BYE reaches the other phone.
    static sCallRun runPastTheChallenge(const char* calleeScenario, const char* callerScenario, bool callerChallenged)
    {
        sCallRun run;
        sSipp callee = startSipp(calleeScenario, "callee", s_phonePort[1], "", 40);
        if (!listening(s_phonePort[1]))
            ADD_FAILURE() << "the callee's sipp does not listen\n" << readFile(callee.out);
        sSipp caller = startSipp(callerScenario, "caller", s_phonePort[0], credentials(kPassword), 40);
        sSipp& challenged = callerChallenged ? caller : callee;
        sSipp& other = callerChallenged ? callee : caller;
        // The challenged phone's scenario ends on the challenge of its BYE.
        const int challengedStatus = finish(challenged, 60000);
        const auto byesToTheOther = [&] { return messagesStartingWith(readFile(other.messages), "BYE ").size(); };
        EXPECT_EQ(byesToTheOther(), 0u) << "released before the challenge's time was over";
        EXPECT_TRUE(advanceClock(kChallengeSeconds - 4)) << readFile(s_dir + "/vytclock.out");
        const double challengedAt = lastLoggedAt(readFile(challenged.messages), "SIP/2.0 401");
        if (challengedAt >= 0 && secondsSince(challengedAt) < 2.5)
        {
            EXPECT_FALSE(waitFor([&] { return byesToTheOther() > 0; }, 1000))
                << "released " << kChallengeSeconds - 4 << " s after the challenge";
        }
        EXPECT_TRUE(advanceClock(5)) << readFile(s_dir + "/vytclock.out");
        EXPECT_TRUE(waitFor([&] { return byesToTheOther() > 0; }, 30000)) << "not released after the challenge";
        const int otherStatus = finish(other, 60000);
        run.callerStatus = callerChallenged ? challengedStatus : otherStatus;
        run.calleeStatus = callerChallenged ? otherStatus : challengedStatus;
        run.aLog = readFile(caller.messages);
        run.bLog = readFile(callee.messages);
        run.report = "--- caller\n" + readFile(caller.out) + run.aLog + "--- callee\n" + readFile(callee.out) +
                     run.bLog + logs();
        return run;
    }

    // The time of day at which sipp logged the last message of the log
    // whose first line starts with the text; -1 without one.
    static double lastLoggedAt(const std::string& log, const std::string& start)
    {
        const std::size_t pos = log.rfind("\n" + start);
        return pos == std::string::npos ? -1 : loggedAt(log.substr(log.rfind("----- ", pos)), start);
    }

    // Seconds from a time of day sipp logged until now (across midnight).
    static double secondsSince(double timeOfDay)
    {
        timeval tv{};
        ::gettimeofday(&tv, nullptr);
        std::tm local{};
        ::localtime_r(&tv.tv_sec, &local);
        double now = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + tv.tv_usec / 1e6;
        if (now < timeOfDay)
            now += 86400;
        return now - timeOfDay;
    }
};

// A whole call with digest on: the INVITE, a hold re-INVITE and the BYE are
// each challenged once and put through with the credentials; B sees one
// INVITE, one re-INVITE and one BYE, and the call ends clean.
TEST_F(UagateCallAuthDialog, ChallengesWithinTheCallAreAnsweredAndTheCallEndsClean)
{
    const sNodeMark before = markNode();
    const sCallRun call = runCall("call_uas_hold.xml", "call_uac_auth_dialog.xml", credentials(kPassword));
    expectPhonesPassed(call);
    const auto challenges = messagesStartingWith(call.aLog, "SIP/2.0 401");
    ASSERT_EQ(challenges.size(), 3u) << call.aLog;
    EXPECT_NE(header(challenges[1], "CSeq").find("INVITE"), std::string::npos) << challenges[1];
    EXPECT_NE(header(challenges[2], "CSeq").find("BYE"), std::string::npos) << challenges[2];
    for (const std::string& c : challenges)
        EXPECT_EQ(siptest::digestParam(header(c, "WWW-Authenticate"), "realm"), kRealm) << c;
    // The challenges within the dialog keep its tags.
    const auto aOk = messagesStartingWith(call.aLog, "SIP/2.0 200");
    ASSERT_FALSE(aOk.empty());
    EXPECT_EQ(tagOf(header(challenges[1], "To")), tagOf(header(aOk.front(), "To")));
    EXPECT_EQ(messagesStartingWith(call.bLog, "INVITE ").size(), 2u) << call.bLog;
    EXPECT_EQ(messagesStartingWith(call.bLog, "BYE ").size(), 1u) << call.bLog;
    expectCallCleared(before, {.answered = true, .cause = 16});
}

// A phone that hangs up with a BYE and does not answer its challenge: once
// the challenge's time (64 x T1) is over without a BYE with credentials the
// node releases the call, B gets its BYE, and nothing of the call is left.
TEST_F(UagateCallAuthDialog, UnansweredChallengeToTheByeReleasesTheOtherLeg)
{
    const sNodeMark before = markNode();
    const sCallRun call = runPastTheChallenge("call_uas.xml", "call_uac_auth_bye_unanswered.xml", true);
    expectPhonesPassed(call);
    const auto aBye = messagesStartingWith(call.aLog, "BYE ");
    ASSERT_EQ(aBye.size(), 1u) << call.aLog;
    EXPECT_TRUE(header(aBye.front(), "Authorization").empty());
    const auto bBye = messagesStartingWith(call.bLog, "BYE ");
    ASSERT_EQ(bBye.size(), 1u) << call.report;
    expectCallCleared(before, {.answered = true, .cause = 16});
}

// The called phone hangs up with a BYE and does not answer its challenge
// (its subscriber has credentials too): once the challenge's time (64 x T1)
// is over the node releases the call, the caller gets its BYE, and nothing
// of the call is left.
TEST_F(UagateCallAuthDialog, UnansweredChallengeToTheCalleesByeReleasesTheCaller)
{
    ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
    const int seeded = RSS::rssSeedSubSip("2002", kRealm, "2002", kPassword);
    ::unsetenv("DAL_DB_FILE");
    ASSERT_EQ(seeded, RSS::RSS_OK);
    const sNodeMark before = markNode();
    const sCallRun call = runPastTheChallenge("call_uas_bye_auth_unanswered.xml", "call_uac_auth_byed.xml", false);
    expectPhonesPassed(call);
    const auto bBye = messagesStartingWith(call.bLog, "BYE ");
    ASSERT_EQ(bBye.size(), 1u) << call.bLog;
    EXPECT_TRUE(header(bBye.front(), "Authorization").empty());
    const auto challenges = messagesStartingWith(call.bLog, "SIP/2.0 401");
    ASSERT_FALSE(challenges.empty()) << call.bLog;
    EXPECT_NE(header(challenges.front(), "CSeq").find("BYE"), std::string::npos) << challenges.front();
    EXPECT_EQ(siptest::digestParam(header(challenges.front(), "WWW-Authenticate"), "realm"), kRealm) << challenges.front();
    const auto aBye = messagesStartingWith(call.aLog, "BYE ");
    ASSERT_EQ(aBye.size(), 1u) << call.report;
    expectCallCleared(before, {.answered = true, .cause = 16});
}

// The node's nonce secret is a setting: the nonces uagate gave before it was
// killed stay its own after the restart.
class UagateCallAuthKilled : public UagateCallAuth
{
protected:
    static void SetUpTestSuite()
    {
        s_extraConfig = "Quv/Sip/AuthNonceSecret = call-auth-test-secret-1\n";
        startAuthNode();
    }
    static void TearDownTestSuite()
    {
        UagateCallAuth::TearDownTestSuite();
        s_extraConfig.clear();
    }
};

// uagate is killed in an established call; the caller's BYE with the
// credentials of the challenge it had before the kill is put through with
// 200 (no new challenge: a phone that does not answer stale=true would lose
// its BYE), B gets its BYE and nothing of the call is left.
TEST_F(UagateCallAuthKilled, ByeWithTheCredentialsOfBeforeTheKillIsPutThrough)
{
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "", 90);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller =
        startSipp("call_uac_auth_bye_after_restart.xml", "caller", s_phonePort[0], credentials(kPassword), 90);
    ASSERT_TRUE(waitFor([&] {
        return readFile(caller.messages).find("SIP/2.0 200") != std::string::npos &&
               readFile(callee.messages).find("\nACK ") != std::string::npos;
    }))
        << readFile(caller.out) << readFile(caller.messages) << logs();

    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uagate11");
    ASSERT_GT(old, 0) << logs();
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_GT(waitRestarted("uagate11", old), 0) << logs();
    ASSERT_TRUE(uagatenode::waitReady("uagate11")) << logs();

    // The caller hangs up now: a MESSAGE of its call wakes its scenario (the
    // BYE takes the To of the MESSAGE, so it carries the dialog's).
    const std::string aBefore = readFile(caller.messages);
    const auto aOk = messagesStartingWith(aBefore, "SIP/2.0 200");
    ASSERT_FALSE(aOk.empty()) << aBefore;
    const std::string wake = "MESSAGE sip:2001@127.0.0.1:" + std::to_string(s_phonePort[0]) + " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-wake\r\n"
                             "From: <sip:test@127.0.0.1>;tag=wake\r\nTo: " + header(aOk.front(), "To") + "\r\n"
                             "Call-ID: " + header(aOk.front(), "Call-ID") + "\r\nCSeq: 1 MESSAGE\r\n"
                             "Content-Length: 0\r\n\r\n";
    ASSERT_TRUE(sendDatagram(wake, "127.0.0.1", s_phonePort[0]));
    EXPECT_EQ(finish(caller, 45000), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages) << logs();

    const std::string aLog = readFile(caller.messages);
    const auto challenges = messagesStartingWith(aLog, "SIP/2.0 401");
    ASSERT_EQ(challenges.size(), 1u) << aLog;   // the first INVITE's only
    const auto aBye = messagesStartingWith(aLog, "BYE ");
    ASSERT_EQ(aBye.size(), 1u) << aLog;
    EXPECT_EQ(siptest::digestParam(header(aBye.front(), "Authorization"), "nonce"),
              siptest::digestParam(header(challenges.front(), "WWW-Authenticate"), "nonce"))
        << aBye.front();
    std::string byeAnswer;
    for (const std::string& m : messagesStartingWith(aLog, "SIP/2.0 "))
        if (header(m, "CSeq").find("BYE") != std::string::npos)
            byeAnswer = m;
    EXPECT_EQ(byeAnswer.rfind("SIP/2.0 200", 0), 0u) << aLog;
    EXPECT_EQ(messagesStartingWith(readFile(callee.messages), "BYE ").size(), 1u) << readFile(callee.messages);

    // The restarted process reports what every start of uagate on this node
    // reports (see the recovery suite).
    expectCallCleared(before, {.answered = true, .cause = 16},
                      {"Failed to read VYT parameter", "Cannot read parameter", "Failed to read node IP address",
                       "of type SRS_TTUD_REGISTER_MSG"});
}

// A node whose settings name no nonce secret, as the kill tests' nodes: its
// uagate takes the node's own, kept in the run directory, so the nonces
// given before a kill stay its own after the restart too.
class UagateCallAuthKilledWithoutSecret : public UagateCallAuth
{
protected:
    static void SetUpTestSuite()
    {
        s_extraConfig = "Quv/Sip/Timer_T1 = 250\n";
        startAuthNode();
    }
    static void TearDownTestSuite()
    {
        UagateCallAuth::TearDownTestSuite();
        s_extraConfig.clear();
    }
};

// Calls of the subscriber are up when uagate is killed; the first request
// of the subscriber the new process sees is each call's BYE, with the
// credentials of the challenge the caller had before the kill. Every BYE is
// put through with 200 and no new challenge (a phone that does not answer
// a challenge to its BYE could not end its call), every callee gets its
// BYE and nothing of the calls is left.
TEST_F(UagateCallAuthKilledWithoutSecret, EveryByeFirstAfterTheRestartIsPutThrough)
{
    constexpr std::size_t kCalls = 5;
    const sNodeMark before = markNode();
    sSipp callee = startSipp("call_uas.xml", "callee", s_phonePort[1], "-m " + std::to_string(kCalls), 90);
    ASSERT_TRUE(listening(s_phonePort[1])) << readFile(callee.out);
    sSipp caller = startSipp("call_uac_auth_bye_after_restart.xml", "caller", s_phonePort[0],
                             credentials(kPassword) + " -r 10 -m " + std::to_string(kCalls), 90);
    ASSERT_TRUE(waitFor([&] {
        return messagesStartingWith(readFile(caller.messages), "SIP/2.0 200").size() == kCalls &&
               messagesStartingWith(readFile(callee.messages), "ACK ").size() == kCalls;
    }))
        << readFile(caller.out) << readFile(caller.messages) << logs();

    const pid_t old = lastLoggedPid(readFile(s_dir + "/log/vytnode.log"), "uagate11");
    ASSERT_GT(old, 0) << logs();
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_GT(waitRestarted("uagate11", old), 0) << logs();
    ASSERT_TRUE(uagatenode::waitReady("uagate11")) << logs();

    // Each call's caller hangs up now: a MESSAGE of its call wakes it (its
    // BYE takes the To of the MESSAGE, so it carries the dialog's).
    for (const std::string& ok : messagesStartingWith(readFile(caller.messages), "SIP/2.0 200"))
    {
        const std::string wake = "MESSAGE sip:2001@127.0.0.1:" + std::to_string(s_phonePort[0]) + " SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK-wake-" + header(ok, "Call-ID") + "\r\n"
                                 "From: <sip:test@127.0.0.1>;tag=wake\r\nTo: " + header(ok, "To") + "\r\n"
                                 "Call-ID: " + header(ok, "Call-ID") + "\r\nCSeq: 1 MESSAGE\r\n"
                                 "Content-Length: 0\r\n\r\n";
        ASSERT_TRUE(sendDatagram(wake, "127.0.0.1", s_phonePort[0]));
    }
    EXPECT_EQ(finish(caller, 45000), 0) << readFile(caller.out) << readFile(caller.messages) << logs();
    EXPECT_EQ(finish(callee, 60000), 0) << readFile(callee.out) << readFile(callee.messages) << logs();

    const std::string aLog = readFile(caller.messages);
    // The first INVITE of each call was challenged, nothing else.
    const auto challenges = messagesStartingWith(aLog, "SIP/2.0 401");
    EXPECT_EQ(challenges.size(), kCalls) << aLog;
    for (const std::string& c : challenges)
        EXPECT_NE(header(c, "CSeq").find("INVITE"), std::string::npos) << c;
    const auto byeAnswers = answersTo(messagesStartingWith(aLog, "SIP/2.0 "), "BYE");
    EXPECT_EQ(byeAnswers.size(), kCalls) << aLog;
    for (const std::string& answer : byeAnswers)
        EXPECT_EQ(answer.rfind("SIP/2.0 200", 0), 0u) << answer;
    EXPECT_EQ(messagesStartingWith(readFile(callee.messages), "BYE ").size(), kCalls) << readFile(callee.messages);
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools && storedCalls() == before.storedCalls; }, 45000))
        << "before: " << describe(before.pools) << " calls " << before.storedCalls << "\nafter:  "
        << describe(poolCounts()) << " calls " << storedCalls() << "\n"
        << logs();
}

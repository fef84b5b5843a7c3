// Calls end to end with digest authentication on: the caller's first INVITE
// is challenged with 401 and a fresh nonce, the INVITE that carries the
// credentials of the subscriber's password is put through; credentials of a
// wrong password are refused, the call never reaches the callee and the
// refusals show in the node's statistics; failed attempts beyond the limit
// are refused with 403.
#include "uagateCallFixture.h"

#include "RssSip.h"
#include "VytSta.h"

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

// The value of one parameter of a digest header value ("" when absent).
std::string digestParam(const std::string& value, const std::string& name)
{
    const std::regex param("[ ,]" + name + "=(\"([^\"]*)\"|([^, \t]*))", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(value, m, param))
        return std::string();
    return m[2].matched ? m[2].str() : m[3].str();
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
        startCallNode("Quv/Sip/AuthEnabled = VytTrue\n");
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        const int seeded = RSS::rssSeedSubSip("2001", kRealm, "2001", kPassword);
        ::unsetenv("DAL_DB_FILE");
        if (seeded != RSS::RSS_OK)
            s_startFailures += "the subscriber's credentials were not stored\n";
        s_nodeUsed = false;
    }

    // A test ran on the node since it started.
    static inline bool s_nodeUsed = false;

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
    EXPECT_EQ(digestParam(challenge, "realm"), kRealm) << challenge;
    EXPECT_EQ(digestParam(challenge, "algorithm"), "MD5") << challenge;
    const std::string nonce = digestParam(challenge, "nonce");
    EXPECT_TRUE(std::regex_match(nonce, std::regex("[0-9]+-[0-9a-f]{32}"))) << challenge;

    const auto invites = messagesStartingWith(aLog, "INVITE ");
    ASSERT_EQ(invites.size(), 2u) << aLog;
    EXPECT_TRUE(header(invites[0], "Authorization").empty());
    const std::string credentials = header(invites[1], "Authorization");
    EXPECT_EQ(digestParam(credentials, "username"), "2001") << credentials;
    EXPECT_EQ(digestParam(credentials, "nonce"), nonce) << credentials;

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

// Every request without valid credentials counts as an attempt on the
// caller's nonce; once the attempts pass the limit (five by default) the
// caller is refused with 403 and no further challenge.
TEST_F(UagateCallAuth, AttemptsBeyondTheLimitAreRefusedWithoutAChallenge)
{
    const sNodeMark before = markNode();
    // The first INVITE creates the caller's nonce; after that each request
    // without valid credentials is an attempt: the wrong password of the
    // first call is attempt 1, the two INVITEs of calls 2 and 3 are 2-5, and
    // the first INVITE of call 4 is the sixth, beyond the limit.
    std::string lastRefusal;
    for (int callNo = 1; callNo <= 4; ++callNo)
    {
        SCOPED_TRACE("call " + std::to_string(callNo));
        const sCallRun call = runCall(nullptr, "call_uac_auth.xml", credentials(std::string(kPassword) + "x"));
        EXPECT_EQ(call.callerStatus, 0) << call.report;
        const auto challenges = messagesStartingWith(call.aLog, "SIP/2.0 401");
        const auto refusals = messagesStartingWith(call.aLog, "SIP/2.0 403");
        EXPECT_EQ(challenges.size(), callNo < 4 ? 2u : 0u) << call.aLog;
        EXPECT_EQ(refusals.size(), callNo < 4 ? 0u : 1u) << call.aLog;
        if (!refusals.empty())
            lastRefusal = refusals.front();
    }
    EXPECT_NE(header(lastRefusal, "Warning").find("Failed to validate DA credentials - 8."), std::string::npos)
        << lastRefusal;
    EXPECT_TRUE(header(lastRefusal, "WWW-Authenticate").empty()) << lastRefusal;
    EXPECT_TRUE(waitFor([&] { return poolCounts() == before.pools; }))
        << "before: " << describe(before.pools) << "\nafter:  " << describe(poolCounts());
    EXPECT_EQ(cdrRows().size(), before.records);
}

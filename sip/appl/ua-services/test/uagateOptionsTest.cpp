// Out-of-dialog OPTIONS on the wire, on a node with digest authentication on
// and a clock the test moves: a phone's keep-alive passes the digest check by
// answering its challenge, a proxy's (an endpoint with the proxy bit) is
// answered unchallenged; a survivable proxy is answered once per restore
// interval, another proxy state and a keep-alive inside the interval are
// answered, and the interval ends when the clock passes it.
#include "uagateCallFixture.h"

#include "RssSip.h"

using namespace uagatecall;

namespace uagateoptions
{
constexpr const char* kRealm = "127.0.0.1";
constexpr const char* kPassword = "Op5wQ8rTz2Lm7Kc3";
constexpr int kRestoreIntervalMs = 60000;
} // namespace uagateoptions


class UagateOptions : public UagateCall
{
protected:
    // The proxy sends from the port of the fourth phone (2004 is not called
    // here); its endpoint is known by that address.
    static uint16_t proxyPort() { return s_phonePort[3]; }

    static void SetUpTestSuite()
    {
        s_extraNode = [] { return std::string("test-clock\n"); };
        s_extraSeed = [] {
            const std::string port = std::to_string(proxyPort());
            return "endpoint 6 16 attrs2=0x800\n"
                   "alias 127.0.0.1:" + port + " 6\n"
                   "contact 60 6 127.0.0.1 " + port + "\n";
        };
        startCallNode("Quv/Sip/AuthEnabled = VytTrue\nQuv/Sip/ProxyRestoreInterval = " +
                      std::to_string(uagateoptions::kRestoreIntervalMs) + "\n");
        s_extraNode = nullptr;
        s_extraSeed = nullptr;
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        const int seeded = RSS::rssSeedSubSip("2001", uagateoptions::kRealm, "2001", uagateoptions::kPassword);
        ::unsetenv("DAL_DB_FILE");
        if (seeded != RSS::RSS_OK)
            s_startFailures += "the subscriber's credentials were not stored\n";
    }

    struct sRun
    {
        int status = -1;
        std::string report;
        std::string messages;
    };
    static sRun run(const char* scenario, uint16_t port, const std::string& extra)
    {
        static int runs = 0;
        sSipp sipp = startSipp(scenario, ("options" + std::to_string(++runs)).c_str(), port, extra, 20);
        sRun r;
        r.status = finish(sipp, 40000);
        r.messages = readFile(sipp.messages);
        r.report = readFile(sipp.out) + r.messages;
        return r;
    }
    static std::string proxyKeys(const char* state)
    {
        return std::string("-key from_user proxy -key proxy_state ") + state;
    }
    static std::size_t count(const std::string& text, const std::string& what)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    static std::size_t ignoredCount()
    {
        return count(readFile(s_dir + "/log/uagate.trc"), "Survivability Mode Forced [0]- OPTIONS mesg ignored");
    }
};

// A phone's keep-alive is challenged and answered once it carries the
// subscriber's credentials; a proxy's keep-alive passes by the proxy bit of
// its endpoint.
TEST_F(UagateOptions, KeepAlivesPassTheDigestCheckByCredentialsOrByTheProxyBit)
{
    const sNodeMark before = markNode();
    const sRun phone = run("options_auth.xml", s_phonePort[0], std::string("-au 2001 -ap ") + uagateoptions::kPassword);
    EXPECT_EQ(phone.status, 0) << phone.report << logs();
    EXPECT_EQ(count(phone.messages, "SIP/2.0 401"), 1u) << phone.messages;
    const sRun proxy = run("options_state.xml", proxyPort(), proxyKeys("active"));
    EXPECT_EQ(proxy.status, 0) << proxy.report << logs();
    EXPECT_EQ(count(proxy.messages, "SIP/2.0 401"), 0u) << proxy.messages;
    expectPoolsBack(before);
}

// The restore interval runs from the last answer to a survivable proxy:
// the next survivable OPTIONS inside it goes unanswered while a keep-alive
// right after it and another proxy state are answered; once the clock has
// passed the interval the survivable proxy is answered again.
TEST_F(UagateOptions, ASurvivableProxyIsAnsweredOncePerRestoreInterval)
{
    const sNodeMark before = markNode();
    const std::size_t ignoredBefore = ignoredCount();
    const sRun first = run("options_state.xml", proxyPort(), proxyKeys("survivable"));
    EXPECT_EQ(first.status, 0) << first.report << logs();

    const sRun inside = run("options_ignored.xml", proxyPort(), proxyKeys("survivable"));
    EXPECT_EQ(inside.status, 0) << inside.report << logs();
    EXPECT_EQ(count(inside.messages, "SIP/2.0 200"), 1u) << inside.messages;
    EXPECT_EQ(ignoredCount(), ignoredBefore + 1) << logs();

    const sRun otherState = run("options_state.xml", proxyPort(), proxyKeys("survivable-pending"));
    EXPECT_EQ(otherState.status, 0) << otherState.report << logs();

    ASSERT_TRUE(advanceClock(uagateoptions::kRestoreIntervalMs / 1000 + 1)) << readFile(s_dir + "/vytclock.out");
    const sRun after = run("options_state.xml", proxyPort(), proxyKeys("survivable"));
    EXPECT_EQ(after.status, 0) << after.report << logs();
    EXPECT_EQ(ignoredCount(), ignoredBefore + 1) << logs();
    expectPoolsBack(before);
}

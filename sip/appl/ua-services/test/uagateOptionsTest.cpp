// Out-of-dialog OPTIONS on the wire, on a node with digest authentication on
// and a clock the test moves: a phone's keep-alive passes the digest check by
// answering its challenge, a proxy's (an endpoint with the proxy bit) is
// answered unchallenged; a survivable proxy is answered once per restore
// interval, another proxy state and a keep-alive inside the interval are
// answered, and the interval ends when the clock passes it. A statically
// registered TLS gateway's keep-alive on a new connection sends one contact
// change to the provisioning process (played by the test, which stores the
// handle as the provisioning would); the next on the same connection sends
// none.
#include "uagateCallFixture.h"

#include "RssSip.h"
#include "TtudTestCerts.h"
#include "XdmEndpointContact.h"
#include "XlaContactList.h"

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

using namespace uagatecall;

namespace uagateoptions
{
constexpr const char* kRealm = "127.0.0.1";
constexpr const char* kPassword = "Op5wQ8rTz2Lm7Kc3";
constexpr int kRestoreIntervalMs = 60000;
// The TLS gateway: its endpoint, its static contact, the address its
// requests name.
constexpr int32_t kGatewayEp = 7;
constexpr int32_t kGatewayBinding = 70;
constexpr int kGatewayPort = 5999;
constexpr int32_t kContactChange = 0x1000684;

// One TLS connection of the gateway to the node: OPTIONS out, the answer in.
class cTlsGateway
{
public:
    explicit cTlsGateway(uint16_t nodePort)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(nodePort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_ctx == nullptr || m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return;
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        m_up = SSL_connect(m_ssl) == 1;
    }
    ~cTlsGateway()
    {
        if (m_ssl != nullptr)
        {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        if (m_fd >= 0)
            ::close(m_fd);
        SSL_CTX_free(m_ctx);
    }
    cTlsGateway(const cTlsGateway&) = delete;
    cTlsGateway& operator=(const cTlsGateway&) = delete;
    bool up() const { return m_up; }

    // Sends a keep-alive and waits (bounded) for its whole answer; the
    // answer's status line, "" when none came.
    std::string keepAlive(int n)
    {
        const std::string id = std::to_string(n);
        const std::string at = "127.0.0.1:" + std::to_string(kGatewayPort);
        const std::string text = "OPTIONS sip:127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/TLS " + at + ";branch=z9hG4bKtls" + id +
                                 "\r\nFrom: <sip:gw@" + at + ">;tag=tls" + id + "\r\nTo: <sip:127.0.0.1>\r\n"
                                 "Call-ID: tls" + id + "@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nContact: <sip:gw@" + at +
                                 ";transport=tls>\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
        if (!m_up || SSL_write(m_ssl, text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size()))
            return "";
        std::string in;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (in.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end)
        {
            if (SSL_pending(m_ssl) == 0)
            {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 200) != 1)
                    continue;
            }
            char buf[4096];
            const int got = SSL_read(m_ssl, buf, sizeof buf);
            if (got <= 0)
                break;
            in.append(buf, static_cast<std::size_t>(got));
        }
        return in.substr(0, in.find("\r\n"));
    }

private:
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
    bool m_up = false;
};
} // namespace uagateoptions


class UagateOptions : public UagateCall
{
protected:
    // The proxy sends from the port of the fourth phone (2004 is not called
    // here); its endpoint is known by that address.
    static uint16_t proxyPort() { return s_phonePort[3]; }

    static void SetUpTestSuite()
    {
        if (!ttudtest::makeTestPki(s_pki))
            s_startFailures += "the test certificates were not made\n";
        s_tlsPort = uagatenode::reservedPort();
        const uint16_t mtlsPort = uagatenode::reservedPort();
        s_transportArgs = " --tls-cert " + s_pki.m_serverCert + " --tls-key " + s_pki.m_serverKey;
        s_extraNode = [] { return std::string("test-clock\n"); };
        s_extraSeed = [] {
            using namespace uagateoptions;
            const std::string port = std::to_string(proxyPort());
            const std::string gw = std::to_string(kGatewayEp);
            return "endpoint 6 16 attrs2=0x800\n"
                   "alias 127.0.0.1:" + port + " 6\n"
                   "contact 60 6 127.0.0.1 " + port + "\n"
                   "endpoint " + gw + " 16 attrs2=0x800\n"
                   "alias 127.0.0.1:" + std::to_string(kGatewayPort) + " " + gw + "\n"
                   "contact " + std::to_string(kGatewayBinding) + " " + gw + " 127.0.0.1 " +
                   std::to_string(kGatewayPort) + " attrs=" + std::to_string(XLA::XLA_CONTACT_ATTR_TLS) + "\n";
        };
        startCallNode("Quv/Sip/AuthEnabled = VytTrue\nQuv/Sip/ProxyRestoreInterval = " +
                      std::to_string(uagateoptions::kRestoreIntervalMs) + "\nQuv/Sip/IpPortTLS = " +
                      std::to_string(s_tlsPort) + "\nQuv/Sip/IpPortMTLS = " + std::to_string(mtlsPort) + "\n");
        s_transportArgs.clear();
        s_extraNode = nullptr;
        s_extraSeed = nullptr;
        ::setenv("DAL_DB_FILE", (s_dir + "/data/node.db").c_str(), 1);
        const int seeded = RSS::rssSeedSubSip("2001", uagateoptions::kRealm, "2001", uagateoptions::kPassword);
        ::unsetenv("DAL_DB_FILE");
        if (seeded != RSS::RSS_OK)
            s_startFailures += "the subscriber's credentials were not stored\n";
        XLA::xlaSetDbPath(s_dir + "/data/translation.db");
        VytComRegInfo_t reg{};
        std::snprintf(reg.logicalName, sizeof reg.logicalName, "XdmSipAlias");
        if (VytComRegister(2, &reg) != VytSuccess)
            s_startFailures += "the test could not play the provisioning process\n";
    }
    static void TearDownTestSuite()
    {
        VytComUnregister();
        XLA::xlaSetDbPath("");
        UagateCall::TearDownTestSuite();
        ttudtest::removeTestPki(s_pki);
    }

    // The contact changes that reached the provisioning process (each
    // decoded): waits (bounded) for the expected number, then takes what
    // else is queued. Each change is sent before the OPTIONS is answered, so
    // after the answer every change it caused is queued here already.
    static std::vector<XdmEndpointContact_t> contactChanges(std::size_t expected)
    {
        std::vector<XdmEndpointContact_t> changes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do
        {
            VytComMsg_t msg{0, 0, 0, nullptr};
            VytComMsgInfo_t info{};
            if (VytComReceiveMessage(&msg, &info, 1, 100, 0) != VytSuccess)
            {
                if (changes.size() >= expected)
                    break;
                continue;
            }
            if (msg.type == uagateoptions::kContactChange && msg.data != nullptr)
            {
                XdmEndpointContact_t contact;
                int remaining = msg.length;
                if (contact.decode(static_cast<const unsigned char*>(msg.data), remaining) > 0)
                    changes.push_back(contact);
            }
            std::free(msg.data);
        } while (std::chrono::steady_clock::now() < end);
        return changes;
    }

    static inline ttudtest::sTestPki s_pki;
    static inline uint16_t s_tlsPort = 0;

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
        return count(uagateTraces(s_dir), "Survivability Mode Forced [0]- OPTIONS mesg ignored");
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
    // The trace line may reach the trace file after sipp has ended.
    EXPECT_TRUE(waitFor([&] { return ignoredCount() == ignoredBefore + 1; }, 10000))
        << ignoredCount() << " ignored, " << ignoredBefore << " before\n" << logs();

    const sRun otherState = run("options_state.xml", proxyPort(), proxyKeys("survivable-pending"));
    EXPECT_EQ(otherState.status, 0) << otherState.report << logs();

    ASSERT_TRUE(advanceClock(uagateoptions::kRestoreIntervalMs / 1000 + 1)) << readFile(s_dir + "/vytclock.out");
    const sRun after = run("options_state.xml", proxyPort(), proxyKeys("survivable"));
    EXPECT_EQ(after.status, 0) << after.report << logs();
    EXPECT_EQ(ignoredCount(), ignoredBefore + 1) << logs();
    expectPoolsBack(before);
}

// The TLS gateway's keep-alive on a new connection: one contact change with
// the connection's handle for its static contact; stored, the next
// keep-alive on that connection changes nothing; a keep-alive on another
// connection sends the change again, with that connection's handle.
TEST_F(UagateOptions, ATlsGatewaysNewConnectionChangesItsContactOnce)
{
    using namespace uagateoptions;
    const sNodeMark before = markNode();
    XLA::XlaContact stored;
    {
        cTlsGateway first(s_tlsPort);
        ASSERT_TRUE(first.up()) << logs();
        EXPECT_EQ(first.keepAlive(1), "SIP/2.0 200 OK") << logs();
        const std::vector<XdmEndpointContact_t> changes = contactChanges(1);
        ASSERT_EQ(changes.size(), 1u) << logs();
        EXPECT_EQ(changes[0].m_id, kGatewayBinding);
        EXPECT_EQ(changes[0].m_endpointId, kGatewayEp);
        EXPECT_EQ(changes[0].m_transportType, 4);
        EXPECT_GE(changes[0].m_connectionId, 0);
        // Stored as the provisioning would: the contact follows the connection.
        XLA::XlaContactListReqMsg req;
        req.m_epId = kGatewayEp;
        XLA::XlaContactListReplyMsg reply;
        ASSERT_EQ(XLA::xlaGetContactList(req, reply), 1);
        ASSERT_EQ(reply.m_numContacts, 1);
        const XLA::XlaContact was = reply.m_contacts[0];
        stored = was;
        stored.m_connId = changes[0].m_connectionId;
        stored.m_connPath = changes[0].m_connectionPath;
        ASSERT_EQ(XLA::xlaRewriteContact(kGatewayEp, was, stored), 0);
        EXPECT_EQ(first.keepAlive(2), "SIP/2.0 200 OK") << logs();
        EXPECT_TRUE(contactChanges(0).empty()) << "the stored connection needs no change";
    }
    cTlsGateway second(s_tlsPort);
    ASSERT_TRUE(second.up()) << logs();
    EXPECT_EQ(second.keepAlive(3), "SIP/2.0 200 OK") << logs();
    const std::vector<XdmEndpointContact_t> changes = contactChanges(1);
    ASSERT_EQ(changes.size(), 1u) << logs();
    EXPECT_EQ(changes[0].m_id, kGatewayBinding);
    EXPECT_NE(changes[0].m_connectionId, stored.m_connId);
    expectPoolsBack(before);
}

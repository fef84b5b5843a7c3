// TLS on the engine with certificates made at test time: SIP over TLS in and
// out, mutual TLS with the peer's common name in the transport-in trailer,
// refusal of peers without (or with untrusted) certificates, and the CSTA
// TLS listener (register word 368 = 3).
#include "TtudTestCerts.h"
#include "TtudTestUtil.h"
#include "TtudTls.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>

#include <memory>

using namespace ttudtest;

namespace
{
// Blocking TLS end point of the tests.
class cTlsPeer
{
public:
    cTlsPeer(bool server, const std::string& ca, const std::string& cert, const std::string& key,
             bool requireClientCert = false)
    {
        m_ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
        if (!ca.empty())
        {
            SSL_CTX_load_verify_locations(m_ctx, ca.c_str(), nullptr);
            SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER | (requireClientCert ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0),
                               nullptr);
        }
        if (!cert.empty())
        {
            SSL_CTX_use_certificate_file(m_ctx, cert.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(m_ctx, key.c_str(), SSL_FILETYPE_PEM);
        }
    }
    SSL* ssl() const { return m_ssl; }
    // Common name of the certificate the other side presented, "" when none.
    std::string peerName() const
    {
        const X509* cert = SSL_get0_peer_certificate(m_ssl);
        char buf[256] = {};
        if (cert == nullptr ||
            X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf) <= 0)
            return "";
        return buf;
    }
    ~cTlsPeer()
    {
        if (m_ssl != nullptr)
            SSL_free(m_ssl);
        SSL_CTX_free(m_ctx);
    }
    // Runs the handshake on the connected socket; true on success.
    bool handshake(cSock sock, bool server)
    {
        m_sock = std::move(sock);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_sock.fd());
        const int r = server ? SSL_accept(m_ssl) : SSL_connect(m_ssl);
        ERR_clear_error();
        return r == 1;
    }
    bool write(const std::string& s) { return SSL_write(m_ssl, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size()); }
    // Reads until n bytes arrived; false on time-out, error or end.
    bool read(std::size_t n, std::string& out, int timeoutMs = 5000)
    {
        out.clear();
        while (out.size() < n)
        {
            if (SSL_pending(m_ssl) == 0)
            {
                pollfd p{m_sock.fd(), POLLIN, 0};
                if (poll(&p, 1, timeoutMs) != 1)
                    return false;
            }
            char buf[16384];
            const int r = SSL_read(m_ssl, buf, sizeof buf);
            if (r <= 0)
                return false;
            out.append(buf, static_cast<std::size_t>(r));
        }
        return true;
    }
    // True when the other side ends the session or the connection.
    bool waitClosed()
    {
        std::string s;
        return !read(1, s);
    }
    const cSock& sock() const { return m_sock; }

private:
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    cSock m_sock;
};

class TtudTlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pki = new sTestPki;
        ASSERT_TRUE(makeTestPki(*s_pki));
    }
    static void TearDownTestSuite()
    {
        removeTestPki(*s_pki);
        delete s_pki;
    }
    static sTtudEngineConfig config()
    {
        sTtudEngineConfig cfg;
        cfg.m_tlsCertFile = s_pki->m_serverCert;
        cfg.m_tlsKeyFile = s_pki->m_serverKey;
        cfg.m_tlsCaFile = s_pki->m_caFile;
        return cfg;
    }
    void SetUp() override { startEngine(config()); }
    // Runs a fresh engine with this configuration.
    void startEngine(const sTtudEngineConfig& cfg)
    {
        if (m_engine)
        {
            m_engine->stop();
            m_engine->join();
        }
        m_engine = std::make_unique<cTtudEngine>(m_sink, cfg);
        std::string error;
        ASSERT_TRUE(m_engine->init(error)) << error;
        ASSERT_TRUE(m_engine->start());
    }
    void TearDown() override
    {
        m_engine->stop();
        m_engine->join();
    }
    void post(uint32_t type, const std::vector<uint8_t>& body)
    {
        m_engine->post("uagate11", type, body.data(), body.size());
        m_engine->sync();
    }
    uint16_t listen(int32_t mode, const char* receiver, int32_t sslType)
    {
        post(SRS_TTUD_REGISTER_MSG, makeRegister(WIB_TT_TLS, "127.0.0.1", 0, mode, receiver, sslType));
        for (const sTtudListenInfo& l : m_engine->listeners())
            if (l.m_receiver == receiver)
                return l.m_port;
        return 0;
    }
    sIn takeIn()
    {
        sIn in{};
        EXPECT_TRUE(m_sink.takeIn(in));
        return in;
    }

    static sTestPki* s_pki;
    cFakeSink m_sink;
    std::unique_ptr<cTtudEngine> m_engine;
};
sTestPki* TtudTlsTest::s_pki = nullptr;

// Certificates (and revocation lists) in a context's trust store.
int trusted(SSL_CTX* ctx)
{
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(ctx)));
}
} // namespace

// Without a configured authority file the client trusts the system's store,
// read by the first outgoing session (once), not by the start; a configured
// file is read at the start, so that a wrong one stops it.
TEST_F(TtudTlsTest, TheSystemTrustStoreIsReadByTheFirstOutgoingSessionAConfiguredOneAtTheStart)
{
    SSL_CTX* system = SSL_CTX_new(TLS_client_method());
    ASSERT_EQ(SSL_CTX_set_default_verify_paths(system), 1);
    const int systemCount = trusted(system);
    SSL_CTX_free(system);
    if (systemCount == 0)
    {
        GTEST_SKIP() << "the system's trust store holds no certificate";
    }

    std::string error;
    ttud::cTtudTls lazy;
    ASSERT_TRUE(lazy.init(sTtudEngineConfig{}, error)) << error;
    ASSERT_NE(lazy.clientCtx(), nullptr);
    EXPECT_EQ(trusted(lazy.clientCtx()), 0);
    EXPECT_EQ(lazy.clientSessionCtx(), lazy.clientCtx());
    EXPECT_EQ(trusted(lazy.clientCtx()), systemCount);
    EXPECT_EQ(lazy.clientSessionCtx(), lazy.clientCtx());
    EXPECT_EQ(trusted(lazy.clientCtx()), systemCount);

    ttud::cTtudTls configured;
    ASSERT_TRUE(configured.init(config(), error)) << error;
    EXPECT_EQ(trusted(configured.clientCtx()), 1);
    EXPECT_EQ(configured.clientSessionCtx(), configured.clientCtx());
    EXPECT_EQ(trusted(configured.clientCtx()), 1);

    sTtudEngineConfig missing = config();
    missing.m_tlsCaFile = s_pki->m_dir + "/no-such-ca.pem";
    ttud::cTtudTls refused;
    EXPECT_FALSE(refused.init(missing, error));
}

TEST_F(TtudTlsTest, SipOverTlsInAndBackOnTheSameConnection)
{
    const uint16_t port = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
    ASSERT_NE(port, 0);
    cTlsPeer phone(false, s_pki->m_caFile, "", "");
    ASSERT_TRUE(phone.handshake(cSock::tcpConnect("127.0.0.1", port), false)); // verifies the node's certificate
    const std::string req = sipRequest("REGISTER", "", "tls1");
    ASSERT_TRUE(phone.write(req));
    const sIn in = takeIn();
    EXPECT_EQ(in.m_text, req);
    EXPECT_EQ(in.m_head.transport, WIB_TT_TLS);
    EXPECT_GT(in.m_head.conHdl, 0);
    EXPECT_EQ(in.m_head.remotePort, phone.sock().localPort());
    EXPECT_EQ(in.m_commonName, "");

    const std::string resp = "SIP/2.0 200 OK\r\nCall-ID: tls1\r\nContent-Length: 0\r\n\r\n";
    post(SRS_TTUD_OUT_MSG, makeOut(1, 200, in.m_head.conHdl, WIB_TT_TLS, "127.0.0.1", port, "127.0.0.1",
                                   in.m_head.remotePort, resp));
    std::string got;
    ASSERT_TRUE(phone.read(resp.size(), got));
    EXPECT_EQ(got, resp);
}

// Over TLS as over TCP: a request of another SIP version is handed on, and
// a junk line after a request leaves that request's answer to go out on the
// session before it ends.
TEST_F(TtudTlsTest, OverTlsAnotherVersionIsHandedOnAndJunkEndsTheSessionAfterTheAnswer)
{
    const uint16_t port = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
    ASSERT_NE(port, 0);
    cTlsPeer phone(false, s_pki->m_caFile, "", "");
    ASSERT_TRUE(phone.handshake(cSock::tcpConnect("127.0.0.1", port), false));
    std::string badvers = sipRequest("OPTIONS", "", "tls-badvers");
    badvers.replace(badvers.find("SIP/2.0\r\n"), 7, "SIP/7.0");
    const std::string req = sipRequest("REGISTER", "", "tls-junk");
    ASSERT_TRUE(phone.write(badvers + req + "this line frames nothing\r\n"));
    EXPECT_EQ(takeIn().m_text, badvers);
    const sIn in = takeIn();
    EXPECT_EQ(in.m_text, req);
    const std::string resp = "SIP/2.0 401 Unauthorized\r\nCall-ID: tls-junk\r\nContent-Length: 0\r\n\r\n";
    post(SRS_TTUD_OUT_MSG, makeOut(1, 401, in.m_head.conHdl, WIB_TT_TLS, "127.0.0.1", port, "127.0.0.1",
                                   in.m_head.remotePort, resp));
    std::string got;
    ASSERT_TRUE(phone.read(resp.size(), got));
    EXPECT_EQ(got, resp);
    EXPECT_TRUE(phone.waitClosed());
    EXPECT_EQ(m_sink.count(SRS_TTUD_ERROR_MSG), 0u);
}

TEST_F(TtudTlsTest, MutualTlsCarriesTheCommonNameAndRefusesPeersWithoutAValidCertificate)
{
    const uint16_t port = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_MUTUAL);
    {
        cTlsPeer phone(false, s_pki->m_caFile, s_pki->m_clientCert, s_pki->m_clientKey);
        ASSERT_TRUE(phone.handshake(cSock::tcpConnect("127.0.0.1", port), false));
        const std::string req = sipRequest("INVITE", "", "mtls");
        ASSERT_TRUE(phone.write(req));
        const sIn in = takeIn();
        EXPECT_EQ(in.m_text, req);
        EXPECT_EQ(in.m_commonName, "phone-17");
    }
    struct sCase
    {
        const char* m_name;
        std::string m_cert, m_key;
    };
    for (const sCase& c : {sCase{"no certificate", "", ""}, sCase{"untrusted certificate", s_pki->m_rogueCert, s_pki->m_rogueKey}})
    {
        cTlsPeer intruder(false, s_pki->m_caFile, c.m_cert, c.m_key);
        intruder.handshake(cSock::tcpConnect("127.0.0.1", port), false); // TLS 1.3 may finish on the client side
        intruder.write(sipRequest("INVITE", "", "intruder"));
        sNotice n;
        EXPECT_TRUE(m_sink.waitNotice(TTUD_NOTICE_TLS_FAILED, n)) << c.m_name;
        EXPECT_TRUE(intruder.waitClosed()) << c.m_name;
    }
    EXPECT_EQ(m_sink.count(SRS_TTUD_IN_MSG), 1u);
}

TEST_F(TtudTlsTest, CstaTlsListenerAnnouncesAfterTheHandshake)
{
    const uint16_t port = listen(TTUD_CON_MGMT_NOTIFY, "ctigate_G1", SSL_TYPE_CSTA_TLS);
    cTlsPeer app(false, s_pki->m_caFile, s_pki->m_clientCert, s_pki->m_clientKey);
    ASSERT_TRUE(app.handshake(cSock::tcpConnect("127.0.0.1", port), false));
    sSent s;
    ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_NEW_MSG, s));
    const int32_t h = as<ttudConNew_t>(s.m_body).conHdl;
    post(SRS_TTUD_CON_ACCEPT_MSG, bytesOf(ttudConAccept_t{h, SRS_TTUD_CON_ACCEPT_MSG, h}));
    const std::string frame = cstaFrame("7", "<SystemRegister/>");
    ASSERT_TRUE(app.write(frame));
    const sIn in = takeIn();
    EXPECT_EQ(in.m_text, frame);
    EXPECT_EQ(in.m_head.transport, WIB_TT_TLS);
    EXPECT_EQ(in.m_head.conHdl, h);
}

TEST_F(TtudTlsTest, OutgoingTlsVerifiesTheServer)
{
    const uint16_t own = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
    // A trusted server gets the text.
    {
        cSock server = cSock::tcpListen("127.0.0.1");
        const std::string req = sipRequest("OPTIONS", "", "tlsout");
        post(SRS_TTUD_OUT_MSG, makeOut(12, 0, -1, WIB_TT_TLS, "127.0.0.1", own, "127.0.0.1", server.localPort(), req));
        cTlsPeer peer(true, "", s_pki->m_serverCert, s_pki->m_serverKey);
        ASSERT_TRUE(peer.handshake(server.accept(), true));
        std::string got;
        ASSERT_TRUE(peer.read(req.size(), got));
        EXPECT_EQ(got, req);
        sSent res;
        ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_REQ_RES_MSG, res));
        EXPECT_EQ(as<ttudConReqRes_t>(res.m_body).seqNum, 12);
    }
    // A server whose certificate does not chain to the trusted authorities:
    // the text is not sent and the sender gets the error reply.
    {
        cSock server = cSock::tcpListen("127.0.0.1");
        const auto out = makeOut(13, 0, -1, WIB_TT_TLS, "127.0.0.1", own, "127.0.0.1", server.localPort(),
                                 sipRequest("OPTIONS", "", "rogue"));
        post(SRS_TTUD_OUT_MSG, out);
        cTlsPeer rogue(true, "", s_pki->m_rogueCert, s_pki->m_rogueKey);
        rogue.handshake(server.accept(), true);
        sSent err;
        ASSERT_TRUE(m_sink.take(SRS_TTUD_ERROR_MSG, err));
        const auto e = as<ttudError_t>(err.m_body);
        EXPECT_EQ(e.reason, TTUD_ERR_CONNECT_FAILED);
        EXPECT_EQ(e.ctxIdx, 13);
        EXPECT_EQ(e.messageLen, static_cast<int32_t>(out.size()));
        // Nothing of the SIP text reached the rogue server.
        std::string got;
        EXPECT_FALSE(rogue.read(1, got, 500));
        EXPECT_EQ(got, "");
    }
}

// The server must prove the name it is reached by (RFC 6125): its address
// as an iPAddress subjectAltName, or the name configured for that address
// as a DNS subjectAltName; a common name is no proof.
TEST_F(TtudTlsTest, OutgoingTlsChecksTheServersName)
{
    struct sCase
    {
        const char* what;
        const char* peerName;   // configured for 127.0.0.1, or null
        std::string cert, key;
        bool accepted;
    } cases[] = {
        {"address in the certificate", nullptr, s_pki->m_serverCert, s_pki->m_serverKey, true},
        {"another name only, the address as common name", nullptr, s_pki->m_otherCert, s_pki->m_otherKey, false},
        {"a DNS name where the address is expected", nullptr, s_pki->m_namedCert, s_pki->m_namedKey, false},
        {"the configured name", "sip.example", s_pki->m_namedCert, s_pki->m_namedKey, true},
        {"another name than the configured one", "sip.example", s_pki->m_otherCert, s_pki->m_otherKey, false},
        {"the address, but a name is configured", "sip.example", s_pki->m_serverCert, s_pki->m_serverKey, false},
    };
    int seq = 40;
    for (const sCase& c : cases)
    {
        sTtudEngineConfig cfg = config();
        if (c.peerName != nullptr)
            cfg.m_tlsPeerNames["127.0.0.1"] = c.peerName;
        startEngine(cfg);
        const uint16_t own = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
        cSock server = cSock::tcpListen("127.0.0.1");
        const std::string req = sipRequest("OPTIONS", "", "name" + std::to_string(seq));
        post(SRS_TTUD_OUT_MSG, makeOut(++seq, 0, -1, WIB_TT_TLS, "127.0.0.1", own, "127.0.0.1", server.localPort(), req));
        cTlsPeer peer(true, "", c.cert, c.key);
        peer.handshake(server.accept(), true);
        std::string got;
        sSent res;
        if (c.accepted)
        {
            EXPECT_TRUE(peer.read(req.size(), got)) << c.what;
            EXPECT_EQ(got, req) << c.what;
            EXPECT_TRUE(m_sink.take(SRS_TTUD_CON_REQ_RES_MSG, res)) << c.what;
        }
        else
        {
            ASSERT_TRUE(m_sink.take(SRS_TTUD_ERROR_MSG, res)) << c.what;
            EXPECT_EQ(as<ttudError_t>(res.m_body).reason, TTUD_ERR_CONNECT_FAILED) << c.what;
            EXPECT_FALSE(peer.read(1, got, 300)) << c.what;
        }
    }
}

// A server that asks for a client certificate gets the configured client
// certificate, or none: never the node's server certificate.
TEST_F(TtudTlsTest, OutgoingTlsPresentsTheConfiguredClientCertificateOrNone)
{
    for (const bool configured : {false, true})
    {
        sTtudEngineConfig cfg = config();
        if (configured)
        {
            cfg.m_tlsClientCertFile = s_pki->m_clientCert;
            cfg.m_tlsClientKeyFile = s_pki->m_clientKey;
        }
        startEngine(cfg);
        const uint16_t own = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
        cSock server = cSock::tcpListen("127.0.0.1");
        const std::string req = sipRequest("OPTIONS", "", configured ? "withcert" : "nocert");
        post(SRS_TTUD_OUT_MSG, makeOut(configured ? 61 : 60, 0, -1, WIB_TT_TLS, "127.0.0.1", own, "127.0.0.1",
                                       server.localPort(), req));
        // The server asks (and requires, when one is configured).
        cTlsPeer peer(true, s_pki->m_caFile, s_pki->m_serverCert, s_pki->m_serverKey, configured);
        ASSERT_TRUE(peer.handshake(server.accept(), true)) << configured;
        std::string got;
        ASSERT_TRUE(peer.read(req.size(), got));
        EXPECT_EQ(peer.peerName(), configured ? "phone-17" : "") << configured;
    }
}

namespace
{
// A TLS 1.2 client of the tests that can resume a session and restrict its suites.
class cTls12Client
{
public:
    cTls12Client(const sTestPki& pki, const char* ciphers = nullptr)
    {
        m_ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_max_proto_version(m_ctx, TLS1_2_VERSION);
        SSL_CTX_load_verify_locations(m_ctx, pki.m_caFile.c_str(), nullptr);
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_use_certificate_file(m_ctx, pki.m_clientCert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(m_ctx, pki.m_clientKey.c_str(), SSL_FILETYPE_PEM);
        if (ciphers != nullptr)
            SSL_CTX_set_cipher_list(m_ctx, ciphers);
    }
    ~cTls12Client()
    {
        end(false);
        SSL_SESSION_free(m_session);
        SSL_CTX_free(m_ctx);
    }
    // Connects and runs the handshake, offering the session of the last
    // connection when there is one; true on success.
    bool connect(uint16_t port)
    {
        m_sock = cSock::tcpConnect("127.0.0.1", port);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_sock.fd());
        if (m_session != nullptr)
            SSL_set_session(m_ssl, m_session);
        const bool ok = SSL_connect(m_ssl) == 1;
        ERR_clear_error();
        return ok;
    }
    bool resumed() const { return m_ssl != nullptr && SSL_session_reused(m_ssl) == 1; }
    bool write(const std::string& s)
    {
        return SSL_write(m_ssl, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
    }
    // Ends the connection, keeping its session; with close_notify or without.
    void end(bool notify)
    {
        if (m_ssl == nullptr)
            return;
        SSL_SESSION_free(m_session);
        m_session = SSL_get1_session(m_ssl);
        if (notify)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        m_sock.close();
    }

private:
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    SSL_SESSION* m_session = nullptr;
    cSock m_sock;
};
} // namespace

// A client that comes back with its saved TLS 1.2 session resumes it on
// every TLS type; where the point verifies clients the resumed session still
// carries the common name of the certificate verified at the first handshake.
TEST_F(TtudTlsTest, AClientComingBackWithItsSessionIsServedOnEveryTlsType)
{
    struct sCase
    {
        int32_t m_sslType;
        int32_t m_mode;
        const char* m_receiver;
    };
    for (const sCase& c : {sCase{SSL_TYPE_NORMAL, TTUD_CON_MGMT_NONE, "uagate_G1"},
                           sCase{SSL_TYPE_MUTUAL, TTUD_CON_MGMT_NONE, "uagate_G2"},
                           sCase{SSL_TYPE_CSTA_TLS, TTUD_CON_MGMT_NOTIFY, "ctigate_G1"}})
    {
        const uint16_t port = listen(c.m_mode, c.m_receiver, c.m_sslType);
        ASSERT_NE(port, 0);
        cTls12Client client(*s_pki);
        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE(client.connect(port)) << "type " << c.m_sslType << ", connection " << round + 1;
            EXPECT_EQ(client.resumed(), round == 1) << "type " << c.m_sslType;
            if (c.m_mode == TTUD_CON_MGMT_NONE)
            {
                const std::string req = sipRequest("OPTIONS", "", "resume" + std::to_string(round));
                ASSERT_TRUE(client.write(req));
                const sIn in = takeIn();
                EXPECT_EQ(in.m_text, req);
                EXPECT_EQ(in.m_commonName, c.m_sslType == SSL_TYPE_MUTUAL ? "phone-17" : "");
            }
            client.end(true);
        }
    }
    sNotice n;
    EXPECT_FALSE(m_sink.waitNotice(TTUD_NOTICE_TLS_FAILED, n, 200)) << n.m_text;
}

// Answers on a connection this side opened carry no common name: the layout
// keeps that field for the client certificates of mutual TLS.
TEST_F(TtudTlsTest, AnOutgoingConnectionCarriesNoCommonName)
{
    const uint16_t own = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
    cSock server = cSock::tcpListen("127.0.0.1");
    const std::string req = sipRequest("OPTIONS", "", "cnout");
    post(SRS_TTUD_OUT_MSG, makeOut(21, 0, -1, WIB_TT_TLS, "127.0.0.1", own, "127.0.0.1", server.localPort(), req));
    cTlsPeer peer(true, "", s_pki->m_serverCert, s_pki->m_serverKey);
    ASSERT_TRUE(peer.handshake(server.accept(), true));
    std::string got;
    ASSERT_TRUE(peer.read(req.size(), got));
    const std::string resp = "SIP/2.0 200 OK\r\nCall-ID: cnout\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(peer.write(resp));
    const sIn in = takeIn();
    EXPECT_EQ(in.m_text, resp);
    EXPECT_EQ(in.m_commonName, "");
}

// TLS 1.2 offers only ECDHE with an AEAD cipher; a peer that leaves without
// close_notify has closed, not failed.
TEST_F(TtudTlsTest, Tls12TakesOnlyForwardSecretAeadSuitesAndACloseWithoutNotifyIsAClose)
{
    const uint16_t port = listen(TTUD_CON_MGMT_NONE, "uagate_G1", SSL_TYPE_NORMAL);
    {
        cTls12Client cbc(*s_pki, "ECDHE-ECDSA-AES128-SHA");
        EXPECT_FALSE(cbc.connect(port));
        sNotice n;
        EXPECT_TRUE(m_sink.waitNotice(TTUD_NOTICE_TLS_FAILED, n));
    }
    cTls12Client gcm(*s_pki, "ECDHE-ECDSA-AES128-GCM-SHA256");
    ASSERT_TRUE(gcm.connect(port));
    sNotice n;
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_CONNECTED, n));
    gcm.end(false);
    ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_PEER_CLOSED, n));
    EXPECT_NE(n.m_text.find("closed"), std::string::npos) << n.m_text;
    EXPECT_FALSE(m_sink.waitNotice(TTUD_NOTICE_TLS_FAILED, n, 200)) << n.m_text;
}

// Over mutual TLS the common-name trailer counts in the frame limit: a frame
// that fits only without it cuts the connection (held before the accept or
// not) instead of vanishing in a send that fails; a smaller one arrives with
// the name.
TEST_F(TtudTlsTest, ACstaFrameTooLargeWithTheCommonNameCutsTheConnection)
{
    const uint16_t port = listen(TTUD_CON_MGMT_NOTIFY, "ctigate_G1", SSL_TYPE_CSTA_TLS);
    const std::size_t fits = TTUD_MAX_IN_MSG - ttudInMsgSize(0, kLongCommonName.size()) - 4;
    for (const bool acceptFirst : {true, false})
    {
        cTlsPeer app(false, s_pki->m_caFile, s_pki->m_longCert, s_pki->m_longKey);
        ASSERT_TRUE(app.handshake(cSock::tcpConnect("127.0.0.1", port), false));
        sSent s;
        ASSERT_TRUE(m_sink.take(SRS_TTUD_CON_NEW_MSG, s));
        const int32_t h = as<ttudConNew_t>(s.m_body).conHdl;
        if (acceptFirst)
        {
            post(SRS_TTUD_CON_ACCEPT_MSG, bytesOf(ttudConAccept_t{h, SRS_TTUD_CON_ACCEPT_MSG, h}));
            const std::string small = cstaFrame("1", std::string(fits - 8, 'x'));
            ASSERT_TRUE(app.write(small));
            const sIn in = takeIn();
            EXPECT_EQ(in.m_text.size(), small.size());
            EXPECT_EQ(in.m_commonName, kLongCommonName);
        }
        ASSERT_TRUE(app.write(cstaFrame("2", std::string(65472 - 8, 'y'))));
        sNotice n;
        ASSERT_TRUE(m_sink.waitNotice(TTUD_NOTICE_PEER_CUT, n)) << (acceptFirst ? "accepted" : "held");
        EXPECT_NE(n.m_text.find("common name"), std::string::npos) << n.m_text;
        EXPECT_TRUE(app.waitClosed());
    }
    EXPECT_EQ(m_sink.count(SRS_TTUD_IN_MSG), 1u);
}

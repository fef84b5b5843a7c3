// TLS 1.2 or newer everywhere. Peer certificates are verified against the
// configured authorities (or the system's trust store): a mutual-TLS listening
// point refuses a client without a valid certificate, and an outgoing
// connection refuses a server whose certificate does not verify or does not
// name the server (its configured name, else its address).
#include "TtudTls.h"

#include "TtudEngine.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ttud
{
namespace
{
SSL_CTX* newCtx(const SSL_METHOD* method, const sTtudEngineConfig& cfg)
{
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (ctx == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // TLS 1.2 suites (TLS 1.3 has only sound ones): forward secrecy and AEAD.
    if (SSL_CTX_set_cipher_list(ctx, cfg.m_tlsCipherList.c_str()) != 1)
    {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // Non-blocking sockets: a write may finish in parts, from a buffer that moves.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

bool loadTrust(SSL_CTX* ctx, const sTtudEngineConfig& cfg)
{
    if (!cfg.m_tlsCaFile.empty())
        return SSL_CTX_load_verify_locations(ctx, cfg.m_tlsCaFile.c_str(), nullptr) == 1;
    return SSL_CTX_set_default_verify_paths(ctx) == 1;
}

bool loadIdentity(SSL_CTX* ctx, const sTtudEngineConfig& cfg)
{
    return SSL_CTX_use_certificate_chain_file(ctx, cfg.m_tlsCertFile.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(ctx, cfg.m_tlsKeyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
           SSL_CTX_check_private_key(ctx) == 1;
}
} // namespace

cTtudTls::~cTtudTls()
{
    SSL_CTX_free(m_server);
    SSL_CTX_free(m_serverMutual);
    SSL_CTX_free(m_client);
}

bool cTtudTls::init(const sTtudEngineConfig& cfg, std::string& error)
{
    const bool haveIdentity = !cfg.m_tlsCertFile.empty() && !cfg.m_tlsKeyFile.empty();
    if (cfg.m_tlsCertFile.empty() != cfg.m_tlsKeyFile.empty())
    {
        error = "TLS needs both a certificate and a key file";
        return false;
    }
    m_client = newCtx(TLS_client_method(), cfg);
    // A configured authority file is read now, so that a wrong one stops the
    // start; the system's store waits for the first session.
    m_clientTrustPending = cfg.m_tlsCaFile.empty();
    if (m_client == nullptr || (!m_clientTrustPending && !loadTrust(m_client, cfg)))
    {
        error = "TLS client context: " + lastError();
        return false;
    }
    SSL_CTX_set_verify(m_client, SSL_VERIFY_PEER, nullptr);
    // A client certificate only when one is configured for it: the node's
    // server certificate (serverAuth) is no client's.
    if (cfg.m_tlsClientCertFile.empty() != cfg.m_tlsClientKeyFile.empty())
    {
        error = "TLS client identity needs both a certificate and a key file";
        return false;
    }
    if (!cfg.m_tlsClientCertFile.empty() &&
        !(SSL_CTX_use_certificate_chain_file(m_client, cfg.m_tlsClientCertFile.c_str()) == 1 &&
          SSL_CTX_use_PrivateKey_file(m_client, cfg.m_tlsClientKeyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
          SSL_CTX_check_private_key(m_client) == 1))
    {
        error = "TLS client certificate or key: " + lastError();
        return false;
    }
    if (!haveIdentity)
        return true;
    m_server = newCtx(TLS_server_method(), cfg);
    m_serverMutual = newCtx(TLS_server_method(), cfg);
    if (m_server == nullptr || m_serverMutual == nullptr || !loadIdentity(m_server, cfg) ||
        !loadIdentity(m_serverMutual, cfg) || !loadTrust(m_serverMutual, cfg))
    {
        error = "TLS server context: " + lastError();
        return false;
    }
    SSL_CTX_set_verify(m_serverMutual, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    if (!cfg.m_tlsCaFile.empty())
    {
        if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(cfg.m_tlsCaFile.c_str()))
            SSL_CTX_set_client_CA_list(m_serverMutual, names);
    }
    // A mutual-TLS client may resume its TLS 1.2 session from the server's
    // cache (by session id): the session keeps the client certificate that
    // was verified in full at its first handshake, and with it the common
    // name. No tickets (the cache decides what may be resumed, for at most
    // its timeout). Each context names its sessions, which OpenSSL requires
    // of a server that verifies clients, and resumes only its own.
    SSL_CTX_set_session_cache_mode(m_serverMutual, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(m_serverMutual, 300);
    SSL_CTX_set_num_tickets(m_serverMutual, 0);
    SSL_CTX_set_options(m_serverMutual, SSL_OP_NO_TICKET);
    static const unsigned char plain[] = "vyttransport", mutual[] = "vyttransport-mutual";
    SSL_CTX_set_session_id_context(m_server, plain, sizeof plain - 1);
    SSL_CTX_set_session_id_context(m_serverMutual, mutual, sizeof mutual - 1);
    return true;
}

SSL_CTX* cTtudTls::clientSessionCtx()
{
    std::call_once(m_clientTrustOnce, [this] {
        if (m_client != nullptr && m_clientTrustPending)
            m_clientTrustFailed = SSL_CTX_set_default_verify_paths(m_client) != 1;
    });
    return m_clientTrustFailed ? nullptr : m_client;
}

bool cTtudTls::expectServer(SSL* ssl, const sTtudEngineConfig& cfg, const std::string& address)
{
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    const auto named = cfg.m_tlsPeerNames.find(address);
    if (named == cfg.m_tlsPeerNames.end())
        return X509_VERIFY_PARAM_set1_ip_asc(param, address.c_str()) == 1;
    // RFC 6125: DNS-ID only (no fallback to the common name when the
    // certificate has DNS names), a wildcard only as a whole left-most label.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(ssl, named->second.c_str()) == 1 &&
           SSL_set1_host(ssl, named->second.c_str()) == 1;
}

std::string cTtudTls::peerCommonName(SSL* ssl)
{
    std::string cn;
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (cert == nullptr)
        return cn;
    if (SSL_get_verify_result(ssl) == X509_V_OK)
    {
        char buf[256];
        const int n = X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
        if (n > 0)
            cn.assign(buf, static_cast<std::size_t>(n));
    }
    X509_free(cert);
    return cn;
}

std::string cTtudTls::lastError()
{
    std::string text;
    while (unsigned long e = ERR_get_error())
    {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text.empty() ? "unknown TLS error" : text;
}
} // namespace ttud

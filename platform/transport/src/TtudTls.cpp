// TLS 1.2 or newer everywhere. Peer certificates are verified against the
// configured authorities (or the system's trust store): a mutual-TLS listening
// point refuses a client without a valid certificate, and an outgoing
// connection refuses a server whose certificate does not verify.
#include "TtudTls.h"

#include "TtudEngine.h"

#include <openssl/err.h>
#include <openssl/x509.h>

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
    if (m_client == nullptr || !loadTrust(m_client, cfg))
    {
        error = "TLS client context: " + lastError();
        return false;
    }
    SSL_CTX_set_verify(m_client, SSL_VERIFY_PEER, nullptr);
    if (!haveIdentity)
        return true;
    // The node's certificate also serves as client certificate towards
    // servers that ask for one (mutual TLS between servers).
    if (!loadIdentity(m_client, cfg))
    {
        error = "TLS certificate or key: " + lastError();
        return false;
    }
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
    // Sessions are not resumed across connections: every mutual-TLS peer is
    // verified in full (the common name is read from its certificate). No
    // cache, no tickets of TLS 1.3 or 1.2: a client that offers a saved
    // session gets a full handshake. Each context names its sessions, which
    // OpenSSL requires of a server that verifies clients.
    SSL_CTX_set_session_cache_mode(m_serverMutual, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(m_serverMutual, 0);
    SSL_CTX_set_options(m_serverMutual, SSL_OP_NO_TICKET);
    static const unsigned char plain[] = "vyttransport", mutual[] = "vyttransport-mutual";
    SSL_CTX_set_session_id_context(m_server, plain, sizeof plain - 1);
    SSL_CTX_set_session_id_context(m_serverMutual, mutual, sizeof mutual - 1);
    return true;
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

// OpenSSL contexts of the transport: one server context per client-certificate
// policy and one client context for outgoing connections.
#pragma once

#include <openssl/ssl.h>

#include <mutex>
#include <string>

struct sTtudEngineConfig;

namespace ttud
{
class cTtudTls
{
public:
    cTtudTls() = default;
    ~cTtudTls();
    cTtudTls(const cTtudTls&) = delete;
    cTtudTls& operator=(const cTtudTls&) = delete;

    // Builds the contexts. Without certificate and key only the client context
    // exists (it can still verify servers). False with a reason when a
    // configured file cannot be used.
    bool init(const sTtudEngineConfig& config, std::string& error);

    bool serverAvailable() const { return m_server != nullptr; }
    // Server context; `mutual` asks for and verifies a peer certificate.
    SSL_CTX* serverCtx(bool mutual) const { return mutual ? m_serverMutual : m_server; }
    // Client context, null when TLS is unavailable.
    SSL_CTX* clientCtx() const { return m_client; }
    // Client context for a new outgoing session. Without a configured
    // authority file the client trusts the system's store, read by the first
    // session rather than at start: the store is some hundred certificates,
    // whose reading is most of an instrumented process's start, and most
    // nodes never open a TLS connection. Null when the store cannot be read.
    SSL_CTX* clientSessionCtx();

    // Sets what an outgoing connection's server must prove it is: the name
    // configured for its address (also sent as SNI), else the address
    // itself. False when it cannot be set.
    static bool expectServer(SSL* ssl, const sTtudEngineConfig& config, const std::string& address);
    // Common name of the verified peer certificate, "" when there is none.
    static std::string peerCommonName(SSL* ssl);
    // The last OpenSSL error as text (and clears the error queue).
    static std::string lastError();

private:
    SSL_CTX* m_server = nullptr;
    SSL_CTX* m_serverMutual = nullptr;
    SSL_CTX* m_client = nullptr;
    bool m_clientTrustPending = false;
    bool m_clientTrustFailed = false;
    std::once_flag m_clientTrustOnce;
};
} // namespace ttud

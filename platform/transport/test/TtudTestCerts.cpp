// Test certificates made at run time (never committed keys).
#include "TtudTestCerts.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ttudtest
{
namespace
{
// Makes a throwaway certificate set for TLS tests. makeTestPki creates a fresh directory,
// generates the keys, builds the CA first because the certificates it signs take their issuer name
// and signature from it, and writes the results as PEM files. The paths in sTestPki are what
// callers work with; the OpenSSL objects are freed once the files are written. removeTestPki later
// deletes the directory with its contents.
EVP_PKEY* newKey()
{
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
}

// A null issuer gives a self-issued certificate, and a null issuerKey signs with the certificate's
// own key. The caller owns the result and frees it with X509_free.
X509* newCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial,
              const char* altNames = "IP:127.0.0.1,IP:::1")
{
    X509* x = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, which the extensions below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Validity starts an hour in the past, so a small clock difference does not make the
    // certificate "not yet valid".
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // The subject must be complete by now: a self-issued certificate copies its own subject as
    // issuer.
    X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer != nullptr ? issuer : x, x, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints,
                                                  ca ? "critical,CA:TRUE" : "CA:FALSE"))
    {
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, altNames))
    {
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all fields set above.
    X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return x;
}

bool writePem(const std::string& certFile, X509* cert, const std::string& keyFile, EVP_PKEY* key)
{
    FILE* f = std::fopen(certFile.c_str(), "w");
    if (f == nullptr)
        return false;
    bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    // Without a key only the certificate is written and keyFile is ignored; the CA uses this, so
    // its private key never reaches the disk.
    if (key == nullptr)
        return ok;
    f = std::fopen(keyFile.c_str(), "w");
    if (f == nullptr)
        return false;
    ok = ok && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}
} // namespace

bool makeTestPki(sTestPki& pki)
{
    // mkdtemp writes the chosen name over the X characters, hence a writable array.
    char tmpl[] = "/tmp/ttud-pki-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return false;
    pki.m_dir = tmpl;
    pki.m_caFile = pki.m_dir + "/ca.pem";
    pki.m_serverCert = pki.m_dir + "/server.pem";
    pki.m_serverKey = pki.m_dir + "/server.key";
    pki.m_clientCert = pki.m_dir + "/client.pem";
    pki.m_clientKey = pki.m_dir + "/client.key";
    pki.m_rogueCert = pki.m_dir + "/rogue.pem";
    pki.m_rogueKey = pki.m_dir + "/rogue.key";
    pki.m_longCert = pki.m_dir + "/long.pem";
    pki.m_longKey = pki.m_dir + "/long.key";
    pki.m_namedCert = pki.m_dir + "/named.pem";
    pki.m_namedKey = pki.m_dir + "/named.key";
    pki.m_otherCert = pki.m_dir + "/other.pem";
    pki.m_otherKey = pki.m_dir + "/other.key";

    EVP_PKEY* caKey = newKey();
    EVP_PKEY* serverKey = newKey();
    EVP_PKEY* clientKey = newKey();
    EVP_PKEY* rogueKey = newKey();
    EVP_PKEY* longKey = newKey();
    EVP_PKEY* namedKey = newKey();
    EVP_PKEY* otherKey = newKey();
    if (caKey == nullptr || serverKey == nullptr || clientKey == nullptr || rogueKey == nullptr || longKey == nullptr ||
        namedKey == nullptr || otherKey == nullptr)
        return false;
    X509* ca = newCert(caKey, "ttud test CA", nullptr, nullptr, true, 1);
    X509* server = newCert(serverKey, "ttud-node", ca, caKey, false, 2);
    X509* client = newCert(clientKey, "phone-17", ca, caKey, false, 3);
    // No issuer is passed, so this one does not chain to the test CA.
    X509* rogue = newCert(rogueKey, "rogue", nullptr, nullptr, false, 4);
    X509* longName = newCert(longKey, kLongCommonName.c_str(), ca, caKey, false, 5);
    X509* named = newCert(namedKey, "sip.example", ca, caKey, false, 6, "DNS:sip.example");
    // The CN looks like the loopback address but the only subjectAltName is another host, so a
    // check that reads the CN and one that reads the alternative names disagree here.
    X509* other = newCert(otherKey, "127.0.0.1", ca, caKey, false, 7, "DNS:other.example");
    const bool ok = writePem(pki.m_caFile, ca, "", nullptr) && writePem(pki.m_serverCert, server, pki.m_serverKey, serverKey) &&
                    writePem(pki.m_clientCert, client, pki.m_clientKey, clientKey) &&
                    writePem(pki.m_rogueCert, rogue, pki.m_rogueKey, rogueKey) &&
                    writePem(pki.m_longCert, longName, pki.m_longKey, longKey) &&
                    writePem(pki.m_namedCert, named, pki.m_namedKey, namedKey) &&
                    writePem(pki.m_otherCert, other, pki.m_otherKey, otherKey);
    // Each certificate holds its own reference to its public key, so certificates and keys can be
    // freed in either order.
    for (X509* x : {ca, server, client, rogue, longName, named, other})
        X509_free(x);
    for (EVP_PKEY* k : {caKey, serverKey, clientKey, rogueKey, longKey, namedKey, otherKey})
        EVP_PKEY_free(k);
    return ok;
}

void removeTestPki(const sTestPki& pki)
{
    // The error_code overload keeps a failed removal from throwing; the result is ignored.
    std::error_code ec;
    if (!pki.m_dir.empty())
        std::filesystem::remove_all(pki.m_dir, ec);
}
} // namespace ttudtest

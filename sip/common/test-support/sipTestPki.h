// Test helper: a small public-key infrastructure made at run time (keys, a
// test CA, certificates, PEM files in a fresh temporary directory) and the
// S/MIME operations of a document issuer (clear-text signing, encryption).
// Nothing here is meant for production use.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace testpki
{
struct sKeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct sCertFree
{
    void operator()(X509* c) const { X509_free(c); }
};
using tKey = std::unique_ptr<EVP_PKEY, sKeyFree>;
using tCert = std::unique_ptr<X509, sCertFree>;

inline tKey makeKey() { return tKey(EVP_RSA_gen(2048)); }

inline void addExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `cn`, signed by issuer (self-signed when the
// issuer is null). A CA certificate may sign others.
inline tCert makeCert(const char* cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca, long serial)
{
    tCert cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca)
    {
        addExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    else
    {
        addExt(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        addExt(cert.get(), signer, NID_key_usage, "digitalSignature,keyEncipherment");
    }
    X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return cert;
}

inline std::string pem(X509* cert)
{
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, cert);
    char* p = nullptr;
    const long n = BIO_get_mem_data(b, &p);
    std::string out(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return out;
}

inline std::string pem(EVP_PKEY* key)
{
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* p = nullptr;
    const long n = BIO_get_mem_data(b, &p);
    std::string out(p, static_cast<std::size_t>(n));
    BIO_free(b);
    return out;
}

inline std::string smimeOut(PKCS7* p7, BIO* data, int flags)
{
    BIO* out = BIO_new(BIO_s_mem());
    SMIME_write_PKCS7(out, p7, data, flags);
    char* p = nullptr;
    const long n = BIO_get_mem_data(out, &p);
    std::string text(p, static_cast<std::size_t>(n));
    BIO_free(out);
    return text;
}

// Clear-text signed S/MIME (multipart/signed) of the content.
inline std::string signClear(const std::string& content, X509* signer, EVP_PKEY* key)
{
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    PKCS7* p7 = PKCS7_sign(signer, key, nullptr, in, PKCS7_DETACHED | PKCS7_STREAM);
    std::string text = smimeOut(p7, in, PKCS7_DETACHED | PKCS7_STREAM);
    PKCS7_free(p7);
    BIO_free(in);
    return text;
}

// Signed S/MIME whose content is carried inside the signature
// (application/pkcs7-mime signed data), not beside it.
inline std::string signEmbedded(const std::string& content, X509* signer, EVP_PKEY* key)
{
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    PKCS7* p7 = PKCS7_sign(signer, key, nullptr, in, 0);
    std::string text = smimeOut(p7, nullptr, 0);
    PKCS7_free(p7);
    BIO_free(in);
    return text;
}

// S/MIME enveloped data of the text for the recipient.
inline std::string encryptFor(const std::string& text, X509* recipient)
{
    STACK_OF(X509)* certs = sk_X509_new_null();
    sk_X509_push(certs, recipient);
    BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    PKCS7* p7 = PKCS7_encrypt(certs, in, EVP_aes_256_cbc(), PKCS7_BINARY);
    std::string out = smimeOut(p7, nullptr, 0);
    PKCS7_free(p7);
    BIO_free(in);
    sk_X509_free(certs);
    return out;
}

// The keys and certificates of one test run and their PEM files in a fresh
// temporary directory: a CA, this system (decryption), an appliance signed
// by the CA, and a stranger signed by a second CA that is not trusted.
struct cTestPki
{
    tKey caKey, otherCaKey, systemKey, applianceKey, strangerKey;
    tCert caCert, otherCaCert, systemCert, applianceCert, strangerCert;
    std::string dir, decryptionFile, verificationFile;

    cTestPki()
    {
        caKey = makeKey();
        otherCaKey = makeKey();
        systemKey = makeKey();
        applianceKey = makeKey();
        strangerKey = makeKey();
        caCert = makeCert("Test CA", caKey.get(), nullptr, nullptr, true, 1);
        otherCaCert = makeCert("Other CA", otherCaKey.get(), nullptr, nullptr, true, 2);
        systemCert = makeCert("system", systemKey.get(), caCert.get(), caKey.get(), false, 3);
        applianceCert = makeCert("appliance", applianceKey.get(), caCert.get(), caKey.get(), false, 4);
        strangerCert = makeCert("stranger", strangerKey.get(), otherCaCert.get(), otherCaKey.get(), false, 5);
        char tmpl[] = "/tmp/sipcmn_pki_XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir = tmpl;
        decryptionFile = dir + "/system-keystore.pem";
        verificationFile = dir + "/trusted-certs.pem";
        write(decryptionFile, pem(systemKey.get()) + pem(systemCert.get()));
        write(verificationFile, pem(caCert.get()));
    }
    ~cTestPki()
    {
        std::remove(decryptionFile.c_str());
        std::remove(verificationFile.c_str());
        std::remove((dir + "/other.pem").c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream f(path, std::ios::binary);
        f << text;
    }
    // What an appliance sends: the document signed by `signer` and
    // encrypted for this system.
    std::string document(const std::string& content, X509* signer, EVP_PKEY* key) const
    {
        return encryptFor(signClear(content, signer, key), systemCert.get());
    }
};
} // namespace testpki

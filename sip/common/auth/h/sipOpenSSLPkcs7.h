// cOpenSSLPkcs7: PKCS#7 (S/MIME) decryption and signature verification over
// OpenSSL, used to open single-sign-on documents that a connector appliance
// encrypted for this system and signed with its own key.
//
//  - pkcs7Decrypt reads this system's private key and certificate from the
//    decryption file (PEM, both in the one file) and decrypts an S/MIME
//    enveloped message (application/pkcs7-mime, enveloped-data).
//  - pkcs7Verify reads a clear-text signed S/MIME message (multipart/signed),
//    verifies the signature and the signer's certificate chain against a
//    store built from the verification file (PEM, one or more trusted
//    certificates) and hands back the signed content.
//
// Both return 0 on success and 1 on any failure; failures are traced at
// level 1. Key material is never traced.
#pragma once

#include <cstdint>
#include <string>

typedef struct bio_st BIO;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;
typedef struct x509_store_ctx_st X509_STORE_CTX;

class cOpenSSLPkcs7
{
public:
    cOpenSSLPkcs7(const std::string& decryptionFile, const std::string& verificationFile, uint32_t traceCallId,
                  bool traceOn);
    ~cOpenSSLPkcs7();
    cOpenSSLPkcs7(const cOpenSSLPkcs7&) = delete;
    cOpenSSLPkcs7& operator=(const cOpenSSLPkcs7&) = delete;

    // S/MIME enveloped text → decrypted content. 0 success, 1 failure.
    int pkcs7Decrypt(const std::string& smime, std::string& out);
    // Clear-text signed S/MIME text → signed content. 0 success, 1 failure.
    int pkcs7Verify(const std::string& smime, std::string& out);
    // Signs the text with the installation's signer key store and encrypts
    // the signed S/MIME text (triple DES) for the installation's recipient
    // certificate: 0 with the S/MIME text in out; 1 or -1 on failure. The
    // files are the settings "SSL/SsoSignerKeyStore",
    // "SSL/SsoRecipientCertificate" and "SSL/SsoErrorFile" (defaults under
    // the node's etc/ssl). Only lengths of the texts are traced.
    int pkcs7SignEncrypt(const std::string& text, std::string& out);

    // A store of the trusted certificates of the file (its certificate
    // checks report through verify_callback), or null.
    static X509_STORE* create_store(const char* file);
    static int verify_callback(int ok, X509_STORE_CTX* ctx);
    // New NUL-terminated Base64 text of the bytes; the caller frees it.
    static char* base64_encode(const unsigned char* data, int length);
    // Writes the queued library errors to the trace.
    static void printErrors();

    // File names this short cannot name a key store path and file: such a
    // decryption file name is refused.
    static constexpr std::size_t MIN_DECRYPTION_FILE_NAME = 12;

private:
    bool loadDecryptionKey();
    bool loadVerificationStore();
    // The failure line (what, then name when given), then the library's
    // queued errors.
    void traceError(int line, const char* what, const char* name = nullptr);
    // The library's queued errors, then the failure line.
    void traceQueueThenError(int line, const char* what);
    // A read-only buffer over the document (not owning it), or null after
    // the failure's trace; the caller frees it.
    BIO* documentBuffer(const std::string& smime);

    std::string m_decryptionFile;
    std::string m_verificationFile;
    uint32_t m_traceCallId;
    bool m_traceOn;
    EVP_PKEY* m_key = nullptr;
    X509* m_cert = nullptr;
    X509_STORE* m_store = nullptr;
};

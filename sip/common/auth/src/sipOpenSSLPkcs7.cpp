// PKCS#7 (S/MIME) decryption and signature verification over OpenSSL.
#include "sipOpenSSLPkcs7.h"

#include "VytCfg.h"
#include "VytPaths.h"
#include "sipAuthTrace.h"
#include "sipCmnTrace.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
const char* const SRC = "sipOpenSSLPkcs7";

// Largest S/MIME text accepted: a SIP message body never comes near it, and
// the OpenSSL memory BIO takes an int length.
constexpr std::size_t MAX_SMIME_TEXT = 1U << 20;

struct sBioFree
{
    void operator()(BIO* b) const { BIO_free_all(b); }
};
struct sPkcs7Free
{
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using tBio = std::unique_ptr<BIO, sBioFree>;
using tPkcs7 = std::unique_ptr<PKCS7, sPkcs7Free>;

// Writes the library's queued errors, oldest first, and empties the queue:
// code, source file and line; the error's own text when it carries one; the
// library's formatted text (at most 256 characters). None holds key material.
void writeErrorQueue(bool traceOn, uint32_t traceCallId)
{
    const char* file = nullptr;
    int line = 0;
    const char* data = nullptr;
    int flags = 0;
    unsigned long code;
    while ((code = ERR_get_error_all(&file, &line, nullptr, &data, &flags)) != 0)
    {
        sipAuthTrace(SIPCMN_TRC_ERROR, traceOn, traceCallId, "[%s_%d] Error code: %lu in %s line %d.\n", SRC, __LINE__,
                     code, file != nullptr ? file : "", line);
        if (data != nullptr && (flags & ERR_TXT_STRING) != 0)
            sipAuthTrace(SIPCMN_TRC_ERROR, traceOn, traceCallId, "[%s_%d] ERROR Data: %s\n", SRC, __LINE__, data);
        char text[256];
        ERR_error_string_n(code, text, sizeof(text));
        sipAuthTrace(SIPCMN_TRC_ERROR, traceOn, traceCallId, "[%s_%d] Z ERROR Data: %s\n", SRC, __LINE__, text);
    }
}

bool readAll(BIO* mem, std::string& out)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(mem, &data);
    if (n < 0)
        return false;
    out.assign(data != nullptr ? data : "", static_cast<std::size_t>(n));
    return true;
}
} // namespace

cOpenSSLPkcs7::cOpenSSLPkcs7(const std::string& decryptionFile, const std::string& verificationFile,
                             uint32_t traceCallId, bool traceOn)
    : m_decryptionFile(decryptionFile), m_verificationFile(verificationFile), m_traceCallId(traceCallId),
      m_traceOn(traceOn)
{
    sipAuthTrace(SIPCMN_TRC_INFO, m_traceOn, m_traceCallId,
                 "[%s_%d] Decrypt Certificates Path and filename=%s. Verify Certificates Path and filename=%s", SRC,
                 __LINE__, m_decryptionFile.c_str(), m_verificationFile.c_str());
}

cOpenSSLPkcs7::~cOpenSSLPkcs7()
{
    EVP_PKEY_free(m_key);
    X509_free(m_cert);
    X509_STORE_free(m_store);
}

void cOpenSSLPkcs7::traceError(int line, const char* what, const char* name)
{
    // The failure line as the operators know it (naming the file where it
    // concerns one), then what the OpenSSL error queue holds: it names the
    // failing step and never holds key material. The queue is emptied, so
    // that a later call on this thread reports no stale error.
    if (name != nullptr)
        sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] %s%s", SRC, line, what, name);
    else
        sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] %s", SRC, line, what);
    writeErrorQueue(m_traceOn, m_traceCallId);
}

void cOpenSSLPkcs7::traceQueueThenError(int line, const char* what)
{
    // Where the library's own errors explain the failure best, they come
    // first and the failure line closes them.
    writeErrorQueue(m_traceOn, m_traceCallId);
    sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] %s", SRC, line, what);
}

bool cOpenSSLPkcs7::loadDecryptionKey()
{
    if (m_key != nullptr && m_cert != nullptr)
        return true;
    if (m_decryptionFile.size() < MIN_DECRYPTION_FILE_NAME)
    {
        traceError(__LINE__, "Decrypt Certificates not valid: ", m_decryptionFile.c_str());
        return false;
    }
    tBio file(BIO_new_file(m_decryptionFile.c_str(), "r"));
    if (!file)
    {
        traceError(__LINE__, "Cannot open Decrypt Certificates file: ", m_decryptionFile.c_str());
        return false;
    }
    m_key = PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr);
    if (m_key == nullptr)
    {
        traceError(__LINE__, m_decryptionFile.c_str(), " does not contain a private key");
        return false;
    }
    // The certificate may stand before or after the key: read from the start.
    if (BIO_reset(file.get()) < 0)
    {
        traceError(__LINE__, "Cannot read the decryption file again");
        return false;
    }
    m_cert = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr);
    if (m_cert == nullptr)
    {
        traceError(__LINE__, m_decryptionFile.c_str(), " does not contain a certificate");
        return false;
    }
    if (X509_check_private_key(m_cert, m_key) != 1)
    {
        traceError(__LINE__, "The certificate of the decryption file does not match its key");
        return false;
    }
    return true;
}

bool cOpenSSLPkcs7::loadVerificationStore()
{
    if (m_store != nullptr)
        return true;
    // Certificate checks that fail are traced by the store's callback.
    m_store = create_store(m_verificationFile.c_str());
    if (m_store == nullptr)
    {
        traceError(__LINE__, "X509 Store not created");
        return false;
    }
    return true;
}

BIO* cOpenSSLPkcs7::documentBuffer(const std::string& smime)
{
    if (smime.empty())
    {
        traceError(__LINE__, "Encrypted SSO document is empty");
        return nullptr;
    }
    if (smime.size() > MAX_SMIME_TEXT)
    {
        traceError(__LINE__, "Encrypted SSO document is too long");
        return nullptr;
    }
    // A read-only buffer over the caller's text, which it never owns (its
    // close flag governs only the buffer's own header, freed with it).
    BIO* in = BIO_new_mem_buf(smime.data(), static_cast<int>(smime.size()));
    if (in == nullptr)
        traceQueueThenError(__LINE__, "Writing encryption doc to BIO obj failed");
    return in;
}

int cOpenSSLPkcs7::pkcs7Decrypt(const std::string& smime, std::string& out)
{
    sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] Decrypt Certificates file: %s", SRC, __LINE__,
                 m_decryptionFile.c_str());
    if (!loadDecryptionKey())
        return 1;
    tBio in(documentBuffer(smime));
    if (!in)
        return 1;
    tPkcs7 p7(SMIME_read_PKCS7(in.get(), nullptr));
    if (!p7)
    {
        traceError(__LINE__, "Error reading PKCS#7 object");
        return 1;
    }
    if (!PKCS7_type_is_enveloped(p7.get()))
    {
        traceError(__LINE__, "The PKCS#7 message is not enveloped data");
        return 1;
    }
    tBio plain(BIO_new(BIO_s_mem()));
    if (!plain)
    {
        traceError(__LINE__, "Cannot allocate the output buffer");
        return 1;
    }
    if (PKCS7_decrypt(p7.get(), m_key, m_cert, plain.get(), 0) != 1)
    {
        traceError(__LINE__, "Could not decrypt document ", smime.c_str());
        return 1;
    }
    if (!readAll(plain.get(), out))
    {
        traceError(__LINE__, "Cannot read the decrypted text");
        return 1;
    }
    sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] Doc decrypted successfully ", SRC, __LINE__);
    return 0;
}

int cOpenSSLPkcs7::pkcs7Verify(const std::string& smime, std::string& out)
{
    // Paths this short cannot name a certificate store and file.
    if (m_verificationFile.size() < MIN_DECRYPTION_FILE_NAME)
    {
        traceError(__LINE__, "Verify Certificates not valid: ", m_verificationFile.c_str());
        return 1;
    }
    // The document is read and checked before the store is built from the
    // file: a document that cannot be a clear-text signed one fails as such.
    tBio in(documentBuffer(smime));
    if (!in)
        return 1;
    BIO* contentRaw = nullptr;
    tPkcs7 p7(SMIME_read_PKCS7(in.get(), &contentRaw));
    tBio content(contentRaw);
    if (!p7)
    {
        traceError(__LINE__, "Error reading PKCS#7 object");
        return 1;
    }
    if (!PKCS7_type_is_signed(p7.get()))
    {
        traceError(__LINE__, "The PKCS#7 message is not signed data");
        return 1;
    }
    // Only clear-text signing is taken: the content beside the signature,
    // as the signer's documents carry it; content inside the signature is
    // refused.
    if (!content)
    {
        traceQueueThenError(__LINE__, "Expected a clear text signed SMIME");
        return 1;
    }
    if (!loadVerificationStore())
        return 1;
    tBio signedContent(BIO_new(BIO_s_mem()));
    if (!signedContent)
    {
        traceError(__LINE__, "Cannot allocate the output buffer");
        return 1;
    }
    // The digests of the signature must be set up before the library is
    // asked to check it: the library's check leaks its copy of the content
    // when that step fails, so a message it would fail on is refused here
    // (the trial chain holds nothing of ours and goes whole).
    if (BIO* digests = PKCS7_dataInit(p7.get(), nullptr); digests != nullptr)
        BIO_free_all(digests);
    else
    {
        traceError(__LINE__, "The signature's digests cannot be set up");
        return 1;
    }
    // Flags 0: the signer's certificate must chain to the store and be fit
    // for S/MIME signing; the signature must cover the content.
    if (PKCS7_verify(p7.get(), nullptr, m_store, content.get(), signedContent.get(), 0) != 1)
    {
        traceQueueThenError(__LINE__, "Error verifying signature on document");
        return 1;
    }
    if (!readAll(signedContent.get(), out))
    {
        traceError(__LINE__, "Cannot read the signed content");
        return 1;
    }
    // The content is the user's sign-on document: its length only.
    sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] Verified doc is now \r\n%zu bytes", SRC,
                 __LINE__, out.size());
    return 0;
}

namespace
{
struct sKeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct sCertFree
{
    void operator()(X509* c) const { X509_free(c); }
};
struct sStoreFree
{
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// A file setting of the single-sign-on documents, with its default under
// the node's etc/ssl.
std::string sslSetting(const char* key, const char* defaultName)
{
    const std::string def = vyt::nodeDir() + "/etc/ssl/" + defaultName;
    char value[1024];
    if (VytCfgGetParamString(key, value, sizeof(value), def.c_str()) != 0 || value[0] == '\0')
        return def;
    return value;
}

#define PKCS7_TRACE(fmt, ...) sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] " fmt, SRC, __LINE__, ##__VA_ARGS__)
} // namespace

X509_STORE* cOpenSSLPkcs7::create_store(const char* file)
{
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr)
    {
        PKCS7_TRACE("X509 Store not created");
        return nullptr;
    }
    X509_STORE_set_verify_cb(store, verify_callback);
    // The trusted certificates of the file first; then the file lookup,
    // through which the file is loaded as PEM once more (a certificate the
    // store holds already is not added twice). The first failure ends it.
    if (file == nullptr || X509_STORE_load_file(store, file) != 1)
    {
        PKCS7_TRACE("Could not load trusted certificate");
        X509_STORE_free(store);
        return nullptr;
    }
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_file());
    if (lookup == nullptr)
    {
        PKCS7_TRACE("Could not add lookup");
        X509_STORE_free(store);
        return nullptr;
    }
    if (X509_LOOKUP_load_file(lookup, file, X509_FILETYPE_PEM) < 1)
    {
        PKCS7_TRACE("Could not load lookup file");
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

int cOpenSSLPkcs7::verify_callback(int ok, X509_STORE_CTX* ctx)
{
    if (!ok && ctx != nullptr)
        PKCS7_TRACE("Error: %s\r\n", X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx)));
    return ok;
}

char* cOpenSSLPkcs7::base64_encode(const unsigned char* data, int length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        return nullptr;
    const std::size_t size = 4 * ((static_cast<std::size_t>(length) + 2) / 3) + 1;
    auto* out = static_cast<char*>(std::malloc(size));
    if (out == nullptr)
        return nullptr;
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), data, length);
    out[size - 1] = '\0';
    return out;
}

void cOpenSSLPkcs7::printErrors()
{
    writeErrorQueue(false, 0);
}

int cOpenSSLPkcs7::pkcs7SignEncrypt(const std::string& text, std::string& out)
{
    const std::string keyStore = sslSetting("SSL/SsoSignerKeyStore", "AkeyStore.pem");
    const std::string recipientFile = sslSetting("SSL/SsoRecipientCertificate", "T.pem");
    const std::string errorFile = sslSetting("SSL/SsoErrorFile", "errtxt");
    if (text.size() > MAX_SMIME_TEXT)
        return 1;

    tBio keyBio(BIO_new_file(keyStore.c_str(), "r"));
    if (!keyBio)
    {
        PKCS7_TRACE("Cannot open %s", keyStore.c_str());
        return -1;
    }
    PKCS7_TRACE("Open %s", keyStore.c_str());
    std::unique_ptr<EVP_PKEY, sKeyFree> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!key)
    {
        PKCS7_TRACE("%s does not contain a private key\r\n", keyStore.c_str());
        return 1;
    }
    PKCS7_TRACE("txt to sign & encrypt has %zu bytes", text.size());
    tBio in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!in)
    {
        PKCS7_TRACE("Could not close BIO in");
        return 1;
    }
    std::unique_ptr<X509_STORE, sStoreFree> store(create_store(keyStore.c_str()));
    if (!store)
    {
        PKCS7_TRACE("X509 Store not created");
        return 1;
    }
    if (BIO_reset(keyBio.get()) < 0)
    {
        PKCS7_TRACE("Cannot open file: %s", keyStore.c_str());
        return 1;
    }
    PKCS7_TRACE("signer file %s opened", keyStore.c_str());
    std::unique_ptr<X509, sCertFree> signer(PEM_read_bio_X509(keyBio.get(), nullptr, nullptr, nullptr));
    if (!signer)
    {
        PKCS7_TRACE("Signer PEM Load failure");
        return 1;
    }
    tPkcs7 signedP7(PKCS7_sign(signer.get(), key.get(), nullptr, in.get(), PKCS7_DETACHED | PKCS7_STREAM));
    if (!signedP7)
    {
        PKCS7_TRACE("Could not sign PKCS7");
        printErrors();
        return 1;
    }
    tBio signedMime(BIO_new(BIO_s_mem()));
    if (!signedMime ||
        SMIME_write_PKCS7(signedMime.get(), signedP7.get(), in.get(), PKCS7_DETACHED | PKCS7_STREAM) != 1)
    {
        PKCS7_TRACE("Could not write SMIME");
        return -1;
    }
    std::string signedText;
    readAll(signedMime.get(), signedText);
    PKCS7_TRACE("Text is signed!!!");
    PKCS7_TRACE("the signed mime has %zu bytes", signedText.size());

    tBio recipientBio(BIO_new_file(recipientFile.c_str(), "r"));
    if (!recipientBio)
    {
        PKCS7_TRACE("Cannot open file: %s", recipientFile.c_str());
        return 1;
    }
    std::unique_ptr<X509, sCertFree> recipient(PEM_read_bio_X509(recipientBio.get(), nullptr, nullptr, nullptr));
    if (!recipient)
    {
        PKCS7_TRACE("encPEM %s Load failure", recipientFile.c_str());
        return 1;
    }
    STACK_OF(X509)* recipients = sk_X509_new_null();
    if (recipients == nullptr || sk_X509_push(recipients, recipient.get()) == 0)
    {
        sk_X509_free(recipients);
        PKCS7_TRACE("Could not create BIO for buffer");
        return 1;
    }
    tBio signedIn(BIO_new_mem_buf(signedText.data(), static_cast<int>(signedText.size())));
    tPkcs7 envelope(signedIn ? PKCS7_encrypt(recipients, signedIn.get(), EVP_des_ede3_cbc(), PKCS7_DETACHED)
                             : nullptr);
    sk_X509_free(recipients);   // the certificate itself stays owned by `recipient`
    if (!envelope)
    {
        // The library's errors go to the error file for the operators.
        if (FILE* f = std::fopen(errorFile.c_str(), "a"))
        {
            ERR_print_errors_fp(f);
            std::fclose(f);
        }
        ERR_clear_error();
        PKCS7_TRACE("Error encrypting the signed Doc");
        return 1;
    }
    tBio result(BIO_new(BIO_s_mem()));
    if (!result || SMIME_write_PKCS7(result.get(), envelope.get(), nullptr, 0) != 1 || !readAll(result.get(), out))
    {
        PKCS7_TRACE("Could not write SMIME");
        return 1;
    }
    // The envelope opens only with the recipient's key: its text may be
    // traced, unlike the signed clear text inside it.
    PKCS7_TRACE("the signed & Encrypted mime is %s", out.c_str());
    return 0;
}

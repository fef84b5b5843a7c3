// PKCS#7 (S/MIME) decryption and signature verification over OpenSSL.
#include "sipOpenSSLPkcs7.h"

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

#include <memory>

namespace
{
// Turns S/MIME text into its decrypted or signature-checked content. pkcs7Decrypt and pkcs7Verify
// take the same path: load key material on first use, check the length, wrap the text in a memory
// BIO, parse it, check the message type, run the OpenSSL operation into a second BIO and copy the
// result out. Failures are reported through traceError and return 1. The caller's output string is
// assigned only in the last step, so a failed call leaves it unchanged.
const char* const SRC = "sipOpenSSLPkcs7";

// Largest S/MIME text accepted: a SIP message body never comes near it, and
// the OpenSSL memory BIO takes an int length.
constexpr std::size_t MAX_SMIME_TEXT = 1U << 20;

// BIO_free_all releases a whole chain of BIOs, not just the first. unique_ptr does not call the
// deleter for a null pointer.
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

// The bytes belong to the BIO, so they are copied before it is released. Empty content may come
// with a null pointer, which must not reach assign; it gives an empty string and still counts as
// success.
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

// Only stores the names and trace settings. The files are opened by the first decrypt or verify
// call, so a bad name shows up there and not here.
cOpenSSLPkcs7::cOpenSSLPkcs7(const std::string& decryptionFile, const std::string& verificationFile,
                             uint32_t traceCallId, bool traceOn)
    : m_decryptionFile(decryptionFile), m_verificationFile(verificationFile), m_traceCallId(traceCallId),
      m_traceOn(traceOn)
{
}

cOpenSSLPkcs7::~cOpenSSLPkcs7()
{
    // The OpenSSL free functions accept null, so members that were never loaded need no test.
    EVP_PKEY_free(m_key);
    X509_free(m_cert);
    X509_STORE_free(m_store);
}

// Takes the caller's line, so that the trace names the step that failed. When OpenSSL has queued
// no error, as with a message of the wrong type, the text reads "no detail".
void cOpenSSLPkcs7::traceError(int line, const char* what)
{
    // The OpenSSL error queue names the failing step; it never holds key
    // material. Only the first reason is kept, the queue is then cleared so
    // that a later call on this thread does not report a stale error.
    char reason[256] = "no detail";
    const unsigned long err = ERR_get_error();
    if (err != 0)
        ERR_error_string_n(err, reason, sizeof(reason));
    ERR_clear_error();
    sipAuthTrace(SIPCMN_TRC_ERROR, m_traceOn, m_traceCallId, "[%s_%d] %s: %s", SRC, line, what, reason);
}

bool cOpenSSLPkcs7::loadDecryptionKey()
{
    // The parsed key and certificate stay in the object, so later calls do not read the file
    // again.
    if (m_key != nullptr && m_cert != nullptr)
        return true;
    if (m_decryptionFile.size() < MIN_DECRYPTION_FILE_NAME)
    {
        traceError(__LINE__, "Invalid decryption file name");
        return false;
    }
    tBio file(BIO_new_file(m_decryptionFile.c_str(), "r"));
    if (!file)
    {
        traceError(__LINE__, "Cannot open the decryption file");
        return false;
    }
    m_key = PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr);
    if (m_key == nullptr)
    {
        traceError(__LINE__, "Cannot read the private key of the decryption file");
        return false;
    }
    // The certificate may stand before or after the key: read from the start.
    if (BIO_reset(file.get()) < 0)
    {
        traceError(__LINE__, "Cannot read the decryption file again");
        return false;
    }
    // The PEM reader skips blocks of other types, so starting again at the top finds the
    // certificate on either side of the key.
    m_cert = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr);
    if (m_cert == nullptr)
    {
        traceError(__LINE__, "Cannot read the certificate of the decryption file");
        return false;
    }
    // Decryption uses the two together: the certificate selects the recipient entry, the key opens
    // it.
    if (X509_check_private_key(m_cert, m_key) != 1)
    {
        traceError(__LINE__, "The certificate of the decryption file does not match its key");
        return false;
    }
    return true;
}

// Builds the store of trusted certificates once. A non-null m_store means that the verification
// file was loaded.
bool cOpenSSLPkcs7::loadVerificationStore()
{
    if (m_store != nullptr)
        return true;
    if (m_verificationFile.empty())
    {
        traceError(__LINE__, "No verification file configured");
        return false;
    }
    m_store = X509_STORE_new();
    if (m_store == nullptr)
    {
        traceError(__LINE__, "Cannot create the certificate store");
        return false;
    }
    if (X509_STORE_load_file(m_store, m_verificationFile.c_str()) != 1)
    {
        traceError(__LINE__, "Cannot load the verification file");
        // An unloaded store must not stay behind, or the next call would take it as ready. With
        // null, the next call tries the file again.
        X509_STORE_free(m_store);
        m_store = nullptr;
        return false;
    }
    return true;
}

// Returns 0 on success and 1 on failure.
int cOpenSSLPkcs7::pkcs7Decrypt(const std::string& smime, std::string& out)
{
    if (!loadDecryptionKey())
        return 1;
    // The upper limit of 1048576 bytes also keeps the cast to int below from overflowing.
    if (smime.empty() || smime.size() > MAX_SMIME_TEXT)
    {
        traceError(__LINE__, "S/MIME text empty or too long");
        return 1;
    }
    // The BIO reads smime in place without copying it, so the string must stay unchanged while the
    // BIO lives.
    tBio in(BIO_new_mem_buf(smime.data(), static_cast<int>(smime.size())));
    if (!in)
    {
        traceError(__LINE__, "Cannot allocate the input buffer");
        return 1;
    }
    // No content BIO is requested, because enveloped data carries its encrypted content inside the
    // PKCS#7 structure.
    tPkcs7 p7(SMIME_read_PKCS7(in.get(), nullptr));
    if (!p7)
    {
        traceError(__LINE__, "Cannot read the S/MIME text as PKCS#7");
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
    // OpenSSL uses m_cert to find the matching recipient entry, then m_key to recover the content
    // key stored there.
    if (PKCS7_decrypt(p7.get(), m_key, m_cert, plain.get(), 0) != 1)
    {
        traceError(__LINE__, "PKCS#7 decryption failed");
        return 1;
    }
    if (!readAll(plain.get(), out))
    {
        traceError(__LINE__, "Cannot read the decrypted text");
        return 1;
    }
    return 0;
}

// Returns 0 only when the signature and the signer's certificate chain were both accepted,
// otherwise 1.
int cOpenSSLPkcs7::pkcs7Verify(const std::string& smime, std::string& out)
{
    if (!loadVerificationStore())
        return 1;
    if (smime.empty() || smime.size() > MAX_SMIME_TEXT)
    {
        traceError(__LINE__, "Signed S/MIME text empty or too long");
        return 1;
    }
    tBio in(BIO_new_mem_buf(smime.data(), static_cast<int>(smime.size())));
    if (!in)
    {
        traceError(__LINE__, "Cannot allocate the input buffer");
        return 1;
    }
    // Filled only for clear-text (multipart) signing, where the content travels beside the
    // signature; it stays null when the content is embedded in the PKCS#7 data.
    BIO* contentRaw = nullptr;
    tPkcs7 p7(SMIME_read_PKCS7(in.get(), &contentRaw));
    // Ownership passes to the smart pointer before the first check, so the early returns below
    // release the content too.
    tBio content(contentRaw);
    if (!p7)
    {
        traceError(__LINE__, "Cannot read the signed S/MIME text as PKCS#7");
        return 1;
    }
    if (!PKCS7_type_is_signed(p7.get()))
    {
        traceError(__LINE__, "The PKCS#7 message is not signed data");
        return 1;
    }
    // Clear-text signing keeps the content outside the signature: without
    // it there is nothing whose signature could be checked.
    if (!content && PKCS7_get_detached(p7.get()))
    {
        traceError(__LINE__, "Signed S/MIME text without its content");
        return 1;
    }
    // PKCS7_verify writes the content it has checked into this BIO. The caller thus gets the
    // signed content without the S/MIME wrapping and signature.
    tBio signedContent(BIO_new(BIO_s_mem()));
    if (!signedContent)
    {
        traceError(__LINE__, "Cannot allocate the output buffer");
        return 1;
    }
    // Flags 0: the signer's certificate must chain to the store and be fit
    // for S/MIME signing; the signature must cover the content.
    if (PKCS7_verify(p7.get(), nullptr, m_store, content.get(), signedContent.get(), 0) != 1)
    {
        traceError(__LINE__, "PKCS#7 signature verification failed");
        return 1;
    }
    if (!readAll(signedContent.get(), out))
    {
        traceError(__LINE__, "Cannot read the signed content");
        return 1;
    }
    return 0;
}

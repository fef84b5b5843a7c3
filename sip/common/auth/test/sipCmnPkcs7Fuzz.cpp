// The S/MIME unwrapping of a single-sign-on document (decryption, then the
// signature and the signer's chain) on arbitrary text. Modes 0 and 1 use a
// fixed test key and CA (fuzzpki/, made for this target only), so that
// stored seeds are documents this system can open and their mutations
// reach past the recipient's key; modes 2 and 3 use keys and a CA made when
// the run starts. The first byte:
//   0  the input is the enveloped text a sender made: decrypted, then, as
//      a REGISTER's document is, verified and read;
//   1  the input is the clear-signed text to verify;
//   2  the input is the content of a document this run's appliance signs and
//      encrypts for this system: decrypted, verified and read as the
//      appliance sent it, as a REGISTER's document is;
//   3  as 2, with the signed text altered at the position and to the byte
//      given by the input's first two bytes: refused, or (an alteration of
//      the MIME wrapping only) still the content that was signed.
#include "sipBaseAuth.h"
#include "sipOpenSSLPkcs7.h"
#include "sipSsoDecryptData.h"
#include "sipTestPki.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
testpki::cTestPki& pki()
{
    static testpki::cTestPki p;   // its files are removed when the run ends
    return p;
}
// This system's key and the trusted CA of the stored seeds.
cOpenSSLPkcs7& fixedKeys()
{
    static cOpenSSLPkcs7 p(SIPCMN_FUZZ_PKI "/system-keystore.pem", SIPCMN_FUZZ_PKI "/trusted-ca.pem", 7, false);
    return p;
}
std::string withoutCr(std::string s)
{
    std::erase(s, '\r');
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    testpki::cTestPki& k = pki();
    cOpenSSLPkcs7 p(k.decryptionFile, k.verificationFile, 7, false);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string out;
    switch (data[0] % 4)
    {
    case 0: {
        std::string signedText;
        if (fixedKeys().pkcs7Decrypt(text, signedText) == 0 && fixedKeys().pkcs7Verify(signedText, out) == 0)
        {
            static cSipBaseAuth auth;
            sSsoDecryptData sso{};
            auth.parseSsoDoc(out, &sso);
        }
        break;
    }
    case 1:
        fixedKeys().pkcs7Verify(text, out);
        break;
    case 2: {
        const std::string doc = k.document(text, k.applianceCert.get(), k.applianceKey.get());
        std::string signedText;
        if (p.pkcs7Decrypt(doc, signedText) != 0 || p.pkcs7Verify(signedText, out) != 0)
            std::abort();   // what this run's appliance sent must open
        static cSipBaseAuth auth;
        sSsoDecryptData sso{};
        auth.parseSsoDoc(out, &sso);
        break;
    }
    default: {
        if (text.size() < 2)
            return 0;
        const size_t at = static_cast<uint8_t>(text[0]);
        const char to = text[1];
        const std::string content = text.substr(2);
        std::string signedText = testpki::signClear(content, k.applianceCert.get(), k.applianceKey.get());
        if (signedText.empty())
            std::abort();
        const size_t pos = at * signedText.size() / 256;
        if (signedText[pos] == to)
            return 0;
        signedText[pos] = to;
        // An altered byte the check may pass is one of the MIME wrapping
        // (header case, line ends): what it hands back is still what was
        // signed, up to line ends.
        if (p.pkcs7Verify(signedText, out) == 0 && withoutCr(out) != withoutCr(content))
            std::abort();
        break;
    }
    }
    return 0;
}

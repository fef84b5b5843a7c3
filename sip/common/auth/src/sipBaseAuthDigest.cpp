// Digest computations of RFC 2617 / RFC 7616 (MD5): time stamps, nonces,
// A1, A2, the request digest and rspauth, the qop options offered, and the
// WWW-Authenticate and Authentication-Info header lines.
#include "OpTime.h"
#include "cSdpNegotiator.h"
#include "commonHeaderDefs.h"
#include "headerFields.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"

#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <strings.h>
#include <vector>

#define SIPAUTH_SRC "src/sipBaseAuth"

namespace
{
int64_t defaultAuthClock()
{
    return gethrtime();
}

// MD5, fetched once: EVP_md5() has the library look the method up again at
// every digest.
const EVP_MD* md5Method()
{
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched != nullptr ? fetched : EVP_md5();
}

// The thread's MD5 context, kept initialised between digests: EVP_Digest()
// makes and frees a context, and the method's state with it, for every
// digest. Initialising it again right after each digest also clears the
// state the digest left (for A1, a value derived from the password).
struct sMd5Context
{
    EVP_MD_CTX* m_ctx = nullptr;
    bool m_ready = false;  // initialised, nothing digested yet
    ~sMd5Context() { EVP_MD_CTX_free(m_ctx); }
    bool makeReady()
    {
        if (m_ctx == nullptr)
            m_ctx = EVP_MD_CTX_new();
        m_ready = m_ctx != nullptr && EVP_DigestInit_ex2(m_ctx, md5Method(), nullptr) == 1;
        return m_ready;
    }
};

// Raw MD5 of the text.
void md5Raw(std::string_view in, unsigned char out[16])
{
    thread_local sMd5Context md5;
    unsigned int len = 0;
    if (md5.m_ready || md5.makeReady())
    {
        md5.m_ready = false;
        const bool done =
            EVP_DigestUpdate(md5.m_ctx, in.data(), in.size()) == 1 && EVP_DigestFinal_ex(md5.m_ctx, out, &len) == 1;
        md5.makeReady();  // cleared and ready for the next digest
        if (done)
            return;
    }
    EVP_Digest(in.data(), in.size(), out, &len, md5Method(), nullptr);
}

// The thread's HMAC-SHA256 context keyed with secret: keyed once per thread
// and secret (HMAC() fetches the method and keys anew every time); each MAC
// sets it back to its keyed start with EVP_MAC_init() and no key, cheaper
// than a copy made and freed per MAC. Null when it cannot be made.
EVP_MAC_CTX* keyedHmacSha256(const std::string& secret)
{
    static EVP_MAC* const method = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    struct sKeyed
    {
        EVP_MAC_CTX* m_ctx = nullptr;
        std::string m_secret;
        void drop()
        {
            EVP_MAC_CTX_free(m_ctx);
            m_ctx = nullptr;
            OPENSSL_cleanse(m_secret.data(), m_secret.size());
            m_secret.clear();
        }
        ~sKeyed() { drop(); }
    };
    thread_local sKeyed keyed;
    if (keyed.m_ctx != nullptr && keyed.m_secret == secret)
        return keyed.m_ctx;
    keyed.drop();
    if (method == nullptr || secret.empty())
        return nullptr;
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    keyed.m_ctx = EVP_MAC_CTX_new(method);
    if (keyed.m_ctx == nullptr ||
        EVP_MAC_init(keyed.m_ctx, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), params) != 1)
    {
        keyed.drop();
        return nullptr;
    }
    keyed.m_secret = secret;
    return keyed.m_ctx;
}

// HMAC-SHA256 of data under secret into mac (EVP_MAX_MD_SIZE bytes), on the
// thread's keyed context set back to its key; HMAC() itself when there is
// none (an empty secret).
void hmacSha256(const std::string& secret, const std::string& data, unsigned char* mac, unsigned int& macLen)
{
    if (EVP_MAC_CTX* ctx = keyedHmacSha256(secret))
    {
        std::size_t len = 0;
        const bool done = EVP_MAC_init(ctx, nullptr, 0, nullptr) == 1 &&
                          EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1 &&
                          EVP_MAC_final(ctx, mac, &len, EVP_MAX_MD_SIZE) == 1;
        if (done)
        {
            macLen = static_cast<unsigned int>(len);
            return;
        }
    }
    macLen = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), mac, &macLen);
}

// A text that holds a password or an A1 value: built in one buffer of the
// exact size (no intermediate copy is freed on the way) and wiped when it
// goes.
class cSecretText
{
public:
    cSecretText(std::initializer_list<std::string_view> parts)
    {
        std::size_t size = 0;
        for (std::string_view p : parts)
            size += p.size();
        m_text.reserve(size);
        for (std::string_view p : parts)
            m_text.append(p);
    }
    ~cSecretText() { OPENSSL_cleanse(m_text.data(), m_text.capacity()); }
    cSecretText(const cSecretText&) = delete;
    cSecretText& operator=(const cSecretText&) = delete;
    const std::string& str() const { return m_text; }

private:
    std::string m_text;
};

// The MD5 of the text in 32 hexadecimal digits.
void md5Hex(std::string_view in, std::string& out)
{
    unsigned char raw[16];
    md5Raw(in, raw);
    char hex[33];
    convertBin2Hex(hex, raw, 16);
    out.assign(hex, 32);
}

// One parameter of a challenge line: ", " (a blank for the first), the
// name, "=" and the value, put in double quotes when asked unless it
// already is quoted (an empty value so becomes "").
void appendChallengeParam(std::string& text, bool& first, std::string_view name, std::string_view value, bool quote)
{
    text += first ? " " : ", ";
    first = false;
    text.append(name).append(1, '=');
    if (quote && !(value.size() >= 2 && value.front() == '"' && value.back() == '"'))
        text.append(1, '"').append(value).append(1, '"');
    else
        text.append(value);
}

// The MD5 of the empty text in hexadecimal (RFC 1321 A.5).
constexpr const char* kEmptyBodyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// A parameter value in double quotes (kept as it is when already quoted).
std::string quoted(const std::string& v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v;
    return "\"" + v + "\"";
}
} // namespace

tSipAuthClock gSipAuthClock = defaultAuthClock;

uint32_t getCurrentTimeStamp(char* buffer)
{
    const int64_t ns = gSipAuthClock != nullptr ? gSipAuthClock() : gethrtime();
    const uint32_t stamp = static_cast<uint32_t>(static_cast<uint64_t>(ns) / 1000000u);
    if (buffer != nullptr)
    {
        // The decimal text "%u" writes, without the formatter (at most ten
        // digits: the 32 bytes always hold it).
        char* const end = std::to_chars(buffer, buffer + 31, stamp).ptr;
        *end = '\0';
    }
    return stamp;
}

unsigned long getNonceTimeStamp(const std::string& nonce)
{
    const std::size_t dash = nonce.find('-');
    if (dash == 0 || dash == std::string::npos)
        return 0;
    return std::strtoul(nonce.substr(0, dash).c_str(), nullptr, 10);
}

void convertBin2Hex(char* out, const unsigned char* bytes, int length)
{
    if (out == nullptr)
        return;
    const unsigned n = (bytes != nullptr && length > 0) ? static_cast<unsigned>(length) : 0;
    cSip::convertBin2Hex(out, bytes, n);
}

void H(const std::string& in, std::string& out)
{
    md5Hex(in, out);
}

void unq(std::string& text)
{
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
}

void cSipBaseAuth::buildTraditionalNonce(const std::string& password, const char* timeStamp, std::string& output)
{
    // The nonce must not depend on the password: every challenge would hand
    // out a password-dependent hash. A keyed hash of the stamp and the
    // digest URI under the server's secret keeps the "<stamp>-<32 hex>" form
    // and still cannot be forged by a client.
    (void)password;
    if (!sipCmnControl.getAsSipAppliance())
        authTrace(SIPCMN_TRC_INFO, SIPAUTH_SRC, __LINE__, "Building a new nonce for %s", m_digestUri.c_str());
    const std::string_view stamp = timeStamp != nullptr ? timeStamp : "";
    std::string data;
    data.reserve(stamp.size() + 1 + m_digestUri.size());
    data.append(stamp).append(1, ':').append(m_digestUri);
    const std::string& secret = sipCmnControl.auth().m_nonceSecret;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    hmacSha256(secret, data, mac, macLen);
    char hex[33];
    convertBin2Hex(hex, mac, macLen >= 16 ? 16 : static_cast<int>(macLen));
    // "<stamp>-<hex>", cut to the longest nonce kept (a stamp taken from a
    // received nonce may be of any length).
    output.assign(stamp).append(1, '-').append(hex);
    if (output.size() > static_cast<std::size_t>(SIP_AUTH_NONCE_MAX))
        output.resize(SIP_AUTH_NONCE_MAX);
}

void cSipBaseAuth::buildStatelessTag(std::string_view requestIdentity, std::string& tag)
{
    // A tag is neither a secret nor a credential: a 64-bit FNV-1a hash of
    // the server's nonce secret and the identity, with a strong final mix,
    // makes the tags of different requests unrelated to an observer at a
    // small part of the cost of a MAC.
    uint64_t h = 0xcbf29ce484222325ULL;
    const auto mixIn = [&h](std::string_view bytes) {
        for (const char c : bytes)
        {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ULL;
        }
    };
    mixIn(sipCmnControl.auth().m_nonceSecret);
    mixIn(requestIdentity);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    unsigned char bytes[5];
    for (unsigned char& b : bytes)
    {
        b = static_cast<unsigned char>(h & 0xFF);
        h >>= 8;
    }
    char hex[11];
    convertBin2Hex(hex, bytes, 5);
    tag.assign("snl_").append(hex, 10);
}

cSipAuthInfo* cSipBaseAuth::generateNewChallenge(const char* key)
{
    char stamp[32];
    const uint32_t now = getCurrentTimeStamp(stamp);
    m_digestUri = std::string("sip:") + (key != nullptr ? key : "");
    m_algorithm = "MD5";
    buildTraditionalNonce(m_password, stamp, m_nonce);
    cSipAuthInfo* e = new cSipAuthInfo;
    e->m_nonce = m_nonce;
    e->m_realm = m_realm;
    e->m_timeStamp = now;
    e->setKey(key);
    m_pAuthInfo = e;
    m_flags &= static_cast<uint16_t>(~SIP_AUTH_FLAG_NEW_CHALLENGE);
    return e;
}

void cSipBaseAuth::updateCredentials()
{
    if (m_pAuthInfo == nullptr)
        return;
    char stamp[32];
    const uint32_t now = getCurrentTimeStamp(stamp);
    m_pAuthInfo->m_stale = true;
    std::string nonce;
    buildTraditionalNonce(m_password, stamp, nonce);
    m_pAuthInfo->m_nonce = nonce;
    m_pAuthInfo->m_nonceCount = 0;
    m_pAuthInfo->m_attempts = 1;
    m_pAuthInfo->m_timeStamp = now;
    // Keep the list in time-stamp order: the renewed entry goes to the back.
    if (m_sipAuthInfo_list.remove(m_pAuthInfo))
        m_sipAuthInfo_list.addBack(m_pAuthInfo);
}

bool cSipBaseAuth::isNonceExpired()
{
    if (m_pAuthInfo == nullptr)
        return false;
    const uint32_t age = getCurrentTimeStamp() - m_pAuthInfo->m_timeStamp;
    return age > sipAuthNonceLifetime();
}

void cSipBaseAuth::setQopHdr()
{
    // The list of the setting's bits, made again only when the setting
    // changed since the thread's last request.
    static const char* const names[] = {"auth", "auth-int", "auth-extd-int", "auth-hdr-int"};
    thread_local int64_t tBits = -1;
    thread_local std::string tOffered;
    const int32_t bits = sipCmnControl.auth().m_authServerQopOptions;
    if (tBits != bits)
    {
        tOffered.clear();
        for (int i = 0; i < 4; ++i)
        {
            if ((bits & (1 << i)) == 0)
                continue;
            if (!tOffered.empty())
                tOffered += ',';
            tOffered += names[i];
        }
        tBits = bits;
    }
    m_qopOptions = tOffered;
}

void cSipBaseAuth::setNwSdp(cSdpNegotiator* sdp)
{
    m_body.clear();
    if (sdp == nullptr)
        return;
    std::vector<char> buffer(SIP_AUTH_SDP_BUFFER, '\0');
    sdp->getSDP(buffer.data(), buffer.size() - 1);
    buffer.back() = '\0';
    m_body = buffer.data();
}

void cSipBaseAuth::A1(const std::string& password, std::string& output, unsigned char* raw, int rawLength)
{
    unsigned char digest[16];
    md5Raw(cSecretText({m_username, ":", m_realm, ":", password}).str(), digest);
    if (strcasecmp(m_algorithm.c_str(), "md5-sess") == 0)
    {
        // RFC 7616 3.4.2: A1 = H(user:realm:password) ":" nonce ":" cnonce,
        // with H giving the hexadecimal text.
        char inner[33];
        convertBin2Hex(inner, digest, 16);
        md5Raw(cSecretText({inner, ":", m_nonce, ":", m_cnonce}).str(), digest);
        OPENSSL_cleanse(inner, sizeof(inner));
    }
    if (raw != nullptr && rawLength >= 16)
        std::memcpy(raw, digest, 16);
    char hex[33];
    convertBin2Hex(hex, digest, 16);
    output = hex;
    OPENSSL_cleanse(hex, sizeof(hex));
    OPENSSL_cleanse(digest, sizeof(digest));
}

void cSipBaseAuth::A2(std::string& output, bool responseAuth)
{
    // A2 holds no secret (method, digest URI, body hash): the thread keeps
    // the last one's hash, which a phone's next request (the same method to
    // the same URI) asks for again.
    thread_local std::string a2;
    thread_local std::string lastA2;
    thread_local std::string lastHash;
    a2.clear();
    if (!responseAuth)
        a2 = m_method;
    a2 += ":";
    a2 += m_digestUri;
    if (m_qop == "auth-int")
    {
        // The hash of the body; that of an empty body (a REGISTER's) is a
        // constant, not worth a digest per request.
        a2 += ':';
        if (m_body.empty())
            a2 += kEmptyBodyMd5;
        else
        {
            std::string bodyHash;
            H(m_body, bodyHash);
            a2 += bodyHash;
        }
    }
    if (lastHash.empty() || a2 != lastA2)
    {
        H(a2, lastHash);
        lastA2 = a2;
    }
    output = lastHash;
}

void cSipBaseAuth::buildChallengeDigestResponse(const std::string& password, std::string& output, bool responseAuth,
                                                unsigned char* rawA1, int rawA1Length)
{
    std::string ha1;
    std::string ha2;
    A1(password, ha1, rawA1, rawA1Length);
    A2(ha2, responseAuth);
    if (m_qop.empty())
        H(cSecretText({ha1, ":", m_nonce, ":", ha2}).str(), output);
    else
        H(cSecretText({ha1, ":", m_nonce, ":", m_nc, ":", m_cnonce, ":", m_qop, ":", ha2}).str(), output);
    OPENSSL_cleanse(ha1.data(), ha1.capacity());
}

int cSipBaseAuth::addAuthenticateHeader(std::string& text)
{
    if (m_pAuthInfo == nullptr)
        return 1;
    text += m_responseCode == 407 ? "Proxy-Authenticate: " : "WWW-Authenticate: ";
    if (m_algorithm.empty())
        m_algorithm = "MD5";
    // The challenge as the digest challenge's encoder writes it, in place:
    // realm and nonce always (quoted), domain and opaque when set (quoted),
    // stale when the nonce is, the algorithm, and the qop options offered
    // when there are any (quoted).
    text += "Digest";
    bool first = true;
    appendChallengeParam(text, first, "realm", m_pAuthInfo->m_realm, true);
    if (!m_domain.empty())
        appendChallengeParam(text, first, "domain", m_domain, true);
    appendChallengeParam(text, first, "nonce", m_pAuthInfo->m_nonce, true);
    if (!m_opaque.empty())
        appendChallengeParam(text, first, "opaque", m_opaque, true);
    if (m_pAuthInfo->m_stale)
        appendChallengeParam(text, first, "stale", "true", false);
    appendChallengeParam(text, first, "algorithm", m_algorithm, false);
    if (!m_qopOptions.empty())
        appendChallengeParam(text, first, "qop", m_qopOptions, true);
    text += "\r\n";
    return 0;
}

void cSipBaseAuth::buildAuthenticationInfoHdr(std::string& text)
{
    std::string rspauth;
    buildChallengeDigestResponse(m_password, rspauth, true);
    mutualResponseDetails m;
    if (!m_qop.empty())
        m.qop = quoted(m_qop);
    m.rspauth = quoted(rspauth);
    if (!m_cnonce.empty())
        m.cnonce = quoted(m_cnonce);
    m.nonceCount = m_nc;
    text = "Authentication-Info:";  // the encoder writes the blank before the first value
    m.add_encoded(text);
    text += "\r\n";
}

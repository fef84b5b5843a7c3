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

#include <openssl/crypto.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <charconv>
#include <cstdint>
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

// The digests run on the library's block functions and a state on the
// stack: the provider interface (EVP) fetches, dispatches and copies a
// state for every digest, several times the work of one MD5 block. The
// block functions are the ones the provider itself runs (the same results,
// the same use of the processor's hash instructions).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Raw MD5 of the text. The state left behind (for A1, a value derived from
// the password) is wiped.
void md5Raw(std::string_view in, unsigned char out[16])
{
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, in.data(), in.size());
    MD5_Final(out, &ctx);
    ::explicit_bzero(&ctx, sizeof ctx);
}

// The 64-bit FNV-1a hash's start and step (the stateless tags).
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

uint64_t fnvMix(uint64_t h, std::string_view bytes)
{
    for (const char c : bytes)
    {
        h ^= static_cast<unsigned char>(c);
        h *= kFnvPrime;
    }
    return h;
}

// The thread's keys under one secret, made once per thread and secret: for
// HMAC-SHA256 (RFC 2104) the states of SHA-256 after the inner and the
// outer padded key, so that a MAC hashes only its data and the inner hash;
// for the stateless tags the FNV-1a state after the secret, so that a tag
// hashes only its request's identity.
struct sSecretKeys
{
    SHA256_CTX m_inner;
    SHA256_CTX m_outer;
    uint64_t m_tagState = 0;
    std::string m_secret;
    bool m_ready = false;
    void drop()
    {
        ::explicit_bzero(&m_inner, sizeof m_inner);
        ::explicit_bzero(&m_outer, sizeof m_outer);
        ::explicit_bzero(&m_tagState, sizeof m_tagState);
        ::explicit_bzero(m_secret.data(), m_secret.size());
        m_secret.clear();
        m_ready = false;
    }
    ~sSecretKeys() { drop(); }
    void key(const std::string& secret)
    {
        drop();
        // A key longer than a block is its hash; a shorter one is padded
        // with zeros.
        unsigned char block[SHA256_CBLOCK] = {};
        if (secret.size() > sizeof block)
            SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), block);
        else
            std::memcpy(block, secret.data(), secret.size());
        unsigned char pad[SHA256_CBLOCK];
        for (std::size_t i = 0; i < sizeof pad; ++i)
            pad[i] = static_cast<unsigned char>(block[i] ^ 0x36);
        SHA256_Init(&m_inner);
        SHA256_Update(&m_inner, pad, sizeof pad);
        for (std::size_t i = 0; i < sizeof pad; ++i)
            pad[i] = static_cast<unsigned char>(block[i] ^ 0x5c);
        SHA256_Init(&m_outer);
        SHA256_Update(&m_outer, pad, sizeof pad);
        ::explicit_bzero(block, sizeof block);
        ::explicit_bzero(pad, sizeof pad);
        m_tagState = fnvMix(kFnvOffset, secret);
        m_secret = secret;
        m_ready = true;
    }
};

// The thread's keys under secret.
const sSecretKeys& keysOf(const std::string& secret)
{
    thread_local sSecretKeys keyed;
    if (!keyed.m_ready || keyed.m_secret != secret)
        keyed.key(secret);
    return keyed;
}

// HMAC-SHA256 under secret of the parts one after the other into mac (32
// bytes).
void hmacSha256(const std::string& secret, std::initializer_list<std::string_view> data,
                unsigned char mac[SHA256_DIGEST_LENGTH])
{
    const sSecretKeys& keyed = keysOf(secret);
    SHA256_CTX ctx = keyed.m_inner;
    for (std::string_view part : data)
        SHA256_Update(&ctx, part.data(), part.size());
    unsigned char inner[SHA256_DIGEST_LENGTH];
    SHA256_Final(inner, &ctx);
    ctx = keyed.m_outer;
    SHA256_Update(&ctx, inner, sizeof inner);
    SHA256_Final(mac, &ctx);
    ::explicit_bzero(&ctx, sizeof ctx);
}
#pragma GCC diagnostic pop

// A text that holds a password or an A1 value: built in a buffer on the
// stack (on the heap only when it is longer than that) and wiped when it
// goes, so that no copy of it is ever freed unwiped.
class cSecretText
{
public:
    cSecretText(std::initializer_list<std::string_view> parts)
    {
        for (std::string_view p : parts)
            m_size += p.size();
        m_data = m_size <= sizeof m_inline ? m_inline : new char[m_size];
        char* out = m_data;
        for (std::string_view p : parts)
        {
            if (!p.empty())
                std::memcpy(out, p.data(), p.size());
            out += p.size();
        }
    }
    ~cSecretText()
    {
        ::explicit_bzero(m_data, m_size);
        if (m_data != m_inline)
            delete[] m_data;
    }
    cSecretText(const cSecretText&) = delete;
    cSecretText& operator=(const cSecretText&) = delete;
    std::string_view view() const { return std::string_view(m_data, m_size); }

private:
    std::size_t m_size = 0;
    char* m_data = nullptr;
    char m_inline[320];
};

// The MD5 of the text in 32 hexadecimal digits and a NUL.
void md5Hex(std::string_view in, char out[33])
{
    unsigned char raw[16];
    md5Raw(in, raw);
    convertBin2Hex(out, raw, 16);
    ::explicit_bzero(raw, sizeof raw);
}

void md5Hex(std::string_view in, std::string& out)
{
    char hex[33];
    md5Hex(in, hex);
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
    unsigned char mac[SHA256_DIGEST_LENGTH];
    hmacSha256(sipCmnControl.auth().m_nonceSecret, {stamp, ":", m_digestUri}, mac);
    char hex[33];
    convertBin2Hex(hex, mac, 16);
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
    // The state after the secret is the thread's, made once per secret.
    uint64_t h = fnvMix(keysOf(sipCmnControl.auth().m_nonceSecret).m_tagState, requestIdentity);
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
    char hex[33];
    a1Hex(password, hex, raw, rawLength);
    output.assign(hex, 32);
    ::explicit_bzero(hex, sizeof hex);
}

void cSipBaseAuth::a1Hex(const std::string& password, char hex[33], unsigned char* raw, int rawLength)
{
    unsigned char digest[16];
    md5Raw(cSecretText({m_username, ":", m_realm, ":", password}).view(), digest);
    if (strcasecmp(m_algorithm.c_str(), "md5-sess") == 0)
    {
        // RFC 7616 3.4.2: A1 = H(user:realm:password) ":" nonce ":" cnonce,
        // with H giving the hexadecimal text.
        char inner[33];
        convertBin2Hex(inner, digest, 16);
        md5Raw(cSecretText({std::string_view(inner, 32), ":", m_nonce, ":", m_cnonce}).view(), digest);
        ::explicit_bzero(inner, sizeof(inner));
    }
    if (raw != nullptr && rawLength >= 16)
        std::memcpy(raw, digest, 16);
    convertBin2Hex(hex, digest, 16);
    ::explicit_bzero(digest, sizeof(digest));
}

void cSipBaseAuth::A2(std::string& output, bool responseAuth)
{
    // A2 holds no secret (method, digest URI, body hash): the thread keeps
    // the last one's hash, which a phone's next request (the same method to
    // the same URI) asks for again.
    struct sA2Memo
    {
        std::string m_a2;
        std::string m_lastA2;
        std::string m_lastHash;
    };
    thread_local sA2Memo memo;  // one look-up of the thread's block
    std::string& a2 = memo.m_a2;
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
            char bodyHash[33];
            md5Hex(m_body, bodyHash);
            a2.append(bodyHash, 32);
        }
    }
    if (memo.m_lastHash.empty() || a2 != memo.m_lastA2)
    {
        md5Hex(a2, memo.m_lastHash);
        memo.m_lastA2 = a2;
    }
    output = memo.m_lastHash;
}

void cSipBaseAuth::buildChallengeDigestResponse(const std::string& password, std::string& output, bool responseAuth,
                                                unsigned char* rawA1, int rawA1Length)
{
    // HA1 stays in a buffer on the stack (wiped); HA2, no secret, in the
    // thread's text, whose room is kept from one digest to the next.
    char ha1[33];
    a1Hex(password, ha1, rawA1, rawA1Length);
    thread_local std::string ha2;
    A2(ha2, responseAuth);
    const std::string_view h1(ha1, 32);
    if (m_qop.empty())
        md5Hex(cSecretText({h1, ":", m_nonce, ":", ha2}).view(), output);
    else
        md5Hex(cSecretText({h1, ":", m_nonce, ":", m_nc, ":", m_cnonce, ":", m_qop, ":", ha2}).view(), output);
    ::explicit_bzero(ha1, sizeof ha1);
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

// The per-key state machine of digest authentication: look-up of the key's
// entry, new challenges, attempt counting, renewal of expired nonces, the
// replay check and the validation of the request digest (RFC 2617 3.2.2).
#include "headerFields.h"
#include "sipBaseAuthMsg.h"
#include "sipAuthTrace.h"
#include "sipBaseAuth.h"
#include "sipCmnControl.h"
#include "sipCmnTrace.h"
#include "sipCmnUtils.h"
#include "sipDASyncData.h"
#include "sipQMessage.h"
#include "sipToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string.h>
#include <string_view>

#define SIPAUTH_SRC "src/sipBaseAuth"

namespace
{
// Attempts count up to 255 and stay there, so that a flood of requests
// cannot wrap the counter back below the limit.
void addAttempt(cSipAuthInfo* e)
{
    if (e != nullptr && e->m_attempts < 255)
        ++e->m_attempts;
}

// What tells one attempt from another: the client's next try is a new
// request (a CSeq and branch of its own), while a copy of a request carries
// its Call-ID, CSeq, top Via branch and credentials unchanged. The SHA-256
// digest of those parts, each ended by a line end (no parsed part holds one).
std::string attemptDigest(cSip& sip, const digestCredentialDetails& cred)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
    {
        EVP_MD_CTX_free(ctx);
        return std::string();
    }
    const auto part = [ctx](std::string_view text) {
        EVP_DigestUpdate(ctx, text.data(), text.size());
        EVP_DigestUpdate(ctx, "\n", 1);
    };
    part(sip.getCallId());
    const cSipParserInfo* pi = sip.getParserInfo();
    part(pi != nullptr ? std::to_string(pi->cseq.number) : std::string());
    part(pi != nullptr ? std::string_view(pi->cseq.method) : std::string_view());
    const sipp_via* top = sipparts::via(sip, 0);
    part(top != nullptr ? sipparts::view(top->branch) : std::string_view());
    for (const std::string* p : {&cred.username, &cred.realm, &cred.nonce, &cred.digestUri, &cred.response,
                                 &cred.algorithm, &cred.cnonce, &cred.opaque, &cred.qop, &cred.nonceCount})
        part(*p);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool done = EVP_DigestFinal_ex(ctx, digest, &length) == 1;
    EVP_MD_CTX_free(ctx);
    return done ? std::string(reinterpret_cast<const char*>(digest), length) : std::string();
}

// Counts a failed attempt unless the request is a copy of the last one
// counted; true when it was counted.
bool countFailure(cSipAuthInfo* e, const std::string& attempt)
{
    if (e == nullptr)
        return false;
    if (!attempt.empty() && attempt == e->m_lastFailure)
        return false;
    addAttempt(e);
    e->m_lastFailure = attempt;
    return true;
}

// The digest credentials of the Authorization header, else of the
// Proxy-Authorization header; null when neither carries any.
const digestCredentialDetails* requestCredentials(cSip* sip)
{
    if (sip == nullptr || sip->getParserInfo() == nullptr)
        return nullptr;
    cSipParserInfo* pi = sip->getParserInfo();
    if (sip->authorExists() && pi->authorization.scheme == SIP_TOKEN_DIGEST && pi->authorization.credentials != nullptr)
        return pi->authorization.credentials;
    if (sip->proxyAuthorExists() && pi->proxyAuthorization.scheme == SIP_TOKEN_DIGEST &&
        pi->proxyAuthorization.credentials != nullptr)
        return pi->proxyAuthorization.credentials;
    return nullptr;
}

// A credential parameter without its surrounding quotes (one at the end,
// then one at the start, as unq removes them), read where it lies.
std::string_view unquotedView(const std::string& value)
{
    std::string_view v(value);
    if (!v.empty() && v.back() == '"')
        v.remove_suffix(1);
    if (!v.empty() && v.front() == '"')
        v.remove_prefix(1);
    return v;
}

std::string unquoted(const std::string& value)
{
    return std::string(unquotedView(value));
}

// The request's digest parameters the response is computed from.
void takeCredentials(cSipBaseAuth& auth, const digestCredentialDetails& cred)
{
    auth.m_digestUri.assign(unquotedView(cred.digestUri));
    auth.m_response.assign(unquotedView(cred.response));
    auth.m_algorithm.assign(unquotedView(cred.algorithm));
    auth.m_cnonce.assign(unquotedView(cred.cnonce));
    auth.m_opaque.assign(unquotedView(cred.opaque));
    auth.m_qop.assign(unquotedView(cred.qop));
    auth.m_nc = cred.nonceCount;
}

// Equal texts compared in constant time (digest responses).
bool sameDigest(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

bool cSipBaseAuth::isOwnStaleNonce(cSip* sip, const char* key)
{
    const digestCredentialDetails* cred = requestCredentials(sip);
    if (cred == nullptr || key == nullptr)
        return false;
    const std::string nonce = unquoted(cred->nonce);
    const std::size_t dash = nonce.find('-');
    if (dash == 0 || dash == std::string::npos)
        return false;
    // The nonce's hash is rebuilt from its stamp for this key: only a
    // holder of the secret can have issued a nonce that matches.
    const std::string stamp = nonce.substr(0, dash);
    m_digestUri = std::string("sip:") + key;
    std::string rebuilt;
    buildTraditionalNonce(m_password, stamp.c_str(), rebuilt);
    if (!sameDigest(rebuilt, nonce))
        return false;
    if (unquotedView(cred->username) != m_username || unquotedView(cred->realm) != m_realm)
        return false;
    // stale=true tells the client it knows the password (RFC 7616 3.3):
    // only a response that is right for the old nonce earns it.
    m_nonce = nonce;
    takeCredentials(*this, *cred);
    std::string expected;
    buildChallengeDigestResponse(m_password, expected, false);
    const bool match = sameDigest(m_response, expected);
    ::explicit_bzero(expected.data(), expected.size());
    return match;
}

cSipAuthInfo* cSipBaseAuth::recoverEntry(const char* key, bool traceOn)
{
    // With the replay check on, the nonce count last seen for the nonce
    // died with the table: an old request sent again could not be told
    // from a new one, so the nonce is not taken back.
    if (sipCmnControl.auth().m_authReplayAttackCheck != 0)
        return nullptr;
    const std::size_t dash = m_nonce.find('-');
    uint32_t issued = 0;
    const char* const end = m_nonce.data() + dash;
    const auto parsed = std::from_chars(m_nonce.data(), end, issued);
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return nullptr;
    // Time stamps are the machine's monotonic milliseconds: a nonce from
    // before a reboot reads as from the future, which the unsigned age
    // turns into an expired one.
    if (getCurrentTimeStamp() - issued > sipAuthNonceLifetime())
        return nullptr;
    auto* e = new cSipAuthInfo;
    e->m_nonce = m_nonce;
    e->m_realm = m_realm;
    e->m_timeStamp = issued;
    e->setKey(key);
    // The entry goes to the back of the list though its stamp is older than
    // those before it: the sweep takes it once they have gone, and a look-up
    // meanwhile finds its nonce expired by its own stamp.
    if (addAuthInfo(e, traceOn, m_traceCallId) != 0)
    {
        delete e;
        return nullptr;
    }
    AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Nonce of key [%s] issued before the table lost it is taken back.", key);
    return e;
}

bool cSipBaseAuth::challengeUnknownOriginator(sip_msg_struct_t* msg, const char* realm, std::string& response)
{
    cSip* sip = msg != nullptr ? msg->pSipObject : nullptr;
    if (sip == nullptr || realm == nullptr || realm[0] == '\0' || requestCredentials(sip) != nullptr)
        return false;
    setupFromRecord(msg);
    setQopHdr();
    m_realm = realm;
    char key[SIP_AUTH_KEY_SIZE] = {};
    std::snprintf(key, sizeof key, "%s", sipauthmsg::fromUser(*sip).c_str());
    buildAuthInfoKey(sip, key, SIP_AUTH_KEY_SIZE);
    // The entry only carries the nonce into the answer: nothing is kept
    // for an originator the node does not know.
    std::unique_ptr<cSipAuthInfo> e(generateNewChallenge(key));
    m_responseCode = 401;
    m_failureReason = SIP_AUTH_NO_CREDENTIALS_REASON;
    buildChallengeMsg(msg, response, m_failureReason.c_str(), false);
    m_pAuthInfo = nullptr;
    return true;
}

void cSipBaseAuth::countAttempt(cSip& sip, const digestCredentialDetails& cred)
{
    if (!countFailure(m_pAuthInfo, attemptDigest(sip, cred)))
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Copy of the failed attempt counted last: not counted again (%d attempts).",
                 m_pAuthInfo != nullptr ? m_pAuthInfo->m_attempts : 0);
}

int cSipBaseAuth::validateAuthenticationHdr(cSip* sip, bool& wrongCredentials, sDASyncData* daSync,
                                            std::string& authInfo, unsigned long methodToken, bool& validated)
{
    validated = false;
    const digestCredentialDetails* cred = requestCredentials(sip);
    if (cred == nullptr)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR,
                 "LVL1:Credentials are not present in the request, challenging with 401 with existing credentials.");
        m_failureReason = SIP_AUTH_NO_CREDENTIALS_REASON;
        return 0;
    }
    if (m_pAuthInfo == nullptr)
        return 0;

    m_nonce.assign(unquotedView(cred->nonce));
    if (m_nonce != m_pAuthInfo->m_nonce)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Nonce not match. Reject the authentication.");
        m_failureReason = "Authentication: Failed to validate DA credentials - 9.";
        return 0;
    }

    const bool isRegister = methodToken == SIP_TOKEN_REGISTER;
    if (isRegister && daSync != nullptr && daSync->m_invalidKey != 0)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Encryption key from KZV is invalid. Reject the authentication.");
        m_failureReason = "Authentication: Key is invalid.";
        return 0;
    }

    const unsigned long nc = std::strtoul(cred->nonceCount.c_str(), nullptr, 16);
    if (sipCmnControl.auth().m_authReplayAttackCheck != 0 && nc <= m_pAuthInfo->m_nonceCount)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Received nonce count = %lu , Stored nonce count = %d ...Sending 403", nc,
                 m_pAuthInfo->m_nonceCount);
        m_responseCode = 403;
        m_failureReason = "Authentication: Failed to validate DA credentials - 7.";
        return 1;
    }

    const std::string_view user = unquotedView(cred->username);
    const std::string_view realm = unquotedView(cred->realm);
    const int userLength = static_cast<int>(user.size());
    takeCredentials(*this, *cred);
    m_pAuthInfo->m_nonceCount = static_cast<uint8_t>(nc & 0xFF);
    AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Authentication Hdr Data: user = %.*s, realm = %.*s, nonce = %s. Stored nonce is %s",
             userLength, user.data(), static_cast<int>(realm.size()), realm.data(), m_nonce.c_str(),
             m_pAuthInfo->m_nonce.c_str());

    if (user != m_username || realm != m_realm)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Data not match. Reject the authenitcation.");
        countAttempt(*sip, *cred);
        m_failureReason = "Authentication: Failed to validate DA credentials - 12.";
        wrongCredentials = true;
        return 0;
    }

    std::string expected;
    unsigned char a1[16] = {};
    if (isRegister && daSync != nullptr)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "Retrieving username, realm & A1 sizeof %d", static_cast<int>(sizeof(a1)));
        buildChallengeDigestResponse(m_password, expected, false, a1, sizeof(a1));
        daSync->m_userName = m_username;
        daSync->m_realm = m_realm;
        std::memcpy(daSync->m_a1, a1, sizeof(a1));
        ::explicit_bzero(a1, sizeof(a1));
    }
    else
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "No data sync info requested");
        buildChallengeDigestResponse(m_password, expected, false);
    }

    const bool match = sameDigest(m_response, expected);
    ::explicit_bzero(expected.data(), expected.size());
    if (!match)
    {
        m_pAuthInfo->m_authenticated = false;
        // Neither the received nor the expected digest goes to a trace.
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Digest response of user %.*s does not match. Reject the authentication.",
                 userLength, user.data());
        countAttempt(*sip, *cred);
        m_failureReason = "Authentication: Failed to validate DA credentials - 11.";
        wrongCredentials = true;
        return 0;
    }

    AUTH_TRC(SIPCMN_TRC_INFO, "Authentication Successfull for user %.*s. Setting the new auth successful bit to true",
             userLength, user.data());
    m_pAuthInfo->m_authenticated = true;
    m_pAuthInfo->m_attempts = 0;
    m_pAuthInfo->m_lastFailure.clear();
    validated = true;
    if (isRegister && sipCmnControl.auth().m_yrvoMutualAuth && sip != nullptr)
    {
        sip->parseXbrandelYRVO();
        const cSipParserInfo* pi = sip->getParserInfo();
        const bool yrvo = pi != nullptr && pi->xBrandelYrvo.present != 0;
        if (yrvo || isDeviceMobile(sip))
            buildAuthenticationInfoHdr(authInfo);
    }
    return 0;
}

int cSipBaseAuth::findInAuthTable(sip_msg_struct_t* msg, const char* key, std::string& response,
                                  std::string& authInfo, sDASyncData* daSync)
{
    cSip* sip = msg != nullptr ? msg->pSipObject : nullptr;
    const bool hasAuthorization = sip != nullptr && sip->authorExists();
    const int32_t maxAttempts = sipCmnControl.auth().m_authMaxAttempts;
    const bool traceOn = isTraceOn();

    std::lock_guard<std::mutex> guard(m_sipAuthInfo_LL_mutex);
    m_pAuthInfo = findAuthInfoByKey(key, traceOn, m_traceCallId);
    bool stale = false;
    if (m_pAuthInfo == nullptr)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Key [%s] is not present in Authinfo table.", key != nullptr ? key : "");
        // A nonce this server issued before the table lost it (a restart
        // with the same secret, a table that was full) and answered right:
        // taken back within its life, else the client is told it is stale,
        // not asked for a password.
        stale = hasAuthorization && isOwnStaleNonce(sip, key);
        if (stale)
            m_pAuthInfo = recoverEntry(key, traceOn);
    }
    if (m_pAuthInfo == nullptr)
    {
        cSipAuthInfo* e = generateNewChallenge(key);
        e->m_stale = stale;
        if (addAuthInfo(e, traceOn, m_traceCallId) == 0)
        {
            m_responseCode = 401;
        }
        else
        {
            m_responseCode = 403;
            delete e;
            m_pAuthInfo = nullptr;
        }
        m_failureReason = hasAuthorization ? "Authentication: Failed to validate DA credentials - 6."
                                           : SIP_AUTH_NO_CREDENTIALS_REASON;
        buildChallengeMsg(msg, response, m_failureReason.c_str(), false);
        if (m_pAuthInfo != nullptr)
            m_pAuthInfo->m_stale = false;
        return 1;
    }

    if (m_pAuthInfo->m_realm != m_realm)
    {
        AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Realm has been changed, update m_realm in Authinfo object.");
        m_pAuthInfo->m_realm = m_realm;
    }
    const bool expired = isNonceExpired();
    AUTH_TRC(SIPCMN_TRC_INFO, "LVL1:Key is found in Authinfo table, realm=%s", m_pAuthInfo->m_realm.c_str());

    // Only wrong credentials (a user name, realm or digest response that
    // does not match, on the current nonce) count as failed attempts, and
    // credentials that validate are accepted whatever the count: a request
    // without credentials, or with an old nonce, is challenged again, so that
    // nobody who merely sends requests in a subscriber's name can lock the
    // subscriber out. The limit refuses further guesses of a password.
    bool wrongCredentials = false;
    bool counted = false;
    if (hasAuthorization && !expired)
    {
        bool validated = false;
        const int rc =
            validateAuthenticationHdr(sip, wrongCredentials, daSync, authInfo, sip->getMethodToken(), validated);
        if (rc == 1)
        {
            buildChallengeMsg(msg, response, m_failureReason.c_str(), wrongCredentials);
            return 1;
        }
        if (validated)
            return 0;
        counted = wrongCredentials;
        const digestCredentialDetails* cred = requestCredentials(sip);
        if (!wrongCredentials && cred != nullptr && unquotedView(cred->nonce) != m_pAuthInfo->m_nonce &&
            isOwnStaleNonce(sip, key))
            m_pAuthInfo->m_stale = true;
    }
    else if (hasAuthorization)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Noance is expired. Sending New Nonce...");
        m_failureReason = "Authentication: Failed to validate DA credentials - 10.";
        updateCredentials();
    }
    else
    {
        AUTH_TRC(SIPCMN_TRC_ERROR,
                 "LVL1:Credentials are not present in the request, challenging with 401 with existing credentials.");
        m_failureReason = SIP_AUTH_NO_CREDENTIALS_REASON;
        if (expired)
            updateCredentials();
    }

    if (counted && m_pAuthInfo->m_attempts > maxAttempts)
    {
        AUTH_TRC(SIPCMN_TRC_ERROR, "LVL1:Number of Authentication attempt %d, exceeds the allowed amt of %d",
                 m_pAuthInfo->m_attempts, maxAttempts);
        m_responseCode = 403;
        m_failureReason = "Authentication: Failed to validate DA credentials - 8.";
        buildChallengeMsg(msg, response, m_failureReason.c_str(), wrongCredentials);
        return 1;
    }
    m_responseCode = 401;
    buildChallengeMsg(msg, response, m_failureReason.c_str(), wrongCredentials);
    m_pAuthInfo->m_stale = false;
    return 1;
}

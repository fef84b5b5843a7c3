// cSipBaseAuth: authentication of one received request (HTTP digest of
// RFC 2617 with MD5, single-sign-on documents and access tokens). The
// server transaction builds one object on its stack per request, calls one
// entry point and drops it; what lives across requests is the
// authentication-info table (sipAuthInfo.h).
//
// Result of every bool entry point: true means a complete response (401,
// 403 or 500) was written into the caller's response string and the request
// must not be processed further; false means the request may proceed
// (authenticated, exempt or trusted). The int entry points of the token
// checks use 1 and 0 the same way.
//
// Trust (trusted hosts, unregisters through a border controller) is only
// granted to the host the request really came from: a host named in a Via
// or Contact header counts only when it is the source address of the
// queued record (m_remoteAddr), never because the text names it.
//
// Passwords, digests, HA1 values and tokens are never written to a trace.
#pragma once

#include "cMsgIPAddress.h"
#include "sipAuthInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

class cSip;
class digestCredentialDetails;
class cSdpNegotiator;
struct sip_msg_struct_t;
struct sDASyncData;
struct sSsoDecryptData;

// The system entry of the subscriber data-access library as the object
// keeps it (filled by getRssSysDbInfo): texts of 130 characters, "1" in the
// trusted flag means trusted. The local triple is the system-wide
// credentials stored under "127.0.0.1"; the remote triple is what a host
// must present.
struct sSipAuthSysEntry
{
    char m_hostKey[130];
    int32_t m_port;
    char m_trusted[130];
    char m_localRealm[130];
    char m_localUserName[130];
    char m_localPassword[130];
    char m_remoteRealm[130];
    char m_remoteUserName[130];
    char m_remotePassword[130];
};

// The subscriber entry (filled by getRssSubDbInfo): the directory number
// and the digest credentials.
struct sSipAuthSubEntry
{
    char m_key[42];
    char m_realm[129];
    char m_userName[129];
    char m_password[129];
};

// ---- time stamps and digest helpers --------------------------------------

// Clock of the time stamps in nanoseconds (default gethrtime). Tests install
// a clock they move by hand.
using tSipAuthClock = int64_t (*)();
extern tSipAuthClock gSipAuthClock;

// Time stamp: the clock divided by 1,000,000 and cut to 32 bits
// (milliseconds). Its decimal text ("%u") goes into buffer (32 bytes) when
// one is given.
uint32_t getCurrentTimeStamp(char* buffer = nullptr);
// The time stamp at the start of a nonce ("<stamp>-<hex>"); 0 when none.
unsigned long getNonceTimeStamp(const std::string& nonce);
// Two lower-case hexadecimal characters per byte, then a NUL; out holds at
// least 2 * length + 1 bytes.
void convertBin2Hex(char* out, const unsigned char* bytes, int length);
// out := lower-case hexadecimal MD5 of in.
void H(const std::string& in, std::string& out);
// Removes one double quote at the end and then one at the start.
void unq(std::string& text);

// Longest texts kept.
constexpr int SIP_AUTH_METHOD_SIZE = 32;
constexpr int SIP_AUTH_NONCE_MAX = 50;
constexpr int SIP_AUTH_REASON_MAX = 512;
// Size of the buffer that receives a request's SDP for qop auth-int.
constexpr int SIP_AUTH_SDP_BUFFER = 20480;

// Flag bits of cSipBaseAuth::m_flags.
constexpr uint16_t SIP_AUTH_FLAG_TRUSTED = 0x1;
constexpr uint16_t SIP_AUTH_FLAG_NEW_CHALLENGE = 0x2;  // cleared when a new challenge is generated
constexpr uint16_t SIP_AUTH_FLAG_TRACE = 0x4;          // trace this call

// Results of authenticateForEndPoints.
constexpr int SIP_AUTH_EP_ACCEPT = 0;
constexpr int SIP_AUTH_EP_REFUSED = 1;
constexpr int SIP_AUTH_EP_GO_ON = 3;

// True when host names addr: the same address, or a host name one of whose
// cached addresses (the first two) is addr. False for an empty host or a
// zero address.
bool sipHostNamesAddress(const char* host, const cMsgIPAddress& addr);

// Reason of a challenge to a request without credentials. Such a request is
// the normal first step of digest authentication: its 401 or 407 carries no
// Warning (the reason goes to the traces only).
inline constexpr const char SIP_AUTH_NO_CREDENTIALS_REASON[] = "Authentication: Failed to validate DA credentials - 13.";

class cSipBaseAuth
{
public:
    cSipBaseAuth();
    virtual ~cSipBaseAuth();
    cSipBaseAuth(const cSipBaseAuth&) = delete;
    cSipBaseAuth& operator=(const cSipBaseAuth&) = delete;

    // ---- entry points (digest flows) --------------------------------------
    // Standard flow, or the clean flow when "Quv/Sip/CleanAuthentication"
    // is on. authInfo receives the Authentication-Info line after a
    // successful REGISTER of a mobile client; dbKey (may be null) replaces
    // the From user part as subscriber key.
    bool AuthenticateRequest(sip_msg_struct_t* msg, std::string& response, std::string& authInfo, char* dbKey);
    bool CleanAuthenticateRequest(sip_msg_struct_t* msg, std::string& response, std::string& authInfo, char* dbKey);
    // Endpoint types 3 and 4: 0 accept (trusted host), 1 a 403 was built,
    // 3 go on (key holds the looked-up host; found tells whether a realm
    // and credentials were set).
    int authenticateForEndPoints(sip_msg_struct_t* msg, char* key, int keySize, bool& found, sDASyncData* daSync,
                                 std::string& response);
    // Exemptions of the clean flow.
    bool byPassDA(sip_msg_struct_t* msg);

    // ---- challenge decision and validation --------------------------------
    // A request from an originator the node does not know, without
    // credentials: response := the 401 a known subscriber's first request
    // gets (realm, fresh nonce, offered qop), so that the answer does not
    // tell which numbers exist. Nothing is kept. False (nothing written)
    // when the request carries credentials or no realm is given.
    bool challengeUnknownOriginator(sip_msg_struct_t* msg, const char* realm, std::string& response);
    // Table step: 0 accept, 1 a response was built. Credentials that
    // validate are accepted; only wrong credentials count as attempts, and
    // once they exceed the limit further wrong ones get a 403; a request
    // without credentials (or with another nonce) is always challenged.
    int findInAuthTable(sip_msg_struct_t* msg, const char* key, std::string& response, std::string& authInfo,
                        sDASyncData* daSync);
    // 1 when a 403 must be sent (replayed nonce count), else 0; validated
    // tells whether the credentials validated in this call.
    int validateAuthenticationHdr(cSip* sip, bool& wrongCredentials, sDASyncData* daSync, std::string& authInfo,
                                  unsigned long methodToken, bool& validated);
    // Counts the request's wrong credentials as a failed attempt of the
    // entry, unless the request is a copy of the attempt counted last.
    void countAttempt(cSip& sip, const digestCredentialDetails& cred);

    // ---- digest computations and texts -------------------------------------
    // output := "<stamp>-<hex>" (at most 50 characters). The hexadecimal part
    // is a keyed hash of the stamp and the digest URI under the server's
    // nonce secret; the password argument does not enter the nonce.
    void buildTraditionalNonce(const std::string& password, const char* timeStamp, std::string& output);
    // The request's nonce was issued by this server for the key (its hash
    // matches under the nonce secret) and the request digest is right for
    // it: a nonce the table no longer holds is taken back or earns
    // stale=true.
    bool isOwnStaleNonce(cSip* sip, const char* key);
    // After isOwnStaleNonce said yes: stores an entry for the key holding
    // the request's nonce with the stamp it was issued at, so that the
    // request is validated as if the table had kept it; null (nothing
    // stored) when the nonce is past its life, the replay check is on or
    // the table refuses the entry. Caller holds m_sipAuthInfo_LL_mutex.
    cSipAuthInfo* recoverEntry(const char* key, bool traceOn);
    // tag := "snl_" and ten hexadecimal digits of a hash, keyed with the
    // nonce secret, of what identifies a request: the To tag of an answer
    // sent without state, the same for every repeat of the request.
    void buildStatelessTag(std::string_view requestIdentity, std::string& tag);
    // Creates (not stores) the entry of a new challenge for the key and
    // makes it the current entry.
    cSipAuthInfo* generateNewChallenge(const char* key);
    // Gives the current entry a new nonce (stale, one attempt) and moves it
    // to the back of the list. Caller holds m_sipAuthInfo_LL_mutex.
    void updateCredentials();
    // The current entry's nonce is older than "Quv/Sip/AuthNonceLifetime".
    bool isNonceExpired();
    // qop options offered, from "Quv/Sip/AuthServerQopOptions".
    void setQopHdr();
    // Body member := the negotiator's SDP text (empty for null).
    void setNwSdp(cSdpNegotiator* sdp);
    // Hexadecimal A1; the raw 16 bytes go to raw when raw and rawLength
    // (at least 16) are given.
    void A1(const std::string& password, std::string& output, unsigned char* raw = nullptr, int rawLength = 0);
    // The same into hex: 32 hexadecimal digits and a NUL.
    void a1Hex(const std::string& password, char hex[33], unsigned char* raw = nullptr, int rawLength = 0);
    // Hexadecimal A2; the method is left out for response authentication
    // (the thread keeps the last hash made, for the same text asked again).
    virtual void A2(std::string& output, bool responseAuth);
    // Request digest, or the response authentication (rspauth) when
    // responseAuth is true.
    void buildChallengeDigestResponse(const std::string& password, std::string& output, bool responseAuth,
                                      unsigned char* rawA1 = nullptr, int rawA1Length = 0);
    // Appends the WWW-Authenticate (Proxy-Authenticate for 407) line: 1
    // without a current entry (nothing written), else 0.
    int addAuthenticateHeader(std::string& text);
    // text := the Authentication-Info line.
    void buildAuthenticationInfoHdr(std::string& text);
    // response := complete response for m_responseCode.
    void buildChallengeMsg(sip_msg_struct_t* msg, std::string& response, const char* reason,
                           bool wrongCredentials);

    // ---- originator credentials and trusted hosts ---------------------------
    // 0 found (system entry filled), 1 not found.
    int getRssSysDbInfo(const char* host, int port, bool usePort);
    // 0 found (subscriber entry filled), 1 not found.
    int getRssSubDbInfo(const char* dn, const char* realm);
    // 1 when a trusted entry or remote credentials were found along the Via
    // headers; key (256 bytes) holds the host of the last Via examined.
    int FindCredentialsUsingViaHdrs(cSip* sip, char* key);
    // 1 when a system entry was found for the address with the port of a Via
    // that names the host.
    int FindRssEntryUsingViaHdrsAndFQDN(cSip* sip, const char* address, const char* hostName);
    bool isHostPortTrusted(const char* host, int port);
    // Also sets flag bit 0 to the result.
    bool isSubscriberTrusted(cSip* sip);
    // Appends "@" and the bottom Via's host:port to the key.
    void buildAuthInfoKey(cSip* sip, char* key, int keySize);
    // A REGISTER that removes a binding.
    bool isUnregister(cSip* sip);
    // "Quv/Sip/EnableSBCunregister" on and exactly one Via.
    bool processUnregisterFromSbc(cSip* sip);
    // True when host names the address the request really came from (the
    // queued record's source address; a host name counts when one of its
    // cached addresses is that address). False when no source is known.
    bool isRealSource(const char* host);
    // Records the request's source address (set by the entry points from
    // the queued record; tools and tests may set it directly).
    void setSourceAddress(const cMsgIPAddress& addr) { m_srcAddr = addr; }

    // ---- unregistering stale contacts -------------------------------------
    bool allowEndpointToUnregisterStaleContacts(cSip* sip, unsigned int epId);

    // ---- token and single-sign-on checks ------------------------------------
    // 1 when the request came from a connector appliance over the mutual-TLS
    // interface, else 0 with response code 403 and a failure reason.
    int verifyMorvelConnnectApplianceAndMtlsIntf(cSip* sip, bool mtlsUsed, int viaCount);
    // 0 when the From header's endpoint id matches the uuid, else 1.
    int compareFrEpid(cSip* sip, const char* uuid);
    // The document is younger than its lifetime and dated at most
    // "Quv/Sip/SSODocClockSkew" seconds ahead (clocks of two hosts differ a
    // little; a document from further ahead would stay valid for too long).
    bool isSsoDocTimeStampValid(int64_t docTimeStamp);
    // 0 the request may proceed; 1 a complete response is in response.
    int AuthenticateSSOBody(sip_msg_struct_t* msg, std::string& response);
    std::string& buildSSODoc(sip_msg_struct_t* msg, std::string& output);
    // 0 parsed and valid, 1 not.
    int parseSsoDoc(const std::string& text, sSsoDecryptData* data);
    // 0 the request may proceed; 1 a complete response is in response.
    int AuthenticateAccessToken(sip_msg_struct_t* msg, std::string& response);
    // Name in the TLS peer certificate of the request's connection (from
    // the queued record; empty when none): a connector appliance counts as
    // the request's origin when it is the source address or this peer.
    void setTlsPeerName(const char* name, int length);
    std::string m_tlsPeerName;
    // Common start of the token checks (entry names the check for the
    // enter/exit traces): takes the record's trace data and TLS peer and
    // returns its parsed message; without one, answers 500 in response and
    // returns null.
    cSip* beginTokenCheck(sip_msg_struct_t* msg, std::string& response, const char* entry);

    // ---- shared helpers -----------------------------------------------------
    // Takes the trace call id, the trace flag (bit 2), the method name and
    // the source address from the record.
    void setupFromRecord(sip_msg_struct_t* msg);
    // A trace line "[src_line] ..." at the level (1 error, 2 detail, 4 enter
    // and exit), written when the level's flag is on or flag bit 2 is set.
    void authTrace(unsigned level, const char* src, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // Response code := 403, response built with the reason and wrong
    // credentials false; returns true (the flows' refusal).
    bool refuse(sip_msg_struct_t* msg, std::string& response, const char* reason);
    bool isTraceOn() const { return (m_flags & SIP_AUTH_FLAG_TRACE) != 0; }

    // Text fields of the records used by the flows.
    const char* subRealm() const;
    const char* subUserName() const;
    const char* subPassword() const;
    bool sysIsTrusted() const;
    const char* sysLocalRealm() const;
    const char* sysLocalUserName() const;
    const char* sysLocalPassword() const;
    const char* sysRemoteRealm() const;
    const char* sysRemoteUserName() const;
    const char* sysRemotePassword() const;

    // ---- members --------------------------------------------------------------
    cSipAuthInfo* m_pAuthInfo = nullptr;  // current entry; not owned
    int32_t m_responseCode = 0;           // 401, 403, 407 (proxy form) or 500
    char m_method[SIP_AUTH_METHOD_SIZE] = {};
    sSipAuthSysEntry m_sysEntry;  // system entry
    sSipAuthSubEntry m_subEntry;  // subscriber entry
    std::string m_username;    // expected user name of the originator
    std::string m_password;    // originator's digest password
    std::string m_nonce;       // received nonce (unquoted); output of nonce building
    std::string m_cnonce;
    std::string m_realm;       // expected realm
    std::string m_qop;         // received qop
    std::string m_qopOptions;  // offered in challenges
    std::string m_opaque;
    std::string m_domain;
    std::string m_digestUri;
    std::string m_response;
    std::string m_algorithm;
    std::string m_nc;    // received nonce count, as text
    std::string m_body;  // request's SDP, for qop auth-int
    uint32_t m_traceCallId = 0;
    std::string m_failureReason;
    uint16_t m_flags = 0;
    // Source address of the request (from the queued record).
    cMsgIPAddress m_srcAddr{};
    // When set, the To tag a response gives a request that has none,
    // instead of a new random tag (an answer sent without state).
    std::string m_statelessToTag;
};

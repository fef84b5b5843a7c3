// Token table, token sets and character classes of the SIP parser engine.
//
// Every SIP word the parser knows has a number (its token, 1..302); 0 is
// plain text and SIP_TOKEN_NONE (303) means "no token". Header names,
// methods and parameter names are compared and dispatched by token number.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t SIP_TOKEN_COUNT = 303;
constexpr uint64_t SIP_TOKEN_NONE = 303;

// Header and word tokens used by name throughout the parser.
enum eSipToken : uint64_t
{
    SIP_TOKEN_EXPIRES = 4,
    SIP_TOKEN_TAG = 13,
    SIP_TOKEN_BASIC = 29,
    SIP_TOKEN_DIGEST = 30,
    SIP_TOKEN_ACCEPT = 48,
    SIP_TOKEN_ALLOW = 53,
    SIP_TOKEN_ALLOW_EVENTS = 54,
    SIP_TOKEN_AUTHORIZATION = 57,
    SIP_TOKEN_CALL_ID = 58,
    SIP_TOKEN_CALL_INFO = 59,
    SIP_TOKEN_CONTACT = 60,
    SIP_TOKEN_CONTENT_LENGTH = 65,
    SIP_TOKEN_CONTENT_TYPE = 67,
    SIP_TOKEN_CSEQ = 68,
    SIP_TOKEN_DIVERSION = 70,
    SIP_TOKEN_EVENT = 73,
    SIP_TOKEN_FROM = 74,
    SIP_TOKEN_MAX_FORWARDS = 79,
    SIP_TOKEN_MIN_SE = 82,
    SIP_TOKEN_PROXY_AUTHENTICATE = 86,
    SIP_TOKEN_PROXY_AUTHORIZATION = 87,
    SIP_TOKEN_PROXY_REQUIRE = 88,
    SIP_TOKEN_P_ASSERTED_IDENTITY = 89,
    SIP_TOKEN_P_PREFERRED_IDENTITY = 95,
    SIP_TOKEN_RACK = 97,
    SIP_TOKEN_RECORD_ROUTE = 99,
    SIP_TOKEN_REFERRED_BY = 100,
    SIP_TOKEN_REFER_TO = 101,
    SIP_TOKEN_REMOTE_PARTY_ID = 102,
    SIP_TOKEN_REPLACES = 103,
    SIP_TOKEN_REQUIRE = 105,
    SIP_TOKEN_RETRY_AFTER = 108,
    SIP_TOKEN_ROUTE = 109,
    SIP_TOKEN_RSEQ = 110,
    SIP_TOKEN_SESSION_EXPIRES = 112,
    SIP_TOKEN_SIP_ETAG = 113,
    SIP_TOKEN_SIP_IF_MATCH = 114,
    SIP_TOKEN_SUBJECT = 116,
    SIP_TOKEN_SUPPORTED = 118,
    SIP_TOKEN_TIMESTAMP = 119,
    SIP_TOKEN_TO = 120,
    SIP_TOKEN_UNSUPPORTED = 121,
    SIP_TOKEN_USER_AGENT = 122,
    SIP_TOKEN_USER_TO_USER = 123,
    SIP_TOKEN_VIA = 124,
    SIP_TOKEN_WWW_AUTHENTICATE = 126,
    SIP_TOKEN_X_BRANDEL = 131,
    SIP_TOKEN_X_BRANDEL_LOCATION = 135,
    SIP_TOKEN_MULTIPART = 156,
    SIP_TOKEN_ACK = 158,
    SIP_TOKEN_BYE = 159,
    SIP_TOKEN_CANCEL = 160,
    SIP_TOKEN_INFO = 161,
    SIP_TOKEN_INVITE = 162,
    SIP_TOKEN_MESSAGE = 163,
    SIP_TOKEN_NOTIFY = 164,
    SIP_TOKEN_OPTIONS = 165,
    SIP_TOKEN_PRACK = 166,
    SIP_TOKEN_PUBLISH = 167,
    SIP_TOKEN_REFER = 168,
    SIP_TOKEN_REGISTER = 169,
    SIP_TOKEN_SUBSCRIBE = 170,
    SIP_TOKEN_UPDATE = 171,
    SIP_TOKEN_100REL = 185,  // option tag of reliable provisional responses
    SIP_TOKEN_SIP = 205,
    SIP_TOKEN_SIPS = 237,
    SIP_TOKEN_TEL = 238,
    SIP_TOKEN_URN = 239,
    SIP_TOKEN_IP = 252,
    SIP_TOKEN_UAC = 254,
    SIP_TOKEN_UAS = 255,
};

// Token sets: the groups of words in which a run of text is recognised.
enum eSipTokenSet : int
{
    SIP_SET_ADDR_PARMS = 0,
    SIP_SET_ALERT_INFO = 1,
    SIP_SET_ALGORITHMS = 2,
    SIP_SET_AUTH_PARMS = 3,
    SIP_SET_AUTH_SCHEMES = 4,
    SIP_SET_BINFO_PARMS = 5,
    SIP_SET_CALL_INFO_PARMS = 6,
    SIP_SET_CHAL_PARMS = 7,
    SIP_SET_CHGVEC = 8,
    SIP_SET_CONTENT_DISPOSITION_PARMS = 9,
    SIP_SET_CONTENT_DISPOSITION_TYPES = 10,
    SIP_SET_CONTENT_TRANSFER_ENCODING = 11,
    SIP_SET_EVENT_PARMS = 12,
    SIP_SET_EVENT_TYPES = 13,
    SIP_SET_GEOLOCATION_ROUTING = 14,
    SIP_SET_HEADERS = 15,
    SIP_SET_JOIN_PARMS = 16,
    SIP_SET_LAES_PARMS = 17,
    SIP_SET_MAGIC = 18,
    SIP_SET_MEDIA_PARMS = 19,
    SIP_SET_MEDIA_SUBTYPES = 20,
    SIP_SET_MEDIA_TYPES = 21,
    SIP_SET_METHODS = 22,
    SIP_SET_MIME_VERSION = 23,
    SIP_SET_MONTH = 24,
    SIP_SET_NULL = 25,
    SIP_SET_OPTIONS = 26,
    SIP_SET_PRIVACY_PARMS = 27,
    SIP_SET_PROTOCOLS = 28,
    SIP_SET_P_EARLY_MEDIA = 29,
    SIP_SET_QOP_VALS = 30,
    SIP_SET_REASON_PARMS = 31,
    SIP_SET_REFERRED_BY_PARMS = 32,
    SIP_SET_REPLACES_PARMS = 33,
    SIP_SET_SESS_EXP_PARMS = 34,
    SIP_SET_SIP_URI_HEADERS = 35,
    SIP_SET_SIP_URI_PARMS = 36,
    SIP_SET_SUB_STATE_PARMS = 37,
    SIP_SET_SUB_STATE_REASONS = 38,
    SIP_SET_SUB_STATE_VALS = 39,
    SIP_SET_TEL_URI_PARMS = 40,
    SIP_SET_TRANSPORTS = 41,
    SIP_SET_TRUE_FALSE = 42,
    SIP_SET_URI_SCHEMES = 43,
    SIP_SET_URN_NAMESPACE = 44,
    SIP_SET_URN_SPECIFICPART = 45,
    SIP_SET_USERS = 46,
    SIP_SET_USER_AGENTS = 47,
    SIP_SET_USER_TO_USER_PARMS = 48,
    SIP_SET_VIA_PARMS = 49,
    SIP_SET_WARNING_CODE = 50,
    SIP_SET_WKDAY = 51,
    SIP_SET_X_CHANNEL_PARMS = 52,
    SIP_SET_X_BRANDEL_CALL_TYPE = 53,
    SIP_SET_X_BRANDEL_CDR = 54,
    SIP_SET_X_BRANDEL_IID = 55,
    SIP_SET_X_BRANDEL_YRVO = 56,
    SIP_SET_COUNT = 57,
};

constexpr int SIP_CHAR_CLASS_COUNT = 28;

// Token record spellings. The selector is always 0 (one table).
const char* sip_token_encoding(int selector, uint64_t token, void* ctx);
const char* sip_token_uc_encoding(int selector, uint64_t token, void* ctx);
const char* sip_token_lc_encoding(int selector, uint64_t token, void* ctx);
const char* sip_token_short_encoding(int selector, uint64_t token, void* ctx);
std::size_t sip_token_encoding_len(int selector, uint64_t token, void* ctx);
std::size_t sip_token_short_encoding_len(int selector, uint64_t token, void* ctx);

// True when the header of the token carries a comma-separated list.
bool sip_token_is_list(uint64_t token);

// Membership of a 7-bit character in a character class (0..27); characters
// 0x80 and above belong to no class.
bool sip_char_in_class(int cls, unsigned char c);

// The character class of a token set's runs, and whether it compares case.
int sip_token_set_class(int set);
bool sip_token_set_case_sensitive(int set);

// The token that a whole run spells in a set: its full word (folded unless
// the set is case-sensitive) or, for a one-character run, a compact form;
// 0 when the run spells none.
uint64_t sip_token_lookup(int set, const char* text, std::size_t len);

// Length of the run of class characters at the start of text.
std::size_t sip_class_run(int cls, const char* text, std::size_t len);
// The longest run of the set's own class at the start of the text (its
// length in *run) and its token in the set (0 when not recognised): what
// sip_class_run and sip_token_lookup give together, in one step.
uint64_t sip_token_scan(int set, const char* text, std::size_t len, std::size_t* run);

// Typed syntax objects: a header value is copied into an object of one of
// the object types and parsed into typed fields. Every value field points
// into the object's own copy of the text (or into the token table), so the
// object's text must stay unchanged while the fields are read.
#pragma once

#include "sipMessage.h"
#include "sipValue.h"

#include <cstddef>
#include <cstdint>

// Object type numbers shared with the parsed-message layer.
enum eSippType : int
{
    SIPP_ADDR = 0,
    SIPP_NAME_ADDR = 1,
    SIPP_ADDR_TAG = 2,
    SIPP_NAME_ADDR_TAG = 3,
    SIPP_AUTH = 4,
    SIPP_CHAL = 5,
    SIPP_CSEQ = 6,
    SIPP_HOST = 7,
    SIPP_INTEGER = 8,
    SIPP_RACK = 9,
    SIPP_DC_TAG = 10,
    SIPP_TEXT = 11,
    SIPP_URI = 12,
    SIPP_SIP_URI = 13,
    SIPP_TEL_URI = 14,
    SIPP_DC_BRANCH = 15,
    SIPP_VIA = 16,
    SIPP_VIA_BRANCH = 17,
    SIPP_MEDIA = 18,
    SIPP_REFERRED_BY = 19,
    SIPP_EVENT = 20,
    SIPP_EXPIRES = 21,
    SIPP_SESS_EXPIRES = 22,
    SIPP_CONTACT = 23,
    SIPP_SUB_STATE = 24,
    SIPP_REPLACES = 25,
    SIPP_DATE = 26,
    SIPP_MSG_ID = 27,
    SIPP_METHOD = 28,
    SIPP_PRIVACY = 29,
    SIPP_CHGVEC = 30,
    SIPP_BINFO = 31,
    SIPP_REASON = 32,
    SIPP_LAES = 33,
    SIPP_CALL_INFO = 34,
    SIPP_XBRANDEL_CALL_TYPE = 35,
    SIPP_XBRANDEL_CDR = 36,
    SIPP_XBRANDEL_YRVO = 37,
    SIPP_XBRANDEL_IID = 38,
    SIPP_PEARLY_MEDIA = 39,
    SIPP_JOIN = 40,
    SIPP_ALERT_INFO = 41,
    SIPP_GEOLOCATION_ROUTING = 42,
    SIPP_CONTENT_TRANSFER_ENCODING = 43,
    SIPP_CONTENT_DISPOSITION = 44,
    SIPP_MIME_VERSION = 45,
    SIPP_RESOURCE_PRIORITY = 46,
    SIPP_WARNING = 47,
    SIPP_X_CHANNEL = 48,
    SIPP_TYPE_COUNT = 49,
};

// List link by which whole objects and extension entries are chained; an
// empty list head points to itself both ways.
struct sipp_link
{
    sipp_link* next;
    sipp_link* prev;
    void* owner;
};

// Object header: the first 64 bytes of every object.
struct sipp_object
{
    const char* text;
    uint64_t length;
    uint64_t capacity;   // nonzero when the object owns its text buffer
    uint64_t origin;     // offset of this object's text in its container's
    uint16_t presence;
    uint8_t pad[6];
    sipp_link link;
};
static_assert(sizeof(sipp_object) == 64);

// Extension parameter (a parameter the object's grammar does not name).
struct sipp_hdr
{
    sipp_link link;
    sipp_parm name;
    sipp_parm value;
};
static_assert(sizeof(sipp_hdr) == 104);

struct sipp_host
{
    sipp_object hdr;
    uint16_t port;       // 0 = none
    uint8_t pad[6];
    sipp_parm text;      // name, or the address as received (IPv6 with brackets)
    uint8_t type;        // 0 name, 1 IPv4, 2 IPv6
    uint8_t addrLen;     // 0, 4 or 16
    uint8_t addr[16];
    uint8_t pad2[22];
};
static_assert(sizeof(sipp_host) == 152);

constexpr uint8_t SIPP_HOST_NAME = 0;
constexpr uint8_t SIPP_HOST_IPV4 = 1;
constexpr uint8_t SIPP_HOST_IPV6 = 2;

constexpr uint64_t SIPP_NUMBER_ABSENT = 0xffffffff;

struct sipp_uri
{
    sipp_object hdr;
    sipp_parm scheme;
    sipp_parm rest;
};

struct sipp_sip_uri
{
    sipp_object hdr;
    sipp_parm scheme;
    sipp_parm user;
    sipp_parm password;
    sipp_host host;
    sipp_parm transport;
    sipp_parm userParam;
    sipp_parm method;
    uint16_t ttl;
    uint8_t pad[2];
    uint32_t lr;
    sipp_host maddr;
    sipp_parm gr;
    sipp_parm urnNamespace;
    sipp_parm urnService;
    sipp_link params;   // other URI parameters (sipp_hdr)
    sipp_link headers;  // embedded headers (sipp_hdr)
};

struct sipp_tel_uri
{
    sipp_object hdr;
    uint32_t global;
    uint8_t pad[4];
    sipp_parm number;
    sipp_parm phoneContext;
    sipp_parm ext;
    sipp_parm isub;
    sipp_link params;
};

struct sipp_name_addr
{
    sipp_object hdr;
    sipp_parm displayName;
    sipp_uri uri;
    sipp_parm tag;
    sipp_parm epid;
    sipp_link params;
};

struct sipp_contact
{
    sipp_object hdr;
    uint32_t wildcard;
    uint8_t pad[4];
    sipp_name_addr addr;
};

struct sipp_auth
{
    sipp_object hdr;
    sipp_parm scheme;
    sipp_parm basic;
    sipp_parm username;
    sipp_parm realm;
    sipp_parm nonce;
    sipp_parm uri;
    sipp_parm response;
    sipp_parm algorithm;
    sipp_parm cnonce;
    sipp_parm opaque;
    sipp_parm qop;
    sipp_parm nc;
    sipp_link params;
};

struct sipp_chal
{
    sipp_object hdr;
    sipp_parm scheme;
    sipp_parm basicRealm;
    sipp_parm realm;
    sipp_parm domain;
    sipp_parm nonce;
    sipp_parm opaque;
    sipp_parm stale;
    sipp_parm algorithm;
    sipp_parm qop;
    sipp_link params;
};

struct sipp_cseq
{
    sipp_object hdr;
    uint64_t number;
    sipp_parm method;
};

struct sipp_int
{
    sipp_object hdr;
    uint64_t number;
};

struct sipp_rack
{
    sipp_object hdr;
    uint64_t responseNumber;
    uint64_t cseqNumber;
    sipp_parm method;
};

struct sipp_text
{
    sipp_object hdr;
    sipp_parm text;
};

struct sipp_method
{
    sipp_object hdr;
    sipp_parm method;
};

struct sipp_via
{
    sipp_object hdr;
    sipp_parm protocol;
    sipp_parm version;
    sipp_parm transport;
    sipp_host host;
    uint32_t hidden;
    uint16_t ttl;
    uint8_t pad[2];
    sipp_host maddr;
    sipp_host received;
    uint8_t rportState;  // 1 absent, 2 present without value, 3 with value
    uint8_t pad2;
    uint16_t rport;
    uint32_t alias;
    sipp_parm branch;
    sipp_parm xTramoTransport;
    sipp_parm nenaCallSuspicion;
    sipp_parm spam;
    sipp_parm spamDetail;
    sipp_parm nenaSource;
    sipp_parm eenaSource;
    sipp_link params;
    sipp_parm comment;
};

struct sipp_media
{
    sipp_object hdr;
    sipp_parm type;
    sipp_parm subtype;
    sipp_parm boundary;
    sipp_parm smimeType;
    sipp_parm name;
    sipp_link params;
};

struct sipp_event
{
    sipp_object hdr;
    sipp_parm eventType;
    sipp_parm id;
    sipp_link params;
};

struct sipp_sess_expires
{
    sipp_object hdr;
    uint64_t number;
    sipp_parm refresher;
};

struct sipp_sub_state
{
    sipp_object hdr;
    sipp_parm state;
    sipp_parm reason;
    uint32_t hasExpires;
    uint8_t pad[4];
    uint64_t expires;
    uint32_t hasRetryAfter;
    uint8_t pad2[4];
    uint64_t retryAfter;
    sipp_link params;
};

struct sipp_replaces
{
    sipp_object hdr;
    sipp_parm callId;
    sipp_parm toTag;
    sipp_parm fromTag;
    uint32_t earlyOnly;
    uint8_t pad[4];
    sipp_link params;
};

struct sipp_privacy
{
    sipp_object hdr;
    uint32_t header, session, user, none, critical, id;
    sipp_link params;
};

struct sipp_reason
{
    sipp_object hdr;
    sipp_parm protocol;
    sipp_parm cause;
    sipp_parm text;
    sipp_link params;
};

struct sipp_warning
{
    sipp_object hdr;
    sipp_parm code;
    sipp_parm agent;
    sipp_parm text;
};

// Date of RFC 1123 (always GMT). month 0 means no date; weekday 0 is
// Monday, computed from the date.
struct sipp_date
{
    uint8_t yearHigh;
    uint8_t yearLow;
    uint8_t yearMod100;
    uint8_t month;   // 1-12
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t weekday;
    uint8_t pad[7];
};
static_assert(sizeof(sipp_date) == 16);

// Weekday of a date: 0 Monday to 6 Sunday.
int sipp_calculate_weekday(const sipp_date* date, void* ctx);

// Dialog tag of the form tag "+" hex "+" handle "+" hex.
struct sipp_dc_tag
{
    sipp_object hdr;
    sipp_parm tag;
    uint64_t number1;  // SIPP_NUMBER_ABSENT when absent
    uint64_t handle;
    uint64_t number2;
};

// Branch of the form "z9hG4bK+" part "+" part "+" hex.
struct sipp_dc_branch
{
    sipp_object hdr;
    sipp_parm part1;
    sipp_parm part2;
    uint64_t number;
};

// Expires: a date or a number of seconds.
struct sipp_expires
{
    sipp_object hdr;
    sipp_date date;
    uint64_t number;  // SIPP_NUMBER_ABSENT when absent
};

struct sipp_date_obj
{
    sipp_object hdr;
    sipp_date date;
};

struct sipp_msg_id
{
    sipp_object hdr;
    sipp_parm left;
    sipp_parm right;
};

// P-Charging-Vector: icid-value and further parameters.
struct sipp_chgvec
{
    sipp_object hdr;
    sipp_parm icidValue;
    sipp_link params;
};

// P-DCS-Billing-Info.
struct sipp_binfo
{
    sipp_object hdr;
    sipp_parm part1;
    sipp_parm part2;
    sipp_host host;
    sipp_parm charge;
    sipp_parm jip;
    sipp_link params;
};

// P-DCS-LAES.
struct sipp_laes
{
    sipp_object hdr;
    sipp_host host;
    sipp_host content;
    sipp_parm key;
    sipp_parm bcid;
    sipp_parm cccid;
    sipp_link params;
};

// Call-Info: "<" uri ">" with purpose and repid parameters.
struct sipp_call_info
{
    sipp_object hdr;
    sipp_parm uri;      // the text between the angle brackets
    sipp_parm purpose;
    sipp_parm repid;
    sipp_link params;
};

// The call-type flags of the maker's X-Brandel-Call-Type header.
struct sipp_xbrandel_call_type
{
    sipp_object hdr;
    uint32_t dssCall, dssRedirect, dirPick, stSecure, stInsecure, parkStation, recallPark,
        ctCompletePriAlerting, ctCompletePriAnswered, ctActive, ctCompleteSec, orgNwidExternalPublic,
        orgNwidInternalPrivate, orgNwidUnknown, collectCall, recording, hotlineRetry;
    uint8_t pad[4];
    sipp_link params;
};

struct sipp_xbrandel_cdr
{
    sipp_object hdr;
    sipp_parm charge;
    sipp_parm gidGn;
    uint64_t gidSeq;   // SIPP_NUMBER_ABSENT when absent
    sipp_parm tidGn;
    uint64_t tidSeq;
    sipp_link params;
};

struct sipp_xbrandel_yrvo
{
    sipp_object hdr;
    uint32_t sbcPassthru;
    uint32_t noCell;
    sipp_link params;
};

struct sipp_xbrandel_iid
{
    sipp_object hdr;
    sipp_parm mac802;
    sipp_link params;
};

struct sipp_pearly_media
{
    sipp_object hdr;
    uint32_t fastConnect;
    uint8_t pad[4];
    sipp_link params;
};

// Join (RFC 3911): call-id with to-tag and from-tag.
struct sipp_join
{
    sipp_object hdr;
    sipp_parm callId;
    sipp_parm toTag;
    sipp_parm fromTag;
    sipp_link params;
};

struct sipp_alert_info
{
    sipp_object hdr;
    sipp_parm uri;
    sipp_parm info;
    uint16_t delay;
    uint8_t pad[6];
    sipp_link params;
};

struct sipp_geolocation_routing
{
    sipp_object hdr;
    uint32_t yes;
    uint32_t no;
    sipp_link params;
};

struct sipp_content_transfer_encoding
{
    sipp_object hdr;
    uint32_t base64;
    uint8_t pad[4];
    sipp_link params;
};

struct sipp_content_disposition
{
    sipp_object hdr;
    sipp_parm disposition;
    sipp_parm filename;
    sipp_link params;
};

struct sipp_mime_version
{
    sipp_object hdr;
    uint32_t v10;     // the value 1.0
    uint8_t pad[4];
    sipp_link params;
};

// Resource-Priority value (RFC 4412): namespace "." priority.
struct sipp_resource_priority
{
    sipp_object hdr;
    sipp_parm ns;
    sipp_parm priority;
};

// The maker's X-Channel header: [name ["/" name]] "-" trunk "/" channel.
struct sipp_x_channel
{
    sipp_object hdr;
    sipp_parm name1;
    sipp_parm name2;
    uint64_t number1;
    uint64_t number2;
    sipp_host ip;
    sipp_link params;
};

// A SIP address (type 0): a name-address whose URI is decoded as a SIP or
// URN URI at once.
struct sipp_addr
{
    sipp_object hdr;
    sipp_parm displayName;
    sipp_sip_uri uri;
    sipp_parm tag;
    sipp_link params;
};

// A SIP address whose tag is decoded as a dialog tag (type 2).
struct sipp_adtg
{
    sipp_object hdr;
    sipp_parm displayName;
    sipp_sip_uri uri;
    sipp_dc_tag tag;
    sipp_link params;
};

// A name-address whose tag is decoded as a dialog tag (type 3).
struct sipp_name_adtg
{
    sipp_object hdr;
    sipp_parm displayName;
    sipp_uri uri;
    sipp_dc_tag tag;
    sipp_link params;
};

// A Via whose branch is decoded as a dialog branch (type 17).
struct sipp_via_branch
{
    sipp_object hdr;
    sipp_parm protocol;
    sipp_parm version;
    sipp_parm transport;
    sipp_host host;
    uint32_t hidden;
    uint16_t ttl;
    uint8_t pad[2];
    sipp_host maddr;
    sipp_host received;
    sipp_dc_branch branch;
    sipp_parm xTramoTransport;
    sipp_link params;
    sipp_parm comment;
    uint32_t lr;
    uint8_t pad2[4];
};

// Referred-By (type 19): a name-address with its cid parameter decoded as a
// message id "left@right".
struct sipp_referred_by
{
    sipp_object hdr;
    sipp_parm displayName;
    sipp_uri uri;
    sipp_msg_id cid;
    sipp_link params;
};

// Size of the object of a type; 0 for a type this engine does not parse.
std::size_t sipp_obj_size(int type);
const char* sipp_obj_type_name(int type);

int sipp_obj_init(void* obj, int type, void* ctx);
void sipp_obj_term(void* obj, int type, void* ctx);
int sipp_obj_create(void** out, int type, void* ctx);
void sipp_obj_destroy(void* obj, int type, void* ctx);  // term + free
int sipp_base_copy_text_in(sipp_object* obj, const char* text, uint64_t length, void* ctx);
int sipp_obj_parse_text(const char* text, uint64_t length, int type, void* obj, void* ctx);
int sipp_obj_reparse(int type, void* obj, void* ctx);
// As sipp_obj_parse_text, but the object reads the text where it lies
// instead of a copy of its own: for a short-lived object whose text
// outlives it. Text the object owned before is freed.
int sipp_obj_parse_view(const char* text, uint64_t length, int type, void* obj, void* ctx);
// One element of a comma-separated list held in a header value; *cursor is
// an offset into the value (0 = start), 0 again when the value is used up.
int sipp_obj_parse_next(const sip_ips* buf, uint64_t parmOffset, uint64_t* cursor, int type,
                        void** obj, void* ctx);
int sipp_obj_parse_next_text(const char* text, uint64_t length, uint64_t* cursor, int type,
                             void** obj, void* ctx);
// As sipp_obj_parse_next, but the element reads the value where it lies in
// the buffer (see sipp_obj_parse_view): for an element used and terminated
// while the buffer lives.
int sipp_obj_view_next(const sip_ips* buf, uint64_t parmOffset, uint64_t* cursor, int type,
                       void** obj, void* ctx);
// As sipp_obj_view_next for a list of single tokens of a token set (the
// methods of Allow, the options of Supported): the element goes to a value
// that reads the buffer (the standard spelling when recognised), with no
// object around it.
int sipp_token_next(const sip_ips* buf, uint64_t parmOffset, uint64_t* cursor, int set,
                    sipp_parm* out, void* ctx);

int sipm_base_copy_out(const sip_ips* buf, uint64_t parmOffset, sipp_object* obj, void* ctx);
int sipm_obj_copy_out(const sip_ips* buf, uint64_t parmOffset, int type, void* obj, void* ctx);
// As sipm_obj_copy_out, but the object reads the value where it lies in the
// buffer instead of a copy of its own: for objects that the buffer's text
// outlives and that are not edited (the decoded headers of a received
// message). Text the object owned before is freed.
int sipm_obj_view_out(const sip_ips* buf, uint64_t parmOffset, int type, void* obj, void* ctx);
int sipm_obj_copy_out_from_offset(const sip_ips* buf, uint64_t parmOffset, uint64_t start,
                                  sipp_object* obj, void* ctx);

// Extension lists.
sipp_hdr* sipp_header_first(const sipp_link* list);
sipp_hdr* sipp_header_next(const sipp_link* list, const sipp_hdr* h);
sipp_hdr* sipp_header_find(const sipp_link* list, uint64_t token, void* ctx);
sipp_hdr* sipp_text_header_find(const sipp_link* list, const char* name, uint64_t length,
                                void* ctx);

// Value offsets of a header entry: the parm offset of an entry's value.
inline uint64_t sipm_value_parm(uint64_t entry)
{
    return entry + offsetof(sipm_header_entry, value);
}

// Copies an object of a type into dst (which is terminated first). The copy
// owns its own text, values and extension entries; 15 when memory runs out
// (dst is then initialised and empty).
int sipp_obj_copy(void* dst, const void* src, int type, void* ctx);

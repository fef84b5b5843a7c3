// Service data (SDAL): per-DN service records, kept in the node database,
// table sdal_service_data(dn, service_number, value; PK dn+service_number),
// and the services assigned to numbers and profiles, table
// sdal_services_assigned(key, base_type, position, service_id).
//
// A read names its record by the DN and the service number in the record's
// header; the stored value text is written into the record's data area
// (the bytes after the header), cut to fit with a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace SDAL
{
enum eSdalResult : int
{
    SDAL_OK = 0,
    SDAL_BAD_ARGUMENT = 1,
    SDAL_DB_FAILURE = 2,
    SDAL_NOT_FOUND = 3,
};

// Service numbers of the one-number service.
constexpr int32_t SDAL_SVC_ONS_DESK_DEVICE = 162;  // the ONS number's desk (OND) number
constexpr int32_t SDAL_SVC_OND_ONS_NUMBER = 248;   // the mobile-client data (sMobileClientSvcData)

constexpr int SDAL_DN_SIZE = 16;  // at most 15 characters and a NUL

// Header of every service record.
struct sSvcData
{
    char m_dn[SDAL_DN_SIZE] = {};
    int32_t m_serviceNumber = 0;
    int32_t m_reserved = 0;
};
static_assert(sizeof(sSvcData) == 24, "service record header is 24 bytes");

// Record of service 162 (168 bytes): the one-number service of an ONS
// number: its desk (OND) number, whether the service is active (1), its
// service type (0 inbound-outbound) and whether calls forward to the desk
// device (1), and whether the user has a call on the one-number device
// now (1). Stored as the text "<desk>|<status>|<type>|<forward>[|<ond call>]";
// a text holding the desk number alone is an active inbound-outbound service
// without forwarding. Every read of service 162, also the plain
// readServiceData, fills the record field by field: the desk number never
// holds the other fields' text.
struct sOndSvcData
{
    sSvcData m_hdr;
    char m_deskNumber[132] = {};  // at most 128 characters, NUL-terminated
    int32_t m_status = 0;         // record offset 156
    int32_t m_serviceType = 0;    // 160
    uint8_t m_cfToOnd = 0;        // 164
    uint8_t m_ondCallExists = 0;  // 165
    uint8_t m_reserved166[2] = {};
};
static_assert(sizeof(sOndSvcData) == 168, "desk-device record is 168 bytes");
static_assert(offsetof(sOndSvcData, m_status) == 156);
constexpr int32_t SDAL_ONS_STATUS_ACTIVE = 1;
constexpr int32_t SDAL_ONS_TYPE_INBOUND_OUTBOUND = 0;

// Service 48 (remote call forwarding): the forwarding target, a number or
// URI of at most 128 characters, stored as that text (160 bytes).
constexpr int32_t SDAL_SVC_RCF = 48;
struct sRcfSvcData
{
    sSvcData m_hdr;
    char m_target[136] = {};  // NUL-terminated
};
static_assert(sizeof(sRcfSvcData) == 160, "remote call-forwarding record is 160 bytes");

// Service 104 (serial ringing service, SRS): its status (1 enabled), the
// number of members its list counts and the list's six entries, each a
// member number (788 bytes). Stored as the text
// "<status>|<member count>|<member>|<member>..." with at most six members;
// a text of the status alone (as data written before the list holds it)
// reads as a list of no member.
constexpr int32_t SDAL_SVC_SRS = 104;
constexpr int SDAL_SRS_MEMBERS = 6;
constexpr int SDAL_SRS_MEMBER_SIZE = 126;
struct sSrsSvcData
{
    sSvcData m_hdr;
    int32_t m_status = 0;       // record offset 24
    int32_t m_memberCount = 0;  // record offset 28
    char m_members[SDAL_SRS_MEMBERS][SDAL_SRS_MEMBER_SIZE] = {};  // record offset 32, each NUL-terminated
};
static_assert(sizeof(sSrsSvcData) == 788, "serial-ringing record is 788 bytes");

// Record of service 248 (72 bytes), the mobile-client data of a
// one-number number: the cellular device the client last reported (at most
// 31 characters; the device helpers of the SIP layer read this text as the
// number the record names), whether that device is in use as the cellular
// device (1), whether the client is a WebRTC client (1) and the client's
// profile id (the key of its profile, service 65). Stored as the text
// "<cellular device>|<cellular flag>|<WebRTC flag>|<profile id>"; a text
// without "|" is the cellular device alone, flags 0 and profile id 0.
// Every read of service 248, also the plain readServiceData into a record of
// 72 bytes or more, fills the record field by field.
struct sMobileClientSvcData
{
    sSvcData m_hdr;
    char m_cellDevice[32] = {};  // record offset 24, NUL-terminated
    uint8_t m_cellDeviceFlag = 0;  // 56
    uint8_t m_webRtc = 0;          // 57
    uint8_t m_reserved58[2] = {};
    int32_t m_profileId = 0;  // 60
    uint8_t m_reserved64[8] = {};
};
static_assert(sizeof(sMobileClientSvcData) == 72, "mobile-client record is 72 bytes");
static_assert(offsetof(sMobileClientSvcData, m_cellDevice) == 24);
static_assert(offsetof(sMobileClientSvcData, m_profileId) == 60);

// Service 65 (624 bytes), a mobile-client profile, keyed by the profile id
// in decimal (base type 2): two texts, four server entries (address and
// port, -1 for none; an empty address is no entry), two lists of seven codes
// (empty slots ""), two media-security modes and two flags. Stored as
// "<text1>|<text2>|<server>;<server>;<server>;<server>|<code>,...|<code>,...
// |<mode1>|<mode2>|<flag1>|<flag2>", a server as "<address>,<port>" or "".
constexpr int32_t SDAL_SVC_MOBILE_PROFILE = 65;
constexpr int SDAL_PROFILE_SERVERS = 4;
constexpr int SDAL_PROFILE_CODES = 7;
struct sMobileServer
{
    char m_address[32] = {};  // NUL-terminated
    int32_t m_port = -1;
};
struct sMobileProfileSvcData
{
    sSvcData m_hdr;
    char m_text1[128] = {};  // 24
    char m_text2[128] = {};  // 152
    sMobileServer m_servers[SDAL_PROFILE_SERVERS];  // 280
    char m_codes1[SDAL_PROFILE_CODES][7] = {};  // 424, each NUL-terminated
    char m_codes2[SDAL_PROFILE_CODES][7] = {};  // 473
    uint8_t m_reserved522[2] = {};
    int32_t m_mediaSecurity1 = 0;  // 524
    int32_t m_mediaSecurity2 = 0;  // 528
    uint8_t m_flag1 = 0;           // 532
    uint8_t m_flag2 = 0;           // 533
    uint8_t m_reserved534[90] = {};
};
static_assert(sizeof(sMobileProfileSvcData) == 624, "mobile-client profile is 624 bytes");
static_assert(offsetof(sMobileProfileSvcData, m_mediaSecurity1) == 524);

// Service 84 (152 bytes), voice mail: the voice-mail number and the
// message-waiting bits (the two low bits). Stored as "<number>|<bits>"; a
// number alone has no message waiting.
constexpr int32_t SDAL_SVC_VOICE_MAIL = 84;
struct sVoiceMailSvcData
{
    sSvcData m_hdr;
    char m_number[120] = {};  // 24
    uint8_t m_mwiBits = 0;    // 144
    uint8_t m_reserved145[7] = {};
};
static_assert(sizeof(sVoiceMailSvcData) == 152, "voice-mail record is 152 bytes");

// Service 135 (344 bytes), path reservation of a called number: the calling
// number whose INVITEs with a path reservation this number takes, and the
// retain-supported flag: the number keeps such a call itself, so the call is
// not forwarded to its voice mail. Stored as "<calling number>|<retain 0|1>";
// a text without "|" (as written before the flag was kept) is the calling
// number alone, flag clear. Every read of service 135, also the plain
// readServiceData into a record of 344 bytes or more, fills the record field
// by field, and a write of the full record stores it so.
constexpr int32_t SDAL_SVC_RICC = 135;
struct sRiccSvcData
{
    sSvcData m_hdr;
    char m_callingNumber[316] = {};  // record offset 24, NUL-terminated
    uint8_t m_retainSupported = 0;   // 340: 1 set
    uint8_t m_reserved341[3] = {};
};
static_assert(sizeof(sRiccSvcData) == 344, "path-reservation record is 344 bytes");
static_assert(offsetof(sRiccSvcData, m_retainSupported) == 340);
// Fills the data fields of rec from the stored text of service 135 (a
// calling number longer than its field is cut): SDAL_OK, or
// SDAL_BAD_ARGUMENT (rec untouched) for a flag other than 0 or 1 or more than
// one "|".
int sdalFillRiccRecord(const char* text, sRiccSvcData& rec);
// The stored text of rec; false for a calling number not terminated or
// holding "|".
bool sdalRiccText(const sRiccSvcData& rec, std::string& text);

// Service 97 (CSTA): whether the CSTA service runs for the number, the
// monitoring status and the phone type. Stored as the text
// "<state>,<monitoring status>,<phone type>" (state 1 active, 2 not active).
constexpr int32_t SDAL_SVC_CSTA = 97;
struct sCstaSvcData
{
    sSvcData m_hdr;
    int32_t m_state = 0;             // record offset 24
    int32_t m_monitoringStatus = 0;  // 28
    int32_t m_phoneType = 0;         // 32
    int32_t m_reserved36 = 0;
};
static_assert(sizeof(sCstaSvcData) == 40, "CSTA record is 40 bytes");

// Service 255 (968 bytes), the alternate calling identities of a number:
// its status (1 active) and ten entries, each a first text (at most 31
// characters), a second text (at most 59) and a flag. Stored as
// "<status>|<entry>|<entry>..." with an entry "<first>,<second>,<flag 0|1>"
// or "" for an empty slot (the slots keep their positions; missing trailing
// slots are empty).
constexpr int32_t SDAL_SVC_ALTERNATE_CID = 255;
constexpr int SDAL_ALTERNATE_CIDS = 10;
struct sAlternateCid
{
    char m_first[32] = {};   // entry offset 0, NUL-terminated
    char m_second[60] = {};  // 32
    uint8_t m_reserved92 = 0;
    uint8_t m_flag = 0;      // 93
};
static_assert(sizeof(sAlternateCid) == 94, "alternate calling identity entry is 94 bytes");
struct sAltCidSvcData
{
    sSvcData m_hdr;
    int32_t m_status = 0;                             // record offset 24
    sAlternateCid m_entries[SDAL_ALTERNATE_CIDS];     // 28
};
static_assert(sizeof(sAltCidSvcData) == 968, "alternate calling identity record is 968 bytes");
static_assert(offsetof(sAltCidSvcData, m_entries) == 28);
// Fills the data fields of rec from the stored text of service 255 (see
// sAltCidSvcData): SDAL_OK, or SDAL_BAD_ARGUMENT (rec untouched) for a
// status that is no integer, more than ten entries, an entry without its
// three fields, a text longer than its field or a flag other than 0 or 1.
int sdalFillAltCidRecord(const char* text, sAltCidSvcData& rec);

constexpr int SDAL_KEY_SIZE = 17;           // number or profile text: at most 16 characters and a NUL
constexpr int SDAL_MAX_ASSIGNED_SERVICES = 64;

// Texts of the result codes, by code (SDAL_OK .. SDAL_NOT_FOUND).
extern const char* const SDAL_RETURN_CODE_TEXT[4];

// The services assigned to a number (base type 0) or to an endpoint profile
// (base type 1), in their assigned order.
struct ServicesAssigned
{
    char m_key[SDAL_KEY_SIZE] = {};
    uint8_t m_reserved[3] = {};
    int32_t m_baseType = 0;
    int32_t m_count = 0;
    int32_t m_serviceId[SDAL_MAX_ASSIGNED_SERVICES] = {};
};

class SdalSvcDataModifier
{
public:
    // Fills the list of rec.m_key and rec.m_baseType: SDAL_OK (an empty list
    // is not an error), SDAL_BAD_ARGUMENT (key empty or not terminated, base
    // type not 0 or 1), SDAL_DB_FAILURE.
    static int readServicesAssignedToDn(ServicesAssigned& rec);

    // record: a record of `size` bytes (at least the header) whose header
    // names DN and service; flags: 0 (reserved). SDAL_OK, SDAL_NOT_FOUND,
    // SDAL_BAD_ARGUMENT (null record, size below the header, DN not
    // terminated within its field), SDAL_DB_FAILURE.
    static int readServiceData(void* record, int size, int flags);
    // The CSTA record of rec.m_hdr.m_dn (service 97): SDAL_OK, SDAL_NOT_FOUND,
    // SDAL_BAD_ARGUMENT (DN not terminated, or a stored text that is not
    // three integers), SDAL_DB_FAILURE.
    static int readCstaServiceData(sCstaSvcData& rec);
    // The typed records of services 162, 48 and 104 of rec.m_hdr.m_dn (the
    // header's service number is set): SDAL_OK, SDAL_NOT_FOUND,
    // SDAL_BAD_ARGUMENT (DN not terminated, a stored text that does not
    // parse or does not fit its field), SDAL_DB_FAILURE. A failed read
    // leaves the data fields as they were.
    static int readOnsServiceData(sOndSvcData& rec);
    static int readRcfServiceData(sRcfSvcData& rec);
    static int readSrsServiceData(sSrsSvcData& rec);
    // The alternate calling identities of rec.m_hdr.m_dn (service 255), as
    // above.
    static int readAltCidServiceData(sAltCidSvcData& rec);
    // Writes the record of `size` bytes back under its header's DN and
    // service (inserting it when there is none). Records of services 162 and
    // 248 of their full size are stored field by field as their reads parse
    // them; any other record stores its data area up to the first NUL.
    // `cached` and baseType are accepted for the callers' form (one store
    // serves every process; base type 0 only). SDAL_OK, SDAL_BAD_ARGUMENT
    // (null record, size below the header, DN empty or not terminated, a text
    // not terminated within its field, base type not 0), SDAL_DB_FAILURE.
    static int modifySvcEntryInCache(const void* record, int size, bool cached, int baseType);
    // True when service serviceId is in the list assigned to dn (base type
    // 0 a number, 1 a profile); false when it is not or cannot be read.
    static bool isServiceAssignedToDn(const char* dn, int32_t serviceId, int32_t baseType);
    // Whether this node may start service serviceId now: `allowed` is set
    // false when the service is refused while the node works without the
    // central service data (standalone), else left as it is. SDAL_OK, or
    // SDAL_DB_FAILURE (allowed untouched).
    static int isServiceAllowed(int32_t serviceId, bool& allowed);
};

// The stored text of service `serviceNumber` of the number in `dn` (a
// 16-byte DN field, NUL-terminated within it) into text (size bytes, cut to
// fit with a NUL): the read of the records whose data is a text to parse.
// SDAL_OK, SDAL_NOT_FOUND, SDAL_BAD_ARGUMENT, SDAL_DB_FAILURE.
int sdalReadServiceText(const char (&dn)[SDAL_DN_SIZE], int32_t serviceNumber, char* text, int size);

// Fills the data fields of rec from the stored text of service 162 (see
// sOndSvcData): SDAL_OK, or SDAL_BAD_ARGUMENT (rec untouched) for a text
// that does not parse or a desk number that does not fit.
int sdalFillOnsRecord(const char* text, sOndSvcData& rec);

// Fills the data fields of rec from the stored text of service 104 (see
// sSrsSvcData): SDAL_OK, or SDAL_BAD_ARGUMENT (rec untouched) for a text that
// does not parse, a negative member count, more than six members or a
// member that does not fit.
int sdalFillSrsRecord(const char* text, sSrsSvcData& rec);

// Fills the data fields of rec from the stored text of service 248 (see
// sMobileClientSvcData); a cellular device longer than its field is cut.
// SDAL_OK, or SDAL_BAD_ARGUMENT (rec untouched) for flags that are not 0 or
// 1 or a profile id that is not a decimal int32.
int sdalFillMobileClientRecord(const char* text, sMobileClientSvcData& rec);
// The same for services 65 and 84; a text or code longer than its field is
// refused.
int sdalFillMobileProfileRecord(const char* text, sMobileProfileSvcData& rec);
int sdalFillVoiceMailRecord(const char* text, sVoiceMailSvcData& rec);

// Install-time seeding (and tests).
int sdalSeedServiceData(const char* dn, int32_t serviceNumber, const char* value);
// Assigns a service to a number or profile; position orders the list.
int sdalSeedServiceAssigned(const char* key, int32_t baseType, int32_t position, int32_t serviceId);
// Takes a service off a number or profile: SDAL_OK (removed), SDAL_NOT_FOUND
// (it was not assigned), SDAL_BAD_ARGUMENT, SDAL_DB_FAILURE.
int sdalRemoveServiceAssigned(const char* key, int32_t baseType, int32_t serviceId);
// Marks a service refused (or, refused false, allowed again) while the node
// works standalone.
int sdalSeedStandaloneRefusal(int32_t serviceId, bool refused);
} // namespace SDAL

// Subscriber data (RSS): the subscriber-service record of a subscriber or an
// endpoint profile, found by its id (the DN or profile name) or by its index.
// Kept in the node database, table
//   rss_subscriber(subscriber_index PK, subscriber_id UNIQUE, subscriber_dn,
//                  status, rate_area, class_of_service, language, bg_id,
//                  external, dr_assigned, time_zone, department, npid,
//                  calling_location, apply_intercept)
// seeded at install or by tests through rssSeedSubscriber / rssSeedSubscriberSvc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RSS
{
// Result codes of the subscriber-data calls.
enum eRssResult : int
{
    RSS_OK = 0,
    RSS_BAD_ARGUMENT = 1,
    RSS_DB_FAILURE = 2,
    RSS_NO_SUCH_SUBSCRIBER = 3,
};

constexpr int RSS_SUBSCRIBER_DN_SIZE = 32;   // public DN text and its NUL
constexpr int RSS_SUBSCRIBER_ID_SIZE = 42;   // subscriber id: at most 41 characters and a NUL
constexpr int RSS_NUMBER_TEXT_SIZE = 12;     // decimal texts (rate area, class of service, business group)
constexpr int RSS_NAME_SIZE = 64;            // time zone, department, calling location
constexpr int RSS_HOME_SWITCH_SIZE = 16;     // home-switch text and its NUL
constexpr int RSS_ECI_SIZE = 42;             // ECI text: at most 41 characters and a NUL

// The subscriber-service record (1960 bytes). A default-constructed record is
// the library's initial state: no id, index -1.
struct SubscriberSvc
{
    char m_SubscriberID[RSS_SUBSCRIBER_ID_SIZE] = {};   // DN or profile name
    char m_SubscriberDN[RSS_SUBSCRIBER_DN_SIZE] = {};   // public DN
    uint8_t m_reserved0[2] = {};
    int32_t m_SubscriberIndex = -1;
    char m_Status[4] = {};                              // "1" active
    char m_RateAreaId[RSS_NUMBER_TEXT_SIZE] = {};       // decimal text
    char m_ClassOfServiceId[RSS_NUMBER_TEXT_SIZE] = {}; // decimal text
    int32_t m_LanguageId = 0;
    char m_BusinessGroupId[RSS_NUMBER_TEXT_SIZE] = {};  // decimal text, empty: none
    uint8_t m_External = 0;                             // 1: an external subscriber
    uint8_t m_DrAssigned = 0;                           // 1: distinctive ringing assigned
    uint8_t m_applyInterceptTreatment = 0;              // 1: calls to it get intercept treatment
    uint8_t m_PublicNumber = 0;                         // non-zero: the DN is a public E.164 number
    char m_TimeZone[RSS_NAME_SIZE] = {};
    char m_Department[RSS_NAME_SIZE] = {};
    int32_t m_NumberingPlanId = 0;
    char m_CallingLocation[RSS_NAME_SIZE] = {};
    char m_ConnectionType[8] = {};                      // decimal text: how the device is connected
    char m_AdminState[4] = {'0'};                       // "0": administratively blocked (the preset; rssReadSubscriberAccess)
    int32_t m_MlhgOwnerFlag = 0;                        // non-zero: the DN is a hunt-group pilot
    int32_t m_MlhgMemberFlag = 0;                       // non-zero: the DN is in at least one hunt group
    int32_t m_KeysetFlag = 0;                           // non-zero: a keyset with line appearances (rssReadSubscriberAccess)
    char m_HomeSwitch[RSS_HOME_SWITCH_SIZE] = "LOCAL";  // the switch that serves the subscriber ("LOCAL": this one)
    uint8_t m_PresenceFlag = 0;                         // non-zero: the DN's call presence is kept (RssCallPresence.cpp)
    uint8_t m_reserved3[3] = {};
    int32_t m_EpPrivacy = 4;                            // privacy setting of an endpoint profile (0 to 3); 4: none kept
    uint8_t m_reserved2[1588] = {};
};
static_assert(sizeof(SubscriberSvc) == 1960, "subscriber-service record is 1960 bytes");

class SubSvcTblModifier
{
public:
    // Fills the record of rec.m_SubscriberID when it is not empty, else of
    // rec.m_SubscriberIndex. RSS_OK, RSS_NO_SUCH_SUBSCRIBER (record untouched),
    // RSS_BAD_ARGUMENT (id not terminated, neither id nor index given),
    // RSS_DB_FAILURE.
    static int readSubSvcEntry(SubscriberSvc& rec);
    // The impact level of the subscriber of that id: RSS_OK with level,
    // RSS_NO_SUCH_SUBSCRIBER (unknown subscriber, or none provisioned),
    // RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
    static int readSubSvcImpactLevel(const char* id, int32_t& level);
    // The subscriber id of an index into id (size bytes). RSS_OK or as above;
    // RSS_BAD_ARGUMENT also when the id does not fit.
    static int readSubscriberIdFromIndex(int32_t index, char* id, std::size_t size);
    // The business-group id of the subscriber dn: RSS_OK with bgId (-1 when the
    // subscriber has none), RSS_NO_SUCH_SUBSCRIBER (the DN may be outside the
    // switch), RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
    static int getSubSvcBgId(const char* dn, int32_t& bgId);
    // The business-group extension of subscriber dn into ext (size bytes):
    // RSS_OK, RSS_NO_SUCH_SUBSCRIBER (no subscriber or no extension kept),
    // RSS_BAD_ARGUMENT (also an extension that does not fit), RSS_DB_FAILURE.
    static int getSubSvcBgExt(const char* dn, char* ext, std::size_t size);
    // The ECI text of subscriber id into eci (size bytes; empty when none):
    // RSS_OK, RSS_NO_SUCH_SUBSCRIBER (none kept), RSS_BAD_ARGUMENT (also a
    // text that does not fit), RSS_DB_FAILURE.
    static int getSubSvcEci(const char* id, char* eci, std::size_t size);
    // The subscriber whose business-group extension is ext in the business
    // group named bgName (RssSubscriberByExt.cpp): RSS_OK with its record in
    // rec, RSS_NO_SUCH_SUBSCRIBER (rec untouched), RSS_BAD_ARGUMENT (an empty
    // or over-long text), RSS_DB_FAILURE.
    static int readSubscriberFromExt(const char* ext, const char* bgName, SubscriberSvc& rec);
    // The call-completion block of subscriber dn: its status (0 none, 1
    // blocked) and the time it was stored (Unix seconds). RSS_OK, or
    // RSS_NO_SUCH_SUBSCRIBER when no block was ever stored, RSS_BAD_ARGUMENT,
    // RSS_DB_FAILURE.
    static int getCallBlockInfoFromSharedMem(const char* dn, uint8_t& status, int64_t& storedSec);
    static int setCallBlockInfo(const char* dn, uint8_t status, int64_t storedSec);
    // The class of service of an endpoint profile (the subscriber record of
    // that index): RSS_OK with cos, RSS_NO_SUCH_SUBSCRIBER, RSS_BAD_ARGUMENT
    // (negative id), RSS_DB_FAILURE (also a class that is no 16-bit number).
    static int readSubSvcClassOfServiceId(int32_t profileId, int16_t& cos);
    // The privacy setting kept for an endpoint profile's index, whether or
    // not the profile's record exists (readSubSvcEntry gives it with the
    // record, m_EpPrivacy): RSS_OK with privacy, RSS_NO_SUCH_SUBSCRIBER (none
    // kept), RSS_BAD_ARGUMENT (negative id), RSS_DB_FAILURE.
    static int readEpProfilePrivacy(int32_t profileId, int& privacy);
    // The sequence ids (data versions) kept for the subscriber profile
    // rec.m_SubscriberIndex: its subscriber data and its SIP data. RSS_OK
    // with both, RSS_NO_SUCH_SUBSCRIBER (none kept), RSS_BAD_ARGUMENT
    // (negative index), RSS_DB_FAILURE.
    static int getSequenceIds(const SubscriberSvc& rec, uint32_t& subSeqId, uint32_t& sipSeqId);
    // Stores them (whoever changes the data, tests).
    static int setSequenceIds(int32_t profileId, uint32_t subSeqId, uint32_t sipSeqId);
    // The subscriber data of rec.m_SubscriberIndex changed: its subscriber
    // sequence id grows by one (a profile without ids starts at 1 and 0).
    // RSS_OK, RSS_BAD_ARGUMENT (negative index), RSS_DB_FAILURE.
    static int incrementSequenceId(const SubscriberSvc& rec);
    // The same as statements for a caller's own connection (a provisioning
    // command's transaction): the table's schema, then the increment with
    // the subscriber index as its one bound value.
    static const char* sequenceIdsSchema();
    static const char* incrementSequenceIdStatement();
};

// Whether the call presence of subscriber id is kept (table
// rss_subscriber_presence; 0 when nothing is stored): RSS_OK, RSS_BAD_ARGUMENT,
// RSS_DB_FAILURE.
int rssSeedSubscriberPresence(const char* id, uint8_t presenceFlag);
int rssReadPresenceFlag(const char* id, uint8_t& presenceFlag);

// Install-time seeding (and tests): RSS_OK or RSS_BAD_ARGUMENT / RSS_DB_FAILURE.
// rssSeedSubscriber seeds a subscriber whose id is its DN.
int rssSeedSubscriber(int32_t subscriberIndex, const char* dn);
// Sets the impact level of the subscriber of that index.
int rssSeedSubscriberImpactLevel(int32_t subscriberIndex, int32_t level);
int rssSeedSubscriberSvc(const SubscriberSvc& rec);
int rssSeedEpProfilePrivacy(int32_t profileId, int privacy);
// The numbering facts of subscriber id (table rss_subscriber_number): whether
// its DN is public and its business-group extension ("" none).
int rssSeedSubscriberNumber(const char* id, bool publicNumber, const char* bgExt);
// The ECI text of subscriber id (table rss_subscriber_eci; "" keeps none).
int rssSeedSubscriberEci(const char* id, const char* eci);
// The public-number indicator of subscriber id (0 when none is kept).
int rssReadPublicNumber(const char* id, uint8_t& publicNumber);
// The access facts of subscriber id (table rss_subscriber_access): its
// connection type and administrative state texts.
int rssSeedSubscriberAccess(const char* id, const char* connectionType, const char* adminState);
// Fills rec's connection type and administrative state (a subscriber without
// access facts: no connection type, not blocked), its hunt-group flags
// (from the hunt-group tables) and its keyset flag (1 when it is provisioned
// as a keyset, RssKeysetLines.h): the readers that need them ask after
// readSubSvcEntry, so the other readers pay nothing for them. A failed read
// leaves the defaults. RSS_OK, RSS_BAD_ARGUMENT, RSS_DB_FAILURE.
int rssReadSubscriberAccess(const char* id, SubscriberSvc& rec);
} // namespace RSS

// Translation library: the rows and writers of service regions and
// translation auxiliaries: intercepts and their treatments (into the
// treatment rows call processing reads, xla_intercept), class-of-service
// maps, OLI maps, default classes of service, rate areas, operator ENUM
// data, code processes, local-toll data and exchange codes, lawful-
// interception codes and domain codes (kept whole by their keys until
// look-ups of their own read them).
//
// Answers as XlaZoneTbl.h: 0 done, 1 not found, 2 not written, 3 invalid
// key, 4 conflict.
#pragma once

#include <cstddef>
#include <ostream>

#include <cstdint>

namespace XLA
{
// A treatment of an intercept (536 bytes).
struct XlaTblTrt
{
    using UpdtFlag = uint32_t;
    int32_t m_id = 0;
    int32_t m_type = -1;
    int32_t m_announcement = 0;
    char m_text[504] = {};
    int32_t m_sipReason = 0;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    int32_t m_value3 = 0;
    int32_t m_value4 = -1;
};
static_assert(sizeof(XlaTblTrt) == 536, "a treatment is 536 bytes");

// An intercept's treatments (1624 bytes): three numbers, three treatments,
// their count.
struct XlaTblTrtList
{
    using UpdtFlag = uint32_t;
    static constexpr int MAX_TREATMENTS = 3;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
    int32_t m_value3 = 0;
    XlaTblTrt m_treatments[MAX_TREATMENTS];
    int32_t m_count = 0;
};
static_assert(sizeof(XlaTblTrtList) == 1624, "a treatment list is 1624 bytes");

// A class-of-service map (28 bytes), keyed by the class-of-service number:
// the CPC text (at most 20 characters) and the OLI it maps to.
struct XlaTblCosCpcOliAni2
{
    using UpdtFlag = uint32_t;
    static constexpr int MAX_CPC = 20;
    int16_t m_cos = -1;
    char m_cpc[MAX_CPC + 1] = {};
    int32_t m_oli = -1;
};
static_assert(sizeof(XlaTblCosCpcOliAni2) == 28, "a class-of-service map is 28 bytes");

// An OLI-to-class-of-service map (8 bytes), keyed by the OLI.
struct XlaTblOliCos
{
    int16_t m_cos = -1;
    int32_t m_oli = -1;
};
static_assert(sizeof(XlaTblOliCos) == 8, "an OLI map is 8 bytes");

// A record whose first field is 65535 is the empty default.
struct XlaTblDefaultCpcCos
{
    uint16_t m_cpc = 0xFFFF;
    uint16_t m_cos = 0xFFFF;
};
static_assert(sizeof(XlaTblDefaultCpcCos) == 4, "a default class of service is 4 bytes");

// A rate area group as number analysis reads it, keyed by the group
// number: its LATA digits (at most 5), service logic host route, point code
// and local toll (-1 none).
struct XlaTblRateArea
{
    static constexpr int MAX_LATA = 5;
    int32_t m_rateArea = 0;
    char m_lata[MAX_LATA + 1] = {};
    int32_t m_slhrId = 0;
    int32_t m_pointCode = 0;
    int32_t m_localTollId = -1;
};
static_assert(sizeof(XlaTblRateArea) == 24, "a rate area is 24 bytes");

struct XlaTblEnumData
{
    using UpdtFlag = uint32_t;
    int32_t m_id = 0;
    // The tier-0 zone name: at most 128 characters.
    char m_tier0Zone[129] = {};
    char m_spare[3] = {};
    int32_t m_enumServerId = -1;
};
static_assert(sizeof(XlaTblEnumData) == 140, "an operator ENUM row is 140 bytes");

// A code process with up to 4 operations (164 bytes).
struct XlaTblCodeProcessOperation
{
    uint16_t m_digitPosition = 0;
    uint16_t m_digitsToDelete = 0;
    // The digits to insert: at most 30.
    char m_digitsToInsert[31] = {};
    char m_spare = 0;
};
struct XlaTblCodeProcessEntry
{
    static constexpr int MAX_OPERATIONS = 4;
    int32_t m_natureOfAddress = -1;
    int32_t m_retranslate = 0;
    int32_t m_destType = -1;
    int32_t m_destId = 0;
    XlaTblCodeProcessOperation m_operations[MAX_OPERATIONS];
    int32_t m_count = 0;
};
static_assert(sizeof(XlaTblCodeProcessEntry) == 164, "a code process is 164 bytes");

// A local toll (64 bytes): its home location (country, area and exchange
// codes) and the traffic types of international, long-distance and
// extended-call-area calls (-1 none), with its dial pattern.
struct XlaTblLocalToll
{
    using UpdtFlag = uint32_t;
    int32_t m_localTollId = -1;
    char m_countryCode[4] = {};
    char m_areaCode[7] = {};
    char m_exchangeCode[31] = {};
    int32_t m_internationalType = -1;
    int32_t m_longDistanceType = -1;
    int32_t m_extendedAreaType = -1;
    int32_t m_dialPattern = 0;
};
static_assert(sizeof(XlaTblLocalToll) == 64, "a local toll is 64 bytes");

// Exchange codes of a local toll (298 bytes and 2 of padding), keyed by the
// local toll, the area code and the first exchange code: the codes as a
// bitmap (one bit per code of 1 to 3 digits) or as text (longer codes, or a
// list beginning with "*"); the field's last byte is always 0.
struct XlaTblLocalTollExchange
{
    using UpdtFlag = uint32_t;
    // Update flags: which fields a change carries. A new area code or a new
    // first exchange code moves the row to its new key.
    static constexpr UpdtFlag UPDATE_CODES = 1;
    static constexpr UpdtFlag UPDATE_TRAFFIC_TYPE = 2;
    static constexpr UpdtFlag UPDATE_DIAL_PATTERN = 4;
    static constexpr UpdtFlag UPDATE_AREA_CODE = 8;
    static constexpr UpdtFlag UPDATE_FIRST_CODE = 16;
    static constexpr int CODE_FIELD = 7;
    static constexpr int CODES = 256;
    int32_t m_localTollId = -1;
    char m_areaCode[CODE_FIELD] = {};
    char m_firstCode[CODE_FIELD] = {};
    char m_codes[CODES] = {};
    int32_t m_dialPattern = 0;
    int32_t m_trafficType = -1;
    char m_newAreaCode[CODE_FIELD] = {};
    char m_newFirstCode[CODE_FIELD] = {};
};
static_assert(sizeof(XlaTblLocalTollExchange) == 300, "exchange codes are 298 bytes and 2 of padding");

// A lawful-interception target (247 bytes and 1 of padding), keyed by the
// numbering plan and the digits: its nature of address, monitoring category,
// call-data (CDC) and call-content (CCC) channel addresses and case id.
struct XlaTblCaleaCode
{
    int32_t m_npid = 9999;
    int32_t m_value1 = 0;
    char m_digits[31] = {};
    int32_t m_natureOfAddress = -1;
    uint8_t m_value2 = 0;
    uint8_t m_spare1[6] = {};
    uint8_t m_value3 = 0;
    uint8_t m_spare2[4] = {};
    uint8_t m_active = 1;
    int32_t m_value4 = -1;
    int32_t m_value5 = -1;
    int16_t m_value6 = -1;
    int16_t m_value7 = -1;
    int32_t m_category = -1;
    char m_cdcAddress[73] = {};
    char m_cccAddress[73] = {};
    char m_caseId[25] = {};
};
static_assert(sizeof(XlaTblCaleaCode) == 248, "a lawful-interception code is 247 bytes and 1 of padding");
static_assert(offsetof(XlaTblCaleaCode, m_natureOfAddress) == 40 && offsetof(XlaTblCaleaCode, m_category) == 72 &&
                  offsetof(XlaTblCaleaCode, m_cccAddress) == 149 && offsetof(XlaTblCaleaCode, m_caseId) == 222,
              "the lawful-interception row's layout");

struct XlaTblDomainCode
{
    using UpdtFlag = uint32_t;
    int32_t m_npid = 0;
    int32_t m_type = 2;
    // The SIP URI code in lower case.
    char m_code[128] = {};
    int16_t m_classOfService = -1;
    int16_t m_rateArea = -1;
    int32_t m_prefixType = -1;
    int32_t m_redirectType = -1;
    int32_t m_redirectId = 0;
    char m_retranslate = 0;
    char m_retranslateDigits[31] = {};
    int32_t m_trafficType = -1;
    int32_t m_destType = -1;
    int32_t m_destId = 0;
};
static_assert(sizeof(XlaTblDomainCode) == 196, "a domain code is 196 bytes");

class XlaIntcptTblModifier
{
public:
    static int32_t addIntercept(uint32_t interceptId, const XlaTblTrtList& list);
    static int32_t updateIntercept(uint32_t interceptId, const XlaTblTrtList& list, XlaTblTrtList::UpdtFlag flags);
    static int32_t removeIntercept(uint32_t interceptId);
    // Treatments are kept by position (1..n, an entry's order), as the
    // provisioning tables number them: an add at a position within the list
    // moves the later ones up (any other order appends), a removal closes
    // the gap.
    static int32_t addTreatment(uint32_t interceptId, const XlaTblTrt& treatment);
    // Flag 0x20: the record's first field is the new position of the
    // treatment at treatmentId (those between shift); otherwise the
    // treatment's fields change.
    static int32_t updateTreatment(uint32_t interceptId, uint32_t treatmentId, const XlaTblTrt& treatment,
                                   XlaTblTrt::UpdtFlag flags);
    static int32_t removeTreatment(uint32_t interceptId, uint32_t treatmentId);
};

class XlaCosCpcOliAni2TblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addCosCpcOliAni2(const XlaTblCosCpcOliAni2& row);
    static int32_t updateCosCpcOliAni2(const XlaTblCosCpcOliAni2& row, XlaTblCosCpcOliAni2::UpdtFlag flags);
    static int32_t removeCosCpcOliAni2(const XlaTblCosCpcOliAni2& row);
    static int32_t addOliCos(const XlaTblOliCos& row);
    static int32_t removeOliCos(const XlaTblOliCos& row);
    // The rows of the key (class-of-service number, OLI), read back into
    // the row: 0, 1 none.
    static int32_t getCosCpcOliAni2(XlaTblCosCpcOliAni2& row);
    static int32_t getOliCos(XlaTblOliCos& row);
    static int32_t addDefaultCpcCos(const XlaTblDefaultCpcCos& row);
    static int32_t updateDefaultCpcCos(const XlaTblDefaultCpcCos& row);
    static int32_t removeDefaultCpcCos(const XlaTblDefaultCpcCos& row);
    // The default class of service of the row's first field, read back into
    // the row: 0, 1 none.
    static int32_t getDefaultCpcCos(XlaTblDefaultCpcCos& row);
};

class XlaRateAreaTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addRateArea(const XlaTblRateArea& row);
    static int32_t updateRateArea(const XlaTblRateArea& row);
    static int32_t removeRateArea(const XlaTblRateArea& row);
    // The rate area of the row's group number, read back into the row: 0, 1
    // none.
    static int32_t getRateArea(XlaTblRateArea& row);
};

class XlaEnumTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t createEnum(const XlaTblEnumData& row);
    static int32_t updateEnum(const XlaTblEnumData& row, XlaTblEnumData::UpdtFlag flags);
    static int32_t removeEnum(const XlaTblEnumData& row);
    // The row of the id given.
    static int32_t getEnum(XlaTblEnumData& row);
};

class XlaCodeProcessingTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addCodeProcessing(int32_t id, const XlaTblCodeProcessEntry& row);
    static int32_t updateCodeProcessing(int32_t id, const XlaTblCodeProcessEntry& row);
    static int32_t removeCodeProcessing(int32_t id);
    // The entry of the code process id.
    static int32_t getCodeProcessing(int32_t id, XlaTblCodeProcessEntry& row);
};

class XlaLocalTollTblModifier
{
public:
    static int32_t addLocalToll(const XlaTblLocalToll& row);
    static int32_t updateLocalToll(const XlaTblLocalToll& row, XlaTblLocalToll::UpdtFlag flags);
    static int32_t removeLocalToll(int32_t localTollId);
    // The row of the id, read back into the row: 0, 1 none.
    static int32_t getLocalToll(XlaTblLocalToll& row);
    static int32_t addLocalTollExchCodes(const XlaTblLocalTollExchange& row);
    // The row of the key replaced by the given one; with UPDATE_AREA_CODE or
    // UPDATE_FIRST_CODE the row moves, in one unit, to the key its new area
    // code and new first exchange code make: 0, 1 no row of the old key,
    // 4 a row of the new key there already, 3 a text without its end.
    static int32_t updateLocalTollExchCodes(const XlaTblLocalTollExchange& row,
                                            XlaTblLocalTollExchange::UpdtFlag flags);
    static int32_t removeLocalTollExchCodes(const XlaTblLocalTollExchange& row, bool all);
    // The row of the key, read back into the row: 0, 1 none.
    static int32_t getLocalTollExchCodes(XlaTblLocalTollExchange& row);
};

class XlaCaleaCodeTblModifier
{
public:
    static int32_t addCaleaCode(const XlaTblCaleaCode& row);
    static int32_t removeCaleaCode(const XlaTblCaleaCode& row);
    // The row of the key, read back into the row: 0, 1 none.
    static int32_t getCaleaCode(XlaTblCaleaCode& row);
};

class XlaDomainCodeTblModifier
{
public:
    static int32_t addDomainCode(const XlaTblDomainCode& row);
    static int32_t updateDomainCode(const XlaTblDomainCode& row, XlaTblDomainCode::UpdtFlag flags);
    static int32_t removeDomainCode(const XlaTblDomainCode& row);
    // The row of the plan, class of service, rate area and code given.
    static int32_t getDomainCode(XlaTblDomainCode& row);
};
} // namespace XLA

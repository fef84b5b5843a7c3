// Translation library: the rows and writers of number codes: E.164 DN codes
// (into the code rows call translation reads, xla_code), E.164 prefixes,
// office codes, home numbers, private-numbering location codes and
// extensions, calling locations (kept whole by their keys until look-ups
// of their own read them).
//
// Answers as XlaZoneTbl.h: 0 done, 1 not found, 2 not written, 3 invalid
// key, 4 conflict.
#pragma once

#include <ostream>

#include <cstddef>
#include <cstdint>

namespace XLA
{
// An E.164 DN code (123 bytes and 1 of padding), in the provisioning's
// values: nature of address and destination type as the number-code models
// keep them (a code of nature 27 is an entry of the code index whose id its
// digits are; a destination of type 27 continues in that code index).
struct XlaTblE164Code
{
    using UpdtFlag = uint32_t;
    int32_t m_npid = 0;
    int32_t m_callType = 0;
    char m_digits[31] = {};
    uint8_t m_spare1 = 0;
    int32_t m_noa = -1;
    char m_npa[7] = {};
    char m_countryCode[4] = {};
    uint8_t m_spare2 = 0;
    uint8_t m_active = 1;
    uint8_t m_spare3[3] = {};
    int32_t m_routingIndex = -1;
    int32_t m_interceptId = -1;
    int16_t m_rateArea = -1;
    int16_t m_classOfService = -1;
    int32_t m_destType = -1;
    int32_t m_destId = 0;
    int32_t m_trafficType = -1;
    int32_t m_officeCodeId = 0;
    int32_t m_flags = 0;
    char m_newCode[31] = {};
    uint8_t m_padding = 0;
};
static_assert(sizeof(XlaTblE164Code) == 124, "a DN code is 123 bytes and 1 of padding");
static_assert(offsetof(XlaTblE164Code, m_noa) == 40 && offsetof(XlaTblE164Code, m_npa) == 44 &&
                  offsetof(XlaTblE164Code, m_countryCode) == 51 && offsetof(XlaTblE164Code, m_active) == 56 &&
                  offsetof(XlaTblE164Code, m_rateArea) == 68 && offsetof(XlaTblE164Code, m_destType) == 72 &&
                  offsetof(XlaTblE164Code, m_newCode) == 92,
              "the DN code fields sit where the partner copy carries them");

// The nature of address of a code index entry and the destination type of
// a code continuing in a code index.
constexpr int32_t XLA_NOA_CODE_INDEX = 27;
constexpr int32_t XLA_TYPE_CODE_INDEX = 27;
// What call translation answers a code of the destination type with (a
// kind of XlaTranslate.h); -1 for a type it does not route.
int32_t xlaCodeKindOfType(int32_t destinationType);

// A prefix access code, keyed by plan, digits and dialled-length range.
struct XlaTblE164PrefixCode
{
    using UpdtFlag = uint32_t;
    int32_t m_npid = 9999;
    char m_digits[32] = {};
    int32_t m_minLength = 0;
    int32_t m_maxLength = 0;
    int32_t m_prefixType = -1;
    int32_t m_digitPosition = 0;
    char m_digitsToInsert[32] = {};
    int32_t m_trailingDigitPosition = 30;
    int32_t m_noa = -1;
    int32_t m_destType = -1;
    int32_t m_destId = 0;
    int32_t m_idLength = 0;
};
static_assert(sizeof(XlaTblE164PrefixCode) == 104, "a prefix is 104 bytes");

// An office code, keyed by its digits: the split lengths, the charge area
// and the attributes (bit 0: import activation).
struct XlaTblOfficeCode
{
    using UpdtFlag = uint32_t;
    char m_code[16] = {};
    int32_t m_officeId = 0;
    int32_t m_areaCodeLength = 0;
    int32_t m_countryCodeLength = 0;
    char m_chargeArea[8] = {};
    int32_t m_attributes = 0;
};
static_assert(sizeof(XlaTblOfficeCode) == 40, "an office code is 40 bytes");

// A home number: its office's id and digits, its own digits, the new
// number of a changed one (at most 16 characters), the destination type, id
// and subscriber. The image travels between nodes as it is: office id at 0,
// office digits at 4, DN digits at 19, new DN at 32, destination type at 52,
// destination id at 56, subscriber at 60.
struct XlaTblHomeDn
{
    using UpdtFlag = uint32_t;
    // What an update changes (combined); the rest of the kept row stays.
    static constexpr UpdtFlag UPDATE_NEW_DN = 2;
    static constexpr UpdtFlag UPDATE_DESTINATION = 4;
    static constexpr UpdtFlag UPDATE_SUBSCRIBER = 8;
    int32_t m_officeId = 0;
    char m_first[15] = {};
    char m_last[13] = {};
    char m_text[17] = {};
    // Kept zero: the image is stored and sent byte for byte.
    char m_pad[3] = {};
    int32_t m_value1 = -1;
    int32_t m_destId = 0;
    int32_t m_value2 = 0;
};
static_assert(sizeof(XlaTblHomeDn) == 64, "a home-number range is 64 bytes");
static_assert(offsetof(XlaTblHomeDn, m_text) == 32 && offsetof(XlaTblHomeDn, m_value1) == 52 &&
                  offsetof(XlaTblHomeDn, m_destId) == 56 && offsetof(XlaTblHomeDn, m_value2) == 60,
              "the home-number image keeps its laid-out offsets");

struct XlaTblPNPLocCode
{
    using UpdtFlag = uint32_t;
    int32_t m_npid = 0;
    char m_code[16] = {};
    int32_t m_locationId = 0;
    int32_t m_destId = 0;
    int32_t m_destType = 0;
    int32_t m_value1 = 0;
    int32_t m_value2 = 0;
};
static_assert(sizeof(XlaTblPNPLocCode) == 40, "a location code is 40 bytes");

struct XlaTblPNPCode
{
    using UpdtFlag = uint32_t;
    int32_t m_npid = 0;
    int32_t m_locationId = 0;
    char m_code[8] = {};       // the extension prefix
    int32_t m_length = 0;      // the whole extension's length
    char m_extension[20] = {}; // the E.164 prefix (up to 16 characters), may be empty
    int32_t m_destType = 0;
    int32_t m_destId = 0;
    int32_t m_subscriberId = 0;
    int32_t m_attributes = 0;
};
static_assert(sizeof(XlaTblPNPCode) == 56, "a location extension is 56 bytes");

// A calling location by its id: its code and its name.
struct XlaTblCallingLocation
{
    int32_t m_id = 0;
    char m_code[16] = {};
    char m_name[16] = {};
};
static_assert(sizeof(XlaTblCallingLocation) == 36, "a calling location is 36 bytes");

class XlaE164DnTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addDn(const XlaTblE164Code& code);
    static int32_t updateDn(const XlaTblE164Code& code, XlaTblE164Code::UpdtFlag flags);
    static int32_t removeDn(const XlaTblE164Code& code);
};

class XlaE164PrefixTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addPrefix(const XlaTblE164PrefixCode& code);
    static int32_t updatePrefix(const XlaTblE164PrefixCode& code, XlaTblE164PrefixCode::UpdtFlag flags);
    static int32_t removePrefix(const XlaTblE164PrefixCode& code);
    // The stored prefix of the code's plan, digits and length range into
    // the code: 0, 1 not found, 3 invalid key.
    static int32_t getPrefix(XlaTblE164PrefixCode& code);
};

class XlaOfficeCodeTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addOfficeCode(const XlaTblOfficeCode& code);
    static int32_t updateOfficeCode(const XlaTblOfficeCode& code, XlaTblOfficeCode::UpdtFlag flags);
    static int32_t removeOfficeCode(const XlaTblOfficeCode& code);
    static int32_t addHomeDn(const XlaTblHomeDn& range);
    // Only the fields the flags name change; 1 when the number is not kept.
    static int32_t updateHomeDn(const XlaTblHomeDn& range, XlaTblHomeDn::UpdtFlag flags);
    static int32_t removeHomeDn(const XlaTblHomeDn& range);
    // The kept row of the key (office code: plan and code; home number:
    // office id, office digits and DN digits) read into the record.
    static int32_t getOfficeCode(XlaTblOfficeCode& code);
    static int32_t getHomeDn(XlaTblHomeDn& range);
};

class XlaPNPCodeTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addPNPLocCode(const XlaTblPNPLocCode& code);
    static int32_t updatePNPLocCode(const XlaTblPNPLocCode& code, XlaTblPNPLocCode::UpdtFlag flags);
    static int32_t removePNPLocCode(const XlaTblPNPLocCode& code);
    // The stored location code of the plan and code; 0 when found.
    static int32_t getPNPLocCode(XlaTblPNPLocCode& code);
    // The stored extension of the plan and prefix; 0 when found.
    static int32_t getPNPCode(XlaTblPNPCode& code);
    static int32_t addPNPCode(const XlaTblPNPCode& code);
    static int32_t updatePNPCode(const XlaTblPNPCode& code, XlaTblPNPCode::UpdtFlag flags);
    static int32_t removePNPCode(const XlaTblPNPCode& code);
};

class XlaCallingLocationTblModifier
{
public:
    // Writes this modifier's tables (heading and rows) to out.
    static void print(std::ostream& out);
    static int32_t addCallingLocation(const XlaTblCallingLocation& location);
    static int32_t removeCallingLocation(const XlaTblCallingLocation& location);
    // The stored calling location of the id into the location: 0, 1 not
    // found, 3 invalid key.
    static int32_t getCallingLocation(XlaTblCallingLocation& location);
};
} // namespace XLA

// The writers of number codes: DN codes into the code rows of call
// translation, the other codes kept whole by their keys.
#include "XlaCodeTbl.h"

#include "XlaRowStore.h"
#include "XlaTranslate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace XLA
{
namespace
{
using namespace rowstore;

// Accepts a non-empty text that ends inside its field. The terminator is looked for first, because
// the loop and the callers' later string reads rely on it. With digitsOnly "12a" is refused,
// without it the same text passes.
template <std::size_t N>
bool codeText(const char (&text)[N], bool digitsOnly)
{
    if (std::memchr(text, '\0', N) == nullptr || text[0] == '\0')
        return false;
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    for (const char* c = text; digitsOnly && *c != '\0'; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c)) == 0)
            return false;
    return true;
}

// Joins number and text into one row key: plan 7 with "415" gives "7/415". The number holds no
// slash, so the first slash always ends it and two different pairs cannot share a key.
template <std::size_t N>
std::string codeKey(int64_t number, const char (&text)[N])
{
    return std::to_string(number) + "/" + std::string(text, ::strnlen(text, N));
}

// Prefix digits: digits, "#" and "*", NUL-ended within the field.
template <std::size_t N>
bool prefixText(const char (&text)[N])
{
    if (std::memchr(text, '\0', N) == nullptr || text[0] == '\0')
        return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c)) == 0 && *c != '#' && *c != '*')
            return false;
    return true;
}

// A prefix access code is kept under its plan, digits and length range:
// the same digits may stand for several ranges.
std::string prefixKey(const XlaTblE164PrefixCode& code)
{
    // Plan 1, digits "011" and lengths 7 to 15 give "1/011/7-15". The callers run prefixText
    // first, so the digits contain neither "/" nor "-" and the parts stay distinct.
    return codeKey(code.m_npid, code.m_digits) + "/" + std::to_string(code.m_minLength) + "-" +
           std::to_string(code.m_maxLength);
}

// An office code is kept under its digits (checked to end in the field).
std::string officeKey(const XlaTblOfficeCode& code) { return std::string(code.m_code); }

// A home number is kept under its office and its digits.
std::string homeDnKey(const XlaTblHomeDn& range)
{
    // Office 3 with the range "5550000" to "5550099" gives "3/5550000/5550099". Both ends are part
    // of the identity, so a range with another end is another row.
    return codeKey(range.m_officeId, range.m_first) + "/" + std::string(range.m_last, ::strnlen(range.m_last, 13));
}

// A DN code as the code rows hold it: 1 written, 0 the key is not there
// (modify) or is there (create), -1 failure, -3 a type call translation
// does not route.
int writeDn(const XlaTblE164Code& code, bool create)
{
    // The type is resolved before the database is opened, so an unroutable type gives -3 with
    // nothing read or written.
    const int32_t kind = xlaCodeKindOfType(code.m_destType);
    if (kind < 0)
        return -3;
    sqlite3* db = routingConnection(true);
    if (db == nullptr)
        return -1;
    // The nature of address picks the table. A code-index entry is identified by plan, index, rate
    // area and class of service, with the digits read as a number, so "007" and "7" name the same
    // entry; other codes are identified by plan and prefix.
    const bool entry = code.m_noa == XLA_NOA_CODE_INDEX;
    DAL::cDalStmt there(db,
                        entry ? "SELECT 1 FROM xla_code_index_entry WHERE npid = ?1 AND index_id = ?2"
                                " AND rate_area = ?3 AND class_of_service = ?4"
                              : "SELECT 1 FROM xla_code WHERE npid = ?1 AND prefix = ?2",
                        DAL::cDalStmt::KEPT);
    const bool bound = entry ? there.bind(code.m_npid, std::atoi(code.m_digits), code.m_rateArea,
                                          code.m_classOfService)
                             : there.bind(code.m_npid, code.m_digits);
    if (!bound)
        return -1;
    const DAL::cDalStmt::eStep rc = there.step();
    // A failed step must be caught before the next test, which would otherwise take it for a
    // missing row.
    if (rc == DAL::cDalStmt::STEP_FAILED)
        return -1;
    // One comparison covers both modes: create with a row present and modify with no row both stop
    // with 0. Past this point the row's state fits the request, so the INSERT OR REPLACE
    // statements below serve create and modify alike.
    if ((rc == DAL::cDalStmt::STEP_ROW) == create)
        return 0;
    // A negative traffic type is stored as 0.
    const int32_t traffic = code.m_trafficType < 0 ? 0 : code.m_trafficType;
    if (entry)
    {
        DAL::cDalStmt st(db,
                         "INSERT OR REPLACE INTO xla_code_index_entry(npid, index_id, rate_area, class_of_service,"
                         " dest_kind, dest_id, traffic_type) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                         DAL::cDalStmt::KEPT);
        // No mark is written for an entry: emptying the "dn_code" rows in CachedTbl clears the
        // whole entry table, whereas xla_code rows are picked out by their marks.
        return st.bind(code.m_npid, std::atoi(code.m_digits), code.m_rateArea, code.m_classOfService, kind,
                       code.m_destId, traffic) &&
                       st.run()
                   ? 1
                   : -1;
    }
    // A DN code's digits are matched over the whole dialled length.
    DAL::cDalStmt st(db,
                     "INSERT OR REPLACE INTO xla_code(npid, prefix, dest_kind, dest_id, min_len, max_len, call_type,"
                     " traffic_type) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     DAL::cDalStmt::KEPT);
    if (!st.bind(code.m_npid, code.m_digits, kind, code.m_destId, 1, XLA_MAX_DIGITS, code.m_callType, traffic) ||
        !st.run())
        return -1;
    // The mark records that this xla_code row came from here, so that CachedTbl::create can empty
    // the DN codes and leave unmarked rows alone. OR IGNORE lets a modify pass when the mark is
    // already there.
    DAL::cDalStmt mark(db, "INSERT OR IGNORE INTO xla_code_dn(npid, prefix) VALUES(?1, ?2)", DAL::cDalStmt::KEPT);
    return mark.bind(code.m_npid, code.m_digits) && mark.run() ? 1 : -1;
}
} // namespace

// Maps a provisioned destination type to the kind stored in the code rows. A type without a case
// gives -1, which writeDn turns into -3 and addDn or updateDn into answer 3; type 6, for example,
// is refused this way. A newly routed type needs its case here before it can be written.
int32_t xlaCodeKindOfType(int32_t destinationType)
{
    switch (destinationType)
    {
    case 3: return XLA_DEST_ROUTE_LIST;    // GENERIC_DEST: its route list has the destination id
    case 4: return XLA_DEST_ENDPOINT;      // ENDPOINT
    case 5: return XLA_DEST_SERVICE;       // SERVICE
    case 12: return XLA_DEST_HOME_DN;      // HOME_DN: the office code's home numbers
    case 13: return XLA_DEST_DISCONNECTED; // DN_DISCONNECT
    case 14: return XLA_DEST_ENUM;         // ENUM
    case 15: return XLA_DEST_INTERCEPT;    // INTERCEPT
    case 17: return XLA_DEST_TIME;         // TIME_DEST
    case 23: return XLA_DEST_ORIG_CARRIER; // ORIG_DEST_CARRIER
    case 24: return XLA_DEST_ORIG_MS;      // ORIG_DEST_MS
    case 27: return XLA_DEST_CODE_INDEX;   // CODE_INDEX
    default: return -1;
    }
}

int32_t XlaE164DnTblModifier::addDn(const XlaTblE164Code& code)
{
    // codeText comes first so that strlen runs only on a terminated text.
    if (!codeText(code.m_digits, true) || std::strlen(code.m_digits) > static_cast<std::size_t>(XLA_MAX_DIGITS))
        return 3;
    const int rc = writeDn(code, true);
    // Turns writeDn's result into the table answer: 1 becomes 0 (done), 0 becomes 4 (already
    // there), -3 becomes 3 (invalid) and -1 becomes 2 (failure).
    return rc == 1 ? 0 : rc == 0 ? 4 : rc == -3 ? 3 : 2;
}

// The flags are not consulted: the row is rewritten from the whole of code, so the caller must
// fill every field, including those it does not mean to change.
int32_t XlaE164DnTblModifier::updateDn(const XlaTblE164Code& code, XlaTblE164Code::UpdtFlag /*flags*/)
{
    if (!codeText(code.m_digits, true))
        return 3;
    const int rc = writeDn(code, false);
    // Differs from addDn in one case: writeDn's 0 here means there was no row to modify, so the
    // answer is 1.
    return rc == 1 ? 0 : rc == 0 ? 1 : rc == -3 ? 3 : 2;
}

int32_t XlaE164DnTblModifier::removeDn(const XlaTblE164Code& code)
{
    if (!codeText(code.m_digits, true))
        return 3;
    sqlite3* db = routingConnection(true);
    if (db == nullptr)
        return 2;
    // The same split as in writeDn, so a code is removed from the table it was written to; the
    // caller must give the same nature of address as when adding.
    if (code.m_noa == XLA_NOA_CODE_INDEX)
    {
        DAL::cDalStmt entry(db,
                            "DELETE FROM xla_code_index_entry WHERE npid = ?1 AND index_id = ?2 AND rate_area = ?3"
                            " AND class_of_service = ?4",
                            DAL::cDalStmt::KEPT);
        if (!entry.bind(code.m_npid, std::atoi(code.m_digits), code.m_rateArea, code.m_classOfService) ||
            !entry.run())
            return 2;
        // The delete succeeds even when nothing matches, so the change count tells a missing entry
        // (1) from a removed one (0).
        return sqlite3_changes(db) == 0 ? 1 : 0;
    }
    DAL::cDalStmt st(db, "DELETE FROM xla_code WHERE npid = ?1 AND prefix = ?2", DAL::cDalStmt::KEPT);
    DAL::cDalStmt dp(db, "DELETE FROM xla_code_dp WHERE npid = ?1 AND prefix = ?2", DAL::cDalStmt::KEPT);
    if (!st.bind(code.m_npid, code.m_digits) || !st.run())
        return 2;
    // The count must be read before the two deletes below run, since each would overwrite it. An
    // unknown code returns here with its dial-plan rows and mark untouched.
    if (sqlite3_changes(db) == 0)
        return 1;
    DAL::cDalStmt mark(db, "DELETE FROM xla_code_dn WHERE npid = ?1 AND prefix = ?2", DAL::cDalStmt::KEPT);
    // Only a failure to bind or run counts here. A code without dial-plan rows or without a mark
    // is still removed with answer 0.
    return dp.bind(code.m_npid, code.m_digits) && dp.run() && mark.bind(code.m_npid, code.m_digits) && mark.run()
               ? 0
               : 2;
}

int32_t XlaE164PrefixTblModifier::addPrefix(const XlaTblE164PrefixCode& code)
{
    // The key is built only once the digits have passed, because prefixKey relies on that check.
    // The last argument tells putRow to add (true) or to change (false), here and in the writers
    // below.
    return prefixText(code.m_digits) ? putRow("e164_prefix", prefixKey(code), code, true) : 3;
}

int32_t XlaE164PrefixTblModifier::updatePrefix(const XlaTblE164PrefixCode& code, XlaTblE164PrefixCode::UpdtFlag)
{
    // The length range is part of the key, so it cannot be changed by an update: giving 7-12 for a
    // code kept as 7-15 addresses a different row. That takes a remove and an add.
    return prefixText(code.m_digits) ? putRow("e164_prefix", prefixKey(code), code, false) : 3;
}

int32_t XlaE164PrefixTblModifier::removePrefix(const XlaTblE164PrefixCode& code)
{
    return prefixText(code.m_digits) ? dropRow("e164_prefix", prefixKey(code)) : 3;
}

int32_t XlaOfficeCodeTblModifier::addOfficeCode(const XlaTblOfficeCode& code)
{
    // Office codes need not be digits, only non-empty and terminated, which is also what officeKey
    // needs to read the field as a string.
    return codeText(code.m_code, false) ? putRow("office_code", officeKey(code), code, true) : 3;
}

int32_t XlaOfficeCodeTblModifier::updateOfficeCode(const XlaTblOfficeCode& code, XlaTblOfficeCode::UpdtFlag)
{
    return codeText(code.m_code, false) ? putRow("office_code", officeKey(code), code, false) : 3;
}

int32_t XlaOfficeCodeTblModifier::removeOfficeCode(const XlaTblOfficeCode& code)
{
    return codeText(code.m_code, false) ? dropRow("office_code", officeKey(code)) : 3;
}

int32_t XlaOfficeCodeTblModifier::addHomeDn(const XlaTblHomeDn& range)
{
    if (!codeText(range.m_first, true) || !codeText(range.m_last, true))
        return 3;
    return putRow("home_dn", homeDnKey(range), range, true);
}

int32_t XlaOfficeCodeTblModifier::updateHomeDn(const XlaTblHomeDn& range, XlaTblHomeDn::UpdtFlag flags)
{
    if (!codeText(range.m_first, true) || !codeText(range.m_last, true))
        return 3;
    // The kept row changes only in what the flags name: 2 the new number,
    // 4 the destination (type and id), 8 the subscriber.
    return changeRow<XlaTblHomeDn>("home_dn", homeDnKey(range), [&](XlaTblHomeDn& row) {
        // The flags are independent: 2 and 8 together (10) change m_text and m_value2 and leave
        // the destination as kept. The range ends are never copied, since they form the key of the
        // row.
        if ((flags & XlaTblHomeDn::UPDATE_NEW_DN) != 0)
            std::memcpy(row.m_text, range.m_text, sizeof row.m_text);
        if ((flags & XlaTblHomeDn::UPDATE_DESTINATION) != 0)
        {
            // Type and id change under one flag, because an id has meaning only together with its
            // type.
            row.m_value1 = range.m_value1;
            row.m_destId = range.m_destId;
        }
        if ((flags & XlaTblHomeDn::UPDATE_SUBSCRIBER) != 0)
            row.m_value2 = range.m_value2;
    });
}

int32_t XlaOfficeCodeTblModifier::removeHomeDn(const XlaTblHomeDn& range)
{
    return codeText(range.m_first, true) ? dropRow("home_dn", homeDnKey(range)) : 3;
}

int32_t XlaE164PrefixTblModifier::getPrefix(XlaTblE164PrefixCode& code)
{
    // The argument is both question and answer: plan, digits and both lengths must be filled in
    // beforehand, as the key is made from them.
    return prefixText(code.m_digits) ? getRow("e164_prefix", prefixKey(code), code) : 3;
}

int32_t XlaOfficeCodeTblModifier::getOfficeCode(XlaTblOfficeCode& code)
{
    return codeText(code.m_code, false) ? getRow("office_code", officeKey(code), code) : 3;
}

int32_t XlaOfficeCodeTblModifier::getHomeDn(XlaTblHomeDn& range)
{
    if (!codeText(range.m_first, true) || !codeText(range.m_last, true))
        return 3;
    // Office id and both range ends must be set by the caller; the other fields play no part in
    // finding the row.
    return getRow("home_dn", homeDnKey(range), range);
}

int32_t XlaPNPCodeTblModifier::addPNPLocCode(const XlaTblPNPLocCode& code)
{
    // The plan is part of the key, so the same location code can exist in several plans.
    return codeText(code.m_code, false) ? putRow("pnp_loc_code", codeKey(code.m_npid, code.m_code), code, true) : 3;
}

int32_t XlaPNPCodeTblModifier::updatePNPLocCode(const XlaTblPNPLocCode& code, XlaTblPNPLocCode::UpdtFlag)
{
    return codeText(code.m_code, false) ? putRow("pnp_loc_code", codeKey(code.m_npid, code.m_code), code, false) : 3;
}

int32_t XlaPNPCodeTblModifier::getPNPLocCode(XlaTblPNPLocCode& code)
{
    return codeText(code.m_code, false) ? getRow("pnp_loc_code", codeKey(code.m_npid, code.m_code), code) : 3;
}

int32_t XlaPNPCodeTblModifier::removePNPLocCode(const XlaTblPNPLocCode& code)
{
    return codeText(code.m_code, false) ? dropRow("pnp_loc_code", codeKey(code.m_npid, code.m_code)) : 3;
}

// Extensions are kept by plan and prefix; the E.164 prefix may be empty.
int32_t XlaPNPCodeTblModifier::addPNPCode(const XlaTblPNPCode& code)
{
    // The extension is checked with memchr alone because codeText would refuse an empty text.
    // Neither text needs to be digits.
    if (!codeText(code.m_code, false) || std::memchr(code.m_extension, '\0', sizeof code.m_extension) == nullptr)
        return 3;
    return putRow("pnp_code", codeKey(code.m_npid, code.m_code), code, true);
}

int32_t XlaPNPCodeTblModifier::updatePNPCode(const XlaTblPNPCode& code, XlaTblPNPCode::UpdtFlag)
{
    if (!codeText(code.m_code, false) || std::memchr(code.m_extension, '\0', sizeof code.m_extension) == nullptr)
        return 3;
    return putRow("pnp_code", codeKey(code.m_npid, code.m_code), code, false);
}

int32_t XlaPNPCodeTblModifier::getPNPCode(XlaTblPNPCode& code)
{
    // Reading needs only the key fields, so the extension passed in is not checked, unlike in the
    // two writers above.
    return codeText(code.m_code, false) ? getRow("pnp_code", codeKey(code.m_npid, code.m_code), code) : 3;
}

int32_t XlaPNPCodeTblModifier::removePNPCode(const XlaTblPNPCode& code)
{
    return codeText(code.m_code, false) ? dropRow("pnp_code", codeKey(code.m_npid, code.m_code)) : 3;
}

int32_t XlaCallingLocationTblModifier::addCallingLocation(const XlaTblCallingLocation& location)
{
    // The id alone is the key, in decimal: id 12 is kept under "12". Zero and negative ids are
    // answered with 3 before the row store is called, and the get and remove below keep the same
    // rule.
    return location.m_id > 0 ? putRow("calling_location", std::to_string(location.m_id), location, true) : 3;
}

int32_t XlaCallingLocationTblModifier::getCallingLocation(XlaTblCallingLocation& location)
{
    return location.m_id > 0 ? getRow("calling_location", std::to_string(location.m_id), location) : 3;
}

int32_t XlaCallingLocationTblModifier::removeCallingLocation(const XlaTblCallingLocation& location)
{
    return location.m_id > 0 ? dropRow("calling_location", std::to_string(location.m_id)) : 3;
}
} // namespace XLA

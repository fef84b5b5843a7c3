// The location code model: parsing, rules, look-ups, create, modify of the
// lengths, remove with its references, the translation row and its partner
// copy.
#include "XdmLocationCodeModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseLimits.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlanKey.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// The propagate command of category 29.
constexpr int32_t kLcMsgPropagate = 0x1000579 + 7 * XDM_MODEL_PNP_LOCATION_CODE + 5;
// Destination type that marks a reference to a location code: countReferences binds it for
// EXT_DEST_TYPE and DEST_TYPE, next to the location code's id.
constexpr int32_t kLcDestHomeLocation = 21;
constexpr int32_t kLcPrivatePlan = 1;
// With every bit set, this travels to the partner as the unsigned value 0xFFFFFFFF; parsePropagate
// turns it back into a signed number.
constexpr int32_t kLcModifyFlag = -1;
// validateRemove passes this switch for a query, where key fields may be left out, and kLcRequire
// for its other commands.
constexpr int kLcAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kLcRequire = XdmModel::XDM_NO_DEFAULT;

const char* lcKeyword() { return xdmCategoryName(XDM_MODEL_PNP_LOCATION_CODE); }

// A level or skip rule: minimum at least 0, maximum at most 14.
void lcRule(XdmDigitPair& rule, int32_t minimum, int32_t maximum)
{
    // Clamps both ends, so a configured range of -1 to 20 becomes 0 to MAX_TRANSLATED. A negative
    // minimum must not survive, because a negative length is the mark for "not given" in
    // completeLengths.
    rule.set(minimum < 0 ? 0 : minimum, maximum > XdmLocationCode::MAX_TRANSLATED ? XdmLocationCode::MAX_TRANSLATED
                                                                                   : maximum);
}

// A bound count of one integer: the database server's code when the count
// cannot be taken (1026 when it answered no row without a code).
XdmCatalogEnum lcCount(XdmPlatform& platform, XdmDatabaseServer& database, const char* statement,
                       const DBBindList& binds, int32_t& count)
{
    // Zeroed first, so a caller that goes on after a failure reads 0 and not an old count.
    count = 0;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // The query hands back a buffer that this function owns; the unique_ptr frees it on each
    // return path.
    std::unique_ptr<char[]> row(
        database.query(bytes, rows, code, xdmIntegerDescriptor(), statement, nullptr, XDM_QUERY_ONE_ROW_FIRST, binds));
    platform.addDatabaseAccessCount(1);
    // The size test has to come before the copy below, which reads sizeof(count) bytes from the
    // row.
    if (row == nullptr || rows != 1 || bytes < static_cast<int32_t>(sizeof(count)))
        return code != 0 ? static_cast<XdmCatalogEnum>(code) : XDM_CAT_NOT_FOUND;
    std::memcpy(&count, row.get(), sizeof(count));
    return XDM_CAT_SUCCESS;
}

// Returns a std::string because the pointer that unary minus gives belongs to the local text.
// Callers use c_str() on the temporary inside the refuse call, and it lives until that call has
// returned.
std::string lcPlanText(int32_t planId, const AucString& planName)
{
    AucString text(0);
    XdmModel::identify(text, planId, planName);
    return -text;
}
} // namespace

XdmLocationCode::XdmLocationCode()
{
    setModelType(XDM_MODEL_PNP_LOCATION_CODE);
    m_fileName = "LocCodeFile";
    // The qualified name fixes the call to this class's clear. Passing false leaves out the base
    // class part, which its own constructor has already set up.
    XdmLocationCode::clear(false);
}

void XdmLocationCode::clear(bool all)
{
    m_code.clear(false);
    // Zero is a real length here, not "unknown". After a clear, completeLengths finds nothing to
    // fill in unless a parse stores a negative length first.
    m_level0 = m_level1 = m_level2 = m_skipDigits = 0;
    m_results.clear();
    // The rules go as well, so setConfiguration has to run again before the validate methods can
    // judge a code or a length.
    for (XdmDigitPair* rule : {&m_codeRule, &m_level0Rule, &m_level1Rule, &m_level2Rule, &m_skipRule})
        rule->clear();
    m_updateFlag = 0;
    if (all)
        XdmCode::clear(true);
}

XdmCatalogEnum XdmLocationCode::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getLocationCode(minimum, maximum, characters);
    // Only this rule gets a character set as well as a length range; the level and skip rules hold
    // plain numbers and go through lcRule. The same minimum and maximum variables are refilled by
    // each configuration call below, so each rule must be set before the next call.
    m_codeRule.set(minimum < 0 ? 0 : minimum, maximum > MAX_TRANSLATED ? MAX_TRANSLATED : maximum, characters);
    configuration.getLocationCodeL0(minimum, maximum);
    lcRule(m_level0Rule, minimum, maximum);
    configuration.getLocationCodeL1(minimum, maximum);
    lcRule(m_level1Rule, minimum, maximum);
    configuration.getLocationCodeL2(minimum, maximum);
    lcRule(m_level2Rule, minimum, maximum);
    configuration.getLocationCodeSkip(minimum, maximum);
    lcRule(m_skipRule, minimum, maximum);
    // The base class is configured last and its failure is reported as 1087, whatever code it
    // gave. The rules above are already in place by then.
    return XdmModel::setConfiguration(configuration) != XDM_CAT_SUCCESS ? static_cast<XdmCatalogEnum>(1087)
                                                                        : XDM_CAT_SUCCESS;
}

// Result and catalog are separate because several commands return one code and show the text of
// another: modify returns 43 with text 1050. The catalog number is a plain int since va_start
// needs a last named parameter that default promotion does not change. Text beyond 255 characters
// is cut off.
XdmCatalogEnum XdmLocationCode::refuse(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    // Replaces an earlier reply, so when refusals are nested the outermost text is the one that
    // stays.
    m_reply = text;
    XDM_TRACE_CATALOG("XdmLocationCode", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmLocationCode::identify(AucString& text, int32_t id, int32_t planId, const AucString& code,
                                         const AucString& planName)
{
    const XdmCatalogEnum result = XdmModel::identify(text, id, code);
    if (result != XDM_CAT_SUCCESS)
        return result;
    std::string plan;
    // The plan part depends on what is known. With id 3 and name HQ it is "[HQ(3)]", with the id
    // alone "[3]", with the name alone "[HQ]", and with neither nothing is added.
    if (planId > 0 && planName.length() > 0)
        plan = "[" + std::string(-planName) + "(" + std::to_string(planId) + ")]";
    else if (planId > 0)
        plan = "[" + std::to_string(planId) + "]";
    else if (planName.length() > 0)
        plan = "[" + std::string(-planName) + "]";
    // The joined string is complete before the assignment starts, which matters because -text
    // points into the very object being overwritten.
    text = (std::string(-text) + plan).c_str();
    return result;
}

// m_identifier is a stored copy and does not follow the fields. Call this again after a look-up or
// insert has changed the id, code or plan, or replies and traces will name the old values.
XdmCatalogEnum XdmLocationCode::identify()
{
    return identify(m_identifier, m_id, m_numberPlanId, m_code, m_numberPlanName);
}

// ---- parsing ------------------------------------------------------------------------------

XdmCatalogEnum XdmLocationCode::parseCreate(const void* payload, int32_t length)
{
    XdmLocationCode_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmLocationCode::parseCreate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    record.xlaConvert();
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    // The lengths are taken as sent. A negative one means that it was not given, and
    // completeLengths replaces it with the stored value.
    m_level0 = record.m_level0;
    m_level1 = record.m_level1;
    m_level2 = record.m_level2;
    m_skipDigits = record.m_skipDigits;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveLocationCode_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmLocationCode::parseRemove"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // A remove request brings no lengths; remove reads them from the stored row before deleting
    // it.
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::parseQuery(const void* payload, int32_t length)
{
    XdmQueryLocationCode_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmLocationCode::parseQuery"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_objectBytes = XdmLocationCode_t::IMAGE_SIZE;
    // The key fields below are copied only once the query itself has been accepted. The identifier
    // is not built here, so validateRemove does that before it refuses.
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmLocationCode::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // A count record has numbered slots instead of named fields: slot 0 holds the plan, slot 1 the
    // location code, and value 2 the query type.
    m_numberPlanId = record.m_altValue[0];
    m_numberPlanName = xdmFieldText(record.m_altName[0]).c_str();
    m_id = record.m_altValue[1];
    m_code = xdmFieldText(record.m_altName[1]).c_str();
    m_queryType = record.m_altValue[2];
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateLocationCode_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmLocationCode::parsePropagate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // Holds the command that the partner carried out, which propagate switches on. It is kept
    // apart from m_commandType, which translate uses.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    // The row arrives already in the translation library's layout, as translate built it, so the
    // code, plan and length members are not filled here.
    m_row = record.row();
    m_updateFlag = static_cast<int32_t>(record.m_flags);
    XDM_TRACE_CATALOG("XdmLocationCode::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules --------------------------------------------------------------------------------

XdmCatalogEnum XdmLocationCode::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // A "%" is a pattern of queries only, never part of a code.
    if ((!XdmModel::validateCode(m_code, m_codeRule, kLcRequire) || std::strchr(-m_code, '%') != nullptr) &&
        m_id < 1)
        return refuse(static_cast<XdmCatalogEnum>(744), 744, -m_code);
    // A plan id of 1 or more is enough; the name is checked only when there is no such id.
    if (m_numberPlanId < 1 && !XdmModel::validateName(m_numberPlanName, kLcRequire))
        return refuse(static_cast<XdmCatalogEnum>(745), 745, lcPlanText(m_numberPlanId, m_numberPlanName).c_str());
    const XdmDigitPair* rules[] = {&m_level0Rule, &m_level1Rule, &m_level2Rule};
    const int16_t levels[] = {m_level0, m_level1, m_level2};
    for (int level = 0; level < 3; ++level)
        if (!rules[level]->inRange(levels[level]))
            return refuse(static_cast<XdmCatalogEnum>(746), 746, level, static_cast<int>(levels[level]));
    // Level 2 may be used only together with level 1. Lengths 3, 0, 2 are refused even if the code
    // has five digits, and the reply names level 1 with its value 0.
    if (m_level1 < 1 && m_level2 != 0)
        return refuse(static_cast<XdmCatalogEnum>(746), 746, 1, static_cast<int>(m_level1));
    // The three levels must cover the code exactly. For a code of seven digits, 3 + 2 + 2 is
    // accepted, while 3 + 2 + 1 gives 6 and is refused, reported against level 0.
    const int32_t total = m_level0 + m_level1 + (m_level1 >= 1 ? m_level2 : 0);
    if (total != static_cast<int32_t>(m_code.length()))
        return refuse(static_cast<XdmCatalogEnum>(746), 746, 0, static_cast<int>(m_level0));
    // The skip count is held only to its configured range; it is not compared with the code
    // length.
    if (!m_skipRule.inRange(m_skipDigits))
        return refuse(static_cast<XdmCatalogEnum>(747), 747, static_cast<int>(m_skipDigits));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const int sw = m_commandType == XDM_COMMAND_QUERY ? kLcAllow : kLcRequire;
    // An id is enough by itself. Without one, the code must come with a plan, given by id or by
    // name, because the look-up key is made of both.
    if (XdmModel::validateId(m_id, sw))
        return XDM_CAT_SUCCESS;
    if (XdmModel::validateCode(m_code, m_codeRule, sw) &&
        (XdmModel::validateId(m_numberPlanId, sw) || XdmModel::validateName(m_numberPlanName, sw)))
        return XDM_CAT_SUCCESS;
    identify();
    return refuse(static_cast<XdmCatalogEnum>(744), 744, -m_identifier);
}

// ---- look-ups -----------------------------------------------------------------------------

XdmCatalogEnum XdmLocationCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                         int32_t& planId, AucString& code, AucString& planName,
                                         std::string* condition, DBBindList* binds)
{
    // The clauses used to find a row: by id, or by code within a number plan. Each holds one
    // placeholder, so the bind list must stay in the order in which the clauses are joined.
    static const sXdmPlanKeyTable table{XDM_MODEL_PNP_LOCATION_CODE, "PNP_LOCATION_CODE_T", "LOC_ID = ?",
                                        "LOC_CODE = ?", "LOC_NUMBER_PLAN = ?", 748, 749, 750};
    // The id, plan and code arguments are references that the look-up can complete, so callers
    // that must keep their own values pass copies, as create does. The lambda's reference return
    // type hands out the stored member itself; a plain return type would copy it, or turn an array
    // into a pointer.
    return xdmCompletePlanKey<XdmLocationCode_t>(
        platform, database, table, id, planId, code, planName, condition, binds,
        [](const XdmLocationCode_t& stored) -> const auto& { return stored.m_code; });
}

XdmCatalogEnum XdmLocationCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    std::string where;
    DBBindList binds;
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_numberPlanId, m_code, m_numberPlanName, &where, &binds);
    condition = where.c_str();
    // Runs for both outcomes, so that the refusal below names the object with whatever the look-up
    // could complete.
    identify();
    if (found != XDM_CAT_SUCCESS)
        return refuse(found, 1027, lcKeyword(), -m_identifier);
    return completeLengths(platform, database, where, binds);
}

XdmCatalogEnum XdmLocationCode::completeLengths(XdmPlatform& platform, XdmDatabaseServer& database,
                                                const std::string& where, const DBBindList& binds)
{
    // With no length missing, the database is not read at all.
    if (m_level0 >= 0 && m_level1 >= 0 && m_level2 >= 0 && m_skipDigits >= 0)
        return XDM_CAT_SUCCESS;
    sXdmCondition c;
    if (!where.empty())
        c.add(where.c_str());
    // The binds belong to the placeholders in the where text; the two must be passed on together,
    // unchanged.
    c.m_binds = binds;
    int32_t bytes = 0;
    int32_t read = 0;
    int32_t result = 0;
    std::unique_ptr<char[]> row = xdmRowsWhere(&platform, database, XDM_MODEL_PNP_LOCATION_CODE,
                                               "PNP_LOCATION_CODE_T", c, "", nullptr, bytes, read, result);
    XdmLocationCode_t stored;
    const bool readable = row != nullptr && read >= 1 && stored.set(row.get());
    // Pointers to the members, so the loop writes the stored values straight into the model.
    int16_t* levels[] = {&m_level0, &m_level1, &m_level2};
    const int16_t storedLevels[] = {stored.m_level0, stored.m_level1, stored.m_level2};
    for (int level = 0; level < 3; ++level)
    {
        // Lengths that were given win over stored ones. With 4, -1, -1 requested and 3, 2, 2
        // stored, the result is 4, 2, 2.
        if (*levels[level] >= 0)
            continue;
        if (!readable)
            return refuse(static_cast<XdmCatalogEnum>(751), 751, level, -m_identifier);
        *levels[level] = storedLevels[level];
    }
    if (m_skipDigits < 0)
    {
        if (!readable)
            return refuse(static_cast<XdmCatalogEnum>(752), 752, -m_identifier);
        m_skipDigits = stored.m_skipDigits;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmBase_t* record, XdmBaseRef_t* references)
{
    if (record == nullptr || references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    // Both casts are unchecked: the caller must pass a location code record and a location code
    // reference object.
    return countReferences(platform, database, static_cast<XdmLocationCode_t*>(record)->m_id,
                           static_cast<XdmLocationCodeRef_t*>(references));
}

XdmCatalogEnum XdmLocationCode::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                XdmLocationCodeRef_t* references)
{
    if (references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    references->clear();
    // Queries skip both selects and report zero references.
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    int32_t extensions = 0;
    // The inner "limit 1" makes this a test for existence: the count is 0 or 1 however many
    // extensions match. An extension refers to the code either as its own location code or through
    // its destination.
    const XdmCatalogEnum first =
        lcCount(platform, database,
                "select count(*) from (select 1 from PNP_LOCATION_EXTENSION_T where EXT_LOCATION_CODE = ? or"
                " (EXT_DEST_TYPE = ? and EXT_DEST_ID = ?) limit 1)",
                {static_cast<int>(id), static_cast<int>(kLcDestHomeLocation), static_cast<int>(id)}, extensions);
    if (first != XDM_CAT_SUCCESS)
        return first;
    int32_t dnCodes = 0;
    const XdmCatalogEnum second =
        lcCount(platform, database,
                "select count(*) from (select 1 from E164_CODE_T where DEST_TYPE = ? and DEST_ID = ? limit 1)",
                {static_cast<int>(kLcDestHomeLocation), static_cast<int>(id)}, dnCodes);
    // Set even when the second count failed: the first count is kept, the other is 0, and the
    // returned code tells the caller.
    references->set(extensions, dnCodes);
    return second;
}

XdmCatalogEnum XdmLocationCode::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmLocationCodeRef_t references;
    countReferences(platform, database, m_id, &references);
    std::string kinds;
    if (references.m_extensions > 0)
        kinds = xdmCategoryName(XDM_MODEL_PNP_LOCATION_EXTENSION);
    if (references.m_dnCodes > 0)
        kinds += (kinds.empty() ? "" : ", ") + std::string(xdmCategoryName(XDM_MODEL_E164_DN_CODE));
    // The reply is written only when something still refers to the code; remove then traces that
    // reply and refuses.
    if (!kinds.empty())
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, lcKeyword(), kinds.c_str());
    // This is a number in the enum's type, not a catalog code: 0 for no references, 1 for one
    // kind, 2 for both. Compare it with 1, as remove does, and not with XDM_CAT_SUCCESS.
    return static_cast<XdmCatalogEnum>(references.m_extensions + references.m_dnCodes);
}

// ---- commands -----------------------------------------------------------------------------

XdmCatalogEnum XdmLocationCode::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    {
        // The duplicate check works on copies because populate writes into its arguments. A
        // successful look-up here is the error case: the location code exists already.
        int32_t id = m_id;
        int32_t planId = m_numberPlanId;
        AucString code(0), planName(0);
        code = m_code;
        planName = m_numberPlanName;
        if (populate(platform, database, id, planId, code, planName) == XDM_CAT_SUCCESS)
        {
            identify();
            return refuse(static_cast<XdmCatalogEnum>(742), 742, -m_identifier);
        }
    }
    identify();
    XDM_TRACE_CATALOG("XdmLocationCode::create", XDM_LEVEL_FLOW, 1033, -m_identifier);
    // Must come before the insert, which binds m_numberPlanId: a plan given by name alone needs
    // its id by then. Plans of a type other than kLcPrivatePlan are refused.
    if (populatePlan(platform, database) != XDM_CAT_SUCCESS || m_numberPlanType != kLcPrivatePlan)
        return refuse(static_cast<XdmCatalogEnum>(745), 745, lcPlanText(m_numberPlanId, m_numberPlanName).c_str());
    int32_t id = 0;
    // The order of the two conditions matters: the insert binds the id that the sequence query has
    // just fetched, and is not tried when that query fails. An id sent in the request is not used
    // for the new row.
    const bool inserted =
        xdmCountBound(platform, database, "select PNP_LOCATION_CODE_T_LOC_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into PNP_LOCATION_CODE_T(LOC_ID, LOC_NUMBER_PLAN, LOC_CODE, LOC_L0_LEN,"
                              " LOC_L1_LEN, LOC_L2_LEN, LOC_SKIP_DIGITS) values(?, ?, ?, ?, ?, ?, ?)",
                              "%d%d%s%d%d%d%d",
                              {static_cast<int>(id), static_cast<int>(m_numberPlanId), std::string(-m_code),
                               static_cast<int>(m_level0), static_cast<int>(m_level1), static_cast<int>(m_level2),
                               static_cast<int>(m_skipDigits)}) == 1;
    if (!inserted)
    {
        // Asked only after a failure, to tell a problem with getting an id (46) from other insert
        // failures (1049).
        if (database.availableId(platform, XDM_MODEL_PNP_LOCATION_CODE) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 46);
            return static_cast<XdmCatalogEnum>(46);
        }
        return refuse(static_cast<XdmCatalogEnum>(1049), 1049, lcKeyword(), -m_identifier);
    }
    // Taken over only now, so a failed insert leaves the member untouched. The identifier is
    // rebuilt next, since it contains the id.
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmLocationCode::create", XDM_LEVEL_FLOW, 1044, lcKeyword(), -m_identifier);
    // Follows the insert because the translation row carries the new id.
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(75), 1052, lcKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_PNP_LOCATION_CODE, 1);
    xdmCatalogReply(m_reply, 1038, lcKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    std::string where;
    DBBindList binds;
    XdmCatalogEnum found =
        populate(platform, database, m_id, m_numberPlanId, m_code, m_numberPlanName, &where, &binds);
    identify();
    // A location code that cannot be completed, its stored lengths
    // included, is not modified.
    if (found == XDM_CAT_SUCCESS)
        found = completeLengths(platform, database, where, binds);
    // Replaces the more exact reply of completeLengths, so the requester sees 1027 for a failed
    // look-up and for missing lengths alike.
    if (found != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(1027), 1027, lcKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmLocationCode::modify", XDM_LEVEL_FLOW, 47, lcKeyword(), -m_identifier);
    // Has to wait until code and lengths are complete, because the sum check needs all of them. If
    // the stored code has seven digits and lengths 3, 2, 2, a request that changes only level 0 to
    // 4 gives 8 and is refused.
    const XdmCatalogEnum valid = validateCreate(platform, database, true);
    if (valid != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmLocationCode::modify", XDM_LEVEL_WARNING, 31, lcKeyword(), -m_identifier);
        return valid;
    }
    DBBindList values = {static_cast<int>(m_level0), static_cast<int>(m_level1), static_cast<int>(m_level2),
                         static_cast<int>(m_skipDigits)};
    // Binds go by position: the four new values match the set clause, then the look-up's binds
    // match the where clause. Changing one side means changing the other.
    values.insert(values.end(), binds.begin(), binds.end());
    if (database.executeBound(platform,
                              ("update PNP_LOCATION_CODE_T set LOC_L0_LEN = ?, LOC_L1_LEN = ?, LOC_L2_LEN = ?,"
                               " LOC_SKIP_DIGITS = ? where " +
                               where)
                                  .c_str(),
                              nullptr, values) < 1)
        return refuse(static_cast<XdmCatalogEnum>(43), 1050, lcKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(76), 1053, lcKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_PNP_LOCATION_CODE, 1);
    xdmCatalogReply(m_reply, 1039, lcKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                       XdmTranslationServer* server)
{
    std::string where;
    DBBindList binds;
    if (populate(platform, database, m_id, m_numberPlanId, m_code, m_numberPlanName, &where, &binds) !=
        XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(741), 741);
    identify();
    // Checked before anything is deleted, so a code that is still in use keeps both its database
    // row and its translation row.
    if (parentReferences(platform, database) >= 1)
    {
        XDM_TRACE_CATALOG("XdmLocationCode::remove", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return static_cast<XdmCatalogEnum>(1055);
    }
    // The row's lengths go into the translation row that is removed.
    int32_t bytes = 0;
    int32_t read = 0;
    int32_t code = 0;
    sXdmCondition c;
    if (!where.empty())
        c.add(where.c_str());
    c.m_binds = binds;
    std::unique_ptr<char[]> row = xdmRowsWhere(&platform, database, XDM_MODEL_PNP_LOCATION_CODE,
                                               "PNP_LOCATION_CODE_T", c, "", nullptr, bytes, read, code);
    XdmLocationCode_t stored;
    // This read must stay ahead of the delete, after which the lengths are gone. If no row can be
    // read, the lengths already in the model are used.
    if (row != nullptr && read >= 1 && stored.set(row.get()))
    {
        m_level0 = stored.m_level0;
        m_level1 = stored.m_level1;
        m_level2 = stored.m_level2;
        m_skipDigits = stored.m_skipDigits;
    }
    if (database.executeBound(platform, ("delete from PNP_LOCATION_CODE_T" + (where.empty() ? std::string() : " where " + where)).c_str(), nullptr,
                              binds) < 1)
        return refuse(static_cast<XdmCatalogEnum>(743), 1051, lcKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(77), 1054, lcKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_PNP_LOCATION_CODE, 1);
    xdmCatalogReply(m_reply, 1040, lcKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- translation --------------------------------------------------------------------------

XdmCatalogEnum XdmLocationCode::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without an active translation server there is nothing to update, and the command counts as
    // successful on its database change alone.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_updateFlag = kLcModifyFlag;
    // Starts from an empty row so that fields not assigned below are zero and nothing remains from
    // an earlier command.
    m_row = XLA::XlaTblPNPLocCode{};
    // With a record the row is built from its fields; without one, as the commands above call it,
    // from the model's own members.
    const XdmLocationCode_t* r = static_cast<const XdmLocationCode_t*>(record);
    const std::string code = r != nullptr ? xdmFieldText(r->m_code) : std::string(-m_code);
    m_row.m_npid = r != nullptr ? r->m_numberPlanId : m_numberPlanId;
    // The precision cuts the code to MAX_TRANSLATED characters, and the size argument keeps the
    // result terminated inside the field.
    std::snprintf(m_row.m_code, sizeof m_row.m_code, "%.*s", MAX_TRANSLATED, code.c_str());
    m_row.m_locationId = r != nullptr ? r->m_id : m_id;
    // The translation library's layout: skip digits, then levels 2, 1, 0.
    m_row.m_destId = r != nullptr ? r->m_skipDigits : m_skipDigits;
    // For levels 3, 2, 2 and skip 1 the row holds m_destId 1, m_destType 2, m_value1 2 and
    // m_value2 3. The field names do not match their content here, so keep the order when editing.
    m_row.m_destType = r != nullptr ? r->m_level2 : m_level2;
    m_row.m_value1 = r != nullptr ? r->m_level1 : m_level1;
    m_row.m_value2 = r != nullptr ? r->m_level0 : m_level0;
    const XdmCommandCategoryEnum command = m_commandType;
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY:
        result = server->modify(platform, m_row, static_cast<XLA::XlaTblPNPLocCode::UpdtFlag>(m_updateFlag));
        break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return result;
    }
    // A partner copy is sent only after the local change succeeded, only for the model's own
    // object and not for a passed record, and only with at least two nodes.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateLocationCode_t copy;
    copy.set(command, platform.getOrigin(), m_row, static_cast<uint32_t>(m_updateFlag));
    std::vector<unsigned char> image(XdmPropagateLocationCode_t::IMAGE_SIZE);
    // The message goes out only if the image has its full fixed size, which is the length that
    // parsePropagate expects to decode.
    const bool sent =
        copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateLocationCode_t::IMAGE_SIZE &&
        platform.broadcastMessage(kLcMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false);
    // Only a broadcast that went is traced as passed on; the platform traces
    // each partner a send did not reach.
    if (sent)
        XDM_TRACE_CATALOG("XdmLocationCode::translate", XDM_LEVEL_FLOW, 1126, lcKeyword());
    // The local outcome is returned; a broadcast that failed does not turn the command into a
    // failure.
    return result;
}

// The receiving side of translate's broadcast. It applies the finished row to the local
// translation server only, with no database access and no further broadcast, so a copy is not
// passed round again.
XdmCatalogEnum XdmLocationCode::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG("XdmLocationCode::propagate", XDM_LEVEL_FLOW, 1112, lcKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG("XdmLocationCode::propagate", XDM_LEVEL_FLOW, 1113, lcKeyword());
        // Uses the update flag that came with the message, so the partner changes the same fields
        // as the sender did.
        return server->modify(platform, m_row, static_cast<XLA::XlaTblPNPLocCode::UpdtFlag>(m_updateFlag));
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG("XdmLocationCode::propagate", XDM_LEVEL_FLOW, 1114, lcKeyword());
        return server->remove(platform, m_row);
    // The same code that translate gives for a command other than create, modify or remove.
    default: return static_cast<XdmCatalogEnum>(5);
    }
}
} // namespace XDM

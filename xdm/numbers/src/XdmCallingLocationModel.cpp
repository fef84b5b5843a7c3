// The calling location model: parsing, rules, create, rename, remove,
// queries, counts, references, the translation row and its partner copy.
#include "XdmCallingLocationModel.h"

#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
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
// The number translate() broadcasts the partner copy under.
constexpr int32_t kClMsgPropagate = 0x100068F;
// Matched against DEST_TYPE in E164_CODE_T when countReferences() looks for DN codes that lead to
// a calling location.
constexpr int32_t kClDestCallingLocation = 22;
// A value of CALLING_LOC_CODE, not of the name column; unkeyed list queries and countList() leave
// the row with this code out.
constexpr const char* kClPlaceholder = "_Unassigned";
constexpr int kClAllow = XdmModel::XDM_ALLOW_DEFAULT;
constexpr int kClRequire = XdmModel::XDM_NO_DEFAULT;

const char* clKeyword() { return xdmCategoryName(XDM_MODEL_CALLING_LOCATION); }

// N is deduced from the destination array, so passing a plain pointer does not compile. Text that
// is too long is cut to N - 1 characters and still terminated: "12345678" into a char[8] becomes
// "1234567". A null source gives an empty string.
template <std::size_t N>
void clCopy(char (&to)[N], const char* from)
{
    std::snprintf(to, N, "%s", from != nullptr ? from : "");
}

// A calling location code is digits of the rule; never a pattern.
bool clCode(const AucString& code, const XdmDigitPair& rule, int allowDefault)
{
    // The pattern test comes first, so "12%" is refused whatever character set the rule holds.
    return std::strchr(-code, '%') == nullptr && XdmModel::validateCode(code, rule, allowDefault);
}
} // namespace

// The qualified call keeps to this class's own clear(), as virtual dispatch would during
// construction anyway. It passes false because the XdmCode constructor has already reset the plan
// fields.
XdmCallingLocation::XdmCallingLocation()
{
    setModelType(XDM_MODEL_CALLING_LOCATION);
    m_fileName = "CallLocFile";
    XdmCallingLocation::clear(false);
}

// With all false only the fields of this class are reset; true goes on through the base classes.
// The code rule is emptied either way, so setConfiguration() has to run again before codes are
// validated.
void XdmCallingLocation::clear(bool all)
{
    m_newName.clear(false);
    m_code.clear(false);
    m_codeRule.clear();
    m_results.clear();
    if (all)
        XdmCode::clear(true);
}

// Loads the digit rule that every code check in this model uses, then lets the base class take its
// own settings from the same configuration.
XdmCatalogEnum XdmCallingLocation::setConfiguration(const XdmConfiguration& configuration)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    AucString characters(XdmDigitPair::CHARACTER_SET_CAPACITY);
    configuration.getCallingLocation(minimum, maximum, characters);
    m_codeRule.set(minimum, maximum, characters);
    return XdmModel::setConfiguration(configuration);
}

// Formats the catalog text into m_reply, traces it and hands back the result, so a caller can
// refuse in one return statement. Result and catalog are separate because they may differ:
// create() answers 75 with text 1052. The arguments must match the format of the catalog entry in
// number and type, which is why AucString values are passed as -text. Text beyond 255 characters
// is cut.
XdmCatalogEnum XdmCallingLocation::refuse(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmCallingLocation", XDM_LEVEL_WARNING, XDM_CAT_TEXT, text);
    return result;
}

// For a frame text T and the code "12" the result is "T[12]". Without a code, the frame's text and
// its result stand unchanged.
XdmCatalogEnum XdmCallingLocation::identify(AucString& text, int32_t id, const AucString& code,
                                            const AucString& name)
{
    // The frame's text ("NoObject" when neither id nor name is known), then
    // the code in brackets; nothing found only when the code is missing too.
    const XdmCatalogEnum result = XdmModel::identify(text, id, name);
    if (code.length() == 0)
        return result;
    text = (std::string(-text) + "[" + -code + "]").c_str();
    return XDM_CAT_SUCCESS;
}

// Rebuilds m_identifier from the current fields. It is a stored copy, so it has to be called again
// whenever the id, code or name changes and a reply is to show the new values.
XdmCatalogEnum XdmCallingLocation::identify() { return identify(m_identifier, m_id, m_code, m_name); }

// ---- parsing ------------------------------------------------------------------------------

XdmCatalogEnum XdmCallingLocation::parseCreate(const void* payload, int32_t length)
{
    XdmCallingLocation_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmCallingLocation::parseCreate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_name = xdmFieldText(record.m_name).c_str();
    m_newName = xdmFieldText(record.m_newName).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// The record brings no name; remove() fills it in from the database through populate().
XdmCatalogEnum XdmCallingLocation::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveCallingLocation_t record;
    if (!xdmDecodeExact(record, payload, length, 21, "XdmCallingLocation::parseRemove"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

// The identifier is not built here, and validateQuery() accordingly refuses with an empty text. Id
// and code are taken over only once setQuery() has accepted the record.
XdmCatalogEnum XdmCallingLocation::parseQuery(const void* payload, int32_t length)
{
    XdmQueryCallingLocation_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmCallingLocation::parseQuery"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_objectBytes = XdmCallingLocation_t::IMAGE_SIZE;
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_id = record.m_id;
    m_code = xdmFieldText(record.m_code).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCallingLocation::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmCallingLocation::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    // The generic count record has no named fields for this model: value 0 is the id, name 1 the
    // code and value 2 the query type. countUpdate() writes id and code back into the same slots,
    // so both methods must change together.
    m_id = record.m_altValue[0];
    m_name = std::to_string(m_id).c_str();
    m_code = xdmFieldText(record.m_altName[1]).c_str();
    m_queryType = record.m_altValue[2];
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

// Keeps the sub-command and the ready translation row for propagate(); the model's own id, code
// and name are not touched.
XdmCatalogEnum XdmCallingLocation::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateCallingLocation_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmCallingLocation::parsePropagate"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    XDM_TRACE_CATALOG("XdmCallingLocation::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// ---- rules --------------------------------------------------------------------------------

XdmCatalogEnum XdmCallingLocation::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!clCode(m_code, m_codeRule, kClRequire))
        return refuse(static_cast<XdmCatalogEnum>(780), 780, -m_code);
    if (!XdmModel::validateName(m_name, kClRequire))
        return refuse(static_cast<XdmCatalogEnum>(781), 781, -m_name);
    return XDM_CAT_SUCCESS;
}

// A rename must carry a valid current code and name as well, since it runs the create rules first.
// Only the new name may be left at its default, in which case modify() changes nothing.
XdmCatalogEnum XdmCallingLocation::validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    const XdmCatalogEnum result = validateCreate(platform, database, flag);
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (!XdmModel::validateName(m_newName, kClAllow))
        return refuse(static_cast<XdmCatalogEnum>(782), 782, -m_newName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCallingLocation::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // The same rule serves two commands: a query may leave the keys at their defaults, any other
    // command may not.
    const int sw = m_commandType == XDM_COMMAND_QUERY ? kClAllow : kClRequire;
    // One valid key is enough, because populate() finds the other values from it.
    if (XdmModel::validateId(m_id, sw) || clCode(m_code, m_codeRule, sw))
        return XDM_CAT_SUCCESS;
    return refuse(static_cast<XdmCatalogEnum>(779), 779, -m_identifier);
}

XdmCatalogEnum XdmCallingLocation::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (clCode(m_code, m_codeRule, kClAllow))
        return XDM_CAT_SUCCESS;
    return refuse(static_cast<XdmCatalogEnum>(779), 779, "");
}

// ---- look-ups -----------------------------------------------------------------------------

XdmCatalogEnum XdmCallingLocation::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                            AucString& code, AucString& name, std::string* condition,
                                            DBBindList* binds)
{
    std::string where;
    DBBindList values;
    // Text and value are added together, which keeps the question marks and the bind list in the
    // same order.
    const auto term = [&](const char* text, DBBindValue value) {
        where += where.empty() ? "" : " and ";
        where += text;
        values.push_back(std::move(value));
    };
    if (id > 0)
        term("CALLING_LOC_ID = ?", static_cast<int>(id));
    if (code.length() > 0)
        term("CALLING_LOC_CODE = ?", std::string(-code));
    if (name.length() > 0)
        term("CALLING_LOC_NAME = ?", std::string(-name));
    // Handed out before the database is asked, so condition and binds are set on failure too. They
    // hold just the values the caller supplied, not those filled in below, and modify() and
    // remove() reuse the pair for their own statements.
    if (condition != nullptr)
        *condition = where;
    if (binds != nullptr)
        *binds = values;
    // Without any value the look-up names no calling location.
    if (where.empty())
        return static_cast<XdmCatalogEnum>(1030);
    int32_t rows = 0;
    // A count that fails answers the database server's code of a failed
    // row count.
    if (!xdmCountBound(platform, database, ("select count(*) from CALLING_LOCATION_T where " + where).c_str(), values,
                       rows))
        return XDM_CAT_NOT_FOUND;
    // Two or more matches have their own code, since the look-up cannot tell which row is meant;
    // no match answers the same code as a look-up without values.
    if (rows > 1)
        return static_cast<XdmCatalogEnum>(1031);
    if (rows == 0)
        return static_cast<XdmCatalogEnum>(1030);
    int32_t bytes = 0;
    int32_t read = 0;
    int32_t result = 0;
    std::unique_ptr<char[]> row =
        xdmReadBound(platform, database, XDM_MODEL_CALLING_LOCATION,
                     ("select * from CALLING_LOCATION_T where " + where).c_str(), nullptr, XDM_QUERY_ONE_ROW_FIRST,
                     values, bytes, read, result);
    XdmCallingLocation_t stored;
    // The checks run from left to right, so set() is not reached with a null row.
    const bool found = row != nullptr && read >= 1 && stored.set(row.get());
    // A row that could not be read is an error only if a value is missing. When id, code and name
    // were all given, the count of one is sufficient.
    if (id < 1)
    {
        if (!found)
            return static_cast<XdmCatalogEnum>(783);
        id = stored.m_id;
    }
    if (code.length() == 0)
    {
        if (!found)
            return static_cast<XdmCatalogEnum>(784);
        code = xdmFieldText(stored.m_code).c_str();
    }
    if (name.length() == 0)
    {
        if (!found)
            return static_cast<XdmCatalogEnum>(785);
        name = xdmFieldText(stored.m_name).c_str();
    }
    return XDM_CAT_SUCCESS;
}

// Works on the model's own fields, so a missing m_id, m_code or m_name is filled in. The condition
// text is stored whatever the result.
XdmCatalogEnum XdmCallingLocation::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    std::string where;
    const XdmCatalogEnum result = populate(platform, database, m_id, m_code, m_name, &where, nullptr);
    condition = where.c_str();
    return result;
}

// The column becomes part of the statement text and must be a fixed column name, as the literals
// in create() and modify() are; only the value is bound.
bool XdmCallingLocation::taken(XdmPlatform& platform, XdmDatabaseServer& database, const char* column,
                               const AucString& value)
{
    int32_t rows = 0;
    const std::string statement = std::string("select count(*) from CALLING_LOCATION_T where ") + column + " = ?";
    return xdmCountBound(platform, database, statement.c_str(), {std::string(-value)}, rows) && rows > 0;
}

XdmCatalogEnum XdmCallingLocation::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmBase_t* record, XdmBaseRef_t* references)
{
    // Both pointers are tested before the casts, as the record is dereferenced to get its id.
    if (record == nullptr || references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    return countReferences(platform, database, static_cast<XdmCallingLocation_t*>(record)->m_id,
                           static_cast<XdmCallingLocationRef_t*>(references));
}

XdmCatalogEnum XdmCallingLocation::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                   XdmCallingLocationRef_t* references)
{
    if (references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    references->clear();
    // Only a query needs true totals. For other commands the inner select stops at the first row,
    // so each count is 0 or 1: 40 referring profiles count as 40 in a query and as 1 in a remove.
    const std::string only = m_commandType == XDM_COMMAND_QUERY ? "" : " limit 1";
    int32_t profiles = 0;
    int32_t dnCodes = 0;
    if (!xdmCountBound(platform, database,
                       ("select count(*) from (select 1 from SUBSCRIBER_PROFILE_T where CALLING_LOC_ID = ?" + only +
                        ")")
                           .c_str(),
                       {static_cast<int>(id)}, profiles))
        profiles = 0;
    const bool counted = xdmCountBound(
        platform, database,
        ("select count(*) from (select 1 from E164_CODE_T where DEST_TYPE = ? and DEST_ID = ?" + only + ")").c_str(),
        {static_cast<int>(kClDestCallingLocation), static_cast<int>(id)}, dnCodes);
    if (!counted)
        dnCodes = 0;
    references->m_profiles = profiles;
    references->m_dnCodes = dnCodes;
    // The walk answers the DN-code count: its code when it failed.
    return counted ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}

// Answers success when nothing refers to the calling location, otherwise the sum of the counts
// cast to the result type. That value is a number to compare with 1, as remove() does, and not a
// catalog code.
XdmCatalogEnum XdmCallingLocation::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmCallingLocationRef_t references;
    countReferences(platform, database, m_id, &references);
    if (references.m_profiles == 0 && references.m_dnCodes == 0)
        return XDM_CAT_SUCCESS;
    // With both kinds present the text reads "subscriber profile, E164 DN code".
    std::string kinds;
    if (references.m_profiles > 0)
        kinds = "subscriber profile";
    if (references.m_dnCodes > 0)
        kinds += (kinds.empty() ? "" : ", ") + std::string("E164 DN code");
    xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, clKeyword(), kinds.c_str());
    return static_cast<XdmCatalogEnum>(references.m_profiles + references.m_dnCodes);
}

// ---- commands -----------------------------------------------------------------------------

XdmCatalogEnum XdmCallingLocation::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    identify();
    // Code and name must each be unique on their own; the name is looked up only if the code is
    // free.
    if (taken(platform, database, "CALLING_LOC_CODE", m_code) || taken(platform, database, "CALLING_LOC_NAME", m_name))
        return refuse(static_cast<XdmCatalogEnum>(777), 777, -m_identifier);
    int32_t id = 0;
    // The sequence value comes back through the count helper, which reads a single integer. The
    // insert runs only if that worked, and its binds must follow the column order of the
    // statement.
    const bool inserted =
        xdmCountBound(platform, database, "select SEQ_CALLING_LOC_ID.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into CALLING_LOCATION_T(CALLING_LOC_ID, CALLING_LOC_CODE, CALLING_LOC_NAME)"
                              " values(?, ?, ?)",
                              "%d%s%s", {static_cast<int>(id), std::string(-m_code), std::string(-m_name)}) == 1;
    if (!inserted)
    {
        // Finds out why nothing was inserted: if no id is available the answer is 46, any other
        // cause is reported as a failed insert.
        if (database.availableId(platform, XDM_MODEL_CALLING_LOCATION) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, 46);
            return static_cast<XdmCatalogEnum>(46);
        }
        return refuse(static_cast<XdmCatalogEnum>(1049), 1049, clKeyword(), -m_identifier);
    }
    // The id is taken over only after the row exists. It has to be set before translate(), which
    // copies m_id into the translation row, and the identifier is rebuilt so that the replies show
    // it.
    m_id = id;
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(75), 1052, clKeyword(), -m_identifier);
    // Counted only when both the database row and the translation row went through.
    platform.addCreated(XDM_MODEL_CALLING_LOCATION, 1);
    xdmCatalogReply(m_reply, 1038, clKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Renames only; the code and id of a calling location stay as they are. The row is found by its
// current values, and an empty new name ends in success without an update.
XdmCatalogEnum XdmCallingLocation::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    std::string where;
    DBBindList binds;
    const XdmCatalogEnum found = populate(platform, database, m_id, m_code, m_name, &where, &binds);
    if (found != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG("XdmCallingLocation::modify", XDM_LEVEL_WARNING, found);
        return found;
    }
    identify();
    if (m_newName.length() == 0)
        return XDM_CAT_SUCCESS;
    // The search covers the row being renamed too, so a new name equal to the current one is
    // refused with 777.
    if (taken(platform, database, "CALLING_LOC_NAME", m_newName))
        return refuse(static_cast<XdmCatalogEnum>(777), 777, -m_identifier);
    // The new name goes first because its question mark stands in the set clause, ahead of the
    // where clause. Renaming code "12" from "Lobby" to "Annex" binds "Annex", "12", "Lobby".
    DBBindList values = {std::string(-m_newName)};
    values.insert(values.end(), binds.begin(), binds.end());
    if (database.executeBound(platform, ("update CALLING_LOCATION_T set CALLING_LOC_NAME = ? where " + where).c_str(),
                              nullptr, values) < 1)
        return refuse(static_cast<XdmCatalogEnum>(43), 1050, clKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// The order matters: the look-up supplies the id that the reference check needs, the check comes
// before the delete, and the translation row goes last, built from the fields the model still
// holds.
XdmCatalogEnum XdmCallingLocation::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    std::string where;
    DBBindList binds;
    if (populate(platform, database, m_id, m_code, m_name, &where, &binds) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(1027), 1027, clKeyword(), -m_identifier);
    identify();
    if (parentReferences(platform, database) >= 1)
    {
        // The referring kinds are traced; the reply says it is still used.
        const std::string kinds = -m_reply;
        XDM_TRACE_CATALOG("XdmCallingLocation::remove", XDM_LEVEL_WARNING, XDM_CAT_TEXT, kinds.c_str());
        xdmCatalogReply(m_reply, 1055);
        return static_cast<XdmCatalogEnum>(1055);
    }
    // Uses the condition and binds of the look-up, so the delete addresses the same row that was
    // found unique.
    if (database.executeBound(platform, ("delete from CALLING_LOCATION_T where " + where).c_str(), nullptr, binds) < 1)
        return refuse(static_cast<XdmCatalogEnum>(778), 1051, clKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return refuse(static_cast<XdmCatalogEnum>(77), 1054, clKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_CALLING_LOCATION, 1);
    xdmCatalogReply(m_reply, 1040, clKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// Every path ends in write(), so a failed look-up or an empty result is answered as well, with a
// count of 0.
XdmCatalogEnum XdmCallingLocation::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    const bool keyed = m_id >= 1 || m_code.length() > 0;
    if (keyed)
    {
        // Fills in the half of the key that was not given: the next-row query compares ids and the
        // key query compares codes, whichever of the two the request carried.
        const XdmCatalogEnum found = populate(platform, database, m_id, m_code, m_name, nullptr, nullptr);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
    }
    std::string where;
    DBBindList binds;
    std::string order;
    // Type 2 steps forward from the key. With the ids 3, 7 and 9 stored and a key of 7, the
    // condition and order give 9.
    if (m_queryType == 2 && keyed)
    {
        where = "CALLING_LOC_ID > ?";
        binds = {static_cast<int>(m_id)};
        order = " order by CALLING_LOC_ID";
    }
    else if (keyed)
    {
        // A first-row query with a key is a query for the key.
        where = "CALLING_LOC_CODE = ?";
        binds = {std::string(-m_code)};
    }
    else if (m_queryType != 2)
    {
        where = "CALLING_LOC_CODE <> ?";
        binds = {std::string(kClPlaceholder)};
        if (m_queryType == 3)
            order = " order by CALLING_LOC_ID";
    }
    // First and next answer one row: the first of the order. Every other
    // query reads the window of the model's paging.
    const std::string filter = where.empty() ? std::string() : " where " + where;
    const bool single = m_queryType == 2 || m_queryType == 3;
    const std::string one = single ? " limit 1" : "";
    std::string page;
    // A size of 20 and a start of 40 give " limit 20 offset 40"; a negative start counts as 0, and
    // a size of 0 reads without a window.
    if (!single && m_paging.m_size > 0)
        page = " limit " + std::to_string(m_paging.m_size) + " offset " +
               std::to_string(m_paging.m_start > 0 ? m_paging.m_start : 0);
    const std::string select = "select * from CALLING_LOCATION_T" + filter + order + one + page;
    // Repeats the filter and limits of the select, so the count is that of the rows to be read and
    // not of the whole table. The order is left out, as it cannot change a filter's total.
    const std::string counting = "select count(*) from (select 1 from CALLING_LOCATION_T" + filter + one + page + ")";
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    // A type of 0 or below is passed on as the value just past XDM_QUERY_ONE_ROW_LAST, which keeps
    // it out of the range of one-row types.
    const int32_t queryType = m_queryType > 0 ? m_queryType : XDM_QUERY_ONE_ROW_LAST + 1;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_CALLING_LOCATION, select.c_str(),
                                                counting.c_str(), queryType, binds, bytes, rows, code);
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(code);
    if (data != nullptr && rows >= 1)
    {
        platform.statistics().addQueried(XDM_MODEL_CALLING_LOCATION, rows);
        // Replaces the image size that parseQuery() had set with the row width for this database.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_CALLING_LOCATION);
        // Whatever addQuery() reports on failure is reduced to 3.
        result = addQuery(data.get(), bytes, rows, database, platform) == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS
                                                                                          : static_cast<XdmCatalogEnum>(3);
    }
    else
        rows = 0;
    count = rows;
    return write(platform, database, count, result, nullptr);
}

// Leaves out the placeholder code, so it does not appear in the total of the reply.
XdmCatalogEnum XdmCallingLocation::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    int32_t rows = 0;
    if (!xdmCountBound(platform, database, "select count(*) from CALLING_LOCATION_T where CALLING_LOC_CODE <> ?",
                       {std::string(kClPlaceholder)}, rows))
        return refuse(static_cast<XdmCatalogEnum>(776), 776);
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), clKeyword());
    return XDM_CAT_SUCCESS;
}

// For the one-row types the row just reached is put into the record, which lets the next request
// continue from it; other types keep the base behaviour.
XdmCatalogEnum XdmCallingLocation::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    record.m_altValue[0] = m_id;
    clCopy(record.m_altName[0], -m_name);
    clCopy(record.m_altName[1], -m_code);
    return XDM_CAT_SUCCESS;
}

// Turns one raw row into a record and hands its ownership to m_results. A row that cannot be
// decoded adds nothing.
XdmCatalogEnum XdmCallingLocation::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmCallingLocation_t>();
    if (!record->set(row))
    {
        XDM_TRACE_CATALOG("XdmCallingLocation::assignQuery", XDM_LEVEL_ERROR, 1066, clKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// ---- translation --------------------------------------------------------------------------

XdmCatalogEnum XdmCallingLocation::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // Starts from an empty row, so nothing is carried over from an earlier command or a received
    // copy.
    m_row = XLA::XlaTblCallingLocation{};
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmCallingLocation_t*>(record);
        m_row.m_id = r->m_id;
        clCopy(m_row.m_code, xdmFieldText(r->m_code).c_str());
        clCopy(m_row.m_name, xdmFieldText(r->m_name).c_str());
    }
    else
    {
        m_row.m_id = m_id;
        clCopy(m_row.m_code, -m_code);
        clCopy(m_row.m_name, -m_name);
    }
    // Commands other than create and remove leave the switch with 5.
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return result;
    }
    // The partner gets a copy only after the local change succeeded, and only when there is more
    // than one node.
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateCallingLocation_t copy;
    copy.set(command, platform.getOrigin(), m_row);
    // The buffer has exactly the size of the image, and the copy is sent only if image() filled
    // all of it. The outcome of the broadcast does not alter the result, which remains that of the
    // local server.
    std::vector<unsigned char> image(XdmPropagateCallingLocation_t::IMAGE_SIZE);
    // Only a broadcast that went is traced as passed on (the platform traces
    // one that did not).
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateCallingLocation_t::IMAGE_SIZE &&
        platform.broadcastMessage(kClMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmCallingLocation::translate", XDM_LEVEL_FLOW, 1126, clKeyword());
    return result;
}

// The receiving side of translate(): applies the row that parsePropagate() stored. It neither
// touches the database nor broadcasts, so a copy is not sent round again.
XdmCatalogEnum XdmCallingLocation::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE: return server->create(platform, m_row);
    case XDM_COMMAND_REMOVE: return server->remove(platform, m_row);
    default: return static_cast<XdmCatalogEnum>(5);
    }
}
} // namespace XDM

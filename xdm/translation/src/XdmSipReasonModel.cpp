// The SIP reason model: rules, create, modify, remove, queries, counts and
// the treatments that keep a reason.
#include "XdmSipReasonModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// These are the result codes handed back to callers. The number of the message text is passed to
// failWith separately and isn't always the same: a bad type uses 950 for both, but a failed insert
// returns 42 with text 1049, a failed update 43 with 1050 and a failed delete 44 with 1051.
constexpr auto kSrBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kSrNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr auto kSrUnknown = static_cast<XdmCatalogEnum>(949);
constexpr auto kSrBadType = static_cast<XdmCatalogEnum>(950);
constexpr auto kSrBadCause = static_cast<XdmCatalogEnum>(951);
constexpr auto kSrBadId = static_cast<XdmCatalogEnum>(952);
constexpr auto kSrExists = static_cast<XdmCatalogEnum>(953);
constexpr auto kSrBadSecondaryText = static_cast<XdmCatalogEnum>(954);
constexpr auto kSrBadSecondaryCause = static_cast<XdmCatalogEnum>(955);
constexpr auto kSrReferenced = static_cast<XdmCatalogEnum>(591);
constexpr auto kSrNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kSrNotChanged = static_cast<XdmCatalogEnum>(43);
constexpr auto kSrNotRemoved = static_cast<XdmCatalogEnum>(44);
constexpr auto kSrNoIdLeft = static_cast<XdmCatalogEnum>(46);

const char* srKeyword() { return xdmCategoryName(XDM_MODEL_SIP_REASON); }
const char* srTypeName(int32_t type)
{
    // Indexed directly by the type's number, so the order of the names has to follow the type
    // values. Any number outside 0 to 4 gives an empty string and not a null pointer, which keeps
    // it usable as a message argument.
    static const char* const kNames[] = {"UNDEFINED", "Q850", "SIP", "PREDEFINED", "USER_DEFINED"};
    return type >= 0 && type <= 4 ? kNames[type] : "";
}
} // namespace

XdmSipReason::XdmSipReason()
{
    setModelType(XDM_MODEL_SIP_REASON);
    m_fileName = "ReasonFile";
    // The class name is spelled out so that the call can't dispatch to an override while the
    // object is still being built, and false leaves the base part as its own constructor set it.
    XdmSipReason::clear(false);
}

// Resets the reason's own fields and the collected query results. The base class is reset only
// when derived is true.
void XdmSipReason::clear(bool derived)
{
    m_type = TYPE_UNDEFINED;
    m_primaryCause = m_secondaryCause = 0;
    m_primaryText.clear(false);
    m_secondaryText.clear(false);
    m_isDefault = false;
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

// Writes the refusal text and returns result unchanged, so a caller can refuse and return in one
// expression. The arguments after catalog go through C varargs without type checks: pass plain
// ints and C strings, which is why callers cast their numbers and write -m_identifier and not the
// string object itself.
XdmCatalogEnum XdmSipReason::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmSipReason", result, catalog, arguments);
    va_end(arguments);
    return result;
}

XdmCatalogEnum XdmSipReason::identify(AucString& text, int32_t id, int32_t type, int32_t cause)
{
    // Three 32-bit numbers take at most 11 characters each, so with the punctuation and the
    // terminator the longest text needs 37 bytes. A SIP reason with id and cause 486 becomes
    // "486(2,486)".
    char out[48];
    std::snprintf(out, sizeof(out), "%d(%d,%d)", id, type, cause);
    text = out;
    return XDM_CAT_SUCCESS;
}

// The identifier is a snapshot used in replies. Call this again whenever the id, type or primary
// cause changes, or messages will show the earlier values.
XdmCatalogEnum XdmSipReason::identify() { return identify(m_identifier, m_id, m_type, m_primaryCause); }

// ---- rules ------------------------------------------------------------------------------------

bool XdmSipReason::validateType(int32_t type, int allowDefault)
{
    // The range test relies on the four real types being numbered without gaps. The undefined type
    // passes only when defaults are allowed.
    return (type >= TYPE_Q850 && type <= TYPE_USER_DEFINED) || (type == TYPE_UNDEFINED && allowDefault == XDM_ALLOW_DEFAULT);
}

bool XdmSipReason::validateReasonId(int32_t type, int32_t id, int allowDefault)
{
    // Decided before the type is looked at, so an id of 0 with defaults allowed passes even for an
    // undefined type.
    if (id == 0 && allowDefault == XDM_ALLOW_DEFAULT)
        return true;
    // Each type has its own id range: 1500 is valid as predefined and refused as user-defined,
    // while 2000 is the reverse. Q.850 and SIP accept 0 even without defaults, because create()
    // overwrites their id with the primary cause. An undefined type with a non-zero id is refused.
    switch (type)
    {
    case TYPE_Q850:
    case TYPE_SIP: return id >= 0;
    case TYPE_PREDEFINED: return id >= 1000 && id <= 1999;
    case TYPE_USER_DEFINED: return id >= 2000;
    default: return false;
    }
}

bool XdmSipReason::validateCause(int32_t type, int32_t cause, int allowDefault)
{
    if (cause == 0 && allowDefault == XDM_ALLOW_DEFAULT)
        return true;
    // Predefined and user-defined reasons share the SIP range of 300 to 699; only Q.850 differs.
    // Cause 486 therefore passes for those three types and fails for Q.850, where 16 would pass.
    return type == TYPE_Q850 ? cause >= 1 && cause <= 127 : cause >= 300 && cause <= 699;
}

// The text matters only when the cause is 0: a positive cause is accepted with or without text,
// and a negative one is refused before the text is examined. Cause 0 with the text "Busy" is
// refused because of the text; cause 0 with an empty text means there is no secondary reason.
XdmCatalogEnum XdmSipReason::validateSecondaryCause(int32_t cause, const AucString& text)
{
    if (cause > 0)
        return XDM_CAT_SUCCESS;
    if (cause < 0)
        return kSrBadSecondaryCause;
    return text.length() == 0 ? XDM_CAT_SUCCESS : kSrBadSecondaryText;
}

// Stops at the first rule that fails, so one reply is written at most. The type is checked first
// because the id and cause ranges are chosen by it.
XdmCatalogEnum XdmSipReason::checkValues(int allowDefault)
{
    identify();
    if (!validateType(m_type, allowDefault))
        return failWith(kSrBadType, 950, static_cast<int>(m_type), 1, 4);
    if (!validateReasonId(m_type, m_id, allowDefault))
        return failWith(kSrBadId, 952, -m_identifier);
    // The limits printed here repeat those in validateCause and have to be changed together with
    // them.
    if (!validateCause(m_type, m_primaryCause, allowDefault))
        return m_type == TYPE_Q850 ? failWith(kSrBadCause, 951, 1, 127, srTypeName(m_type))
                                   : failWith(kSrBadCause, 951, 300, 699, srTypeName(m_type));
    const XdmCatalogEnum secondary = validateSecondaryCause(m_secondaryCause, m_secondaryText);
    if (secondary == kSrBadSecondaryText)
        return failWith(secondary, 954, -m_secondaryText, 0);
    if (secondary == kSrBadSecondaryCause)
        return failWith(secondary, 955, static_cast<int>(m_secondaryCause));
    return XDM_CAT_SUCCESS;
}

// Serves modify() as well as create. Only m_commandType decides the strictness: under a create
// command a type or primary cause of 0 is refused, under any other command it passes.
XdmCatalogEnum XdmSipReason::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // The id as given: a Q.850 or SIP reason takes its cause as its id
    // only when the create runs.
    const XdmCatalogEnum result =
        checkValues(m_commandType == XDM_COMMAND_CREATE ? XDM_NO_DEFAULT : XDM_ALLOW_DEFAULT);
    return traceReply("XdmSipReason::validateCreate", result, false);
}

// ---- parsing ----------------------------------------------------------------------------------

XdmCatalogEnum XdmSipReason::parseCreate(const void* payload, int32_t length)
{
    XdmSipReason_t record;
    // A payload that doesn't decode returns here before any field of the model has been touched.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmSipReason::parseCreate"))
        return kSrBadPayload;
    m_id = record.m_reasonId;
    m_type = record.m_type;
    m_primaryCause = record.m_primaryCauseId;
    m_primaryText = xdmFieldText(record.m_primaryCause).c_str();
    m_secondaryCause = record.m_secondaryCauseId;
    m_secondaryText = xdmFieldText(record.m_secondaryCause).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSipReason::parseQuery(const void* payload, int32_t length)
{
    // This is the size of a reason record, not of the query record being decoded. query() changes
    // it for a moment while adding rows and then puts this value back.
    m_objectBytes = XdmSipReason_t::IMAGE_SIZE;
    XdmQuerySipReason_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmSipReason::parseQuery"))
        return kSrBadPayload;
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_id = record.m_reasonId;
    m_type = record.m_type;
    m_primaryCause = record.m_primaryCauseId;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSipReason::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmSipReason::parseCount"))
        return kSrBadPayload;
    // The count record is a general one, so the reason's values travel in its numbered slots: the
    // type in the restriction value, then the query type, id and primary cause in alternates 0, 1
    // and 2.
    m_type = record.m_restrictionValue;
    m_queryType = record.m_altValue[0];
    m_id = record.m_altValue[1];
    m_primaryCause = record.m_altValue[2];
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

// ---- commands ---------------------------------------------------------------------------------

bool XdmSipReason::readStored(XdmPlatform& platform, XdmDatabaseServer& database, XdmSipReason_t& row)
{
    // Ids below 1 are answered without going to the database, so entry 0 can't be modified or
    // removed through this path.
    if (m_id < 1)
        return false;
    sXdmCondition c;
    c.add("REASON_ID = ?", static_cast<int>(m_id));
    // A given type must match the stored one. Asking for id 1500 with type 4 finds nothing if the
    // row has type 3, and modify() and remove() then answer that the reason is unknown. With type
    // 0 the id alone decides.
    if (m_type > 0)
        c.add("REASON_TYPE = ?", static_cast<int>(m_type));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_SIP_REASON, "SIP_REASON_T", c, "", nullptr, bytes, rows, code);
    if (data == nullptr || rows < 1 || !row.set(data.get()))
        return false;
    platform.statistics().addQueried(XDM_MODEL_SIP_REASON, 1);
    return true;
}

// Completes a partial request from the stored row. Each field has its own "not given" mark: below
// 1 for the type and primary cause, below 0 for the secondary cause and a lone "_" for the texts.
// On failure the condition is left empty and the request's fields are unchanged.
XdmCatalogEnum XdmSipReason::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    condition.clear(false);
    XdmSipReason_t row;
    if (!readStored(platform, database, row))
        return kSrUnknown;
    if (m_type < 1)
        m_type = row.m_type;
    if (m_primaryCause < 1)
        m_primaryCause = row.m_primaryCauseId;
    if (std::strcmp(-m_primaryText, "_") == 0)
        m_primaryText = xdmFieldText(row.m_primaryCause).c_str();
    if (std::strcmp(-m_secondaryText, "_") == 0)
        m_secondaryText = xdmFieldText(row.m_secondaryCause).c_str();
    // Here 0 is a real value that clears the secondary cause, so only negatives are filled in. To
    // drop a secondary reason, send cause 0 together with an empty text: cause 0 with "_" brings
    // back a stored text such as "Busy", and the rules then refuse that pair.
    if (m_secondaryCause < 0)
        m_secondaryCause = row.m_secondaryCauseId;
    m_isDefault = row.m_isDefault;
    condition = ("REASON_ID = " + std::to_string(m_id)).c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSipReason::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmSipReason::create";
    // Must run before the identifier is built and the duplicate is looked up, as both use the id.
    // A Q.850 reason with cause 16 is stored under id 16. Under the create rules the id ranges of
    // the four types don't overlap: 1 to 127, 300 to 699, 1000 to 1999, and 2000 upwards.
    if (m_type == TYPE_Q850 || m_type == TYPE_SIP)
        m_id = m_primaryCause;
    identify();
    XdmSipReason_t stored;
    const int32_t type = m_type;
    m_type = 0;  // any reason of the id: an id is one reason whatever its type
    const bool exists = readStored(platform, database, stored);
    // Restored before the result is acted on, because the insert below binds m_type and would
    // otherwise store type 0.
    m_type = type;
    if (exists)
        return traceReply(fn, failWith(kSrExists, 953), false);
    // The column list, the placeholders, the format letters and the bound values all follow the
    // same order, so a new column has to be added to each of them at the same position.
    if (database.executeBound(platform,
                              "insert into SIP_REASON_T(REASON_ID, REASON_TYPE, PRIMARY_CAUSE, PRIMARY_TEXT,"
                              " SECONDARY_CAUSE, SECONDARY_TEXT) values(?, ?, ?, ?, ?, ?)",
                              "%d%d%d%s%d%s",
                              {static_cast<int>(m_id), static_cast<int>(m_type), static_cast<int>(m_primaryCause),
                               std::string(-m_primaryText), static_cast<int>(m_secondaryCause),
                               std::string(-m_secondaryText)}) != 1)
    {
        // Asked only after the insert has failed, to choose the refusal: either no id is left, or
        // the row could not be stored for another reason.
        if (database.availableId(platform, XDM_MODEL_SIP_REASON) != XDM_CAT_SUCCESS)
            return traceReply(fn, failWith(kSrNoIdLeft, 46), false);
        return traceReply(fn, failWith(kSrNotStored, 1049, srKeyword(), -m_identifier), false);
    }
    platform.addCreated(XDM_MODEL_SIP_REASON, 1);
    xdmCatalogReply(m_reply, 1038, srKeyword(), -m_identifier);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmSipReason::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmSipReason::modify";
    AucString condition(32);
    // The stored row has to be merged in before the rules run, since they check the whole reason
    // and not just the fields that were sent.
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        identify();
        return traceReply(fn, failWith(kSrUnknown, 949, -m_identifier), false);
    }
    // The merge may have filled in the type and cause, so a request shown as "486(0,0)" can now
    // read "486(2,486)".
    identify();
    // The create rules with defaults allowed (the command is a modify): a
    // field the stored row did not fill may stay 0 or empty. A refusal is
    // traced by the rules' own step.
    const XdmCatalogEnum checked = validateCreate(platform, database, false);
    if (checked != XDM_CAT_SUCCESS)
        return checked;
    // The reason id and type never change.
    if (database.executeBound(platform,
                              "update SIP_REASON_T set PRIMARY_CAUSE = ?, PRIMARY_TEXT = ?, SECONDARY_CAUSE = ?,"
                              " SECONDARY_TEXT = ? where REASON_ID = ?",
                              "%d%s%d%s%d",
                              {static_cast<int>(m_primaryCause), std::string(-m_primaryText),
                               static_cast<int>(m_secondaryCause), std::string(-m_secondaryText),
                               static_cast<int>(m_id)}) != 1)
        return traceReply(fn, failWith(kSrNotChanged, 1050, srKeyword(), -m_identifier), false);
    platform.addModified(XDM_MODEL_SIP_REASON, 1);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1047, srKeyword(), -m_identifier);
    xdmCatalogReply(m_reply, 1039, srKeyword(), -m_identifier);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmSipReason::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    const char* fn = "XdmSipReason::remove";
    AucString condition(32);
    if (populate(platform, database, condition) != XDM_CAT_SUCCESS)
    {
        identify();
        return traceReply(fn, failWith(kSrUnknown, 949, -m_identifier), false);
    }
    // No rule check follows here to rebuild the identifier, so this call is what puts the merged
    // type and cause into the replies below.
    identify();
    // Checked before the delete so that no treatment is left pointing at a missing reason.
    // parentReferences() has already written the reply, so the code is returned directly and not
    // through failWith().
    if (parentReferences(platform, database) > 0)
        return traceReply(fn, kSrReferenced, false);
    if (database.executeBound(platform, "delete from SIP_REASON_T where REASON_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return traceReply(fn, failWith(kSrNotRemoved, 1051, srKeyword(), -m_identifier), false);
    platform.addRemoved(XDM_MODEL_SIP_REASON, 1);
    xdmCatalogReply(m_reply, 1040, srKeyword(), -m_identifier);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

// ---- queries, counts and references -------------------------------------------------------------

XdmCatalogEnum XdmSipReason::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    sXdmCondition first;
    // Query type 2 means "after this id" and ignores the primary cause; the other types match
    // exactly on whatever was given.
    if (m_queryType == 2)
    {
        first.add("REASON_ID > ?", static_cast<int>(m_id));
        if (m_type > 0)
            first.add("REASON_TYPE = ?", static_cast<int>(m_type));
    }
    else
    {
        if (m_id > 0)
            first.add("REASON_ID = ?", static_cast<int>(m_id));
        if (m_type > 0)
            first.add("REASON_TYPE = ?", static_cast<int>(m_type));
        if (m_primaryCause > 0)
            first.add("PRIMARY_CAUSE = ?", static_cast<int>(m_primaryCause));
    }
    if (first.m_where.empty())
        first.add("REASON_ID > 0");
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_SIP_REASON, "SIP_REASON_T", first,
                                                "REASON_ID, REASON_TYPE", &m_paging, bytes, rows, code);
    // Query types 2 and 3 move on when the first pass finds nothing. After id 486 of type 2, with
    // no higher SIP id stored, the second pass selects types above 2, which begin with the
    // predefined reasons. Other query types end with an empty result.
    if ((data == nullptr || rows < 1) && (m_queryType == 2 || m_queryType == 3))
    {
        // The next type's reasons.
        sXdmCondition second;
        if (m_type > 0)
            second.add("REASON_TYPE > ?", static_cast<int>(m_type));
        else
            second.add("REASON_ID > 0");
        data = xdmRowsWhere(&platform, database, XDM_MODEL_SIP_REASON, "SIP_REASON_T", second,
                            "REASON_ID, REASON_TYPE", &m_paging, bytes, rows, code);
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_SIP_REASON, rows);
        // The fetched rows have the database's row width, so addQuery() needs that size to step
        // through them. The record size is restored before the outcome is checked, so a failed add
        // can't leave the wrong size behind for write().
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_SIP_REASON);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmSipReason_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmSipReason::query", XDM_LEVEL_ERROR, 1064, rows, srKeyword());
            result = kSrNoRecord;
        }
    }
    // Taken from the collected results and not from rows, which also covers an add that failed.
    // Finding no rows at all still passes a success result to write().
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmSipReason::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    // Unlike query(), this makes no second pass: query type 3 counts only the exact matches, and
    // type 2 doesn't go on to the next type.
    count = 0;
    // The selection of the query's first pass: a "next" count counts the
    // reasons after the id.
    sXdmCondition c;
    if (m_queryType == 2)
    {
        c.add("REASON_ID > ?", static_cast<int>(m_id));
        if (m_type > 0)
            c.add("REASON_TYPE = ?", static_cast<int>(m_type));
    }
    else
    {
        if (m_id > 0)
            c.add("REASON_ID = ?", static_cast<int>(m_id));
        if (m_type > 0)
            c.add("REASON_TYPE = ?", static_cast<int>(m_type));
        if (m_primaryCause > 0)
            c.add("PRIMARY_CAUSE = ?", static_cast<int>(m_primaryCause));
    }
    // As the query's: nothing given counts the reasons of an id, not the
    // unassigned entry 0.
    if (c.m_where.empty())
        c.add("REASON_ID > 0");
    int32_t n = 0;
    const bool counted = xdmCountWhere(platform, database, "SIP_REASON_T", c, n);
    // A failed count also replies with 0, so only the returned code tells it apart from a table
    // with no match.
    count = counted ? n : 0;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), srKeyword());
    return traceReply("XdmSipReason::countList", counted ? XDM_CAT_SUCCESS : XDM_CAT_FAILURE, false);
}

XdmCatalogEnum XdmSipReason::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    // Only the two query types that step onwards put the reason's own type, id and cause into the
    // record; the rest is left to the base class.
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    record.m_objectType = static_cast<int16_t>(m_type);
    record.m_restrictionValue = static_cast<int16_t>(m_id);
    record.m_altValue[1] = m_primaryCause;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSipReason::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    // The record is handed to m_results only after the row has decoded. On failure the unique_ptr
    // frees it and nothing is added.
    auto record = std::make_unique<XdmSipReason_t>();
    if (row == nullptr || !record->set(row))
        return static_cast<XdmCatalogEnum>(1066);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSipReason::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                             XdmBaseRef_t* reference)
{
    // The casts give null both for a null pointer and for a record of another class, so the single
    // test below covers both cases.
    auto* reason = dynamic_cast<XdmSipReason_t*>(record);
    auto* counts = dynamic_cast<XdmSipReasonRef_t*>(reference);
    if (reason == nullptr || counts == nullptr)
        return kSrNoRecord;
    // Cleared before the early return, so a query command gets emptied counts without the cost of
    // a database read for each reason. For other commands the inner "limit 1" makes the treatment
    // count 0 or 1: it says whether a treatment uses the reason, not how many do.
    counts->clear();
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    // A count that cannot be taken answers the database server's code of a
    // failed count.
    return xdmCountBound(platform, database,
                         "select count(*) from (select 1 from TREATMENT_T where TRT_REASON_ID = ? limit 1)",
                         {static_cast<int>(reason->m_reasonId)}, counts->m_treatments)
               ? XDM_CAT_SUCCESS
               : XDM_CAT_NOT_FOUND;
}

XdmCatalogEnum XdmSipReason::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    int32_t n = 0;
    // An unreadable count blocks a removal as a reference would.
    if (!xdmCountBound(platform, database,
                       "select count(*) from (select 1 from TREATMENT_T where TRT_REASON_ID = ? limit 1)",
                       {static_cast<int>(m_id)}, n))
        n = 1;
    // The reply is written only when something blocks, and its text depends on whether the command
    // is a removal.
    if (n > 0)
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, srKeyword(), "treatment");
    // This is the count of 0 or 1 carried in the enum's type, not a catalog code, so callers
    // compare it with 0.
    return static_cast<XdmCatalogEnum>(n);
}

// Returns 1 when the record was written and 0 otherwise, including for a null file or a record of
// another class.
int XdmSipReason::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* reason = dynamic_cast<XdmSipReason_t*>(record);
    return reason != nullptr && file != nullptr && reason->write(file) ? 1 : 0;
}
} // namespace XDM

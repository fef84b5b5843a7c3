// The day schedule model: create and remove, the weekday assignment
// (assign, reassign, unassign), translation data and partner copies.
#include "XdmDayScheduleModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmTimeDestinationModel.h"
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
// Results the methods answer. They are separate from the catalogue numbers given to failWith,
// which pick the reply text: an unknown day schedule in assign answers 544 but takes its text from
// entry 1027. Changing one does not change the other.
constexpr XdmCatalogEnum kDsBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kDsNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kDsInvalid = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kDsInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kDsUpdateFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kDsNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kDsTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kDsTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr XdmCatalogEnum kDsTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kDsNoTimeDestination = static_cast<XdmCatalogEnum>(534);
constexpr XdmCatalogEnum kDsNotRemoved = static_cast<XdmCatalogEnum>(536);
constexpr XdmCatalogEnum kDsClients = static_cast<XdmCatalogEnum>(537);
constexpr XdmCatalogEnum kDsNotAssigned = static_cast<XdmCatalogEnum>(541);
constexpr XdmCatalogEnum kDsAssigned = static_cast<XdmCatalogEnum>(542);
constexpr XdmCatalogEnum kDsUnknown = static_cast<XdmCatalogEnum>(544);
constexpr XdmCatalogEnum kDsExists = static_cast<XdmCatalogEnum>(545);
constexpr XdmCatalogEnum kDsWeeklyNotRemoved = static_cast<XdmCatalogEnum>(546);
constexpr XdmCatalogEnum kDsBadTimeDestination = static_cast<XdmCatalogEnum>(548);
constexpr XdmCatalogEnum kDsBadWeekday = static_cast<XdmCatalogEnum>(550);
constexpr XdmCatalogEnum kDsBadKind = static_cast<XdmCatalogEnum>(551);
constexpr XdmCatalogEnum kDsIncomplete = static_cast<XdmCatalogEnum>(555);
constexpr XdmCatalogEnum kDsInUse = static_cast<XdmCatalogEnum>(556);
constexpr XdmCatalogEnum kDsNoWeekday = static_cast<XdmCatalogEnum>(559);
constexpr XdmCatalogEnum kDsPeriodsNotRemoved = static_cast<XdmCatalogEnum>(562);

const char* dsKeyword() { return xdmCategoryName(XDM_MODEL_DAY_SCHEDULE); }
} // namespace

XdmDaySchedule::XdmDaySchedule()
{
    // Replaces the weekly schedule type set by the base constructor. The base's query and count
    // methods test the model type to decide whether they serve the weekly rows, so this model must
    // carry its own.
    setModelType(XDM_MODEL_DAY_SCHEDULE);
    m_fileName = "DaySchedFile";
    // With false the XdmModel part is left as its own constructor set it; the qualified name makes
    // plain that no override of a further derived class runs here.
    XdmDaySchedule::clear(false);
}

void XdmDaySchedule::clear(bool derived)
{
    XdmSchedule::clear(derived);
    m_id = 0;
    m_name.clear(false);
    m_minutes = 0;
    // No kind chosen until parseModify recognises a payload; validateModify and modify both branch
    // on this value.
    m_modifyKind = -1;
    // Flags, ids and names all go back to their defaults, because assign and unassign go through
    // all seven entries and would act on a weekday left over from an earlier command.
    for (sWeekday& w : m_weekdays)
        w = sWeekday{};
    m_propagatedModifyType = 0;
    m_entry = XLA::XlaTblDaySchedule{};
    m_days.clear();
}

// Common end of failWith and failAt: formats the catalogue entry into m_reply, traces it at the
// given level and hands the result back, so that a caller can refuse in one return statement. The
// arguments must match the placeholders of the entry in number, order and type, as nothing checks
// them at run time. Text beyond 255 characters is cut.
XdmCatalogEnum XdmDaySchedule::replyWith(AucDebugLevelEnum level, XdmCatalogEnum result, int catalog,
                                         va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    m_reply = text;
    // The finished text is traced, not the entry with its arguments, because vsnprintf has used up
    // the argument list.
    XDM_TRACE_CATALOG("XdmDaySchedule", level, XDM_CAT_TEXT, text);
    return result;
}

// Refusal of a command at the result level. Strings must be passed as plain character pointers
// (the minus operator of AucString), since an object cannot go through the variable arguments to a
// %s.
XdmCatalogEnum XdmDaySchedule::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    // Kept in a variable so that va_end runs before the return.
    const XdmCatalogEnum answer = replyWith(XDM_LEVEL_RESULT, result, catalog, arguments);
    va_end(arguments);
    return answer;
}

// The same as failWith with the trace level chosen by the caller: a warning when the minutes
// cannot be read, an error when no id is left.
XdmCatalogEnum XdmDaySchedule::failAt(AucDebugLevelEnum level, XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    const XdmCatalogEnum answer = replyWith(level, result, catalog, arguments);
    va_end(arguments);
    return answer;
}

// Builds the identity text from whatever is known: the time destination's text first, then the day
// schedule, in brackets if a time destination precedes it. Id 7 and name "Work" give "Work(7)"
// alone and "[Work(7)]" behind a time destination; id 7 without a name gives "7" or "[7]". With
// nothing given the text is "NoObject" and the result not found, which most callers ignore because
// they want the text only.
XdmCatalogEnum XdmDaySchedule::identify(AucString& text, int32_t id, const AucString& name, int32_t timeDestId,
                                        const AucString& timeDestName)
{
    AucString destination(96);
    std::string out;
    if (timeDestId >= 1 || timeDestName.length() > 0)
    {
        XdmTimeDestination::identify(destination, timeDestId, timeDestName);
        out = -destination;
    }
    char piece[64];
    if (name.length() > 0)
    {
        // When there is no id the format has no %d and the extra argument is ignored, which printf
        // formatting allows.
        if (out.empty())
            std::snprintf(piece, sizeof(piece), id >= 1 ? "%s(%d)" : "%s", -name, id);
        else
            std::snprintf(piece, sizeof(piece), id >= 1 ? "[%s(%d)]" : "[%s]", -name, id);
        out += piece;
    }
    else if (id >= 1)
    {
        std::snprintf(piece, sizeof(piece), out.empty() ? "%d" : "[%d]", id);
        out += piece;
    }
    if (out.empty())
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::identify()
{
    return identify(m_identifier, m_id, m_name, m_timeDestinationId, m_timeDestinationName);
}

// Finds one day schedule by any mix of id, name and time destination, all of which must fit the
// same row. The four references are input and output: on success the missing ones are filled in.
// On a failure the time destination may already have been completed, so a caller that needs its
// values unchanged must pass copies, as create does. Answers 534 for the time destination and 544
// for the day schedule.
XdmCatalogEnum XdmDaySchedule::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                        AucString& name, int32_t& timeDestId, AucString& timeDestName,
                                        AucString* condition)
{
    // A condition that holds for every row, so that each filter can be added with "and" whichever
    // comes first. The binds must be pushed in the same order as their question marks.
    std::string where = "1 = 1";
    DBBindList binds;
    if (id >= 1)
    {
        where += " and DS_ID = ?";
        binds.push_back(static_cast<int>(id));
    }
    if (name.length() > 0)
    {
        where += " and DS_NAME = ?";
        binds.push_back(std::string(-name));
    }
    if (timeDestId >= 1 || timeDestName.length() > 0)
    {
        // Resolved before the condition is built, because the row holds the time destination's id
        // and the caller may have given the name alone.
        if (XdmTimeDestination::populate(platform, database, timeDestId, timeDestName, nullptr) != XDM_CAT_SUCCESS)
            return kDsNoTimeDestination;
        where += " and DS_DEST_ID = ?";
        binds.push_back(static_cast<int>(timeDestId));
    }
    int32_t count = 0;
    const std::string counting = "select count(*) from E164_DAY_SCHEDULE_T where " + where;
    // Exactly one row must fit. A name is kept apart only within its time destination, so the name
    // alone can fit several rows; that is refused with 544 just as no row or a failed count is.
    if (!xdmCountBound(platform, database, counting.c_str(), binds, count) || count != 1)
        return kDsUnknown;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const std::string select = "select * from E164_DAY_SCHEDULE_T where " + where;
    std::unique_ptr<char[]> data = xdmReadBound(platform, database, XDM_MODEL_DAY_SCHEDULE, select.c_str(), nullptr,
                                                XDM_QUERY_ONE_ROW_FIRST, binds, bytes, rows, code);
    XdmDaySchedule_t row;
    if (data == nullptr || rows < 1 || !row.set(data.get()))
        return kDsUnknown;
    // The stored values replace the given ones, so a caller that had only the name now has the id,
    // and the other way round.
    id = row.m_id;
    name = row.m_name;
    // Reached when the caller gave no time destination: it is taken from the row, and the name is
    // emptied so that the lookup goes by the id alone.
    if (timeDestId < 1)
    {
        timeDestId = row.m_timeDestinationId;
        timeDestName.clear(false);
        if (XdmTimeDestination::populate(platform, database, timeDestId, timeDestName, nullptr) != XDM_CAT_SUCCESS)
            return kDsNoTimeDestination;
    }
    // A ready condition on the id for callers that ask for it, for example "DS_ID = 12".
    if (condition != nullptr)
    {
        char text[48];
        std::snprintf(text, sizeof(text), "DS_ID = %d", id);
        *condition = text;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    // Works on the members directly, so after success m_id, m_name and both time destination
    // members are complete for the steps that follow.
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_name, m_timeDestinationId, m_timeDestinationName, &condition);
    // Minutes of 1 or more, such as those a command carried, are kept; otherwise they are read
    // from the row found.
    if (found != XDM_CAT_SUCCESS || m_minutes >= 1)
        return found;
    if (!xdmCountBound(platform, database, "select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_ID = ?",
                       {static_cast<int>(m_id)}, m_minutes))
    {
        // The day schedule is there but its minutes cannot be read: a
        // warning, not a refusal of the command's values.
        identify();
        return failAt(XDM_LEVEL_WARNING, kDsUnknown, 553, -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

// ---- parsing and checks ----------------------------------------------------------------------------
XdmCatalogEnum XdmDaySchedule::parseCreate(const void* payload, int32_t length)
{
    XdmDaySchedule_t record;
    // The members are set after the whole record has been decoded, so a bad payload answers 4 and
    // leaves the model as it was.
    if (!xdmDecodeExact(record, payload, length, 20, "XdmDaySchedule::parseCreate"))
        return kDsBadPayload;
    m_id = record.m_id;
    m_name = record.m_name;
    m_timeDestinationId = record.m_timeDestinationId;
    m_timeDestinationName = record.m_timeDestinationName;
    // The command's minutes do not reach the table: create inserts 0 and sets this member to 0 as
    // well.
    m_minutes = record.m_minutes;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,name=%s,timeDest(id=%d,name=%s),minutes=%d,ctx=%d",
                     "XdmDaySchedule::parseCreate", __LINE__, static_cast<int>(m_id), -m_name,
                     static_cast<int>(m_timeDestinationId), -m_timeDestinationName, static_cast<int>(m_minutes),
                     static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::parseRemove(const void* payload, int32_t length)
{
    XdmRemoveDaySchedule_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmDaySchedule::parseRemove"))
        return kDsBadPayload;
    // The remove record brings no minutes, so m_minutes keeps its value from clear and populate
    // reads it from the table.
    m_id = record.m_id;
    m_name = record.m_name;
    m_timeDestinationId = record.m_timeDestinationId;
    m_timeDestinationName = record.m_timeDestinationName;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,name=%s,timeDest(id=%d,name=%s),ctx=%d",
                     "XdmDaySchedule::parseRemove", __LINE__, static_cast<int>(m_id), -m_name,
                     static_cast<int>(m_timeDestinationId), -m_timeDestinationName, static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

// One command number serves three records, told apart by the length of the payload, so their image
// sizes must stay different. Assign and reassign fill an id and a name for each weekday and share
// the code at the end; unassign fills flags and returns early. The kind set here steers
// validateModify, modify and translate.
XdmCatalogEnum XdmDaySchedule::parseModify(const void* payload, int32_t length)
{
    // Points at whichever of the two records was decoded; both are declared outside the branches
    // so that they are still alive when the loop at the end reads them.
    const XdmAssignDaySchedule_t* days = nullptr;
    XdmAssignDaySchedule_t assign;
    auto reassign = std::make_unique<XdmModifyDaySchedule_t>();
    XdmUnassignDaySchedule_t unassign;
    const auto* bytes = static_cast<const unsigned char*>(payload);
    if (payload != nullptr && length == XdmAssignDaySchedule_t::IMAGE_SIZE && assign.set(bytes, length))
    {
        m_modifyKind = KIND_ASSIGN;
        days = &assign;
    }
    else if (payload != nullptr && length == XdmModifyDaySchedule_t::IMAGE_SIZE && reassign->set(bytes, length))
    {
        m_modifyKind = KIND_REASSIGN;
        days = reassign.get();
    }
    else if (payload != nullptr && length == XdmUnassignDaySchedule_t::IMAGE_SIZE && unassign.set(bytes, length))
    {
        m_modifyKind = KIND_UNASSIGN;
        m_timeDestinationId = unassign.m_timeDestinationId;
        m_timeDestinationName = unassign.m_timeDestinationName;
        m_context = unassign.m_context;
        // Management days 2..8 are Sunday..Saturday.
        for (int day = 0; day < 7; ++day)
        {
            // The record's entries are numbered by management day, so Sunday (0) is read from
            // entry 2 and Saturday (6) from entry 8.
            m_weekdays[day].m_flag = unassign.m_days[day + 2];
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Day[%d]: flag=%d", "XdmDaySchedule::parseModify", __LINE__,
                             day, static_cast<int>(m_weekdays[day].m_flag));
        }
        return XDM_CAT_SUCCESS;
    }
    else
    {
        XDM_TRACE_CATALOG("XdmDaySchedule::parseModify", XDM_LEVEL_ERROR, 21, static_cast<int>(length));
        return kDsBadPayload;
    }
    m_timeDestinationId = days->m_timeDestinationId;
    m_timeDestinationName = days->m_timeDestinationName;
    m_context = days->m_context;
    for (int day = 0; day < 7; ++day)
    {
        // The same shift by two as for the flags: Monday, stored as 1, comes from entry 3. An
        // entry with id 0 and an empty name means that the weekday is not touched.
        m_weekdays[day].m_id = days->m_days[day + 2].m_nodeId;
        std::memcpy(m_weekdays[day].m_name, days->m_days[day + 2].m_nodeName, sizeof m_weekdays[day].m_name);
        // A name that fills the whole field comes without a terminator; the last byte is forced to
        // zero because the name is used as a C string from here on.
        m_weekdays[day].m_name[sizeof m_weekdays[day].m_name - 1] = '\0';
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Day[%d]: id=%d, name=%s", "XdmDaySchedule::parseModify", __LINE__,
                         day, static_cast<int>(m_weekdays[day].m_id), m_weekdays[day].m_name);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateDaySchedule_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmDaySchedule::parsePropagate"))
        return kDsBadPayload;
    // The change made on the sending node goes into m_subCommand, not m_commandType, and its kind
    // into m_propagatedModifyType; propagate reads these two.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_entry = record.schedule();
    // Already a stored day (0 Sunday to 6 Saturday), as translate sends m_day unconverted; no
    // shift by two here.
    m_day = record.m_day;
    m_propagatedModifyType = record.m_modifyType;
    m_name = record.m_name;
    XDM_TRACE_CATALOG("XdmDaySchedule::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // Done before the checks because the refusals quote m_identifier.
    identify();
    if (!validateName(m_name, XDM_NO_DEFAULT))
        return failWith(kDsInvalid, 547, -m_identifier);
    // Either a valid name or an id of at least 1 is enough. Whether the time destination exists is
    // found out in create, as the checks here do not read the database.
    if (!validateName(m_timeDestinationName, XDM_NO_DEFAULT) && m_timeDestinationId < 1)
        return failWith(kDsInvalid, 548, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // The id identifies the row alone. A name needs its time destination beside it, since another
    // time destination may have a day schedule of the same name.
    if (m_id >= 1 || (validateName(m_name, XDM_NO_DEFAULT) &&
                      (validateName(m_timeDestinationName, XDM_NO_DEFAULT) || m_timeDestinationId >= 1)))
        return XDM_CAT_SUCCESS;
    return failWith(kDsInvalid, 547, -m_identifier);
}

XdmCatalogEnum XdmDaySchedule::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!validateName(m_timeDestinationName, XDM_NO_DEFAULT) && m_timeDestinationId < 1)
        return failWith(kDsBadTimeDestination, 548, -m_identifier);
    // Unassign needs nothing beyond the time destination here. With no weekday flagged, unassign
    // goes through its loop without a change and succeeds.
    if (m_modifyKind == KIND_UNASSIGN)
        return XDM_CAT_SUCCESS;
    if (m_modifyKind != KIND_ASSIGN && m_modifyKind != KIND_REASSIGN)
        return failWith(kDsBadKind, 551, m_modifyKind, -m_identifier);
    AucString destination(96);
    XdmModel::identify(destination, m_timeDestinationId, m_timeDestinationName);
    bool any = false;
    for (int day = 0; day < 7; ++day)
    {
        AucString name(16);
        name = m_weekdays[day].m_name;
        const bool named = validateName(name, XDM_NO_DEFAULT);
        // A weekday is refused if it has a name that is not valid and no id to fall back on. With
        // id 5 the same name passes this check, and an empty entry is simply a weekday left alone.
        if (name.length() > 0 && !named && m_weekdays[day].m_id < 1)
            return failWith(kDsBadWeekday, 550, StrDay(static_cast<int16_t>(day)), -destination);
        any = any || named || m_weekdays[day].m_id >= 1;
    }
    // An assign or reassign in which all seven entries are empty would do nothing, so it is
    // refused with 559.
    if (!any)
        return failWith(kDsNoWeekday, 559, -destination);
    XDM_TRACE_CATALOG("XdmDaySchedule::validateModify", XDM_LEVEL_FLOW, 557, -destination);
    return XDM_CAT_SUCCESS;
}

// ---- commands ------------------------------------------------------------------------------------
XdmCatalogEnum XdmDaySchedule::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server)
{
    // Inserts the day schedule with no periods, then loads it into the translation data. The
    // database comes first because the translation entry needs the id drawn from the sequence.
    AucString condition(96);
    int32_t id = 0;
    // The search runs on copies because populate writes into its arguments, and the command's own
    // values are still needed for the insert and the reply texts.
    AucString name(16);
    name = m_name;
    int32_t timeDestId = m_timeDestinationId;
    AucString timeDestName(68);
    timeDestName = m_timeDestinationName;
    // Here success of the search is the refusal: a day schedule with these values exists. Any
    // other result goes on, also an unknown time destination, which the next step reports with its
    // own text.
    if (populate(platform, database, id, name, timeDestId, timeDestName, &condition) == XDM_CAT_SUCCESS)
        return failWith(kDsExists, 545);
    AucString destination(96);
    if (XdmTimeDestination::populate(platform, database, m_timeDestinationId, m_timeDestinationName, nullptr) !=
        XDM_CAT_SUCCESS)
    {
        XdmTimeDestination::identify(destination, m_timeDestinationId, m_timeDestinationName);
        return failWith(kDsNoTimeDestination, 1027, "time destination", -destination);
    }
    int32_t newId = 0;
    // The insert runs only if an id was drawn, and must report exactly one row. The minutes start
    // at 0 and grow with the periods, so a new day schedule cannot be assigned to a weekday before
    // its periods fill the day.
    const bool inserted =
        xdmCountBound(platform, database, "select E164_DAY_SCHEDULE_T_DS_ID_SEQ.NEXTVAL", {}, newId) &&
        database.executeBound(platform,
                              "insert into E164_DAY_SCHEDULE_T(DS_ID, DS_NAME, DS_DEST_ID, DS_MINUTES)"
                              " values(?, ?, ?, 0)",
                              "%d%s%d", {static_cast<int>(newId), std::string(-m_name),
                                         static_cast<int>(m_timeDestinationId)}) == 1;
    if (!inserted)
    {
        // No id left in the sequence is an error of the node, traced as one.
        if (database.availableId(platform, XDM_MODEL_DAY_SCHEDULE) != XDM_CAT_SUCCESS)
            return failAt(XDM_LEVEL_ERROR, kDsNoIdLeft, 46);
        return failWith(kDsInsertFailed, 1049, dsKeyword(), -m_identifier);
    }
    // Set before identify and translate, which both take the id from the member: the texts from
    // here on name the new id and the translation entry carries it.
    m_id = newId;
    m_minutes = 0;
    identify();
    XDM_TRACE_CATALOG("XdmDaySchedule::create", XDM_LEVEL_FLOW, 1044, dsKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kDsTranslationCreate, 1052, dsKeyword(), -m_identifier);
    // Counted after both the table and the translation data have taken the day schedule.
    platform.addCreated(XDM_MODEL_DAY_SCHEDULE, 1);
    xdmCatalogReply(m_reply, 1038, dsKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server)
{
    // The order matters: find the row, refuse while a weekday uses it, delete the periods, then
    // the day schedule itself, then the translation entry. The periods go first because they refer
    // to the day schedule by its id.
    AucString condition(96);
    // Fills in m_id when the command gave a name only, and the time destination's id; the deletes
    // use the first and the translation entry needs both.
    const XdmCatalogEnum found = populate(platform, database, condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    identify();
    const DBBindList id = {static_cast<int>(m_id)};
    int32_t weekly = 0;
    // While a weekly row names this day schedule, its removal would leave that weekday pointing at
    // nothing; the weekday has to be unassigned or reassigned first.
    if (xdmCountBound(platform, database, "select count(*) from E164_DEST_SCHEDULE_T where SCH_DAY_SCHEDULE_ID = ?",
                      id, weekly) &&
        weekly > 0)
        return failWith(kDsInUse, 556, -m_identifier);
    // No period to delete is no failure; the refusal names the deletion's
    // condition with the day schedule's id.
    if (database.executeBound(platform, "delete from E164_PERIOD_SCHEDULE_T where PS_DAY_SCHEDULE_ID = ?", "%d", id) <
        0)
    {
        char periods[48];
        std::snprintf(periods, sizeof(periods), "PS_DAY_SCHEDULE_ID = %d", static_cast<int>(m_id));
        return failWith(kDsPeriodsNotRemoved, 1051, "period schedule", periods);
    }
    XDM_TRACE_CATALOG("XdmDaySchedule::remove", XDM_LEVEL_FLOW, 554, -m_identifier);
    // Exactly one row must go, as the id was read from an existing row just before; another answer
    // is a failure (536).
    if (database.executeBound(platform, "delete from E164_DAY_SCHEDULE_T where DS_ID = ?", "%d", id) != 1)
        return failWith(kDsNotRemoved, 1051, dsKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmDaySchedule::remove", XDM_LEVEL_FLOW, 1048, dsKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kDsTranslationRemove, 1054, dsKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_DAY_SCHEDULE, 1);
    xdmCatalogReply(m_reply, 1040, dsKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server)
{
    // The kind, set by parseModify, chooses the work. Assign and reassign share one method because
    // they differ only in what must be stored beforehand and in how the weekly row is written.
    switch (m_modifyKind)
    {
    case KIND_ASSIGN: return assign(platform, database, server, false);
    case KIND_REASSIGN: return assign(platform, database, server, true);
    case KIND_UNASSIGN: return unassign(platform, database, server);
    default: return failWith(kDsNotServed, 5);
    }
}

// Handles the weekdays one after another from Sunday to Saturday: find the day schedule, check the
// weekday and the minutes, write the weekly row, then update the translation data. The first
// weekday that fails ends the command; those before it have by then been written and passed to the
// translation data.
XdmCatalogEnum XdmDaySchedule::assign(XdmPlatform& platform, XdmDatabaseServer& database,
                                      XdmTranslationServer* server, bool reassign)
{
    int32_t assigned = 0;
    int32_t lastWeekly = 0;
    for (int day = 0; day < 7; ++day)
    {
        const sWeekday& w = m_weekdays[day];
        // The weekday's values go into the members because identify and translate work on these.
        // This also happens for a weekday that is skipped, so after the loop m_id and m_name need
        // not belong to an assigned one.
        m_id = w.m_id;
        m_name = w.m_name;
        if (w.m_id < 1 && w.m_name[0] == '\0')
            continue;
        // translate passes this day to the translation server, so it must be set before that call.
        m_day = day;
        identify();
        // The time destination is part of the search, so a day schedule of another time
        // destination is not found, even by its id. The first pass also completes the time
        // destination's id and name for the following weekdays.
        if (populate(platform, database, m_id, m_name, m_timeDestinationId, m_timeDestinationName, nullptr) !=
            XDM_CAT_SUCCESS)
            return failWith(kDsUnknown, 1027, dsKeyword(), -m_identifier);
        identify();
        const DBBindList weekday = {static_cast<int>(m_timeDestinationId), static_cast<int>(day)};
        int32_t rows = -1;
        const bool counted = xdmCountBound(
            platform, database, "select count(*) from E164_DEST_SCHEDULE_T where SCH_DEST_ID = ? and SCH_DAY = ?",
            weekday, rows);
        // Assign needs a free weekday, reassign one that has exactly one row. A count that fails
        // refuses both, as the state of the weekday is then unknown.
        if (!reassign && (!counted || rows != 0))
            return failWith(kDsAssigned, 542, -m_identifier, StrDay(static_cast<int16_t>(day)));
        if (reassign && (!counted || rows != 1))
            return failWith(kDsNotAssigned, 541, -m_identifier, StrDay(static_cast<int16_t>(day)));
        // The periods must cover the whole day, or a call could come at a time without a
        // destination. A day schedule with just 00:00 to 11:59 holds 720 of the 1440 minutes and
        // is refused with 555.
        int32_t minutes = 0;
        if (!xdmCountBound(platform, database,
                           "select DS_MINUTES from E164_DAY_SCHEDULE_T where DS_DEST_ID = ? and DS_ID = ?",
                           {static_cast<int>(m_timeDestinationId), static_cast<int>(m_id)}, minutes) ||
            minutes != FULL_DAY)
            return failWith(kDsIncomplete, 555, -m_identifier, minutes);
        if (!reassign)
        {
            int32_t weeklyId = 0;
            char name[16];
            // Time destination 12 and day schedule 7 give "Sch12.7". The weekday is not in the
            // name, so two weekdays with the same day schedule get the same name and SCH_ID tells
            // them apart. The buffer leaves 11 digits for both ids together; anything longer is
            // cut.
            std::snprintf(name, sizeof(name), "Sch%d.%d", m_timeDestinationId, m_id);
            const bool inserted =
                xdmCountBound(platform, database, "select E164_DEST_SCHED_T_SCH_ID_SEQ.NEXTVAL", {}, weeklyId) &&
                database.executeBound(platform,
                                      "insert into E164_DEST_SCHEDULE_T(SCH_ID, SCH_NAME, SCH_DAY, SCH_DEST_ID,"
                                      " SCH_DAY_SCHEDULE_ID) values(?, ?, ?, ?, ?)",
                                      "%d%s%d%d%d",
                                      {static_cast<int>(weeklyId), std::string(name), static_cast<int>(day),
                                       static_cast<int>(m_timeDestinationId), static_cast<int>(m_id)}) == 1;
            if (!inserted)
            {
                if (database.availableId(platform, XDM_MODEL_DAY_SCHEDULE) != XDM_CAT_SUCCESS)
                    return failWith(kDsNoIdLeft, 46);
                return failWith(kDsInsertFailed, 1049, dsKeyword(), -m_identifier);
            }
            // Remembered for the end of the method, where a single assigned weekday answers with
            // the id of its weekly row.
            lastWeekly = weeklyId;
        }
        else if (database.executeBound(platform,
                                       "update E164_DEST_SCHEDULE_T set SCH_DAY_SCHEDULE_ID = ? where SCH_DEST_ID = ?"
                                       " and SCH_DAY = ?",
                                       "%d%d%d",
                                       {static_cast<int>(m_id), static_cast<int>(m_timeDestinationId),
                                        static_cast<int>(day)}) != 1)
            return failWith(kDsUpdateFailed, 1050, dsKeyword(), -m_identifier);
        if (reassign)
            XDM_TRACE_CATALOG("XdmDaySchedule::modify", XDM_LEVEL_FLOW, 1047, dsKeyword(), -m_identifier);
        // Runs once for each weekday, after its row is written, with the day, the entry and the
        // kind taken from the members.
        if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
            return reassign ? failWith(kDsTranslationModify, 1053, dsKeyword(), -m_identifier)
                            : failWith(kDsTranslationCreate, 1052, dsKeyword(), -m_identifier);
        // A reassign counts as a modified day schedule, an assign as a created weekly schedule.
        // The reply is written anew in each pass, so the last weekday handled is the one it names.
        if (reassign)
        {
            platform.addModified(XDM_MODEL_DAY_SCHEDULE, 1);
            xdmCatalogReply(m_reply, 1039, dsKeyword(), -m_identifier);
        }
        else
        {
            platform.addCreated(XDM_MODEL_WEEKLY_SCHEDULE, 1);
            xdmCatalogReply(m_reply, 1038, dsKeyword(), -m_identifier);
            XDM_TRACE_CATALOG("XdmDaySchedule::modify", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
        }
        ++assigned;
    }
    // If one weekday was assigned, m_id becomes the id of the new weekly row instead of a day
    // schedule's. For Monday alone, the loop leaves m_id at Saturday's 0 and this line sets
    // Monday's SCH_ID. With several weekdays no single id would fit, and m_id stays as the loop
    // left it.
    if (!reassign && assigned == 1)
        m_id = lastWeekly;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::unassign(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* server)
{
    identify();
    // The rows are found by the time destination's id, so a command that gave the name only needs
    // it filled in first.
    if (XdmTimeDestination::populate(platform, database, m_timeDestinationId, m_timeDestinationName, nullptr) !=
        XDM_CAT_SUCCESS)
        return failWith(kDsNoTimeDestination, 1027, "time destination", -m_identifier);
    int32_t clients = 0;
    // Checked once, before the first delete: while DN codes, home DNs, prefixes or code processes
    // route to the time destination, taking a weekday away would leave their calls without a
    // schedule on that day. A failed count refuses too.
    if (XdmTimeDestination::countClients(platform, database, m_commandType, m_timeDestinationId, clients) !=
            XDM_CAT_SUCCESS ||
        clients > 0)
        return failWith(kDsClients, 537);
    // An unassign is about weekdays, not about one day schedule, so the translation entry carries
    // id 0; translate demands an id for the other two kinds only.
    m_id = 0;
    for (int day = 0; day < 7; ++day)
    {
        if (!m_weekdays[day].m_flag)
            continue;
        m_day = day;
        const DBBindList weekday = {static_cast<int>(m_timeDestinationId), static_cast<int>(day)};
        int32_t rows = 0;
        if (!xdmCountBound(platform, database,
                           "select count(*) from E164_DEST_SCHEDULE_T where SCH_DEST_ID = ? and SCH_DAY = ?", weekday,
                           rows))
            return failWith(kDsWeeklyNotRemoved, 1051, "weekly schedule", -m_identifier);
        // A flagged weekday that has no row is already unassigned: it is passed over without a
        // failure, a translation update or a count.
        if (rows == 0)
            continue;
        if (database.executeBound(platform, "delete from E164_DEST_SCHEDULE_T where SCH_DEST_ID = ? and SCH_DAY = ?",
                                  "%d%d", weekday) < 1)
            return failWith(kDsWeeklyNotRemoved, 1051, "weekly schedule", -m_identifier);
        // The server is told which weekday to empty through m_day, so the call belongs inside the
        // loop, once for each deleted weekday.
        if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
            return failWith(kDsTranslationRemove, 1054, "weekly schedule", -m_identifier);
        platform.addRemoved(XDM_MODEL_WEEKLY_SCHEDULE, 1);
        xdmCatalogReply(m_reply, 1040, "weekly schedule", -m_identifier);
    }
    XDM_TRACE_CATALOG("XdmDaySchedule::modify", XDM_LEVEL_FLOW, 0);
    return XDM_CAT_SUCCESS;
}

// ---- translation data ----------------------------------------------------------------------------
XdmCatalogEnum XdmDaySchedule::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without an active translation server there is nothing to update, and the database change
    // stands as a success. The partner copy further down is then not sent either.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    XdmCommandCategoryEnum command = m_commandType;
    // Two uses: with a record, a stored row from a data download is loaded, which is a create
    // whatever command the model carries; without one, the members describe the change the current
    // command has just made.
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmDaySchedule_t*>(record);
        m_entry = XLA::XlaTblDaySchedule{r->m_id, r->m_timeDestinationId};
        m_name = r->m_name;
        command = XDM_COMMAND_CREATE;
    }
    else
        m_entry = XLA::XlaTblDaySchedule{m_id, m_timeDestinationId};
    XdmCatalogEnum result = kDsNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_entry, -m_name); break;
    case XDM_COMMAND_MODIFY:
        // An unassign names a weekday the command flags; an assign or a
        // reassign names the day schedule the weekday gets.
        if (m_modifyKind == KIND_UNASSIGN && (m_day < 0 || m_day > 6 || !m_weekdays[m_day].m_flag))
            return kDsNotServed;
        if ((m_modifyKind == KIND_ASSIGN || m_modifyKind == KIND_REASSIGN) && m_id <= 0)
            return kDsNotServed;
        // One server call for all three kinds: the day says which weekday, the kind says what
        // happens to it, and the entry gives the day schedule and time destination.
        result = server->modify(platform, m_day, m_entry, m_modifyKind);
        break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_entry); break;
    default: return kDsNotServed;
    }
    // Partner nodes get a copy only of a command's own change, only if it worked here, and only if
    // there is more than one node. Downloaded rows stay on this node.
    if (record != nullptr || result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateDaySchedule_t copy;
    // m_commandType travels as the command category, which parsePropagate on the receiving node
    // stores in m_subCommand.
    copy.set(m_commandType, platform.getOrigin(), m_entry, m_day, m_modifyKind, -m_name);
    std::vector<unsigned char> image(XdmPropagateDaySchedule_t::IMAGE_SIZE);
    // A copy that cannot be built or sent changes nothing in the result: the change on this node
    // is done, so the command still succeeds. The trace is written only when the broadcast was
    // accepted.
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateDaySchedule_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_DAY_SCHEDULE, image.data(), static_cast<int32_t>(image.size()),
                                  false))
        XDM_TRACE_CATALOG("XdmDaySchedule::translate", XDM_LEVEL_FLOW, 1126, dsKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    // The receiving side of the partner copy: applies the entry decoded by parsePropagate to this
    // node's translation data without touching the database. It calls the server directly and not
    // through translate, which would broadcast the change again.
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    const char* fn = "XdmDaySchedule::propagate";
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, dsKeyword());
        return server->create(platform, m_entry, -m_name);
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, dsKeyword());
        // Uses the kind received with the copy; m_modifyKind belongs to commands parsed on this
        // node and is not set by parsePropagate.
        return server->modify(platform, m_day, m_entry, m_propagatedModifyType);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, dsKeyword());
        return server->remove(platform, m_entry);
    default: return kDsNotServed;
    }
}

} // namespace XDM

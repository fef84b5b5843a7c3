// The period schedule model's queries (by time destination, day schedule
// and start, the next period, then the next day schedule's and the next
// time destination's, the first), with the names of their day schedules,
// time destinations and destinations; its query and count checks; counts
// with optional filters and the walk of time destinations. Every command
// value reaches the database bound.
#include "XdmPeriodScheduleModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmDayScheduleModel.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmGenericDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmTimeDestinationModel.h"

#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// These codes are returned to the caller: 2 when countList's count statement fails, 4 when a
// payload does not decode, 36 when setQuery refuses the query controls.
constexpr XdmCatalogEnum kPqCountFailed = static_cast<XdmCatalogEnum>(2);
constexpr XdmCatalogEnum kPqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kPqBadControls = static_cast<XdmCatalogEnum>(36);
constexpr const char* kPqTable = "E164_PERIOD_SCHEDULE_T";
constexpr int32_t kPqGeneric = 3;


// One rule for the three names checked by validateQuery and the three checked by validateCount, so
// a change here moves both.
bool pqNameValid(const AucString& name) { return XdmModel::validateName(name, XdmModel::XDM_ALLOW_DEFAULT); }
} // namespace

// Works on the parsed members alone; platform and database are unnamed because nothing is looked
// up here. identify() has to run first, since the refusals quote m_identifier. The query type must
// be given here, whereas validateCount lets it default.
XdmCatalogEnum XdmPeriodSchedule::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!XdmModel::validateQuery(m_queryType, XDM_NO_DEFAULT))
        return failWith(static_cast<XdmCatalogEnum>(574), 574, -m_identifier);
    // The period's own name must also read as a time. An empty name skips the time check, so a
    // query can select by day schedule or time destination alone.
    if (!pqNameValid(m_name) || !pqNameValid(m_dayName) || !pqNameValid(m_periodTimeDestName) ||
        (m_name.length() > 0 && !validateTime(-m_name, XDM_NO_DEFAULT)))
        return failWith(static_cast<XdmCatalogEnum>(569), 569, -m_identifier);
    return XDM_CAT_SUCCESS;
}

// The refusal code tells which filter is at fault: 571 day schedule, 570 time destination, 573
// destination, 574 query type. The names are tested in that order, so a request with several bad
// fields reports the first.
XdmCatalogEnum XdmPeriodSchedule::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!pqNameValid(m_dayName))
        return failWith(static_cast<XdmCatalogEnum>(571), 571, -m_identifier);
    if (!pqNameValid(m_periodTimeDestName))
        return failWith(static_cast<XdmCatalogEnum>(570), 570, -m_identifier);
    if (!pqNameValid(m_destName))
        return failWith(static_cast<XdmCatalogEnum>(573), 573, -m_identifier);
    if (!XdmModel::validateQuery(m_queryType, XDM_ALLOW_DEFAULT))
        return failWith(static_cast<XdmCatalogEnum>(574), 574, -m_identifier);
    // Types 2 and 3 are served by countWalkPeriods, which counts by time destination alone.
    // Refusing the other filters keeps a request from getting a count that silently ignores them.
    if (m_queryType == 2 || m_queryType == 3)
    {
        // A count per time destination names no day schedule and no destination.
        if (m_dayId > 0 || m_dayName.length() > 0)
            return failWith(static_cast<XdmCatalogEnum>(571), 571, -m_identifier);
        if (m_destId > 0 || m_destName.length() > 0)
            return failWith(static_cast<XdmCatalogEnum>(573), 573, -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

// Turns the payload into the members that validateQuery and query work on. The selection fields
// are copied after both the decoding and the controls are accepted, so a refused payload leaves
// them as they were.
XdmCatalogEnum XdmPeriodSchedule::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmPeriodSchedule::parseQuery";
    m_objectBytes = XdmPeriodSchedule_t::IMAGE_SIZE;
    auto record = std::make_unique<XdmQueryPeriodSchedule_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, fn))
        return kPqBadPayload;
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 36);
        return kPqBadControls;
    }
    m_id = record->m_id;
    m_name = xdmFieldText(record->m_name).c_str();
    m_dayId = record->m_dayId;
    m_dayName = xdmFieldText(record->m_dayName).c_str();
    m_startText = xdmFieldText(record->m_startTime).c_str();
    m_start = record->m_startMinute;
    m_periodTimeDestId = record->m_timeDestinationId;
    m_periodTimeDestName = xdmFieldText(record->m_timeDestinationName).c_str();
    // Runs after the name, start text and start minute are stored and before the trace, so the
    // trace shows the values as it leaves them.
    normalizeTime();
    m_context = record->m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> id=%d,name=%s,day(id=%d,name=%s),timeDest(id=%d,name=%s),start(%s,min=%d),ctx=%d", fn,
                     __LINE__, static_cast<int>(m_id), -m_name, static_cast<int>(m_dayId), -m_dayName,
                     static_cast<int>(m_periodTimeDestId), -m_periodTimeDestName, -m_startText,
                     static_cast<int>(m_start), static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

// A count request arrives in a general record whose fields are reused: m_objectType holds the time
// destination id, slot 0 of the alternate values and names the day schedule, slot 1 the
// destination, and value 2 the query type. countUpdate writes back to the same time destination
// fields.
XdmCatalogEnum XdmPeriodSchedule::parseCount(const void* payload, int32_t length)
{
    const char* fn = "XdmPeriodSchedule::parseCount";
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, fn))
        return kPqBadPayload;
    // A negative id becomes 0, which the later tests (> 0 or >= 1) take as not given: -1 is stored
    // as 0, 7 stays 7. The query type below is not clamped, so validateCount sees it as it was
    // sent.
    m_periodTimeDestId = record.m_objectType < 0 ? 0 : record.m_objectType;
    m_periodTimeDestName = xdmFieldText(record.m_restrictionName).c_str();
    m_dayId = record.m_altValue[0] < 0 ? 0 : record.m_altValue[0];
    m_dayName = xdmFieldText(record.m_altName[0]).c_str();
    m_destId = record.m_altValue[1] < 0 ? 0 : record.m_altValue[1];
    m_destName = xdmFieldText(record.m_altName[1]).c_str();
    m_queryType = record.m_altValue[2];
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> queryType=%d: day(id=%d,name=%s),timeDest(id=%d,name=%s),dest(id=%d,name=%s),ctx=%d", fn,
                     __LINE__, static_cast<int>(m_queryType), static_cast<int>(m_dayId), -m_dayName,
                     static_cast<int>(m_periodTimeDestId), -m_periodTimeDestName, static_cast<int>(m_destId),
                     -m_destName, static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

// Resolves what the request identifies, builds a condition by query type, reads the rows and
// passes them to addQuery. Finding nothing is not an early exit: the not-found result and its
// count still go out through write.
XdmCatalogEnum XdmPeriodSchedule::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmPeriodSchedule::query";
    clearQuery();
    count = 0;
    // The next and first queries depend on this order. They take one row, and that row is the
    // nearest one because the sort runs by time destination, then day schedule, then start.
    const std::string order = "PS_TIME_DEST_ID, PS_DAY_SCHEDULE_ID, PS_START_TIME";
    // What the request identifies is filled in; a failure is no error here.
    // A period the look-up identified hands its selection back even when a
    // later check of the look-up refuses (a given start that is not the
    // stored one).
    const AucString reply = m_reply;
    AucString selection(256);
    populate(platform, database, selection);
    const bool identified = selection.length() > 0 && m_id >= 1;
    m_reply = -reply;
    // Copied after populate, so that ids it resolved from names are the ones used in the
    // conditions below.
    const int32_t td = m_periodTimeDestId;
    const int32_t day = m_dayId;
    const int32_t start = m_start;
    sXdmCondition condition;
    switch (m_queryType)
    {
    case 0:
    case 1:
    {
        DBBindValue value;
        // An id takes precedence over a name; a name turns into a subselect whose value is bound
        // as well. With time destination 5, no day schedule and start 480, the conditions are
        // PS_TIME_DEST_ID = ? and PS_START_TIME = ?, bound to 5 and 480.
        if (td >= 1)
            condition.add("PS_TIME_DEST_ID = ?", DBBindValue(td));
        else if (m_periodTimeDestName.length() > 0)
        {
            const std::string test = xdmNameTest("DEST_NAME", -m_periodTimeDestName, value);
            condition.add(("PS_TIME_DEST_ID in (select DEST_ID from E164_TIME_DEST_T where " + test + ")").c_str(),
                          value);
        }
        if (day >= 1)
            condition.add("PS_DAY_SCHEDULE_ID = ?", DBBindValue(day));
        else if (m_dayName.length() > 0)
        {
            const std::string test = xdmNameTest("DS_NAME", -m_dayName, value);
            condition.add(("PS_DAY_SCHEDULE_ID in (select DS_ID from E164_DAY_SCHEDULE_T where " + test + ")").c_str(),
                          value);
        }
        // Start 0 is a real start, so the test is >= 0 and a negative value means that none was
        // given.
        if (start >= 0)
            condition.add("PS_START_TIME = ?", DBBindValue(start));
        break;
    }
    case 2:
    case 3:
        if (day >= 1)
        {
            // With day schedule 4 and start 480, type 2 asks for the first period of schedule 4
            // that starts after 480, while type 3 asks for the one at 480. Without a start both
            // give the schedule's earliest period.
            condition.add("PS_DAY_SCHEDULE_ID = ?", DBBindValue(day));
            if (start >= 0)
                condition.add(m_queryType == 2 ? "PS_START_TIME > ?" : "PS_START_TIME = ?", DBBindValue(start));
        }
        else if (td >= 1)
        {
            condition.add("PS_TIME_DEST_ID = ?", DBBindValue(td));
            if (start >= 0)
                condition.add("PS_START_TIME = ?", DBBindValue(start));
        }
        else if (start >= 0)
            condition.add("PS_START_TIME = ?", DBBindValue(start));
        break;
    default: break;
    }
    // Nothing to select by: the period identified, else every period.
    if (condition.m_where.empty() && identified)
        condition.add("PS_ID = ?", DBBindValue(m_id));
    // One row for a single, next or first query; the command's page else.
    AucPaging one;
    one.set(0, 0, 0, 1);
    const AucPaging* paging = m_queryType >= 1 && m_queryType <= 3 ? &one : &m_paging;
    // Shared by up to three reads, each of which overwrites bytes and rows. The code from
    // xdmRowsWhere is dropped, so what follows judges by data and rows alone.
    auto read = [&](const sXdmCondition& c, int32_t& bytes, int32_t& rows) {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, c.m_where.c_str());
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, order.c_str());
        int32_t code = 0;
        return xdmRowsWhere(&platform, database, XDM_MODEL_PERIOD_SCHEDULE, kPqTable, c, order, paging, bytes, rows,
                            code);
    };
    int32_t bytes = 0;
    int32_t rows = 0;
    std::unique_ptr<char[]> data = read(condition, bytes, rows);
    // Example: time destination 2, day schedule 4, and a start that is the last of schedule 4. The
    // first read finds nothing, the second takes the earliest period of the lowest schedule above
    // 4 in destination 2, and the third the first period of the lowest destination above 2.
    // Without a day schedule there is no such fallback.
    if (m_queryType == 2 && (data == nullptr || rows != 1) && day >= 1)
    {
        // The next day schedule of the time destination, then the next
        // time destination.
        sXdmCondition nextDay;
        nextDay.add("PS_TIME_DEST_ID = ?", DBBindValue(td));
        nextDay.add("PS_DAY_SCHEDULE_ID > ?", DBBindValue(day));
        data = read(nextDay, bytes, rows);
        if (data == nullptr || rows != 1)
        {
            sXdmCondition nextDestination;
            nextDestination.add("PS_TIME_DEST_ID > ?", DBBindValue(td));
            data = read(nextDestination, bytes, rows);
        }
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data == nullptr || rows <= 0)
    {
        identify();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1027, xdmCategoryName(m_modelType), -m_identifier);
        result = XDM_CAT_NOT_FOUND;
    }
    else
    {
        platform.statistics().addQueried(XDM_MODEL_PERIOD_SCHEDULE, rows);
        // The width of a database row applies just while addQuery works on the rows. It must be
        // back at the image size before sizeQuery and write run.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_PERIOD_SCHEDULE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, xdmCategoryName(m_modelType));
        m_objectBytes = XdmPeriodSchedule_t::IMAGE_SIZE;
    }
    // The reported count comes from sizeQuery, not from the number of rows read.
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

// Decodes one database row into a record and, when row completion is on, adds the names the row
// refers to by id. A name that cannot be resolved is no error: the record keeps what was decoded
// and is still added.
XdmCatalogEnum XdmPeriodSchedule::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmPeriodSchedule_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmPeriodSchedule::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    if (m_rowCompletion)
    {
        if (record->m_dayId > 0)
        {
            // The look-ups take their arguments by reference, so they work on local copies and the
            // record changes only after one succeeds.
            int32_t dayId = record->m_dayId;
            AucString dayName(68);
            int32_t td = 0;
            AucString tdName(68);
            if (XdmDaySchedule::populate(platform, database, dayId, dayName, td, tdName) == XDM_CAT_SUCCESS)
            {
                xdmCopyText(record->m_dayName, -dayName);
                // The name belongs to the day schedule's own time destination. If the row says 3
                // and the schedule belongs to 7, copying it would label destination 3 with the
                // name of 7.
                if (td == record->m_timeDestinationId)
                    xdmCopyText(record->m_timeDestinationName, -tdName);
            }
        }
        if (record->m_destinationId > 0)
        {
            int32_t destId = record->m_destinationId;
            AucString destName(68);
            if (XdmGenericDestination::populate(platform, database, destId, destName) == XDM_CAT_SUCCESS)
                xdmCopyText(record->m_destinationName, -destName);
        }
    }
    // Ownership passes to m_periods here, so record must not be used after this line.
    m_periods.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// One step of the count walk. getFirst or getNext moves the time destination members in place,
// then the periods of that destination are counted. A destination without periods is a success
// with count 0, so the walk can go on past it; countUpdate then reports where it stands.
XdmCatalogEnum XdmPeriodSchedule::countWalkPeriods(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   int32_t& count, bool first)
{
    count = 0;
    const XdmCatalogEnum moved =
        first ? XdmTimeDestination::getFirst(platform, database, m_periodTimeDestId, m_periodTimeDestName)
              : XdmTimeDestination::getNext(platform, database, m_periodTimeDestId, m_periodTimeDestName);
    if (moved != XDM_CAT_SUCCESS)
    {
        AucString label(128);
        XdmTimeDestination::identify(label, m_periodTimeDestId, m_periodTimeDestName);
        xdmCatalogReply(m_reply, 1027, "time destination", -label);
        XDM_TRACE_CATALOG("XdmPeriodSchedule::countWalk", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
        return XDM_CAT_NOT_FOUND;
    }
    sXdmCondition condition;
    condition.add("PS_TIME_DEST_ID = ?", DBBindValue(m_periodTimeDestId));
    // A failed count comes back as not found here, told apart from the end of the walk by message
    // 1026 instead of 1027. The plain count in countList returns kPqCountFailed.
    if (!xdmCountWhere(platform, database, kPqTable, condition, count))
    {
        count = 0;
        xdmCatalogReply(m_reply, 1026);
        XDM_TRACE_CATALOG("XdmPeriodSchedule::countWalk", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return XDM_CAT_NOT_FOUND;
    }
    return XDM_CAT_SUCCESS;
}

// Types 2 and 3 take one step of the walk; other types count once with the filters given. A filter
// that does not resolve is left out, and with no filter at all the whole table is counted.
XdmCatalogEnum XdmPeriodSchedule::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (m_queryType == 2)
        return countWalkPeriods(platform, database, count, false);
    if (m_queryType == 3)
        return countWalkPeriods(platform, database, count, true);
    count = 0;
    // Each filter whose look-up succeeds narrows the count.
    sXdmCondition condition;
    if ((m_periodTimeDestId >= 1 || m_periodTimeDestName.length() > 0) &&
        XdmTimeDestination::populate(platform, database, m_periodTimeDestId, m_periodTimeDestName) == XDM_CAT_SUCCESS)
        condition.add("PS_TIME_DEST_ID = ?", DBBindValue(m_periodTimeDestId));
    // A day schedule name is used only together with a time destination id. That id may have just
    // been filled in by the look-up above, so the two steps must keep this order.
    if ((m_dayId >= 1 || (m_dayName.length() > 0 && m_periodTimeDestId >= 1)) &&
        XdmDaySchedule::populate(platform, database, m_dayId, m_dayName, m_periodTimeDestId, m_periodTimeDestName) ==
            XDM_CAT_SUCCESS)
        condition.add("PS_DAY_SCHEDULE_ID = ?", DBBindValue(m_dayId));
    if ((m_destId >= 1 || m_destName.length() > 0) &&
        XdmDestination::populate(platform, database, m_destId, m_destName, kPqGeneric) == XDM_CAT_SUCCESS)
        condition.add("PS_DEST_ID = ?", DBBindValue(m_destId));
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (!xdmCountWhere(platform, database, kPqTable, condition, count))
    {
        count = 0;
        result = kPqCountFailed;
    }
    // The reply text is set after a failed count too, and then reports 0.
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), xdmCategoryName(m_modelType));
    XDM_TRACE_CATALOG("XdmPeriodSchedule::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return result;
}

// Puts the time destination reached by the walk into the fields parseCount reads it from, so the
// record can be sent back to ask for the next step. Other query types leave the record unchanged.
XdmCatalogEnum XdmPeriodSchedule::countUpdate(XdmPlatform&, XdmCount_t& count)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XDM_CAT_SUCCESS;
    count.m_objectType = static_cast<int16_t>(m_periodTimeDestId);
    std::memset(count.m_restrictionName, 0, sizeof count.m_restrictionName);
    // Copying one byte less than the field holds leaves the last byte zero, so a name cut to fit
    // is still terminated.
    std::strncpy(count.m_restrictionName, -m_periodTimeDestName, sizeof count.m_restrictionName - 1);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

// The day schedule model's queries (by name or pattern within a time
// destination, one, the next, the first, all) with the names of their time
// destinations, its query and count checks, and what refers to a day
// schedule (its periods and weekdays). Every command value reaches the
// database bound.
#include "XdmDayScheduleModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmTimeDestinationModel.h"

#include <memory>
#include <new>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kDqNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum kDqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kDqBadQueryType = static_cast<XdmCatalogEnum>(34);
constexpr XdmCatalogEnum kDqBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kDqUnknownTimeDest = static_cast<XdmCatalogEnum>(534);
constexpr XdmCatalogEnum kDqBadCountType = static_cast<XdmCatalogEnum>(552);
constexpr const char* kDqTable = "E164_DAY_SCHEDULE_T";

} // namespace

XdmCatalogEnum XdmDaySchedule::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (XdmModel::validateQuery(m_queryType, XDM_NO_DEFAULT))
        return XDM_CAT_SUCCESS;
    identify();
    return failWith(kDqBadQueryType, 552, static_cast<int>(m_queryType), -m_identifier);
}

XdmCatalogEnum XdmDaySchedule::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (XdmModel::validateQuery(m_queryType, XDM_ALLOW_DEFAULT))
        return XDM_CAT_SUCCESS;
    identify();
    return failWith(kDqBadCountType, 552, static_cast<int>(m_queryType), -m_identifier);
}

XdmCatalogEnum XdmDaySchedule::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmDaySchedule::parseQuery";
    m_objectBytes = XdmDaySchedule_t::IMAGE_SIZE;
    auto record = std::make_unique<XdmQueryDaySchedule_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, fn))
        return kDqBadPayload;
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 36);
        return kDqBadControls;
    }
    m_id = record->m_id;
    m_name = xdmFieldText(record->m_name).c_str();
    m_timeDestinationId = record->m_timeDestinationId;
    m_timeDestinationName = xdmFieldText(record->m_timeDestinationName).c_str();
    m_context = record->m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,name=%s,timeDest(id=%d,name=%s),ctx=%d", fn, __LINE__,
                     static_cast<int>(m_id), -m_name, static_cast<int>(m_timeDestinationId), -m_timeDestinationName,
                     static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmDaySchedule::query";
    clearQuery();
    count = 0;
    const std::string order = "DS_DEST_ID, DS_ID";
    // What the request identifies is filled in (a day schedule named by its
    // name gives the id a next or first query starts from); only an
    // unknown time destination ends the query here.
    if (populate(platform, database, m_id, m_name, m_timeDestinationId, m_timeDestinationName) == kDqUnknownTimeDest)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, "time destination", -m_timeDestinationName);
        return kDqUnknownTimeDest;
    }
    const int32_t td = m_timeDestinationId;
    sXdmCondition condition;
    switch (m_queryType)
    {
    case 0:
    case 1:
        if (m_name.length() > 0)
        {
            if (td >= 1)
                condition.add("DS_DEST_ID = ?", DBBindValue(td));
            condition.addName("DS_NAME", -m_name);
            break;
        }
        [[fallthrough]];
    case 3:
        if (td >= 1)
        {
            condition.add("DS_DEST_ID = ?", DBBindValue(td));
            if (m_id >= 1)
                condition.add("DS_ID = ?", DBBindValue(m_id));
        }
        break;
    case 2:
        if (td >= 1)
        {
            condition.add("DS_DEST_ID = ?", DBBindValue(td));
            if (m_id >= 1)
                condition.add("DS_ID > ?", DBBindValue(m_id));
        }
        break;
    default: break;
    }
    // One row for a single, next or first query; the command's page else.
    AucPaging one;
    one.set(0, 0, 0, 1);
    const AucPaging* paging = m_queryType >= 1 && m_queryType <= 3 ? &one : &m_paging;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_DAY_SCHEDULE, kDqTable, condition, order, paging, bytes, rows, code);
    if (m_queryType == 2 && (data == nullptr || rows != 1) && td >= 1)
    {
        // The first day schedule of the following time destination.
        sXdmCondition following;
        following.add("DS_DEST_ID > ?", DBBindValue(td));
        data = xdmRowsWhere(&platform, database, XDM_MODEL_DAY_SCHEDULE, kDqTable, following, order, paging, bytes,
                            rows, code);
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
        platform.statistics().addQueried(XDM_MODEL_DAY_SCHEDULE, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_DAY_SCHEDULE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, xdmCategoryName(m_modelType));
            result = kDqNoRecord;
        }
        m_objectBytes = XdmDaySchedule_t::IMAGE_SIZE;
    }
    count = sizeQuery();
    XdmDayScheduleRef_t none;
    return write(platform, database, count, result, &none);
}

XdmCatalogEnum XdmDaySchedule::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    // No memory for the answer record answers 3 (an error of the node).
    std::unique_ptr<XdmDaySchedule_t> record(new (std::nothrow) XdmDaySchedule_t());
    if (record == nullptr)
    {
        XDM_TRACE_CATALOG("XdmDaySchedule::assignQuery", XDM_LEVEL_ERROR, 3);
        return kDqNoRecord;
    }
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmDaySchedule::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    if (m_rowCompletion && record->m_timeDestinationId > 0)
    {
        int32_t td = record->m_timeDestinationId;
        AucString name(68);
        if (XdmTimeDestination::populate(platform, database, td, name) == XDM_CAT_SUCCESS)
            xdmCopyText(record->m_timeDestinationName, -name);
    }
    m_days.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                               XdmDayScheduleRef_t& reference)
{
    reference.clear();
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    // Whether, not how many: at most one row each.
    int32_t periods = 0;
    int32_t weekdays = 0;
    if (!xdmCountBound(platform, database,
                       "select count(*) from (select 1 from E164_PERIOD_SCHEDULE_T where PS_DAY_SCHEDULE_ID = ?"
                       " limit 1)",
                       {DBBindValue(id)}, periods))
        return XDM_CAT_NOT_FOUND;
    if (!xdmCountBound(platform, database,
                       "select count(*) from (select 1 from E164_DEST_SCHEDULE_T where SCH_DAY_SCHEDULE_ID = ?"
                       " limit 1)",
                       {DBBindValue(id)}, weekdays))
    {
        reference.set(periods, 0);
        return XDM_CAT_NOT_FOUND;
    }
    reference.set(periods, weekdays);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDaySchedule::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* object,
                                               XdmBaseRef_t* reference)
{
    if (object == nullptr || reference == nullptr)
    {
        XDM_TRACE_CATALOG("XdmDaySchedule::countReferences", XDM_LEVEL_ERROR, 3);
        return kDqNoRecord;
    }
    return countReferences(platform, database, static_cast<XdmDaySchedule_t*>(object)->m_id,
                           *static_cast<XdmDayScheduleRef_t*>(reference));
}

XdmCatalogEnum XdmDaySchedule::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmDayScheduleRef_t counts;
    countReferences(platform, database, m_id, counts);
    std::string list;
    if (counts.m_periodSchedules > 0)
        list = xdmCategoryName(XDM_MODEL_PERIOD_SCHEDULE);
    if (counts.m_weeklyEntries > 0)
        list += (list.empty() ? "" : ", ") + std::string(xdmCategoryName(XDM_MODEL_WEEKLY_SCHEDULE));
    if (!list.empty())
    {
        identify();
        failAt(XDM_LEVEL_WARNING, static_cast<XdmCatalogEnum>(1), m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056,
               xdmCategoryName(m_modelType), list.c_str());
    }
    return static_cast<XdmCatalogEnum>(counts.m_periodSchedules + counts.m_weeklyEntries);
}
} // namespace XDM

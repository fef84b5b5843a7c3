// The weekly schedule model: its queries and counts (other commands
// refused), weekly rows loaded into the translation data at data download;
// the counts of the day schedule model beside them.
#include "XdmScheduleModel.h"

#include "XdmCatalog.h"
#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDayScheduleModel.h"
#include "XdmFieldText.h"
#include "XdmStatistics.h"
#include "XdmTimeDestinationModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kWsCountFailed = static_cast<XdmCatalogEnum>(2);
constexpr XdmCatalogEnum kWsBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kWsNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kWsBadName = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kWsBadQueryType = static_cast<XdmCatalogEnum>(34);
constexpr XdmCatalogEnum kWsBadDay = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kWsBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kWsUnknownTimeDest = static_cast<XdmCatalogEnum>(534);
constexpr int32_t kWsAssign = 2;
} // namespace

XdmCatalogEnum XdmSchedule::valid(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const char* fn = "XdmSchedule::valid";
    if (m_commandType != XDM_COMMAND_QUERY && m_commandType != XDM_COMMAND_COUNT)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kWsNotServed));
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kWsNotServed;
    }
    AucString label(128);
    XdmTimeDestination::identify(label, m_timeDestinationId, m_timeDestinationName);
    const bool query = m_commandType == XDM_COMMAND_QUERY;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (!validateQuery(m_queryType, query ? XDM_NO_DEFAULT : XDM_ALLOW_DEFAULT))
    {
        xdmCatalogReply(m_reply, 552, static_cast<int>(m_queryType), -label);
        result = kWsBadQueryType;
    }
    else if (!validateName(m_timeDestinationName, XDM_ALLOW_DEFAULT))
    {
        xdmCatalogReply(m_reply, 548, -label);
        result = kWsBadName;
    }
    else if (query && (m_day < -3 || m_day > 6))
    {
        xdmCatalogReply(m_reply, 549, StrDay(static_cast<int16_t>(m_day)), -label);
        result = kWsBadDay;
    }
    if (result != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, XDM_CAT_TEXT, -m_reply);
    return result;
}

XdmCatalogEnum XdmSchedule::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmSchedule::parseQuery";
    if (!weekly())
        return XdmModel::parseQuery(payload, length);
    m_objectBytes = XdmWeeklySchedule_t::IMAGE_SIZE;
    auto record = std::make_unique<XdmQueryWeeklySchedule_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, fn))
        return kWsBadPayload;
    record->xlaConvert();
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 36);
        return kWsBadControls;
    }
    m_timeDestinationId = record->m_timeDestinationId;
    m_timeDestinationName = xdmFieldText(record->m_timeDestinationName).c_str();
    m_day = record->m_day;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> timeDest(id=%d,name=%s),dayOfWeek=%d", fn, __LINE__,
                     static_cast<int>(m_timeDestinationId), -m_timeDestinationName, static_cast<int>(m_day));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSchedule::parseCount(const void* payload, int32_t length)
{
    const char* fn = "XdmSchedule::parseCount";
    if (m_modelType != XDM_MODEL_WEEKLY_SCHEDULE && m_modelType != XDM_MODEL_DAY_SCHEDULE)
        return XdmModel::parseCount(payload, length);
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, fn))
        return kWsBadPayload;
    m_timeDestinationId = record.m_objectType < 0 ? 0 : record.m_objectType;
    m_timeDestinationName = xdmFieldText(record.m_restrictionName).c_str();
    m_queryType = record.m_altValue[0];
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> queryType=%d: timeDest(id=%d,name=%s),ctx=%d", fn, __LINE__,
                     static_cast<int>(m_queryType), static_cast<int>(m_timeDestinationId), -m_timeDestinationName,
                     static_cast<int>(m_context));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSchedule::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmSchedule::query";
    if (!weekly())
        return XdmModel::query(platform, database, count);
    clearQuery();
    count = 0;
    const std::string order = "SCH_DEST_ID, SCH_DAY";
    if (XdmTimeDestination::populate(platform, database, m_timeDestinationId, m_timeDestinationName) !=
        XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Warning: Unable to populate Time Destination with dest. id= %d and dest. name=%s", fn,
                         __LINE__, static_cast<int>(m_timeDestinationId), -m_timeDestinationName);
    sXdmCondition condition;
    const bool destination = m_timeDestinationId >= 1;
    switch (m_queryType)
    {
    case 0:
    case 1:
        if (destination)
            condition.add("SCH_DEST_ID = ?", DBBindValue(m_timeDestinationId));
        if (m_day >= 0)
            condition.add("SCH_DAY = ?", DBBindValue(m_day));
        break;
    case 2:
    case 3:
        if (destination)
        {
            condition.add("SCH_DEST_ID = ?", DBBindValue(m_timeDestinationId));
            if (m_day >= 0)
                condition.add(m_queryType == 2 ? "SCH_DAY > ?" : "SCH_DAY = ?", DBBindValue(m_day));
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
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_WEEKLY_SCHEDULE,
                                                "E164_DEST_SCHEDULE_T", condition, order, paging, bytes, rows, code);
    if (m_queryType == 2 && (data == nullptr || rows != 1) && destination)
    {
        // No later day: the first row of the following time destination.
        sXdmCondition following;
        following.add("SCH_DEST_ID > ?", DBBindValue(m_timeDestinationId));
        data = xdmRowsWhere(&platform, database, XDM_MODEL_WEEKLY_SCHEDULE, "E164_DEST_SCHEDULE_T", following,
                            order, paging, bytes, rows, code);
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data == nullptr || rows <= 0)
    {
        AucString label(128);
        XdmTimeDestination::identify(label, m_timeDestinationId, m_timeDestinationName);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1027, xdmCategoryName(m_modelType), -label);
        result = XDM_CAT_NOT_FOUND;
    }
    else
    {
        platform.statistics().addQueried(XDM_MODEL_WEEKLY_SCHEDULE, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_WEEKLY_SCHEDULE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, xdmCategoryName(m_modelType));
        m_objectBytes = XdmWeeklySchedule_t::IMAGE_SIZE;
    }
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmSchedule::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    if (!weekly())
        return XdmModel::assignQuery(row, database, platform);
    auto record = std::make_unique<XdmWeeklySchedule_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmSchedule::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    if (m_rowCompletion && record->m_timeDestinationId >= 1 && record->m_dayScheduleId >= 1)
    {
        int32_t dayId = record->m_dayScheduleId;
        int32_t timeDestId = record->m_timeDestinationId;
        AucString dayName(68);
        AucString timeDestName(68);
        if (XdmDaySchedule::populate(platform, database, dayId, dayName, timeDestId, timeDestName) == XDM_CAT_SUCCESS)
        {
            record->setDay(-dayName);
            record->setTimeDestination(-timeDestName);
        }
    }
    m_weekly.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

void XdmSchedule::guiConvert(XdmBase_t* record)
{
    if (!weekly())
        return XdmModel::guiConvert(record);
    if (record != nullptr)
        static_cast<XdmWeeklySchedule_t*>(record)->guiConvert();
}

namespace
{
// The table and time destination column of the schedule model's rows.
const char* wsColumn(int model)
{
    return model == XDM_MODEL_DAY_SCHEDULE ? "DS_DEST_ID" : "SCH_DEST_ID";
}
const char* wsTable(int model)
{
    return model == XDM_MODEL_DAY_SCHEDULE ? "E164_DAY_SCHEDULE_T" : "E164_DEST_SCHEDULE_T";
}
} // namespace

XdmCatalogEnum XdmSchedule::countWalk(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first)
{
    count = 0;
    const XdmCatalogEnum moved =
        first ? XdmTimeDestination::getFirst(platform, database, m_timeDestinationId, m_timeDestinationName)
              : XdmTimeDestination::getNext(platform, database, m_timeDestinationId, m_timeDestinationName);
    if (moved != XDM_CAT_SUCCESS)
    {
        AucString label(128);
        XdmTimeDestination::identify(label, m_timeDestinationId, m_timeDestinationName);
        xdmCatalogReply(m_reply, 1027, "time destination", -label);
        XDM_TRACE_CATALOG("XdmSchedule::countWalk", m_modelType == XDM_MODEL_DAY_SCHEDULE ? XDM_LEVEL_WARNING
                                                                                         : XDM_LEVEL_FLOW,
                          XDM_CAT_TEXT, -m_reply);
        return XDM_CAT_NOT_FOUND;
    }
    sXdmCondition condition;
    condition.add((std::string(wsColumn(m_modelType)) + " = ?").c_str(), DBBindValue(m_timeDestinationId));
    if (!xdmCountWhere(platform, database, wsTable(m_modelType), condition, count))
    {
        count = 0;
        xdmCatalogReply(m_reply, 1026);
        XDM_TRACE_CATALOG("XdmSchedule::countWalk", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return XDM_CAT_NOT_FOUND;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSchedule::countFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    return countWalk(platform, database, count, true);
}

XdmCatalogEnum XdmSchedule::countNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    return countWalk(platform, database, count, false);
}

XdmCatalogEnum XdmSchedule::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (m_modelType != XDM_MODEL_WEEKLY_SCHEDULE && m_modelType != XDM_MODEL_DAY_SCHEDULE)
        return XdmModel::countList(platform, database, count);
    if (m_queryType == 2)
        return countNext(platform, database, count);
    if (m_queryType == 3)
        return countFirst(platform, database, count);
    count = 0;
    sXdmCondition condition;
    if (m_timeDestinationId >= 1 || m_timeDestinationName.length() > 0)
    {
        if (XdmTimeDestination::populate(platform, database, m_timeDestinationId, m_timeDestinationName) !=
            XDM_CAT_SUCCESS)
        {
            AucString label(128);
            XdmTimeDestination::identify(label, m_timeDestinationId, m_timeDestinationName);
            XDM_TRACE_CATALOG("XdmSchedule::countList", XDM_LEVEL_WARNING, 1027, "time destination", -label);
            return kWsUnknownTimeDest;
        }
        condition.add((std::string(wsColumn(m_modelType)) + " = ?").c_str(), DBBindValue(m_timeDestinationId));
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (!xdmCountWhere(platform, database, wsTable(m_modelType), condition, count))
    {
        count = 0;
        result = kWsCountFailed;
    }
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), xdmCategoryName(m_modelType));
    XDM_TRACE_CATALOG("XdmSchedule::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return result;
}

XdmCatalogEnum XdmSchedule::countUpdate(XdmPlatform& platform, XdmCount_t& count)
{
    if ((m_modelType != XDM_MODEL_WEEKLY_SCHEDULE && m_modelType != XDM_MODEL_DAY_SCHEDULE) ||
        (m_queryType != 2 && m_queryType != 3))
        return XdmModel::countUpdate(platform, count);
    // The time destination the count belongs to.
    count.m_objectType = static_cast<int16_t>(m_timeDestinationId);
    std::memset(count.m_restrictionName, 0, sizeof count.m_restrictionName);
    std::strncpy(count.m_restrictionName, -m_timeDestinationName, sizeof count.m_restrictionName - 1);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmSchedule::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive() || record == nullptr)
        return XDM_CAT_SUCCESS;
    const auto* weekly = static_cast<const XdmSchedule_t*>(record);
    XLA::XlaTblDaySchedule entry{weekly->m_dayScheduleId, weekly->m_timeDestinationId};
    return server->modify(platform, weekly->m_day, entry, kWsAssign);
}

} // namespace XDM

// The weekly schedule model: commands refused, weekly rows loaded into the
// translation data at data download.
#include "XdmScheduleModel.h"

#include "XdmCatalog.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include <memory>

namespace XDM
{
namespace
{
// Refuses commands on the weekly schedule and, at data download, copies the schedule table into
// the translation data. translateAll counts the rows, reads them into one buffer and hands each
// decoded row to translate, which makes the modify call. valid answers kWsNotServed whatever its
// arguments.
constexpr XdmCatalogEnum kWsNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kWsNotLoaded = static_cast<XdmCatalogEnum>(75);
constexpr int32_t kWsAssign = 2;
} // namespace

XdmCatalogEnum XdmSchedule::valid(XdmPlatform&, XdmDatabaseServer&, bool)
{
    xdmCatalogReply(m_reply, static_cast<int>(kWsNotServed));
    XDM_TRACE_CATALOG("XdmSchedule::valid", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    return kWsNotServed;
}

XdmCatalogEnum XdmSchedule::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Having nothing to update is a success, so translateAll counts such a row as loaded.
    if (server == nullptr || !server->getTranslationActive() || record == nullptr)
        return XDM_CAT_SUCCESS;
    const auto* weekly = static_cast<const XdmSchedule_t*>(record);
    XLA::XlaTblDaySchedule entry{weekly->m_dayScheduleId, weekly->m_timeDestinationId};
    return server->modify(platform, weekly->m_day, entry, kWsAssign);
}

XdmCatalogEnum XdmSchedule::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                         XdmTranslationServer* server, AucString&, const char*)
{
    int32_t total = 0;
    if (!xdmCountBound(platform, database, "select count(*) from E164_DEST_SCHEDULE_T", {}, total))
        return kWsNotLoaded;
    // An empty table ends here as a success, so missing data after the read can only mean a
    // failure.
    if (total == 0)
        return XDM_CAT_SUCCESS;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_WEEKLY_SCHEDULE,
                     "select * from E164_DEST_SCHEDULE_T order by SCH_DEST_ID, SCH_DAY",
                     "select count(*) from E164_DEST_SCHEDULE_T", 0, {}, bytes, rows, code);
    const int32_t width = xdmRowWidth(database, XDM_MODEL_WEEKLY_SCHEDULE);
    // The buffer must hold every row at full width, or the loop below would read past its end.
    if (data == nullptr || width < 1 || bytes < rows * width)
        return kWsNotLoaded;
    int32_t loaded = 0;
    // A failing row does not stop the loop: with 7 rows and one failure, loaded ends at 6 and the
    // result is kWsNotLoaded, although the other 6 were handled.
    for (int32_t i = 0; i < rows; ++i)
    {
        XdmWeeklySchedule_t weekly;
        if (weekly.set(data.get() + static_cast<std::ptrdiff_t>(i) * width) &&
            translate(platform, server, &weekly) == XDM_CAT_SUCCESS)
            ++loaded;
    }
    return loaded == rows ? XDM_CAT_SUCCESS : kWsNotLoaded;
}
} // namespace XDM

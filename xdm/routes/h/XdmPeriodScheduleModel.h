// XDM::XdmPeriodSchedule: the model of period schedules, category 26
// (E164_PERIOD_SCHEDULE_T). A period is one stretch of a day schedule, from
// a start to a stop minute (both inclusive, 0..1439, named by the start
// time "HH:MM"), leading to a generic destination. Periods of a day
// schedule never overlap; each one adds its length to the day schedule's
// DS_MINUTES (a day is complete at 1440). While the day schedule is
// assigned to a weekday its periods cannot change. Create, modify (the
// destination only) and remove reach the translation data and the partner
// nodes. Every command value reaches the database bound.
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmPeriodSchedule.h"
#include "XdmOwnedList.h"
#include "XdmScheduleModel.h"
#include "XlaRoutingTbl.h"

#include <cstdint>

namespace XDM
{
class XdmPeriodSchedule : public XdmSchedule
{
public:
    XdmPeriodSchedule();
    ~XdmPeriodSchedule() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override
    {
        return XdmModel::valid(platform, database, flag);
    }
    XdmCatalogEnum identify() override;
    // The stored period of the id, or of the start time within the day
    // schedule, with its times and destination checked against the
    // command's: 0, 544, 560, 564, 565, 573 or 421.
    XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition) override;
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server) override;
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* server) override;
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateRemove(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override { return parseCreate(payload, length); }
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // ---- queries, checks and counts ----
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Query types 0 and 1: the periods of a time destination, day schedule
    // (by id, or by name or pattern) and start; 2: the period after the
    // start within the day schedule, then the next day schedule's of the
    // time destination, then the next time destination's; 3: the period of
    // the start; 4: all. In time destination, day schedule and start order,
    // with the names unless in a data download.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_periods.size(); }
    XdmBase_t* firstQuery() override { return m_periods.first(); }
    XdmBase_t* nextQuery() override { return m_periods.next(); }
    void clearQuery() override { m_periods.clear(); }
    void guiConvert(XdmBase_t*) override {}
    // The count record: object id and name the time destination, the first
    // count and text the day schedule, the second the destination, the
    // third count the query type.
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // Query type 3: the periods of the first time destination, 2: of the
    // one after the given one; else of the time destination, day schedule
    // and destination given (a filter that is not found is left out).
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& count) override;

    // "HH:MM" with hours 0..23 and minutes 0..59 (switch 1: also empty).
    static bool validateTime(const char* text, int allowDefault);
    static bool validateTime(int32_t minute, int allowDefault);

private:
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    // Minutes and texts made consistent; the name is the start time.
    void normalizeTime();
    bool dayScheduleAssigned(XdmPlatform& platform, XdmDatabaseServer& database, bool& failed) const;
    XdmCatalogEnum addMinutes(XdmPlatform& platform, XdmDatabaseServer& database, int32_t minutes);

    int32_t m_dayId = 0;
    AucString m_dayName{16};
    int32_t m_periodTimeDestId = 0;
    AucString m_periodTimeDestName{68};
    AucString m_startText{16};
    AucString m_stopText{16};
    int32_t m_start = -1;
    int32_t m_stop = -1;
    int32_t m_length = 0;
    int32_t m_destId = 0;
    AucString m_destName{68};
    XLA::XlaTblPeriodSchedule m_entry;
    XdmOwnedList<XdmPeriodSchedule_t> m_periods;

    XdmCatalogEnum countWalkPeriods(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first);
};
} // namespace XDM

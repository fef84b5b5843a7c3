// XDM::XdmSchedule: the weekly schedule of time destinations (category 27,
// E164_DEST_SCHEDULE_T: one row per weekday naming its day schedule) and the
// base of the day and period schedule models. The weekly rows are written by
// the day schedule model's weekday assignment and removed with the time
// destination; commands addressed to this model are refused (5). At data
// download translate puts a weekly row into the translation data; query and
// count read the weekly rows.
//
// Days are stored 0 Sunday .. 6 Saturday; commands carry management days
// (2 Sunday .. 8 Saturday, XlaDay and GuiDay convert).
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
#include "XdmOwnedList.h"
#include "XdmSchedule.h"

#include <cstdint>

namespace XDM
{
class XdmSchedule : public XdmModel
{
public:
    XdmSchedule()
    {
        setModelType(XDM_MODEL_WEEKLY_SCHEDULE);
        XdmSchedule::clear(false);
    }
    ~XdmSchedule() override = default;
    void clear(bool derived = false) override
    {
        if (derived)
            XdmModel::clear(true);
        m_day = -1;
        m_timeDestinationId = 0;
        m_timeDestinationName.clear(false);
        m_weekly.clear();
    }
    // Query and count only (their query type, name and day checked); any
    // other command 5.
    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // A weekly row (XdmWeeklySchedule_t) assigned in the translation data.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;

    // ---- the weekly schedule's queries and counts ----
    // The derived day and period models answer these themselves: here they
    // serve the weekly schedule model only (category 27), else the model
    // base's.
    // Query types 0 and 1: the rows of a time destination and/or a day;
    // 2: the day after the given one, then the next time destination's
    // first; 3: the time destination's row of the day; 4: all. In time
    // destination and day order, with the names of the time destination
    // and day schedule unless in a data download.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    // The count record's object id and name are the time destination, its
    // first count field the query type (the day schedule model reads it the
    // same way).
    XdmCatalogEnum parseCount(const void* payload, int32_t length) override;
    // Query type 3: the rows of the first time destination, 2: of the one
    // after the given one (1026 after the last); else of the time
    // destination given (534 when unknown) or all.
    XdmCatalogEnum countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum countFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    XdmCatalogEnum countNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count);
    // For query types 2 and 3 the time destination counted goes back in
    // the count record's object id and name.
    XdmCatalogEnum countUpdate(XdmPlatform& platform, XdmCount_t& count) override;
    int32_t sizeQuery() override { return weekly() ? m_weekly.size() : XdmModel::sizeQuery(); }
    XdmBase_t* firstQuery() override { return weekly() ? m_weekly.first() : XdmModel::firstQuery(); }
    XdmBase_t* nextQuery() override { return weekly() ? m_weekly.next() : XdmModel::nextQuery(); }
    void clearQuery() override { m_weekly.clear(); }
    void guiConvert(XdmBase_t* record) override;

protected:
    bool weekly() const { return m_modelType == XDM_MODEL_WEEKLY_SCHEDULE; }
    // The rows of the time destination counted by query types 2 and 3.
    XdmCatalogEnum countWalk(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count, bool first);

    int32_t m_day = -1;
    int32_t m_timeDestinationId = 0;
    AucString m_timeDestinationName{68};
    XdmOwnedList<XdmWeeklySchedule_t> m_weekly;
};
} // namespace XDM

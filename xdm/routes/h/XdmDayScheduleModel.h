// XDM::XdmDaySchedule: the model of day schedules, category 25
// (E164_DAY_SCHEDULE_T). A day schedule belongs to one time destination and
// divides the day into periods (the period schedule model's rows); it
// records in DS_MINUTES how many minutes its periods cover, and it covers
// the day at 1440. Create and remove make and delete one; modify assigns it
// to weekdays of its time destination, reassigns or unassigns weekdays (the
// weekly rows, E164_DEST_SCHEDULE_T): only a day schedule of 1440 minutes
// is assigned, a weekday has one day schedule, and no weekday is
// unassigned while DN codes, home DNs, prefixes or code processes route to
// the time destination. Each change reaches the translation data and the
// partner nodes. Every command value reaches the database bound.
#pragma once

#include "AucString.h"
#include "AucTypes.h"
#include "XdmKeywords.h"
#include "XdmOwnedList.h"
#include "XdmSchedule.h"
#include "XdmScheduleModel.h"
#include "XlaRoutingTbl.h"

#include <cstdarg>
#include <cstdint>

namespace XDM
{
class XdmDaySchedule : public XdmSchedule
{
public:
    static constexpr int32_t KIND_ASSIGN = 2;
    static constexpr int32_t KIND_UNASSIGN = 3;
    static constexpr int32_t KIND_REASSIGN = 4;
    static constexpr int32_t FULL_DAY = 1440;

    XdmDaySchedule();
    ~XdmDaySchedule() override = default;
    void clear(bool derived = false) override;

    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override
    {
        return XdmModel::valid(platform, database, flag);
    }
    XdmCatalogEnum identify() override;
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
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseRemove(const void* payload, int32_t length) override;
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;

    // ---- queries, checks and references ----
    XdmCatalogEnum validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateCount(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // Query types 0 and 1: by name (a pattern with '%') within the time
    // destination, else its day schedules or the one of the id; 2: the one
    // after the given one, then the next time destination's first; 3: the
    // one of the id; 4: all. In time destination and id order, with the
    // time destination's name unless in a data download; 534 for an
    // unknown time destination.
    XdmCatalogEnum parseQuery(const void* payload, int32_t length) override;
    XdmCatalogEnum query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count) override;
    XdmCatalogEnum assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform) override;
    int32_t sizeQuery() override { return m_days.size(); }
    XdmBase_t* firstQuery() override { return m_days.first(); }
    XdmBase_t* nextQuery() override { return m_days.next(); }
    void clearQuery() override { m_days.clear(); }
    void guiConvert(XdmBase_t*) override {}
    // Whether periods and weekdays refer to it (0 or 1 each; nothing read
    // for a query).
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                   XdmDayScheduleRef_t& reference);
    XdmCatalogEnum countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* object,
                                   XdmBaseRef_t* reference) override;
    // The sum of the references, with the reply naming their kinds.
    XdmCatalogEnum parentReferences(XdmPlatform& platform, XdmDatabaseServer& database) override;

    // The day schedule of the id or name within the time destination (the
    // missing values filled in): 0; 534 no such time destination; 544 no
    // single such day schedule.
    static XdmCatalogEnum populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name,
                                   int32_t& timeDestId, AucString& timeDestName, AucString* condition = nullptr);
    static XdmCatalogEnum identify(AucString& text, int32_t id, const AucString& name, int32_t timeDestId,
                                   const AucString& timeDestName);

private:
    struct sWeekday
    {
        bool m_flag = false;
        int32_t m_id = 0;
        char m_name[16] = {};
    };
    // The reply text of a catalogue entry, traced at the level of the
    // refusals (3) or at the level given.
    XdmCatalogEnum failWith(XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum failAt(AucDebugLevelEnum level, XdmCatalogEnum result, int catalog, ...);
    XdmCatalogEnum replyWith(AucDebugLevelEnum level, XdmCatalogEnum result, int catalog, va_list arguments);
    XdmCatalogEnum assign(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server,
                          bool reassign);
    XdmCatalogEnum unassign(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server);

    int32_t m_minutes = 0;
    int32_t m_modifyKind = -1;
    sWeekday m_weekdays[7];
    int32_t m_propagatedModifyType = 0; // the modification type of a partner node's copy
    XLA::XlaTblDaySchedule m_entry;
    XdmOwnedList<XdmDaySchedule_t> m_days;
};
} // namespace XDM

// XDM::XdmSchedule: the weekly schedule of time destinations (category 27,
// E164_DEST_SCHEDULE_T: one row per weekday naming its day schedule) and the
// base of the day and period schedule models. The weekly rows are written by
// the day schedule model's weekday assignment and removed with the time
// destination; commands addressed to this model are refused (5). At data
// download translate puts a weekly row into the translation data.
//
// Days are stored 0 Sunday .. 6 Saturday; commands carry management days
// (2 Sunday .. 8 Saturday, XlaDay and GuiDay convert).
#pragma once

#include "AucString.h"
#include "XdmKeywords.h"
#include "XdmModel.h"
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
    }
    XdmCatalogEnum valid(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    // A weekly row (XdmWeeklySchedule_t) assigned in the translation data.
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record) override;
    // Every weekly row into the translation data: 0, or 75 when one was
    // refused (the others are loaded).
    XdmCatalogEnum translateAll(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server,
                                AucString& order, const char* condition) override;

protected:
    int32_t m_day = -1;
    int32_t m_timeDestinationId = 0;
    AucString m_timeDestinationName{68};
};
} // namespace XDM

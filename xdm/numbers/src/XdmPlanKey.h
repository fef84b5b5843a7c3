// The key of a record coded within a number plan (its id, its code, its
// plan): the parts a request gives select the stored row, and the parts it
// leaves out are completed from that row when exactly one matches (inside
// the library; the location code and location extension models use it).
#pragma once

#include "AucString.h"
#include "XdmCode.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"

#include <cstdint>
#include <memory>
#include <string>

namespace XDM
{
// Where a model keeps its rows, and its replies when a part of the key
// cannot be completed.
struct sXdmPlanKeyTable
{
    short m_category;
    const char* m_table;
    const char* m_idTest;    // "<id column> = ?"
    const char* m_codeTest;  // "<code column> = ?"
    const char* m_planTest;  // "<plan column> = ?"
    int m_noId;
    int m_noCode;
    int m_noPlan;
};

// The one row matching what is given completes id, code and plan: 1030 when
// none matches, 1031 when several do, the table's own reply for a part that
// cannot be completed, the database server's code of a count it cannot take
// (1026) when the count fails. The condition and its bound values, when
// asked for, are those of what was given.
template <class TRecord, class FCode>
XdmCatalogEnum xdmCompletePlanKey(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmPlanKeyTable& table,
                                  int32_t& id, int32_t& planId, AucString& code, AucString& planName,
                                  std::string* condition, DBBindList* binds, FCode storedCode)
{
    sXdmCondition c;
    if (id > 0)
        c.add(table.m_idTest, static_cast<int>(id));
    if (code.length() > 0)
        c.add(table.m_codeTest, std::string(-code));
    int32_t planType = 0;
    if ((planId > 0 || planName.length() > 0) &&
        XdmCode::populatePlan(platform, database, planId, planName, planType) == XDM_CAT_SUCCESS)
        c.add(table.m_planTest, static_cast<int>(planId));
    const auto done = [&](XdmCatalogEnum result) {
        if (condition != nullptr)
            *condition = c.m_where;
        if (binds != nullptr)
            *binds = c.m_binds;
        return result;
    };
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, table.m_table, c, rows))
        return done(XDM_CAT_NOT_FOUND);
    if (rows != 1)
        return done(static_cast<XdmCatalogEnum>(rows > 1 ? 1031 : 1030));
    int32_t bytes = 0;
    int32_t read = 0;
    int32_t result = 0;
    std::unique_ptr<char[]> row =
        xdmRowsWhere(&platform, database, table.m_category, table.m_table, c, "", nullptr, bytes, read, result);
    TRecord stored;
    const bool found = row != nullptr && read >= 1 && stored.set(row.get());
    if (id < 1)
    {
        if (!found)
            return done(static_cast<XdmCatalogEnum>(table.m_noId));
        id = stored.m_id;
    }
    if (code.length() == 0)
    {
        if (!found)
            return done(static_cast<XdmCatalogEnum>(table.m_noCode));
        code = xdmFieldText(storedCode(stored)).c_str();
    }
    if (planId < 1 || planName.length() == 0)
    {
        if (!found)
            return done(static_cast<XdmCatalogEnum>(table.m_noPlan));
        planId = stored.m_numberPlanId;
        planName.clear(false);
        if (XdmCode::populatePlan(platform, database, planId, planName, planType) != XDM_CAT_SUCCESS)
            return done(static_cast<XdmCatalogEnum>(table.m_noPlan));
    }
    return done(XDM_CAT_SUCCESS);
}
} // namespace XDM

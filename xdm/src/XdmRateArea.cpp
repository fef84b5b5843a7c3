// Rate-area identification and look-up for the models keyed by it.
#include "XdmRateAreaModel.h"

#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"

#include <cstdio>
#include <string>

namespace XDM
{
XdmCatalogEnum XdmRateArea::identify(AucString& text, int32_t id, int32_t groupId, int32_t group,
                                     const AucString& name, const AucString& npaNxx)
{
    std::string out;
    char piece[64];
    if (name.length() > 0)
        out = -name;
    if (id >= 1)
    {
        std::snprintf(piece, sizeof(piece), out.empty() ? "%d" : "(%d)", id);
        out += piece;
    }
    if (groupId >= 1 || group >= -1)
    {
        std::snprintf(piece, sizeof(piece), "<%d,%d>", groupId, group);
        out += piece;
    }
    if (npaNxx.length() > 0)
        out += std::string("[") + -npaNxx + "]";
    if (out.empty())
    {
        text = "NoObject";
        return XDM_CAT_NOT_FOUND;
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmRateArea::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                     int32_t& groupId, int32_t& group, AucString& name, AucString& npaNxx,
                                     AucString* condition)
{
    std::string where = "1 = 1";
    DBBindList binds;
    if (id >= 1)
        where += " and RA_ID = ?", binds.push_back(static_cast<int>(id));
    if (groupId >= 1)
        where += " and RA_GROUP_ID = ?", binds.push_back(static_cast<int>(groupId));
    if (group >= -1)
        where += " and RA_GROUP = ?", binds.push_back(static_cast<int>(group));
    if (name.length() > 0)
        where += " and RA_NAME = ?", binds.push_back(std::string(-name));
    if (npaNxx.length() > 0)
        where += " and RA_NPA_NXX = ?", binds.push_back(std::string(-npaNxx));
    if (binds.empty())
        return XDM_CAT_NOT_FOUND;
    // The default group -1 stands for every caller without a rate area of
    // its own: it needs no row.
    if (binds.size() == 1 && group == -1)
        return XDM_CAT_SUCCESS;
    int32_t rows = 0;
    if (!xdmCountBound(platform, database, ("select count(*) from RATE_AREA_T where " + where).c_str(), binds, rows) ||
        rows < 1)
        return XDM_CAT_NOT_FOUND;
    int32_t value = 0;
    if (xdmCountBound(platform, database, ("select RA_ID from RATE_AREA_T where " + where + " limit 1").c_str(), binds,
                      value))
        id = value;
    if (xdmCountBound(platform, database,
                      ("select RA_GROUP_ID from RATE_AREA_T where " + where + " limit 1").c_str(), binds, value))
        groupId = value;
    if (xdmCountBound(platform, database, ("select RA_GROUP from RATE_AREA_T where " + where + " limit 1").c_str(),
                      binds, value))
        group = value;
    if (condition != nullptr)
        *condition = where.c_str();
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

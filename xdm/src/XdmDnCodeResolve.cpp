// The resolution of one stored E.164 DN code from what a command gives of
// its key (id, code or code index name, nature of address, rate area,
// class of service, plan): the references are resolved, the row must be
// the only one matching, and what was not given is read from it.
#include "XdmDnCodeModel.h"

#include "XdmClassServiceModel.h"
#include "XdmDatabaseServer.h"
#include "XdmDnCode.h"
#include "XdmDnCodeIndexModel.h"
#include "XdmModelRows.h"
#include "XdmRateAreaModel.h"
#include "XdmServerTrace.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace XDM
{
namespace
{
constexpr int32_t kResNatureCodeIndex = 27;
constexpr auto kResNotFound = static_cast<XdmCatalogEnum>(587);
constexpr auto kResNoRate = static_cast<XdmCatalogEnum>(805);
constexpr auto kResNoClass = static_cast<XdmCatalogEnum>(786);
constexpr auto kResNoPlan = static_cast<XdmCatalogEnum>(592);

// The unassigned rate area or class of service (-1 alone) has no row.
bool resUnassigned(int32_t id, int32_t value, const AucString& name)
{
    return value == -1 && id < 1 && name.length() == 0;
}

XdmCatalogEnum resolveRate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& groupId, int32_t& group,
                           AucString& name)
{
    if (resUnassigned(groupId, group, name))
        return XDM_CAT_SUCCESS;
    if (groupId == 0 && group == -2 && name.length() == 0)
        return kResNoRate;
    int32_t scratch = 0;
    AucString npaNxx(0);
    return XdmRateArea::populate(platform, database, scratch, groupId, group, name, npaNxx) == XDM_CAT_SUCCESS
               ? XDM_CAT_SUCCESS
               : kResNoRate;
}

XdmCatalogEnum resolveClass(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& number,
                            AucString& name)
{
    if (resUnassigned(id, number, name))
        return XDM_CAT_SUCCESS;
    if (id == 0 && number == -2 && name.length() == 0)
        return kResNoClass;
    return XdmClassService::populate(platform, database, id, number, name) == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS
                                                                                             : kResNoClass;
}

XdmCatalogEnum resolvePlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& planId, AucString& planName)
{
    if (planId == 0 && planName.length() == 0)
        return kResNoPlan;
    int32_t type = 0;
    return XdmCode::populatePlan(platform, database, planId, planName, type);
}

} // namespace

XdmCatalogEnum XdmDnCode::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& code,
                                   AucString& codeIndexName, int32_t& natureOfAddress, int32_t& raId,
                                   int32_t& raGroup, AucString& raName, int32_t& cosId, int32_t& cosNumber,
                                   AucString& cosName, int32_t& planId, AucString& planName, AucString* condition)
{
    const char* fn = "XdmDnCode::populate";
    if (condition != nullptr)
        condition->clear(false);
    // The references first; those that do not resolve yet are completed
    // from the row.
    XdmCatalogEnum rate = resolveRate(platform, database, raId, raGroup, raName);
    XdmCatalogEnum cos = resolveClass(platform, database, cosId, cosNumber, cosName);
    XdmCatalogEnum plan = resolvePlan(platform, database, planId, planName);

    sXdmCondition c;
    if (id > 0)
        c.add("CODE_ID = ?", static_cast<int>(id));
    if (code.length() == 0 && codeIndexName.length() > 0)
        readCodeIndex(platform, database, true, codeIndexName, code);
    if (code.length() > 0)
        c.add("CODE = ?", std::string(-code));
    if (natureOfAddress >= 0)
        c.add("NOA = ?", static_cast<int>(natureOfAddress));
    if (raGroup >= -1)
        c.add("RA_GROUP = ?", static_cast<int>(raGroup));
    if (cosNumber >= -1)
        c.add("COS_NUMBER = ?", static_cast<int>(cosNumber));
    if (planId > 0)
        c.add("NUMBER_PLAN_ID = ?", static_cast<int>(planId));
    int32_t rows = 0;
    if (c.m_where.empty() || !xdmCountWhere(platform, database, "E164_CODE_T", c, rows) || rows != 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d rows where %s", fn, __LINE__, static_cast<int>(rows),
                         c.m_where.c_str());
        return kResNotFound;
    }
    // The one row: what was not given is read from it.
    int32_t bytes = 0;
    int32_t code2 = 0;
    std::unique_ptr<char[]> data =
        xdmReadBound(platform, database, XDM_MODEL_E164_DN_CODE, ("select *" + c.from("E164_CODE_T")).c_str(),
                     nullptr, XDM_QUERY_ONE_ROW_FIRST, c.m_binds, bytes, rows, code2);
    XdmDnCode_t row;
    if (data == nullptr || rows < 1 || !row.set(data.get()))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> row unreadable (%d)", fn, __LINE__, static_cast<int>(code2));
        return code2 != 0 ? static_cast<XdmCatalogEnum>(code2) : kResNotFound;
    }
    if (id < 1)
        id = row.m_id;
    if (code.length() == 0)
        code = row.m_dn;
    if (natureOfAddress == -1 || natureOfAddress == -2)
        natureOfAddress = row.m_natureOfAddress;
    if (codeIndexName.length() == 0 && natureOfAddress == kResNatureCodeIndex)
        readCodeIndex(platform, database, false, code, codeIndexName);
    if (raGroup < -1)
        raGroup = row.m_raGroup;
    if (cosNumber < -1)
        cosNumber = row.m_cosNumber;
    if (planId < 1)
        planId = row.m_numberPlanId;
    if (rate != XDM_CAT_SUCCESS && (rate = resolveRate(platform, database, raId, raGroup, raName)) != XDM_CAT_SUCCESS)
        return rate;
    if (cos != XDM_CAT_SUCCESS && (cos = resolveClass(platform, database, cosId, cosNumber, cosName)) != XDM_CAT_SUCCESS)
        return cos;
    if (plan != XDM_CAT_SUCCESS && (plan = resolvePlan(platform, database, planId, planName)) != XDM_CAT_SUCCESS)
        return plan;
    if (condition != nullptr)
        *condition = ("CODE_ID = " + std::to_string(id)).c_str();
    return XDM_CAT_SUCCESS;
}

bool XdmDnCode::readCodeIndex(XdmPlatform& platform, XdmDatabaseServer& database, bool byName, const AucString& key,
                              AucString& out)
{
    if (byName)
    {
        // The code of the code index of the name.
        int32_t id = 0;
        AucString code(0);
        AucString name(0);
        name = -key;
        XdmDnCodeIndex index(name, id);
        if (index.populate(platform, database, id, code, name, nullptr, nullptr) != XDM_CAT_SUCCESS)
            return false;
        out = -code;
        return true;
    }
    // A code index's code is its id written in decimal.
    char* end = nullptr;
    const long id = std::strtol(-key, &end, 10);
    if (key.length() == 0 || end == nullptr || *end != '\0' || id < 1 || id > INT32_MAX)
        return false;
    AucString name(0);
    if (database.retrieveName(name, static_cast<int32_t>(id), platform, XDM_MODEL_DN_CODE_INDEX) != XDM_CAT_SUCCESS)
        return false;
    out = -name;
    return true;
}
} // namespace XDM

// The query side of the location code model: queries by key, plan or code
// pattern (type 2 continuing after a key), counts of a plan or per plan in
// name order, and the query list.
#include "XdmLocationCodeModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
const char* lqKeyword() { return xdmCategoryName(XDM_MODEL_PNP_LOCATION_CODE); }

// An equality, or a pattern match when the code holds "%" ('_' stays a
// plain character).
void lqCompare(sXdmCondition& c, const AucString& code) { c.addName("LOC_CODE", -code); }
} // namespace

// The key given by the caller is first settled into `identity`; the query type then decides
// whether that condition is used as it stands or replaced by a "next after the key" condition.
// Each way out goes through write(), so a failed look-up and an empty list are answered too.
XdmCatalogEnum XdmLocationCode::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    // The sort column has to be the one that type 2 compares with ">", or the first row read would
    // not be the next one. The branch that continues after an id therefore changes it to LOC_ID.
    std::string order = "LOC_CODE";
    sXdmCondition identity;
    bool identified = false;
    if (m_numberPlanId > 0 || m_numberPlanName.length() > 0)
    {
        XdmCatalogEnum found = XDM_CAT_SUCCESS;
        if (m_id > 0 || m_code.length() > 0)
        {
            // The condition text and its bound values come as a pair from the look-up and must be
            // copied together, since the values fill the "?" marks by position.
            std::string where;
            DBBindList binds;
            found = populate(platform, database, m_id, m_numberPlanId, m_code, m_numberPlanName, &where, &binds);
            identity.m_where = where;
            identity.m_binds = binds;
        }
        else
        {
            found = populatePlan(platform, database);
            if (found == XDM_CAT_SUCCESS)
                identity.add("LOC_NUMBER_PLAN = ?", static_cast<int>(m_numberPlanId));
        }
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
        identified = true;
    }
    else if (m_code.length() > 0)
    {
        // Without a plan the code alone selects, so one code may bring rows of several plans.
        lqCompare(identity, m_code);
        identified = true;
    }
    else if (m_id > 0)
    {
        identity.add("LOC_ID = ?", static_cast<int>(m_id));
        identified = true;
    }
    sXdmCondition c;
    if (m_queryType == 3)
        c = identity;
    else if (m_queryType == 2)
    {
        // Type 2 continues after the key. Plan 5 with code "120" gives LOC_NUMBER_PLAN = 5 and
        // LOC_CODE > '120', so the walk stays inside the plan. A code without a plan name walks on
        // through all plans. With no key at all the condition stays empty and the first row of the
        // table is read.
        if (m_numberPlanName.length() > 0)
        {
            if (m_code.length() > 0)
            {
                c.add("LOC_NUMBER_PLAN = ?", static_cast<int>(m_numberPlanId));
                c.add("LOC_CODE > ?", std::string(-m_code));
            }
        }
        else if (m_code.length() > 0)
            c.add("LOC_CODE > ?", std::string(-m_code));
        else if (m_id > 0)
        {
            c.add("LOC_ID > ?", static_cast<int>(m_id));
            order = "LOC_ID";
        }
    }
    else if (identified)
        c = identity;
    else if (m_code.length() > 0)
        lqCompare(c, m_code);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t read = 0;
    // Query types 1-3 ask for one row (the first, or the next after the key).
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_PNP_LOCATION_CODE,
                                                "PNP_LOCATION_CODE_T", c, order, &m_paging, bytes, rows, read,
                                                m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows >= 1)
    {
        platform.statistics().addQueried(XDM_MODEL_PNP_LOCATION_CODE, rows);
        // The object size is the database row width while addQuery works on the rows, and goes
        // back to the record's image size before write() runs.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_PNP_LOCATION_CODE);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmLocationCode::query", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows), lqKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmLocationCode_t::IMAGE_SIZE;
    }
    else
    {
        // Finding no rows is a success with count 0; another read code becomes the result.
        rows = 0;
        if (read != 0 && read != XDM_CAT_NOT_FOUND)
            result = static_cast<XdmCatalogEnum>(read);
    }
    count = result == XDM_CAT_SUCCESS ? rows : 0;
    return write(platform, database, count, result, nullptr);
}

// Turns one database row into a record and hands its ownership to m_results. A row that cannot be
// read adds nothing.
XdmCatalogEnum XdmLocationCode::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmLocationCode_t>();
    if (!record->set(row))
    {
        XDM_TRACE_CATALOG("XdmLocationCode::assignQuery", XDM_LEVEL_ERROR, 1066, lqKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    // The plan name comes from this object, not from the row, so each completed record gets the
    // same name.
    if (m_rowCompletion)
        record->setNumberPlan(-m_numberPlanName);
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationCode::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // A failed look-up is traced and the count goes on, because a code pattern or a partial key
    // can still be counted.
    if (populate(platform, database, m_id, m_numberPlanId, m_code, m_numberPlanName) != XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Warning: Error populating location code", __func__, __LINE__);
    if (m_queryType == 3 || m_queryType == 2)
        return countPlan(platform, database, count, m_queryType == 3,
                         "select count(*) from PNP_LOCATION_CODE_T where LOC_NUMBER_PLAN = ?");
    sXdmCondition c;
    if (m_numberPlanId > 0)
    {
        c.add("LOC_NUMBER_PLAN = ?", static_cast<int>(m_numberPlanId));
        if (m_id > 0)
            c.add("LOC_ID = ?", static_cast<int>(m_id));
    }
    else if (m_id > 0)
        c.add("LOC_ID = ?", static_cast<int>(m_id));
    // Without a plan or an id the look-up's condition holds at most the
    // code, which the comparison below states (a pattern too).
    if (m_code.length() > 0)
        lqCompare(c, m_code);
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "PNP_LOCATION_CODE_T", c, rows))
        return refuse(static_cast<XdmCatalogEnum>(741), 741);
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), lqKeyword());
    return XDM_CAT_SUCCESS;
}

// Counts the codes of one plan and leaves that plan in the members, where countUpdate picks it up.
// With plans A, B and C, type 3 given B counts B, while type 2 given B moves on and counts C.
// Without a plan both start at the lowest name.
XdmCatalogEnum XdmLocationCode::countPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                          bool first, const char* statement)
{
    count = 0;
    const bool given = m_numberPlanId >= 1 || m_numberPlanName.length() > 0;
    const auto missing = [&]() {
        AucString text(0);
        XdmModel::identify(text, m_numberPlanId, m_numberPlanName);
        return refuse(static_cast<XdmCatalogEnum>(1026), 1027, "numbering plan", -text);
    };
    if (given)
    {
        int32_t type = 0;
        // This look-up also completes the name when only the id was given; the step to the next
        // plan needs the name as its cursor.
        if (XdmCode::populatePlan(platform, database, m_numberPlanId, m_numberPlanName, type) != XDM_CAT_SUCCESS)
            return missing();
    }
    if (!first || !given)
    {
        // The plan after the working one in name order (the first without one).
        const std::string after = given ? std::string(-m_numberPlanName) : std::string(" ");
        // The lowest name above the cursor.
        AucString name(0);
        int32_t nameId = 0;
        {
            sXdmCondition lowest;
            // The strict ">" leaves out the current plan. After the last name min() yields null,
            // which equals no name, so no id is found and the walk ends with 1026.
            lowest.add("NUMBER_PLAN_NAME = (select min(NUMBER_PLAN_NAME) from NUMBER_PLAN_T where NUMBER_PLAN_NAME > ?)",
                       after);
            if (!xdmIntWhere(platform, database, "NUMBER_PLAN_ID", "NUMBER_PLAN_T", lowest, nameId) || nameId < 1)
                return missing();
        }
        m_numberPlanId = nameId;
        // The old name must go before the look-up, or the new id would be paired with the previous
        // plan's name.
        m_numberPlanName.clear(false);
        int32_t type = 0;
        if (XdmCode::populatePlan(platform, database, m_numberPlanId, m_numberPlanName, type) != XDM_CAT_SUCCESS)
            return missing();
    }
    int32_t rows = 0;
    if (!xdmCountBound(platform, database, statement, {static_cast<int>(m_numberPlanId)}, rows))
        return refuse(static_cast<XdmCatalogEnum>(1026), 1026);
    count = rows;
    return XDM_CAT_SUCCESS;
}

// Has to run after countPlan for types 2 and 3, since it reports the plan that countPlan settled
// on. A name longer than the field is cut and still terminated.
XdmCatalogEnum XdmLocationCode::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    record.m_altValue[0] = m_numberPlanId;
    std::snprintf(record.m_altName[0], sizeof record.m_altName[0], "%s", -m_numberPlanName);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

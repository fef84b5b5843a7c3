// The query side of the prefix access code model: the filters a query
// selects by, the walk from one code to the next (on to the next prefix
// type, destination and destination type when a level has no more), the
// counts by field and per destination.
#include "XdmPaCodeModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPaCode.h"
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
constexpr auto kPqNoDestination = static_cast<XdmCatalogEnum>(407);
constexpr auto kPqCountFailed = static_cast<XdmCatalogEnum>(2);

const char* pqKeyword() { return xdmCategoryName(XDM_MODEL_E164_PREFIX); }
} // namespace

XdmCatalogEnum XdmPaCode::parseQuery(const void* payload, int32_t length)
{
    XdmQueryPaCode_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmPaCode::parseQuery"))
        return XDM_CAT_BAD_RECORD_SIZE;
    record.xlaConvert();
    m_objectBytes = XdmPaCode_t::IMAGE_SIZE;
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_digits = xdmFieldText(record.m_digits).c_str();
    m_dnMinimum = record.m_dnMinimum;
    m_dnMaximum = record.m_dnMaximum;
    m_id = record.m_id;
    m_prefixType = record.m_prefixType;
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_natureOfAddress = record.m_natureOfAddress;
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmPaCode::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_prefixType = XlaPrefixType(record.m_restrictionValue);
    m_destinationType = XlaDestinationType(static_cast<int16_t>(record.m_altValue[0]));
    m_destinationName = xdmFieldText(record.m_altName[1]).c_str();
    if (record.m_altValue[1] > 0)
        m_destinationId = record.m_altValue[1];
    m_queryType = record.m_altValue[2];
    m_numberPlanId = record.m_altValue[3];
    m_numberPlanName = xdmFieldText(record.m_altName[3]).c_str();
    m_context = record.m_context;
    identify();
    return XDM_CAT_SUCCESS;
}

void XdmPaCode::guiConvert(XdmBase_t* record)
{
    if (auto* code = dynamic_cast<XdmPaCode_t*>(record))
        code->guiConvert();
}

int XdmPaCode::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    const auto* code = dynamic_cast<const XdmPaCode_t*>(record);
    return code != nullptr && code->write(file) ? 1 : 0;
}

XdmCatalogEnum XdmPaCode::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmPaCode::query";
    count = 0;
    clearQuery();
    if (m_queryType == 1 || m_queryType == 2)
    {
        std::string condition;
        DBBindList binds;
        int32_t rows = 0;
        const XdmCatalogEnum found = populate(platform, database, m_id, m_digits, m_dnMinimum, m_dnMaximum,
                                              m_numberPlanId, m_numberPlanName, condition, binds, rows);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
    }
    // A the filter; B, C, D the next prefix type, destination and
    // destination type of a continued query.
    sXdmCondition a, b, cNext, d;
    bool prefixPart = false;
    bool destinationPart = false;
    bool typePart = false;
    if (m_numberPlanId >= 1 || m_numberPlanName.length() > 0)
    {
        const XdmCatalogEnum found = populatePlan(platform, database);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
        for (sXdmCondition* c : {&a, &b, &cNext, &d})
            c->add("PAC_NUMBER_PLAN = ?", static_cast<int>(m_numberPlanId));
    }
    if (m_destinationType >= -1)
    {
        for (sXdmCondition* c : {&a, &b, &cNext})
            c->add("PAC_DEST_TYPE = ?", static_cast<int>(m_destinationType));
        d.add("PAC_DEST_TYPE > ?", static_cast<int>(m_destinationType));
        typePart = true;
        if (m_destinationId >= 1 || m_destinationName.length() > 0)
        {
            if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                         nullptr) != XDM_CAT_SUCCESS)
                return write(platform, database, 0, kPqNoDestination, nullptr);
            a.add("PAC_DEST_ID = ?", static_cast<int>(m_destinationId));
            b.add("PAC_DEST_ID = ?", static_cast<int>(m_destinationId));
            cNext.add("PAC_DEST_ID > ?", static_cast<int>(m_destinationId));
            destinationPart = true;
        }
    }
    if (m_prefixType >= 0)
    {
        a.add("PAC_PREFIX_TYPE = ?", static_cast<int>(m_prefixType));
        b.add("PAC_PREFIX_TYPE > ?", static_cast<int>(m_prefixType));
        prefixPart = true;
    }
    std::string order = m_sortType == 1 ? std::string("PAC_DIGITS") + (m_sorting.m_direction == 1 ? " DESC" : "")
                                        : std::string("PAC_ID");
    if (m_destinationType >= -2)
        order += ", PAC_DEST_TYPE, PAC_DEST_ID";
    if (m_prefixType >= -2)
        order += ", PAC_PREFIX_TYPE";
    if (m_queryType == 2)
        a.add("PAC_ID > ?", static_cast<int>(m_id));
    else
    {
        if (m_digits.length() > 0)
            a.addName("PAC_DIGITS", -m_digits);
        else if (m_id >= 1)
            a.add("PAC_ID = ?", static_cast<int>(m_id));
        if (m_dnMinimum >= 0 && m_dnMaximum >= 0)
        {
            a.add("PAC_DN_MINLEN = ?", static_cast<int>(m_dnMinimum));
            a.add("PAC_DN_MAXLEN = ?", static_cast<int>(m_dnMaximum));
        }
        if (m_natureOfAddress >= 0)
            a.add("PAC_NOA = ?", static_cast<int>(m_natureOfAddress));
    }
    // Query types 1-3 read one row; a continued query answers the one code
    // after the given one.
    const bool one = m_queryType == 2;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    auto read = [&](const sXdmCondition& c) {
        return xdmRowsWhere(&platform, database, XDM_MODEL_E164_PREFIX, "PREFIX_ACCESS_CODE_T", c, order,
                            one ? nullptr : &m_paging, bytes, rows, code, m_queryType);
    };
    std::unique_ptr<char[]> data = read(a);
    const auto missed = [&] { return code != 0 || rows != 1; };
    if (m_queryType == 2 && missed() && prefixPart)
    {
        data = read(b);
        if (missed() && destinationPart)
        {
            data = read(cNext);
            if (missed() && typePart)
                data = read(d);
        }
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows > 0 && code == 0)
    {
        platform.statistics().addQueried(XDM_MODEL_E164_PREFIX, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_E164_PREFIX);
        if (addQuery(data.get(), rows * m_objectBytes, rows, database, platform) != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, pqKeyword());
        m_objectBytes = XdmPaCode_t::IMAGE_SIZE;
    }
    else if (code != 0 && code != XDM_CAT_NOT_FOUND && rows > 0)
        result = static_cast<XdmCatalogEnum>(code);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmPaCode::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    if (m_queryType == 2)
        return countNext(platform, database, count);
    if (m_queryType == 3)
        return countFirst(platform, database, count);
    count = 0;
    sXdmCondition c;
    if (m_prefixType >= 0)
        c.add("PAC_PREFIX_TYPE = ?", static_cast<int>(m_prefixType));
    if (m_destinationType >= -1)
    {
        c.add("PAC_DEST_TYPE = ?", static_cast<int>(m_destinationType));
        if (m_destinationId > 0 || m_destinationName.length() > 0)
        {
            if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                         nullptr) != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_CATALOG("XdmPaCode::countList", XDM_LEVEL_WARNING, 407);
                return kPqNoDestination;
            }
            c.add("PAC_DEST_ID = ?", static_cast<int>(m_destinationId));
        }
    }
    // A plan that is not found adds nothing.
    if ((m_numberPlanId >= 1 || m_numberPlanName.length() > 0) && populatePlan(platform, database) == XDM_CAT_SUCCESS)
        c.add("PAC_NUMBER_PLAN = ?", static_cast<int>(m_numberPlanId));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "PREFIX_ACCESS_CODE_T", c, rows))
        return kPqCountFailed;
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), pqKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::countFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    return countDestination(platform, database, count, true);
}

XdmCatalogEnum XdmPaCode::countNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    return countDestination(platform, database, count, false);
}

XdmCatalogEnum XdmPaCode::countDestination(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count,
                                           bool first)
{
    count = 0;
    const int32_t given = m_destinationType;
    const XdmCatalogEnum walked =
        first
            ? XdmDestination::getFirst(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                       m_filter.data(), false)
            : XdmDestination::getNext(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                      m_filter.data(), false);
    if (walked != XDM_CAT_SUCCESS)
        return walked;
    sXdmCondition c;
    c.add("PAC_DEST_TYPE = ?", static_cast<int>(m_destinationType));
    if (!(first && given == -1))
        c.add("PAC_DEST_ID = ?", static_cast<int>(m_destinationId));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "PREFIX_ACCESS_CODE_T", c, rows))
        return XDM_CAT_NOT_FOUND;
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), pqKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmPaCode::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    record.m_altValue[0] = GuiDestinationType(static_cast<int16_t>(m_destinationType));
    record.m_altValue[1] = m_destinationId;
    std::snprintf(record.m_altName[1], sizeof record.m_altName[1], "%.67s", -m_destinationName);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

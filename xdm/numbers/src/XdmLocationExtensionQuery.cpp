// The query side of the location extension model: queries in prefix or
// destination order with keyset paging over prefix, plan, destination id
// and type, counts under the request's fields, per HOME_DN destination or
// per plan, and the query list with its names.
#include "XdmLocationExtensionModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr int32_t kLqPrefixOrder = 4;
constexpr int32_t kLqDestinationOrder = 5;
constexpr int kLqAllow = XdmModel::XDM_ALLOW_DEFAULT;

const char* lqxKeyword() { return xdmCategoryName(XDM_MODEL_PNP_LOCATION_EXTENSION); }

// An equality, or a pattern match when the text holds "%" ('_' stays a
// plain character).
void lqxCompare(sXdmCondition& c, const char* column, const std::string& text) { c.addName(column, text); }

struct sLqKey
{
    const char* m_column;
    bool m_text;
    std::string m_textValue;
    int32_t m_number;
};

void lqxKeyTerm(sXdmCondition& c, const sLqKey& key, bool greater)
{
    if (greater)
    {
        const std::string test = std::string(key.m_column) + " > ?";
        if (key.m_text)
            c.add(test.c_str(), key.m_textValue);
        else
            c.add(test.c_str(), static_cast<int>(key.m_number));
    }
    else if (key.m_text)
        lqxCompare(c, key.m_column, key.m_textValue);
    else
        c.add((std::string(key.m_column) + " = ?").c_str(), static_cast<int>(key.m_number));
}
} // namespace

XdmCatalogEnum XdmLocationExtension::parseQuery(const void* payload, int32_t length)
{
    XdmQueryLocationExtension_t record;
    if (!xdmDecodeExact(record, payload, length, 22, "XdmLocationExtension::parseQuery"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_objectBytes = XdmLocationExtension_t::IMAGE_SIZE;
    record.m_destinationType = static_cast<int16_t>(XlaDestinationType(record.m_destinationType));
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_id = record.m_id;
    m_prefix = xdmFieldText(record.m_prefix).c_str();
    m_numberPlanId = record.m_numberPlanId;
    m_numberPlanName = xdmFieldText(record.m_numberPlanName).c_str();
    m_locationCodeId = record.m_locationCodeId;
    m_code = xdmFieldText(record.m_locationCode).c_str();
    m_e164Prefix = xdmFieldText(record.m_e164Prefix).c_str();
    m_destinationId = record.m_destinationId;
    m_destinationName = xdmFieldText(record.m_destinationName).c_str();
    m_destinationType = record.m_destinationType;
    m_order = record.m_ownSortType == 1 ? kLqDestinationOrder : kLqPrefixOrder;
    m_sortType = m_order;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmLocationExtension::parseCount"))
        return XDM_CAT_BAD_RECORD_SIZE;
    m_numberPlanId = record.m_altValue[0];
    m_numberPlanName = xdmFieldText(record.m_altName[0]).c_str();
    m_locationCodeId = record.m_altValue[1];
    m_code = xdmFieldText(record.m_altName[1]).c_str();
    m_destinationType = XlaDestinationType(static_cast<int16_t>(record.m_altValue[2]));
    m_destinationId = record.m_altValue[3];
    m_destinationName = xdmFieldText(record.m_altName[3]).c_str();
    m_e164Prefix = xdmFieldText(record.m_altName[4]).c_str();
    m_id = record.m_altValue[5];
    m_prefix = xdmFieldText(record.m_altName[5]).c_str();
    m_queryType = record.m_altValue[6];
    m_order = record.m_altValue[7] == 1 ? kLqDestinationOrder : kLqPrefixOrder;
    m_sortType = m_order;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!XdmModel::validateCode(m_prefix, m_extensionRule, kLqAllow) ||
        !XdmModel::validateName(m_numberPlanName, kLqAllow))
    {
        identify();
        return refuse(static_cast<XdmCatalogEnum>(759), 759, -m_identifier);
    }
    if (!XdmModel::validateName(m_subscriberName, kLqAllow))
    {
        AucString text(0);
        XdmModel::identify(text, m_subscriberId, m_subscriberName);
        return refuse(static_cast<XdmCatalogEnum>(760), 760, -text);
    }
    if (!XdmDestination::validateType(m_destinationType, kLqAllow) ||
        !XdmModel::validateName(m_destinationName, kLqAllow))
    {
        AucString text(0);
        XdmDestination::identify(text, m_destinationId, m_destinationName, m_destinationType);
        return refuse(static_cast<XdmCatalogEnum>(766), 766, -text);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    sXdmCondition identity;
    if (m_numberPlanId > 0 || m_numberPlanName.length() > 0)
    {
        XdmCatalogEnum found = XDM_CAT_SUCCESS;
        // The key only: the stored row's other fields are no filter.
        if (m_id > 0 || m_prefix.length() > 0)
            found = populate(platform, database, m_id, m_numberPlanId, m_prefix, m_numberPlanName);
        else
            found = populatePlan(platform, database);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
    }
    else if (m_prefix.length() == 0 && m_id > 0)
        identity.add("EXT_ID = ?", static_cast<int>(m_id));
    sXdmCondition attributes;
    if (m_locationCodeId >= 1 || m_code.length() > 0)
    {
        AucString planName(0);
        planName = m_numberPlanName;
        int32_t planId = m_numberPlanId;
        const XdmCatalogEnum found =
            XdmLocationCode::populate(platform, database, m_locationCodeId, planId, m_code, planName);
        if (found != XDM_CAT_SUCCESS)
            return write(platform, database, 0, found, nullptr);
        attributes.add("EXT_LOCATION_CODE = ?", static_cast<int>(m_locationCodeId));
    }
    if (m_e164Prefix.length() > 0)
        attributes.add("EXT_E164_PREFIX = ?", std::string(-m_e164Prefix));
    if (m_destinationType >= 0 && (m_destinationId >= 1 || m_destinationName.length() > 0) &&
        XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType, nullptr) !=
            XDM_CAT_SUCCESS)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Error populating detination with id= %d, name= %s, and type= %d",
                         __func__, __LINE__, static_cast<int>(m_destinationId), -m_destinationName,
                         static_cast<int>(m_destinationType));
    const bool byDestination = m_order == kLqDestinationOrder;
    const std::string order = byDestination ? "EXT_DEST_TYPE, EXT_DEST_ID, EXT_PREFIX" : "EXT_PREFIX";
    if (!byDestination && m_destinationType >= 0)
    {
        attributes.add("EXT_DEST_TYPE = ?", static_cast<int>(m_destinationType));
        if (m_destinationId > 0)
            attributes.add("EXT_DEST_ID = ?", static_cast<int>(m_destinationId));
    }
    std::vector<sLqKey> keys;
    if (m_prefix.length() > 0)
        keys.push_back({"EXT_PREFIX", true, -m_prefix, 0});
    if (m_numberPlanId > 0)
        keys.push_back({"EXT_NUMBER_PLAN", true, std::to_string(m_numberPlanId), 0});
    if (byDestination && m_destinationId > 0)
        keys.push_back({"EXT_DEST_ID", false, "", m_destinationId});
    if (byDestination && m_destinationType >= 0)
        keys.push_back({"EXT_DEST_TYPE", false, "", m_destinationType});
    // The key condition from the paging key on: the paging key after its
    // value (query type 2), the later keys equal to theirs.
    const auto keyed = [&](std::size_t from, bool retry) {
        sXdmCondition c;
        for (std::size_t i = from; i < keys.size(); ++i)
        {
            const bool greater = i == from && m_queryType == 2;
            if (!greater && retry)
                lqxCompare(c, keys[i].m_column, keys[i].m_text ? keys[i].m_textValue
                                                               : std::to_string(keys[i].m_number));
            else
                lqxKeyTerm(c, keys[i], greater);
        }
        sXdmCondition where;
        where.add(identity);
        where.add(attributes);
        where.add(c);
        return where;
    };
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t read = 0;
    // Query types 1-3 ask for one row (the first, or the next after the key).
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_PNP_LOCATION_EXTENSION,
                                                "PNP_LOCATION_EXTENSION_T", keyed(0, false), order, &m_paging, bytes,
                                                rows, read, m_queryType);
    for (std::size_t paging = 1; m_queryType == 2 && !keys.empty() && (data == nullptr || rows == 0) &&
                                 paging < keys.size();
         ++paging)
        data = xdmRowsWhere(&platform, database, XDM_MODEL_PNP_LOCATION_EXTENSION, "PNP_LOCATION_EXTENSION_T",
                            keyed(paging, true), order, &m_paging, bytes, rows, read, m_queryType);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (data != nullptr && rows >= 1)
    {
        platform.statistics().addQueried(XDM_MODEL_PNP_LOCATION_EXTENSION, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_PNP_LOCATION_EXTENSION);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmLocationExtension::query", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows),
                              lqxKeyword());
            result = static_cast<XdmCatalogEnum>(3);
        }
        m_objectBytes = XdmLocationExtension_t::IMAGE_SIZE;
    }
    else
    {
        rows = 0;
        if (read != 0 && read != XDM_CAT_NOT_FOUND)
            result = static_cast<XdmCatalogEnum>(read);
    }
    count = result == XDM_CAT_SUCCESS ? rows : 0;
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmLocationExtension::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmLocationExtension_t>();
    if (!record->set(row))
    {
        XDM_TRACE_CATALOG("XdmLocationExtension::assignQuery", XDM_LEVEL_ERROR, 1066, lqxKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    if (m_rowCompletion && m_commandType == XDM_COMMAND_QUERY)
    {
        record->setNumberPlan(-m_numberPlanName);
        if (record->m_locationCodeId > 0)
        {
            int32_t id = record->m_locationCodeId;
            int32_t planId = record->m_numberPlanId;
            AucString code(0), planName(0);
            if (XdmLocationCode::populate(platform, database, id, planId, code, planName) == XDM_CAT_SUCCESS)
                record->setLocationCode(-code);
        }
        if (record->m_subscriberId > 0)
        {
            int32_t id = record->m_subscriberId;
            AucString name(0);
            if (XdmModel::populate(platform, database, id, name, XDM_MODEL_SUBSCRIBER_PROFILE, nullptr) ==
                XDM_CAT_SUCCESS)
                record->setSubscriber(-name);
        }
        int32_t id = record->m_destinationId;
        AucString name(0);
        if (XdmDestination::populate(platform, database, id, name, record->m_destinationType, nullptr) ==
            XDM_CAT_SUCCESS)
            record->setDestination(-name);
    }
    m_extensions.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    if (m_queryType == 3 || m_queryType == 2)
    {
        const bool first = m_queryType == 3;
        if (m_order != kLqDestinationOrder)
        {
            // Per plan: a count taken is answered with the count as every
            // successful count is; a refusal keeps the reply it wrote.
            const XdmCatalogEnum result = countPlan(
                platform, database, count, first, "select count(*) from PNP_LOCATION_EXTENSION_T where EXT_NUMBER_PLAN = ?");
            if (result == XDM_CAT_SUCCESS)
                xdmCatalogReply(m_reply, 59, static_cast<int>(count), lqxKeyword());
            return result;
        }
        bool flags[34] = {};
        flags[12] = true;
        XdmCatalogEnum result =
            first ? XdmDestination::getFirst(platform, database, m_destinationId, m_destinationName,
                                             m_destinationType, flags, false)
                  : XdmDestination::getNext(platform, database, m_destinationId, m_destinationName,
                                            m_destinationType, flags, false);
        if (result == XDM_CAT_SUCCESS)
        {
            int32_t rows = 0;
            if (xdmCountBound(platform, database,
                              "select count(*) from PNP_LOCATION_EXTENSION_T where EXT_DEST_TYPE = ? and"
                              " EXT_DEST_ID = ?",
                              {static_cast<int>(m_destinationType), static_cast<int>(m_destinationId)}, rows))
                count = rows;
            else
                result = static_cast<XdmCatalogEnum>(1026);
        }
        xdmCatalogReply(m_reply, 59, static_cast<int>(count), lqxKeyword());
        return result;
    }
    std::string where;
    DBBindList binds;
    populate(platform, database, m_id, m_numberPlanId, m_prefix, m_numberPlanName, &where, &binds);
    sXdmCondition c;
    if (m_numberPlanId > 0)
    {
        c.add("EXT_NUMBER_PLAN = ?", static_cast<int>(m_numberPlanId));
        if (m_id > 0)
            c.add("EXT_ID = ?", static_cast<int>(m_id));
    }
    else if (m_id > 0)
        c.add("EXT_ID = ?", static_cast<int>(m_id));
    // Without plan or id the look-up's condition holds at most the prefix,
    // which the comparison below states (a pattern too).
    if (m_prefix.length() > 0)
        lqxCompare(c, "EXT_PREFIX", -m_prefix);
    if (m_locationCodeId >= 1 || m_code.length() > 0)
    {
        AucString planName(0);
        planName = m_numberPlanName;
        int32_t planId = m_numberPlanId;
        if (XdmLocationCode::populate(platform, database, m_locationCodeId, planId, m_code, planName) ==
            XDM_CAT_SUCCESS)
            c.add("EXT_LOCATION_CODE = ?", static_cast<int>(m_locationCodeId));
    }
    if (m_e164Prefix.length() > 0)
        lqxCompare(c, "EXT_E164_PREFIX", -m_e164Prefix);
    if (m_destinationType >= 0)
    {
        c.add("EXT_DEST_TYPE = ?", static_cast<int>(m_destinationType));
        if ((m_destinationId >= 1 || m_destinationName.length() > 0) &&
            XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                     nullptr) == XDM_CAT_SUCCESS)
            c.add("EXT_DEST_ID = ?", static_cast<int>(m_destinationId));
    }
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "PNP_LOCATION_EXTENSION_T", c, rows))
        return refuse(static_cast<XdmCatalogEnum>(741), 753);
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), lqxKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmLocationExtension::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    if (m_order == kLqDestinationOrder)
    {
        record.m_altValue[2] = GuiDestinationType(static_cast<int16_t>(m_destinationType));
        record.m_altValue[3] = m_destinationId;
        std::snprintf(record.m_altName[3], sizeof record.m_altName[3], "%.67s", -m_destinationName);
    }
    else
    {
        record.m_altValue[0] = m_numberPlanId;
        std::snprintf(record.m_altName[0], sizeof record.m_altName[0], "%.67s", -m_numberPlanName);
    }
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

// The destination base: type vocabulary, identification, checks and the
// resolution of destination triples.
#include "XdmDestinationModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmLocationCodeModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kDstNotResolved = static_cast<XdmCatalogEnum>(407);
constexpr XdmCatalogEnum kDstOtherIpType = static_cast<XdmCatalogEnum>(408);
constexpr int kDstCatalogTypeMismatch = 409;
constexpr int kDstCatalogResolving = 1022;
constexpr int kDstCatalogResolved = 1023;
constexpr int kDstCatalogUnresolved = 1027;
constexpr const char* kDstKeyword = "E164 destination";

// The category of each type 0..32.
constexpr signed char kDstCategories[33] = {
    51, 8, 8, 9, 0, 8, -1, 8, 56, 53, 54, -1, 5, 21, -1, 21, 21,
    24, 59, -1, -1, 29, 36, 31, 31, -1, 9, 42, 59, 9, 43, -1, 49,
};
} // namespace

int32_t XdmDestination::getDestinationCategory(const int32_t& type)
{
    return type >= 0 && type <= 32 ? kDstCategories[type] : -1;
}

XdmCatalogEnum XdmDestination::identify(AucString& text, int32_t id, const AucString& name, int32_t type)
{
    AucString model(96);
    const XdmCatalogEnum result = XdmModel::identify(model, id, name);
    char out[128];
    std::snprintf(out, sizeof(out), "%s/%s", -model, StrDestinationType(static_cast<int16_t>(type)));
    text = out;
    return result;
}

void XdmDestination::getMediaGatewayFilter(AucString& condition)
{
    std::string text = -condition;
    if (!text.empty())
        text += " and ";
    text += "MEDIA_GATEWAY_TYPE = 2 and MG_USAGE_TYPE = 3";
    condition = text.c_str();
}

bool XdmDestination::validateType(int32_t type, int allowDefault)
{
    const int32_t lowest = allowDefault == XDM_ALLOW_DEFAULT ? -3 : 0;
    return type >= lowest && type <= 35 && type != TYPE_VOID;
}

bool XdmDestination::validateLength(const AucString& name, int32_t type, int allowDefault)
{
    const int32_t length = name.length();
    if (length == 0)
        return true;
    if (type == 0 || (type < 0 && allowDefault == XDM_ALLOW_DEFAULT))
        return length <= 67;
    if (type == TYPE_SERVICE)
        return length <= 24;
    return length <= 15;
}

XdmCatalogEnum XdmDestination::populateDefault(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                               AucString& name, int32_t type, const char* defaultName,
                                               AucString* condition)
{
    const char* fn = "XdmDestination::populateDefault";
    if (condition != nullptr)
        condition->clear(false);
    int32_t stored = 0;
    const DBBindList key = {std::string(defaultName), static_cast<int>(type)};
    const char* const select = "select DEST_ID from E164_IP_DEST_T where DEST_NAME = ? and DEST_TYPE = ?";
    bool found = xdmCountBound(platform, database, select, key, stored);
    if (!found)
    {
        // The built-in row exists once per database: written by the first
        // command that needs it, with that command's changes.
        database.executeBound(platform,
                              "insert into E164_IP_DEST_T(DEST_NAME, DEST_ID, DEST_TYPE, DEST_SERVICE)"
                              " select ?, (select coalesce(MAX(DEST_ID), 0) + 1 from E164_IP_DEST_T), ?, 0"
                              " where not exists (select 1 from E164_IP_DEST_T where DEST_NAME = ? and DEST_TYPE = ?)",
                              "%s%d%s%d", {std::string(defaultName), static_cast<int>(type), std::string(defaultName),
                                           static_cast<int>(type)});
        found = xdmCountBound(platform, database, select, key, stored);
    }
    if (condition != nullptr)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "DEST_NAME = '%s' and DEST_TYPE = %d", defaultName, type);
        *condition = text;
    }
    const bool callerNamedIt =
        (id == 0 || id == stored) && (name.length() == 0 || std::strcmp(-name, defaultName) == 0);
    if (!found || !callerNamedIt)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kDstCatalogUnresolved, "IP destination", defaultName);
        return kDstNotResolved;
    }
    id = stored;
    name = defaultName;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                        AucString& name, int32_t type, int32_t& planId, AucString& planName,
                                        AucString* condition)
{
    constexpr int32_t kHomeLocation = 21;
    if (type != kHomeLocation || (planId < 1 && planName.length() == 0))
        return populate(platform, database, id, name, type, condition);
    AucString text(128);
    identify(text, id, name, type);
    XDM_TRACE_CATALOG("XdmDestination::populate", XDM_LEVEL_FLOW, kDstCatalogResolving, kDstKeyword, -text);
    std::string where;
    const XdmCatalogEnum result = XdmLocationCode::populate(platform, database, id, planId, name, planName, &where);
    if (condition != nullptr)
        *condition = where.c_str();
    return result;
}

XdmCatalogEnum XdmDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                        AucString& name, int32_t type, AucString* condition)
{
    const char* fn = "XdmDestination::populate";
    AucString text(128);
    identify(text, id, name, type);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kDstCatalogResolving, kDstKeyword, -text);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    switch (type)
    {
    case TYPE_UNASSIGNED:
        result = populateDefault(platform, database, id, name, type, "_Unassigned", condition);
        break;
    case TYPE_SUBSCRIBER:
        result = populateDefault(platform, database, id, name, type, "_Subscriber", condition);
        break;
    case TYPE_VACANT:
    case TYPE_ENUM:
    case TYPE_HOME_EXTENSION:
    case TYPE_PROFILE_ONLY:
        // No object behind these types (the condition is left as it was).
        id = 0;
        name.clear(false);
        break;
    case TYPE_MEDIA_GATEWAY:
        result = XdmModel::populate(platform, database, id, name, XDM_MODEL_MEDIA_GATEWAY, nullptr);
        break;
    default:
    {
        const int32_t category = getDestinationCategory(type);
        if (category < 0)
        {
            result = kDstNotResolved;
            break;
        }
        if (type == TYPE_SERVICE && name.length() > 0)
            normalizeServiceName(name);
        if (XdmModel::populate(platform, database, id, name, category, condition) != XDM_CAT_SUCCESS)
        {
            result = kDstNotResolved;
            break;
        }
        if (category != XDM_MODEL_IP_DESTINATION)
            break;
        int32_t storedType = 0;
        if (!xdmCountBound(platform, database, "select DEST_TYPE from E164_IP_DEST_T where DEST_ID = ?",
                           {static_cast<int>(id)}, storedType))
            result = kDstNotResolved;
        else if (storedType != type)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kDstCatalogTypeMismatch, -name, static_cast<int>(id),
                              StrDestinationType(static_cast<int16_t>(type)));
            result = kDstOtherIpType;
        }
        break;
    }
    }
    identify(text, id, name, type);
    if (result == XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kDstCatalogResolved, kDstKeyword, -text);
    else
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kDstCatalogUnresolved, kDstKeyword, -text);
    return result;
}
namespace
{
int32_t walkCategory(int32_t type, bool groupLevel)
{
    if (groupLevel && type == 9)
        return XDM_MODEL_TRUNK_GROUP;
    if (groupLevel && type == 10)
        return XDM_MODEL_MEDIA_GATEWAY;
    return XdmDestination::getDestinationCategory(type);
}

// The first object of the type's category whose id is above `after`, under
// the type's condition: 1 found (id and name filled), 0 none.
int firstDestinationAfter(XdmPlatform& platform, XdmDatabaseServer& database, int32_t type, bool groupLevel,
                          bool serviceOnly, bool circuitName, int32_t after, int32_t& id, AucString& name)
{
    const int32_t category = walkCategory(type, groupLevel);
    if (category < 0)
        return 0;
    const short c = static_cast<short>(category);
    const std::string idColumn = database.getId(c);
    std::string where = idColumn + " > ?";
    if (type == 13)
        where += " and " + idColumn + " in (301, 302)";
    if (type == XdmDestination::TYPE_SERVICE && serviceOnly)
        where += " and DEST_TYPE = 5";
    if (type == XdmDestination::TYPE_MEDIA_GATEWAY && groupLevel)
        where += " and MEDIA_GATEWAY_TYPE = 2 and MG_USAGE_TYPE = 3";
    int32_t found = 0;
    if (!xdmCountBound(platform, database,
                       ("select " + idColumn + " from " + database.getTable(c) + " where " + where + " order by " +
                        idColumn + " limit 1")
                           .c_str(),
                       {static_cast<int>(after)}, found))
        return 0;
    AucString text(128);
    if (database.retrieveName(text, found, platform, c) != XDM_CAT_SUCCESS)
        return 0;
    std::string full = -text;
    if (type == XdmDestination::TYPE_MEDIA_GATEWAY && !groupLevel && circuitName)
    {
        AucString circuit(32);
        char condition[48];
        std::snprintf(condition, sizeof(condition), "UNIQUE_INDEX = %d", found);
        if (database.retrieveValue(circuit, "MG_CIRCUIT_ID", condition, platform, XDM_MODEL_MEDIA_GATEWAY_CIRCUIT) !=
            XDM_CAT_SUCCESS)
            return 0;
        full += std::string(".") + -circuit;
    }
    id = found;
    name = full.c_str();
    return 1;
}

XdmCatalogEnum walkReset(int32_t& id, AucString& name, int32_t& type)
{
    type = -1;
    id = 0;
    name.clear(false);
    return XDM_CAT_NOT_FOUND;
}

// The cursor's object resolved in place.
bool resolveCursor(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, AucString& name, int32_t type,
                   bool groupLevel)
{
    if (groupLevel)
        return XdmModel::populate(platform, database, id, name, walkCategory(type, true), nullptr) == XDM_CAT_SUCCESS;
    AucString own(128);
    own = name;
    // A circuit's walk name carries its circuit id: resolved by the id.
    if (type == XdmDestination::TYPE_MEDIA_GATEWAY && id >= 1)
        own.clear(false);
    return XdmDestination::populate(platform, database, id, own, type, nullptr) == XDM_CAT_SUCCESS;
}
} // namespace

XdmCatalogEnum XdmDestination::getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                        AucString& name, int32_t& type, const bool* flags, bool groupLevel)
{
    if (flags == nullptr)
        return XDM_CAT_NOT_FOUND;
    if (type >= 0)
    {
        if (id >= 1 || name.length() > 0)
            return resolveCursor(platform, database, id, name, type, groupLevel) ? XDM_CAT_SUCCESS
                                                                                 : XDM_CAT_NOT_FOUND;
        if (type == TYPE_VACANT || type == TYPE_ENUM)
        {
            id = 0;
            name.clear(false);
            return XDM_CAT_SUCCESS;
        }
        return firstDestinationAfter(platform, database, type, groupLevel, true, true, 0, id, name) == 1
                   ? XDM_CAT_SUCCESS
                   : XDM_CAT_NOT_FOUND;
    }
    for (int32_t t = 0; t <= 33; ++t)
    {
        if (!flags[t])
            continue;
        type = t;
        // Vacant and ENUM designate no object, at group level too (as the
        // walk reaches them from an earlier type).
        if (t == TYPE_VACANT || t == TYPE_ENUM)
        {
            id = 0;
            name.clear(false);
            return XDM_CAT_SUCCESS;
        }
        if (firstDestinationAfter(platform, database, t, groupLevel, false, false, 0, id, name) == 1)
            return XDM_CAT_SUCCESS;
    }
    return walkReset(id, name, type);
}

XdmCatalogEnum XdmDestination::getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                       AucString& name, int32_t& type, const bool* flags, bool groupLevel)
{
    if (flags == nullptr)
        return XDM_CAT_NOT_FOUND;
    if (type < 0)
        return getFirst(platform, database, id, name, type, flags, groupLevel);
    if (id >= 1 || name.length() > 0)
    {
        if (!resolveCursor(platform, database, id, name, type, groupLevel))
            return XDM_CAT_NOT_FOUND;
        if (firstDestinationAfter(platform, database, type, groupLevel, false, true, id, id, name) == 1)
            return XDM_CAT_SUCCESS;
    }
    for (int32_t t = type + 1; t <= 33; ++t)
    {
        type = t;
        id = 0;
        name.clear(false);
        if (flags[t] && getFirst(platform, database, id, name, type, flags, groupLevel) == XDM_CAT_SUCCESS)
            return XDM_CAT_SUCCESS;
    }
    return walkReset(id, name, type);
}
} // namespace XDM

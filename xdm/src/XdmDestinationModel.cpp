// The destination base: type vocabulary, identification, checks and the
// resolution of destination triples.
#include "XdmDestinationModel.h"

#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstdio>
#include <cstring>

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
                              " select ?, (select IFNULL(MAX(DEST_ID), 0) + 1 from E164_IP_DEST_T), ?, 0"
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
        // No object behind these types.
        id = 0;
        name.clear(false);
        return XDM_CAT_SUCCESS;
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
} // namespace XDM

// The alias model base: alias name and type rules, normalisation and
// identification.
#include "XdmAliasModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmServerTrace.h"
#include "XdmStringManip.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
XdmAlias::XdmAlias()
{
    m_fileName = "AliasFile";
    XdmAlias::clear(false);
}

void XdmAlias::clear(bool derived)
{
    m_nodeId = 0;
    m_aliasId = 0;
    m_nodeName = "";
    m_aliasName = "";
    m_aliasType = -1;
    m_nodeAccAuth = -1;
    m_aliasIds.clear();
    m_queryList.clear();
    if (derived)
        XdmModel::clear(derived);
}

bool XdmAlias::normalizeAlias(const char* alias, std::size_t length, char* out, std::size_t outSize)
{
    const char* fn = "XdmAlias::normalizeAlias";
    if (out == nullptr || outSize == 0 || alias == nullptr || length == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid input", fn, __LINE__);
        return false;
    }
    std::string user;
    std::string host;
    bool hasAt = false;
    if (!XdmNode::splitSipUri(alias, static_cast<int32_t>(length), user, host, hasAt))
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Invalid alias", fn, __LINE__);
    char bracketed[XDM_ALIAS_TEXT_SIZE];
    XdmNode::addBracketsToIpAddress(host.c_str(), bracketed, sizeof(bracketed));
    if (hasAt && alias[length - 1] == '@')
        // Nothing after the at sign: the split's stand-in host (the whole
        // alias) would double the text, so the alias stays as it is.
        std::snprintf(out, outSize, "%.*s", static_cast<int>(length), alias);
    else if (user.empty())
        std::snprintf(out, outSize, "%s", bracketed);
    else
        std::snprintf(out, outSize, "%s@%s", user.c_str(), bracketed);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %.*s->%s", fn, __LINE__, static_cast<int>(length), alias, out);
    return true;
}

bool XdmAlias::validateName(const AucString& name, AucString& reply, int strictness)
{
    const char* fn = "XdmAlias::validateName";
    const char* text = -name;
    for (const char* c = text; *c != '\0'; ++c)
    {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte > 0x20 && byte < 0x7F)
            continue;
        char line[200];
        std::snprintf(line, sizeof(line), "%.140s has invalid character %c", text, *c);
        reply = line;
        return false;
    }
    std::string user;
    std::string host;
    bool hasAt = false;
    XdmNode::splitSipUri(text, name.length(), user, host, hasAt);
    if (!user.empty())
    {
        if (user.size() > static_cast<std::size_t>(XdmNode::XDM_USER_MAX))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s of %s is longer than %d", fn, __LINE__, user.c_str(), text,
                             XdmNode::XDM_USER_MAX);
            return false;
        }
        std::string error;
        if (!XdmNode::validateHost(host.c_str(), error))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Invalid alias: %s", fn, __LINE__, error.c_str());
            return false;
        }
    }
    return name.length() > 0 || strictness == XDM_ALLOW_DEFAULT;
}

bool XdmAlias::validateType(int32_t type, int strictness)
{
    if (type == XDM_ALIAS_SIP_URL)
        return true;
    return strictness == XDM_ALLOW_DEFAULT && type >= -3 && type <= -1;
}

XdmCatalogEnum XdmAlias::identify(AucString& out, int32_t id, const AucString& name, int32_t type)
{
    XdmModel::identify(out, id, name);
    if (type != -1)
    {
        const int16_t shortType = static_cast<int16_t>(type);
        const std::string text = std::string(-out) + "[" + StrAliasType(shortType) + "]";
        out = text.c_str();
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::identify() { return identify(m_identifier, m_aliasId, m_aliasName, m_aliasType); }

void XdmAlias::trimAndNormalizeAlias(char* alias, std::size_t length, std::size_t outSize)
{
    const char* fn = "XdmAlias::trimAndNormalizeAlias";
    if (alias == nullptr)
        return;
    char work[XDM_ALIAS_TEXT_SIZE];
    const std::size_t given = strnlen(alias, length);
    if (given > 0 && given < sizeof(work) &&
        XdmStringManip::trimSpaces(work, sizeof(work), alias, static_cast<unsigned>(given)))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> alias [%.*s] after trimming: [%s]", fn, __LINE__,
                         static_cast<int>(given), alias, work);
    else
    {
        const std::size_t copied = given < sizeof(work) - 1 ? given : sizeof(work) - 1;
        std::memcpy(work, alias, copied);
        work[copied] = '\0';
    }
    normalizeAlias(work, std::strlen(work), alias, outSize);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> alias [%s] after normalizing: [%s]", fn, __LINE__, work, alias);
}
namespace
{
constexpr XdmCatalogEnum kAliasDecodeFailed = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum kAliasBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kAliasNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kAliasBadNodeName = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kAliasBadName = static_cast<XdmCatalogEnum>(33);
constexpr XdmCatalogEnum kAliasBadType = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kAliasBadQuery = static_cast<XdmCatalogEnum>(36);
constexpr int kAliasCatalogParseCreate = 20;
constexpr int kAliasCatalogParseRemove = 22;
constexpr int kAliasCatalogParseQuery = 23;
constexpr int kAliasCatalogParseCount = 25;
constexpr int kAliasCatalogBadNodeName = 300;
constexpr int kAliasCatalogBadType = 303;
constexpr int kAliasCatalogNoRows = 60;
constexpr int kAliasCatalogRowsTaken = 1063;
constexpr int kAliasCatalogRowsRefused = 1064;
constexpr int kAliasCatalogReadFailed = 1065;
constexpr int kAliasCatalogRowUndecodable = 1066;
constexpr XdmCatalogEnum kAliasRowsRefused = static_cast<XdmCatalogEnum>(45);
constexpr XdmCatalogEnum kAliasRowUndecodable = static_cast<XdmCatalogEnum>(1066);
constexpr XdmCatalogEnum kAliasNodeUnknown = static_cast<XdmCatalogEnum>(294);

// An ALIAS_T row (ALIAS 132, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE,
// CUSTOMER) into an alias record. Registration type and customer are taken
// only for the endpoint and endpoint-alias models (model type below 2, set
// in the record's registration field beforehand), else both are 0.
constexpr int32_t kAliasRowWidth = 152;
bool aliasFromRow(XdmAlias_t& alias, const char* row)
{
    if (row == nullptr)
        return false;
    const bool withRegistration = alias.m_registration < 2;
    xdmRowText(alias.m_aliasName, row, 0, 132);
    alias.m_aliasId = xdmRowInt(row, 132);
    alias.m_aliasType = static_cast<int16_t>(xdmRowInt(row, 136));
    alias.m_nodeId = xdmRowInt(row, 140);
    alias.m_registration = withRegistration ? static_cast<int16_t>(xdmRowInt(row, 144)) : 0;
    alias.m_customerId = withRegistration ? xdmRowInt(row, 148) : 0;
    alias.m_nodeName[0] = '\0';
    alias.m_customerName[0] = '\0';
    return true;
}

// The records' counts, bounded to their room.
int32_t boundedAliasCount(int32_t count) { return count < 0 ? 0 : (count > XDM_MAX_ALIASES ? XDM_MAX_ALIASES : count); }
} // namespace

XdmCatalogEnum XdmAlias::addAliasIdToList(const XdmAlias_t& alias)
{
    m_aliasIds.add(std::make_unique<XdmAliasId>(alias.m_aliasId, alias.m_aliasName, alias.m_aliasType));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::listAliases(XdmAlias_t* aliases, int32_t count, bool create, const char* function)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> node(id=%d,name=%s), alias(id=%d,name=%s,type=%d)", function, __LINE__,
                     static_cast<int>(m_nodeId), -m_nodeName, static_cast<int>(m_aliasId), -m_aliasName,
                     static_cast<int>(m_aliasType));
    const int32_t bounded = boundedAliasCount(count);
    for (int32_t i = 0; i < bounded; ++i)
    {
        XdmAlias_t& alias = aliases[i];
        // A create's aliases are trimmed and normalised; a remove's are taken
        // as given, records without id and name skipped.
        if (create)
            trimAndNormalizeAlias(alias.m_aliasName, sizeof(alias.m_aliasName), sizeof(alias.m_aliasName));
        else if (alias.m_aliasId < 1 && alias.m_aliasName[0] == '\0')
            continue;
        if (addAliasIdToList(alias) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(function, XDM_LEVEL_ERROR, static_cast<int>(kAliasDecodeFailed));
            return kAliasDecodeFailed;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> alias[%d]: {node(id=%d,name=%s), alias(name=%s,type=%d)}", function,
                         __LINE__, static_cast<int>(i), static_cast<int>(m_nodeId), -m_nodeName, alias.m_aliasName,
                         static_cast<int>(alias.m_aliasType));
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::parseCreate(const void* payload, int32_t length)
{
    const char* fn = "XdmAlias::parseCreate";
    auto record = std::make_unique<XdmCreateAlias_t>();
    if (!xdmDecodeExact(*record, payload, length, kAliasCatalogParseCreate, fn))
        return kAliasBadPayload;
    m_nodeId = record->m_nodeId;
    m_nodeName = record->m_nodeName;
    const XdmCatalogEnum listed = listAliases(record->m_aliases, record->m_aliasCount, true, fn);
    if (listed != XDM_CAT_SUCCESS)
        return listed;
    m_context = record->m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::parseRemove(const void* payload, int32_t length)
{
    const char* fn = "XdmAlias::parseRemove";
    auto record = std::make_unique<XdmRemoveAlias_t>();
    if (!xdmDecodeExact(*record, payload, length, kAliasCatalogParseRemove, fn))
        return kAliasBadPayload;
    m_id = record->m_aliasId;
    m_aliasId = record->m_aliasId;
    m_nodeId = record->m_nodeId;
    m_nodeName = record->m_nodeName;
    const XdmCatalogEnum listed = listAliases(record->m_aliases, record->m_aliasCount, false, fn);
    if (listed != XDM_CAT_SUCCESS)
        return listed;
    m_context = record->m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmAlias::parseQuery";
    m_objectBytes = XdmAlias_t::IMAGE_SIZE;
    XdmQueryAlias_t record;
    if (!xdmDecodeExact(record, payload, length, kAliasCatalogParseQuery, fn))
        return kAliasBadPayload;
    if (setQuery(&record) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, static_cast<int>(kAliasBadQuery));
        return kAliasBadQuery;
    }
    m_aliasId = record.m_aliasId;
    m_aliasName = record.m_aliasName;
    m_aliasType = record.m_aliasType;
    m_nodeId = record.m_nodeId;
    m_nodeAccAuth = record.m_nodeAccountAuth;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> node(id=%d), alias(id=%d,name=%s,type=%d), nodeAccAuth=%d", fn, __LINE__,
                     static_cast<int>(m_nodeId), static_cast<int>(m_aliasId), -m_aliasName,
                     static_cast<int>(m_aliasType), static_cast<int>(m_nodeAccAuth));
    const int32_t count = boundedAliasCount(record.m_nodeCount);
    for (int32_t i = 0; i < count; ++i)
    {
        addName(record.m_nodeNames[i]);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> nodeName[%d]: %s", fn, __LINE__, static_cast<int>(i),
                         record.m_nodeNames[i]);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::parseCount(const void* payload, int32_t length)
{
    const char* fn = "XdmAlias::parseCount";
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, kAliasCatalogParseCount, fn))
        return kAliasBadPayload;
    m_aliasType = record.m_restrictionValue;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> aliasType = %d", fn, __LINE__, static_cast<int>(m_aliasType));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_aliasId >= 1)
        return XDM_CAT_SUCCESS;
    for (XdmAliasId* alias = getFirstAlias(); alias != nullptr; alias = getNextAlias())
        if (!validateName(alias->m_name, m_reply, XDM_NO_DEFAULT))
            return kAliasBadName;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::validateCount(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (validateType(m_aliasType, XDM_ALLOW_DEFAULT))
        return XDM_CAT_SUCCESS;
    xdmCatalogReply(m_reply, kAliasCatalogBadType, StrAliasType(static_cast<int16_t>(m_aliasType)));
    return kAliasBadType;
}

XdmCatalogEnum XdmAlias::validateQuery(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    const XdmCatalogEnum type = validateCount(platform, database, flag);
    if (type != XDM_CAT_SUCCESS)
        return type;
    for (const std::string& name : getNames())
    {
        AucString text(17);
        text = name.c_str();
        if (!XdmModel::validateName(text, XDM_NO_DEFAULT))
        {
            identify();
            xdmCatalogReply(m_reply, kAliasCatalogBadNodeName, -m_identifier);
            return kAliasBadNodeName;
        }
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* translation)
{
    return m_aliasId != 0 ? removeSingleton(platform, database, translation)
                          : removeList(platform, database, translation);
}

XdmCatalogEnum XdmAlias::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    return m_queryType == 0 ? queryList(platform, database, count) : querySingleton(platform, database, count);
}

XdmCatalogEnum XdmAlias::retrieveSet(XdmPlatform& /*platform*/, XdmDatabaseServer& database, AucString& condition)
{
    const char* fn = "XdmAlias::retrieveSet";
    const char* keyword = xdmCategoryName(m_modelType);
    int32_t rows = 0;
    int32_t bytes = 0;
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    std::unique_ptr<char[]> data(database.query(rows, bytes, code, static_cast<short>(XDM_MODEL_ENDPOINT_ALIAS),
                                                -condition, "", &m_paging, 4));
    // A read that failed answers its code; one that found no rows is a
    // read of an empty set (addObject takes no rows).
    if (code != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kAliasCatalogReadFailed, keyword);
        return code;
    }
    if (addObject(data.get(), bytes, rows, database) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kAliasCatalogRowsRefused, static_cast<int>(rows), keyword);
        return kAliasRowsRefused;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kAliasCatalogRowsTaken, static_cast<int>(rows), keyword);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::addObject(const char* rows, int32_t bytes, int32_t count, XdmDatabaseServer& database)
{
    const char* fn = "XdmAlias::addObject";
    if (rows == nullptr)
    {
        if (count != 0)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, static_cast<int>(kAliasDecodeFailed));
            return kAliasDecodeFailed;
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kAliasCatalogNoRows, static_cast<int>(count));
        return XDM_CAT_SUCCESS;
    }
    const int32_t configured = database.getTotalBytes(static_cast<short>(XDM_MODEL_ENDPOINT_ALIAS));
    const int32_t rowSize = configured > 0 ? configured : kAliasRowWidth;
    if (rowSize < kAliasRowWidth)
        return kAliasDecodeFailed;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // Whole rows only, as many as both the count and the length allow.
    for (int32_t i = 0, offset = 0; i < count && offset + rowSize <= bytes; ++i, offset += rowSize)
    {
        XdmAlias_t alias;
        alias.m_registration = static_cast<int16_t>(m_modelType);
        if (aliasFromRow(alias, rows + offset))
            result = addAliasIdToList(alias);
        else
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kAliasCatalogRowUndecodable, xdmCategoryName(m_modelType));
            result = kAliasDecodeFailed;
        }
    }
    return result;
}

XdmCatalogEnum XdmAlias::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmAlias_t>();
    record->m_registration = static_cast<int16_t>(m_modelType);
    if (!aliasFromRow(*record, row))
    {
        XDM_TRACE_CATALOG("XdmAlias::assignQuery", XDM_LEVEL_ERROR, kAliasCatalogRowUndecodable,
                          xdmCategoryName(m_modelType));
        return kAliasRowUndecodable;
    }
    // A data download reads no names (its rows go to the translation data
    // by their ids).
    if (m_rowCompletion)
        populateNames(platform, database, *record);
    m_queryList.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::populateNames(XdmPlatform& platform, XdmDatabaseServer& database, XdmAlias_t& record)
{
    int32_t nodeId = record.m_nodeId;
    AucString nodeName(16);
    if (populateParent(platform, database, nodeId, nodeName) != XDM_CAT_SUCCESS)
        return kAliasNodeUnknown;
    std::snprintf(record.m_nodeName, sizeof(record.m_nodeName), "%s", -nodeName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmAlias::populateParent(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& nodeId,
                                        AucString& nodeName)
{
    return XdmModel::populate(platform, database, nodeId, nodeName, XDM_MODEL_ENDPOINT, nullptr);
}

void XdmAlias::guiConvert(XdmBase_t* record)
{
    if (auto* alias = dynamic_cast<XdmAlias_t*>(record))
        alias->guiConvert();
}

void XdmAlias::clearCounts(XdmBaseRef_t* reference)
{
    if (auto* counts = dynamic_cast<XdmAliasRef_t*>(reference))
        counts->clear();
}

int XdmAlias::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* alias = dynamic_cast<XdmAlias_t*>(record);
    return alias != nullptr && file != nullptr && alias->write(file) ? 1 : 0;
}

XdmCatalogEnum XdmAlias::removeList(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) { return kAliasNotServed; }
XdmCatalogEnum XdmAlias::removeSingleton(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*)
{
    return kAliasNotServed;
}
XdmCatalogEnum XdmAlias::queryList(XdmPlatform&, XdmDatabaseServer&, int32_t& count)
{
    count = 0;
    return kAliasNotServed;
}
XdmCatalogEnum XdmAlias::querySingleton(XdmPlatform&, XdmDatabaseServer&, int32_t& count)
{
    count = 0;
    return kAliasNotServed;
}
} // namespace XDM

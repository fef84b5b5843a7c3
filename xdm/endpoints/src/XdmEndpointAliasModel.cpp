// The endpoint alias model: alias rules, create, translation, propagation,
// count and the look-ups of one alias.
#include "XdmEndpointAliasModel.h"

#include "IpSipAlias.h"
#include "RssSubscriber.h"
#include "XdmCommand.h"
#include "XdmConfiguration.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmStringManip.h"
#include "XdmTranslationServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr short kEpAliasCategory = XDM_MODEL_ENDPOINT_ALIAS;
constexpr short kCustomerCategory = XDM_MODEL_CUSTOMER;
constexpr const char* kCentralSbcKey = "Quv/Sip/CentralSbcSupport";

constexpr XdmCatalogEnum kEpAliasBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kEpAliasUnknownCommand = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kEpAliasBadName = static_cast<XdmCatalogEnum>(33);
constexpr XdmCatalogEnum kEpAliasBadType = static_cast<XdmCatalogEnum>(35);
constexpr XdmCatalogEnum kEpAliasExists = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kEpAliasTranslation = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kEpAliasNodeMissing = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kEpAliasPortRefused = static_cast<XdmCatalogEnum>(302);
constexpr XdmCatalogEnum kEpAliasUnreadable = static_cast<XdmCatalogEnum>(323);
constexpr XdmCatalogEnum kEpAliasTooMany = static_cast<XdmCatalogEnum>(325);
constexpr XdmCatalogEnum kEpAliasNotWritten = static_cast<XdmCatalogEnum>(309);
constexpr XdmCatalogEnum kEpAliasCustomerUnread = static_cast<XdmCatalogEnum>(330);
constexpr XdmCatalogEnum kEpAliasNone = static_cast<XdmCatalogEnum>(1026);
constexpr XdmCatalogEnum kEpAliasSeveral = static_cast<XdmCatalogEnum>(1032);

constexpr int kEpAliasCatalogParsePropagate = 26;
constexpr int kEpAliasCatalogPropagateTaken = 19;
constexpr int kEpAliasCatalogCounted = 59;
constexpr int kEpAliasCatalogEndpointType = 211;
constexpr int kEpAliasCatalogNodeMissing = 295;
constexpr int kEpAliasCatalogBadType = 304;
constexpr int kEpAliasCatalogNoRegType = 305;
constexpr int kEpAliasCatalogTooMany = 306;
constexpr int kEpAliasCatalogCreated = 307;
constexpr int kEpAliasCatalogRowWritten = 308;
constexpr int kEpAliasCatalogRowNotWritten = 309;
constexpr int kEpAliasCatalogNotTranslated = 311;
constexpr int kEpAliasCatalogCreating = 312;
constexpr int kEpAliasCatalogExists = 324;
constexpr int kEpAliasCatalogTypeInvalid = 328;
constexpr int kEpAliasCatalogCustomer = 329;
constexpr int kEpAliasCatalogBroadcast = 1126;
constexpr int kEpAliasCatalogPropagateCreate = 1112;
constexpr int kEpAliasCatalogPropagateRemove = 1114;

const char* epAliasKeyword() { return xdmCategoryName(kEpAliasCategory); }

std::string epAliasLowered(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// One text column of ALIAS_T by a bound condition; false when no row.
bool epAliasReadText(XdmPlatform& platform, XdmDatabaseServer& database, const char* column, const char* where,
                   const DBBindList& binds, std::string& out)
{
    DBQueryDescriptor descriptor;
    const cDBEntryFormat format{DB_COL_TEXT, 133};
    descriptor.initialize(&format, 1);
    const std::string select = std::string("select ") + column + " from ALIAS_T where " + where + " limit 1";
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor, select.c_str(), nullptr, 1, binds));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows < 1)
        return false;
    out = std::string(row.get(), ::strnlen(row.get(), 133));
    return true;
}

// One integer by a bound statement; false when no row.
bool epAliasReadInteger(XdmPlatform& platform, XdmDatabaseServer& database, const std::string& select,
                 const DBBindList& binds, int32_t& out)
{
    DBQueryDescriptor descriptor;
    const cDBEntryFormat format{DB_COL_INT32, 4};
    descriptor.initialize(&format, 1);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor, select.c_str(), nullptr, 1, binds));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows < 1)
        return false;
    std::memcpy(&out, row.get(), sizeof out);
    return true;
}

XLA::Alias epAliasXla(const char* name, int32_t type)
{
    XLA::Alias alias;
    alias.m_tag = 1;
    std::snprintf(alias.m_text, sizeof alias.m_text, "%s", name != nullptr ? name : "");
    alias.m_type = type;
    return alias;
}
} // namespace

XdmEndpointAlias::XdmEndpointAlias()
{
    setModelType(kEpAliasCategory);
    XdmEndpointAlias::clear(false);
}

void XdmEndpointAlias::clear(bool derived)
{
    m_customerId = 0;
    m_customerName = "";
    m_registrationType = 0;
    m_customerTaken = false;
    m_xlaAliases.clear();
    if (derived)
        XdmAlias::clear(derived);
}

XdmCatalogEnum XdmEndpointAlias::addAliasIdToList(const XdmAlias_t& alias)
{
    if (!m_customerTaken)
    {
        m_customerTaken = true;
        m_customerId = alias.m_customerId;
        m_customerName =
            std::string(alias.m_customerName, ::strnlen(alias.m_customerName, sizeof alias.m_customerName)).c_str();
    }
    return XdmAlias::addAliasIdToList(alias);
}

bool XdmEndpointAlias::centralSbcSupport(const char* fn, bool atCreate) const
{
    bool on = false;
    if (!XdmConfiguration::readVytParameter(on, kCentralSbcKey))
    {
        if (atCreate)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                             "%s:%d> Cannot read VYT parameter [Quv/Sip/CentralSbcSupport]. Proceeding with alias "
                             "creation",
                             fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> Cannot read VYT parameter [Quv/Sip/CentralSbcSupport], using VytFalse. "
                             "Proceeding with alias creation",
                             fn, __LINE__);
        return false;
    }
    return on;
}

void XdmEndpointAlias::getAliasDbString(AucString& out, const char* alias)
{
    const std::string low = epAliasLowered(alias).substr(0, XDM_ALIAS_TEXT_SIZE);
    out = low.c_str();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s->%s", "XdmEndpointAlias::getAliasDbString", __LINE__,
                     alias != nullptr ? alias : "", low.c_str());
}

bool XdmEndpointAlias::isAliasUnique(XdmPlatform& platform, XdmDatabaseServer& database, const AucString& alias)
{
    AucString low(static_cast<int32_t>(XDM_ALIAS_TEXT_SIZE + 1));
    getAliasDbString(low, -alias);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Search criteria: lower(ALIAS) = '%s'", "XdmEndpointAlias::isAliasUnique",
                     __LINE__, -low);
    int32_t count = 0;
    if (!xdmCountBound(platform, database, "select count(*) from ALIAS_T where lower(ALIAS) = ?",
                       {std::string(-low)}, count))
        return false;
    return count == 0;
}

bool XdmEndpointAlias::validateEndpoint(int32_t endpointType, int32_t aliasType, int strictness)
{
    if (endpointType == 3)
        return aliasType == XDM_ALIAS_SIP_URL || (aliasType == -1 && strictness == XDM_ALLOW_DEFAULT);
    if (aliasType != XDM_ALIAS_SIP_URL)
        return true;
    return endpointType == -1 && strictness == XDM_ALLOW_DEFAULT;
}

XdmCatalogEnum XdmEndpointAlias::validateAlias(XdmPlatform& platform, XdmDatabaseServer& database, const char* name,
                                               int32_t type, int32_t endpointType, const AucString& endpointLabel,
                                               bool centralSbc)
{
    AucString alias(static_cast<int32_t>(XDM_ALIAS_TEXT_SIZE + 1));
    alias = name != nullptr ? name : "";
    if (!isAliasUnique(platform, database, alias))
    {
        xdmCatalogReply(m_reply, kEpAliasCatalogExists, -alias);
        return kEpAliasExists;
    }
    // The translation data keeps 127 characters of an alias: a longer one
    // would meet another alias there under a cut text.
    if (!validateName(alias, m_reply, XDM_NO_DEFAULT) || static_cast<std::size_t>(alias.length()) > MAX_ALIAS_CHARACTERS)
        return kEpAliasBadName;
    AucString label(200);
    if (!validateType(type, XDM_NO_DEFAULT))
    {
        identify(label, 0, alias, type);
        xdmCatalogReply(m_reply, kEpAliasCatalogTypeInvalid, -label);
        return kEpAliasBadType;
    }
    if (!validateEndpoint(endpointType, type, XDM_NO_DEFAULT))
    {
        xdmCatalogReply(m_reply, kEpAliasCatalogEndpointType, StrEndpointType(static_cast<int16_t>(endpointType)),
                        StrAliasType(static_cast<int16_t>(type)), -endpointLabel);
        return kEpAliasBadType;
    }
    if (!centralSbc)
    {
        char copy[XDM_ALIAS_TEXT_SIZE + 1] = {};
        std::snprintf(copy, sizeof copy, "%s", -alias);
        normalizeSipAlias(copy, sizeof copy, SIP_ALIAS_ADD_BRACKETS, 0);
        if (sipAliasHasPort(copy))
        {
            char text[300];
            std::snprintf(text, sizeof text,
                          "Port is not allowed in alias (%.140s) when Quv/Sip/CentralSbcSupport is VytFalse", -alias);
            m_reply = text;
            return kEpAliasPortRefused;
        }
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::validateAliasList(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   const XdmOwnedList<XdmEndpointAliasId>& aliases,
                                                   int32_t endpointType, const AucString& endpointLabel,
                                                   AucString& reply)
{
    if (aliases.size() > MAX_SIP_ALIASES)
    {
        xdmCatalogReply(m_reply, kEpAliasCatalogTooMany, -endpointLabel, static_cast<int>(aliases.size()),
                        MAX_SIP_ALIASES);
        reply = -m_reply;
        return kEpAliasTooMany;
    }
    const bool centralSbc = centralSbcSupport("XdmEndpointAlias::validateAliasList", false);
    for (int32_t i = 0; i < aliases.size(); ++i)
    {
        const XdmEndpointAliasId& alias = aliases.at(i);
        if (validateAlias(platform, database, alias.getName(), alias.getType(), endpointType, endpointLabel,
                          centralSbc) != XDM_CAT_SUCCESS)
        {
            reply = -m_reply;
            return kEpAliasBadType;
        }
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::validateCustomer(XdmPlatform& platform, XdmDatabaseServer& database,
                                                  int32_t customerId, const AucString& customerName)
{
    m_customerId = customerId;
    m_customerName = customerName;
    if (m_customerId < 1 && m_customerName.length() == 0)
        return XDM_CAT_SUCCESS;
    const XdmCatalogEnum found =
        XdmModel::populate(platform, database, m_customerId, m_customerName, kCustomerCategory, nullptr);
    if (found != XDM_CAT_SUCCESS)
    {
        AucString label(100);
        XdmModel::identify(label, m_customerId, m_customerName);
        xdmCatalogReply(m_reply, kEpAliasCatalogCustomer, -label);
        XDM_TRACE_CATALOG("XdmEndpointAlias::validateCustomer", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    }
    return found;
}

XdmCatalogEnum XdmEndpointAlias::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& aliasId,
                                          AucString& name, int32_t& type, AucString* condition)
{
    if (condition != nullptr)
        *condition = "";
    const std::string low = epAliasLowered(-name);
    char readable[300];
    if (aliasId == 0)
    {
        if (name.length() == 0 || type == -1)
            return kEpAliasNone;
        int32_t id = 0;
        if (!epAliasReadInteger(platform, database, "select ALIAS_ID from ALIAS_T where lower(ALIAS) = ? and ALIAS_TYPE = ? limit 1",
                         {low, static_cast<int>(type)}, id))
            return kEpAliasNone;
        aliasId = id;
        std::snprintf(readable, sizeof readable, "lower(ALIAS) = '%.140s' and ALIAS_TYPE = %d", low.c_str(), type);
    }
    else if (name.length() > 0 && type != -1)
    {
        int32_t count = 0;
        if (!xdmCountBound(platform, database,
                           "select count(*) from ALIAS_T where ALIAS_ID = ? and lower(ALIAS) = ? and ALIAS_TYPE = ?",
                           {static_cast<int>(aliasId), low, static_cast<int>(type)}, count))
            return kEpAliasNone;
        if (count == 0)
            return kEpAliasNone;
        if (count > 1)
            return kEpAliasSeveral;
        std::snprintf(readable, sizeof readable, "ALIAS_ID = %d and lower(ALIAS) = '%.140s' and ALIAS_TYPE = %d",
                      aliasId, low.c_str(), type);
    }
    else
    {
        std::string text;
        if (!epAliasReadText(platform, database, "ALIAS", "ALIAS_ID = ?", {static_cast<int>(aliasId)}, text))
            return kEpAliasNone;
        name = text.c_str();
        int32_t read = 0;
        if (!epAliasReadInteger(platform, database, "select ALIAS_TYPE from ALIAS_T where ALIAS_ID = ? limit 1",
                         {static_cast<int>(aliasId)}, read))
            return kEpAliasNone;
        type = read;
        std::snprintf(readable, sizeof readable, "ALIAS_ID = %d", aliasId);
    }
    if (condition != nullptr)
        *condition = readable;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    const char* fn = "XdmEndpointAlias::populate";
    const XdmCatalogEnum found = populate(platform, database, m_aliasId, m_aliasName, m_aliasType, &condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    if (m_registrationType == 0)
    {
        int32_t registration = 0;
        if (!epAliasReadInteger(platform, database, "select REG_TYPE from ALIAS_T where ALIAS_ID = ? limit 1",
                         {static_cast<int>(m_aliasId)}, registration))
        {
            xdmCatalogReply(m_reply, kEpAliasCatalogNoRegType, -m_aliasName);
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
            return kEpAliasUnreadable;
        }
        m_registrationType = static_cast<int16_t>(registration);
    }
    if (m_customerId < 1 && m_customerName.length() == 0)
        return XDM_CAT_SUCCESS;
    if (XdmModel::populate(platform, database, m_customerId, m_customerName, kCustomerCategory, nullptr) !=
        XDM_CAT_SUCCESS)
    {
        AucString label(100);
        XdmModel::identify(label, m_customerId, m_customerName);
        xdmCatalogReply(m_reply, kEpAliasCatalogCustomer, -label);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kEpAliasUnreadable;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::populateParent(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& nodeId,
                                                AucString& nodeName)
{
    return XdmAlias::populateParent(platform, database, nodeId, nodeName);
}

XdmCatalogEnum XdmEndpointAlias::parse(const void* payload, int32_t length)
{
    m_registrationType = 0;
    if (getCommandType() == XDM_COMMAND_PROPAGATE)
        return parsePropagate(payload, length);
    return XdmAlias::parse(payload, length);
}

XdmCatalogEnum XdmEndpointAlias::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateAlias_t record;
    if (!xdmDecodeExact(record, payload, length, kEpAliasCatalogParsePropagate, "XdmEndpointAlias::parsePropagate"))
        return kEpAliasBadPayload;
    setSubCommand(static_cast<XdmCommandCategoryEnum>(record.m_commandCategory));
    m_context = record.getContext();
    m_nodeId = record.m_objectId;
    m_xlaAliases = record.aliases();
    XDM_TRACE_CATALOG("XdmEndpointAlias::parsePropagate", XDM_LEVEL_FLOW, kEpAliasCatalogPropagateTaken);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    const char* fn = "XdmEndpointAlias::validateCreate";
    // The translation data hold 6 aliases of an endpoint: more are refused
    // before any row is written, whether a node is named or not.
    if (m_aliasIds.size() > MAX_SIP_ALIASES)
    {
        AucString node(100);
        XdmModel::identify(node, m_nodeId, m_nodeName);
        xdmCatalogReply(m_reply, kEpAliasCatalogTooMany, -node, static_cast<int>(m_aliasIds.size()), MAX_SIP_ALIASES);
        return traceReply(fn, kEpAliasTooMany, false);
    }
    for (int32_t i = 0; i < m_aliasIds.size(); ++i)
    {
        const XdmAliasId& alias = m_aliasIds.at(i);
        AucString label(200);
        identify(label, 0, alias.m_name, alias.m_type);
        if (!validateName(alias.m_name, m_reply, XDM_NO_DEFAULT))
            return traceReply(fn, kEpAliasPortRefused, false);
        if (!validateType(alias.m_type, XDM_NO_DEFAULT))
        {
            xdmCatalogReply(m_reply, kEpAliasCatalogBadType, -label);
            return traceReply(fn, kEpAliasBadType, false);
        }
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointAlias::create";
    const bool named = m_nodeId != 0 || m_nodeName.length() > 0;
    const bool centralSbc = centralSbcSupport(fn, true);
    if (named && populateParent(platform, database, m_nodeId, m_nodeName) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEpAliasCatalogNodeMissing, -m_nodeName);
        return traceReply(fn, kEpAliasNodeMissing, false);
    }
    AucString node(100);
    XdmModel::identify(node, m_nodeId, m_nodeName);
    const int32_t n = m_aliasIds.size();
    setId(0);
    int32_t endpointType = 3;
    if (named)
    {
        int32_t existing = 0;
        if (xdmCountBound(platform, database, "select count(*) from ALIAS_T where EP_ID = ?",
                          {static_cast<int>(m_nodeId)}, existing) &&
            n + existing > MAX_SIP_ALIASES)
        {
            xdmCatalogReply(m_reply, kEpAliasCatalogTooMany, -m_nodeName, n + existing, MAX_SIP_ALIASES);
            return traceReply(fn, kEpAliasTooMany, false);
        }
        if (!epAliasReadInteger(platform, database, "select EP_TYPE from ENDPOINT_T where EP_ID = ? limit 1",
                         {static_cast<int>(m_nodeId)}, endpointType))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 239, "EP_ID");
            endpointType = -1;
        }
        int32_t customer = 0;
        if (existing > 0 && !epAliasReadInteger(platform, database, "select CUSTOMER from ALIAS_T where EP_ID = ? limit 1",
                                         {static_cast<int>(m_nodeId)}, customer))
        {
            xdmCatalogReply(m_reply, static_cast<int>(kEpAliasCustomerUnread));
            return traceReply(fn, kEpAliasCustomerUnread, false);
        }
    }
    // The customer of the command's first alias record holds for all of
    // them: it must exist before any row is written.
    const AucString customerName = m_customerName;
    if (validateCustomer(platform, database, m_customerId, customerName) != XDM_CAT_SUCCESS)
        return traceReply(fn, static_cast<XdmCatalogEnum>(kEpAliasCatalogCustomer), false);
    int32_t created = 0;
    std::string lastName;
    for (int32_t i = 0; i < n; ++i)
    {
        const XdmAliasId& alias = m_aliasIds.at(i);
        const XdmCatalogEnum valid =
            validateAlias(platform, database, -alias.m_name, alias.m_type, endpointType, node, centralSbc);
        if (valid != XDM_CAT_SUCCESS)
            return traceReply(fn, valid, false);
        m_aliasName = alias.m_name;
        m_aliasType = alias.m_type;
        lastName = -alias.m_name;
        const DBBindValue endpoint = named ? DBBindValue(static_cast<int>(m_nodeId)) : DBBindValue();
        const int32_t written = database.executeBound(
            platform,
            "insert into ALIAS_T (ALIAS, ALIAS_ID, ALIAS_TYPE, EP_ID, REG_TYPE, CUSTOMER) values (?, "
            "ALIAS_T_ALIAS_ID_SEQ.NEXTVAL, ?, ?, ?, ?)", nullptr,
            {std::string(-alias.m_name), static_cast<int>(alias.m_type), endpoint, int{m_registrationType},
             static_cast<int>(m_customerId)},
            true);
        if (written > 0 &&
            epAliasReadInteger(platform, database, "select max(ALIAS_ID) from ALIAS_T where lower(ALIAS) = ?",
                        {epAliasLowered(-alias.m_name)}, m_aliasId))
        {
            identify();
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasCatalogRowWritten, -alias.m_name, m_aliasId, -m_nodeName);
            if (getId() == 0)
                setId(m_aliasId);
            ++created;
            continue;
        }
        int32_t foundId = 0;
        AucString foundName(static_cast<int32_t>(XDM_ALIAS_TEXT_SIZE + 1));
        foundName = alias.m_name;
        int32_t foundType = alias.m_type;
        if (populate(platform, database, foundId, foundName, foundType, nullptr) == XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, kEpAliasCatalogExists, -alias.m_name);
            return traceReply(fn, kEpAliasExists, false);
        }
        if (database.availableId(platform, kEpAliasCategory) != XDM_CAT_SUCCESS)
        {
            xdmCatalogReply(m_reply, static_cast<int>(kEpAliasExists));
            return traceReply(fn, kEpAliasExists, false);
        }
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kEpAliasCatalogRowNotWritten, -alias.m_name, -m_nodeName);
    }
    if (created != n)
    {
        xdmCatalogReply(m_reply, kEpAliasCatalogRowNotWritten, lastName.c_str(), -m_nodeName);
        return traceReply(fn, kEpAliasNotWritten, false);
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasCatalogCreating, created, "endpoint", -m_nodeName);
    if (translate(platform, translation, nullptr) != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kEpAliasCatalogNotTranslated, created, -m_nodeName);
        return traceReply(fn, kEpAliasTranslation, false);
    }
    incrementSubscriberSequenceId(platform, database);
    platform.statistics().addCreated(kEpAliasCategory, created);
    xdmCatalogReply(m_reply, kEpAliasCatalogCreated, created, -m_nodeName);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmEndpointAlias::translate(XdmPlatform& platform, XdmTranslationServer* translation,
                                           XdmBase_t* record)
{
    const char* fn = "XdmEndpointAlias::translate";
    if (translation == nullptr)
        translation = getTranslationServer();
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_xlaAliases.clear();
    if (record != nullptr)
    {
        auto* alias = dynamic_cast<XdmAlias_t*>(record);
        if (alias == nullptr)
            return XDM_CAT_SUCCESS;
        m_nodeId = alias->m_nodeId;
        m_nodeName = std::string(alias->m_nodeName, ::strnlen(alias->m_nodeName, sizeof alias->m_nodeName)).c_str();
        const std::string name(alias->m_aliasName, ::strnlen(alias->m_aliasName, sizeof alias->m_aliasName));
        m_xlaAliases.add(epAliasXla(name.c_str(), alias->m_aliasType));
    }
    else
    {
        if (m_aliasIds.size() > MAX_SIP_ALIASES)
            return kEpAliasTooMany;
        for (int32_t i = 0; i < m_aliasIds.size(); ++i)
            m_xlaAliases.add(epAliasXla(-m_aliasIds.at(i).m_name, m_aliasIds.at(i).m_type));
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    switch (getCommandType())
    {
    case XDM_COMMAND_CREATE: result = translation->create(platform, m_xlaAliases, m_nodeId); break;
    case XDM_COMMAND_REMOVE: result = translation->remove(platform, m_xlaAliases, m_nodeId); break;
    default: return kEpAliasUnknownCommand;
    }
    if (result != XDM_CAT_SUCCESS)
        return result;
    if (record == nullptr && platform.getNodeBreadth() >= 2)
    {
        XdmPropagateAlias_t propagate;
        propagate.set(getCommandType(), platform.getOrigin(), m_nodeId, m_xlaAliases);
        unsigned char image[XdmPropagateAlias_t::IMAGE_SIZE];
        const int length = propagate.image(image, sizeof image);
        if (platform.broadcastMessage(XDM_MSG_PROPAGATE_ALIAS, image, length, false))
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasCatalogBroadcast, epAliasKeyword());
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointAlias::propagate(XdmPlatform& platform, XdmTranslationServer* translation)
{
    const char* fn = "XdmEndpointAlias::propagate";
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (getSubCommand())
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasCatalogPropagateCreate, epAliasKeyword());
        return translation->create(platform, m_xlaAliases, m_nodeId);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kEpAliasCatalogPropagateRemove, epAliasKeyword());
        return translation->remove(platform, m_xlaAliases, m_nodeId);
    default: return kEpAliasUnknownCommand;
    }
}

XdmCatalogEnum XdmEndpointAlias::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    bool counted = false;
    if (m_aliasType >= 0)
        counted = xdmCountBound(platform, database, "select count(*) from ALIAS_T where ALIAS_TYPE = ?",
                                {static_cast<int>(m_aliasType)}, count);
    else
        counted = xdmCountBound(platform, database, "select count(*) from ALIAS_T", {}, count);
    if (!counted)
        count = 0;
    xdmCatalogReply(m_reply, kEpAliasCatalogCounted, count, epAliasKeyword());
    return traceReply("XdmEndpointAlias::countList", counted ? XDM_CAT_SUCCESS : static_cast<XdmCatalogEnum>(2),
                      true);
}

void XdmEndpointAlias::incrementSubscriberSequenceId(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmEndpointAlias::incrementSubscriberSequenceId";
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> NodeId=%d", fn, __LINE__, m_nodeId);
    if (m_nodeId < 1)
        return;
    int32_t profile = 0;
    if (!epAliasReadInteger(platform, database, "select PROFILE_ID from ENDPOINT_T where EP_ID = ? and ACCOUNT_AUTH = 1 limit 1",
                     {static_cast<int>(m_nodeId)}, profile) ||
        profile <= 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot retrieve subId for EP_ID = %d and ACCOUNT_AUTH = 1", fn,
                         __LINE__, m_nodeId);
        return;
    }
    // In the command's transaction: the version moves only with the aliases.
    if (database.executeBound(platform, RSS::SubSvcTblModifier::sequenceIdsSchema(), nullptr, {}, true) >= 0 &&
        database.executeBound(platform, RSS::SubSvcTblModifier::incrementSequenceIdStatement(), nullptr,
                           {static_cast<int>(profile)}, true) > 0)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Incremented sequenceId for subId=%d", fn, __LINE__, profile);
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Failed to increment sequenceId for subId=%d", fn, __LINE__, profile);
}
} // namespace XDM

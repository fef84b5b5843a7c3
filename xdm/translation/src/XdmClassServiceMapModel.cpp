// The class-of-service map model: look-ups, rules, create, modify, remove,
// queries, the translation row and its partner copy.
#include "XdmClassServiceMapModel.h"

#include "DbMap.h"
#include "XdmClassServiceModel.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr auto kCmBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kCmBadControls = static_cast<XdmCatalogEnum>(36);
constexpr auto kCmUnknown = static_cast<XdmCatalogEnum>(798);
constexpr auto kCmBadCos = static_cast<XdmCatalogEnum>(800);
constexpr auto kCmNoCpc = static_cast<XdmCatalogEnum>(801);
constexpr auto kCmBadOli = static_cast<XdmCatalogEnum>(802);
constexpr auto kCmTaken = static_cast<XdmCatalogEnum>(803);
constexpr auto kCmCosUnknown = static_cast<XdmCatalogEnum>(786);
constexpr auto kCmNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kCmNotChanged = static_cast<XdmCatalogEnum>(43);
constexpr auto kCmNotRemoved = static_cast<XdmCatalogEnum>(44);
constexpr auto kCmNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kCmNotReadBack = static_cast<XdmCatalogEnum>(1059);
constexpr auto kCmTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr auto kCmTranslationModify = static_cast<XdmCatalogEnum>(76);
constexpr auto kCmTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr auto kCmNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kCmRowMissing = static_cast<XdmCatalogEnum>(1066);
constexpr auto kCmRowsRefused = static_cast<XdmCatalogEnum>(3);
// The database server's code of a row count that could not be taken.
constexpr auto kCmCountCode = XDM_CAT_NOT_FOUND;
// The map's propagate command: 0x1000579 + 7 x (33 + 3) + 5.
constexpr int32_t kMsgPropagateClassServiceMap = 0x100067A;

const char* cmKeyword() { return xdmCategoryName(XDM_MODEL_CLASS_OF_SERVICE_MAP); }
bool cmGiven(const AucString& text) { return text.length() > 0; }
bool cmCosGiven(int32_t cosId, int32_t cosNumber, const AucString& cosName)
{
    return cosId >= 1 || cosNumber >= -1 || cmGiven(cosName);
}
std::string cmLower(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// The CPC compared whole, or as a pattern when it holds "%" ('_' stays a
// plain character); the value to bind goes to value.
std::string cmCompare(const char* column, const std::string& text, bool lower, DBBindValue& value)
{
    const std::string compared = std::string(lower ? "lower(" : "") + column + (lower ? ")" : "");
    return xdmNameTest(compared.c_str(), text, value);
}
} // namespace

XdmClassServiceMap::XdmClassServiceMap()
{
    setModelType(XDM_MODEL_CLASS_OF_SERVICE_MAP);
    m_fileName = "ClassMFile";
    XdmClassServiceMap::clear(false);
}

void XdmClassServiceMap::clear(bool derived)
{
    m_cosId = 0;
    m_cosNumber = -2;
    m_cosName.clear(false);
    m_cpc.clear(false);
    m_oli = -1;
    m_results.clear();
    m_flags = 0;
    if (derived)
        XdmModel::clear(true);
}

XdmCatalogEnum XdmClassServiceMap::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmClassServiceMap", result, catalog, arguments);
    va_end(arguments);
    return result;
}

XdmCatalogEnum XdmClassServiceMap::identify(AucString& text, int32_t id, int32_t cosId, int32_t cosNumber,
                                            const AucString& cosName, const AucString& cpc, int32_t oli)
{
    std::string out = std::to_string(id);
    if (cmCosGiven(cosId, cosNumber, cosName))
    {
        AucString cos(64);
        XdmClassService::identify(cos, cosId, cosNumber, cosName);
        out += ":[" + std::string(-cos);
        if (cmGiven(cpc))
            out += "," + std::string(-cpc);
        out += "]:(" + std::to_string(oli) + ")";
    }
    text = out.c_str();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::identify()
{
    return identify(m_identifier, m_id, m_cosId, m_cosNumber, m_cosName, m_cpc, m_oli);
}

bool XdmClassServiceMap::validateOli(int32_t oli, int allowDefault)
{
    return oli <= 255 && oli >= (allowDefault == XDM_ALLOW_DEFAULT ? -1 : 0);
}

XdmCatalogEnum XdmClassServiceMap::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                            int32_t& cosId, int32_t& cosNumber, AucString& cosName, AucString& cpc,
                                            XdmClassServiceMap_t* record, AucString* condition)
{
    if (condition != nullptr)
        condition->clear(false);
    sXdmCondition c;
    const bool cpcGiven = cmGiven(cpc) && std::strcmp(-cpc, "_") != 0;
    if (id >= 1)
        c.add("COS_MAPPING_ID = ?", static_cast<int>(id));
    else
    {
        XdmCatalogEnum cosCode = kCmUnknown;
        if (cmCosGiven(cosId, cosNumber, cosName))
        {
            cosCode = XdmClassService::populate(platform, database, cosId, cosNumber, cosName, nullptr);
            if (cosCode == XDM_CAT_SUCCESS)
                c.add("COS_NUMBER = ?", static_cast<int>(cosNumber));
        }
        // A CPC names the map on its own when the class of service does not.
        if (cpcGiven)
            c.add("CPC = ?", std::string(-cpc));
        else if (cosCode != XDM_CAT_SUCCESS)
            return cosCode;
    }
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_CLASS_OF_SERVICE_MAP,
                                                DBMAP_COS_MAP_TABLE, c, "", nullptr, bytes, rows, code);
    XdmClassServiceMap_t own;
    XdmClassServiceMap_t& row = record != nullptr ? *record : own;
    if (data == nullptr || code != 0 || rows != 1 || !row.set(data.get()))
        return kCmUnknown;
    id = row.m_id;
    cosId = 0;
    cosNumber = row.m_cosNumber;
    cosName.clear(false);
    const XdmCatalogEnum resolved = XdmClassService::populate(platform, database, cosId, cosNumber, cosName, nullptr);
    if (!cpcGiven)
        cpc = xdmFieldText(row.m_cpc).c_str();
    if (condition != nullptr)
        *condition = ("COS_MAPPING_ID = " + std::to_string(id)).c_str();
    return resolved;
}

XdmCatalogEnum XdmClassServiceMap::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    XdmClassServiceMap_t row;
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_cosId, m_cosNumber, m_cosName, m_cpc, &row, &condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    if (m_oli < 0)
        m_oli = row.m_oli;
    else
        m_flags = 1;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::validateUniqueness(XdmPlatform& platform, XdmDatabaseServer& database,
                                                      int32_t cosNumber, const AucString& cpc)
{
    int32_t n = 0;
    if (!xdmCountBound(platform, database, "select count(*) from " DBMAP_COS_MAP_TABLE " where COS_NUMBER = ?",
                       {static_cast<int>(cosNumber)}, n))
        return kCmCountCode;
    if (n > 0)
    {
        char cos[48];
        std::snprintf(cos, sizeof(cos), "%s[%d]", "class of service", cosNumber);
        return failWith(kCmTaken, 803, cos);
    }
    const std::string lower = cmLower(-cpc);
    sXdmCondition c;
    DBBindValue value;
    const std::string test = cmCompare("CPC", lower, true, value);
    c.add(test.c_str(), std::move(value));
    if (!xdmCountWhere(platform, database, DBMAP_COS_MAP_TABLE, c, n))
        return kCmCountCode;
    if (n >= 1)
        return failWith(kCmTaken, 803, -cpc);
    return XDM_CAT_SUCCESS;
}

// ---- parsing and rules ------------------------------------------------------------------------

XdmCatalogEnum XdmClassServiceMap::parseCreate(const void* payload, int32_t length)
{
    XdmClassServiceMap_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmClassServiceMap::parseCreate"))
        return kCmBadPayload;
    record.xlaConvert();
    m_id = record.m_id;
    m_cosId = record.m_cosId;
    m_cosNumber = record.m_cosNumber;
    m_cosName = xdmFieldText(record.m_cosName).c_str();
    m_cpc = xdmFieldText(record.m_cpc).c_str();
    m_oli = record.m_oli;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, cos(id=%d,num=%d,name=%s), cpc=%s, oli=%d, ctx=%d",
                     "XdmClassServiceMap::parseCreate", __LINE__, m_id, m_cosId, m_cosNumber, -m_cosName, -m_cpc,
                     m_oli, m_context);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::parseQuery(const void* payload, int32_t length)
{
    m_objectBytes = XdmClassServiceMap_t::IMAGE_SIZE;
    XdmQueryClassServiceMap_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmClassServiceMap::parseQuery"))
        return kCmBadPayload;
    if (setQuery(&record) != 0)
        return kCmBadControls;
    m_id = record.m_id;
    m_cosId = record.m_cosId;
    m_cosNumber = record.m_cosNumber;
    m_cosName = xdmFieldText(record.m_cosName).c_str();
    m_cpc = xdmFieldText(record.m_cpc).c_str();
    m_oli = record.m_oli;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, cos(id=%d,num=%d,name=%s), cpc=%s, oli=%d, ctx=%d",
                     "XdmClassServiceMap::parseQuery", __LINE__, m_id, m_cosId, m_cosNumber, -m_cosName, -m_cpc,
                     m_oli, m_context);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmClassServiceMap::parseCount"))
        return kCmBadPayload;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateClassServiceMap_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmClassServiceMap::parsePropagate"))
        return kCmBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    // The CPC is a text of the row: always terminated here.
    m_row.m_cpc[XLA::XlaTblCosCpcOliAni2::MAX_CPC] = '\0';
    m_flags = record.m_flags;
    XDM_TRACE_CATALOG("XdmClassServiceMap::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!XdmClassService::validate(m_cosId, m_cosNumber, m_cosName, m_commandType, XDM_NO_DEFAULT))
    {
        AucString cos(64);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return failWith(kCmBadCos, 800, -cos);
    }
    if (!cmGiven(m_cpc))
        return failWith(kCmNoCpc, 801);
    if (!validateOli(m_oli, XDM_NO_DEFAULT))
        return failWith(kCmBadOli, 802, 0, 255);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (XdmModel::validateId(m_id, XDM_NO_DEFAULT) ||
        XdmClassService::validate(m_cosId, m_cosNumber, m_cosName, m_commandType, XDM_NO_DEFAULT) || cmGiven(m_cpc))
        return XDM_CAT_SUCCESS;
    return failWith(kCmUnknown, 798);
}

XdmCatalogEnum XdmClassServiceMap::validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag)
{
    const XdmCatalogEnum named = validateRemove(platform, database, flag);
    if (named != XDM_CAT_SUCCESS)
        return named;
    if (!validateOli(m_oli, XDM_ALLOW_DEFAULT))
        return failWith(kCmBadOli, 802, 0, 255);
    return XDM_CAT_SUCCESS;
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmClassServiceMap::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    if (XdmClassService::populate(platform, database, m_cosId, m_cosNumber, m_cosName, nullptr) != XDM_CAT_SUCCESS)
    {
        AucString cos(64);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return failWith(kCmBadCos, 800, -cos);
    }
    const XdmCatalogEnum unique = validateUniqueness(platform, database, m_cosNumber, m_cpc);
    if (unique != XDM_CAT_SUCCESS)
        return unique;
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select COS_MAPPING_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into " DBMAP_COS_MAP_TABLE "(COS_MAPPING_ID, COS_NUMBER, CPC, OLI)"
                              " values(?, ?, ?, ?)",
                              "%d%d%s%d",
                              {static_cast<int>(id), static_cast<int>(m_cosNumber), std::string(-m_cpc),
                               static_cast<int>(m_oli)}) == 1;
    identify();
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_CLASS_OF_SERVICE_MAP) != XDM_CAT_SUCCESS)
            return failWith(kCmNoIdLeft, 46);
        return failWith(kCmNotStored, 1049, cmKeyword(), -m_identifier);
    }
    m_id = id;
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCmTranslationCreate, 1052, cmKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_CLASS_OF_SERVICE_MAP, 1);
    xdmCatalogReply(m_reply, 1038, cmKeyword(), -m_identifier);
    return traceReply("XdmClassServiceMap::create", XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmClassServiceMap::modify(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    AucString condition(48);
    // With a map id a CPC is the new text; without one it names the map.
    const XdmCatalogEnum found = populate(platform, database, condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return failWith(kCmNotReadBack, 1059, cmKeyword(), -m_identifier);
    if (database.executeBound(platform, "update " DBMAP_COS_MAP_TABLE " set CPC = ?, OLI = ? where COS_MAPPING_ID = ?",
                              "%s%d%d", {std::string(-m_cpc), static_cast<int>(m_oli), static_cast<int>(m_id)}) != 1)
        return failWith(kCmNotChanged, 1050, cmKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCmTranslationModify, 1053, cmKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_CLASS_OF_SERVICE_MAP, 1);
    xdmCatalogReply(m_reply, 1039, cmKeyword(), -m_identifier);
    return traceReply("XdmClassServiceMap::modify", XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmClassServiceMap::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    AucString condition(48);
    const XdmCatalogEnum found =
        populate(platform, database, m_id, m_cosId, m_cosNumber, m_cosName, m_cpc, nullptr, &condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return failWith(kCmNotReadBack, 1059, cmKeyword(), -m_identifier);
    if (database.executeBound(platform, "delete from " DBMAP_COS_MAP_TABLE " where COS_MAPPING_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(kCmNotRemoved, 1051, cmKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kCmTranslationRemove, 1054, cmKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_CLASS_OF_SERVICE_MAP, 1);
    xdmCatalogReply(m_reply, 1040, cmKeyword(), -m_identifier);
    return traceReply("XdmClassServiceMap::remove", XDM_CAT_SUCCESS, true);
}

// ---- queries ----------------------------------------------------------------------------------

XdmCatalogEnum XdmClassServiceMap::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmClassServiceMap::query";
    count = 0;
    clearQuery();
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    sXdmCondition c;
    bool found = false;
    if (cmCosGiven(m_cosId, m_cosNumber, m_cosName))
    {
        AucString cos(64);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        code = XdmClassService::populate(platform, database, m_cosId, m_cosNumber, m_cosName, nullptr);
        if (code == XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1023, "class of service", -cos);
            c.add("COS_NUMBER = ?", static_cast<int>(m_cosNumber));
            found = true;
        }
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 787, -cos);
    }
    if (m_queryType == 2 || (m_queryType == 3 && !found))
    {
        // The next class of service (in id order) that has a map.
        sXdmCondition next;
        next.add("COS_NUMBER in (select COS_NUMBER from " DBMAP_COS_MAP_TABLE ")");
        if (m_queryType == 2 && code == XDM_CAT_SUCCESS)
            next.add("COS_ID > ?", static_cast<int>(m_cosId));
        int32_t number = 0;
        if (!xdmCountBound(platform, database,
                           ("select COS_NUMBER" + next.from(DBMAP_COS_TABLE) + " order by COS_ID limit 1").c_str(),
                           next.m_binds, number))
            return failWith(kCmCosUnknown, 786);
        code = XDM_CAT_SUCCESS;
        c = sXdmCondition{};
        c.add("COS_NUMBER = ?", static_cast<int>(number));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> condition=COS_NUMBER = %d", fn, __LINE__, static_cast<int>(number));
    }
    if (code != XDM_CAT_SUCCESS)
        return code;
    if (cmGiven(m_cpc))
    {
        DBBindValue value;
        const std::string test = cmCompare("CPC", -m_cpc, false, value);
        c.add(test.c_str(), std::move(value));
    }
    if (m_oli >= 0)
        c.add("OLI = ?", static_cast<int>(m_oli));
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, c.m_where.c_str());
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 69, "COS_MAPPING_ID");
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t status = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_CLASS_OF_SERVICE_MAP,
                                                DBMAP_COS_MAP_TABLE, c, "COS_MAPPING_ID", &m_paging, bytes, rows,
                                                status, m_queryType);
    code = XDM_CAT_SUCCESS;
    if (data != nullptr && status == 0 && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_CLASS_OF_SERVICE_MAP, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_CLASS_OF_SERVICE_MAP);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmClassServiceMap_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1064, rows, cmKeyword());
            code = kCmRowsRefused;
        }
    }
    else
        code = static_cast<XdmCatalogEnum>(status);  // kept: 1026 when nothing was found
    count = sizeQuery();
    return write(platform, database, count, code, nullptr);
}

XdmCatalogEnum XdmClassServiceMap::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    int32_t n = 0;
    if (!xdmCountBound(platform, database, "select count(*) from " DBMAP_COS_MAP_TABLE, {}, n))
    {
        xdmCatalogReply(m_reply, 59, 0, cmKeyword());
        return XDM_CAT_FAILURE;
    }
    count = n;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), cmKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmClassServiceMap_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmClassServiceMap::assignQuery", XDM_LEVEL_ERROR, 1066, cmKeyword());
        return kCmRowMissing;
    }
    if (m_rowCompletion)
    {
        int32_t id = 0;
        int32_t number = record->m_cosNumber;
        AucString name(16);
        if (XdmClassService::populate(platform, database, id, number, name, nullptr) == XDM_CAT_SUCCESS)
        {
            record->m_cosId = id;
            std::snprintf(record->m_cosName, sizeof(record->m_cosName), "%.15s", -name);
        }
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

void XdmClassServiceMap::guiConvert(XdmBase_t* record)
{
    if (auto* map = dynamic_cast<XdmClassServiceMap_t*>(record))
        map->guiConvert();
}

int XdmClassServiceMap::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* map = dynamic_cast<XdmClassServiceMap_t*>(record);
    return map != nullptr && file != nullptr && map->write(file) ? 1 : 0;
}

// ---- translation ------------------------------------------------------------------------------

XdmCatalogEnum XdmClassServiceMap::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
    {
        XDM_TRACE_CATALOG("XdmClassServiceMap::translate", XDM_LEVEL_WARNING, 84);
        return XDM_CAT_SUCCESS;
    }
    const auto* map = static_cast<const XdmClassServiceMap_t*>(record);
    m_row = XLA::XlaTblCosCpcOliAni2{};
    m_row.m_cos = static_cast<int16_t>(map != nullptr ? map->m_cosNumber : m_cosNumber);
    std::snprintf(m_row.m_cpc, sizeof(m_row.m_cpc), "%.20s",
                  map != nullptr ? xdmFieldText(map->m_cpc).c_str() : -m_cpc);
    m_row.m_oli = map != nullptr ? map->m_oli : m_oli;
    const XdmCommandCategoryEnum command = map != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = kCmNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, m_row, m_flags); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kCmNotServed;
    }
    if (result != XDM_CAT_SUCCESS || map != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    XdmPropagateClassServiceMap_t copy;
    copy.set(command, platform.getOrigin(), m_row, m_flags);
    std::vector<unsigned char> image(XdmPropagateClassServiceMap_t::IMAGE_SIZE);
    const bool sent =
        copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateClassServiceMap_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateClassServiceMap, image.data(), static_cast<int32_t>(image.size()),
                                  false);
    XDM_TRACE_CATALOG("XdmClassServiceMap::translate", sent ? XDM_LEVEL_FLOW : XDM_LEVEL_WARNING, 1126, cmKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmClassServiceMap::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmClassServiceMap::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_MODIFY:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1113, cmKeyword());
        return server->modify(platform, m_row, m_flags);
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, cmKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, cmKeyword());
        return server->remove(platform, m_row);
    default: return kCmNotServed;
    }
}
} // namespace XDM

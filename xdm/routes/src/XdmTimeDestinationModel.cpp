// The time destination model: create, rename, remove with its schedules,
// the reference checks, translation entry and partner copy.
#include "XdmTimeDestinationModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateRecords.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"
#include "XdmTranslationServer.h"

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
constexpr XdmCatalogEnum kTdBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kTdNotServed = static_cast<XdmCatalogEnum>(5);
constexpr XdmCatalogEnum kTdInvalid = static_cast<XdmCatalogEnum>(32);
constexpr XdmCatalogEnum kTdInsertFailed = static_cast<XdmCatalogEnum>(42);
constexpr XdmCatalogEnum kTdRenameFailed = static_cast<XdmCatalogEnum>(43);
constexpr XdmCatalogEnum kTdNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr XdmCatalogEnum kTdTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr XdmCatalogEnum kTdTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr XdmCatalogEnum kTdNameTaken = static_cast<XdmCatalogEnum>(535);
constexpr XdmCatalogEnum kTdNotRemoved = static_cast<XdmCatalogEnum>(536);
constexpr XdmCatalogEnum kTdReferenced = static_cast<XdmCatalogEnum>(537);
constexpr XdmCatalogEnum kTdIncomplete = static_cast<XdmCatalogEnum>(543);
constexpr XdmCatalogEnum kTdSchedulesNotRemoved = static_cast<XdmCatalogEnum>(546);
constexpr XdmCatalogEnum kTdPeriodsNotRemoved = static_cast<XdmCatalogEnum>(562);

const char* tdKeyword() { return xdmCategoryName(XDM_MODEL_TIME_DESTINATION); }
} // namespace

XdmTimeDestination::XdmTimeDestination()
{
    setModelType(XDM_MODEL_TIME_DESTINATION);
    XdmTimeDestination::clear(false);
}

void XdmTimeDestination::clear(bool derived)
{
    if (derived)
        XdmDestination::clear(true);
    m_id = 0;
    m_name.clear(false);
    m_newName.clear(false);
    m_results.clear();
    m_translationId = 0;
}

XdmCatalogEnum XdmTimeDestination::failWith(XdmCatalogEnum result, int catalog, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, catalog);
    std::vsnprintf(text, sizeof(text), XdmCatalogList[static_cast<int16_t>(catalog)], arguments);
    va_end(arguments);
    m_reply = text;
    XDM_TRACE_CATALOG("XdmTimeDestination", XDM_LEVEL_RESULT, XDM_CAT_TEXT, text);
    return result;
}

XdmCatalogEnum XdmTimeDestination::identify(AucString& text, int32_t id, const AucString& name)
{
    return XdmDestination::identify(text, id, name, -2);
}

XdmCatalogEnum XdmTimeDestination::identify() { return identify(m_identifier, m_id, m_name); }

XdmCatalogEnum XdmTimeDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                            AucString& name, AucString* condition)
{
    return XdmModel::populate(platform, database, id, name, XDM_MODEL_TIME_DESTINATION, condition);
}

XdmCatalogEnum XdmTimeDestination::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    return populate(platform, database, m_id, m_name, &condition);
}

XdmCatalogEnum XdmTimeDestination::parseCreate(const void* payload, int32_t length)
{
    XdmTimeDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmTimeDestination::parseCreate"))
        return kTdBadPayload;
    m_name = record.m_name;
    m_newName = record.m_newName;
    m_id = record.m_id;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,name=%s,newName=%s,ctx=%d", "XdmTimeDestination::parseCreate",
                     __LINE__, m_id, -m_name, -m_newName, m_context);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateTimeDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmTimeDestination::parsePropagate"))
        return kTdBadPayload;
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_name = record.m_name;
    m_translationId = static_cast<int32_t>(record.m_id);
    XDM_TRACE_CATALOG("XdmTimeDestination::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!validateName(m_name, XDM_NO_DEFAULT))
        return failWith(kTdInvalid, 538, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!validateName(m_newName, XDM_NO_DEFAULT))
        return failWith(kTdInvalid, 538, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (!validateName(m_name, XDM_NO_DEFAULT) && m_id < 1)
        return failWith(kTdInvalid, 538, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    int32_t taken = 0;
    if (xdmCountBound(platform, database, "select count(*) from E164_TIME_DEST_T where DEST_NAME = ?",
                      {std::string(-m_name)}, taken) &&
        taken > 0)
        return failWith(kTdNameTaken, 535);
    int32_t id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select E164_TIME_DEST_T_DEST_ID_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform, "insert into E164_TIME_DEST_T(DEST_ID, DEST_NAME) values(?, ?)", "%d%s",
                              {static_cast<int>(id), std::string(-m_name)}) == 1;
    if (!inserted)
    {
        if (database.availableId(platform, XDM_MODEL_TIME_DESTINATION) != XDM_CAT_SUCCESS)
            return failWith(kTdNoIdLeft, 46);
        return failWith(kTdInsertFailed, 1049, tdKeyword(), -m_identifier);
    }
    m_id = id;
    identify();
    XDM_TRACE_CATALOG("XdmTimeDestination::create", XDM_LEVEL_FLOW, 1044, tdKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kTdTranslationCreate, 1052, tdKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_TIME_DESTINATION, 1);
    xdmCatalogReply(m_reply, 1038, tdKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer*)
{
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return found;
    // Without a new name (validation refuses one) there is nothing to rename.
    if (m_newName.length() == 0)
    {
        XDM_TRACE_CATALOG("XdmTimeDestination::modify", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
        return XDM_CAT_SUCCESS;
    }
    int32_t taken = 0;
    if (xdmCountBound(platform, database, "select count(*) from E164_TIME_DEST_T where DEST_NAME = ?",
                      {std::string(-m_newName)}, taken) &&
        taken > 0)
        return failWith(kTdNameTaken, 535, -m_identifier);
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> values= %s, condition= %s", "XdmTimeDestination::modify", __LINE__,
                     -m_newName, -condition);
    if (database.executeBound(platform, "update E164_TIME_DEST_T set DEST_NAME = ? where DEST_ID = ?", "%s%d",
                              {std::string(-m_newName), static_cast<int>(m_id)}) != 1)
        return failWith(kTdRenameFailed, 1050, tdKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmTimeDestination::modify", XDM_LEVEL_FLOW, 1044, tdKeyword(), -m_identifier);
    // The reply a rename ends with (none of its own).
    XDM_TRACE_CATALOG("XdmTimeDestination::modify", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::remove(XdmPlatform& platform, XdmDatabaseServer& database,
                                          XdmTranslationServer* server)
{
    AucString condition(96);
    const XdmCatalogEnum found = populate(platform, database, condition);
    identify();
    if (found != XDM_CAT_SUCCESS)
        return found;
    const DBBindList id = {static_cast<int>(m_id)};
    if (database.executeBound(platform, "delete from E164_DEST_SCHEDULE_T where SCH_DEST_ID = ?", "%d", id) < 0)
        return failWith(kTdSchedulesNotRemoved, 1051, "weekly schedule", "SCH_DEST_ID");
    if (database.executeBound(platform,
                              "delete from E164_PERIOD_SCHEDULE_T where PS_DAY_SCHEDULE_ID in"
                              " (select DS_ID from E164_DAY_SCHEDULE_T where DS_DEST_ID = ?)",
                              "%d", id) < 0)
        return failWith(kTdPeriodsNotRemoved, 1051, "period schedule", "PS_DAY_SCHEDULE_ID");
    if (database.executeBound(platform, "delete from E164_DAY_SCHEDULE_T where DS_DEST_ID = ?", "%d", id) < 0)
        return failWith(kTdSchedulesNotRemoved, 1051, "day schedule", "DS_DEST_ID");
    XDM_TRACE_CATALOG("XdmTimeDestination::remove", XDM_LEVEL_FLOW, 540, -m_identifier);
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return kTdReferenced;
    if (database.executeBound(platform, "delete from E164_TIME_DEST_T where DEST_ID = ?", "%d", id) != 1)
        return failWith(kTdNotRemoved, 1051, tdKeyword(), -m_identifier);
    XDM_TRACE_CATALOG("XdmTimeDestination::remove", XDM_LEVEL_FLOW, 1048, tdKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(kTdTranslationRemove, 1054, tdKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_TIME_DESTINATION, 1);
    xdmCatalogReply(m_reply, 1040, tdKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::countClients(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmCommandCategoryEnum command, int32_t id, int32_t& total)
{
    int32_t dnCodes = 0;
    int32_t homeDns = 0;
    int32_t prefixes = 0;
    int32_t codeProcesses = 0;
    return countClients(platform, database, command, id, total, dnCodes, homeDns, prefixes, codeProcesses);
}

XdmCatalogEnum XdmTimeDestination::countClients(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmCommandCategoryEnum command, int32_t id, int32_t& total,
                                                int32_t& dnCodes, int32_t& homeDns, int32_t& prefixes,
                                                int32_t& codeProcesses)
{
    total = dnCodes = homeDns = prefixes = codeProcesses = 0;
    // Outside a query each count only tells whether there is a row.
    const std::string limit = command == XDM_COMMAND_QUERY ? "" : " limit 1";
    struct sClient
    {
        const char* m_rows;
        int32_t& m_count;
    };
    const sClient clients[] = {
        {"select 1 from E164_CODE_T where DEST_TYPE = 17 and DEST_ID = ?", dnCodes},
        {"select 1 from E164_DN_T where DEST_TYPE = 17 and DEST_ID = ?", homeDns},
        {"select 1 from PREFIX_ACCESS_CODE_T where PAC_DEST_TYPE = 17 and PAC_DEST_ID = ?", prefixes},
        {"select 1 from CODE_PROCESSING_T where DEST_TYPE = 17 and DEST_ID = ?", codeProcesses},
    };
    for (const sClient& client : clients)
    {
        const std::string statement = std::string("select count(*) from (") + client.m_rows + limit + ")";
        if (!xdmCountBound(platform, database, statement.c_str(), {static_cast<int>(id)}, client.m_count))
        {
            client.m_count = 0;
            return XDM_CAT_NOT_FOUND;
        }
        total += client.m_count;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                                   XdmTimeDestinationRef_t& reference)
{
    reference.clear();
    if (m_commandType == XDM_COMMAND_QUERY)
        return XDM_CAT_SUCCESS;
    static const char* const kSchedules[] = {
        "select count(*) from (select 1 from E164_DAY_SCHEDULE_T where DS_DEST_ID = ? limit 1)",
        "select count(*) from (select 1 from E164_PERIOD_SCHEDULE_T where PS_TIME_DEST_ID = ? limit 1)",
        "select count(*) from (select 1 from E164_DEST_SCHEDULE_T where SCH_DEST_ID = ? limit 1)",
    };
    int slot = 0;
    for (const char* statement : kSchedules)
    {
        int32_t n = 0;
        if (!xdmCountBound(platform, database, statement, {static_cast<int>(id)}, n))
            return XDM_CAT_NOT_FOUND;
        reference.m_counters[slot++] = n;
    }
    int32_t total = 0;
    return countClients(platform, database, m_commandType, id, total, reference.m_counters[3],
                        reference.m_counters[4], reference.m_counters[5], reference.m_counters[6]);
}

XdmCatalogEnum XdmTimeDestination::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmBase_t* record, XdmBaseRef_t* reference)
{
    auto* timeDestination = dynamic_cast<XdmTimeDestination_t*>(record);
    auto* counts = dynamic_cast<XdmTimeDestinationRef_t*>(reference);
    if (timeDestination == nullptr || counts == nullptr)
    {
        XDM_TRACE_CATALOG("XdmTimeDestination::countReferences", XDM_LEVEL_WARNING, 3);
        return XDM_CAT_EXCEPTION;
    }
    return countReferences(platform, database, timeDestination->m_id, *counts);
}

XdmCatalogEnum XdmTimeDestination::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmTimeDestinationRef_t reference;
    if (countReferences(platform, database, m_id, reference) != XDM_CAT_SUCCESS)
        return failWith(kTdReferenced, 45, "E164_TIME_DEST_T");
    static const char* const kKinds[] = {"day schedule", "period schedule", "weekly schedule", "E164 DN code",
                                         "home DN", "E164 prefix"};
    int32_t sum = 0;
    std::string list;
    for (int i = 0; i < 6; ++i)
        if (reference.m_counters[i] > 0)
        {
            sum += reference.m_counters[i];
            list += (list.empty() ? "" : ", ") + std::string(kKinds[i]);
        }
    if (sum > 0)
    {
        failWith(kTdReferenced, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, tdKeyword(), list.c_str());
        XDM_TRACE_CATALOG("XdmTimeDestination::parentReferences", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
    }
    return static_cast<XdmCatalogEnum>(sum);
}

XdmCatalogEnum XdmTimeDestination::validateCompleteness(XdmPlatform& platform, XdmDatabaseServer& database,
                                                        AucString& reply, const AucString& name, int32_t id)
{
    int32_t days = 0;
    if (xdmCountBound(platform, database, "select count(*) from E164_DEST_SCHEDULE_T where SCH_DEST_ID = ?",
                      {static_cast<int>(id)}, days) &&
        days == 7)
        return XDM_CAT_SUCCESS;
    AucString text(96);
    identify(text, id, name);
    xdmCatalogReply(reply, static_cast<int>(kTdIncomplete), -text, days);
    XDM_TRACE_CATALOG("XdmTimeDestination::validateCompleteness", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -reply);
    return kTdIncomplete;
}

XdmCatalogEnum XdmTimeDestination::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    XdmCommandCategoryEnum command = m_commandType;
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmTimeDestination_t*>(record);
        m_translationId = r->m_id;
        m_name = r->m_name;
        command = XDM_COMMAND_CREATE;
    }
    else
        m_translationId = m_id;
    XdmCatalogEnum result = kTdNotServed;
    if (command == XDM_COMMAND_CREATE)
        result = server->create(platform, static_cast<uint32_t>(m_translationId), -m_name);
    else if (command == XDM_COMMAND_REMOVE)
        result = server->remove(platform, static_cast<uint32_t>(m_translationId), false);
    else
        return kTdNotServed;
    if (record != nullptr || result != XDM_CAT_SUCCESS || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateTimeDestination_t copy;
    copy.set(m_commandType, platform.getOrigin(), static_cast<unsigned>(m_translationId), -m_name);
    std::vector<unsigned char> image(XdmPropagateTimeDestination_t::IMAGE_SIZE);
    if (copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateTimeDestination_t::IMAGE_SIZE &&
        platform.broadcastMessage(XDM_MSG_PROPAGATE_TIME_DESTINATION, image.data(),
                                  static_cast<int32_t>(image.size()), false))
        XDM_TRACE_CATALOG("XdmTimeDestination::translate", XDM_LEVEL_FLOW, 1126, tdKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (m_subCommand == XDM_COMMAND_CREATE)
    {
        XDM_TRACE_CATALOG("XdmTimeDestination::propagate", XDM_LEVEL_FLOW, 1112, tdKeyword());
        return server->create(platform, static_cast<uint32_t>(m_translationId), -m_name);
    }
    if (m_subCommand == XDM_COMMAND_REMOVE)
    {
        XDM_TRACE_CATALOG("XdmTimeDestination::propagate", XDM_LEVEL_FLOW, 1114, tdKeyword());
        return server->remove(platform, static_cast<uint32_t>(m_translationId), false);
    }
    return kTdNotServed;
}
XdmCatalogEnum XdmTimeDestination::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmTimeDestination_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmTimeDestination::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}
int XdmTimeDestination::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    const auto* timeDestination = dynamic_cast<const XdmTimeDestination_t*>(record);
    return timeDestination != nullptr && file != nullptr && timeDestination->write(file) ? 1 : 0;
}

XdmCatalogEnum XdmTimeDestination::parseQuery(const void* payload, int32_t length)
{
    m_objectBytes = XdmTimeDestination_t::IMAGE_SIZE;
    XdmQueryTimeDestination_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmTimeDestination::parseQuery"))
        return kTdBadPayload;
    if (setQuery(&record) != 0)
        return static_cast<XdmCatalogEnum>(36);
    m_name = record.m_name;
    m_id = record.m_id;
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,name=%s,ctx=%d", "XdmTimeDestination::parseQuery", __LINE__, m_id,
                     -m_name, m_context);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmTimeDestination::parseCount"))
        return kTdBadPayload;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    if (m_queryType < 0 || m_queryType > 4)
        return failWith(static_cast<XdmCatalogEnum>(34), 539, m_queryType, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmTimeDestination::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmTimeDestination::query";
    clearQuery();
    count = 0;
    std::string where = "1 = 1";
    DBBindList binds;
    switch (m_queryType)
    {
    case 0:
        if (m_name.length() > 0)
        {
            // A percent sign makes the name a pattern ('_' stays a plain character).
            DBBindValue value;
            where += " and " + xdmNameTest("DEST_NAME", -m_name, value);
            binds.push_back(std::move(value));
        }
        break;
    case 1:
    case 2:
    {
        AucString condition(96);
        if (populate(platform, database, m_id, m_name, &condition) != XDM_CAT_SUCCESS)
        {
            identify();
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, 1027, tdKeyword(), -m_identifier);
            if (m_queryType == 1)
                return static_cast<XdmCatalogEnum>(534);
        }
        else if (m_queryType == 2)
        {
            identify();
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1023, tdKeyword(), -m_identifier);
        }
        where += m_queryType == 1 ? " and DEST_ID = ?" : " and DEST_ID > ?";
        binds.push_back(static_cast<int>(m_id));
        break;
    }
    case 3: where += " and DEST_ID > 0"; break;
    default: break;
    }
    const bool single = m_queryType >= 1 && m_queryType <= 3;
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmReadBound(
        platform, database, XDM_MODEL_TIME_DESTINATION,
        ("select DEST_ID, DEST_NAME from E164_TIME_DEST_T where " + where + " order by DEST_ID" +
         (single ? " limit 1" : ""))
            .c_str(),
        ("select count(*) from E164_TIME_DEST_T where " + where).c_str(),
        single ? XDM_QUERY_ONE_ROW_FIRST : XDM_QUERY_ONE_ROW_LAST + 1, binds, bytes, rows, code);
    // The database's result is the query's: a list that finds nothing
    // answers 1026, a single, next or first query 0.
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(code);
    if (result != XDM_CAT_SUCCESS)
    {
        identify();
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1027, tdKeyword(), -m_identifier);
    }
    else if (data != nullptr && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_TIME_DESTINATION, rows);
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_TIME_DESTINATION);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, tdKeyword());
            result = XDM_CAT_EXCEPTION;
        }
    }
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmTimeDestination::getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                            AucString& name)
{
    if (id >= 1 || name.length() > 0)
    {
        if (populate(platform, database, id, name) == XDM_CAT_SUCCESS)
            return XDM_CAT_SUCCESS;
        AucString text(96);
        identify(text, id, name);
        XDM_TRACE_CATALOG("XdmTimeDestination::getFirst", XDM_LEVEL_WARNING, 1027, tdKeyword(), -text);
        return XDM_CAT_NOT_FOUND;
    }
    id = 0;
    return getNext(platform, database, id, name);
}

XdmCatalogEnum XdmTimeDestination::getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                           AucString& name)
{
    if (id >= 1 || name.length() > 0)
    {
        if (populate(platform, database, id, name) != XDM_CAT_SUCCESS)
            return XDM_CAT_NOT_FOUND;
    }
    else
    {
        id = 0;
        name.clear(false);
    }
    int32_t next = 0;
    if (!xdmCountBound(platform, database,
                       "select DEST_ID from E164_TIME_DEST_T where DEST_ID > ? order by DEST_ID limit 1",
                       {static_cast<int>(id)}, next))
        return XDM_CAT_NOT_FOUND;
    id = next;
    name.clear(false);
    return populate(platform, database, id, name) == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS : XDM_CAT_NOT_FOUND;
}
} // namespace XDM

// The code process commands: the rows of a code process and its
// operations, the reference check of DN codes routing to it, the joined
// query, counts, the translation entry, partner copies and the start-up
// load.
#include "XdmCodeProcessModel.h"

#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "OpLog.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr int32_t kCcDnCodeToProcess = 30;
constexpr uint32_t kCcMsgPropagate = 0x10006C0;
constexpr auto kCcNoneSelected = static_cast<XdmCatalogEnum>(1030);
constexpr auto kCcSeveral = static_cast<XdmCatalogEnum>(1031);
const char* ccKeyword() { return xdmCategoryName(XDM_MODEL_CODE_PROCESS); }
bool ccOpen(const AucString& name) { return std::strcmp(-name, "_Unassigned") == 0 || std::strcmp(-name, "_") == 0; }
bool ccGiven(const AucString& name) { return name.length() > 0 && std::strcmp(-name, "_") != 0; }
// The joined row: the code process, one operation and, last, the owning
// process index of the operation row, which the row reader takes as the
// operation's id.
const char* const kCcColumns =
    "CODE_PROCESSING_T.CODE_PROCESSING_INDEX, CODE_PROCESSING_T.NAME, CODE_PROCESSING_T.NOA,"
    " CODE_PROCESSING_T.RETRANSLATE, CODE_PROCESSING_T.DEST_TYPE, CODE_PROCESSING_T.DEST_ID,"
    " CODE_PROCESSING_OPERATIONS_T.DIG_POS, CODE_PROCESSING_OPERATIONS_T.DEL_DIGS,"
    " CODE_PROCESSING_OPERATIONS_T.ADD_DIGS, CODE_PROCESSING_OPERATIONS_T.CODE_PROCESSING_INDEX";
const char* const kCcJoin = "CODE_PROCESSING_T.CODE_PROCESSING_INDEX = CODE_PROCESSING_OPERATIONS_T.CODE_PROCESSING_INDEX";
} // namespace

// ---- references ---------------------------------------------------------------------------------

XdmCatalogEnum XdmCodeProcess::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                               XdmCodeProcessRef_t& references)
{
    references.clear();
    const std::string limit = m_commandType == XDM_COMMAND_QUERY ? "" : " limit 1";
    int32_t count = 0;
    if (!xdmCountBound(platform, database,
                       ("select count(*) from (select 1 from E164_CODE_T where DEST_TYPE = ? and DEST_ID = ?" + limit +
                        ")")
                           .c_str(),
                       {static_cast<int>(kCcDnCodeToProcess), static_cast<int>(id)}, count))
        return XDM_CAT_NOT_FOUND;  // the database server's code of a failed count
    references.m_counters[0] = count;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::countReferences(XdmPlatform& platform, XdmDatabaseServer& database, XdmBase_t* record,
                                               XdmBaseRef_t* references)
{
    if (record == nullptr || references == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    return countReferences(platform, database, static_cast<XdmConfigureCodeProcess_t*>(record)->m_process.m_id,
                           *static_cast<XdmCodeProcessRef_t*>(references));
}

XdmCatalogEnum XdmCodeProcess::parentReferences(XdmPlatform& platform, XdmDatabaseServer& database)
{
    XdmCodeProcessRef_t counts;
    // A count that fails blocks as a reference would.
    const int32_t total = countReferences(platform, database, m_id, counts) != XDM_CAT_SUCCESS ? 1 : counts.m_counters[0];
    if (total > 0)
        xdmCatalogReply(m_reply, m_commandType == XDM_COMMAND_REMOVE ? 1057 : 1056, ccKeyword(),
                        xdmCategoryName(XDM_MODEL_E164_DN_CODE));
    return static_cast<XdmCatalogEnum>(total);
}

// ---- commands -----------------------------------------------------------------------------------------

XdmCatalogEnum XdmCodeProcess::insertOperations(XdmPlatform& platform, XdmDatabaseServer& database)
{
    for (int32_t k = 0; k < m_operations.size(); ++k)
    {
        const XdmCodeOperation_t& op = m_operations.at(k);
        int32_t index = 0;
        if (!xdmCountBound(platform, database, "select SEQ_CODE_PROCESSING_OPERATION_INDEX.NEXTVAL", {}, index) ||
            database.executeBound(platform,
                                  "insert into CODE_PROCESSING_OPERATIONS_T(CODE_PROCESSING_OPERATION_INDEX, DIG_POS,"
                                  " DEL_DIGS, ADD_DIGS, CODE_PROCESSING_INDEX) values(?, ?, ?, ?, ?)",
                                  "%d%d%d%s%d",
                                  {static_cast<int>(index), static_cast<int>(op.m_digitPosition),
                                   static_cast<int>(op.m_digitsToDelete), std::string(op.m_digitsToInsert),
                                   static_cast<int>(m_id)}) != 1)
            return failWith(static_cast<XdmCatalogEnum>(42), 1035, ccKeyword(), -m_identifier);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    int32_t taken = 0;
    if (xdmCountBound(platform, database, "select count(*) from CODE_PROCESSING_T where NAME = ?",
                      {std::string(-m_name)}, taken) &&
        taken > 0)
        return failWith(static_cast<XdmCatalogEnum>(978), 978, -m_name);
    if ((m_destinationId >= 1 || m_destinationName.length() > 0) &&
        XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                 nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(407), 979, -m_identifier);
    int32_t id = m_id;
    if (id == 0 && !xdmCountBound(platform, database, "select SEQ_CODE_PROCESSING_INDEX.NEXTVAL", {}, id))
        return failWith(static_cast<XdmCatalogEnum>(42), 1035, ccKeyword(), -m_identifier);
    if (database.executeBound(platform,
                              "insert into CODE_PROCESSING_T(NAME, CODE_PROCESSING_INDEX, NOA, DEST_TYPE, DEST_ID,"
                              " RETRANSLATE) values(?, ?, ?, ?, ?, ?)",
                              "%s%d%d%d%d%d",
                              {std::string(-m_name), static_cast<int>(id), static_cast<int>(m_natureOfAddress),
                               static_cast<int>(m_destinationType), static_cast<int>(m_destinationId),
                               m_retranslate ? 1 : 0}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(42), 1035, ccKeyword(), -m_identifier);
    m_id = id;
    identify();
    const XdmCatalogEnum inserted = insertOperations(platform, database);
    if (inserted != XDM_CAT_SUCCESS)
        return inserted;
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(75), 1052, ccKeyword(), -m_identifier);
    platform.addCreated(XDM_MODEL_CODE_PROCESS, 1);
    xdmCatalogReply(m_reply, 1038, ccKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::modify(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    sXdmCondition key;
    if (m_name.length() > 0)
    {
        key.add("NAME = ?", std::string(-m_name));
        if (m_id >= 1)
            key.add("CODE_PROCESSING_INDEX = ?", static_cast<int>(m_id));
    }
    else
        key.add("CODE_PROCESSING_INDEX = ?", static_cast<int>(m_id));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "CODE_PROCESSING_T", key, rows))
        return failWith(static_cast<XdmCatalogEnum>(45), 45);
    if (rows != 1)
        return failWith(static_cast<XdmCatalogEnum>(980), 980, -m_name);
    XdmCodeProcess_t stored;
    {
        int32_t bytes = 0;
        int32_t code = 0;
        std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_CODE_PROCESS, "CODE_PROCESSING_T",
                                                    key, "", nullptr, bytes, rows, code);
        if (data == nullptr || rows != 1)
            return failWith(static_cast<XdmCatalogEnum>(45), 45);
        // CODE_PROCESSING_T: index, name, NOA, retranslate, destination type and id.
        stored.m_id = xdmRowInt(data.get(), 0);
        std::snprintf(stored.m_name, sizeof stored.m_name, "%.67s", data.get() + 4);
        stored.m_natureOfAddress = static_cast<int16_t>(xdmRowInt(data.get(), 72));
        stored.m_retranslate = xdmRowInt(data.get(), 76) != 0;
        stored.m_destinationType = xdmRowInt(data.get(), 80);
        stored.m_destinationId = xdmRowInt(data.get(), 84);
    }
    m_id = stored.m_id;
    m_name = xdmFieldText(stored.m_name).c_str();
    identify();
    // A given new name must be free, the code process's own included.
    const bool rename = ccGiven(m_newName);
    if (rename)
    {
        int32_t taken = 0;
        if (xdmCountBound(platform, database, "select count(*) from CODE_PROCESSING_T where NAME = ?",
                          {std::string(-m_newName)}, taken) &&
            taken > 0)
            return failWith(static_cast<XdmCatalogEnum>(1036), 978, -m_newName);
    }
    if (noChangeInModifiableFields(platform, database))
    {
        if (!rename)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Nothing is changing, returning SUCCESS", "XdmCodeProcess::modify",
                             __LINE__);
            return XDM_CAT_SUCCESS;
        }
    }
    else if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return static_cast<XdmCatalogEnum>(984);
    if (m_destinationId < 0)
        m_destinationId = stored.m_destinationId;
    if (m_destinationType < 0 && m_destinationType != -3 && !m_retranslate)
        m_destinationType = stored.m_destinationType;
    if (ccOpen(m_destinationName))
        m_destinationName.clear(false);
    if (m_destinationId >= 1 || m_destinationName.length() > 0)
    {
        if (m_destinationType == -3 || m_destinationType == -2)
            m_destinationType = stored.m_destinationType;
        if (XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                     nullptr) != XDM_CAT_SUCCESS)
            return failWith(static_cast<XdmCatalogEnum>(407), 979, -m_identifier);
    }
    const bool named = m_destinationName.length() > 0;
    // Without retranslation a code process needs a destination: the refusal
    // names the code process.
    if (!m_retranslate && !named)
        return failWith(static_cast<XdmCatalogEnum>(977), 977, -m_identifier);
    if (m_retranslate ? (named || m_destinationType >= 0) : m_destinationType < 0)
        return failWith(static_cast<XdmCatalogEnum>(977), 977);
    if (m_natureOfAddress == -2)
        m_natureOfAddress = stored.m_natureOfAddress;
    if (database.executeBound(platform, "delete from CODE_PROCESSING_OPERATIONS_T where CODE_PROCESSING_INDEX = ?",
                              "%d", {static_cast<int>(m_id)}) < 0)
        return failWith(static_cast<XdmCatalogEnum>(982), 1051, ccKeyword(), -m_identifier);
    if (m_destinationType == -3)
        m_destinationType = -1;
    if (database.executeBound(platform,
                              "update CODE_PROCESSING_T set NAME = ?, NOA = ?, DEST_TYPE = ?, DEST_ID = ?,"
                              " RETRANSLATE = ? where CODE_PROCESSING_INDEX = ?",
                              "%s%d%d%d%d%d",
                              {std::string(rename ? -m_newName : -m_name), static_cast<int>(m_natureOfAddress),
                               static_cast<int>(m_destinationType < -3 ? stored.m_destinationType : m_destinationType),
                               static_cast<int>(m_destinationId >= 1 ? m_destinationId : (m_retranslate ? 0 : stored.m_destinationId)),
                               m_retranslate ? 1 : 0, static_cast<int>(m_id)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(983), 1036, ccKeyword(), -m_identifier);
    if (rename)
        m_name = -m_newName;
    identify();
    const XdmCatalogEnum inserted = insertOperations(platform, database);
    if (inserted != XDM_CAT_SUCCESS)
        return inserted;
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(75), 1052, ccKeyword(), -m_identifier);
    platform.addModified(XDM_MODEL_CODE_PROCESS, 1);
    xdmCatalogReply(m_reply, 1039, ccKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    identify();
    sXdmCondition key;
    if (m_name.length() > 0)
        key.add("NAME = ?", std::string(-m_name));
    else
        key.add("CODE_PROCESSING_INDEX = ?", static_cast<int>(m_id));
    int32_t rows = 0;
    if (xdmCountWhere(platform, database, "CODE_PROCESSING_T", key, rows))
    {
        if (rows != 1)
            return failWith(static_cast<XdmCatalogEnum>(980), 1026, -m_name);
        if (!xdmIntWhere(platform, database, "CODE_PROCESSING_INDEX", "CODE_PROCESSING_T", key, m_id))
            return XDM_CAT_FAILURE;
    }
    identify();
    if (parentReferences(platform, database) != XDM_CAT_SUCCESS)
        return static_cast<XdmCatalogEnum>(984);
    if (database.executeBound(platform, "delete from CODE_PROCESSING_OPERATIONS_T where CODE_PROCESSING_INDEX = ?",
                              "%d", {static_cast<int>(m_id)}) < 0)
        return failWith(static_cast<XdmCatalogEnum>(982), 1051, ccKeyword(), -m_identifier);
    if (database.executeBound(platform, "delete from CODE_PROCESSING_T where CODE_PROCESSING_INDEX = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return failWith(static_cast<XdmCatalogEnum>(981), 1051, ccKeyword(), -m_identifier);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return failWith(static_cast<XdmCatalogEnum>(77), 1054, ccKeyword(), -m_identifier);
    platform.addRemoved(XDM_MODEL_CODE_PROCESS, 1);
    xdmCatalogReply(m_reply, 1040, ccKeyword(), -m_identifier);
    return XDM_CAT_SUCCESS;
}

// ---- queries ------------------------------------------------------------------------------------------

XdmCatalogEnum XdmCodeProcess::readJoined(XdmPlatform& platform, XdmDatabaseServer& database, const sXdmCondition& c,
                                          const std::string& order, int32_t& rows)
{
    rows = 0;
    const std::string where = std::string(" where ") + kCcJoin + (c.m_where.empty() ? "" : " and " + c.m_where);
    std::string select = std::string("select ") + kCcColumns + " from CODE_PROCESSING_T, CODE_PROCESSING_OPERATIONS_T" +
                         where + (order.empty() ? "" : " order by " + order);
    const std::string counting = "select count(*) from CODE_PROCESSING_T, CODE_PROCESSING_OPERATIONS_T" + where;
    const cDBEntryFormat format[] = {{DB_COL_INT32, 4}, {DB_COL_TEXT, 68}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
                                     {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
                                     {DB_COL_TEXT, 68}, {DB_COL_INT32, 4}};
    DBQueryDescriptor descriptor;
    descriptor.initialize(format, 10);
    int32_t bytes = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, descriptor, select.c_str(), counting.c_str(),
                                                XDM_QUERY_ONE_ROW_LAST + 1, c.m_binds));
    platform.addDatabaseAccessCount(1);
    if (data == nullptr || rows < 1)
    {
        rows = 0;
        return code == 0 || code == XDM_CAT_NOT_FOUND ? XDM_CAT_SUCCESS : static_cast<XdmCatalogEnum>(code);
    }
    m_objectBytes = descriptor.rowWidth();
    const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
    m_objectBytes = 240;
    return added == XDM_CAT_SUCCESS ? XDM_CAT_SUCCESS : static_cast<XdmCatalogEnum>(3);
}

XdmCatalogEnum XdmCodeProcess::selectQuery(XdmPlatform& platform, XdmDatabaseServer& database, sXdmCondition& condition)
{
    // The joined condition and the same terms on the code process table.
    sXdmCondition own;
    if (m_id >= 1)
    {
        condition.add("CODE_PROCESSING_T.CODE_PROCESSING_INDEX = ?", static_cast<int>(m_id));
        own.add("CODE_PROCESSING_INDEX = ?", static_cast<int>(m_id));
    }
    if (std::strcmp(-m_name, "%") == 0)
        m_name.clear(false);
    if (m_name.length() > 0)
    {
        condition.addName("CODE_PROCESSING_T.NAME", -m_name);
        own.addName("NAME", -m_name);
    }
    if (m_natureOfAddress >= 1)
    {
        condition.add("CODE_PROCESSING_T.NOA = ?", static_cast<int>(m_natureOfAddress));
        own.add("NOA = ?", static_cast<int>(m_natureOfAddress));
    }
    int32_t joined = 0;
    if (!xdmCountBound(platform, database,
                       (std::string("select count(*) from CODE_PROCESSING_T, CODE_PROCESSING_OPERATIONS_T where ") +
                        kCcJoin + (condition.m_where.empty() ? "" : " and " + condition.m_where))
                           .c_str(),
                       condition.m_binds, joined))
        return XDM_CAT_FAILURE;
    if (joined < 1)
        return kCcNoneSelected;
    int32_t processes = 0;
    if (!xdmCountWhere(platform, database, "CODE_PROCESSING_T", own, processes))
        return XDM_CAT_FAILURE;
    if (processes > 1)
        return kCcSeveral;
    if (processes != 1)
        return XDM_CAT_SUCCESS;
    // The one code process: what the query left open comes from its row.
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data =
        xdmRowsWhere(&platform, database, XDM_MODEL_CODE_PROCESS, "CODE_PROCESSING_T", own, "", nullptr, bytes, rows, code);
    if (data == nullptr || rows != 1)
        return code != 0 ? static_cast<XdmCatalogEnum>(code) : XDM_CAT_NOT_FOUND;
    // CODE_PROCESSING_T: index, name, NOA, retranslate, destination type and id.
    if (m_id < 1)
        m_id = xdmRowInt(data.get(), 0);
    if (m_name.length() == 0)
        m_name = std::string(data.get() + 4, strnlen(data.get() + 4, 67)).c_str();
    if (m_natureOfAddress < 1)
        m_natureOfAddress = xdmRowInt(data.get(), 72);
    if (!m_retranslate)
        m_retranslate = xdmRowInt(data.get(), 76) != 0;
    if (m_destinationType < 0)
        m_destinationType = xdmRowInt(data.get(), 80);
    if (m_destinationId < 1)
        m_destinationId = xdmRowInt(data.get(), 84);
    identify();
    if (m_destinationType >= 0 && (m_destinationId >= 1 || m_destinationName.length() > 0))
        return XdmDestination::populate(platform, database, m_destinationId, m_destinationName, m_destinationType,
                                        nullptr);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    identify();
    const char* direction = m_sorting.m_direction == 1 ? " DESC" : "";
    std::string order = std::string(m_queryType == 3 ? "CODE_PROCESSING_T.CODE_PROCESSING_INDEX" : "CODE_PROCESSING_T.NAME") +
                        direction + ", CODE_PROCESSING_OPERATIONS_T.CODE_PROCESSING_OPERATION_INDEX" + direction;
    sXdmCondition c;
    if (m_queryType == 2)
    {
        if (m_id == 0 && m_name.length() == 0)
            return write(platform, database, 0, static_cast<XdmCatalogEnum>(2), nullptr);
        int32_t start = m_id;
        if (start == 0)
        {
            sXdmCondition byName;
            byName.add("NAME = ?", std::string(-m_name));
            if (!xdmIntWhere(platform, database, "CODE_PROCESSING_INDEX", "CODE_PROCESSING_T", byName, start))
                return write(platform, database, 0, XDM_CAT_NOT_FOUND, nullptr);
        }
        sXdmCondition above;
        above.add("CODE_PROCESSING_INDEX > ?", static_cast<int>(start));
        int32_t next = 0;
        if (!xdmIntWhere(platform, database, "min(CODE_PROCESSING_INDEX)", "CODE_PROCESSING_T", above, next) ||
            next < 1)
            return write(platform, database, 0, XDM_CAT_NOT_FOUND, nullptr);
        c.add("CODE_PROCESSING_T.CODE_PROCESSING_INDEX = ?", static_cast<int>(next));
        order = std::string("CODE_PROCESSING_OPERATIONS_T.CODE_PROCESSING_OPERATION_INDEX") + direction +
                ", CODE_PROCESSING_T.NAME" + direction;
    }
    else if (m_id >= 1 || m_name.length() > 0)
    {
        // Without an id or a name every code process is listed.
        const XdmCatalogEnum selected = selectQuery(platform, database, c);
        if (selected != XDM_CAT_SUCCESS && selected != kCcSeveral)
            return write(platform, database, 0, static_cast<XdmCatalogEnum>(980), nullptr);
    }
    int32_t rows = 0;
    const XdmCatalogEnum result = readJoined(platform, database, c, order, rows);
    if (result == XDM_CAT_SUCCESS)
        platform.statistics().addQueried(XDM_MODEL_CODE_PROCESS, rows);
    count = sizeQuery();
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmCodeProcess::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    std::unique_ptr<XdmConfigureCodeProcess_t> record(new (std::nothrow) XdmConfigureCodeProcess_t());
    if (record == nullptr)
        return static_cast<XdmCatalogEnum>(3);
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmCodeProcess::assignQuery", XDM_LEVEL_ERROR, 1066, ccKeyword());
        return static_cast<XdmCatalogEnum>(1066);
    }
    XdmCodeProcess_t& p = record->m_process;
    if (m_rowCompletion && p.m_destinationType >= -1 && p.m_destinationId >= 1)
    {
        int32_t id = p.m_destinationId;
        AucString name(68);
        if (XdmDestination::populate(platform, database, id, name, p.m_destinationType, nullptr) == XDM_CAT_SUCCESS)
            std::snprintf(p.m_destinationName, sizeof p.m_destinationName, "%s", -name);
    }
    if (m_includeOperations)
        for (XdmConfigureCodeProcess_t* kept = m_results.first(); kept != nullptr; kept = m_results.next())
            if (kept->m_process.m_id == p.m_id)
            {
                // The operations of one code process in one answer; the
                // record's slots bound how many it holds.
                if (kept->m_count >= MAX_SLOTS)
                    return static_cast<XdmCatalogEnum>(3);
                kept->m_operations[kept->m_count++].set(record->m_operations[0]);
                return XDM_CAT_SUCCESS;
            }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    sXdmCondition c;
    if (m_destinationType > 0)
        c.add("DEST_TYPE = ?", static_cast<int>(m_destinationType));
    if (m_destinationId > 0)
        c.add("DEST_ID = ?", static_cast<int>(m_destinationId));
    int32_t rows = 0;
    if (!xdmCountWhere(platform, database, "CODE_PROCESSING_T", c, rows))
        return failWith(static_cast<XdmCatalogEnum>(980), 980, -m_name);
    count = rows;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), ccKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::countUpdate(XdmPlatform& platform, XdmCount_t& record)
{
    if (m_queryType != 2 && m_queryType != 3)
        return XdmModel::countUpdate(platform, record);
    record.m_altValue[0] = m_id;
    std::snprintf(record.m_altName[0], sizeof record.m_altName[0], "%.67s", -m_name);
    std::memset(record.m_altName[1], 0, sizeof record.m_altName[1]);
    return XDM_CAT_SUCCESS;
}

void XdmCodeProcess::guiConvert(XdmBase_t* record)
{
    if (record != nullptr)
        static_cast<XdmConfigureCodeProcess_t*>(record)->guiConvert();
}

void XdmCodeProcess::clearCounts(XdmBaseRef_t* reference)
{
    if (reference != nullptr)
        static_cast<XdmCodeProcessRef_t*>(reference)->clear();
}

int XdmCodeProcess::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    if (record == nullptr)
        return 0;
    return static_cast<XdmConfigureCodeProcess_t*>(record)->write(file) ? 0 : 1;
}

// ---- translation ----------------------------------------------------------------------------------------

XdmCatalogEnum XdmCodeProcess::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    m_row = XLA::XlaTblCodeProcessEntry{};
    std::vector<const XdmCodeOperation_t*> operations;
    int32_t id = m_id;
    if (record != nullptr)
    {
        const auto* r = static_cast<const XdmConfigureCodeProcess_t*>(record);
        id = r->m_process.m_id;
        m_row.m_natureOfAddress = r->m_process.m_natureOfAddress;
        m_row.m_retranslate = r->m_process.m_retranslate ? 1 : 0;
        m_row.m_destId = r->m_process.m_destinationId;
        m_row.m_destType = r->m_process.m_destinationType;
        for (int32_t i = 0; i < r->m_count && i < MAX_SLOTS; ++i)
            operations.push_back(&r->m_operations[i]);
    }
    else
    {
        m_row.m_natureOfAddress = m_natureOfAddress;
        m_row.m_retranslate = m_retranslate ? 1 : 0;
        m_row.m_destId = m_destinationId;
        m_row.m_destType = m_destinationType;
        for (int32_t k = 0; k < m_operations.size(); ++k)
            operations.push_back(&m_operations.at(k));
    }
    // The entry holds four operations: more are refused, never cut.
    if (operations.size() > static_cast<std::size_t>(XLA::XlaTblCodeProcessEntry::MAX_OPERATIONS))
    {
        XDM_TRACE_CATALOG("XdmCodeProcess::translate", XDM_LEVEL_ERROR, 96, ccKeyword(), static_cast<int>(id));
        return static_cast<XdmCatalogEnum>(3);
    }
    for (const XdmCodeOperation_t* op : operations)
    {
        XLA::XlaTblCodeProcessOperation& entry = m_row.m_operations[m_row.m_count++];
        entry.m_digitPosition = static_cast<uint16_t>(op->m_digitPosition);
        entry.m_digitsToDelete = static_cast<uint16_t>(op->m_digitsToDelete);
        std::snprintf(entry.m_digitsToInsert, sizeof entry.m_digitsToInsert, "%.30s", op->m_digitsToInsert);
    }
    const XdmCommandCategoryEnum command = record != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = static_cast<XdmCatalogEnum>(5);
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, id, m_row); break;
    case XDM_COMMAND_MODIFY: result = server->modify(platform, id, m_row); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, id, m_row); break;
    default: return result;
    }
    if (result != XDM_CAT_SUCCESS || record != nullptr || platform.getNodeBreadth() < 2)
        return result;
    XdmPropagateCodeProcess_t copy;
    copy.set(command, platform.getOrigin(), m_row, id);
    std::vector<unsigned char> image(XdmPropagateCodeProcess_t::IMAGE_SIZE);
    const bool sent =
        copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateCodeProcess_t::IMAGE_SIZE &&
        platform.broadcastMessage(kCcMsgPropagate, image.data(), static_cast<int32_t>(image.size()), false);
    // Only a broadcast that went is traced as passed on; the platform traces
    // each partner a send did not reach.
    if (sent)
        XDM_TRACE_CATALOG("XdmCodeProcess::translate", XDM_LEVEL_FLOW, 1126, ccKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmCodeProcess::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE: return server->create(platform, m_id, m_row);
    case XDM_COMMAND_MODIFY: return server->modify(platform, m_id, m_row);
    case XDM_COMMAND_REMOVE: return server->remove(platform, m_id, m_row);
    default: return static_cast<XdmCatalogEnum>(5);
    }
}

XdmCatalogEnum XdmCodeProcess::translateAll(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmTranslationServer* server, AucString& order, const char*)
{
    order = "CODE_PROCESSING_T.CODE_PROCESSING_INDEX, CODE_PROCESSING_OPERATIONS_T.CODE_PROCESSING_OPERATION_INDEX";
    m_rowCompletion = true;
    m_includeOperations = true;
    clearQuery();
    sXdmCondition all;
    int32_t rows = 0;
    if (readJoined(platform, database, all, -order, rows) != XDM_CAT_SUCCESS)
        XDM_TRACE_CATALOG("XdmCodeProcess::translateAll", XDM_LEVEL_ERROR, 1064, static_cast<int>(rows), ccKeyword());
    else
        XDM_TRACE_CATALOG("XdmCodeProcess::translateAll", XDM_LEVEL_FLOW, 1063, static_cast<int>(rows), ccKeyword());
    m_commandType = XDM_COMMAND_CREATE;
    int32_t loaded = 0;
    for (XdmConfigureCodeProcess_t* r = m_results.first(); r != nullptr; r = m_results.next())
        if (translate(platform, server, r) == XDM_CAT_SUCCESS)
            ++loaded;
    if (loaded == sizeQuery())
        return XDM_CAT_SUCCESS;
    // The rows read: one per operation.
    xdmCatalogReply(m_reply, 188, static_cast<int>(loaded), static_cast<int>(rows), ccKeyword());
    platform.event(5, ccKeyword(), 0);
    OpLogReport("src/XdmCodeProcess", __LINE__, 22, 1, 0x35000B, "Downloaded only %d of %d %s objects to shared memory",
                loaded, rows, ccKeyword());
    return static_cast<XdmCatalogEnum>(75);
}
} // namespace XDM

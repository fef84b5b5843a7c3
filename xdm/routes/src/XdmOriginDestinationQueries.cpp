// The origin destination model's queries (by name or type, one, the next
// within its type then of the following types, the first of a type), its
// counts by type with the walk of types, the walk of origin destinations
// and what refers to one. Every command value reaches the database bound.
#include "XdmOriginDestinationModel.h"

#include "XdmCommand.h"
#include "XdmConvert.h"
#include "XdmDatabaseServer.h"
#include "XdmDestinationModel.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmStatistics.h"

#include <memory>
#include <string>

namespace XDM
{
namespace
{
// Result codes of the queries. kOdqUnknown has the same value as the code used for a failed
// populate, so a client sees one answer for an unknown origin destination in commands and queries.
constexpr XdmCatalogEnum kOdqNoRecord = static_cast<XdmCatalogEnum>(3);
constexpr XdmCatalogEnum kOdqCountFailed = static_cast<XdmCatalogEnum>(2);
constexpr XdmCatalogEnum kOdqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kOdqBadControls = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kOdqUnknown = static_cast<XdmCatalogEnum>(583);
// The one table behind each row read and the count by type, so that they work on the same set.
constexpr const char* kOdqTable = "ORIG_DEST_T";

} // namespace

XdmCatalogEnum XdmOriginDestination::parseQuery(const void* payload, int32_t length)
{
    const char* fn = "XdmOriginDestination::parseQuery";
    // Sets the size of one result record. query changes it for a while and puts this same value
    // back.
    m_objectBytes = XdmOriginDestination_t::IMAGE_SIZE;
    auto record = std::make_unique<XdmQueryOriginDestination_t>();
    if (!xdmDecodeExact(*record, payload, length, 23, fn))
        return kOdqBadPayload;
    record->xlaConvert();
    // The query controls are taken from the converted record. If they are refused, id, name and
    // type keep their earlier values, as the copies come after this check.
    if (setQuery(record.get()) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 36);
        return kOdqBadControls;
    }
    m_id = record->m_id;
    m_name = xdmFieldText(record->m_name).c_str();
    m_type = record->m_type;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d, name=%s, type=%d", fn, __LINE__, static_cast<int>(m_id), -m_name,
                     static_cast<int>(m_type));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOriginDestination::parseCount(const void* payload, int32_t length)
{
    const char* fn = "XdmOriginDestination::parseCount";
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, fn))
        return kOdqBadPayload;
    // The client's type is converted to the internal one here, and countUpdate converts it back
    // for the answer. The query type travels in the first alternative value of the count record.
    m_type = XlaDestinationType(record.m_objectType);
    m_queryType = record.m_altValue[0];
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> queryType=%d: type=%d", fn, __LINE__, static_cast<int>(m_queryType),
                     static_cast<int>(m_type));
    return XDM_CAT_SUCCESS;
}

// Start of the fixed walk of types, which goes carrier, media server, then -1. It needs no
// database and does not depend on the type passed in.
XdmCatalogEnum XdmOriginDestination::getFirst(int32_t& type)
{
    type = TYPE_CARRIER;
    return XDM_CAT_SUCCESS;
}

// Moves the type one step on. From the media server it goes to -1 and still succeeds, and only the
// call after that returns XDM_CAT_NOT_FOUND. A type outside the walk, such as -2, also ends it at
// once and is left unchanged.
XdmCatalogEnum XdmOriginDestination::getNext(int32_t& type)
{
    if (type == TYPE_CARRIER)
        type = TYPE_MEDIA_SERVER;
    else if (type == TYPE_MEDIA_SERVER)
        type = -1;
    else
        return XDM_CAT_NOT_FOUND;
    return XDM_CAT_SUCCESS;
}

// Reads the first row that meets the condition in the given order. The id, name and type are
// written only on success, which getNext relies on when it tries a second condition with the same
// type.
XdmCatalogEnum XdmOriginDestination::get(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                         AucString& name, int32_t& type, const sXdmCondition& condition,
                                         const std::string& order)
{
    const std::string ordering = order.empty() ? "ORIG_DEST_TYPE, ORIG_DEST_ID" : order;
    AucPaging one;
    one.set(0, 0, 0, 1);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_ORIGIN_DESTINATION, kOdqTable,
                                                condition, ordering, &one, bytes, rows, code);
    XdmOriginDestination_t found;
    if (data == nullptr || rows < 1 || !found.set(data.get()))
        return XDM_CAT_NOT_FOUND;
    id = found.m_id;
    name = xdmFieldText(found.m_name).c_str();
    type = found.m_type;
    return XDM_CAT_SUCCESS;
}

// With an id or name this answers with that very object and fills in a missing type. Otherwise it
// looks for the first of the given type, or of any type if that is negative. When a given type has
// no rows, getNext carries on with the higher types.
XdmCatalogEnum XdmOriginDestination::getFirst(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                              AucString& name, int32_t& type, const std::string& order)
{
    if (id >= 1 || name.length() > 0)
    {
        const XdmCatalogEnum found =
            XdmModel::populate(platform, database, id, name, XDM_MODEL_ORIGIN_DESTINATION, nullptr);
        if (found == XDM_CAT_SUCCESS && type < 0)
            type = retrieveType(platform, database, id);
        return found;
    }
    sXdmCondition condition;
    if (type >= 0)
        condition.add("ORIG_DEST_TYPE = ?", DBBindValue(type));
    if (get(platform, database, id, name, type, condition, order) == XDM_CAT_SUCCESS)
        return XDM_CAT_SUCCESS;
    return getNext(platform, database, id, name, type, order);
}

XdmCatalogEnum XdmOriginDestination::getNext(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                             AucString& name, int32_t& type, const std::string& order)
{
    // No starting object is known, so the step is from type to type. Without a type either there
    // is nothing to step from, which also ends a getFirst on an empty table.
    if (id < 1 && name.length() == 0)
    {
        if (type < 0)
            return XDM_CAT_NOT_FOUND;
        sXdmCondition following;
        following.add("ORIG_DEST_TYPE > ?", DBBindValue(type));
        return get(platform, database, id, name, type, following, order);
    }
    if (XdmModel::populate(platform, database, id, name, XDM_MODEL_ORIGIN_DESTINATION, nullptr) != XDM_CAT_SUCCESS)
        return getFirst(platform, database, id, name, type, order);
    if (type < 0)
        type = retrieveType(platform, database, id);
    // The next of the same type, else the first of the following types.
    sXdmCondition sameType;
    // Takes the next higher id within the type, and the default order makes that the nearest one.
    // Suppose carriers have ids 3 and 7, a media server has id 5, and the media server type is the
    // larger value: 3 leads to 7, and 7 finds no further carrier and leads to 5.
    sameType.add("ORIG_DEST_TYPE = ?", DBBindValue(type));
    sameType.add("ORIG_DEST_ID > ?", DBBindValue(id));
    if (get(platform, database, id, name, type, sameType, order) == XDM_CAT_SUCCESS)
        return XDM_CAT_SUCCESS;
    sXdmCondition following;
    // The failed read above left type as it was, so this still compares with the type of the
    // starting object.
    following.add("ORIG_DEST_TYPE > ?", DBBindValue(type));
    return get(platform, database, id, name, type, following, order);
}

XdmCatalogEnum XdmOriginDestination::retrieve(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id,
                                              const AucString& name, XdmOriginDestination_t& record)
{
    // The id wins over the name when both are given. With neither, the condition stays empty and
    // the database is not asked, because an empty condition would select the whole table.
    sXdmCondition condition;
    if (id >= 1)
        condition.add("ORIG_DEST_ID = ?", DBBindValue(id));
    else if (name.length() > 0)
        condition.add("ORIG_DEST_NAME = ?", DBBindValue(std::string(-name)));
    if (!condition.m_where.empty())
    {
        int32_t bytes = 0;
        int32_t rows = 0;
        int32_t code = 0;
        std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_ORIGIN_DESTINATION, kOdqTable,
                                                    condition, "ORIG_DEST_ID", nullptr, bytes, rows, code);
        // Exactly one row must come back; none or several end in the unknown reply below.
        if (data != nullptr && rows == 1 && record.set(data.get()))
            return XDM_CAT_SUCCESS;
    }
    AucString text(96);
    // Uses a local text built from the arguments, as the id and name looked up need not be those
    // of this object.
    XdmDestination::identify(text, id, name, -2);
    return failWith(kOdqUnknown, 583, -text);
}

XdmCatalogEnum XdmOriginDestination::getFilter(XdmPlatform& platform, XdmDatabaseServer& database, std::string& order,
                                               sXdmCondition& condition, bool firstPass)
{
    // Without a type the rows run by id alone across all types; otherwise they are grouped by
    // type. This is settled before the cases below change m_type.
    order = m_type < -1 ? "ORIG_DEST_ID" : "ORIG_DEST_TYPE, ORIG_DEST_ID";
    // Starts empty on each pass, so conditions of the first pass do not narrow the second.
    condition = sXdmCondition{};
    switch (m_queryType)
    {
    // One object: a name is resolved to its id first, and an unknown one ends the query with the
    // reply set by retrieve.
    case 1:
    {
        XdmOriginDestination_t found;
        const XdmCatalogEnum result = retrieve(platform, database, m_id, m_name, found);
        if (result != XDM_CAT_SUCCESS)
            return result;
        condition.add("ORIG_DEST_ID = ?", DBBindValue(found.m_id));
        return XDM_CAT_SUCCESS;
    }
    case 2:
    {
        if (!firstPass)
        {
            // The types after the given one (the walk of types ends after
            // the last).
            const int32_t given = m_type;
            // The given type was exhausted in the first pass, so m_type moves on while the
            // condition still uses the old value. From carrier, m_type becomes media server and
            // the rows wanted are those above carrier. This fits together only while the numeric
            // order of the types follows the walk.
            const XdmCatalogEnum moved = getNext(m_type);
            if (moved != XDM_CAT_SUCCESS)
                return moved;
            condition.add("ORIG_DEST_TYPE > ?", DBBindValue(given));
            return XDM_CAT_SUCCESS;
        }
        XdmOriginDestination_t found;
        const XdmCatalogEnum result = retrieve(platform, database, m_id, m_name, found);
        if (result != XDM_CAT_SUCCESS)
            return result;
        m_id = found.m_id;
        m_name = xdmFieldText(found.m_name).c_str();
        // With a type in play the found object's own type replaces it, so the search continues
        // among its neighbours and the second pass starts from the right place. At -2 there is no
        // type condition, and the next object is simply the next id.
        if (m_type >= -1)
        {
            m_type = found.m_type;
            condition.add("ORIG_DEST_TYPE = ?", DBBindValue(m_type));
        }
        condition.add("ORIG_DEST_ID > ?", DBBindValue(m_id));
        return XDM_CAT_SUCCESS;
    }
    case 3:
        // First of a type: the first pass takes the type itself, or all rows if none was given.
        // The second pass, run when that found nothing, takes the types above it.
        if (firstPass)
        {
            if (m_type >= -1)
                condition.add("ORIG_DEST_TYPE = ?", DBBindValue(m_type));
        }
        else
            condition.add("ORIG_DEST_TYPE > ?", DBBindValue(m_type));
        return XDM_CAT_SUCCESS;
    default:
        // A name takes precedence over the type here, and with neither the whole table is listed.
        if (m_name.length() > 0)
            condition.addName("ORIG_DEST_NAME", -m_name);
        else if (m_type >= -1)
            condition.add("ORIG_DEST_TYPE = ?", DBBindValue(m_type));
        return XDM_CAT_SUCCESS;
    }
}

XdmCatalogEnum XdmOriginDestination::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmOriginDestination::query";
    clearQuery();
    count = 0;
    std::string order;
    sXdmCondition condition;
    XdmCatalogEnum result = getFilter(platform, database, order, condition, true);
    if (result != XDM_CAT_SUCCESS)
        return result;
    int32_t bytes = 0;
    int32_t rows = 0;
    // Captures by reference, so the same lambda run again picks up the condition and order that
    // the second getFilter call has written.
    auto read = [&]() {
        int32_t code = 0;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 70, condition.m_where.c_str());
        return xdmRowsWhere(&platform, database, XDM_MODEL_ORIGIN_DESTINATION, kOdqTable, condition, order, &m_paging,
                            bytes, rows, code);
    };
    std::unique_ptr<char[]> data = read();
    // Only "next" and "first" queries get a second pass. An empty result for the others is the
    // final answer.
    if ((data == nullptr || rows == 0) && (m_queryType == 2 || m_queryType == 3))
    {
        result = getFilter(platform, database, order, condition, false);
        if (result == XDM_CAT_SUCCESS)
            data = read();
        else
            data.reset();
    }
    // The count may still hold a value from a read that gave no data, so it is forced to match.
    if (data == nullptr)
        rows = 0;
    if (rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_ORIGIN_DESTINATION, rows);
        // While the rows are added the object size is the width of a database row; afterwards it
        // returns to the record's image size. Leaving out the second assignment would carry the
        // row width on into write.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_ORIGIN_DESTINATION);
        if (addQuery(data.get(), bytes, rows, database, platform) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, 1065, xdmCategoryName(m_modelType));
            result = kOdqNoRecord;
        }
        m_objectBytes = XdmOriginDestination_t::IMAGE_SIZE;
    }
    count = rows;
    return write(platform, database, count, result, nullptr);
}

XdmCatalogEnum XdmOriginDestination::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    // Built on the heap because ownership moves into m_results, where the record outlives this
    // call. A missing or unreadable row is reported and nothing is added.
    auto record = std::make_unique<XdmOriginDestination_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmOriginDestination::assignQuery", XDM_LEVEL_ERROR, 1066, xdmCategoryName(m_modelType));
        return static_cast<XdmCatalogEnum>(1066);
    }
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

// A null record is ignored. The cast is unchecked, so any other record must really be an
// XdmOriginDestination_t.
void XdmOriginDestination::guiConvert(XdmBase_t* record)
{
    if (record != nullptr)
        static_cast<XdmOriginDestination_t*>(record)->guiConvert();
}

// Adapts the generic interface to the counting method that takes an id. Both pointers are checked
// for null but not for their type, so the caller must pass an origin destination record and its
// matching reference record.
XdmCatalogEnum XdmOriginDestination::countReferences(XdmPlatform& platform, XdmDatabaseServer& database,
                                                     XdmBase_t* object, XdmBaseRef_t* reference)
{
    if (object == nullptr || reference == nullptr)
    {
        XDM_TRACE_CATALOG("XdmOriginDestination::countReferences", XDM_LEVEL_WARNING, 3);
        return kOdqNoRecord;
    }
    return countReferences(platform, database, static_cast<XdmOriginDestination_t*>(object)->m_id,
                           *static_cast<XdmOriginDestinationRef_t*>(reference));
}

XdmCatalogEnum XdmOriginDestination::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    // Query type 3 restarts the walk at carrier whatever type was sent, 2 steps on from the type
    // sent, and others count the type as it is. A client that starts with 3 and repeats 2 gets
    // carrier, media server, then -1, and the request after that gets XDM_CAT_NOT_FOUND.
    const XdmCatalogEnum moved = m_queryType == 3 ? getFirst(m_type)
                                 : m_queryType == 2 ? getNext(m_type)
                                                    : XDM_CAT_SUCCESS;
    if (moved != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, 1026);
        return XDM_CAT_NOT_FOUND;
    }
    sXdmCondition condition;
    // Below -1 no condition is added and all origin destinations are counted. The -1 at the end of
    // the walk does get one, so it counts only rows stored with that type.
    if (m_type >= -1)
        condition.add("ORIG_DEST_TYPE = ?", DBBindValue(m_type));
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // A failed count is set to zero so that no partial value reaches the reply; the result code is
    // what tells it from a real zero.
    if (!xdmCountWhere(platform, database, kOdqTable, condition, count))
    {
        count = 0;
        result = kOdqCountFailed;
    }
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), xdmCategoryName(m_modelType));
    XDM_TRACE_CATALOG("XdmOriginDestination::countList", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    return result;
}

XdmCatalogEnum XdmOriginDestination::countUpdate(XdmPlatform&, XdmCount_t& count)
{
    // The type counted, so that the client asks for the next one.
    if (m_queryType == 2 || m_queryType == 3)
        count.m_objectType = static_cast<int16_t>(GuiDestinationType(static_cast<int16_t>(m_type)));
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

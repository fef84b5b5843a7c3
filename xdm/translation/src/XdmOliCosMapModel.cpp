// The OLI-to-class-of-service map model: look-ups, rules, create, remove,
// queries, the translation row and its partner copy.
#include "XdmOliCosMapModel.h"

#include "DbMap.h"
#include "XdmClassServiceModel.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmFieldText.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateCodes.h"
#include "XdmTranslationServer.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
// Keeps a table that maps an OLI to a class of service, and mirrors its changes into a translation
// server and on to the other nodes. A parse method fills the members from a message, a validate
// method checks their values, and create, remove, query or countList then works on the database
// from those members. The table stores just the class number, so the class id and name are
// resolved through XdmClassService when a row is read. The cached m_identifier goes into the reply
// texts and has to be rebuilt with identify() after the members change. create and remove change
// the database first, then call translate, which updates the server and broadcasts a copy that a
// receiver handles with parsePropagate and propagate.
constexpr auto kOcmBadPayload = XDM_CAT_BAD_RECORD_SIZE;
constexpr auto kOcmBadControls = static_cast<XdmCatalogEnum>(36);
constexpr auto kOcmBadValue = static_cast<XdmCatalogEnum>(804);
constexpr auto kOcmUnknown = static_cast<XdmCatalogEnum>(1027);
constexpr auto kOcmExists = static_cast<XdmCatalogEnum>(1032);
// The returned code and the message number given to failWith are separate: a failed insert returns
// 42 but replies with message 1049.
constexpr auto kOcmNotStored = static_cast<XdmCatalogEnum>(42);
constexpr auto kOcmNotRemoved = static_cast<XdmCatalogEnum>(44);
constexpr auto kOcmNoIdLeft = static_cast<XdmCatalogEnum>(46);
constexpr auto kOcmNotReadBack = static_cast<XdmCatalogEnum>(1059);
constexpr auto kOcmTranslationCreate = static_cast<XdmCatalogEnum>(75);
constexpr auto kOcmTranslationRemove = static_cast<XdmCatalogEnum>(77);
constexpr auto kOcmNotServed = static_cast<XdmCatalogEnum>(5);
constexpr auto kOcmRowMissing = static_cast<XdmCatalogEnum>(1066);
constexpr auto kOcmRowsRefused = static_cast<XdmCatalogEnum>(3);
// The map's propagate command: 0x1000579 + 7 x (37 + 3) + 5.
constexpr int32_t kMsgPropagateOliCosMap = 0x1000696;

const char* ocmKeyword() { return xdmCategoryName(XDM_MODEL_OLI_COS_MAP); }

// The filter as it reads with its numbers in place of the markers ("OLI >
// 12"), for the trace; the statement itself stays bound.
std::string ocmShown(const sXdmCondition& filter)
{
    // Markers and binds are matched by position, so "OLI > ?" with 12 bound reads "OLI > 12". A
    // bind that is not an integer leaves its marker, and those after it, as they are.
    std::string shown;
    std::size_t next = 0;
    for (const char c : filter.m_where)
    {
        if (c == '?' && next < filter.m_binds.size() && filter.m_binds[next].m_kind == DBBindValue::KIND_INT)
            shown += std::to_string(filter.m_binds[next++].m_int);
        else
            shown += c;
    }
    return shown;
}
} // namespace

// The clear call is qualified because virtual dispatch does not reach a derived class from a
// constructor. Passing false resets just the map's own fields and skips the base class clear.
XdmOliCosMap::XdmOliCosMap()
{
    setModelType(XDM_MODEL_OLI_COS_MAP);
    m_fileName = "OliCosFile";
    XdmOliCosMap::clear(false);
}

void XdmOliCosMap::clear(bool derived)
{
    // A negative OLI means none was given: populate then needs an id, and getFilter adds no OLI
    // condition.
    m_oli = -1;
    m_cosId = 0;
    m_cosNumber = -2;
    m_cosName.clear(false);
    m_results.clear();
    if (derived)
        XdmModel::clear(true);
}

// Hands back the result it was given, so a caller can reply and return in one expression. The
// variable arguments fill the catalog message and must match its placeholders in order and type.
XdmCatalogEnum XdmOliCosMap::failWith(XdmCatalogEnum result, int catalog, ...)
{
    va_list arguments;
    va_start(arguments, catalog);
    xdmRefuse(m_reply, "XdmOliCosMap", result, catalog, arguments);
    va_end(arguments);
    return result;
}

// Builds "oli(id)(cosId,cosNumber,cosName)": OLI 12 stored as map 7 with class 3, number 5, name
// GOLD reads "12(7)(3,5,GOLD)". snprintf cuts longer text at 95 characters.
XdmCatalogEnum XdmOliCosMap::identify(AucString& text, int32_t oli, int32_t id, int32_t cosId, int32_t cosNumber,
                                      const AucString& cosName)
{
    char out[96];
    std::snprintf(out, sizeof(out), "%d(%d)(%d,%d,%s)", oli, id, cosId, cosNumber, -cosName);
    text = out;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOliCosMap::identify() { return identify(m_identifier, m_oli, m_id, m_cosId, m_cosNumber, m_cosName); }

// Accepts 0 to 255, and also -1, the unset value, when a default is allowed. So 255 passes and 256
// fails either way.
bool XdmOliCosMap::validateOli(int32_t oli, int allowDefault)
{
    return oli <= 255 && oli >= (allowDefault == XDM_ALLOW_DEFAULT ? -1 : 0);
}

// An id of 1 or more takes precedence and the OLI is then ignored; otherwise the OLI selects the
// row. Both arguments are overwritten with the stored values, so callers that need their originals
// must pass copies. A failure result can still come with a filled record, when the row was read
// but its class of service did not resolve; remove depends on this.
XdmCatalogEnum XdmOliCosMap::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id, int32_t& oli,
                                      XdmOliCosMap_t* record, AucString* condition)
{
    if (condition != nullptr)
        condition->clear(false);
    sXdmCondition c;
    if (id >= 1)
        c.add("OLI_COS_MAPPING_ID = ?", static_cast<int>(id));
    else if (oli < 0)
        return kOcmUnknown;
    else
        c.add("OLI = ?", static_cast<int>(oli));
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_OLI_COS_MAP, DBMAP_OLI_COS_MAP_TABLE,
                                                c, "", nullptr, bytes, rows, code);
    XdmOliCosMap_t own;
    XdmOliCosMap_t& row = record != nullptr ? *record : own;
    // Exactly one row must match. Two maps for the same OLI give the same unknown result as no map
    // at all.
    if (data == nullptr || code != 0 || rows != 1 || !row.set(data.get()))
        return kOcmUnknown;
    id = row.m_id;
    oli = row.m_oli;
    // The stored row identifies its class by number alone, so the look-up starts with id 0 and an
    // empty name and receives both back.
    int32_t cosId = 0;
    int32_t number = row.m_cosNumber;
    AucString name(16);
    const XdmCatalogEnum resolved = XdmClassService::populate(platform, database, cosId, number, name, nullptr);
    if (resolved == XDM_CAT_SUCCESS)
    {
        row.setCosId(cosId);
        row.setCosName(-name);
    }
    if (condition != nullptr)
        *condition = ("OLI_COS_MAPPING_ID = " + std::to_string(id)).c_str();
    return resolved;
}

XdmCatalogEnum XdmOliCosMap::populate(XdmPlatform& platform, XdmDatabaseServer& database, AucString& condition)
{
    XdmOliCosMap_t row;
    // m_id and m_oli are passed by reference and so change as soon as the row is read, even if the
    // class then fails to resolve. The class members are copied only on full success.
    const XdmCatalogEnum found = populate(platform, database, m_id, m_oli, &row, &condition);
    if (found != XDM_CAT_SUCCESS)
        return found;
    m_oli = row.m_oli;
    m_cosId = row.m_cosId;
    m_cosNumber = row.m_cosNumber;
    m_cosName = xdmFieldText(row.m_cosName).c_str();
    return XDM_CAT_SUCCESS;
}

// Shared by query and countList, so both select by the same rules. An empty filter on return means
// no restriction.
void XdmOliCosMap::getFilter(XdmPlatform& platform, XdmDatabaseServer& database, sXdmCondition& filter)
{
    filter = sXdmCondition{};
    // Type 2 continues after a given map: if the given id or OLI leads to the map of OLI 12, the
    // filter becomes "OLI > ?" with 12 bound. When that map cannot be read, the filter stays
    // empty.
    if (m_queryType == 2)
    {
        AucString condition(48);
        if (populate(platform, database, condition) == XDM_CAT_SUCCESS)
            filter.add("OLI > ?", static_cast<int>(m_oli));
    }
    else
    {
        if (m_oli >= 0)
            filter.add("OLI = ?", static_cast<int>(m_oli));
        // The look-up works on copies, so resolving the class does not alter the members of the
        // request.
        int32_t id = m_cosId;
        int32_t number = m_cosNumber;
        AucString name(16);
        name = m_cosName;
        if (XdmClassService::isAssigned(id, number, name) &&
            XdmClassService::populate(platform, database, id, number, name, nullptr) == XDM_CAT_SUCCESS)
        {
            // A resolved class of service replaces the OLI condition instead of adding to it. With
            // OLI 12 and class number 5 both given, the filter is just COS_NUMBER = 5. An
            // unresolved class leaves the OLI condition in place.
            filter = sXdmCondition{};
            filter.add("COS_NUMBER = ?", static_cast<int>(number));
        }
    }
    XDM_TRACE_CATALOG("XdmOliCosMap::getFilter", XDM_LEVEL_FLOW, 70, ocmShown(filter).c_str());
}

// ---- parsing and rules ------------------------------------------------------------------------

XdmCatalogEnum XdmOliCosMap::parseCreate(const void* payload, int32_t length)
{
    XdmOliCosMap_t record;
    if (!xdmDecodeExact(record, payload, length, 20, "XdmOliCosMap::parseCreate"))
        return kOcmBadPayload;
    // The conversion must come before the fields are copied out, since the members take their
    // values from the record.
    record.xlaConvert();
    m_id = record.m_id;
    m_oli = record.m_oli;
    m_cosId = record.m_cosId;
    m_cosNumber = record.m_cosNumber;
    m_cosName = xdmFieldText(record.m_cosName).c_str();
    m_context = record.m_context;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,oli=%d,cos(id=%d,num=%d,name=%s)", "XdmOliCosMap::parseCreate",
                     __LINE__, m_id, m_oli, m_cosId, m_cosNumber, -m_cosName);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOliCosMap::parseQuery(const void* payload, int32_t length)
{
    // The row size is set before decoding, so it holds even when the payload is refused. query
    // changes it for a while and puts this value back.
    m_objectBytes = XdmOliCosMap_t::IMAGE_SIZE;
    XdmQueryOliCosMap_t record;
    if (!xdmDecodeExact(record, payload, length, 23, "XdmOliCosMap::parseQuery"))
        return kOcmBadPayload;
    if (setQuery(&record) != 0)
        return kOcmBadControls;
    m_id = record.m_id;
    m_oli = record.m_oli;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id=%d,oli=%d", "XdmOliCosMap::parseQuery", __LINE__, m_id, m_oli);
    identify();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOliCosMap::parseCount(const void* payload, int32_t length)
{
    XdmCount_t record;
    if (!xdmDecodeExact(record, payload, length, 25, "XdmOliCosMap::parseCount"))
        return kOcmBadPayload;
    m_context = record.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOliCosMap::parsePropagate(const void* payload, int32_t length)
{
    XdmPropagateOliCosMap_t record;
    if (!xdmDecodeExact(record, payload, length, 26, "XdmOliCosMap::parsePropagate"))
        return kOcmBadPayload;
    // The message carries the command that the sending node ran; propagate switches on it and
    // applies m_row.
    m_subCommand = static_cast<XdmCommandCategoryEnum>(record.m_commandCategory);
    m_context = record.m_context;
    m_row = record.row();
    XDM_TRACE_CATALOG("XdmOliCosMap::parsePropagate", XDM_LEVEL_FLOW, 19);
    return XDM_CAT_SUCCESS;
}

// Checks only the form of the values, without the database. Whether the OLI is already mapped and
// whether the class exists is decided in create.
XdmCatalogEnum XdmOliCosMap::validateCreate(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    if (!validateOli(m_oli, XDM_NO_DEFAULT))
        return traceReply("XdmOliCosMap::validateCreate",
                          failWith(kOcmBadValue, 804, ocmKeyword(), -m_identifier), false);
    if (!XdmClassService::validate(m_cosId, m_cosNumber, m_cosName, m_commandType, XDM_NO_DEFAULT))
    {
        AucString cos(64);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return traceReply("XdmOliCosMap::validateCreate", failWith(kOcmBadValue, 804, "class of service", -cos),
                          false);
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOliCosMap::validateRemove(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    // Either key is enough, because populate can find the map by id or by OLI. The request is
    // refused only when both are out of range.
    if (XdmModel::validateId(m_id, XDM_NO_DEFAULT) || validateOli(m_oli, XDM_NO_DEFAULT))
        return XDM_CAT_SUCCESS;
    return traceReply("XdmOliCosMap::validateRemove", failWith(kOcmBadValue, 804, ocmKeyword(), -m_identifier),
                      false);
}

// ---- commands ---------------------------------------------------------------------------------

XdmCatalogEnum XdmOliCosMap::create(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmOliCosMap::create";
    // populate overwrites the id and OLI it receives, so copies keep the requested values for the
    // count below and for the insert.
    int32_t id = m_id;
    int32_t oli = m_oli;
    // Any stored map of the OLI refuses the create, even one whose class of
    // service no longer resolves.
    int32_t existing = 0;
    if (populate(platform, database, id, oli, nullptr, nullptr) == XDM_CAT_SUCCESS ||
        (xdmCountBound(platform, database, "select count(*) from " DBMAP_OLI_COS_MAP_TABLE " where OLI = ?",
                       {static_cast<int>(m_oli)}, existing) &&
         existing > 0))
        return traceReply(fn, failWith(kOcmExists, 1032, -m_identifier), false);
    // Besides proving that the class exists, this fills in the class members the request left out.
    // The insert needs m_cosNumber, which may not have been given.
    if (XdmClassService::populate(platform, database, m_cosId, m_cosNumber, m_cosName, nullptr) != XDM_CAT_SUCCESS)
    {
        AucString cos(64);
        XdmClassService::identify(cos, m_cosId, m_cosNumber, m_cosName);
        return traceReply(fn, failWith(kOcmUnknown, 1027, "class of service", -cos), false);
    }
    // The count helper reads a single integer, which also suits fetching the next sequence value.
    // The && keeps the insert from running without a new id, and the insert must report exactly
    // one row.
    id = 0;
    const bool inserted =
        xdmCountBound(platform, database, "select OLI_COS_MAPPING_SEQ.NEXTVAL", {}, id) &&
        database.executeBound(platform,
                              "insert into " DBMAP_OLI_COS_MAP_TABLE "(OLI_COS_MAPPING_ID, OLI, COS_NUMBER)"
                              " values(?, ?, ?)",
                              "%d%d%d", {static_cast<int>(id), static_cast<int>(m_oli), static_cast<int>(m_cosNumber)}) ==
            1;
    // m_id still holds the requested value here, so a failure text does not show an id that was
    // never stored.
    identify();
    if (!inserted)
    {
        // Tells a lack of free ids apart from other insert failures, so that the reply names the
        // right cause.
        if (database.availableId(platform, XDM_MODEL_OLI_COS_MAP) != XDM_CAT_SUCCESS)
            return traceReply(fn, failWith(kOcmNoIdLeft, 46), false);
        return traceReply(fn, failWith(kOcmNotStored, 1049, ocmKeyword(), -m_identifier), false);
    }
    m_id = id;
    identify();
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return traceReply(fn, failWith(kOcmTranslationCreate, 1052, ocmKeyword(), -m_identifier), false);
    platform.addCreated(XDM_MODEL_OLI_COS_MAP, 1);
    xdmCatalogReply(m_reply, 1038, ocmKeyword(), -m_identifier);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

XdmCatalogEnum XdmOliCosMap::remove(XdmPlatform& platform, XdmDatabaseServer& database, XdmTranslationServer* server)
{
    const char* fn = "XdmOliCosMap::remove";
    XdmOliCosMap_t row;
    // The map goes even when its class of service no longer resolves.
    const XdmCatalogEnum found = populate(platform, database, m_id, m_oli, &row, nullptr);
    // An id of 1 or more in the row shows that the map was read and only its class failed to
    // resolve, so removal goes on. An id below 1 means that no single map was found.
    if (found != XDM_CAT_SUCCESS && row.m_id < 1)
    {
        identify();
        return traceReply(fn, failWith(kOcmNotReadBack, 1059, ocmKeyword(), -m_identifier), false);
    }
    // The stored values replace the requested ones before the delete: translate builds its row
    // from m_oli and m_cosNumber, and a request may have named just the id or the OLI.
    m_id = row.m_id;
    m_oli = row.m_oli;
    m_cosNumber = row.m_cosNumber;
    m_cosId = row.m_cosId;
    m_cosName = xdmFieldText(row.m_cosName).c_str();
    identify();
    if (database.executeBound(platform, "delete from " DBMAP_OLI_COS_MAP_TABLE " where OLI_COS_MAPPING_ID = ?", "%d",
                              {static_cast<int>(m_id)}) != 1)
        return traceReply(fn, failWith(kOcmNotRemoved, 1051, ocmKeyword(), -m_identifier), false);
    if (translate(platform, server, nullptr) != XDM_CAT_SUCCESS)
        return traceReply(fn, failWith(kOcmTranslationRemove, 1054, ocmKeyword(), -m_identifier), false);
    platform.addRemoved(XDM_MODEL_OLI_COS_MAP, 1);
    xdmCatalogReply(m_reply, 1040, ocmKeyword(), -m_identifier);
    return traceReply(fn, XDM_CAT_SUCCESS, true);
}

// ---- queries ----------------------------------------------------------------------------------

XdmCatalogEnum XdmOliCosMap::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    clearQuery();
    sXdmCondition filter;
    getFilter(platform, database, filter);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t status = 0;
    // Query types 1-3 ask for one row (the next after the given map for 2).
    std::unique_ptr<char[]> data = xdmRowsWhere(&platform, database, XDM_MODEL_OLI_COS_MAP, DBMAP_OLI_COS_MAP_TABLE,
                                                filter, "OLI", &m_paging, bytes, rows, status, m_queryType);
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    if (data != nullptr && status == 0 && rows > 0)
    {
        platform.statistics().addQueried(XDM_MODEL_OLI_COS_MAP, rows);
        // The fetched rows have the database's width, which can differ from the record's image
        // size. The width is switched just for addQuery and restored before the result is checked,
        // so write sees the image size on both paths.
        m_objectBytes = xdmRowWidth(database, XDM_MODEL_OLI_COS_MAP);
        const XdmCatalogEnum added = addQuery(data.get(), bytes, rows, database, platform);
        m_objectBytes = XdmOliCosMap_t::IMAGE_SIZE;
        if (added != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_CATALOG("XdmOliCosMap::query", XDM_LEVEL_ERROR, 1064, rows, ocmKeyword());
            code = kOcmRowsRefused;
        }
    }
    else
        code = static_cast<XdmCatalogEnum>(status);  // kept: 1026 when nothing was found
    count = sizeQuery();
    // The reply is written in every case, including no rows or refused rows, with code carrying
    // the outcome and count the number of results held.
    return write(platform, database, count, code, nullptr);
}

XdmCatalogEnum XdmOliCosMap::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    count = 0;
    sXdmCondition filter;
    getFilter(platform, database, filter);
    int32_t n = 0;
    // A failed count still sends message 59 with 0, and just the return code tells it apart from a
    // true count of zero.
    if (!xdmCountWhere(platform, database, DBMAP_OLI_COS_MAP_TABLE, filter, n))
    {
        xdmCatalogReply(m_reply, 59, 0, ocmKeyword());
        return XDM_CAT_FAILURE;
    }
    count = n;
    xdmCatalogReply(m_reply, 59, static_cast<int>(count), ocmKeyword());
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmOliCosMap::assignQuery(const char* row, XdmDatabaseServer& database, XdmPlatform& platform)
{
    auto record = std::make_unique<XdmOliCosMap_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmOliCosMap::assignQuery", XDM_LEVEL_ERROR, 1066, ocmKeyword());
        return kOcmRowMissing;
    }
    // With completion on, the class id and name are looked up for the row. A class that does not
    // resolve does not drop the row; it is listed without them being filled in here.
    if (m_rowCompletion)
    {
        int32_t id = 0;
        int32_t number = record->m_cosNumber;
        AucString name(16);
        if (XdmClassService::populate(platform, database, id, number, name, nullptr) == XDM_CAT_SUCCESS)
        {
            record->setCosId(id);
            record->setCosName(-name);
        }
    }
    // m_results takes over ownership, so record is empty after this line.
    m_results.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

void XdmOliCosMap::guiConvert(XdmBase_t* record)
{
    // A null record or one of another type is left untouched, as the cast then gives null.
    if (auto* map = dynamic_cast<XdmOliCosMap_t*>(record))
        map->guiConvert();
}

int XdmOliCosMap::writeQuery(FILE* file, XdmBase_t* record, XdmBaseRef_t*)
{
    auto* map = dynamic_cast<XdmOliCosMap_t*>(record);
    return map != nullptr && file != nullptr && map->write(file) ? 1 : 0;
}

// ---- translation ------------------------------------------------------------------------------

XdmCatalogEnum XdmOliCosMap::translate(XdmPlatform& platform, XdmTranslationServer* server, XdmBase_t* record)
{
    // Without active translation there is nothing to update, and success lets create and remove
    // finish on the database change alone.
    if (server == nullptr || !server->getTranslationActive())
    {
        XDM_TRACE_CATALOG("XdmOliCosMap::translate", XDM_LEVEL_FLOW, 84);
        return XDM_CAT_SUCCESS;
    }
    // The cast is unchecked, so a caller must pass an XdmOliCosMap_t or null.
    const auto* map = static_cast<const XdmOliCosMap_t*>(record);
    m_row.m_cos = static_cast<int16_t>(map != nullptr ? map->m_cosNumber : m_cosNumber);
    m_row.m_oli = map != nullptr ? map->m_oli : m_oli;
    const XdmCommandCategoryEnum command = map != nullptr ? XDM_COMMAND_CREATE : m_commandType;
    XdmCatalogEnum result = kOcmNotServed;
    switch (command)
    {
    case XDM_COMMAND_CREATE: result = server->create(platform, m_row); break;
    case XDM_COMMAND_REMOVE: result = server->remove(platform, m_row); break;
    default: return kOcmNotServed;
    }
    // The broadcast follows only a successful local change made by a command, and only when there
    // is more than one node.
    if (result != XDM_CAT_SUCCESS || map != nullptr || platform.getNodeBreadth() <= 1)
        return result;
    XdmPropagateOliCosMap_t copy;
    copy.set(command, platform.getOrigin(), m_row);
    std::vector<unsigned char> image(XdmPropagateOliCosMap_t::IMAGE_SIZE);
    const bool sent =
        copy.image(image.data(), static_cast<int>(image.size())) == XdmPropagateOliCosMap_t::IMAGE_SIZE &&
        platform.broadcastMessage(kMsgPropagateOliCosMap, image.data(), static_cast<int32_t>(image.size()), false);
    // A failed broadcast is traced as a warning and does not fail the command, since the local
    // change has already been made.
    XDM_TRACE_CATALOG("XdmOliCosMap::translate", sent ? XDM_LEVEL_FLOW : XDM_LEVEL_WARNING, 1126, ocmKeyword());
    return XDM_CAT_SUCCESS;
}

// Applies a change received from another node to the local server, using the row parsePropagate
// stored. It neither writes the database nor broadcasts again, so a change is not passed round
// between nodes.
XdmCatalogEnum XdmOliCosMap::propagate(XdmPlatform& platform, XdmTranslationServer* server)
{
    const char* fn = "XdmOliCosMap::propagate";
    if (server == nullptr || !server->getTranslationActive())
        return XDM_CAT_SUCCESS;
    switch (m_subCommand)
    {
    case XDM_COMMAND_CREATE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1112, ocmKeyword());
        return server->create(platform, m_row);
    case XDM_COMMAND_REMOVE:
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, 1114, ocmKeyword());
        return server->remove(platform, m_row);
    default: return kOcmNotServed;
    }
}
} // namespace XDM

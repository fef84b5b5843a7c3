// The static-contact model's read side and maintenance: query, count, the
// normalisation of the contact table at load and the contact ids at
// start-up.
#include "XdmEndpointContactModel.h"

#include "ShmContactTbl.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointAudit.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XlaContactIds.h"
#include "XdmStatistics.h"
#include "OpTime.h"
#include "XlaTranslate.h"

#include <cstring>
#include <string>

namespace XDM
{
namespace
{
constexpr short kqCategory = XDM_MODEL_ENDPOINT_CONTACT;
constexpr const char* kqTable = "EPT_CONTACT_DEVICE_T";
constexpr const char* kqOrder = "EP_ID asc, EPT_CONTACT_DEVICE_ID asc";

constexpr XdmCatalogEnum kqBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kqBadQuery = static_cast<XdmCatalogEnum>(36);
constexpr XdmCatalogEnum kqEndpointNotFound = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kqBadAddress = static_cast<XdmCatalogEnum>(381);
constexpr XdmCatalogEnum kqBadType = static_cast<XdmCatalogEnum>(382);
constexpr XdmCatalogEnum kqBadKind = static_cast<XdmCatalogEnum>(388);
constexpr XdmCatalogEnum kqCountFailed = static_cast<XdmCatalogEnum>(421);
constexpr XdmCatalogEnum kqNothingFound = static_cast<XdmCatalogEnum>(1026);
constexpr XdmCatalogEnum kqRowUndecodable = static_cast<XdmCatalogEnum>(1066);

constexpr int kqCatalogParseQuery = 23;
constexpr int kqCatalogParseCount = 25;
constexpr int kqCatalogCountTaken = 18;
constexpr int kqCatalogCounted = 59;
constexpr int kqCatalogOrder = 69;
constexpr int kqCatalogCondition = 70;
constexpr int kqCatalogNormalizing = 400;
constexpr int kqCatalogNormalizeSkipped = 401;
constexpr int kqCatalogNormalized = 402;
constexpr int kqCatalogEndpointName = 1025;
constexpr int kqCatalogQueryFailed = 1027;
constexpr int kqCatalogEndpointMissing = 1029;
constexpr int kqCatalogRowsRefused = 1065;
constexpr int kqCatalogRowsTaken = 1063;

const char* kqeyword() { return xdmCategoryName(kqCategory); }
std::string qText(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }

// The first (or next) endpoint id in EP_ID order; 194 when none.
XdmCatalogEnum qFirstEndpointAbove(XdmPlatform& platform, XdmDatabaseServer& database, int32_t above, int32_t& id,
                                  std::string& name)
{
    DBQueryDescriptor descriptor;
    const cDBEntryFormat format[] = {{DB_COL_INT32, 4}, {DB_COL_TEXT, 16}};
    descriptor.initialize(format, 2);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor,
                                               "select EP_ID, EP_NAME from ENDPOINT_T where EP_ID > ? order by EP_ID "
                                               "limit 1",
                                               nullptr, 1, {static_cast<int>(above)}));
    platform.addDatabaseAccessCount(1);
    if (row == nullptr || rows < 1)
        return kqEndpointNotFound;
    std::memcpy(&id, row.get(), sizeof id);
    name = qText(row.get() + 4, 16);
    return XDM_CAT_SUCCESS;
}
} // namespace

XdmCatalogEnum XdmEndpointContact::parseQuery(const void* payload, int32_t length)
{
    setObjectBytes(XdmEndpointContact_t::IMAGE_SIZE);
    XdmQueryEndpointContact_t request;
    if (!xdmDecodeExact(request, payload, length, kqCatalogParseQuery, "XdmEndpointContact::parseQuery"))
        return kqBadPayload;
    if (setQuery(&request) != 0)
    {
        XDM_TRACE_CATALOG("XdmEndpointContact::parseQuery", XDM_LEVEL_ERROR, static_cast<int>(kqBadQuery));
        return kqBadQuery;
    }
    m_contact.m_id = request.m_contactId;
    m_contact.m_endpointId = request.m_endpointId;
    m_contact.setEndpointName(qText(request.m_endpointName, sizeof request.m_endpointName).c_str());
    m_contact.setHost(qText(request.m_host, sizeof request.m_host).c_str());
    m_contact.m_port = request.m_port;
    m_contact.m_type = request.m_type;
    m_context = request.getContext();
    identify();
    XdmContactBase::traceThis("XdmEndpointContact::parseQuery", __LINE__, m_contact);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::parseCount(const void* payload, int32_t length)
{
    XdmCount_t request;
    if (!xdmDecodeExact(request, payload, length, kqCatalogParseCount, "XdmEndpointContact::parseCount"))
        return kqBadPayload;
    m_countKind = request.m_altValue[0];
    m_queryType = m_countKind;
    m_contact.m_id = request.m_restrictionValue;
    m_contact.m_endpointId = request.m_altValue[1];
    m_contact.setEndpointName(qText(request.m_altName[1], 16).c_str());
    m_contact.setHost(qText(request.m_altName[2], 67).c_str());
    m_contact.m_port = request.m_altValue[2];
    m_contact.m_type = static_cast<int16_t>(request.m_altValue[3]);
    m_contact.m_uaType = request.m_altValue[4];
    m_context = request.getContext();
    identify();
    XDM_TRACE_CATALOG("XdmEndpointContact::parseCount", XDM_LEVEL_FLOW, kqCatalogCountTaken, -m_identifier);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::validateQuery(XdmPlatform&, XdmDatabaseServer&, bool)
{
    identify();
    const std::string host = qText(m_contact.m_host, sizeof m_contact.m_host);
    if (!XdmNode::validateAddress(host.c_str(), m_contact.m_port, true, XDM_ALLOW_DEFAULT))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kqBadAddress), -m_identifier);
        return kqBadAddress;
    }
    if (m_queryType >= 4)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kqBadKind), -m_identifier);
        return kqBadKind;
    }
    if (!validateType(m_contact.m_type))
    {
        xdmCatalogReply(m_reply, static_cast<int>(kqBadType), -m_identifier);
        return kqBadType;
    }
    return XDM_CAT_SUCCESS;
}

void XdmEndpointContact::getFilter(XdmContactSelection& selection, bool first) const
{
    selection.clear();
    if (m_queryType == 2)
    {
        if (!first)
            selection.add("EP_ID", ">", m_contact.m_endpointId);
        else if (m_contact.m_endpointId > 0)
        {
            selection.add("EP_ID", "=", m_contact.m_endpointId);
            selection.add("EPT_CONTACT_DEVICE_ID", ">", m_contact.m_id);
        }
        else
            selection.add("EP_ID", ">", 0);
    }
    else
    {
        if (m_contact.m_endpointId > 0)
            selection.add("EP_ID", "=", m_contact.m_endpointId);
        if (m_contact.m_host[0] != '\0')
            selection.add("DEVICE_ADDR", "=", qText(m_contact.m_host, sizeof m_contact.m_host));
        if (m_contact.m_port > 0)
            selection.add("DEVICE_PORT", "=", m_contact.m_port);
        if (m_contact.m_type >= 0)
            selection.add("CONTACT_TYPE", "=", int{m_contact.m_type});
    }
    XDM_TRACE_CATALOG("XdmEndpointContact::getFilter", XDM_LEVEL_FLOW, kqCatalogOrder, kqOrder);
    XDM_TRACE_CATALOG("XdmEndpointContact::getFilter", XDM_LEVEL_FLOW, kqCatalogCondition,
                      selection.m_readable.c_str());
}

XdmCatalogEnum XdmEndpointContact::query(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpointContact::query";
    count = 0;
    if (m_contact.m_endpointId > 0 || m_contact.m_endpointName[0] != '\0')
    {
        XdmEndpoint_t endpoint;
        endpoint.m_id = m_contact.m_endpointId;
        endpoint.setName(qText(m_contact.m_endpointName, sizeof m_contact.m_endpointName).c_str());
        const XdmCatalogEnum found = retrieveEndpoint(platform, database, endpoint, true);
        if (found != XDM_CAT_SUCCESS && found != static_cast<XdmCatalogEnum>(195))
            return write(platform, database, 0, found, nullptr);
        m_contact.m_endpointId = endpoint.m_id;
    }
    // Pages of the model's paging; a type-2 walk goes on with the next
    // endpoint's contacts when this one has no more.
    const int32_t pageSize = m_paging.m_size > 0 ? m_paging.m_size : m_maximumBlock;
    // Query types 1 to 3 (the one, the next, the first) read one row.
    const int most = m_queryType >= 1 && m_queryType <= 3 ? 1 : 0;
    XdmContactSelection selection;
    getFilter(selection, true);
    XdmContactList rows;
    int read = retrieveList(platform, database, selection, rows, most, kqOrder, true);
    if (read == 0 && m_queryType == 2)
    {
        getFilter(selection, false);
        read = retrieveList(platform, database, selection, rows, most, kqOrder, true);
    }
    if (read == 0)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kqCatalogQueryFailed, kqeyword(), -m_identifier);
    else
    {
        platform.statistics().addQueried(kqCategory, read);
        const int32_t start = m_paging.m_start > 0 ? m_paging.m_start : 0;
        XdmCatalogEnum taken = XDM_CAT_SUCCESS;
        for (int32_t i = start; i < rows.size() && i - start < pageSize; ++i)
        {
            auto record = std::make_unique<XdmEndpointContact_t>();
            record->set(rows.at(i));
            if (m_detail)
            {
                XdmEndpoint_t endpoint;
                endpoint.m_id = record->m_endpointId;
                if (retrieveEndpoint(platform, database, endpoint, true) != kqEndpointNotFound)
                    record->setEndpointName(endpoint.m_name);
                record->m_expirationTime = ShmContactTblModifier::getExpirationTime(record->m_id);
            }
            m_queryList.add(std::move(record));
        }
        if (taken != XDM_CAT_SUCCESS)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kqCatalogRowsRefused, kqeyword());
        else
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kqCatalogRowsTaken, static_cast<int>(m_queryList.size()), kqeyword());
        if (m_paging.m_totalCount <= 0)
            m_paging.m_totalCount = rows.size();
    }
    count = m_queryList.size();
    return write(platform, database, count, XDM_CAT_SUCCESS, nullptr);
}

XdmCatalogEnum XdmEndpointContact::assignQuery(const char* row, XdmDatabaseServer&, XdmPlatform&)
{
    auto record = std::make_unique<XdmEndpointContact_t>();
    if (row == nullptr || !record->set(row))
    {
        XDM_TRACE_CATALOG("XdmEndpointContact::assignQuery", XDM_LEVEL_ERROR, static_cast<int>(kqRowUndecodable),
                          kqeyword());
        return kqRowUndecodable;
    }
    m_queryList.add(std::move(record));
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::countEndpoint(XdmPlatform& platform, XdmDatabaseServer& database, bool next,
                                                 int32_t& count)
{
    if (!next && m_contact.m_endpointId > 0)
    {
        count = 0;
        xdmCatalogReply(m_reply, kqCatalogCounted, count, kqeyword());
        return XDM_CAT_SUCCESS;
    }
    int32_t id = 0;
    std::string name;
    const XdmCatalogEnum found =
        qFirstEndpointAbove(platform, database, next ? m_contact.m_endpointId : 0, id, name);
    if (found != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kqCatalogCounted, count, kqeyword());
        return found;
    }
    m_contact.m_endpointId = id;
    m_contact.setEndpointName(name.c_str());
    int32_t counted = 0;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (xdmCountBound(platform, database, "select count(*) from EPT_CONTACT_DEVICE_T where EP_ID = ?", {id}, counted))
        count = counted;
    else
        result = kqNothingFound;
    xdmCatalogReply(m_reply, kqCatalogCounted, count, kqeyword());
    return result;
}

XdmCatalogEnum XdmEndpointContact::countList(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& count)
{
    const char* fn = "XdmEndpointContact::countList";
    count = 0;
    if (m_contact.m_endpointId > 0 || m_contact.m_endpointName[0] != '\0')
    {
        XdmEndpoint_t endpoint;
        endpoint.m_id = m_contact.m_endpointId;
        const std::string name = qText(m_contact.m_endpointName, sizeof m_contact.m_endpointName);
        endpoint.setName(name.c_str());
        const XdmCatalogEnum found = retrieveEndpoint(platform, database, endpoint, true);
        if (found != XDM_CAT_SUCCESS && found != static_cast<XdmCatalogEnum>(195))
        {
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kqCatalogEndpointMissing, "endpoint", name.c_str(),
                              m_contact.m_endpointId);
            return kqEndpointNotFound;
        }
        m_contact.m_endpointId = endpoint.m_id;
        m_contact.setEndpointName(endpoint.m_name);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kqCatalogEndpointName, endpoint.m_name);
    }
    if (m_countKind == 2)
        return m_contact.m_endpointId > 0 ? countEndpoint(platform, database, true, count)
                                          : countEndpoint(platform, database, false, count);
    if (m_countKind == 3)
        return countEndpoint(platform, database, false, count);
    if (m_countKind != 0)
    {
        xdmCatalogReply(m_reply, static_cast<int>(kqBadKind), -m_identifier);
        return kqBadKind;
    }
    XdmContactSelection selection;
    if (m_contact.m_endpointId > 0)
        selection.add("EP_ID", "=", m_contact.m_endpointId);
    if (m_contact.m_host[0] != '\0')
        selection.add("DEVICE_ADDR", "=", qText(m_contact.m_host, sizeof m_contact.m_host));
    if (m_contact.m_port > 0)
        selection.add("DEVICE_PORT", "=", m_contact.m_port);
    if (m_contact.m_type >= 0)
        selection.add("CONTACT_TYPE", "=", int{m_contact.m_type});
    if (m_contact.m_uaType > 0)
        selection.add("UA_TYPE", "=", m_contact.m_uaType);
    const std::string statement =
        std::string("select count(*) from ") + kqTable + (selection.empty() ? "" : " where " + selection.m_where);
    int32_t counted = 0;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (xdmCountBound(platform, database, statement.c_str(), selection.m_binds, counted))
        count = counted;
    else
    {
        count = 0;
        result = kqCountFailed;
    }
    xdmCatalogReply(m_reply, kqCatalogCounted, count, kqeyword());
    return result;
}

XdmCatalogEnum XdmEndpointContact::countUpdate(XdmPlatform& platform, XdmCount_t& count)
{
    if (m_countKind != 2 && m_countKind != 3)
        return XdmModel::countUpdate(platform, count);
    count.m_restrictionValue = static_cast<int16_t>(m_contact.m_id);
    count.m_altValue[1] = m_contact.m_endpointId;
    std::memset(count.m_altName[1], 0, sizeof count.m_altName[1]);
    copyField(count.m_altName[1], sizeof count.m_altName[1], m_contact.m_endpointName,
              sizeof m_contact.m_endpointName);
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmEndpointContact::normalize(XdmPlatform& platform, XdmDatabaseServer& database, AucString&)
{
    const char* fn = "XdmEndpointContact::normalize";
    // Once the translation data carries a complete load the node's contacts
    // are live: their expiry and their endpoints are the audits' to keep.
    if (XLA::CachedTbl::isLoadComplete())
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kqCatalogNormalizeSkipped);
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kqCatalogNormalizing);
    const uint32_t started = wibTime();
    database.executeBound(platform,
                       "delete from EPT_CONTACT_DEVICE_T where EP_ID not in (select EP_ID from ENDPOINT_T)", nullptr, {}, true);
    database.executeBound(platform,
                       "update EPT_CONTACT_DEVICE_T set EXPIRATION_TIME_SECONDS = ? + TIME_TO_LIVE_SECONDS "
                       "where TIME_TO_LIVE_SECONDS > 0", nullptr,
                       {static_cast<int64_t>(started)}, true);
    database.commit(platform, XDM_CAT_SUCCESS);
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kqCatalogNormalized, static_cast<int>(wibTime() - started));
    return XDM_CAT_SUCCESS;
}

bool XdmEndpointContact::getNextEndpointContactId(XdmPlatform& platform, XdmDatabaseServer& database, int& next)
{
    const char* fn = "XdmEndpointContact::getNextEndpointContactId";
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const DBQueryDescriptor descriptor = [] {
        DBQueryDescriptor d;
        const cDBEntryFormat one{DB_COL_INT32, 4};
        d.initialize(&one, 1);
        return d;
    }();
    std::unique_ptr<char[]> row(database.query(bytes, rows, code, descriptor,
                                               "select EPT_CONTACT_DEVICE_ID from EPT_CONTACT_DEVICE_T where "
                                               "EPT_CONTACT_DEVICE_ID > 0 order by EPT_CONTACT_DEVICE_ID desc limit 1",
                                               nullptr, 1, {}));
    platform.addDatabaseAccessCount(1);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> status=%d, rows=%d", fn, __LINE__, code, rows);
    if (code != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Error reading DB: %d", fn, __LINE__, code);
        database.commit(platform, XDM_CAT_SUCCESS);
        return false;
    }
    const bool odd = platform.getNodeId() == 1;
    int32_t highest = 0;
    if (row != nullptr && rows >= 1)
        std::memcpy(&highest, row.get(), sizeof highest);
    // The translation data may hold contacts the node database does not (a
    // node that keeps its seeded translation data: static contacts such as
    // the voice-mail system's): the ids start above those too, or a new
    // registration would take the id of one of them and be refused.
    const int32_t translated = XLA::xlaHighestContactId();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> highest contact id: node database %d, translation data %d", fn, __LINE__,
                     highest, translated);
    if (translated > highest)
        highest = translated;
    if (highest <= 0)
        next = odd ? 1 : 2;
    else
    {
        const bool highestOdd = (highest % 2) != 0;
        next = highest + (odd == highestOdd ? 2 : 1);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Next Endpoint Contact Id= %d", fn, __LINE__, next);
    database.commit(platform, XDM_CAT_SUCCESS);
    return true;
}

bool XdmEndpointContact::eliminateZeroContactId(XdmPlatform& platform, XdmDatabaseServer& database)
{
    const char* fn = "XdmEndpointContact::eliminateZeroContactId";
    XdmContactSelection zero;
    zero.add("EPT_CONTACT_DEVICE_ID", "=", 0);
    XdmEndpointContact_t row;
    if (retrieve(platform, database, row, zero, nullptr) != XDM_CAT_SUCCESS)
    {
        database.commit(platform, XDM_CAT_SUCCESS);
        return true;
    }
    bool done = true;
    if (deleteRows(platform, database, zero) != XDM_CAT_SUCCESS)
    {
        AucString label(512);
        identify(label, row);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s could not be removed from database", fn, __LINE__, -label);
        done = false;
    }
    else
    {
        int next = 0;
        if (!getNextEndpointContactId(platform, database, next))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error setting the next EndpointContactId.", fn, __LINE__);
            done = false;
        }
        else
        {
            row.m_id = next;
            const XdmCatalogEnum created = database.createContact(row, true);
            if (created != XDM_CAT_SUCCESS)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Create Contact Error: %d", fn, __LINE__,
                                 static_cast<int>(created));
                done = false;
            }
        }
    }
    database.commit(platform, XDM_CAT_SUCCESS);
    return done;
}
} // namespace XDM

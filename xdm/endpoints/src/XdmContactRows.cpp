// The contact base's look-ups in the provisioning database: contact rows of
// EPT_CONTACT_DEVICE_T and the endpoint rows they belong to, every value
// bound.
#include "XdmContactBase.h"

#include "XdmDatabaseConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpoint.h"
#include "XdmEndpointModel.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XlaEpInfo.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace XDM
{
namespace
{
// This category selects the row layout and the column names in readRows as well as the row width
// in retrieveList. All three must come from the same category, or the rows would be split at the
// wrong bytes.
constexpr short kRowsCategory = XDM_MODEL_ENDPOINT_CONTACT;
constexpr const char* kRowsTable = "EPT_CONTACT_DEVICE_T";
constexpr XdmCatalogEnum kRowsNotFound = static_cast<XdmCatalogEnum>(378);
constexpr XdmCatalogEnum kRowsEndpointNotFound = static_cast<XdmCatalogEnum>(194);
constexpr XdmCatalogEnum kRowsEndpointNotTranslated = static_cast<XdmCatalogEnum>(195);
constexpr int kRowsCatalogCondition = 70;
constexpr int kRowsMaximumColumns = 2048;

bool rowsHasText(const char* text) { return text != nullptr && *text != '\0'; }

// The endpoint columns the contact models read, in this order.
const cDBEntryFormat kRowsEndpointFormat[] = {
    {DB_COL_INT32, 4},  {DB_COL_TEXT, 16}, {DB_COL_TEXT, 260}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
    {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
    {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_INT32, 4},  {DB_COL_INT32, 4}, {DB_COL_INT32, 4},
    {DB_COL_TEXT, 65},
};
// The 16 names must stay in the order of kRowsEndpointFormat and of the reads in
// rowsTakeEndpointRow. A column added or moved in one place has to be changed in all three.
constexpr const char* kRowsEndpointColumns =
    "EP_ID, EP_NAME, IP, PORT, EP_TYPE, REG_TYPE, TIME_TO_LIVE, ACCOUNT_AUTH, PROFILE_ID, TRANSPORT, KEYSET_USE, "
    "ASSOC_EP_ID, REG_STATE, ATTRIBUTES, ATTRIBUTES2, LOCATION_DOMAIN_NAME";

// The endpoint read's three selections, every value bound: by name (an
// identifier above 0), by name and identifier, by identifier. Texts made once
// in a process, with the row layout, so that a read builds neither again.
enum eRowsEndpointSelect
{
    // The values index the array of texts in rowsEndpointSelect, so both must keep the same order.
    ROWS_ENDPOINT_BY_NAME,
    ROWS_ENDPOINT_BY_NAME_AND_ID,
    ROWS_ENDPOINT_BY_ID,
};

// The returned pointer stays valid for later reads, because the strings are static and are not
// changed after they are built.
const char* rowsEndpointSelect(eRowsEndpointSelect which)
{
    static const std::string texts[] = {
        std::string("select ") + kRowsEndpointColumns + " from ENDPOINT_T where EP_NAME = ? and EP_ID > ? limit 1",
        std::string("select ") + kRowsEndpointColumns + " from ENDPOINT_T where EP_NAME = ? and EP_ID = ? limit 1",
        std::string("select ") + kRowsEndpointColumns + " from ENDPOINT_T where EP_ID = ? limit 1",
    };
    return texts[which].c_str();
}

const DBQueryDescriptor& rowsEndpointDescriptor()
{
    // The function-local static is initialised once even when several threads arrive together; the
    // lambda is there because the layout is set by a member call rather than by a constructor.
    static const DBQueryDescriptor descriptor = [] {
        DBQueryDescriptor d;
        d.initialize(kRowsEndpointFormat, static_cast<int>(std::size(kRowsEndpointFormat)));
        return d;
    }();
    return descriptor;
}

// Unpacked form of one endpoint row. It must not be laid over the raw data: the columns lie end to
// end there, 13 integers of 4 bytes and texts of 16, 260 and 65, which makes 393 bytes, while the
// compiler may pad the structure at its end.
struct sRowsEndpointRow
{
    int32_t m_id;
    char m_name[16];
    char m_ip[260];
    int32_t m_port;
    int32_t m_type;
    int32_t m_state;
    int32_t m_timeToLive;
    int32_t m_accountAuth;
    int32_t m_profileId;
    int32_t m_transport;
    int32_t m_keysetUse;
    int32_t m_associatedId;
    int32_t m_registrationState;
    int32_t m_attributes;
    int32_t m_attributes2;
    char m_locationDomain[65];
};

// Takes one raw row apart and writes it to the endpoint, whose own id and name are replaced too.
// The offset moves on with each read, so the calls must follow the column order exactly: the port,
// for example, is at 4 + 16 + 260 = 280, and leaving out one read would shift everything after it.
void rowsTakeEndpointRow(const char* row, XdmEndpoint_t& endpoint)
{
    std::size_t at = 0;
    // Copied with memcpy because a value inside the character buffer need not be aligned for an
    // integer.
    auto integer = [&](int32_t& out) {
        std::memcpy(&out, row + at, sizeof out);
        at += 4;
    };
    // The last byte is always made a NUL, so a column filled to its full width loses one
    // character: a name of 16 characters keeps 15.
    auto text = [&](char* out, std::size_t size) {
        std::memcpy(out, row + at, size);
        out[size - 1] = '\0';
        at += size;
    };
    sRowsEndpointRow r{};
    integer(r.m_id);
    text(r.m_name, sizeof r.m_name);
    text(r.m_ip, sizeof r.m_ip);
    integer(r.m_port);
    integer(r.m_type);
    integer(r.m_state);
    integer(r.m_timeToLive);
    integer(r.m_accountAuth);
    integer(r.m_profileId);
    integer(r.m_transport);
    integer(r.m_keysetUse);
    integer(r.m_associatedId);
    integer(r.m_registrationState);
    integer(r.m_attributes);
    integer(r.m_attributes2);
    text(r.m_locationDomain, sizeof r.m_locationDomain);
    endpoint.m_id = r.m_id;
    endpoint.setName(r.m_name);
    endpoint.setIpAddress(r.m_ip);
    endpoint.m_port = r.m_port;
    // The columns are read as 32-bit integers, while several fields of the endpoint are 16 bits
    // wide, hence the narrowing casts here and below.
    endpoint.m_endpointType = static_cast<int16_t>(r.m_type);
    endpoint.m_registration = static_cast<uint16_t>(r.m_state);
    endpoint.m_timeToLive = r.m_timeToLive;
    endpoint.m_accountAuth = static_cast<int16_t>(r.m_accountAuth);
    endpoint.m_profileId = r.m_profileId;
    endpoint.m_transport = static_cast<int16_t>(r.m_transport);
    endpoint.m_keysetUse = static_cast<int16_t>(r.m_keysetUse);
    endpoint.m_associatedEndpointId = r.m_associatedId;
    endpoint.m_registrationState = static_cast<int16_t>(r.m_registrationState);
    endpoint.m_attributes = r.m_attributes;
    endpoint.m_attributes2 = r.m_attributes2;
    endpoint.setLocationDomainName(r.m_locationDomain);
}
} // namespace

// The common read behind the contact look-ups and lists in this database. The caller owns the
// returned buffer, which holds the rows one after another; null means there is no row to use, and
// rows is then 0. The columns and the layout both come from the configuration, so they describe
// the same row.
std::unique_ptr<char[]> XdmContactBase::readRows(XdmPlatform& platform, XdmDatabaseServer& database,
                                                 const XdmContactSelection& selection, const char* order,
                                                 int maximumRows, int32_t& rows, int32_t& code)
{
    // Set before the first return, so that a caller sees no rows and a non-zero code even when no
    // statement was run.
    rows = 0;
    code = kRowsNotFound;
    const AucDatabaseConfiguration* configuration = database.getConfiguration();
    const DBQueryDescriptor* descriptor =
        configuration != nullptr ? configuration->getQueryDescriptor(kRowsCategory) : nullptr;
    char columns[kRowsMaximumColumns];
    // The order of the tests matters: a missing configuration also leaves the descriptor null, so
    // getColumnNames is reached only with a configuration present.
    if (descriptor == nullptr || maximumRows < 1 ||
        !configuration->getColumnNames(kRowsCategory, columns, sizeof columns))
        return nullptr;
    // The same condition text serves both statements below, and its values travel separately in
    // m_binds. The order, in contrast, becomes part of the statement's text as it is given.
    std::string where = selection.empty() ? std::string() : " where " + selection.m_where;
    std::string select = std::string("select ") + columns + " from " + kRowsTable + where;
    if (rowsHasText(order))
        select += std::string(" order by ") + order;
    select += " limit " + std::to_string(maximumRows);
    // The inner limit keeps the count in step with the select: if 500 rows match and maximumRows
    // is 2, the count is 2, not 500.
    const std::string count = std::string("select count(*) from (select 1 from ") + kRowsTable + where +
                              " limit " + std::to_string(maximumRows) + ")";
    int32_t bytes = 0;
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, *descriptor, select.c_str(), count.c_str(),
                                                maximumRows == 1 ? 1 : 4, selection.m_binds));
    // Counted once the query has been tried, whether or not it brought rows; the early return
    // above adds nothing.
    platform.addDatabaseAccessCount(1);
    if (data == nullptr || rows < 1)
    {
        rows = 0;
        return nullptr;
    }
    return data;
}

// Succeeds only if exactly one row fits the condition. Use the overload with a selection when the
// first of several rows will do.
XdmCatalogEnum XdmContactBase::retrieve(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmEndpointContact_t& contact, int value, const AucString& condition,
                                        const AucString& order)
{
    // The condition holds one marker for the value.
    XdmContactSelection selection;
    // The unary minus of AucString yields its characters.
    selection.m_where = -condition;
    selection.m_binds = {value};
    selection.m_readable = -condition;
    int32_t rows = 0;
    int32_t code = 0;
    // The limit of 2 is what makes a second match visible. With a limit of 1 two fitting rows
    // would look like one, and the test on rows below could not refuse them.
    std::unique_ptr<char[]> data = readRows(platform, database, selection, -order, 2, rows, code);
    if (data == nullptr || rows != 1 || !contact.set(data.get()))
        return kRowsNotFound;
    traceThis("XdmContactBase::retrieve", __LINE__, contact);
    return XDM_CAT_SUCCESS;
}

// Takes the first row of the selection in the given order; further matches are neither read nor
// reported. Without an order, which of several rows comes first is up to the database.
XdmCatalogEnum XdmContactBase::retrieve(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmEndpointContact_t& contact, const XdmContactSelection& selection,
                                        const char* order)
{
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = readRows(platform, database, selection, order, 1, rows, code);
    if (data == nullptr || rows < 1 || !contact.set(data.get()))
        return kRowsNotFound;
    traceThis("XdmContactBase::retrieve", __LINE__, contact);
    return XDM_CAT_SUCCESS;
}

// Builds the selection from whatever the caller knows. Endpoint 0 stands for any endpoint with an
// id other than 0. Without a host, port 0 likewise stands for any port but 0, and the alias is
// ignored. Endpoint 12 with port 5060 and no host thus selects on EP_ID = 12 and DEVICE_PORT =
// 5060.
XdmCatalogEnum XdmContactBase::retrieve(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmEndpointContact_t& contact, int endpointId, const char* host, int port,
                                        const char* alias)
{
    XdmContactSelection selection;
    if (endpointId == 0)
        selection.add("EP_ID", "<>", 0);
    else
        selection.add("EP_ID", "=", endpointId);
    if (!rowsHasText(host))
    {
        if (port == 0)
            selection.add("DEVICE_PORT", "<>", 0);
        else
            selection.add("DEVICE_PORT", "=", port);
    }
    else
    {
        selection.add("DEVICE_ADDR", "=", std::string(host));
        // With a host the port is compared as given, so here 0 is an ordinary value and no longer
        // stands for any port.
        selection.add("DEVICE_PORT", "=", port);
        if (rowsHasText(alias))
            selection.add("ALIAS", "=", std::string(alias));
    }
    int32_t rows = 0;
    int32_t code = 0;
    // At most one row is read: the first of the selection.
    std::unique_ptr<char[]> data = readRows(platform, database, selection, nullptr, 1, rows, code);
    if (data == nullptr || rows != 1 || code != 0 || !contact.set(data.get()))
        return kRowsNotFound;
    traceThis("XdmContactBase::retrieve", __LINE__, contact);
    return XDM_CAT_SUCCESS;
}

// The stored instance id must equal the given one in full, whereas the look-ups in the translation
// data compare only a leading part. Endpoint 0 again stands for any endpoint with an id, and the
// alias narrows the search only when it has text.
XdmCatalogEnum XdmContactBase::retrieveByUuid(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmEndpointContact_t& contact, int endpointId, const char* uuid,
                                              const char* alias)
{
    XdmContactSelection selection;
    if (endpointId == 0)
        selection.add("EP_ID", "<>", 0);
    else
        selection.add("EP_ID", "=", endpointId);
    selection.add("CONTACT_UUID", "=", std::string(uuid != nullptr ? uuid : ""));
    if (rowsHasText(alias))
        selection.add("ALIAS", "=", std::string(alias));
    int32_t rows = 0;
    int32_t code = 0;
    // At most one row is read: the first of the selection.
    std::unique_ptr<char[]> data = readRows(platform, database, selection, nullptr, 1, rows, code);
    if (data == nullptr || rows != 1 || code != 0 || !contact.set(data.get()))
        return kRowsNotFound;
    traceThis("XdmContactBase::retrieveByUuid", __LINE__, contact);
    return XDM_CAT_SUCCESS;
}

// Turns the caller's identification into a selection. A contact id above 0 is enough by itself,
// and everything else is then ignored. Otherwise the endpoint is resolved first, and host and port
// pick the contact, narrowed by the alias if there is one. The selection is emptied at the start,
// so after a failure it holds no old conditions.
XdmCatalogEnum XdmContactBase::getCondition(XdmPlatform& platform, XdmDatabaseServer& database, int contactId,
                                            int endpointId, const char* endpointName, const char* host, int port,
                                            const char* alias, XdmContactSelection& selection)
{
    selection.clear();
    if (contactId > 0)
        selection.add("EPT_CONTACT_DEVICE_ID", "=", contactId);
    else
    {
        // The endpoint by id and name as the endpoint model completes them
        // (the model base in the endpoint category): its failure is the
        // answer as it stands.
        int32_t id = endpointId;
        // The id and the name are local copies, so whatever populate completes in them does not
        // reach the caller; only the id goes into the selection.
        AucString name(68);
        name = endpointName != nullptr ? endpointName : "";
        const XdmCatalogEnum found = XdmModel::populate(platform, database, id, name, XDM_MODEL_ENDPOINT, nullptr);
        if (found != XDM_CAT_SUCCESS)
            return found;
        // Tested after the endpoint has been resolved, so an unknown endpoint is reported ahead of
        // a missing host.
        if (!rowsHasText(host))
            return kRowsNotFound;
        selection.add("EP_ID", "=", id);
        selection.add("DEVICE_ADDR", "=", std::string(host));
        selection.add("DEVICE_PORT", "=", port);
        if (rowsHasText(alias))
            selection.add("ALIAS", "=", std::string(alias));
    }
    XDM_TRACE_CATALOG("XdmContactBase::getCondition", XDM_LEVEL_FLOW, kRowsCatalogCondition, selection.m_readable.c_str());
    return XDM_CAT_SUCCESS;
}

// Builds the selection with getCondition and reads its first row. The ids, the texts and the port
// are only read here, although they are passed as changeable; what was found is in the contact.
// The selection is left filled, so the caller can use it again.
XdmCatalogEnum XdmContactBase::populate(XdmPlatform& platform, XdmDatabaseServer& database, int& contactId,
                                        int& endpointId, char* endpointName, char* host, int& port, char* alias,
                                        XdmEndpointContact_t& contact, XdmContactSelection& selection)
{
    const XdmCatalogEnum built =
        getCondition(platform, database, contactId, endpointId, endpointName, host, port, alias, selection);
    if (built != XDM_CAT_SUCCESS)
        return built;
    return retrieve(platform, database, contact, selection, nullptr);
}

// A negative maximum lists nothing, 0 lists every matching row, and any other value is the limit.
// The result is the number of rows read, which is higher than the number of records added if set()
// refuses a row.
int XdmContactBase::retrieveList(XdmPlatform& platform, XdmDatabaseServer& database,
                                 const XdmContactSelection& selection, XdmContactList& list, int maximumRows,
                                 const char* order, bool)
{
    if (maximumRows < 0)
        return 0;
    // readRows needs a limit of at least 1, so the matching rows are counted first and the count
    // becomes the limit. Rows inserted between the two statements can therefore be left out. A
    // failed count ends the listing with 0.
    if (maximumRows == 0)
    {
        int32_t counted = 0;
        const std::string statement = std::string("select count(*) from ") + kRowsTable +
                                      (selection.empty() ? std::string() : " where " + selection.m_where);
        if (xdmCountBound(platform, database, statement.c_str(), selection.m_binds, counted))
            maximumRows = counted;
        if (maximumRows <= 0)
            return 0;
    }
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data = readRows(platform, database, selection, order, maximumRows, rows, code);
    if (data == nullptr || code != 0)
        return 0;
    // Rows have a fixed width, so row i starts at i times the width: with 400 bytes, row 3 starts
    // at 1200. The product is formed in size_t so that a long list does not overflow 32 bits.
    const int32_t width = xdmRowWidth(database, kRowsCategory);
    for (int32_t i = 0; i < rows; ++i)
    {
        auto record = std::make_unique<XdmEndpointContact_t>();
        if (record->set(data.get() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width)))
            list.add(std::move(record));
    }
    return rows;
}

// Completes an endpoint in two steps: its database row, selected by id, by name or by both, and
// then the translation data on top. If the second step fails, the endpoint already holds the
// values from the database, although the result is not success.
XdmCatalogEnum XdmContactBase::retrieveEndpoint(XdmPlatform& platform, XdmDatabaseServer& database,
                                                XdmEndpoint_t& endpoint, bool)
{
    const char* fn = "XdmContactBase::retrieveEndpoint";
    const std::string name(endpoint.m_name, ::strnlen(endpoint.m_name, sizeof endpoint.m_name));
    const char* select = nullptr;
    DBBindList binds;
    // With id 0 the name alone selects the row, and the bound 0 restricts it to ids above 0. When
    // both are given, both must fit. A negative id matches none of the branches and ends as not
    // found, even with a name.
    if (endpoint.m_id == 0 && !name.empty())
    {
        select = rowsEndpointSelect(ROWS_ENDPOINT_BY_NAME);
        binds = {DBBindValue(name), DBBindValue(0)};
    }
    else if (endpoint.m_id > 0 && !name.empty())
    {
        select = rowsEndpointSelect(ROWS_ENDPOINT_BY_NAME_AND_ID);
        binds = {DBBindValue(name), DBBindValue(endpoint.m_id)};
    }
    else if (endpoint.m_id > 0)
    {
        select = rowsEndpointSelect(ROWS_ENDPOINT_BY_ID);
        binds = {DBBindValue(endpoint.m_id)};
    }
    else
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Neither id (%d) nor name (%s) was provided to retrieve endpoint data",
                         fn, __LINE__, endpoint.m_id, name.c_str());
        return kRowsEndpointNotFound;
    }
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, rowsEndpointDescriptor(), select, nullptr, 1, binds));
    platform.addDatabaseAccessCount(1);
    if (data == nullptr || rows < 1)
        return kRowsEndpointNotFound;
    // Must come before the translation request: when only a name was given, the id that the
    // request needs is first known from this row.
    rowsTakeEndpointRow(data.get(), endpoint);
    XLA::XlaEpInfoReqMsg request;
    copyField(request.m_requester, sizeof request.m_requester, platform.getProcess(), 128);
    request.m_numAliases = 1;
    request.m_aliases[0].m_kind = XLA::XLA_ALIAS_KIND_EP_ID;
    // The id in decimal (every int fits: eleven characters and the NUL).
    char* const idText = request.m_aliases[0].m_text;
    static_assert(sizeof request.m_aliases[0].m_text >= 12);
    *std::to_chars(idText, idText + 11, endpoint.m_id).ptr = '\0';
    XLA::XlaEpInfoReplyMsg reply;
    platform.addTranslationAccessCount(1);
    if (XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != 0)
        return kRowsEndpointNotTranslated;
    // The reply carries the registration data too (the request asks for it):
    // a registered endpoint's serving SIP process and time to live come with
    // it, 0 for an endpoint that has none, without a second read.
    XdmEndpoint::setXdmEndpointData(reply, endpoint);
    return XDM_CAT_SUCCESS;
}

// Checks whether a keyset setting fits the contact already stored for a device address. A non-zero
// keyset needs a stored type other than 0, and keyset 0 needs type 0: with keyset 1 and stored
// type 0 the answer is false. Only the first stored row is compared. A count of 0 or less skips
// the database.
bool XdmContactBase::checkType(XdmPlatform& platform, XdmDatabaseServer& database, const char* host, int port,
                               int16_t keyset, int count)
{
    if (count <= 0)
        return true;
    XdmContactSelection selection;
    selection.add("DEVICE_ADDR", "=", std::string(host != nullptr ? host : ""));
    selection.add("DEVICE_PORT", "=", port);
    XdmEndpointContact_t stored;
    // Without a stored contact there is nothing to disagree with, so the type is accepted.
    if (retrieve(platform, database, stored, selection, nullptr) != XDM_CAT_SUCCESS)
        return true;
    return keyset != 0 ? stored.m_type != 0 : stored.m_type == 0;
}
} // namespace XDM

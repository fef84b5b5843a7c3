// The registration path's row writes: a contact row inserted or updated and
// the registration columns of an endpoint row, every value bound.
#include "XdmDatabaseServer.h"

#include "XdmDatabaseLimits.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <string>

namespace XDM
{
namespace
{
// One column of a registration write: its name, its bind kind ("%g"
// number, "%d" integer, "%s" text) and its value in a record. The integer
// columns are bound as integers: bound as numbers they were stored as the
// same integers (the columns' integer affinity), after a copy of every value
// of the statement to retype them.
template <class R>
struct sBoundColumn
{
    const char* m_name;
    const char* m_kind;
    DBBindValue (*m_value)(const R&);
};

using sContactColumn = sBoundColumn<XdmEndpointContact_t>;
using sEndpointColumn = sBoundColumn<XdmEndpoint_t>;

// Contact columns in insert order.
const sContactColumn kContactColumns[] = {
    {"EPT_CONTACT_DEVICE_ID", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_id); }},
    {"DEVICE_ADDR", "%s", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_host); }},
    {"DEVICE_PORT", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_port); }},
    {"EP_ID", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_endpointId); }},
    {"PRIMARY_EP_ID", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_primaryEndpointId); }},
    {"CONTACT_TYPE", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_type}); }},
    {"PRIORITY", "%g",
     [](const XdmEndpointContact_t& c) { return DBBindValue::number(static_cast<double>(c.m_priority)); }},
    {"CONNECTION_ID", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_connectionId); }},
    {"TRANSPORT", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_transportType}); }},
    {"TIME_TO_LIVE_SECONDS", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_timeToLive); }},
    {"EXPIRATION_TIME_SECONDS", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_expirationTime); }},
    {"CONTACT_URI", "%s", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_contactUri); }},
    {"MEDIA", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_mediaType}); }},
    {"ASSOC_EP_ID", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_associatedEndpointId); }},
    {"ATTRIBUTES", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_attributes); }},
    {"CRC_CALL_ID", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_callId); }},
    {"REG_STATE", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_registrationState}); }},
    {"ALIAS", "%s", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_contactAlias); }},
    {"SYNCH_REG", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_synchronize}); }},
    {"CONNECTION_PATH", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_connectionPath); }},
    {"CONTACT_UUID", "%s", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_contactUuid); }},
    {"LOCATION_DOMAIN_NAME", "%s", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_locationDomainName); }},
    {"UA_TYPE", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_uaType); }},
    {"UNIQUE_IID", "%s", [](const XdmEndpointContact_t& c) { return DBBindValue(c.m_macAddress); }},
    {"SIP_UA_FORKING_SUPPORT", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_forkingSupport}); }},
    {"SRTP_MODE", "%d", [](const XdmEndpointContact_t& c) { return DBBindValue(int{c.m_srtpMode}); }},
};

// The columns an update of an existing contact changes (insert order
// positions): the endpoint ids, contact type, user-agent type and MAC stay.
const int kContactUpdated[] = {1, 2, 6, 7, 9, 10, 8, 11, 12, 14, 13, 15, 16, 17, 18, 19, 20, 21, 24, 25};

const sEndpointColumn kEndpointColumns[] = {
    {"IP", "%s", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_ipAddress); }},
    {"PORT", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_port); }},
    {"REG_TYPE", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(int{static_cast<int16_t>(e.m_registration)}); }},
    {"TIME_TO_LIVE", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_timeToLive); }},
    {"AOR", "%s", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_addressOfRecord); }},
    {"CONNECTION_ID", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_connectionId); }},
    {"REG_PROCESS", "%s", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_registerProcess); }},
    {"REG_STATE", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(int{e.m_registrationState}); }},
    {"LOCATION_DOMAIN_NAME", "%s", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_locationDomainName); }},
    {"ATTRIBUTES", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_attributes); }},
    {"ATTRIBUTES4", "%d", [](const XdmEndpoint_t& e) { return DBBindValue(e.m_attributes4); }},
};

// A registration write's statement, made once in a process: its text
// (empty when it does not fit the statement buffer: the write is refused,
// never run cut) and its bind format. The values alone change from one
// write to the next.
struct sRegistrationStatement
{
    std::string m_text;
    std::string m_format;
};

// "A = ?, B = ?" of the columns and their bind format.
template <class R>
void assignments(const sBoundColumn<R>* columns, const int* pick, int count, std::string& text, std::string& format)
{
    for (int i = 0; i < count; ++i)
    {
        const sBoundColumn<R>& c = columns[pick != nullptr ? pick[i] : i];
        if (i > 0)
            text += ", ";
        text += std::string(c.m_name) + " = " + SQL_BIND_SYMBOL_RULE;
        format += c.m_kind;
    }
}

// The values of the columns of a record in the statement's order.
template <class R>
void boundValues(const sBoundColumn<R>* columns, const int* pick, int count, const R& record, DBBindList& values)
{
    for (int i = 0; i < count; ++i)
        values.push_back(columns[pick != nullptr ? pick[i] : i].m_value(record));
}

constexpr int kContactColumnCount = static_cast<int>(std::size(kContactColumns));
constexpr int kContactUpdatedCount = static_cast<int>(std::size(kContactUpdated));
constexpr int kEndpointColumnCount = static_cast<int>(std::size(kEndpointColumns));
} // namespace

XdmCatalogEnum XdmDatabaseServer::executeBound(XdmPlatform& platform, const char* operation, const char* statement,
                                               const char* format, const DBBindList& values, XdmCatalogEnum failure,
                                               int32_t& changed)
{
    changed = 0;
    if (getConnection() == nullptr)
        return XDM_CAT_NO_CONNECTION;
    const int32_t n = attemptWrite(operation, statement, format, values, false);
    resetLocalDb();
    platform.addDatabaseAccessCount(1);
    changed = n > 0 ? n : 0;
    if (n > 0)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_CATALOG(operation, XDM_LEVEL_FLOW, XDM_CAT_RESULT, static_cast<int>(failure));
    return failure;
}

XdmCatalogEnum XdmDatabaseServer::createContact(const XdmEndpointContact_t& contact, bool retry)
{
    if (getConnection() == nullptr)
        return XDM_CAT_NO_CONNECTION;
    // Made by the first call (the statement writer reads nothing of the server).
    static const sRegistrationStatement kInsert = [this] {
        sRegistrationStatement made;
        std::string columns;
        std::string markers;
        for (const sContactColumn& c : kContactColumns)
        {
            if (!columns.empty())
            {
                columns += ", ";
                markers += ", ";
            }
            columns += c.m_name;
            markers += SQL_BIND_SYMBOL_RULE;
            made.m_format += c.m_kind;
        }
        char statement[XDM_WRITE_STATEMENT_SIZE];
        if (writeInsert(statement, sizeof(statement), "EPT_CONTACT_DEVICE_T", columns.c_str(), markers.c_str()))
            made.m_text = statement;
        return made;
    }();
    XdmCatalogEnum code = XDM_CAT_INSERT_FAILED;
    if (!kInsert.m_text.empty())
    {
        DBBindList values;
        values.reserve(kContactColumnCount);
        boundValues(kContactColumns, static_cast<const int*>(nullptr), kContactColumnCount, contact, values);
        if (attemptWrite("XdmDatabaseServer::createContact", kInsert.m_text.c_str(), kInsert.m_format.c_str(), values,
                         retry, true) > 0)
            code = XDM_CAT_SUCCESS;
    }
    resetLocalDb();
    XDM_TRACE_CATALOG("XdmDatabaseServer::createContact", XDM_LEVEL_FLOW, XDM_CAT_RESULT, static_cast<int>(code));
    return code;
}

XdmCatalogEnum XdmDatabaseServer::updateContact(const XdmEndpointContact_t& contact, bool retry)
{
    if (getConnection() == nullptr)
        return XDM_CAT_NO_CONNECTION;
    static const sRegistrationStatement kUpdate = [this] {
        sRegistrationStatement made;
        std::string text;
        assignments(kContactColumns, kContactUpdated, kContactUpdatedCount, text, made.m_format);
        made.m_format += "%d";
        char statement[XDM_WRITE_STATEMENT_SIZE];
        if (writeUpdate(statement, sizeof(statement), "EPT_CONTACT_DEVICE_T", text.c_str(),
                        "EPT_CONTACT_DEVICE_ID = " SQL_BIND_SYMBOL_RULE))
            made.m_text = statement;
        return made;
    }();
    XdmCatalogEnum code = XDM_CAT_UPDATE_FAILED;
    if (!kUpdate.m_text.empty())
    {
        XDM_TRACE_CATALOG("XdmDatabaseServer::updateContact", XDM_LEVEL_FLOW, XDM_CAT_TEXT, kUpdate.m_text.c_str());
        DBBindList values;
        values.reserve(kContactUpdatedCount + 1);
        boundValues(kContactColumns, kContactUpdated, kContactUpdatedCount, contact, values);
        values.push_back(DBBindValue(contact.m_id));
        if (attemptWrite("XdmDatabaseServer::updateContact", kUpdate.m_text.c_str(), kUpdate.m_format.c_str(), values,
                         retry, true) > 0)
            code = XDM_CAT_SUCCESS;
    }
    resetLocalDb();
    XDM_TRACE_CATALOG("XdmDatabaseServer::updateContact", XDM_LEVEL_FLOW, XDM_CAT_RESULT, static_cast<int>(code));
    return code;
}

XdmCatalogEnum XdmDatabaseServer::updateEndpoint(const XdmEndpoint_t& endpoint, bool retry)
{
    if (getConnection() == nullptr)
        return XDM_CAT_NO_CONNECTION;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> id, ip:port %d - %s %d", "XdmDatabaseServer::updateEndpoint", __LINE__,
                     endpoint.m_id, endpoint.m_ipAddress, endpoint.m_port);
    static const sRegistrationStatement kUpdate = [this] {
        sRegistrationStatement made;
        std::string text;
        assignments(kEndpointColumns, static_cast<const int*>(nullptr), kEndpointColumnCount, text, made.m_format);
        text += " ";
        made.m_format += "%d";
        char statement[XDM_WRITE_STATEMENT_SIZE];
        if (writeUpdate(statement, sizeof(statement), "ENDPOINT_T", text.c_str(), "EP_ID = " SQL_BIND_SYMBOL_RULE))
            made.m_text = statement;
        return made;
    }();
    XdmCatalogEnum code = XDM_CAT_UPDATE_FAILED;
    if (!kUpdate.m_text.empty())
    {
        XDM_TRACE_CATALOG("XdmDatabaseServer::updateEndpoint", XDM_LEVEL_FLOW, XDM_CAT_TEXT, kUpdate.m_text.c_str());
        DBBindList values;
        values.reserve(kEndpointColumnCount + 1);
        boundValues(kEndpointColumns, static_cast<const int*>(nullptr), kEndpointColumnCount, endpoint, values);
        values.push_back(DBBindValue(endpoint.m_id));
        if (attemptWrite("XdmDatabaseServer::updateEndpoint", kUpdate.m_text.c_str(), kUpdate.m_format.c_str(),
                         values, retry, true) > 0)
            code = XDM_CAT_SUCCESS;
    }
    resetLocalDb();
    XDM_TRACE_CATALOG("XdmDatabaseServer::updateEndpoint", XDM_LEVEL_FLOW, XDM_CAT_RESULT, static_cast<int>(code));
    return code;
}
} // namespace XDM

// The provisioning client over the node database.
#include "XdmClient.h"

#include "XdmDatabaseServer.h"
#include "XdmSipReasonModel.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <sqlite3.h>

#include <cstdint>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS xdm_endpoint("
                            " name TEXT PRIMARY KEY,"
                            " conn_hdl INTEGER NOT NULL DEFAULT -1);"
                            "CREATE TABLE IF NOT EXISTS xdm_endpoint_contact("
                            " aor TEXT NOT NULL,"
                            " host TEXT NOT NULL,"
                            " port INTEGER NOT NULL,"
                            " conn_hdl INTEGER NOT NULL DEFAULT -1,"
                            " conn_path INTEGER NOT NULL DEFAULT -1,"
                            " PRIMARY KEY(aor, host, port));"
                            "CREATE TABLE IF NOT EXISTS xdm_contact_attr("
                            " contact_id INTEGER PRIMARY KEY,"
                            " attrs INTEGER NOT NULL DEFAULT 0);";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

std::string columnString(const DAL::cDalStmt& st, int col)
{
    const unsigned char* text = sqlite3_column_text(st.get(), col);
    const int len = sqlite3_column_bytes(st.get(), col);
    if (text == nullptr || len <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len));
}
// The number of matches goes back in the acknowledgement's qualifier.
void setMatches(XdmAck_t& ack, int matches)
{
    ack.m_returnQualifier = static_cast<int16_t>(matches < 0 ? 0 : (matches > INT16_MAX ? INT16_MAX : matches));
}
} // namespace

int XdmClient::querySipReason(const XdmQuerySipReason_t& query, XdmAck_t& ack)
{
    clearReply();
    setMatches(ack, 0);
    // The SIP reason model's rows: on the client's own connection when it is
    // ready, else on one opened for this query.
    XDM::XdmDatabaseServer own;
    XDM::XdmDatabaseServer* database = &m_database;
    if (m_state != XDM_CLIENT_STATE_READY)
    {
        int reconnect = 0;
        short mode = 1;
        if (!own.initialize(reconnect, mode))
            return 1;
        database = &own;
    }
    std::vector<unsigned char> image(XdmQuerySipReason_t::IMAGE_SIZE);
    if (query.image(image.data(), static_cast<int>(image.size())) != XdmQuerySipReason_t::IMAGE_SIZE)
        return 1;
    XDM::XdmSipReason model;
    model.setCommandType(XDM_COMMAND_QUERY);
    int32_t count = 0;
    if (model.parseQuery(image.data(), static_cast<int32_t>(image.size())) != XDM_CAT_SUCCESS ||
        model.query(m_platform, *database, count) != XDM_CAT_SUCCESS)
        return 1;
    for (XdmBase_t* b = model.firstQuery(); b != nullptr; b = model.nextQuery())
        m_reply.push_back(*static_cast<XdmSipReason_t*>(b));
    setMatches(ack, static_cast<int32_t>(m_reply.size()));
    return 0;
}

const XdmSipReason_t* XdmClient::getSipReason(int operation, XdmSipReason_t* out)
{
    if (operation == OP_FIRST)
        m_next = 0;
    else if (operation != OP_NEXT)
        return nullptr;
    if (m_next >= m_reply.size())
        return nullptr;
    const XdmSipReason_t& r = m_reply[m_next++];
    if (out != nullptr)
        out->set(r);
    return &r;
}

int XdmClient::clearReply()
{
    m_reply.clear();
    m_next = 0;
    m_model.reset();
    m_queryCategory = -1;
    return 0;
}

namespace
{
// The result of an UPDATE of one record: found or not.
int modified(sqlite3* db, bool ran, XdmAck_t& ack)
{
    setMatches(ack, 0);
    if (!ran)
        return XdmClient::XDM_DB_FAILURE;
    setMatches(ack, sqlite3_changes(db));
    return ack.m_returnQualifier > 0 ? XdmClient::XDM_OK : XdmClient::XDM_NOT_FOUND;
}
} // namespace

int XdmClient::modifyEndpointContact(const XdmEndpointContact_t& contact, XdmAck_t& ack)
{
    setMatches(ack, 0);
    // The attribute bits named in the update flags are set where the
    // attributes hold them and cleared where they do not.
    const int32_t attrSet = contact.m_attributes & contact.m_attributesUpdateFlags;
    const int32_t attrClear = ~contact.m_attributes & contact.m_attributesUpdateFlags;
    const char* aor = contact.m_primaryAddressOfRecord;
    const bool attrChange = contact.m_attributesUpdateFlags != 0;
    if (aor[0] == '\0' && attrChange && contact.m_id != 0)
    {
        sqlite3* db = connection();
        if (db == nullptr)
            return XDM_DB_FAILURE;
        DAL::cDalStmt st(db, "UPDATE xdm_contact_attr SET attrs = ((attrs & ~?1) | ?2) WHERE contact_id = ?3");
        const bool ran = st.bind(static_cast<int>(attrClear), static_cast<int>(attrSet), static_cast<int>(contact.m_id)) &&
                         st.run();
        return modified(db, ran, ack);
    }
    if (aor[0] == '\0')
        return XDM_BAD_RECORD;
    sqlite3* db = connection();
    if (db == nullptr)
        return XDM_DB_FAILURE;
    DAL::cDalStmt st(db, "UPDATE xdm_endpoint_contact SET conn_hdl = ?1, conn_path = ?2"
                         " WHERE aor = ?3 AND host = ?4 AND port = ?5");
    const bool ran = st.bind(static_cast<int>(contact.m_connectionId), static_cast<int>(contact.m_connectionPath),
                             std::string(aor), std::string(contact.m_host), static_cast<int>(contact.m_port)) &&
                     st.run();
    return modified(db, ran, ack);
}

int XdmClient::modifyEndpoint(const XdmEndpoint_t& endpoint, XdmAck_t& ack)
{
    setMatches(ack, 0);
    if (endpoint.m_name[0] == '\0')
        return XDM_BAD_RECORD;
    sqlite3* db = connection();
    if (db == nullptr)
        return XDM_DB_FAILURE;
    DAL::cDalStmt st(db, "UPDATE xdm_endpoint SET conn_hdl = ?1 WHERE name = ?2");
    const bool ran =
        st.bind(static_cast<int>(endpoint.m_connectionId), std::string(endpoint.m_name)) && st.run();
    return modified(db, ran, ack);
}

int XdmClient::addEndpoint(const XdmEndpoint_t& endpoint)
{
    sqlite3* db = connection();
    if (db == nullptr || endpoint.m_name[0] == '\0')
        return XDM_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xdm_endpoint(name, conn_hdl) VALUES(?1, ?2)");
    return st.bind(std::string(endpoint.m_name), static_cast<int>(endpoint.m_connectionId)) && st.run()
               ? XDM_OK
               : XDM_DB_FAILURE;
}

int XdmClient::addEndpointContact(const XdmEndpointContact_t& contact)
{
    sqlite3* db = connection();
    if (db == nullptr || contact.m_primaryAddressOfRecord[0] == '\0')
        return XDM_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xdm_endpoint_contact(aor, host, port, conn_hdl, conn_path)"
                         " VALUES(?1, ?2, ?3, ?4, ?5)");
    return st.bind(std::string(contact.m_primaryAddressOfRecord), std::string(contact.m_host),
                   static_cast<int>(contact.m_port), static_cast<int>(contact.m_connectionId),
                   static_cast<int>(contact.m_connectionPath)) &&
                   st.run()
               ? XDM_OK
               : XDM_DB_FAILURE;
}

bool XdmClient::readEndpoint(const char* name, XdmEndpoint_t& out)
{
    sqlite3* db = connection();
    if (db == nullptr || name == nullptr)
        return false;
    DAL::cDalStmt st(db, "SELECT name, conn_hdl FROM xdm_endpoint WHERE name = ?1");
    if (!st.bind(std::string(name)) || st.step() != DAL::cDalStmt::STEP_ROW)
        return false;
    out.setUnassigned();
    out.setName(columnString(st, 0).c_str());
    out.m_connectionId = st.columnInt(1);
    return true;
}

bool XdmClient::readEndpointContact(const char* aor, const char* host, int32_t port, XdmEndpointContact_t& out)
{
    sqlite3* db = connection();
    if (db == nullptr || aor == nullptr || host == nullptr)
        return false;
    DAL::cDalStmt st(db, "SELECT conn_hdl, conn_path FROM xdm_endpoint_contact"
                         " WHERE aor = ?1 AND host = ?2 AND port = ?3");
    if (!st.bind(std::string(aor), std::string(host), static_cast<int>(port)) ||
        st.step() != DAL::cDalStmt::STEP_ROW)
        return false;
    out.setUnassigned();
    out.setPrimaryAddressOfRecord(aor);
    out.setHost(host);
    out.m_port = port;
    out.m_connectionId = st.columnInt(0);
    out.m_connectionPath = st.columnInt(1);
    return true;
}

int XdmClient::setContactAttributes(int32_t contactId, int32_t attrs)
{
    sqlite3* db = connection();
    if (db == nullptr)
        return XDM_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xdm_contact_attr(contact_id, attrs) VALUES(?1, ?2)");
    return st.bind(static_cast<int>(contactId), static_cast<int>(attrs)) && st.run() ? XDM_OK : XDM_DB_FAILURE;
}

bool XdmClient::readContactAttributes(int32_t contactId, int32_t& attrs)
{
    sqlite3* db = connection();
    if (db == nullptr)
        return false;
    DAL::cDalStmt st(db, "SELECT attrs FROM xdm_contact_attr WHERE contact_id = ?1");
    if (!st.bind(static_cast<int>(contactId)) || st.step() != DAL::cDalStmt::STEP_ROW)
        return false;
    attrs = st.columnInt(0);
    return true;
}

// Contact bindings of endpoints and the access-token table of the
// translation data.
#include "XlaContactList.h"

#include "DalDb.h"
#include "DalStmt.h"
#include "XlaData.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace XLA
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS xla_contact("
    " binding_id INTEGER PRIMARY KEY,"
    " ep_id INTEGER NOT NULL,"
    " host TEXT NOT NULL,"
    " port INTEGER NOT NULL DEFAULT 0,"
    " associated_ep_id INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS xla_contact_ep ON xla_contact(ep_id);"
    "CREATE TABLE IF NOT EXISTS xla_access_token("
    " token_sha256 TEXT PRIMARY KEY,"
    " ons_ep_id INTEGER NOT NULL,"
    " ond_ep_id INTEGER NOT NULL DEFAULT 0,"
    " contact_uuid TEXT NOT NULL);";

sqlite3* connection() { return DAL::dalThreadConnection(xlaDbPath(), kSchema); }

bool terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Hex SHA-256 digest of the token: the table's key (tokens are secrets and
// are not stored as they are). Empty on failure.
std::string tokenDigest(const char* token)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(token, std::strlen(token), md, &len, EVP_sha256(), nullptr) != 1)
        return std::string();
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < len; ++i)
    {
        std::snprintf(two, sizeof(two), "%02x", md[i]);
        hex += two;
    }
    return hex;
}

void copyColumn(sqlite3_stmt* s, int col, char* out, std::size_t size)
{
    const unsigned char* text = sqlite3_column_text(s, col);
    const int len = sqlite3_column_bytes(s, col);
    const std::size_t n = (text == nullptr || len < 0) ? 0 : std::min(static_cast<std::size_t>(len), size - 1);
    if (n != 0)
        std::memcpy(out, text, n);
    out[n] = '\0';
}
} // namespace

int xlaGetContactList(const XlaContactListReqMsg& request, XlaContactListReplyMsg& reply)
{
    reply.m_returnCode = XLA_RC_ERROR;
    reply.m_numContacts = 0;
    if (request.m_msgType != XLA_MSG_CONTACT_LIST_REQ)
        return 0;
    sqlite3* db = connection();
    if (db == nullptr)
        return 0;
    DAL::cDalStmt st(db,
                     "SELECT binding_id, host, port, associated_ep_id FROM xla_contact WHERE ep_id = ?1"
                     " ORDER BY binding_id LIMIT ?2");
    if (!st.ok() || sqlite3_bind_int(st.get(), 1, request.m_epId) != SQLITE_OK ||
        sqlite3_bind_int(st.get(), 2, XLA_MAX_CONTACTS) != SQLITE_OK)
        return 0;
    int rc = SQLITE_ROW;
    while (reply.m_numContacts < XLA_MAX_CONTACTS && (rc = sqlite3_step(st.get())) == SQLITE_ROW)
    {
        XlaContact& c = reply.m_contacts[reply.m_numContacts++];
        c.m_bindingId = sqlite3_column_int(st.get(), 0);
        copyColumn(st.get(), 1, c.m_host, sizeof(c.m_host));
        c.m_port = static_cast<uint16_t>(sqlite3_column_int(st.get(), 2));
        c.m_associatedEpId = sqlite3_column_int(st.get(), 3);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    {
        reply.m_numContacts = 0;
        return 0;
    }
    reply.m_returnCode = XLA_RC_FOUND;
    return 1;
}

int xlaGetAccessToken(const XlaAccessTokenReqMsg& request, XlaAccessTokenReplyMsg& reply)
{
    reply = XlaAccessTokenReplyMsg{};
    if (request.m_msgType != XLA_MSG_ACCESS_TOKEN_REQ || !terminated(request.m_token, sizeof(request.m_token)))
        return 0;
    const std::string key = tokenDigest(request.m_token);
    sqlite3* db = connection();
    if (key.empty() || db == nullptr)
        return 0;
    DAL::cDalStmt st(db, "SELECT ons_ep_id, ond_ep_id, contact_uuid FROM xla_access_token WHERE token_sha256 = ?1");
    if (!st.ok() || sqlite3_bind_text(st.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return 0;
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
    {
        reply.m_returnCode = XLA_RC_NOT_FOUND;
        return 1;
    }
    if (rc != SQLITE_ROW)
        return 0;
    reply.m_onsEpId = sqlite3_column_int(st.get(), 0);
    reply.m_ondEpId = sqlite3_column_int(st.get(), 1);
    copyColumn(st.get(), 2, reply.m_contactUuid, sizeof(reply.m_contactUuid));
    reply.m_returnCode = XLA_RC_FOUND;
    return 1;
}

int xlaProvisionContact(int32_t epId, const XlaContact& contact)
{
    if (!terminated(contact.m_host, sizeof(contact.m_host)))
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db,
                     "INSERT OR REPLACE INTO xla_contact(binding_id, ep_id, host, port, associated_ep_id)"
                     " VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st.ok() || sqlite3_bind_int(st.get(), 1, contact.m_bindingId) != SQLITE_OK ||
        sqlite3_bind_int(st.get(), 2, epId) != SQLITE_OK ||
        sqlite3_bind_text(st.get(), 3, contact.m_host, -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_int(st.get(), 4, contact.m_port) != SQLITE_OK ||
        sqlite3_bind_int(st.get(), 5, contact.m_associatedEpId) != SQLITE_OK)
        return 1;
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : 1;
}

int xlaRemoveContact(int32_t bindingId)
{
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "DELETE FROM xla_contact WHERE binding_id = ?1");
    if (!st.ok() || sqlite3_bind_int(st.get(), 1, bindingId) != SQLITE_OK)
        return 1;
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : 1;
}

int xlaProvisionAccessToken(const char* token, int32_t onsEpId, int32_t ondEpId, const char* contactUuid)
{
    if (token == nullptr || *token == '\0' || std::strlen(token) >= static_cast<std::size_t>(XLA_ACCESS_TOKEN_SIZE) ||
        contactUuid == nullptr || std::strlen(contactUuid) >= static_cast<std::size_t>(XLA_CONTACT_UUID_SIZE))
        return 1;
    const std::string key = tokenDigest(token);
    sqlite3* db = connection();
    if (key.empty() || db == nullptr)
        return 1;
    DAL::cDalStmt st(db,
                     "INSERT OR REPLACE INTO xla_access_token(token_sha256, ons_ep_id, ond_ep_id, contact_uuid)"
                     " VALUES(?1, ?2, ?3, ?4)");
    if (!st.ok() || sqlite3_bind_text(st.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_int(st.get(), 2, onsEpId) != SQLITE_OK || sqlite3_bind_int(st.get(), 3, ondEpId) != SQLITE_OK ||
        sqlite3_bind_text(st.get(), 4, contactUuid, -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return 1;
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : 1;
}

int xlaRemoveAccessToken(const char* token)
{
    if (token == nullptr)
        return 1;
    const std::string key = tokenDigest(token);
    sqlite3* db = connection();
    if (key.empty() || db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "DELETE FROM xla_access_token WHERE token_sha256 = ?1");
    if (!st.ok() || sqlite3_bind_text(st.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return 1;
    return sqlite3_step(st.get()) == SQLITE_DONE ? 0 : 1;
}
} // namespace XLA

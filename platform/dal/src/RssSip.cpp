// SIP system and subscriber entries read from the node database.
#include "RssSip.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <cstring>

namespace RSS
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_sys_sip("
    " host TEXT NOT NULL, port INTEGER NOT NULL, trusted INTEGER NOT NULL,"
    " local_realm TEXT NOT NULL, local_user TEXT NOT NULL, local_password TEXT NOT NULL,"
    " remote_realm TEXT NOT NULL, remote_user TEXT NOT NULL, remote_password TEXT NOT NULL,"
    " PRIMARY KEY(host, port));"
    "CREATE TABLE IF NOT EXISTS rss_sub_sip("
    " dn TEXT PRIMARY KEY, realm TEXT NOT NULL, user_name TEXT NOT NULL, password TEXT NOT NULL)";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

// Copies column col into a field, cut to fit and NUL-terminated.
template <std::size_t N>
void column(sqlite3_stmt* st, int col, char (&field)[N])
{
    const unsigned char* text = sqlite3_column_text(st, col);
    const int len = sqlite3_column_bytes(st, col);
    std::size_t n = (text == nullptr || len < 0) ? 0 : static_cast<std::size_t>(len);
    if (n > N - 1)
        n = N - 1;
    if (n != 0)
        std::memcpy(field, text, n);
    field[n] = '\0';
}

template <std::size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

bool fits(const char* text, std::size_t size)
{
    return text != nullptr && std::strlen(text) < size;
}

bool bindText(sqlite3_stmt* st, int i, const char* text)
{
    return sqlite3_bind_text(st, i, text, -1, SQLITE_TRANSIENT) == SQLITE_OK;
}

// 1 trusted, 0 not, -1 no entry, -2 failure.
int trustedFlag(sqlite3* db, const char* host, int32_t port)
{
    DAL::cDalStmt st(db, "SELECT trusted FROM rss_sys_sip WHERE host = ?1 AND port = ?2");
    if (!st.ok() || !bindText(st.get(), 1, host) || sqlite3_bind_int(st.get(), 2, port) != SQLITE_OK)
        return -2;
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
        return -1;
    if (rc != SQLITE_ROW)
        return -2;
    return sqlite3_column_int(st.get(), 0) != 0 ? 1 : 0;
}
} // namespace

int SysSipTblModifier::readSysSipEntry(SysSip& rec)
{
    if (!terminated(rec.m_hostKey))
        return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db,
                     "SELECT trusted, local_realm, local_user, local_password, remote_realm, remote_user,"
                     " remote_password FROM rss_sys_sip WHERE host = ?1 AND port = ?2");
    if (!st.ok() || !bindText(st.get(), 1, rec.m_hostKey) || sqlite3_bind_int(st.get(), 2, rec.m_port) != SQLITE_OK)
        return RSS_DB_FAILURE;
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
        return RSS_NO_SUCH_SUBSCRIBER;
    if (rc != SQLITE_ROW)
        return RSS_DB_FAILURE;
    std::strcpy(rec.m_trusted, sqlite3_column_int(st.get(), 0) != 0 ? "1" : "0");
    column(st.get(), 1, rec.m_localRealm);
    column(st.get(), 2, rec.m_localUserName);
    column(st.get(), 3, rec.m_localPassword);
    column(st.get(), 4, rec.m_remoteRealm);
    column(st.get(), 5, rec.m_remoteUserName);
    column(st.get(), 6, rec.m_remotePassword);
    return RSS_OK;
}

bool SysSipTblModifier::isSysSipEntryTrusted(const SysSip& rec)
{
    if (!terminated(rec.m_hostKey))
        return false;
    sqlite3* db = connection();
    if (db == nullptr)
        return false;
    int flag = trustedFlag(db, rec.m_hostKey, rec.m_port);
    if (flag == -1 && rec.m_port != 0)
        flag = trustedFlag(db, rec.m_hostKey, 0);
    return flag == 1;
}

int SubSipTblModifier::readSubSipEntry(SubSip& rec)
{
    if (!terminated(rec.m_key))
        return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT realm, user_name, password FROM rss_sub_sip WHERE dn = ?1");
    if (!st.ok() || !bindText(st.get(), 1, rec.m_key))
        return RSS_DB_FAILURE;
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
        return RSS_NO_SUCH_SUBSCRIBER;
    if (rc != SQLITE_ROW)
        return RSS_DB_FAILURE;
    column(st.get(), 0, rec.m_realm);
    column(st.get(), 1, rec.m_userName);
    column(st.get(), 2, rec.m_password);
    return RSS_OK;
}

int rssSeedSysSip(const char* host, int32_t port, bool trusted, const char* localRealm, const char* localUser,
                  const char* localPassword, const char* remoteRealm, const char* remoteUser,
                  const char* remotePassword)
{
    const char* texts[] = {host, localRealm, localUser, localPassword, remoteRealm, remoteUser, remotePassword};
    for (const char* t : texts)
        if (!fits(t, RSS_SIP_TEXT_SIZE))
            return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db,
                     "INSERT OR REPLACE INTO rss_sys_sip(host, port, trusted, local_realm, local_user,"
                     " local_password, remote_realm, remote_user, remote_password)"
                     " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!st.ok() || !bindText(st.get(), 1, host) || sqlite3_bind_int(st.get(), 2, port) != SQLITE_OK ||
        sqlite3_bind_int(st.get(), 3, trusted ? 1 : 0) != SQLITE_OK)
        return RSS_DB_FAILURE;
    for (int i = 1; i < 7; ++i)
        if (!bindText(st.get(), i + 3, texts[i]))
            return RSS_DB_FAILURE;
    return sqlite3_step(st.get()) == SQLITE_DONE ? RSS_OK : RSS_DB_FAILURE;
}

int rssSeedSubSip(const char* dn, const char* realm, const char* user, const char* password)
{
    if (!fits(dn, RSS_SUB_KEY_SIZE) || !fits(realm, RSS_SUB_TEXT_SIZE) || !fits(user, RSS_SUB_TEXT_SIZE) ||
        !fits(password, RSS_SUB_TEXT_SIZE))
        return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO rss_sub_sip(dn, realm, user_name, password) VALUES(?1, ?2, ?3, ?4)");
    if (!st.ok() || !bindText(st.get(), 1, dn) || !bindText(st.get(), 2, realm) || !bindText(st.get(), 3, user) ||
        !bindText(st.get(), 4, password))
        return RSS_DB_FAILURE;
    return sqlite3_step(st.get()) == SQLITE_DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

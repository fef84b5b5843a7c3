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

template <std::size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

bool fits(const char* text, std::size_t size)
{
    return text != nullptr && std::strlen(text) < size;
}

// 1 trusted, 0 not, -1 no entry, -2 failure.
int trustedFlag(sqlite3* db, const char* host, int32_t port)
{
    DAL::cDalStmt st(db, "SELECT trusted FROM rss_sys_sip WHERE host = ?1 AND port = ?2");
    if (!st.bind(host, port))
        return -2;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW: return st.columnInt(0) != 0 ? 1 : 0;
    case DAL::cDalStmt::STEP_DONE: return -1;
    default: return -2;
    }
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
    if (!st.bind(rec.m_hostKey, rec.m_port))
        return RSS_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
        return rc == DAL::cDalStmt::STEP_DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    std::strcpy(rec.m_trusted, st.columnInt(0) != 0 ? "1" : "0");
    st.columnText(1, rec.m_localRealm);
    st.columnText(2, rec.m_localUserName);
    st.columnText(3, rec.m_localPassword);
    st.columnText(4, rec.m_remoteRealm);
    st.columnText(5, rec.m_remoteUserName);
    st.columnText(6, rec.m_remotePassword);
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
    if (!st.bind(rec.m_key))
        return RSS_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
        return rc == DAL::cDalStmt::STEP_DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    st.columnText(0, rec.m_realm);
    st.columnText(1, rec.m_userName);
    st.columnText(2, rec.m_password);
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
    if (!st.bind(host, port, trusted ? 1 : 0, localRealm, localUser, localPassword, remoteRealm, remoteUser,
                 remotePassword))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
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
    if (!st.bind(dn, realm, user, password))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

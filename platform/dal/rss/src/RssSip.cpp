// SIP system and subscriber entries read from the node database, kept
// while their table is unchanged.
#include "RssSip.h"

#include "DalDb.h"
#include "DalKeptRows.h"
#include "DalNodeDb.h"
#include "DalPassThread.h"
#include "DalTableChange.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstring>
#include <string>

namespace RSS
{
namespace
{
#define RSS_SIP_TABLES                                                                                  \
    "CREATE TABLE IF NOT EXISTS rss_sys_sip("                                                           \
    " host TEXT NOT NULL, port INTEGER NOT NULL, trusted INTEGER NOT NULL,"                             \
    " local_realm TEXT NOT NULL, local_user TEXT NOT NULL, local_password TEXT NOT NULL,"               \
    " remote_realm TEXT NOT NULL, remote_user TEXT NOT NULL, remote_password TEXT NOT NULL,"            \
    " PRIMARY KEY(host, port));"                                                                        \
    "CREATE TABLE IF NOT EXISTS rss_sub_sip("                                                           \
    " dn TEXT PRIMARY KEY, realm TEXT NOT NULL, user_name TEXT NOT NULL, password TEXT NOT NULL)"
const char* const kSchema = RSS_SIP_TABLES ";"
    // A table emptied at once must still be seen row by row by SQLite's
    // change counters: a delete trigger keeps SQLite from truncating it.
    "CREATE TRIGGER IF NOT EXISTS rss_sys_sip_deleted AFTER DELETE ON rss_sys_sip BEGIN SELECT 1; END;"
    "CREATE TRIGGER IF NOT EXISTS rss_sub_sip_deleted AFTER DELETE ON rss_sub_sip BEGIN SELECT 1; END";
const char* const kServerSchema = RSS_SIP_TABLES;

const char* const kSysTable = "rss_sys_sip";
const char* const kSubTable = "rss_sub_sip";
const bool kWatched = DAL::dalWatchTable(kSysTable) && DAL::dalWatchTable(kSubTable);

std::atomic<uint64_t> gDatabaseReads{0};

// The thread's node connection.
DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema, kServerSchema); }

// A table's counter (dalTableSlot), found once it is watched: naming the
// table at each look-up would compare it with every watched table's name.
class cTableSlot
{
public:
    constexpr explicit cTableSlot(const char* table) : m_table(table) {}
    int get()
    {
        int slot = m_slot.load(std::memory_order_relaxed);
        if (slot <= 0 && kWatched)
        {
            slot = DAL::dalTableSlot(m_table);
            m_slot.store(slot, std::memory_order_relaxed);
        }
        return slot;
    }

private:
    const char* m_table;
    std::atomic<int> m_slot{0};
};
cTableSlot gSysSlot(kSysTable);
cTableSlot gSubSlot(kSubTable);

// A subscriber's entry written, over the one of its number.
const char* const kSubInsert = "INSERT INTO rss_sub_sip(dn, realm, user_name, password) VALUES(?1, ?2, ?3, ?4)"
                               " ON CONFLICT(dn) DO UPDATE SET realm = excluded.realm,"
                               " user_name = excluded.user_name, password = excluded.password";

// The generation under which a look-up on the thread's connection db may
// find and keep rows of the table: 0 (nothing) while the connection has a
// transaction open, whose writes not committed yet the rows must not hold,
// and on a server (whose writes the table counters do not follow).
uint64_t keptGeneration(DAL::cDalConnection* db, cTableSlot& table)
{
    if (!kWatched || db->inTransaction())
        return 0;
    const std::string& path = DAL::dalNodeFile(db);
    if (path.empty())
        return 0;
    const int slot = table.get();
    return slot > 0 ? DAL::dalTableSlotGeneration(path, slot) : 0;
}

// The outcomes of the look-ups, by key, kept while their table is unchanged
// (a kept RSS_NO_SUCH_SUBSCRIBER included). A kept password is wiped when
// its row is dropped.
struct sKeptSub
{
    int m_rc = RSS_NO_SUCH_SUBSCRIBER;
    std::string m_realm;
    std::string m_userName;
    std::string m_password;

    sKeptSub() = default;
    sKeptSub(const sKeptSub&) = default;
    sKeptSub& operator=(const sKeptSub&) = default;
    ~sKeptSub() { OPENSSL_cleanse(m_password.data(), m_password.size()); }
};
// Room for the credentials of every subscriber of a large node (about 200
// bytes each): the rows are all dropped when the limit is reached, so a
// limit below the subscribers that register would have every refresh read
// the database again.
constexpr std::size_t kKeptSubs = 1000000;
DAL::cDalKeptRows<std::string, sKeptSub>& keptSubs()
{
    static auto* kept = new DAL::cDalKeptRows<std::string, sKeptSub>(kKeptSubs);
    return *kept;
}
// A pass over every entry keeps them only when they leave this room for
// the look-ups' own outcomes (missing entries among them) beside them.
constexpr int64_t kEveryRoom = static_cast<int64_t>(kKeptSubs) - 16384;

// One pass over every subscriber entry into the kept outcomes, under the
// generation taken before it (returned in generation, 0 when none): the
// number of entries kept, 0 when none, -1 when the table could not be read.
int keepEverySub(uint64_t& generation)
{
    generation = 0;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return -1;
    generation = keptGeneration(db, gSubSlot);
    if (generation == 0)
        return 0;
    DAL::cDalNodeStmt count(db, "SELECT count(*) FROM rss_sub_sip");
    if (count.step() != DAL::eDalRow::ROW)
        return -1;
    if (count.columnInt64(0) > kEveryRoom)
        return 0;
    DAL::cDalNodeStmt st(db, "SELECT dn, realm, user_name, password FROM rss_sub_sip");
    SubSip rec{};
    int kept = 0;
    DAL::eDalRow rc = DAL::eDalRow::DONE;
    // The count may have grown since (a write, which retires this pass's
    // rows anyway): the bound holds for the rows read too.
    while (kept < kEveryRoom && (rc = st.step()) == DAL::eDalRow::ROW)
    {
        // Only keys a look-up can ask for (readSubSipEntry's key: a
        // terminated text of its field).
        const std::string dn = st.columnString(0);
        if (st.columnIsNull(0) || dn.size() >= RSS_SUB_KEY_SIZE || dn.find('\0') != std::string::npos)
            continue;
        // As readSubSipEntry reads one: the same fields, cut alike.
        st.columnText(1, rec.m_realm);
        st.columnText(2, rec.m_userName);
        st.columnText(3, rec.m_password);
        sKeptSub row;
        row.m_rc = RSS_OK;
        row.m_realm = rec.m_realm;
        row.m_userName = rec.m_userName;
        row.m_password = rec.m_password;
        keptSubs().keep(generation, dn, row);
        ++kept;
    }
    OPENSSL_cleanse(&rec, sizeof rec);
    return rc == DAL::eDalRow::DONE || rc == DAL::eDalRow::ROW ? kept : -1;
}

// The newest generation a pass was asked for or made under: a look-up that
// finds the table under a newer one asks for the next pass.
std::atomic<uint64_t> gEveryAsked{0};

void noteEveryAsked(uint64_t generation)
{
    uint64_t seen = gEveryAsked.load(std::memory_order_relaxed);
    while (seen < generation && !gEveryAsked.compare_exchange_weak(seen, generation, std::memory_order_relaxed))
    {
    }
}

// One pass of the library's thread (DalPassThread.h); a pass asked for
// under the generation of the last one made is not made again.
void everySubPass()
{
    static uint64_t last = 0;  // the generation of the last pass that read the table
    if (last != 0 && last == DAL::dalTableSlotGeneration(DAL::dalDbPath(), gSubSlot.get()))
        return;
    uint64_t generation = 0;
    if (keepEverySub(generation) >= 0)
        last = generation;
    noteEveryAsked(generation);
}

DAL::cDalPassThread& everySub()
{
    static auto* thread = new DAL::cDalPassThread(everySubPass);
    return *thread;
}

// A look-up found no outcome kept under generation: when the table moved
// on since the last pass asked for, the next pass is asked for (nothing
// when the process does not keep every entry).
void everySubMissed(uint64_t generation)
{
    if (generation == 0 || gEveryAsked.load(std::memory_order_relaxed) >= generation)
        return;
    noteEveryAsked(generation);
    everySub().ask(false);
}

struct sKeptSys
{
    int m_rc = RSS_NO_SUCH_SUBSCRIBER;  // readSysSipEntry; a trusted flag: 1, 0, -1 (no entry)
    SysSip m_rec{};

    sKeptSys() = default;
    sKeptSys(const sKeptSys&) = default;
    sKeptSys& operator=(const sKeptSys&) = default;
    ~sKeptSys() { OPENSSL_cleanse(&m_rec, sizeof m_rec); }
};
DAL::cDalKeptRows<std::string, sKeptSys>& keptSys()
{
    static auto* kept = new DAL::cDalKeptRows<std::string, sKeptSys>(4096);
    return *kept;
}
// Entry reads ("e") and trusted flags ("t") by host and port.
std::string sysKey(char kind, const char* host, int32_t port)
{
    std::string k(1, kind);
    k += std::to_string(port);
    k += ':';
    k += host;
    return k;
}

template <std::size_t N>
void copyOut(char (&field)[N], const std::string& text)
{
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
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

// 1 trusted, 0 not, -1 no entry, -2 failure; generation: the system
// table's (keptGeneration).
int trustedFlag(DAL::cDalConnection* db, uint64_t generation, const char* host, int32_t port)
{
    const std::string key = sysKey('t', host, port);
    sKeptSys kept;
    if (keptSys().use(generation, key, [&kept](const sKeptSys& k) { kept.m_rc = k.m_rc; }))
        return kept.m_rc;
    gDatabaseReads.fetch_add(1, std::memory_order_relaxed);
    DAL::cDalNodeStmt st(db, "SELECT trusted FROM rss_sys_sip WHERE host = ?1 AND port = ?2");
    if (!st.bind(host, port))
        return -2;
    switch (st.step())
    {
    case DAL::eDalRow::ROW: kept.m_rc = st.columnInt(0) != 0 ? 1 : 0; break;
    case DAL::eDalRow::DONE: kept.m_rc = -1; break;
    default: return -2;
    }
    keptSys().keep(generation, key, kept);
    return kept.m_rc;
}
} // namespace

int SysSipTblModifier::readSysSipEntry(SysSip& rec)
{
    if (!terminated(rec.m_hostKey))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    const uint64_t generation = keptGeneration(db, gSysSlot);
    const std::string key = sysKey('e', rec.m_hostKey, rec.m_port);
    int keptRc = RSS_DB_FAILURE;
    if (keptSys().use(generation, key, [&rec, &keptRc](const sKeptSys& k) {
            keptRc = k.m_rc;
            if (k.m_rc == RSS_OK)
                rec = k.m_rec;  // the same host and port: they are the key
        }))
        return keptRc;
    gDatabaseReads.fetch_add(1, std::memory_order_relaxed);
    DAL::cDalNodeStmt st(db,
                         "SELECT trusted, local_realm, local_user, local_password, remote_realm, remote_user,"
                         " remote_password FROM rss_sys_sip WHERE host = ?1 AND port = ?2");
    if (!st.bind(rec.m_hostKey, rec.m_port))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    sKeptSys kept;
    if (rc != DAL::eDalRow::ROW)
    {
        if (rc != DAL::eDalRow::DONE)
            return RSS_DB_FAILURE;
        keptSys().keep(generation, key, kept);
        return RSS_NO_SUCH_SUBSCRIBER;
    }
    std::strcpy(rec.m_trusted, st.columnInt(0) != 0 ? "1" : "0");
    st.columnText(1, rec.m_localRealm);
    st.columnText(2, rec.m_localUserName);
    st.columnText(3, rec.m_localPassword);
    st.columnText(4, rec.m_remoteRealm);
    st.columnText(5, rec.m_remoteUserName);
    st.columnText(6, rec.m_remotePassword);
    kept.m_rc = RSS_OK;
    kept.m_rec = rec;
    keptSys().keep(generation, key, kept);
    return RSS_OK;
}

bool SysSipTblModifier::isSysSipEntryTrusted(const SysSip& rec)
{
    if (!terminated(rec.m_hostKey))
        return false;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return false;
    const uint64_t generation = keptGeneration(db, gSysSlot);
    int flag = trustedFlag(db, generation, rec.m_hostKey, rec.m_port);
    if (flag == -1 && rec.m_port != 0)
        flag = trustedFlag(db, generation, rec.m_hostKey, 0);
    return flag == 1;
}

int SubSipTblModifier::readSubSipEntry(SubSip& rec)
{
    if (!terminated(rec.m_key))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    const uint64_t generation = keptGeneration(db, gSubSlot);
    const std::string key(rec.m_key);
    int keptRc = RSS_DB_FAILURE;
    if (keptSubs().use(generation, key, [&rec, &keptRc](const sKeptSub& k) {
            keptRc = k.m_rc;
            if (k.m_rc != RSS_OK)
                return;
            copyOut(rec.m_realm, k.m_realm);
            copyOut(rec.m_userName, k.m_userName);
            copyOut(rec.m_password, k.m_password);
        }))
        return keptRc;
    everySubMissed(generation);
    gDatabaseReads.fetch_add(1, std::memory_order_relaxed);
    DAL::cDalNodeStmt st(db, "SELECT realm, user_name, password FROM rss_sub_sip WHERE dn = ?1");
    if (!st.bind(rec.m_key))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    sKeptSub kept;
    if (rc != DAL::eDalRow::ROW)
    {
        if (rc != DAL::eDalRow::DONE)
            return RSS_DB_FAILURE;
        keptSubs().keep(generation, key, kept);
        return RSS_NO_SUCH_SUBSCRIBER;
    }
    st.columnText(0, rec.m_realm);
    st.columnText(1, rec.m_userName);
    st.columnText(2, rec.m_password);
    kept.m_rc = RSS_OK;
    kept.m_realm = rec.m_realm;
    kept.m_userName = rec.m_userName;
    kept.m_password = rec.m_password;
    keptSubs().keep(generation, key, kept);
    return RSS_OK;
}

uint64_t rssSipDatabaseReads() { return gDatabaseReads.load(std::memory_order_relaxed); }

void rssKeepEverySubSip() { everySub().ask(true); }

int rssKeepEverySubSipNow()
{
    uint64_t generation = 0;
    const int kept = keepEverySub(generation);
    noteEveryAsked(generation);
    return kept;
}

int rssSeedSysSip(const char* host, int32_t port, bool trusted, const char* localRealm, const char* localUser,
                  const char* localPassword, const char* remoteRealm, const char* remoteUser,
                  const char* remotePassword)
{
    const char* texts[] = {host, localRealm, localUser, localPassword, remoteRealm, remoteUser, remotePassword};
    for (const char* t : texts)
        if (!fits(t, RSS_SIP_TEXT_SIZE))
            return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "INSERT INTO rss_sys_sip(host, port, trusted, local_realm, local_user,"
                         " local_password, remote_realm, remote_user, remote_password)"
                         " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(host, port) DO UPDATE SET"
                         " trusted = excluded.trusted, local_realm = excluded.local_realm,"
                         " local_user = excluded.local_user, local_password = excluded.local_password,"
                         " remote_realm = excluded.remote_realm, remote_user = excluded.remote_user,"
                         " remote_password = excluded.remote_password");
    if (!st.bind(host, port, trusted ? 1 : 0, localRealm, localUser, localPassword, remoteRealm, remoteUser,
                 remotePassword))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}

int rssSeedSubSips(const sSubSipSeed* entries, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        const sSubSipSeed& e = entries[i];
        if (!fits(e.m_dn, RSS_SUB_KEY_SIZE) || !fits(e.m_realm, RSS_SUB_TEXT_SIZE) ||
            !fits(e.m_user, RSS_SUB_TEXT_SIZE) || !fits(e.m_password, RSS_SUB_TEXT_SIZE))
            return RSS_BAD_ARGUMENT;
    }
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // The batch is written whole or not at all: in a transaction of its
    // own, or in a savepoint of the caller's.
    const auto written = [&] {
        for (std::size_t i = 0; i < count; ++i)
        {
            const sSubSipSeed& e = entries[i];
            DAL::cDalNodeStmt st(db, kSubInsert, DAL::cDalNodeStmt::KEPT);
            if (!st.bind(e.m_dn, e.m_realm, e.m_user, e.m_password) || !st.run())
                return false;
        }
        return true;
    };
    if (!db->inTransaction())
        return DAL::dalNodeWrite(db, written) ? RSS_OK : RSS_DB_FAILURE;
    if (!db->execute("SAVEPOINT rss_seed_sub_sip"))
        return RSS_DB_FAILURE;
    if (written() && db->execute("RELEASE rss_seed_sub_sip"))
        return RSS_OK;
    db->execute("ROLLBACK TO rss_seed_sub_sip");
    db->execute("RELEASE rss_seed_sub_sip");
    return RSS_DB_FAILURE;
}

int rssSeedSubSip(const char* dn, const char* realm, const char* user, const char* password)
{
    if (!fits(dn, RSS_SUB_KEY_SIZE) || !fits(realm, RSS_SUB_TEXT_SIZE) || !fits(user, RSS_SUB_TEXT_SIZE) ||
        !fits(password, RSS_SUB_TEXT_SIZE))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, kSubInsert);
    if (!st.bind(dn, realm, user, password))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

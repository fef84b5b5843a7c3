// The row changes of the calling thread's write transaction, noted by the
// connection's pre-update hook. The hook (rather than the update hook, which
// the data layer keeps for its table counters) also tells the rows a
// REPLACE takes away, and with it set SQLite deletes all rows of a table one
// by one (no truncation that would tell none). The library is built with
// SQLITE_ENABLE_PREUPDATE_HOOK (its declaration in sqlite3.h); the system's
// SQLite is built with the hook.
#include "XlaTouched.h"

#include <sqlite3.h>

#include <cstring>
#include <unordered_map>

namespace XLA
{
namespace
{
struct sTouches
{
    sqlite3* m_db = nullptr;                          // the connection noted, while noting
    uint64_t m_serial = 0;                            // grows with every change noted
    uint64_t m_begin = 0;                             // the serial as the transaction began
    uint64_t m_transaction = 0;                       // counts the transactions begun
    uint64_t m_allData = 0;                           // last change no endpoint's data could be told of
    uint64_t m_file[2] = {0, 0};                      // last change of each file
    std::unordered_map<uint64_t, uint64_t> m_rows;    // (table, endpoint id) -> last change
};
thread_local sTouches tTouches;

// The notes of rows emptied. Emptying a hash map clears every bucket, and
// a transaction that changed many endpoints (a download, the keeping of
// every endpoint) leaves thousands of them: a map with many more buckets
// than notes is replaced by a new one, an empty one with few left alone, so
// that each transaction's begin and end cost what its own changes did.
void emptyRows(std::unordered_map<uint64_t, uint64_t>& rows)
{
    constexpr std::size_t kFewBuckets = 64;
    if (rows.bucket_count() > 4 * rows.size() + kFewBuckets)
        std::unordered_map<uint64_t, uint64_t>().swap(rows);
    else if (!rows.empty())
        rows.clear();
}

uint64_t rowKey(int table, int64_t epId)
{
    return (static_cast<uint64_t>(table) << 48) ^ static_cast<uint64_t>(epId & 0xFFFFFFFFFFFFLL);
}

// The translation file's tables whose row id is the endpoint id.
bool endpointDataTable(const char* rest)
{
    return std::strcmp(rest, "endpoint") == 0 || std::strcmp(rest, "endpoint_ext") == 0 ||
           std::strcmp(rest, "endpoint_sess") == 0 || std::strcmp(rest, "endpoint_prov") == 0 ||
           std::strcmp(rest, "endpoint_text") == 0;
}

// The endpoint named by the alias row before (old) or after the change:
// false when it cannot be read (the table not as the library made it).
bool aliasOwner(sqlite3* db, bool old, int64_t& epId)
{
    if (sqlite3_preupdate_count(db) != 3)
        return false;
    sqlite3_value* value = nullptr;
    const int rc = old ? sqlite3_preupdate_old(db, 2, &value) : sqlite3_preupdate_new(db, 2, &value);
    if (rc != SQLITE_OK || value == nullptr)
        return false;
    epId = sqlite3_value_int64(value);
    return true;
}

// A change of the translation file: the endpoints whose data it may change.
void noteTranslation(sTouches& t, sqlite3* db, int op, const char* table, sqlite3_int64 before,
                     sqlite3_int64 after, uint64_t serial)
{
    if (std::strncmp(table, "xla_", 4) != 0)
        return;
    const char* rest = table + 4;
    if (endpointDataTable(rest))
    {
        if (op != SQLITE_INSERT)
            t.m_rows[rowKey(XLA_ROWS_ENDPOINT_DATA, before)] = serial;
        if (op != SQLITE_DELETE)
            t.m_rows[rowKey(XLA_ROWS_ENDPOINT_DATA, after)] = serial;
        return;
    }
    if (std::strcmp(rest, "alias") != 0)
        return;
    int64_t owner = 0;
    if (op != SQLITE_INSERT)
    {
        if (!aliasOwner(db, true, owner))
        {
            t.m_allData = serial;
            return;
        }
        t.m_rows[rowKey(XLA_ROWS_ENDPOINT_DATA, owner)] = serial;
    }
    if (op != SQLITE_DELETE)
    {
        if (!aliasOwner(db, false, owner))
        {
            t.m_allData = serial;
            return;
        }
        t.m_rows[rowKey(XLA_ROWS_ENDPOINT_DATA, owner)] = serial;
    }
}

// The registration file's tables whose row id is an endpoint id. Every
// row a registration writes comes here (a few a REGISTER), a binding's
// (xla_contact) among them: the first letter after the prefix tells the
// few names a text compare is left for.
int keyedTable(const char* table)
{
    if (std::strncmp(table, "xla_", 4) != 0)
        return -1;
    const char* rest = table + 4;
    if (rest[0] == 'c')
        return std::strcmp(rest, "contact_change") == 0 ? XLA_ROWS_CONTACT_CHANGE : -1;
    if (rest[0] != 'e')
        return -1;
    return std::strcmp(rest, "endpoint_reg") == 0 ? XLA_ROWS_ENDPOINT_REG : -1;
}

// The attached file's schema name ("main" and "reg" told by their first
// letter before the compare).
bool isSchema(const char* schema, const char* name) { return schema[0] == name[0] && std::strcmp(schema, name) == 0; }

void onChange(void* arg, sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 before,
              sqlite3_int64 after)
{
    sTouches& t = *static_cast<sTouches*>(arg);
    const uint64_t serial = ++t.m_serial;
    if (schema == nullptr || table == nullptr)
    {
        t.m_file[XLA_FILE_TRANSLATION] = t.m_file[XLA_FILE_REGISTRATION] = serial;
        t.m_allData = serial;
        return;
    }
    if (isSchema(schema, "main"))
    {
        t.m_file[XLA_FILE_TRANSLATION] = serial;
        noteTranslation(t, db, op, table, before, after, serial);
        return;
    }
    if (!isSchema(schema, "reg"))
        return;  // temporary tables: no file's row
    t.m_file[XLA_FILE_REGISTRATION] = serial;
    const int keyed = keyedTable(table);
    if (keyed < 0)
        return;
    // An insert has its row id in the second, a delete in the first; an
    // update that moves a row in both.
    if (op != SQLITE_INSERT)
        t.m_rows[rowKey(keyed, before)] = serial;
    if (op != SQLITE_DELETE)
        t.m_rows[rowKey(keyed, after)] = serial;
}
} // namespace

void xlaTouchBegin(sqlite3* db)
{
    sTouches& t = tTouches;
    t.m_begin = t.m_serial;
    ++t.m_transaction;
    t.m_file[0] = t.m_file[1] = 0;
    t.m_allData = 0;
    emptyRows(t.m_rows);
    sqlite3_preupdate_hook(db, onChange, &t);
    t.m_db = db;
}

void xlaTouchEnd(sqlite3* db)
{
    sqlite3_preupdate_hook(db, nullptr, nullptr);
    sTouches& t = tTouches;
    if (t.m_db != db)
        return;
    t.m_db = nullptr;
    t.m_file[0] = t.m_file[1] = 0;
    t.m_allData = 0;
    emptyRows(t.m_rows);
}

bool xlaTouchNoting(sqlite3* db) { return db != nullptr && tTouches.m_db == db && sqlite3_get_autocommit(db) == 0; }

uint64_t xlaTouchTransaction(sqlite3* db) { return xlaTouchNoting(db) ? tTouches.m_transaction : 0; }

uint64_t xlaTouchSerial() { return tTouches.m_serial; }

bool xlaFileTouchedSince(sqlite3* db, eXlaFile file, uint64_t serial)
{
    const sTouches& t = tTouches;
    return !xlaTouchNoting(db) || t.m_file[file] > (serial > t.m_begin ? serial : t.m_begin);
}

bool xlaRowsTouchedSince(sqlite3* db, unsigned tables, int64_t epId, uint64_t serial)
{
    if (!xlaTouchNoting(db))
        return true;
    const sTouches& t = tTouches;
    const uint64_t after = serial > t.m_begin ? serial : t.m_begin;
    if ((tables & (1U << XLA_ROWS_ENDPOINT_DATA)) != 0 && t.m_allData > after)
        return true;
    for (int table = 0; table <= XLA_ROWS_ENDPOINT_DATA; ++table)
    {
        if ((tables & (1U << table)) == 0)
            continue;
        const auto it = t.m_rows.find(rowKey(table, epId));
        if (it != t.m_rows.end() && it->second > after)
            return true;
    }
    return false;
}
} // namespace XLA

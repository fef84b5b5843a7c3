// The commit stamp of a database file from its shared-memory log index.
#include "DalWalStamp.h"

#include <atomic>
#include <cstring>

namespace DAL
{
namespace
{
// The index header is two copies of 48 bytes at the start of the index's
// first region (32 KiB); a writer writes the second copy, then the first.
constexpr int kRegionSize = 32768;
constexpr std::size_t kHeaderSize = sizeof(sDalWalStamp::m_header);
// The header's "initialised" byte.
constexpr std::size_t kIsInit = 12;

// Whether the connection's schema is in write-ahead-log mode, asked once
// per connection and schema on each thread (the mode of a file only
// changes under an exclusive lock, which the files of this system never
// take; a stamp that cannot be read falls back all the same).
struct sMode
{
    sqlite3* m_db = nullptr;
    char m_schema[16] = {};
    // The text the name was last asked with: the callers pass constant
    // names, so the slot is found by its address, with one comparison of
    // the text (a buffer of the caller's may hold another name now).
    const char* m_asked = nullptr;
    bool m_wal = false;
    bool m_main = false;  // the schema is "main"
};

// The slot of the connection's schema; null when the name cannot be kept.
const sMode* modeOf(sqlite3* db, const char* schema)
{
    constexpr int kKept = 4;
    thread_local sMode tModes[kKept];
    thread_local int tNext = 0;
    for (const sMode& m : tModes)
        if (m.m_db == db && m.m_asked == schema && std::strcmp(m.m_schema, schema) == 0)
            return &m;
    if (std::strlen(schema) >= sizeof sMode::m_schema)
        return nullptr;
    for (sMode& m : tModes)
        if (m.m_db == db && std::strcmp(m.m_schema, schema) == 0)
        {
            m.m_asked = schema;
            return &m;
        }
    // The schema name is a name of the connection's own, never outside input;
    // it is quoted all the same.
    char* sql = sqlite3_mprintf("PRAGMA \"%w\".journal_mode", schema);
    if (sql == nullptr)
        return nullptr;
    bool wal = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        wal = mode != nullptr && sqlite3_stricmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(st);
    sqlite3_free(sql);
    sMode& slot = tModes[tNext];
    tNext = (tNext + 1) % kKept;
    slot.m_db = db;
    std::strcpy(slot.m_schema, schema);
    slot.m_asked = schema;
    slot.m_wal = wal;
    slot.m_main = std::strcmp(schema, "main") == 0;
    return &slot;
}

// The header's first copy into to, then its second copy compared with it:
// every word of each is loaded once (the region is mapped at a page
// boundary and each copy starts on a word), as SQLite's own readers copy
// it. True when both copies agree.
static_assert(kHeaderSize == 6 * sizeof(uint64_t), "the header is six words");
bool readHeader(const volatile uint8_t* from, uint8_t* to)
{
    const volatile uint64_t* words = reinterpret_cast<const volatile uint64_t*>(from);
    const uint64_t first[6] = {words[0], words[1], words[2], words[3], words[4], words[5]};
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint64_t differ = (words[6] ^ first[0]) | (words[7] ^ first[1]) | (words[8] ^ first[2]) |
                            (words[9] ^ first[3]) | (words[10] ^ first[4]) | (words[11] ^ first[5]);
    std::memcpy(to, first, sizeof first);
    return differ == 0;
}
} // namespace

bool dalWalStamp(sqlite3* db, const char* schema, sDalWalStamp& stamp)
{
    if (db == nullptr || schema == nullptr)
        return false;
    const sMode* mode = modeOf(db, schema);
    if (mode == nullptr || !mode->m_wal)
        return false;
    sqlite3_file* file = nullptr;
    // The main file asked without its name: the library then takes it
    // without comparing the names of the connection's files.
    if (sqlite3_file_control(db, mode->m_main ? nullptr : schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr)
        return false;
    // The region the connection's log index already has (no new region is
    // made: bExtend 0).
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) != SQLITE_OK || region == nullptr)
        return false;
    // Copies that differ are a writer's header half written: read again, as
    // SQLite's readers do, a few times before giving up (the caller's other
    // way costs more than a few reads).
    constexpr int kReads = 8;
    for (int read = 0; read < kReads; ++read)
        if (readHeader(static_cast<const volatile uint8_t*>(region), stamp.m_header))
            return stamp.m_header[kIsInit] != 0;
    return false;
}
} // namespace DAL

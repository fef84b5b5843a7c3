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
bool inWalMode(sqlite3* db, const char* schema)
{
    struct sMode
    {
        sqlite3* m_db = nullptr;
        char m_schema[16] = {};
        // The text the name was last asked with: the callers pass constant
        // names, so the slot is found by its address, with one comparison of
        // the text (a buffer of the caller's may hold another name now).
        const char* m_asked = nullptr;
        bool m_wal = false;
    };
    constexpr int kKept = 4;
    thread_local sMode tModes[kKept];
    thread_local int tNext = 0;
    for (const sMode& m : tModes)
        if (m.m_db == db && m.m_asked == schema && std::strcmp(m.m_schema, schema) == 0)
            return m.m_wal;
    if (std::strlen(schema) >= sizeof sMode::m_schema)
        return false;
    for (sMode& m : tModes)
        if (m.m_db == db && std::strcmp(m.m_schema, schema) == 0)
        {
            m.m_asked = schema;
            return m.m_wal;
        }
    // The schema name is a name of the connection's own, never outside input;
    // it is quoted all the same.
    char* sql = sqlite3_mprintf("PRAGMA \"%w\".journal_mode", schema);
    if (sql == nullptr)
        return false;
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
    return wal;
}

// A copy of the header, read a word at a time (the region is mapped at a
// page boundary and each copy starts on a word): every word is loaded once,
// as SQLite's own readers copy it.
static_assert(kHeaderSize % sizeof(uint64_t) == 0, "the header is whole words");
void readHeader(const volatile uint8_t* from, uint8_t* to)
{
    const volatile uint64_t* words = reinterpret_cast<const volatile uint64_t*>(from);
    for (std::size_t i = 0; i < kHeaderSize / sizeof(uint64_t); ++i)
    {
        const uint64_t word = words[i];
        std::memcpy(to + i * sizeof word, &word, sizeof word);
    }
}
} // namespace

bool dalWalStamp(sqlite3* db, const char* schema, sDalWalStamp& stamp)
{
    if (db == nullptr || schema == nullptr || !inWalMode(db, schema))
        return false;
    sqlite3_file* file = nullptr;
    // The main file asked without its name: the library then takes it
    // without comparing the names of the connection's files.
    const char* asked = std::strcmp(schema, "main") == 0 ? nullptr : schema;
    if (sqlite3_file_control(db, asked, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
        file->pMethods == nullptr || file->pMethods->iVersion < 2 || file->pMethods->xShmMap == nullptr)
        return false;
    // The region the connection's log index already has (no new region is
    // made: bExtend 0).
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) != SQLITE_OK || region == nullptr)
        return false;
    const volatile uint8_t* header = static_cast<const volatile uint8_t*>(region);
    uint8_t second[kHeaderSize];
    readHeader(header, stamp.m_header);
    std::atomic_thread_fence(std::memory_order_acquire);
    readHeader(header + kHeaderSize, second);
    return stamp.m_header[kIsInit] != 0 && std::memcmp(stamp.m_header, second, kHeaderSize) == 0;
}
} // namespace DAL

// The commit stamp of a database file in write-ahead-log mode, read from the
// header of its shared-memory log index without any lock or system call.
//
// Every transaction committed to the file, by any connection of any
// process, writes a new index header (the log's frame count, salts and
// change counter move) before its commit returns; a checkpoint does not.
// Two equal stamps taken one after the other therefore mean that nothing
// was committed between them. The header is read as SQLite's own readers
// do: both of its copies, and a stamp only when they agree.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace DAL
{
struct sDalWalStamp
{
    // The index header as read (its first copy).
    uint8_t m_header[48] = {};

    bool operator==(const sDalWalStamp& o) const { return std::memcmp(m_header, o.m_header, sizeof m_header) == 0; }
    bool operator!=(const sDalWalStamp& o) const { return !(*this == o); }
};

// The stamp of the schema ("main", or an attached file's name) of the
// connection: false when there is none to read (not in write-ahead-log
// mode, the index not mapped yet, a writer changing the header just now);
// the caller then learns of changes another way.
bool dalWalStamp(sqlite3* db, const char* schema, sDalWalStamp& stamp);
} // namespace DAL

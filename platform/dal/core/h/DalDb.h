// Database access layer: the node's embedded database (one SQLite file per
// node) and the connection each thread keeps to a database file.
//
// The node database path is, in order: the path set with dalSetDbPath, the
// environment variable DAL_DB_FILE, or "<node directory>/data/node.db".
// Every file is opened in WAL mode with a busy time-out; each thread keeps
// its own connection per file (closed when the thread ends). Callers use
// prepared statements with bound values only.
#pragma once

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace DAL
{
class cDalStmtCache;
struct sDalTableNotes;

void dalSetDbPath(const std::string& path);
// The node database path as the calling thread keeps it: resolved at its
// first look-up and again only when dalSetDbPath is called or the
// variables it comes from change (vyt::cKeptEnvPath); valid until the
// thread's next call. Within a task of the thread (dalTaskBegin) the
// variables are checked once, at its first call: a change of them is seen
// by the next task, a dalSetDbPath at once.
const std::string& dalDbPath();

// The calling thread's connection to the file, opened (and the schema SQL
// run, once per connection) on first use; null when the file cannot be
// opened. The schema SQL must be constant text of the caller's own (it is
// known by its address: each text runs once per connection).
sqlite3* dalThreadConnection(const std::string& path, const char* schemaSql);
// The calling thread's connection to the file when it has one open already
// (nothing is opened or made); null otherwise.
sqlite3* dalThreadConnectionIfOpen(const std::string& path);
// The calling thread's prepared statement of the SQL text on one of its
// connections, prepared on first use and kept until the thread ends (the
// text's address is the key: constant text of the caller's own); null when
// db is not such a connection or the text does not prepare. Its user
// resets it after use (cDalStmt does).
sqlite3_stmt* dalThreadStatement(sqlite3* db, const char* sql);
// The calling thread's statements of one of its connections kept by their
// text (DalStmtCache.h), finalized when the thread ends; null when db is not
// such a connection.
cDalStmtCache* dalThreadStatementCache(sqlite3* db);

// The page size of a file the data layer makes (its node, translation and
// registration files). A commit copies every page it changed into the log
// with a checksum over the whole page, and a registration changes a row or
// two of tens of bytes in each of a dozen tables: smaller pages make it
// write that much less. Pages of 1 KiB cost more again where registrations
// come in the order of their rows (each page fills and splits four times as
// often as one of 4 KiB). A file made before keeps the pages it has.
constexpr int kDalPageBytes = 2048;

// Sets up a newly opened connection: a new file's page size
// (kDalPageBytes), write-ahead logging, then the schema SQL (may be null).
// Programs of a node start together and open one fresh file at once: a step
// that meets another connection turning the file to write-ahead logging, or
// creating its tables, fails at once without the busy wait, so each step is
// run again until it succeeds, a real error comes, or busyWaitMs have
// passed. False when the connection cannot be used.
bool dalPrepareConnection(sqlite3* db, const char* schemaSql, int busyWaitMs);

// Gives a connection of the caller's own to the file at path (prepared
// with dalPrepareConnection) what the thread connections have after each
// commit: the change counters of the watched tables it changed move
// (DalTableChange.h), the change watch learns of the commit, and the log
// is checkpointed at 1,000 pages (unless dalSetOwnCheckpointer says a
// thread does it). The caller frees the returned notes with
// dalTableNotesFree after closing the connection.
sDalTableNotes* dalWatchOwnConnection(sqlite3* db, const std::string& path);

// Says that a thread of this process copies the write-ahead log of the file
// at path back into the file (own true; false when it stops): the commits
// of this process's connections leave the copy at 1,000 pages to it, and
// copy the log back themselves only once it reaches 10,000 (the thread does
// not keep up). Each call with true is undone by one with false.
void dalSetOwnCheckpointer(const std::string& path, bool own);
} // namespace DAL

// Change counters of single tables of a database file, for read caches in
// front of tables that change seldom in a file that is written all the time
// (the file's own generation, DalChangeWatch.h, moves at every write of any
// table, a registration's included).
//
// A table is watched once a process names it (dalWatchTable, at start-up,
// by the module that owns the table); the node database's tables that calls
// and CTI sessions read on every message are watched by every process from
// its start (DalTableChange.cpp names them). Its counter lives in a page of shared
// memory beside the database file ("<file>-tables", 4 KiB), mapped by every
// process that writes or reads a watched table of the file: reading it
// takes neither a system call nor a read transaction.
//
// The connections of the data layer (DalDb.h) note which watched tables
// each of their transactions changes and move those tables' counters
// twice: in the commit hook, before the commit, and in the write-ahead-log
// hook, after it and before the commit returns. The page also counts every
// commit of those connections, in the same two moves, each after the
// tables' counters (a reader that finds the count where it was knows that
// no counter moved since it last looked, whatever it watches): a reader that sees
// the file change without the count moving knows that a writer outside the
// data layer committed (whose changes no table counter tells). A reader takes the
// generation before it reads the rows and keeps them under it: rows read
// before the commit are retired by the second move, rows read after it are
// the new data. A rolled-back transaction moves its counters once more
// (harmless). Writes from outside the data layer (another SQLite client on
// the file) move neither the table counters nor the commit count: a cache
// keyed by tables drops everything when the file changes and the count
// stays (DalAnswered.h does).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DAL
{
// Watches changes of the table of that name in every database file this
// process writes through the data layer; true (for use in an initialiser).
// At most 32 tables are watched; the ones beyond are refused (false). The
// table must have row ids (not WITHOUT ROWID: SQLite tells no row change of
// those). A DELETE of all its rows on a connection of the data layer
// deletes them one by one, so that the change is told.
bool dalWatchTable(const char* table);

// The table's change generation in the database file at path: the same
// value while the table is unchanged, a higher one after a change
// committed (by any process of the data layer). 0 when the page cannot be
// mapped or the table is not watched: the caller then keeps nothing. The
// same 0 for the node database of a node whose settings name a server
// (DalBackend.h, DAL_DB_URL): its tables are written there and the file's
// counters never move (this and the two below).
uint64_t dalTableGeneration(const std::string& path, const char* table);

// A watched table's counter in the page, for look-ups that read it often
// (its number, > 0; -1 when the table is not watched), and the generation
// of that counter in the file at path (as dalTableGeneration).
int dalTableSlot(const char* table);
uint64_t dalTableSlotGeneration(const std::string& path, int slot);

// The count of commits of the data layer's connections to the file at
// path, as a generation: it moves before and after each of them. 0 when
// the page cannot be mapped.
uint64_t dalTableCommits(const std::string& path);

// The watched tables that the query sql reads, prepared on db (a
// connection of the data layer) to see them: their counters (dalTableSlot)
// in slots, and true when it is one statement and every table it reads is
// a watched table of the main schema; false otherwise (also on another
// connection): the query's rows may then change with any table.
bool dalWatchedTablesOf(sqlite3* db, const char* sql, std::vector<int>& slots);

// Sets the hooks that move the counters on a connection of the data layer
// to the file at path (DalDb.h does so at every open). The returned notes
// belong to the connection: the caller frees them (dalTableNotesFree)
// after closing it. It also sets the connection's authorizer (which allows
// everything; see dalWatchTable and dalWatchedTablesOf). afterCommit must be called from the connection's
// write-ahead-log hook.
struct sDalTableNotes;
sDalTableNotes* dalTableNotesSet(sqlite3* db, const std::string& path);
void dalTableNotesAfterCommit(sDalTableNotes* notes);
void dalTableNotesFree(sDalTableNotes* notes);
} // namespace DAL

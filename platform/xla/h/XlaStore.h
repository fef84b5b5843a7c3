// Translation library: the two files of the node's translation data and the
// write transaction of a provisioning command.
//
// Files. The translation file (xlaDbPath) holds what provisioning loads
// from the node database: endpoints, aliases, codes, routes, tokens, ... The
// registration file holds what registrations change many times a second:
// the contact bindings and each endpoint's registered state. It is, in
// order, the file named by the environment variable XLA_REG_DB_FILE or
// "registrations.db" beside the translation file (so
// "<node directory>/data/registrations.db" by default). Every connection of
// the library has the registration file attached as schema "reg"; the
// look-ups keep rows per file generation, so a registration written leaves
// the kept endpoint, alias and code rows alone. Both files are in WAL mode;
// they are rebuilt from the node database at each provisioning start, so
// writes use synchronous NORMAL (a power cut may lose the last changes;
// the file stays consistent).
//
// Command transaction. A provisioning command's translation writes form one
// transaction on the calling thread's connection: xlaCommandOpen marks the
// thread, the first write begins the transaction (both files), and
// xlaCommandCommit / xlaCommandRollback end it. Look-ups of the thread while
// it is open read the connection itself (they see the command's own writes)
// and keep no rows. Outside a command every write is its own transaction.
//
// Command group. Between xlaGroupOpen and xlaGroupCommit / xlaGroupRollback
// the thread's commands share one transaction, begun at the group's first
// write: each command is a savepoint in it (the first writing command,
// which begins it, needs none: its undo is the transaction's, begun again by
// the next write), so a command's commit keeps its changes in the group and
// its rollback undoes only its own. Nothing of
// the group is durable, or seen by other connections, before xlaGroupCommit;
// a process that ends inside a group leaves the files as they were before
// it. While the group has written, look-ups keep no rows of the process;
// the thread's last answers inside the transaction stay good while the rows
// they read are unchanged (the group's other endpoints' writes leave them).
// As the transaction holds the files' write lock (nobody else commits
// meanwhile), an endpoint's data it has not changed is answered from the
// rows the process keeps of the translation file's last commit, exactly as
// the transaction would read it (when its first look-up came before any
// change of that file of its own; else the file is read, as before).
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace XLA
{
// The registration file: XLA_REG_DB_FILE, else registrations.db beside the
// translation file. As xlaDbPath: the calling thread's text, kept until one
// of them changes, the variable compared once a task.
const std::string& xlaRegistrationDbPath();

// The statement journals of the process's connections kept in memory in one
// piece of bytes (at least 64 KiB), allocated once when a journal begins,
// instead of a kilobyte at a time as temporary data in memory has them:
// for a process whose commands are each a savepoint of a group's
// transaction (the registrar), where each command journals every page it
// changes first (some sixty pages a registration, some 240 allocations and
// releases). A journal longer than bytes goes on in a temporary file. It
// sets a setting of the whole database library: to be called by the
// process's main before the library's first use (false when the library
// refused it, which leaves everything as it was).
bool xlaJournalInOnePiece(int bytes);
// Whether xlaJournalInOnePiece took effect in this process.
bool xlaJournalIsInOnePiece();

// The calling thread's connection to the translation file with the
// registration file attached and the schema text run (once per connection;
// constant text of the caller's own). Null when a file cannot be opened.
sqlite3* xlaConnection(const char* schemaSql);
// The same connection for a write: inside an open command its transaction
// is begun first (null when it cannot begin).
sqlite3* xlaWriteConnection(const char* schemaSql);

// Command transaction of the calling thread.
void xlaCommandOpen();
// Commits what the command wrote (true when nothing was written); a failed
// commit rolls back and answers false. The thread leaves the command.
bool xlaCommandCommit();
void xlaCommandRollback();
// The thread is inside a command whose transaction has begun, or inside a
// group that has written.
bool xlaCommandWriting();
// The thread's write epoch: it changes whenever one of its transactions
// begins or ends, a savepoint is rolled back, or a transaction statement
// fails. While it and the connection's count of changed rows stay the
// same, rows the thread read inside its transaction are still what the
// file holds.
uint64_t xlaWriteEpoch();
// The write transactions the calling thread has committed (a command's, a
// group's, a write of its own): it grows with every commit that succeeded
// and with nothing else, so that a caller tells whether anything was
// committed between two reads of it.
uint64_t xlaWriteCommits();

// Command group of the calling thread (see above). Opening it ends (rolls
// back) a command left open. Commit answers true when the group wrote
// nothing or its transaction was committed; a failed commit (or a group
// whose transaction the library lost, as after an I/O error) rolls back
// and answers false. Both leave the group.
void xlaGroupOpen();
bool xlaGroupCommit();
void xlaGroupRollback();
bool xlaGroupIsOpen();

// Generations for kept rows: 0 (keep nothing) while the thread's command
// transaction is open, else the file's change generation.
uint64_t xlaTranslationGeneration();
uint64_t xlaRegistrationGeneration();
// The same for a look-up that already has the thread's connection db
// (xlaConnection) and the translation file's path (xlaDbPath): each
// look-up asks for them once. Within a task of the thread
// (DAL::dalTaskBegin) the files are looked at once, at its first look-up,
// and again after a commit of this process: the look-ups of a task see the
// files as that first one did.
uint64_t xlaTranslationGeneration(sqlite3* db, const std::string& path);
uint64_t xlaRegistrationGeneration(sqlite3* db, const std::string& path);

// Fault injection (tests): the next writer (cXlaWrite) the calling thread
// makes raises std::runtime_error before it touches the files, as a library
// failing inside a change would. Once only.
void xlaRaiseOnNextWrite();

// One writer's statements as a unit: inside an open transaction (a
// command's) a savepoint nested in it, else a transaction of its own. The
// first writer of a grouped command that has changed no row yet runs on the
// command's own savepoint (its undo is the command's so far).
// finish(true) keeps the statements, finish(false) or no finish undoes them.
//
// A writer made with XLA_ONE_STATEMENT changes rows by one statement at most
// until it calls severalStatements(), and fails only when that statement
// does (or before it): inside a transaction it opens no savepoint until then,
// as a statement that fails leaves nothing of its own (a savepoint and its
// release cost a registration two statements). severalStatements() opens
// the savepoint before a writer's first of several writing statements (false
// when it cannot: the writer fails). Should such a writer fail after its one
// statement changed rows, the enclosing transaction is rolled back whole
// (nothing of it is kept, its command and group fail).
enum eXlaOneStatement
{
    XLA_ONE_STATEMENT
};
class cXlaWrite
{
public:
    explicit cXlaWrite(const char* schemaSql);
    cXlaWrite(const char* schemaSql, eXlaOneStatement);
    ~cXlaWrite();
    cXlaWrite(const cXlaWrite&) = delete;
    cXlaWrite& operator=(const cXlaWrite&) = delete;

    // Null when the write cannot start.
    sqlite3* db() const { return m_db; }
    // 0 when kept, 1 when undone or the savepoint could not be released.
    int finish(bool success);
    // See XLA_ONE_STATEMENT above; true for any other writer.
    bool severalStatements();

private:
    void start(const char* schemaSql, bool oneStatement);

    sqlite3* m_db = nullptr;
    bool m_open = false;
    bool m_nested = false;
    bool m_onCommand = false;  // no savepoint of its own (see above)
    bool m_deferred = false;   // a one-statement writer without its savepoint yet
    int64_t m_changes = 0;     // the connection's changed rows as a deferred writer began
};
} // namespace XLA

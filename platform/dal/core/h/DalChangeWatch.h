// Change generations of database files, for read caches in front of them.
//
// A read cache keeps a row together with the generation of its file that was
// current before the row was read; the row is still good while the file's
// generation is the same. The generation moves whenever the file, its
// write-ahead log or its rollback journal is written, created, removed or
// renamed, by any process: the file's directory is watched with inotify, and
// the kernel queues a write's event before the write returns, so a change
// committed before a look-up begins is always seen by it. A file in
// write-ahead-log mode looked at through a connection is told by its log
// index instead, and is watched only once it is looked at without one: every
// write of any process to a watched directory queues an event for each
// process that watches it, in the writer's system call.
#pragma once

#include "DalWalStamp.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace DAL
{
// The current generation of the database file at path; 0 when its changes
// cannot be watched (no such directory, no inotify instance left): the
// caller then keeps nothing and reads the file each time. Safe on every
// thread; a forked child starts with watches of its own.
uint64_t dalDataGeneration(const std::string& path);

// The same, for a file the connection db has open as schema ("main" or an
// attached name) in write-ahead-log mode, from the file's log index instead
// of the change events (DalWalStamp.h): no system call, no read
// transaction. The generation moves when the index shows a commit since it
// was last read (any commit of any process moves it before the commit
// returns, within a task too), and stays otherwise (a checkpoint does not
// move it). What the connection cannot see (the file replaced at its path)
// moves nothing. No watch is set for it: a file only ever looked at this
// way costs the writers of its directory nothing. Without a stamp to read
// just now for a file told by its stamp so far (a writer changing the index
// header): a new generation, still unwatched. Without one for a file never
// stamped (not in log mode) it is dalDataGeneration(path), which watches the
// directory from then on.
uint64_t dalDataGeneration(const std::string& path, sqlite3* db, const char* schema);

// The same, read once a task (see dalTaskBegin): within the calling
// thread's task, the index is read at the first look at the file through db
// and schema, and again only after a commit of this process
// (dalNoteCommit), as the change events are for dalDataGeneration(path).
// The look-ups of one task so see the file as it was when the task looked
// first (and this process's own commits since), for a few comparisons
// instead of a read of the index at every look-up. A thread in no task
// reads it every time.
uint64_t dalTaskDataGeneration(const std::string& path, sqlite3* db, const char* schema);

// The generation under which a look-up on db (the calling thread's
// connection to the file at path, "main") may keep and find rows: taken
// before the query, so that a row read after a change is never kept as the
// older data; from the log index as above; 0 (nothing kept) while db has a
// transaction open, whose writes not committed yet the rows must not hold.
uint64_t dalReadGeneration(const std::string& path, sqlite3* db);

// The same for look-ups on a hot path, without a system call most of the
// time: the events are read only when a connection of this process
// committed since they were last read (dalNoteCommit) or when that was a
// millisecond ago or more. A commit of this process is seen at once, one of
// another process by the look-ups that begin a millisecond after it at the
// latest.
uint64_t dalRecentDataGeneration(const std::string& path);

// What tells whether the file at path changed between two looks: the header
// of its log index (DalWalStamp.h), which moves with every commit of any
// process and with nothing else (a checkpoint, or a write of a commit
// beside the one that publishes it, leaves it); when there is none to read,
// the file's recent change events' generation (dalRecentDataGeneration),
// which those move too. Two looks compare equal while neither moved.
struct sDalFileLook
{
    bool m_stamped = false;
    sDalWalStamp m_wal;
    uint64_t m_events = 0;
    bool operator==(const sDalFileLook& o) const
    {
        return m_stamped == o.m_stamped && (m_stamped ? m_wal == o.m_wal : m_events == o.m_events);
    }
};
// Looks at the file through db (a connection to it, "main"; may be null):
// false when neither tells anything (its changes cannot be watched).
bool dalLookAtFile(const std::string& path, sqlite3* db, sDalFileLook& look);

// Tells the watch that a connection of this process committed (the
// connections of dalThreadConnection do so after every commit).
void dalNoteCommit();

// The calling thread begins a task (one message handled): until its next
// task, its dalDataGeneration reads the change events once, at its first
// look-up, and again only after a commit of this process. The look-ups of
// one task so see the files as they were when the task looked first (and
// this process's own commits since), for one system call per task instead
// of one per look-up. A thread that never begins a task reads them at every
// look-up.
void dalTaskBegin();
// The calling thread's tasks end: it reads the events at every look-up again.
void dalTaskEnd();
// The calling thread's task as begun last: a number no other task of any
// thread had, or 0 when it is in none. What a look-up may keep for the rest
// of its task (a path made from the environment) is kept under it.
uint64_t dalCurrentTask();
} // namespace DAL

// A change stamp of the tables a process's kept answers read from one
// database file, learnt from the reads themselves: a cache in front of a
// file that is written all the time (a table of monitors, of calls) keeps
// its answers while only tables it never read change.
//
// The cache opens a read capture on its thread while it computes an answer
// it will keep (cDalReadCapture): every statement the data layer's
// statements (DalStmt.h) make on a connection to the stamp's file meanwhile
// is noted, and the watched tables it reads (DalTableChange.h) join the
// stamp's tables, each under its counter as it was before the statement ran.
// A statement that reads anything else (a table not watched, an attached
// file, the schema) or that cannot be told makes the stamp follow the whole
// file from then on, as a file stamp (DalChangeWatch.h) does; so does a read
// on a connection the data layer does not know.
//
// now() gives a number that stays the same while none of those tables
// changed, and moves otherwise: a commit of the data layer in any process
// moves it before the commit returns; a change of the file that the data
// layer's commit count does not tell (a writer outside the data layer) moves
// it before its commit returns (the header of the file's log index, which a
// checkpoint leaves as it is, DalWalStamp.h; without one, the file's change
// events a millisecond later at the latest), whatever table it changed,
// unless a commit of the data layer came in the same
// moment (the count then moved too: as for DalAnswered.h, the outside
// change is seen with the next change of the file that the count does not
// tell, or of a table read). 0 when the file's changes cannot be watched: nothing may
// then be kept. Reads of other files are not noted (their own stamps tell
// their changes).
//
// One thread uses a stamp (and its captures); not copyable.
#pragma once

#include "DalChangeWatch.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DAL
{
class cDalTableStamp
{
public:
    explicit cDalTableStamp(std::string path = {}) : m_path(std::move(path)) {}
    cDalTableStamp(const cDalTableStamp&) = delete;
    cDalTableStamp& operator=(const cDalTableStamp&) = delete;

    // Another file: what was learnt is forgotten, and the stamp moves.
    void setPath(const std::string& path);
    const std::string& path() const { return m_path; }

    // The stamp now (see above); 0: nothing may be kept.
    uint64_t now();

    // Whether a read made it follow the whole file, and that read's SQL text
    // (for a log line); the watched tables learnt so far, by counter.
    bool followsFile() const { return m_followsFile; }
    const std::string& fileRead() const { return m_fileRead; }
    std::size_t tables() const { return m_tables.size(); }

    // Notes one statement (sql, on db) read under an open capture.
    void note(sqlite3* db, const char* sql);

private:
    struct sTable
    {
        int m_slot = 0;
        uint64_t m_generation = 0;
    };
    bool lookAtFile(sDalFileLook& look) const;
    void follow(const char* sql);
    bool isOwnFile(const char* file);
    std::string m_path;
    std::string m_ownFile;              // the name the connections give the file
    std::vector<std::string> m_others;  // names of other files met
    std::vector<sTable> m_tables;
    bool m_followsFile = false;
    std::string m_fileRead;
    sDalFileLook m_file;     // the file when last looked at
    uint64_t m_commits = 0;  // the data layer's commit count then
    uint64_t m_looked = 0;   // the count at the last look at the tables
    uint64_t m_version = 1;
};

// Notes, for as long as it lives, the reads of the calling thread into the
// stamp (captures may nest: each open one is told).
class cDalReadCapture
{
public:
    explicit cDalReadCapture(cDalTableStamp& stamp);
    ~cDalReadCapture();
    cDalReadCapture(const cDalReadCapture&) = delete;
    cDalReadCapture& operator=(const cDalReadCapture&) = delete;

private:
    friend void dalNoteStatementRead(sqlite3* db, const char* sql);
    cDalTableStamp& m_stamp;
    cDalReadCapture* m_outer;
};

// Tells the calling thread's open captures that a statement of the text is
// about to be run on db (the data layer's statements call it); nothing when
// none is open.
void dalNoteStatementRead(sqlite3* db, const char* sql);
} // namespace DAL

// Rows of read-only queries kept per thread and per database file, each
// query's under the generations of the tables it reads.
#include "DalAnswered.h"

#include "DalChangeWatch.h"
#include "DalTableChange.h"

#include <sqlite3.h>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace DAL
{
namespace
{
// At most this many queries kept per file and thread; when full, every one
// is dropped and the look-ups after refill them. Room for the few queries
// each of some ten thousand numbers in calls at once takes (a smaller room
// is emptied again and again under load and answers nothing).
constexpr std::size_t kMaxKeptQueries = 65536;

// The kept rows of one query text, by its bound values, and the stamp they
// hold under: the generations of the watched tables the query reads
// (DalTableChange.h), or, for a query that reads any other, the file's.
struct sTextAnswers
{
    bool m_resolved = false;
    std::vector<int> m_tables;  // the watched tables' counters; empty: the file's generation
    std::vector<uint64_t> m_stamp;
    std::unordered_map<std::string, std::shared_ptr<const sDalRows>> m_rows;
};

struct sFileAnswers
{
    std::string m_path;
    sDalFileLook m_look;        // the file when last looked at
    uint64_t m_generation = 0;  // this thread's count of the file's changes seen (0: none looked at)
    uint64_t m_commits = 0;     // the data layer's commit count at the last change seen
    uint64_t m_lookTask = 0;    // the thread's task at the last look (0: none)
    uint64_t m_lookCommits = 0; // the commit count before it
    std::unordered_map<const char*, sTextAnswers> m_texts;  // by the query text's address
    std::size_t m_kept = 0;
    void clear()
    {
        for (auto& [sql, text] : m_texts)
        {
            text.m_rows.clear();
            text.m_stamp.clear();
        }
        m_kept = 0;
    }
};

struct sThreadAnswers
{
    std::vector<sFileAnswers> m_files;
    sDalAnsweredCounts m_counts;
};
thread_local sThreadAnswers tAnswers;

// The kept queries of the file of db: null for a memory or temporary
// database (no file to watch).
sFileAnswers* fileOf(sqlite3* db)
{
    // The main file is asked without its name: the library then takes it
    // without comparing the names of the connection's files.
    const char* path = sqlite3_db_filename(db, nullptr);
    if (path == nullptr || *path == '\0')
        return nullptr;
    for (sFileAnswers& f : tAnswers.m_files)
        if (std::strcmp(f.m_path.c_str(), path) == 0)
            return &f;
    tAnswers.m_files.push_back(sFileAnswers{});
    tAnswers.m_files.back().m_path = path;
    return &tAnswers.m_files.back();
}

// The file's generation now (0: nothing is kept), looked at through db, a
// connection to it: it moves with every change of the file seen. Within a
// task of the thread the file is looked at again only after a commit of
// the data layer (of any process): a commit of a writer outside it is seen
// by the next task at the latest, as the change events are read once a
// task (DalChangeWatch.h). The file first: a commit of the data layer moves
// the count before the file changes, so a change seen without the count
// moving since the last look is a commit of a writer outside the data
// layer, and drops every kept row whatever tables it changed (a checkpoint
// changes neither the index header nor the count).
uint64_t fileGeneration(sFileAnswers& file, sqlite3* db)
{
    const uint64_t task = dalCurrentTask();
    const uint64_t before = task != 0 ? dalTableCommits(file.m_path) : 0;
    if (before != 0 && file.m_generation != 0 && file.m_lookTask == task && file.m_lookCommits == before)
        return file.m_generation;
    sDalFileLook look;
    if (!dalLookAtFile(file.m_path, db, look))
        return 0;
    file.m_lookTask = task;
    file.m_lookCommits = before;
    if (file.m_generation != 0 && look == file.m_look)
        return file.m_generation;
    const uint64_t commits = dalTableCommits(file.m_path);
    if (commits == 0 || commits == file.m_commits)
        file.clear();
    file.m_look = look;
    file.m_commits = commits;
    return ++file.m_generation;
}

// The stamp the text's rows read now hold under; false when none (nothing
// kept).
bool stampOf(const sFileAnswers& file, const sTextAnswers& text, std::vector<uint64_t>& stamp)
{
    stamp.clear();
    if (text.m_tables.empty())
    {
        stamp.push_back(file.m_generation);
        return true;
    }
    for (const int slot : text.m_tables)
    {
        const uint64_t g = dalTableSlotGeneration(file.m_path, slot);
        if (g == 0)
            return false;
        stamp.push_back(g);
    }
    return true;
}

// Steps the statement to its end, copying every row: null when it failed.
std::shared_ptr<sDalRows> readRows(sqlite3_stmt* stmt)
{
    auto rows = std::make_shared<sDalRows>();
    rows->m_columns = sqlite3_column_count(stmt);
    for (;;)
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return rows;
        if (rc != SQLITE_ROW)
            return nullptr;
        for (int c = 0; c < rows->m_columns; ++c)
        {
            sDalValue v;
            v.m_int = sqlite3_column_int64(stmt, c);
            const unsigned char* text = sqlite3_column_text(stmt, c);
            const int len = sqlite3_column_bytes(stmt, c);
            if (text != nullptr && len > 0)
                v.m_text.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(len));
            rows->m_values.push_back(std::move(v));
        }
    }
}
} // namespace

std::shared_ptr<const sDalRows> dalAnsweredRows(sqlite3* db, sqlite3_stmt* stmt, const char* sql,
                                                const std::string& key, tDalBindFromKey bind)
{
    if (db == nullptr || stmt == nullptr)
        return nullptr;
    // A transaction of this connection may hold writes the kept rows lack.
    sFileAnswers* file = sqlite3_get_autocommit(db) != 0 ? fileOf(db) : nullptr;
    sTextAnswers* text = nullptr;
    thread_local std::vector<uint64_t> tStamp;
    if (file != nullptr && fileGeneration(*file, db) != 0)
    {
        text = &file->m_texts[sql];
        if (!text->m_resolved)
        {
            text->m_resolved = true;
            if (!dalWatchedTablesOf(db, sql, text->m_tables))
                text->m_tables.clear();
        }
        // Taken before the rows are read: a change meanwhile moves it, and
        // the next look-up reads again.
        if (!stampOf(*file, *text, tStamp))
            text = nullptr;
        else if (tStamp == text->m_stamp)
        {
            const auto it = text->m_rows.find(key);
            if (it != text->m_rows.end())
            {
                ++tAnswers.m_counts.m_fromMemory;
                return it->second;
            }
        }
    }
    ++tAnswers.m_counts.m_fromFile;
    if (bind != nullptr)
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (!bind(stmt, key))
        {
            sqlite3_clear_bindings(stmt);
            return nullptr;
        }
    }
    std::shared_ptr<const sDalRows> rows = readRows(stmt);
    sqlite3_reset(stmt);
    if (bind != nullptr)
        sqlite3_clear_bindings(stmt);  // left as an unbound statement, as it was found
    if (rows == nullptr || text == nullptr)
        return rows;
    // The stamps of one thread only grow: another one than the kept rows'
    // is newer, and those rows are retired.
    if (tStamp != text->m_stamp)
    {
        file->m_kept -= text->m_rows.size();
        text->m_rows.clear();
        text->m_stamp = tStamp;
    }
    if (file->m_kept >= kMaxKeptQueries)
    {
        file->clear();
        text->m_stamp = tStamp;
    }
    if (text->m_rows.insert_or_assign(key, rows).second)
        ++file->m_kept;
    return rows;
}

sDalAnsweredCounts dalAnsweredCounts() { return tAnswers.m_counts; }
} // namespace DAL

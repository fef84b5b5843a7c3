// Rows of read-only queries kept per thread and per database file, for one
// generation of the file at a time.
#include "DalAnswered.h"

#include "DalChangeWatch.h"

#include <sqlite3.h>

#include <cstring>
#include <unordered_map>

namespace DAL
{
namespace
{
// At most this many queries kept per file and thread; when full, every one
// is dropped and the look-ups after refill them. Room for the few queries
// each of some ten thousand numbers in calls at once takes (a smaller room
// is emptied again and again under load and answers nothing).
constexpr std::size_t kMaxKeptQueries = 65536;

// The kept rows of one query text, by its bound values.
using tAnswersOfText = std::unordered_map<std::string, std::shared_ptr<const sDalRows>>;

struct sFileAnswers
{
    std::string m_path;
    uint64_t m_generation = 0;
    std::unordered_map<const char*, tAnswersOfText> m_texts;  // by the query text's address
    std::size_t m_kept = 0;
    void clear()
    {
        m_texts.clear();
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
    const char* path = sqlite3_db_filename(db, "main");
    if (path == nullptr || *path == '\0')
        return nullptr;
    for (sFileAnswers& f : tAnswers.m_files)
        if (std::strcmp(f.m_path.c_str(), path) == 0)
            return &f;
    tAnswers.m_files.push_back(sFileAnswers{path, 0, {}, 0});
    return &tAnswers.m_files.back();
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
    const uint64_t generation = file != nullptr ? dalRecentDataGeneration(file->m_path) : 0;
    if (generation != 0 && file->m_generation == generation)
    {
        const auto text = file->m_texts.find(sql);
        if (text != file->m_texts.end())
        {
            const auto it = text->second.find(key);
            if (it != text->second.end())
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
    if (rows == nullptr || generation == 0)
        return rows;
    // Rows read after the generation was taken: kept under it (a change
    // meanwhile moves the generation, and the next look-up reads again).
    if (generation < file->m_generation)
        return rows;
    if (generation != file->m_generation || file->m_kept >= kMaxKeptQueries)
    {
        file->clear();
        file->m_generation = generation;
    }
    auto& kept = file->m_texts[sql];
    if (kept.insert_or_assign(key, rows).second)
        ++file->m_kept;
    return rows;
}

sDalAnsweredCounts dalAnsweredCounts() { return tAnswers.m_counts; }
} // namespace DAL

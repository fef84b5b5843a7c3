// The change stamp of the tables read under captures.
#include "DalTableChangeStamp.h"

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalTableChange.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

namespace DAL
{
namespace
{
// Initial-exec: asked at every statement the data layer lends (the layer is
// linked by the programs that use it).
[[gnu::tls_model("initial-exec")]] thread_local cDalReadCapture* tInnermost = nullptr;

// What a statement text reads, as the data layer's authorizer told it once
// per text and file on this thread: its watched tables' counters, or
// watched false when it reads anything else. Found by the text's address
// first (most texts are constant), the text and file compared to be sure.
struct sTextReads
{
    std::string m_file;
    std::string m_sql;
    bool m_watched = false;
    std::vector<int> m_slots;
};
constexpr std::size_t kMaxTexts = 4096;

const sTextReads& readsOf(sqlite3* db, const char* file, const char* sql)
{
    thread_local std::unordered_map<const char*, sTextReads> tTexts;
    const auto it = tTexts.find(sql);
    if (it != tTexts.end() && it->second.m_sql == sql && it->second.m_file == file)
        return it->second;
    if (tTexts.size() >= kMaxTexts)
        tTexts.clear();
    sTextReads reads;
    reads.m_file = file;
    reads.m_sql = sql;
    reads.m_watched = dalWatchedTablesOf(db, sql, reads.m_slots);
    return tTexts.insert_or_assign(sql, std::move(reads)).first->second;
}

// Whether the two paths name one file (false when either is missing).
bool sameFile(const std::string& a, const char* b)
{
    if (a == b)
        return true;
    struct stat sa{};
    struct stat sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

void cDalTableStamp::setPath(const std::string& path)
{
    if (path == m_path)
        return;
    m_path = path;
    m_ownFile.clear();
    m_others.clear();
    m_tables.clear();
    m_followsFile = false;
    m_fileRead.clear();
    m_file = sDalFileLook{};
    m_commits = 0;
    m_looked = 0;
    ++m_version;
}

bool cDalTableStamp::lookAtFile(sDalFileLook& look) const
{
    // Through the thread's connection to the file when one is open (none is
    // opened for it).
    return dalLookAtFile(m_path, dalThreadConnectionIfOpen(m_path), look);
}

uint64_t cDalTableStamp::now()
{
    if (m_path.empty())
        return 0;
    // The file first: a commit of the data layer moves the count before the
    // file changes, so a change seen without the count moving is one from
    // outside the data layer.
    sDalFileLook file;
    if (!lookAtFile(file))
        return 0;
    const uint64_t commits = dalTableCommits(m_path);
    if (commits == 0)
        return 0;
    // No commit of the data layer since the last look (the count moves
    // after the tables' counters) and no change of the file: nothing moved.
    const bool fileMoved = !(file == m_file);
    if (!fileMoved && commits == m_looked)
        return m_version;
    if (fileMoved)
    {
        if (m_followsFile || commits == m_commits)
            ++m_version;
        m_file = file;
        m_commits = commits;
    }
    m_looked = commits;
    bool moved = false;
    for (sTable& t : m_tables)
    {
        const uint64_t g = dalTableSlotGeneration(m_path, t.m_slot);
        if (g == 0)
            return 0;
        if (g != t.m_generation)
        {
            t.m_generation = g;
            moved = true;
        }
    }
    if (moved)
        ++m_version;
    return m_version;
}

void cDalTableStamp::follow(const char* sql)
{
    if (m_followsFile)
        return;
    m_followsFile = true;
    m_fileRead = sql != nullptr ? sql : "";
    // Taken before the statement runs: a commit from now on moves the stamp.
    lookAtFile(m_file);
    m_commits = dalTableCommits(m_path);
}

bool cDalTableStamp::isOwnFile(const char* file)
{
    if (m_ownFile == file)
        return true;
    if (std::find(m_others.begin(), m_others.end(), file) != m_others.end())
        return false;
    if (sameFile(m_path, file))
    {
        m_ownFile = file;
        return true;
    }
    if (m_others.size() >= 16)
        m_others.clear();
    m_others.emplace_back(file);
    return false;
}

void cDalTableStamp::note(sqlite3* db, const char* sql)
{
    if (m_path.empty() || db == nullptr || sql == nullptr)
        return;
    // The main file (no name: found without comparing names).
    const char* file = sqlite3_db_filename(db, nullptr);
    if (file == nullptr || *file == '\0' || !isOwnFile(file))
        return;  // another file (or a memory database): its own stamp tells
    const sTextReads& reads = readsOf(db, file, sql);
    if (!reads.m_watched)
    {
        follow(sql);
        return;
    }
    for (const int slot : reads.m_slots)
    {
        const auto known = std::find_if(m_tables.begin(), m_tables.end(),
                                        [slot](const sTable& t) { return t.m_slot == slot; });
        if (known != m_tables.end())
            continue;
        // The counter as it is before the statement runs: a change from now
        // on moves the stamp.
        const uint64_t g = dalTableSlotGeneration(m_path, slot);
        if (g == 0)
        {
            follow(sql);
            return;
        }
        m_tables.push_back(sTable{slot, g});
    }
}

cDalReadCapture::cDalReadCapture(cDalTableStamp& stamp) : m_stamp(stamp), m_outer(tInnermost)
{
    tInnermost = this;
}

cDalReadCapture::~cDalReadCapture() { tInnermost = m_outer; }

void dalNoteStatementRead(sqlite3* db, const char* sql)
{
    for (cDalReadCapture* c = tInnermost; c != nullptr; c = c->m_outer)
        c->m_stamp.note(db, sql);
}
} // namespace DAL

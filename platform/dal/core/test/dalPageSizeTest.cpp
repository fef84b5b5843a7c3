// The page size of the data layer's files and the log size at which its
// commits checkpoint: a new file gets small pages, a file made before keeps
// its own, and either file's log is checkpointed at 1,000 pages as SQLite's
// own hook does (a commit writes as many small pages as large ones, and a
// look-up in the log's index goes through every copy of a page it holds).
#include "DalDb.h"
#include "VytTestDirs.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <sys/stat.h>

namespace
{
int filePageBytes(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int bytes = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        bytes = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return bytes;
}

// A file made outside the data layer, as an older node made its files.
bool makeFileWithPageBytes(const std::string& path, int bytes)
{
    sqlite3* db = nullptr;
    const std::string sql = "PRAGMA page_size=" + std::to_string(bytes) +
                            "; PRAGMA journal_mode=WAL; CREATE TABLE old_rows(x INTEGER)";
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Frames the file's log holds room for (it is written over from its start
// after a checkpoint, never made shorter).
long filePageLogFrames(const std::string& path, int bytes)
{
    struct stat st{};
    if (::stat((path + "-wal").c_str(), &st) != 0 || st.st_size < 32)
        return 0;
    return static_cast<long>((st.st_size - 32) / (24 + bytes));
}

const char* const kPageRowsSchema = "CREATE TABLE IF NOT EXISTS page_rows(x BLOB)";
} // namespace

TEST(DalPageSize, ANewFileGetsSmallPagesAndAFileMadeBeforeKeepsItsOwn)
{
    const std::string dir = vyttest::makeTempDirForProcess("dalpages_");
    sqlite3* fresh = DAL::dalThreadConnection(dir + "/fresh.db", kPageRowsSchema);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(filePageBytes(fresh), DAL::kDalPageBytes);

    ASSERT_TRUE(makeFileWithPageBytes(dir + "/older.db", 4096));
    sqlite3* older = DAL::dalThreadConnection(dir + "/older.db", kPageRowsSchema);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(filePageBytes(older), 4096);
    // Both the older tables and the new ones are usable.
    EXPECT_EQ(sqlite3_exec(older, "INSERT INTO old_rows VALUES(1); INSERT INTO page_rows VALUES(x'01')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
}

TEST(DalPageSize, ALogIsCheckpointedAtTheSamePagesWhateverTheirSize)
{
    struct sCase
    {
        int m_pageBytes;
        bool m_madeBefore;   // made outside the data layer with these pages
        long m_checkpointAt; // frames of the log at which a commit checkpoints it
    };
    const sCase cases[] = {
        {DAL::kDalPageBytes, false, 1000},
        {4096, true, 1000},
    };
    const std::string dir = vyttest::makeTempDirForProcess("dalcheckpoint_");
    int round = 0;
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.m_pageBytes);
        const std::string path = dir + "/log" + std::to_string(++round) + ".db";
        if (c.m_madeBefore)
        {
            ASSERT_TRUE(makeFileWithPageBytes(path, c.m_pageBytes));
        }
        sqlite3* db = DAL::dalThreadConnection(path, kPageRowsSchema);
        ASSERT_NE(db, nullptr);
        ASSERT_EQ(filePageBytes(db), c.m_pageBytes);
        // No sync at a commit: the test writes thousands of them.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO page_rows VALUES(randomblob(?1))", -1, &insert, nullptr),
                  SQLITE_OK);
        // Each commit some eight pages (a row and its overflow pages).
        sqlite3_bind_int(insert, 1, 8 * c.m_pageBytes);
        long most = 0;
        long written = 0;
        long lastFrames = 0;
        // Three times the mark's frames written in all: the log must have
        // been checkpointed (and written over) more than once.
        while (written < 3 * c.m_checkpointAt)
        {
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            ASSERT_EQ(sqlite3_reset(insert), SQLITE_OK);
            const long frames = filePageLogFrames(path, c.m_pageBytes);
            written += frames > lastFrames ? frames - lastFrames : 9;
            lastFrames = frames;
            most = frames > most ? frames : most;
        }
        sqlite3_finalize(insert);
        // Not checkpointed before the mark, and not long after it (a commit's
        // frames past it).
        EXPECT_GE(most, c.m_checkpointAt);
        EXPECT_LE(most, c.m_checkpointAt + 20);
    }
}

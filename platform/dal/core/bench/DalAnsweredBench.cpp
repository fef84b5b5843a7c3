// Answered reads (DalAnswered.h) from memory, the file unchanged: a query of
// a watched table and one of a table not watched (kept under the file's
// generation), in no task, each look-up a task of its own, and three
// look-ups a task.
// Run: build/bin/dal_answered_bench; for instruction counts
//   valgrind --tool=callgrind build/bin/dal_answered_bench
#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalStmt.h"
#include "DalTableChange.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS bench_plain(k TEXT PRIMARY KEY, v INTEGER);"
                            "CREATE TABLE IF NOT EXISTS bench_watched(k TEXT PRIMARY KEY, v INTEGER)";
const bool kWatched = DAL::dalWatchTable("bench_watched");
const char* const kPlain = "SELECT v FROM bench_plain WHERE k = ?1";
const char* const kWatchedRead = "SELECT v FROM bench_watched WHERE k = ?1";

// A database file of its own, with one row in each table.
struct sFile
{
    sFile()
    {
        char tmpl[] = "/tmp/dal_answered_bench_XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            return;
        m_dir = tmpl;
        m_path = m_dir + "/data.db";
        sqlite3* db = DAL::dalThreadConnection(m_path, kSchema);
        m_ready = kWatched && db != nullptr &&
                  sqlite3_exec(db, "INSERT INTO bench_plain VALUES('a', 1); INSERT INTO bench_watched VALUES('a', 2)",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~sFile()
    {
        if (!m_dir.empty())
            (void)std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string m_dir;
    std::string m_path;
    bool m_ready = false;
};

sFile& file()
{
    static sFile f;
    return f;
}

// perTask: look-ups a task (0: in no task).
void answered(benchmark::State& state, const char* sql, int perTask)
{
    if (!file().m_ready)
    {
        state.SkipWithError("database not made");
        return;
    }
    sqlite3* db = DAL::dalThreadConnection(file().m_path, kSchema);
    int inTask = 0;
    for (auto _ : state)
    {
        if (perTask != 0 && inTask++ % perTask == 0)
            DAL::dalTaskBegin();
        DAL::cDalStmt st(db, sql, DAL::cDalStmt::ANSWERED);
        if (!st.bind("a") || st.step() != DAL::cDalStmt::STEP_ROW)
        {
            state.SkipWithError("look-up failed");
            break;
        }
        benchmark::DoNotOptimize(st.columnInt(0));
    }
    DAL::dalTaskEnd();
    state.SetItemsProcessed(state.iterations());
}
void AnsweredWatched(benchmark::State& state) { answered(state, kWatchedRead, 0); }
BENCHMARK(AnsweredWatched);
void AnsweredPlain(benchmark::State& state) { answered(state, kPlain, 0); }
BENCHMARK(AnsweredPlain);
void AnsweredWatchedInTask(benchmark::State& state) { answered(state, kWatchedRead, 1); }
BENCHMARK(AnsweredWatchedInTask);
void AnsweredWatchedThreeInTask(benchmark::State& state) { answered(state, kWatchedRead, 3); }
BENCHMARK(AnsweredWatchedThreeInTask);
} // namespace

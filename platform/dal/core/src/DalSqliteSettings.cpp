// The database library's process-wide settings, made as the data layer loads.
#include "DalSqliteSettings.h"

#include "DalSqliteHeap.h"

#include <sqlite3.h>

namespace DAL
{
namespace
{
constexpr bool kHeapWanted = !kDalSqliteUnderAsan;

struct sSettings
{
    bool m_heap = false;
    bool m_noCount = false;
};

sSettings makeSettings()
{
    sSettings s;
    s.m_noCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    s.m_heap = kHeapWanted && sqlite3_config(SQLITE_CONFIG_MALLOC, &dalSqliteHeapMethods()) == SQLITE_OK;
    return s;
}

const sSettings& settings()
{
    static const sSettings s = makeSettings();
    return s;
}

// Before main: the program's first connection comes later.
[[maybe_unused]] const bool gMadeAtLoad = (settings(), true);
} // namespace

bool dalSqliteSettings() { return settings().m_heap == kHeapWanted && settings().m_noCount; }

bool dalSqliteHeapWanted() { return kHeapWanted; }

bool dalSqliteHeapInstalled() { return settings().m_heap; }
} // namespace DAL

// The table set: create, attach, detach and print of the six tables, the
// locks and their recover hooks, and the repair of a table a writer left.
#include "ShmCachedTbl.h"

#include "ShmConfig.h"
#include "ShmRuntimeFiles.h"
#include "ShmTableSet.h"
#include "ShmTables.h"

#include "OpLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace XDM
{
namespace
{
bool g_isThreadedApp = true;
} // namespace

void ShmCachedTbl::setThreadedApp(bool threaded) { g_isThreadedApp = threaded; }
bool ShmCachedTbl::getThreadedApp() { return g_isThreadedApp; }
} // namespace XDM

namespace XDMI
{
namespace
{
void traceSet(const char* format, const char* arg = "")
{
    if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))
        XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, format, arg);
}

std::string pathOf(const char* shortName)
{
    ShmRuntimeFileName name(shortName);
    return name.c_str();
}

// The offset an address file holds: 0 when it is missing, holds no number,
// or names no place for the table object inside the arena.
std::uint32_t readOffset(const sShmTable& t)
{
    std::ifstream in(pathOf(t.m_addrShort));
    unsigned long long value = 0;
    if (!(in >> value))
        return 0;
    if (value % 8 != 0 || !t.m_arena->contains(value, t.m_objectSize))
    {
        OpLogReport(__FILE__, __LINE__, 0, 1, 0x35002F, "Table file %s names offset %llu outside its arena",
                    pathOf(t.m_addrShort).c_str(), value);
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// Writes the offset through a new file renamed over the old one, so that a
// reader never meets a half-written file.
bool writeOffset(const sShmTable& t, std::uint32_t offset)
{
    const std::string path = pathOf(t.m_addrShort);
    const std::string tmp = path + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (fd < 0)
        return false;
    char line[32];
    const int n = std::snprintf(line, sizeof(line), "%lld\n", static_cast<long long>(offset));
    const bool ok = ::write(fd, line, static_cast<std::size_t>(n)) == n && ::fchmod(fd, 0660) == 0;
    ::close(fd);
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

void placeTable(sShmTable& t, std::uint32_t offset)
{
    char* object = *t.m_base + offset;
    t.m_construct(object);
    if (t.m_fresh != nullptr)
        t.m_fresh(object);
    t.m_bind(object);
}

bool createTable(sShmTable& t, bool unconditional)
{
    // Under the table's write lock: other processes may map the arena and
    // use the table while it is emptied in place.
    SYNC::getWriteLock guard(**t.m_lock);
    t.m_bind(nullptr);
    t.m_arena->detach();
    t.m_arena->setPath(pathOf(t.m_arenaShort).c_str());
    if (!t.m_arena->create(unconditional, true, *t.m_size))
        return false;
    *t.m_base = static_cast<char*>(t.m_arena->getBaseAddr());
    const std::uint32_t offset = readOffset(t);
    if (offset != 0 && !unconditional)
    {
        t.m_bind(*t.m_base + offset);
        return true;
    }
    if (!unconditional)
        t.m_arena->reset();  // no table in it: start its allocator afresh
    const std::uint32_t fresh = t.m_arena->allocate(t.m_objectSize);
    placeTable(t, fresh);
    if (!writeOffset(t, fresh))
    {
        OpLogReport(__FILE__, __LINE__, 0, 1, 0x35002E, "Cannot open table file %s", pathOf(t.m_addrShort).c_str());
        t.m_bind(nullptr);
        return false;
    }
    return true;
}

bool attachTable(sShmTable& t)
{
    t.m_arena->setPath(pathOf(t.m_arenaShort).c_str());
    if (!t.m_arena->attach(true, 0))
        return false;
    *t.m_base = static_cast<char*>(t.m_arena->getBaseAddr());
    const std::uint32_t offset = readOffset(t);
    if (offset == 0)
    {
        OpLogReport(__FILE__, __LINE__, 0, 1, 0x35002F, "Cannot read table file %s", pathOf(t.m_addrShort).c_str());
        return false;
    }
    t.m_bind(*t.m_base + offset);
    return true;
}

// After a holder of lock died: every table it guards that was inside a
// change is reported, checked and, when damaged, emptied.
void recoverTables(SYNC::Rwlock* lock)
{
    for (int i = 0; i < SHM_TABLE_COUNT; ++i)
    {
        sShmTable& t = shmTable(static_cast<eShmTable>(i));
        char* object = t.m_bound();
        if (*t.m_lock != lock || object == nullptr || changeMark(object) == 0)
            continue;
        OpLogReport(__FILE__, __LINE__, 0, 1, 0x350032, "Xdm shared table %s: a writer died inside a change",
                    t.m_name);
        repairTable(t, "its writer died inside a change");
    }
}

SYNC::Rwlock* makeLock(const ShmRuntimeFileName& file, int mode, bool unconditional)
{
    SYNC::Rwlock* lock = nullptr;
    if (XDM::ShmCachedTbl::getThreadedApp())
        lock = new SYNC::RwlockThrProcess(file.c_str(), mode, unconditional);
    else
        lock = new SYNC::RwlockProcess(file.c_str(), mode, unconditional);
    lock->setRecover([lock] { recoverTables(lock); });
    return lock;
}

void rebuildNames()
{
    if (!ShmRuntimeFileName::m_gotShmDir || shmLockFile.empty())
    {
        ShmRuntimeFileName::getShmDir();
        shmLockFile.rebuild();
        shmDbLockFile.rebuild();
        shmEncryptLockFile.rebuild();
        g_shmOutFileName.rebuild();
    }
}

void makeLocks(int mode, bool unconditional)
{
    rebuildNames();
    shmLock = makeLock(shmLockFile, mode, unconditional);
    shmDbLock = makeLock(shmDbLockFile, mode, unconditional);
    shmEncryptLock = makeLock(shmEncryptLockFile, mode, unconditional);
}

// Runs a step of the set, reporting any exception: false then.
template <class F>
bool reported(F&& step)
{
    try
    {
        return step();
    }
    catch (const std::exception& e)
    {
        XdmLogShmException(__FILE__, __LINE__, "std::exception", e.what());
    }
    catch (...)
    {
        XdmLogShmException(__FILE__, __LINE__, nullptr, nullptr);
    }
    return false;
}

void dropLocks()
{
    delete shmLock;
    delete shmDbLock;
    delete shmEncryptLock;
    shmLock = shmDbLock = shmEncryptLock = nullptr;
}
} // namespace

bool createCachedTbl(eShmTable table, bool unconditional) { return createTable(shmTable(table), unconditional); }
bool attachCachedTbl(eShmTable table) { return attachTable(shmTable(table)); }

bool detachCachedTbl(eShmTable table)
{
    sShmTable& t = shmTable(table);
    // Unmapped: the table pointer would name nothing.
    t.m_bind(nullptr);
    *t.m_base = nullptr;
    return t.m_arena->detach();
}

sShmTable& shmTable(eShmTable table)
{
    switch (table)
    {
    case SHM_SIP_PROCESS_TBL:
        return sipProcessTableDesc();
    case SHM_CONTACT_TBL:
        return contactTableDesc();
    case SHM_DB_UPDATE_TBL:
        return dbUpdateTableDesc();
    case SHM_ASSOC_EP_TBL:
        return assocEpTableDesc();
    case SHM_EP_ENCRYPT_TBL:
        return epEncryptTableDesc();
    default:
        return accessTokenTableDesc();
    }
}

void repairTable(sShmTable& t, const char* why)
{
    char* object = t.m_bound();
    if (object == nullptr)
        return;
    bool sound = false;
    try
    {
        sound = t.m_arena->check() && t.m_check(object);
    }
    catch (...)
    {
        sound = false;
    }
    if (!sound)
    {
        OpLogReport(__FILE__, __LINE__, 0, 1, 0x350033, "Xdm shared table %s is damaged (%s): emptied", t.m_name,
                    why);
        t.m_arena->reset();
        const std::uint32_t offset = t.m_arena->allocate(t.m_objectSize);
        placeTable(t, offset);
        if (*t.m_base + offset != object)
        {
            // The table was not the arena's first block: the address file
            // names its new place for the processes that attach from now on.
            OpLogReport(__FILE__, __LINE__, 0, 1, 0x350033, "Xdm shared table %s moved to offset %u", t.m_name,
                        offset);
            writeOffset(t, offset);
        }
        return;
    }
    changeMark(object) = 0;
}
} // namespace XDMI

namespace XDM
{
using namespace XDMI;

bool ShmCachedTbl::create(bool unconditional)
{
    return reported([unconditional] {
        dropLocks();
        makeLocks(0, unconditional);
        ShmConfig::determineShmConfigData();
        if (unconditional)
            traceSet("Creating XDM Tables - uncond(true)");
        std::ofstream(g_shmOutFileName.c_str(), std::ios::trunc).close();
        ::chmod(g_shmOutFileName.c_str(), 0660);
        // Every table, even after one failed.
        bool all = ShmSipProcessTblStorMgr::create(unconditional);
        all = ShmContactTblStorMgr::create(unconditional) && all;
        all = ShmDbUpdateRecordTblStorMgr::create(unconditional) && all;
        all = ShmAssocEpTblStorMgr::create(unconditional) && all;
        all = ShmEpEncryptTblStorMgr::create(unconditional) && all;
        all = ShmAccessTokenTblStorMgr::create(unconditional) && all;
        traceSet("XDM Tables created.");
        return all;
    });
}

bool ShmCachedTbl::attach(bool print)
{
    if (shmLock != nullptr && shmDbLock != nullptr && shmEncryptLock != nullptr)
    {
        traceSet("Attach was already called by this process.");
        return true;
    }
    return reported([print] {
        makeLocks(1, true);
        bool all = ShmSipProcessTblStorMgr::attach();
        all = ShmContactTblStorMgr::attach() && all;
        all = ShmDbUpdateRecordTblStorMgr::attach() && all;
        all = ShmAssocEpTblStorMgr::attach() && all;
        all = ShmEpEncryptTblStorMgr::attach() && all;
        all = ShmAccessTokenTblStorMgr::attach() && all;
        if (print && all)
            ShmCachedTbl::print();
        return all;
    });
}

bool ShmCachedTbl::detach()
{
    if (shmLock == nullptr)
    {
        traceSet("Detach was already called by this process.");
        return true;
    }
    dropLocks();
    bool all = ShmSipProcessTblStorMgr::detach();
    all = ShmContactTblStorMgr::detach() && all;
    all = ShmDbUpdateRecordTblStorMgr::detach() && all;
    all = ShmAssocEpTblStorMgr::detach() && all;
    all = ShmEpEncryptTblStorMgr::detach() && all;
    all = ShmAccessTokenTblStorMgr::detach() && all;
    return all;
}

void ShmCachedTbl::print()
{
    rebuildNames();
    traceSet("Printing XDM SHM tables to: %s", g_shmOutFileName.c_str());
    std::ofstream out(g_shmOutFileName.c_str(), std::ios::trunc);
    ::chmod(g_shmOutFileName.c_str(), 0660);
    print(out);
}

void ShmCachedTbl::print(std::ostream& out)
{
    ShmSipProcessTblModifier::print(out);
    ShmContactTblModifier::print(out);
    ShmDbUpdateRecordTblModifier::print(out);
    ShmAssocEpTblModifier::print(out);
    ShmEpEncryptTblModifier::print(out);
    ShmAccessTokenTblModifier::print(out);
}
} // namespace XDM

// Inside the table set: what it knows of each table, and the locked call
// that every facade operation makes.
#pragma once

#include "ShmLock.h"
#include "ShmStorMgr.h"
#include "XdmTracing.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace XDMI
{
struct sShmTable
{
    const char* m_name;        // in reports
    const char* m_arenaShort;  // file names below the directory
    const char* m_addrShort;
    std::uint64_t* m_size;     // configured arena size
    SYNC::Rwlock** m_lock;
    STOR::MmapArena* m_arena;
    char** m_base;
    std::size_t m_objectSize;
    char* (*m_bound)();             // the table object in this process, or nullptr
    void (*m_bind)(char* object);   // sets (or with nullptr clears) the table pointer
    void (*m_construct)(char* object);  // an empty table in place
    bool (*m_check)(char* object);      // bounded structural check; true when sound
    void (*m_fresh)(char* object);      // runs on a new empty table, or nullptr
};

// The description of table Tbl, kept at Ptr in the arena of Mgr.
template <class Tbl, class Mgr, Tbl*& Ptr>
sShmTable describeTable(const char* name, const char* arenaShort, const char* addrShort, std::uint64_t* size,
                        SYNC::Rwlock** lock, void (*fresh)(char* object) = nullptr)
{
    return sShmTable{name,
                     arenaShort,
                     addrShort,
                     size,
                     lock,
                     &Mgr::mmapArena,
                     &Mgr::baseAddr,
                     sizeof(Tbl),
                     [] { return reinterpret_cast<char*>(Ptr); },
                     [](char* o) { Ptr = reinterpret_cast<Tbl*>(o); },
                     [](char* o) { new (o) Tbl(); },
                     [](char* o) { return reinterpret_cast<Tbl*>(o)->check(); },
                     fresh};
}

sShmTable& shmTable(eShmTable table);

// The change mark of a table object: its first word (reserved in every
// table's layout), non-zero while a change runs.
inline std::uint32_t& changeMark(char* object) { return *reinterpret_cast<std::uint32_t*>(object); }

// Checks a table (its arena's allocator and its own structure) after a
// writer died or failed inside a change; a damaged table is reported and
// emptied. Clears the mark. The caller holds the table's write lock.
void repairTable(sShmTable& table, const char* why);

// Holds a table's change mark for one change; a change that ends by an
// exception is checked (and the table emptied when damaged).
class cShmChange
{
public:
    cShmChange(sShmTable& table, char* object) : m_table(table), m_object(object) { changeMark(object) = 1; }
    ~cShmChange()
    {
        if (m_done)
            changeMark(m_object) = 0;
        else
            repairTable(m_table, "a change failed part-way");
    }
    cShmChange(const cShmChange&) = delete;
    cShmChange& operator=(const cShmChange&) = delete;
    void done() { m_done = true; }

private:
    sShmTable& m_table;
    char* m_object;
    bool m_done = false;
};

// The exception types a facade operation catches by name: every operation
// catches std::exception and any other; those that allocate also catch
// std::bad_alloc, those that follow map links std::runtime_error. A type
// not caught by name is caught, and reported, as std::exception.
enum eShmCatch
{
    SHM_CATCH_ALLOC_AND_MAPS,
    SHM_CATCH_MAPS,
    SHM_CATCH_STANDARD,
    SHM_CATCH_ALLOC,  // allocates, follows no map links
};

// Runs op under the table's lock (write: with its change mark) and returns
// its result; before create or attach, or after any exception (reported
// through XdmLogShmException with src, under the type that caught it),
// returns failure.
template <class R, class F>
R shmCall(eShmTable which, bool write, const char* src, R failure, F&& op,
          eShmCatch catches = SHM_CATCH_ALLOC_AND_MAPS)
{
    sShmTable& table = shmTable(which);
    char* object = table.m_bound();
    SYNC::Rwlock* lock = *table.m_lock;
    if (object == nullptr || lock == nullptr)
    {
        if (XDM::XdmTracing::isActive(AUC_DEBUG_ERROR))
            XDM::XdmTracing::traceDirect(AUC_DEBUG_ERROR, "%s:%d> %s table used before create or attach", src,
                                         __LINE__, table.m_name);
        return failure;
    }
    try
    {
        if (write)
        {
            SYNC::getWriteLock guard(*lock);
            cShmChange change(table, object);
            R result = op();
            change.done();
            return result;
        }
        SYNC::getReadLock guard(*lock);
        return op();
    }
    catch (const std::bad_alloc& e)
    {
        const bool named = catches == SHM_CATCH_ALLOC_AND_MAPS || catches == SHM_CATCH_ALLOC;
        XdmLogShmException(src, __LINE__, named ? "std::bad_alloc" : "std::exception", e.what());
    }
    catch (const std::runtime_error& e)
    {
        const bool named = catches == SHM_CATCH_ALLOC_AND_MAPS || catches == SHM_CATCH_MAPS;
        XdmLogShmException(src, __LINE__, named ? "std::runtime_error" : "std::exception", e.what());
    }
    catch (const std::exception& e)
    {
        XdmLogShmException(src, __LINE__, "std::exception", e.what());
    }
    catch (...)
    {
        XdmLogShmException(src, __LINE__, nullptr, nullptr);
    }
    return failure;
}
} // namespace XDMI

// The SIP-process table: the names of the SIP signalling processes that
// registered with provisioning, each with a count (register +1, unregister
// -1, never below 0). Entries are never removed, so a name handed out stays
// readable while the arena is mapped. Newest name first.
//
// Walks (first/next) keep their position per thread of each process (the
// list node last delivered), so walks of different callers never disturb
// each other.
#pragma once

#include "CmnList.h"
#include "ShmStorMgr.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace XDMI
{
// One name (24 bytes in the arena).
struct ShmSipProcessEntry
{
    char m_name[17];
    char m_fill[3];
    std::int32_t m_count;
};
static_assert(sizeof(ShmSipProcessEntry) == 24, "SIP-process entry is 24 bytes");

// The table object (16 bytes, the arena's first block).
class ShmSipProcessTbl
{
public:
    static constexpr const char* SIP_PROCESS_OBJECT_NAME = "SIP process";
    static constexpr int MAX_NAME = 16;

    ShmSipProcessTbl() = default;

    bool find(const char* name) const;
    bool add(const char* name);
    bool remove(const char* name);
    const char* first();
    const char* next();
    // Count of name, -1 when absent.
    int count(const char* name) const;
    // Bounded structural check (recovery).
    bool check() const;

    friend std::ostream& operator<<(std::ostream& out, const ShmSipProcessTbl& table);
    friend std::istream& operator>>(std::istream& in, ShmSipProcessTbl& table);

private:
    using tList = CMN::List<ShmSipProcessTblStorMgr, std::uint32_t>;
    ShmSipProcessEntry* entryNamed(const char* name) const;

    [[maybe_unused]] std::uint32_t m_changeMark = 0;  // non-zero while a change runs
    tList m_list;
    [[maybe_unused]] std::uint64_t m_reserved = 0;
};
static_assert(sizeof(ShmSipProcessTbl) == 16, "SIP-process table object is 16 bytes");

extern ShmSipProcessTbl* SIPPROCESSTBL;
} // namespace XDMI

namespace XDM
{
class ShmSipProcessTblModifier
{
public:
    static bool add(const char* name);
    static bool remove(const char* name);
    static const char* first();
    static const char* next();
    static std::ostream& print(std::ostream& out);
};
} // namespace XDM

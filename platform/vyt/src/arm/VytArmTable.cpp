// Active-alarm table: VYT_ARM_MAX_ALARMS entries in a node-wide mapped file,
// changed under the file's robust mutex. An entry is taken by setting m_used
// last, and freed by clearing it, so a process dying inside a change leaves
// at worst one alarm that is not listed; the table stays usable.
#include "VytArmTable.h"
#include "VytShmFile.h"

#include <cstring>

namespace vyt::arm
{
namespace
{
constexpr std::uint64_t kMagic = 0x565441524d54424cull;  // "VTARMTBL"
constexpr std::uint32_t kVersion = 1;

struct sArmEntry
{
    std::uint32_t m_used;
    std::uint32_t m_pad;
    VytEvtAttr m_attr;
};

struct sTable
{
    std::int64_t m_nextLogId;
    sArmEntry m_entries[VYT_ARM_MAX_ALARMS];
};

constinit vyt::shm::cVytShmProcessFile gFile("vytarm.alarms", kMagic, kVersion, sizeof(sTable),
                                              [](void* area, std::size_t) {
                                                  static_cast<sTable*>(area)->m_nextLogId = 1;
                                              });

sTable* table()
{
    return static_cast<sTable*>(gFile.area());
}

// The three parts of an object, each cut to VYT_EVT_PART_MAX - 1 characters.
void parts(const char* object, std::string out[3])
{
    const char* p = object;
    for (int i = 0; i < 3; ++i)
    {
        const std::size_t n = strnlen(p, VYT_EVT_PART_MAX);
        out[i].assign(p, n < VYT_EVT_PART_MAX ? n : VYT_EVT_PART_MAX - 1);
        // A part that fills its whole room has no NUL of its own within it:
        // the next part starts after the room.
        p += n < VYT_EVT_PART_MAX ? n + 1 : VYT_EVT_PART_MAX;
    }
}

bool sameObject(const char* entryObject, const std::string clearParts[3])
{
    std::string have[3];
    parts(entryObject, have);
    for (int i = 0; i < 3; ++i)
        if (clearParts[i] != "*" && clearParts[i] != have[i])
            return false;
    return true;
}
} // namespace

namespace
{
// Each clearing event with the raising events of the same set that it clears.
// An event is a raise when it stands among the cleared events of a rule.
struct sClearRule
{
    int m_eventSet;
    int m_clearing;
    int m_raised[3];  // 0-ended when shorter
};
constexpr sClearRule kClearRules[] = {
    {217, 4, {2}},  {217, 5, {6, 7, 8}}, {217, 16, {14}}, {217, 20, {17}},
    {236, 15, {14}}, {230, 5, {4}},
};
} // namespace

sEventKind classify(int eventSet, int eventNumber)
{
    sEventKind k;
    for (const sClearRule& rule : kClearRules)
    {
        if (rule.m_eventSet != eventSet)
            continue;
        for (int raised : rule.m_raised)
        {
            if (raised == 0)
                break;
            if (rule.m_clearing == eventNumber)
                k.m_clears[k.m_clearCount++] = raised;
            k.m_raises = k.m_raises || raised == eventNumber;
        }
    }
    return k;
}

std::string objectText(const char* faultyObject)
{
    std::string p[3];
    parts(faultyObject, p);
    return p[0] + "/" + p[1] + "/" + p[2];
}

int raise(const VytEvtAttr& alarm)
{
    sTable* t = table();
    if (t == nullptr)
        return VYT_EBUSY;
    vyt::shm::cVytShmLock lock(gFile.file());
    if (!lock.locked())
        return VYT_EBUSY;
    std::string want[3];
    parts(alarm.faultyObject, want);
    sArmEntry* freeEntry = nullptr;
    for (sArmEntry& e : t->m_entries)
    {
        if (e.m_used == 0)
        {
            if (freeEntry == nullptr)
                freeEntry = &e;
            continue;
        }
        if (e.m_attr.eventSet == alarm.eventSet && e.m_attr.eventNumber == alarm.eventNumber &&
            sameObject(e.m_attr.faultyObject, want))
        {
            // Raised again while active: refresh it, keep its log id.
            const long logId = e.m_attr.logId;
            e.m_attr = alarm;
            e.m_attr.logId = logId;
            return 0;
        }
    }
    if (freeEntry == nullptr)
        return VYT_EQFULL;
    freeEntry->m_attr = alarm;
    freeEntry->m_attr.logId = static_cast<long>(t->m_nextLogId++);
    __atomic_store_n(&freeEntry->m_used, 1u, __ATOMIC_RELEASE);
    return 0;
}

int clear(int eventSet, const sEventKind& kind, const char* faultyObject)
{
    sTable* t = table();
    if (t == nullptr)
        return -1;
    vyt::shm::cVytShmLock lock(gFile.file());
    if (!lock.locked())
        return -1;
    std::string want[3];
    parts(faultyObject, want);
    int removed = 0;
    for (sArmEntry& e : t->m_entries)
    {
        if (e.m_used == 0 || e.m_attr.eventSet != eventSet)
            continue;
        bool numberMatches = false;
        for (int i = 0; i < kind.m_clearCount; ++i)
            numberMatches = numberMatches || kind.m_clears[i] == e.m_attr.eventNumber;
        if (numberMatches && sameObject(e.m_attr.faultyObject, want))
        {
            e.m_used = 0;
            ++removed;
        }
    }
    return removed;
}

int next(VytArmCursor_t& cursor, VytEvtAttr& attr)
{
    sTable* t = table();
    if (t == nullptr)
        return VYT_EBUSY;
    vyt::shm::cVytShmLock lock(gFile.file());
    if (!lock.locked())
        return VYT_EBUSY;
    const sArmEntry* best = nullptr;
    for (const sArmEntry& e : t->m_entries)
    {
        if (e.m_used == 0 || e.m_attr.eventSet != cursor.eventSet ||
            (cursor.eventNumber != 0 && e.m_attr.eventNumber != cursor.eventNumber) ||
            e.m_attr.logId <= cursor.lastLogId)
            continue;
        if (best == nullptr || e.m_attr.logId < best->m_attr.logId)
            best = &e;
    }
    if (best == nullptr)
        return VYT_ENOENT;
    attr = best->m_attr;
    cursor.lastLogId = best->m_attr.logId;
    return 0;
}
} // namespace vyt::arm

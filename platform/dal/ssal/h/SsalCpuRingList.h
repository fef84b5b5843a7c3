// Ring lists of call-pickup groups: which calls ring for the members of a
// pickup group, kept as rows of the node database so that every process of
// the node sees them. A call is named by its context name.
#pragma once

#include <cstdint>

namespace SSAL
{
// One ring-list record: the group (business group and pickup group) and a
// ringing call (zero-filled by its constructor).
struct sCpuRingList
{
    int32_t m_bgId = 0;
    int32_t m_cpuId = 0;
    uint8_t m_contextName[16] = {};
};

class SsalCpuRingListModifier
{
public:
    // The number of calls ringing for the group of the record (its context
    // name is not read); -1 when the database cannot be read.
    static int cpuRingListGetCallCount(const sCpuRingList& record);
    // Adds the call of the record to its group's list (once).
    static int cpuRingListAddCall(const sCpuRingList& record);
    // Removes the call from its group's list; SSAL_CALL_DATA_NOT_PRESENT
    // when it was not there.
    static int cpuRingListRemoveCall(const sCpuRingList& record);
};
} // namespace SSAL

// The BGCF counters of the node, shared by the engine's models in one process.
#include "OmmApi.h"

#include <atomic>

namespace OMM
{
namespace
{
std::atomic<int> g_bgcfUsers{0};
// Static storage starts each cell at zero, and atomic cells let threads add without a mutex.
std::atomic<int64_t> g_bgcfCounters[OMM_MAX_BGCF_GROUPS][OMM_MAX_BGCF_COUNTERS];
} // namespace

int OMMAPI::ommAttachBgcfSM()
{
    ++g_bgcfUsers;
    return OMM_SUCCESS;
}

int OMMAPI::ommDetachBgcfSM()
{
    int users = g_bgcfUsers.load();
    // The count never drops below 0: a lost race reloads users, and the test runs again before the
    // next try.
    while (users > 0 && !g_bgcfUsers.compare_exchange_weak(users, users - 1)) {
    }
    return users > 0 ? OMM_SUCCESS : OMM_EINVAL;
}

int OMMAPI::ommIncBGCFCounter(int group, int counter, int amount)
{
    if (group < 0 || group >= OMM_MAX_BGCF_GROUPS || counter < 0 || counter >= OMM_MAX_BGCF_COUNTERS)
        return OMM_EINVAL;
    g_bgcfCounters[group][counter] += amount;
    return OMM_SUCCESS;
}

int64_t OMMAPI::ommGetBGCFCounter(int group, int counter)
{
    // An index out of range reads as 0, the same as a cell never counted.
    if (group < 0 || group >= OMM_MAX_BGCF_GROUPS || counter < 0 || counter >= OMM_MAX_BGCF_COUNTERS) return 0;
    return g_bgcfCounters[group][counter].load();
}
} // namespace OMM

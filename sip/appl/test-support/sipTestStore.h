// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// The store of key 11 of a test process, of the pool sizes a suite asks for.
// The process keeps one store object per shape: a suite that asks for the
// shape of the store in use starts that store again, as a restarted process
// would (a second object over the same segments orphaned the first one's
// pools); a suite that asks for another shape gets a store of its own, so
// that what a suite finds does not depend on the suites that ran before it
// in the same program. The segments of the earlier shape's pools go first:
// a pool of the same element count would otherwise keep them, with a key
// table of the old size and the elements the earlier suites left, under a
// second store object. The pools this process attaches once stay (the
// contexts, the overflow blocks, the registrar).
#pragma once

#include "sipDynShmData.h"
#include "sipDynShmStatus.h"
#include "sipDynShmUtils.h"
#include "sipShm.h"

#include <array>
#include <cstring>
#include <type_traits>

namespace sipteststore
{
static_assert(std::has_unique_object_representations_v<sSipShmConfig>, "configs are compared bytewise");

inline bool sameShape(const sSipShmConfig& a, const sSipShmConfig& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Removes the segments of the store's pools from the process's key range
// (a process that maps them keeps them until it lets go), but those of the
// pools this process attaches once.
inline void removePools()
{
    for (int type = DYN_SHM_END_POINT_INFO; type < DYN_SHM_NUM_FREE_LIST_TYPES; ++type)
    {
        if (type == DYN_SHM_OVERFLOW || type == DYN_SHM_REGISTRAR)
            continue;
        for (int block = 0; block <= DYN_SHM_TABLE_BLOCK + 1; ++block)
            removeDynShm(static_cast<t_dynShmEnum>(type), block);
        removeDynShm(static_cast<t_dynShmEnum>(type), DYN_SHM_MARK_BLOCK);
    }
}

// The store of that shape made current and initialised; false when it
// cannot be had. Stores of another shape stay reachable here: they have no
// destructor, and their pools are not freed before the process ends.
inline bool useStore(const sSipShmConfig& c)
{
    static std::array<cSipDynShmData*, 8> earlier{};
    gUagateKey = 11;
    if (pSipDynShmData != nullptr && sameShape(pSipDynShmData->config(), c))
    {
        pSipDynShmData->Init();
        return pSipDynShmData->ready();
    }
    if (pSipDynShmData != nullptr)
    {
        cSipDynShmData** slot = earlier.data();
        while (slot != earlier.data() + earlier.size() && *slot != nullptr)
            ++slot;
        if (slot == earlier.data() + earlier.size())
            return false;
        *slot = pSipDynShmData;
        removePools();
    }
    pSipDynShmData = new cSipDynShmData(11, c, true);
    if (!pSipDynShmData->ready())
        return false;
    pSipDynShmData->Init();
    return true;
}
} // namespace sipteststore

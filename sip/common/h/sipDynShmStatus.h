// Status of the object pools, by pool type: blocks attached and elements in
// use, written by the pools as they attach blocks and hand out elements.
#pragma once

#include "sipDynShmUtils.h"

#include <cstdint>

struct sDynShmStatus
{
    int32_t m_blocksAllocated = 0;
    int32_t m_elementsInUse = 0;
};

extern sDynShmStatus dynShmStatus[DYN_SHM_NUM_FREE_LIST_TYPES];

// Status of the object pools, by pool type, in one shared segment (type 21,
// key index 2) that every process of the node attaches: blocks attached and
// elements in use, written by the pools as they attach blocks and hand out
// elements, and read by the resource monitor and the dump mode.
//
// Behind the 20 status records the segment keeps each type's layout stamp
// (element size, pool size, string bytes per element, build stamp): a pool
// of another build or layout does not reuse the type's segments but starts
// them afresh (dynShmCheckLayout).
#pragma once

#include "sipDynShmUtils.h"

#include <cstdint>

constexpr int DYN_SHM_HISTORY_SIZE = 1000;

struct sDynShmStatus
{
    int32_t m_blocksAllocated;
    int32_t m_maxBlocks;
    int32_t m_elementsInUse;
    int32_t m_elementsInBlock;
    int32_t m_strPoolElemSize;
    int32_t m_strPoolHistory[DYN_SHM_HISTORY_SIZE];
    int32_t m_strPoolHistoryNext;
    int32_t m_ovflBlockSize;
    int32_t m_ovflHistory[DYN_SHM_HISTORY_SIZE];
    int32_t m_ovflHistoryNext;
};
static_assert(sizeof(sDynShmStatus) == 8032, "a status record is 8032 bytes");
using t_dynShmStatusArray = sDynShmStatus;

// Layout stamp of a pool type; all zero while no pool of the type was built.
// m_build is the stamp of the build that made the segments (a build may lay
// out an object differently at the same size, or put other code behind its
// virtual functions).
struct sDynShmLayout
{
    int32_t m_elemSize;
    int32_t m_maxElem;
    int32_t m_strPoolElemSize;
    uint32_t m_build;
};

// The stamp of this build (from the build id drawn at configure time).
extern uint32_t gDynShmBuildStamp;

// Call objects that live on a process's heap, not in a pool (the UPDATE
// handler), counted per signalling-manager instance so that a reader sees
// them beside the pools. An instance that starts again begins at 0: the heap
// of the process before it went with it.
constexpr int DYN_SHM_HEAP_COUNT_SLOTS = 8;
struct sDynShmHeapCount
{
    int32_t m_instanceKey;  // 0: free slot
    int32_t m_updateHandlers;
};

struct sDynShmStatusBlock
{
    sDynShmStatus m_status[DYN_SHM_NUM_FREE_LIST_TYPES];
    sDynShmLayout m_layout[DYN_SHM_NUM_FREE_LIST_TYPES];
    sDynShmHeapCount m_heap[DYN_SHM_HEAP_COUNT_SLOTS];
};
static_assert(sizeof(sDynShmStatus) * DYN_SHM_NUM_FREE_LIST_TYPES == 160640, "the status records fill 160640 bytes");

// The status records: the shared segment once a pool was built in this
// process (dynShmAttachStatus), until then records of this process only.
extern sDynShmStatus* dynShmStatus;

// Creates or attaches the status segment (once per process): false when it
// cannot be had (errno tells why; the caller reports it).
bool dynShmAttachStatus();

// The status records as a reader (the dump mode) sees them: the shared
// segment its key names at the call, mapped read-only (a segment made anew,
// by a node started again, is followed), or this process's own records when
// there is none. An answer stays readable until the segment has changed
// twice after it.
const sDynShmStatus* dynShmStatusForReader();

// The heap counts of this process's instance start at 0 (at its start).
void dynShmStartHeapCounts(int32_t instanceKey);
// A live UPDATE handler more (+1) or less (-1) in this process.
void dynShmCountUpdateHandler(int delta);
// Live UPDATE handlers of every instance, as a reader sees them.
int32_t dynShmUpdateHandlersForReader();

// Compares the type's layout stamp with the one given and records it when
// none is recorded. On a difference the type's segments (free list, element
// and string blocks) are removed and its status record cleared, so the pool
// about to be built starts fresh; processes still attached keep their old
// copies. True when the existing segments may be reused.
bool dynShmCheckLayout(t_dynShmEnum type, int elemSize, int maxElem, int strPoolElemSize);

// A reader's check, touching nothing: whether the type's recorded layout is
// the one given (or none is recorded).
bool dynShmLayoutMatches(t_dynShmEnum type, int elemSize, int maxElem, int strPoolElemSize);

// Removes the segment of the type and block (it goes away once no process is
// attached any more); false when it existed and could not be removed.
bool removeDynShm(t_dynShmEnum type, int block);

// Block tables of the shared-memory pools of a process. Each pool records
// every block it attaches (gSetShmGlobalData): the element size and the
// elements per block of its object type, and the block's base and end
// address in this process. Handles (cSipShmPtr) turn indexes into addresses
// through them. The tables are process-local; each entry is written once,
// before any object of its block is handed out, and read without a lock.
#pragma once

#include <cstdint>

// Object types (eSipObjectType codes) and blocks the tables have room for.
constexpr int SIP_SHM_NUM_OBJ_TYPES = 22;
constexpr int SIP_SHM_NUM_BLOCKS = 10;
// String-pool types of the string-pool address table.
constexpr int SIP_STR_POOL_NUM_TYPES = 20;

// One recorded block.
struct t_gShmParms
{
    int32_t Enum;           // object type
    int32_t classSize;      // bytes per object
    int32_t numElemPerBlk;  // objects per block
    int32_t blockNum;       // 0 .. 9
    void* addr;             // the block's first object in this process
};

extern int32_t gShmClassSize[SIP_SHM_NUM_OBJ_TYPES];
extern int32_t gShmElemPerBlk[SIP_SHM_NUM_OBJ_TYPES];
extern char* gShmBaseAddrArray[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS];
extern char* gShmBaseAddrArrayEnd[SIP_SHM_NUM_OBJ_TYPES][SIP_SHM_NUM_BLOCKS];
// String-pool block addresses of this process, by block and pool type.
extern char* gStrPoolBaseAddrArray[SIP_SHM_NUM_BLOCKS][SIP_STR_POOL_NUM_TYPES];

// Records one block. A type outside 0 .. 21, a block outside 0 .. 9, a
// non-positive size or count is refused (flag-1 trace): false.
bool gSetShmGlobalData(t_gShmParms p);

// Shared-memory segments of the object pools: one System V segment per
// object type and block, created, attached and removed under one
// process-wide lock ("dynShmLock", index 400), which itself lives in the
// segment of type 22.
//
// Segment key index: 2 for type 21, 3 for type 22, else (type + 1) × 1000 +
// block; the IPC key is sipGetShmKey(index). Block 0 of a type holds its free
// list, the objects lie in blocks 1 upward. A segment that getDynShm creates
// starts with the int32 -2 ("created, not yet initialised").
#pragma once

#include <cstdint>

enum t_dynShmEnum : int32_t
{
    DYN_SHM_SM_CONTEXT0 = 0,
    DYN_SHM_SM_CONTEXT1 = 1,
    DYN_SHM_END_POINT_INFO = 2,
    DYN_SHM_CALL_APPL = 3,
    DYN_SHM_NNI_APPL = 4,
    DYN_SHM_QSIG_APPL = 5,
    DYN_SHM_CPU_GROUP = 6,
    DYN_SHM_LINE_APP = 7,
    DYN_SHM_DIALOG_BASE = 8,
    DYN_SHM_SUBSCRIPTION = 9,
    DYN_SHM_CC_SCAN = 10,
    DYN_SHM_KEYSET = 11,
    DYN_SHM_TOGGLE_APP = 12,
    DYN_SHM_LCONF = 13,
    DYN_SHM_SUBSCRIBE_NOTIFY_APPL = 14,
    DYN_SHM_DIALOG_PROXY = 15,
    DYN_SHM_OVERFLOW = 16,
    DYN_SHM_SESSION_TIMER = 17,
    DYN_SHM_REGISTRAR = 18,
    DYN_SHM_END_POINT_HOST = 19,
    DYN_SHM_NUM_FREE_LIST_TYPES = 20,  // free lists exist for types 0 .. 19
    DYN_SHM_SPECIAL_21 = 21,           // special segment, key index 2
    DYN_SHM_LOCK_SEGMENT = 22,         // holds the "dynShmLock" semaphore, key index 3
    DYN_SHM_HOT_DESKING = 23,          // the hot-desking records (block 0) and their table
};

// Block of a type that holds the hash table of its elements (beside the
// free list in block 0, element blocks 1-10 and string blocks 11-20).
constexpr int DYN_SHM_TABLE_BLOCK = 21;
// Block of a type that holds the publish marks of its elements (whether
// each is whole, for the walkers of the pool beside its owners).
constexpr int DYN_SHM_MARK_BLOCK = 30;

// Name of each type 0 .. 19 (semaphore names and traces).
extern const char* const dynShmStr[DYN_SHM_NUM_FREE_LIST_TYPES];
// Two-letter abbreviation of each type (the dump mode's one-line usage).
extern const char* const dynShmAbbr[DYN_SHM_NUM_FREE_LIST_TYPES];
// Name of any type; "unknown" outside 0 .. 19.
const char* dynShmName(int type);

// Key index of a type and block.
int dynShmKeyIndex(t_dynShmEnum type, int block);

// Creates (create true) or attaches the segment of the type and block:
// its address, or null (traced). With create, a segment that exists but is
// smaller than size (made for other sizes) is made afresh when no process
// maps it; while one does, null (errno EBUSY).
void* getDynShm(t_dynShmEnum type, int block, unsigned long size, bool create);
// The segment of the type and block as it stands: its bytes and how many
// processes map it; false when there is none. Tells a segment refused for
// its size (made for other sizes and still mapped) from other refusals.
bool dynShmSegmentState(t_dynShmEnum type, int block, unsigned long& bytes, unsigned long& mappers);
// Attaches an existing segment of at least `size` bytes read-only (a reader
// such as the dump mode): its address, or null when there is none. Nothing
// is created and no lock is taken.
const void* getDynShmReadOnly(t_dynShmEnum type, int block, unsigned long size);
// Its two steps: the id of the existing segment of at least `size` bytes
// (-1 none), and that segment attached read-only (null, traced, when it
// cannot be); type and block name it in the trace.
int dynShmIdOf(t_dynShmEnum type, int block, unsigned long size);
const void* attachDynShmReadOnly(int id, t_dynShmEnum type, int block);
// Detaches the address and removes the segment when no process is attached
// any more: 0 (also when the segment is gone or still attached elsewhere),
// or -1.
int delDynShm(t_dynShmEnum type, int block, void* address, int size);

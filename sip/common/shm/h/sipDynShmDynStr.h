// Texts of objects that live in shared memory. An owner object keeps a
// string pool (cStrPool) inside itself and each of its texts in an 8-byte
// handle (cDynStr / t_dynStrData) that records where the text lies as
// offsets, never addresses, so every process that maps the object reads the
// same text.
//
// Texts go first to the owner's own string area (a slice of its block's
// string segment, found through gStrPoolBaseAddrArray); when that is full,
// to overflow blocks of 2056 bytes from the process-wide pool OvflStrPool
// (pool type 16), at most eight per pool. Space is never reclaimed text by
// text: a text is rewritten in place when the new one is not longer, and all
// space comes back when the owner frees its pool (FreeOverflow) and sets it
// up again (InitPool), zeroing its handles.
//
// A store that cannot be done leaves an error code in the handle (bits 1-3
// of flags, DYNSTR_ERRORSTR) and the old text readable. Handles and pools
// may come from shared memory or from the partner node: a handle whose slot,
// offset or length leaves its area reads as the empty text (flag-1 trace).
#pragma once

#include "sipDynShm.h"
#include "sipDynShmPtr.h"

#include <cstdint>

constexpr int OVFL_STR_BLOCK_SIZE = 2056;
constexpr int STR_POOL_MAX_OVFL_BLOCKS = 8;

// Error codes of a store.
enum eDynStrError : uint8_t
{
    DYNSTR_OK = 0,
    DYNSTR_NO_POOL = 1,
    DYNSTR_OVFL_EXHAUSTED = 2,
    DYNSTR_OVFL_ALLOC_FAILED = 3,
    DYNSTR_TOO_LONG = 4,
};
extern const char DYNSTR_ERRORSTR[8][41];

union t_dynStrData
{
    struct
    {
        uint8_t flags;       // bit 0 in overflow; bits 1-3 error code
        uint8_t ovflIndex;   // overflow slot (with bit 0)
        uint16_t length;     // without the NUL
        uint32_t offset;     // in the string area or the overflow block
    } m_dynStr;
    uint64_t m_dynStrBlock;
};
static_assert(sizeof(t_dynStrData) == 8, "a text handle is 8 bytes");

// One overflow block.
struct cOvflStrPool
{
    char m_text[OVFL_STR_BLOCK_SIZE];
};
static_assert(sizeof(cOvflStrPool) == OVFL_STR_BLOCK_SIZE);

// The overflow pool; made by the program at start before any string pool is
// set up.
extern cDynShm<cOvflStrPool>* OvflStrPool;

class cStrPool
{
public:
    cStrPool();

    // Sets the pool up for owner `index` of a pool of `type` with
    // `elemPerBlk` owners per block and `size` bytes of string area each.
    // Without an overflow pool the process ends.
    void InitPool(int index, int size, int type, int elemPerBlk);

    // The text of a handle (never null).
    const char* Get(const t_dynStrData& h);
    void Set(t_dynStrData& h, const char* src, int len);
    void SetToEmpty(t_dynStrData& h);
    bool GetSetStringAddr(t_dynStrData& h, int len, char*& out);
    bool AllocateOvflBlock(t_dynStrData& h, int len, char*& out);
    void FreeOverflow();
    // -1 when the guard words are all zero, else the highest index of one
    // that is not.
    int CheckIntegrity() const;
    int GetNumStrPoolAllocated() const { return m_offset; }
    int GetNumOverflowAllocated() const;

    int32_t m_pad[8];
    int32_t m_blockNum;
    int32_t m_blockOffset;
    int32_t m_numElemPerBlk;
    int32_t m_shmType;
    int32_t m_size;
    int32_t m_offset;
    int32_t m_overflowIndex;
    int32_t m_ovflOffset[STR_POOL_MAX_OVFL_BLOCKS];
    cDynShmPtr m_ovflBlock[STR_POOL_MAX_OVFL_BLOCKS];

private:
    char* stringArea() const;
    char* ovflBlock(int slot) const;
    void traceGuard() const;
    // Address of a handle's text, or null when the handle does not fit its area.
    char* textAddr(const t_dynStrData& h) const;
    static void setError(t_dynStrData& h, eDynStrError code)
    {
        h.m_dynStr.flags = static_cast<uint8_t>((h.m_dynStr.flags & ~0x0Eu) | (code << 1));
    }
};

class cDynStr
{
public:
    const char* Get(cStrPool& pool) const { return pool.Get(m_dynstr); }
    // Copies len bytes from start into dst (len + 1 bytes) with a NUL; an
    // empty dst when the range leaves the text.
    void Get(cStrPool& pool, int start, int len, char* dst) const;
    void Set(cStrPool& pool, const char* src, int len);
    void SetWithNull(cStrPool& pool, const char* text);
    void SetWithMax(cStrPool& pool, const char* src, int srcLen, int max);
    int Len() const { return m_dynstr.m_dynStr.length; }
    int Error() const { return (m_dynstr.m_dynStr.flags >> 1) & 0x7; }

    t_dynStrData m_dynstr;
};
static_assert(sizeof(cDynStr) == 8);

// cDynShmDynStr<T>: a pool whose elements own texts: beside each element
// block a string block of strPoolElemSize bytes per element, which the
// element's string pool (its member m_strPool) uses first. Alloc sets that
// pool up empty; Free records what it held and returns its overflow blocks.
template <typename T>
class cDynShmDynStr : public cDynShm<T>
{
public:
    cDynShmDynStr(int capacity, int strPoolElemSize, t_dynShmEnum type)
        : cDynShm<T>(type, capacity, strPoolElemSize, OVFL_STR_BLOCK_SIZE, false)
    {
    }
    cDynShmDynStr(int capacity, int strPoolElemSize, t_dynShmEnum type, sDynShmReader)
        : cDynShm<T>(type, capacity, strPoolElemSize, OVFL_STR_BLOCK_SIZE, true)
    {
    }
};

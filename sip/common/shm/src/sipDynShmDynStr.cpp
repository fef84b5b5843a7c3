// String pools and text handles of shared-memory objects, the overflow
// pool's pointer and the pools' status and trace.
#include "sipDynShmDynStr.h"

#include "sipCmnTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stores the variable-length texts of pooled shared-memory objects. Each cStrPool hands out space
// front to back, first from its own string area and then from overflow blocks taken out of
// OvflStrPool, and a handle records the place as offset, length and overflow slot instead of an
// address, so it holds in every process. cDynStr wraps one handle and passes its work to the pool,
// where writes go through GetSetStringAddr and reads through textAddr. OvflStrPool has to be set
// before InitPool. Space left behind by a moved text is not used again until FreeOverflow or
// InitPool rewinds the pool.
const char DYNSTR_ERRORSTR[8][41] = {"No error",
                                     "No dynamic string pool allocated",
                                     "Overflow block pool exhausted",
                                     "Allocate of new overflow block failed",
                                     "String larger than dynamic string block",
                                     "Undefined error",
                                     "Undefined error",
                                     "Undefined error"};

// Stays null until the program sets it. InitPool ends the process on null; the other methods take
// null to mean that there is no overflow space.
cDynShm<cOvflStrPool>* OvflStrPool = nullptr;

bool sipDynShmTraceOn(unsigned flag)
{
    return sipCmnTraceOn(flag);
}

// The flag is tested before any formatting, and the text is cut to 1023 characters.
void sipDynShmTrace(unsigned flag, const char* source, int line, const char* format, ...)
{
    if (!sipCmnTraceOn(flag))
        return;
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    sipCmnTrace(flag, "[%s_%d] %s", source, line, text);
}

namespace
{
const char* const SRC = "sipDynShmDynStr";
// Longest text an overflow block holds (with its NUL it fills the block).
constexpr int OVFL_MAX_TEXT = OVFL_STR_BLOCK_SIZE - 1;
// Longest text a handle records (16-bit length).
constexpr int DYNSTR_MAX_TEXT = 65535;
// What cStrPool::Get returns for an empty or damaged handle, so its callers receive a terminated
// string and never null.
const char s_empty[1] = {'\0'};
// Texts in traces are cut to this many characters.
int traceLen(int len)
{
    return len < 200 ? len : 200;
}

// The flag is tested before the arguments are evaluated, so a trace that is off costs little, and
// an argument must not have side effects the code relies on.
#define STRPOOL_TRACE(flag, fmt, ...) \
    (sipCmnTraceOn((flag)) ? sipCmnTrace((flag), "[%s_%d] " fmt, SRC, __LINE__, ##__VA_ARGS__) : void())
} // namespace

cStrPool::cStrPool()
{
    for (cDynShmPtr& b : m_ovflBlock)
        b = cDynShmPtr{};
}

// Works out where the element's string area lies: with index 23, size 100 and 10 elements per
// block it is block 2, offset 300. Overflow blocks of an earlier use are forgotten here, not
// freed, so FreeOverflow has to run before a pool is set up again.
void cStrPool::InitPool(int index, int size, int type, int elemPerBlk)
{
    if (OvflStrPool == nullptr)
    {
        STRPOOL_TRACE(SIPCMN_TRC_ERROR, "OvflStrPool has not been initialized.");
        std::fputs("OvflStrPool has not been initialized.  Exiting.\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    // The guard words are zero while a pool is in use and 0xFF bytes after FreeOverflow.
    // traceGuard and CheckIntegrity look for values other than zero, which show an overwritten
    // pool or one used after it was freed.
    std::memset(m_pad, 0, sizeof(m_pad));
    // A count of 0 or less is taken as 1 so that the divisions below stay defined.
    const int perBlock = elemPerBlk > 0 ? elemPerBlk : 1;
    m_blockNum = index / perBlock;
    m_blockOffset = size * (index % perBlock);
    m_numElemPerBlk = perBlock;
    m_shmType = type;
    m_size = size;
    // Offset 0 is never handed out in the string area, so a handle with offset 0 and no overflow
    // flag names no text there.
    m_offset = 1;
    std::memset(m_ovflOffset, 0, sizeof(m_ovflOffset));
    m_overflowIndex = -1;
}

// The pool keeps only block number and offset; the base address comes from this process's table on
// each call. Null when the block or type is out of range or the block has no base address here.
char* cStrPool::stringArea() const
{
    if (m_blockNum < 0 || m_blockNum >= SIP_SHM_NUM_BLOCKS || m_shmType < 0 || m_shmType >= SIP_STR_POOL_NUM_TYPES)
        return nullptr;
    char* base = gStrPoolBaseAddrArray[m_blockNum][m_shmType];
    return base != nullptr ? base + m_blockOffset : nullptr;
}

// Slots above m_overflowIndex are refused as well: they are not in use, and what they hold means
// nothing.
char* cStrPool::ovflBlock(int slot) const
{
    if (OvflStrPool == nullptr || slot < 0 || slot >= STR_POOL_MAX_OVFL_BLOCKS || slot > m_overflowIndex)
        return nullptr;
    cOvflStrPool* b = OvflStrPool->GetClassPtr(m_ovflBlock[slot].m_index);
    return b != nullptr ? b->m_text : nullptr;
}

void cStrPool::traceGuard() const
{
    if (m_pad[0] != 0)
        STRPOOL_TRACE(SIPCMN_TRC_ERROR, "m_pad 0: 0x%x 1: 0x%x 2: 0x%x 3: 0x%x 4: 0x%x 5: 0x%x 6: 0x%x 7: 0x%x",
                      m_pad[0], m_pad[1], m_pad[2], m_pad[3], m_pad[4], m_pad[5], m_pad[6], m_pad[7]);
}

// Turns a handle into an address, or null when the text with its NUL would not lie inside its
// area. Bit 0 of the flags says whether the offset counts within an overflow block or within the
// string area.
char* cStrPool::textAddr(const t_dynStrData& h) const
{
    // Computed wide: a damaged offset must not wrap back into the area.
    const uint64_t end = static_cast<uint64_t>(h.m_dynStr.offset) + h.m_dynStr.length;
    if (h.m_dynStr.flags & 1u)
    {
        if (h.m_dynStr.ovflIndex >= STR_POOL_MAX_OVFL_BLOCKS || end >= static_cast<uint64_t>(OVFL_STR_BLOCK_SIZE))
            return nullptr;
        char* block = ovflBlock(h.m_dynStr.ovflIndex);
        return block != nullptr ? block + h.m_dynStr.offset : nullptr;
    }
    // The byte at end is the NUL and must fit too: with m_size 100, offset 90 and length 9 end at
    // 99 and pass, while length 10 ends at 100 and is refused.
    if (m_size <= 0 || end >= static_cast<uint64_t>(m_size))
        return nullptr;
    char* area = stringArea();
    return area != nullptr ? area + h.m_dynStr.offset : nullptr;
}

const char* cStrPool::Get(const t_dynStrData& h)
{
    traceGuard();
    if (h.m_dynStrBlock == 0)
    {
        STRPOOL_TRACE(SIPCMN_TRC_ERROR, "cStrPool::Get dynStrData.m_dynStrBlock null\n");
        return s_empty;
    }
    const char* text = textAddr(h);
    if (text == nullptr)
    {
        STRPOOL_TRACE(SIPCMN_TRC_ERROR, "cStrPool::Get bad handle flags %d slot %d offset %u length %d",
                      h.m_dynStr.flags, h.m_dynStr.ovflIndex, h.m_dynStr.offset, h.m_dynStr.length);
        return s_empty;
    }
    if (h.m_dynStr.flags & 1u)
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL,
                      "cStrPool::Get dynStrData.m_dynStr.ovflIndex %d, dynStrData.m_dynStr.offset %d, [%s]\n",
                      h.m_dynStr.ovflIndex, static_cast<int>(h.m_dynStr.offset), text);
    else
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::Get [%s]\n", text);
    return text;
}

// Opens the next overflow slot and puts the text at its start. The room left in the block before
// it stays unused, since only the top block is ever filled further.
bool cStrPool::AllocateOvflBlock(t_dynStrData& h, int len, char*& out)
{
    if (OvflStrPool == nullptr || m_overflowIndex >= STR_POOL_MAX_OVFL_BLOCKS - 1)
    {
        setError(h, DYNSTR_OVFL_ALLOC_FAILED);
        return false;
    }
    // Raised before the allocation because the slot is addressed through it, and lowered again on
    // failure, so that the top index does not name a slot without a block.
    ++m_overflowIndex;
    OvflStrPool->Alloc(m_ovflBlock[m_overflowIndex]);
    cOvflStrPool* block = OvflStrPool->GetClassPtr(m_ovflBlock[m_overflowIndex].m_index);
    if (m_ovflBlock[m_overflowIndex].m_index < 0 || block == nullptr)
    {
        --m_overflowIndex;
        setError(h, DYNSTR_OVFL_ALLOC_FAILED);
        return false;
    }
    // The next free byte, behind the text and its NUL: a text of 10 characters leaves 11.
    m_ovflOffset[m_overflowIndex] = len + 1;
    h.m_dynStr.flags |= 1u;
    h.m_dynStr.ovflIndex = static_cast<uint8_t>(m_overflowIndex);
    h.m_dynStr.offset = 0;
    h.m_dynStr.length = static_cast<uint16_t>(len);
    out = block->m_text;
    STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::AllocateOvflBlock Store in new overflow - block: %d, len %d\n",
                  m_overflowIndex, len);
    return true;
}

// Finds room for len characters and a NUL and records the place in h, without writing the text. It
// tries the old place, the string area and overflow, in that order. On false the error is in h.
// When the old place is reused h keeps its old length, so Set and SetToEmpty store the new one
// themselves.
bool cStrPool::GetSetStringAddr(t_dynStrData& h, int len, char*& out)
{
    out = nullptr;
    if (len < 0 || len > DYNSTR_MAX_TEXT)
    {
        setError(h, DYNSTR_TOO_LONG);
        return false;
    }
    // 1. The same place, when the new text is not longer.
    if (h.m_dynStrBlock != 0 && h.m_dynStr.length >= len)
    {
        // Reuse goes by the current length, not by the room once reserved: a text of 20 cut to 5
        // stays in place, but a later one of 6 gets new space.
        out = textAddr(h);
        if (out != nullptr)
        {
            if (h.m_dynStr.flags & 1u)
                STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL,
                              "cStrPool::Set Store in same place in overflow as before - block: %d, len: %d\n",
                              h.m_dynStr.ovflIndex, len);
            else
                STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::Set Store in same place as before - len: %d\n", len);
            return true;
        }
        // A handle that no longer fits its area gets new space.
    }
    // 2. The string area (a text that once went to overflow stays there).
    if (!(h.m_dynStr.flags & 1u) && static_cast<int64_t>(m_offset) + len < m_size && stringArea() != nullptr)
    {
        // The test is strict to leave a byte for the NUL: with m_size 100 and m_offset 90 a text
        // of 9 fits and moves m_offset to 100, while one of 10 goes to overflow.
        out = stringArea() + m_offset;
        h.m_dynStr.length = static_cast<uint16_t>(len);
        h.m_dynStr.offset = static_cast<uint32_t>(m_offset);
        m_offset += len + 1;
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::Set Store in initial block - len: %d\n", len);
        return true;
    }
    // 3. Overflow.
    if (len > OVFL_MAX_TEXT)
    {
        setError(h, DYNSTR_TOO_LONG);
        return false;
    }
    if (m_overflowIndex < 0)
        return AllocateOvflBlock(h, len, out);
    // Room for the NUL is kept here as well: a text of 10 still fits when the used part ends 11
    // bytes before the end of the block.
    if (m_ovflOffset[m_overflowIndex] + len <= OVFL_MAX_TEXT)
    {
        char* block = ovflBlock(m_overflowIndex);
        if (block == nullptr)
        {
            setError(h, DYNSTR_OVFL_ALLOC_FAILED);
            return false;
        }
        out = block + m_ovflOffset[m_overflowIndex];
        h.m_dynStr.flags |= 1u;
        h.m_dynStr.ovflIndex = static_cast<uint8_t>(m_overflowIndex);
        h.m_dynStr.offset = static_cast<uint32_t>(m_ovflOffset[m_overflowIndex]);
        h.m_dynStr.length = static_cast<uint16_t>(len);
        m_ovflOffset[m_overflowIndex] += len + 1;
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::Set Store in overflow - block: %d, len: %d\n",
                      m_overflowIndex, len);
        return true;
    }
    // At this limit one more slot is free; above it the pool has used all its blocks and the text
    // is refused.
    if (m_overflowIndex <= STR_POOL_MAX_OVFL_BLOCKS - 2)
        return AllocateOvflBlock(h, len, out);
    setError(h, DYNSTR_OVFL_EXHAUSTED);
    return false;
}

// Stores len characters of src, which need no NUL of their own. When no place is found the old
// text stays readable and only the error bits of h change, which the caller has to check.
void cStrPool::Set(t_dynStrData& h, const char* src, int len)
{
    traceGuard();
    // A failed placement must leave the old text: work on a copy.
    t_dynStrData next = h;
    setError(next, DYNSTR_OK);
    char* dst = nullptr;
    if (!GetSetStringAddr(next, len, dst))
    {
        // Bits 1 to 3 hold the error code. Bit 0 has to stay, because it says where the old text
        // lies: old flags 0x03 with new error bits 0x04 give 0x05.
        h.m_dynStr.flags = static_cast<uint8_t>((h.m_dynStr.flags & ~0x0Eu) | (next.m_dynStr.flags & 0x0Eu));
        if (m_overflowIndex < 0)
            STRPOOL_TRACE(SIPCMN_TRC_SHM_WARN, "cStrPool::Set m_offset %d of %d, overflowIndex %d len: %d\n", m_offset,
                          m_size, m_overflowIndex, len);
        else
            STRPOOL_TRACE(SIPCMN_TRC_SHM_WARN, "cStrPool::Set m_offset %d of %d, ovfl Offset&Index %d %d len: %d\n",
                          m_offset, m_size, m_ovflOffset[m_overflowIndex], m_overflowIndex, len);
        return;
    }
    if (dst == nullptr || src == nullptr)
    {
        STRPOOL_TRACE(SIPCMN_TRC_SHM_WARN, "error copying data src %.2X dst %.2X len %d",
                      src != nullptr ? static_cast<unsigned char>(src[0]) : 0u,
                      dst != nullptr ? static_cast<unsigned char>(dst[0]) : 0u, len);
        return;
    }
    // memmove, because src may lie in the very text being replaced, as when a text is cut down to
    // its own tail.
    std::memmove(dst, src, static_cast<std::size_t>(len));
    dst[len] = '\0';
    next.m_dynStr.length = static_cast<uint16_t>(len);
    // The handle switches only now, with the text and its NUL in place.
    h = next;
    if (m_overflowIndex < 0)
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::Set m_offset %d of %d, ovfl Index %d, len: %d [%s]\n",
                      m_offset, m_size, m_overflowIndex, len, dst);
    else
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::Set m_offset %d of %d, ovfl Offset&Index %d %d len: %d [%s]\n",
                      m_offset, m_size, m_ovflOffset[m_overflowIndex], m_overflowIndex, len, dst);
}

// An empty text still needs a place for its NUL. A valid handle keeps the one it has; a fresh one
// takes a single byte, so the first in a new string area moves m_offset from 1 to 2.
void cStrPool::SetToEmpty(t_dynStrData& h)
{
    traceGuard();
    t_dynStrData next = h;
    setError(next, DYNSTR_OK);
    char* dst = nullptr;
    if (!GetSetStringAddr(next, 0, dst) || dst == nullptr)
    {
        h.m_dynStr.flags = static_cast<uint8_t>((h.m_dynStr.flags & ~0x0Eu) | (next.m_dynStr.flags & 0x0Eu));
        return;
    }
    dst[0] = '\0';
    next.m_dynStr.length = 0;
    h = next;
    if (m_overflowIndex < 0)
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::SetToEmpty m_offset %d, m_size %d, m_ovfl Index %d\n",
                      m_offset, m_size, m_overflowIndex);
    else
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::SetToEmpty m_offset %d, m_size %d, m_ovflOffset&Index %d %d\n",
                      m_offset, m_size, m_ovflOffset[m_overflowIndex], m_overflowIndex);
}

// Gives back all overflow blocks and rewinds the string area, which makes every handle of this
// pool void. The guard words are marked first, so further use without InitPool shows up in the
// trace.
void cStrPool::FreeOverflow()
{
    std::memset(m_pad, 0xFF, sizeof(m_pad));
    STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::FreeOverflow m_overflowIndex %d\n", m_overflowIndex);
    // The index lies in shared memory and may be damaged; the cap keeps the loop inside the
    // arrays.
    const int last = m_overflowIndex < STR_POOL_MAX_OVFL_BLOCKS ? m_overflowIndex : STR_POOL_MAX_OVFL_BLOCKS - 1;
    for (int i = 0; i <= last; ++i)
    {
        if (OvflStrPool != nullptr && m_ovflBlock[i].m_index >= 0 &&
            OvflStrPool->GetClassPtr(m_ovflBlock[i].m_index) != nullptr)
        {
            // The reference goes before the block: a process that dies
            // between the two leaves a block nothing names, never a pool
            // naming a block another owner may have taken.
            const cDynShmPtr block = m_ovflBlock[i];
            m_ovflBlock[i] = cDynShmPtr{};
            if (OvflStrPool->Free(block) != 0)
                STRPOOL_TRACE(SIPCMN_TRC_ERROR, "Error freeing OvflStrPool %p\n", static_cast<void*>(OvflStrPool));
        }
        m_ovflOffset[i] = 0;
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL, "cStrPool::FreeOverflow i %d\n", i);
    }
    m_offset = 1;
    m_overflowIndex = -1;
}

// Returns the highest guard word that is not zero, or -1 when all are intact; after FreeOverflow
// the result is 7.
int cStrPool::CheckIntegrity() const
{
    for (int i = 7; i >= 0; --i)
        if (m_pad[i] != 0)
            return i;
    return -1;
}

// Size in bytes: earlier blocks count in full, even where their tail is unused, and the top one up
// to its next free byte. Index 2 with offset 40 gives two blocks plus 40.
int cStrPool::GetNumOverflowAllocated() const
{
    if (m_overflowIndex < 0 || m_overflowIndex >= STR_POOL_MAX_OVFL_BLOCKS)
        return 0;
    return m_overflowIndex * OVFL_STR_BLOCK_SIZE + m_ovflOffset[m_overflowIndex];
}

// Copies part of the text; dst needs len + 1 bytes. A range that runs over the end gives an empty
// string, not a shortened one: from a text of 10, start 4 with len 6 works and len 7 does not.
void cDynStr::Get(cStrPool& pool, int start, int len, char* dst) const
{
    if (dst == nullptr)
        return;
    // Wide: start + len must not wrap past the check.
    if (start < 0 || len < 0 || static_cast<int64_t>(start) + len > m_dynstr.m_dynStr.length)
    {
        STRPOOL_TRACE(SIPCMN_TRC_POOL_DETAIL,
                      "cDynStr::Get: sub-string starting: %d, length: %d, not within dynamic string, length: %d", start,
                      len, static_cast<int>(m_dynstr.m_dynStr.length));
        dst[0] = '\0';
        return;
    }
    std::memcpy(dst, pool.Get(m_dynstr) + start, static_cast<std::size_t>(len));
    dst[len] = '\0';
}

// A null or empty source becomes an empty text. An error is only traced here and stays in the
// handle for the caller to query.
void cDynStr::Set(cStrPool& pool, const char* src, int len)
{
    if (len == 0 || src == nullptr)
    {
        pool.SetToEmpty(m_dynstr);
        return;
    }
    pool.Set(m_dynstr, src, len);
    if (Error() != 0)
        STRPOOL_TRACE(SIPCMN_TRC_SHM_WARN, "cDynStr::Set: An error occured in m_StrPool->Set(m_dynstr, %.*s, %d) : %s\n",
                      traceLen(len), src, len, DYNSTR_ERRORSTR[Error()]);
}

void cDynStr::SetWithNull(cStrPool& pool, const char* text)
{
    if (text == nullptr)
    {
        pool.SetToEmpty(m_dynstr);
        return;
    }
    const std::size_t n = std::strlen(text);
    // A text over 65535 characters is passed as 65536, so the pool refuses it as too long instead
    // of storing a cut text, and the length cannot wrap when it becomes an int.
    const int len = n > static_cast<std::size_t>(DYNSTR_MAX_TEXT) ? DYNSTR_MAX_TEXT + 1 : static_cast<int>(n);
    pool.Set(m_dynstr, text, len);
    if (Error() != 0)
        STRPOOL_TRACE(SIPCMN_TRC_SHM_WARN,
                      "cDynStr::SetWithNull: An error occured in m_StrPool->Set(m_dynstr, %.*s, %d) : %s\n",
                      traceLen(len), text, len, DYNSTR_ERRORSTR[Error()]);
}

// Cuts the text instead of refusing it: 30 characters with max 20 store the first 20. A negative
// length or max empties the text, while Set passes a negative length on and gets an error.
void cDynStr::SetWithMax(cStrPool& pool, const char* src, int srcLen, int max)
{
    const int len = srcLen < max ? srcLen : max;
    if (len <= 0 || src == nullptr)
    {
        pool.SetToEmpty(m_dynstr);
        return;
    }
    pool.Set(m_dynstr, src, len);
    if (Error() != 0)
        STRPOOL_TRACE(SIPCMN_TRC_SHM_WARN,
                      "cDynStr::SetWithMax: An error occured in m_StrPool->Set(m_dynstr, %.*s, %d) : %s\n",
                      traceLen(len), src, len, DYNSTR_ERRORSTR[Error()]);
}

// cFreeList: the free list of an object pool, kept in shared memory (block 0
// of the pool's type) so that every process of the node hands out and takes
// back the same element positions.
//
// Segment layout (little-endian, byte offsets):
//   0    int32   head: first free element; -1 none; -2 just created
//   4    int32   number of free elements
//   8    532     reserved (the list's lock lives in each process: the
//                semaphore set and its lock page are found by key)
//   540  16 × size  element records {block, offset, next, previous}
// A free element is chained by next/previous (-1 ends the chain); an element
// in use has next and previous both -3.
//
// Geometry: blockSize = ceil(size / 10), numBlocks = size / blockSize;
// element i lies in block i / blockSize at offset i % blockSize.
//
// The caller of Push, Pop and ResetFreeList holds the list's lock
// (lockFreeList ... unlockFreeList). A pool calls ResetFreeList when Pop gives
// (-1, -1) and, when it rebuilt a chain, Pop once more.
#pragma once

#include "sipDynShmUtils.h"

#include <cstddef>
#include <cstdint>

class cSemaphore;

// Marks of the element records.
constexpr int32_t DYN_SHM_EMPTY = -1;       // no element / end of the chain
constexpr int32_t DYN_SHM_NOT_INIT = -2;    // head of a segment not yet initialised
constexpr int32_t DYN_SHM_IN_USE = -3;      // next and previous of an element in use

// An element record; callers use it to hand over block and offset (and to
// read next and previous with GetNextAndPrev).
struct cListElement
{
    int32_t m_block = DYN_SHM_EMPTY;
    int32_t m_offset = DYN_SHM_EMPTY;
    int32_t m_next = DYN_SHM_EMPTY;
    int32_t m_prev = DYN_SHM_EMPTY;
};
static_assert(sizeof(cListElement) == 16, "element records are 16 bytes in the segment");

struct sFreeListInfo
{
    int32_t m_size;
    int32_t m_numFree;
    int32_t m_head;
    int32_t m_numBlocks;
    int32_t m_blockSize;
    cListElement* m_elements;
};

// Byte size of the free-list segment of a list of `size` elements.
constexpr unsigned long freeListSegmentSize(int size)
{
    return 540ul + 16ul * static_cast<unsigned long>(size);
}

// Number of free lists this process has constructed.
extern int freeListID;

class cFreeList
{
public:
    // Creates or attaches the list's segment (retrying every second until it
    // gets one) and initialises it when it was just created. A size below 1
    // is taken as 1.
    cFreeList(t_dynShmEnum type, int size);
    // A reader's view: the existing segment attached read-only (none: no
    // element in use); it never locks, pushes or pops.
    cFreeList(t_dynShmEnum type, int size, bool readOnly);
    // The segment stays attached.
    ~cFreeList();
    cFreeList(const cFreeList&) = delete;
    cFreeList& operator=(const cFreeList&) = delete;

    // Returns an element to the head of the list: 0, or -1 when refused
    // (index -1 or out of range, list full, element already free).
    int Push(int index);
    // Takes the first free element: its block and offset, or (-1, -1) when
    // none is free or the chain is damaged (both reported).
    void Pop(cListElement& element);
    // Takes the given element out of the list: its block and offset, or
    // (-1, -1) when it is in use or out of range.
    void Pop(int index, cListElement& element);
    // Rebuilds the chain from the in-use marks: 1 rebuilt, 0 no free element.
    int ResetFreeList();
    // Copies next and previous of the element given by block and offset.
    void GetNextAndPrev(cListElement& element);
    // Whether the element of the index is in use; an index outside the list
    // is a caller's fault: traced, false.
    bool IsInUse(int index) const;
    // The record of the element of the index, for a caller that checked the
    // index against size() (an empty record when no segment is attached):
    // what IsInUse and GetNextAndPrev read, read once and inline.
    cListElement recordAt(int32_t index) const { return m_elements != nullptr ? m_elements[index] : cListElement{}; }
    sFreeListInfo GetFreeListInfo();
    // 1 done, 0 failed.
    int lockFreeList();
    int unlockFreeList();

    int32_t size() const { return m_size; }
    // The element the next Pop takes (the caller holds the lock); -1 when
    // none is free or the list is not attached.
    int32_t headIndex() const { return m_head != nullptr ? *m_head : DYN_SHM_EMPTY; }
    t_dynShmEnum type() const { return static_cast<t_dynShmEnum>(m_type); }
    // The list's lock (this process's handle).
    cSemaphore* semaphore() const { return m_sem; }
    bool readOnly() const { return m_readOnly; }

private:
    void attachWritable(t_dynShmEnum type, int size);
    const char* name() const;
    bool inRange(int32_t index) const { return index >= 0 && index < m_size; }

    cSemaphore* m_sem = nullptr;
    bool m_readOnly = false;
    int32_t m_size = 0;
    int32_t m_type = 0;
    int32_t* m_numFree = nullptr;
    int32_t* m_head = nullptr;
    int32_t m_blockSize = 1;
    int32_t m_numBlocks = 1;
    cListElement* m_elements = nullptr;
};

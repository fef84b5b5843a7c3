// cSipShmPublishMark: whether a pooled object in shared memory is whole, for
// the threads that walk a pool beside its owners (the audits, the partner
// sync). The pool's free list marks an element in use when it is taken,
// before its owner has constructed the object in it, and the owner frees it
// after tearing it down: a walker that trusted the in-use mark alone could
// call a member of an element whose vtable pointer is not yet (or no longer)
// there, or judge a call by the fields of a half-made context.
//
// The owner publishes the object once it is constructed and given its
// data, and withdraws it before it tears it down or frees it. A walker pins
// the mark before it reads the object and unpins it when done; a pin holds
// off the withdrawal, so an object cannot be freed and taken again under a
// walker. The mark is one word in the element, shared by every process that
// maps the pool: bit 31 says published, bits 23-30 name the process that
// took the element and has not published it yet (its instance key, 0 for
// none), the low bits count the pins.
//
// The word is no member the element's constructors write: an element is
// constructed in place over data an earlier run left (the restore step), so
// the mark keeps its value across that construction.
#pragma once

#include <atomic>
#include <cstdint>

class cSipShmPublishMark
{
public:
    // The object is whole: walkers may pin it. Release order: every write
    // of the construction is seen by a walker whose pin succeeds.
    void publish() noexcept;
    // Walkers are turned away from now on; waits until those that pinned
    // the object have let go. A pin held past two seconds belonged to a
    // thread that died with its process (traced): it is dropped.
    void withdraw() noexcept;
    // At start, after the restore step: an element in use holds the whole
    // object of an earlier run (published, pins kept: a walker of another
    // process may hold one), a free one holds none. An element in use that
    // still names its taker was never made: it stays unpublished, for its
    // taker's next run to free.
    void restore(bool inUse) noexcept;
    // The pool is about to hand the free element out to the process of that
    // instance key (its low 8 bits; 0 names none): publish() clears the name,
    // so an element in use that still names a taker was never made.
    void take(uint32_t taker) noexcept;
    // The taker named (0: none, or published since).
    uint32_t takenBy() const noexcept;

    // A walker's hold: true when the object is published (acquire order),
    // and it then stays whole until unpin.
    bool pin() noexcept;
    void unpin() noexcept;

    bool published() const noexcept;
    // Pins held now (tests, traces).
    uint32_t pins() const noexcept;

    static constexpr uint32_t kPublished = 0x80000000u;
    static constexpr uint32_t kTaker = 0x7f800000u;
    static constexpr int kTakerShift = 23;
    static constexpr uint32_t kPins = 0x007fffffu;

private:
    std::atomic_ref<uint32_t> word() const noexcept { return std::atomic_ref<uint32_t>(m_word); }

    alignas(std::atomic_ref<uint32_t>::required_alignment) mutable uint32_t m_word;
};

// A pin for the length of a scope.
class cSipShmPin
{
public:
    explicit cSipShmPin(cSipShmPublishMark& mark) noexcept : m_mark(mark), m_held(mark.pin()) {}
    ~cSipShmPin()
    {
        if (m_held)
            m_mark.unpin();
    }
    cSipShmPin(const cSipShmPin&) = delete;
    cSipShmPin& operator=(const cSipShmPin&) = delete;

    explicit operator bool() const noexcept { return m_held; }

private:
    cSipShmPublishMark& m_mark;
    bool m_held;
};

// The publish marks of the store's other pools, one per element, kept
// beside the pool in a segment of its type (block kSipShmMarkBlock) that
// every process of the node maps. The keyed pools publish an element when
// it is entered in its table (their owners construct and key it first), the
// subscription pool when it has constructed one; every pool withdraws an
// element in its Free, before the element can be taken again. Walkers of a
// pool beside its owners (the audits, the partner sync) pin the mark while
// they read the element. The overflow pool's blocks are never published:
// their marks only name the instance that took each block, for the start's
// reclaim of blocks an earlier run left named by nothing.
#include "sipDynShmFreeList.h"
#include "sipDynShmUtils.h"

constexpr int kSipShmMarkBlock = DYN_SHM_MARK_BLOCK;

namespace sipShmMarks
{
// Attaches the marks of a pool type of `capacity` elements (made when
// missing) and sets the pools' free hook. At start (restore: the instance
// that owns the segments), or over a segment just made, each mark follows
// the free list: in use published, free not. False (traced) when the
// segment cannot be had: the type's walkers then meet no element.
bool attach(t_dynShmEnum type, int capacity, const cFreeList& freeList, bool restore);
// The mark of an element; null for a type without marks or an index
// outside them.
cSipShmPublishMark* at(int type, int index);
// Publishes the element (nothing for a type without marks).
void publish(int type, int index);
// The instance key this process names as the taker of the elements it takes
// from the pools (0: none).
void setTaker(int instanceKey);
uint32_t taker();
// Elements the free list has in use that are not published (tests: an
// object its audit never sees).
int unpublishedInUse(t_dynShmEnum type, const cFreeList& freeList);
// As a reader of another process sees them (tests, the dump mode): the
// published marks of a pool type in the node's segment, -1 when the type
// keeps none.
int publishedForReader(t_dynShmEnum type);
} // namespace sipShmMarks

// A walker's hold on the element of a pool type and index for the length of
// a scope: true when the element is whole, and it stays so (not freed and
// taken again) until the scope ends.
class cSipShmPoolPin
{
public:
    cSipShmPoolPin(int type, int index) noexcept : m_mark(sipShmMarks::at(type, index))
    {
        m_held = m_mark != nullptr && m_mark->pin();
    }
    ~cSipShmPoolPin()
    {
        if (m_held)
            m_mark->unpin();
    }
    cSipShmPoolPin(const cSipShmPoolPin&) = delete;
    cSipShmPoolPin& operator=(const cSipShmPoolPin&) = delete;

    explicit operator bool() const noexcept { return m_held; }

private:
    cSipShmPublishMark* m_mark;
    bool m_held = false;
};

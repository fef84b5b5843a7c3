// cDynShmPtr: a reference to an element of an object pool that means the
// same in every process: the element index and the pool type (never an
// address). Index -1 refers to nothing.
#pragma once

#include <cstdint>

struct cDynShmPtr
{
    int32_t m_index = -1;
    int32_t m_type = 20;   // no pool type
    bool isNull() const { return m_index < 0; }
};
static_assert(sizeof(cDynShmPtr) == 8, "a pool reference is two int32 words");

// Tag of the restore step of pooled types with virtual functions. Such a
// type gives a constructor taking this tag that touches no member: run in
// place over an object that another run of the program wrote, it rewrites
// only what belongs to this process (the vtable pointers) and keeps the
// object's data (so the type and its bases have no default member
// initialisers, which that constructor would run). Only the instance that owns the segments runs it over the
// elements in use (cDynShm::restoreInUse); a reader of another instance's
// segments copies an object out and restores the copy.
struct sDynShmRestore
{
    explicit sDynShmRestore() = default;
};

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

// A process-local copy of a pooled element that this process did not
// construct (another process's object, or one of a segment mapped
// read-only): the bytes copied out, then the restore step run on the copy,
// so that its members may be called. References the copy holds into another
// process's memory are never to be followed. A type without the restore
// step is copied as it stands. Contexts are large: keep copies on the heap.
template <typename T>
class cDynShmCopy
{
public:
    explicit cDynShmCopy(const T* element)
    {
        std::memcpy(static_cast<void*>(m_bytes), static_cast<const void*>(element), sizeof(T));
        if constexpr (std::is_constructible_v<T, sDynShmRestore>)
        {
            // The restore step keeps the data it finds; the compiler must not
            // take the copy before a constructor for a dead store.
            asm volatile("" : : "r"(m_bytes) : "memory");
            m_t = restoreAt(m_bytes);
            asm volatile("" : : "r"(m_t) : "memory");
        }
        else
            m_t = std::launder(reinterpret_cast<T*>(m_bytes));
    }
    cDynShmCopy(const cDynShmCopy&) = delete;
    cDynShmCopy& operator=(const cDynShmCopy&) = delete;

    T& operator*() const { return *m_t; }
    T* operator->() const { return m_t; }
    T* get() const { return m_t; }

private:
    [[gnu::noinline]] static T* restoreAt(unsigned char* bytes) { return ::new (static_cast<void*>(bytes)) T(sDynShmRestore{}); }

    alignas(T) unsigned char m_bytes[sizeof(T)];
    T* m_t;
};

// The byte offset of a member of T, measured on a restored probe object of
// this process: a field of an element that another process constructed is
// then read as bytes at that place, never through a member access.
template <typename T, typename M>
std::size_t dynShmFieldOffset(M T::*member)
{
    void* probe = ::operator new(sizeof(T), std::align_val_t{alignof(T)});
    const T* t = ::new (probe) T(sDynShmRestore{});
    const auto at = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(t->*member)) -
                                             static_cast<const unsigned char*>(probe));
    ::operator delete(probe, std::align_val_t{alignof(T)});
    return at;
}

// CMN::RelativePtr: a 32-bit reference to an object inside one table's arena,
// an offset from the arena's base address in this process; 0 is null.
//
// M is the table's storage manager: its static `mmapArena` (STOR::MmapArena)
// and `baseAddr` (char*, the arena's base in this process). Other processes
// write the arena, so a reference is resolved only when the object it names
// lies wholly inside the arena and is aligned; anything else is a damaged
// structure and throws std::runtime_error, never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace CMN
{
// Text of the error a damaged reference raises.
inline constexpr const char* kDamagedReference = "damaged reference in shared table";

// The address of the object at offset off of M's arena; nullptr for 0.
template <class T, class M>
T* resolve(std::uint32_t off)
{
    if (off == 0)
        return nullptr;
    if (M::baseAddr == nullptr || !M::mmapArena.contains(off, sizeof(T)) || off % alignof(T) != 0)
        throw std::runtime_error(kDamagedReference);
    return reinterpret_cast<T*>(M::baseAddr + off);
}

// The offset of an address inside M's arena; 0 for nullptr.
template <class M>
std::uint32_t offsetOf(const void* p)
{
    return p == nullptr ? 0 : static_cast<std::uint32_t>(static_cast<const char*>(p) - M::baseAddr);
}

// A fresh, value-initialised T in M's arena: its offset, or std::bad_alloc
// with the arena unchanged. T holds no absolute address.
template <class T, class M>
std::uint32_t allocate()
{
    const std::uint32_t off = M::mmapArena.allocate(sizeof(T));
    new (M::baseAddr + off) T{};
    return off;
}

template <class M>
void release(std::uint32_t off)
{
    if (off != 0)
        M::mmapArena.deallocate(off);
}

// Destroys the T at off (what it owns goes with it) and frees its block.
template <class T, class M>
void destroy(std::uint32_t off)
{
    if (off == 0)
        return;
    resolve<T, M>(off)->~T();
    M::mmapArena.deallocate(off);
}

template <class T, class M>
class RelativePtr
{
public:
    RelativePtr() = default;
    explicit RelativePtr(std::uint32_t off) : m_off(off) {}

    T* get() const { return resolve<T, M>(m_off); }
    T* operator->() const { return get(); }
    std::uint32_t offset() const { return m_off; }
    void setOffset(std::uint32_t off) { m_off = off; }
    void set(const T* p) { m_off = offsetOf<M>(p); }
    bool isNull() const { return m_off == 0; }

private:
    std::uint32_t m_off = 0;
};
} // namespace CMN

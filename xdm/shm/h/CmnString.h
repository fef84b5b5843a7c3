// CMN::String: a NUL-terminated text in one table's arena (4 bytes in its
// owner: the text's offset, 0 for none), owned by the string: a copy makes
// its own block, the destructor frees it and clears the reference. Reading
// checks that the text ends inside the arena.
#pragma once

#include "CmnRelativePtr.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace CMN
{
template <class M>
class String
{
public:
    String() = default;
    // A copy holds a text of its own: two strings never share one block.
    String(const String& other) { set_c_str(other.m_off == 0 ? nullptr : other.c_str()); }
    String& operator=(const String& other)
    {
        if (this != &other)
            set_c_str(other.m_off == 0 ? nullptr : other.c_str());
        return *this;
    }
    // A move hands the block over.
    String(String&& other) noexcept : m_off(other.m_off) { other.m_off = 0; }
    String& operator=(String&& other) noexcept
    {
        if (this != &other)
        {
            release<M>(m_off);
            m_off = other.m_off;
            other.m_off = 0;
        }
        return *this;
    }
    // The string owns its text: it goes with it, and the reference, which
    // lies in the shared arena, reads 0 afterwards. The store is volatile:
    // other processes read these bytes after the object's lifetime, so the
    // compiler must not drop it as a dead store.
    ~String()
    {
        release<M>(m_off);
        *static_cast<volatile std::uint32_t*>(&m_off) = 0;
    }

    // The text, or "" for none; a text that runs off the arena throws.
    const char* c_str() const
    {
        if (m_off == 0)
            return "";
        const std::size_t size = M::mmapArena.getSize();
        if (M::baseAddr == nullptr || !M::mmapArena.contains(m_off, 1))
            throw std::runtime_error(kDamagedReference);
        const char* text = M::baseAddr + m_off;
        if (std::memchr(text, '\0', size - m_off) == nullptr)
            throw std::runtime_error(kDamagedReference);
        return text;
    }

    // Replaces the text (nullptr: none). The new block is taken before the
    // old one is freed, so std::bad_alloc leaves the string as it was.
    void set_c_str(const char* text)
    {
        std::uint32_t fresh = 0;
        if (text != nullptr)
        {
            const std::size_t n = std::strlen(text) + 1;
            fresh = M::mmapArena.allocate(n);
            std::memcpy(M::baseAddr + fresh, text, n);
        }
        const std::uint32_t old = m_off;
        m_off = fresh;
        release<M>(old);
    }

    void clear() { set_c_str(nullptr); }
    std::uint32_t offset() const { return m_off; }

private:
    std::uint32_t m_off = 0;
};
} // namespace CMN

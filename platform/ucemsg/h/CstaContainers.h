// The containers of the marshalled CSTA messages: VArray, a growable buffer
// of fixed-size elements (the flat form of a message is a VArray of bytes),
// and BArray, a sorted array of objects keyed by a 32-bit element id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CstaFieldPool.h"

class Field;

class VArray
{
public:
    explicit VArray(uint32_t elementSize = 1) : m_elementSize(elementSize ? elementSize : 1) {}

    // Appends count elements copied from data.
    void Append(const void* data, uint32_t count);
    uint32_t UsedBufferSize() const { return static_cast<uint32_t>(m_buffer.size()); }
    const uint8_t* GetBaseAddr() const { return m_buffer.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_buffer.size() / m_elementSize); }
    uint32_t ElementSize() const { return m_elementSize; }
    // Frees the buffer: count and capacity become 0.
    void Erase();
    // Empties the buffer and keeps its storage: count 0, capacity as it
    // was, so that a writer that keeps one buffer (one a thread) writes
    // message after message into the same room, with no allocation once it
    // is large enough.
    void Clear() { m_buffer.clear(); }
    // Bytes the buffer holds without growing.
    uint32_t Capacity() const { return static_cast<uint32_t>(m_buffer.capacity()); }
    // Room for count elements in all without growing (a writer that knows
    // about how much it appends).
    void Reserve(uint32_t count) { m_buffer.reserve(static_cast<std::size_t>(count) * m_elementSize); }

private:
    uint32_t m_elementSize;
    std::vector<uint8_t> m_buffer;
};

// Objects stored by element id, in ascending id order. The array does not
// own its objects: FieldBArray (the message body) destroys them.
class BArray
{
public:
    // maxCount bounds the number of objects (0xFFFFFFFF: no bound); flags is
    // kept for the callers that pass it and has no effect.
    BArray(uint32_t maxCount = 0xFFFFFFFFu, uint32_t flags = 0) : m_maxCount(maxCount), m_flags(flags) {}

    // Where id is or would be: true and its place when found, false and the
    // place it would be inserted at otherwise.
    bool Search(int32_t id, uint32_t& location) const;
    // 0 inserted, 2 an object with this id exists (nothing inserted), 1 the
    // array is full. An id above every id held is appended without a search
    // (a decoder reads the ids in ascending order).
    int InsertWithId(Field* object, int32_t id);
    int InsertWithIdAndLocation(Field* object, int32_t id, uint32_t location);
    // The removed object, or null when there was none.
    Field* Remove(int32_t id);
    Field* FindObject(int32_t id) const;

    uint32_t Count() const { return static_cast<uint32_t>(m_entries.size()); }
    int32_t IdAt(uint32_t i) const { return m_entries[i].id; }
    Field* ObjectAt(uint32_t i) const { return m_entries[i].object; }
    // Forgets every entry without destroying the objects.
    void Clear() { m_entries.clear(); }
    // Room for count entries without growing (a decoder that knows how many
    // follow).
    void Reserve(uint32_t count) { m_entries.reserve(count < m_maxCount ? count : m_maxCount); }

private:
    struct sEntry
    {
        int32_t id;
        Field* object;
    };
    uint32_t m_maxCount;
    [[maybe_unused]] uint32_t m_flags;
    std::vector<sEntry, tCstaPoolAllocator<sEntry>> m_entries;
};

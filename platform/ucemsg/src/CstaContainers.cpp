// VArray, BArray and VString of the marshalled CSTA messages.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "CstaContainers.h"
#include "CstaVString.h"

namespace
{
// Holds the text, the growing byte buffer and the id-sorted array of field pointers that messages
// are built from. Lookup, insertion and removal in the array share one binary search, so its
// entries must stay in ascending id order. Removing an entry hands its object back undeleted.
std::atomic<VString::tAssertionHook> gAssertionHook{nullptr};

bool usable(const char* text, unsigned line)
{
    if (text != nullptr)
        return true;
    // A single load, so the hook tested is the hook called even if another thread replaces it
    // meanwhile.
    if (const VString::tAssertionHook hook = gAssertionHook.load())
        hook("text != nullptr", __FILE__, line);
    return false;
}
} // namespace

void VString::SetAssertionHook(tAssertionHook hook)
{
    gAssertionHook.store(hook);
}

void VString::Set(const char* text)
{
    if (usable(text, __LINE__))
        m_text.assign(text);
}

void VString::Append(const char* text)
{
    if (usable(text, __LINE__))
        m_text.append(text);
}

// Cuts text that does not fit: "hello" with cap 4 gives "hel" plus the NUL, and returns 3.
size_t VString::CopyTo(char* out, size_t cap) const
{
    if (!out || cap == 0)
        return 0;
    size_t n = std::min(m_text.size(), cap - 1);
    std::memcpy(out, m_text.data(), n);
    out[n] = '\0';
    return n;
}

void VArray::Append(const void* data, uint32_t count)
{
    size_t bytes = static_cast<size_t>(count) * m_elementSize;
    if (!data || bytes == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), p, p + bytes);
}

void VArray::Erase()
{
    // Swapping with an empty vector gives up the storage, which clear() would keep.
    std::vector<uint8_t>().swap(m_buffer);
}

// On a miss, location is where the id belongs: with ids 2, 5, 9 a search for 6 gives 2 and false.
bool BArray::Search(int32_t id, uint32_t& location) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                               [](const sEntry& e, int32_t key) { return e.id < key; });
    location = static_cast<uint32_t>(it - m_entries.begin());
    return it != m_entries.end() && it->id == id;
}

// Returns 0 when stored, 1 when full, 2 when the id is taken; after 1 or 2 the caller still owns
// the object.
int BArray::InsertWithId(Field* object, int32_t id)
{
    if (m_entries.empty() || m_entries.back().id < id)
    {
        if (m_entries.size() >= m_maxCount)
            return 1;
        m_entries.push_back(sEntry{id, object});
        return 0;
    }
    uint32_t location = 0;
    if (Search(id, location))
        return 2;
    return InsertWithIdAndLocation(object, id, location);
}

// The location must come from Search, as the id order is not checked here.
int BArray::InsertWithIdAndLocation(Field* object, int32_t id, uint32_t location)
{
    if (m_entries.size() >= m_maxCount || location > m_entries.size())
        return 1;
    m_entries.insert(m_entries.begin() + location, sEntry{id, object});
    return 0;
}

Field* BArray::Remove(int32_t id)
{
    uint32_t location = 0;
    if (!Search(id, location))
        return nullptr;
    Field* object = m_entries[location].object;
    m_entries.erase(m_entries.begin() + location);
    return object;
}

Field* BArray::FindObject(int32_t id) const
{
    uint32_t location = 0;
    return Search(id, location) ? m_entries[location].object : nullptr;
}

// The begun events of the overload estimator: a flat table by context name.
#include "OpOvlPending.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::size_t kFirstIndexSize = 1024;
} // namespace

uint32_t cOpOvlPending::home(const tName& name) const
{
    uint64_t a = 0;
    uint64_t b = 0;
    std::memcpy(&a, name.data(), sizeof a);
    std::memcpy(&b, name.data() + sizeof a, sizeof b);
    uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= b + (h >> 29);
    h *= 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> m_shift);
}

int32_t cOpOvlPending::find(const tName& name) const
{
    if (m_count == 0)
        return -1;
    for (uint32_t s = home(name);; s = (s + 1) & m_mask)
    {
        const int32_t e = m_index[s];
        if (e < 0)
            return -1;
        if (m_events[static_cast<std::size_t>(e)].name == name)
            return e;
    }
}

void cOpOvlPending::place(int32_t event)
{
    uint32_t s = home(m_events[static_cast<std::size_t>(event)].name);
    while (m_index[s] >= 0)
        s = (s + 1) & m_mask;
    m_index[s] = event;
    m_events[static_cast<std::size_t>(event)].slot = s;
}

void cOpOvlPending::grow()
{
    const std::size_t size = std::max(kFirstIndexSize, m_index.size() * 2);
    m_index.assign(size, -1);
    m_mask = static_cast<uint32_t>(size - 1);
    int bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    m_shift = 64 - bits;
    for (int32_t e = m_head; e >= 0; e = m_events[static_cast<std::size_t>(e)].next)
        place(e);
}

int32_t cOpOvlPending::add(const tName& name, int64_t beginNs)
{
    if ((m_count + 1) * 2 > m_index.size())
        grow();
    int32_t e = m_free;
    if (e >= 0)
    {
        m_free = m_events[static_cast<std::size_t>(e)].next;
    }
    else
    {
        e = static_cast<int32_t>(m_events.size());
        m_events.push_back(sEvent{});
    }
    sEvent& ev = m_events[static_cast<std::size_t>(e)];
    ev.name = name;
    ev.beginNs = beginNs;
    ev.prev = m_tail;
    ev.next = -1;
    if (m_tail >= 0)
        m_events[static_cast<std::size_t>(m_tail)].next = e;
    else
        m_head = e;
    m_tail = e;
    place(e);
    ++m_count;
    return e;
}

void cOpOvlPending::remove(int32_t event)
{
    sEvent& ev = m_events[static_cast<std::size_t>(event)];
    if (ev.prev >= 0)
        m_events[static_cast<std::size_t>(ev.prev)].next = ev.next;
    else
        m_head = ev.next;
    if (ev.next >= 0)
        m_events[static_cast<std::size_t>(ev.next)].prev = ev.prev;
    else
        m_tail = ev.prev;
    // The run after the freed slot moves back over it where an entry's home
    // allows, so that every entry stays reachable from its home without
    // tombstones.
    uint32_t hole = ev.slot;
    m_index[hole] = -1;
    for (uint32_t s = (hole + 1) & m_mask; m_index[s] >= 0; s = (s + 1) & m_mask)
    {
        const int32_t moved = m_index[s];
        const uint32_t h = home(m_events[static_cast<std::size_t>(moved)].name);
        // The entry stays when its home lies cyclically within (hole, s].
        const bool stays = hole <= s ? (hole < h && h <= s) : (hole < h || h <= s);
        if (stays)
            continue;
        m_index[hole] = moved;
        m_events[static_cast<std::size_t>(moved)].slot = hole;
        m_index[s] = -1;
        hole = s;
    }
    ev.next = m_free;
    ev.prev = -1;
    m_free = event;
    --m_count;
}

void cOpOvlPending::clear()
{
    m_events.clear();
    std::fill(m_index.begin(), m_index.end(), -1);
    m_count = 0;
    m_head = -1;
    m_tail = -1;
    m_free = -1;
}

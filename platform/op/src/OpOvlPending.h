// The begun events of the overload estimator: each context name with the
// time its request left, found by name and walked oldest first.
//
// Every request of a call notes a begin and its answer an end, so the table
// is asked several times a call under the estimator's lock. It is kept flat:
// the events in one array linked oldest to newest by index, and an
// open-addressed index of their names (linear probing, a power-of-two size
// at most half full, removal by shifting the run back instead of leaving
// tombstones). A name is hashed from its two 8-byte words. Nothing is
// allocated once the arrays have grown to the load: a removed event's place
// is taken by the next.
//
// Not thread-safe: the estimator holds its lock around every call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class cOpOvlPending
{
public:
    static constexpr int kNameSize = 16;
    using tName = std::array<char, kNameSize>;

    // The event of a name: -1 when none is remembered.
    int32_t find(const tName& name) const;
    // Remembers a begun event of a name that is not remembered (the caller
    // drops a remembered one first) as the newest; its handle.
    int32_t add(const tName& name, int64_t beginNs);
    // Forgets an event by its handle.
    void remove(int32_t event);

    // The oldest remembered event, -1 when there is none.
    int32_t oldest() const { return m_head; }
    int64_t beginOf(int32_t event) const { return m_events[static_cast<std::size_t>(event)].beginNs; }
    std::size_t size() const { return m_count; }
    // Forgets every event (the room stays).
    void clear();

private:
    struct sEvent
    {
        tName name;
        int64_t beginNs;
        int32_t prev;  // older event, -1 for the oldest
        int32_t next;  // newer event (or the next free place), -1 for the newest
        uint32_t slot; // its place in the index
    };

    uint32_t home(const tName& name) const;
    void grow();
    void place(int32_t event);

    std::vector<sEvent> m_events;
    std::vector<int32_t> m_index;  // event per slot, -1 free; size a power of two
    uint32_t m_mask = 0;
    int m_shift = 64;
    std::size_t m_count = 0;
    int32_t m_head = -1;  // oldest
    int32_t m_tail = -1;  // newest
    int32_t m_free = -1;  // places of forgotten events, linked by next
};

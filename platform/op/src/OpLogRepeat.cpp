#include "OpLogRepeat.h"

#include <algorithm>
#include <cstring>

namespace op
{
namespace
{
const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }
} // namespace

cOpLogRepeat::cOpLogRepeat(const sOpLogRepeatLimits& limits) : m_limits(limits) {}

std::uint64_t cOpLogRepeat::hashOf(const sOpLogEventKey& key)
{
    // FNV-1a over the numbers and both texts.
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xFF)) * 1099511628211ULL;
    };
    mix(static_cast<std::uint32_t>(key.m_line));
    mix(key.m_eventId);
    mix(static_cast<std::uint32_t>(key.m_facility) * 0x10000ULL + static_cast<std::uint32_t>(key.m_severity));
    for (const char* p = orEmpty(key.m_source); *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ULL;
    h = (h ^ 0xFF) * 1099511628211ULL;
    for (const char* p = orEmpty(key.m_identity); *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ULL;
    return h;
}

cOpLogRepeat::sRepeatedEvent* cOpLogRepeat::find(const sOpLogEventKey& key, std::uint64_t hash)
{
    const char* source = orEmpty(key.m_source);
    const char* identity = orEmpty(key.m_identity);
    for (sRepeatedEvent& e : m_events)
        if (e.m_hash == hash && e.m_line == key.m_line && e.m_eventId == key.m_eventId &&
            e.m_facility == key.m_facility && e.m_severity == key.m_severity && e.m_source == source &&
            e.m_identity == identity)
            return &e;
    return nullptr;
}

void cOpLogRepeat::summarise(sRepeatedEvent& e, std::int64_t until, std::vector<std::string>& due) const
{
    // A line still being written by its reporter is summarised later.
    if (e.m_count == 0 || e.m_text.empty())
        return;
    // Whole seconds, rounded up: "in 1 s" for a burst shorter than that.
    const std::int64_t span = std::max<std::int64_t>(until - e.m_periodStart, 0);
    const std::int64_t seconds = std::max<std::int64_t>((span + 999999999) / 1000000000, 1);
    due.push_back(e.m_text + " ... repeated " + std::to_string(e.m_count) + " more " +
                  (e.m_count == 1 ? "time" : "times") + " in " + std::to_string(seconds) + " s");
    e.m_count = 0;
}

cOpLogRepeat::eVerdict cOpLogRepeat::note(const sOpLogEventKey& key, std::int64_t now,
                                          std::vector<std::string>& due)
{
    const std::uint64_t hash = hashOf(key);
    if (sRepeatedEvent* e = find(key, hash))
    {
        if (now - e->m_last < m_limits.m_quietNs)
        {
            if (e->m_written < m_limits.m_writtenPerBurst)
            {
                ++e->m_written;
                e->m_last = now;
                return eVerdict::eWrite;
            }
            ++e->m_count;
            e->m_last = now;
            if (now - e->m_periodStart >= m_limits.m_summaryNs)
            {
                summarise(*e, now, due);
                e->m_periodStart = now;
            }
            return eVerdict::eCounted;
        }
        // The burst ended before this report: its summary, then this
        // report begins the next one.
        summarise(*e, e->m_last, due);
        e->m_text.clear();
        e->m_periodStart = now;
        e->m_last = now;
        e->m_written = 1;
        return eVerdict::eWrite;
    }
    if (m_events.size() >= m_limits.m_maxEvents)
    {
        if (m_roomSwept && now - m_lastRoomSweep < 1000000000LL)
            return eVerdict::eWrite;
        sweep(now, due);
        m_roomSwept = m_events.size() >= m_limits.m_maxEvents;
        m_lastRoomSweep = now;
        if (m_roomSwept)
            return eVerdict::eWrite;
    }
    sRepeatedEvent e;
    e.m_hash = hash;
    e.m_source = orEmpty(key.m_source);
    e.m_identity = orEmpty(key.m_identity);
    e.m_line = key.m_line;
    e.m_facility = key.m_facility;
    e.m_severity = key.m_severity;
    e.m_eventId = key.m_eventId;
    e.m_periodStart = now;
    e.m_last = now;
    e.m_written = 1;
    m_events.push_back(std::move(e));
    return eVerdict::eWrite;
}

void cOpLogRepeat::written(const sOpLogEventKey& key, const char* line, std::size_t length, bool failed)
{
    sRepeatedEvent* e = find(key, hashOf(key));
    if (e == nullptr)
        return;
    if (failed)
    {
        // Counted reports of a line never written would be summarised
        // without it: the event starts afresh with its next report.
        m_events.erase(m_events.begin() + (e - m_events.data()));
        return;
    }
    if (e->m_text.empty())
        e->m_text.assign(line, length);
}

void cOpLogRepeat::sweep(std::int64_t now, std::vector<std::string>& due)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_events.size(); ++i)
    {
        sRepeatedEvent& e = m_events[i];
        if (now - e.m_last >= m_limits.m_quietNs)
        {
            summarise(e, e.m_last, due);
            continue;
        }
        if (e.m_count > 0 && now - e.m_periodStart >= m_limits.m_summaryNs)
        {
            summarise(e, now, due);
            e.m_periodStart = now;
        }
        if (kept != i)
            m_events[kept] = std::move(e);
        ++kept;
    }
    m_events.resize(kept);
}

void cOpLogRepeat::endAll(std::vector<std::string>& due)
{
    for (sRepeatedEvent& e : m_events)
        summarise(e, e.m_last, due);
    m_events.clear();
}

bool cOpLogRepeat::counting() const
{
    return std::any_of(m_events.begin(), m_events.end(), [](const sRepeatedEvent& e) { return e.m_count > 0; });
}
} // namespace op

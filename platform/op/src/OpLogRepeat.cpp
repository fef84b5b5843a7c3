#include "OpLogRepeat.h"

#include <algorithm>
#include <cstring>

namespace op
{
namespace
{
const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

constexpr std::int64_t kRoomSweepNs = 1000000000LL;
// The summary of a kind's held-back reports: values not followed, its
// line's own among them when the table of events was full. Said before the
// count, so that every summary ends "... repeated N more times in S s".
constexpr const char* kOtherValues = " (this value or others)";

constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

std::uint64_t mixText(std::uint64_t h, const char* text)
{
    for (const char* p = orEmpty(text); *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * kFnvPrime;
    return h;
}
} // namespace

cOpLogRepeat::cOpLogRepeat(const sOpLogRepeatLimits& limits) : m_limits(limits)
{
    m_eventAt.reserve(m_limits.m_maxEvents);
    m_kindAt.reserve(m_limits.m_maxKinds);
}

void cOpLogRepeat::reindex()
{
    m_eventAt.clear();
    m_kindAt.clear();
    for (std::size_t i = 0; i < m_events.size(); ++i)
        m_eventAt.emplace(m_events[i].m_hash, i);
    for (std::size_t i = 0; i < m_kinds.size(); ++i)
        m_kindAt.emplace(m_kinds[i].m_key.m_hash, i);
}

std::uint64_t cOpLogRepeat::kindHashOf(const sOpLogEventKey& key)
{
    // FNV-1a over the numbers and the texts of the kind.
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](std::uint64_t v) {
        for (int i = 0; i < 8; ++i, v >>= 8)
            h = (h ^ (v & 0xFF)) * kFnvPrime;
    };
    mix(static_cast<std::uint32_t>(key.m_line));
    mix(key.m_eventId);
    mix(static_cast<std::uint32_t>(key.m_facility) * 0x10000ULL + static_cast<std::uint32_t>(key.m_severity));
    h = mixText(h, key.m_source);
    h = (h ^ 0xFF) * kFnvPrime;
    return mixText(h, key.m_kind);
}

std::uint64_t cOpLogRepeat::hashOf(const sOpLogEventKey& key, std::uint64_t kindHash)
{
    return mixText((kindHash ^ 0xFE) * kFnvPrime, key.m_identity);
}

bool cOpLogRepeat::sameKind(const sKindKey& k, const sOpLogEventKey& key, std::uint64_t kindHash)
{
    return k.m_hash == kindHash && k.m_line == key.m_line && k.m_eventId == key.m_eventId &&
           k.m_facility == key.m_facility && k.m_severity == key.m_severity && k.m_source == orEmpty(key.m_source) &&
           k.m_kind == orEmpty(key.m_kind);
}

cOpLogRepeat::sKindKey cOpLogRepeat::kindKeyOf(const sOpLogEventKey& key, std::uint64_t kindHash)
{
    sKindKey k;
    k.m_hash = kindHash;
    k.m_source = orEmpty(key.m_source);
    k.m_kind = orEmpty(key.m_kind);
    k.m_line = key.m_line;
    k.m_facility = key.m_facility;
    k.m_severity = key.m_severity;
    k.m_eventId = key.m_eventId;
    return k;
}

cOpLogRepeat::sRepeatedEvent* cOpLogRepeat::find(const sOpLogEventKey& key, std::uint64_t hash,
                                                  std::uint64_t kindHash)
{
    // A flood is the same event again and again: the last one found first.
    std::size_t at = m_lastEvent;
    if (at >= m_events.size() || m_events[at].m_hash != hash)
    {
        const auto it = m_eventAt.find(hash);
        if (it == m_eventAt.end())
            return nullptr;
        at = it->second;
    }
    sRepeatedEvent& e = m_events[at];
    if (!sameKind(e.m_key, key, kindHash) || e.m_identity != orEmpty(key.m_identity))
        return nullptr;
    m_lastEvent = at;
    return &e;
}

cOpLogRepeat::sRepeatedKind* cOpLogRepeat::findKind(const sOpLogEventKey& key, std::uint64_t kindHash)
{
    std::size_t at = m_lastKind;
    if (at >= m_kinds.size() || m_kinds[at].m_key.m_hash != kindHash)
    {
        const auto it = m_kindAt.find(kindHash);
        if (it == m_kindAt.end())
            return nullptr;
        at = it->second;
    }
    sRepeatedKind& k = m_kinds[at];
    if (!sameKind(k.m_key, key, kindHash))
        return nullptr;
    m_lastKind = at;
    return &k;
}

void cOpLogRepeat::summarise(sRepeatBurst& b, std::int64_t until, const char* marker, std::vector<std::string>& due) const
{
    // A line still being written by its reporter is summarised later.
    if (b.m_count == 0 || b.m_text.empty())
        return;
    // Whole seconds, rounded up: "in 1 s" for a burst shorter than that.
    const std::int64_t span = std::max<std::int64_t>(until - b.m_periodStart, 0);
    const std::int64_t seconds = std::max<std::int64_t>((span + 999999999) / 1000000000, 1);
    due.push_back(b.m_text + marker + " ... repeated " + std::to_string(b.m_count) + " more " +
                  (b.m_count == 1 ? "time" : "times") + " in " + std::to_string(seconds) + " s");
    b.m_count = 0;
}

void cOpLogRepeat::count(sRepeatBurst& b, std::int64_t now, const char* marker, std::vector<std::string>& due) const
{
    ++b.m_count;
    if (now - b.m_periodStart >= m_limits.m_summaryNs)
    {
        summarise(b, now, marker, due);
        b.m_periodStart = now;
    }
}

void cOpLogRepeat::restartKind(sRepeatedKind& k, std::int64_t now, std::vector<std::string>& due) const
{
    summarise(k.m_burst, k.m_burst.m_last, kOtherValues, due);
    k.m_burst = sRepeatBurst{};
    k.m_burst.m_periodStart = now;
    k.m_burst.m_last = now;
}

cOpLogRepeat::eVerdict cOpLogRepeat::note(const sOpLogEventKey& key, std::int64_t now,
                                          std::vector<std::string>& due)
{
    const std::uint64_t kindHash = kindHashOf(key);
    const std::uint64_t hash = hashOf(key, kindHash);
    sRepeatedEvent* e = find(key, hash, kindHash);
    sRepeatedKind* k = findKind(key, kindHash);
    if (((e == nullptr && m_events.size() >= m_limits.m_maxEvents) ||
         (k == nullptr && m_kinds.size() >= m_limits.m_maxKinds)) &&
        !(m_roomSwept && now - m_lastRoomSweep < kRoomSweepNs))
    {
        // A full table: the ended bursts make room (a sweep moves the
        // entries: both are looked up again).
        sweep(now, due);
        m_roomSwept = m_events.size() >= m_limits.m_maxEvents || m_kinds.size() >= m_limits.m_maxKinds;
        m_lastRoomSweep = now;
        e = find(key, hash, kindHash);
        k = findKind(key, kindHash);
    }

    // (Another kind or event of the same hash keeps its place: this one is
    // not followed.)
    if (k == nullptr && m_kinds.size() < m_limits.m_maxKinds && m_kindAt.emplace(kindHash, m_kinds.size()).second)
    {
        m_kinds.push_back(sRepeatedKind{kindKeyOf(key, kindHash), sRepeatBurst{}});
        k = &m_kinds.back();
        k->m_burst.m_periodStart = now;
    }
    else if (k != nullptr && now - k->m_burst.m_last >= m_limits.m_quietNs)
        restartKind(*k, now, due);
    if (k != nullptr)
        k->m_burst.m_last = now;
    // The kind has written its lines of this burst: nothing more of it is
    // written until it ends.
    const bool kindFull = k != nullptr && k->m_burst.m_written >= m_limits.m_linesPerKind;
    const auto wrote = [k] {
        if (k != nullptr)
            ++k->m_burst.m_written;
        return eVerdict::eWrite;
    };

    if (e != nullptr)
    {
        sRepeatBurst& b = e->m_burst;
        if (now - b.m_last < m_limits.m_quietNs)
        {
            b.m_last = now;
            if (b.m_written < m_limits.m_writtenPerBurst && !kindFull)
            {
                ++b.m_written;
                return wrote();
            }
            count(b, now, "", due);
            return eVerdict::eCounted;
        }
        // The burst ended before this report: its summary, then this
        // report begins the next one.
        summarise(b, b.m_last, "", due);
        b.m_periodStart = now;
        b.m_last = now;
        if (kindFull && !b.m_text.empty())
        {
            // Counted from its first report, summarised with the line
            // written for the event before.
            b.m_written = m_limits.m_writtenPerBurst;
            b.m_count = 1;
            return eVerdict::eCounted;
        }
        b.m_text.clear();
        b.m_written = 1;
        return wrote();
    }

    const bool tableFull = m_events.size() >= m_limits.m_maxEvents;
    if ((kindFull || tableFull) && k != nullptr && !k->m_burst.m_text.empty())
    {
        // Held back: counted by the kind, summarised with its first line.
        if (k->m_burst.m_count == 0)
            k->m_burst.m_periodStart = now;
        count(k->m_burst, now, kOtherValues, due);
        return eVerdict::eCounted;
    }
    if (tableFull || !m_eventAt.emplace(hash, m_events.size()).second)
        return wrote();
    sRepeatedEvent added;
    added.m_key = kindKeyOf(key, kindHash);
    added.m_hash = hash;
    added.m_identity = orEmpty(key.m_identity);
    added.m_burst.m_periodStart = now;
    added.m_burst.m_last = now;
    added.m_burst.m_written = 1;
    m_events.push_back(std::move(added));
    return wrote();
}

void cOpLogRepeat::written(const sOpLogEventKey& key, const char* line, std::size_t length, bool failed)
{
    const std::uint64_t kindHash = kindHashOf(key);
    if (sRepeatedEvent* e = find(key, hashOf(key, kindHash), kindHash))
    {
        if (failed)
        {
            // Counted reports of a line never written would be summarised
            // without it: the event starts afresh with its next report.
            m_events.erase(m_events.begin() + (e - m_events.data()));
            reindex();
        }
        else if (e->m_burst.m_text.empty())
            e->m_burst.m_text.assign(line, length);
    }
    if (sRepeatedKind* k = findKind(key, kindHash))
    {
        if (failed)
            k->m_burst.m_written -= k->m_burst.m_written > 0 ? 1 : 0;
        else if (k->m_burst.m_text.empty())
            k->m_burst.m_text.assign(line, length);
    }
}

void cOpLogRepeat::sweep(std::int64_t now, std::vector<std::string>& due)
{
    // An entry whose burst ended is summarised and dropped, one past its
    // interval summarised; the others are kept in their order.
    bool moved = false;
    const auto sweepTable = [&](auto& table, const char* marker) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < table.size(); ++i)
        {
            sRepeatBurst& b = table[i].m_burst;
            if (now - b.m_last >= m_limits.m_quietNs)
            {
                summarise(b, b.m_last, marker, due);
                continue;
            }
            if (b.m_count > 0 && now - b.m_periodStart >= m_limits.m_summaryNs)
            {
                summarise(b, now, marker, due);
                b.m_periodStart = now;
            }
            if (kept != i)
                table[kept] = std::move(table[i]);
            ++kept;
        }
        moved = moved || kept != table.size();
        table.resize(kept);
    };
    sweepTable(m_events, "");
    sweepTable(m_kinds, kOtherValues);
    if (moved)
        reindex();
}

void cOpLogRepeat::endAll(std::vector<std::string>& due)
{
    for (sRepeatedEvent& e : m_events)
        summarise(e.m_burst, e.m_burst.m_last, "", due);
    for (sRepeatedKind& k : m_kinds)
        summarise(k.m_burst, k.m_burst.m_last, kOtherValues, due);
    m_events.clear();
    m_kinds.clear();
    m_eventAt.clear();
    m_kindAt.clear();
}

bool cOpLogRepeat::counting() const
{
    return std::any_of(m_events.begin(), m_events.end(), [](const sRepeatedEvent& e) { return e.m_burst.m_count > 0; }) ||
           std::any_of(m_kinds.begin(), m_kinds.end(), [](const sRepeatedKind& k) { return k.m_burst.m_count > 0; });
}
} // namespace op

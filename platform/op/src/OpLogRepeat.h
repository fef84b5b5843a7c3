// The operator log's repeat filter: a report of the same event as one
// written a moment ago is counted instead of written, and the count is
// written as one summary line when the burst ends or at a bounded interval.
//
// An event is its report's call site and numbers (source, line, facility,
// severity, event id) and, where the caller gives one, an identity text
// (a pool's name, a status code, an endpoint): never the rest of the text,
// which carries what varies from one report to the next (addresses,
// Call-IDs, handles). The event's kind is the same key without its
// identity: the reports of one call site whatever value they are about.
//
// A burst of an event:
// - its first report is written, and the burst begins;
// - a report of it less than m_quietNs after the burst's last report is
//   written while the burst has written fewer than m_writtenPerBurst lines
//   (reports of one call site may differ in what the key cannot see: the
//   first few are shown whole), counted otherwise;
// - the burst ends once m_quietNs pass without a report of it; a burst
//   that counted reports ends with the summary
//   "<first line> ... repeated N more times in S s";
// - a burst that goes on past m_summaryNs writes its summary then and goes
//   on counting from 0.
//
// A burst of a kind is its reports (of any identity) less than m_quietNs
// apart. While it lasts the kind writes at most m_linesPerKind lines: a
// flood over many values of one kind (every endpoint of a node refused at
// once) is as many lines as a flood of a few. Past them, a report of an
// event already followed is counted in that event's burst; a report of any
// other value is held back, counted by the kind, and the kind's burst ends
// (or passes m_summaryNs) with the summary
//   "<first line of the kind> (this value or others) ... repeated N more times in S s".
// The reports of a new value are held back the same way while the table of
// events is full (m_maxEvents followed at once), once the kind has written
// a line to summarise them with.
//
// At most m_maxEvents events and m_maxKinds kinds are followed at once; a
// report of an event beyond them (once the ended ones are gone) is written
// like any other.
//
// Times are nanoseconds of a clock that never goes back (the operator log
// gives the node's moved monotonic clock). Not thread-safe: the log holds a
// lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace op
{
struct sOpLogRepeatLimits
{
    std::int64_t m_quietNs = 10LL * 1000000000LL;
    std::int64_t m_summaryNs = 60LL * 1000000000LL;
    std::size_t m_maxEvents = 256;
    std::uint32_t m_writtenPerBurst = 10;
    std::size_t m_maxKinds = 256;
    std::uint32_t m_linesPerKind = 100;
};

// What makes reports the same event. The strings are the caller's: read
// during the call only.
struct sOpLogEventKey
{
    const char* m_source = nullptr;
    int m_line = 0;
    int m_facility = 0;
    int m_severity = 0;
    unsigned int m_eventId = 0;
    const char* m_identity = nullptr;   // null or "": no identity
    // A text that is part of the kind, for reports whose call site writes
    // many kinds (the alarm manager's "Alarm raised 217-14 "); null or "":
    // none.
    const char* m_kind = nullptr;
};

class cOpLogRepeat
{
public:
    explicit cOpLogRepeat(const sOpLogRepeatLimits& limits = {});

    enum class eVerdict
    {
        eWrite,     // write the report (the first of a burst, or one not followed)
        eCounted,   // counted: write nothing
    };

    // A report of key at now. Summaries that are due first (the ended burst
    // of the same event or kind, a burst past its interval, the ended
    // bursts given up to make room) are appended to due, to be written
    // before the report.
    eVerdict note(const sOpLogEventKey& key, std::int64_t now, std::vector<std::string>& due);

    // The line written for the report note() answered eWrite for (without
    // its time stamp): what the burst's summary repeats. A line that could
    // not be written is given as failed: the event is not followed, its
    // next report is written again.
    void written(const sOpLogEventKey& key, const char* line, std::size_t length, bool failed);

    // The summaries due at now (ended bursts, bursts past their interval)
    // appended to due; the ended bursts are forgotten.
    void sweep(std::int64_t now, std::vector<std::string>& due);

    // Every burst ended now (at exit): the summaries of those that counted.
    void endAll(std::vector<std::string>& due);

    // True while a burst has counted reports not yet summarised.
    bool counting() const;

    // Events and kinds followed now.
    std::size_t size() const { return m_events.size(); }
    std::size_t kinds() const { return m_kinds.size(); }

private:
    // What an event and its kind have in common.
    struct sKindKey
    {
        std::uint64_t m_hash = 0;      // of the kind
        std::string m_source;
        std::string m_kind;
        int m_line = 0;
        int m_facility = 0;
        int m_severity = 0;
        unsigned int m_eventId = 0;
    };

    // A burst: its first line, its time and what it counted.
    struct sRepeatBurst
    {
        std::string m_text;             // the first line, without its time stamp
        std::int64_t m_periodStart = 0; // the first report, or the last summary
        std::int64_t m_last = 0;        // the last report
        std::uint64_t m_count = 0;      // reports counted since m_periodStart
        std::uint32_t m_written = 0;    // lines written in this burst
    };

    struct sRepeatedEvent
    {
        sKindKey m_key;
        std::uint64_t m_hash = 0;       // of the kind and the identity
        std::string m_identity;
        sRepeatBurst m_burst;
    };

    // The kind's burst: m_text is its first line written, m_count the
    // reports of other values held back, m_periodStart the first of them
    // (or the last summary), m_written the lines of all its events.
    struct sRepeatedKind
    {
        sKindKey m_key;
        sRepeatBurst m_burst;
    };

    static std::uint64_t kindHashOf(const sOpLogEventKey& key);
    static std::uint64_t hashOf(const sOpLogEventKey& key, std::uint64_t kindHash);
    static bool sameKind(const sKindKey& k, const sOpLogEventKey& key, std::uint64_t kindHash);
    static sKindKey kindKeyOf(const sOpLogEventKey& key, std::uint64_t kindHash);
    sRepeatedEvent* find(const sOpLogEventKey& key, std::uint64_t hash, std::uint64_t kindHash);
    sRepeatedKind* findKind(const sOpLogEventKey& key, std::uint64_t kindHash);
    // A report of a kind whose burst ended: its summary, then it begins anew.
    void restartKind(sRepeatedKind& k, std::int64_t now, std::vector<std::string>& due) const;
    // Counts a report in b; its summary when past its interval.
    // marker: what the summary says after the burst's line ("" for an
    // event's own repeats).
    void count(sRepeatBurst& b, std::int64_t now, const char* marker, std::vector<std::string>& due) const;
    void summarise(sRepeatBurst& b, std::int64_t until, const char* marker, std::vector<std::string>& due) const;
    // m_eventAt and m_kindAt made again from the tables.
    void reindex();

    const sOpLogRepeatLimits m_limits;
    std::vector<sRepeatedEvent> m_events;
    std::vector<sRepeatedKind> m_kinds;
    // Where each hash is in m_events and m_kinds (a look-up costs the same
    // whatever the tables hold); made again when entries move.
    std::unordered_map<std::uint64_t, std::size_t> m_eventAt;
    std::unordered_map<std::uint64_t, std::size_t> m_kindAt;
    // The entries last found (looked at before the maps).
    std::size_t m_lastEvent = 0;
    std::size_t m_lastKind = 0;
    // The last sweep made to find room in a full table: a new event finds
    // none for a second after one that found none (no sweep per report).
    std::int64_t m_lastRoomSweep = 0;
    bool m_roomSwept = false;
};
} // namespace op

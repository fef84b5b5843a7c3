// XDM::XdmStatistics: the counters of a provisioning process's session: per
// model category (0-70) the objects at session start and end and those
// created, modified, removed and queried; the commands, errors, database
// and translation-table accesses; and the session's start, current and
// elapsed time (seconds of wibTime). Printed as trace lines (level 2) and
// sent as the statistics record. Owned by the platform adapter's thread.
#pragma once

#include "XdmStatisticsRecord.h"

#include <cstdint>

namespace XDM
{
class XdmStatistics
{
public:
    static constexpr int CATEGORIES = 71;
    // Categories printed (the others are counted only).
    static constexpr int PRINTED_CATEGORIES = 51;

    XdmStatistics() { XdmStatistics::clear(); }
    virtual ~XdmStatistics() = default;

    // Every counter and time 0; true.
    virtual bool clear();

    // Per category; a category outside 0-70 is ignored and reads as 0.
    void setInitialTotal(int category, int32_t value) { put(m_initialTotal, category, value, false); }
    void setFinalTotal(int category, int32_t value) { put(m_finalTotal, category, value, false); }
    void setCreated(int category, int32_t value) { put(m_created, category, value, false); }
    void setModified(int category, int32_t value) { put(m_modified, category, value, false); }
    void setRemoved(int category, int32_t value) { put(m_removed, category, value, false); }
    void setQueried(int category, int32_t value) { put(m_queried, category, value, false); }
    void addInitialTotal(int category, int32_t value) { put(m_initialTotal, category, value, true); }
    void addFinalTotal(int category, int32_t value) { put(m_finalTotal, category, value, true); }
    void addCreated(int category, int32_t value) { put(m_created, category, value, true); }
    void addModified(int category, int32_t value) { put(m_modified, category, value, true); }
    void addRemoved(int category, int32_t value) { put(m_removed, category, value, true); }
    void addQueried(int category, int32_t value) { put(m_queried, category, value, true); }
    int32_t getInitialTotal(int category) const { return at(m_initialTotal, category); }
    int32_t getFinalTotal(int category) const { return at(m_finalTotal, category); }
    int32_t getCreated(int category) const { return at(m_created, category); }
    int32_t getModified(int category) const { return at(m_modified, category); }
    int32_t getRemoved(int category) const { return at(m_removed, category); }
    int32_t getQueried(int category) const { return at(m_queried, category); }

    void setCommandCount(int32_t v) { m_commandCount = v; }
    void setErrorCount(int32_t v) { m_errorCount = v; }
    void setDatabaseAccessCount(int32_t v) { m_databaseAccessCount = v; }
    void setTranslationAccessCount(int32_t v) { m_translationAccessCount = v; }
    void addCommandCount(int32_t v) { m_commandCount += v; }
    void addErrorCount(int32_t v) { m_errorCount += v; }
    void addDatabaseAccessCount(int32_t v) { m_databaseAccessCount += v; }
    void addTranslationAccessCount(int32_t v) { m_translationAccessCount += v; }
    int32_t getCommandCount() const { return m_commandCount; }
    int32_t getErrorCount() const { return m_errorCount; }
    int32_t getDatabaseAccessCount() const { return m_databaseAccessCount; }
    int32_t getTranslationAccessCount() const { return m_translationAccessCount; }

    void setSessionStartTime();
    uint32_t getSessionStartTime() const { return m_sessionStartTime; }
    // Both take the current time and update the elapsed time.
    void setSessionCurrentTime() { updateTimes(); }
    void setSessionElapsedTime() { updateTimes(); }
    uint32_t getSessionCurrentTime();
    uint32_t getSessionElapsedTime();

    // The session starts now, then print.
    bool initialize();
    bool terminate() { return print(); }
    bool event() { return true; }
    // Trace lines of every printed category's changes and of the session
    // counts and times (level 2); the current time is taken in every case.
    bool print();
    // The record: node counts by slot, counts, the time texts as they stand.
    void get(XdmStatistics_t& record) const;

private:
    static void put(int32_t (&list)[CATEGORIES], int category, int32_t value, bool add);
    static int32_t at(const int32_t (&list)[CATEGORIES], int category);
    void updateTimes();

    int32_t m_initialTotal[CATEGORIES];
    int32_t m_finalTotal[CATEGORIES];
    int32_t m_created[CATEGORIES];
    int32_t m_modified[CATEGORIES];
    int32_t m_removed[CATEGORIES];
    int32_t m_queried[CATEGORIES];
    int32_t m_commandCount;
    int32_t m_errorCount;
    int32_t m_databaseAccessCount;
    int32_t m_translationAccessCount;
    uint32_t m_sessionStartTime;
    uint32_t m_sessionCurrentTime;
    uint32_t m_sessionElapsedTime;
};
} // namespace XDM

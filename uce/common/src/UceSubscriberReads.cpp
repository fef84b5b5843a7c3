// Subscriber records kept for the rest of the message that read them.
#include "UceSubscriberReads.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DalChangeWatch.h"
#include "DalDb.h"
#include "DalTableChange.h"

namespace {
// One answer of the library: a look-up by id (the id's text) or by index,
// its result and, when found, the record.
struct sUceKeptSubscriber
{
    bool m_used = false;
    bool m_byIndex = false;
    int32_t m_index = -1;
    char m_id[RSS::RSS_SUBSCRIBER_ID_SIZE] = {};
    int m_rc = RSS::RSS_NO_SUCH_SUBSCRIBER;
    RSS::SubscriberSvc m_rec;
};

// The answers of one task of a thread, under the database file and its
// commit count as they were when the first was kept. A message reads the
// records of two subscribers, seldom more: the oldest answer makes room.
struct sUceSubscriberKeep
{
    static constexpr int kRows = 4;
    uint64_t m_task = 0;
    uint64_t m_commits = 0;
    std::string m_path;
    int m_next = 0;
    sUceKeptSubscriber m_rows[kRows];
};
thread_local sUceSubscriberKeep tUceSubscriberKeep;

// The calling thread's answers, emptied first when the task, the database
// file or its commit count moved; null when none may be kept (no task, or a
// file whose commits cannot be told).
sUceSubscriberKeep* uceSubscriberKeep()
{
    const uint64_t task = DAL::dalCurrentTask();
    if (task == 0) return nullptr;
    const std::string& path = DAL::dalDbPath();
    const uint64_t commits = DAL::dalTableCommits(path);
    if (commits == 0) return nullptr;
    sUceSubscriberKeep& keep = tUceSubscriberKeep;
    if (keep.m_task != task || keep.m_commits != commits || keep.m_path != path) {
        keep.m_task = task;
        keep.m_commits = commits;
        if (keep.m_path != path) keep.m_path = path;
        for (sUceKeptSubscriber& row : keep.m_rows) row.m_used = false;
        keep.m_next = 0;
    }
    return &keep;
}

sUceKeptSubscriber* uceKeptById(sUceSubscriberKeep& keep, const char* id)
{
    for (sUceKeptSubscriber& row : keep.m_rows)
        if (row.m_used && !row.m_byIndex && std::strcmp(row.m_id, id) == 0) return &row;
    return nullptr;
}

sUceKeptSubscriber* uceKeptByIndex(sUceSubscriberKeep& keep, int32_t index)
{
    for (sUceKeptSubscriber& row : keep.m_rows)
        if (row.m_used && row.m_byIndex && row.m_index == index) return &row;
    return nullptr;
}

// What the library answered, kept when it is an answer about the data (the
// record, or that there is none) and not a failure.
void uceKeepAnswer(sUceSubscriberKeep& keep, bool byIndex, int32_t index, const char* id, int rc,
                   const RSS::SubscriberSvc& rec)
{
    if (rc != RSS::RSS_OK && rc != RSS::RSS_NO_SUCH_SUBSCRIBER) return;
    sUceKeptSubscriber& row = keep.m_rows[keep.m_next];
    keep.m_next = (keep.m_next + 1) % sUceSubscriberKeep::kRows;
    row.m_used = true;
    row.m_byIndex = byIndex;
    row.m_index = index;
    if (!byIndex) std::memcpy(row.m_id, id, std::strlen(id) + 1);
    row.m_rc = rc;
    if (rc == RSS::RSS_OK) row.m_rec = rec;
}

// The business group a record names, as the library reads it: a decimal
// number from 0 to INT32_MAX and nothing else, or -1.
int32_t uceBgIdOf(const RSS::SubscriberSvc& rec)
{
    const char* text = rec.m_BusinessGroupId;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return (end == text || *end != '\0' || v < 0 || v > INT32_MAX) ? -1 : static_cast<int32_t>(v);
}
}  // namespace

int uceReadSubscriber(RSS::SubscriberSvc& rec)
{
    // Ids that are no text and records named by neither get the library's
    // own answer.
    const bool byId = std::memchr(rec.m_SubscriberID, '\0', sizeof rec.m_SubscriberID) != nullptr &&
                      rec.m_SubscriberID[0] != '\0';
    const bool byIndex = !byId && rec.m_SubscriberID[0] == '\0' && rec.m_SubscriberIndex >= 0;
    sUceSubscriberKeep* keep = byId || byIndex ? uceSubscriberKeep() : nullptr;
    if (keep == nullptr) return RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    // The key is taken before the read: a record found fills rec whole.
    const int32_t index = rec.m_SubscriberIndex;
    char id[sizeof rec.m_SubscriberID] = {};
    if (byId) std::memcpy(id, rec.m_SubscriberID, sizeof id);
    if (const sUceKeptSubscriber* kept = byId ? uceKeptById(*keep, id) : uceKeptByIndex(*keep, index)) {
        if (kept->m_rc == RSS::RSS_OK) rec = kept->m_rec;
        return kept->m_rc;
    }
    const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
    uceKeepAnswer(*keep, byIndex, index, id, rc, rec);
    return rc;
}

int uceReadSubscriberBgId(const char* dn, int32_t& bgId)
{
    sUceSubscriberKeep* keep = dn != nullptr && dn[0] != '\0' && std::strlen(dn) < RSS::RSS_SUBSCRIBER_ID_SIZE
                                   ? uceSubscriberKeep()
                                   : nullptr;
    if (keep == nullptr) return RSS::SubSvcTblModifier::getSubSvcBgId(dn, bgId);
    const sUceKeptSubscriber* kept = uceKeptById(*keep, dn);
    if (kept == nullptr) {
        // The whole record is read, so that the message's other reads of
        // the subscriber find it: its outcome is the group's (the same
        // look-up by id), except a failure, which the group's own read
        // answers.
        RSS::SubscriberSvc rec;
        std::memcpy(rec.m_SubscriberID, dn, std::strlen(dn) + 1);
        const int rc = RSS::SubSvcTblModifier::readSubSvcEntry(rec);
        if (rc != RSS::RSS_OK && rc != RSS::RSS_NO_SUCH_SUBSCRIBER) return RSS::SubSvcTblModifier::getSubSvcBgId(dn, bgId);
        uceKeepAnswer(*keep, false, -1, dn, rc, rec);
        kept = uceKeptById(*keep, dn);
    }
    if (kept->m_rc == RSS::RSS_OK) bgId = uceBgIdOf(kept->m_rec);
    return kept->m_rc;
}

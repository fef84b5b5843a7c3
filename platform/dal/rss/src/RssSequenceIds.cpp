// The data versions of a subscriber profile: the sequence ids of its
// subscriber data and of its SIP data, which a registering device compares
// with the versions it holds.
#include "RssSubscriber.h"

#include "DalNodeDb.h"

namespace RSS
{
namespace
{
// Holds one row per subscriber index. Reader and writers each pass this schema when they ask for
// the connection, so whichever runs first can rely on the table.
const char* const kSeqSchema =
    "CREATE TABLE IF NOT EXISTS rss_sequence_ids("
    " subscriber_index INTEGER PRIMARY KEY,"
    " sub_seq_id INTEGER NOT NULL,"
    " sip_seq_id INTEGER NOT NULL)";
// Counts in one statement, with no separate read whose value could go stale before the write.
// Without a row it stores (1, 0); a row of (7, 3) becomes (8, 3), the SIP id untouched.
const char* const kIncrement = "INSERT INTO rss_sequence_ids(subscriber_index, sub_seq_id, sip_seq_id) VALUES(?, 1, 0)"
                               " ON CONFLICT(subscriber_index) DO UPDATE SET sub_seq_id = rss_sequence_ids.sub_seq_id + 1";
} // namespace

const char* SubSvcTblModifier::sequenceIdsSchema() { return kSeqSchema; }
const char* SubSvcTblModifier::incrementSequenceIdStatement() { return kIncrement; }

// Both outputs are written only on RSS_OK; on any other result they keep the caller's values.
int SubSvcTblModifier::getSequenceIds(const SubscriberSvc& rec, uint32_t& subSeqId, uint32_t& sipSeqId)
{
    if (rec.m_SubscriberIndex < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSeqSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT sub_seq_id, sip_seq_id FROM rss_sequence_ids WHERE subscriber_index = ?1");
    if (!st.bind(static_cast<int64_t>(rec.m_SubscriberIndex)))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    // No row means that no version was ever stored for this index, which is reported apart from a
    // stored 0. The subscriber's own record is not looked up.
    if (rc == DAL::eDalRow::DONE)
        return RSS_NO_SUCH_SUBSCRIBER;
    if (rc != DAL::eDalRow::ROW)
        return RSS_DB_FAILURE;
    // SQLite keeps 64-bit integers, so the cast wraps: 4294967295 incremented once is stored as
    // 4294967296 and read back as 0.
    subSeqId = static_cast<uint32_t>(st.columnInt64(0));
    sipSeqId = static_cast<uint32_t>(st.columnInt64(1));
    return RSS_OK;
}

// Overwrites both ids without comparing them with the stored ones, so a version can also go down.
int SubSvcTblModifier::setSequenceIds(int32_t profileId, uint32_t subSeqId, uint32_t sipSeqId)
{
    if (profileId < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSeqSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_sequence_ids(subscriber_index, sub_seq_id, sip_seq_id)"
                             " VALUES(?1, ?2, ?3) ON CONFLICT(subscriber_index) DO UPDATE SET"
                             " sub_seq_id = excluded.sub_seq_id, sip_seq_id = excluded.sip_seq_id");
    // Widening to 64 bits keeps ids above 2147483647 positive. A failed bind skips the run,
    // leaving the row as it was.
    return st.bind(static_cast<int64_t>(profileId), static_cast<int64_t>(subSeqId), static_cast<int64_t>(sipSeqId)) &&
                   st.run()
               ? RSS_OK
               : RSS_DB_FAILURE;
}

// The new id is not returned; getSequenceIds reads it.
int SubSvcTblModifier::incrementSequenceId(const SubscriberSvc& rec)
{
    if (rec.m_SubscriberIndex < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSeqSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, kIncrement);
    return st.bind(static_cast<int64_t>(rec.m_SubscriberIndex)) && st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

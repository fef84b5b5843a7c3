// Registration status of subscribers' endpoints in the node database.
#include "RssSubStatus.h"

#include "DalNodeDb.h"
#include "RssSubscriber.h"

#include <cstring>

namespace RSS
{
namespace
{
// The rows are kept in the order of their key alone (no row number): a
// registration's write then changes one tree of the file, not the table's
// and its key's index. A file made before keeps the table it has; the
// statements below read and write both alike. The update mask is 64 bits
// wide (BIGINT: a server's INTEGER has 32).
const char* const kStatusSchema =
    "CREATE TABLE IF NOT EXISTS rss_sub_status(subscriber_index INTEGER NOT NULL, endpoint_index INTEGER NOT NULL,"
    " state_flags INTEGER NOT NULL DEFAULT 0, update_mask BIGINT NOT NULL DEFAULT 0,"
    " contact_registered INTEGER NOT NULL DEFAULT 0, application_type INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY(subscriber_index, endpoint_index)) WITHOUT ROWID";

// The registrar's write of a status, with or without its state flags: each
// its thread's kept statement (one a registration).
const char* const kUpsertWithFlags = "INSERT INTO rss_sub_status VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                                     " ON CONFLICT(subscriber_index, endpoint_index) DO UPDATE SET"
                                     " state_flags = ?3, update_mask = ?4, contact_registered = ?5,"
                                     " application_type = ?6";
const char* const kUpsertKeepingFlags = "INSERT INTO rss_sub_status VALUES(?1, ?2, 0, ?4, ?5, ?6)"
                                        " ON CONFLICT(subscriber_index, endpoint_index) DO UPDATE SET"
                                        " update_mask = ?4, contact_registered = ?5, application_type = ?6";

// The same changes of a row that is there: the endpoints' rows are made
// when the node starts (and at an endpoint's first registration), so a
// registration mostly finds its row. The update looks the key up once; the
// insert above looks it up, finds it taken and looks it up again for its
// update. When no row was changed the insert above runs (it makes the row,
// or changes one another connection made in between).
const char* const kUpdateWithFlags = "UPDATE rss_sub_status SET state_flags = ?3, update_mask = ?4,"
                                     " contact_registered = ?5, application_type = ?6"
                                     " WHERE subscriber_index = ?1 AND endpoint_index = ?2";
const char* const kUpdateKeepingFlags = "UPDATE rss_sub_status SET update_mask = ?4, contact_registered = ?5,"
                                        " application_type = ?6 WHERE subscriber_index = ?1 AND endpoint_index = ?2";

// The update mask bit that carries the registration state.
constexpr uint64_t kMaskRegistrationState = 2;

DAL::cDalConnection* statusConnection() { return DAL::dalNodeConnection(kStatusSchema); }
} // namespace

int SubStatusTblModifier::updateRSSRegistrationStatus(const SubStatus& status, int32_t subscriberIndex,
                                                      int32_t primaryEndpointIndex, bool contactRegistered,
                                                      int32_t applicationType)
{
    if (subscriberIndex < 0 || primaryEndpointIndex < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = statusConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // The state flags change only when the mask names them.
    const bool flags = (status.m_updateMask & kMaskRegistrationState) != 0;
    int64_t changed = 0;
    const auto write = [&](const char* sql) {
        DAL::cDalNodeStmt st(db, sql, DAL::cDalNodeStmt::KEPT);
        const bool ran = st.bind(subscriberIndex, primaryEndpointIndex, status.m_stateFlags,
                                 static_cast<int64_t>(status.m_updateMask), contactRegistered ? 1 : 0,
                                 applicationType) &&
                         st.run();
        changed = ran ? st.changes() : 0;
        return ran;
    };
    if (!write(flags ? kUpdateWithFlags : kUpdateKeepingFlags))
        return RSS_DB_FAILURE;
    if (changed > 0)
        return RSS_OK;
    return write(flags ? kUpsertWithFlags : kUpsertKeepingFlags) ? RSS_OK : RSS_DB_FAILURE;
}

int SubStatusTblModifier::readRSSRegistrationStatus(int32_t subscriberIndex, int32_t primaryEndpointIndex,
                                                    SubStatus& status, bool& contactRegistered,
                                                    int32_t& applicationType)
{
    if (subscriberIndex < 0 || primaryEndpointIndex < 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = statusConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT state_flags, update_mask, contact_registered, application_type FROM rss_sub_status"
                             " WHERE subscriber_index = ?1 AND endpoint_index = ?2");
    if (!st.bind(subscriberIndex, primaryEndpointIndex))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    status = SubStatus{};
    status.m_stateFlags = st.columnInt(0);
    status.m_updateMask = static_cast<uint64_t>(st.columnInt64(1));
    contactRegistered = st.columnInt(2) != 0;
    applicationType = st.columnInt(3);
    return RSS_OK;
}
} // namespace RSS

namespace RSS
{
int SubStatusTblModifier::readSubStatusEntry(RssUpdateTypeEnum, SubStatus& status)
{
    if (status.m_SubscriberID[0] == '\0' ||
        std::memchr(status.m_SubscriberID, '\0', sizeof status.m_SubscriberID) == nullptr)
        return RSS_BAD_ARGUMENT;
    SubscriberSvc subscriber;
    std::memcpy(subscriber.m_SubscriberID, status.m_SubscriberID, sizeof status.m_SubscriberID);
    const int found = SubSvcTblModifier::readSubSvcEntry(subscriber);
    if (found != RSS_OK)
        return found;
    DAL::cDalConnection* db = statusConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT state_flags, update_mask FROM rss_sub_status WHERE subscriber_index = ?1"
                             " ORDER BY endpoint_index LIMIT 1");
    if (!st.bind(subscriber.m_SubscriberIndex))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    status.m_stateFlags = st.columnInt(0);
    status.m_updateMask = static_cast<uint64_t>(st.columnInt64(1));
    return RSS_OK;
}
} // namespace RSS

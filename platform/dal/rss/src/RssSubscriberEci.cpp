// The ECI text of subscribers, kept beside the subscriber records by id.
#include "RssSideTables.h"
#include "RssSubscriber.h"

#include "DalNodeDb.h"

#include <cstring>

namespace RSS
{
namespace
{
// Stores one ECI text per subscriber id in a table of its own and reads it back into a caller's
// buffer. The reader hands its query to rssReadSideText, the helper it shares with the
// business-group extension.
const char* const kEciTableSchema = "CREATE TABLE IF NOT EXISTS rss_subscriber_eci("
                               " subscriber_id TEXT PRIMARY KEY,"
                               " eci TEXT NOT NULL DEFAULT '')";

bool eciKeyUsable(const char* id) { return id != nullptr && *id != '\0' && std::strlen(id) < RSS_SUBSCRIBER_ID_SIZE; }
} // namespace

int SubSvcTblModifier::getSubSvcEci(const char* id, char* eci, std::size_t size)
{
    if (!eciKeyUsable(id) || eci == nullptr || size == 0)
        return RSS_BAD_ARGUMENT;
    // Cleared before the database is asked, so after a failed connection or a missing row the
    // caller holds an empty text.
    eci[0] = '\0';
    DAL::cDalConnection* db = DAL::dalNodeConnection(kEciTableSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    // An empty stored ECI is filtered out by the query and so is answered like a missing row, with
    // RSS_NO_SUCH_SUBSCRIBER.
    return rssReadSideText(db, "SELECT eci FROM rss_subscriber_eci WHERE subscriber_id = ?1 AND eci <> ''", id, eci,
                           size);
}

int rssSeedSubscriberEci(const char* id, const char* eci)
{
    if (!eciKeyUsable(id) || eci == nullptr || std::strlen(eci) >= RSS_ECI_SIZE)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kEciTableSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_subscriber_eci(subscriber_id, eci) VALUES(?1, ?2)"
                             " ON CONFLICT(subscriber_id) DO UPDATE SET eci = excluded.eci");
    if (!st.bind(id, eci))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

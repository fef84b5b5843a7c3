// Subscriber data read from the node database.
#include "RssSubscriber.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <algorithm>
#include <cstring>

namespace RSS
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_subscriber("
    " subscriber_index INTEGER PRIMARY KEY,"
    " subscriber_dn TEXT NOT NULL)";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }
} // namespace

int SubSvcTblModifier::readSubSvcEntry(SubscriberSvc& rec)
{
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT subscriber_dn FROM rss_subscriber WHERE subscriber_index = ?1");
    if (!st.ok() || sqlite3_bind_int(st.get(), 1, rec.m_subscriberIndex) != SQLITE_OK)
        return RSS_DB_FAILURE;
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE)
        return RSS_NO_SUCH_SUBSCRIBER;
    if (rc != SQLITE_ROW)
        return RSS_DB_FAILURE;
    const unsigned char* dn = sqlite3_column_text(st.get(), 0);
    const int len = sqlite3_column_bytes(st.get(), 0);
    const std::size_t n = (dn == nullptr || len < 0) ? 0
                          : std::min<std::size_t>(static_cast<std::size_t>(len), sizeof(rec.m_subscriberDN) - 1);
    if (n != 0)
        std::memcpy(rec.m_subscriberDN, dn, n);
    rec.m_subscriberDN[n] = '\0';
    return RSS_OK;
}

int rssSeedSubscriber(int32_t subscriberIndex, const char* dn)
{
    if (dn == nullptr || std::strlen(dn) >= RSS_SUBSCRIBER_DN_SIZE)
        return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO rss_subscriber(subscriber_index, subscriber_dn) VALUES(?1, ?2)");
    if (!st.ok() || sqlite3_bind_int(st.get(), 1, subscriberIndex) != SQLITE_OK ||
        sqlite3_bind_text(st.get(), 2, dn, -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return RSS_DB_FAILURE;
    return sqlite3_step(st.get()) == SQLITE_DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

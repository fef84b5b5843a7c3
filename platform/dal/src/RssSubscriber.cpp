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
    if (!st.bind(rec.m_subscriberIndex))
        return RSS_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW)
        return rc == DAL::cDalStmt::STEP_DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    st.columnText(0, rec.m_subscriberDN);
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
    if (!st.bind(subscriberIndex, dn))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

// Numbering facts of subscribers: the public-number indicator and the
// business-group extension, kept beside the subscriber records.
#include "RssSideTables.h"
#include "RssSubscriber.h"

#include "DalNodeDb.h"

#include <cstring>

namespace RSS
{
namespace
{
// Stores a public-number indicator and a business-group extension in one row per subscriber id.
// The indicator has its own reader, while the extension goes through rssReadSideText, which turns
// a one-text query into a result code. Seeding replaces both values of a row together, so a caller
// that changes one must pass the other as well.
const char* const kNumberSchema = "CREATE TABLE IF NOT EXISTS rss_subscriber_number("
                                  " subscriber_id TEXT PRIMARY KEY,"
                                  " public_number INTEGER NOT NULL DEFAULT 0,"
                                  " bg_ext TEXT NOT NULL DEFAULT '')";

bool usableId(const char* id) { return id != nullptr && *id != '\0' && std::strlen(id) < RSS_SUBSCRIBER_ID_SIZE; }
} // namespace

DAL::cDalConnection* rssNumberConnection() { return DAL::dalNodeConnection(kNumberSchema); }

// A subscriber without a row counts as not public: the answer is RSS_OK with 0. Only a failed step
// is a database failure, and the stored number is reduced to 0 or 1.
int rssReadPublicNumber(const char* id, uint8_t& publicNumber)
{
    publicNumber = 0;
    if (!usableId(id))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = rssNumberConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT public_number FROM rss_subscriber_number WHERE subscriber_id = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(id))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::ROW)
        publicNumber = st.columnInt(0) != 0 ? 1 : 0;
    return rc == DAL::eDalRow::FAILED ? RSS_DB_FAILURE : RSS_OK;
}

// An empty extension is treated as none and gives RSS_NO_SUCH_SUBSCRIBER.
int SubSvcTblModifier::getSubSvcBgExt(const char* dn, char* ext, std::size_t size)
{
    if (!usableId(dn) || ext == nullptr || size == 0)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = rssNumberConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    return rssReadSideText(db, "SELECT bg_ext FROM rss_subscriber_number WHERE subscriber_id = ?1 AND bg_ext <> ''", dn,
                           ext, size);
}

// The query must take the id as its one parameter and give the text as its first column. The
// output is written only on success.
int rssReadSideText(DAL::cDalConnection* db, const char* sql, const char* id, char* out, std::size_t size)
{
    DAL::cDalNodeStmt st(db, sql);
    if (!st.bind(id))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    // Refuses a text that would be cut: with a size of 4, "201" fits with its terminating zero,
    // and a text of four bytes is refused.
    if (st.columnBytes(0) >= size)
        return RSS_BAD_ARGUMENT;
    st.columnText(0, out, size);
    return RSS_OK;
}

int rssSeedSubscriberNumber(const char* id, bool publicNumber, const char* bgExt)
{
    if (!usableId(id) || bgExt == nullptr || std::strlen(bgExt) >= RSS_SUBSCRIBER_ID_SIZE)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = rssNumberConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_subscriber_number(subscriber_id, public_number, bg_ext)"
                             " VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(subscriber_id) DO UPDATE SET"
                             " public_number = excluded.public_number, bg_ext = excluded.bg_ext");
    if (!st.bind(id, publicNumber ? 1 : 0, bgExt))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

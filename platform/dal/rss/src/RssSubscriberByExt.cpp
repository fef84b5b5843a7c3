// A subscriber found by its business-group extension and the name of its
// business group: an extension is unique only inside its group, so the two
// together name one subscriber.
#include "RssBusinessGroup.h"
#include "RssSubscriber.h"

#include "DalNodeDb.h"

#include <cstring>

namespace RSS
{
namespace
{
// The look-up reads the tables of the subscriber, numbering and
// business-group data; their owners create them, so this connection runs no
// schema of its own.
const char* const kNoSchema = "";

// The three tables that must exist (a node where one was never written has
// no subscriber to find).
constexpr const char* kTablesRead[] = {"rss_subscriber", "rss_subscriber_number", "rss_business_group"};

const char* const kByExtension =
    "SELECT s.subscriber_id FROM rss_subscriber_number n"
    " JOIN rss_subscriber s ON s.subscriber_id = n.subscriber_id"
    " JOIN rss_business_group g ON s.bg_id <> '' AND CAST(s.bg_id AS INTEGER) = g.bg_id"
    " WHERE n.bg_ext = ?1 AND g.name = ?2"
    " ORDER BY s.subscriber_index LIMIT 1";
// The same on a server, which refuses a cast of text that is no number
// (a group id is decimal text): the cast is taken only for digits.
const char* const kByExtensionOnServer =
    "SELECT s.subscriber_id FROM rss_subscriber_number n"
    " JOIN rss_subscriber s ON s.subscriber_id = n.subscriber_id"
    " JOIN rss_business_group g"
    " ON g.bg_id = CASE WHEN s.bg_id ~ '^[0-9]{1,18}$' THEN CAST(s.bg_id AS BIGINT) END"
    " WHERE n.bg_ext = ?1 AND g.name = ?2"
    " ORDER BY s.subscriber_index LIMIT 1";

bool usableText(const char* text, std::size_t size)
{
    return text != nullptr && *text != '\0' && std::strlen(text) < size;
}
} // namespace

int SubSvcTblModifier::readSubscriberFromExt(const char* ext, const char* bgName, SubscriberSvc& rec)
{
    if (!usableText(ext, RSS_SUBSCRIBER_ID_SIZE) || !usableText(bgName, RSS_BG_NAME_SIZE))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kNoSchema);
    if (db == nullptr)
        return RSS_DB_FAILURE;
    for (const char* table : kTablesRead)
    {
        const int has = DAL::dalNodeHasTable(db, table);
        if (has < 0)
            return RSS_DB_FAILURE;
        if (has == 0)
            return RSS_NO_SUCH_SUBSCRIBER;
    }
    SubscriberSvc found;
    {
        DAL::cDalNodeStmt st(db, db->engine() == DAL::eDalEngine::POSTGRES ? kByExtensionOnServer : kByExtension);
        if (!st.bind(ext, bgName))
            return RSS_DB_FAILURE;
        const DAL::eDalRow rc = st.step();
        if (rc != DAL::eDalRow::ROW)
            return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
        st.columnText(0, found.m_SubscriberID, sizeof found.m_SubscriberID);
    }
    const int rc = readSubSvcEntry(found);
    if (rc == RSS_OK)
        rec = found;
    return rc;
}
} // namespace RSS

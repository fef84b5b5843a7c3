// Access facts of subscribers: the connection type and administrative state
// kept beside the subscriber records, and the hunt-group flags, which follow
// the hunt-group tables (a pilot owns its group's row, a member has rows in
// the member table).
#include "RssSubscriber.h"

#include "DalNodeDb.h"
#include "MlhgTbl.h"
#include "RssKeysetLines.h"

#include <cstdio>
#include <cstring>

namespace RSS
{
namespace
{
// Keeps a connection type and an administrative state for a subscriber id in one table, and fills
// the matching fields of a subscriber record from it. The reader sets defaults, lays the stored
// row over them when there is one, and then asks the hunt-group and keyset modules about the same
// id for the three flags. The seeding function writes or replaces the row. Both refuse an unusable
// id before they touch the database.
const char* const kAccessSchema = "CREATE TABLE IF NOT EXISTS rss_subscriber_access("
                                  " subscriber_id TEXT PRIMARY KEY,"
                                  " connection_type TEXT NOT NULL DEFAULT '',"
                                  " admin_state TEXT NOT NULL DEFAULT '1')";

DAL::cDalConnection* accessConnection() { return DAL::dalNodeConnection(kAccessSchema); }

// The length must be strictly below the size, which leaves a byte for the terminating zero in a
// buffer of RSS_SUBSCRIBER_ID_SIZE bytes.
bool accessUsableId(const char* id) { return id != nullptr && *id != '\0' && std::strlen(id) < RSS_SUBSCRIBER_ID_SIZE; }
} // namespace

// A subscriber without a row is no error: the answer is RSS_OK with an empty connection type and
// state "1". Callers that must tell "no row" apart have to look at the empty type.
int rssReadSubscriberAccess(const char* id, SubscriberSvc& rec)
{
    // Defaults first: a failed read leaves a device that is not blocked.
    rec.m_ConnectionType[0] = '\0';
    std::snprintf(rec.m_AdminState, sizeof rec.m_AdminState, "1");
    rec.m_MlhgOwnerFlag = 0;
    rec.m_MlhgMemberFlag = 0;
    rec.m_KeysetFlag = 0;
    if (!accessUsableId(id))
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = accessConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT connection_type, admin_state FROM rss_subscriber_access WHERE subscriber_id = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(id))
        return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::FAILED)
        return RSS_DB_FAILURE;
    if (rc == DAL::eDalRow::ROW)
    {
        st.columnText(0, rec.m_ConnectionType, sizeof rec.m_ConnectionType);
        st.columnText(1, rec.m_AdminState, sizeof rec.m_AdminState);
    }
    rec.m_MlhgOwnerFlag = MLHG::isMlhgGroup(id) ? 1 : 0;
    rec.m_MlhgMemberFlag = MLHG::isMlhgMemberOfAnyGroup(id) ? 1 : 0;
    SubscriberSvc keyset;
    // Copies the terminating zero too; the id check above bounds the length.
    std::memcpy(keyset.m_SubscriberID, id, std::strlen(id) + 1);
    rec.m_KeysetFlag = isSubKeyset(keyset) ? 1 : 0;
    return RSS_OK;
}

int rssSeedSubscriberAccess(const char* id, const char* connectionType, const char* adminState)
{
    // The limits are the sizes of the record's own fields, so a text accepted here fits when it is
    // read back.
    if (!accessUsableId(id) || connectionType == nullptr || adminState == nullptr ||
        std::strlen(connectionType) >= sizeof SubscriberSvc::m_ConnectionType ||
        std::strlen(adminState) >= sizeof SubscriberSvc::m_AdminState)
        return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = accessConnection();
    if (db == nullptr)
        return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_subscriber_access(subscriber_id, connection_type, admin_state)"
                             " VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(subscriber_id) DO UPDATE SET"
                             " connection_type = excluded.connection_type, admin_state = excluded.admin_state");
    if (!st.bind(id, connectionType, adminState))
        return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

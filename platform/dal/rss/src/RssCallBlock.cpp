// The call-completion block of subscribers, kept in the node database:
//   rss_call_block(dn PK, status, stored_sec)
#include <cstring>

#include "DalNodeDb.h"
#include "RssSubscriber.h"

namespace RSS
{
namespace
{
// dn is the key, so a subscriber has at most one call block and a newer one replaces it.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_call_block("
    " dn TEXT PRIMARY KEY,"
    " status INTEGER NOT NULL,"
    " stored_sec BIGINT NOT NULL)";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

// strnlen looks at no more than 42 bytes, so a text without a terminator is not followed further.
// 41 characters pass, 42 or more are refused.
bool validDn(const char* dn) { return dn != nullptr && dn[0] != '\0' && ::strnlen(dn, 42) <= 41; }
} // namespace

// status and storedSec are set only together with RSS_OK. A subscriber without a stored block gets
// RSS_NO_SUCH_SUBSCRIBER, even if the subscriber itself exists elsewhere.
int SubSvcTblModifier::getCallBlockInfoFromSharedMem(const char* dn, uint8_t& status, int64_t& storedSec)
{
    if (!validDn(dn)) return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT status, stored_sec FROM rss_call_block WHERE dn = ?1",
                             DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(dn)) return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW) return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    // setCallBlockInfo stores a uint8_t widened to int, so narrowing its value back loses nothing.
    status = static_cast<uint8_t>(st.columnInt(0));
    storedSec = st.columnInt64(1);
    return RSS_OK;
}

int SubSvcTblModifier::setCallBlockInfo(const char* dn, uint8_t status, int64_t storedSec)
{
    if (!validDn(dn)) return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return RSS_DB_FAILURE;
    // Status and time are replaced in one statement, so a reader cannot pair a new status with an
    // old time.
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_call_block(dn, status, stored_sec) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(dn) DO UPDATE SET"
                             " status = excluded.status, stored_sec = excluded.stored_sec");
    if (!st.bind(dn, static_cast<int>(status), storedSec)) return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

// The call-completion block of subscribers, kept in the node database:
//   rss_call_block(dn PK, status, stored_sec)
#include <cstring>

#include "DalDb.h"
#include "DalStmt.h"
#include "RssSubscriber.h"

namespace RSS
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS rss_call_block("
    " dn TEXT PRIMARY KEY,"
    " status INTEGER NOT NULL,"
    " stored_sec INTEGER NOT NULL)";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

bool validDn(const char* dn) { return dn != nullptr && dn[0] != '\0' && ::strnlen(dn, 42) <= 41; }
} // namespace

int SubSvcTblModifier::getCallBlockInfoFromSharedMem(const char* dn, uint8_t& status, int64_t& storedSec)
{
    if (!validDn(dn)) return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT status, stored_sec FROM rss_call_block WHERE dn = ?1",
                         DAL::cDalStmt::ANSWERED);
    if (!st.bind(dn)) return RSS_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW) return rc == DAL::cDalStmt::STEP_DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    status = static_cast<uint8_t>(st.columnInt(0));
    storedSec = st.columnInt64(1);
    return RSS_OK;
}

int SubSvcTblModifier::setCallBlockInfo(const char* dn, uint8_t status, int64_t storedSec)
{
    if (!validDn(dn)) return RSS_BAD_ARGUMENT;
    sqlite3* db = connection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO rss_call_block(dn, status, stored_sec) VALUES(?1, ?2, ?3)");
    if (!st.bind(dn, static_cast<int>(status), storedSec)) return RSS_DB_FAILURE;
    return st.run() ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

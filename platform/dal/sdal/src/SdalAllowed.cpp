// Services the node refuses while it works without the central service
// data, table sdal_standalone_refused(service_id PK).
#include "SdalSvcData.h"

#include "DalDb.h"
#include "DalStmt.h"

namespace SDAL
{
namespace
{
const char* const kRefusedSchema =
    "CREATE TABLE IF NOT EXISTS sdal_standalone_refused(service_id INTEGER PRIMARY KEY)";

sqlite3* refusedConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kRefusedSchema); }
} // namespace

int SdalSvcDataModifier::isServiceAllowed(int32_t serviceId, bool& allowed)
{
    sqlite3* db = refusedConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT 1 FROM sdal_standalone_refused WHERE service_id = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(serviceId)) return SDAL_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc == DAL::cDalStmt::STEP_ROW) allowed = false;
    else if (rc != DAL::cDalStmt::STEP_DONE) return SDAL_DB_FAILURE;
    return SDAL_OK;
}

int sdalSeedStandaloneRefusal(int32_t serviceId, bool refused)
{
    sqlite3* db = refusedConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    DAL::cDalStmt st(db, refused ? "INSERT OR REPLACE INTO sdal_standalone_refused(service_id) VALUES(?1)"
                                 : "DELETE FROM sdal_standalone_refused WHERE service_id = ?1");
    if (!st.bind(serviceId)) return SDAL_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? SDAL_OK : SDAL_DB_FAILURE;
}
} // namespace SDAL

// Services the node refuses while it works without the central service
// data, table sdal_standalone_refused(service_id PK).
#include "SdalSvcData.h"

#include "DalNodeDb.h"

namespace SDAL
{
namespace
{
const char* const kRefusedSchema =
    "CREATE TABLE IF NOT EXISTS sdal_standalone_refused(service_id INTEGER PRIMARY KEY)";

DAL::cDalConnection* refusedConnection() { return DAL::dalNodeConnection(kRefusedSchema); }
} // namespace

int SdalSvcDataModifier::isServiceAllowed(int32_t serviceId, bool& allowed)
{
    DAL::cDalConnection* db = refusedConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT 1 FROM sdal_standalone_refused WHERE service_id = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(serviceId)) return SDAL_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::ROW) allowed = false;
    else if (rc != DAL::eDalRow::DONE) return SDAL_DB_FAILURE;
    return SDAL_OK;
}

int sdalSeedStandaloneRefusal(int32_t serviceId, bool refused)
{
    DAL::cDalConnection* db = refusedConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, refused ? "INSERT INTO sdal_standalone_refused(service_id) VALUES(?1)"
                                       " ON CONFLICT(service_id) DO NOTHING"
                                     : "DELETE FROM sdal_standalone_refused WHERE service_id = ?1");
    if (!st.bind(serviceId)) return SDAL_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? SDAL_OK : SDAL_DB_FAILURE;
}
} // namespace SDAL

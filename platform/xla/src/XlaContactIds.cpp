/*
 * Finds the highest binding id in the contact table: 0 when the table is empty, -1 without a
 * connection.
 */
#include "XlaContactIds.h"

#include "DalStmt.h"
#include "XlaDb.h"

#include <cstdint>

namespace XLA
{
int32_t xlaHighestContactId()
{
    sqlite3* db = xlaEndpointConnection();
    if (db == nullptr)
        return -1;
    // No contact table yet: no contact.
    DAL::cDalStmt exists(db, "SELECT 1 FROM reg.sqlite_master WHERE type = 'table' AND name = 'xla_contact'");
    if (exists.step() != DAL::cDalStmt::STEP_ROW)
        return 0;
    DAL::cDalStmt st(db, "SELECT IFNULL(MAX(binding_id), 0) FROM reg.xla_contact");
    if (st.step() != DAL::cDalStmt::STEP_ROW)
        return -1;
    const int64_t id = st.columnInt64(0);
    // Clamped to int32_t: a stored 3000000000 comes back as 2147483647, a negative maximum as 0.
    return id < 0 ? 0 : (id > INT32_MAX ? INT32_MAX : static_cast<int32_t>(id));
}
} // namespace XLA

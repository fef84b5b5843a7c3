// Static feature presentations in the node database.
#include "FsnStaticFeature.h"

#include "DalDb.h"
#include "DalStmt.h"

namespace FSNAPI
{
namespace
{
const char* const kFsnSchema = "CREATE TABLE IF NOT EXISTS fsn_static_feature(dn TEXT PRIMARY KEY, "
                            "phone_type INTEGER NOT NULL DEFAULT 0, device_type INTEGER NOT NULL DEFAULT 0, "
                            "has_lc INTEGER NOT NULL DEFAULT 0, has_xfer INTEGER NOT NULL DEFAULT 0)";

sqlite3* fsnConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kFsnSchema); }
} // namespace

int FsnStaticFeature::getStaticFeaturePresentation(const char* dn, staticFeatPres& presentation)
{
    presentation = staticFeatPres();
    if (dn == nullptr || *dn == '\0')
        return FSN_BAD_ARGUMENT;
    sqlite3* db = fsnConnection();
    if (db == nullptr)
        return FSN_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT phone_type, device_type, has_lc, has_xfer FROM fsn_static_feature WHERE dn = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(dn))
        return FSN_DB_FAILURE;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW:
        presentation.phoneType = st.columnInt(0);
        presentation.deviceType = st.columnInt(1);
        presentation.hasLC = st.columnInt(2) != 0;
        presentation.hasXfer = st.columnInt(3) != 0;
        return FSN_OK;
    case DAL::cDalStmt::STEP_DONE: return FSN_NOT_FOUND;
    default: return FSN_DB_FAILURE;
    }
}

int fsnSeedStaticFeature(const char* dn, const staticFeatPres& presentation)
{
    if (dn == nullptr || *dn == '\0')
        return FSN_BAD_ARGUMENT;
    sqlite3* db = fsnConnection();
    if (db == nullptr)
        return FSN_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO fsn_static_feature(dn, phone_type, device_type, has_lc, has_xfer) "
                         "VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!st.bind(dn, presentation.phoneType, presentation.deviceType, presentation.hasLC ? 1 : 0,
                 presentation.hasXfer ? 1 : 0))
        return FSN_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? FSN_OK : FSN_DB_FAILURE;
}
} // namespace FSNAPI

// Static feature presentations in the node database.
#include "FsnStaticFeature.h"

#include "DalNodeDb.h"

namespace FSNAPI
{
namespace
{
const char* const kFsnSchema = "CREATE TABLE IF NOT EXISTS fsn_static_feature(dn TEXT PRIMARY KEY, "
                            "phone_type INTEGER NOT NULL DEFAULT 0, device_type INTEGER NOT NULL DEFAULT 0, "
                            "has_lc INTEGER NOT NULL DEFAULT 0, has_xfer INTEGER NOT NULL DEFAULT 0)";

DAL::cDalConnection* fsnConnection() { return DAL::dalNodeConnection(kFsnSchema); }
} // namespace

int FsnStaticFeature::getStaticFeaturePresentation(const char* dn, staticFeatPres& presentation)
{
    presentation = staticFeatPres();
    if (dn == nullptr || *dn == '\0')
        return FSN_BAD_ARGUMENT;
    DAL::cDalConnection* db = fsnConnection();
    if (db == nullptr)
        return FSN_DB_FAILURE;
    // Answered from memory on SQLite while the table is unchanged.
    DAL::cDalNodeStmt st(db, "SELECT phone_type, device_type, has_lc, has_xfer FROM fsn_static_feature WHERE dn = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(dn))
        return FSN_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        presentation.phoneType = st.columnInt(0);
        presentation.deviceType = st.columnInt(1);
        presentation.hasLC = st.columnInt(2) != 0;
        presentation.hasXfer = st.columnInt(3) != 0;
        return FSN_OK;
    case DAL::eDalRow::DONE: return FSN_NOT_FOUND;
    default: return FSN_DB_FAILURE;
    }
}

int fsnSeedStaticFeature(const char* dn, const staticFeatPres& presentation)
{
    if (dn == nullptr || *dn == '\0')
        return FSN_BAD_ARGUMENT;
    DAL::cDalConnection* db = fsnConnection();
    if (db == nullptr)
        return FSN_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO fsn_static_feature(dn, phone_type, device_type, has_lc, has_xfer)"
                             " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(dn) DO UPDATE SET phone_type = excluded.phone_type,"
                             " device_type = excluded.device_type, has_lc = excluded.has_lc, has_xfer = excluded.has_xfer");
    if (!st.bind(dn, presentation.phoneType, presentation.deviceType, presentation.hasLC ? 1 : 0,
                 presentation.hasXfer ? 1 : 0))
        return FSN_DB_FAILURE;
    return st.run() ? FSN_OK : FSN_DB_FAILURE;
}
} // namespace FSNAPI

// Trunk endpoints in the node database and the network-interface device
// numbers applications address them by.
#include "SdalCstaApp.h"

#include "DalNodeDb.h"

namespace SDAL
{
namespace
{
const char* const kEndpointSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_endpoint(endpoint_id INTEGER PRIMARY KEY,"
    " ni_device INTEGER NOT NULL DEFAULT -1, profile_id INTEGER NOT NULL DEFAULT 0)";

DAL::cDalConnection* endpointConnection() { return DAL::dalNodeConnection(kEndpointSchema); }

void fill(const DAL::cDalNodeStmt& st, cEndpointData& data)
{
    data.m_endpointId = st.columnInt(0);
    data.setNetworkInterfaceDevice(st.columnInt(1));
    data.m_profileId = st.columnInt(2);
}
} // namespace

int sdalCstaAppDataModifier::getEndpointDataList(std::list<cEndpointData>& endpoints)
{
    endpoints.clear();
    DAL::cDalConnection* db = endpointConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT endpoint_id, ni_device, profile_id FROM sdal_csta_endpoint ORDER BY endpoint_id");
    for (;;)
    {
        const DAL::eDalRow rc = st.step();
        if (rc == DAL::eDalRow::DONE) return SDAL_CSTA_OK;
        if (rc != DAL::eDalRow::ROW) return SDAL_CSTA_DB_FAILURE;
        fill(st, endpoints.emplace_back());
    }
}

int sdalCstaAppDataModifier::getEndpointData(cEndpointData& data)
{
    DAL::cDalConnection* db = endpointConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT endpoint_id, ni_device, profile_id FROM sdal_csta_endpoint WHERE ni_device = ?1"
                         " ORDER BY endpoint_id LIMIT 1");
    if (!st.bind(data.getNetworkInterfaceDevice())) return SDAL_CSTA_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW: fill(st, data); return SDAL_CSTA_OK;
    case DAL::eDalRow::DONE: return SDAL_CSTA_NO_SUCH_APP;
    default: return SDAL_CSTA_DB_FAILURE;
    }
}

int sdalSeedCstaEndpoint(int32_t endpointId, int32_t networkInterfaceDevice, int32_t profileId)
{
    DAL::cDalConnection* db = endpointConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_endpoint(endpoint_id, ni_device, profile_id)"
                             " VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(endpoint_id) DO UPDATE SET"
                             " ni_device = excluded.ni_device, profile_id = excluded.profile_id");
    if (!st.bind(endpointId, networkInterfaceDevice, profileId)) return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
} // namespace SDAL

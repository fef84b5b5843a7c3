// The DID pool of the number-pool client: ndm_did_pool(did, rep_ep_id,
// in_use) in the node database. Taking a DID marks it in use in one
// statement, so two engine processes never take the same DID.
#include "NdmClient.h"

#include "DalDb.h"
#include "DalStmt.h"

#include <cstring>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS ndm_did_pool("
                            " did TEXT PRIMARY KEY, rep_ep_id INTEGER NOT NULL, in_use INTEGER NOT NULL DEFAULT 0)";

sqlite3* connection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

bool validDid(const char* did) { return did != nullptr && *did != '\0' && std::strlen(did) < 32; }
} // namespace

int NdmClient::getFreeDid(NdmDidPoolMemberIf& member)
{
    m_lastResult = 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "UPDATE ndm_did_pool SET in_use = 1 WHERE did = (SELECT did FROM ndm_did_pool"
                         " WHERE rep_ep_id = ?1 AND in_use = 0 ORDER BY did LIMIT 1) RETURNING did");
    if (!st.bind(static_cast<int>(member.m_repEpId)) || st.step() != DAL::cDalStmt::STEP_ROW)
        return 1;
    st.columnText(0, member.m_did);
    m_lastResult = 0;
    return 0;
}

int NdmClient::releaseDid(const NdmDidPoolMemberIf& member)
{
    m_lastResult = 1;
    if (!validDid(member.m_did))
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "UPDATE ndm_did_pool SET in_use = 0 WHERE did = ?1 AND in_use = 1");
    if (!st.bind(static_cast<const char*>(member.m_did)) || !st.run() || sqlite3_changes(db) != 1)
        return 1;
    m_lastResult = 0;
    return 0;
}

int ndmSeedDid(const char* did, int32_t repEpId)
{
    if (!validDid(did))
        return 1;
    sqlite3* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO ndm_did_pool(did, rep_ep_id, in_use) VALUES(?1, ?2, 0)");
    return st.bind(did, static_cast<int>(repEpId)) && st.run() ? 0 : 1;
}

// The DID pool of the number-pool client: ndm_did_pool(did, rep_ep_id,
// in_use) in the node database (the node connection). Taking a DID marks
// it in use in a write transaction of its own, so two engine processes
// never take the same DID.
#include "NdmClient.h"

#include "DalNodeDb.h"

#include <cstring>

namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS ndm_did_pool("
                            " did TEXT PRIMARY KEY, rep_ep_id INTEGER NOT NULL, in_use INTEGER NOT NULL DEFAULT 0)";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

bool validDid(const char* did) { return did != nullptr && *did != '\0' && std::strlen(did) < 32; }
} // namespace

int NdmClient::getFreeDid(NdmDidPoolMemberIf& member)
{
    m_lastResult = 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 1;
    // Writers take turns from their begin: the free DID chosen is still
    // free when it is marked.
    bool taken = false;
    const bool ran = DAL::dalNodeWrite(db, [&] {
        DAL::cDalNodeStmt st(db, "UPDATE ndm_did_pool SET in_use = 1 WHERE in_use = 0 AND did = (SELECT did"
                                 " FROM ndm_did_pool WHERE rep_ep_id = ?1 AND in_use = 0 ORDER BY did LIMIT 1)"
                                 " RETURNING did");
        if (!st.bind(static_cast<int>(member.m_repEpId)))
            return false;
        const DAL::eDalRow first = st.step();
        if (first == DAL::eDalRow::ROW)
        {
            st.columnText(0, member.m_did);
            taken = true;
        }
        return first == DAL::eDalRow::DONE || (first == DAL::eDalRow::ROW && st.step() == DAL::eDalRow::DONE);
    });
    if (!ran || !taken)
        return 1;
    m_lastResult = 0;
    return 0;
}

int NdmClient::releaseDid(const NdmDidPoolMemberIf& member)
{
    m_lastResult = 1;
    if (!validDid(member.m_did))
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 1;
    DAL::cDalNodeStmt st(db, "UPDATE ndm_did_pool SET in_use = 0 WHERE did = ?1 AND in_use = 1");
    if (!st.bind(static_cast<const char*>(member.m_did)) || !st.run() || st.changes() != 1)
        return 1;
    m_lastResult = 0;
    return 0;
}

int ndmSeedDid(const char* did, int32_t repEpId)
{
    if (!validDid(did))
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 1;
    // A DID seeded again is free, of the endpoint named.
    DAL::cDalNodeStmt st(db, "INSERT INTO ndm_did_pool(did, rep_ep_id, in_use) VALUES(?1, ?2, 0)"
                             " ON CONFLICT(did) DO UPDATE SET rep_ep_id = excluded.rep_ep_id, in_use = 0");
    return st.bind(did, static_cast<int>(repEpId)) && st.run() ? 0 : 1;
}

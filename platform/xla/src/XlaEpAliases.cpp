// The aliases of an endpoint by its id.
#include "XlaEpAliases.h"

#include "XlaDb.h"

#include "DalStmt.h"

namespace XLA
{
// Returns 1 only once every row was read. An id without aliases, even an unknown one, is still
// answered XLA_RC_FOUND. After a failed step the reply may already hold some aliases.
int xlaGetEpAliases(const XlaEpAliasesReqMsg& request, XlaEpAliasesReplyMsg& reply)
{
    reply = XlaEpAliasesReplyMsg{};
    if (request.m_epId <= 0)
        return 0;
    sqlite3* db = xlaEndpointConnection();
    if (db == nullptr)
        return 0;
    DAL::cDalStmt st(db, "SELECT alias FROM xla_alias WHERE ep_id = ?1 ORDER BY rowid");
    if (!st.bind(request.m_epId))
        return 0;
    for (;;)
    {
        const DAL::cDalStmt::eStep rc = st.step();
        if (rc == DAL::cDalStmt::STEP_DONE)
            break;
        if (rc != DAL::cDalStmt::STEP_ROW)
            return 0;
        // Rows beyond the array's capacity are stepped over, so the reply keeps the first ones by
        // rowid.
        if (reply.m_numAliases < XLA_MAX_EP_ALIASES)
            st.columnText(0, reply.m_aliases[reply.m_numAliases++]);
    }
    reply.m_returnCode = XLA_RC_FOUND;
    return 1;
}
} // namespace XLA

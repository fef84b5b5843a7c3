// The calls the node's conference services serve, in the node's shared
// store (see SccServedCalls.h).
#include "SccServedCalls.h"

#include "DalNodeDb.h"

namespace Scc
{
namespace
{
// The context name alone is the key, so a call has one row whatever its context type; the upsert
// in storeServedCall depends on this key.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS scc_served_call("
                            " context BLOB PRIMARY KEY,"
                            " context_type INTEGER NOT NULL,"
                            " a_party TEXT NOT NULL,"
                            " b_party TEXT NOT NULL,"
                            " alias TEXT NOT NULL)";

// The schema goes along with each request for the connection; IF NOT EXISTS lets it run again
// without harm to stored rows.
DAL::cDalConnection* db() { return DAL::dalNodeConnection(kSchema); }

// Binds the context's name as the blob of the placeholder pos (after the
// other values).
bool bindContext(DAL::cDalNodeStmt& st, int pos, const sCommonContextId& context)
{
    // Binds the full array, not just the text up to a zero byte, so writing, reading and deleting
    // compare the same bytes.
    return st.ok() && st.bindBlob(pos, context.contextName, sizeof context.contextName);
}
}  // namespace

bool storeServedCall(const sSccCall& call)
{
    // The call's record as its engine saw it last.
    DAL::cDalNodeStmt st(db(),
                         "INSERT INTO scc_served_call(context_type, a_party, b_party, alias, context)"
                         " VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(context) DO UPDATE SET"
                         " context_type = excluded.context_type, a_party = excluded.a_party,"
                         " b_party = excluded.b_party, alias = excluded.alias",
                         DAL::cDalNodeStmt::KEPT);
    // The four values take ?1 to ?4, which is why the context is ?5 here and last in the column
    // list. A failed bind stops the chain before the statement runs.
    return st.bind(static_cast<int>(call.m_context.contextType), call.m_aParty, call.m_bParty, call.m_alias) &&
           bindContext(st, 5, call.m_context) && st.run();
}

bool readServedCall(const sCommonContextId& context, sSccCall& out)
{
    DAL::cDalNodeStmt st(db(), "SELECT context_type, a_party, b_party, alias FROM scc_served_call WHERE context = ?1",
                         DAL::cDalNodeStmt::KEPT);
    // No row and a failed statement both give false, with out left untouched.
    if (!bindContext(st, 1, context) || st.step() != DAL::eDalRow::ROW)
        return false;
    out.m_context = context;
    // The stored type replaces the one copied from the argument, since the lookup matches by name
    // only.
    out.m_context.contextType = st.columnInt(0);
    out.m_aParty = st.columnString(1);
    out.m_bParty = st.columnString(2);
    out.m_alias = st.columnString(3);
    return true;
}

// Dropping a call that has no row changes nothing, and a failure is not reported to the caller.
void dropServedCall(const sCommonContextId& context)
{
    DAL::cDalNodeStmt st(db(), "DELETE FROM scc_served_call WHERE context = ?1", DAL::cDalNodeStmt::KEPT);
    if (bindContext(st, 1, context))
        st.run();
}

// An empty table gives 0, while -1 means the count could not be read.
int servedCallsStored()
{
    DAL::cDalNodeStmt st(db(), "SELECT COUNT(*) FROM scc_served_call", DAL::cDalNodeStmt::KEPT);
    return st.ok() && st.step() == DAL::eDalRow::ROW ? st.columnInt(0) : -1;
}
}  // namespace Scc

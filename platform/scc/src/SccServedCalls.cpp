// The calls the node's conference services serve, in the node's shared
// store (see SccServedCalls.h).
#include "SccServedCalls.h"

#include "DalDb.h"
#include "DalStmt.h"

namespace Scc
{
namespace
{
const char* const kSchema = "CREATE TABLE IF NOT EXISTS scc_served_call("
                            " context BLOB PRIMARY KEY,"
                            " context_type INTEGER NOT NULL,"
                            " a_party TEXT NOT NULL,"
                            " b_party TEXT NOT NULL,"
                            " alias TEXT NOT NULL)";

sqlite3* db() { return DAL::dalThreadConnection(DAL::dalDbPath(), kSchema); }

bool bindContext(DAL::cDalStmt& st, const sCommonContextId& context)
{
    return st.ok() && sqlite3_bind_blob(st.get(), 1, context.contextName, sizeof context.contextName,
                                        SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string text(const DAL::cDalStmt& st, int col)
{
    const unsigned char* t = sqlite3_column_text(st.get(), col);
    return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
}
}  // namespace

bool storeServedCall(const sSccCall& call)
{
    DAL::cDalStmt st(db(),
                     "INSERT OR REPLACE INTO scc_served_call(context, context_type, a_party, b_party, alias)"
                     " VALUES(?1, ?2, ?3, ?4, ?5)",
                     DAL::cDalStmt::KEPT);
    return bindContext(st, call.m_context) && sqlite3_bind_int(st.get(), 2, call.m_context.contextType) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 3, call.m_aParty.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 4, call.m_bParty.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_text(st.get(), 5, call.m_alias.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && st.run();
}

bool readServedCall(const sCommonContextId& context, sSccCall& out)
{
    DAL::cDalStmt st(db(), "SELECT context_type, a_party, b_party, alias FROM scc_served_call WHERE context = ?1",
                     DAL::cDalStmt::KEPT);
    if (!bindContext(st, context) || st.step() != DAL::cDalStmt::STEP_ROW)
        return false;
    out.m_context = context;
    out.m_context.contextType = sqlite3_column_int(st.get(), 0);
    out.m_aParty = text(st, 1);
    out.m_bParty = text(st, 2);
    out.m_alias = text(st, 3);
    return true;
}

void dropServedCall(const sCommonContextId& context)
{
    DAL::cDalStmt st(db(), "DELETE FROM scc_served_call WHERE context = ?1", DAL::cDalStmt::KEPT);
    if (bindContext(st, context))
        st.run();
}

int servedCallsStored()
{
    DAL::cDalStmt st(db(), "SELECT COUNT(*) FROM scc_served_call", DAL::cDalStmt::KEPT);
    return st.ok() && st.step() == DAL::cDalStmt::STEP_ROW ? sqlite3_column_int(st.get(), 0) : -1;
}
}  // namespace Scc

// A look-up's read transaction.
#include "XlaReadTransaction.h"

#include "DalStmtCache.h"

namespace XLA
{
void cXlaReadTransaction::begin()
{
    if (!m_open && sqlite3_get_autocommit(m_db) != 0)
        m_open = DAL::dalRun(m_db, "BEGIN");
}

cXlaReadTransaction::~cXlaReadTransaction()
{
    // A read transaction left open would keep the thread's next write from
    // beginning its own.
    if (m_open && !DAL::dalRun(m_db, "COMMIT"))
        DAL::dalRun(m_db, "ROLLBACK");
}
} // namespace XLA

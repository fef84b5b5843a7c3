// Contact kinds in the translation data.
#include "XlaContactKind.h"

#include "DalDb.h"
#include "DalStmt.h"
#include "XlaData.h"

namespace XLA
{
namespace
{
// One row per binding: the primary key lets a later write replace the earlier one.
const char* const kContactKindSchema = "CREATE TABLE IF NOT EXISTS xla_contact_kind(binding_id INTEGER PRIMARY KEY, "
                            "contact_type INTEGER NOT NULL DEFAULT 0, uacsta INTEGER NOT NULL DEFAULT 0)";

sqlite3* contactKindConnection() { return DAL::dalThreadConnection(xlaDbPath(), kContactKindSchema); }
} // namespace

int xlaGetContactKind(int32_t bindingId, XlaContactKind& kind)
{
    // Reset first, so a reused object carries no old values when there is no row or the read
    // fails.
    kind = XlaContactKind();
    sqlite3* db = contactKindConnection();
    if (db == nullptr)
        return 0;
    DAL::cDalStmt st(db, "SELECT contact_type, uacsta FROM xla_contact_kind WHERE binding_id = ?1",
                     DAL::cDalStmt::ANSWERED);
    if (!st.bind(static_cast<int>(bindingId)))
        return 0;
    switch (st.step())
    {
    case DAL::cDalStmt::STEP_ROW:
        kind.m_contactType = st.columnInt(0);
        kind.m_uaCsta = st.columnInt(1) != 0;
        return 1;
    // No row still counts as answered: the caller gets 1 with the default kind.
    case DAL::cDalStmt::STEP_DONE: return 1;
    default: return 0;
    }
}

// Returns 0 when written, the reverse of xlaGetContactKind, where 1 is success.
int xlaProvisionContactKind(int32_t bindingId, const XlaContactKind& kind)
{
    sqlite3* db = contactKindConnection();
    if (db == nullptr)
        return 1;
    // Both columns are replaced together, so a caller changing one must pass the other's current
    // value too.
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO xla_contact_kind(binding_id, contact_type, uacsta) VALUES(?1, ?2, ?3)");
    if (!st.bind(static_cast<int>(bindingId), static_cast<int>(kind.m_contactType), kind.m_uaCsta ? 1 : 0))
        return 1;
    return st.step() == DAL::cDalStmt::STEP_DONE ? 0 : 1;
}
} // namespace XLA

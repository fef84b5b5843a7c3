// Departments of business groups in the node database.
#include "RssBgDept.h"

#include <cstring>

#include "DalNodeDb.h"

namespace RSS
{
namespace
{
// dept_id is the primary key, so a department has one row, and the ON CONFLICT clause in
// rssSeedBgDepartment has a key to act on.
const char* const kDeptSchema =
    "CREATE TABLE IF NOT EXISTS rss_bg_department(dept_id INTEGER PRIMARY KEY, name TEXT NOT NULL)";

DAL::cDalConnection* deptConnection() { return DAL::dalNodeConnection(kDeptSchema); }
} // namespace

// The caller's buffer is written only after a row was found; on every error it keeps its earlier
// content.
int BGDeptTblModifier::getDeptName(int32_t deptId, char* name, std::size_t size)
{
    if (deptId < 1 || name == nullptr || size == 0) return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = deptConnection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT name FROM rss_bg_department WHERE dept_id = ?1");
    if (!st.bind(deptId)) return RSS_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    // DONE at the first step means the query ended without a row, so the department is unknown;
    // any other result is a database failure.
    if (rc != DAL::eDalRow::ROW) return rc == DAL::eDalRow::DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    std::memset(name, 0, size);
    st.columnText(0, name, size);
    return RSS_OK;
}

int rssSeedBgDepartment(int32_t deptId, const char* name)
{
    // The longest accepted name has RSS_DEPT_NAME_SIZE - 1 characters, which leaves room for the
    // terminator.
    if (deptId < 1 || name == nullptr || std::strlen(name) >= RSS_DEPT_NAME_SIZE) return RSS_BAD_ARGUMENT;
    DAL::cDalConnection* db = deptConnection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO rss_bg_department(dept_id, name) VALUES(?1, ?2)"
                             " ON CONFLICT(dept_id) DO UPDATE SET name = excluded.name");
    if (!st.bind(deptId, name)) return RSS_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

// Departments of business groups in the node database.
#include "RssBgDept.h"

#include <cstring>

#include "DalDb.h"
#include "DalStmt.h"

namespace RSS
{
namespace
{
const char* const kDeptSchema =
    "CREATE TABLE IF NOT EXISTS rss_bg_department(dept_id INTEGER PRIMARY KEY, name TEXT NOT NULL)";

sqlite3* deptConnection() { return DAL::dalThreadConnection(DAL::dalDbPath(), kDeptSchema); }
} // namespace

int BGDeptTblModifier::getDeptName(int32_t deptId, char* name, std::size_t size)
{
    if (deptId < 1 || name == nullptr || size == 0) return RSS_BAD_ARGUMENT;
    sqlite3* db = deptConnection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "SELECT name FROM rss_bg_department WHERE dept_id = ?1");
    if (!st.bind(deptId)) return RSS_DB_FAILURE;
    const DAL::cDalStmt::eStep rc = st.step();
    if (rc != DAL::cDalStmt::STEP_ROW) return rc == DAL::cDalStmt::STEP_DONE ? RSS_NO_SUCH_SUBSCRIBER : RSS_DB_FAILURE;
    std::memset(name, 0, size);
    st.columnText(0, name, size);
    return RSS_OK;
}

int rssSeedBgDepartment(int32_t deptId, const char* name)
{
    if (deptId < 1 || name == nullptr || std::strlen(name) >= RSS_DEPT_NAME_SIZE) return RSS_BAD_ARGUMENT;
    sqlite3* db = deptConnection();
    if (db == nullptr) return RSS_DB_FAILURE;
    DAL::cDalStmt st(db, "INSERT OR REPLACE INTO rss_bg_department(dept_id, name) VALUES(?1, ?2)");
    if (!st.bind(deptId, name)) return RSS_DB_FAILURE;
    return st.step() == DAL::cDalStmt::STEP_DONE ? RSS_OK : RSS_DB_FAILURE;
}
} // namespace RSS

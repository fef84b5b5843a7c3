// Call references of the node: blocks leased from the node database under
// an immediate transaction, so that concurrent processes never share a value.
#include "BcidGen.h"

#include <mutex>

#include "DalDb.h"
#include "DalStmt.h"

namespace BCID
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS bcid_seq("
    " node INTEGER PRIMARY KEY,"
    " next_value INTEGER NOT NULL)";

constexpr int64_t kMaxValue = 0x7FFFFFFF;

std::mutex g_mutex;
int32_t g_leaseSize = GenBcidModifier::kDefaultLeaseSize;
int64_t g_next = 0;   // next value of the leased block
int64_t g_limit = 0;  // first value past the block

// Leases [first, first + size) from the database.
bool lease(int64_t& first, int64_t size)
{
    sqlite3* db = DAL::dalThreadConnection(DAL::dalDbPath(), kSchema);
    if (db == nullptr) return false;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    bool ok = false;
    {
        DAL::cDalStmt read(db, "SELECT next_value FROM bcid_seq WHERE node = 0");
        const DAL::cDalStmt::eStep rc = read.step();
        if (rc == DAL::cDalStmt::STEP_ROW || rc == DAL::cDalStmt::STEP_DONE) {
            first = rc == DAL::cDalStmt::STEP_ROW ? read.columnInt64(0) : 1;
            if (first < 1 || first + size - 1 > kMaxValue) first = 1;
            DAL::cDalStmt write(db, "INSERT OR REPLACE INTO bcid_seq(node, next_value) VALUES(0, ?1)");
            ok = write.bind(first + size) && write.run();
        }
    }
    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
} // namespace

int GenBcidModifier::GetNextBcid(int32_t& id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_next >= g_limit) {
        int64_t first = 0;
        if (!lease(first, g_leaseSize)) return 1;
        g_next = first;
        g_limit = first + g_leaseSize;
    }
    id = static_cast<int32_t>(g_next++);
    return 0;
}

void GenBcidModifier::setLeaseSize(int32_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_leaseSize = size < 1 ? 1 : (size > kMaxLeaseSize ? kMaxLeaseSize : size);
    g_next = g_limit = 0;
}
} // namespace BCID

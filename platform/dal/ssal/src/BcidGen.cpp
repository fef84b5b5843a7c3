// Call references of the node: blocks leased from the node database under
// a write transaction, so that concurrent processes never share a value.
#include "BcidGen.h"

#include <mutex>

#include "DalNodeDb.h"

namespace BCID
{
namespace
{
// Written for both engines of the node database (DalBackend.h).
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS bcid_seq("
    " node INTEGER PRIMARY KEY,"
    " next_value BIGINT NOT NULL)";

constexpr int64_t kMaxValue = 0x7FFFFFFF;

std::mutex g_mutex;
int32_t g_leaseSize = GenBcidModifier::kDefaultLeaseSize;
int64_t g_next = 0;   // next value of the leased block
int64_t g_limit = 0;  // first value past the block

// Leases [first, first + size) from the database.
bool lease(int64_t& first, int64_t size)
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSchema);
    if (db == nullptr || !db->begin()) return false;
    bool ok = false;
    {
        DAL::cDalNodeStmt read(db, "SELECT next_value FROM bcid_seq WHERE node = 0");
        const DAL::eDalRow rc = read.step();
        if (rc == DAL::eDalRow::ROW || rc == DAL::eDalRow::DONE) {
            first = rc == DAL::eDalRow::ROW ? read.columnInt64(0) : 1;
            if (first < 1 || first + size - 1 > kMaxValue) first = 1;
            DAL::cDalNodeStmt write(db,
                "INSERT INTO bcid_seq(node, next_value) VALUES(0, ?1)"
                " ON CONFLICT(node) DO UPDATE SET next_value = excluded.next_value");
            ok = write.bind(first + size) && write.run();
        }
    }
    if (ok && db->commit()) return true;
    db->rollback();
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

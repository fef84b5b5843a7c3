// Business groups' call-record settings and attendant numbers, kept in the
// node database: bg_group(bg_id, customer_id, mdr_control) and
// bg_attendant(bg_id, dn).
#include "BgApi.h"
#include "DalNodeDb.h"

#include <cstring>

namespace BGAPI
{
namespace
{
// Reads and seeds the call-record settings and attendant numbers of business groups in two tables.
// Each lookup and seed checks its arguments first, then fetches the connection with this schema,
// binds its values and runs one statement, so a bad argument never reaches the database. The
// lookups turn a row into 0, the end of the result into 3 and anything else into 2. The seeds
// write the rows that the lookups later find, under the same id and DN limits.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS bg_group("
    " bg_id INTEGER PRIMARY KEY, customer_id TEXT NOT NULL, mdr_control INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS bg_attendant(bg_id INTEGER NOT NULL, dn TEXT NOT NULL, PRIMARY KEY(bg_id, dn))";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

// With BG_DN_SIZE at 31, a DN of 30 characters passes and one of 31 is refused.
bool validDn(const char* dn) { return dn != nullptr && *dn != '\0' && std::strlen(dn) <= BG_DN_SIZE - 1; }
} // namespace

int BgApi::getBusinessGroup(int32_t bgId, BusinessGroup& group)
{
    if (bgId < 1)
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "SELECT customer_id, mdr_control FROM bg_group WHERE bg_id = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(bgId)))
        return 2;
    const DAL::eDalRow s = st.step();
    if (s == DAL::eDalRow::DONE)
        return 3;
    if (s != DAL::eDalRow::ROW)
        return 2;
    // The struct is reset only once a row is there, so on every other result the caller's data
    // stays as it was.
    group = BusinessGroup();
    group.m_bgId = bgId;
    st.columnText(0, group.m_customerId, sizeof group.m_customerId);
    group.m_mdrControl = st.columnInt(1) != 0;
    return 0;
}

int BgApi::getAttendantNumberEntry(int32_t bgId, const char* dn)
{
    if (bgId < 1 || !validDn(dn))
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "SELECT 1 FROM bg_attendant WHERE bg_id = ?1 AND dn = ?2", DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<int>(bgId), dn))
        return 2;
    const DAL::eDalRow s = st.step();
    return s == DAL::eDalRow::ROW ? 0 : s == DAL::eDalRow::DONE ? 3 : 2;
}

int bgSeedBusinessGroup(int32_t bgId, const char* customerId, bool mdrControl)
{
    // A customer id of 10 characters just fits the 11 bytes of m_customerId with its terminator; a
    // longer one could not be read back whole.
    if (bgId < 1 || customerId == nullptr || std::strlen(customerId) > BG_CUSTOMER_ID_SIZE)
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "INSERT INTO bg_group(bg_id, customer_id, mdr_control) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(bg_id) DO UPDATE SET"
                             " customer_id = excluded.customer_id, mdr_control = excluded.mdr_control");
    if (!st.bind(static_cast<int>(bgId), customerId, mdrControl ? 1 : 0))
        return 2;
    return st.run() ? 0 : 2;
}

int bgSeedAttendantNumber(int32_t bgId, const char* dn)
{
    if (bgId < 1 || !validDn(dn))
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 2;
    // The key is the pair, so seeding a number again for its group adds no second row and raises
    // no conflict.
    DAL::cDalNodeStmt st(db, "INSERT INTO bg_attendant(bg_id, dn) VALUES(?1, ?2)"
                             " ON CONFLICT(bg_id, dn) DO NOTHING");
    if (!st.bind(static_cast<int>(bgId), dn))
        return 2;
    return st.run() ? 0 : 2;
}
} // namespace BGAPI

// Call-pickup authorisation of subscribers in the node database.
#include "CpuSubscriberAuth.h"

#include <cstring>
#include <string>

#include "DalNodeDb.h"

namespace CPU
{
namespace
{
// Decides whether a subscriber may use call pickup with a given access code, from one row per DN.
// authorizeSubscriber reads the row, checks the memberships before the code and hands out the ids
// only when all checks pass; cpuSeedSubscriber writes the row.
const char* const kCpuSchema = "CREATE TABLE IF NOT EXISTS cpu_subscriber(dn TEXT PRIMARY KEY,"
                               " bg_id INTEGER NOT NULL, cpu_id INTEGER NOT NULL, access_code TEXT NOT NULL)";

DAL::cDalConnection* cpuConnection() { return DAL::dalNodeConnection(kCpuSchema); }
} // namespace

int CpuSubscriberAuthorization::authorizeSubscriber(const char* dn, const char* accessCode, int32_t& bgId,
                                                    int32_t& cpuId)
{
    if (dn == nullptr || dn[0] == '\0')
        return CPU_AUTH_NOT_CONFIGURED;
    DAL::cDalConnection* db = cpuConnection();
    if (db == nullptr)
        return CPU_AUTH_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT bg_id, cpu_id, access_code FROM cpu_subscriber WHERE dn = ?1");
    if (!st.bind(std::string(dn)))
        return CPU_AUTH_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW)
        return rc == DAL::eDalRow::DONE ? CPU_AUTH_NOT_CONFIGURED : CPU_AUTH_DB_FAILURE;
    const int32_t bg = st.columnInt(0);
    const int32_t cpu = st.columnInt(1);
    // Matches the limit in cpuSeedSubscriber, which accepts codes of up to 63 characters, so a
    // seeded code fits with its terminator.
    char code[64] = {};
    st.columnText(2, code, sizeof code);
    // The order decides which refusal is reported: a DN with neither group gets
    // CPU_AUTH_NOT_IN_BG, even when the access code is missing or wrong too.
    if (bg < 1)
        return CPU_AUTH_NOT_IN_BG;
    if (cpu < 1)
        return CPU_AUTH_NOT_IN_PICKUP_GROUP;
    if (accessCode == nullptr || accessCode[0] == '\0')
        return CPU_AUTH_NO_ACCESS_CODE;
    if (std::strcmp(code, accessCode) != 0)
        return CPU_AUTH_BAD_ACCESS_CODE;
    // Both ids are written together after the last check, so a refusal never leaves only one of
    // them changed.
    bgId = bg;
    cpuId = cpu;
    return CPU_AUTH_OK;
}

int cpuSeedSubscriber(const char* dn, int32_t bgId, int32_t cpuId, const char* accessCode)
{
    // Bad arguments share the result of a database failure. Ids of 0 or below are stored as given
    // and are read as no group by authorizeSubscriber.
    if (dn == nullptr || dn[0] == '\0' || accessCode == nullptr || std::strlen(accessCode) >= 64)
        return CPU_AUTH_DB_FAILURE;
    DAL::cDalConnection* db = cpuConnection();
    if (db == nullptr)
        return CPU_AUTH_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO cpu_subscriber(dn, bg_id, cpu_id, access_code) VALUES(?1, ?2, ?3, ?4)"
                             " ON CONFLICT(dn) DO UPDATE SET"
                             " bg_id = excluded.bg_id, cpu_id = excluded.cpu_id, access_code = excluded.access_code");
    if (!st.bind(std::string(dn), static_cast<int>(bgId), static_cast<int>(cpuId), std::string(accessCode)))
        return CPU_AUTH_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? CPU_AUTH_OK : CPU_AUTH_DB_FAILURE;
}
} // namespace CPU

// Services assigned to numbers, profiles and business groups; attach and
// detach of the data-access tables.
#include "BgApi.h"
#include "DalCachedTbl.h"
#include "DalNodeDb.h"
#include "SdalSvcData.h"

#include <atomic>
#include <cstring>

namespace SDAL
{
const char* const SDAL_RETURN_CODE_TEXT[4] = {"SDAL_OK", "SDAL_BAD_ARGUMENT", "SDAL_DB_FAILURE", "SDAL_NOT_FOUND"};

namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS sdal_services_assigned("
    " key TEXT NOT NULL, base_type INTEGER NOT NULL, position INTEGER NOT NULL, service_id INTEGER NOT NULL,"
    " PRIMARY KEY(key, base_type, position))";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }
} // namespace

int SdalSvcDataModifier::readServicesAssignedToDn(ServicesAssigned& rec)
{
    if (std::memchr(rec.m_key, '\0', sizeof(rec.m_key)) == nullptr || rec.m_key[0] == '\0' ||
        (rec.m_baseType != 0 && rec.m_baseType != 1))
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "SELECT service_id FROM sdal_services_assigned WHERE key = ?1 AND base_type = ?2"
                         " ORDER BY position LIMIT ?3",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<const char*>(rec.m_key), static_cast<int>(rec.m_baseType), SDAL_MAX_ASSIGNED_SERVICES))
        return SDAL_DB_FAILURE;
    rec.m_count = 0;
    for (;;)
    {
        const DAL::eDalRow s = st.step();
        if (s == DAL::eDalRow::DONE)
            return SDAL_OK;
        if (s != DAL::eDalRow::ROW)
        {
            rec.m_count = 0;
            return SDAL_DB_FAILURE;
        }
        rec.m_serviceId[rec.m_count++] = st.columnInt(0);
    }
}

int sdalSeedServiceAssigned(const char* key, int32_t baseType, int32_t position, int32_t serviceId)
{
    if (key == nullptr || *key == '\0' || std::strlen(key) >= SDAL_KEY_SIZE || (baseType != 0 && baseType != 1))
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_services_assigned(key, base_type, position, service_id)"
                             " VALUES(?1, ?2, ?3, ?4)"
                             " ON CONFLICT(key, base_type, position) DO UPDATE SET service_id = excluded.service_id");
    if (!st.bind(key, static_cast<int>(baseType), static_cast<int>(position), static_cast<int>(serviceId)))
        return SDAL_DB_FAILURE;
    return st.run() ? SDAL_OK : SDAL_DB_FAILURE;
}

int sdalRemoveServiceAssigned(const char* key, int32_t baseType, int32_t serviceId)
{
    if (key == nullptr || *key == '\0' || std::strlen(key) >= SDAL_KEY_SIZE || (baseType != 0 && baseType != 1))
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "DELETE FROM sdal_services_assigned"
                             " WHERE key = ?1 AND base_type = ?2 AND service_id = ?3");
    if (!st.bind(key, static_cast<int>(baseType), static_cast<int>(serviceId)) || !st.run())
        return SDAL_DB_FAILURE;
    return st.changes() > 0 ? SDAL_OK : SDAL_NOT_FOUND;
}
} // namespace SDAL

namespace BGAPI
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS bg_services_assigned("
    " bg_id INTEGER NOT NULL, position INTEGER NOT NULL, service_id INTEGER NOT NULL, PRIMARY KEY(bg_id, position))";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }
} // namespace

int BgApi::readServicesAssignedToBg(int32_t bgId, BgServicesAssigned& list)
{
    if (bgId < 0)
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "SELECT service_id FROM bg_services_assigned WHERE bg_id = ?1 ORDER BY position LIMIT ?2",
                         DAL::cDalNodeStmt::KEPT);
    if (!st.bind(static_cast<int>(bgId), BG_MAX_ASSIGNED_SERVICES))
        return 2;
    list.m_bgId = bgId;
    list.m_count = 0;
    for (;;)
    {
        const DAL::eDalRow s = st.step();
        if (s == DAL::eDalRow::DONE)
            return 0;
        if (s != DAL::eDalRow::ROW)
        {
            list.m_count = 0;
            return 2;
        }
        list.m_serviceId[list.m_count++] = st.columnInt(0);
    }
}

int bgSeedServiceAssigned(int32_t bgId, int32_t position, int32_t serviceId)
{
    if (bgId < 0)
        return 1;
    DAL::cDalConnection* db = connection();
    if (db == nullptr)
        return 2;
    DAL::cDalNodeStmt st(db, "INSERT INTO bg_services_assigned(bg_id, position, service_id) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(bg_id, position) DO UPDATE SET service_id = excluded.service_id");
    if (!st.bind(static_cast<int>(bgId), static_cast<int>(position), static_cast<int>(serviceId)))
        return 2;
    return st.run() ? 0 : 2;
}
} // namespace BGAPI

namespace DAL
{
bool cCachedTblBase::attach() { return dalNodeConnection("SELECT 1") != nullptr; }

bool cCachedTblBase::detach() { return true; }

namespace
{
std::atomic<bool> gThreadedApp{false};
} // namespace

void cCachedTblBase::setThreadedApp() { gThreadedApp = true; }

bool cCachedTblBase::threadedApp() { return gThreadedApp; }
} // namespace DAL

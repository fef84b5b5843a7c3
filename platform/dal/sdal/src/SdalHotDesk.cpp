// The hot-desking records of numbers (SdalHotDesk.h).
#include "SdalHotDesk.h"

#include <cstring>

#include "DalNodeDb.h"

namespace SDAL
{
namespace
{
const char* const kHotDeskSchema =
    "CREATE TABLE IF NOT EXISTS sdal_hotdesk("
    " dn TEXT NOT NULL, service_number INTEGER NOT NULL, active INTEGER NOT NULL DEFAULT 0,"
    " partner TEXT NOT NULL DEFAULT '', rate_area TEXT NOT NULL DEFAULT '', cos TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(dn, service_number))";

DAL::cDalConnection* hotDeskConnection() { return DAL::dalNodeConnection(kHotDeskSchema); }

// The key: the first 15 characters of a terminated number.
bool keyOf(const char* dn, char (&key)[SDAL_DN_SIZE])
{
    if (dn == nullptr || dn[0] == '\0') return false;
    std::memset(key, 0, sizeof key);
    std::memcpy(key, dn, ::strnlen(dn, SDAL_DN_SIZE - 1));
    return true;
}

// One row of dn and service: its fields into the caller's buffers.
int readRow(const char* dn, int32_t service, uint8_t& active, char* partner, std::size_t partnerSize, char* rateArea,
            std::size_t rateSize, char* cos, std::size_t cosSize)
{
    char key[SDAL_DN_SIZE];
    if (!keyOf(dn, key)) return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    // Read on every call's set-up: answered from memory while the table is
    // unchanged (a log-on or log-off of any process moves its counter).
    DAL::cDalNodeStmt st(db,
                         "SELECT active, partner, rate_area, cos FROM sdal_hotdesk WHERE dn = ?1 AND service_number = ?2",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(static_cast<const char*>(key), static_cast<int>(service))) return SDAL_DB_FAILURE;
    const DAL::eDalRow s = st.step();
    if (s == DAL::eDalRow::DONE) return SDAL_NOT_FOUND;
    if (s != DAL::eDalRow::ROW) return SDAL_DB_FAILURE;
    active = st.columnInt(0) != 0 ? 1 : 0;
    st.columnText(1, partner, partnerSize);
    if (rateArea != nullptr) st.columnText(2, rateArea, rateSize);
    if (cos != nullptr) st.columnText(3, cos, cosSize);
    return SDAL_OK;
}
} // namespace

int sdalReadHdhData(sHdhSvcData& rec)
{
    rec.m_hdr.m_dn[SDAL_DN_SIZE - 1] = '\0';
    const int rc = readRow(rec.m_hdr.m_dn, SDAL_SVC_HDH, rec.m_active, rec.m_partner, sizeof rec.m_partner, nullptr,
                           0, nullptr, 0);
    if (rc == SDAL_OK) rec.m_hdr.m_serviceNumber = SDAL_SVC_HDH;
    return rc;
}

int sdalReadHdrData(sHdrSvcData& rec)
{
    rec.m_hdr.m_dn[SDAL_DN_SIZE - 1] = '\0';
    const int rc = readRow(rec.m_hdr.m_dn, SDAL_SVC_HDR, rec.m_active, rec.m_partner, sizeof rec.m_partner,
                           rec.m_rateArea, sizeof rec.m_rateArea, rec.m_classOfService, sizeof rec.m_classOfService);
    if (rc == SDAL_OK) rec.m_hdr.m_serviceNumber = SDAL_SVC_HDR;
    return rc;
}

int sdalSetHdSession(const char* dn, int32_t serviceNumber, bool active, const char* partner)
{
    char key[SDAL_DN_SIZE];
    const std::size_t room = serviceNumber == SDAL_SVC_HDH ? sizeof(sHdhSvcData::m_partner) : sizeof(sHdrSvcData::m_partner);
    if (!keyOf(dn, key) || partner == nullptr || std::strlen(partner) >= room ||
        (serviceNumber != SDAL_SVC_HDH && serviceNumber != SDAL_SVC_HDR))
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "UPDATE sdal_hotdesk SET active = ?3, partner = ?4 WHERE dn = ?1 AND service_number = ?2");
    if (!st.bind(static_cast<const char*>(key), static_cast<int>(serviceNumber), active ? 1 : 0, partner) || !st.run())
        return SDAL_DB_FAILURE;
    return st.changes() > 0 ? SDAL_OK : SDAL_NOT_FOUND;
}

int sdalReadActiveHomes(int64_t after, int max, sHdActiveHome* rows, int& count)
{
    count = 0;
    if (rows == nullptr || max <= 0) return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT rowid, dn FROM sdal_hotdesk WHERE service_number = ?1 AND active <> 0 AND rowid > ?2"
                             " ORDER BY rowid LIMIT ?3");
    if (!st.bind(static_cast<int>(SDAL_SVC_HDH), static_cast<int64_t>(after), max)) return SDAL_DB_FAILURE;
    for (;;) {
        const DAL::eDalRow s = st.step();
        if (s == DAL::eDalRow::DONE) return SDAL_OK;
        if (s != DAL::eDalRow::ROW || count >= max) return SDAL_DB_FAILURE;
        sHdActiveHome& row = rows[count++];
        row.m_index = st.columnInt64(0);
        st.columnText(1, row.m_dn, sizeof row.m_dn);
    }
}

int sdalSeedHotDesk(const char* dn, int32_t serviceNumber, const char* rateArea, const char* classOfService)
{
    char key[SDAL_DN_SIZE];
    if (!keyOf(dn, key) || (serviceNumber != SDAL_SVC_HDH && serviceNumber != SDAL_SVC_HDR)) return SDAL_BAD_ARGUMENT;
    if (rateArea == nullptr) rateArea = "";
    if (classOfService == nullptr) classOfService = "";
    if (std::strlen(rateArea) >= sizeof(sHdrSvcData::m_rateArea) ||
        std::strlen(classOfService) >= sizeof(sHdrSvcData::m_classOfService))
        return SDAL_BAD_ARGUMENT;
    DAL::cDalConnection* db = hotDeskConnection();
    if (db == nullptr) return SDAL_DB_FAILURE;
    // A record provisioned again is a new row (logged off, last in the
    // order of the active homes' pages): the old one goes first, in one
    // transaction.
    const bool written = DAL::dalNodeWrite(db, [&] {
        DAL::cDalNodeStmt old(db, "DELETE FROM sdal_hotdesk WHERE dn = ?1 AND service_number = ?2");
        DAL::cDalNodeStmt st(db, "INSERT INTO sdal_hotdesk(dn, service_number, active, partner, rate_area, cos)"
                                 " VALUES(?1, ?2, 0, '', ?3, ?4)");
        return old.bind(static_cast<const char*>(key), static_cast<int>(serviceNumber)) && old.run() &&
               st.bind(static_cast<const char*>(key), static_cast<int>(serviceNumber), rateArea, classOfService) &&
               st.run();
    });
    return written ? SDAL_OK : SDAL_DB_FAILURE;
}
} // namespace SDAL

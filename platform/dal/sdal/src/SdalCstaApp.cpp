// CSTA application data in the node database.
#include "SdalCstaApp.h"

#include "DalNodeDb.h"

#include <cstring>

namespace SDAL
{
namespace
{
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app(ip_addr TEXT PRIMARY KEY, app_type INTEGER NOT NULL DEFAULT 0,"
    " ebg_id TEXT NOT NULL DEFAULT '', connected INTEGER NOT NULL DEFAULT 0, secure INTEGER NOT NULL DEFAULT 0,"
    " app_conn_status INTEGER NOT NULL DEFAULT 0, soap_hb_status INTEGER NOT NULL DEFAULT 0,"
    " session_hb_status INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS sdal_csta_monitoring(ip_addr TEXT NOT NULL, device_id TEXT NOT NULL,"
    " device_type INTEGER NOT NULL DEFAULT 0, ebg_id TEXT NOT NULL DEFAULT '', monitors INTEGER NOT NULL DEFAULT 1,"
    " PRIMARY KEY(ip_addr, device_id));"
    "CREATE TABLE IF NOT EXISTS sdal_csta_routeing(device_id TEXT PRIMARY KEY, ip_addr TEXT NOT NULL,"
    " ebg_id TEXT NOT NULL DEFAULT '')";

DAL::cDalConnection* connection() { return DAL::dalNodeConnection(kSchema); }

constexpr std::size_t kTextSize = 64;

bool badAppDevice(const cCstaAppData& data, const cActiveDevice& device)
{
    return data.getCstaAppIpAddr().empty() || data.getCstaAppIpAddr().size() >= kTextSize ||
           device.getCstaDeviceId().empty() || device.getCstaDeviceId().size() >= kTextSize ||
           device.getCstaEbgId().size() >= kTextSize;
}
} // namespace

int sdalCstaAppDataModifier::readCstaAppData(cCstaAppData& data)
{
    if (data.m_ip.empty() || data.m_ip.size() >= kTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT app_type, ebg_id, connected, secure, app_conn_status, soap_hb_status,"
                             " session_hb_status FROM sdal_csta_app WHERE ip_addr = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(data.m_ip.c_str())) return SDAL_CSTA_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc != DAL::eDalRow::ROW) return rc == DAL::eDalRow::DONE ? SDAL_CSTA_NO_SUCH_APP : SDAL_CSTA_DB_FAILURE;
    char ebg[kTextSize] = {};
    data.m_type = st.columnInt(0);
    st.columnText(1, ebg, sizeof ebg);
    data.m_ebgId = ebg;
    data.m_connected = st.columnInt(2) != 0;
    data.m_secure = st.columnInt(3) != 0;
    data.m_connStatus = st.columnInt(4);
    data.m_soapHb = st.columnInt(5);
    data.m_sessionHb = st.columnInt(6);
    return readCstaAppOptions(data);
}

int sdalCstaAppDataModifier::updateCstaAppStatusData(const cCstaAppData& data, int bits, bool)
{
    if (data.m_ip.empty() || data.m_ip.size() >= kTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    // Each selected field is written by a statement of its own; the values
    // are bound, never formatted into the statement.
    struct sField
    {
        int bit;
        const char* sql;
        int value;
    };
    const sField fields[] = {
        {UPD_CONNECTED, "UPDATE sdal_csta_app SET connected = ?1 WHERE ip_addr = ?2", data.m_connected ? 1 : 0},
        {UPD_SECURE_CONNECTION, "UPDATE sdal_csta_app SET secure = ?1 WHERE ip_addr = ?2", data.m_secure ? 1 : 0},
        {UPD_APP_CONN_STATUS, "UPDATE sdal_csta_app SET app_conn_status = ?1 WHERE ip_addr = ?2", data.m_connStatus},
        {UPD_SOAP_HB_STATUS, "UPDATE sdal_csta_app SET soap_hb_status = ?1 WHERE ip_addr = ?2", data.m_soapHb},
        {UPD_APP_SESSION_SVC_HB_STATUS, "UPDATE sdal_csta_app SET session_hb_status = ?1 WHERE ip_addr = ?2",
         data.m_sessionHb},
    };
    for (const sField& f : fields)
    {
        if ((bits & f.bit) == 0) continue;
        DAL::cDalNodeStmt st(db, f.sql);
        if (!st.bind(f.value, data.m_ip.c_str()) || !st.run()) return SDAL_CSTA_DB_FAILURE;
        if (st.changes() == 0) return SDAL_CSTA_NO_SUCH_APP;
    }
    return SDAL_CSTA_OK;
}

int sdalCstaAppDataModifier::startMonitoring(const cCstaAppData& data, const cActiveDevice& device, bool, bool)
{
    if (badAppDevice(data, device)) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    // Each monitor of the application on the device counts once.
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_monitoring(ip_addr, device_id, device_type, ebg_id) VALUES(?1, ?2, ?3, ?4)"
                         " ON CONFLICT(ip_addr, device_id) DO UPDATE SET monitors = sdal_csta_monitoring.monitors + 1,"
                         " device_type = excluded.device_type, ebg_id = excluded.ebg_id");
    if (!st.bind(data.m_ip.c_str(), device.getCstaDeviceId().c_str(), device.getCstaDeviceType(),
                 device.getCstaEbgId().c_str()))
        return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalCstaAppDataModifier::stopMonitoring(const cCstaAppData& data, const cActiveDevice& device, bool, bool)
{
    if (badAppDevice(data, device)) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    // The device stays monitored by the application while another of its monitors remains.
    DAL::cDalNodeStmt st(db, "UPDATE sdal_csta_monitoring SET monitors = monitors - 1 WHERE ip_addr = ?1 AND device_id = ?2");
    if (!st.bind(data.m_ip.c_str(), device.getCstaDeviceId().c_str()) || !st.run())
        return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt gone(db, "DELETE FROM sdal_csta_monitoring WHERE ip_addr = ?1 AND device_id = ?2 AND monitors <= 0");
    if (!gone.bind(data.m_ip.c_str(), device.getCstaDeviceId().c_str())) return SDAL_CSTA_DB_FAILURE;
    return gone.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalCstaAppDataModifier::startRouteRegistration(const cCstaAppData& data, const cActiveDevice& device, bool, bool)
{
    if (badAppDevice(data, device)) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_routeing(device_id, ip_addr, ebg_id) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(device_id) DO UPDATE SET ip_addr = excluded.ip_addr, ebg_id = excluded.ebg_id");
    if (!st.bind(device.getCstaDeviceId().c_str(), data.getCstaAppIpAddr().c_str(), device.getCstaEbgId().c_str()))
        return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalCstaAppDataModifier::stopRouteRegistration(const cCstaAppData& data, const cActiveDevice& device, bool, bool)
{
    if (badAppDevice(data, device)) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    // Only the application that routes the device withdraws it.
    DAL::cDalNodeStmt st(db, "DELETE FROM sdal_csta_routeing WHERE device_id = ?1 AND ip_addr = ?2");
    if (!st.bind(device.getCstaDeviceId().c_str(), data.getCstaAppIpAddr().c_str())) return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalCstaAppDataModifier::routeingApplication(const std::string& device, std::string& ip)
{
    if (device.empty() || device.size() >= kTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT ip_addr FROM sdal_csta_routeing WHERE device_id = ?1");
    if (!st.bind(device.c_str())) return SDAL_CSTA_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::FAILED) return SDAL_CSTA_DB_FAILURE;
    char text[kTextSize] = {};
    if (rc == DAL::eDalRow::ROW) st.columnText(0, text, sizeof text);
    ip = text;
    return SDAL_CSTA_OK;
}

int sdalCstaAppDataModifier::isMonitoring(const std::string& ip, const std::string& device, bool& monitoring)
{
    if (ip.empty() || ip.size() >= kTextSize || device.empty() || device.size() >= kTextSize)
        return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT 1 FROM sdal_csta_monitoring WHERE ip_addr = ?1 AND device_id = ?2");
    if (!st.bind(ip.c_str(), device.c_str())) return SDAL_CSTA_DB_FAILURE;
    const DAL::eDalRow rc = st.step();
    if (rc == DAL::eDalRow::FAILED) return SDAL_CSTA_DB_FAILURE;
    monitoring = rc == DAL::eDalRow::ROW;
    return SDAL_CSTA_OK;
}

int sdalSeedCstaApp(const char* ip, int32_t appType, const char* ebgId)
{
    if (ip == nullptr || *ip == '\0' || std::strlen(ip) >= kTextSize || (ebgId != nullptr && std::strlen(ebgId) >= kTextSize))
        return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = connection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    // An application seeded again starts over: its status back to the defaults.
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_app(ip_addr, app_type, ebg_id) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(ip_addr) DO UPDATE SET app_type = excluded.app_type,"
                             " ebg_id = excluded.ebg_id, connected = 0, secure = 0, app_conn_status = 0,"
                             " soap_hb_status = 0, session_hb_status = 0");
    if (!st.bind(ip, appType, ebgId != nullptr ? ebgId : "")) return SDAL_CSTA_DB_FAILURE;
    return st.run() ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
} // namespace SDAL

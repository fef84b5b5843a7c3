// Options of CSTA applications in the node database.
#include "DalNodeDb.h"
#include "SdalCstaApp.h"

#include <cstring>

namespace SDAL
{
namespace
{
const char* const kOptionsSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app_options(ip_addr TEXT PRIMARY KEY,"
    " all_members_busy INTEGER NOT NULL DEFAULT 0, group_pickup INTEGER NOT NULL DEFAULT 0)";
const char* const kFeaturesSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app_features(ip_addr TEXT PRIMARY KEY,"
    " shared_bridged INTEGER NOT NULL DEFAULT 0, e911_private INTEGER NOT NULL DEFAULT 0,"
    " consult INTEGER NOT NULL DEFAULT 0, hb_watchdog INTEGER NOT NULL DEFAULT 110,"
    " hb_timer INTEGER NOT NULL DEFAULT 120)";
const char* const kInternalServiceSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app_internal_service(ip_addr TEXT PRIMARY KEY,"
    " enabled INTEGER NOT NULL DEFAULT 0)";
const char* const kSipUriSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app_sip_uri(ip_addr TEXT PRIMARY KEY,"
    " enabled INTEGER NOT NULL DEFAULT 0)";
const char* const kSoapSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_app_soap(ip_addr TEXT PRIMARY KEY,"
    " soap_port INTEGER NOT NULL DEFAULT 80, hb_retry INTEGER NOT NULL DEFAULT 3)";
const char* const kSystemStatusSchema =
    "CREATE TABLE IF NOT EXISTS sdal_csta_system_status(id INTEGER PRIMARY KEY CHECK(id = 1),"
    " status INTEGER NOT NULL)";
constexpr std::size_t kOptionsTextSize = 64;

DAL::cDalConnection* optionsConnection() { return DAL::dalNodeConnection(kOptionsSchema); }
DAL::cDalConnection* featuresConnection() { return DAL::dalNodeConnection(kFeaturesSchema); }
DAL::cDalConnection* internalServiceConnection() { return DAL::dalNodeConnection(kInternalServiceSchema); }
DAL::cDalConnection* soapConnection() { return DAL::dalNodeConnection(kSoapSchema); }
DAL::cDalConnection* sipUriConnection() { return DAL::dalNodeConnection(kSipUriSchema); }

int readCstaAppSoap(const std::string& ip, int32_t& port, int32_t& retries)
{
    DAL::cDalConnection* db = soapConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT soap_port, hb_retry FROM sdal_csta_app_soap WHERE ip_addr = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(ip.c_str())) return SDAL_CSTA_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        port = st.columnInt(0);
        retries = st.columnInt(1);
        return SDAL_CSTA_OK;
    case DAL::eDalRow::DONE: return SDAL_CSTA_OK;
    default: return SDAL_CSTA_DB_FAILURE;
    }
}

// An application's on/off setting kept in a table of its own (ip_addr,
// enabled): off unless provisioned.
int readEnabled(DAL::cDalConnection* db, const char* select, const std::string& ip, bool& enabled)
{
    enabled = false;
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, select, DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(ip.c_str())) return SDAL_CSTA_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW: enabled = st.columnInt(0) != 0; return SDAL_CSTA_OK;
    case DAL::eDalRow::DONE: return SDAL_CSTA_OK;
    default: return SDAL_CSTA_DB_FAILURE;
    }
}

int seedEnabled(DAL::cDalConnection* db, const char* upsert, const char* ip, bool enabled)
{
    if (ip == nullptr || *ip == '\0' || std::strlen(ip) >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, upsert);
    if (!st.bind(ip, enabled ? 1 : 0)) return SDAL_CSTA_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int readCstaAppInternalService(const std::string& ip, bool& enabled)
{
    return readEnabled(internalServiceConnection(),
                       "SELECT enabled FROM sdal_csta_app_internal_service WHERE ip_addr = ?1", ip, enabled);
}

int readCstaAppSipUri(const std::string& ip, bool& enabled)
{
    return readEnabled(sipUriConnection(), "SELECT enabled FROM sdal_csta_app_sip_uri WHERE ip_addr = ?1", ip,
                       enabled);
}

int readCstaAppFeatures(const std::string& ip, sCstaAppFeatures& f)
{
    DAL::cDalConnection* db = featuresConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "SELECT shared_bridged, e911_private, consult, hb_watchdog, hb_timer"
                         " FROM sdal_csta_app_features WHERE ip_addr = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(ip.c_str())) return SDAL_CSTA_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        f.sharedBridgedAppearances = st.columnInt(0) != 0;
        f.e911PrivateData = st.columnInt(1) != 0;
        f.consultationOnHold = st.columnInt(2) != 0;
        f.heartbeatWatchdogSeconds = st.columnInt(3);
        f.heartbeatSeconds = st.columnInt(4);
        return SDAL_CSTA_OK;
    case DAL::eDalRow::DONE: return SDAL_CSTA_OK;
    default: return SDAL_CSTA_DB_FAILURE;
    }
}
} // namespace

int readCstaAppOptions(cCstaAppData& data)
{
    data.m_allMembersBusy = data.m_groupPickup = data.m_internalService = data.m_sipUri = false;
    if (data.m_ip.empty() || data.m_ip.size() >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = optionsConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT all_members_busy, group_pickup FROM sdal_csta_app_options WHERE ip_addr = ?1",
                         DAL::cDalNodeStmt::ANSWERED);
    if (!st.bind(data.m_ip.c_str())) return SDAL_CSTA_DB_FAILURE;
    switch (st.step())
    {
    case DAL::eDalRow::ROW:
        data.m_allMembersBusy = st.columnInt(0) != 0;
        data.m_groupPickup = st.columnInt(1) != 0;
        break;
    case DAL::eDalRow::DONE: break;
    default: return SDAL_CSTA_DB_FAILURE;
    }
    int rc = readCstaAppInternalService(data.m_ip, data.m_internalService);
    if (rc != SDAL_CSTA_OK) return rc;
    rc = readCstaAppSipUri(data.m_ip, data.m_sipUri);
    if (rc != SDAL_CSTA_OK) return rc;
    sCstaAppFeatures f;
    rc = readCstaAppFeatures(data.m_ip, f);
    if (rc != SDAL_CSTA_OK) return rc;
    data.m_sharedBridged = f.sharedBridgedAppearances;
    data.m_e911Private = f.e911PrivateData;
    data.m_consult = f.consultationOnHold;
    data.m_hbWatchdog = f.heartbeatWatchdogSeconds;
    data.m_hbTimer = f.heartbeatSeconds;
    data.m_soapPort = 80;
    data.m_hbRetry = 3;
    return readCstaAppSoap(data.m_ip, data.m_soapPort, data.m_hbRetry);
}

int sdalSeedCstaAppOptions(const char* ip, bool allMembersBusyNotification, bool groupPickup)
{
    if (ip == nullptr || *ip == '\0' || std::strlen(ip) >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = optionsConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_app_options(ip_addr, all_members_busy, group_pickup)"
                             " VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(ip_addr) DO UPDATE SET"
                             " all_members_busy = excluded.all_members_busy, group_pickup = excluded.group_pickup");
    if (!st.bind(ip, allMembersBusyNotification ? 1 : 0, groupPickup ? 1 : 0)) return SDAL_CSTA_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalSeedCstaAppInternalService(const char* ip, bool enabled)
{
    return seedEnabled(internalServiceConnection(),
                       "INSERT INTO sdal_csta_app_internal_service(ip_addr, enabled) VALUES(?1, ?2)"
                       " ON CONFLICT(ip_addr) DO UPDATE SET enabled = excluded.enabled",
                       ip, enabled);
}

int sdalSeedCstaAppSipUri(const char* ip, bool enabled)
{
    return seedEnabled(sipUriConnection(),
                       "INSERT INTO sdal_csta_app_sip_uri(ip_addr, enabled) VALUES(?1, ?2)"
                       " ON CONFLICT(ip_addr) DO UPDATE SET enabled = excluded.enabled",
                       ip, enabled);
}

int sdalSeedCstaAppFeatures(const char* ip, const sCstaAppFeatures& f)
{
    if (ip == nullptr || *ip == '\0' || std::strlen(ip) >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = featuresConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_app_features(ip_addr, shared_bridged, e911_private,"
                             " consult, hb_watchdog, hb_timer) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                             " ON CONFLICT(ip_addr) DO UPDATE SET"
                             " shared_bridged = excluded.shared_bridged, e911_private = excluded.e911_private,"
                             " consult = excluded.consult, hb_watchdog = excluded.hb_watchdog,"
                             " hb_timer = excluded.hb_timer");
    if (!st.bind(ip, f.sharedBridgedAppearances ? 1 : 0, f.e911PrivateData ? 1 : 0, f.consultationOnHold ? 1 : 0,
                 f.heartbeatWatchdogSeconds, f.heartbeatSeconds))
        return SDAL_CSTA_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
int sdalSeedCstaAppSoap(const char* ip, int32_t soapPort, int32_t heartbeatRetries)
{
    if (ip == nullptr || *ip == '\0' || std::strlen(ip) >= kOptionsTextSize) return SDAL_CSTA_BAD_ARGUMENT;
    DAL::cDalConnection* db = soapConnection();
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_app_soap(ip_addr, soap_port, hb_retry) VALUES(?1, ?2, ?3)"
                             " ON CONFLICT(ip_addr) DO UPDATE SET"
                             " soap_port = excluded.soap_port, hb_retry = excluded.hb_retry");
    if (!st.bind(ip, soapPort, heartbeatRetries)) return SDAL_CSTA_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}
int sdalCstaAppDataModifier::setCstaSystemStatus(int32_t code, bool /*originate*/)
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSystemStatusSchema);
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "INSERT INTO sdal_csta_system_status(id, status) VALUES(1, ?1)"
                             " ON CONFLICT(id) DO UPDATE SET status = excluded.status");
    if (!st.bind(code)) return SDAL_CSTA_DB_FAILURE;
    return st.step() == DAL::eDalRow::DONE ? SDAL_CSTA_OK : SDAL_CSTA_DB_FAILURE;
}

int sdalCstaAppDataModifier::getCstaSystemStatus(int32_t& code)
{
    code = CSTA_SYSTEM_STATUS_OTHER;
    DAL::cDalConnection* db = DAL::dalNodeConnection(kSystemStatusSchema);
    if (db == nullptr) return SDAL_CSTA_DB_FAILURE;
    DAL::cDalNodeStmt st(db, "SELECT status FROM sdal_csta_system_status WHERE id = 1", DAL::cDalNodeStmt::ANSWERED);
    switch (st.step())
    {
    case DAL::eDalRow::ROW: code = st.columnInt(0); return SDAL_CSTA_OK;
    case DAL::eDalRow::DONE: return SDAL_CSTA_OK;
    default: return SDAL_CSTA_DB_FAILURE;
    }
}
} // namespace SDAL

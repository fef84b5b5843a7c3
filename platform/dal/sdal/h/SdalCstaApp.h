// CSTA application data (SDAL): one record per computer-telephony
// application, addressed by the application's IP address text: its type
// (2 an enterprise gateway), its gateway id, and the status ctigate writes
// (connected, secure connection, connection status, heartbeat statuses).
// Kept in the node database, table
//   sdal_csta_app(ip_addr PK, app_type, ebg_id, connected, secure,
//                 app_conn_status, soap_hb_status, session_hb_status)
// and the devices each application monitors,
//   sdal_csta_monitoring(ip_addr, device_id PK with ip_addr, device_type, ebg_id,
//                        monitors)
// and the devices whose calls an application routes,
//   sdal_csta_routeing(device_id PK, ip_addr, ebg_id)
// seeded at install or by tests through sdalSeedCstaApp. An address
// without a record is no provisioned application.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace SDAL
{
enum eSdalCstaResult : int
{
    SDAL_CSTA_OK = 0,
    SDAL_CSTA_BAD_ARGUMENT = 1,
    SDAL_CSTA_DB_FAILURE = 2,
    SDAL_CSTA_NO_SUCH_APP = 3,
};

// Update bits of updateCstaAppStatusData.
constexpr int UPD_CONNECTED = 1;
constexpr int UPD_SOAP_HB_STATUS = 2;
constexpr int UPD_APP_CONN_STATUS = 4;
constexpr int UPD_APP_SESSION_SVC_HB_STATUS = 8;
constexpr int UPD_SECURE_CONNECTION = 16;

constexpr int CSTA_APP_TYPE_EBG = 2;

// Codes of the CSTA system status in the provisioned data.
enum eCstaSystemStatus : int32_t
{
    CSTA_SYSTEM_STATUS_OTHER = 0,
    CSTA_SYSTEM_STATUS_ENABLED = 1,
    CSTA_SYSTEM_STATUS_DISABLED = 2,
    CSTA_SYSTEM_STATUS_PARTIALLY_DISABLED = 3,
    CSTA_SYSTEM_STATUS_OVERLOAD_REACHED = 4,
    CSTA_SYSTEM_STATUS_OVERLOAD_RELIEVED = 5,
};

class cCstaAppData
{
public:
    void setCstaAppIpAddr(const std::string& ip) { m_ip = ip; }
    const std::string& getCstaAppIpAddr() const { return m_ip; }
    int32_t getCstaAppType() const { return m_type; }
    const std::string& getCstaAppEbgId() const { return m_ebgId; }
    void setCstaAppConnected(bool v) { m_connected = v; }
    bool getCstaAppConnected() const { return m_connected; }
    void setCstaAppSecureConnection(bool v) { m_secure = v; }
    bool getCstaAppSecureConnection() const { return m_secure; }
    void setCstaAppConnStatus(int32_t v) { m_connStatus = v; }
    int32_t getCstaAppConnStatus() const { return m_connStatus; }
    void setCstaAppSoapHbStatus(int32_t v) { m_soapHb = v; }
    int32_t getCstaAppSoapHbStatus() const { return m_soapHb; }
    void setCstaAppSessionSvcHbStatus(int32_t v) { m_sessionHb = v; }
    int32_t getCstaAppSessionSvcHbStatus() const { return m_sessionHb; }
    // The application wants the all-members-busy notices of hunt groups /
    // the call-pickup notices of pickup groups (application options, off
    // unless provisioned).
    bool getCstaEnableAllMembersBusyNotification() const { return m_allMembersBusy; }
    bool getCstaEnableGroupPickup() const { return m_groupPickup; }
    // The application exchanges internal-service messages with the
    // dispatcher process (table sdal_csta_app_internal_service, off unless
    // provisioned).
    bool getCstaEnableInternalServiceEvents() const { return m_internalService; }
    // The application expects devices that are SIP addresses as SIP URIs
    // (with the "sip:" scheme) in what it is sent (table
    // sdal_csta_app_sip_uri, off unless provisioned).
    bool getCstaEnableSipUri() const { return m_sipUri; }
    // Version-8 private data in events; the all-members-busy notices follow
    // the same provisioned flag.
    bool getCstaEnablePrivateDataV8() const { return m_allMembersBusy; }
    // Features of the application (table sdal_csta_app_features, off and
    // the heartbeat times 110 s / 120 s unless provisioned).
    bool getCstaEnableSharedBridgedAppearances() const { return m_sharedBridged; }
    bool getCstaEnable911PrivateDataPresentation() const { return m_e911Private; }
    bool getCstaEnableConsult() const { return m_consult; }
    int32_t getCstaAppHbWatchdog() const { return m_hbWatchdog; }
    int32_t getCstaAppHbTimer() const { return m_hbTimer; }
    // SOAP applications (table sdal_csta_app_soap, 80 and 3 unless
    // provisioned): the port the SOAP gateway posts events and requests
    // to, and the heartbeat retries of an enterprise gateway.
    int32_t getCstaAppSoapPort() const { return m_soapPort; }
    int32_t getCstaAppHbRetryCount() const { return m_hbRetry; }

private:
    friend class sdalCstaAppDataModifier;
    friend int readCstaAppOptions(cCstaAppData& data);
    std::string m_ip;
    int32_t m_type = 0;
    std::string m_ebgId;
    bool m_connected = false;
    bool m_secure = false;
    int32_t m_connStatus = 0;
    int32_t m_soapHb = 0;
    int32_t m_sessionHb = 0;
    bool m_allMembersBusy = false;
    bool m_groupPickup = false;
    bool m_internalService = false;
    bool m_sipUri = false;
    bool m_sharedBridged = false;
    bool m_e911Private = false;
    bool m_consult = false;
    int32_t m_hbWatchdog = 110;
    int32_t m_hbTimer = 120;
    int32_t m_soapPort = 80;
    int32_t m_hbRetry = 3;
};

// A device an application monitors: its id (DN, or a network-interface
// device number with type 1) and, for a gateway application, the gateway id.
class cActiveDevice
{
public:
    void setCstaDeviceId(const std::string& id) { m_id = id; }
    const std::string& getCstaDeviceId() const { return m_id; }
    void setCstaDeviceType(int32_t type) { m_type = type; }
    int32_t getCstaDeviceType() const { return m_type; }
    void setCstaEbgId(const std::string& id) { m_ebgId = id; }
    const std::string& getCstaEbgId() const { return m_ebgId; }

private:
    std::string m_id;
    int32_t m_type = 0;
    std::string m_ebgId;
};

// A trunk endpoint of the switch (table sdal_csta_endpoint): its id, the
// network-interface device number applications address it by (-1 when it
// has none) and its profile id.
class cEndpointData
{
public:
    void setNetworkInterfaceDevice(int32_t device) { m_networkInterfaceDevice = device; }
    int32_t getNetworkInterfaceDevice() const { return m_networkInterfaceDevice; }
    int32_t getEndpointId() const { return m_endpointId; }
    int32_t getEpProfileId() const { return m_profileId; }
    int32_t m_endpointId = 0;
    int32_t m_profileId = 0;

private:
    int32_t m_networkInterfaceDevice = -1;
};

class sdalCstaAppDataModifier
{
public:
    // Every endpoint record, by endpoint id: SDAL_CSTA_OK or
    // SDAL_CSTA_DB_FAILURE.
    static int getEndpointDataList(std::list<cEndpointData>& endpoints);
    // Fills the record whose network-interface device number data holds:
    // SDAL_CSTA_OK (0) when found, SDAL_CSTA_NO_SUCH_APP when none has it,
    // SDAL_CSTA_DB_FAILURE.
    static int getEndpointData(cEndpointData& data);
    // Fills the record of data's IP address: SDAL_CSTA_OK,
    // SDAL_CSTA_NO_SUCH_APP, SDAL_CSTA_BAD_ARGUMENT, SDAL_CSTA_DB_FAILURE.
    static int readCstaAppData(cCstaAppData& data);
    // Writes the status fields the bits select for data's IP address.
    static int updateCstaAppStatusData(const cCstaAppData& data, int bits, bool originate);
    // The CSTA system status of the switch as its code (eCstaSystemStatus),
    // one row of table sdal_csta_system_status; 0 until one is written.
    static int setCstaSystemStatus(int32_t code, bool originate);
    static int getCstaSystemStatus(int32_t& code);
    // Records (start) or withdraws (stop) one monitor of the application of
    // data's IP address on the device; the device counts as monitored by the
    // application while one remains. SDAL_CSTA_OK, SDAL_CSTA_BAD_ARGUMENT,
    // SDAL_CSTA_DB_FAILURE. Withdrawing what is not recorded is no error.
    static int startMonitoring(const cCstaAppData& data, const cActiveDevice& device, bool originate, bool sync);
    static int stopMonitoring(const cCstaAppData& data, const cActiveDevice& device, bool originate, bool sync);
    // Records (start) or withdraws (stop) the application of data's IP
    // address as the one that routes the device's calls: SDAL_CSTA_OK,
    // SDAL_CSTA_BAD_ARGUMENT, SDAL_CSTA_DB_FAILURE.
    static int startRouteRegistration(const cCstaAppData& data, const cActiveDevice& device, bool originate,
                                      bool sync);
    static int stopRouteRegistration(const cCstaAppData& data, const cActiveDevice& device, bool originate, bool sync);
    // The application recorded as routing the device ("" when none).
    static int routeingApplication(const std::string& device, std::string& ip);
    // Whether that application is recorded as monitoring the device.
    static int isMonitoring(const std::string& ip, const std::string& device, bool& monitoring);
};

// Install-time seeding (and tests).
int sdalSeedCstaEndpoint(int32_t endpointId, int32_t networkInterfaceDevice, int32_t profileId);
int sdalSeedCstaApp(const char* ip, int32_t appType, const char* ebgId);
// The options of an application (table sdal_csta_app_options): SDAL_CSTA_OK
// or an error as above.
int sdalSeedCstaAppOptions(const char* ip, bool allMembersBusyNotification, bool groupPickup);
// Whether the application takes internal-service messages: SDAL_CSTA_OK or
// an error as above.
int sdalSeedCstaAppInternalService(const char* ip, bool enabled);
// Whether the application expects SIP URIs: SDAL_CSTA_OK or an error as above.
int sdalSeedCstaAppSipUri(const char* ip, bool enabled);
// The features of an application: SDAL_CSTA_OK or an error as above.
struct sCstaAppFeatures
{
    bool sharedBridgedAppearances = false;
    bool e911PrivateData = false;
    bool consultationOnHold = false;
    int32_t heartbeatWatchdogSeconds = 110;
    int32_t heartbeatSeconds = 120;
};
int sdalSeedCstaAppFeatures(const char* ip, const sCstaAppFeatures& features);
// The SOAP settings of an application: SDAL_CSTA_OK or an error as above.
int sdalSeedCstaAppSoap(const char* ip, int32_t soapPort, int32_t heartbeatRetries);
// Reads the options and the features into data (left off when none are provisioned).
int readCstaAppOptions(cCstaAppData& data);
} // namespace SDAL

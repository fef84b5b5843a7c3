// The connection record store.
#include "CstaConnectionRecord.h"

#include "CstaReplication.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "SdalCstaApp.h"

#include <cstddef>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <mutex>
#include <shared_mutex>

static_assert(offsetof(CstaConnectionRecord, m_localAddrText) == 24);
static_assert(offsetof(CstaConnectionRecord, m_remoteAddr) == 76);
static_assert(offsetof(CstaConnectionRecord, m_remoteAddrText) == 100);
static_assert(offsetof(CstaConnectionRecord, m_connHandle) == 152);
static_assert(offsetof(CstaConnectionRecord, m_ttudProc) == 156);
static_assert(offsetof(CstaConnectionRecord, m_timerId) == 172);
static_assert(offsetof(CstaConnectionRecord, m_timerInvokeId) == 180);
static_assert(offsetof(CstaConnectionRecord, m_connType) == 188);
static_assert(offsetof(CstaConnectionRecord, m_sysStatRegId) == 192);
static_assert(offsetof(CstaConnectionRecord, m_timeConnected) == 228);
static_assert(offsetof(CstaConnectionRecord, m_retryCount) == 232);
static_assert(offsetof(CstaConnectionRecord, m_flags) == 236);

namespace
{
std::shared_mutex gLock;
std::map<int32_t, CstaConnectionRecord*> gByHandle;
std::map<std::string, CstaConnectionRecord*> gConnByRegId;
std::multiset<int32_t> gCleaning;   // handles whose clean-up is pending
int32_t gNextDisconnectHandle = CstaConnectionRecord::FIRST_DISCONNECT_HANDLE;
int32_t gSysRegIdNum = 0;

cMemBlockPool& pool()
{
    static cMemBlockPool p("quvCstaConnectionData", sizeof(CstaConnectionRecord),
                           [](void* at) { new (at) CstaConnectionRecord(); });
    return p;
}

void copyText(char* to, std::size_t size, const char* from)
{
    std::size_t n = 0;
    for (; from != nullptr && from[n] != '\0' && n + 1 < size; ++n)
        to[n] = from[n];
    std::memset(to + n, 0, size - n);
}

CstaConnectionRecord* find(int32_t handle)
{
    auto it = gByHandle.find(handle);
    if (it == gByHandle.end())
    {
        CSTA_ERR("CstaConnectionRecord error (OBJ_NOT_FOUND), handle=%d", handle);
        return nullptr;
    }
    return it->second;
}

// Runs f on the record of the handle under the store lock (exclusive when
// it changes the record): 0, or 1 when there is no such record.
template <class F>
int withRecord(int32_t handle, bool change, F f)
{
    std::unique_lock<std::shared_mutex> wlock(gLock, std::defer_lock);
    std::shared_lock<std::shared_mutex> rlock(gLock, std::defer_lock);
    change ? wlock.lock() : rlock.lock();
    CstaConnectionRecord* r = find(handle);
    if (r == nullptr)
        return 1;
    f(*r);
    return 0;
}

std::string addressText(const cMsgIPAddress& a)
{
    char buf[IP_ADDRESS_TEXT_SIZE];
    return a.getIPAddressText(buf, sizeof buf);
}

// Tells the application data whether the application of the record is
// connected (and over the TLS listener); the internal application has none.
void setApplicationStatus(const CstaConnectionRecord& r, bool connected)
{
    if (r.m_connType == CONN_TYPE_VYT || r.m_remoteAddrText[0] == '\0')
        return;
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr(r.m_remoteAddrText);
    app.setCstaAppConnected(connected);
    const bool secure =
        connected && r.m_localAddr.port == static_cast<uint16_t>(CstaVytData::GetInt(cstakey::MTLSListenerPort));
    app.setCstaAppSecureConnection(secure);
    CSTA_INF("ENTERING SetSDALCstaAppStatus: update ipAddr:%s with flags:%s secure=%s", r.m_remoteAddrText,
             "UPD_CONNECTED", secure ? "true" : "false");
    SDAL::sdalCstaAppDataModifier::updateCstaAppStatusData(app, SDAL::UPD_CONNECTED | SDAL::UPD_SECURE_CONNECTION,
                                                            false);
}
} // namespace

CstaConnectionRecord::CstaConnectionRecord()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    m_localAddr.ip.init();
    m_remoteAddr.ip.init();
    std::strcpy(m_ttudProc, "ttudProc1");
    m_timeConnected = static_cast<int32_t>(std::time(nullptr));
}

void CstaConnectionRecord::setInstance(int instance)
{
    pool().setInstance(instance);
}

// ---- put and delete ----------------------------------------------------------------------------

int CstaConnectionRecord::putCstaConnectionRecordIntoMemoryAsync(CstaConnectionRecord& record)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    void* at = pool().allocateBlock();
    if (at == nullptr)
        return 1;
    auto* stored = static_cast<CstaConnectionRecord*>(at);
    std::memcpy(static_cast<void*>(stored), &record, sizeof record);
    copyText(stored->m_localAddrText, sizeof stored->m_localAddrText, addressText(stored->m_localAddr.ip).c_str());
    copyText(stored->m_remoteAddrText, sizeof stored->m_remoteAddrText, addressText(stored->m_remoteAddr.ip).c_str());
    stored->m_ttudProc[sizeof stored->m_ttudProc - 1] = '\0';
    stored->m_timerInvokeId[sizeof stored->m_timerInvokeId - 1] = '\0';
    stored->m_sysStatRegId[sizeof stored->m_sysStatRegId - 1] = '\0';
    if (!gByHandle.emplace(stored->m_connHandle, stored).second)
    {
        CSTA_ERR("CstaConnectionRecord error (KEY_DUPLICATED), handle=%d", stored->m_connHandle);
        pool().freeBlock(stored);
        return 4;
    }
    setApplicationStatus(*stored, true);
    return 0;
}

int CstaConnectionRecord::putCstaConnectionRecordIntoMemory(CstaConnectionRecord& record)
{
    CSTA_DET("sizeof connection record=%zu", sizeof(CstaConnectionRecord));
    const int rc = putCstaConnectionRecordIntoMemoryAsync(record);
    if (rc != 0)
    {
        CSTA_ERR("Failed to put CstaConnectionRecords into Memory");
        return rc;
    }
    CstaReplicationSend({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_PUT,
                         {sRemoteMethodPara::Record(RMP_CONNECTION_RECORD, &record, sizeof record)}});
    return 0;
}

int CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync(int32_t handle)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    CstaConnectionRecord* r = find(handle);
    if (r == nullptr)
        return 1;
    if (r->m_timerInvokeId[0] != '\0')
        VytTmCancelTimer(&r->m_timerId);
    // Another connection from the same address keeps its application connected.
    int32_t stillActive = 0;
    bool othersFromThere = false;
    for (const auto& [h, other] : gByHandle)
        if (h != handle && std::strcmp(other->m_remoteAddrText, r->m_remoteAddrText) == 0)
        {
            othersFromThere = true;
            stillActive = h;
            break;
        }
    if (othersFromThere)
        CSTA_WRN("CstaConnectionRecord::delCstaConnectionRecordFromMemoryAsync - connectionHandle %d is inactive but not "
                 "setting CONNECTED false for IPAddress=%s because connectionHandle %d is still active",
                 handle, r->m_remoteAddrText, stillActive);
    else
        setApplicationStatus(*r, false);
    auto reg = gConnByRegId.find(r->m_sysStatRegId);
    if (reg != gConnByRegId.end() && reg->second == r)
        gConnByRegId.erase(reg);
    gByHandle.erase(handle);
    pool().freeBlock(r);
    return 0;
}

int CstaConnectionRecord::delCstaConnectionRecordFromMemory(int32_t handle)
{
    const int rc = delCstaConnectionRecordFromMemoryAsync(handle);
    if (rc != 0)
    {
        CSTA_ERR("Failed to delete CstaConnectionRecord from memory");
        return rc;
    }
    CstaReplicationSend({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_DEL, {sRemoteMethodPara::Int(handle)}});
    return 0;
}

// ---- reads -----------------------------------------------------------------------------------

int CstaConnectionRecord::getCstaConnectionRecordFromMemory(int32_t handle, CstaConnectionRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    auto it = gByHandle.find(handle);
    if (it != gByHandle.end())
    {
        std::memcpy(static_cast<void*>(&out), it->second, sizeof out);
        return 0;
    }
    if (handle == SIP_HANDLE)
    {
        out.m_connHandle = SIP_HANDLE;
        copyText(out.m_sysStatRegId, sizeof out.m_sysStatRegId, "SIPss");
        copyText(out.m_ttudProc, sizeof out.m_ttudProc, "uagate");
        out.m_connType = CONN_TYPE_SIP;
        out.m_localAddr = sockAddr_t{};
        out.m_localAddr.ip.init();
        out.m_remoteAddr = out.m_localAddr;
        return 0;
    }
    CSTA_ERR("CstaConnectionRecord error (OBJ_NOT_FOUND), handle=%d", handle);
    return 1;
}

int CstaConnectionRecord::getCstaConnectionRecordFromMemory(CstaConnectionRecord& out, const sockAddr_t* remote,
                                                            eCstaConnectionType type, bool portCheck)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    for (const auto& [handle, r] : gByHandle)
    {
        if (r->m_connType != type || !(r->m_remoteAddr.ip == remote->ip) || r->m_remoteAddr.ip.isZero())
            continue;
        if (portCheck && r->m_remoteAddr.port != remote->port)
            continue;
        std::memcpy(static_cast<void*>(&out), r, sizeof out);
        return 0;
    }
    return 1;
}

int CstaConnectionRecord::getCstaConnectionRecordFromMemory(const char* sysStatRegId, CstaConnectionRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    auto it = gConnByRegId.find(sysStatRegId != nullptr ? sysStatRegId : "");
    if (it == gConnByRegId.end())
    {
        CSTA_ERR("CstaConnectionRecord error (OBJ_NOT_FOUND), sysStatId=%s", sysStatRegId);
        return 1;
    }
    std::memcpy(static_cast<void*>(&out), it->second, sizeof out);
    return 0;
}

int CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(std::list<CstaConnectionRecord>& out, int& count)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    count = 0;
    for (const auto& entry : gByHandle)
    {
        out.emplace_back();
        std::memcpy(static_cast<void*>(&out.back()), entry.second, sizeof(CstaConnectionRecord));
        ++count;
    }
    return 0;
}

int CstaConnectionRecord::countCstaConnectionRecordsInMemory(int& count)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    count = static_cast<int>(gByHandle.size());
    return 0;
}

int CstaConnectionRecord::rebuildMappingObjects()
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    gByHandle.clear();
    gConnByRegId.clear();
    // Each failed pass removed one damaged file: go on until every file
    // that is left is mapped.
    if (!pool().openStore())
        return -1;
    int total = 0;
    pool().forEachInUse([&](void* at) {
        auto* r = static_cast<CstaConnectionRecord*>(at);
        ++total;
        if (r->m_timeConnected == 0)
        {
            r->m_timeConnected = static_cast<int32_t>(std::time(nullptr));
            CSTA_INF("read old record handle=%d with no timeConnected, default to now", r->m_connHandle);
        }
        r->m_sysStatRegId[sizeof r->m_sysStatRegId - 1] = '\0';
        if (gByHandle.emplace(r->m_connHandle, r).second)
            gConnByRegId.emplace(r->m_sysStatRegId, r);
    });
    CSTA_INF("Total objects=%d", total);
    return 0;
}

void CstaConnectionRecord::detachStore()
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    gByHandle.clear();
    gConnByRegId.clear();
    pool().detach();
    gNextDisconnectHandle = FIRST_DISCONNECT_HANDLE;
    gSysRegIdNum = 0;
}

// ---- fields ----------------------------------------------------------------------------------

int CstaConnectionRecord::setTTUDProcAsync(int32_t handle, const char* alias)
{
    return withRecord(handle, true, [&](CstaConnectionRecord& r) {
        copyText(r.m_ttudProc, sizeof r.m_ttudProc, alias);
    });
}

int CstaConnectionRecord::setTTUDProc(int32_t handle, const char* alias)
{
    const int rc = setTTUDProcAsync(handle, alias);
    if (rc != 0)
    {
        CSTA_ERR("Failed to set TTUDProc");
        return rc;
    }
    CstaReplicationSend({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_SET_TTUD,
                         {sRemoteMethodPara::Int(handle), sRemoteMethodPara::Text(alias != nullptr ? alias : "")}});
    return 0;
}

int CstaConnectionRecord::getTTUDProc(int32_t handle, char out[16])
{
    return withRecord(handle, false, [&](CstaConnectionRecord& r) {
        copyText(out, 16, r.m_ttudProc);
    });
}

int CstaConnectionRecord::setRetryCountAsync(int32_t handle, int32_t count)
{
    return withRecord(handle, true, [&](CstaConnectionRecord& r) {
        r.m_retryCount = count;
    });
}

int CstaConnectionRecord::setRetryCount(int32_t handle, int32_t count)
{
    const int rc = setRetryCountAsync(handle, count);
    if (rc != 0)
        CSTA_ERR("Failed to set RetryCount");
    else
        CstaReplicationSend({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_SET_RETRY,
                             {sRemoteMethodPara::Int(handle), sRemoteMethodPara::Int(count)}});
    return rc;
}

int CstaConnectionRecord::setSysStatRegIdAsync(int32_t handle, const char* id)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    CstaConnectionRecord* r = find(handle);
    if (r == nullptr)
        return 1;
    // The id the record had before no longer names it: an entry left under
    // it would outlive the record and count against the 256 free ids.
    auto previous = gConnByRegId.find(r->m_sysStatRegId);
    if (previous != gConnByRegId.end() && previous->second == r)
        gConnByRegId.erase(previous);
    copyText(r->m_sysStatRegId, sizeof r->m_sysStatRegId, id);
    gConnByRegId.emplace(r->m_sysStatRegId, r);
    return 0;
}

int CstaConnectionRecord::setSysStatRegId(int32_t handle, const char* id)
{
    const int rc = setSysStatRegIdAsync(handle, id);
    if (rc != 0)
    {
        CSTA_ERR("Failed to set SysStatRegId");
        return rc;
    }
    CstaReplicationSend({CSTA_REPL_OBJ_CONNECTION, CSTA_REPL_CONN_SET_REG_ID,
                         {sRemoteMethodPara::Int(handle), sRemoteMethodPara::Text(id != nullptr ? id : "")}});
    return 0;
}

int CstaConnectionRecord::putTimerData(int32_t handle, const VytTmTimerId* timer, const char* invokeId)
{
    return withRecord(handle, true, [&](CstaConnectionRecord& r) {
        r.m_timerId = timer != nullptr ? *timer : VytTmTimerId{};
        copyText(r.m_timerInvokeId, sizeof r.m_timerInvokeId, invokeId);
    });
}

int CstaConnectionRecord::getTimerData(int32_t handle, VytTmTimerId** timer, char** invokeId)
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    CstaConnectionRecord* r = find(handle);
    if (r == nullptr)
        return 1;
    *timer = &r->m_timerId;
    *invokeId = r->m_timerInvokeId;
    return 0;
}

int CstaConnectionRecord::getConnectionType(int32_t handle, eCstaConnectionType& type)
{
    return withRecord(handle, false, [&](CstaConnectionRecord& r) {
        type = static_cast<eCstaConnectionType>(r.m_connType);
    });
}

int CstaConnectionRecord::getAddresses(int32_t handle, sockAddr_t& remote, sockAddr_t& local)
{
    return withRecord(handle, false, [&](CstaConnectionRecord& r) {
        remote = r.m_remoteAddr;
        local = r.m_localAddr;
    });
}

int CstaConnectionRecord::getStrAddresses(int32_t handle, const char*& remote, unsigned short& remotePort,
                                          const char*& local, unsigned short& localPort)
{
    if (handle == SIP_HANDLE)
    {
        remote = local = "0.0.0.0";
        remotePort = localPort = 5060;
        return 0;
    }
    std::shared_lock<std::shared_mutex> lock(gLock);
    CstaConnectionRecord* r = find(handle);
    if (r == nullptr)
        return 1;
    remote = r->m_remoteAddrText;
    remotePort = r->m_remoteAddr.port;
    local = r->m_localAddrText;
    localPort = r->m_localAddr.port;
    return 0;
}

int CstaConnectionRecord::getRemoteAddressText(int32_t handle, std::string& out)
{
    if (handle == SIP_HANDLE)
    {
        out = "0.0.0.0";
        return 0;
    }
    return withRecord(handle, false, [&](CstaConnectionRecord& r) { out = r.m_remoteAddrText; });
}

int CstaConnectionRecord::clearIPConnections(int32_t handle)
{
    return withRecord(handle, true, [&](CstaConnectionRecord& r) {
        r.m_localAddr = sockAddr_t{};
        r.m_localAddr.ip.init();
        r.m_remoteAddr = r.m_localAddr;
        r.m_localAddrText[0] = r.m_remoteAddrText[0] = '\0';
    });
}

int CstaConnectionRecord::SetConnectionFlag(int32_t handle, int32_t flags)
{
    return withRecord(handle, true, [&](CstaConnectionRecord& r) {
        r.m_flags |= flags;
    });
}

bool CstaConnectionRecord::FindConnectionWithFlag(int32_t flags, int32_t& handle)
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    for (const auto& [h, r] : gByHandle)
    {
        CSTA_DET("CstaConnectionRecord::FindConnectionWithFlag() : checking connection %d with flags0x%x", h,
                 static_cast<unsigned>(r->m_flags));
        if ((r->m_flags & flags) != 0)
        {
            handle = h;
            return true;
        }
    }
    return false;
}

// ---- handles and ids -------------------------------------------------------------------------

bool CstaConnectionRecord::getNextSOAPConnectionHandle(int32_t& handle)
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    for (handle = FIRST_SOAP_HANDLE; handle >= LAST_SOAP_HANDLE; --handle)
        if (gByHandle.count(handle) == 0 && gCleaning.count(handle) == 0)
        {
            CSTA_INF("getNextSOAPConnectionHandle assigning new connectionHandle=%d", handle);
            return true;
        }
    return false;
}

void CstaConnectionRecord::holdHandleForCleanup(int32_t handle)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    gCleaning.insert(handle);
}

void CstaConnectionRecord::releaseHandleAfterCleanup(int32_t handle)
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    const auto it = gCleaning.find(handle);
    if (it != gCleaning.end())
        gCleaning.erase(it);
}

int32_t CstaConnectionRecord::getNextDisconnectHandle()
{
    const int32_t h = gNextDisconnectHandle;
    gNextDisconnectHandle = h == LAST_DISCONNECT_HANDLE ? FIRST_DISCONNECT_HANDLE : h - 1;
    return h;
}

void CstaConnectionRecord::updateDisconnectHandle(int32_t handle)
{
    // A handle below the range (a damaged record's, or a partner's) is no
    // disconnect handle: taken as the last one given, the next would be
    // counted down past the smallest integer.
    if (handle > gNextDisconnectHandle || handle < LAST_DISCONNECT_HANDLE)
        return;
    gNextDisconnectHandle = handle;
    getNextDisconnectHandle();
}

void CstaConnectionRecord::generateSysRegID(char out[33])
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    if (gConnByRegId.size() > 255)
    {
        std::snprintf(out, 33, "0ss");
        return;
    }
    for (;;)
    {
        gSysRegIdNum = gSysRegIdNum < 256 ? gSysRegIdNum + 1 : 1;
        std::snprintf(out, 33, "%dss", gSysRegIdNum);
        if (gConnByRegId.count(out) == 0)
            return;
    }
}

void CstaConnectionRecord::clearStoreAsync()
{
    std::unique_lock<std::shared_mutex> lock(gLock);
    pool().freeAll();
    gByHandle.clear();
    gConnByRegId.clear();
}

std::vector<std::string> CstaConnectionRecord::recordImages()
{
    std::shared_lock<std::shared_mutex> lock(gLock);
    std::vector<std::string> images;
    pool().forEachInUse([&](void* at) { images.emplace_back(static_cast<const char*>(at), sizeof(CstaConnectionRecord)); });
    return images;
}

void CstaConnectionRecord::generateSysRegID(bool enterpriseGateway, int32_t handle, char out[33])
{
    if (!enterpriseGateway)
    {
        generateSysRegID(out);
        return;
    }
    // Only an enterprise gateway has its own id; any other application,
    // and a gateway provisioned without one, gets the common id.
    SDAL::cCstaAppData app;
    if (CstaVytData::getAppData(handle, app) && app.getCstaAppType() == SDAL::CSTA_APP_TYPE_EBG &&
        !app.getCstaAppEbgId().empty())
        std::snprintf(out, 33, "%s", app.getCstaAppEbgId().c_str());
    else
        std::snprintf(out, 33, "yoc-ebg");
}

bool CstaConnectionRecord::isConnectionHandleForPelantrova(int32_t handle)
{
    if (handle == SIP_HANDLE)
        return false;
    eCstaConnectionType type = CONN_TYPE_TTUD;
    if (getConnectionType(handle, type) != 0)
        return false;
    const bool gateway = type == CONN_TYPE_SOAP && CstaVytData::GetPelantrovaEBG(handle);
    CSTA_DET("CstaConnectionRecord isConnectionHandleForPelantrova handle=%d is %s", handle, gateway ? "true" : "false");
    return gateway;
}

int CstaConnectionRecord::SetSDALCstaAppStatus(int32_t handle, int bits, int32_t connStatus,
                                               int32_t soapHeartbeatStatus)
{
    std::string address;
    if (getRemoteAddressText(handle, address) != 0)
    {
        CSTA_ERR("SetSDALCstaAppStatus: (OBJ_NOT_FOUND), handle=%d", handle);
        return 1;
    }
    if (address.empty())
        return 1;
    // The dispatcher process is no provisioned application: nothing to write.
    eCstaConnectionType type = CONN_TYPE_TTUD;
    if (getConnectionType(handle, type) == 0 && type == CONN_TYPE_VYT)
        return 0;
    SDAL::cCstaAppData app;
    app.setCstaAppIpAddr(address);
    app.setCstaAppConnStatus(connStatus);
    app.setCstaAppSoapHbStatus(soapHeartbeatStatus);
    const int rc = SDAL::sdalCstaAppDataModifier::updateCstaAppStatusData(app, bits, true);
    if (rc != SDAL::SDAL_CSTA_OK)
        CSTA_ERR("Could not write the status of the application of connection %d: %d", handle, rc);
    return rc == SDAL::SDAL_CSTA_OK ? 0 : 1;
}

// The monitor record store.
#include "CstaMonitorRecord.h"
#include "CstaHeartBeat.h"

#include "CstaACDRecords.h"
#include "CstaConnectionRecord.h"
#include "CstaControl.h"
#include "CstaDataFlowManager.h"
#include "CstaMainThreadTasks.h"
#include "CstaMemBlockPool.h"
#include "CstaMessage.h"
#include "CstaNames.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

static_assert(offsetof(CstaMonitorRecord, m_connHandle) == 36);
static_assert(offsetof(CstaMonitorRecord, m_controllingApp) == 40);
static_assert(offsetof(CstaMonitorRecord, m_sessionId) == 41);
static_assert(offsetof(CstaMonitorRecord, m_filter1) == 52);
static_assert(offsetof(CstaMonitorRecord, m_requester) == 64);
static_assert(offsetof(CstaMonitorRecord, m_monitorXrefId) == 97);
static_assert(offsetof(CstaMonitorRecord, m_networkInterfaceDevice) == 116);

namespace monstore
{
std::shared_mutex gMonitorLock;
std::map<std::string, CstaMonitorRecord*> gByXref;
// The monitors by device, each device's in the order they were entered,
// with a count of the bulk monitors' entries: an event's look-up asks for
// them only while there are any, without a search of the map.
class cMonitorsByDevice
{
public:
    using tMap = std::multimap<std::string, CstaMonitorRecord*>;
    using iterator = tMap::iterator;
    using const_iterator = tMap::const_iterator;

    iterator emplace(const char* dn, CstaMonitorRecord* r)
    {
        m_bulk += isBulk(dn) ? 1 : 0;
        return m_map.emplace(dn, r);
    }
    iterator erase(iterator it)
    {
        m_bulk -= isBulk(it->first.c_str()) ? 1 : 0;
        return m_map.erase(it);
    }
    void clear()
    {
        m_map.clear();
        m_bulk = 0;
    }
    bool anyBulk() const { return m_bulk != 0; }
    std::pair<iterator, iterator> equal_range(const std::string& dn) { return m_map.equal_range(dn); }
    std::pair<const_iterator, const_iterator> equal_range(const std::string& dn) const
    {
        return m_map.equal_range(dn);
    }
    const_iterator lower_bound(const std::string& dn) const { return m_map.lower_bound(dn); }
    iterator end() { return m_map.end(); }
    const_iterator end() const { return m_map.end(); }
    std::size_t count(const std::string& dn) const { return m_map.count(dn); }

private:
    static bool isBulk(const char* dn) { return std::strcmp(dn, CstaMonitorRecord::BULK_DEVICE) == 0; }
    tMap m_map;
    std::size_t m_bulk = 0;
};
cMonitorsByDevice gByDevice;
std::mutex gXrefMutex;
int32_t gUniqueXrefId = 0;
// True while a change of the partner is applied: the subscriber data is then
// written as the partner's, not as this node's own.
bool gApplyingPartner = false;

// Moves to a live connection queued for the work thread and not yet run or
// dropped. Until one has run, the monitors it brings back are still parked
// (or still on the lost connection, when the park queued before it has not
// run either): a look-up by device waits for them, so that an event for a
// session just taken up reaches the application instead of finding no
// monitor.
std::mutex gTakeUpMutex;
std::condition_variable gTakeUpDone;
std::atomic<int> gTakeUpsPending{0};   // changed under gTakeUpMutex

// Counts one queued move to a live connection while it lives (it lives in
// the queued work: run, or released unrun with the queue).
struct sTakeUpMark
{
    sTakeUpMark()
    {
        std::lock_guard<std::mutex> lock(gTakeUpMutex);
        ++gTakeUpsPending;
    }
    ~sTakeUpMark()
    {
        {
            std::lock_guard<std::mutex> lock(gTakeUpMutex);
            --gTakeUpsPending;
        }
        gTakeUpDone.notify_all();
    }
    sTakeUpMark(const sTakeUpMark&) = delete;
    sTakeUpMark& operator=(const sTakeUpMark&) = delete;
};

// Waits until no move to a live connection is queued (monitor lock not
// held). The work thread runs the moves itself and never waits.
void waitForTakeUps()
{
    // Most look-ups find no move queued: they take no lock.
    if (gTakeUpsPending.load(std::memory_order_acquire) == 0 || CstaOnWorkThread())
        return;
    std::unique_lock<std::mutex> lock(gTakeUpMutex);
    gTakeUpDone.wait(lock, [] { return gTakeUpsPending.load(std::memory_order_relaxed) == 0; });
}

cMemBlockPool& monitorPool()
{
    static cMemBlockPool p("quvCstaMonitorData", sizeof(CstaMonitorRecord),
                           [](void* at) { new (at) CstaMonitorRecord(); });
    return p;
}

void terminateTexts(CstaMonitorRecord& r)
{
    r.m_deviceDN[sizeof r.m_deviceDN - 1] = '\0';
    r.m_sessionId[sizeof r.m_sessionId - 1] = '\0';
    r.m_requester[sizeof r.m_requester - 1] = '\0';
    r.m_monitorXrefId[18] = '\0';
}

// Monitors parked under a disconnect handle receive no events.
bool receivesEvents(int32_t handle)
{
    return handle == CstaMonitorRecord::INTERNAL_APP_HANDLE || handle >= CstaConnectionRecord::LAST_SOAP_HANDLE;
}

bool isBulkXref(const char* id)
{
    return std::strncmp(id, CstaMonitorRecord::BULK_XREF_PREFIX, std::strlen(CstaMonitorRecord::BULK_XREF_PREFIX)) == 0;
}

CstaMonitorRecord* findMonitor(const char* xrefId)
{
    auto it = gByXref.find(xrefId != nullptr ? xrefId : "");
    return it == gByXref.end() ? nullptr : it->second;
}

// Records or withdraws the monitoring of the record's device by the
// application of its connection in the CSTA application data; knownApp,
// when not empty, is that application's address (its connection record may
// be gone), else the connection record gives it.
bool recordMonitoringStatus(const CstaMonitorRecord& r, bool start, bool originate,
                            const std::string& knownApp = {})
{
    std::string app = knownApp;
    if (app.empty() && CstaConnectionRecord::getRemoteAddressText(r.m_connHandle, app) != 0)
    {
        CSTA_ERR("SetSDALMonitoringStatus::Cannot find connection record for handle %d", r.m_connHandle);
        return false;
    }
    if (std::strcmp(r.m_deviceDN, CstaMonitorRecord::BULK_DEVICE) == 0)
        return false;
    SDAL::cCstaAppData data;
    data.setCstaAppIpAddr(app);
    SDAL::cActiveDevice device;
    device.setCstaDeviceId(r.m_deviceDN);
    if (r.m_networkInterfaceDevice)
    {
        CSTA_INF("SetSDALMonitoringStatus: Request to set monitoring status of networkInterfaceDevice to %s for %s "
                 "0x%lX",
                 start ? "true" : "false", r.m_deviceDN, std::strtoul(r.m_deviceDN, nullptr, 10));
        device.setCstaDeviceType(1);
    }
    else
    {
        CSTA_INF("SetSDALMonitoringStatus: Request to set monitoring status to %s for DN=%s", start ? "true" : "false",
                 r.m_deviceDN);
        // A monitored hunt-group pilot hunts under application control.
        if (start)
            cHeartBeatCore::getInstance().heartBeatSwitchMode(true, r.m_deviceDN, r.m_connHandle);
        // An enterprise gateway's application names its own gateway by the
        // monitor's cross reference: the device is recorded under it. (A
        // connection already gone, whose address was given, is not asked:
        // the withdrawal finds the device by application and number.)
        if (knownApp.empty() && CstaConnectionRecord::isConnectionHandleForPelantrova(r.m_connHandle))
            device.setCstaEbgId(r.m_monitorXrefId);
    }
    const int rc = start ? SDAL::sdalCstaAppDataModifier::startMonitoring(data, device, originate, false)
                         : SDAL::sdalCstaAppDataModifier::stopMonitoring(data, device, originate, false);
    return rc == 0;
}

// Deletes the ACD agent record of a device, or else its ACD group record;
// partnerChange: the partner deletes its own. Only the main thread writes
// these records (see CstaMainThreadTasks.h): on the work thread the deletion
// is handed to it, and skipped there when the device has been monitored
// again in the meantime.
void endAcdRecordsOf(const char* deviceDN, bool partnerChange)
{
    const bool handedOver = CstaOnWorkThread();
    CstaRunOnMainThread([dn = std::string(deviceDN), partnerChange, handedOver] {
        if (handedOver)
        {
            bool monitored = false;
            CstaMonitorRecord::isDNMonitored(dn.c_str(), monitored);
            if (monitored)
            {
                CSTA_DET("ACD records of %s kept: the device is monitored again", dn.c_str());
                return;
            }
        }
        if (partnerChange)
        {
            if (CstaACDAgentRecord::delCstaACDAgentRecordFromMemoryAsync(dn) != 0)
                CstaACDGroupRecord::delCstaACDGroupRecordFromMemoryAsync(dn);
        }
        else if (CstaACDAgentRecord::delCstaACDAgentRecordFromMemory(dn) != 0)
            CstaACDGroupRecord::delCstaACDGroupRecordFromMemory(dn);
    });
}

// Takes a monitor out of both indexes and withdraws its device's monitoring
// state (under knownApp as in recordMonitoringStatus); the record, or null
// when the id is not indexed (lock held).
CstaMonitorRecord* removeFromMaps(const char* xrefId, const std::string& knownApp = {})
{
    CstaMonitorRecord* r = findMonitor(xrefId);
    if (r == nullptr)
        return nullptr;
    int others = 0;
    const auto range = gByDevice.equal_range(r->m_deviceDN);
    for (auto it = range.first; it != range.second;)
    {
        if (std::strcmp(it->second->m_monitorXrefId, r->m_monitorXrefId) == 0)
            it = gByDevice.erase(it);
        else
        {
            ++others;
            ++it;
        }
    }
    CSTA_DET("removeCstaMonitorRecordFromMaps() removing xref %s for %s found %d monitor records", r->m_monitorXrefId,
             r->m_deviceDN, others);
    gByXref.erase(r->m_monitorXrefId);
    if (isBulkXref(xrefId))
        return r;
    if (r->m_connHandle >= CstaConnectionRecord::LAST_SOAP_HANDLE)
        recordMonitoringStatus(*r, false, !gApplyingPartner, knownApp);
    // The last monitor of a hunt-group pilot returns the group to its
    // start-up mode.
    if (others == 0)
        cHeartBeatCore::getInstance().heartBeatSwitchMode(false, r->m_deviceDN, r->m_connHandle);
    // The device's last monitor ends its ACD records (the agent's, or else the
    // group's); a change of the partner leaves their deletion to the partner.
    if (others == 0)
        endAcdRecordsOf(r->m_deviceDN, gApplyingPartner);
    return r;
}

// The record is in the index by device (lock held).
bool onItsDevice(const CstaMonitorRecord* r)
{
    const auto range = gByDevice.equal_range(r->m_deviceDN);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == r)
            return true;
    return false;
}

void deleteRecord(CstaMonitorRecord* r)
{
    CSTA_INF("Deleted record for monitor ID %s", r->m_monitorXrefId);
    monitorPool().freeBlock(r);
}

// The monitors of a connection handle, id order (lock held).
std::vector<CstaMonitorRecord*> ofConnection(int32_t handle)
{
    std::vector<CstaMonitorRecord*> found;
    for (const auto& [id, r] : gByXref)
        if (r->m_connHandle == handle)
            found.push_back(r);
    return found;
}

// The subscriber data lets bulk monitors watch the device (the runtime's
// check of its one-number service: assigned, active, and not both a
// hunt-group pilot and member); the text at byte 36 of the service's record
// marks a web client.
bool BulkMonitorsMayWatch(const char* dn, bool& webClient)
{
    sCstaServiceData data;
    if (dn == nullptr || !::IsSvcIdBulkMonitorable(dn, data))
        return false;
    webClient = data.m_record.size() > 36 && data.m_record[36] != 0;
    return true;
}

} // namespace monstore
using namespace monstore;

CstaMonitorRecord::CstaMonitorRecord() : CstaMonitorRecord(nullptr)
{
}

CstaMonitorRecord::CstaMonitorRecord(const char* xrefId)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    CstaCopyText(m_monitorXrefId, sizeof m_monitorXrefId, xrefId);
}

void CstaMonitorRecord::setInstance(int instance)
{
    monitorPool().setInstance(instance);
}

// ---- ids ---------------------------------------------------------------------------------------

int32_t CstaMonitorRecord::createMonitorXrefId(char out[19])
{
    int32_t counter = 0;
    {
        std::lock_guard<std::mutex> lock(gXrefMutex);
        gUniqueXrefId = gUniqueXrefId >= 9999 ? 1 : gUniqueXrefId + 1;
        counter = gUniqueXrefId;
    }
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04d%04d", static_cast<int>(std::time(nullptr) % 10000), counter);
    getInstanceIdChars(digits, out, true);
    out[18] = '\0';
    CSTA_INF("Created monitor cross ref ID %s, counter %d, xref w/o instance id %s", out, counter, digits);
    return counter;
}

std::string CstaMonitorRecord::GetNextBulkMonitorXref()
{
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    long highest = 0;
    const std::size_t prefix = std::strlen(BULK_XREF_PREFIX);
    for (auto it = gByDevice.lower_bound(BULK_DEVICE); it != gByDevice.end(); ++it)
        if (isBulkXref(it->second->m_monitorXrefId))
            highest = std::max(highest, std::strtol(it->second->m_monitorXrefId + prefix, nullptr, 10));
    return std::string(BULK_XREF_PREFIX) + std::to_string(highest + 1);
}

// ---- reads -------------------------------------------------------------------------------------

int CstaMonitorRecord::countCstaMonitorRecordsInMemory(int32_t& count)
{
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    count = static_cast<int32_t>(gByXref.size());
    return 0;
}

int CstaMonitorRecord::countCstaMonitorRecordsWithSameDN(const char* dn, int32_t& count)
{
    waitForTakeUps();
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    count = static_cast<int32_t>(gByDevice.count(dn != nullptr ? dn : ""));
    return 0;
}

int CstaMonitorRecord::isDNMonitored(const char* dn, bool& monitored)
{
    waitForTakeUps();
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    monitored = gByDevice.count(dn != nullptr ? dn : "") != 0;
    return 0;
}

int CstaMonitorRecord::getCstaMonitorRecordFromMemory(const char* xrefId, CstaMonitorRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    const CstaMonitorRecord* r = findMonitor(xrefId);
    if (r == nullptr)
    {
        CSTA_ERR("Monitor record error, OBJECT_WAS_NOT_FOUND, monitorXrefId= %s", xrefId);
        return 1;
    }
    std::memcpy(static_cast<void*>(&out), r, sizeof out);
    return 0;
}

int CstaMonitorRecord::getDeviceDN(const char* xrefId, char out[33])
{
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    const CstaMonitorRecord* r = findMonitor(xrefId);
    if (r == nullptr)
    {
        CSTA_DET("OBJECT NOT FOUND, Monitor record, monXrefId=%s", xrefId);
        return 1;
    }
    CstaCopyText(out, 33, r->m_deviceDN);
    CSTA_INF("For monitor ID %s found DN %s", xrefId, out);
    return 0;
}

int CstaMonitorRecord::getCstaMonitorRecordFromMemory(const char* dn, std::list<CstaMonitorRecord>& out,
                                                      int32_t& count, bool includeBulkOwner)
{
    waitForTakeUps();
    int32_t bulkOwner = -1;
    if (!includeBulkOwner && !getBulkMonitorConnectionHandle(bulkOwner))
        bulkOwner = -1;
    const std::string device = dn != nullptr ? dn : "";
    bool anyBulk = false;
    {
        std::shared_lock<std::shared_mutex> lock(gMonitorLock);
        anyBulk = gByDevice.anyBulk();
    }
    // The subscriber data is read only when there are bulk monitors.
    bool webClient = false;
    const bool bulkMonitorable = anyBulk && BulkMonitorsMayWatch(device.c_str(), webClient);
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    count = 0;
    const auto own = gByDevice.equal_range(device);
    for (auto it = own.first; it != own.second; ++it, ++count)
        out.push_back(*it->second);
    // The bulk monitors serve only a device they may monitor.
    const auto bulk =
        bulkMonitorable ? gByDevice.equal_range(BULK_DEVICE) : std::make_pair(gByDevice.end(), gByDevice.end());
    for (auto it = bulk.first; it != bulk.second && device != BULK_DEVICE; ++it)
    {
        if (!includeBulkOwner && it->second->m_connHandle == bulkOwner)
            continue;
        out.push_back(*it->second);
        CstaCopyText(out.back().m_monitorXrefId, sizeof out.back().m_monitorXrefId, webClient ? ":webRTC" : "");
        ++count;
    }
    if (count == 0)
    {
        CSTA_DET("OBJECT NOT FOUND, getCstaMonitorRecordFromMemory");
        return 1;
    }
    return 0;
}

bool CstaMonitorRecord::getBulkMonitorConnectionHandle(int32_t& handle)
{
    {
        std::shared_lock<std::shared_mutex> lock(gMonitorLock);
        const auto bulk = gByDevice.equal_range(BULK_DEVICE);
        for (auto it = bulk.first; it != bulk.second; ++it)
            if (it->second->m_connHandle == INTERNAL_APP_HANDLE)
            {
                handle = INTERNAL_APP_HANDLE;
                return true;
            }
    }
    return CstaConnectionRecord::FindConnectionWithFlag(CSTA_CONN_FLAG_DISPPROC_MONITORS, handle);
}

int CstaMonitorRecord::getCstaMonitorRecordFromMemory(int32_t connHandle, std::list<CstaMonitorRecord>& out,
                                                      int32_t& count, bool remove)
{
    std::unique_lock<std::shared_mutex> wlock(gMonitorLock, std::defer_lock);
    std::shared_lock<std::shared_mutex> rlock(gMonitorLock, std::defer_lock);
    remove ? wlock.lock() : rlock.lock();
    count = 0;
    for (CstaMonitorRecord* r : ofConnection(connHandle))
    {
        out.push_back(*r);
        ++count;
        // The caller holds copies: a monitor taken out of the indexes also
        // gives its block back instead of leaving it in use unindexed.
        if (remove && removeFromMaps(r->m_monitorXrefId) == r)
            deleteRecord(r);
    }
    return 0;
}

// ---- changes -----------------------------------------------------------------------------------

int CstaMonitorRecord::putCstaMonitorRecordIntoMemoryAsync(CstaMonitorRecord& record)
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    terminateTexts(record);
    if (record.m_monitorXrefId[0] == '\0' || record.m_deviceDN[0] == '\0')
    {
        CSTA_ERR("Monitor record error INVALID_PARAM, id = %s, DN = %s", record.m_monitorXrefId, record.m_deviceDN);
        return 5;
    }
    void* at = monitorPool().allocateBlock();
    if (at == nullptr)
        return -1;
    auto* stored = static_cast<CstaMonitorRecord*>(at);
    std::memcpy(static_cast<void*>(stored), &record, sizeof record);
    if (!gByXref.emplace(stored->m_monitorXrefId, stored).second)
    {
        CSTA_ERR("Monitor record error DUPLICATE_KEY, id = %s, DN = %s", record.m_monitorXrefId, record.m_deviceDN);
        monitorPool().freeBlock(stored);
        return 4;
    }
    if (receivesEvents(stored->m_connHandle))
        gByDevice.emplace(stored->m_deviceDN, stored);
    else
        CstaConnectionRecord::updateDisconnectHandle(stored->m_connHandle);
    recordMonitoringStatus(*stored, true, !gApplyingPartner);
    return 0;
}

int CstaMonitorRecord::putCstaMonitorRecordIntoMemory(CstaMonitorRecord& record)
{
    const int rc = putCstaMonitorRecordIntoMemoryAsync(record);
    if (rc == 0)
        CstaReplicationSend(
            {CSTA_REPL_OBJ_MONITOR, MON_PUT, {sRemoteMethodPara::Record(RMP_MONITOR_RECORD, &record, sizeof record)}});
    return rc;
}

namespace monstore
{
int setFilter(const char* xrefId, int32_t CstaMonitorRecord::*field, int32_t mask)
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    CstaMonitorRecord* r = findMonitor(xrefId);
    if (r == nullptr)
    {
        CSTA_DET("OBJECT NOT FOUND, Monitor record, monXrefID=%s", xrefId);
        return 1;
    }
    r->*field = mask;
    return 0;
}

int sendMonitorChange(int rc, int method, std::vector<sRemoteMethodPara> params)
{
    if (rc == 0)
        CstaReplicationSend({CSTA_REPL_OBJ_MONITOR, method, std::move(params)});
    return rc;
}
} // namespace monstore

int CstaMonitorRecord::setMonitorFilterBitMask1Async(const char* xrefId, int32_t mask)
{
    return setFilter(xrefId, &CstaMonitorRecord::m_filter1, mask);
}
int CstaMonitorRecord::setMonitorFilterBitMask1(const char* xrefId, int32_t mask)
{
    return sendMonitorChange(setMonitorFilterBitMask1Async(xrefId, mask), MON_SET_FILTER1,
                      {sRemoteMethodPara::Text(xrefId), sRemoteMethodPara::Int(mask)});
}
int CstaMonitorRecord::setMonitorFilterBitMask2Async(const char* xrefId, int32_t mask)
{
    return setFilter(xrefId, &CstaMonitorRecord::m_filter2, mask);
}
int CstaMonitorRecord::setMonitorFilterBitMask2(const char* xrefId, int32_t mask)
{
    return sendMonitorChange(setMonitorFilterBitMask2Async(xrefId, mask), MON_SET_FILTER2,
                      {sRemoteMethodPara::Text(xrefId), sRemoteMethodPara::Int(mask)});
}
int CstaMonitorRecord::setMonitorFilterBitMask3Async(const char* xrefId, int32_t mask)
{
    return setFilter(xrefId, &CstaMonitorRecord::m_filter3, mask);
}
int CstaMonitorRecord::setMonitorFilterBitMask3(const char* xrefId, int32_t mask)
{
    return sendMonitorChange(setMonitorFilterBitMask3Async(xrefId, mask), MON_SET_FILTER3,
                      {sRemoteMethodPara::Text(xrefId), sRemoteMethodPara::Int(mask)});
}

int CstaMonitorRecord::setControllingAppAsync(const char* xrefId, bool controlling)
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    CstaMonitorRecord* r = findMonitor(xrefId);
    if (r == nullptr)
    {
        CSTA_ERR("HEART-BEAT: Monitor record error, OBJECT_WAS_NOT_FOUND, monitorXrefId= %s", xrefId);
        return 1;
    }
    r->m_controllingApp = controlling;
    CSTA_INF("HEART-BEAT: setControllingAppAsync() - Data successfully added to active node.");
    return 0;
}
int CstaMonitorRecord::setControllingApp(const char* xrefId, bool controlling)
{
    return sendMonitorChange(setControllingAppAsync(xrefId, controlling), MON_SET_CONTROLLING_APP,
                      {sRemoteMethodPara::Text(xrefId), sRemoteMethodPara::Int(controlling ? 1 : 0)});
}

bool CstaMonitorRecord::SetSDALMonitoringStatus(const CstaMonitorRecord& record, bool start, bool originate)
{
    return recordMonitoringStatus(record, start, originate);
}

int CstaMonitorRecord::delCstaMonitorRecordFromMemoryAsync(const char* xrefId)
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    if (CstaMonitorRecord* r = removeFromMaps(xrefId))
        deleteRecord(r);
    return 0;
}
int CstaMonitorRecord::delCstaMonitorRecordFromMemory(const char* xrefId)
{
    return sendMonitorChange(delCstaMonitorRecordFromMemoryAsync(xrefId), MON_DEL,
                      {sRemoteMethodPara::Text(xrefId != nullptr ? xrefId : "")});
}

int CstaMonitorRecord::delCstaMonitorRecordsFromMemoryAsync(int32_t connHandle, const std::string& appAddress)
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    std::vector<CstaMonitorRecord*> doomed;
    monitorPool().forEachInUse([&](void* at) {
        auto* r = static_cast<CstaMonitorRecord*>(at);
        if (r->m_connHandle == connHandle)
            doomed.push_back(r);
    });
    for (CstaMonitorRecord* r : doomed)
    {
        // A record left out of the indexes (its id was stored twice) is only freed.
        if (findMonitor(r->m_monitorXrefId) == r)
            removeFromMaps(r->m_monitorXrefId, appAddress);
        deleteRecord(r);
    }
    return 0;
}
int CstaMonitorRecord::delCstaMonitorRecordsFromMemory(int32_t connHandle, const std::string& appAddress)
{
    return sendMonitorChange(delCstaMonitorRecordsFromMemoryAsync(connHandle, appAddress), MON_DEL_OF_CONNECTION,
                      {sRemoteMethodPara::Int(connHandle)});
}

int CstaMonitorRecord::setMonitorConnHndlAsync(int32_t oldHandle, int32_t newHandle)
{
    CSTA_INF("Set work thread task to change connection handle from %d to %d.", oldHandle, newHandle);
    // The connection's monitors are gathered when the work thread runs the
    // move, not now: moves run in order on that thread, so a move queued
    // behind another (a session parked on a placeholder and taken back at
    // once) finds the monitors the earlier move brought there.
    const bool synch = gApplyingPartner;
    // A move to a live connection holds the device look-ups back until it
    // has run (see gTakeUpsPending).
    std::shared_ptr<sTakeUpMark> takeUp = receivesEvents(newHandle) ? std::make_shared<sTakeUpMark>() : nullptr;
    cDataFlowManager::getInstance()->enqueue(new cFunctionWork([oldHandle, newHandle, synch, takeUp]() mutable {
        // Released when the move has run, before the work is given back.
        const std::shared_ptr<sTakeUpMark> running = std::move(takeUp);
        std::vector<std::string> ids;
        {
            std::shared_lock<std::shared_mutex> lock(gMonitorLock);
            for (CstaMonitorRecord* r : ofConnection(oldHandle))
                ids.emplace_back(r->m_monitorXrefId);
        }
        if (ids.empty())
        {
            CSTA_INF("connection handle(%d) had no monitor records.", oldHandle);
            return;
        }
        moveMonitors(ids, newHandle, synch);
    }));
    return 0;
}
int CstaMonitorRecord::setMonitorConnHndl(int32_t oldHandle, int32_t newHandle)
{
    return sendMonitorChange(setMonitorConnHndlAsync(oldHandle, newHandle), MON_SET_CONN_HANDLE,
                      {sRemoteMethodPara::Int(oldHandle), sRemoteMethodPara::Int(newHandle)});
}

void CstaMonitorRecord::moveMonitors(const std::vector<std::string>& xrefIds, int32_t newHandle, bool synch)
{
    CSTA_INF("bkground thread:Starting update of %zu monitor records with new connection handle(%d) synch=%s",
             xrefIds.size(), newHandle, synch ? "true" : "false");
    int moved = 0;
    for (const std::string& id : xrefIds)
    {
        // One record per hold of the lock; a monitor deleted meanwhile is skipped.
        std::unique_lock<std::shared_mutex> lock(gMonitorLock);
        CstaMonitorRecord* r = findMonitor(id.c_str());
        if (r == nullptr)
            continue;
        ++moved;
        if (newHandle >= CstaConnectionRecord::LAST_SOAP_HANDLE)
        {
            // A parked monitor goes back on its device; one that is there
            // already (the dispatcher process's monitors are) stays once.
            if (r->m_connHandle < CstaConnectionRecord::LAST_SOAP_HANDLE && !onItsDevice(r))
            {
                CSTA_DET("bkground thread:putting %s monitorxref:%s back in deviceMap", r->m_deviceDN,
                         r->m_monitorXrefId);
                gByDevice.emplace(r->m_deviceDN, r);
            }
            r->m_connHandle = newHandle;
            recordMonitoringStatus(*r, true, !synch);
            continue;
        }
        recordMonitoringStatus(*r, false, !synch);
        r->m_connHandle = newHandle;
        const auto range = gByDevice.equal_range(r->m_deviceDN);
        bool othersRemain = false;
        for (auto it = range.first; it != range.second;)
        {
            if (std::strcmp(it->second->m_monitorXrefId, r->m_monitorXrefId) == 0)
            {
                CSTA_DET("bkground thread:removing %s monitorxref:%s from deviceMap", r->m_deviceDN,
                         r->m_monitorXrefId);
                it = gByDevice.erase(it);
            }
            else
            {
                othersRemain = true;
                ++it;
            }
        }
        // A pilot left without a live monitor hunts in its start-up mode.
        if (!othersRemain)
            cHeartBeatCore::getInstance().heartBeatSwitchMode(false, r->m_deviceDN, newHandle);
    }
    CSTA_INF("bkground thread:%d monitor records updated with new connection handle(%d).", moved, newHandle);
}

// ---- the partner's changes -----------------------------------------------------------------------

bool CstaMonitorRecord::applyReplicated(const sRemoteMethodCall& c)
{
    struct sApplying
    {
        sApplying() { gApplyingPartner = true; }
        ~sApplying() { gApplyingPartner = false; }
    } applying;
    const auto& p = c.params;
    auto text = [&](std::size_t i) { return p[i].asText(); };
    switch (c.methodId)
    {
    case MON_PUT:
    {
        CstaMonitorRecord r;
        if (!CstaReplArgsAre(c, {RMP_MONITOR_RECORD}) || !CstaReplRecordOf(p[0], RMP_MONITOR_RECORD, r))
            return false;
        const int rc = putCstaMonitorRecordIntoMemoryAsync(r);
        return rc == 0 || rc == 4;
    }
    case MON_DEL:
        return CstaReplArgsAre(c, {RMP_STRING}) && delCstaMonitorRecordFromMemoryAsync(text(0).c_str()) == 0;
    case MON_DEL_OF_CONNECTION:
        return CstaReplArgsAre(c, {RMP_INT}) && delCstaMonitorRecordsFromMemoryAsync(p[0].asInt()) == 0;
    case MON_SET_FILTER1:
    case MON_SET_FILTER2:
    case MON_SET_FILTER3:
    {
        if (!CstaReplArgsAre(c, {RMP_STRING, RMP_INT}))
            return false;
        auto set = c.methodId == MON_SET_FILTER1   ? setMonitorFilterBitMask1Async
                   : c.methodId == MON_SET_FILTER2 ? setMonitorFilterBitMask2Async
                                                   : setMonitorFilterBitMask3Async;
        set(text(0).c_str(), p[1].asInt());
        return true;
    }
    case MON_SET_CONTROLLING_APP:
        if (!CstaReplArgsAre(c, {RMP_STRING, RMP_INT}))
            return false;
        setControllingAppAsync(text(0).c_str(), p[1].asInt() != 0);
        return true;
    case MON_SET_CONN_HANDLE:
        return CstaReplArgsAre(c, {RMP_INT, RMP_INT}) && setMonitorConnHndlAsync(p[0].asInt(), p[1].asInt()) == 0;
    default:
        return CstaReplUnknownMethod(c);
    }
}

// ---- restart -------------------------------------------------------------------------------------

int CstaMonitorRecord::rebuildMappingObjects()
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    gByXref.clear();
    gByDevice.clear();
    if (!monitorPool().openStore())
        return -1;
    int total = 0;
    monitorPool().forEachInUse([&](void* at) {
        auto* r = static_cast<CstaMonitorRecord*>(at);
        terminateTexts(*r);
        ++total;
        CSTA_INF("putting monitorCrossRefId '%s' with to device %s", r->m_monitorXrefId, r->m_deviceDN);
        if (!gByXref.emplace(r->m_monitorXrefId, r).second)
            return;
        if (receivesEvents(r->m_connHandle))
        {
            CSTA_INF("putting deviceDN %s with to deviceDNMap", r->m_deviceDN);
            gByDevice.emplace(r->m_deviceDN, r);
        }
        else
            CstaConnectionRecord::updateDisconnectHandle(r->m_connHandle);
    });
    CSTA_INF("total objects=%d", total);
    return 0;
}

void CstaMonitorRecord::detachStore()
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    gByXref.clear();
    gByDevice.clear();
    monitorPool().detach();
}

void CstaMonitorRecord::clearStoreAsync()
{
    std::unique_lock<std::shared_mutex> lock(gMonitorLock);
    monitorPool().freeAll();
    gByXref.clear();
    gByDevice.clear();
}

std::vector<std::string> CstaMonitorRecord::recordImages()
{
    std::shared_lock<std::shared_mutex> lock(gMonitorLock);
    std::vector<std::string> images;
    monitorPool().forEachInUse([&](void* at) { images.emplace_back(static_cast<const char*>(at), sizeof(CstaMonitorRecord)); });
    return images;
}

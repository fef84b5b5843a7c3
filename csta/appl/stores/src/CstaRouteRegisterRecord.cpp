// The route register record store.
#include "CstaRouteRegisterRecord.h"

#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaMemBlockPool.h"
#include "CstaMessage.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "OpLog.h"
#include "SdalCstaApp.h"
#include "SdalSvcData.h"
#include "CstaVString.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

static_assert(offsetof(CstaRouteRegisterRecord, m_routeRegisterId) == 33);
static_assert(offsetof(CstaRouteRegisterRecord, m_connHandle) == 72);

namespace routestore
{
std::shared_mutex gRouteLock;
std::map<std::string, CstaRouteRegisterRecord*> gByRegId;
std::map<std::string, CstaRouteRegisterRecord*> gByRouteDevice;
std::mutex gRegIdMutex;
int32_t gUniqueRouteRegId = 1;
bool gApplyingRoutePartner = false;

cMemBlockPool& routePool()
{
    static cMemBlockPool p("quvCstaRouteRegisterData", sizeof(CstaRouteRegisterRecord),
                           [](void* at) { new (at) CstaRouteRegisterRecord(); });
    return p;
}

CstaRouteRegisterRecord* findRegistration(const char* regId)
{
    auto it = gByRegId.find(regId != nullptr ? regId : "");
    return it == gByRegId.end() ? nullptr : it->second;
}

void terminateRouteTexts(CstaRouteRegisterRecord& r)
{
    r.m_routeingDeviceDN[32] = '\0';
    r.m_routeRegisterId[38] = '\0';
}

// Records or withdraws the registration in the CSTA application data;
// knownApp, when not empty, is the address of the connection's application
// (its connection record may be gone), else the connection record gives it.
bool SetSDALRouteingStatus(const CstaRouteRegisterRecord& r, bool start, bool originate,
                           const std::string& knownApp = {})
{
    std::string app = knownApp;
    if (app.empty() && CstaConnectionRecord::getRemoteAddressText(r.m_connHandle, app) != 0)
    {
        CSTA_ERR("SetSDALRouteingStatus: could not find connectionHandle %d for DN %s", r.m_connHandle,
                 r.m_routeingDeviceDN);
        return false;
    }
    CSTA_INF("SetSDALRouteingStatus: Request to set routeing status to %d for DN=%s connection %d(%s)", start ? 1 : 0,
             r.m_routeingDeviceDN, r.m_connHandle, app.c_str());
    SDAL::cCstaAppData data;
    data.setCstaAppIpAddr(app);
    SDAL::cActiveDevice device;
    device.setCstaDeviceId(r.m_routeingDeviceDN);
    // A gateway application's device is named by the id's device text (its
    // EID-plus-extension form), the part behind "R" and the five digits.
    // A withdrawal goes by address and device alone: with the address known
    // the connection record is not asked.
    if (knownApp.empty() && CstaConnectionRecord::isConnectionHandleForPelantrova(r.m_connHandle) &&
        std::strlen(r.m_routeRegisterId) > 6)
        device.setCstaEbgId(r.m_routeRegisterId + 6);
    const int rc = start ? SDAL::sdalCstaAppDataModifier::startRouteRegistration(data, device, originate, false)
                         : SDAL::sdalCstaAppDataModifier::stopRouteRegistration(data, device, originate, false);
    if (rc == 0)
        return true;
    const std::string code = rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : std::to_string(rc);
    CSTA_ERR("CSTA Failed to change route register status on subscriber dn %s in SDAL shared memory. "
             "ErrorReturnCode =%s.",
             r.m_routeingDeviceDN, code.c_str());
    OpLogReport(__FILE__, __LINE__, 29, 1, 0x6001B,
                "CSTA Failed to change route register status on subscriber dn %s in SDAL shared memory. "
                "ErrorReturnCode =%s.",
                r.m_routeingDeviceDN, code.c_str());
    return false;
}

// Takes a registration out of both indexes and withdraws it from the
// application data (under knownApp as in SetSDALRouteingStatus); the
// record, or null (lock held).
CstaRouteRegisterRecord* removeRegistrationFromMaps(const char* regId, const std::string& knownApp = {})
{
    CstaRouteRegisterRecord* r = findRegistration(regId);
    if (r == nullptr)
        return nullptr;
    SetSDALRouteingStatus(*r, false, !gApplyingRoutePartner, knownApp);
    // The device entry may belong to another registration of the device.
    auto dev = gByRouteDevice.find(r->m_routeingDeviceDN);
    if (dev != gByRouteDevice.end() && dev->second == r)
        gByRouteDevice.erase(dev);
    gByRegId.erase(r->m_routeRegisterId);
    return r;
}

void deleteRegistration(CstaRouteRegisterRecord* r)
{
    CSTA_INF("Deleted record for routeRegister ID %s", r->m_routeRegisterId);
    routePool().freeBlock(r);
}

int sendRouteChange(int rc, int method, std::vector<sRemoteMethodPara> params)
{
    if (rc == 0)
        CstaReplicationSend({CSTA_REPL_OBJ_ROUTE_REGISTER, method, std::move(params)});
    return rc;
}
} // namespace routestore

using namespace routestore;

CstaRouteRegisterRecord::CstaRouteRegisterRecord()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

CstaRouteRegisterRecord::CstaRouteRegisterRecord(const char* deviceDN, const char* routeRegId, int32_t connHandle)
    : CstaRouteRegisterRecord()
{
    CstaCopyText(m_routeingDeviceDN, sizeof m_routeingDeviceDN, deviceDN);
    CstaCopyText(m_routeRegisterId, sizeof m_routeRegisterId, routeRegId);
    m_connHandle = connHandle;
}

void CstaRouteRegisterRecord::setInstance(int instance)
{
    routePool().setInstance(instance);
}

void CstaRouteRegisterRecord::createRouteRegId(const char* deviceDN, int32_t connHandle, char out[39])
{
    // A gateway application knows its devices by EID and extension.
    std::string device = deviceDN != nullptr ? deviceDN : "";
    if (deviceDN != nullptr && CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle))
    {
        VString converted;
        CstaConvertSvcIDToEIDPlusExt(connHandle, deviceDN, converted);
        device = converted.c_str();
    }
    int32_t counter = 0;
    {
        std::lock_guard<std::mutex> lock(gRegIdMutex);
        gUniqueRouteRegId = gUniqueRouteRegId >= 99999 ? 1 : gUniqueRouteRegId + 1;
        counter = gUniqueRouteRegId;
    }
    std::snprintf(out, 39, "R%05d%s", static_cast<int>(counter), device.c_str());
}

// ---- reads ---------------------------------------------------------------------------------------

int CstaRouteRegisterRecord::getCstaRouteRegisterRecordByRegId(const char* regId, CstaRouteRegisterRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gRouteLock);
    const CstaRouteRegisterRecord* r = findRegistration(regId);
    if (r == nullptr)
    {
        CSTA_ERR("RouteRegister record error, OBJECT_WAS_NOT_FOUND, routeRegId= %s", regId);
        return 1;
    }
    out = *r;
    return 0;
}

int CstaRouteRegisterRecord::getCstaRouteRegisterRecordByDevice(const char* deviceDN, CstaRouteRegisterRecord& out)
{
    std::shared_lock<std::shared_mutex> lock(gRouteLock);
    auto it = gByRouteDevice.find(deviceDN != nullptr ? deviceDN : "");
    if (it == gByRouteDevice.end())
    {
        CSTA_ERR("RouteRegister record error, OBJECT_WAS_NOT_FOUND, deviceDN= %s", deviceDN);
        return 1;
    }
    out = *it->second;
    return 0;
}

int CstaRouteRegisterRecord::getDeviceDN(const char* regId, char out[33])
{
    std::shared_lock<std::shared_mutex> lock(gRouteLock);
    const CstaRouteRegisterRecord* r = findRegistration(regId);
    if (r == nullptr)
    {
        CSTA_DET("OBJECT NOT FOUND, RouteRegister record, routeRegisterId=%s", regId);
        return 1;
    }
    CstaCopyText(out, 33, r->m_routeingDeviceDN);
    CSTA_INF("For routeRegister ID %s found DN %s", regId, out);
    return 0;
}

int CstaRouteRegisterRecord::isDNRouteing(const char* deviceDN, bool& routeing)
{
    std::shared_lock<std::shared_mutex> lock(gRouteLock);
    routeing = gByRouteDevice.count(deviceDN != nullptr ? deviceDN : "") != 0;
    return 0;
}

int CstaRouteRegisterRecord::getCstaRouteRegisterRecordsFromMemory(int32_t connHandle,
                                                                   std::list<CstaRouteRegisterRecord>& out,
                                                                   int32_t& count, bool remove)
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    count = 0;
    std::vector<CstaRouteRegisterRecord*> found;
    for (const auto& [dn, r] : gByRouteDevice)
        if (r->m_connHandle == connHandle)
            found.push_back(r);
    for (CstaRouteRegisterRecord* r : found)
    {
        out.push_back(*r);
        ++count;
        // The caller holds copies: a removed registration also gives its block back.
        if (remove && removeRegistrationFromMaps(r->m_routeRegisterId) == r)
            deleteRegistration(r);
    }
    return 0;
}

// ---- changes -------------------------------------------------------------------------------------

int CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemoryAsync(CstaRouteRegisterRecord& record)
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    terminateRouteTexts(record);
    if (record.m_routeRegisterId[0] == '\0' || record.m_routeingDeviceDN[0] == '\0')
    {
        CSTA_ERR("RouteRegister record error INVALID_PARAM, id = %s, DN = %s", record.m_routeRegisterId,
                 record.m_routeingDeviceDN);
        return 5;
    }
    void* at = routePool().allocateBlock();
    if (at == nullptr)
        return -1;
    auto* stored = static_cast<CstaRouteRegisterRecord*>(at);
    *stored = record;
    if (!gByRegId.emplace(stored->m_routeRegisterId, stored).second)
    {
        CSTA_ERR("RouteRegister record error DUPLICATE_KEY, id = %s, DN = %s", record.m_routeRegisterId,
                 record.m_routeingDeviceDN);
        routePool().freeBlock(stored);
        return 4;
    }
    gByRouteDevice.emplace(stored->m_routeingDeviceDN, stored);
    // A registration parked under a disconnect handle (the partner's, while
    // its application's link is down) has no connection to record it for:
    // it is kept as it is, its state withdrawn, until its session comes back
    // and the move to the new connection records it again.
    if (stored->m_connHandle <= CstaConnectionRecord::FIRST_DISCONNECT_HANDLE &&
        stored->m_connHandle >= CstaConnectionRecord::LAST_DISCONNECT_HANDLE)
    {
        CstaConnectionRecord::updateDisconnectHandle(stored->m_connHandle);
        return 0;
    }
    if (SetSDALRouteingStatus(*stored, true, !gApplyingRoutePartner))
        return 0;
    removeRegistrationFromMaps(stored->m_routeRegisterId);
    routePool().freeBlock(stored);
    return -5;
}

int CstaRouteRegisterRecord::putCstaRouteRegisterRecordIntoMemory(CstaRouteRegisterRecord& record)
{
    return sendRouteChange(putCstaRouteRegisterRecordIntoMemoryAsync(record), RR_PUT,
                           {sRemoteMethodPara::Record(RMP_ROUTE_REGISTER_RECORD, &record, sizeof record)});
}

int CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemoryAsync(const char* regId)
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    if (CstaRouteRegisterRecord* r = removeRegistrationFromMaps(regId))
        deleteRegistration(r);
    return 0;
}

int CstaRouteRegisterRecord::delCstaRouteRegisterRecordFromMemory(const char* regId)
{
    return sendRouteChange(delCstaRouteRegisterRecordFromMemoryAsync(regId), RR_DEL,
                           {sRemoteMethodPara::Text(regId != nullptr ? regId : "")});
}

int CstaRouteRegisterRecord::delCstaRouteRegisterRecordsFromMemoryAsync(int32_t connHandle,
                                                                        const std::string& appAddress)
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    std::vector<CstaRouteRegisterRecord*> doomed;
    routePool().forEachInUse([&](void* at) {
        auto* r = static_cast<CstaRouteRegisterRecord*>(at);
        if (r->m_connHandle == connHandle)
            doomed.push_back(r);
    });
    for (CstaRouteRegisterRecord* r : doomed)
    {
        // A record left out of the indexes (its id was stored twice) is only freed.
        if (findRegistration(r->m_routeRegisterId) == r)
            removeRegistrationFromMaps(r->m_routeRegisterId, appAddress);
        deleteRegistration(r);
    }
    return 0;
}

int CstaRouteRegisterRecord::delCstaRouteRegisterRecordsFromMemory(int32_t connHandle, const std::string& appAddress)
{
    return sendRouteChange(delCstaRouteRegisterRecordsFromMemoryAsync(connHandle, appAddress), RR_DEL_OF_CONNECTION,
                           {sRemoteMethodPara::Int(connHandle)});
}

int CstaRouteRegisterRecord::setRouteRegisterConnHndlAsync(int32_t oldHandle, int32_t newHandle)
{
    CSTA_INF("Set work thread task to change connection handle from %d to %d.", oldHandle, newHandle);
    std::vector<std::string> ids;
    {
        std::shared_lock<std::shared_mutex> lock(gRouteLock);
        for (const auto& [dn, r] : gByRouteDevice)
            if (r->m_connHandle == oldHandle)
                ids.emplace_back(r->m_routeRegisterId);
    }
    if (ids.empty())
    {
        CSTA_INF("connection handle(%d) had no routeing records.", oldHandle);
        return 0;
    }
    const bool synch = gApplyingRoutePartner;
    cDataFlowManager::getInstance()->enqueue(
        new cFunctionWork([ids = std::move(ids), newHandle, synch] { moveRegistrations(ids, newHandle, synch); }));
    return 0;
}

int CstaRouteRegisterRecord::setRouteRegisterConnHndl(int32_t oldHandle, int32_t newHandle)
{
    return sendRouteChange(setRouteRegisterConnHndlAsync(oldHandle, newHandle), RR_SET_CONN_HANDLE,
                           {sRemoteMethodPara::Int(oldHandle), sRemoteMethodPara::Int(newHandle)});
}

void CstaRouteRegisterRecord::moveRegistrations(const std::vector<std::string>& regIds, int32_t newHandle, bool synch)
{
    CSTA_INF("bkground thread:Starting update of %zu routeing records with new connection handle(%d) synch=%s",
             regIds.size(), newHandle, synch ? "true" : "false");
    int moved = 0;
    for (const std::string& id : regIds)
    {
        std::unique_lock<std::shared_mutex> lock(gRouteLock);
        CstaRouteRegisterRecord* r = findRegistration(id.c_str());
        if (r == nullptr)
            continue;
        ++moved;
        if (newHandle >= CstaConnectionRecord::LAST_SOAP_HANDLE)
        {
            r->m_connHandle = newHandle;
            SetSDALRouteingStatus(*r, true, !synch);
        }
        else
        {
            SetSDALRouteingStatus(*r, false, !synch);
            r->m_connHandle = newHandle;
        }
    }
    CSTA_INF("bkground thread:%d routeing records updated with new connection handle(%d).", moved, newHandle);
}

bool CstaRouteRegisterRecord::applyReplicated(const sRemoteMethodCall& c)
{
    struct sApplying
    {
        sApplying() { gApplyingRoutePartner = true; }
        ~sApplying() { gApplyingRoutePartner = false; }
    } applying;
    const auto& p = c.params;
    switch (c.methodId)
    {
    case RR_PUT:
    {
        CstaRouteRegisterRecord r;
        if (!CstaReplArgsAre(c, {RMP_ROUTE_REGISTER_RECORD}) || !CstaReplRecordOf(p[0], RMP_ROUTE_REGISTER_RECORD, r))
            return false;
        const int rc = putCstaRouteRegisterRecordIntoMemoryAsync(r);
        return rc == 0 || rc == 4;
    }
    case RR_DEL:
        return CstaReplArgsAre(c, {RMP_STRING}) &&
               delCstaRouteRegisterRecordFromMemoryAsync(p[0].asText().c_str()) == 0;
    case RR_DEL_OF_CONNECTION:
        return CstaReplArgsAre(c, {RMP_INT}) && delCstaRouteRegisterRecordsFromMemoryAsync(p[0].asInt()) == 0;
    case RR_SET_CONN_HANDLE:
        return CstaReplArgsAre(c, {RMP_INT, RMP_INT}) &&
               setRouteRegisterConnHndlAsync(p[0].asInt(), p[1].asInt()) == 0;
    default:
        return CstaReplUnknownMethod(c);
    }
}

// ---- restart -------------------------------------------------------------------------------------

int CstaRouteRegisterRecord::rebuildMappingObjects()
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    gByRegId.clear();
    gByRouteDevice.clear();
    if (!routePool().openStore())
        return -1;
    int total = 0;
    routePool().forEachInUse([&](void* at) {
        auto* r = static_cast<CstaRouteRegisterRecord*>(at);
        terminateRouteTexts(*r);
        ++total;
        if (gByRegId.emplace(r->m_routeRegisterId, r).second)
            gByRouteDevice.emplace(r->m_routeingDeviceDN, r);
    });
    CSTA_INF("CstaRouteRegisterRecord total objects=%d", total);
    return 0;
}

void CstaRouteRegisterRecord::detachStore()
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    gByRegId.clear();
    gByRouteDevice.clear();
    routePool().detach();
}

void CstaRouteRegisterRecord::clearStoreAsync()
{
    std::unique_lock<std::shared_mutex> lock(gRouteLock);
    routePool().freeAll();
    gByRegId.clear();
    gByRouteDevice.clear();
}

std::vector<std::string> CstaRouteRegisterRecord::recordImages()
{
    std::shared_lock<std::shared_mutex> lock(gRouteLock);
    std::vector<std::string> images;
    routePool().forEachInUse([&](void* at) { images.emplace_back(static_cast<const char*>(at), sizeof(CstaRouteRegisterRecord)); });
    return images;
}

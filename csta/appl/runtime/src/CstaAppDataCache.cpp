// The cache of application settings and the reads behind it.
#include "CstaCache.h"
#include "CstaConnectionRecord.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaVytData.h"
#include "DalChangeWatch.h"
#include "DalDb.h"

#include <algorithm>
#include <stdexcept>
#include <string>

CstaCacheCstaAppData& CstaCacheCstaAppData::get_instance()
{
    static CstaCacheCstaAppData instance;
    return instance;
}

SDAL::cCstaAppData** CstaCacheCstaAppData::create(const int32_t& connHandle)
{
    checkStamp();
    auto it = find(connHandle);
    if (it != m_map.end())
    {
        const auto carried = std::find(m_carried.begin(), m_carried.end(), connHandle);
        if (carried == m_carried.end())
            return &it->second;
        m_carried.erase(carried);
        std::string remote;
        if (CstaConnectionRecord::getRemoteAddressText(connHandle, remote) == 0 &&
            remote == it->second->getCstaAppIpAddr())
            return &it->second;
        delete it->second;
        m_map.erase(it);
    }
    SDAL::cCstaAppData read;
    const cCstaKeptAppRead capture;
    if (!CstaVytData::_getAppData(connHandle, read))
        throw std::runtime_error("no application data for the connection");
    return &m_map.emplace(connHandle, new SDAL::cCstaAppData(read)).first->second;
}

void CstaCacheCstaAppData::clear()
{
    for (auto& entry : m_map)
        delete entry.second;
    m_map.clear();
    m_carried.clear();
}

void CstaCacheCstaAppData::reset()
{
    resetAt(m_keep ? CstaDataStamp::nodeNow() : 0);
}

// The copies stay while no commit moved the applications' stamp since the
// first question of the message they were read in, which came before any of
// them was read; the stamp is looked at only in a message that asks.
void CstaCacheCstaAppData::resetAt(uint64_t nodeGeneration)
{
    if (!m_keep || nodeGeneration == 0)
    {
        clear();
        m_generation = 0;
        m_check = false;
        return;
    }
    m_check = true;
    m_carried.clear();
    for (const auto& entry : m_map)
        m_carried.push_back(entry.first);
}

void CstaCacheCstaAppData::checkStamp()
{
    if (!m_check)
        return;
    m_check = false;
    const uint64_t now = CstaDataStamp::applicationsNow();
    if (now == 0 || now != m_generation)
        clear();
    m_generation = now;
}

void CstaCacheCstaAppData::keep(bool on)
{
    m_keep = on;
    clear();
    reset();
}

CstaCacheCstaAppData::~CstaCacheCstaAppData()
{
    clear();
}

bool CstaVytData::_getAppData(int32_t connHandle, SDAL::cCstaAppData& out)
{
    // The address is copied under the store's lock (handle -1, the
    // platform-message side, has the address 0.0.0.0).
    std::string remote;
    if (CstaConnectionRecord::getRemoteAddressText(connHandle, remote) != 0 || remote.empty())
        return false;
    CSTA_DET("CstaVytData::_getAppData(), connectionHandle: %d", connHandle);
    out.setCstaAppIpAddr(remote);
    return SDAL::sdalCstaAppDataModifier::readCstaAppData(out) == SDAL::SDAL_CSTA_OK;
}

bool CstaVytData::appRecord(int32_t connHandle, SDAL::cCstaAppData& out)
{
    try
    {
        out = **CstaCacheCstaAppData::get_instance().create(connHandle);
        CSTA_DET("CstaVytData::getAppData(), connectionHandle: %d", connHandle);
        return true;
    }
    catch (const std::exception&)
    {
        CSTA_DET("CstaVytData::getAppData() no data");
        return false;
    }
}

bool CstaVytData::getAppData(int32_t connHandle, SDAL::cCstaAppData& out)
{
    // The internal application's record is the one of its address, which
    // the connection records give to handle -1.
    return appRecord(connHandle == CSTA_INTERNAL_CONN_HANDLE ? -1 : connHandle, out);
}

namespace
{
void traceAppFlag(int32_t connHandle, const SDAL::cCstaAppData& app, const char* what, bool on)
{
    CSTA_DET("Application handle %d, ip=%s has %s %s", connHandle, app.getCstaAppIpAddr().c_str(), what,
             on ? "enabled" : "disabled");
}
} // namespace

bool CstaVytData::getCstaEnableSharedBridgedAppearances(int32_t connHandle)
{
    if (!GetFlag(cstakey::SharedBridgedAppearanceEnable))
    {
        CSTA_DET("VYT param 'wiB/CSTA/SharedBridgedAppearanceEnable' is not equal to VytTrue");
        return false;
    }
    SDAL::cCstaAppData app;
    if (!appRecord(connHandle, app))
        return false;
    traceAppFlag(connHandle, app, "Shared-Bridged Appearances", app.getCstaEnableSharedBridgedAppearances());
    return app.getCstaEnableSharedBridgedAppearances();
}

bool CstaVytData::getCstaEnable911PrivateDataPresentation(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    if (!appRecord(connHandle, app))
        return false;
    traceAppFlag(connHandle, app, "Enable 911 Private Data Presentation", app.getCstaEnable911PrivateDataPresentation());
    return app.getCstaEnable911PrivateDataPresentation();
}

bool CstaVytData::getCstaEnableAllMembersBusyNotification(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    if (!getAppData(connHandle, app))
        return false;
    traceAppFlag(connHandle, app, "AllMembersBusyNotification", app.getCstaEnablePrivateDataV8());
    return app.getCstaEnablePrivateDataV8();
}

bool CstaVytData::getCstaEnablePrivateDataPresentationV8(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    if (!appRecord(connHandle, app))
        return false;
    traceAppFlag(connHandle, app, "Private Data Presentation V8", app.getCstaEnablePrivateDataV8());
    return app.getCstaEnablePrivateDataV8();
}

bool CstaVytData::GetPelantrovaEBG(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return appRecord(connHandle, app) && app.getCstaAppType() == SDAL::CSTA_APP_TYPE_EBG;
}

bool CstaVytData::AppUsesSharedBridgedAppearances(int32_t connHandle)
{
    if (GetText(cstakey::SharedBridgedAppearanceEnable).compare(0, 7, "VytTrue") != 0)
    {
        CSTA_DET("VYT param 'wiB/CSTA/SharedBridgedAppearanceEnable' is not equal to VytTrue");
        return false;
    }
    SDAL::cCstaAppData app;
    if (!getAppData(connHandle, app))
        return false;
    const bool sba = app.getCstaEnableSharedBridgedAppearances();
    CSTA_DET("Application handle %d, ip=%s has Shared-Bridged Appearances %s", connHandle,
             app.getCstaAppIpAddr().c_str(), sba ? "enabled" : "disabled");
    return sba;
}

bool CstaVytData::GetConsultationCallOnHold(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return getAppData(connHandle, app) && app.getCstaEnableConsult();
}

int32_t CstaVytData::GetHeartbeatWatchDogTimer(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return appRecord(connHandle, app) ? app.getCstaAppHbWatchdog() : 110;
}

int32_t CstaVytData::GetHeartbeatTimer(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return appRecord(connHandle, app) ? app.getCstaAppHbTimer() : 120;
}

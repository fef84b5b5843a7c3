// The per-message cache of application settings and the reads behind it.
#include "CstaCache.h"
#include "CstaConnectionRecord.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaVytData.h"

#include <stdexcept>

CstaCacheCstaAppData& CstaCacheCstaAppData::get_instance()
{
    static CstaCacheCstaAppData instance;
    return instance;
}

SDAL::cCstaAppData** CstaCacheCstaAppData::create(const int32_t& connHandle)
{
    auto it = find(connHandle);
    if (it != m_map.end())
        return &it->second;
    SDAL::cCstaAppData read;
    if (!CstaVytData::_getAppData(connHandle, read))
        throw std::runtime_error("no application data for the connection");
    return &m_map.emplace(connHandle, new SDAL::cCstaAppData(read)).first->second;
}

void CstaCacheCstaAppData::reset()
{
    for (auto& entry : m_map)
        delete entry.second;
    m_map.clear();
}

CstaCacheCstaAppData::~CstaCacheCstaAppData()
{
    reset();
}

bool CstaVytData::_getAppData(int32_t connHandle, SDAL::cCstaAppData& out)
{
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0 || r.m_remoteAddrText[0] == '\0')
        return false;
    out.setCstaAppIpAddr(r.m_remoteAddrText);
    return SDAL::sdalCstaAppDataModifier::readCstaAppData(out) == SDAL::SDAL_CSTA_OK;
}

bool CstaVytData::getAppData(int32_t connHandle, SDAL::cCstaAppData& out)
{
    if (connHandle == CSTA_INTERNAL_CONN_HANDLE)
        connHandle = -1;
    try
    {
        out = **CstaCacheCstaAppData::get_instance().create(connHandle);
        return true;
    }
    catch (const std::exception&)
    {
        CSTA_DET("no application data for connection %d", connHandle);
        return false;
    }
}

bool CstaVytData::getCstaEnableAllMembersBusyNotification(int32_t connHandle)
{
    SDAL::cCstaAppData app;
    return getAppData(connHandle, app) && app.getCstaEnableAllMembersBusyNotification();
}

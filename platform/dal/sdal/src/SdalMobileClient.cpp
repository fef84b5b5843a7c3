// The mobile-client record (service 248) and the write-back of service records.
#include "SdalSvcData.h"

#include "DalNodeDb.h"
#include "SdalCallForwardDefault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace SDAL
{
namespace
{
bool takeMobileInt(const char*& p, char end, int32_t& out)
{
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(p, &stop, 10);
    if (stop == p || errno != 0 || v < INT32_MIN || v > INT32_MAX || *stop != end)
        return false;
    out = static_cast<int32_t>(v);
    p = stop + (end ? 1 : 0);
    return true;
}

bool fieldTerminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

const char* const kMobileSchema =
    "CREATE TABLE IF NOT EXISTS sdal_service_data("
    " dn TEXT NOT NULL,"
    " service_number INTEGER NOT NULL,"
    " value TEXT NOT NULL,"
    " PRIMARY KEY(dn, service_number))";
} // namespace

int sdalFillMobileClientRecord(const char* text, sMobileClientSvcData& rec)
{
    if (text == nullptr)
        return SDAL_BAD_ARGUMENT;
    const char* bar = std::strchr(text, '|');
    const std::size_t length = bar ? static_cast<std::size_t>(bar - text) : std::strlen(text);
    int32_t cell = 0, webRtc = 0, profile = 0;
    if (bar)
    {
        const char* p = bar + 1;
        if (!takeMobileInt(p, '|', cell) || !takeMobileInt(p, '|', webRtc) || !takeMobileInt(p, '\0', profile) || cell < 0 ||
            cell > 1 || webRtc < 0 || webRtc > 1)
            return SDAL_BAD_ARGUMENT;
    }
    std::memset(rec.m_cellDevice, 0, sizeof rec.m_cellDevice);
    std::memcpy(rec.m_cellDevice, text, std::min(length, sizeof rec.m_cellDevice - 1));
    rec.m_cellDeviceFlag = static_cast<uint8_t>(cell);
    rec.m_webRtc = static_cast<uint8_t>(webRtc);
    rec.m_profileId = profile;
    return SDAL_OK;
}

int SdalSvcDataModifier::modifySvcEntryInCache(const void* record, int size, bool cached, int baseType)
{
    (void)cached;
    if (record == nullptr || size < static_cast<int>(sizeof(sSvcData)) || baseType != 0)
        return SDAL_BAD_ARGUMENT;
    const auto* hdr = static_cast<const sSvcData*>(record);
    if (!fieldTerminated(hdr->m_dn, sizeof hdr->m_dn) || hdr->m_dn[0] == '\0')
        return SDAL_BAD_ARGUMENT;
    std::string value;
    const std::size_t bytes = static_cast<std::size_t>(size);
    if (hdr->m_serviceNumber == SDAL_SVC_OND_ONS_NUMBER && bytes >= sizeof(sMobileClientSvcData))
    {
        const auto& rec = *static_cast<const sMobileClientSvcData*>(record);
        if (!fieldTerminated(rec.m_cellDevice, sizeof rec.m_cellDevice) || std::strchr(rec.m_cellDevice, '|') != nullptr)
            return SDAL_BAD_ARGUMENT;
        char tail[48];
        std::snprintf(tail, sizeof tail, "|%d|%d|%d", rec.m_cellDeviceFlag != 0 ? 1 : 0, rec.m_webRtc != 0 ? 1 : 0,
                      rec.m_profileId);
        value = std::string(rec.m_cellDevice) + tail;
    }
    else if (hdr->m_serviceNumber == SDAL_SVC_ONS_DESK_DEVICE && bytes >= sizeof(sOndSvcData))
    {
        const auto& rec = *static_cast<const sOndSvcData*>(record);
        if (!fieldTerminated(rec.m_deskNumber, sizeof rec.m_deskNumber) || std::strchr(rec.m_deskNumber, '|') != nullptr)
            return SDAL_BAD_ARGUMENT;
        char tail[64];
        std::snprintf(tail, sizeof tail, "|%d|%d|%d|%d", rec.m_status, rec.m_serviceType, rec.m_cfToOnd != 0 ? 1 : 0,
                      rec.m_ondCallExists != 0 ? 1 : 0);
        value = std::string(rec.m_deskNumber) + tail;
    }
    else if (hdr->m_serviceNumber == SDAL_SVC_RICC && bytes >= sizeof(sRiccSvcData))
    {
        if (!sdalRiccText(*static_cast<const sRiccSvcData*>(record), value))
            return SDAL_BAD_ARGUMENT;
    }
    else if (hdr->m_serviceNumber == SDAL_SVC_CFD && bytes >= sizeof(sCfdSvcData))
    {
        if (!sdalCfdText(*static_cast<const sCfdSvcData*>(record), value))
            return SDAL_BAD_ARGUMENT;
    }
    else
    {
        const char* data = static_cast<const char*>(record) + sizeof(sSvcData);
        const std::size_t room = bytes - sizeof(sSvcData);
        if (room == 0 || !fieldTerminated(data, room))
            return SDAL_BAD_ARGUMENT;
        value = data;
    }
    DAL::cDalConnection* db = DAL::dalNodeConnection(kMobileSchema);
    if (db == nullptr)
        return SDAL_DB_FAILURE;
    DAL::cDalNodeStmt st(db,
                         "INSERT INTO sdal_service_data(dn, service_number, value) VALUES(?1, ?2, ?3)"
                         " ON CONFLICT(dn, service_number) DO UPDATE SET value = excluded.value");
    if (!st.bind(hdr->m_dn, hdr->m_serviceNumber, value.c_str()))
        return SDAL_DB_FAILURE;
    return st.run() ? SDAL_OK : SDAL_DB_FAILURE;
}
} // namespace SDAL

#include "ShmConfig.h"

#include "OpLog.h"
#include "VytCfg.h"
#include "XdmTracing.h"

#include <cstdio>

namespace XDMI
{
std::uint64_t ShmConfig::m_mappedSipProcessTblSize = DEFAULT_SIP_PROCESS_TBL_SIZE;
std::uint64_t ShmConfig::m_mappedContactTblSize = DEFAULT_CONTACT_TBL_SIZE;
std::uint64_t ShmConfig::m_mappedDbUpdateRecordTblSize = DEFAULT_DB_UPDATE_TBL_SIZE;
std::uint64_t ShmConfig::m_mappedAssocEpTblSize = DEFAULT_ASSOC_EP_TBL_SIZE;
std::uint64_t ShmConfig::m_mappedEpEncryptTblSize = DEFAULT_EP_ENCRYPT_TBL_SIZE;
std::uint64_t ShmConfig::m_mappedAccessTokenTblSize = DEFAULT_ACCESS_TOKEN_TBL_SIZE;

void ShmConfig::determineShmConfigData()
{
    if (VytCfgBeginParam() == VytFailure)
    {
        OpLogReport(__FILE__, __LINE__, 27, 1, 0x350020, "%s had failed. VytErrno: %d", "VytCfgBeginParam",
                    ___VytErrno);
        return;
    }
    getTableSize(m_mappedSipProcessTblSize, "Quv/Xdm/maxSipProcessTblSize", DEFAULT_SIP_PROCESS_TBL_SIZE);
    getTableSize(m_mappedContactTblSize, "Quv/Xdm/maxContactTblSize", DEFAULT_CONTACT_TBL_SIZE);
    getTableSize(m_mappedDbUpdateRecordTblSize, "Quv/Xdm/maxDbUpdateQueueTblSize", DEFAULT_DB_UPDATE_TBL_SIZE);
    getTableSize(m_mappedAssocEpTblSize, "Quv/Xdm/maxAssocEpTblSize", DEFAULT_ASSOC_EP_TBL_SIZE);
    getTableSize(m_mappedEpEncryptTblSize, "Quv/Xdm/maxEpEncryptTblSize", DEFAULT_EP_ENCRYPT_TBL_SIZE);
    getTableSize(m_mappedAccessTokenTblSize, "Quv/Xdm/maxAccessTokenTblSize", DEFAULT_ACCESS_TOKEN_TBL_SIZE);
    if (VytCfgEndParam() != VytSuccess && XDM::XdmTracing::isActive(AUC_DEBUG_INFO))
        XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "Error %d calling VytCfgEndParam", ___VytErrno);
}

int ShmConfig::getTableSize(std::uint64_t& size, const char* key, std::uint64_t defaultSize)
{
    char name[256];
    std::snprintf(name, sizeof(name), "%s", key);
    std::int32_t value = 0;
    const int rc = VytCfgGetParamValue(name, &value, static_cast<std::int32_t>(defaultSize));
    // A key that is not in the store keeps the default size: nothing to
    // report. A value that is no number is.
    if (rc != VytSuccess)
    {
        if (___VytErrno != VYT_ENOENT)
            OpLogReport(__FILE__, __LINE__, 29, 1, 0x350017, "Cannot read parameter %s. VytErrno: %d", name,
                        ___VytErrno);
    }
    else if (value < 0 || static_cast<std::uint64_t>(value) < MIN_TBL_SIZE)
    {
        OpLogReport(__FILE__, __LINE__, 29, 2, 0x350017, "Parameter %s=%d is too small, keeping %llu", name, value,
                    static_cast<unsigned long long>(defaultSize));
        size = defaultSize;
    }
    else
        size = static_cast<std::uint64_t>(value);
    if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))
        XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s=%lu", name, static_cast<unsigned long>(size));
    return rc;
}
} // namespace XDMI

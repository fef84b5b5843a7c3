// Forwarding to voice mail: the service-84 records.
#include "SdalVmForward.h"

#include <cstring>

namespace SDAL
{
namespace
{
bool vmfTerminated(const char* dn) { return std::memchr(dn, '\0', SDAL_DN_SIZE) != nullptr; }
} // namespace

int sdalReadVmForwardData(sVmForwardData& rec)
{
    if (!vmfTerminated(rec.m_dn))
        return SDAL_BAD_ARGUMENT;
    sCfvmSvcData fwd;
    std::memcpy(fwd.m_dn, rec.m_dn, SDAL_DN_SIZE);
    int rc = sdalReadCfvmRecord(fwd);
    if (rc != SDAL_OK)
        return rc;
    sVoiceMailSvcData vm;
    std::memcpy(vm.m_hdr.m_dn, rec.m_dn, SDAL_DN_SIZE);
    vm.m_hdr.m_serviceNumber = SDAL_SVC_VOICE_MAIL;
    rc = SdalSvcDataModifier::readServiceData(&vm, sizeof vm, 0);
    if (rc != SDAL_OK && rc != SDAL_NOT_FOUND)
        return rc;
    rec.m_mask = fwd.m_mask;
    rec.m_status = fwd.m_status;
    rec.m_noAnswerSeconds = fwd.m_ringDuration;
    rec.m_activationTime = fwd.m_activationTime;
    std::memcpy(rec.m_vmNumber, vm.m_number, sizeof rec.m_vmNumber);
    rec.m_vmNumber[sizeof rec.m_vmNumber - 1] = '\0';
    return SDAL_OK;
}

int sdalSetVmForwardStatus(const char* dn, bool active)
{
    if (dn == nullptr || std::strlen(dn) >= SDAL_DN_SIZE)
        return SDAL_BAD_ARGUMENT;
    sCfvmSvcData fwd;
    std::strcpy(fwd.m_dn, dn);
    const int rc = sdalReadCfvmRecord(fwd);
    if (rc != SDAL_OK)
        return rc;
    fwd.m_status = active ? FWD_STATUS_ACTIVE : 0;
    return sdalWriteCfvmRecord(fwd);
}

} // namespace SDAL

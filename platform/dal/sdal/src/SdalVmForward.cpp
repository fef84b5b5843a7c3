// Forwarding to voice mail: the service-84 records and service 210.
#include "SdalVmForward.h"

#include <charconv>
#include <cstring>
#include <string>

namespace SDAL
{
namespace
{
// The whole text as a decimal int32.
bool vmfToInt(const std::string& text, int32_t& out)
{
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && at == end;
}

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

int sdalReadCfdRecord(sCfdSvcData& rec)
{
    if (!vmfTerminated(rec.m_dn))
        return SDAL_BAD_ARGUMENT;
    char raw[FWD_DN_SIZE + 32] = {};
    const int rc = sdalReadServiceText(rec.m_dn, SDAL_SVC_CFD, raw, sizeof raw);
    if (rc != SDAL_OK)
        return rc;
    if (std::memchr(raw, '\0', sizeof raw) == nullptr)
        return SDAL_BAD_ARGUMENT;
    const std::string text(raw);
    const size_t bar = text.find('|');
    const std::string head = text.substr(0, bar);
    const size_t comma = head.find(',');
    int32_t mask = 0;
    int32_t status = 0;
    if (bar == std::string::npos || comma == std::string::npos || !vmfToInt(head.substr(0, comma), mask) ||
        !vmfToInt(head.substr(comma + 1), status))
        return SDAL_BAD_ARGUMENT;
    const std::string dest = text.substr(bar + 1);
    if (dest.size() >= sizeof rec.m_destination)
        return SDAL_BAD_ARGUMENT;
    rec.m_mask = mask;
    rec.m_status = status;
    std::memset(rec.m_destination, 0, sizeof rec.m_destination);
    std::memcpy(rec.m_destination, dest.data(), dest.size());
    return SDAL_OK;
}

int sdalSeedCfdData(const char* dn, const char* value) { return sdalSeedServiceData(dn, SDAL_SVC_CFD, value); }
} // namespace SDAL

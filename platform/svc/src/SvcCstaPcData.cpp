// The CSTA service's per-call record in the services context.
#include <cstring>

#include "SvcServicesContext.h"

void cServicesContext::getCstaPcData(void* out) const
{
    if (!out || (m_cstaPcData && out == m_cstaPcData.get()))
        return;
    if (m_cstaPcData)
        std::memcpy(out, m_cstaPcData.get(), SVC_CSTA_PC_DATA_SIZE);
    else
        std::memset(out, 0, SVC_CSTA_PC_DATA_SIZE);
}

void cServicesContext::setCstaPcData(const void* in)
{
    if (!in || (m_cstaPcData && in == m_cstaPcData.get() && m_cstaPcData.use_count() == 1))
        return;
    // A copied services context gets a record of its own on its next store.
    if (!m_cstaPcData || m_cstaPcData.use_count() > 1)
        m_cstaPcData = std::shared_ptr<uint8_t[]>(new uint8_t[SVC_CSTA_PC_DATA_SIZE]);
    std::memcpy(m_cstaPcData.get(), in, SVC_CSTA_PC_DATA_SIZE);
}

std::shared_ptr<uint8_t[]> cServicesContext::adoptCstaPcData(std::shared_ptr<uint8_t[]> buffer)
{
    if (!buffer)
        return nullptr;
    std::swap(m_cstaPcData, buffer);
    return buffer;
}

// The CSTA record holds one record per side (9904 bytes each, side A
// first); a side's state flags are the 64-bit word at 8152 of it.
uint64_t cServicesContext::getCstaSideFlags(int side) const
{
    constexpr size_t kSideSize = 9904;
    constexpr size_t kFlagsAt = 8152;
    static_assert(kSideSize + kFlagsAt + sizeof(uint64_t) <= SVC_CSTA_PC_DATA_SIZE);
    if (!m_cstaPcData || (side != 0 && side != 1))
        return 0;
    uint64_t flags = 0;
    std::memcpy(&flags, m_cstaPcData.get() + static_cast<size_t>(side) * kSideSize + kFlagsAt, sizeof flags);
    return flags;
}

// The common part follows the two side records (at 19808); the call id the
// CSTA service reports is its context id at 24 of it.
bool cServicesContext::getCstaReportedCallId(sCommonContextId& out) const
{
    constexpr size_t kReportedAt = 19808 + 24;
    static_assert(kReportedAt + sizeof(sCommonContextId) <= SVC_CSTA_PC_DATA_SIZE);
    if (!m_cstaPcData)
        return false;
    sCommonContextId id{};
    std::memcpy(&id, m_cstaPcData.get() + kReportedAt, sizeof id);
    static constexpr sCommonContextId kNone{};
    if (std::memcmp(&id, &kNone, sizeof id) == 0)
        return false;
    out = id;
    return true;
}

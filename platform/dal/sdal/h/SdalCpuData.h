// Call-pickup group data of a member (SDAL): the pickup group a DN belongs
// to, read from the pickup table of the node database (CpuSubscriberAuth.h,
// cpu_subscriber).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SDAL
{
struct sLocalCpuMember
{
    char m_dn[32] = {};
    // Keys the member by a DN (at most 31 characters).
    void set_cpu_member(const char* dn)
    {
        std::memset(m_dn, 0, sizeof m_dn);
        if (dn != nullptr)
            std::strncpy(m_dn, dn, sizeof m_dn - 1);
    }
};

struct sLocalCpuData
{
    int32_t m_bgId = 0;
    int32_t m_cpuId = 0;
    int32_t get_cpu_id() const { return m_cpuId; }
    int32_t get_bg_id() const { return m_bgId; }
};

class SdalCpuDataModifier
{
public:
    // The pickup group of the member: SDAL_OK (0) with data filled, or
    // SDAL_NOT_FOUND (the DN is in no pickup group), SDAL_BAD_ARGUMENT (no
    // DN), SDAL_DB_FAILURE. originate is not used.
    static int getCpuData(const sLocalCpuMember& member, sLocalCpuData& data, bool originate);
    // The members of pickup group cpuId of business group bgId, in DN order
    // (appended to out): SDAL_OK (also for none), SDAL_DB_FAILURE.
    static int getLocalCpuMemberList(int32_t bgId, int32_t cpuId, std::vector<std::string>& out);
};
} // namespace SDAL

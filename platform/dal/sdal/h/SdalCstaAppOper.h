// CSTA application data beyond the status ctigate writes: the operational
// data of a gateway application (type 2: its EID, numbering-plan id,
// business-group index and outside access code) and, for an application of
// any type, the business groups it may reach. Kept in the node database,
// tables
//   sdal_csta_app_oper(ip_addr PK, eid, npid, bg_index, outside_access_code)
//   sdal_csta_app_bg_access(ip_addr, bg_index, PK both)
// seeded at install or by tests.
#pragma once

#include "SdalCstaApp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SDAL
{
struct sCstaAppOperData
{
    std::string m_eid;
    int32_t m_npId = -1;
    int32_t m_bgIndex = -1;
    std::string m_outsideAccessCode;
};

// SDAL_CSTA_OK, SDAL_CSTA_NO_SUCH_APP (none kept for ip), SDAL_CSTA_BAD_ARGUMENT,
// SDAL_CSTA_DB_FAILURE.
int sdalReadCstaAppOperData(const std::string& ip, sCstaAppOperData& out);
int sdalSeedCstaAppOperData(const std::string& ip, const sCstaAppOperData& data);
// The business-group indexes of ip in ascending order (empty: no list).
int sdalReadCstaAppBgAccess(const std::string& ip, std::vector<int32_t>& out);
int sdalSeedCstaAppBgAccess(const std::string& ip, int32_t bgIndex);
} // namespace SDAL

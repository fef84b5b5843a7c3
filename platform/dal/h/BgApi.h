// Business-group data (BGAPI): the services assigned to a business group,
// kept in the node database, table bg_services_assigned(bg_id, position,
// service_id).
#pragma once

#include <cstdint>

namespace BGAPI
{
constexpr int BG_MAX_ASSIGNED_SERVICES = 64;

struct BgServicesAssigned
{
    int32_t m_bgId = -1;
    int32_t m_count = 0;
    int32_t m_serviceId[BG_MAX_ASSIGNED_SERVICES] = {};
};

class BgApi
{
public:
    // Fills list with the services of bgId in their order: 0 (an empty list
    // is not an error), 1 bad argument (negative id), 2 database failure.
    static int readServicesAssignedToBg(int32_t bgId, BgServicesAssigned& list);
};

// Install-time seeding (and tests): 0 or 1 / 2.
int bgSeedServiceAssigned(int32_t bgId, int32_t position, int32_t serviceId);
} // namespace BGAPI

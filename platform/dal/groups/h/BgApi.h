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

// A business group's call-record settings (table bg_group).
constexpr int BG_CUSTOMER_ID_SIZE = 10;
struct BusinessGroup
{
    int32_t m_bgId = -1;
    char m_customerId[BG_CUSTOMER_ID_SIZE + 1] = {};  // terminated
    bool m_mdrControl = false;                        // call records carry the group's data
};
constexpr int BG_DN_SIZE = 31;

// A group's own data of a service: the caller names the service; the
// parameters are the group's (offset 40, 128 bytes).
struct ServiceEntry
{
    int32_t m_bgId = -1;
    int32_t m_serviceId = 0;
    uint8_t m_reserved[32] = {};
    uint8_t m_data[128] = {};
};
static_assert(sizeof(ServiceEntry) == 168, "service entry is 168 bytes");

class BgApi
{
public:
    // Fills list with the services of bgId in their order: 0 (an empty list
    // is not an error), 1 bad argument (negative id), 2 database failure.
    static int readServicesAssignedToBg(int32_t bgId, BgServicesAssigned& list);
    // The group bgId: 0 found, 1 bad argument, 2 database failure, 3 no such group.
    static int getBusinessGroup(int32_t bgId, BusinessGroup& group);
    // 0 when dn (at most 30 characters) is an attendant number of group bgId,
    // 1 bad argument, 2 database failure, 3 not an attendant number.
    static int getAttendantNumberEntry(int32_t bgId, const char* dn);
    // True when service serviceId is in the group's list (false also when
    // the list cannot be read).
    static bool isServiceAssignedToBg(int32_t bgId, int32_t serviceId);
    // The group's entry of entry.m_serviceId: 0 found, 1 bad argument, 2
    // database failure, 3 none.
    static int getServiceEntry(int32_t bgId, ServiceEntry& entry);
};

// Install-time seeding (and tests): 0 or 1 / 2.
int bgSeedServiceAssigned(int32_t bgId, int32_t position, int32_t serviceId);
int bgSeedBusinessGroup(int32_t bgId, const char* customerId, bool mdrControl);
int bgSeedAttendantNumber(int32_t bgId, const char* dn);
// The group's data of a service (a text of at most 128 bytes).
int bgSeedServiceEntry(int32_t bgId, int32_t serviceId, const char* data);
} // namespace BGAPI

// Call-pickup authorisation of subscribers: which business group and pickup
// group a directory number belongs to and the access code that the pickup
// group answers to, kept as rows of the node database
// (cpu_subscriber(dn PK, bg_id, cpu_id, access_code)).
#pragma once

#include <cstdint>

namespace CPU
{
// Results of authorizeSubscriber.
enum eCpuAuthResult : int32_t
{
    CPU_AUTH_OK = 0,
    CPU_AUTH_DB_FAILURE = 1,
    CPU_AUTH_NOT_IN_BG = 2,            // the DN belongs to no business group
    CPU_AUTH_NOT_IN_PICKUP_GROUP = 3,  // the DN belongs to no pickup group
    CPU_AUTH_BAD_ACCESS_CODE = 4,      // the access code is not the group's
    CPU_AUTH_NOT_CONFIGURED = 5,       // no such DN
    CPU_AUTH_NO_ACCESS_CODE = 6,       // no access code given
};

class CpuSubscriberAuthorization
{
public:
    // The DN's business group and pickup group when the access code is its
    // pickup group's: CPU_AUTH_OK with both ids set; otherwise the refusal
    // (ids left as they were).
    static int authorizeSubscriber(const char* dn, const char* accessCode, int32_t& bgId, int32_t& cpuId);
};

// Provisions a DN (replacing a row of the same DN): a business group of 0
// or below means none, a pickup group of 0 or below none. 0 on success.
int cpuSeedSubscriber(const char* dn, int32_t bgId, int32_t cpuId, const char* accessCode);
} // namespace CPU

// What the supervisor side's routines share: the distributor of a handler's
// second argument and the loaded continuous supervisor context.
#pragma once

#include "SilmException.h"
#include "SilmSupervisorContext.h"
#include "SilmSvcContext.h"

class UceDistributor;

namespace silmService
{
inline UceDistributor* SilmSupDistributorOf(void* second)
{
    return static_cast<UceDistributor*>(second);
}

// Throws when no continuous supervisor context is loaded.
inline SilmCOSupervisorContext& SilmCoCurrentContext()
{
    if (m_gpSilmCoSvcContext == nullptr) throw SilmException("No continuous supervisor context is loaded");
    return *m_gpSilmCoSvcContext;
}

// Security status values of the notifications and the padlock.
constexpr int32_t SILM_SEC_STATUS_SECURE = 1;
constexpr int32_t SILM_SEC_STATUS_INSECURE = 2;
constexpr int32_t SILM_NOTIFY_MONITORING_END = 1;
constexpr int32_t SILM_NOTIFY_SECURITY_CHANGED = 2;
}  // namespace silmService

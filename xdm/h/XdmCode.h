// XDM::XdmCode: the numbering-plan services of the number-code models that
// the destination and route models use: a plan's type and the resolution of
// a plan given by id or name (NUMBER_PLAN_T, category 59).
#pragma once

#include "AucString.h"
#include "XdmCatalog.h"

#include <cstdint>

namespace XDM
{
class XdmDatabaseServer;
class XdmPlatform;

class XdmCode
{
public:
    static constexpr int32_t PLAN_TYPE_DEFAULT = 1;
    static constexpr int32_t PLAN_TYPE_CARRIER = 101;
    static constexpr int32_t CARRIER_PLAN_ID = 9999;

    // 101 for the plan 9999, 1 for any other.
    static int32_t getNumberPlanType(int32_t planId);
    // Resolves the plan (id and name filled in or checked); the type is
    // that of the id on success and 0 on failure; the resolution's result.
    static XdmCatalogEnum populatePlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& planId,
                                       AucString& planName, int32_t& planType);
};
} // namespace XDM

// Numbering-plan services of the number-code models.
#include "XdmCode.h"

#include "XdmKeywords.h"
#include "XdmModel.h"

namespace XDM
{
int32_t XdmCode::getNumberPlanType(int32_t planId)
{
    return planId == CARRIER_PLAN_ID ? PLAN_TYPE_CARRIER : PLAN_TYPE_DEFAULT;
}

XdmCatalogEnum XdmCode::populatePlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& planId,
                                     AucString& planName, int32_t& planType)
{
    const XdmCatalogEnum result = XdmModel::populate(platform, database, planId, planName, XDM_MODEL_NUMBERING_PLAN,
                                                     nullptr);
    planType = result == XDM_CAT_SUCCESS ? getNumberPlanType(planId) : 0;
    return result;
}
} // namespace XDM

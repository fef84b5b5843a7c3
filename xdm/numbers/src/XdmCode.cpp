// The number-code model base: the plan of a code and its rules.
#include "XdmCode.h"

#include "XdmKeywords.h"
#include "XdmModelRows.h"
#include "XdmServerTrace.h"

#include <string>

namespace XDM
{
namespace
{
// Destination types (translation values) that carry a number plan.
constexpr int32_t kCodeTypeGeneric = 3;
constexpr int32_t kCodeTypeCodeIndex = 27;
constexpr int32_t kCodeTypeCodeProcessing = 30;
// Equal to kCodeTypeCodeIndex in value but compared with the NOA column, not with a destination
// type.
constexpr int32_t kCodeNatureCodeIndex = 27;
// Serves as result and as catalog number of the reply in matchPlan().
constexpr auto kCodePlanUnreadable = static_cast<XdmCatalogEnum>(631);

// Service kinds of a destination.
constexpr int16_t kCodeServiceNone = 0;
constexpr int16_t kCodeServiceDn = 1;
constexpr int16_t kCodeServicePrefix = 2;
// Like kCodeServiceNone, accepted with any destination category.
constexpr int16_t kCodeServiceUnrestricted = 8;

// The count helper returns one integer column, here the plan id itself and not a number of rows.
bool readPlanOfGeneric(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destinationId, int32_t& plan)
{
    return xdmCountBound(platform, database, "select NUMBER_PLAN_ID from E164_DEST_T where DEST_ID = ?",
                         {static_cast<int>(destinationId)}, plan);
}
} // namespace

XdmCode::XdmCode()
{
    XdmCode::clear(false);
}

// With all false only the three plan fields are reset, which is all the constructor needs after
// the base constructor has run.
void XdmCode::clear(bool all)
{
    m_numberPlanId = 0;
    m_numberPlanName.clear(false);
    m_numberPlanType = 0;
    if (all)
        XdmModel::clear(true);
}

// A range of 1 passes only where the default is allowed; otherwise the lowest accepted value is 2.
bool XdmCode::validateRange(int32_t range, int allowDefault)
{
    return allowDefault == XDM_ALLOW_DEFAULT ? range >= 1 : range >= 2;
}

// The DN and prefix services each demand their own category, so service 1 with a prefix
// destination is refused, as is any unknown service.
bool XdmCode::validateServiceDestination(int32_t category, int16_t service)
{
    switch (service)
    {
    case kCodeServiceNone:
    case kCodeServiceUnrestricted: return true;
    case kCodeServiceDn: return category == XDM_MODEL_E164_DN_CODE;
    case kCodeServicePrefix: return category == XDM_MODEL_E164_PREFIX;
    default: return false;
    }
}

int32_t XdmCode::getNumberPlanType(int32_t planId)
{
    return planId == CARRIER_PLAN_ID ? PLAN_TYPE_CARRIER : PLAN_TYPE_DEFAULT;
}

// The type is derived from the plan id, not read from the database. It is set to 0 when the
// look-up fails, so no earlier type remains.
XdmCatalogEnum XdmCode::populatePlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& planId,
                                     AucString& planName, int32_t& planType)
{
    const XdmCatalogEnum result = XdmModel::populate(platform, database, planId, planName, XDM_MODEL_NUMBERING_PLAN,
                                                     nullptr);
    planType = result == XDM_CAT_SUCCESS ? getNumberPlanType(planId) : 0;
    return result;
}

XdmCatalogEnum XdmCode::populatePlan(XdmPlatform& platform, XdmDatabaseServer& database)
{
    return populatePlan(platform, database, m_numberPlanId, m_numberPlanName, m_numberPlanType);
}

bool XdmCode::validatePlan(XdmPlatform& platform, XdmDatabaseServer& database, AucString& text)
{
    text.clear(false);
    // Having neither id nor name means no plan was given, which is valid and needs no look-up.
    // Otherwise the plan must exist, and the look-up also completes the model's plan fields.
    const bool valid = (m_numberPlanId <= 0 && m_numberPlanName.length() == 0) ||
                       populatePlan(platform, database) == XDM_CAT_SUCCESS;
    // Runs after the look-up and for invalid plans too, so the caller has a text to name in its
    // reply.
    XdmModel::identify(text, m_numberPlanId, m_numberPlanName);
    return valid;
}

// Checks that a destination belongs to the same number plan as this code. Destinations that carry
// no plan pass. The model's plan id must already be filled in, as it is what the plan found is
// compared with.
XdmCatalogEnum XdmCode::matchPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destinationType,
                                  int32_t destinationId, XdmCatalogEnum code)
{
    if (destinationId < 1 ||
        (destinationType != kCodeTypeGeneric && destinationType != kCodeTypeCodeIndex && destinationType != kCodeTypeCodeProcessing))
        return XDM_CAT_SUCCESS;
    int32_t plan = 0;
    bool read = false;
    if (destinationType == kCodeTypeGeneric)
        read = readPlanOfGeneric(platform, database, destinationId, plan);
    else if (destinationType == kCodeTypeCodeIndex)
        read = xdmCountBound(platform, database,
                             "select NUMBER_PLAN_ID from E164_CODE_T where NOA = ? and CODE = ? limit 1",
                             {static_cast<int>(kCodeNatureCodeIndex), std::to_string(destinationId)}, plan);
    else
    {
        // A code process leads to a plan only through a generic destination.
        int32_t processId = 0;
        int32_t processType = 0;
        const DBBindList key = {static_cast<int>(destinationId)};
        if (!xdmCountBound(platform, database, "select DEST_ID from CODE_PROCESSING_T where CODE_PROCESSING_INDEX = ?",
                           key, processId))
            return XDM_CAT_NOT_FOUND;
        if (!xdmCountBound(platform, database,
                           "select DEST_TYPE from CODE_PROCESSING_T where CODE_PROCESSING_INDEX = ?", key, processType))
            return XDM_CAT_NOT_FOUND;
        // A process leading to type 3 and id 12 is judged by the plan of generic destination 12;
        // one leading to type 22 has no plan to compare and passes.
        if (processId < 1 || processType < 1 || processType != kCodeTypeGeneric)
            return XDM_CAT_SUCCESS;
        read = readPlanOfGeneric(platform, database, processId, plan);
    }
    if (!read)
    {
        xdmCatalogReply(m_reply, 631, -m_identifier);
        XDM_TRACE_CATALOG("XdmCode::matchPlan", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return kCodePlanUnreadable;
    }
    if (plan != m_numberPlanId)
    {
        AucString planText(0);
        XdmModel::identify(planText, m_numberPlanId, m_numberPlanName);
        // The caller's code selects both the reply text and the result. The reply names this
        // model's plan, not the one found at the destination.
        xdmCatalogReply(m_reply, code, -planText, -m_identifier);
        XDM_TRACE_CATALOG("XdmCode::matchPlan", XDM_LEVEL_WARNING, XDM_CAT_TEXT, -m_reply);
        return code;
    }
    return XDM_CAT_SUCCESS;
}
} // namespace XDM

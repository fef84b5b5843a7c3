// XDM::XdmCode: the base of every number-code model (DN code, code index,
// office code, home DN, ...). It keeps the number plan a code belongs to and
// the rules that tie a code to it: resolving a plan given by id or name (the
// destination and route models use the static form too), checking the plan
// of a command, checking that a code's destination lives in the code's own
// plan, the service kinds a code model may carry and the range rule of
// range-capable codes. Plans (NUMBER_PLAN_T, category 59) are only read.
#pragma once

#include "AucString.h"
#include "XdmCatalog.h"
#include "XdmModel.h"

#include <cstdint>

namespace XDM
{
class XdmDatabaseServer;
class XdmPlatform;

class XdmCode : public XdmModel
{
public:
    static constexpr int32_t PLAN_TYPE_DEFAULT = 1;
    static constexpr int32_t PLAN_TYPE_CARRIER = 101;
    static constexpr int32_t CARRIER_PLAN_ID = 9999;

    XdmCode();
    ~XdmCode() override = default;
    // Plan id 0, name empty, type 0; `all` also clears the model frame.
    void clear(bool all = false) override;

    // A range of 1 or more with the default allowed (switch 1), else 2 or
    // more.
    static bool validateRange(int32_t range, int allowDefault);
    // Service 0 and 8 (unrestricted) for every category; 1 (DN service)
    // only for DN codes, 2 (prefix service) only for prefix access codes.
    static bool validateServiceDestination(int32_t category, int16_t service);
    // 101 for the plan 9999, 1 for any other.
    static int32_t getNumberPlanType(int32_t planId);
    // Resolves the plan (id and name filled in or checked); the type is
    // that of the id on success and 0 on failure; the resolution's result.
    static XdmCatalogEnum populatePlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& planId,
                                       AucString& planName, int32_t& planType);
    // The same on the model's own plan.
    XdmCatalogEnum populatePlan(XdmPlatform& platform, XdmDatabaseServer& database);
    // No plan given, or a plan that resolves; the text is the plan's
    // identification either way.
    bool validatePlan(XdmPlatform& platform, XdmDatabaseServer& database, AucString& text);
    // Whether the destination (a generic destination, a code index or a
    // code process leading to a generic destination) lives in the model's
    // plan: 0, 631 when its plan cannot be read, `code` when it differs
    // (reply text set for both), or a failed code-process read's result.
    XdmCatalogEnum matchPlan(XdmPlatform& platform, XdmDatabaseServer& database, int32_t destinationType,
                             int32_t destinationId, XdmCatalogEnum code);

    int32_t getNumberPlanId() const { return m_numberPlanId; }
    const char* getNumberPlanName() const { return -m_numberPlanName; }
    int32_t getNumberPlanTypeOf() const { return m_numberPlanType; }

protected:
    int32_t m_numberPlanId = 0;
    AucString m_numberPlanName{68};
    int32_t m_numberPlanType = 0;
};
} // namespace XDM

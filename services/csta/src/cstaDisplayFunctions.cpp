// Displays of the device roles: a role without a number is shown as
// "restricted" (its display withholds the number) or "notKnown".
#include <string>

#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaTrace.h"

namespace
{
constexpr const char* kSrc = "cstaDisplayFunctions";
}  // namespace

void CstaUpdateDisplayForEmptyDn(int32_t role)
{
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(role))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateDisplayForEmptyDn: role out of range (%d)", role);
        return;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "role =  %s", CstaDeviceRoleToStr(role));
    sCstaDeviceInfo& entry = g_pCstaSvcCtx->m_device[role];
    if (entry.deviceID.isNull())
    {
        const bool restricted = entry.m_display.m_numberPresent == 1 && entry.m_display.m_numInfo.m_priv != 0;
        entry.deviceID.setDn(restricted ? "restricted" : "notKnown");
        entry.infoAvailability = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "setting null Dn to retricted or notKnown");
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: available=%d dn=%s", CstaDeviceRoleToStr(role), entry.infoAvailability,
               std::string(entry.getDnUri(false)).c_str());
}

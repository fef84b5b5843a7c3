// The emergency marks of an outgoing call's dialog: the NG911 mark and the
// ESRP its route set takes in front (an empty one adds no route).
#include "sipDialogBase.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUtils.h"

#include <cstdio>

void sipMarkEmergencyDialog(cSipDialogBase& dialog, const sTempUriData& uri, const char* /*key*/)
{
    if ((uri.m_uriDataFlags & sTempUriData::URI_DATA_NG911) != 0)
    {
        dialog.setFlag(DLG_NG911_CALL, true);
        SIP_TRACE(SIP_TRC_DETAIL, "NG911 call: Set dialog NG911 flag=%d", 1);
    }
    if (uri.m_esrpRouteSet)
    {
        std::snprintf(dialog.m_esrpUri, sizeof dialog.m_esrpUri, "%s", uri.m_esrpRoute.c_str());
        dialog.setFlag(DLG_ESRP_KNOWN, true);
        SIP_TRACE(SIP_TRC_DETAIL, "NG911 call: Set dialog ESRP =%s", dialog.m_esrpUri);
    }
}

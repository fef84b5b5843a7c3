// The call-management service's data of the call, kept in the call's
// services context.
#include "SvcCmsUtility.h"

#include "SvcCallServices.h"
#include "SvcServicesContext.h"

namespace cmsSvcUtility
{
namespace
{
const cServicesContext* services()
{
    cSvcCallAccess* access = svcUtility::callAccess();
    return access != nullptr ? access->servicesContext() : nullptr;
}

bool origCalled(sUceDisplayInfo& party, bool rcf)
{
    const cServicesContext* kept = services();
    return kept != nullptr && kept->getCmsOrigCalledParty(party, rcf);
}
} // namespace

bool getCmsOrigCalledParty(sUceDisplayInfo& party) { return origCalled(party, false); }

bool getCmsOrigCalledPartyRCF(sUceDisplayInfo& party) { return origCalled(party, true); }

bool getCmsCorrelatorData(sCommonContextId& context)
{
    const cServicesContext* kept = services();
    return kept != nullptr && kept->getCmsCorrelator(context);
}

void setCmsCorrelatorData(const sCommonContextId& context)
{
    cSvcCallAccess* access = svcUtility::callAccess();
    if (cServicesContext* kept = access != nullptr ? access->servicesContext() : nullptr)
        kept->setCmsCorrelator(context);
}

void resetCmsCorrelatorData()
{
    cSvcCallAccess* access = svcUtility::callAccess();
    if (cServicesContext* kept = access != nullptr ? access->servicesContext() : nullptr)
        kept->resetCmsCorrelator();
}

bool getCmsCrsRoutingDevice(sCrsDeviceInfo& device)
{
    const cServicesContext* kept = services();
    return kept != nullptr && kept->getCmsCrsRoutingDevice(device);
}
int getCmsCallIdConversion(int model)
{
    const cServicesContext* kept = services();
    return kept != nullptr ? kept->getCmsCallIdConversion(model) : 0;
}
const char* CstaInfoTypeToStr(int type)
{
    switch (type)
    {
    case 0: return "CSTAINFO_TYPE_NONE";
    case 1: return "CSTAINFO_TYPE_MLHG";
    case 2: return "CSTAINFO_TYPE_ONS";
    case 3: return "CSTAINFO_TYPE_GEN_DIGITS";
    case 5: return "CSTAINFO_TYPE_ONS_REQUEST";
    case 6: return "CSTAINFO_TYPE_SILENT_MONITOR";
    case 7: return "CSTAINFO_TYPE_REQUEST_PENDING";
    case 8: return "CSTAINFO_TYPE_CALLBACK_ACTIVATION";
    case 9: return "CSTAINFO_TYPE_CPU_SUCCESS";
    case 10: return "CSTAINFO_TYPE_CPU_COMPLETE";
    case 11: return "CSTAINFO_TYPE_CALL_TRANSFER";
    case 12: return "CSTAINFO_TYPE_CT_SECURITY";
    case 13: return "CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED";
    case 14: return "CSTAINFO_TYPE_CPK_SUCCESS";
    case 15: return "CSTAINFO_TYPE_CPK_FAIL";
    case 16: return "CSTAINFO_TYPE_TIE";
    case 17: return "CSTAINFO_TYPE_CHMS";
    case 18: return "CSTAINFO_TYPE_CRS";
    case 19: return "CSTAINFO_TYPE_PR_COMPLETE";
    case 20: return "CSTAINFO_TYPE_MEDIA_RENEGOTIATION";
    case 21: return "CSTAINFO_TYPE_TPCC_RESPONSE";
    case 22: return "CSTAINFO_TYPE_DND";
    case 23: return "CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT";
    case 24: return "CSTAINFO_TYPE_BROADCAST";
    case 25: return "CSTAINFO_TYPE_THROWBACK_SUCCESS";
    case 26: return "CSTAINFO_TYPE_THROWBACK_FAILURE";
    case 28: return "CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED";
    case 29: return "CSTAINFO_TYPE_CC_IN_DELIVERED";
    case 30: return "CSTAINFO_TYPE_ALI_RESPONSE";
    case 31: return "CSTAINFO_TYPE_CALLINFO_UPDATE";
    default: return "CSTAINFO_TYPE_UNKNOWN";
    }
}

// The admission service's actions the CSTA sides act on: 1 the call is
// routed anew (network congestion), 2 the call is queued again.
const char* TieActionToStr(int action)
{
    switch (action)
    {
    case 1: return "TIE_ACTION_REROUTE";
    case 2: return "TIE_ACTION_REQUEUE";
    default: return "TIE_ACTION_UNKNOWN";
    }
}

const char* CrsActionToStr(int action)
{
    switch (action)
    {
    case 0: return "CRS_ACTION_NONE";
    case 1: return "CRS_ACTION_ROUTE_REQUEST";
    case 2: return "CRS_ACTION_MARK_CALL";
    case 3: return "CRS_ACTION_ROUTE_SELECT";
    case 4: return "CRS_ACTION_ROUTE_END";
    case 5: return "CRS_ACTION_UNMARK_CALL";
    default: return "CRS_ACTION_UNKNOWN";
    }
}

bool isCntxIdValid(const sCommonContextId& context)
{
    if (context.contextType <= 0)
        return false;
    for (const auto c : context.contextName)
        if (c != 0)
            return true;
    return false;
}
} // namespace cmsSvcUtility

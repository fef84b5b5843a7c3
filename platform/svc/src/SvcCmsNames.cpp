// Names of CSTA information kinds and call-routing-service actions; the
// validity of a handed-over context id.
#include "SvcCmsNames.h"

#include "UceBaseMsg.h"

namespace cmsSvcUtility
{
const char* CstaInfoTypeToStr(int32_t kind)
{
    static const char* const kNames[] = {"CSTAINFO_TYPE_NONE",
                                         "CSTAINFO_TYPE_MLHG",
                                         "CSTAINFO_TYPE_ONS",
                                         "CSTAINFO_TYPE_GEN_DIGITS",
                                         "CSTAINFO_TYPE_4",
                                         "CSTAINFO_TYPE_ONS_REQUEST",
                                         "CSTAINFO_TYPE_SILENT_MONITOR",
                                         "CSTAINFO_TYPE_REQUEST_PENDING",
                                         "CSTAINFO_TYPE_CALLBACK_ACTIVATION",
                                         "CSTAINFO_TYPE_CPU_SUCCESS",
                                         "CSTAINFO_TYPE_CPU_COMPLETE",
                                         "CSTAINFO_TYPE_CALL_TRANSFER",
                                         "CSTAINFO_TYPE_CT_SECURITY",
                                         "CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED",
                                         "CSTAINFO_TYPE_CPK_SUCCESS",
                                         "CSTAINFO_TYPE_CPK_FAILED",
                                         "CSTAINFO_TYPE_TIE",
                                         "CSTAINFO_TYPE_CHMS",
                                         "CSTAINFO_TYPE_CRS",
                                         "CSTAINFO_TYPE_PR_COMPLETE",
                                         "CSTAINFO_TYPE_MEDIA_RENEGOTIATION",
                                         "CSTAINFO_TYPE_TPCC_RESPONSE",
                                         "CSTAINFO_TYPE_DND",
                                         "CSTAINFO_TYPE_CF_SR_ANNOUNCEMENT",
                                         "CSTAINFO_TYPE_BROADCAST",
                                         "CSTAINFO_TYPE_DEFLECT_THROWBACK",
                                         "CSTAINFO_TYPE_DEFLECT_THROWBACK",
                                         "CSTAINFO_TYPE_27",
                                         "CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED",
                                         "CSTAINFO_TYPE_CC_IN_DELIVERED",
                                         "CSTAINFO_TYPE_ALI_RESPONSE",
                                         "CSTAINFO_TYPE_CALLINFO_UPDATE"};
    if (kind < 0 || static_cast<size_t>(kind) >= sizeof kNames / sizeof kNames[0])
        return "UNKNOWN";
    return kNames[kind];
}

const char* CrsActionToStr(int32_t action)
{
    static const char* const kNames[] = {"CRS_ACTION_NONE",       "CRS_ACTION_ROUTE_REQUEST", "CRS_ACTION_MARK_CALL",
                                         "CRS_ACTION_ROUTE_SELECT", "CRS_ACTION_ROUTE_END",   "CRS_ACTION_UNMARK_CALL"};
    if (action < 0 || static_cast<size_t>(action) >= sizeof kNames / sizeof kNames[0])
        return "UNKNOWN";
    return kNames[action];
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
}  // namespace cmsSvcUtility

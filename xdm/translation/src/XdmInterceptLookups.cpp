// The intercept look-ups other models call.
#include "XdmInterceptModel.h"

#include "XdmModelRows.h"
#include "XdmServerTrace.h"

namespace XDM
{
// Fixes the model kind and passes everything else through. Both id and name are references, so
// callers that must keep the request's own values pass copies, and those that know one of the two
// read back the other.
XdmCatalogEnum XdmIntercept::populate(XdmPlatform& platform, XdmDatabaseServer& database, int32_t& id,
                                      AucString& name, AucString* condition)
{
    return XdmModel::populate(platform, database, id, name, XDM_MODEL_INTERCEPT, condition);
}

// Both ?1 take the one bound id, so treatments of its default count too: with 1200 defaulting to
// 1100, rows of both are counted. A failed count also gives 0.
int32_t XdmIntercept::countTreatments(XdmPlatform& platform, XdmDatabaseServer& database, int32_t id)
{
    const char* statement = "select count(*) from TREATMENT_T where TRT_INTERCEPT = ?1 or TRT_INTERCEPT ="
                            " (select INT_DEFAULT from INTERCEPT_T where INT_ID = ?1)";
    int32_t count = 0;
    if (!xdmCountBound(platform, database, statement, {static_cast<int>(id)}, count))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                         "%s:%d> Unable to retrieve treatments count with this condition: %s. Returning 0 treatments",
                         "XdmIntercept::countTreatments", __LINE__, statement);
        return 0;
    }
    return count;
}
} // namespace XDM

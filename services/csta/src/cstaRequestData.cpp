// The application data of a CSTA request.
#include <cstring>

#include "CstaInfo.h"
#include "CstaMessages.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "UceAddress.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaRequestData";
}  // namespace

bool CstaHandleRequestUserData(const cCstaRequest* request)
{
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandleRequestUserData: NULL request.");
        return false;
    }
    if (g_pCstaSvcCtx)
        request->getGUID(g_pCstaSvcCtx->m_requestUserData);
    return true;
}

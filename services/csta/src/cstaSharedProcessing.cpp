// Shared event processing: least forms until the shared-processing and
// information-message Parts fill them.
#include "CstaCallStore.h"
#include "CstaShared.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaSharedProcessing";
}

void CstaProcessEventsForNonCsta(UceEvent* /*event*/, UceDistributor* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessEventsForNonCsta: nothing to do");
}

bool CstaIgnoreLCSEventsIfNeeded(UceEvent* /*event*/, UceDistributor* /*distributor*/)
{
    return false;
}

void CstaProcessCSTAInfoALIResponse(int32_t role, int32_t model, const sCstaInfoData& info)
{
    // Kept for the call in the process-local table until the emergency
    // handling reports it; freed when the call's B side ends.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
    CstaCallLocal(UceCurrCtxname).m_aliResponses.emplace_back(bytes, bytes + sizeof info);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCSTAInfoALIResponse: buffered for role %d, model %d", role, model);
}

// Handlers of the B side's Offered state.
#include "CstaTrace.h"
#include "CstaYrvo.h"

namespace
{
constexpr const char* kSrc = "cstaFsmOffered";
}

// The routing of an offered call that no one accepted (static routing to
// the mobile client, a hunt group's re-hunt, the fabricated accept) belongs
// to the alerting-state handlers; until they are built the time-out is
// traced and the state kept.
int CstaBOfferedTimeout(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedTimeout: Offered time-out, state kept");
    return -1;
}

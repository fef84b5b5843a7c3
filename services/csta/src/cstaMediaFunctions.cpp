// Media of a side that CSTA requests changed.
#include "CstaPcData.h"
#include "CstaShared.h"
#include "CstaTrace.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaMediaFunctions";
}  // namespace

void CstaClearActiveMedia()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaClearActiveMedia: FRN4886 Clear CSTA and UCE SDP");
    if (g_pCstaSvcCtx != nullptr)
        g_pCstaSvcCtx->m_savedMediaRestrictions = 0;
    if (UceRWcontext != nullptr)
        UceRWcontext->clearMediaRestrictions();
}

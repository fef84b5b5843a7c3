// The other party's request-pending information: flag marks only.
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaPcData.h"
#include "CstaReqPending.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaInfoFunctions";
constexpr uint64_t kRpInd3HandoverIndication = 0x2000000000000ull;  // status indication 3

void rpHandoverMarks(sCstaaPcSpecificData& side, bool toOnd)
{
    if (UceRWcontext)
        UceRWcontext->setStatusIndication3(kRpInd3HandoverIndication);
    side.m_flags2 |= toOnd ? CSTA2_HANDOVER_TO_OND : 0;
    side.m_flags |= toOnd ? 0 : CSTA_HANDOVER_TO_ONS;
}

void rpClearHandover(sCstaaPcSpecificData& side)
{
    side.m_flags &= ~CSTA_HANDOVER_TO_ONS;
    side.m_flags2 &= ~CSTA2_HANDOVER_TO_OND;
    if (UceRWcontext)
        UceRWcontext->clearStatusIndication3(kRpInd3HandoverIndication);
}
}  // namespace

int CstaHandleCstaInfoReqPending(const sCstaReqPendingData* data)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!data || !sidePtr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandleCstaInfoReqPending: Null ptr to CstaReqPendingData");
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaaPcSpecificData& side = *sidePtr;
    const bool fromHolding = data->m_requesterState == CSTA_HOLDING;
    const bool fromHeld = data->m_requesterState == CSTA_HELD;
    if (data->m_pending)
    {
        side.m_flags2 |= CSTA2_OTHERSIDE_REQUEST_PENDING;
        switch (data->m_requestType)
        {
        case CSTA_REQ_SINGLESTEPTRANSFERCALL:
            side.m_flags |= CSTA_SINGLESTEPTRANSFER | (fromHolding || fromHeld ? CSTA_NO_AUTO_RETRIEVE : 0);
            break;
        case CSTA_REQ_TRANSFERTOVM: side.m_flags |= CSTA_TRANSFERTOVM | (fromHolding ? CSTA_NO_AUTO_RETRIEVE : 0); break;
        case CSTA_REQ_SILENT_HANDOVER:
        case CSTA_REQ_SILENT_HANDOVER_AUTO:
            side.m_flags |= CSTA_SINGLESTEPTRANSFER;
            rpHandoverMarks(side, data->m_toOnd != 0);
            break;
        case CSTA_REQ_SEAMLESS_HANDOVER:
        case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
            side.m_flags2 |= CSTA2_SEAMLESS_HANDOVER;
            rpHandoverMarks(side, data->m_toOnd != 0);
            break;
        default: CSTA_TRACE(CSTA_LVL_DETAIL, " This Request Type is not processed"); break;
        }
    }
    else
    {
        side.m_flags2 &= ~CSTA2_OTHERSIDE_REQUEST_PENDING;
        switch (data->m_requestType)
        {
        case CSTA_REQ_SINGLESTEPTRANSFERCALL: side.m_flags &= ~CSTA_SINGLESTEPTRANSFER; break;
        case CSTA_REQ_TRANSFERTOVM:
            side.m_flags &= ~(CSTA_TRANSFERTOVM | (fromHolding || fromHeld ? CSTA_NO_AUTO_RETRIEVE : 0));
            break;
        case CSTA_REQ_SILENT_HANDOVER:
        case CSTA_REQ_SILENT_HANDOVER_AUTO:
            side.m_flags &= ~CSTA_SINGLESTEPTRANSFER;
            rpClearHandover(side);
            break;
        case CSTA_REQ_SEAMLESS_HANDOVER:
        case CSTA_REQ_SEAMLESS_HANDOVER_AUTO:
            side.m_flags2 &= ~CSTA2_SEAMLESS_HANDOVER;
            rpClearHandover(side);
            break;
        default: CSTA_TRACE(CSTA_LVL_DETAIL, " This Request Type is not processed"); break;
        }
    }
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}

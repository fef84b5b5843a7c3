// WaitThrowbackResp (47, B side): a deflect attempted a throwback of the
// call to the previous hop; its success or failure arrives as CSTA
// information.
#include <cstring>
#include <memory>

#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaHuntGroupStates.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaFsmWaitThrowbackResp";
constexpr int32_t kWtbCauseRedirected = 17;
}  // namespace

// Returns the side's next state: CSTA_IDLE after a successful throwback, CSTA_DELIVERED after a
// failed one, and CSTA_NO_STATE_CHANGE when the context, the event or a known info type is absent.
int CstaBWaitThrowbackRespCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitThrowbackRespCstaInfo.");
    auto* d = static_cast<UceDistributor*>(distributor);
    // A null distributor, a null current event and an event that is not a UceCallEvent all end up
    // as nullptr here, so the one check below covers the three cases.
    auto* current = d ? dynamic_cast<UceCallEvent*>(d->get_current_event()) : nullptr;
    if (!current)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitThrowbackRespCstaInfo: Failed retrieving CstaInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The switch works on a heap copy of the event data, which the unique_ptr frees on every
    // return path.
    auto info = std::make_unique<sCstaInfoData>();
    std::memcpy(static_cast<void*>(info.get()), current->get_data(), sizeof *info);
    switch (info->m_CstaInfoType)
    {
    case CSTAINFO_TYPE_THROWBACK_SUCCESS:
    {
        // The pending request is answered first, with the same cause 17 that is then stored in the
        // side data before the Diverted event is built.
        CstaSendPosAckResponseMsg(kWtbCauseRedirected);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaBWaitThrowbackRespCstaInfo: Throwback was successful, send a Diverted event and exit CSTA");
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side.m_currentCstaCause = kWtbCauseRedirected;
        cCstaEvtDiverted diverted(1, side.m_localSide);
        // A failed send is only logged; the side still goes to CSTA_IDLE.
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaBWaitThrowbackRespCstaInfo: DIVERTED not sent.");
        return CSTA_IDLE;
    }
    case CSTAINFO_TYPE_THROWBACK_FAILURE:
    {
        const int32_t request = side.m_request;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitThrowbackRespCstaInfo: Last request received was %s",
                   CstaRequestIdToStr(request));
        // The three deflect variants are run again through CstaProcessDeflect with their own
        // request id, so a failed throwback leads to another deflect attempt.
        if (request == CSTA_REQ_DEFLECT || request == CSTA_REQ_DEFLECT_NO_REOFFER ||
            request == CSTA_REQ_DEFLECT_AUTO_ANSWER)
            CstaProcessDeflect(event, distributor, request);
        else
            // Only a deflect waits for the throwback's outcome: any other
            // request is answered by the handler that took it.
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBWaitThrowbackRespCstaInfo: Cannot reattempt Deflect after failed "
                                        "throwback. Last request doesn't appear to be a Deflect.");
        // Reached whether or not the deflect was retried; nothing CstaProcessDeflect returns
        // affects the next state.
        return CSTA_DELIVERED;
    }
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}

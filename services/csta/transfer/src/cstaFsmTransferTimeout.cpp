// TransferTimeout (34): a blind transfer, single-step transfer or transfer to
// voice mail timed out; on the A half call's release acknowledgement the
// call is given back to the transferring device D1 (or reported back at the
// transferred device D2), or retrieved automatically.
#include "CstaCallId.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaModels.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferStates.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
// Acts only while the blind-transfer mark is set, then chooses between handing the call back and
// retrieving it. The choice rests on the single-step, voice-mail and no-auto-retrieve marks of the
// per-side record behind g_pCstaSvcCtx. Whether the local side is the transferring side then
// decides which reports go out and in what order. Before a report the cause and the device roles
// are written into that shared state, so the order of the assignments matters as much as the order
// of the sends.
constexpr const char* kSrc = "cstaFsmTransferTimeout";

constexpr uceModelID_t kTtoOwnerIts = 1;
constexpr uint64_t kTtoInd3Handover = 0x2000000000000ull;
constexpr int32_t kTtoCauseRecall = 82;
constexpr int32_t kTtoCauseNwOutOfOrder = 69;

// A report that cannot be sent is only traced. The caller carries on and still returns its new
// state, so a lost event never holds back the state machine.
template <typename Builder, typename... Args>
void ttoSend(int32_t state, const char* what, Args... args)
{
    Builder b(args...);
    if (!b.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTransferTimeoutRelAckA: %s not sent.", what);
}

// The HELD reports of the re-delivery: own party first, then the partner's.
void ttoHelds(sCstaaPcSpecificData& side, int32_t state, bool d1)
{
    // The two checks are independent, so one, both or neither report may go out. The d1 argument
    // changes only the trace text.
    if (CstaIsThisSideHolding(side.m_localSide))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        ttoSend<cCstaEvtHeld>(state, "HELD", side.m_localSide, side.m_localSide);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferTimeoutReleaseAckA: %s", d1 ? "D1 sends Held evt for D1 holding D2"
                                                                              : "D2 sends Held evt for D2 holding D1");
    }
    if (CstaIsThisSideHolding(side.m_remoteSide))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        ttoSend<cCstaEvtHeld>(state, "HELD", side.m_remoteSide, side.m_localSide);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferTimeoutReleaseAckA: %s", d1 ? "D1 sends Held evt for D2 holding D1"
                                                                              : "D2 sends Held evt for D1 holding D2");
    }
}
}  // namespace

// The return value is the next state: CSTA_HOLDING or CSTA_HELD after a hand-back, CSTA_RECALLING
// while a retrieval is under way, and no change without a record or a blind transfer.
int CstaTransferTimeoutRelAckA(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // The timer is stopped before the flag check, so it is stopped even when the handler then
    // leaves the state as it is.
    CstaStopTimer();
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
        return CSTA_NO_STATE_CHANGE;
    const bool holding = CstaIsThisSideHolding(side.m_localSide);
    const int32_t state = holding ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    // A blind transfer with neither extra mark is handed back. With CSTA_SINGLESTEPTRANSFER set,
    // plain is false and the call is retrieved, unless CSTA_NO_AUTO_RETRIEVE is set too, which
    // leads to the hand-back again.
    const bool plain = !(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM));
    const bool noRetrieve = (side.m_flags & CSTA_NO_AUTO_RETRIEVE) != 0;
    const bool d1 = side.m_transferringSide == side.m_localSide;
    side.m_currentCstaCause = kTtoCauseRecall;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (plain || noRetrieve)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaTransferTimeoutRelAckA: Blind Transfer or SST from Held/Holding Failed - redeliver call to D1 ");
        if (d1)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaTransferTimeoutRelAckA: BT or SST in holding/held Immediate Recall to D1 no auto-retrieve.");
            if (g_pCstaSvcCommonCtx)
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTransferTimeoutRelAckA: D1 Blocking Callid is %s",
                           CstaCtxToStr(&g_pCstaSvcCommonCtx->m_d1BlockingCallId));
            // Cause 69 is meant for the cleared connection alone. The recall cause 82 is put back
            // straight after it, so that ESTABLISHED and the HELD reports do not go out with 69.
            side.m_currentCstaCause = kTtoCauseNwOutOfOrder;
            ttoSend<cCstaEvtBTConnectionCleared>(CSTA_STATE_NULL, "blind-transfer CONNECTIONCLEARED", side.m_localSide);
            side.m_currentCstaCause = kTtoCauseRecall;
            // The remote party has to be kept as last redirecting device before the next line
            // replaces it with the calling device; swapped, the old partner would be lost.
            CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, side.m_remoteParty);
            CstaSetDeviceInfo(side.m_remoteParty, CSTA_CALLING);
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            // With auto-retrieve barred, ESTABLISHED carries the hold state of this side;
            // otherwise it goes out as connected, and the HELD reports that follow tell of the
            // hold.
            ttoSend<cCstaEvtEstablished>(noRetrieve ? state : CSTA_STATE_CONNECTED, "ESTABLISHED", side.m_localSide,
                                      side.m_localSide);
            ttoHelds(side, state, true);
            CstaResetFlagsUponAnswer();
            if (side.m_localSide == 1 && d)
                d->deregister_for_preprocessing(kTtoOwnerIts, EvUCEReleaseAckA, pCstaBSvc, false);
            // Only the local hold is looked at: a side that does not hold goes to CSTA_HELD.
            return holding ? CSTA_HOLDING : CSTA_HELD;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaTransferTimeoutRelAckA: Blind Transfer or SST from Held/Holding Failed - redeliver call to D2 ");
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_transferringSide != 0 ? CSTA_B_PARTY : CSTA_A_PARTY);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
        // The other side learns first that the call leaves its current partner, then that the
        // transferring device has it. ACTIVE is therefore changed between the two sends.
        ttoSend<cCstaEvtDiverted>(state, "DIVERTED", side.m_transferringSide, side.m_localSide);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
        ttoSend<cCstaEvtEstablished>(state, "ESTABLISHED", side.m_transferringSide, side.m_localSide);
        CstaResetFlagsUponAnswer();
        // Written again after the flag reset, so the HELD reports start from cause 82 whatever was
        // set in between.
        side.m_currentCstaCause = kTtoCauseRecall;
        ttoHelds(side, state, false);
        CstaResetFlagsUponAnswer();
        return holding ? CSTA_HOLDING : CSTA_HELD;
    }
    // Single-step transfer or transfer to voice mail: the call is retrieved.
    if (d1)
    {
        // As in the hand-back, the partner is saved before it is overwritten, and both roles are
        // settled before the retrieve request is raised.
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, side.m_remoteParty);
        CstaSetDeviceInfo(side.m_remoteParty, CSTA_CALLING);
        CstaSend3PCCRequest(d, CSTA_REQ_RETRIEVECALL);
        if (((side.m_flags & CSTA_HANDOVER_TO_ONS) || (side.m_flags2 & CSTA2_HANDOVER_TO_OND)) && UceRWcontext)
            UceRWcontext->clearStatusIndication3(kTtoInd3Handover);
    }
    else
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        ttoSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", 1, side.m_localSide);
    }
    return CSTA_RECALLING;
}

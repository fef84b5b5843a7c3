// The call engine's answer to a call transfer (multi-way call information
// allowed, denied, complete primary, complete secondary) applied to one
// side of one call. A transfer joins D1's first call (D1 with D2) and its
// second, consultation call (D1 with D3).
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaHold.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr int32_t kTrpCauseCleared = 3;
constexpr int32_t kTrpCauseNewCall = 4;
constexpr int32_t kTrpCauseTransfer = 19;
constexpr int32_t kTrpCauseRecall = 82;
constexpr int32_t kTrpCauseNormal = 2;
constexpr int32_t kTrpCauseDistributed = 28;
constexpr int32_t kTrpKindConsultation = 1;
constexpr int32_t kTrpCtTypeAttended = 1;
constexpr uint64_t kTrpInd3CallAnswered = 0x40;
constexpr uint64_t kTrpInd3MergedASide = 0x4000000;
constexpr uint64_t kTrpInd3MergedBSide = 0x8000000;
constexpr int32_t kTrpSrsSm = 4;  // signalling-manager type of a simultaneous-ringing member call
// Byte 112, counted from the start of the setup message itself, unlike an offset into an event's
// data area.
constexpr size_t kTrpSetupSmTypeAt = 72 + 40;

constexpr int32_t kTrpMlhgQueue = 3;
constexpr int32_t kTrpMlhgQueueOverflow = 4;
constexpr int32_t kTrpMlhgQueueManual = 5;
constexpr int32_t kTrpMlhgDequeueOnd = 12;
constexpr int32_t kTrpMlhgHuntParallelRing = 15;
constexpr int32_t kTrpMlhgDequeueParallelRing = 17;
constexpr uint32_t kTrpEventInfoSuppressDeflect = 0x8000000;

bool queuedAction(int32_t action)
{
    // Actions 3, 4 and 5 count as queued. The dequeue action 12 does not, and callers that care
    // about it test it separately.
    return action == kTrpMlhgQueue || action == kTrpMlhgQueueOverflow || action == kTrpMlhgQueueManual;
}

int32_t partyOf(int32_t side)
{
    // Side 0 is the A party and any other value the B party, so the argument must be a valid side.
    return side == 0 ? CSTA_A_PARTY : CSTA_B_PARTY;
}

// An entry whose party is reached through the network: its external mark,
// whether or not the engine gave the party a CSTA unique id.
bool isExternalEntry(const sCstaDeviceInfo& entry)
{
    // Compares with exactly 1; another non-zero value does not make the entry external.
    return entry.m_isCstaUID == 1;
}

// Sets first and clears second, so a bit named in both arguments ends up cleared. Passing 0 as the
// set mask makes it a pure clear.
void setFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The same for the second flag word. Constants starting with CSTA2_ belong here; in setFlags they
// would change unrelated bits of the first word.
void setFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// The builder type is named by the caller and its constructor arguments are passed on by value. A
// failed send is traced and not returned, so the caller's state change goes ahead regardless.
// Cause and device roles have to be set before the call.
template <typename Builder, typename... Args>
void trpSend(int32_t state, const char* what, Args... args)
{
    Builder b(args...);
    if (!b.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessTransferResponse: %s not sent.", what);
}

void intercomEnd(sCstaaPcSpecificData& side)
{
    // Moves the mark from active to cleared, so a second call does nothing. The callers run it
    // before they send the TRANSFERRED events.
    if (side.m_flags2 & CSTA2_INTERCOMCALL)
    {
        setFlags2(side, CSTA2_INTERCOMCALL_CLEAR, CSTA2_INTERCOMCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Clearing 2-way INTERCOMCALL");
    }
}

// The transfer call id of a completed transfer, from the transferring
// information when the engine gave it. Only an internal-transfer byte of 1
// marks an internal transfer; any other value is an external one.
void transferCallId(sCstaaPcSpecificData& side, const sMwciCtComplete& complete, const char* missing)
{
    if (!g_pCstaSvcCommonCtx)
        return;
    // An internal transfer takes its id from the context and index the engine supplied. The byte
    // must be exactly 1 here, because other values fall through to the external case.
    if (complete.m_transferringInfo && complete.isLocalTransfer == 1)
    {
        CstaGenerateTransferCallId(complete.m_transferringInfoContext, static_cast<int>(complete.m_callIdIndex));
        return;
    }
    // For an external transfer the id comes from the call id already reported and the converted
    // transferring side. A network transfer takes this path even without transferring information,
    // but then has no correlator to store.
    if (complete.m_transferringInfo || (side.m_flags & CSTA_NETWORK_TRANSFER))
    {
        CstaGenerateTransferCallId(g_pCstaSvcCommonCtx->m_reportedCallId,
                                   cmsSvcUtility::getCmsCallIdConversion(side.m_transferringSide));
        if (complete.m_transferringInfo)
        {
            sCommonContextId correlator = complete.m_transferringInfoContext;
            // Changes the local copy, not the engine's data. The first character becomes the index
            // plus 2, kept to one byte: index 3 gives 5, and index 254 wraps to 0.
            correlator.contextName[0] = static_cast<char>((complete.m_callIdIndex + 2) & 0xFF);
            cmsSvcUtility::setCmsCorrelatorData(correlator);
        }
        return;
    }
    // Neither source is available, so no id is generated; the caller's text tells the trace which
    // message lacked it.
    CSTA_FAIL(CSTA_LVL_ERROR, "%s", missing);
}

// The formatted display of the transferring side's party as the number of
// CSTA_TRANSFERRING_DEVICE shows it.
bool transferringDisplay(const sCstaaPcSpecificData& side, sCisDisplayInfo& out)
{
    if (!UceRWcontext)
        return false;
    cMsgSubDn number;
    number.setDn(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()));
    sUceDisplayInfo internal;
    sUceDisplayInfo external;
    internal.init();
    external.init();
    UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_transferringSide));
    UceRWcontext->getExternalDisplay(external, static_cast<uceModelID_t>(side.m_transferringSide));
    // The external display is tried only when the internal one cannot be formatted for this
    // number. False leaves it to the caller to keep the display it has.
    return svcUtility::getFormattedDisplay(&internal, number, out, true) ||
           svcUtility::getFormattedDisplay(&external, number, out, true);
}

// The other party's display as this side is shown it: the other side's
// internal display (this side's own is the own party's identity).
bool partnerDisplay(const sCstaaPcSpecificData& side, sCisDisplayInfo& out)
{
    sUceDisplayInfo internal;
    internal.init();
    // The chain stops at the first failure, so without an engine context or an internal display
    // nothing is formatted and the caller keeps the old display.
    return UceRWcontext && UceRWcontext->getInternalDisplay(internal, static_cast<uceModelID_t>(side.m_remoteSide)) &&
           svcUtility::getFormattedDisplay(internal, true, side.m_localSide, true, out);
}

void heldFor(sCstaaPcSpecificData& side, int32_t heldSide, int32_t state, const char* trace)
{
    // Names the holding party as the active device before HELD is sent, which means the previous
    // content of CSTA_ACTIVE is lost to the caller.
    CstaSetDeviceInfo(CSTA_ACTIVE, partyOf(heldSide));
    trpSend<cCstaEvtHeld>(state, "HELD", heldSide, side.m_localSide);
    if (trace)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: %s", trace);
}

// Undoes a refused transfer. A consultation transfer just answers the request and restores the
// previous state. A blind one reports the call's return to D1, with events that differ between a
// single-step transfer and a plain blind transfer, and between D1's side and its partner's.
int32_t denied(sCstaaPcSpecificData& side, UceDistributor* d)
{
    // Stops the timer without regard to static routing, for which the dispatcher leaves it
    // running.
    CstaStopTimer();
    setFlags(side, CSTA_CT_FAIL);
    const bool d1Side = side.m_transferringSide == side.m_localSide;
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        // The application's request waits in the call it was made on (the
        // first call); D1's side of the consultation call holds none.
        if (d1Side && !(side.m_flags & CSTA_SECOND_CALL))
        {
            // The negative answer is given no request kind, so the kind is put back into the
            // context before it is sent.
            side.m_request = CSTA_REQ_TRANSFERCALL;
            CstaSendNegAckResponseMsg(CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS, "invalidDeviceState");
        }
        return side.m_previousState;
    }
    // The cause for the blind cases. D1's branch of a plain blind transfer replaces it with 3,
    // while the others report 82.
    side.m_currentCstaCause = kTrpCauseRecall;
    if ((side.m_flags & CSTA_SINGLESTEPTRANSFER) && !d1Side)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: SST fails, D2 recalls D1.");
        const int32_t state = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
        // The B party and side 1 are used whatever the local side is, because the diversion away
        // from the failed destination is reported for the B side.
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        trpSend<cCstaEvtDiverted>(state, "DIVERTED", 1, side.m_localSide);
        if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
            CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_TRANSFERRED_TO);
        // The partner on side 1 is held. On side 0 it depends on the call: the first call becomes
        // holding so that it can be retrieved, the second one held.
        if (side.m_localSide == 1)
            return CSTA_HELD;
        if (!(side.m_flags & CSTA_SECOND_CALL))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaProcessTransferResponse: CSTA_FORWARD_IN_PROGRESS is set in first call, prepare for retrieve.");
            return CSTA_HOLDING;
        }
        return CSTA_HELD;
    }
    if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: SST Failure. Retrieving side=%s.",
                   side.m_localSide == 0 ? "ASIDE" : "BSIDE");
        // D1's side asks the engine to retrieve the call and returns CSTA_HOLDING, the state in
        // which the retrieve finds the call.
        CstaSend3PCCRequest(d, CSTA_REQ_RETRIEVECALL);
        setFlags(side, 0, CSTA_SEND_EVT_FROM_BLOCKING_CTX);
        return CSTA_HOLDING;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: BT failed - re-deliver call to D1.");
    if (d1Side)
    {
        // The order tells the listener one story: the blocked connection ends, the call is
        // established at D1 again, and D1 then has it on hold. D1's connection state moves from
        // null to connected to hold accordingly.
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: BT failed events for D1.");
        side.m_currentCstaCause = kTrpCauseCleared;
        trpSend<cCstaEvtBTConnectionCleared>(CSTA_STATE_NULL, "blind-transfer CONNECTIONCLEARED", side.m_localSide);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        trpSend<cCstaEvtEstablished>(CSTA_STATE_CONNECTED, "ESTABLISHED", side.m_localSide, side.m_localSide);
        trpSend<cCstaEvtHeld>(CSTA_STATE_HOLD, "HELD", side.m_localSide, side.m_localSide);
        return side.m_previousState;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: BT failed events for D2.");
    // The partner's own connection state goes with all three events below: hold if this side is
    // holding, otherwise connected.
    const int32_t state = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    // With transferring side 1 this is the B party. CSTA_ACTIVE is set to it again ahead of each
    // event, so that each one names D1.
    const int32_t d1Party = partyOf(side.m_transferringSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, d1Party);
    trpSend<cCstaEvtDiverted>(state, "DIVERTED", side.m_transferringSide, side.m_localSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, d1Party);
    trpSend<cCstaEvtEstablished>(state, "ESTABLISHED", side.m_transferringSide, side.m_localSide);
    side.m_currentCstaCause = kTrpCauseRecall;
    CstaSetDeviceInfo(CSTA_ACTIVE, d1Party);
    trpSend<cCstaEvtHeld>(state, "HELD", side.m_transferringSide, side.m_localSide);
    return side.m_previousState;
}

// Decides by three questions: first or second call, D1's side or its partner's, and blind or
// consultation transfer. Most paths only choose the next state, since TRANSFERRED itself is sent
// when the completion messages arrive.
int32_t allowed(sCstaaPcSpecificData& side, const sUceMWCInfo& info, int32_t cause)
{
    const sMwciTransferResult& result = info.m_mwciSpeData.m_transferResult;
    const bool blind = (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) != 0;
    const bool d1Side = side.m_transferringSide == side.m_localSide;
    const bool viaMlhg = (side.m_flags & CSTA_TRANSFER_TO_MLHG) != 0;
    // A blind transfer overrides the cause the side had on entry. The value is used further down,
    // when DELIVERED is sent for early media.
    if (blind)
        cause = kTrpCauseTransfer;
    if (!(side.m_flags & CSTA_SECOND_CALL))
    {
        // Recorded for the first call only; the second call's context does not take a partner
        // here.
        side.m_partnerContext = result.m_partnerContext;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: partner context %s",
                   CstaCtxToStr(&side.m_partnerContext));
        // The hunt-group mark is set or cleared afresh from the present target, so one left by an
        // earlier transfer does not linger. An empty target counts as no pilot.
        const std::string to(side.m_device[CSTA_TRANSFERRED_TO].getDnUri(false));
        if (!to.empty() && svcUtility::CheckForMLHGPilot(to.c_str()))
            setFlags(side, CSTA_MLHG_CALL);
        else
            setFlags(side, 0, CSTA_MLHG_CALL);
        if (!d1Side)
        {
            if (g_pCstaSvcCommonCtx)
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: reportedCallId=%s",
                           CstaCtxToStr(&g_pCstaSvcCommonCtx->m_reportedCallId));
            // The partner in a consultation transfer has nothing to report yet and waits for the
            // completion message.
            if (!blind)
                return CSTA_WAIT_TRANSFER_RESP;
            if ((side.m_flags2 & CSTA2_EARLYMEDIA_IN_ADDRCOMPL) && side.m_currentState == CSTA_TRANSFERRING)
            {
                // If the network was reached, the cause 19 set above gives way to the network
                // cause derived from 4.
                if (side.m_flags & CSTA_NW_REACHED)
                    cause = CstaGetNetworkCause(kTrpCauseNewCall);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Early Media in AddrCompl, send DeliveredEvent");
                side.m_currentCstaCause = cause;
                CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
                trpSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", side.m_localSide);
                // Cleared after use, so a second answer does not send DELIVERED for the same early
                // media again.
                setFlags2(side, 0, CSTA2_EARLYMEDIA_IN_ADDRCOMPL);
                return CSTA_DELIVERED;
            }
            return CSTA_TRANSFERRING;
        }
        // The flag tested here is set just below, which keeps D1's blocked connection from being
        // cleared twice. Without the engine's ONDC mark the clearing is left to later processing.
        if (!blind || (side.m_flags & CSTA_SEND_EVT_FROM_BLOCKING_CTX) || !result.m_ondc)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaProcessTransferResponse: Call transferred by ONDC, clear the D1 blocking connection now.");
        setFlags(side, CSTA_SEND_EVT_FROM_BLOCKING_CTX);
        trpSend<cCstaEvtBTConnectionCleared>(CSTA_STATE_NULL, "blind-transfer CONNECTIONCLEARED", side.m_localSide);
        return CSTA_TERMINATING;
    }
    if (d1Side)
    {
        // A consultation transfer arriving while the hunt-group mark of a single-step transfer is
        // still set: the marks are switched, so that later steps treat it as a normal transfer.
        if (viaMlhg && result.m_transferKind == kTrpKindConsultation)
        {
            setFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS, CSTA_TRANSFER_TO_MLHG);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Consult xfer occurs after SST.Unset "
                                        "TRANSFER_TO_MLHG and Set NORMAL_TRANSFER_IN_PROGRESS");
            return CSTA_NO_STATE_CHANGE;
        }
        if (viaMlhg)
            return CSTA_HUNT_GROUP_QUEUED;
        return blind ? CSTA_TERMINATING : CSTA_NO_STATE_CHANGE;
    }
    if (g_pCstaSvcCommonCtx)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: reportedCallId=%s",
                   CstaCtxToStr(&g_pCstaSvcCommonCtx->m_reportedCallId));
    const int32_t action = side.m_mlhgAction;
    if (blind)
    {
        // Actions 3, 4 and 5 lead to CSTA_HUNT_GROUP_QUEUED, and action 12 to CSTA_HOLDING_QUEUED.
        // With action 0, for example, the call is treated as offered and ends in CSTA_DELIVERED.
        if (viaMlhg && (queuedAction(action) || action == kTrpMlhgDequeueOnd))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaProcessTransferResponse: State will return to CstaBHuntGroupQueued after BT or SST.");
            return queuedAction(action) ? CSTA_HUNT_GROUP_QUEUED : CSTA_HOLDING_QUEUED;
        }
        // A side that is already queued keeps its state, which CSTA_DELIVERED would otherwise
        // overwrite.
        if (!viaMlhg && (side.m_currentState == CSTA_HUNT_GROUP_QUEUED || side.m_currentState == CSTA_HOLDING_QUEUED))
            return CSTA_NO_STATE_CHANGE;
        return CSTA_DELIVERED;
    }
    if (side.m_flags & CSTA_RING_TRANSFER_IN_PROGRESS)
        return CSTA_TRANSFERRING;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: mlhgAction=%d, MLHG call %s", action,
               (side.m_flags & CSTA_MLHG_CALL) ? "set" : "not set");
    // Both are needed: the pilot mark alone does not show that the call is waiting in a queue.
    if ((side.m_flags & CSTA_MLHG_CALL) && queuedAction(action))
        return CSTA_HUNT_GROUP_QUEUED;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Do not send transferred here. Return no state change.");
    return CSTA_NO_STATE_CHANGE;
}

// Completes the transfer on the call that was D1 with D2. D1's side ends, reporting the transfer
// itself only in the network case with a one-number device. D2's side exchanges D1 for D3 in its
// device roles, sends TRANSFERRED and, where a party is holding, HELD after it.
int32_t completePrimary(sCstaaPcSpecificData& side, const sUceMWCInfo& info, int32_t deviceId,
                        UceDistributor* d)
{
    const sMwciCtComplete& complete = info.m_mwciSpeData.m_ctComplete;
    setFlags(side, 0, CSTA_SECOND_CALL);
    // In a blind transfer D1 goes to CSTA_TERMINATING and the other devices stay as they are; the
    // device roles are not touched.
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        return deviceId == CSTA_DEVICE_D1 ? CSTA_TERMINATING : CSTA_NO_STATE_CHANGE;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    const int32_t d1 = side.m_transferringSide;
    // Any device other than D2 is treated as D1 from here on.
    if (deviceId != CSTA_DEVICE_D2)
    {
        if (!(side.m_flags & CSTA_NETWORK_TRANSFER) && complete.isLocalTransfer != 1)
        {
            // A transfer through the network: recorded as one, so that D1's
            // side reports it below instead of just ending.
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: This is an external transfer");
            CstaProcessMWCInfoCtCompleteNWTransfer(side.m_localSide, UCE_MWCI_CT_COMPLETE_PRIMARY);
            // Cleared once more after the call above, so that the rest still runs as the first
            // call whatever that call did to the flag.
            setFlags(side, 0, CSTA_SECOND_CALL);
        }
        // Tests the flag afresh, because the call above can have recorded a network transfer. If
        // it is still clear, D1 ends without an event from here.
        if (!(side.m_flags & CSTA_NETWORK_TRANSFER))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Terminating CSTA-SVC for D1.");
            return CSTA_IDLE;
        }
        CstaSetDeviceInfoFromSide(CSTA_TRANSFERRED_TO, d1);
        if (isExternalEntry(side.m_device[CSTA_TRANSFERRED_TO]))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Transfer to Network, set NW_REACHED");
            setFlags(side, CSTA_NW_REACHED);
        }
        sCisDisplayInfo formatted{};
        // The display is set before the entry is passed on to CSTA_ORIG_CALLED, so that both roles
        // show the same.
        if (transferringDisplay(side, formatted))
            side.m_device[CSTA_TRANSFERRED_TO].m_display = formatted;
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
        if (g_pCstaSvcCommonCtx)
            CstaGenerateTransferCallId(g_pCstaSvcCommonCtx->m_reportedCallId, cmsSvcUtility::getCmsCallIdConversion(d1));
        intercomEnd(side);
        const sCstaDeviceInfo& d1Entry = side.m_device[partyOf(d1)];
        // Asks for a non-null element as well as a non-empty address. Only such a D1 gets
        // TRANSFERRED here and has its one-number service stopped.
        if (!d1Entry.OND.isNull() && d1Entry.OND.m_address[0] != '\0')
        {
            trpSend<cCstaEvtTransferred>(CSTA_STATE_NULL, "TRANSFERRED", d1);
            // The service model follows D1's side, A for 0 and B otherwise. A failed stop is
            // traced and D1 still goes to CSTA_IDLE.
            if (d && d->stop_service(d1 == 0 ? CSTA_ONSA_MODEL_ID : CSTA_ONSB_MODEL_ID) != 0)
                CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessTransferResponse: one-number service not stopped.");
        }
        return CSTA_IDLE;
    }
    // D2: its partner is now D3.
    CstaSetDeviceInfoFromSide(CSTA_TRANSFERRED_TO, d1);
    if (isExternalEntry(side.m_device[CSTA_TRANSFERRED_TO]))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Transfer to Network, set NW_REACHED");
        setFlags(side, CSTA_NW_REACHED);
        // An external D3 has no known called device behind it, so the field says so. For an
        // internal D3 it is emptied, which removes the value of an earlier leg.
        uceSetText(side.m_associatedCalledDevice, sizeof side.m_associatedCalledDevice, "notKnown");
    }
    else
        std::memset(side.m_associatedCalledDevice, 0, sizeof side.m_associatedCalledDevice);
    sCisDisplayInfo formatted{};
    if (partnerDisplay(side, formatted))
        side.m_device[CSTA_TRANSFERRED_TO].m_display = formatted;
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
    // D1's party role is now filled with D3's data. With D1 on side 1, CSTA_B_PARTY describes D3
    // from here on. CSTA_TRANSFERRED_TO must have its display by this point, since it is the
    // source for both roles.
    CstaSetDeviceInfo(partyOf(d1), CSTA_TRANSFERRED_TO);
    sAssociatedDevice associated{};
    // Runs after the party role was replaced, so that D3's one-number device is attached to D3's
    // entry and not to D1's. Types other than 1 and 3 are left out.
    if (UceRWcontext && UceRWcontext->getAssociatedDevice(associated, static_cast<uceModelID_t>(d1)) &&
        (associated.m_type == 1 || associated.m_type == 3))
        CstaSetOndDeviceInDeviceRole(partyOf(d1), &associated);
    CstaUpdateCallingDevice(side.m_localParty);
    transferCallId(side, complete, "CstaProcessTransferResponse-D2: No m_transferringInfo in UCE_MWCI_CT_COMPLETE_PRIMARY");
    intercomEnd(side);
    CstaSetKeyIdFromUceContext(CSTA_TRANSFERRED_TO, side.m_remoteSide);
    cMsgSubDn prime;
    // A prime number that differs from the transferred-to number means D3 was reached on another
    // line than its prime one. The mark is chosen by the remote side, which is where D3 now is.
    if (UceRWcontext && UceRWcontext->getPrimeDn(prime, static_cast<uceModelID_t>(side.m_remoteSide)) &&
        prime.getDn() != side.m_device[CSTA_TRANSFERRED_TO].deviceID.getDn())
    {
        setFlags2(side, side.m_remoteSide == 0 ? CSTA2_SECLINE_ADDRCOMPL_RECVA : CSTA2_SECLINE_ADDRCOMPL_RECVB);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: %s set.",
                   side.m_remoteSide == 0 ? "CSTA2_SECLINE_ADDRCOMPL_RECVA" : "CSTA2_SECLINE_ADDRCOMPL_RECVB");
    }
    // A call status of 1 means the transfer completed while D3 was still to answer. The transfer
    // changes from normal to ringing and the side goes to CSTA_DELIVERED instead of
    // CSTA_ESTABLISHED.
    if (complete.callStatus == kTrpKindConsultation)
    {
        setFlags(side, CSTA_RING_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        CstaSendTransferredEvents(d1, CSTA_STATE_CONNECTED);
        return CSTA_DELIVERED;
    }
    if (CstaIsHolding())
    {
        // D2's own connection state is hold only when D2 was the holding one; if D2 was being held
        // it is still connected.
        const int32_t state = side.m_previousState == CSTA_HOLDING ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
        trpSend<cCstaEvtTransferred>(state, "TRANSFERRED", d1);
        // HELD has to follow TRANSFERRED, because the hold is reported in the joined call. If both
        // parties hold, two events go out, this side's first.
        if (CstaIsThisSideHolding(side.m_localSide))
            heldFor(side, side.m_localSide, state, "After TransferEvents send HeldEvents since D2 party is Holding");
        if (CstaIsThisSideHolding(side.m_remoteSide))
            heldFor(side, side.m_remoteSide, state, "After TransferEvents send HeldEvents since D3 party is Holding");
        // A previous state of holding or held is kept; any other becomes CSTA_ESTABLISHED.
        // CSTA_DELIVERED, for example, is replaced.
        return side.m_previousState == CSTA_HOLDING || side.m_previousState == CSTA_HELD ? side.m_previousState
                                                                                           : CSTA_ESTABLISHED;
    }
    trpSend<cCstaEvtTransferred>(CSTA_STATE_CONNECTED, "TRANSFERRED", d1);
    const std::string to(side.m_device[CSTA_TRANSFERRED_TO].getDnUri(false));
    // A call transferred to a pilot is waiting in the group's queue, not talking. The number is
    // checked again because the flag alone can stem from an earlier answer.
    if ((side.m_flags & CSTA_MLHG_CALL) && !to.empty() && svcUtility::CheckForMLHGPilot(to.c_str()))
        return CSTA_HUNT_GROUP_QUEUED;
    return CSTA_ESTABLISHED;
}

// Completes the transfer on the consultation call, D1 with D3. D2 becomes the calling device. D1's
// side reports and ends, D3's side takes over D2 as its partner, and a blind transfer instead
// offers the call to D3 with DELIVERED.
int32_t completeSecondary(sCstaaPcSpecificData& side, const sUceMWCInfo& info, int32_t deviceId)
{
    const sMwciCtComplete& complete = info.m_mwciSpeData.m_ctComplete;
    const int32_t d1 = side.m_transferringSide;
    setFlags(side, CSTA_SECOND_CALL);
    // D1's side of this call now belongs to D2, so the calling device is read anew from that side.
    CstaSetDeviceInfoFromSide(CSTA_CALLING, d1);
    CstaSetKeyIdFromUceContext(CSTA_CALLING, d1);
    CstaCheckIfOriginatedFromNetwork();
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS))
    {
        transferCallId(side, complete, "ProcessTransferResp: No m_transferringInfo in CT_COMPLETE_SECONDARY and not SIPQ");
        if (deviceId == CSTA_DEVICE_D1)
        {
            sCisDisplayInfo formatted{};
            if (transferringDisplay(side, formatted))
                side.m_device[CSTA_CALLING].m_display = formatted;
            // With the hunt-group mark set D1 sends no transferred events here, but its monitoring
            // still ends in CSTA_IDLE.
            if (!(side.m_flags & CSTA_TRANSFER_TO_MLHG))
            {
                // Unlike intercomEnd, this asks for D1 on the B side as well; on the A side the
                // intercom mark stays.
                if ((side.m_flags2 & CSTA2_INTERCOMCALL) && d1 == 1)
                {
                    setFlags2(side, CSTA2_INTERCOMCALL_CLEAR, CSTA2_INTERCOMCALL);
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Clearing 2-way INTERCOMCALL");
                }
                CstaSendTransferredEvents(d1, CSTA_STATE_NULL);
            }
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Terminating CSTA-SVC for D1.");
            return CSTA_IDLE;
        }
        // D3: its partner is now D2.
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: m_ctType=%d", complete.m_ctType);
        sCisDisplayInfo formatted{};
        if (partnerDisplay(side, formatted))
            side.m_device[CSTA_CALLING].m_display = formatted;
        CstaUpdateDisplayForEmptyDn(CSTA_CALLING);
        // CSTA_CALLING must be complete with its display by now, because D1's party role is filled
        // from it. For D1 on side 0, CSTA_A_PARTY describes D2 afterwards.
        CstaSetDeviceInfo(partyOf(d1), CSTA_CALLING);
        // Seen from D3's side the transferred-to device is D3 itself, the local party, and it also
        // becomes the originally called one.
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, side.m_localParty);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
        // The later tests win over the earlier ones. An answered call starts as connected, turns
        // into hold if this side is holding, and into queued if the hunt-group queue is or was its
        // state.
        int32_t state = UceRWcontext && UceRWcontext->checkStatusIndication3(kTrpInd3CallAnswered)
                            ? CSTA_STATE_CONNECTED
                            : CSTA_STATE_ALERTING;
        if (CstaIsThisSideHolding(side.m_localSide))
            state = CSTA_STATE_HOLD;
        if (side.m_previousState == CSTA_HUNT_GROUP_QUEUED || side.m_currentState == CSTA_HUNT_GROUP_QUEUED)
            state = CSTA_STATE_QUEUED;
        if (g_pCstaSvcCommonCtx)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: connection state %d, reportedCallId=%s", state,
                       CstaCtxToStr(&g_pCstaSvcCommonCtx->m_reportedCallId));
        intercomEnd(side);
        cUceSetup* outgoing = nullptr;
        if (UceRWcontext)
            UceRWcontext->getBufferedOutgoingSetupMsg(outgoing);
        // Stays 0 without a buffered setup, so the check for a member call below simply fails.
        int32_t smType = 0;
        if (outgoing)
            std::memcpy(&smType, reinterpret_cast<const uint8_t*>(outgoing) + kTrpSetupSmTypeAt, sizeof smType);
        // Applies only while D3 is still ringing. The cause is changed before the transferred
        // events go out, as they are passed just the side and the state.
        if (smType == kTrpSrsSm && state == CSTA_STATE_ALERTING)
        {
            side.m_currentCstaCause = kTrpCauseNormal;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: CT_COMPLETE_SEC for SRS member, cause set to normal");
        }
        CstaSendTransferredEvents(d1, state);
        // The HELD events follow the transferred ones and are limited to the attended type; this
        // side's own hold is reported first.
        if (complete.m_ctType == kTrpCtTypeAttended)
        {
            if (CstaIsThisSideHolding(side.m_localSide))
                heldFor(side, side.m_localSide, state, nullptr);
            if (CstaIsThisSideHolding(side.m_remoteSide))
                heldFor(side, side.m_remoteSide, state, nullptr);
        }
        // The order of these returns matters. A holding side stays holding before anything else is
        // looked at, and a network transfer leaves the state alone even when D3 is ringing or
        // queued.
        if (side.m_previousState == CSTA_HOLDING)
            return CSTA_HOLDING;
        if (CstaIsHolding() && side.m_previousState == CSTA_ESTABLISHED)
            return CSTA_HELD;
        if (side.m_flags & CSTA_NETWORK_TRANSFER)
            return CSTA_NO_STATE_CHANGE;
        if (state == CSTA_STATE_ALERTING)
            return CSTA_DELIVERED;
        if (state == CSTA_STATE_QUEUED)
            return CSTA_HUNT_GROUP_QUEUED;
        if (side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS)
            return CSTA_ESTABLISHED;
        return side.m_previousState;
    }
    // Blind transfer: D3 is offered the call.
    if (UceRWcontext)
    {
        const char* alias0 = UceRWcontext->getLegSignalingManagerAlias(0);
        const char* alias1 = UceRWcontext->getLegSignalingManagerAlias(1);
        // The alias is checked for null before its first five characters are compared. The A side
        // is tested first, so when both sides qualify the partner context is taken from leg 0.
        if (UceRWcontext->checkStatusIndication3(kTrpInd3MergedASide) && alias0 && std::strncmp(alias0, "ucebk", 5) == 0)
        {
            UceRWcontext->getLegContextID(0, side.m_partnerContext);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Merged Partner context for ASIDE=%s.",
                       CstaCtxToStr(&side.m_partnerContext));
        }
        else if (UceRWcontext->checkStatusIndication3(kTrpInd3MergedBSide) && alias1 &&
                 std::strncmp(alias1, "ucebk", 5) == 0)
        {
            UceRWcontext->getLegContextID(1, side.m_partnerContext);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Merged Partner context for BSIDE=%s.",
                       CstaCtxToStr(&side.m_partnerContext));
        }
    }
    // In a blind transfer only D3's side goes on to report; the other devices leave with just the
    // partner context possibly updated.
    if (deviceId != CSTA_DEVICE_D3)
        return CSTA_NO_STATE_CHANGE;
    sCisDisplayInfo formatted{};
    if (partnerDisplay(side, formatted))
        side.m_device[CSTA_CALLING].m_display = formatted;
    CstaUpdateDisplayForEmptyDn(CSTA_CALLING);
    // The engine can rule out the event. The caller's display has been refreshed by then, but no
    // DELIVERED is sent and the state stays.
    if (complete.m_noDeliveredForD3 == 1)
        return CSTA_NO_STATE_CHANGE;
    // A call passed on by a distribution device is reported with cause 28 and marked as an ACD
    // call. Both must be in place before DELIVERED is built.
    if (CstaIsACDCallDistributionDevice(std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn()), false))
    {
        side.m_currentCstaCause = kTrpCauseDistributed;
        SetCallCharacteristics(CC_ACDCALL);
    }
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    // Built here and not through trpSend, because the event information has to be added between
    // building and sending.
    cCstaEvtDelivered delivered(1);
    // For the parallel-ringing actions 15 and 17 the event tells the listener not to offer a
    // deflection.
    if (side.m_mlhgAction == kTrpMlhgHuntParallelRing || side.m_mlhgAction == kTrpMlhgDequeueParallelRing)
    {
        delivered.setEventInfo(kTrpEventInfoSuppressDeflect);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Setting Event Info EVENT_INFO_SUPPRESS_DEFLECTCALL");
    }
    if (!delivered.sendCstaEventMsg(CSTA_STATE_ALERTING))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessTransferResponse: DELIVERED not sent.");
    return CSTA_DELIVERED;
}
}  // namespace

// Copies the engine's answer out of the current event, stops the timer where allowed, and passes
// the answer to the helper for its type. The helpers send the events and return the next state,
// which is handed back unchanged. An unknown type or a missing context gives CSTA_NO_STATE_CHANGE.
int32_t CstaProcessTransferResponse(int32_t type, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto* d = static_cast<UceDistributor*>(distributor);
    auto info = std::make_unique<sUceMWCInfo>();
    // Zeroed first, so that without a current call event the helpers see empty fields: no
    // transferring information, no partner context and a call status of 0.
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    if (d)
        if (auto* event = dynamic_cast<UceCallEvent*>(d->get_current_event()))
            std::memcpy(static_cast<void*>(info.get()), event->get_data(), sizeof *info);
    // Read once before the helpers run; of these only allowed() takes it, since the others set
    // their own cause where they need one.
    const int32_t cause = side.m_currentCstaCause;
    // Static routing goes on after this answer and still relies on the running timer, so it is
    // spared here.
    if (side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: Not stopping Yrvo timer -- continue static routing");
    else
        CstaStopTimer();
    const int32_t deviceId = CstaGetDeviceId();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: %s, %s call, transferring device %s on %s",
               CstaMWCInfoTypeToStr(type), (side.m_flags & CSTA_SECOND_CALL) ? "Second" : "First",
               std::string(side.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false)).c_str(),
               side.m_transferringSide == 0 ? "ASIDE" : "BSIDE");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessTransferResponse: A=%s, B=%s, transferred to=%s, remote address=%s",
               std::string(side.m_device[CSTA_A_PARTY].getDnUri(false)).c_str(),
               std::string(side.m_device[CSTA_B_PARTY].getDnUri(false)).c_str(),
               std::string(side.m_device[CSTA_TRANSFERRED_TO].getDnUri(false)).c_str(),
               std::string(side.m_remoteAddr.getDest()).c_str());
    // During a seamless handover nothing is reported; the answer has been traced and, outside
    // static routing, the timer stopped.
    if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
        return CSTA_NO_STATE_CHANGE;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_DENIED:
        return denied(side, d);
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        return allowed(side, *info, cause);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
        return completePrimary(side, *info, deviceId, d);
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        return completeSecondary(side, *info, deviceId);
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}

// The Delivered state: the hunt group's decision for the alerting call
// (hunting, queueing, requeueing after a deflect, parallel ringing).
#include <string>

#include "CstaContext.h"
#include "CstaDeliveredInfo.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "UceCsta.h"
#include "UceGlobals.h"

namespace
{
constexpr const char* kSrc = "cstaDeliveredMlhgInfo";

// These values go into m_currentCstaCause right before an event object is constructed. The events
// take no cause argument, so the stored value has to be the right one at that moment.
constexpr int32_t kMiCauseRedirected = 17;
constexpr int32_t kMiCauseBusy = 15;
constexpr int32_t kMiCauseHuntStarted = 27;
constexpr int32_t kMiCauseDistributed = 28;
constexpr int32_t kMiCauseQueued = 29;
constexpr int32_t kMiCauseRequeued = 30;
constexpr int32_t kMiCauseBearerNotSupported = 74;
constexpr int32_t kMiCauseIntercepted = 84;
// Numbers are compared over at most their first 128 characters.
constexpr size_t kMiCompared = 128;

// Set is applied before clear, so a bit passed in both ends up cleared: set 0x3 with clear 0x1
// leaves 0x2 of these bits.
void miFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// Every event of this branch is for the B party's connection.
void miSend(cCstaEventBuilder& builder, int32_t state, const char* what)
{
    // A failed send is only traced. The handlers go on with their flags, further events and next
    // state as if it had gone out.
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCstaInfo: %s not sent.", what);
}

// Cause and active device are stored in the side first, because the event object is constructed
// without them.
void miDelivered(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDelivered delivered(1);
    miSend(delivered, state, "DELIVERED");
}

void miQueued(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
    cCstaEvtQueued queued(1);
    miSend(queued, state, "QUEUED");
}

// Sets no device itself: each caller stores CSTA_NEW_DESTINATION before calling.
void miDiverted(sCstaaPcSpecificData& side, int32_t cause, int32_t state)
{
    side.m_currentCstaCause = cause;
    cCstaEvtDiverted diverted(1, side.m_localSide);
    miSend(diverted, state, "DIVERTED");
}

// The call becomes a hunt-group call (a blind transfer into the group is
// marked on both sides).
void miMark(sCstaaPcSpecificData& side)
{
    // This test has to come before the flags change below, which clears CSTA_DEFLECT. A blind
    // transfer that is also marked as deflected gets no transfer mark.
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_DEFLECT))
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
    miFlags(side, CSTA_MLHG_CALL, CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
}

bool miDeflectedToAnotherGroup()
{
    // The mark is read from the other side's block. When it is set, the INIT action is dropped
    // without events, flags or a state change.
    if (!isSetInPeerContext(CSTA_DEFLECT_MLHG_TO_MLHG))
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Original MLHG call deflected to another MLHG.");
    return true;
}

// Back to the same pilot: DIVERTED to the hunt group.
void miRequeueToPilot(sCstaaPcSpecificData& side, int32_t state)
{
    // The caller chooses the connection state reported: the A side stays CONNECTED, the B side
    // passes NULL because it goes to Idle afterwards.
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: Requeue (Call deflected back to the same Pilot)");
    miMark(side);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
    miDiverted(side, kMiCauseRedirected, state);
}

// Reports the pilot as DELIVERED, then DIVERTED from it to the routing destination. The devices
// are rearranged between the two events, so neither event can be moved across those steps. The
// side stays in Delivered.
int miParallelRing(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: MLHG Action=MLHG_ACTION_HUNT_PARALLEL_RING");
    int32_t cause = kMiCauseHuntStarted;
    const std::string bParty(side.m_device[CSTA_B_PARTY].getDnUri(false));
    const std::string routing(side.m_device[CSTA_ROUTING_DEVICE].getDnUri(false));
    // When the B party and the routing device have the same number, for example both 4711, the
    // routing device takes over the B party's display. Two empty numbers also compare equal.
    if (bParty.compare(0, kMiCompared, routing, 0, kMiCompared) == 0)
        side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[CSTA_B_PARTY].m_display;
    // Copied after the step above, so the destination gets the display that may just have been
    // replaced.
    side.m_device[CSTA_ROUTING_DEST].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
    miFlags(side, CSTA_MLHG_CALL, 0);
    // The transfer is initiated only while CSTA_TRANSFER_TO_MLHG is unset. Setting it first keeps
    // a repeated parallel-ring action from initiating the transfer again while the mark stays.
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_TRANSFER_TO_MLHG))
    {
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
        CstaAInitiateBlindTransfer();
    }
    // An intercept changes only the DELIVERED cause, from 27 to 84; the DIVERTED below carries 28
    // in both cases.
    if (side.m_flags & CSTA_INTERCEPT_TO_MLHG)
        cause = kMiCauseIntercepted;
    if (data.m_naaTimerEnabled)
        side.m_flags2 |= CSTA2_MLHG_NAA_TIMER_ON;
    else
        side.m_flags2 &= ~CSTA2_MLHG_NAA_TIMER_ON;
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: MLHG NAA timer=%s.",
               data.m_naaTimerEnabled ? "Enabled" : "Disabled");
    miDelivered(side, cause, CSTA_STATE_CONNECTED);
    // From here the routing device takes the B party's place for the DIVERTED. The active device
    // is set last because it is taken from the B party changed here.
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    miDiverted(side, kMiCauseDistributed, CSTA_STATE_CONNECTED);
    // Records that the pilot's DIVERTED was reported. A later HUNT or manual requeue on the A side
    // clears the mark again.
    miFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
    return CSTA_NO_STATE_CHANGE;
}

// Chooses the A side's events and next state. All of them are sent with the connection state
// CONNECTED, except the FAILED of a manual requeue.
int miASide(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_INIT:
        if (miDeflectedToAnotherGroup())
            return CSTA_NO_STATE_CHANGE;
        miMark(side);
        return CSTA_HUNT_GROUP_REDIRECT;
    case MLHG_ACTION_HUNT:
        // The first HUNT of a call not yet marked as a hunt-group call only sets the mark and
        // reports nothing. With the mark present, HUNT sends DELIVERED with cause 27 and returns
        // to Originated (4).
        if (!(side.m_flags & CSTA_MLHG_CALL))
        {
            miFlags(side, CSTA_MLHG_CALL, 0);
            return CSTA_NO_STATE_CHANGE;
        }
        miDelivered(side, kMiCauseHuntStarted, CSTA_STATE_CONNECTED);
        miFlags(side, 0, CSTA_IGNORE_SETUP_MESSAGES | CSTA_MLHG_PILOT_DN_DIVERTED_SENT | CSTA_DEFLECT);
        return CSTA_A_ORIGINATED;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL:
        miFlags(side, CSTA_MLHG_CALL, 0);
        miDelivered(side, kMiCauseHuntStarted, CSTA_STATE_CONNECTED);
        miQueued(side, kMiCauseQueued, CSTA_STATE_CONNECTED);
        return CSTA_HUNT_GROUP_QUEUED;
    case MLHG_ACTION_REQUEUE_MANUAL:
    case MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER:
    {
        CstaUpdateRedirectingForReQ();
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        // An unsupported bearer gives cause 74, the plain manual requeue 15.
        side.m_currentCstaCause = data.m_MLHGAction == MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER
                                      ? kMiCauseBearerNotSupported
                                      : kMiCauseBusy;
        {
            // The inner block ends the FAILED event object's life before the devices and the cause
            // are changed for the events that follow.
            cCstaEvtFailed failed(1);
            miSend(failed, CSTA_STATE_FAILED, "FAILED");
        }
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        // The full requeue sequence is FAILED (15 or 74), DIVERTED (17), DELIVERED (27), QUEUED
        // (30). Each helper overwrites the stored cause, so the order of the calls is the order of
        // the causes.
        miDiverted(side, kMiCauseRedirected, CSTA_STATE_CONNECTED);
        miDelivered(side, kMiCauseHuntStarted, CSTA_STATE_CONNECTED);
        miQueued(side, kMiCauseRequeued, CSTA_STATE_CONNECTED);
        miFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_HUNT_GROUP_QUEUED;
    }
    case MLHG_ACTION_INIT_REQUEUE_MANUAL:
        miRequeueToPilot(side, CSTA_STATE_CONNECTED);
        return CSTA_HUNT_GROUP_REDIRECT;
    case MLHG_ACTION_HUNT_PARALLEL_RING:
        return miParallelRing(side, data);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: MLHG Info type ignored.");
        return CSTA_NO_STATE_CHANGE;
    }
}

// The B side acts on INIT, QUEUE_MANUAL and INIT_REQUEUE_MANUAL only; for any other action it
// stays in Delivered.
int miBSide(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_INIT:
        if (miDeflectedToAnotherGroup())
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: MLHG Action Init.");
        miMark(side);
        // INIT is the marking above plus the whole queue handling below, so it too ends in
        // Hunt-group queued (25).
        [[fallthrough]];
    case MLHG_ACTION_QUEUE_MANUAL:
        // Needed for QUEUE_MANUAL, which arrives here without miMark; after INIT the bit is
        // already set.
        miFlags(side, CSTA_MLHG_CALL, 0);
        miDelivered(side, kMiCauseHuntStarted, CSTA_STATE_ALERTING);
        miQueued(side, kMiCauseRequeued, CSTA_STATE_QUEUED);
        return CSTA_HUNT_GROUP_QUEUED;
    case MLHG_ACTION_INIT_REQUEUE_MANUAL:
        miRequeueToPilot(side, CSTA_STATE_NULL);
        // Set only after the DIVERTED has been sent, together with the return to Idle.
        side.m_flags2 |= CSTA2_DONT_TERMINATE;
        CstaPrintContextFlags();
        return CSTA_IDLE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCstaInfo: MLHG Info type ignored.");
        return CSTA_NO_STATE_CHANGE;
    }
}
}  // namespace

// Without a current side nothing is read or sent. Side 0 is the A side; any other value is handled
// as the B side.
int CstaDeliveredMlhgInfo(const sCstaInfoData& info)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    sCstaMLHGData data;
    CstaGetMlhgInfo(data, &info);
    return side->m_localSide == 0 ? miASide(*side, data) : miBSide(*side, data);
}

// CSTA call timers, and the ring timers of a one-number-service call's
// static routing with their time-out handlers.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "CstaPcData.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcOnsDevices.h"
#include "UceEnums.h"
#include "VytCom.h"

namespace
{
// Starts and cancels CSTA timers, and uses them to move a statically routed call on to its next
// target when a ring timer runs out. The ring timers all go through CstaCreateTimer, which keeps
// its timer in the current side's m_timerId, so starting one replaces whichever was running there.
// m_yrvoCurrentTarget ties the two halves together: it selects which ring timer to start, and the
// time-out handlers read it again before they call CstaYrvoRouteToNextTarget. Without
// g_pCstaSvcCtx, CstaCreateTimer fails and the handlers return -1 without routing.
constexpr const char* kSrc = "cstaTimerFunctions";
}

// Returns 0 and fills the slot on success. On failure the result is nonzero and the slot carries
// no timer mark, because an earlier timer in it has already been stopped.
int CstaCreateSpecificTimer(int32_t model, int32_t event, unsigned int durationMs, VytTmTimerId* slot)
{
    if (!slot)
        return -1;
    // A slot tracks a single timer. Overwriting a marked slot would lose the id needed to cancel
    // the old timer, which could then still fire.
    if (CstaTimerMark(*slot) != 0)
        CstaStopSpecificTimer(slot);
    sCstaTimerPayload payload{};
    // Model and event are narrowed to 16 bits here, so only values from 0 to 65535 reach the
    // payload unchanged.
    payload.m_modelId = static_cast<uint16_t>(model);
    payload.m_eventId = static_cast<uint16_t>(event);
    payload.m_context = UceCurrCtxname;
    VytTmTimerId* id = nullptr;
    int rc = VytTmCreateTimer(&id, My_alias_with_backup, 0, static_cast<int32_t>(durationMs), 0, &payload);
    if (rc != 0 || id == nullptr)
    {
        // The id is heap memory that this function must release on both paths. Freeing a null id
        // does nothing, so one call covers both kinds of failure.
        std::free(id);
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCreateSpecificTimer: Timer Could Not Be Started");
        // A zero rc with a null id becomes -1, so that callers testing for nonzero see the
        // failure.
        return rc != 0 ? rc : -1;
    }
    *slot = *id;
    std::free(id);
    return 0;
}

// Stopping is idempotent: a null or unmarked slot counts as already stopped. The result is 0 even
// when the cancel fails, so callers can't learn of a failure from it.
int CstaStopSpecificTimer(VytTmTimerId* slot)
{
    if (!slot || CstaTimerMark(*slot) == 0)
        return 0;
    // Read before the cancel, which is handed the slot itself, so the traces below still have the
    // timer's number.
    const uint32_t number = CstaTimerMark(*slot);
    if (VytTmCancelTimer(slot) == 0)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStopTimer: Timer %u stopped", number);
    else if (g_pCstaSvcCtx && g_pCstaSvcCtx->m_currentEvent == EvUCECstaTimeout)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStopTimer: Timer %u is already timed out.", number);
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaStopTimer: Timer %u stop failed", number);
    // Cleared whatever the cancel returned. A mark left behind would make
    // CstaYrvoCheckStartTimerAtDesk believe that a timer is still running.
    CstaClearTimerMark(*slot);
    return 0;
}

// Uses the side's single m_timerId slot, so a timer already held there is stopped first, whatever
// its model or event.
int CstaCreateTimer(int32_t model, int32_t event, unsigned int durationMs)
{
    if (!g_pCstaSvcCtx)
        return -1;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCreateTimer: TriggerEvent: %s, duration: %u", CstaUceEventIdToStr(event),
               durationMs);
    int rc = CstaCreateSpecificTimer(model, event, durationMs, &g_pCstaSvcCtx->m_timerId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCreateTimer created: %u, retVal: %d", CstaTimerMark(g_pCstaSvcCtx->m_timerId),
               rc);
    return rc;
}

int CstaStopTimer()
{
    if (!g_pCstaSvcCtx)
        return 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStopTimer called: %u", CstaTimerMark(g_pCstaSvcCtx->m_timerId));
    return CstaStopSpecificTimer(&g_pCstaSvcCtx->m_timerId);
}

// ------------------------------------------ static routing of an ONS call

namespace
{
bool staticRouting(const sCstaaPcSpecificData& side) { return (side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING) != 0; }

bool hasText(const char* text) { return text[0] != '\0'; }

// The result points to one static buffer that the next call overwrites, so it must be used at once
// and not kept. The caller must have checked g_pCstaSvcCommonCtx and that the subscriber is not
// empty.
sSvcDn* onsSubscriber()
{
    static_assert(sizeof(sSvcDn::m_dn) >= sizeof(sCstaPcCommonData::m_yrvoOnsSubscriber));
    static sSvcDn subscriber;
    std::memset(subscriber.m_dn, 0, sizeof subscriber.m_dn);
    std::memcpy(subscriber.m_dn, g_pCstaSvcCommonCtx->m_yrvoOnsSubscriber, sizeof g_pCstaSvcCommonCtx->m_yrvoOnsSubscriber);
    subscriber.m_dn[sizeof g_pCstaSvcCommonCtx->m_yrvoOnsSubscriber] = '\0';
    return &subscriber;
}

// Compares at most n characters. With n = 4, "20015" and "20017" are the same, while "200" and
// "2001" differ because the shorter text is compared whole.
bool sameText(std::string_view a, std::string_view b, size_t n) { return a.substr(0, n) == b.substr(0, n); }

// Starts the WiFi (wifi) or the cell ring timer for the model; see the
// callers.
bool startRingTimer(bool wifi, const sSvcDn* ons, int32_t model)
{
    int value = 0;
    // A missing subscriber is handled like a failed look-up, and any timer already running is left
    // alone.
    if (!ons || !(wifi ? svcUtility::getOnsWiFiTimer(*ons, value) : svcUtility::getOnsCellTimer(*ons, value)))
    {
        if (wifi)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartWiFiTimer: Failed to get wifi timer from SDAL");
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartCellTimer: Failed to get cell timer from SDAL");
        return false;
    }
    // Zero or a negative value means no timer and is not reported as an error. The check also
    // keeps a negative value from turning into a huge unsigned duration below.
    if (value < 1)
        return false;
    if (CstaCreateTimer(model, CSTA_EV_CSTA_TIMEOUT, static_cast<unsigned int>(value)) != 0)
    {
        if (wifi)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartWiFiTimer: Failed to start the wifi timer");
        else
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartCellTimer: Failed to start cell timer.");
        return false;
    }
    if (wifi)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartWiFiTimer: Started %d second WiFi timer", value);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartCellTimer: Started %d second Cell timer", value);
    return true;
}
}  // namespace

bool CstaYrvoStartWiFiTimer(sSvcDn* ons)
{
    // A call-back recall started from the mobile client is the A side's.
    const bool recall = g_pCstaSvcCtx && (g_pCstaSvcCtx->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO);
    return startRingTimer(true, ons, recall ? 119 : 120);
}

bool CstaYrvoStartCellTimer(sSvcDn* ons)
{
    return startRingTimer(false, ons, 120);
}

// Unlike the WiFi and cell timers, this one is first weighed against the voice mail timer, and
// voice mail is informed only once the desk timer runs.
bool CstaYrvoStartDeskTimer(sSvcDn* ons, UceDistributor* distributor)
{
    int desk = 0;
    if (!ons || !svcUtility::getOnsDeskTimer(*ons, desk))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartDeskTimer: Failed to get desk timer from SDAL");
        return false;
    }
    bool informVoiceMail = false;
    int voiceMail = 0;
    // Without a voice mail number or a readable timer value there is nothing to compare: the desk
    // timer starts and voice mail is not informed.
    if (g_pCstaSvcCommonCtx && hasText(g_pCstaSvcCommonCtx->m_yrvoVmDn) && CstaYrvoGetVMTimerVal(voiceMail))
    {
        // Voice mail would take the call before the desk timer ran out.
        if (static_cast<int64_t>(voiceMail) * 1000 <= desk)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartDeskTimer: Not starting Desk timer. VM timer=%d same or smaller",
                       voiceMail);
            return false;
        }
        informVoiceMail = true;
    }
    if (CstaCreateTimer(120, CSTA_EV_CSTA_TIMEOUT, static_cast<unsigned int>(desk)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaYrvoStartDeskTimer: Failed to start Desk timer");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartDeskTimer: Started %d second Desk timer", desk);
    if (informVoiceMail)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartDeskTimer: Sending CSTA req info to VM");
        sendCstaInfoReqToVm(distributor);
    }
    return true;
}

void CstaYrvoStartRingTimerForYrvoOrCell(UceDistributor* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !staticRouting(*side))
        return;
    // For a call marked as an autopilot hunt agent, a ring timer is started only if
    // CSTA2_YRVO_MLHG_RING_TIMER is set too.
    if ((side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) && !(side->m_flags2 & CSTA2_YRVO_MLHG_RING_TIMER))
        return;
    if (!hasText(common->m_yrvoOnsSubscriber))
        return;
    const bool deskUnregistered = (side->m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) != 0;
    switch (common->m_yrvoCurrentTarget)
    {
    case CSTA_YRVO_YRVO:
    {
        // Returns before CstaStopTimer, so a timer that is already running keeps running.
        if (deskUnregistered && (side->m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerForYrvoOrCell: Desk is Unregistered and cell-capable is "
                                        "set.Twifi not started.");
            return;
        }
        // Stopped explicitly because the start functions can give up before they reach
        // CstaCreateTimer; the previous target's timer would then fire while this one is alerting.
        CstaStopTimer();
        const bool wifi = CstaYrvoStartWiFiTimer(onsSubscriber());
        // With the desk unregistered, the desk timer is tried whether or not the WiFi timer
        // started. Both use the same slot, so a desk timer that starts replaces the WiFi timer.
        if (wifi && !deskUnregistered)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerForYrvoOrCell: Yrvo dn is alerting. Started Twifi");
        else if (deskUnregistered && CstaYrvoStartDeskTimer(onsSubscriber(), distributor))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartDeskTimer: Yrvo dn is alerting. Started TDesk Timer because Desk "
                                        "is unregistered and cell-not-capable device reached ");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerForYrvoOrCell: Yrvo dn is alerting but could not start "
                                        "Twifi");
        return;
    }
    case CSTA_YRVO_CELL:
        if (!hasText(common->m_yrvoVmDn))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerForYrvoOrCell: Cell is alerting, but no VM. Tcell not "
                                        "started");
            return;
        }
        CstaStopTimer();
        if (CstaYrvoStartCellTimer(onsSubscriber()))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerForYrvoOrCell: Cell is alerting. Tcell started");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerforYrvoOrCell: Cell is alerting, but could not start "
                                        "Tcell");
        return;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoStartRingTimerForYrvoOrCell: current target is not Yrvo dn or cell");
        return;
    }
}

// Starts the desk timer only if the call is really at the subscriber's desk and can still go on to
// the cell. Calling it again while the timer runs does not extend the ringing time.
void CstaYrvoCheckStartTimerAtDesk(UceDistributor* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !staticRouting(*side) || (side->m_flags & CSTA_YRVO_AUTOPILOT_HUNT_AGT) ||
        !hasText(common->m_yrvoOnsSubscriber) ||
        (common->m_yrvoCurrentTarget != CSTA_YRVO_DESK && common->m_yrvoCurrentTarget != CSTA_YRVO_VIRTUAL_DESK))
        return;
    // The current target alone is not enough: the B party's device must also match the desk
    // number, within the first 31 characters.
    if (!sameText(side->m_device[CSTA_B_PARTY].deviceID.getDn(),
                  uceGetText(common->m_yrvoDeskDn, sizeof common->m_yrvoDeskDn), 31))
        return;
    // The remote address is compared only when it is flagged as an ONS one; otherwise the device
    // match above decides.
    if (side->m_remoteAddr.isOnsOnd &&
        !sameText(side->m_remoteAddr.getOnd(false), uceGetText(common->m_yrvoOnsOnd, sizeof common->m_yrvoOnsOnd), 32))
        return;
    if (CstaTimerMark(side->m_timerId) != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoCheckStartTimerAtDesk: Tdesk running and is not restarted");
        return;
    }
    // CSTA2_YRVO_YRVO_REACHED blocks the timer only together with the cell-capable flag. If it is
    // set alone, the timer still starts, provided CSTA_YRVO_CAN_ROUTE_TO_CELL is set.
    if (((side->m_flags2 & CSTA2_YRVO_YRVO_REACHED) && (side->m_flags2 & CSTA2_YRVO_CELL_CAPABLE_DEVICE)) ||
        !(side->m_flags & CSTA_YRVO_CAN_ROUTE_TO_CELL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoCheckStartTimerAtDesk: Auto Pilot will not continue. Yrvo dn reached "
                                    "previously or  no cell available. Tdesk not started");
        return;
    }
    CstaStopTimer();
    if (CstaYrvoStartDeskTimer(onsSubscriber(), distributor))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaYrvoCheckStartTimerAtDesk: Desk Timer started to route to cell upon desk failure");
}

// Routes on for every target, including ones the switch doesn't name, and returns -1 in all cases.
int CstaBDeliveredYrvoTimeout(void* event, void* distributor)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return -1;
    switch (g_pCstaSvcCommonCtx->m_yrvoCurrentTarget)
    {
    case CSTA_YRVO_YRVO:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredYrvoTimeout: Timeout for YRVO dn");
        // Set before routing on, because CstaYrvoCheckStartTimerAtDesk reads it later to decide
        // whether a desk timer is still useful.
        g_pCstaSvcCtx->m_flags2 |= CSTA2_YRVO_YRVO_REACHED;
        break;
    case CSTA_YRVO_DESK:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredYrvoTimeout: Timeout for DESK dn");
        break;
    case CSTA_YRVO_VIRTUAL_DESK:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredYrvoTimeout: Timeout for Virtual DESK ");
        break;
    case CSTA_YRVO_CELL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBDeliveredYrvoTimeout: Timeout for CELL dn");
        break;
    default:
        break;
    }
    CstaYrvoRouteToNextTarget(event, distributor, 5);
    return -1;
}

// Without static routing the ordinary handler takes over and its result is returned. With it, only
// the desk targets route on; a time-out for another target is ignored.
int CstaBOfferedOrYrvoTimeout(void* event, void* distributor)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx)
        return -1;
    if (!staticRouting(*g_pCstaSvcCtx))
        return CstaBOfferedTimeout(event, distributor);
    const int32_t target = g_pCstaSvcCommonCtx->m_yrvoCurrentTarget;
    if (target == CSTA_YRVO_DESK || target == CSTA_YRVO_VIRTUAL_DESK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBOfferedOrYrvoTimeout: Timeout for DESK dn or Virtual Desk");
        CstaYrvoRouteToNextTarget(event, distributor, 36);
    }
    return -1;
}

// Like the offered handler for the desk targets, but without static routing the time-out is
// dropped, with no ordinary handler to fall back on.
int CstaBIdleYrvoTimeout(void* event, void* distributor)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx || !staticRouting(*g_pCstaSvcCtx))
        return -1;
    const int32_t target = g_pCstaSvcCommonCtx->m_yrvoCurrentTarget;
    if (target == CSTA_YRVO_DESK || target == CSTA_YRVO_VIRTUAL_DESK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBIdleYrvoTimeout: Timeout for DESK dn");
        CstaYrvoRouteToNextTarget(event, distributor, 5);
    }
    return -1;
}

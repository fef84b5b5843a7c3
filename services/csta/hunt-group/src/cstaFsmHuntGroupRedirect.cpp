// HuntGroupRedirect (28, both sides): the hunt group's decisions while it
// redirects the call, the SETUP towards the new destination and its
// address complete, and the call-management information of the state.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "cstaHuntGroupRoutingCommon.h"
#include "CstaCallPickup.h"
#include "CstaCmsInfo.h"
#include "CstaCmsProgressInfo.h"
#include "CstaCmsTransferInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaHuntGroupRedirect.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupRedirect";

// The kRdCause values go into m_currentCstaCause before an event is built, so they are what
// distinguishes one Delivered, Diverted or Queued from another of the same kind.
constexpr int32_t kRdCauseHuntGroupInit = 17;
constexpr int32_t kRdCauseArrived = 27;
constexpr int32_t kRdCauseRedirected = 28;
constexpr int32_t kRdCauseQueued = 29;
constexpr int32_t kRdCauseQueuedManual = 30;
// Night service, manual or automatic, uses this cause as well, and the B-side SETUP also stores it
// as m_forwardType when the destination's one-number service takes over.
constexpr int32_t kRdCauseOverflow = 31;
constexpr int32_t kRdCauseRecallForwarded = 84;
constexpr int32_t kRdDeviceStation = 2;
constexpr int32_t kRdDeviceGroup = 3;
constexpr uceModelID_t kRdOutgoingHalfCall = 2;
constexpr uceModelID_t kRdOnsModel = 196;
constexpr uint64_t kRdInd3CallMergedA = 0x4000000;
// Upper limit on the characters compared when two directory numbers are checked for equality;
// shorter numbers are compared whole.
constexpr size_t kRdCompared = 128;
constexpr size_t kRdKeyId = 32;
// Highest kind accepted from a wrapped CSTA info event; rdCmsCstaInfo ignores negative kinds and
// those above 29.
constexpr int32_t kRdLastInfoKind = 29;

// The buffer starts zeroed, so the result is an empty string if getDnUri writes nothing.
std::string rdOnd(const sCstaaPcSpecificData& side, int32_t role)
{
    char ond[160] = {};
    side.m_device[role].OND.getDnUri(ond, sizeof ond);
    return ond;
}

// An empty OND counts as "not a pilot" and is not passed to the pilot lookup.
bool rdOndIsPilot(const sCstaaPcSpecificData& side, int32_t role)
{
    const std::string ond = rdOnd(side, role);
    return !ond.empty() && svcUtility::CheckForMLHGPilot(ond.c_str());
}

// Bits are set first and cleared afterwards, so a bit given in both masks ends up cleared. Passing
// 0 for a mask leaves that half without effect.
void rdFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// Decides between the overflow cause (31) and the plain redirection cause (28). Queueing actions
// are not included, so they count as plain redirection here.
bool rdOverflowOrNight(int32_t action)
{
    return action == MLHG_ACTION_QUEUE_OVERFLOW || action == MLHG_ACTION_NIGHTSVC_MANUAL ||
           action == MLHG_ACTION_NIGHTSVC_AUTOMATIC;
}

// The event with `cause`, naming `activeRole` (both set before the builder
// takes them).
template <typename tEvent, typename... tArgs>
void rdSend(sCstaaPcSpecificData& side, int32_t cause, int32_t activeRole, int32_t state, const char* handler,
            const char* what, tArgs... args)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, activeRole);
    tEvent builder(args...);
    // A failed send is only logged. Callers still move the devices, change the flags and return
    // their next state, so the state machine advances whether or not the event went out. The cause
    // and CSTA_ACTIVE keep the values set here after the call.
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

void rdDelivered(sCstaaPcSpecificData& side, int32_t cause, int32_t activeRole, int32_t state, const char* handler)
{
    rdSend<cCstaEvtDelivered>(side, cause, activeRole, state, handler, "DELIVERED", 1);
}

// Callers fill CSTA_NEW_DESTINATION beforehand, since this helper sets only the cause and the
// active device. The local side is read from the context at the time of the call.
void rdDiverted(sCstaaPcSpecificData& side, int32_t cause, int32_t activeRole, int32_t state, const char* handler)
{
    rdSend<cCstaEvtDiverted>(side, cause, activeRole, state, handler, "DIVERTED", 1, side.m_localSide);
}

void rdQueued(sCstaaPcSpecificData& side, int32_t cause, int32_t activeRole, int32_t state, const char* handler)
{
    rdSend<cCstaEvtQueued>(side, cause, activeRole, state, handler, "QUEUED", 1);
}

// The set-up is distributed at the outgoing half call.
bool rdAtOutgoingHalfCall(void* distributor)
{
    // A null distributor gives false, so a caller that continues after a true result may use the
    // pointer without checking it again.
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
        return false;
    uceModelID_t model = 0;
    eUceEventID event{};
    d->getPIC(model, event);
    return model == kRdOutgoingHalfCall;
}

// Looks at the first character only; the entry is treated as a string whose leading zero byte
// means empty.
bool rdKeyIdEmpty(const sCstaaPcSpecificData& side, int32_t role)
{
    return side.m_device[role].uKeyOrUID.primeDn[0] == '\0';
}

// The B party's key id from the call, kept for the delivered and originated
// handlers to give back.
bool rdSaveKeyIdFromCall(sCstaaPcSpecificData& side)
{
    // On failure m_keyId keeps its earlier content. On success the key id is read back from the B
    // party's device entry, so that entry is updated as well as the saved copy.
    if (!CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1))
        return false;
    // A raw copy of a fixed number of bytes, bounded by the smaller of the target field and 32; no
    // terminator is added.
    std::memcpy(side.m_keyId, side.m_device[CSTA_B_PARTY].uKeyOrUID.primeDn,
                std::min(sizeof side.m_keyId, kRdKeyId));
    return true;
}

// A pilot number that no application monitors.
bool rdUnmonitored(const std::string& dn)
{
    cMsgPubDn pilot{};
    pilot.setDn(dn);
    return !IsCstaMonitored(pilot);
}

// Reports a parallel ring on the A side as two events in a row: Delivered at the B party, then
// Diverted from the hunt group to the routing destination. The device roles are moved between the
// two, so the order of the steps decides which device each event names.
int rdAParallelRing(sCstaaPcSpecificData& side, const sCstaMLHGData& data)
{
    constexpr const char* kH = "CstaAHuntGroupRedirectInfo";
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action=MLHG_ACTION_HUNT_PARALLEL_RING", kH);
    int32_t cause = kRdCauseArrived;
    // When the call was placed to the routing device's own number, the B party's display replaces
    // that device's display. This must precede the next assignment, which hands the same display
    // on to the routing destination.
    if (huntrouting::dnOf(side, CSTA_B_PARTY).compare(0, kRdCompared, huntrouting::dnOf(side, CSTA_ROUTING_DEVICE), 0, kRdCompared) == 0)
        side.m_device[CSTA_ROUTING_DEVICE].m_display = side.m_device[CSTA_B_PARTY].m_display;
    side.m_device[CSTA_ROUTING_DEST].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
    huntrouting::changeFlags(side, CSTA_MLHG_CALL, 0);
    // CSTA_TRANSFER_TO_MLHG acts as a latch: it is set before the transfer is initiated, so a
    // further parallel-ring decision on the same call does not initiate it again.
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_TRANSFER_TO_MLHG))
    {
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
        CstaAInitiateBlindTransfer();
    }
    // An intercepted call changes the cause of the Delivered event only, from 27 to 84; the
    // Diverted event below is still sent with 28.
    if (side.m_flags & CSTA_INTERCEPT_TO_MLHG)
        cause = kRdCauseRecallForwarded;
    // The flag follows the current decision in both directions, so a timer setting left by an
    // earlier decision does not linger.
    if (data.m_naaTimerEnabled)
        rdFlags2(side, CSTA2_MLHG_NAA_TIMER_ON, 0);
    else
        rdFlags2(side, 0, CSTA2_MLHG_NAA_TIMER_ON);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG NAA timer=%s.", kH, data.m_naaTimerEnabled ? "Enabled" : "Disabled");
    rdDelivered(side, cause, CSTA_B_PARTY, CSTA_STATE_CONNECTED, kH);
    // Done only after Delivered has named the original B party. From here the hunt group device
    // stands as B party, and the Diverted event names it as the device the call leaves.
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    rdDiverted(side, kRdCauseRedirected, CSTA_B_PARTY, CSTA_STATE_CONNECTED, kH);
    huntrouting::changeFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
    return CSTA_A_ORIGINATED;
}

// A queueing on the A side (automatic or manual).
int rdAQueue(sCstaaPcSpecificData& side, int32_t action)
{
    constexpr const char* kH = "CstaAHuntGroupRedirectInfo";
    if (rdOndIsPilot(side, CSTA_B_PARTY))
    {
        huntrouting::changeFlags(side, 0, CSTA_MLHG_CALL);
        return CSTA_HOLDING_QUEUED;
    }
    const bool manual = action == MLHG_ACTION_QUEUE_MANUAL;
    // A manual queueing during a blind transfer with a second call changes state silently: neither
    // Delivered nor Queued is sent. Automatic queueing does not take this exit.
    if (manual && (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side.m_flags & CSTA_SECOND_CALL))
        return CSTA_HUNT_GROUP_QUEUED;
    rdDelivered(side, kRdCauseArrived, CSTA_B_PARTY, CSTA_STATE_CONNECTED, kH);
    side.m_currentCstaCause = manual ? kRdCauseQueuedManual : kRdCauseQueued;
    // CSTA_ACTIVE still names the B party from the Delivered event, so only the cause and the
    // routing device need changing before Queued is built.
    CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
    {
        cCstaEvtQueued queued(1);
        if (!queued.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: QUEUED not sent.", kH);
    }
    // Only manual queueing drops the record that the pilot's diversion was reported; automatic
    // queueing leaves it as it was.
    if (manual)
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
    return CSTA_HUNT_GROUP_QUEUED;
}

// The wrapped call event of call-management information (item 2): its id
// and data, within what the item holds.
bool rdWrappedEvent(const cUceCmsInfo& cms, UceEventHandle<UceCallEvent>& carried, int32_t& id)
{
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length));
    if (!item || length < sizeof id || !carried.get())
        return false;
    // The item is the event id followed directly by the event data. It is copied bytewise because
    // nothing guarantees the item's alignment.
    std::memcpy(&id, item, sizeof id);
    carried->set_event_id(static_cast<eUceEventID>(id));
    // Clearing first makes a short item read as zero beyond its end. For example, a 20-byte item
    // gives 4 bytes of id and 16 bytes of data, and the rest of the event data stays zero. A
    // longer item is cut at UCE_EVENT_DATA_SIZE.
    std::memset(carried->get_data(), 0, UCE_EVENT_DATA_SIZE);
    std::memcpy(carried->get_data(), item + sizeof id, std::min<size_t>(length - sizeof id, UCE_EVENT_DATA_SIZE));
    return true;
}

// Unwraps the event, checks its id and kind, and passes it to the handler for that kind, whose
// return value becomes the next state. Whatever fails a check leaves the state unchanged.
int rdCmsCstaInfo(const cUceCmsInfo& cms, void* distributor)
{
    constexpr const char* kH = "CstaHuntGroupRedirectCmsInfo";
    UceEventHandle<UceCallEvent> carried;
    int32_t id = 0;
    if (!rdWrappedEvent(cms, carried, id))
        return CSTA_NO_STATE_CHANGE;
    if (id != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: UCE event not CSTAInfo.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t kind = 0;
    // The first integer of the event data selects the handler, and it is range-checked before the
    // record is built.
    std::memcpy(&kind, carried->get_data(), sizeof kind);
    if (kind < 0 || kind > kRdLastInfoKind)
        return CSTA_NO_STATE_CHANGE;
    // The record whole (what the item lacks reads as zero); its data part
    // follows the kind and the length.
    static sCstaInfoData record;
    // The record has static storage, so `data` still points to existing memory after the return,
    // but the next event overwrites its content. It has to be cleared on each call, or fields of
    // an earlier event would show through.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    std::memcpy(static_cast<void*>(&record), carried->get_data(), std::min(sizeof record, size_t{UCE_EVENT_DATA_SIZE}));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(&record) + 8;
    switch (kind)
    {
    // Some handlers take the whole rebuilt event, others only the data part, and the last two take
    // nothing and work without the payload.
    case CSTAINFO_TYPE_MLHG: return CstaCMSInfoForMLHG(carried.get());
    case CSTAINFO_TYPE_ONS:
    {
        sSvcDnUri ond{};
        // One-number service information is ignored while CstaIsCfSONDActive reports true; the OND
        // it is given to fill is not used here.
        if (CstaIsCfSONDActive(ond))
            return CSTA_NO_STATE_CHANGE;
        return CstaCMSInfoForONS(carried.get());
    }
    case CSTAINFO_TYPE_CPU_SUCCESS:
        return CstaProcessCSTAInfoCPUSuccess(reinterpret_cast<const sCstaCPUSuccessData*>(data), distributor);
    case CSTAINFO_TYPE_CPU_COMPLETE:
        return CstaProcessCSTAInfoCPUComplete(reinterpret_cast<const sCstaCPUCompleteData*>(data), distributor);
    case CSTAINFO_TYPE_CALL_TRANSFER: return CstaCMSInfoForCallTransfer(carried.get());
    case CSTAINFO_TYPE_CT_SECURITY: return CstaCMSInfoForCTSecurity(data);
    case CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED: return CstaCMSInfoForSRS();
    case CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED: return CstaCMSInfoForMLHGParallelCall();
    default: return CSTA_NO_STATE_CHANGE;
    }
}
}  // namespace

// Fetches the hunt group's decision for the A side and turns it into events, device moves and the
// next state. If the decision cannot be retrieved, nothing is sent and the state stays.
int CstaAHuntGroupRedirectInfo(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAHuntGroupRedirectInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    sCstaMLHGData data{};
    const int rc = CstaGetMlhgInfo(data, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Error=%d retrieving MLHGInfoData.", kH, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action=%s.", kH, CstaMlhgActionToStr(data.m_MLHGAction));
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_UNKNOWN:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action unknown (invalid).", kH);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_INIT:
        // The call first enters the hunt group here: it is reported as diverted from the B party
        // to the routing device, and the state is kept for the decision that follows.
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        rdDiverted(side, kRdCauseHuntGroupInit, CSTA_B_PARTY, CSTA_STATE_CONNECTED, kH);
        // Only when the common context exists and shows the B side inactive is the B party
        // recorded as last redirecting device from this side.
        if (g_pCstaSvcCommonCtx && !g_pCstaSvcCommonCtx->m_bSideActive)
            CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, CSTA_B_PARTY);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_HUNT:
        // Delivered is held back only if the B party's OND is a pilot and that pilot is
        // unmonitored. This exit also leaves the devices and flags as they were, unlike the normal
        // hunt path below.
        if (rdOndIsPilot(side, CSTA_B_PARTY) && rdUnmonitored(rdOnd(side, CSTA_B_PARTY)))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Do not send delivered event now.", kH);
            return CSTA_A_ORIGINATED;
        }
        // Names the routing device, not the B party as the queue and overflow paths do. The B
        // party is replaced by the routing device right after the event.
        rdDelivered(side, kRdCauseArrived, CSTA_ROUTING_DEVICE, CSTA_STATE_CONNECTED, kH);
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        huntrouting::changeFlags(side, 0, CSTA_IGNORE_SETUP_MESSAGES | CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_A_ORIGINATED;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL: return rdAQueue(side, data.m_MLHGAction);
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    case MLHG_ACTION_NIGHTSVC_AUTOMATIC:
        // The pilot case sends nothing and leaves the new destination unset. Both branches return
        // the same state, and CstaAHuntGroupRedirectSetup sets the new destination itself before
        // its Diverted event.
        if (rdOndIsPilot(side, CSTA_B_PARTY))
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Delivered for A-side will be sent after B-side.", kH);
        else
        {
            rdDelivered(side, kRdCauseOverflow, CSTA_B_PARTY, CSTA_STATE_CONNECTED, kH);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        }
        return CSTA_HUNT_GROUP_REDIRECT;
    case MLHG_ACTION_HUNT_PARALLEL_RING: return rdAParallelRing(side, data);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Info type ignored.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
}

// Reports on the A side that the call leaves the hunt group for its new destination. It relies on
// the action stored in the context, not on data in the SETUP.
int CstaAHuntGroupRedirectSetup(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAHuntGroupRedirectSetup";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    const int32_t action = side.m_mlhgAction;
    // While the stored action is still an initial one, no destination has been decided, so the
    // SETUP is passed over.
    if (action == MLHG_ACTION_INIT || action == MLHG_ACTION_INIT_REQUEUE_MANUAL)
        return CSTA_NO_STATE_CHANGE;
    if (!rdAtOutgoingHalfCall(distributor))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action=%s.", kH, CstaMlhgActionToStr(action));
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    // An overflow or night service action gives cause 31; a plain hunt gives 28.
    rdDiverted(side, rdOverflowOrNight(action) ? kRdCauseOverflow : kRdCauseRedirected, CSTA_B_PARTY,
               CSTA_STATE_CONNECTED, kH);
    huntrouting::changeFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
    return CSTA_A_ORIGINATED;
}

// The B-side counterpart of CstaAHuntGroupRedirectInfo. It reports with alerting, queued or null
// connection states where the A side uses connected, and it shifts the device roles so that the
// later SETUP finds the group as the diverting device.
int CstaBHuntGroupRedirectCstaInfo(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHuntGroupRedirectCstaInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: pDistributor NULL.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    // Checked before the decision is fetched, because that fetch works from the distributor.
    if (!d->get_current_event())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: pCstaInfoEvent NULL.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    sCstaMLHGData data{};
    const int rc = CstaGetMlhgInfo(data, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Error=%d retrieving MLHGInfo.", kH, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action=%s.", kH, CstaMlhgActionToStr(data.m_MLHGAction));
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_INIT:
    {
        huntrouting::changeFlags(side, CSTA_CONSUME, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Consume cstaInfo.", kH);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        cMsgSubDn destination{};
        destination.setDn(huntrouting::dnOf(side, CSTA_NEW_DESTINATION));
        cMsgSubDn viewer{};
        // The new destination's display is formatted as seen by the B party. The stored display is
        // replaced only if formatting succeeds; otherwise the one taken over from the routing
        // device remains.
        viewer.setDn(huntrouting::dnOf(side, CSTA_B_PARTY));
        sCisDisplayInfo formatted{};
        if (svcUtility::getFormattedDisplay(destination, false, viewer, formatted))
            side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
        // The initial cause 17 is only a proposal here: CstaCheckForForwarding has the final say
        // on the cause sent.
        rdDiverted(side, CstaCheckForForwarding(kRdCauseHuntGroupInit), CSTA_B_PARTY, CSTA_STATE_NULL, kH);
        // While this flag stays set, CstaBHuntGroupRedirectSetup sends no Diverted event. The
        // hunt, queue and overflow decisions below clear it, which lets the following SETUP report
        // the next diversion.
        huntrouting::changeFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
        return CSTA_NO_STATE_CHANGE;
    }
    case MLHG_ACTION_HUNT:
        rdDelivered(side, kRdCauseArrived, CSTA_ROUTING_DEVICE, CSTA_STATE_ALERTING, kH);
        // The roles move one step along only after Delivered: the group becomes the B party and
        // the chosen destination becomes the new destination.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        huntrouting::changeFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_B_HUNT_GROUP_ROUTING;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL:
        // Set before both events are built, as the device they report is the group and not a
        // station.
        side.m_deviceType = kRdDeviceGroup;
        rdDelivered(side, kRdCauseArrived, CSTA_ROUTING_DEVICE, CSTA_STATE_ALERTING, kH);
        // Queued follows Delivered for the same device; automatic queueing carries cause 29 and
        // manual queueing 30. The group becomes the B party only after both.
        rdQueued(side, data.m_MLHGAction == MLHG_ACTION_QUEUE ? kRdCauseQueued : kRdCauseQueuedManual,
                 CSTA_ROUTING_DEVICE, CSTA_STATE_QUEUED, kH);
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        huntrouting::changeFlags(side, CSTA_CONSUME, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_HUNT_GROUP_QUEUED;
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    case MLHG_ACTION_NIGHTSVC_AUTOMATIC:
        // The device roles are deliberately left alone here. The state is unchanged too, so the
        // SETUP that follows is handled by CstaBHuntGroupRedirectSetup, which moves them and sends
        // Diverted with the same cause.
        rdDelivered(side, kRdCauseOverflow, CSTA_B_PARTY, CSTA_STATE_ALERTING, kH);
        huntrouting::changeFlags(side, CSTA_CONSUME, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_NO_STATE_CHANGE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Info type ignored.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
}

// Reports the diversion from the group to its new destination on the B side, then makes that
// destination the B party. An overflow or night service destination with active one-number service
// takes a separate path that starts this service and ends in CSTA_IDLE.
int CstaBHuntGroupRedirectSetup(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHuntGroupRedirectSetup";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    const int32_t action = side.m_mlhgAction;
    if (action == MLHG_ACTION_INIT || action == MLHG_ACTION_INIT_REQUEUE_MANUAL)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action=%s.", kH, CstaMlhgActionToStr(action));
    if (!rdAtOutgoingHalfCall(distributor))
        return CSTA_NO_STATE_CHANGE;
    // Set when the diversion was already reported, so one diversion does not produce two Diverted
    // events.
    if (side.m_flags & CSTA_MLHG_PILOT_DN_DIVERTED_SENT)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Diverted not sent.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    const bool overflow = rdOverflowOrNight(action);
    const cMsgPubDn& destination = side.m_device[CSTA_ROUTING_DEST].deviceID;
    // All three conditions are needed; a plain hunt to a destination with one-number service
    // continues on the normal path below.
    if (overflow && IsCstaMonitored(destination) && IsONSIOActive(destination))
    {
        // The destination's one-number service takes the call on.
        if (rdOndIsPilot(side, CSTA_B_PARTY))
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Do not update the devices in context.", kH);
        else
        {
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        }
        side.m_deviceType = kRdDeviceGroup;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        rdDiverted(side, kRdCauseOverflow, CSTA_B_PARTY, CSTA_STATE_NULL, kH);
        // Marks the call as being forwarded, with the overflow cause as forward type, before the
        // one-number service is started below.
        huntrouting::changeFlags(side, CSTA_FORWARD_IN_PROGRESS, 0);
        side.m_forwardType = kRdCauseOverflow;
        // Not checked for null because rdAtOutgoingHalfCall has already returned true for it. The
        // model is read again only for the trace.
        auto* d = static_cast<UceDistributor*>(distributor);
        uceModelID_t model = 0;
        eUceEventID event{};
        d->getPIC(model, event);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Start ONS for overflow or NSVC DN, PIC=%d.", kH, static_cast<int>(model));
        d->start_service(kRdOnsModel);
        rdFlags2(side, CSTA2_DONT_TERMINATE, 0);
        CstaUpdateLRDAndOrigCalledDispInfo(true);
        return CSTA_IDLE;
    }
    side.m_deviceType = kRdDeviceGroup;
    // With one-number service active on the B party and a pilot as its OND, the B party itself
    // stays the active device. Otherwise the group becomes both active device and B party, and the
    // routing destination becomes the new destination.
    if (IsONSIOActive(side.m_device[CSTA_B_PARTY].deviceID) && rdOndIsPilot(side, CSTA_B_PARTY))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Do not update the devices in context.", kH);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    }
    else
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    }
    side.m_currentCstaCause = overflow ? kRdCauseOverflow : kRdCauseRedirected;
    {
        cCstaEvtDiverted diverted(1, side.m_localSide);
        if (!diverted.sendCstaEventMsg(CSTA_STATE_NULL))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", kH);
    }
    CstaUpdateLRDAndOrigCalledDispInfo(true);
    // Must come after the Diverted event, which still needs the diverting device. For example,
    // with group 500 and destination 512 the event is sent with B party 500 and new destination
    // 512, and then 512 becomes the B party, which the address complete handler names in its
    // Delivered event.
    CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
    huntrouting::changeFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
    return CSTA_NO_STATE_CHANGE;
}

// Reports that the call has reached the new destination. It returns CSTA_DELIVERED even when the
// event is postponed, and CSTA_B_HUNT_GROUP_IDLE when CSTA is not active on the destination.
int CstaBHuntGroupRedirectAddrCompl(void* /*event*/, void* /*distributor*/)
{
    constexpr const char* kH = "CstaBHuntGroupRedirectAddrCompl";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    if (!IsCstaActive(huntrouting::dnOf(side, CSTA_ROUTING_DEST)))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No CSTA on new routing destination.", kH);
        return CSTA_B_HUNT_GROUP_IDLE;
    }
    // The group was the reported device type up to the diversion; from here the call is at a
    // station.
    side.m_deviceType = kRdDeviceStation;
    side.m_currentCstaCause = rdOverflowOrNight(side.m_mlhgAction) ? kRdCauseOverflow : kRdCauseRedirected;
    const bool transfer = (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER);
    // During a blind transfer or seamless handover, Delivered is sent now only if the call already
    // carries the merged indication. Otherwise the event, the key id and the device roles are all
    // left alone.
    if (!transfer || UceRWcontext->checkStatusIndication3(kRdInd3CallMergedA))
    {
        // A key id already present is kept; only an empty one is fetched from the call.
        if (rdKeyIdEmpty(side, CSTA_B_PARTY))
        {
            rdSaveKeyIdFromCall(side);
            cMsgSubDn prime{};
            // A non-zero return counts as success. If the prime number differs from the B party's
            // own, for example prime 4001 while 4002 is called, the call is at a secondary line
            // and the flag records that.
            if (UceRWcontext->getPrimeDn(prime, 1) != 0 && !prime.getDn().empty() &&
                std::string(prime.getDn()) != std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()))
            {
                rdFlags2(side, CSTA2_SECLINE_ADDRCOMPL_RECVB, 0);
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTA2_SECLINE_ADDRCOMPL_RECVB set.", kH);
            }
        }
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        {
            cCstaEvtDelivered delivered(1);
            if (!delivered.sendCstaEventMsg(CSTA_STATE_ALERTING))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: DELIVERED not sent.", kH);
        }
        // Replacing the B party can bring in a device entry without a key id, which is why the
        // emptiness check is made a second time after the event.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
        if (rdKeyIdEmpty(side, CSTA_B_PARTY))
            rdSaveKeyIdFromCall(side);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: BT/SST wait for CT_COMP to report Delivered", kH);
    return CSTA_DELIVERED;
}

// Works on the current message held in globals rather than on the event argument. CSTA information
// is unwrapped and may change the state; progress information is processed but leaves it
// unchanged.
int CstaHuntGroupRedirectCmsInfo(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaHuntGroupRedirectCmsInfo";
    if (!g_pCstaSvcCtx)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    // The message must hold a complete cUceCmsInfo, since the copy below takes the full size of
    // the structure.
    if (!message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    // The handlers work on a private copy that is freed on every return path.
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    switch (cms->m_indication)
    {
    case CMS_IND_CSTA_INFO: return rdCmsCstaInfo(*cms, distributor);
    case CMS_IND_PROGRESSB: CstaProcessCMSInfoProgressB(); return CSTA_NO_STATE_CHANGE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CmsInfo no interest.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
}

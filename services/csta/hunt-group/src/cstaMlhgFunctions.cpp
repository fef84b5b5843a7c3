// The hunt-group record that the hunt-group service sends as CSTA
// information, applied to the side's device roles and flags, and the
// hunt-group queries.
#include <cstring>
#include <string>

#include "CstaCallId.h"
#include "CstaCallLookups.h"
#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaHold.h"
#include "CstaHuntGroupStates.h"
#include "CstaMessageAccess.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcUtility.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "XlaEpInfo.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Two paths bring a hunt-group record into the context of the current side, reached through
// g_pCstaSvcCtx. The CstaGetMlhgInfo forms copy the record out and adjust device roles and flags
// without sending events, while CstaCMSInfoForMLHG also sends the CSTA events that the action
// calls for and returns the resulting state. Events are built from side numbers alone, so the
// cause and the device roles have to be in the context before each send. Because the same role
// table is both read and overwritten along the way, the order of the assignments matters. The
// remaining functions answer endpoint queries or prepare redirection and transfer data.
constexpr const char* kSrc = "cstaMlhgFunctions";
// The target is zeroed first and the copy stops one byte short, so a 200-byte record would take
// 199 bytes and keep a zero in byte 200.
constexpr size_t kMlhgCopied = sizeof(sCstaMLHGData) - 1;  // the last byte stays 0
constexpr size_t kMlhgNumberMax = 127;

// Bits are set first and cleared second, so a bit named in both masks ends up cleared. With flags
// 0x1, set 0x6 and clear 0x2 the result is (0x7 and not 0x2), which is 0x5. Passing 0 for either
// mask leaves that half without effect.
void mlhgFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void setRole(int32_t role, const char* number)
{
    cMsgSubDn dn;
    dn.setDn(number);
    CstaSetDeviceInfo(role, dn, nullptr, nullptr);
}

// The common steps of both forms. `eventForm`: the destination's display is
// taken from its translation and the manual-queue mark may be cleared.
void applyMlhg(sCstaaPcSpecificData& side, sCstaMLHGData& data, bool eventForm)
{
    // The destination is used as a C string below, so it is terminated here whatever the sender
    // filled in. A number that takes up the whole field loses its last character.
    data.m_newDestination[sizeof data.m_newDestination - 1] = '\0';
    const std::string pilot(data.m_pilotDn.getDn());
    setRole(CSTA_ROUTING_DEVICE, pilot.c_str());
    const int32_t action = data.m_MLHGAction;
    // For these two dequeue actions the routing destination keeps its earlier value, and the
    // phone-type look-up at the end then works on that earlier number.
    if (action != MLHG_ACTION_DEQUEUE_NONMLHG && action != MLHG_ACTION_DEQUEUE_OND)
        setRole(CSTA_ROUTING_DEST, data.m_newDestination);
    if (action == MLHG_ACTION_QUEUE_OVERFLOW || action == MLHG_ACTION_NIGHTSVC_MANUAL)
    {
        // The overflow or night-service target is shown as the translation
        // presents it.
        XLA::XlaTransReplyMsg reply;
        sUceDisplayInfo display;
        display.init();
        // The number is copied out of the table because the translated one is written over the
        // same role two statements later.
        const std::string dn(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn());
        CstaTranslateDNForFQN(dn.c_str(), reply, display, false, CSTA_LAST_DEVICE);
        CstaSetDeviceInfo(CSTA_ROUTING_DEST, display.m_number, nullptr, false);
        // The reply was filled by the translation just above, so this has to follow it. It also
        // follows the role update, so that the forwarded-to display is the last one written.
        if (eventForm)
            CstaGetForwardedToDisplayInfo(reply, side.m_device[CSTA_ROUTING_DEST].m_display);
    }
    // The one-number device is known as a pilot by its own number: its
    // fully qualified form never matches a pilot.
    char bOnd[129] = {};
    side.m_device[CSTA_B_PARTY].OND.getDnUri(bOnd, sizeof bOnd);
    // An empty number is settled here without a pilot check.
    const bool bOndIsPilot = bOnd[0] != '\0' && svcUtility::CheckForMLHGPilot(bOnd);
    // Three outcomes are possible. Manual queueing with a B party that is no pilot sets the mark.
    // In the event form, the actions listed in the second branch clear it. Anything else,
    // including manual queueing with a pilot as B party, leaves the mark as it was, so it can
    // carry over from an earlier record.
    if (action == MLHG_ACTION_QUEUE_MANUAL && !bOndIsPilot)
    {
        mlhgFlags(side, CSTA_QUEUE_MANUAL_MODE, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: Set CSTA_QUEUE_MANUAL_MODE");
    }
    else if (eventForm && (action == MLHG_ACTION_QUEUE || action == MLHG_ACTION_REQUEUE ||
                           action == MLHG_ACTION_HUNT || action == MLHG_ACTION_QUEUE_OVERFLOW ||
                           action == MLHG_ACTION_NIGHTSVC_AUTOMATIC))
    {
        mlhgFlags(side, 0, CSTA_QUEUE_MANUAL_MODE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: UnSet CSTA_QUEUE_MANUAL_MODE");
    }
    side.m_mlhgAction = action;
    auto traceData = [&] {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: MLHGAction=%s, IsMLHGMember=%s, PilotDN=%s, NewDestination=%s",
                   CstaMlhgActionToStr(action), data.m_isMLHGMember ? "TRUE" : "FALSE", pilot.c_str(),
                   side.m_device[CSTA_ROUTING_DEST].deviceID.m_dn);
    };
    if (eventForm)
        traceData();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: Clearing CSTA_DEFLECT.");
    // These three marks are dropped for every action and in both forms, so none of them outlives
    // the arrival of a new hunt-group record.
    mlhgFlags(side, 0, CSTA_DEFLECT);
    mlhgFlags(side, 0, CSTA_YRVO_AUTOPILOT_HUNT_AGT);
    mlhgFlags(side, 0, CSTA_YRVO_PREFER_DESK_HUNT_AGT);
    if (!eventForm)
    {
        side.m_mlhgAction = action;
        traceData();
    }
    const std::string destination(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn());
    // The stored phone type is read only for a destination that is CSTA active. In every other
    // case, and when the read fails, m_phoneType keeps the value it had before.
    if (!destination.empty() && IsCstaActive(destination))
    {
        SDAL::sCstaSvcData record;
        // The key is cut to one less than the field size, which leaves room for the terminator.
        uceSetText(record.m_hdr.m_dn, sizeof record.m_hdr.m_dn, destination.substr(0, SDAL::SDAL_DN_SIZE - 1));
        record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
        const int rc = SDAL::SdalSvcDataModifier::readCstaServiceData(record);
        if (rc == SDAL::SDAL_OK)
        {
            side.m_phoneType = record.m_phoneType;
            // The failure branch that follows only traces, and only for a call that has a trace
            // id. It checks that the code lies between 0 and 3 before indexing the text table, and
            // prints a question mark otherwise.
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: CSTA PhoneType=%d for routing destination=%s.",
                       side.m_phoneType, destination.c_str());
        }
        else if (UceRWcontext && UceRWcontext->getCallTraceId() != 0)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: readServiceData failed (%s), RC=%s, DN=%s.",
                       CstaCtxToStr(&UceCurrCtxname), rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?",
                       destination.c_str());
    }
}
}  // namespace

// Reads the record from the distributor's current event and applies it. The output is zeroed
// before any check, so on each error return the caller holds an empty record rather than old data.
// The untyped pointer is cast straight to UceDistributor, so it must have been made from a pointer
// of that type.
int CstaGetMlhgInfo(sCstaMLHGData& out, void* distributor)
{
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!d)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: pDistributor NULL.");
        return CSTA_MLHG_NO_DISTRIBUTOR;
    }
    // The dynamic cast also yields null when the current event is of another class, so the
    // no-event result covers both a missing and an unsuitable event.
    auto* event = dynamic_cast<UceCallEvent*>(d->get_current_event());
    if (!event)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: pCstaInfoEvent NULL.");
        return CSTA_MLHG_NO_EVENT;
    }
    int32_t kind = 0;
    // The kind is the first four bytes of the event data. Copying it avoids assuming that the byte
    // buffer is aligned for an integer.
    std::memcpy(&kind, event->get_data(), sizeof kind);
    if (kind != CSTAINFO_TYPE_MLHG)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgInfo: CSTAInfo not from MLHG.");
        return CSTA_MLHG_NOT_MLHG;
    }
    std::memcpy(static_cast<void*>(&out), event->get_data() + offsetof(sCstaInfoData, m_data), kMlhgCopied);
    // Without a service context the record is still handed back and the result is still OK; just
    // the roles and flags are not touched.
    if (g_pCstaSvcCtx)
        applyMlhg(*g_pCstaSvcCtx, out, true);
    return CSTA_MLHG_OK;
}

// This form takes information the caller already holds and reports no status. When the information
// or the service context is missing, the output is all zero, so unlike the event form it returns
// no record without a context.
void CstaGetMlhgInfo(sCstaMLHGData& out, const sCstaInfoData* info)
{
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    if (!info || !g_pCstaSvcCtx)
        return;
    std::memcpy(static_cast<void*>(&out), info->m_data, kMlhgCopied);
    applyMlhg(*g_pCstaSvcCtx, out, false);
}

namespace
{
// Declared ahead because the public query below calls it, while its body follows later in the same
// unnamed namespace.
sCstaAsked askAcdCallDistribution(const std::string& device, bool fromCallContext);
}  // namespace

// With fromCallContext set, the device only has to be non-empty: the endpoint then comes from the
// call's internal display, not from this number. That is why this path goes around the kept
// look-ups, which are keyed by the number. The key is cut to 127 characters exactly as the alias
// in the request is, so a kept answer belongs to the number that was really asked.
bool CstaIsACDCallDistributionDevice(const std::string& device, bool fromCallContext)
{
    if (device.empty())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: Input device is empty");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: Input device = %s", device.c_str());
    // An address named by the caller is asked once per call.
    if (!fromCallContext)
        return CstaKeptLookup(eCstaLookup::AcdCallDistribution, device.substr(0, kMlhgNumberMax),
                              [&] { return askAcdCallDistribution(device, false); });
    return askAcdCallDistribution(device, true).m_answer;
}

namespace
{
// The answer is read from the data when the endpoint look-up worked (found
// or not).
sCstaAsked askAcdCallDistribution(const std::string& device, bool fromCallContext)
{
    XLA::XlaEpInfoRequestMsg request;
    XLA::XlaEpInfoReplyMsg reply;
    if (!fromCallContext)
        request.addAlias(device.substr(0, kMlhgNumberMax).c_str());
    else
    {
        sUceDisplayInfo internal;
        internal.init();
        // Reached when there is no call context or it has no internal display; the end point is
        // then unknown and no request is sent.
        if (!UceRWcontext || !UceRWcontext->getInternalDisplay(internal, 1))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: getInternalDisplay failure.");
            return {};
        }
        request.m_epId = internal.m_number.m_endpointId;
    }
    uceSetText(request.m_requester, sizeof request.m_requester, My_alias_with_backup);
    // Only a result of 1 counts as a completed look-up. A non-zero return code inside the reply
    // still counts as completed, but the attribute bit is then not consulted.
    const bool read = XLA::xlaGetEpInfo(request, reply) == 1;
    if (read && reply.m_returnCode == 0 && (reply.m_attributes4 & XLA::EP_ATTR4_ACD_CALL_DISTRIBUTION))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaIsACDCallDistributionDevice: The input device is an ACD Call Distribution one.");
        return {true, true};
    }
    // The second value separates a real "no" from a failed look-up: a completed read without the
    // attribute gives false and true, a failed read gives false and false.
    return {false, read};
}
}  // namespace

// Maps 0 and 1 to 3, and 3 to 2. Every other input gives 0; the listed values from -3 to 4 differ
// from the default just in the trace text, so a caller cannot tell the two apart.
int CstaGetMlhgTermType(int endpointType)
{
    switch (endpointType)
    {
    case 0:
    case 1:
        return 3;
    case 3:
        return 2;
    case -3:
    case -2:
    case -1:
    case 2:
    case 4:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgTermTyp: Invalid type.");
        return 0;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetMlhgTermType: Undefined type.");
        return 0;
    }
}

namespace
{
// These values go into m_currentCstaCause right before an event is sent. The field holds one cause
// at a time, so each event in a sequence needs its own assignment first.
constexpr int32_t kMcmCauseRedirected = 17;
constexpr int32_t kMcmCauseOverflow = 21;
constexpr int32_t kMcmCauseOffered = 27;
constexpr int32_t kMcmCauseDistributed = 28;
constexpr int32_t kMcmCauseQueued = 29;
constexpr int32_t kMcmCauseQueuedManual = 30;
constexpr int32_t kMcmCausePilotQueued = 49;
constexpr int32_t kMcmCauseBusy = 15;
constexpr int32_t kMcmCauseBearer = 74;
constexpr int32_t kMcmCauseIntercept = 84;
// A single bit, number 26, passed as event information with QUEUED when the local side is holding.
constexpr uint32_t kMcmAllowRetrieveFromQueue = 0x4000000;

// The role's one-number device is a hunt-group pilot, known by its own
// number (its fully qualified form never matches a pilot).
bool pilotOnd(const sCstaaPcSpecificData& side, int32_t role)
{
    char ond[129] = {};
    side.m_device[role].OND.getDnUri(ond, sizeof ond);
    return ond[0] != '\0' && svcUtility::CheckForMLHGPilot(ond);
}

// Builds an event from the given side numbers and sends it at once. A failed send is only
// reported, so the caller carries on with the rest of its sequence and its flag changes.
template <typename Builder, typename... Args>
void mcmSend(int32_t state, const char* what, Args... args)
{
    Builder b(args...);
    if (!b.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCMSInfoForMLHG: %s not sent.", what);
}

// Kept apart from mcmSend because the event information has to be set between building the event
// and sending it. The holding argument is separate from the state, as the requeue case sends a
// connected state while the party may be on hold.
void queuedEvent(sCstaaPcSpecificData& side, int32_t state, bool holding)
{
    cCstaEvtQueued queued(side.m_remoteSide);
    if (holding)
    {
        queued.setEventInfo(kMcmAllowRetrieveFromQueue);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: Setting Event Info ALLOW_RETRIEVE_FROM_Q");
    }
    if (!queued.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaCMSInfoForMLHG: QUEUED not sent.");
}

// The test reads this side's flags, but the mark is set in the contexts of both sides.
void markTransferToMlhg(const sCstaaPcSpecificData& side)
{
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
}
}  // namespace

// Puts the first device in place of the party facing the local side, and the second into the new
// destination. With local side 0 the B party is replaced, otherwise the A party.
void CstaUpdateHGDevicesOfCMS(const sCstaDeviceInfo& party, const sCstaDeviceInfo& newDestination)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    // Copies first: the entries may be roles of this very table.
    const sCstaDeviceInfo first = party;
    const sCstaDeviceInfo second = newDestination;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateHGDevicesOfCMS: calledDevice=%s, associatedDevice=%s.)", first.deviceID.m_dn,
               second.deviceID.m_dn);
    // Writing straight from the references could change the second source: if party referred to
    // the new-destination entry, it would already be overwritten when the next line reads it.
    side->m_device[CSTA_NEW_DESTINATION] = second;
    side->m_device[side->m_localSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY] = first;
    if (side->m_localSide == 0)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateHGDevicesOfCMS: New B_PARTY=%s, NEW_DESTINATION=%s", first.deviceID.m_dn,
                   second.deviceID.m_dn);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateHGDevicesOfCMS: New A_PARTY=%s, NEW_DESTINATION=%s.", first.deviceID.m_dn,
                   second.deviceID.m_dn);
}

// Roles, displays and the active flag are updated for every action; the switch then sends the
// events. The result is the state to move to, or CSTA_NO_STATE_CHANGE, which also covers a null
// event or a missing context. Events go to the remote side.
int CstaCMSInfoForMLHG(const UceCallEvent* event)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !event)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    sCstaMLHGData data{};
    std::memcpy(static_cast<void*>(&data), event->get_data() + offsetof(sCstaInfoData, m_data), sizeof data);
    data.m_newDestination[sizeof data.m_newDestination - 1] = '\0';
    side.m_mlhgAction = data.m_MLHGAction;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: CMSInfo with MLHG type(%s)", CstaMlhgActionToStr(data.m_MLHGAction));
    mlhgFlags(side, CSTA_CMS_ACTIVE, 0);
    sSynchronizationData syncBuffer;
    // The synchronization data may be absent, so each later use tests the pointer first.
    const sSynchronizationData* sync = CstaGetCmsSyncData(syncBuffer);
    sCisDisplayInfo formatted{};
    bool haveDisplay = false;
    const std::string pilot(data.m_pilotDn.getDn());
    if (!pilot.empty())
    {
        setRole(CSTA_ROUTING_DEVICE, pilot.c_str());
        if (sync && svcUtility::getFormattedDisplay(sync->internalDisplay, sync->externalDisplay, side.m_localSide, true,
                                                    formatted, false))
        {
            side.m_device[CSTA_ROUTING_DEVICE].m_display = formatted;
            haveDisplay = true;
        }
        CstaTraceDeviceInfoRole(CSTA_ROUTING_DEVICE);
    }
    if (data.m_newDestination[0] != '\0')
    {
        setRole(CSTA_ROUTING_DEST, data.m_newDestination);
        // The display formatted for the pilot is reused here. An empty pilot number or a failed
        // formatting therefore leaves the destination with the display setRole gave it.
        if (sync && haveDisplay)
            side.m_device[CSTA_ROUTING_DEST].m_display = formatted;
        CstaTraceDeviceInfoRole(CSTA_ROUTING_DEST);
    }
    const int32_t other = side.m_remoteParty;
    const int32_t otherSide = side.m_remoteSide;
    // Taken once before any event is sent, so all events of a sequence agree on whether the local
    // side holds the call.
    const int32_t holdState = CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_INIT:
        side.m_deviceType = 1;
        mlhgFlags(side, CSTA_MLHG_CALL, 0);
        markTransferToMlhg(side);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_INIT_REQUEUE_MANUAL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: Requeue (Call deflected back to the same Pilot)");
        side.m_deviceType = 1;
        mlhgFlags(side, CSTA_MLHG_CALL, 0);
        side.m_currentCstaCause = kMcmCauseRedirected;
        markTransferToMlhg(side);
        // The pilot becomes its own new destination, so DIVERTED points back to the queue the call
        // came from.
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        mcmSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", otherSide, side.m_localSide);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_HUNT:
    case MLHG_ACTION_HUNT_PARALLEL_RING:
        if (data.m_naaTimerEnabled)
            side.m_flags2 |= CSTA2_MLHG_NAA_TIMER_ON;
        else
            side.m_flags2 &= ~CSTA2_MLHG_NAA_TIMER_ON;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: MLHG NAA Timer=%s.", data.m_naaTimerEnabled ? "enabled" : "disabled");
        mlhgFlags(side, CSTA_MLHG_CALL, 0);
        if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        {
            CstaSetInBothContexts(CSTA_TRANSFER_TO_MLHG);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: Set TRANSFER_TO_MLHG flag.");
        }
        // Without a destination there is no member to offer the call to; the timer and call flags
        // above are still updated, but nothing is sent.
        if (data.m_newDestination[0] == '\0')
            return CSTA_NO_STATE_CHANGE;
        side.m_currentCstaCause = (side.m_flags & CSTA_INTERCEPT_TO_MLHG) ? kMcmCauseIntercept : kMcmCauseOffered;
        // The remote party is saved as the transferring device before the next step may overwrite
        // it with the new destination.
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, other);
        if (side.m_device[CSTA_NEW_DESTINATION].deviceID.m_dn[0] != '\0')
            CstaSetDeviceInfo(other, CSTA_NEW_DESTINATION);
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mcmSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", otherSide);
        // DELIVERED above still describes the earlier destination. Now the pilot takes the party's
        // place and the member becomes the new destination, so DIVERTED reports the call moving
        // from pilot to member. The active device is assigned again afterwards because the party
        // entry may have changed.
        CstaUpdateHGDevicesOfCMS(side.m_device[CSTA_ROUTING_DEVICE], side.m_device[CSTA_ROUTING_DEST]);
        side.m_currentCstaCause = kMcmCauseDistributed;
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mcmSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", otherSide, side.m_localSide);
        mlhgFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
        return CSTA_TRANSFERRING;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL:
    {
        mlhgFlags(side, CSTA_MLHG_CALL, 0);
        // The pilot test picks both causes. With a pilot as B party, DELIVERED carries 17 and
        // QUEUED 49. Otherwise DELIVERED carries 27, and QUEUED carries 29 for the automatic queue
        // or 30 for the manual one.
        const bool pilotB = pilotOnd(side, CSTA_B_PARTY);
        const int32_t queuedCause = pilotB ? kMcmCausePilotQueued
                                           : (data.m_MLHGAction == MLHG_ACTION_QUEUE ? kMcmCauseQueued : kMcmCauseQueuedManual);
        side.m_currentCstaCause = pilotB ? kMcmCauseRedirected : kMcmCauseOffered;
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mcmSend<cCstaEvtDelivered>(holdState, "DELIVERED", otherSide);
        side.m_currentCstaCause = queuedCause;
        // This overwrites the pilot stored near the top of the function, so it must come after
        // DELIVERED and before QUEUED.
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, other);
        queuedEvent(side, holdState, holdState == CSTA_STATE_HOLD);
        if (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)
            CstaUnsetSeamlessHandoverIndications();
        return holdState == CSTA_STATE_HOLD ? CSTA_HOLDING : CSTA_HUNT_GROUP_QUEUED;
    }
    case MLHG_ACTION_QUEUE_OVERFLOW:
        side.m_deviceType = 3;
        // DIVERTED is sent only if the call had already been delivered; in other states the
        // overflow is announced by DELIVERED alone.
        if (side.m_currentState == CSTA_DELIVERED)
        {
            side.m_currentCstaCause = kMcmCauseOverflow;
            CstaSetDeviceInfo(CSTA_ACTIVE, other);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
            mcmSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", otherSide, side.m_localSide);
        }
        side.m_currentCstaCause = pilotOnd(side, other) ? kMcmCauseQueued : kMcmCauseOffered;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_ROUTING_DEVICE);
        mcmSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", otherSide);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_DEQUEUE:
    case MLHG_ACTION_DEQUEUE_PARALLEL_RING:
        side.m_currentCstaCause = pilotOnd(side, CSTA_B_PARTY) ? kMcmCauseRedirected : kMcmCauseDistributed;
        if (sync)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: assocDeviceInfo.type=%d", sync->associatedDevice.m_type);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, sync);
            // The display is set after the synchronization data has filled the role, so that the
            // routing destination's display is the one that stays.
            side.m_device[CSTA_NEW_DESTINATION].m_display = side.m_device[CSTA_ROUTING_DEST].m_display;
            if (sync->associatedDevice.m_type == 1 || sync->associatedDevice.m_type == 3)
            {
                CstaSetOndDeviceInDeviceRole(CSTA_NEW_DESTINATION, &sync->associatedDevice);
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: Setting Ond in NEW_DESTINATION");
            }
        }
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mcmSend<cCstaEvtDiverted>(holdState, "DIVERTED", otherSide, side.m_localSide);
        mlhgFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_DEQUEUE_NONMLHG:
    case MLHG_ACTION_DEQUEUE_OND:
        // The call leaves hunt-group handling here, so its mark is removed and no event is sent;
        // the returned state leads on to the redirect.
        mlhgFlags(side, 0, CSTA_MLHG_CALL);
        return CSTA_HUNT_GROUP_REDIRECT;
    case MLHG_ACTION_REQUEUE:
    case MLHG_ACTION_REQUEUE_MANUAL:
    case MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER:
        // Requeueing sends four events in a fixed order: FAILED with cause 15, or 74 for the
        // bearer action, then DIVERTED with 17, DELIVERED with 27 and QUEUED with 30. The device
        // updates between them belong to the next event, so moving one changes what is reported.
        // Cause 30 is used for all three actions, the plain requeue included.
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mlhgFlags(side, CSTA_MLHG_CALL, 0);
        side.m_currentCstaCause =
            data.m_MLHGAction == MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER ? kMcmCauseBearer : kMcmCauseBusy;
        mcmSend<cCstaEvtFailed>(CSTA_STATE_FAILED, "FAILED", otherSide);
        side.m_currentCstaCause = kMcmCauseRedirected;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        mcmSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", otherSide, side.m_localSide);
        CstaUpdateHGDevicesOfCMS(side.m_device[CSTA_ROUTING_DEVICE], side.m_device[CSTA_ROUTING_DEST]);
        side.m_currentCstaCause = kMcmCauseOffered;
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mcmSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, "DELIVERED", otherSide);
        side.m_currentCstaCause = kMcmCauseQueuedManual;
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, other);
        queuedEvent(side, CSTA_STATE_CONNECTED, holdState == CSTA_STATE_HOLD);
        if (otherSide == 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: A side transfer occurred, Set B_PARTY to CSTA_CALLING");
            // Done after the last event, so the four events above still see the B party as the
            // device update left it.
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_CALLING);
        }
        // The routing device was replaced by the remote party just before QUEUED, so the new
        // destination ends as that party and no longer as the member number set by the device
        // update.
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        mlhgFlags(side, CSTA_MLHG_PILOT_DN_DIVERTED_SENT, 0);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_REROUTING_FAILURE:
        side.m_currentCstaCause = kMcmCauseRedirected;
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_ACTIVE, other);
        mcmSend<cCstaEvtDiverted>(CSTA_STATE_NULL, "DIVERTED", otherSide, side.m_localSide);
        // The other diverting cases that touch this mark set it; a failed rerouting takes it back,
        // after DIVERTED has gone out with the null state.
        mlhgFlags(side, 0, CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
        return CSTA_NO_STATE_CHANGE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCMSInfoForMLHG: MLHG Info type ignored.");
        return CSTA_NO_STATE_CHANGE;
    }
}

// Reports that a member answered a parallel-ringing call. The answering member comes from the
// synchronization data; without it DIVERTED is still sent, with whatever new destination the
// context already holds.
int CstaCMSInfoForMLHGParallelCall()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaCMSInfoForMLHGParallelCall: CMSInfo with CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED.");
    mlhgFlags(side, CSTA_CMS_ACTIVE, 0);
    side.m_currentCstaCause = kMcmCauseDistributed;
    sSynchronizationData syncBuffer;
    if (const sSynchronizationData* sync = CstaGetCmsSyncData(syncBuffer))
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, sync);
        // Filling the role comes first, then the B party's display replaces the one it brought.
        side.m_device[CSTA_NEW_DESTINATION].m_display = side.m_device[CSTA_B_PARTY].m_display;
        const std::string shown(side.m_device[CSTA_NEW_DESTINATION].m_display.m_numInfo.m_number.getDn());
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaCMSInfoForMLHGParallelCall: Parallel HG member answering DN=CSTA_NEW_DESTINATION=%s, "
                   "CSTA_NEW_DESTINATION.displayNumber=%s",
                   side.m_device[CSTA_NEW_DESTINATION].deviceID.m_dn, shown.c_str());
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    mcmSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, "DIVERTED", side.m_remoteSide, side.m_localSide);
    return CSTA_NO_STATE_CHANGE;
}

// Passes on a local copy of the B party's number, so the role table itself is not changed. Without
// a service context nothing happens.
void CstaUpdateRedirectingForReQ()
{
    constexpr int32_t kRedirectingReasonRequeue = 15;
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    cMsgSubDn bParty;
    bParty.setDn(std::string(side->m_device[CSTA_B_PARTY].deviceID.getDn()));
    if (svcUtility::setRedirInfoForSubs(bParty, kRedirectingReasonRequeue, false))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateRedirectingForReQ: RedirectingParty %s", bParty.m_dn);
}

// The call id is derived from the first call context and the index in the buffered outgoing setup
// message. A missing call context and a missing setup both leave the pointer null and end in the
// same failure trace.
void CstaAInitiateBlindTransfer()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAInitiateBlindTransfer.");
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAInitiateBlindTransfer: Failed Generating CallId from Setup.");
        return;
    }
    CstaGenerateTransferCallId(setup->m_bt.m_firstCallContext, static_cast<int>(setup->m_bt.m_callIdIndex));
}

// If the message being handled is itself CSTA information, its data is first written into the
// event, because CstaGetMlhgInfo reads from the distributor's current event and not from the
// message. This works only when the event passed in is that current event. On false the output is
// zeroed and must not be used as a record.
bool CstaTakeQueuedMlhgInfo(const char* handler, void* event, void* distributor, sCstaMLHGData& out,
                            const char* record)
{
    if (const cCstaInformation* current = CstaGetCurrMsgCstaInfo())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Current Msg is CSTAInfo. Copy the data", handler);
        // The untyped pointer must have been made from a UceEvent pointer. A null event or one of
        // another class skips the copy, and the read below uses the data already there.
        if (auto* callEvent = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event)))
        {
            // Stops the build if the information structure ever outgrows the event buffer, since
            // the copy below has no check at run time.
            static_assert(sizeof(sCstaInfoData) <= UCE_EVENT_DATA_SIZE);
            std::memcpy(callEvent->get_data(), &current->m_cstaInfoData, sizeof(sCstaInfoData));
        }
    }
    const int rc = CstaGetMlhgInfo(out, distributor);
    if (rc != CSTA_MLHG_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving %s.", handler, rc, record);
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Action=%s.", handler, CstaMlhgActionToStr(out.m_MLHGAction));
    return true;
}

// HuntGroupQueued (25): the A side's handlers and the call-management
// information of both sides.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "cstaHuntGroupRoutingCommon.h"
#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaCmsProgressInfo.h"
#include "CstaCmsTransferInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHuntGroupQueued.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaMlhg.h"
#include "CstaCallId.h"
#include "CstaModels.h"
#include "CstaMlhgDeflect.h"
#include "CstaTimers.h"
#include "CstaYrvo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "CstaTransferResponse.h"
#include "SvcCmsUtility.h"
#include "SvcCstaUtility.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupQueued";

// The causes have two uses: 27, 28, 29 and 8 are stored in m_currentCstaCause, while 2, 3 and 30
// go to CstaSendPosAckResponseMsg with a positive answer. Cause 19, further down, is only compared
// against.
constexpr int32_t kQdCauseNormal = 2;
constexpr int32_t kQdCauseCleared = 3;
constexpr int32_t kQdCauseArrived = 27;
constexpr int32_t kQdCauseRedirected = 28;
constexpr int32_t kQdCauseQueued = 29;
constexpr int32_t kQdCauseDeflectAccepted = 30;
constexpr int32_t kQdReleaseCause = 16;
constexpr size_t kQdCompared = 128;
constexpr int32_t kQdDeviceTypeStation = 3;
constexpr unsigned kQdWaitCompleteMs = 5000;
constexpr int32_t kQdCauseNetworkTransfer = 8;
constexpr int32_t kQdCauseSst = 19;
constexpr int32_t kQdRecall = 3;
constexpr int32_t kQdRouteToIntercept = 4;
constexpr int32_t kQdCtNormal = 1;
// These three are byte offsets from the start of sUceMWCInfo, so they hold only while its layout
// does. A change to the members or packing of the structure must be carried over here by hand,
// because the compiler cannot notice the difference.
constexpr size_t kQdSecondCallAt = 1008;     // int32: 1 ordinary, 3 recall, 4 route to intercept
constexpr size_t kQdLocalTransferAt = 1017;  // not 1: the transfer leaves the switch
constexpr size_t kQdCtTypeAt = 1020;         // int32: 1 a normal (consultation) transfer
constexpr uint64_t kQdSecondLegAcm = 1ull << 19;  // first indicator word: the second leg's address complete

// Reads an int32 at a byte offset through memcpy, so neither the alignment of the offset nor the
// declared member type matters. The caller must keep at + 4 within sizeof(sUceMWCInfo), since
// nothing here checks it.
int32_t qdWord(const sUceMWCInfo& info, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

// Builds the event from args and sends it at once. The cause and the CSTA_ACTIVE device therefore
// have to be stored in the side before the call. A failed send is only traced, and the caller goes
// on to its next state regardless.
template <typename tEvent, typename... tArgs>
void qdSend(int32_t state, const char* handler, const char* what, tArgs... args)
{
    tEvent builder(args...);
    if (!builder.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: %s not sent.", handler, what);
}

// The buffered SETUP carries the blind-transfer mark.
bool qdSetupIsBlindTransfer(const cUceSetup& setup)
{
    return (setup.m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_BT_IND) != 0;
}

// A call transfer is processed only for a SETUP without the blind-transfer
// mark, or while the blind transfer is under way.
bool qdCallTransferApplies(const sCstaaPcSpecificData& side, const cUceSetup& setup)
{
    // One combination of the two is refused: a SETUP that carries the mark while
    // CSTA_BLIND_TRANSFER_IN_PROGRESS is not set in the side's flags.
    return !qdSetupIsBlindTransfer(setup) || (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS);
}

// The wrapped call event of call-management information (item 2): its id
// and data, within what the item holds.
bool qdWrappedEvent(const cUceCmsInfo& cms, UceEventHandle<UceCallEvent>& carried, int32_t& id)
{
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length));
    if (!item || length < sizeof id || !carried.get())
        return false;
    std::memcpy(&id, item, sizeof id);
    carried->set_event_id(static_cast<eUceEventID>(id));
    std::memset(carried->get_data(), 0, UCE_EVENT_DATA_SIZE);
    // The copy is bounded at both ends. An item of 24 bytes gives 4 to the id and 20 to the data,
    // with the rest left zero by the memset; an item longer than the event's data area is cut at
    // UCE_EVENT_DATA_SIZE.
    std::memcpy(carried->get_data(), item + sizeof id, std::min<size_t>(length - sizeof id, UCE_EVENT_DATA_SIZE));
    return true;
}

// Unwraps the carried event and lets the type of CSTA information choose the handler, whose result
// becomes the next state. A missing event, another event id or an unknown type leaves the call
// queued.
int qdCmsCstaInfo(const cUceCmsInfo& cms)
{
    constexpr const char* kH = "CstaHuntGroupQueuedCMSInfo";
    UceEventHandle<UceCallEvent> carried;
    int32_t id = 0;
    if (!qdWrappedEvent(cms, carried, id))
        return CSTA_NO_STATE_CHANGE;
    if (id != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: cmsMsg->m_indication == CMS_IND_CSTA_INFO, but event is not EvUCECstaInfo .", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    // The type is the first four bytes of the event data. The data area was zeroed before it was
    // filled, so a short item reads as type 0 rather than as leftover bytes.
    int32_t kind = 0;
    std::memcpy(&kind, carried->get_data(), sizeof kind);
    if (kind == CSTAINFO_TYPE_MLHG)
        return CstaCMSInfoForMLHG(carried.get());
    if (kind == CSTAINFO_TYPE_CALL_TRANSFER)
        return CstaCMSInfoForCallTransfer(carried.get());
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CstaInfoType=%s not handled in this state", kH, cmsSvcUtility::CstaInfoTypeToStr(kind));
    return CSTA_NO_STATE_CHANGE;
}

// The counterpart of the MWCInfo handlers for information that arrives inside a call-management
// message. One function serves both sides, so it takes its own side from m_localSide instead of
// passing a fixed 0 or 1.
int qdCmsMultiWay(sCstaaPcSpecificData& side, const cUceCmsInfo& cms)
{
    constexpr const char* kH = "CstaHuntGroupQueuedCMSInfo";
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CMS_IND_MWCI_INFO.", kH);
    UceEventHandle<UceCallEvent> carried;
    int32_t id = 0;
    if (!qdWrappedEvent(cms, carried, id))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No UCE event in CMSInfo(CMS_IND_MWCI_INFO).", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    if (id != EvUCEMWCInfoA && id != EvUCEMWCInfoB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Not MWCInfo.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    // The information whole (what the item lacks reads as zero).
    static sUceMWCInfo info;
    // The structure is static and keeps its contents between calls. Without this clearing,
    // whatever the copy below does not cover would still hold the previous message.
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    std::memcpy(static_cast<void*>(&info), carried->get_data(), std::min(sizeof info, size_t{UCE_EVENT_DATA_SIZE}));
    if (info.m_multiWayCallInfoType != UCE_MWCI_CALL_TRANSFER)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No interest in this type of MWCInfo.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    // The second argument says which event brought the information, 0 for MWCInfoA and 1 for
    // MWCInfoB; the third says which side handles it. MWCInfoB handled on side 1 thus gives 1, 1,
    // and MWCInfoA on side 0 gives 0, 0.
    if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, id == EvUCEMWCInfoA ? 0 : 1, side.m_localSide == 1 ? 1 : 0, &info))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_CALL_TRANSFER.", kH);
    // The flag is read after the processing, so a change made there counts. While a blind transfer
    // is under way the call stays queued; otherwise the side waits for the answer to the transfer,
    // even when the processing failed.
    return (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
}
}  // namespace

// Turns the hunt group's decision about the queued call into events and a next state for the A
// side. Queue actions keep the call here, overflow and night service look at the new destination
// first, and the dequeue actions go back to CSTA_A_ORIGINATED.
int CstaAHuntGroupQueuedCstaInfo(void* event, void* distributor)
{
    constexpr const char* kH = "CstaAHuntGroupQueuedCstaInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    sCstaMLHGData data{};
    if (!CstaTakeQueuedMlhgInfo(kH, event, distributor, data, "MLHGInfo"))
        return CSTA_NO_STATE_CHANGE;
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_HUNT:
        // The second argument of changeFlags is the set of flags to switch on, the third the set
        // to switch off. The call is marked as a hunt group call even though the action itself is
        // rejected and the state stays.
        huntrouting::changeFlags(side, CSTA_MLHG_CALL, 0);
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: MLHG Action hunt (invalid).", kH);
        return CSTA_NO_STATE_CHANGE;
    case MLHG_ACTION_QUEUE:
    case MLHG_ACTION_QUEUE_MANUAL:
        huntrouting::changeFlags(side, CSTA_MLHG_CALL, 0);
        // Two events go out, DELIVERED with cause 27 and then QUEUED with cause 29. Each takes the
        // cause and the active device stored just before it, so the store, copy and send steps
        // must stay together and in this order.
        side.m_currentCstaCause = kQdCauseArrived;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        qdSend<cCstaEvtDelivered>(CSTA_STATE_ALERTING, kH, "DELIVERED", 1);
        side.m_currentCstaCause = kQdCauseQueued;
        // The B party is kept as the routing device from here on. A later parallel-ring dequeue
        // compares that device with the routing destination.
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        qdSend<cCstaEvtQueued>(CSTA_STATE_CONNECTED, kH, "QUEUED", 1);
        return CSTA_HUNT_GROUP_QUEUED;
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        const std::string destination = huntrouting::dnOf(side, CSTA_NEW_DESTINATION);
        // A destination that is itself a hunt group pilot leads to the redirect state, since the
        // call enters another group; any other, or an empty one, is treated as an ordinary called
        // party. The empty check keeps an empty number away from the pilot lookup.
        if (!destination.empty() && svcUtility::CheckForMLHGPilot(destination.c_str()))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Overflow destination is MLHG pilot.", kH);
            return CSTA_HUNT_GROUP_REDIRECT;
        }
        return CSTA_A_ORIGINATED;
    }
    case MLHG_ACTION_DEQUEUE:
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        huntrouting::changeFlags(side, 0, CSTA_IGNORE_SETUP_MESSAGES);
        return CSTA_A_ORIGINATED;
    case MLHG_ACTION_DEQUEUE_NONMLHG:
        huntrouting::changeFlags(side, 0, CSTA_MLHG_CALL);
        return CSTA_A_ORIGINATED;
    case MLHG_ACTION_DEQUEUE_PARALLEL_RING:
        // At most the first 128 characters of each number are compared. Two empty numbers also
        // count as equal, and the display is then copied just the same.
        if (huntrouting::dnOf(side, CSTA_ROUTING_DEVICE).compare(0, kQdCompared, huntrouting::dnOf(side, CSTA_ROUTING_DEST), 0, kQdCompared) == 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s:CSTA_ROUTING_DEVICE is same as CSTA_ROUTING_DEST.Update display Info of "
                                        "CSTA_ROUTING_DEST to CSTA_ROUTING_DEVICE",
                       kH);
            // The copy runs from the routing device to the routing destination. It has to come
            // before the routing destination is taken over as the new destination below.
            side.m_device[CSTA_ROUTING_DEST].m_display = side.m_device[CSTA_ROUTING_DEVICE].m_display;
        }
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        side.m_currentCstaCause = kQdCauseRedirected;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        qdSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, kH, "DIVERTED", 1, side.m_localSide);
        return CSTA_A_ORIGINATED;
    default:
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed retrieving cstaInfo.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
}

// Answers a service request made for the caller while the call is queued. Each path sends one
// answer, positive or negative, and a request not listed here is refused with the generic
// operation error.
int CstaAHuntGroupQueuedRequest(void* event, void* distributor)
{
    constexpr const char* kH = "CstaAHuntGroupQueuedRequest";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    switch (CstaGetCurrentRequest())
    {
    case CSTA_REQ_DEFLECT:
        // The queued call is deflected on the B side.
        CstaSendPosAckResponseMsg(kQdCauseDeflectAccepted);
        return CSTA_NO_STATE_CHANGE;
    case CSTA_REQ_CLEARCONNECTION:
        // A release that cannot be raised is not reported as done.
        if (!CstaProcessClearConnection(event, distributor, kQdReleaseCause))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kQdCauseCleared);
        return CSTA_RELEASING;
    case CSTA_REQ_RECONNECTCALL:
        // The flag is set before the release is raised, so code reached from that release already
        // finds the reconnect marked. Unlike a plain clear, this request is answered positively
        // before the release, and the side goes to CSTA_RELEASING either way.
        huntrouting::changeFlags(side, CSTA_RECONNECT_IN_PROGRESS, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release and reconnect started from queued state.", kH);
        CstaSendPosAckResponseMsg(kQdCauseNormal);
        if (!CstaProcessClearConnection(event, distributor, kQdReleaseCause))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: release not raised.", kH);
        return CSTA_RELEASING;
    default: CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic"); return CSTA_NO_STATE_CHANGE;
    }
}

// Handles transfer information from the A side's own event. The three request types pass 0, 0 to
// CstaProcessMWCInfo, for MWCInfoA seen on side A, and lead to waiting for the transfer response;
// other types change nothing.
int CstaAHandleQueuedMWCInfoA(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAHandleQueuedMWCInfoA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    // Only the CALL_TRANSFER case looks at the SETUP, but a missing one ends the handler for every
    // type, before the information is even fetched.
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: pSetupMsg NULL.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfo.", kH, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    switch (info.m_multiWayCallInfoType)
    {
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        if (!CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, 0, 0, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_BLIND_TRANSFER_REQ.", kH);
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER:
        // For a SETUP with the blind-transfer mark and no blind transfer under way, the
        // information is dropped here without being processed.
        if (!qdCallTransferApplies(side, *setup))
            return CSTA_NO_STATE_CHANGE;
        if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 0, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_CALL_TRANSFER.", kH);
        return (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) ? CSTA_NO_STATE_CHANGE : CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER_REQ:
        if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER_REQ, 0, 0, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_CALL_TRANSFER_REQ.", kH);
        return CSTA_WAIT_TRANSFER_RESP;
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// Handles answers about a transfer that come from the B side. Only a denial and the primary leg
// becoming active matter; the functions called for them choose the next state, and other types
// leave the call queued.
int CstaAHandleQueuedMWCInfoB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAHandleQueuedMWCInfoB";
    if (!g_pCstaSvcCtx)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", kH, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType == UCE_MWCI_CALL_TRANSFER_DENIED)
        return CstaProcessTransferResponse(UCE_MWCI_CALL_TRANSFER_DENIED, distributor);
    if (info.m_multiWayCallInfoType == UCE_MWCI_CT_ACTIVE_PRIMARY)
        return CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY);
    return CSTA_NO_STATE_CHANGE;
}

// Acts on one type alone, the permission for a transfer. A missing common context is tolerated:
// the mark for a transfer to an answered party is then not reset, and the rest still runs.
int CstaBHandleQueuedMWCInfoB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHandleQueuedMWCInfoB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error retrieving MWCInfoData RC=%d, ", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType != UCE_MWCI_CALL_TRANSFER_ALLOWED)
        return CSTA_NO_STATE_CHANGE;
    // This reset comes before the intercept test below, so it also takes effect for a call whose
    // state is then left as it is. A value of 1 leaves the mark as it was; it is not set here.
    if (info.m_mwciSpeData.m_transferResult.m_transferToAnswered != 1 && g_pCstaSvcCommonCtx)
    {
        g_pCstaSvcCommonCtx->m_transfer_to_answer = 0;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Set transfer_to_answer=false.", kH);
    }
    // An intercept to a manual hunt group keeps the call queued, so the permission must not reach
    // CstaProcessTransferResponse, whose result would replace the state.
    if (sidePtr->m_flags & CSTA_INTERCEPT_TO_MLHG)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: We have intercept to a manual MLHG. Don't change state.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    return CstaProcessTransferResponse(UCE_MWCI_CALL_TRANSFER_ALLOWED, distributor);
}

// Shared by both sides. It works on the global current message rather than on its arguments and
// copies that into a structure of its own, so the helpers never read the raw message buffer.
int CstaHuntGroupQueuedCMSInfo(void* /*event*/, void* /*distributor*/)
{
    constexpr const char* kH = "CstaHuntGroupQueuedCMSInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    // A message shorter than the structure would make the copy below read past its end. A longer
    // one is accepted, and only its first sizeof(cUceCmsInfo) bytes are used.
    if (!message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    switch (cms->m_indication)
    {
    case CMS_IND_CSTA_INFO: return qdCmsCstaInfo(*cms);
    case CMS_IND_MWCI_INFO: return qdCmsMultiWay(*sidePtr, *cms);
    case CMS_IND_PROGRESSB:
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CMS_IND_PROGRESSB.", kH);
        CstaProcessCMSInfoProgressB();
        return CSTA_NO_STATE_CHANGE;
    default: return CSTA_NO_STATE_CHANGE;
    }
}

// Common body of the B side's request handlers. The handler name only goes into the traces, while
// holding changes the error reported for an unregistered one-number device.
int CstaBQueuedRequest(void* event, void* distributor, const char* handler, bool holding)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !g_pCstaSvcCommonCtx)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    const int32_t request = CstaGetCurrentRequest();
    switch (request)
    {
    case CSTA_REQ_DEFLECT:
    case CSTA_REQ_DEFLECT_NO_REOFFER:
    case CSTA_REQ_DEFLECT_AUTO_ANSWER:
    {
        // A plain deflect stores 0 and the no-reoffer variant stores 1, while auto-answer leaves
        // the mark as it was. It is stored ahead of the media check, so it is also kept when the
        // deflect has to wait. The dequeue code reads it later to choose its request to the
        // one-number service.
        if (request != CSTA_REQ_DEFLECT_AUTO_ANSWER)
            g_pCstaSvcCommonCtx->m_no_ReOffer = request == CSTA_REQ_DEFLECT_NO_REOFFER ? 1 : 0;
        if (side.m_flags & CSTA_WAIT_CT_MEDIA_COMPLETE)
        {
            // A transfer of the call still renegotiates its media: the deflect
            // waits for it (answered from the wait state).
            CstaCreateTimer(CSTA_B_MODEL_ID, CSTA_EV_CSTA_TIMEOUT, kQdWaitCompleteMs);
            // No answer has been sent at this point. The timer of 5000 ms is created before the
            // state changes, so the wait state is left with a bound.
            return CSTA_B_WAIT_REQUEST_COMPLETE;
        }
        const int rc = CstaRequestDeflectOfQueuedCalls(event, distributor);
        if (rc != CSTA_DEFLECT_Q_SENT)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d sending request to MLHG.", handler, rc);
            // Only a holding caller tells the requester that the device is out of service. With
            // holding false the same result code is reported as the generic operation error.
            if (holding && rc == CSTA_DEFLECT_Q_UNREGISTERED_OND)
                CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceOutOfService");
            else
                CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        // Reached only after the request has gone to the hunt group, so a refused deflect leaves
        // the stored dialable device and the associated device alone. The call stays queued until
        // the group reports its decision.
        CstaKeepDeflectedOnd(side, true);
        CstaSendPosAckResponseMsg(kQdCauseDeflectAccepted);
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTA_REQ_CLEARCONNECTION:
        // The device type is set to station before the release is raised, so the release
        // processing runs with that value. It stays so even if the release cannot be raised.
        side.m_deviceType = kQdDeviceTypeStation;
        // A release that cannot be raised is not reported as done.
        if (!CstaProcessClearConnection(event, distributor, kQdReleaseCause))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kQdCauseCleared);
        return CSTA_RELEASING;
    default: CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic"); return CSTA_NO_STATE_CHANGE;
    }
}

// Saves the one-number device of the deflect destination in the common context for later use. That
// context is not checked here, so the caller must have done it, as CstaBQueuedRequest does. With
// clearPlainDevice, a destination without such a device drops the B side's associated device.
void CstaKeepDeflectedOnd(const sCstaaPcSpecificData& side, bool clearPlainDevice)
{
    const sCstaCldDn& remote = side.m_remoteAddr;
    if (remote.isOnsOnd)
    {
        const std::string ond(remote.getOnd(false));
        // The field is emptied before it is set, so nothing of an earlier deflect's device
        // remains. The text was taken into a local string first.
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.set(ond);
        CSTA_TRACE(CSTA_LVL_DETAIL, "Saving the dialable OND = %s in m_ondB_orig_dialable", ond.c_str());
    }
    else if (clearPlainDevice)
        CstaClearUCEAssociatedDevice(1);
}

// Passing false for holding means that every failed deflect from this state gets the generic
// operation error.
int CstaBHuntGroupQueuedRequest(void* event, void* distributor)
{
    return CstaBQueuedRequest(event, distributor, "CstaBHuntGroupQueuedRequest", false);
}

namespace
{
// The second leg of the caller's transfer reached address complete: the
// queued call is diverted to it and delivered there.
int qdSecondLegAcm(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    constexpr const char* kH = "CstaBHandleQueuedMWCInfoA";
    // Two conditions must hold: bit 19 (0x80000) of the indicator word is set, and no second call
    // is marked. qdCompleteSecondary sets that mark for a transfer that leaves the switch, so a
    // later address complete is ignored here.
    if (!(info.m_existingMsgParameters & kQdSecondLegAcm) || (side.m_flags & CSTA_SECOND_CALL))
        return CSTA_NO_STATE_CHANGE;
    // The order matters. The new destination is taken from side 0 first, then copied to the
    // routing destination, and the old routing device becomes the originally called party unless
    // CSTA_RCF_CALL is set.
    CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 0);
    CstaSetDeviceInfo(CSTA_ROUTING_DEST, CSTA_NEW_DESTINATION);
    if (!(side.m_flags & CSTA_RCF_CALL))
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_ROUTING_DEVICE);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: origCalledParty=%s.", kH, huntrouting::dnOf(side, CSTA_ORIG_CALLED).c_str());
    side.m_currentCstaCause = kQdCauseRedirected;
    // DIVERTED is sent while the A party entry still describes the old device. That entry may be
    // replaced a few steps below, so the event cannot be moved after it.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    qdSend<cCstaEvtDiverted>(CSTA_STATE_CONNECTED, kH, "DIVERTED", 0, side.m_localSide);
    CstaSetInBothContexts(CSTA_MLHG_PILOT_DN_DIVERTED_SENT);
    // The entry replaced depends on the side: with m_localSide 0 it is the B party, otherwise the
    // A party. When CSTA_CMS_ACTIVE is set the A party is replaced too, so side 0 then ends with
    // both entries pointing at the new destination.
    CstaSetDeviceInfo(side.m_localSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY, CSTA_NEW_DESTINATION);
    if (side.m_flags & CSTA_CMS_ACTIVE)
        CstaSetDeviceInfo(CSTA_A_PARTY, CSTA_NEW_DESTINATION);
    // The active device is copied a second time because the A party may just have changed. Without
    // it, DELIVERED would still name the device that DIVERTED was sent for.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    qdSend<cCstaEvtDelivered>(CSTA_STATE_CONNECTED, kH, "DELIVERED", 0);
    return CSTA_DELIVERED;
}

// Completes the transfer on the second leg in one of two ways. A single-step transfer or one to a
// hunt group that turns out to be a normal transfer is reclassified, and its result gives the next
// state; otherwise the call stays queued.
int qdCompleteSecondary(sCstaaPcSpecificData& side, const sUceMWCInfo& info, void* distributor)
{
    constexpr const char* kH = "CstaBHandleQueuedMWCInfoA";
    // Either the current cause is 19 or CSTA_TRANSFER_TO_MLHG is set, and in both cases the
    // transfer type must be 1. The test reads the cause and the flag that the block then
    // overwrites, so it has to be made first.
    if ((side.m_currentCstaCause == kQdCauseSst || (side.m_flags & CSTA_TRANSFER_TO_MLHG)) &&
        qdWord(info, kQdCtTypeAt) == kQdCtNormal)
    {
        huntrouting::changeFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
                                 CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFER_TO_MLHG);
        side.m_currentCstaCause = kQdCauseNetworkTransfer;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: m_ctType is TRANSFER_NARMAL.Unset BLIND_TRANSFER_IN_PROGRESS & set "
                                    "NORMAL_TRANSFER_IN_PROGRESS ",
                   kH);
        // The transferring device is picked by m_transferringSide, 0 for the A party and any other
        // value for the B party. It is stored before the response is processed.
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, side.m_transferringSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
        return CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_SECONDARY, distributor);
    }
    if (reinterpret_cast<const uint8_t*>(&info)[kQdLocalTransferAt] != 1)
    {
        // From here on qdSecondLegAcm ignores the address complete of the second leg, as this mark
        // is one of its conditions.
        huntrouting::changeFlags(side, CSTA_SECOND_CALL, 0);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: This is an external transfer", kH);
        CstaProcessMWCInfoCtCompleteNWTransfer(0, UCE_MWCI_CT_COMPLETE_SECONDARY);
    }
    // The result is dropped on purpose of the return below: the response is processed, but this
    // path always keeps the queued state.
    CstaProcessTransferResponse(UCE_MWCI_CT_COMPLETE_SECONDARY, distributor);
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// The B side's view of information from side A. A recall or a route to intercept is filtered out
// first; everything else is dispatched by type, with 0, 1 passed to CstaProcessMWCInfo for
// MWCInfoA seen on side B.
int CstaBHandleQueuedMWCInfoA(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBHandleQueuedMWCInfoA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto* d = static_cast<UceDistributor*>(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: pSetupMsg NULL.", kH);
        return CSTA_NO_STATE_CHANGE;
    }
    static sUceMWCInfo info;
    const int rc = CstaGetMWCInfoData(info, d);
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", kH, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t type = info.m_multiWayCallInfoType;
    const int32_t secondCall = qdWord(info, kQdSecondCallAt);
    if (secondCall == kQdRouteToIntercept || secondCall == kQdRecall)
    {
        // Even during a recall or intercept, a permitted transfer still records the transferring
        // device, and the call id is generated if m_generateCallId is 1. No other type has any
        // effect in that situation.
        if (type == UCE_MWCI_CALL_TRANSFER_ALLOWED)
        {
            CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
            const sMwciTransferResult& result = info.m_mwciSpeData.m_transferResult;
            if (result.m_generateCallId == 1)
                CstaGenerateTransferCallId(result.m_partnerContext, static_cast<int>(result.m_callIdIndex));
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s in progress (ignore MWCInfo).", kH,
                   secondCall == kQdRouteToIntercept ? "ROUTE TO INTERCEPT" : "RECALL");
        return CSTA_NO_STATE_CHANGE;
    }
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER:
        if (!qdCallTransferApplies(side, *setup))
            return CSTA_NO_STATE_CHANGE;
        if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER, 0, 1, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_CALL_TRANSFER.", kH);
        if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call is Qd, reg MIB, returning CstaBWaitTransferResp.", kH);
        // Only a transfer that is not blind gets here. The B service registers for the B side's
        // media information before the wait state is entered, so an event arriving during the wait
        // can reach it; without a distributor or service the wait starts unregistered.
        if (d && pCstaBSvc)
            d->register_for_preprocessing(1, EvUCEMediaInfoB, pCstaBSvc, false);
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        if (!CstaProcessMWCInfo(UCE_MWCI_BLIND_TRANSFER_REQ, 0, 1, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_BLIND_TRANSFER_REQ.", kH);
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CALL_TRANSFER_REQ:
        if (!CstaProcessMWCInfo(UCE_MWCI_CALL_TRANSFER_REQ, 0, 1, &info))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_CALL_TRANSFER_REQ.", kH);
        return CSTA_WAIT_TRANSFER_RESP;
    case UCE_MWCI_CT_2ND_LEG_ACM: return qdSecondLegAcm(side, info);
    case UCE_MWCI_CT_ACTIVE_PRIMARY: return CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY);
    case UCE_MWCI_CT_COMPLETE_SECONDARY: return qdCompleteSecondary(side, info, distributor);
    default: return CSTA_NO_STATE_CHANGE;
    }
}

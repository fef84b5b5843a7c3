// WaitTransferResp (26): call-management information. The call-management
// service relays to the transferred device D2 what the services of the
// other call report (one-number-service offers, a blind transfer set up or
// failed, a call park); D1 only hears of its B side's progress.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "UceMultiWayCallInfo.h"
#include "CstaCallId.h"
#include "CstaCmsInfo.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaMlhg.h"
#include "CstaOnsInfo.h"
#include "CstaParkPathReplacement.h"
#include "CstaCmsMwciTransfer.h"
#include "CstaCmsProgressInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaTransferStates.h"
#include "SvcOnsDevices.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
// Handles one call-management message while a side waits for the transfer response, and returns
// the side's next state, which is CSTA_NO_STATE_CHANGE for whatever it ignores. The entry function
// checks and copies the current message, then picks a path by device id and indication. For D2 the
// event wrapped in the message is unpacked into a zero-filled record and handed on by its
// information type. The paths share the side block behind g_pCstaSvcCtx: device roles, and the
// current cause where it changes, are put in place before each event is sent, so the order of
// assignments and sends decides what an event reports.
constexpr const char* kSrc = "cstaWaitTransferCmsInfo";

constexpr int32_t kWtcOnsOffered = 1;
constexpr int32_t kWtcOnsReoffered = 2;
// Set once the FAILED event of a reoffer is out. It also serves as the mark by which
// onsInformation knows, after OFFERED, that the cause has to go back to 0.
constexpr int32_t kWtcCauseOndFailed = 25;
constexpr int32_t kWtcCauseBusy = 15;
constexpr int32_t kWtcCauseRecall = 82;
constexpr int32_t kWtcCauseRecallBusy = 83;
constexpr int32_t kWtcContextTypeCsta = 55;
// Call-transfer part of a CSTA information (offsets in the record).
constexpr size_t kWtcCtActionAt = 8;
// Counted, like the offsets beside it, from the start of sCstaInfoData and not from its m_data.
constexpr size_t kWtcCtCauseAt = 12;
constexpr size_t kWtcCtReasonAt = 16;
constexpr size_t kWtcCtUidAt = 20;
constexpr size_t kWtcCtCacAt = 40;

// Copies the field out byte by byte, so the offset needs no alignment. The caller must keep at +
// sizeof(T) within sCstaInfoData. Because cstaInformation zero-fills the record, a field beyond
// the received bytes reads as 0.
template <typename T>
T wtcField(const sCstaInfoData& info, size_t at)
{
    T v{};
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

// Sets first and clears afterwards, so a bit named in both masks ends up cleared. With flags 0x5,
// set 0x2 and clear 0x1 the result is 0x6. The flag words are traced after each call, so two calls
// in a row leave two trace entries.
void wtcFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The same for the second flag word. CSTA2_ masks belong here and CSTA_ masks in wtcFlags; both
// are plain 64-bit values, so the compiler does not notice a mix-up.
void wtcFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// Only a hold by the local side counts: a side that is merely held by the other one still reports
// CONNECTED.
int32_t wtcState(const sCstaaPcSpecificData& side)
{
    return CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
}

// Builds the event from side numbers and sends it with the given connection state. A failed send
// is logged and not returned, so callers carry on with their flags and next state.
template <typename Builder, typename... Args>
void wtcSend(int32_t state, const char* what, Args... args)
{
    Builder b(args...);
    if (!b.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferRespCMSInfo: %s not sent.", what);
}

// The wrapped call-engine event of the information: its id and its data.
struct sWrapped
{
    int32_t id = 0;
    // Borrowed, not owned: it points just behind the event id in the message's item and must not
    // outlive the message copy.
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Splits the item into a leading 4-byte id and the data behind it: an item of 20 bytes gives the
// id and a length of 16. Returns false, with out untouched, when the item is absent or too short
// for the id.
bool wrappedEvent(const cUceCmsInfo& cms, sWrapped& out)
{
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length));
    // This check also keeps the subtraction below from wrapping around, since the length is
    // unsigned.
    if (!item || length < sizeof(int32_t))
        return false;
    std::memcpy(&out.id, item, sizeof out.id);
    out.data = item + sizeof out.id;
    out.length = length - static_cast<uint32_t>(sizeof out.id);
    return true;
}

// An offer leads to OFFERED alone. A reoffer first reports FAILED, then DIVERTED if an OND is
// named, and then runs on into the same OFFERED step. The side's state never changes here.
int onsInformation(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    sCstaOnsInfoData ons{};
    std::memcpy(static_cast<void*>(&ons), info.m_data, sizeof ons);
    char ond[160] = {};
    ons.m_ond.getDnUri(ond, sizeof ond);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: OnsActionType=%s", onsActionTypeToStr(ons.m_onsAction));
    // Read once, so that all events of this information carry the same connection state.
    const int32_t state = wtcState(side);
    if (ons.m_onsAction != kWtcOnsOffered && ons.m_onsAction != kWtcOnsReoffered)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CSTAINFO_TYPE_ONS(unkown action)");
        return CSTA_NO_STATE_CHANGE;
    }
    if (ons.m_onsAction == kWtcOnsReoffered)
    {
        const bool toOnd = ond[0] != '\0';
        if (toOnd)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: OND Reoffer; m_ond=%s", ond);
        // FAILED goes out under the cause that came with the information; DIVERTED and OFFERED
        // follow under cause 25. The cause therefore may only be switched after the FAILED event
        // is sent.
        side.m_currentCstaCause = ons.m_onsCause;
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        wtcSend<cCstaEvtFailed>(state, "FAILED", side.m_transferringSide);
        wtcFlags(side, CSTA_FAILED_EVENT_SENT);
        side.m_currentCstaCause = kWtcCauseOndFailed;
        if (toOnd)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, side.m_remoteParty);
            // Has to follow the filling of the role, so that the clearing acts on its new content
            // and DIVERTED is built without that OND.
            CstaClearOndDeviceFromDeviceRole(CSTA_NEW_DESTINATION);
            wtcSend<cCstaEvtDiverted>(state, "DIVERTED", side.m_transferringSide, side.m_localSide);
        }
    }
    sSvcDnUri forwardedTo{};
    // OFFERED is left out during a handover or when CstaIsCfSONDActive reports true; for a
    // reoffer, FAILED and any DIVERTED have already gone out by then. Only the result of that
    // query matters, forwardedTo is not read afterwards.
    if ((side.m_flags & CSTA_HANDOVER_TO_ONS) || (side.m_flags2 & CSTA2_HANDOVER_TO_OND) || CstaIsCfSONDActive(forwardedTo))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CSTAINFO_TYPE_ONS(ONS_ACTION_OFFERED)");
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    wtcSend<cCstaEvtOffered>(state, "OFFERED", side.m_transferringSide);
    // Only cause 25 is reset; any other cause the side carries is kept.
    if (side.m_currentCstaCause == kWtcCauseOndFailed)
        side.m_currentCstaCause = 0;
    return CSTA_NO_STATE_CHANGE;
}

// Takes over the ids of the new call, reports TRANSFERRED for the transferring side and marks it
// as sent. The side stays in its state.
int blindTransferSetUp(sCstaaPcSpecificData& side, const cUceCmsInfo& cms, const sCstaInfoData& info)
{
    for (const int32_t role : {CSTA_ORIG_CALLED, CSTA_CALLING, CSTA_TRANSFERRING_DEVICE, CSTA_TRANSFERRED_TO})
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: %s = %s", CstaDeviceRoleToStr(role),
                   std::string(side.m_device[role].getDnUri(false)).c_str());
    if (g_pCstaSvcCommonCtx)
    {
        // Stored before TRANSFERRED is built, so that the event is reported under the transfer's
        // call id. Without a common context the ids are skipped and the event is still sent.
        g_pCstaSvcCommonCtx->m_reportedCallId = cms.m_cmsContextId;
        g_pCstaSvcCommonCtx->m_transferCallId = cms.m_cmsContextId;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: reportedCallId and m_transferCallId = %s ",
                   CstaCtxToStr(&cms.m_cmsContextId));
    }
    sCstaDeviceInfo& to = side.m_device[CSTA_TRANSFERRED_TO];
    // The flag tells that the union uKeyOrUID holds a UID, so it is checked before that member is
    // overwritten.
    if (to.m_isCstaUID)
    {
        const auto uid = wtcField<sCommonContextId>(info, kWtcCtUidAt);
        // A record too short to hold the id reads as type 0 here, which is not 55, and the stored
        // UID then stays as it was.
        if (uid.contextType == kWtcContextTypeCsta)
        {
            to.uKeyOrUID.cstaUID = uid;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: cstaUID = %s stored for %s", CstaCtxToStr(&uid),
                       to.deviceID.m_dn);
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: cstaUID NOT found in uceNumberInfo");
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: g_pCstaSvcCtx->m_transferringSide = %d ",
               side.m_transferringSide);
    if ((side.m_flags2 & CSTA2_INTERCOMCALL) && side.m_transferringSide == 1)
    {
        // One call swaps the two marks, so the trace shows no moment with both of them set.
        wtcFlags2(side, CSTA2_INTERCOMCALL_CLEAR, CSTA2_INTERCOMCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: Clearing 2-way INTERCOMCALL");
    }
    const int32_t state = wtcState(side);
    // Here the active device is the transferring device, whereas the offer and failure events
    // start with the remote party.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    wtcSend<cCstaEvtTransferred>(state, "TRANSFERRED", side.m_transferringSide);
    // In the first call of a handover to a one-number device the target belongs to the
    // transferring user, so the target roles take over that user's display. This happens after
    // TRANSFERRED is sent, so the copied displays only affect what is built later.
    if (!(side.m_flags & CSTA_SECOND_CALL) && (side.m_flags2 & CSTA2_HANDOVER_TO_OND))
    {
        side.m_device[CSTA_TRANSFERRED_TO].m_display = side.m_device[CSTA_TRANSFERRING_DEVICE].m_display;
        side.m_device[CSTA_ORIG_CALLED].m_display = side.m_device[CSTA_TRANSFERRING_DEVICE].m_display;
    }
    wtcFlags(side, CSTA_TRANSFERRED_EVENT_SENT);
    return CSTA_NO_STATE_CHANGE;
}

// Reports FAILED and then DIVERTED back to the transferring device. After that the call is either
// reconnected at once, with ESTABLISHED and the holds that apply, or left to recall in
// CSTA_RECALLING.
int blindTransferFailed(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: transfer failed.");
    wtcFlags(side, CSTA_RELEASEB);
    wtcFlags(side, CSTA_CT_FAIL);
    side.m_currentCstaCause = CstaGetCause(wtcField<int32_t>(info, kWtcCtCauseAt), wtcField<int32_t>(info, kWtcCtReasonAt),
                                           wtcField<uint8_t>(info, kWtcCtCacAt) != 0);
    // Kept for all events below and for the choice of the next state at the end.
    const int32_t state = wtcState(side);
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    wtcSend<cCstaEvtFailed>(state, "FAILED", side.m_transferringSide);
    wtcFlags(side, CSTA_FAILED_EVENT_SENT);
    // Works on the cause just used for FAILED, so it must come after that send. A mapped cause of
    // 15 becomes 83, any other, such as 50, becomes 82.
    side.m_currentCstaCause = side.m_currentCstaCause == kWtcCauseBusy ? kWtcCauseRecallBusy : kWtcCauseRecall;
    CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
    wtcSend<cCstaEvtDiverted>(state, "DIVERTED", side.m_transferringSide, side.m_localSide);
    // A plain blind transfer is reconnected here. A single-step transfer or one to voice mail goes
    // on to recalling, unless CSTA_NO_AUTO_RETRIEVE is set, in which case it is reconnected as
    // well.
    if (!(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM)) || (side.m_flags & CSTA_NO_AUTO_RETRIEVE))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
        wtcSend<cCstaEvtEstablished>(state, "ESTABLISHED", side.m_transferringSide, side.m_localSide);
        // ESTABLISHED may have carried 83; the HELD events that follow use 82 in either case.
        side.m_currentCstaCause = kWtcCauseRecall;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
        // Both sides can be holding, so the two checks are independent and can each send a HELD,
        // with the holding party as active device and the holding side as first argument.
        if (CstaIsThisSideHolding(side.m_localSide))
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            wtcSend<cCstaEvtHeld>(state, "HELD", side.m_localSide, side.m_localSide);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: D2 sends Held evt for D2 holding D1");
        }
        if (CstaIsThisSideHolding(side.m_remoteSide))
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            wtcSend<cCstaEvtHeld>(state, "HELD", side.m_remoteSide, side.m_localSide);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: D2 sends Held evt for D1 holding D2");
        }
        CstaResetFlagsUponAnswer();
        // Follows the local hold read at the start: HOLD leads to Holding, CONNECTED to Held.
        return state == CSTA_STATE_HOLD ? CSTA_HOLDING : CSTA_HELD;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: Handling DEVICE_D2 for SST Recall go into CstaRecalling");
    // Nobody has answered yet, so no ESTABLISHED is sent and the flags are not reset.
    return CSTA_RECALLING;
}

int cstaInformation(sCstaaPcSpecificData& side, const cUceCmsInfo& cms, void* distributor)
{
    sWrapped wrapped;
    if (!wrappedEvent(cms, wrapped))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaWaitTransferRespCMSInfo: CMSInfo has no  encapsulated event.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (wrapped.id != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: The encapsulated event is not EvUCECstaInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The wrapped record is read within what the item holds.
    auto info = std::make_unique<sCstaInfoData>();
    // Cleared first because the copy below may be shorter than the record: with 100 wrapped bytes,
    // only the first 100 are filled and the rest reads as zero. A longer item is cut at the
    // record's size.
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    std::memcpy(static_cast<void*>(info.get()), wrapped.data,
                wrapped.length < sizeof *info ? wrapped.length : sizeof *info);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CstaInfoType=%d", info->m_CstaInfoType);
    switch (info->m_CstaInfoType)
    {
    case CSTAINFO_TYPE_ONS:
        return onsInformation(side, *info);
    case CSTAINFO_TYPE_CALL_TRANSFER:
    {
        const int32_t action = wtcField<int32_t>(*info, kWtcCtActionAt);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CtActionType=%s", ctActionTypeToStr(action));
        if (action == CT_ACTION_BLIND_TRANSFER_SETUP)
            return blindTransferSetUp(side, cms, *info);
        if (action == CT_ACTION_BLIND_TRANSFER_FAIL)
            return blindTransferFailed(side, *info);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMS_IND_CSTA_INFO m_ctAction=%d not handled.", action);
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_PARK_FAILED:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: Call Park fails. go back to previous state");
        wtcFlags2(side, 0, CSTA2_PARK_TO_SERVER);
        wtcFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        // The waiting state is left for the one the side was in before, with both the park and the
        // transfer mark taken back.
        return side.m_previousState;
    case CSTAINFO_TYPE_MLHG:
    {
        UceEventHandle<UceCallEvent> carried;
        // Without an event to carry it the information is dropped and the state stays.
        if (!carried.get())
            return CSTA_NO_STATE_CHANGE;
        // The id was stripped when the item was unwrapped, so it is put back for a handler that
        // expects a complete event.
        carried->set_event_id(EvUCECstaInfo);
        std::memcpy(carried->get_data(), static_cast<const void*>(info.get()), sizeof *info);
        // The MLHG handler decides the next state, unlike the CRS handler below, whose branch
        // leaves the state unchanged.
        return CstaCMSInfoForMLHG(carried.get());
    }
    case CSTAINFO_TYPE_PARK_OK:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: Call Park is successful");
        // The marks are updated before the park handler runs, so it already sees the call as
        // parked; its result is the next state.
        wtcFlags2(side, CSTA2_PARK_TO_SERVER);
        wtcFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        return CstaProcessCSTAInfoCPKSuccess(info.get(), distributor);
    case CSTAINFO_TYPE_CRS:
    {
        UceEventHandle<UceCallEvent> carried;
        if (!carried.get())
            return CSTA_NO_STATE_CHANGE;
        carried->set_event_id(EvUCECstaInfo);
        std::memcpy(carried->get_data(), static_cast<const void*>(info.get()), sizeof *info);
        CstaCMSInfoForCRS(carried.get());
        return CSTA_NO_STATE_CHANGE;
    }
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMS_IND_CSTA_INFO m_CstaInfoType=%d not handled.",
                   info->m_CstaInfoType);
        return CSTA_NO_STATE_CHANGE;
    }
}
}  // namespace

namespace
{
// D2's multi-way call information relayed by call management.
int relayedMultiWay(sCstaaPcSpecificData& side, const cUceCmsInfo& cms)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMS_IND_MWCI_INFO.");
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length));
    // The same guard as in wrappedEvent: it protects both the reading of the id and the unsigned
    // subtraction in the copy below.
    if (!item || length < sizeof(int32_t))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaWaitTransferRespCMSInfo: CMSInfo has no  encapsulated event.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMSInfo with encapsulated event.");
    int32_t id = 0;
    std::memcpy(&id, item, sizeof id);
    // Either id is accepted; which one it was decides at the end whether the information counts as
    // coming from A or from B.
    if (id != EvUCEMWCInfoA && id != EvUCEMWCInfoB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: The encapsulated event is not MWCInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side.m_flags2 & CSTA2_NWKFWD_AFTER_TRANSFER)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: Network Forward after Transfer, exiting");
        return CSTA_NO_STATE_CHANGE;
    }
    // The information within what the item carries (the rest reads as zero).
    static sUceMWCInfo info;
    // The record is static and still holds the previous message, so without this a short item
    // would leave old values in the fields it does not reach.
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    std::memcpy(static_cast<void*>(&info), item + sizeof id,
                std::min<size_t>(length - sizeof id, sizeof info));
    return CstaProcessCMSInfoForMWCI(&info, id == EvUCEMWCInfoA ? MWCINFO_FROM_A : MWCINFO_FROM_B);
}
}  // namespace

// Returns the next state for the state machine. The event argument is unused, as the information
// is read from UceCurrentMsg; the distributor is needed only for a successful park.
int CstaWaitTransferRespCMSInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo.");
    // Call-management information is the current message, read within its
    // received length.
    if (!UceCurrentMsg || UceCurrentMsg->m_messageId != UCE_MSGTYPE_CMS_INFO || UceCurrentMsglen < sizeof(cUceCmsInfo))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaWaitTransferRespCMSInfo: no call-management information.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Copied only after the length check has shown that a whole cUceCmsInfo was received. The copy
    // lives until this function returns, which covers the pointers the handlers take into its
    // items.
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), UceCurrentMsg, sizeof *cms);
    const int32_t deviceId = CstaGetDeviceId();
    if (deviceId == CSTA_DEVICE_D2)
    {
        switch (cms->m_indication)
        {
        case CMS_IND_CSTA_INFO:
            return cstaInformation(side, *cms, distributor);
        case CMS_IND_PROGRESSB:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMS_IND_PROGRESSB.");
            CstaProcessCMSInfoProgressB();
            return CSTA_NO_STATE_CHANGE;
        case CMS_IND_MWCI_INFO: return relayedMultiWay(side, *cms);
        default:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: CMSInfo event of no interest.");
            return CSTA_NO_STATE_CHANGE;
        }
    }
    // D2 has returned from the switch above in every case, so only other devices get here, and of
    // those only D1 with this one indication is served.
    if (deviceId == CSTA_DEVICE_D1 && cms->m_indication == CMS_IND_PROGRESSB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: Handle CMS_IND_PROGRESSB for D1.");
        CstaProcessCMSInfoProgressBforD1();
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferRespCMSInfo: DeviceId not D2 or D1 and Progress.");
    return CSTA_NO_STATE_CHANGE;
}

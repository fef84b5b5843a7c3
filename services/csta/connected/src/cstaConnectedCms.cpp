// The connected states' call-management information: the wrapped content
// goes to the handler that serves it; hold and retrieve reports, a park by
// the other side, a park recall and the call-information update are acted
// on here.
#include <algorithm>
#include <cstring>
#include <memory>

#include "CstaCallId.h"
#include "CstaCmsInfo.h"
#include "CstaCallPickup.h"
#include "CstaCmsMwciTransfer.h"
#include "CstaCmsProgressInfo.h"
#include "CstaCmsTransferInfo.h"
#include "CstaConnectedCms.h"
#include "CstaParkPathReplacement.h"
#include "CstaReqPending.h"
#include "CstaConnectedMwci.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEstablished.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "SvcCmsUtility.h"
#include "CstaTrace.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceMultiWayCallInfo.h"

namespace
{
constexpr const char* kSrc = "cstaConnectedCms";

constexpr int32_t kCcCauseNormal = 2;
constexpr uint64_t kCcCallParked = CSTA2_CALL_PARKED;
// Request-pending report, from the record's start: the begin flag (int32)
// at 8, the request at 12.
constexpr size_t kCcRequestAt = 12;
constexpr size_t kCcInfoDataAt = 8;  // a CSTA information's data behind its kind and side

enum class eCcState
{
    ESTABLISHED,
    HOLDING,
    HELD,
};

struct sCcWrapped
{
    int32_t id = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

bool ccWrapped(const cUceCmsInfo& cms, sCcWrapped& out)
{
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms.m_items, &length));
    if (!item || length < sizeof out.id)
        return false;
    std::memcpy(&out.id, item, sizeof out.id);
    out.data = item + sizeof out.id;
    out.length = length - static_cast<uint32_t>(sizeof out.id);
    return true;
}

bool ccCarried(UceEventHandle<UceCallEvent>& carried, const sCcWrapped& wrapped)
{
    if (!carried.get())
        return false;
    carried->set_event_id(static_cast<eUceEventID>(wrapped.id));
    // A new event's data area reads as zero: only the carried bytes are
    // written (clipped to the area), and only they are cleared at its end.
    carried->write_data(0, wrapped.data, wrapped.length);
    return true;
}

int32_t ccWord(const UceCallEvent& event, size_t at)
{
    int32_t v = 0;
    std::memcpy(&v, event.get_data() + at, sizeof v);
    return v;
}

// The other party reported as the active device (flow direction and the
// updated-information mark on the event).
void ccCallInfoUpdate(sCstaaPcSpecificData& side, int32_t state, bool refreshInConference)
{
    const int32_t other = side.m_localSide == 0 ? 1 : 0;
    const int32_t otherParty = other == 1 ? CSTA_B_PARTY : CSTA_A_PARTY;
    if (refreshInConference && (side.m_flags & CSTA_SCC_CONFERENCE))
        CstaSetDeviceInfoFromSide(otherParty, side.m_remoteSide);
    CstaSetDeviceInfo(CSTA_ACTIVE, otherParty);
    side.m_currentCstaCause = kCcCauseNormal;
    side.m_flags2 |= CSTA2_CALLINFO_FLOW_DIRECTION;
    side.m_flags2 |= CSTA2_CALLINFO_PENDING;
    CstaPrintContextFlags();
    cCstaEvtCallInformation information(other, side.m_localSide);
    if (!information.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CMSInfo: CALLINFORMATION not sent.");
}

int ccHoldReport(sCstaaPcSpecificData& side, const cUceCmsInfo& cms, const UceCallEvent& carried, eCcState state,
                 const char* handler)
{
    const int32_t acting = cms.activeSide;
    const int32_t kind = ccWord(carried, offsetof(sUceChmsInfo, m_chmsType));
    const int32_t other = side.m_localSide == 0 ? 1 : 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Processing CHMS %s message from %s", handler,
               kind == UCE_CHMS_HOLD ? "HOLD" : "RETRIEVE", acting == 0 ? "ASIDE" : "BSIDE");
    switch (state)
    {
    case eCcState::ESTABLISHED:
        if (kind == UCE_CHMS_HOLD && acting == other)
        {
            cstaCmsCreateHeldRetrieveEvent(acting, UCE_CHMS_HOLD);
            return CSTA_HELD;
        }
        if (kind == UCE_CHMS_HOLD && side.m_localSide == 1 && acting == 1 && CstaIsESRToOND())
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Handling HOLD for ESR to OND", handler);
            cstaCmsCreateHeldRetrieveEvent(1, UCE_CHMS_HOLD);
            return CSTA_HOLDING;
        }
        break;
    case eCcState::HOLDING:
        if ((kind == UCE_CHMS_HOLD || kind == UCE_CHMS_RETRIEVE) && acting == other)
        {
            cstaCmsCreateHeldRetrieveEvent(acting, kind);
            return CSTA_NO_STATE_CHANGE;
        }
        if (kind == UCE_CHMS_RETRIEVE && side.m_localSide == 1 && acting == 1 && CstaIsESRToOND())
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Handling RETRIEVE for ESR to OND", handler);
            cstaCmsCreateHeldRetrieveEvent(1, UCE_CHMS_RETRIEVE);
            return CSTA_ESTABLISHED;
        }
        break;
    case eCcState::HELD:
        if (kind == UCE_CHMS_RETRIEVE && acting == other)
        {
            cstaCmsCreateHeldRetrieveEvent(acting, UCE_CHMS_RETRIEVE);
            return CSTA_ESTABLISHED;
        }
        break;
    }
    CSTA_FAIL(CSTA_LVL_WARN, "%s: Unexpected CHMS activeSide or Type", handler);
    return CSTA_NO_STATE_CHANGE;
}

bool ccD2InHandover(const sCstaaPcSpecificData& side)
{
    return CstaGetDeviceId() == CSTA_DEVICE_D2 && (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER);
}

int ccCstaInfo(sCstaaPcSpecificData& side, const cUceCmsInfo& cms, void* distributor, eCcState state,
               const char* handler)
{
    const bool tracing = state != eCcState::ESTABLISHED;
    if (tracing)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CMS_IND_CSTA_INFO", handler);
    sCcWrapped wrapped;
    if (!ccWrapped(cms, wrapped))
    {
        if (tracing)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No UCE event in CMSInfo.", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    if (wrapped.id != EvUCECstaInfo)
    {
        if (tracing)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Not CstaInfo.", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    UceEventHandle<UceCallEvent> carried;
    if (!ccCarried(carried, wrapped))
        return CSTA_NO_STATE_CHANGE;
    const int32_t kind = ccWord(*carried.get(), 0);
    if (state == eCcState::ESTABLISHED && side.m_localSide == 0)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CstaInfoType=%s", handler, cmsSvcUtility::CstaInfoTypeToStr(kind));
    switch (kind)
    {
    case CSTAINFO_TYPE_MLHG:
        if (state != eCcState::HOLDING && !ccD2InHandover(side))
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s:: CstaInfo(CSTAINFO_TYPE_MLHG), Seamless Handover to MLHG", handler);
        return CstaCMSInfoForMLHG(carried.get());
    case CSTAINFO_TYPE_ONS:
        if (state == eCcState::HOLDING)
            return CstaCMSInfoForONS(carried.get());
        break;
    case CSTAINFO_TYPE_SILENT_MONITOR:
        if (state == eCcState::ESTABLISHED)
            return side.m_localSide == 0 ? CstaAEstablishedCstaInfo(carried.get(), distributor)
                                         : CstaBEstablishedCstaInfo(carried.get(), distributor);
        break;
    case CSTAINFO_TYPE_REQUEST_PENDING:
    {
        if (tracing)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTAINFO_TYPE_REQUEST_PENDING", handler);
        const int32_t request = ccWord(*carried.get(), kCcRequestAt);
        const bool passedOn = state == eCcState::ESTABLISHED || request == CSTA_REQ_SINGLESTEPTRANSFERCALL ||
                              request == CSTA_REQ_SEAMLESS_HANDOVER || request == CSTA_REQ_SEAMLESS_HANDOVER_AUTO ||
                              (state == eCcState::HELD && request == CSTA_REQ_TRANSFERTOVM);
        if (passedOn)
        {
            sCstaReqPendingData pending{};
            std::memcpy(&pending, carried->read_data() + kCcInfoDataAt, sizeof pending);
            return CstaHandleCstaInfoReqPending(&pending);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_CPU_SUCCESS:
        if (state != eCcState::ESTABLISHED)
        {
            // The wrapped record's data, whole (what the item lacks reads as zero).
            static sCstaInfoData record;
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            std::memcpy(static_cast<void*>(&record), carried->read_data(), sizeof record);
            return CstaProcessCSTAInfoCPUSuccess(
                reinterpret_cast<const sCstaCPUSuccessData*>(reinterpret_cast<const uint8_t*>(&record) + kCcInfoDataAt),
                distributor);
        }
        return CSTA_NO_STATE_CHANGE;
    case CSTAINFO_TYPE_CALL_TRANSFER:
        if (state == eCcState::ESTABLISHED)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTAINFO_TYPE_CALL_TRANSFER%s CtActionType=%s", handler,
                       side.m_localSide == 0 ? "," : "", ctActionTypeToStr(ccWord(*carried.get(), kCcInfoDataAt)));
        return CstaCMSInfoForCallTransfer(carried.get());
    case CSTAINFO_TYPE_CHMS: return ccHoldReport(side, cms, *carried.get(), state, handler);
    case CSTAINFO_TYPE_PR_COMPLETE:
        if (state != eCcState::HOLDING)
        {
            // Established names the handler with a double colon, Held with one.
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s%s CstaInfo(CSTAINFO_TYPE_PR_COMPLETE), Path Replacement occurs.", handler,
                       state == eCcState::ESTABLISHED ? "::" : ":");
            // The wrapped record, whole (what the item lacks reads as zero).
            static sCstaInfoData record;
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            std::memcpy(static_cast<void*>(&record), carried->read_data(), sizeof record);
            return CstaProcessCSTAInfoPRComplete(&record, distributor);
        }
        break;
    case CSTAINFO_TYPE_CALLINFO_UPDATE:
        ccCallInfoUpdate(side, state == eCcState::HOLDING ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED,
                         state == eCcState::HOLDING);
        return CSTA_NO_STATE_CHANGE;
    default: break;
    }
    if (tracing)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No interest in this type of CstaInfo.", handler);
    return CSTA_NO_STATE_CHANGE;
}

int ccMultiWay(sCstaaPcSpecificData& side, const cUceCmsInfo& cms, void* distributor, eCcState state,
               const char* handler)
{
    if (state == eCcState::HOLDING)
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CMS_IND_MWCI_INFO.", handler);
    sCcWrapped wrapped;
    if (!ccWrapped(cms, wrapped))
    {
        // Established writes the line without the closing period.
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No UCE event in CMSInfo%s", handler, state == eCcState::ESTABLISHED ? "" : ".");
        return CSTA_NO_STATE_CHANGE;
    }
    if (wrapped.id != EvUCEMWCInfoA && wrapped.id != EvUCEMWCInfoB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s", handler,
                   state == eCcState::ESTABLISHED ? "UCE event not MWCInfo"
                                                  : (state == eCcState::HELD ? "Not MWCIInfo." : "Not MWCInfo."));
        return CSTA_NO_STATE_CHANGE;
    }
    UceEventHandle<UceCallEvent> carried;
    if (!ccCarried(carried, wrapped))
        return CSTA_NO_STATE_CHANGE;
    if (state == eCcState::ESTABLISHED)
        return CstaEstablishedMWCInfoOtherSide(carried.get(), distributor);
    int32_t type = 0;
    std::memcpy(&type, carried->read_data() + offsetof(sUceMWCInfo, m_multiWayCallInfoType), sizeof type);
    if (type == UCE_MWCI_CALL_PARK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: The other side initiated call park.", handler);
        side.m_transferringSide = side.m_remoteSide;
        side.m_flags2 |= kCcCallParked;
        if (state == eCcState::HELD)
            side.m_flags &= ~CSTA_SECOND_CALL;
        CstaPrintContextFlags();
        return CSTA_WAIT_TRANSFER_RESP;
    }
    if (state == eCcState::HELD)
    {
        if (type == UCE_MWCI_CALL_PARK_RECALL)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call Park Recall in progress.", handler);
            side.m_flags2 |= CSTA2_PARK_RECALL;
            CstaPrintContextFlags();
            return CSTA_PARK_RECALL_IN_PROGRESS;
        }
        // The event's information whole (what the item lacks reads as zero).
        static sUceMWCInfo info;
        std::memset(static_cast<void*>(&info), 0, sizeof info);
        std::memcpy(static_cast<void*>(&info), carried->read_data(), sizeof info);
        return CstaProcessCMSInfoForMWCI(&info, wrapped.id == EvUCEMWCInfoA ? MWCINFO_FROM_A : MWCINFO_FROM_B);
    }
    if (side.m_localSide != 0 && side.m_localSide != 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No interest in this type of MWCInfo.", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    return CstaHoldingMWCInfoOtherSide(carried.get(), distributor);
}

int ccRun(void* distributor, eCcState state, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", handler);
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    if (!message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    switch (cms->m_indication)
    {
    case CMS_IND_MWCI_INFO: return ccMultiWay(side, *cms, distributor, state, handler);
    case CMS_IND_CSTA_INFO: return ccCstaInfo(side, *cms, distributor, state, handler);
    case CMS_IND_PROGRESSB:
        // The progress routine traces what it reports; the handler writes no line.
        CstaProcessCMSInfoProgressB();
        return CSTA_NO_STATE_CHANGE;
    default:
        if (state == eCcState::ESTABLISHED)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: No action on this CMSInfo", handler);
        return CSTA_NO_STATE_CHANGE;
    }
}
}  // namespace

void cstaCmsCreateHeldRetrieveEvent(int32_t activeSide, int32_t kind)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return;
    sCstaaPcSpecificData& side = *sidePtr;
    int32_t state = CSTA_STATE_CONNECTED;
    if (CstaIsESRToOND() && side.m_localSide == 1)
    {
        if (kind != UCE_CHMS_HOLD && kind != UCE_CHMS_RETRIEVE)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "cstaCmsCreateHeldRetrieveEvent: Invalid CHMS type.");
            return;
        }
        state = kind == UCE_CHMS_HOLD ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
    }
    else
    {
        if (side.m_currentState == CSTA_HOLDING)
            state = CSTA_STATE_HOLD;
        else if (side.m_currentState != CSTA_ESTABLISHED && side.m_currentState != CSTA_HELD)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "cstaCmsCreateHeldRetrieveEvent: FSM in wrong state.");
            return;
        }
        if (activeSide == side.m_localSide)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "cstaCmsCreateHeldRetrieveEvent: Incompatible active side.");
            return;
        }
    }
    side.m_currentCstaCause = kCcCauseNormal;
    CstaSetDeviceInfo(CSTA_ACTIVE, activeSide == 0 ? CSTA_A_PARTY : CSTA_B_PARTY);
    if (kind == UCE_CHMS_HOLD)
    {
        cCstaEvtHeld held(activeSide, side.m_localSide);
        if (!held.sendCstaEventMsg(state))
            CSTA_FAIL(CSTA_LVL_ERROR, "cstaCmsCreateHeldRetrieveEvent: HELD not sent.");
    }
    else if (kind == UCE_CHMS_RETRIEVE)
    {
        cCstaEvtRetrieved retrieved(activeSide, side.m_localSide);
        if (!retrieved.sendCstaEventMsg(state))
            CSTA_FAIL(CSTA_LVL_ERROR, "cstaCmsCreateHeldRetrieveEvent: RETRIEVED not sent.");
    }
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "cstaCmsCreateHeldRetrieveEvent: Invalid CHMS type.");
}

int CstaAEstablishedCMSInfo(void* /*event*/, void* distributor)
{
    return ccRun(distributor, eCcState::ESTABLISHED, "CstaAEstablishedCMSInfo");
}

int CstaBEstablishedCMSInfo(void* /*event*/, void* distributor)
{
    return ccRun(distributor, eCcState::ESTABLISHED, "CstaBEstablishedCMSInfo");
}

int CstaHoldingCMSInfo(void* /*event*/, void* distributor)
{
    return ccRun(distributor, eCcState::HOLDING, "CstaHoldingCMSInfo");
}

int CstaHeldCMSInfo(void* /*event*/, void* distributor)
{
    return ccRun(distributor, eCcState::HELD, "CstaHeldCMSInfo");
}

// The Delivered state of both sides: call-management information. The
// wrapped content goes to the handler that serves it elsewhere; one-number
// offers, key-line releases and keyset lines are reported here.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallId.h"
#include "CstaCallPickup.h"
#include "CstaCmsInfo.h"
#include "CstaCmsProgressInfo.h"
#include "CstaCmsTransferInfo.h"
#include "CstaContext.h"
#include "CstaDeliveredInfo.h"
#include "CstaDeliveredMwci.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaMlhg.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcOnsDevices.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceInformation.h"

namespace
{
constexpr const char* kSrc = "cstaFsmDeliveredCms";

constexpr int32_t kDcOnsOffered = 1;
// Both offsets count from the start of the record in the event's data area, where its kind is also
// read, not from the start of the wrapped item.
constexpr size_t kDcOnsAction = 8;     // kind 2, from the record's start
constexpr size_t kDcKeysetPrime = 39;  // kind 29: the public DN of the released line
constexpr size_t kDcDnText = 31;
constexpr int32_t kDcCauseCleared = 3;
constexpr int32_t kDcCauseKeysetAlerting = 59;
constexpr int32_t kDcKeysetAlerting = 8;
constexpr int32_t kDcKeysetRelease = 7;
// The highest kind accepted; dcCstaInfo drops values below 0 or above 29 before its switch.
constexpr int32_t kDcLastKind = 29;

// A view of one wrapped item. The data pointer leads into the cUceCmsInfo it was taken from and
// owns nothing, so it must not be used after that object is gone.
struct sDcWrapped
{
    int32_t id = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// A message item is returned whole and its id stays 0. Any other item starts with its event id,
// which is split off: an item of 20 bytes with a 4-byte id leaves 16 bytes of data.
bool dcWrapped(const cUceCmsInfo& cms, uint32_t kind, sDcWrapped& out)
{
    uint32_t length = 0;
    const auto* item = static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(kind, cms.m_items, &length));
    if (!item)
        return false;
    if (kind == UCE_CMS_ITEM_MESSAGE)
    {
        out.data = item;
        out.length = length;
        return true;
    }
    // An item too short for the id is refused, as the subtraction below would otherwise wrap
    // around to a huge length.
    if (length < sizeof out.id)
        return false;
    std::memcpy(&out.id, item, sizeof out.id);
    out.data = item + sizeof out.id;
    out.length = length - static_cast<uint32_t>(sizeof out.id);
    return true;
}

// A call event carrying the wrapped data (within what the item holds).
bool dcCarried(UceEventHandle<UceCallEvent>& carried, const sDcWrapped& wrapped)
{
    // Without an event nothing is written, and the callers then leave the state as it is.
    if (!carried.get())
        return false;
    carried->set_event_id(static_cast<eUceEventID>(wrapped.id));
    // A new event's data area reads as zero: only the carried bytes are
    // written (clipped to the area), and only they are cleared at its end.
    carried->write_data(0, wrapped.data, wrapped.length);
    return true;
}

// The party opposite the local side: local side 0 gives the B party, any other the A party.
// dcPartnerSide makes the same choice as a number, 1 or 0, and the two must agree.
int32_t dcPartnerRole(const sCstaaPcSpecificData& side)
{
    return side.m_localSide == 0 ? CSTA_B_PARTY : CSTA_A_PARTY;
}

int32_t dcPartnerSide(const sCstaaPcSpecificData& side)
{
    return side.m_localSide == 0 ? 1 : 0;
}

// Returns a copy, so a caller can keep the key id while the device entry is changed and put it
// back later. The length is bounded, since the field may lack a terminator.
std::string dcKeyId(const sCstaaPcSpecificData& side, int32_t role)
{
    const char* key = side.m_device[role].uKeyOrUID.primeDn;
    return std::string(key, strnlen(key, sizeof side.m_device[role].uKeyOrUID.primeDn));
}

// A failed send is logged and not reported back, so the callers still restore what they have
// changed for the event.
void dcSend(cCstaEventBuilder& builder, const char* what)
{
    if (!builder.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaDeliveredCmsInfo: %s not sent.", what);
}

// CONNECTIONCLEARED for a released line of the partner's keyset, reported
// with the line's key id (CSTA_ACTIVE already names the partner on it); the
// caller restores the partner's own key id afterwards.
void dcLineCleared(sCstaaPcSpecificData& side)
{
    side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE | CSTA2_BRIDGE_APPEARANCE_CLEARED;
    CstaPrintContextFlags();
    side.m_currentCstaCause = kDcCauseCleared;
    cCstaEvtConnectionCleared cleared(dcPartnerSide(side), side.m_localSide);
    dcSend(cleared, "CONNECTIONCLEARED");
}

int dcMultiWay(sCstaaPcSpecificData& side, const cUceCmsInfo& cms, void* distributor)
{
    if (CstaGetDeviceId() != CSTA_DEVICE_D2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: indication CMS_IND_MWCI_INFO only for D2.");
        return CSTA_NO_STATE_CHANGE;
    }
    sDcWrapped wrapped;
    if (!dcWrapped(cms, UCE_CMS_ITEM_EVENT, wrapped))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: No UCE event in CMSInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Either of the two ids is accepted. Which handler runs depends on the local side below and
    // not on the id.
    if (wrapped.id != EvUCEMWCInfoA && wrapped.id != EvUCEMWCInfoB)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: UCE event not MWCInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The handle is local to this call, so the handlers get an event that they can use until they
    // return.
    UceEventHandle<UceCallEvent> carried;
    if (!dcCarried(carried, wrapped))
        return CSTA_NO_STATE_CHANGE;
    return side.m_localSide == 0 ? CstaADeliveredMWCInfoB(carried.get(), distributor)
                                 : CstaBDeliveredMWCInfoA(carried.get(), distributor);
}

int dcCstaInfo(sCstaaPcSpecificData& side, const cUceCmsInfo& cms)
{
    sDcWrapped wrapped;
    if (!dcWrapped(cms, UCE_CMS_ITEM_EVENT, wrapped))
        return CSTA_NO_STATE_CHANGE;
    if (wrapped.id != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: UCE event not CSTAInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    UceEventHandle<UceCallEvent> carried;
    if (!dcCarried(carried, wrapped))
        return CSTA_NO_STATE_CHANGE;
    int32_t kind = 0;
    // Copied out rather than read through a cast, because the data area is raw bytes with no
    // promised alignment for an int.
    std::memcpy(&kind, carried->read_data(), sizeof kind);
    if (kind < 0 || kind > kDcLastKind)
        return CSTA_NO_STATE_CHANGE;
    switch (kind)
    {
    case CSTAINFO_TYPE_MLHG: return CstaCMSInfoForMLHG(carried.get());
    case CSTAINFO_TYPE_ONS:
    {
        int32_t action = 0;
        std::memcpy(&action, carried->read_data() + kDcOnsAction, sizeof action);
        sSvcDnUri ond{};
        // OFFERED is reported for the offered action alone, and not while CstaIsCfSONDActive
        // holds.
        if (CstaIsCfSONDActive(ond) || action != kDcOnsOffered)
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: CSTAINFO_TYPE_ONS(ONS_ACTION_OFFERED)");
        CstaSetDeviceInfo(CSTA_ACTIVE, dcPartnerRole(side));
        cCstaEvtOffered offered(dcPartnerSide(side));
        dcSend(offered, "OFFERED");
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_SRS_AC_CALL_ANSWERED: return CstaCMSInfoForSRS();
    case CSTAINFO_TYPE_TIE: return CstaCMSInfoForTIE(carried.get());
    case CSTAINFO_TYPE_CRS: CstaCMSInfoForCRS(carried.get()); return CSTA_NO_STATE_CHANGE;
    case CSTAINFO_TYPE_DND: CstaCMSInfoForDND(); return CSTA_NO_STATE_CHANGE;
    case CSTAINFO_TYPE_MLHG_PARALLEL_CALL_ANSWERED: return CstaCMSInfoForMLHGParallelCall();
    case CSTAINFO_TYPE_CC_IN_DELIVERED:
    {
        const int32_t partner = dcPartnerRole(side);
        // Must be taken before the key id is set to the released line, as that call replaces the
        // text being saved.
        const std::string kept = dcKeyId(side, partner);
        const char* text = reinterpret_cast<const char*>(carried->read_data() + kDcKeysetPrime);
        // The partner keeps the display it has: only its key id names the line.
        CstaSetKeyId(partner, std::string(text, strnlen(text, kDcDnText)).c_str());
        CstaSetDeviceInfo(CSTA_ACTIVE, partner);
        dcLineCleared(side);
        // The line's key id is cleared before the kept one is set, so the partner is named as
        // before once the event is out.
        CstaClearKeyId(partner);
        CstaSetKeyId(partner, kept.c_str());
        return CSTA_NO_STATE_CHANGE;
    }
    case CSTAINFO_TYPE_CPU_SUCCESS:
    case CSTAINFO_TYPE_CPU_COMPLETE:
    {
        // The wrapped record, whole (what the item lacks reads as zero).
        static sCstaInfoData record;
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        std::memcpy(static_cast<void*>(&record), carried->read_data(), std::min(sizeof record, size_t{UCE_EVENT_DATA_SIZE}));
        // The payload for the two handlers begins 8 bytes into the record, behind the kind and
        // what follows it.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(&record) + 8;
        return kind == CSTAINFO_TYPE_CPU_SUCCESS
                   ? CstaProcessCSTAInfoCPUSuccess(reinterpret_cast<const sCstaCPUSuccessData*>(data), nullptr)
                   : CstaProcessCSTAInfoCPUComplete(reinterpret_cast<const sCstaCPUCompleteData*>(data), nullptr);
    }
    case CSTAINFO_TYPE_CALL_TRANSFER: return CstaCMSInfoForCallTransfer(carried.get());
    case CSTAINFO_TYPE_CT_SECURITY: return CstaCMSInfoForCTSecurity(carried->read_data() + 8);
    default: return CSTA_NO_STATE_CHANGE;
    }
}

int dcKeysetInformation(sCstaaPcSpecificData& side, const cUceCmsInfo& cms)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: CMSInfo(CMS_IND_UCE_INFORMATION)");
    sDcWrapped wrapped;
    // The item must reach to the end of the keyset data, so that the copy of that structure
    // further down stays within it.
    if (!dcWrapped(cms, UCE_CMS_ITEM_MESSAGE, wrapped) || wrapped.length < offsetof(cUceInformation, m_data) +
                                                                              sizeof(sUceInfoKeyset))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: NULL message was received.");
        return CSTA_NO_STATE_CHANGE;
    }
    int32_t infoType = 0;
    std::memcpy(&infoType, wrapped.data + offsetof(cUceInformation, m_featureType), sizeof infoType);
    if (infoType != UCE_INFO_KEYSET)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: Received UceInformation not handled.");
        return CSTA_NO_STATE_CHANGE;
    }
    sUceInfoKeyset keyset;
    std::memcpy(static_cast<void*>(&keyset), wrapped.data + offsetof(cUceInformation, m_data), sizeof keyset);
    // The number comes from the message, so its last byte is forced to zero before getDn reads it
    // as text.
    keyset.m_primeDn.m_dn[sizeof keyset.m_primeDn.m_dn - 1] = '\0';
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: A UceInformation of type keyset is received");
    const int32_t partner = dcPartnerRole(side);
    // The cause and the key id are lent to the line for one event. Both are saved here and
    // restored at the end, also when the event kind is not handled.
    const int32_t keptCause = side.m_currentCstaCause;
    const std::string keptKey = dcKeyId(side, partner);
    const std::string line(keyset.m_primeDn.getDn());
    // The partner on the line: its key id and the display of its mode.
    CstaSetKeyId(partner, line.c_str());
    // Follows the key id and comes before the active device is set, so the active entry is made
    // from the partner as it appears on this line.
    CstaSetDeviceModeDisplay(&side, partner, dcPartnerSide(side));
    CstaSetDeviceInfo(CSTA_ACTIVE, partner);
    if (keyset.m_kiEvent == kDcKeysetAlerting)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: Alerting event is received.");
        side.m_flags2 |= CSTA2_SHARE_BRIDGE_APPEARANCE_ENABLE;
        CstaPrintContextFlags();
        side.m_currentCstaCause = kDcCauseKeysetAlerting;
        cCstaEvtDelivered delivered(dcPartnerSide(side));
        dcSend(delivered, "DELIVERED");
    }
    else if (keyset.m_kiEvent == kDcKeysetRelease)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: Release event is received.");
        dcLineCleared(side);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: Received UceInformation not handled.");
    CstaClearKeyId(partner);
    CstaSetKeyId(partner, keptKey.c_str());
    // Run again after the key id is back, because the first call has set the display for the line.
    CstaSetDeviceModeDisplay(&side, partner, dcPartnerSide(side));
    side.m_currentCstaCause = keptCause;
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

// Checks and copies the current message, then dispatches on its indication. Only the multi-way and
// CSTA information branches can return a new state; the others leave the side in Delivered.
int CstaDeliveredCmsInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo.");
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    // A message shorter than the structure is dropped, since the copy below reads its full size.
    if (!message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    // The handlers work on this copy and the wrapped data points into it, so it has to live until
    // they have returned.
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    switch (cms->m_indication)
    {
    case CMS_IND_MWCI_INFO: return dcMultiWay(side, *cms, distributor);
    case CMS_IND_CSTA_INFO: return dcCstaInfo(side, *cms);
    case CMS_IND_PROGRESSB:
        CstaProcessCMSInfoProgressB();
        return CSTA_NO_STATE_CHANGE;
    case CMS_IND_UCE_INFORMATION: return dcKeysetInformation(side, *cms);
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaDeliveredCmsInfo: CmsInfo no interest.");
        return CSTA_NO_STATE_CHANGE;
    }
}

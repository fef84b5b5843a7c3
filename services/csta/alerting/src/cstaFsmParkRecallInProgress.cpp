// The park-recall state of both sides: the recall of a parked call to its
// parking device, followed through the engine's transfer reports.
#include <algorithm>
#include <cstring>
#include <memory>

#include "CstaCallInfo.h"
#include "CstaCmsTransferInfo.h"
#include "CstaContext.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaParkRecall.h"
#include "CstaPcData.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTransferActive.h"
#include "CstaTrace.h"
#include "UceCmsInfo.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmParkRecallInProgress";

// Byte offsets into sUceMWCInfo, read through a raw byte pointer. They depend on the record's
// layout, so a change to that structure must be matched here.
constexpr size_t kPrSecondCallTypeAt = 1008;  // int32: 1 an ordinary second call
constexpr size_t kPrNoDeliveredAt = 1052;     // flag byte: no DELIVERED for the recall
constexpr int32_t kPrOrdinarySecondCall = 1;
constexpr int32_t kPrInfoCtSecurity = 12;
// The other side is held: status indication 3 (B held, A held) and 1 (the
// B, A side's tie leg held).
constexpr uint64_t kPrInd3BSideHeld = 0x100000;
constexpr uint64_t kPrInd3ASideHeld = 0x80000;
constexpr uint64_t kPrInd1BTieHeld = 0x20000000000ull;
constexpr uint64_t kPrInd1ATieHeld = 0x10000000000ull;

const char* prSide(const sCstaaPcSpecificData& side)
{
    return side.m_localSide == 0 ? "ASIDE" : "BSIDE";
}

// Each side looks at the other side's bits: side 0 tests the B indications, side 1 the A ones, and
// either bit of a pair is enough. A missing context or another side value reads as not held.
bool prOtherSideHeld(const sCstaaPcSpecificData& side)
{
    if (!UceRWcontext)
        return false;
    if (side.m_localSide == 0)
        return UceRWcontext->checkStatusIndication3(kPrInd3BSideHeld) ||
               UceRWcontext->checkStatusIndication(kPrInd1BTieHeld);
    if (side.m_localSide == 1)
        return UceRWcontext->checkStatusIndication3(kPrInd3ASideHeld) ||
               UceRWcontext->checkStatusIndication(kPrInd1ATieHeld);
    return false;
}
}  // namespace

// Common end of both entry points below: one decodes the message directly, the other unwraps it
// from a CMS message. It works only on the record passed in and on the current side, and its
// result is the next state.
int CstaParkRecallInProgressMWCInfo(int32_t type, const sUceMWCInfo& info)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressMWCInfo: mwciType=%s, current call side=%s.",
               CstaMWCInfoTypeToStr(type), prSide(side));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    switch (type)
    {
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    {
        int32_t secondCall = 0;
        std::memcpy(&secondCall, bytes + kPrSecondCallTypeAt, sizeof secondCall);
        // DELIVERED needs both values to agree. A second-call type of 1 with flag byte 0 goes on;
        // type 2, or type 1 with flag byte 1, leaves the state unchanged.
        if (secondCall != kPrOrdinarySecondCall || bytes[kPrNoDeliveredAt] != 0)
            return CSTA_NO_STATE_CHANGE;
        // The state reported in the event, not the state returned: a held other side changes the
        // former to HOLD, while the function still returns CSTA_DELIVERED.
        int32_t state = CSTA_STATE_CONNECTED;
        if (prOtherSideHeld(side))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaParkRecallInProgressMWCInfo: The other side is being held, set myside state to HOLD");
            state = CSTA_STATE_HOLD;
        }
        // The remote party is made the active device before the event is built and sent. A failed
        // send is only logged, so the state machine moves on even when the application was not
        // told.
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        cCstaEvtDelivered delivered(side.m_partnerCallSide);
        if (!delivered.sendCstaEventMsg(state))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaParkRecallInProgressMWCInfo: DELIVERED not sent.");
        return CSTA_DELIVERED;
    }
    case UCE_MWCI_CT_ACTIVE_PRIMARY:
        return CstaProcessMWCInfoCtActive(UCE_MWCI_CT_ACTIVE_PRIMARY);
    case UCE_MWCI_CALL_TRANSFER_FAIL:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressMWCInfo: Park Recall failed, roll back to previous state.");
        // With the recall given up, its mark is removed before the side returns to the state it
        // had before. Other bits of the second flag word are kept.
        side.m_flags2 &= ~CSTA2_PARK_RECALL;
        CstaPrintContextFlags();
        return side.m_previousState;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressMWCInfo: Ignoring.");
        return CSTA_NO_STATE_CHANGE;
    }
}

int CstaParkRecallInProgressMWCInfo(void* /*event*/, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressMWCInfo.");
    // One record per message, kept off the stack (5.9 KB).
    static sUceMWCInfo info;
    eMWCInfoMsgSide from = MWCINFO_FROM_A;
    const int rc = CstaGetMWCInfoData(info, from, static_cast<UceDistributor*>(distributor));
    // The record is static, so after a failed read it may still hold values of an earlier message.
    // Returning here keeps those from being acted on.
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaParkRecallInProgressMWCInfo: Failed=%d retrieving MWCInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    return CstaParkRecallInProgressMWCInfo(info.m_multiWayCallInfoType, info);
}

// Unwraps the event carried inside a CMS message. Multi-way call information can change the state
// through the overload above; CSTA information is at most passed on and leaves the state as it is.
int CstaParkRecallInProgressCMSInfo(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressCMSInfo.");
    const auto* message = reinterpret_cast<const uint8_t*>(UceCurrentMsg);
    // The whole structure is copied below, so a message shorter than it is ignored rather than
    // read past its end.
    if (!g_pCstaSvcCtx || !message || UceCurrentMsglen < sizeof(cUceCmsInfo))
        return CSTA_NO_STATE_CHANGE;
    auto cms = std::make_unique<cUceCmsInfo>();
    std::memcpy(static_cast<void*>(cms.get()), message, sizeof *cms);
    if (cms->m_indication != CMS_IND_MWCI_INFO && cms->m_indication != CMS_IND_CSTA_INFO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressCMSInfo: CmsInfo no interest.");
        return CSTA_NO_STATE_CHANGE;
    }
    const bool mwci = cms->m_indication == CMS_IND_MWCI_INFO;
    if (mwci)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressCMSInfo: Call Park CMSInfo.");
    uint32_t length = 0;
    const auto* item =
        static_cast<const uint8_t*>(encapUtility::getEncapsulatedItemData(UCE_CMS_ITEM_EVENT, cms->m_items, &length));
    // An item must hold at least the four-byte event number that is read next. Its absence is
    // logged only for multi-way call information.
    if (!item || length < sizeof(int32_t))
    {
        if (mwci)
            CSTA_FAIL(CSTA_LVL_WARN, "CstaParkRecallInProgressCMSInfo: CMSInfo has no encapsulated UCE event.");
        return CSTA_NO_STATE_CHANGE;
    }
    // The item is the event number followed by that event's data. An item of 104 bytes leaves 100
    // bytes of data starting at offset 4. The subtraction cannot wrap because the length was
    // checked above.
    int32_t carried = 0;
    std::memcpy(&carried, item, sizeof carried);
    const uint8_t* data = item + sizeof carried;
    const uint32_t dataLength = length - static_cast<uint32_t>(sizeof carried);
    if (mwci)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressCMSInfo: CMSInfo with UCE event.");
        // The A and B forms are handled alike, since the side comes from the context and not from
        // the event number.
        if (carried != EvUCEMWCInfoA && carried != EvUCEMWCInfoB)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressCMSInfo: The encapsulated UCE Event is not MWCInfo.");
            return CSTA_NO_STATE_CHANGE;
        }
        // The information is read within what the item carries; the rest
        // of the record stays zero.
        auto info = std::make_unique<sUceMWCInfo>();
        std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
        std::memcpy(static_cast<void*>(info.get()), data, std::min<size_t>(dataLength, sizeof *info));
        return CstaParkRecallInProgressMWCInfo(info->m_multiWayCallInfoType, *info);
    }
    if (carried != EvUCECstaInfo)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaParkRecallInProgressCMSInfo: UCE event not CSTAInfo.");
        return CSTA_NO_STATE_CHANGE;
    }
    // Data shorter than four bytes leaves the kind at 0, which does not match the security kind
    // and is therefore ignored.
    int32_t kind = 0;
    if (dataLength >= sizeof kind)
        std::memcpy(&kind, data, sizeof kind);
    if (kind == kPrInfoCtSecurity)
    {
        // The kind's data, read within what the item carries (the rest
        // reads as zero); the recall keeps its state whatever it reports.
        static sCstaInfoData record;
        std::memset(static_cast<void*>(&record), 0, sizeof record);
        // The copy starts at the same place as the kind, not after it, so the record includes the
        // kind. The buffer is static, and the clearing before it stops a short item from showing
        // an earlier message's bytes.
        std::memcpy(static_cast<void*>(&record), data, std::min<size_t>(dataLength, sizeof record));
        CstaCMSInfoForCTSecurity(record.m_data);
    }
    return CSTA_NO_STATE_CHANGE;
}

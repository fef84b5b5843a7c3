// The Terminating state: the transferring device's last events and the
// recovery of a failed blind transfer.
#include <cstring>
#include <memory>

#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaMessageAccess.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTerminating.h"
#include "CstaTrace.h"
#include "SvcContextIds.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmTerminating";

constexpr int32_t kTermCauseCleared = 3;
constexpr int32_t kTermCauseBusy = 15;
constexpr int32_t kTermCauseRecall = 82;
constexpr int32_t kTermCauseRecallBusy = 83;
constexpr int32_t kTermInfoRecallOrIntercept = 12;
constexpr uceModelID_t kTermIncomingHalfCall = 1;
// Bit 61 of the first flag word: the blind transfer's CONNECTIONCLEARED of
// the transferring device went out from this call.
constexpr uint64_t kTermClearedFromBlockingCall = CSTA_D1_RELEASED;

void termFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void termCleared(sCstaaPcSpecificData& side, int32_t role, int32_t party, int32_t state, const char* handler)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, role);
    cCstaEvtConnectionCleared cleared(party, side.m_localSide);
    if (!cleared.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", handler);
}

// The call's RELEASE: the buffered one first, else the current message.
const cUceRelease* termRelease(const char* handler)
{
    cUceRelease* buffered = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered)
        return buffered;
    CSTA_FAIL(CSTA_LVL_WARN, "%s: No buffered release, try current message.", handler);
    const cUceRelease* current = CstaGetCurrMsgRelease();
    if (!current)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: No release message.", handler);
    return current;
}

int termMwci(void* distributor, bool mySide, const char* handler)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", handler, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info->m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_PRIMARY)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: UCE_MWCI_CT_COMPLETE_PRIMARY.", handler);
        if (((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER)) &&
            !(side.m_flags & kTermClearedFromBlockingCall))
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Terminating CSTA-SVC for D1.", handler);
        return CSTA_IDLE;
    }
    if (mySide && info->m_multiWayCallInfoType == UCE_MWCI_CT_COMPLETE_SECONDARY)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: UCE_MWCI_CT_COMPLETE_SECONDARY.", handler);
        if (!(side.m_flags & CSTA_SECOND_CALL))
            return CSTA_NO_STATE_CHANGE;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Terminating CSTA-SVC for D1.", handler);
        return CSTA_IDLE;
    }
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaTerminatingReleaseAck(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaTerminatingReleaseAck";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if (((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && CstaGetDeviceId() == 1) ||
        (side.m_flags & CSTA_SST_NOT_CLEARED))
    {
        if (side.m_flags & CSTA_SST_NOT_CLEARED)
        {
            termFlags(side, 0, CSTA_SST_NOT_CLEARED);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingReleaseAck: CSTA_SST_NOT_CLEARED unset");
        }
        if (!(side.m_flags & CSTA_SECOND_CALL))
        {
            if (side.m_flags & kTermClearedFromBlockingCall)
                return CSTA_NO_STATE_CHANGE;
            termFlags(side, kTermClearedFromBlockingCall);
            cCstaEvtBTConnectionCleared cleared(side.m_transferringSide);
            if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", kH);
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingReleaseAck: Terminating CSTA-SVC for D1.");
            return CSTA_IDLE;
        }
        const cUceRelease* release = termRelease(kH);
        if (!release)
            return CSTA_NO_STATE_CHANGE;
        uceModelID_t model = 0;
        eUceEventID id = EvUCENull;
        if (auto* d = static_cast<UceDistributor*>(distributor))
            d->getPIC(model, id);
        if (model != kTermIncomingHalfCall)
            return CSTA_NO_STATE_CHANGE;
        sCommonContextId leg{};
        if (UceRWcontext && UceRWcontext->getLegContextID(0, leg) == 0 &&
            svcUtility::isSameContext(leg, release->m_sourceContext))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaTerminatingReleaseAck: Blind transfer failed; report D1 Connection Cleared");
            termCleared(side, CSTA_A_PARTY, 0, CSTA_STATE_NULL, kH);
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingReleaseAck: Terminating CSTA-SVC for D1.");
        return CSTA_IDLE;
    }
    if (!(side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS))
        return CSTA_NO_STATE_CHANGE;
    const bool bReleasing = (side.m_flags & CSTA_RELEASEB) != 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingReleaseAck: %s side releasing", bReleasing ? "B" : "A");
    side.m_currentCstaCause = kTermCauseCleared;
    const int32_t releasing = bReleasing ? 1 : 0;
    if (releasing != side.m_localSide)
        termCleared(side, releasing == 1 ? CSTA_B_PARTY : CSTA_A_PARTY, releasing, CSTA_STATE_CONNECTED, kH);
    termCleared(side, side.m_localParty, side.m_localSide, CSTA_STATE_NULL, kH);
    return CSTA_IDLE;
}

int CstaTerminatingCstaInfo(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaTerminatingCstaInfo";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sCstaInfoData>();
    const int rc = CstaGetCSTAInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTerminatingCstaInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    auto word = [&info](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(info.get()) + at, sizeof v);
        return v;
    };
    if (info->m_CstaInfoType == CSTAINFO_TYPE_CALL_TRANSFER)
    {
        const int32_t action = word(8);
        if (action != CT_ACTION_BLIND_TRANSFER_FAIL)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingCstaInfo: Ignoring CT Info data (%d)", action);
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingCstaInfo: transfer failed.");
        const bool flag = reinterpret_cast<const uint8_t*>(info.get())[40] != 0;
        side.m_currentCstaCause = CstaGetCause(word(12), word(16), flag);
        termFlags(side, CSTA_CT_FAIL);
        if ((side.m_flags & CSTA_SECOND_CALL) || CstaGetDeviceId() != 1)
            return CSTA_NO_STATE_CHANGE;
        side.m_currentCstaCause = side.m_currentCstaCause == kTermCauseBusy ? kTermCauseRecallBusy : kTermCauseRecall;
        termFlags(side, CSTA_FAILED_EVENT_SENT, kTermClearedFromBlockingCall);
        CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, side.m_remoteParty);
        CstaSetDeviceInfo(side.m_remoteParty, CSTA_CALLING);
        if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
        {
            termFlags(side, 0, CSTA_SINGLESTEPTRANSFER | CSTA_BLIND_TRANSFER_IN_PROGRESS);
            return side.m_previousState;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingCstaInfo: BT failed - re-deliver call to D1.");
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
        {
            cCstaEvtEstablished established(side.m_localSide, side.m_localSide);
            if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: ESTABLISHED not sent.", kH);
        }
        CstaResetFlagsUponAnswer();
        side.m_currentCstaCause = kTermCauseRecall;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
        {
            cCstaEvtHeld held(side.m_localSide, side.m_localSide);
            if (!held.sendCstaEventMsg(CSTA_STATE_HOLD))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: HELD not sent.", kH);
        }
        termFlags(side, 0, CSTA_BLIND_TRANSFER_IN_PROGRESS);
        return CSTA_HOLDING;
    }
    if (info->m_CstaInfoType == kTermInfoRecallOrIntercept)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingCstaInfo: Terminating CSTA-SVC for D1 upon Recall/Intercept.");
        return CSTA_IDLE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingCstaInfo: Ignoring CSTA Info type (%d)", info->m_CstaInfoType);
    return CSTA_NO_STATE_CHANGE;
}

int CstaTerminatingMWCInfoMySide(void* /*event*/, void* distributor)
{
    return termMwci(distributor, true, "CstaTerminatingMWCInfoMySide");
}

int CstaTerminatingMWCInfoOtherSide(void* /*event*/, void* distributor)
{
    return termMwci(distributor, false, "CstaTerminatingMWCInfoOtherSide");
}

int CstaTerminatingReleaseB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !termRelease("CstaTerminatingReleaseB"))
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if (!(side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS))
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTerminatingReleaseB: While process consultation transfer,D3 or D2 releases the "
                                "call. Set CSTA_RELEASEB");
    termFlags(side, CSTA_RELEASEB);
    return CSTA_NO_STATE_CHANGE;
}

// A seamless handover's completion in the first call context and its
// cancel.
#include <cstring>

#include "CstaCallId.h"
#include "CstaHold.h"
#include "CstaConferenceRequests.h"
#include "CstaConnectedCstaInfo.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHuntGroupStates.h"
#include "CstaMwci.h"
#include "CstaOnsTable.h"
#include "CstaResponses.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaSeamlessHandover.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaTransferActive.h"
#include "SvcCallServices.h"
#include "UceEnums.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"

namespace
{
constexpr const char* kSrc = "cstaSeamlessHandover";

constexpr int32_t kShCauseNormal = 2;
constexpr int32_t kShCauseNetworkCongestion = 67;
constexpr int32_t kShCauseSingleStep = 19;
constexpr int32_t kShCauseAlternate = 4;
constexpr uint64_t kShNwTransferDuringHandover = CSTA2_EXTERNAL_TRANSFER;  // a network transfer waits for the handover

constexpr int32_t kShCauseNoDevice = 42;

int32_t shConnectionState(const sCstaaPcSpecificData& side)
{
    return CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
}

// The SERVICECOMPLETIONFAILURE of a failed handover on D1's side of the
// first call, then the end of the handover's marks and binding.
void shFailure(sCstaaPcSpecificData& side, const char* handler, bool cleared)
{
    if ((side.m_flags & CSTA_SECOND_CALL) || !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) || CstaGetDeviceId() != 1)
        return;
    if (side.m_partnerContext.contextName[0] == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Partner Ctx not available. Sending Neg Ack", handler);
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: SCF evt with Partner Ctx = %s", handler, CstaCtxToStr(&side.m_partnerContext));
        if (cleared)
            side.m_currentCstaCause = kShCauseNoDevice;
        const int32_t state = cleared ? CSTA_STATE_NULL : shConnectionState(side);
        cCstaEvtServiceCompletionFailureForSeHo failure(side.m_localSide);
        if (!failure.sendCstaEventMsg(state))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: SERVICECOMPLETIONFAILURE not sent.", handler);
    }
    CstaUnsetSeamlessHandoverIndications();
    const sCstaDeviceInfo& target = side.m_device[CSTA_TRANSFERRED_TO];
    char fqnOrUri[129] = {};
    target.OND.getFQNorURI(fqnOrUri, sizeof fqnOrUri);
    char dnUri[129] = {};
    target.OND.getDnUri(dnUri, sizeof dnUri);
    cMsgPubDn ons;
    ons.setDn(target.deviceID.getDn());
    CstaRemoveOndOnsEntryFromSSAL(fqnOrUri, ons, dnUri);
}
}  // namespace

int CstaSeamlessHandoverRaiseSCFinConnected1stCtx()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseSCF: Enter");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    shFailure(*side, "CstaSeamlessHandoverRaiseSCF", false);
    if (side->m_flags2 & kShNwTransferDuringHandover)
        return CstaSendTransferredEvtForQueuedNWTransfer();
    return CSTA_NO_STATE_CHANGE;
}

int CstaSeamlessHandoverSCFAfterCC1stCtx()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverSCFAfterCC1stCtx: Enter");
    if (g_pCstaSvcCtx)
        shFailure(*g_pCstaSvcCtx, "CstaSeamlessHandoverSCFAfterCC1stCtx", true);
    return CSTA_NO_STATE_CHANGE;
}

int CstaSeamlessHandoverSendTransferredEvt()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!sidePtr || !common)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverSendTransferredEvt: Setting reportedCallId to transferCallId = %s",
               CstaCtxToStr(&common->m_transferCallId));
    common->m_reportedCallId = common->m_transferCallId;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    const int32_t saved = side.m_currentCstaCause;
    side.m_currentCstaCause = kShCauseNormal;
    if (side.m_localSide == side.m_transferringSide)
    {
        if (!(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaSeamlessHandoverSendTransferredEvt: Sending Transferred Evt for D1. Unset SH flags, return to Idle");
            cCstaEvtTransferred transferred(side.m_transferringSide);
            if (!transferred.sendCstaEventMsg(CSTA_STATE_NULL))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaSeamlessHandoverSendTransferredEvt: TRANSFERRED not sent.");
            CstaUnsetSeamlessHandoverIndications();
            return CSTA_IDLE;
        }
    }
    else
    {
        if (!(side.m_flags & CSTA_TRANSFERRED_EVENT_SENT))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverSendTransferredEvt: Sending Transferred Evt for D2");
            const int32_t state = shConnectionState(side);
            cCstaEvtTransferred transferred(side.m_transferringSide);
            if (!transferred.sendCstaEventMsg(state))
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaSeamlessHandoverSendTransferredEvt: TRANSFERRED not sent.");
            side.m_flags |= CSTA_TRANSFERRED_EVENT_SENT;
            CstaPrintContextFlags();
            if (saved == kShCauseNetworkCongestion && (side.m_flags & CSTA_HANDOVER_TO_ONS))
            {
                side.m_currentCstaCause = kShCauseNetworkCongestion;
                CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
                cCstaEvtDiverted diverted(side.m_remoteSide, side.m_localSide);
                if (!diverted.sendCstaEventMsg(state))
                    CSTA_FAIL(CSTA_LVL_ERROR, "CstaSeamlessHandoverSendTransferredEvt: DIVERTED not sent.");
                CstaSendNwReachedIfNeeded();
                side.m_currentCstaCause = kShCauseAlternate;
            }
        }
        if (side.m_flags2 & kShNwTransferDuringHandover)
            return CstaSendTransferredEvtForQueuedNWTransfer();
    }
    if (side.m_currentCstaCause != kShCauseAlternate)
        side.m_currentCstaCause = kShCauseSingleStep;
    if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
    {
        side.m_device[CSTA_TRANSFERRED_TO].m_display = side.m_device[CSTA_TRANSFERRING_DEVICE].m_display;
        side.m_device[CSTA_ORIG_CALLED].m_display = side.m_device[CSTA_TRANSFERRING_DEVICE].m_display;
    }
    return CSTA_NO_STATE_CHANGE;
}

int CstaSeamlessHandoverRaiseMWCICancel(void* distributor, bool toPartner)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseMWCICancel");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    static sUceMWCInfo info;
    SvcMwcUtil::initializeMwci(info, UCE_MWCI_CANCEL_HANDOVER);
    if (toPartner && CstaGetDeviceId() == 1)
    {
        if (side->m_partnerContext.contextName[0] == 0)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaSeamlessHandoverRaiseMWCICancel: Second context does not exist, no seamless handover to cancel.");
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseMWCICancel: Sending MWCI(CANCEL_HANDOVER) message to PartnerContext=%s",
                   CstaCtxToStr(&side->m_partnerContext));
        sAliasName own{};
        own.set(My_alias_with_backup);
        if (!CstaSendMWCInfoMsgToPartnerUce(side->m_partnerContext, own, 0, info))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaSeamlessHandoverRaiseMWCICancel: the cancel could not be sent.");
    }
    else if (!SvcMwcUtil::sendMWCIEvent(0, info, distributor))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSeamlessHandoverRaiseMWCICancel: the cancel could not be raised.");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseMWCICancel: MWCI Type = %d sent to UCE_ASIDE", UCE_MWCI_CANCEL_HANDOVER);
    return CSTA_NO_STATE_CHANGE;
}

namespace
{
// The seamless handover's own table from the failed blind transfer's
// release reason r and cause value c to the failure's CSTA cause.
int32_t shFailureCause(const sCstaCallTransferData& data)
{
    const int32_t c = data.m_causeValue;
    const int32_t r = data.m_releaseReason;
    if (data.m_congestionIndicator != 0 && c == 31)
        return kShCauseNetworkCongestion;
    if (r == 56)
        return 56;
    if (r == 55)
        return 42;
    if (r == 54)
        return c == 102 ? 69 : 21;
    if (r == 37)
        return 50;
    if (r == 20)
        return c == 17 ? 15 : 21;
    switch (c)
    {
    case 17: return 15;
    case 102: return 69;
    case 65: return 74;
    case 47: return 25;
    default: return 16;
    }
}
}  // namespace

int CstaSeamlessHandoverHandleBTSetup1stCtx(const sCstaCallTransferData* data)
{
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaSeamlessHandoverHandleBTSetup1stCtx:  CstaInfo BT_Setup. Prepare to send Seamless Handover Response");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !data)
        return CSTA_NO_STATE_CHANGE;
    if ((side->m_flags2 & CSTA2_INTERCOMCALL) && side->m_transferringSide == 1)
    {
        side->m_flags2 &= ~CSTA2_INTERCOMCALL;
        side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
        CstaPrintContextFlags();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverHandleBTSetup1stCtx: Clearing 2-way INTERCOMCALL");
    }
    side->m_partnerContext = data->m_partnerContext;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverHandleBTSetup1stCtx: Partner Ctx sent by CT is %s",
               CstaCtxToStr(&side->m_partnerContext));
    if (CstaGetDeviceId() != 1)
        return CSTA_NO_STATE_CHANGE;
    if (side->m_partnerContext.contextName[0] == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverHandleBTSetup1stCtx: Partner Ctx not available. Sending Neg Ack");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    }
    else
        CstaSeamlessHandoverSendPosResponse();
    return CSTA_NO_STATE_CHANGE;
}

int CstaInfoBTFailSetSCFCause(const sCstaCallTransferData* data)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInfoBTFailSetSCFCause: Get Cause and Partner Ctx from CstaInfo BT_FAIL");
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!data)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaInfoBTFailSetSCFCause: Null ptr to CstaCallTransferData");
        return CSTA_NO_STATE_CHANGE;
    }
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInfoBTFailSetSCFCause: Partner Ctx = %s", CstaCtxToStr(&data->m_partnerContext));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CauseValue=%d, ReleaseReason =%d sent by CT in CstaInfoBT_FAIL", data->m_causeValue,
               data->m_releaseReason);
    if (side->m_partnerContext.contextName[0] == 0)
        side->m_partnerContext = data->m_partnerContext;
    side->m_currentCstaCause = shFailureCause(*data);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaInfoBTFailSetSCFCause: Cause set to %s", CstaCauseIdToStr(side->m_currentCstaCause));
    return CSTA_NO_STATE_CHANGE;
}

int32_t CstaSeamlessHandoverCallTransferInfo(const sCstaInfoData& info, void* distributor, const char* handler)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || info.m_CstaInfoType != CSTAINFO_TYPE_CALL_TRANSFER || !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        return kCstaInfoNotTaken;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTAINFO_TYPE_CALL_TRANSFER during Seamless Handover", handler);
    sCstaCallTransferData data{};
    std::memcpy(static_cast<void*>(&data), info.m_data, sizeof data);
    switch (data.m_ctAction)
    {
    case CT_ACTION_BLIND_TRANSFER_SETUP:
        return CstaSeamlessHandoverHandleBTSetup1stCtx(&data);
    case CT_ACTION_BLIND_TRANSFER_FAIL:
        if (CstaGetDeviceId() != 1)
            return CSTA_NO_STATE_CHANGE;
        CstaRaiseCstaInfoReqPending(CSTA_REQ_SEAMLESS_HANDOVER, false, false, distributor);
        CstaInfoBTFailSetSCFCause(&data);
        return CstaSeamlessHandoverRaiseSCFinConnected1stCtx();
    case CT_ACTION_BLIND_TRANSFER_DENIED:
    {
        if (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER_DENY_BT)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "Ignore Blind transfer while Seamless Handover is in progress");
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "Send Neg Ack for Seamless Handover Req & Unset Seamless Handover flags");
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection");
        if (side->m_localSide == side->m_transferringSide)
            CstaRaiseCstaInfoReqPending(CSTA_REQ_SEAMLESS_HANDOVER, false, false, distributor);
        CstaUnsetSeamlessHandoverIndications();
        const sCstaDeviceInfo& target = side->m_device[CSTA_TRANSFERRED_TO];
        char fqnOrUri[129] = {};
        target.OND.getFQNorURI(fqnOrUri, sizeof fqnOrUri);
        char dnUri[129] = {};
        target.OND.getDnUri(dnUri, sizeof dnUri);
        cMsgPubDn ons;
        ons.setDn(target.deviceID.getDn());
        CstaRemoveOndOnsEntryFromSSAL(fqnOrUri, ons, dnUri);
        return CSTA_NO_STATE_CHANGE;
    }
    default:
        // Another action during the handover is dropped.
        return CSTA_NO_STATE_CHANGE;
    }
}

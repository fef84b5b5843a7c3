// Handlers of the A side's Originated state.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "UceRelease.h"
#include "UceMultiWayCallInfo.h"
#include "UceEsrpMode.h"
#include "UceDistributor.h"
#include "UceAnswer.h"
#include "SvcBufferedMsg.h"
#include "CstaSilm.h"
#include "CstaResponses.h"
#include "CstaModels.h"
#include "CstaMedia.h"
#include "CstaClearConnection.h"
#include "CstaCallInfo.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaServiceRequests.h"
#include "CstaSetupStates.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "UceAddrCompl.h"
#include "UceEvent.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmOriginated";

constexpr int32_t k3pccCallTypeCsta = 2;
constexpr uint64_t kMlhgNaaTimerOn = 1ull << 21;         // second flag word
constexpr uint64_t kMlhgPilotDivertedSent = 1ull << 30;  // first flag word
constexpr int32_t kAlertNetworkForwarding = 2;
constexpr int32_t kAlertNetworkQueuing = 3;
constexpr int32_t kNotifyForwarding = 123;
constexpr int32_t kNotifyQueuing = 96;
constexpr int32_t kOrigCauseNetworkReached = 4;
constexpr int32_t kOrigCauseRedirected = 17;
constexpr int32_t kOrigCauseDistributed = 28;
constexpr int32_t kOrigCauseOverflow = 31;
constexpr int32_t kOrigCauseSimultaneousRinging = 65;
constexpr int32_t kOrigCauseKept = 12;
constexpr int32_t kOrigForwardNoCheck = 25;
constexpr int32_t kOrigEmergencyCategory = 224;
constexpr uint64_t kInd2SimultaneousRinging = 0x20;

bool overflowAction(int32_t action)
{
    return action == 4 || action == 8;
}

void startAnswerTimer(const sCstaaPcSpecificData& side)
{
    CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(side.m_answerTimeout));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: EvUCECstaAnswerTimeoutTimer=%d started.", side.m_answerTimeout);
}

bool deliveredTo(sCstaaPcSpecificData& side)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDelivered delivered(1);
    const bool sent = delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAddrCompl: DELIVERED not sent.");
    (void)side;
    return sent;
}

int huntGroupDelivered(sCstaaPcSpecificData& side, const cUceAddrCompl& acm, bool displayPresent)
{
    CstaStoreFormattedDisplayConsiderONS(CSTA_ROUTING_DEVICE, &acm.m_displayInfo, displayPresent);
    int32_t cause = kOrigCauseDistributed;
    if (side.m_flags & CSTA_NW_REACHED)
    {
        cause = kOrigCauseNetworkReached;
        side.m_forwardType = kOrigCauseNetworkReached;
    }
    else if (overflowAction(side.m_mlhgAction))
        cause = kOrigCauseOverflow;
    side.m_currentCstaCause = cause;
    CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    char prime[32] = {};
    if (UceRWcontext->getPrimeDn(prime, sizeof prime, 1) != 0 && prime[0] != '\0' &&
        side.m_device[CSTA_B_PARTY].getDnUri(false) != prime)
    {
        side.m_flags2 |= CSTA2_SECLINE_ADDRCOMPL_RECVB;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CSTA2_SECLINE_ADDRCOMPL_RECVB set.");
    }
    deliveredTo(side);
    side.m_flags &= ~kMlhgPilotDivertedSent;
    if (side.m_flags & CSTA_CALLBACK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: unset CallBack flag");
        CstaUnsetInBothContexts(CSTA_CALLBACK);
    }
    if (side.m_device[CSTA_B_PARTY].OND.isNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: No OND, update CSTA_ROUTING_DEST.");
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
        if (side.m_device[CSTA_B_PARTY].uKeyOrUID.primeDn[0] == '\0')
            CstaSetKeyIdFromUceContext(CSTA_B_PARTY, 1);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: B Party has OND, don't update CSTA_ROUTING_DEST.");
    return CSTA_DELIVERED;
}

// The cause of DELIVERED on the ordinary path.
int32_t deliveredCause(sCstaaPcSpecificData& side)
{
    int32_t cause = 0;
    if (side.m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        if (UceRWcontext->hasPartnerTieLeg(1))
        {
            cause = kOrigCauseRedirected;
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAOriginatedAddrCompl: ESR Tie leg exists, force cause from networkCongestion to redirected.");
        }
        else
            cause = side.m_forwardType;
    }
    else if (side.m_forwardType != kOrigForwardNoCheck)
        cause = CstaCheckForForwarding(0);
    if (cause != kOrigCauseKept)
        side.m_flags &= ~CSTA_FORWARD_IN_PROGRESS;
    if (side.m_flags & CSTA_NW_REACHED)
        cause = side.m_currentCstaCause = side.m_forwardType = kOrigCauseNetworkReached;
    if (side.m_flags & CSTA_CALLBACK)
    {
        if (!(side.m_flags & CSTA_DEFLECT) && (side.m_currentCstaCause == 0 || cause == 0))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CallBack flag set, setting cause to CALLBACK.");
            cause = side.m_currentCstaCause = CSTA_CAUSE_CALLBACK_CALL;
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: The call has been diverted. Unset CALLBACK flag");
        CstaUnsetInBothContexts(CSTA_CALLBACK);
    }
    if (DnIsSrsEnabled(side.m_device[CSTA_B_PARTY].deviceID) && UceRWcontext->checkStatusIndication2(kInd2SimultaneousRinging) &&
        side.m_device[CSTA_B_PARTY].OND.isNull())
    {
        side.m_flags |= CSTA_SRS_IN_PROGRESS;
        CSTA_FAIL(CSTA_LVL_FLOW, "CstaAOriginatedAddrCompl: Set SRS_IN_PROGRESS flag.");
    }
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
        cause = kOrigCauseSimultaneousRinging;
    if (overflowAction(side.m_mlhgAction))
        cause = kOrigCauseOverflow;
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (setup && hasParam(*setup, UCE_MSGPARAM_CALLING_PARTY_CATEGORY) &&
        setup->m_callingPartyCategory == kOrigEmergencyCategory)
    {
        char called[129] = {};
        setup->m_calledParty.get(called, sizeof called);
        if (std::string(called).substr(0, 128) != std::string(setup->m_displayInfo.getDnUri()).substr(0, 128))
            cause = kOrigCauseRedirected;
    }
    return cause;
}
}  // namespace

int CstaAOriginatedAddrCompl(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl.");
    const auto* acm = static_cast<const cUceAddrCompl*>(CstaGetMsgFromEvent());
    if (!acm)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAddrCompl: pMsg=NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL))
    {
        if (hasParam(*acm, UCE_MSGPARAM_EXT3_INTERCOM) && acm->m_cacSubRerouting == 1)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAOriginatedAddrCompl: CAC sub-rerouting during Intercom call; AddrComp from GW ignored");
            return CSTA_NO_STATE_CHANGE;
        }
        if (hasParam(*acm, UCE_MSGPARAM_EXT3_INTERCOM))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaAOriginatedAddrCompl: Intercom call fails; Intercom flags unset & report A-Delivered");
            side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
            side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Intercom flags remain; call reports A-Delivered");
    }
    if (side->m_flags & CSTA_FORWARD_IN_PROGRESS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: resetting IGNORE_SETUP_MESSAGES.");
        side->m_flags &= ~CSTA_IGNORE_SETUP_MESSAGES;
    }
    const int32_t callType = UceRWcontext->get3pccCallType();
    const bool applicationCall = callType == k3pccCallTypeCsta && side->m_answerTimeout > 0;
    if (side->m_flags & CSTA_MLHG_CALL)
    {
        if (applicationCall && (side->m_flags2 & kMlhgNaaTimerOn))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: NAA timer enabled, EvUCECstaAnswerTimeoutTimer not started.");
        else if (applicationCall)
            startAnswerTimer(*side);
    }
    else if (applicationCall)
        startAnswerTimer(*side);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: 3PCC callType=%d, answerTimeout=%d.", callType,
                   side->m_answerTimeout);
    if (side->m_monitoringType != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: JOINCALL_IN_PROGRESS. Don't proceed with AddrCompl");
        return CSTA_NO_STATE_CHANGE;
    }
    if (hasParam(*acm, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    const bool transferring = (side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER);
    if (!transferring)
        CstaSendNwReachedIfNeeded();
    const bool displayPresent = hasParam(*acm, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (side->m_flags & CSTA_NW_REACHED)
        CstaCheckForNWDiversion(displayPresent, &acm->m_displayInfo, CSTA_B_PARTY);
    if (side->m_flags & CSTA_MLHG_CALL)
        return huntGroupDelivered(*side, *acm, displayPresent);

    if (!(side->m_flags & CSTA_NW_REACHED))
        CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &acm->m_displayInfo, displayPresent);
    const bool notified = hasParam(*acm, UCE_MSGPARAM_NOTIFICATION_INDICATOR);
    if (acm->m_alertType == kAlertNetworkForwarding || (notified && acm->m_notificationIndicator == kNotifyForwarding))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Network forwarding detected.");
        side->m_currentCstaCause = CstaGetNetworkCause(kOrigCauseNetworkReached);
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        cCstaEvtDiverted diverted(1, side->m_localSide);
        diverted.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    }
    else if (acm->m_alertType == kAlertNetworkQueuing || (notified && acm->m_notificationIndicator == kNotifyQueuing))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Network queuing detected.");
        side->m_currentCstaCause = CstaGetNetworkCause(kOrigCauseNetworkReached);
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        cCstaEvtQueued queued(1);
        queued.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    }
    int32_t cause = deliveredCause(*side);
    if (!transferring || (side->m_flags & CSTA_TRANSFER_TO_MLHG))
    {
        char prime[32] = {};
        if (!side->m_device[CSTA_B_PARTY].OND.isNull())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CSTA_B_PARTY ctx contains not-NULL OND");
        else if (UceRWcontext->getPrimeDn(prime, sizeof prime, 1) != 0 && prime[0] != '\0')
        {
            CstaSetKeyId(CSTA_B_PARTY, prime);
            if (side->m_device[CSTA_B_PARTY].getDnUri(false) != prime)
            {
                side->m_flags2 |= CSTA2_SECLINE_ADDRCOMPL_RECVB;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: CSTA2_SECLINE_ADDRCOMPL_RECVB set.");
            }
        }
        side->m_currentCstaCause = cause;
        deliveredTo(*side);
    }
    else if ((side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && (side->m_flags & CSTA_SECOND_CALL))
    {
        g_pCstaSvcCommonCtx->m_addDelForEarlyAnswer = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAddrCompl: Setting addDelForEarlyAnswer flag");
    }
    return CSTA_DELIVERED;
}

// ---------------------------------------------------------------------------
// Answer before alerting, requests, multi-way call information and the far
// side's release.

namespace
{
constexpr unsigned kAnsMediaWaitMs = 30000;
constexpr int32_t kAnsEmergencyModeTrunkSeizure = 3;
constexpr uint64_t kAnsTrunkSeizurePending = 1ull << 51;  // second flag word
constexpr uint64_t kAnsReconnectInProgress = CSTA_RELEASE_AND_RECONNECT;
constexpr int32_t kAnsMonitoringApiBargeIn = 4;
constexpr int32_t kAnsReleaseCauseNormal = 16;
constexpr int32_t kAnsCauseCleared = 3;
constexpr int32_t kAnsCauseBusy = 15;
constexpr uint64_t kAnsMwciSecondLegReached = 1ull << 19;  // first indicator word of the information
}  // namespace

int CstaAOriginatedAnswer(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sCstaPcCommonData* common = g_pCstaSvcCommonCtx;
    if (!side || !common || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    if ((side->m_flags2 & (CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL)) && hasParam(*answer, UCE_MSGPARAM_EXT3_INTERCOM) &&
        answer->m_intercomStatus == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAnswer: Intercom call fails; Unsetting Intercom flags & report EST");
        side->m_flags2 &= ~(CSTA2_INTERCOMCALL_ONEWAY | CSTA2_INTERCOMCALL);
        side->m_flags2 |= CSTA2_INTERCOMCALL_CLEAR;
        CstaPrintContextFlags();
    }
    if (hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    int32_t cause = (side->m_flags & CSTA_FORWARD_IN_PROGRESS) ? side->m_forwardType : CstaCheckForForwarding(0);
    if (!(side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER))
    {
        CstaSendNwReachedIfNeeded();
        CSTA_FAIL(CSTA_LVL_WARN, "CstaAOriginatedAnswer: Answer received before address complete.");
    }
    const bool displayPresent = hasParam(*answer, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER);
    if (side->m_flags & CSTA_NW_REACHED)
    {
        CstaCheckForNWDiversion(displayPresent, &answer->m_displayInfo, CSTA_B_PARTY);
        cause = CstaGetNetworkCause(kOrigCauseNetworkReached);
    }
    else
        CstaStoreFormattedDisplayConsiderONS(CSTA_B_PARTY, &answer->m_displayInfo, displayPresent);
    if (side->m_monitoringType != 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedAnswer: Answer received before CstaInf in silent monitoring scenario.");
        return CSTA_NO_STATE_CHANGE;
    }
    const bool trunkSeizure = UceEsrpMode && UceEsrpMode->getEmergencyMode() == kAnsEmergencyModeTrunkSeizure &&
                              !UceRWcontext->isSubscriber(1) && common->m_trunkSeizureReportedA != 1;
    side->m_currentCstaCause = cause;
    if (CstaCheckMediaReNegotiation(answer, d))
    {
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, kAnsMediaWaitMs) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAnswer: media wait timer not started.");
        if (trunkSeizure)
            side->m_flags2 |= kAnsTrunkSeizurePending;
        CstaPrintContextFlags();
        return CSTA_ANSWERED_WAIT_FOR_MEDIA;
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side->m_localSide);
    if (trunkSeizure)
    {
        established.setTrnkSeizureDateTime(CstaFormatDatetime(UceRWcontext->getCDR().getOCarrierStartTime()).c_str());
        common->m_trunkSeizureReportedA = 1;
    }
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedAnswer: ESTABLISHED not sent.");
    return CSTA_ESTABLISHED;
}

int CstaAOriginatedRequest(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedRequest.");
    const int32_t request = CstaGetCurrentRequest();
    if (request == CSTA_REQ_CLEARCONNECTION && side->m_monitoringType == kAnsMonitoringApiBargeIn)
    {
        // The silent-monitoring service releases the barge-in.
        CstaSendReqToSILM(static_cast<UceDistributor*>(distributor), SILMON_TYPE_SILM_RELEASE);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedRequest: Sent clear connection request to SILM.");
        CstaSendPosAckResponseMsg(kAnsCauseCleared);
        return CSTA_RELEASING;
    }
    if (request == CSTA_REQ_CLEARCONNECTION || request == CSTA_REQ_RECONNECTCALL)
    {
        // The application hears "accepted" only when the release is on its way.
        if (!CstaProcessClearConnection(event, distributor, kAnsReleaseCauseNormal))
        {
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        if (request == CSTA_REQ_RECONNECTCALL)
        {
            side->m_flags |= kAnsReconnectInProgress;
            CstaPrintContextFlags();
        }
        CstaSendPosAckResponseMsg(kAnsCauseCleared);
        return CSTA_RELEASING;
    }
    if (request == CSTA_REQ_CALLBACKCALLRELATED)
    {
        // The call-completion service answers in the wait state; without
        // the supervision timer nothing would end that wait, so a failed
        // start answers the request at once.
        CstaRaiseMWCIToCCS(static_cast<UceDistributor*>(distributor));
        if (CstaCreateTimer(CSTA_A_MODEL_ID, EvUCECstaTimeout, static_cast<unsigned>(side->m_callBackTimerDuration)) != 0)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedRequest: Failed to start CallBackCallRelated request Timer");
            CstaUnsetInBothContexts(CSTA_CALLBACK);
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedRequest: CallBackCallRelated request Timer started.");
        return CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE;
    }
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
    return CSTA_NO_STATE_CHANGE;
}

int CstaAOriginatedMWCInfoA(void* /*event*/, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedMWCInfoA");
    sUceMWCInfo info{};
    const int rc = CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error retrieving MWCInfoData RC=%d, ", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    if (info.m_multiWayCallInfoType == UCE_MWCI_CALL_TRANSFER)
        CSTA_FAIL(CSTA_LVL_ERROR, "Error Processing UCE_MWCI_CALL_TRANSFER");  // transfer processing not built
    return CSTA_NO_STATE_CHANGE;
}

int CstaAOriginatedMWCInfoB(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    sUceMWCInfo info{};
    if (!side || CstaGetMWCInfoData(info, static_cast<UceDistributor*>(distributor)) != CSTA_GET_OK)
        return CSTA_NO_STATE_CHANGE;
    if (info.m_multiWayCallInfoType != UCE_MWCI_CT_2ND_LEG_ACM || !(info.m_existingMsgParameters & kAnsMwciSecondLegReached) ||
        (side->m_flags & CSTA_SECOND_CALL))
        return CSTA_NO_STATE_CHANGE;
    if (UceCurrentMsg)
        side->m_partnerContext = UceCurrentMsg->m_sourceContext;
    CstaSetDeviceInfoFromSide(CSTA_NEW_DESTINATION, 1);
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDelivered delivered(1);
    if (!delivered.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedMWCInfoB: DELIVERED not sent.");
    return CSTA_DELIVERED;
}

int CstaAOriginatedHandleReleaseB(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAOriginatedHandleReleaseB.");
    cUceRelease* release = nullptr;
    cUceBaseMsg* buffered = nullptr;
    const bool found = UceRWcontext && UceRWcontext->getBufferedReleaseMsg(release) == 0 &&
                       svcUtility::getBufferedMsg(buffered, UCE_MSGTYPE_RELEASE);
    if (!side || !found || !release || !buffered)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedHandleReleaseB: Could not get buffered Release.");
        return CSTA_NO_STATE_CHANGE;
    }
    if ((side->m_flags & CSTA_RELEASE_REQ_B) && !(side->m_flags & CSTA_FAILED_EVENT_SENT))
    {
        if (release->m_existingMsgParameters & UCE_MSGPARAM_DISPLAY_INFO_PARAMETER)
            side->m_device[CSTA_B_PARTY].m_display = release->m_displayInfo;
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        side->m_currentCstaCause = kAnsCauseBusy;
        cCstaEvtFailed failed(1);
        if (!failed.sendCstaEventMsg(CSTA_STATE_CONNECTED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAOriginatedHandleReleaseB: FAILED not sent.");
        side->m_flags |= CSTA_FAILED_EVENT_SENT;
        CstaPrintContextFlags();
    }
    return CSTA_NO_STATE_CHANGE;
}

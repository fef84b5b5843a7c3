// Handlers of the A side's Originated state.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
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

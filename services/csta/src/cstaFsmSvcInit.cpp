// Handlers of the A side's ServiceInitiated state.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallInfo.h"
#include "CstaCause.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaSetupStates.h"
#include "CstaSilm.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "UceDistributor.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmSvcInit";

constexpr int32_t k3pccCallType = 2;
constexpr int32_t kNetworkWidePickup = 1;
constexpr int32_t kMonitoringNone = 0;
constexpr int32_t kMonitoringBargeIn = 3;
constexpr int32_t kCauseBargeIn = 101;
constexpr int32_t kRequestInit = 0;
constexpr int32_t kRequestJoinCall = 29;
constexpr int32_t kSilmStartJoinCall = 2;
constexpr uint64_t kInterceptToMlhg = 1ull << 44;

// The parties as the outgoing half call sees them.
void updateParties(sCstaaPcSpecificData& side)
{
    CstaSetDeviceInfoFromSide(CSTA_CALLING, 0);
    CstaSetDeviceInfoFromSide(CSTA_B_PARTY, 1);
    CstaInitDisplayForOrigDialedDigits(CSTA_B_PARTY);
    if (!(side.m_flags & CSTA_RCF_CALL))
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
    if (side.m_flags & CSTA_MLHG_CALL)
    {
        CstaSetDeviceInfo(CSTA_ROUTING_DEVICE, CSTA_B_PARTY);
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaASvcInitSetup: MLHG Call -- CSTA_ROUTING_DEVICE is updated to CSTA_B_PARTY including Display Infor");
    }
}

// The keyset key id of a role from the prime line of call side 0.
void setKeyIdFromContext(int32_t role)
{
    char prime[32] = {};
    if (UceRWcontext && UceRWcontext->getPrimeDn(prime, sizeof prime, 0) != 0 && prime[0] != '\0')
        CstaSetKeyId(role, prime);
}

bool sendOriginated(sCstaaPcSpecificData& side, int32_t cause)
{
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    side.m_currentCstaCause = cause;
    cCstaEvtOriginated originated(0);
    const bool sent = originated.sendCstaEventMsg(CSTA_STATE_CONNECTED);
    if (!sent)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitSetup: ORIGINATED not sent.");
    return sent;
}

void startSilentMonitoring(sCstaaPcSpecificData& side, UceDistributor* d)
{
    int32_t model = 0;
    if (!CstaGetSilmModelID(side.m_monitoringType, d, model))
        return;
    if (d->start_service(model) == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: %s started by CSTA.", CstaSilmModelIDToStr(model));
        CstaSendReqToSILM(d, kSilmStartJoinCall);
    }
    else
        CSTA_FAIL(CSTA_LVL_WARN, "CstaASvcInitSetup: %s cannot be started.", CstaSilmModelIDToStr(model));
}

int thirdPartyCallSetup(cUceSetup& setup, sCstaaPcSpecificData& side, UceDistributor* d, uceModelID_t pic)
{
    startSilentMonitoring(side, d);
    if (pic != 2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: PIC=AS.");
        setup.m_callingParty.m_address.m_e164.m_natureOfAddress = 0;
        CstaSetDeviceInfoFromSide(CSTA_A_PARTY, 0);
        if (setup.m_3pccIndicator & UCE_3PCC_INDICATOR_AUTO_ANSWER)
        {
            setup.m_3pccIndicator &= ~UCE_3PCC_INDICATOR_AUTO_ANSWER;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Reset Autoanswer for B-side uagate=0x%x",
                       setup.m_3pccIndicator);
        }
        return CSTA_NO_STATE_CHANGE;
    }
    updateParties(side);
    const bool pickup = (side.m_flags & CSTA_DIRECTEDPICKUPCALL) != 0;
    const bool bargeIn =
        side.m_monitoringType == kMonitoringBargeIn && hasParam(setup, UCE_MSGPARAM_EXT3_3PCC_ELEMENT);
    if ((!pickup && side.m_monitoringType == kMonitoringNone) || bargeIn)
    {
        if (side.m_device[CSTA_A_PARTY].OND.isNull())
        {
            char prime[32] = {};
            if (UceRWcontext->getPrimeDn(prime, sizeof prime, 0) != 0 && prime[0] != '\0')
            {
                const std::string line(side.m_device[CSTA_A_PARTY].deviceID.getDn());
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Keyset operation primeNum=%s, lineNum=%s.", prime,
                           line.c_str());
                CstaSetKeyId(CSTA_CALLING, prime);
                CstaSetKeyId(CSTA_A_PARTY, prime);
            }
        }
        sendOriginated(side, side.m_monitoringType == kMonitoringBargeIn ? kCauseBargeIn : 0);
        side.m_currentCstaCause = 0;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: PIC=OTS.");
    if (side.m_request != kRequestInit && side.m_request != kRequestJoinCall)
        CstaSendPosAckResponseMsg(CSTA_CAUSE_NORMAL);
    UceRWcontext->setBufferedOutgoingSetupMsg(reinterpret_cast<cUceBaseMsg*>(&setup));
    return pickup ? CSTA_NO_STATE_CHANGE : CSTA_A_ORIGINATED;
}
}  // namespace

int CstaASvcInitSetup(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup.");
    cUceSetup* setup = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitSetup: Setup NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    uceModelID_t pic = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(pic, picEvent);
    const int32_t callType = UceRWcontext->get3pccCallType();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: PIC=%d, 3PCC callType=%d.", pic, callType);
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_SPICK_SET) && setup->m_callPickupKind == kNetworkWidePickup)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSvcInitSetup: This is a Network Wide Call Pickup, wait for Answer");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t secondCall = setup->m_bt.m_ctSecondCallType;
    if (hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND) &&
        (secondCall == CSTA_SECOND_CALL_INTERCEPT || secondCall == CSTA_SECOND_CALL_RECALL || secondCall == CSTA_SECOND_CALL_PARK_RECALL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: %s in progress.",
                   secondCall == CSTA_SECOND_CALL_INTERCEPT ? "Route to intercept" : "Recall");
        if (!(side->m_flags & CSTA_MLHG_CALL))
            return CSTA_TERMINATING;
        if (secondCall == CSTA_SECOND_CALL_INTERCEPT)
            side->m_flags |= kInterceptToMlhg;
        return CSTA_A_ORIGINATED;
    }
    if (callType == k3pccCallType)
        return thirdPartyCallSetup(*setup, *side, d, pic);

    if (pic != 2)
        return CSTA_NO_STATE_CHANGE;
    updateParties(*side);
    if (side->m_flags & CSTA_TRANSFERTOVM_IN_PROGRESS)
    {
        if (d->stop_service(CSTA_B_MODEL_ID) != 0)
            CSTA_FAIL(CSTA_LVL_WARN, "CstaASvcInitSetup: CSTA-B failed to terminate (transfer to voicemail).");
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: CSTA-B terminated (transfer to voicemail).");
        return CSTA_TERMINATING;
    }
    if (side->m_flags & CSTA_TRANSFERTOVM)
    {
        // The voice-mail rewrite of the SETUP belongs to the transfer states,
        // not built yet: the call goes on to the dialled destination.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaASvcInitSetup: Unable to modify setup.");
    }
    int32_t cause = 0;
    if (side->m_flags & CSTA_CALLBACK)
    {
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_B_PARTY);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaASvcInitSetup: Callback flag set, set cause to callback.");
        cause = CSTA_CAUSE_CALLBACK_CALL;
    }
    if (!(side->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_DIRECTEDPICKUPCALL)) &&
        !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) && side->m_monitoringType == kMonitoringNone)
    {
        setKeyIdFromContext(CSTA_CALLING);
        sendOriginated(*side, cause);
    }
    return (side->m_flags & CSTA_DIRECTEDPICKUPCALL) ? CSTA_NO_STATE_CHANGE : CSTA_A_ORIGINATED;
}

// The associator model and its state machine.
#include "UceASModel.h"

#include <cstdio>

#include "OmmApi.h"
#include "UceAsActions.h"
#include "UceAsTrace.h"
#include "UceDistributor.h"
#include "UceGlobals.h"
#include "XlaTranslate.h"
#include "cStateEventMachine.h"

int32_t AS_action[64];

namespace
{
constexpr int kDefaultEvent = EvUCEUnexpected;

constexpr sStateEvent UCE_ASIdleTbl[] = {
    {EvUCESetupCommon, handle_UCESetup_Idle_Common},
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_Common},
    {EvUceTranslateDigits, handle_UCETranslateDigits_RoutePending},
    {EvUCESetupRequest, handle_UCESetupRequest_Idle},
    {EvAuthNak, handle_UCEAuthNack_Idle},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Idle},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASRoutePendingTbl[] = {
    {EvUCERoutingResponse, handle_UCERouteResponse_RoutePending},
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_RoutePending},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_RoutePending},
    {EvUCERouteRequestTimeout, handle_RouteTimerExpired_RoutePending},
    {EvUceTranslateDigits, handle_UCETranslateDigits_RoutePending},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASMSCompletePendingTbl[] = {
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_MSCompletePending},
    {EvUCEReleaseReqB, handle_UCEReleaseReqB_MSCompletePending},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_MSCompletePending},
    {EvUCEMediaSrvrResp, handle_MSComplete_MSCompletePending},
    {EvUCEAddrCompl, handle_UCEAddrCompl_MSCompletePending},
    {EvUCEAnswer, handle_UCEAnswer_MSCompletePending},
    {EvUCECdrTimeout, handle_UCECdrTimeout_MSCompletePending},
    {EvUCELongCallCdrTimeout, handle_UCELongCallCdrTimeout_MSCompletePending},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASACMPendingTbl[] = {
    {EvUCEAddrCompl, handle_UCEAddrCompl_ACMPending},
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_Common},
    {EvUCEReleaseReqB, handle_UCEReleaseReqB_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Common},
    {EvUCEAnswer, handle_UCEAnswer_ACMPending},
    {EvUCEProgressA, handle_UCEProgressA_Common},
    {EvUCEProgressB, handle_UCEProgressB_ACMPending},
    {EvUCEFacilityA, handle_UCEFacilityA_Common},
    {EvUCEFacilityB, handle_UCEFacilityB_Common},
    {EvUceTranslateDigits, handle_UCETranslateDigits_RoutePending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASAnswerPendingTbl[] = {
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_Common},
    {EvUCEReleaseReqB, handle_UCEReleaseReqB_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Common},
    {EvUCEAnswer, handle_UCEAnswer_AnswerPending},
    {EvUCEProgressA, handle_UCEProgressA_Common},
    {EvUCEProgressB, handle_UCEProgressB_Common},
    {EvUCEFacilityA, handle_UCEFacilityA_Common},
    {EvUCEFacilityB, handle_UCEFacilityB_Common},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUceTranslateDigits, handle_UCETranslateDigits_RoutePending},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASActiveTbl[] = {
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_Active},
    {EvUCEReleaseReqB, handle_UCEReleaseReqB_Active},
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_Active},
    {EvUCEProgressA, handle_UCEProgressA_Common},
    {EvUCEProgressB, handle_UCEProgressB_Common},
    {EvUCEFacilityA, handle_UCEFacilityA_Common},
    {EvUCEFacilityB, handle_UCEFacilityB_Common},
    {EvUCECdrTimeout, handle_UCECdrTimeout_Active},
    {EvUCELongCallCdrTimeout, handle_UCELongCallCdrTimeout_Active},
    {EvUCEConnEstablished, handle_UCEConnEstablished_Active},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Active},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASReleaseAckABPendingTbl[] = {
    {EvUCEReleaseAckA, handle_UCEReleaseAckA_ReleaseAckABPending},
    {EvUCEReleaseAckB, handle_UCEReleaseAckB_ReleaseAckABPending},
    {EvUCEReleaseAckMS, handle_UCEReleaseAckMS_ReleaseAckABPending},
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_ReleaseAckABPending},
    {EvUCEReleaseReqB, handle_UCEReleaseReqB_ReleaseAckABPending},
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_ReleaseAckABPending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Csta},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASReleaseAckAPendingTbl[] = {
    {EvUCEReleaseAckA, handle_UCEReleaseAckA_ReleaseAckAPending},
    {EvUCEReleaseAckMS, handle_UCEReleaseAckMS_ReleaseAckAPending},
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_ReleaseAckAPending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Csta},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASReleaseAckBPendingTbl[] = {
    {EvUCEReleaseAckB, handle_UCEReleaseAckB_ReleaseAckBPending},
    {EvUCEReleaseAckMS, handle_UCEReleaseAckMS_ReleaseAckBPending},
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_ReleaseAckBPending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Csta},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASReleaseAckMSPendingTbl[] = {
    {EvUCEReleaseAckMS, handle_UCEReleaseAckMS_ReleaseAckMSPending},
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_ReleaseAckMSPending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Csta},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASReleaseBSidePendingTbl[] = {
    {EvUCEReleaseAckB, handle_UCEReleaseAckB_ReleaseBSidePending},
    {EvUCEReleaseAckMS, handle_UCEReleaseAckMS_ReleaseBSidePending},
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_ReleaseBSidePending},
    {EvUCEReleaseReqA, handle_UCEReleaseReqA_ReleaseBSidePending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_Common},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Csta},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};
constexpr sStateEvent UCE_ASReleaseAckCLCCPendingTbl[] = {
    {EvUCEReleaseTimeout, handle_UCEReleaseTimeout_ReleaseAckCLCCPending},
    {EvUCEReleaseAckClcc, handle_UCEReleaseAckClcc_ReleaseAckCLCCPending},
    {EvUCEReleaseReqS, handle_UCEReleaseReqS_Csta},
    {kDefaultEvent, UCE_AS_DUMMY_ACTION},
};

constexpr sStateEvent UCE_AS_StateTable[] = {
    {UCE_AS_IDLE, UCE_ASIdleTbl},
    {UCE_AS_ROUTE_PENDING, UCE_ASRoutePendingTbl},
    {UCE_AS_MS_COMPLETE_PENDING, UCE_ASMSCompletePendingTbl},
    {UCE_AS_ACM_PENDING, UCE_ASACMPendingTbl},
    {UCE_AS_ANSWER_PENDING, UCE_ASAnswerPendingTbl},
    {UCE_AS_ACTIVE, UCE_ASActiveTbl},
    {UCE_AS_RELEASE_ACK_AB_PENDING, UCE_ASReleaseAckABPendingTbl},
    {UCE_AS_RELEASE_ACK_A_PENDING, UCE_ASReleaseAckAPendingTbl},
    {UCE_AS_RELEASE_ACK_B_PENDING, UCE_ASReleaseAckBPendingTbl},
    {UCE_AS_RELEASE_ACK_MS_PENDING, UCE_ASReleaseAckMSPendingTbl},
    {UCE_AS_RELEASE_BSIDE_PENDING, UCE_ASReleaseBSidePendingTbl},
    {UCE_AS_RELEASE_ACK_CLCC_PENDING, UCE_ASReleaseAckCLCCPendingTbl},
    {STATE_TABLE_END, nullptr},
};
static_assert(stateTableIsValid(UCE_AS_StateTable, kDefaultEvent));

// Rows in state order 0..11, each state once.
consteval bool statesInOrder()
{
    for (int i = 0; i < 12; ++i)
        if (UCE_AS_StateTable[i].key != i) return false;
    return UCE_AS_StateTable[12].key == STATE_TABLE_END;
}
static_assert(statesInOrder());

const cStateEventMachine AssociatorStateMachine(UCE_AS_StateTable, "UCE: AS", kDefaultEvent);

constexpr const char* AsStateStrTbl[] = {
    "UCE_AS_IDLE",
    "UCE_AS_ROUTE_PENDING",
    "UCE_AS_MS_COMPLETE_PENDING",
    "UCE_AS_ACM_PENDING",
    "UCE_AS_ANSWER_PENDING",
    "UCE_AS_ACTIVE",
    "UCE_AS_RELEASE_ACK_AB_PENDING",
    "UCE_AS_RELEASE_ACK_A_PENDING",
    "UCE_AS_RELEASE_ACK_B_PENDING",
    "UCE_AS_RELEASE_ACK_MS_PENDING",
    "UCE_AS_RELEASE_BSIDE_PENDING",
    "UCE_AS_RELEASE_ACK_CLCC_PENDING",
};
static_assert(sizeof AsStateStrTbl / sizeof AsStateStrTbl[0] == 12);

constexpr int32_t kActionBlock1[16] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 2, 2, 1, 1, 1, 2};
constexpr int32_t kActionBlock3[16] = {3, 3, 3, 3, 1, 3, 1, 2, 1, 1, 2, 2, 1, 1, 1, 2};
} // namespace

const char* ASStateToStr(int state)
{
    if (state >= 0 && state < 12) return AsStateStrTbl[state];
    static char unknown[16];
    std::snprintf(unknown, sizeof unknown, "AS%d?", state);
    return unknown;
}

int uceAsRunStateMachine(int state, int event, UceDistributor* distributor, UceEvent* event_)
{
    return AssociatorStateMachine.exe(state, event, distributor, event_);
}

int UCE_AS_DUMMY_ACTION(void* /*distributor*/, void* /*event*/)
{
    if (UceCurrentMsg == nullptr || UceRWcontext == nullptr) return 0;
    AS_TRACE(5, "AS (%s) unexpected event received;  state = %s,  event = %d", asCtx(),
             ASStateToStr(UceRWcontext->getASstate()), UceCurrentMsg->m_messageId);
    return 0;
}

UceASModel::UceASModel() : UceAbstractModel(UCE_AS_MODEL_ID, UCE_AS_MODEL_PRIORITY)
{
    if (!XLA::CachedTbl::attach()) AS_TRACE(5, "AS (%s) ERROR -- XLA Cache Failure", asCtx());
    if (OMM::OMMAPI::ommAttachBgcfSM() != 0) AS_TRACE(5, "AS (%s) ERROR -- OMM Attach Failure", asCtx());
    for (int i = 0; i < 16; ++i) {
        AS_action[i] = AS_action[16 + i] = kActionBlock1[i];
        AS_action[32 + i] = AS_action[48 + i] = kActionBlock3[i];
    }
}

UceASModel::~UceASModel()
{
    if (OMM::OMMAPI::ommDetachBgcfSM() != 0) AS_TRACE(5, "AS (%s) ERROR -- OMM Detach Failure", asCtx());
}

void UceASModel::initialize() { UceAbstractModel::initialize(); }

void UceASModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (event == nullptr || UceRWcontext == nullptr) return;
    const int id = event->get_event_id();
    (void)uceAsRunStateMachine(UceRWcontext->getASstate(), id, distributor, event);
}

// The API monitoring conference's state table (silmapiConference.h).
#include "SilmNames.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEnumNames.h"
#include "UceEnums.h"
#include "UceEvent.h"
#include "silmapiConference.h"

namespace silmService
{
namespace
{
constexpr int kConfTablesDefault = 100;
constexpr int kTimer = 99;

constexpr sStateEvent SilmApiC_IdleTbl[] = {{kConfTablesDefault, SilmApiC_Null}};
constexpr sStateEvent SilmApiC_WaitMSRespTbl[] = {
    {EvUCEMediaSrvrResp, SilmApiC_WaitMS_MSResp},
    {EvUCEReleaseReqA, SilmApiC_Release},
    {EvUCECstaInfo, SilmApiC_CstaInfo},
    {kTimer, SilmApiC_WaitMS_Timeout},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_WaitAddPartyRespTbl[] = {
    {EvUCEMWCInfoA, SilmApiC_WaitAddPartyResp_MWCInfo},
    {EvUCEMWCInfoB, SilmApiC_WaitAddPartyResp_MWCInfo},
    {EvUCEReleaseReqA, SilmApiC_Release},
    {EvUCECstaInfo, SilmApiC_CstaInfo},
    {kTimer, SilmApiC_WaitAddPartiesResp_Timeout},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_InConferenceTbl[] = {
    {EvUCEReleaseReqA, SilmApiC_Release},
    {EvUCEMWCInfoA, SilmApiC_InConference_MWCInfo},
    {EvUCEMWCInfoB, SilmApiC_InConference_MWCInfo},
    {EvUCEMediaInfoA, SilmApiC_InConference_MediaInfo},
    {EvUCEExoBargeIn, SilmApiC_InConference_ExoBargeIn},
    {EvUCECallMergeReq, SilmApiC_InConference_CMReq},
    {EvUCECstaInfo, SilmApiC_CstaInfo},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_HoldingTbl[] = {
    {EvUCEMWCInfoA, SilmApiC_Holding_MWCInfo},
    {EvUCEMWCInfoB, SilmApiC_Holding_MWCInfo},
    {EvUCEMediaInfoA, SilmApiC_Holding_MediaInfo},
    {EvUCECallMergeReq, SilmApiC_Holding_CMReq},
    {EvUCECstaInfo, SilmApiC_CstaInfo},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_WaitForApiReqTbl[] = {
    {EvUCEExoBargeIn, SilmApiC_WaitForApiReq_ExoBargeIn},
    {EvUCEReleaseReqA, SilmApiC_WaitForApiReq_Release},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_WaitRemPartiesRespTbl[] = {
    {EvUCEMWCInfoA, SilmApiC_RemPartiesResp_MWCInfo},
    {EvUCEMWCInfoB, SilmApiC_RemPartiesResp_MWCInfo},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_ReleasingWaitMSRespTbl[] = {
    {EvUCEMediaSrvrResp, SilmApiC_ReleasingWaitMSResp_MSResp},
    {EvUCECstaInfo, SilmApiC_CstaInfo},
    {kTimer, SilmApiC_ReleasingWaitMSResp_Timeout},
    {kConfTablesDefault, SilmApiC_Unexpected},
};
constexpr sStateEvent SilmApiC_ReleasingWaitRemPartiesRespTbl[] = {
    {EvUCEMWCInfoA, SilmApiC_Releasing_MWCInfo},
    {EvUCEMWCInfoB, SilmApiC_Releasing_MWCInfo},
    {kConfTablesDefault, SilmApiC_Null},
};

// In the order 0, 2, 3, 4, 5, 1, 6, 7, 8.
constexpr sStateEvent SilmcStateTable[] = {
    {SILM_API_C_IDLE, SilmApiC_IdleTbl},
    {SILM_API_C_WAIT_MS_RESP, SilmApiC_WaitMSRespTbl},
    {SILM_API_C_WAIT_ADD_PARTY_RESP, SilmApiC_WaitAddPartyRespTbl},
    {SILM_API_C_IN_CONFERENCE, SilmApiC_InConferenceTbl},
    {SILM_API_C_HOLDING, SilmApiC_HoldingTbl},
    {SILM_API_C_WAIT_FOR_API_REQ, SilmApiC_WaitForApiReqTbl},
    {SILM_API_C_WAIT_REM_PARTIES_RESP, SilmApiC_WaitRemPartiesRespTbl},
    {SILM_API_C_RELEASING_WAIT_MS_RESP, SilmApiC_ReleasingWaitMSRespTbl},
    {SILM_API_C_RELEASING_WAIT_REM_PARTIES_RESP, SilmApiC_ReleasingWaitRemPartiesRespTbl},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(SilmcStateTable, kConfTablesDefault));

// The waiting states buffer what they cannot take, as the leg does.
bool isWaitingState(int state)
{
    return state == SILM_API_C_WAIT_MS_RESP || state == SILM_API_C_WAIT_ADD_PARTY_RESP ||
           state == SILM_API_C_WAIT_REM_PARTIES_RESP || state == SILM_API_C_RELEASING_WAIT_MS_RESP;
}
}  // namespace

int SilmApiC_Null(void*, void*)
{
    return -1;
}

int SilmApiC_Unexpected(void* event, void*)
{
    const auto* e = static_cast<UceEvent*>(event);
    const int16_t state = g_pSilmApiCSvcContext != nullptr ? g_pSilmApiCSvcContext->currentState : 0;
    SilmTraceInfo("Got unexpected event %s in state %s ",
                  e != nullptr ? eventIdToStr(static_cast<eUceEventID>(e->get_event_id())) : "(none)",
                  SilmcApiBIStateIdToString(state));
    if (g_pSilmApiCSvcContext != nullptr && isWaitingState(state)) {
        SilmTraceInfo("Event buffered and consumed");
        g_pSilmApiCSvcContext->eventQueued = true;
    }
    return -1;
}

const cStateEventMachine SilmcFSM(SilmcStateTable, "SILMAPI C State Machine", kConfTablesDefault);
}  // namespace silmService

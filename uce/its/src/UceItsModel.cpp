// The incoming half-call model, its default machine and its state.
#include "UceItsModel.h"
#include "UceItsHandlers.h"

#include <cstdio>

#include "UceContextHdlr.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "SvcCallServices.h"
#include "UceTrace.h"
#include "cStateEventMachine.h"
#include "cUceRWCallContext.h"

sItsCounts gItsCounts;

namespace {
constexpr int kDefaultEvent = EvUCEUnexpected;

constexpr int kEvMediaSrvrReleased = 87;

constexpr sStateEvent kIdle[] = {
    {EvUCESetupCommon, its::i_HandleItsUceSetup_h323_common},
    {EvUCEReleaseA, its::i_HandleItsUceReleaseA_h323},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {EvUCEMWCInfoB, its::i_handleUceMWCInfoB_h323},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitAuthReply[] = {
    {EvAuthAck, its::war_HandleItsUceAuthSuccess_h323},
    {EvAuthNak, its::war_HandleItsUceAuthFailure_h323},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitAddrComplete[] = {
    {EvUCEAddrCompl, its::wac_HandleItsUceAddrComplete_h323},
    {EvUCEAnswer, its::wac_HandleItsUceAnswer_h323},
    {EvUCESetupConfim, its::wac_HandleItsUceSetupConfirm_h323},
    {EvUCESetupConfTimeout, its::war_HandleItsUceSetupConfirmationTimeout_h323_Late},
    {EvUCEFacilityA, its::wac_HandleItsUceFacilityA_h323},
    {EvUCEFacilityB, its::wac_HandleItsUceFacilityB_h323},
    {EvUCEReleaseA, its::wac_HandleItsUceReleaseA_h323},
    {EvUCEReleaseB, its::wac_HandleItsUceReleaseB_h323},
    {EvUCEReleaseS, its::wac_HandleItsUceReleaseS_h323},
    {EvUCEMediaInfoA, its::handleUceItsMediaInfoAMsg},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {EvUCEProgressB, its::handleUceItsProgressBMsg},
    {EvUCEMWCInfoA, its::wac_HandleUceMWCInfoA_h323},
    {EvUCEMWCInfoB, its::handleUceMWCInfoB_h323},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitAnswer[] = {
    {EvUCEAnswer, its::wa_HandleItsUceAnswer_h323},
    {EvUCEAddrCompl, its::wac_HandleItsUceAddrComplete_h323},
    {EvUCESetupConfim, its::wa_HandleItsUceSetupConfirm_h323},
    {EvUCESetupConfTimeout, its::war_HandleItsUceSetupConfirmationTimeout_h323_Late},
    {EvUCEFacilityA, its::wa_HandleItsUceFacilityA_h323},
    {EvUCEFacilityB, its::wa_HandleItsUceFacilityB_h323},
    {EvUCEReleaseA, its::wa_HandleItsUceReleaseA_h323},
    {EvUCEReleaseB, its::wa_HandleItsUceReleaseB_h323},
    {EvUCEMediaInfoA, its::handleUceItsMediaInfoAMsg},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {EvUCEProgressB, its::handleUceItsProgressBMsg},
    {EvUCEMWCInfoA, its::wac_HandleUceMWCInfoA_h323},
    {EvUCEMWCInfoB, its::handleUceMWCInfoB_h323},
    {EvUCEMediaSrvrResp, its::wa_handleUceItsUCEMediaSrvrResp_h323},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kStableCall[] = {
    {EvUCESetupConfim, its::wa_HandleItsUceSetupConfirm_h323},
    {EvUCESetupConfTimeout, its::war_HandleItsUceSetupConfirmationTimeout_h323_Late},
    {EvUCEFacilityA, its::sc_HandleItsUceFacilityA_h323},
    {EvUCEFacilityB, its::sc_HandleItsUceFacilityB_h323},
    {EvUCEReleaseA, its::sc_HandleItsUceReleaseA_h323},
    {EvUCEReleaseB, its::sc_HandleItsUceReleaseB_h323},
    {kEvMediaSrvrReleased, its::handleUCEMediaSrvrReleased_h323},
    {EvUCEMediaInfoA, its::handleUceItsMediaInfoAMsg},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {EvUCEProgressB, its::handleUceItsProgressBMsg},
    {EvUCEMWCInfoA, its::sc_HandleUceMWCInfoA_h323},
    {EvUCEMWCInfoB, its::handleUceMWCInfoB_h323},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitReleaseA[] = {
    {EvUCEReleaseA, its::wr_HandleItsUceReleaseA_h323},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitReleaseAck[] = {
    {EvUCEFacilityB, its::handleUceItsEventNoAction},
    {EvUCEProgressB, its::handleUceItsEventNoAction},
    {EvUCESetupConfim, its::wa_HandleItsUceSetupConfirm_h323},
    {EvUCEReleaseAckA, its::wra_HandleItsUceReleaseAckA_h323},
    {EvUCEReleaseTimeout, its::wra_HandleItsUceReleaseAckTimeout_h323},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitReleaseAck2[] = {
    {EvUCEReleaseAckA, its::wra2_HandleItsUceReleaseAckA_h323},
    {EvUCEFacilityB, its::handleUceItsEventNoAction},
    {EvUCEProgressB, its::handleUceItsEventNoAction},
    {EvUCEReleaseA, its::wra2_HandleItsUceReleaseA_h323},
    {EvUCEReleaseTimeout, its::wra2_HandleItsUceReleaseAckTimeout_h323},
    {EvUCEReleaseB, its::wra2_HandleItsUceReleaseAckA_h323},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent kWaitExceptionRelease[] = {
    {EvUCEReleaseA, its::wer_HandleItsUceReleaseA_h323},
    {EvUCEMediaInfoB, its::handleUceMediaInfoB_common},
    {kDefaultEvent, its::handleItsUceUnexpected_h323},
};
constexpr sStateEvent ItsStateTableH323[] = {
    {ItsIdle, kIdle},
    {ItsWaitAuthReply, kWaitAuthReply},
    {ItsWaitAddrComplete, kWaitAddrComplete},
    {ItsWaitAnswer, kWaitAnswer},
    {ItsStableCall, kStableCall},
    {ItsWaitReleaseA, kWaitReleaseA},
    {ItsWaitReleaseAck, kWaitReleaseAck},
    {ItsWaitReleaseAck2, kWaitReleaseAck2},
    {ItsWaitExceptionRelease, kWaitExceptionRelease},
    {STATE_TABLE_END, DUMMY_STATE_TABLE},
};
static_assert(stateTableIsValid(ItsStateTableH323, kDefaultEvent));

// Built with no hook: an event in a state without a row (state 11, or
// another machine's state) runs nothing and writes nothing.
const cStateEventMachine itsH323FSM(ItsStateTableH323, "UCE: ITS H323 FSM", kDefaultEvent);

constexpr const char* ItsStateStrTbl[] = {
    "ItsIdle",         "ItsWaitAuthReply",   "ItsWaitAddrComplete",     "ItsWaitAnswer",
    "ItsStableCall",   "ItsWaitReleaseA",    "ItsWaitReleaseAck",       "ItsWaitReleaseAck2",
    "ItsWaitExceptionRelease", "ItsWaitSetupAck", "ItsWaitMSResponse", "ItsWaitMSResponse_noSetupConf",
};
}  // namespace

const char* stateToStr(int state)
{
    if (state >= 0 && state < static_cast<int>(std::size(ItsStateStrTbl))) return ItsStateStrTbl[state];
    static char unknown[16];
    std::snprintf(unknown, sizeof unknown, "%d?", state);
    return unknown;
}

const char* itsCtx() { return ctxToStr(UceCurrCtxname); }

const char* itsState() { return stateToStr(UceRWcontext != nullptr ? UceRWcontext->getITSstate() : -1); }

void newItsState(int state)
{
    cUceRWCallContext* ctx = UceRWcontext;
    if (ctx == nullptr) return;
    if (state == ItsIdle) {
        UCE_TRACE(UCE_TRC_OTHER, 5, "ITS(%s) ITS is going to idle. Setting A-Side SM to -1", itsCtx());
        sCommonContextId empty{};
        empty.contextType = -1;
        ctx->setLegContextID(0, empty);
    }
    UCE_TRACE(UCE_TRC_OTHER, 5, "ITS(%s):state(%s): Changed to State %s", itsCtx(), itsState(), stateToStr(state));
    ctx->setITSstate(state);
}

int deleteItsContext(UceCallEvent*, UceDistributor* distributor)
{
    // The services' call data of the call (shared appearances) go with it.
    if (UceRWcontext != nullptr) svcUtility::RemoveCallDataEntry(UceCurrCtxname.contextName);
    if (distributor != nullptr) distributor->get_cntx_handler()->request_cntxt_handling(UCE_CTX_DELETE, 1);
    UCE_TRACE(UCE_TRC_OTHER, 5, "ITS(%s):state(%s): deleteItsContext: call context deleted!", itsCtx(), itsState());
    return 0;
}

cUceItsModel::cUceItsModel() : UceAbstractModel(1, 63), m_machine(0), m_state(0) {}

void cUceItsModel::initialize() { UceAbstractModel::initialize(); }

void cUceItsModel::update_from_ctxt()
{
    if (UceRWcontext == nullptr) return;
    m_machine = UceRWcontext->getITSstateMachine();
    m_state = UceRWcontext->getITSstate();
}

void cUceItsModel::reset_from_ctxt()
{
    update_from_ctxt();
    if (m_machine != ITS_FSM_NONE || UceRWcontext == nullptr || UceROcontext == nullptr) return;
    const int32_t smType = UceROcontext->m_smType;
    const int32_t choice = smType == UCE_3PCC_SM ? ITS_FSM_3PCC : smType == UCE_CLCC_SM ? ITS_FSM_LEA : ITS_FSM_DEFAULT;
    UceRWcontext->setITSstateMachine(choice);
    m_machine = UceRWcontext->getITSstateMachine();
    UCE_TRACE(UCE_TRC_OTHER, 5, "ITS(%s):  State machine selected is %d", itsCtx(), m_machine);
}

int cUceItsModel::processH323FSM(UceCallEvent* event, UceDistributor* distributor)
{
    return itsH323FSM.exe(UceRWcontext->getITSstate(), event->get_event_id(), event, distributor);
}

int cUceItsModel::process3pccFSM(UceCallEvent* event, UceDistributor* distributor)
{
    return runIts3pccFSM(event, distributor);
}

int cUceItsModel::processLeaFSM(UceCallEvent* event, UceDistributor* distributor)
{
    return runItsLeaFSM(event, distributor);
}

void cUceItsModel::process(UceEvent* event, UceDistributor* distributor)
{
    if (UceRWcontext == nullptr) return;
    auto* ev = static_cast<UceCallEvent*>(event);
    if (ev->get_event_id() == EvUCEMSAddressComplete) {
        itsHandleMsAddressComplete(ev, distributor);
        return;
    }
    switch (m_machine) {
    case ITS_FSM_DEFAULT:
        processH323FSM(ev, distributor);
        break;
    case ITS_FSM_3PCC:
        process3pccFSM(ev, distributor);
        // A's answer hands the call to the default machine.
        update_from_ctxt();
        break;
    case ITS_FSM_LEA:
        processLeaFSM(ev, distributor);
        break;
    default:
        UCE_TRACE(UCE_TRC_OTHER, 1, "ITS(%s): State Machine is not properly selected. Choice is %d", itsCtx(),
                  m_machine);
        break;
    }
}

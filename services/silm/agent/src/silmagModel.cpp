// The agent service model (silmagModel.h).
#include "silmagModel.h"

#include <cstring>

#include "SilmCallData.h"
#include "SilmException.h"
#include "SilmMwciInterface.h"
#include "SilmSvcContext.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "SvcUtility.h"
#include "UceAsTrace.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"
#include "silmagFsm.h"

namespace silmService
{
namespace
{
UceFSModel* hostOf(UceDistributor* distributor, UceFSModel* own)
{
    if (own != nullptr) return own;
    return distributor != nullptr ? dynamic_cast<UceFSModel*>(distributor->get_feature_segment()) : nullptr;
}

// The monitoring kinds that start this service on a call.
bool isSilmRequestType(int32_t type)
{
    return type == UCE_MWCI_SILM_BEGIN_CONF_REQ || type == UCE_MWCI_SILM_NOTIFICATION ||
           type == UCE_MWCI_SILM_HANDOVER_REQ;
}
} // namespace

cSilmSvcModel* SilmAgCreateController()
{
    return new cSilmAgentController();
}

int cSilmAgentController::initiate(UceDistributor* distributor)
{
    SilmTraceInfo("SilmAgentSvcModel(%s)::initiate()", ctxToStr(UceCurrCtxname));
    try {
        if (distributor == nullptr) throw SilmException("SilmAgentSvcModel::Distributor is not valid");
        cUceSetup* setup = nullptr;
        if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
            throw SilmException("SilmAgentSvcModel::Cannot retrieve the buffered setup message.");
        m_current = distributor->get_current_event();
        UceFSModel* host = hostOf(distributor, m_host);
        if (isCurrentMsgSilmRequest()) {
            SilmTraceInfo("SilmAgentSvcModel::Initiated by a Silm type Request");
            if (host == nullptr || host->set_service_state(CSILMAG_model_id, SILM_AG_IDLE) != 0)
                throw SilmException("Failed setting service state in FS.");
            return 0;
        }
        std::string number;
        const int side = GetAgentCallSideAndDn(distributor, setup, number);
        auto validator = SilmSvcValidator::CreateAgentInitiationValidator(distributor, setup, number);
        if (validator == nullptr || validator->Validate() != SILM_VALID) return 3;
        if (host == nullptr || host->initiate_service(side == 0 ? CSILMA_model_id : CSILMB_model_id) != 0)
            throw SilmException("Cannot start child model service.");
        return 0;
    } catch (const SilmException& e) {
        e.Log();
        SilmTraceInfo("SilmAgentSvcModel::Exception caught");
    } catch (...) {
        SilmTraceInfo("SilmAgentSvcModel::initiate() - An unhandled exception occured");
    }
    return 3;
}

int cSilmAgentController::terminate(UceDistributor* distributor)
{
    if (distributor == nullptr) {
        SilmTraceInfo("SilmAgentSvcModel::terminate() - NIL Distributor ptr");
        return 3;
    }
    cleanup();
    return 0;
}

int cSilmAgentController::handle_preprocess(uceModelID_t, eUceEventID, UceDistributor*)
{
    SilmTraceWarning("SilmAgentSvcModel::handle_preprocess() - this model does not pre-process events");
    return 0;
}

void cSilmAgentController::handle_postprocess(uceModelID_t, eUceEventID, UceDistributor*)
{
    SilmTraceWarning("SilmAgentSvcModel::handle_postprocess() - this model does not post-process events");
}

void cSilmAgentController::reset_from_ctxt()
{
    SilmTraceInfo("SilmAgentSvcModel::reset_from_ctxt() being called, but not used.");
}

bool cSilmAgentController::isCurrentMsgSilmRequest() const
{
    // The message being handled must itself be a multi-way call information:
    // a monitoring kind raised on the call while another message is handled
    // (a set-up, say) starts no request.
    if (UceCurrentMsg == nullptr || UceCurrentMsg->m_messageId != UCE_MSGTYPE_MWC_INFO || m_current == nullptr)
        return false;
    size_t size = 0;
    const sUceMWCInfo* data = SilmGetMWCInfoData(m_current, size);
    return data != nullptr && isSilmRequestType(data->m_multiWayCallInfoType);
}

int cSilmAgentController::GetAgentCallSideAndDn(UceDistributor* distributor, const cUceSetup* setup,
                                                std::string& number)
{
    char digits[64] = {};
    const uceModelID_t pic = SilmGetPic(distributor);
    if (pic == 0 || pic == 1) {
        if (setup == nullptr || !svcUtility::get10DigitCallingPartyNumber(setup, digits, sizeof digits) ||
            digits[0] == '\0')
            throw SilmException("SilmAgentSvcModel::Cannot retrieve the calling party number.");
        number = digits;
        SilmTraceInfo("SilmAgentSvcModel::A side Agent %s", number.c_str());
        return 0;
    }
    number.clear();
    if (setup != nullptr && svcUtility::get10DigitCalledPartyNumber(setup, digits, sizeof digits) &&
        digits[0] != '\0') {
        number = digits;
    } else {
        cMsgSubDn selected;
        selected.setDnNull();
        if (UceRWcontext != nullptr && UceRWcontext->getSelectedDn(selected, 1) != 0 && !selected.isNull())
            number = std::string(selected.getDn());
        else
            SilmTraceInfo("SilmAgentSvcModel::Cannot retrieve B_SIDE selected dn.");
    }
    // The routing put a terminal of a group in the call: it is the agent.
    if (setup != nullptr && (setup->m_existingMsgParametersExt & UCE_MSGPARAM_EXT1_ALTERNATIVE_CALLED_NUMBER) != 0) {
        const char* routed = setup->m_alternativeCalledNumber.m_digits;
        const size_t length = ::strnlen(routed, sizeof setup->m_alternativeCalledNumber.m_digits);
        if (length != 0 && length < sizeof setup->m_alternativeCalledNumber.m_digits) number.assign(routed, length);
    }
    SilmTraceInfo("SilmAgentSvcModel::B side Agent %s", number.c_str());
    return 1;
}

void cSilmAgentController::process(UceEvent* event, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor, m_host);
    try {
        const int state = host != nullptr ? host->get_service_state(CSILMAG_model_id) : SILM_AG_IDLE;
        {
            SilmAgentCtrlContext context;
            const int next = silmAgentFsm.exe(state, event != nullptr ? event->get_event_id() : 0, event, distributor);
            if (next != -1) SetState(next, distributor);
        }
        SilmTraceInfo("Finished processing. Terminate...");
        const int rc = host != nullptr ? host->terminate_service(CSILMAG_model_id) : -1;
        if (rc != 0) SilmTraceInfo("Terminate SILMAG model, rc =%d.", rc);
    } catch (const SilmException& e) {
        e.Log();
        if (e.isFailOverException()) {
            SilmFailoverSvcContext failover(CSILMAG_model_id);
            SilmAgCtrProcessEventInFailover(event, distributor);
        }
    } catch (...) {
        SilmTraceInfo("SilmAgentSvcModel::An unhandled exception occured.");
    }
    cleanup();
}

void cSilmAgentController::SetState(int state, UceDistributor* distributor)
{
    UceFSModel* host = hostOf(distributor, m_host);
    if (state > 0) {
        if (host == nullptr || host->set_service_state(CSILMAG_model_id, static_cast<int16_t>(state)) != 0)
            throw SilmException("SilmAgentSvcModel::Cannot set service state in FS!");
        return;
    }
    SilmSvcValidator::GuardDistributorPointerValid(distributor);
    if (host == nullptr || host->terminate_service(CSILMAG_model_id) != 0)
        throw SilmException("SilmAgentSvcModel::Error while terminating he SilmAgent service!");
}
} // namespace silmService

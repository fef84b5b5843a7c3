// The supervisors' shared fail-over steps (silmsupFailover.h).
#include "silmsupFailover.h"

#include "SilmException.h"
#include "SilmServiceHelpers.h"
#include "SilmSsalData.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "UceEvent.h"
#include "UceMediaInfo.h"
#include "silmsupAccess.h"
#include "silmsupContinuousCommon.h"

namespace silmService
{
namespace
{
// Moves a supervisor's fail-over through an SSAL transaction and refuses media changes meanwhile.
// SilmSupFailoverStoreAsked takes the first result and either waits or runs the next step;
// SilmSupFailoverStoreAnswered resumes a delayed transaction through the handle kept in the
// service data.
constexpr int32_t kMediaRefusedCause = 65;
}  // namespace

int SilmSupFailoverStoreAsked(int rc, int32_t handle, SilmSupFailoverSvcData* data, int waitState,
                              tSilmSupFailoverStep next, void* distributor)
{
    // Only a delay stops here. Errors are logged and the next step still runs, so a store failure
    // does not block the fail-over.
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Transaction is Delayed.Waiting for SSAL response.");
        if (data != nullptr) data->setTransactionHandle(handle);
        return waitState;
    }
    if (rc != SILM_SSAL_DONE)
        SilmTraceError("Unknown SSAL response or Error occured.Can't get any worse than this. Continuing...");
    return next(distributor);
}

int SilmSupFailoverStoreAnswered(bool answer, void* event, SilmSupFailoverSvcData* data, bool continuous,
                                 tSilmSupFailoverStep next, void* distributor)
{
    // Without service data there is no stored handle, and -1 is passed instead.
    int32_t handle = data != nullptr ? data->getTransactionHandle() : -1;
    const auto* e = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    const int rc = SilmSsalInterface::continueTransaction(handle, answer,
                                                          answer && e != nullptr ? e->get_data() : nullptr, continuous);
    // Stored before the result is examined, so that another delay can be continued with it.
    if (data != nullptr) data->setTransactionHandle(handle);
    // A timeout belonging to another transaction must not end this wait.
    if (!answer && rc == SILM_SSAL_FOREIGN_TIMEOUT) {
        SilmTraceInfo("SSAL RECEIVED FAULTY TIMEOUT - DO NOT CHANGE STATE");
        return -1;
    }
    if (rc == SILM_SSAL_DELAYED) {
        SilmTraceInfo("Ssal transaction is delayed. keep waiting");
        return -1;
    }
    SilmTraceInfo("Deleting MS port");
    return next(distributor);
}

int SilmSupFailover_Active_EvMediaInfoA(void* event, void* distributor)
{
    // This cast only selects the trace; the handling below is the same for each context type.
    if (dynamic_cast<SilmODSupervisorFailoverContext*>(m_gpSilmSupervisorContext) != nullptr)
        SilmTraceInfo("SilmOdFailover_Active_EvMediaInfoA");
    int32_t purpose = 0, action = -1;
    SilmCoMediaInfoOf(static_cast<UceEvent*>(event), purpose, action);
    if (action != eActionRequest) return -1;
    auto* context = dynamic_cast<SilmSupervisorFailoverContext*>(m_gpSilmSupervisorContext);
    if (context == nullptr) throw SilmException("No supervisor fail-over context is loaded");
    context->consumeMessage = true;
    SilmTraceInfo("Rejecting MediaInfo Req with cause UCE_CAUSE_BEARER_CAPABILITY_NOT_IMPLEMENTED (488)");
    // The refusal repeats the request's purpose, and -1 keeps the fail-over state.
    SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, SilmSupDistributorOf(distributor), purpose, eActionNack, false, false,
                            0, 0, kMediaRefusedCause, false);
    return -1;
}
}  // namespace silmService

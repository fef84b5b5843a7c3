// The supervisor service (silmsupModel.h).
#include "silmsupModel.h"

#include "SilmTrace.h"
#include "UceDistributor.h"
#include "silmsupContinuousRelease.h"

namespace silmService
{
int cSilmSupervisorModel::initiate(UceDistributor* distributor)
{
    if (distributor == nullptr) return 3;
    if (distributor->start_service(CSILM_CONT_model_id) == 0) return 0;
    SilmTraceError("SilmSupSvcModel cannot start the continuous model.");
    return 3;
}

cSilmSvcModel* SilmSupCreateModel()
{
    return new cSilmSupervisorModel();
}

void SilmSupBindModels()
{
    SilmSetModelFactory(CSILM_model_id, SilmSupCreateModel);
    // The continuous supervisor's model joins once its set-up states are
    // there: without them a supervisor's routing response would wait in its
    // buffer and the call never be routed. Until then the default model
    // runs for 225 and the call goes on as a plain call.
    SilmCoRegisterContinuousRoutines();
}
}  // namespace silmService

// The supervisor service (silmsupModel.h).
#include "silmsupModel.h"

#include "SilmTrace.h"
#include "UceDistributor.h"
#include "silmsupContinuousModel.h"
#include "silmsupContinuousRelease.h"
#include "silmsupOndemandModel.h"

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
    SilmSetModelFactory(CSILM_CONT_model_id, SilmSupCreateContinuousModel);
    SilmSetModelFactory(CSILM_OD_model_id, SilmSupCreateOndemandModel);
    SilmCoRegisterContinuousRoutines();
    SilmOdRegisterRoutines();
}
}  // namespace silmService

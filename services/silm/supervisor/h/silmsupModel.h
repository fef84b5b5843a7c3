// The supervisor service (model 68, "SILMSUP"): started on a supervisor's
// call by the service host, it only starts the continuous supervisor (model
// 225) on the same call. It registers for no events and processes none.
#pragma once

#include "SilmModels.h"

namespace silmService
{
class cSilmSupervisorModel : public cSilmSvcModel
{
public:
    cSilmSupervisorModel() : cSilmSvcModel(CSILM_model_id, "SILMSUP", 0, 0) {}
    // 3 without a distributor, or when the continuous supervisor did not
    // start (traced); 0 when it started.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor*) override { return 0; }
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor*) override { return 0; }
    void handle_postprocess(uceModelID_t, eUceEventID, UceDistributor*) override {}
    void process(UceEvent*, UceDistributor*) override {}
    void reset_from_ctxt() override {}
};

cSilmSvcModel* SilmSupCreateModel();
// Sets the supervisor side's models in place of the defaults (before the
// plug-in's entry registers them): the supervisor service and the
// continuous supervisor, with the routines their pending pairs may keep.
void SilmSupBindModels();
}  // namespace silmService

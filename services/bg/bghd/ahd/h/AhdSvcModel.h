// The service models of a hot-desking log-on (AHDSVCModel, 157, "AHD") and
// log-off (DHDSVCModel, 158, "DHD"), priority 310. Started by the access
// code's service route while the associator handles the call, a model
// takes the call's routing response for itself, runs the shared machine
// AHDFSM (AhdFsm.h) and ends with the release of the call.
#pragma once

#include "AhdDefs.h"
#include "UceFSModel.h"
#include "UceSvcModel.h"

class cAhdSvcModelBase : public UceSvcModel
{
public:
    explicit cAhdSvcModelBase(uceModelID_t model) : UceSvcModel(model, HD_SVC_PRIORITY), m_model(model) {}

    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override;
    // 0 started, 2 not at the associator, 3 failure or already active.
    int initiate(UceDistributor* distributor) override;
    // 0, 3 for a null distributor.
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return ahdName(m_model); }
    int get_service_type() override { return 2; }

    void setmyFSptr(UceFSModel* host) { m_host = host; }

private:
    int16_t state() const { return m_host != nullptr ? m_host->get_service_state(m_model) : int16_t{0}; }
    void observe(UceDistributor* distributor, bool on);

    uceModelID_t m_model;
    UceFSModel* m_host = nullptr;
};

class AHDSVCModel : public cAhdSvcModelBase
{
public:
    AHDSVCModel() : cAhdSvcModelBase(AHD_SVC_ID) {}
};

class DHDSVCModel : public cAhdSvcModelBase
{
public:
    DHDSVCModel() : cAhdSvcModelBase(DHD_SVC_ID) {}
};

// What the distributor needs of the service host (permanent model 4): the
// service models by id, the per-call start and stop of services and their
// per-call state. The service host of uce/servicebase implements it.
#pragma once

#include <cstdint>

#include "UceEvent.h"
#include "UceSvcStateInfo.h"

class UceServiceHost : public UceAbstractModel
{
public:
    using UceAbstractModel::UceAbstractModel;

    // 0 with the model; 1 not loaded; 2 not a valid service id.
    virtual int get_service_instance(uceModelID_t id, UceAbstractModel*& model) = 0;
    // 0 started; 1 refused by the service; 2 not startable.
    virtual int initiate_service(uceModelID_t id) = 0;
    virtual int terminate_service(uceModelID_t id) = 0;
    virtual int start_assigned_services(int side) = 0;
    virtual int stop_all_initiated_services() = 0;
    virtual int stop_initiated_services(int side, int count, const uceModelID_t* kept) = 0;
    virtual int set_service_data(uceModelID_t id, const sSubSVCData* data) = 0;
    virtual bool get_service_data(uceModelID_t id, sSubSVCData* data) = 0;
    virtual int16_t get_service_state(uceModelID_t id) = 0;
    // Rebuilds the per-call slot indexes from the current call.
    virtual void reset_from_ctxt(cUceRWCallContext* context) = 0;
    using UceAbstractModel::reset_from_ctxt;
};

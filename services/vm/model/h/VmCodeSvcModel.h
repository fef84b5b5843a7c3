// The service models of the feature codes that switch forwarding to voice
// mail on (ACFVMSVCmodel, 215) and off (DCFVMSVCmodel, 216), priority 310:
// started by the code call's service route, they take its routing response
// and run the code machine (fsm/h/VmCodeFsm.h).
#pragma once

#include "UceFSModel.h"
#include "UceSvcModel.h"
#include "VmCodeFsm.h"

class VMCodeSvcModel : public UceSvcModel
{
public:
    explicit VMCodeSvcModel(const sVmCodeKind& kind) : UceSvcModel(kind.model, VM_CODE_SVC_PRIORITY), m_kind(kind) {}

    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void reset_from_ctxt() override;
    // 0 started, 2 not on the associator, 3 failure or already active.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return m_kind.name; }
    int get_service_type() override { return 2; }

    void setmyFSptr(UceFSModel* host) { m_host = host; }

private:
    int16_t state() const { return m_host != nullptr ? m_host->get_service_state(m_kind.model) : int16_t{0}; }
    bool observe(UceDistributor* distributor, bool on);
    bool raise(UceDistributor* distributor, int event);
    const cStateEventMachine& machine() const { return m_kind.activation ? ACFVMFSM : DCFVMFSM; }

    const sVmCodeKind& m_kind;
    UceFSModel* m_host = nullptr;
};

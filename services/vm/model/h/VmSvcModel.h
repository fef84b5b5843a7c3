// The forwarding-to-voice-mail service model (service 84, priority 207,
// started for the called party): it watches the call towards the called
// subscriber, turns the call-engine events that matter into the local events
// of VMFSM and runs the machine.
#pragma once

#include "UceFSModel.h"
#include "UceSvcModel.h"
#include "VmDefs.h"

class VMSVCmodel : public UceSvcModel
{
public:
    VMSVCmodel() : UceSvcModel(VM_SVC_ID, VM_SVC_PRIORITY) {}

    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void initialize() override;
    void reset_from_ctxt() override;
    // 0 started (or idle in a tandem call), 2 not for this call, 3 failure.
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return "VM"; }
    int get_svc_start_side() override { return 2; }
    bool restartServiceForSubscriberReroute() override;

    void setmyFSptr(UceFSModel* host) { m_host = host; }

private:
    int16_t state() const { return m_host != nullptr ? m_host->get_service_state(VM_SVC_ID) : int16_t{VMIdle}; }
    int preprocessReleaseB(UceDistributor* distributor);
    int preprocessReleaseRequest(UceDistributor* distributor);
    void endService();
    // Registers (true) or removes the service's six observers.
    bool observe(UceDistributor* distributor, bool on);

    UceFSModel* m_host = nullptr;
};

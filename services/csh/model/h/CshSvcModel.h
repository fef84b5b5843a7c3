// The conference-shell service model (model 17, priority 348, plug-in
// libbridgehost): it watches the call's events the shell registered for,
// turns them and the requests of its owners into the local events of CshFsm,
// runs the machine and keeps the call's state in the service host.
#pragma once

#include "CshDefs.h"
#include "UceFSModel.h"
#include "UceSvcModel.h"

class CshSvcModel : public UceSvcModel
{
public:
    CshSvcModel() : UceSvcModel(CSH_SVC_ID, CSH_SVC_PRIORITY) {}

    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void initialize() override;
    // 0 started, 1 state not stored, 3 refused.
    int initiate(UceDistributor* distributor) override;
    // 0 done, 3 without a distributor.
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return CSH_SVC_NAME; }
    int get_svc_start_side() override { return 3; }
    int get_service_type() override { return 0; }

    void setmyFSptr(UceFSModel* host) { m_host = host; }
    void setmyDistributor(UceDistributor* distributor) { m_distributor = distributor; }

private:
    int16_t state() const;
    // Maps the event to a local event: false when it is consumed here
    // (queued, answered or discarded).
    bool localEvent(UceEvent* event, int16_t state, int& local);
    int preprocessMediaInfo(eUceEventID event, int16_t state);

    UceFSModel* m_host = nullptr;
    UceDistributor* m_distributor = nullptr;
};

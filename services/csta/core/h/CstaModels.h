// The CSTA service models: the master model (97) that starts CSTA for a
// side of a call, and the two side models (119 calling side, 120 called
// side) that run the side's state machine on the per-call CSTA record.
#pragma once

#include <cstdint>

#include "UceFSModel.h"
#include "UceSvcModel.h"

struct sCstaCtxText;

class CstaSvcModel : public UceSvcModel
{
public:
    CstaSvcModel();
    void initialize() override;
    void reset_from_ctxt() override {}
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return "CSTA"; }
    int get_svc_start_side() override { return 3; }
    void setmyFSptr(UceFSModel* host) { m_host = host; }

private:
    int initiateCallingSide(UceDistributor* distributor, const struct cUceSetup* setup);
    int initiateCalledSide(UceDistributor* distributor, const struct cUceSetup* setup);
    UceFSModel* m_host = nullptr;
};

// What differs between the two side models.
struct sCstaSideTraits
{
    int32_t modelId;
    int32_t side;              // 0 A, 1 B
    const char* serviceName;   // "CSTA-A" / "CSTA-B"
    const char* modelPrefix;   // "CSTA-MODELA" / "CSTA-MODELB"
    const char* className;     // "CstaASvcModel" / "CstaBSvcModel"
    const char* sideName;      // "CSTA-A" / "CSTA-B"
    int startSide;             // 1 / 2
};

class CstaSideSvcModel : public UceSvcModel
{
public:
    explicit CstaSideSvcModel(const sCstaSideTraits& traits);
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;
    void initialize() override;
    void reset_from_ctxt() override {}
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    const char* get_service_name() override { return m_traits.serviceName; }
    int get_svc_start_side() override { return m_traits.startSide; }
    void setmyFSptr(UceFSModel* host) { m_host = host; }
    UceFSModel* host() const { return m_host; }
    const sCstaSideTraits& traits() const { return m_traits; }

protected:
    void registerObservers(UceDistributor* distributor, bool add);
    // Stores the machine's result (state change, end of the side) and
    // writes the record back; false when the side ended.
    bool storeResult(int result, int16_t serviceState, int32_t eventId, UceDistributor* distributor);
    void writeBack();
    void takeAllowEvent(int32_t eventId, const sCstaCtxText& ctx);
    const sCstaSideTraits& m_traits;
    UceFSModel* m_host = nullptr;
};

class CstaASvcModel : public CstaSideSvcModel
{
public:
    CstaASvcModel();
    // Starts a service by id through the host; its result.
    int initService(uceModelID_t id, UceDistributor* distributor);
};

class CstaBSvcModel : public CstaSideSvcModel
{
public:
    CstaBSvcModel();
};

extern CstaASvcModel* pCstaASvc;
extern CstaBSvcModel* pCstaBSvc;
extern bool g_HandleRemoteControlEventPackage;
extern int32_t thisNodeId;

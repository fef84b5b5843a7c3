// The plug-in's ten service models as the service host sees them: id,
// priority 350, name, start side and service type. The agent, supervisor and
// API state machines run inside them; until those are built each model keeps
// a default handler: it starts and stops on request, leaves every event to
// the engine and catches every SilmException at its entry.
#pragma once

#include "SilmDefs.h"
#include "UceFSModel.h"
#include "UceSvcModel.h"

#include <span>

namespace silmService
{
class cSilmSvcModel : public UceSvcModel
{
public:
    cSilmSvcModel(uceModelID_t id, const char* name, int startSide, int type,
                  uceModelPrio_t prio = SILM_MODEL_PRIORITY)
        : UceSvcModel(id, prio), m_name(name), m_startSide(startSide), m_type(type)
    {
    }
    const char* get_service_name() override { return m_name; }
    int get_svc_start_side() override { return m_startSide; }
    int get_service_type() override { return m_type; }
    int initiate(UceDistributor* distributor) override;
    int terminate(UceDistributor* distributor) override;
    int handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* distributor) override;
    void process(UceEvent* event, UceDistributor* distributor) override;

    void setmyFSptr(UceFSModel* host) { m_host = host; }
    UceFSModel* getmyFSptr() const { return m_host; }
    // Multi-way call informations taken and refused (a sender that is no
    // engine of this node or its partner, or an area no decoder takes).
    int takenMessages() const { return m_taken; }
    int refusedMessages() const { return m_refused; }

protected:
    // Checks a received multi-way call information: true when it may be used.
    bool takeMessage(const UceEvent* event);
    UceFSModel* m_host = nullptr;
    int m_taken = 0;
    int m_refused = 0;

private:
    const char* m_name;
    int m_startSide;
    int m_type;
};

#define SILM_MODEL_CLASS(Class, id, name, side, type)                    \
    class Class : public cSilmSvcModel                                   \
    {                                                                    \
    public:                                                              \
        Class() : cSilmSvcModel(id, name, side, type) {}                 \
    };
SILM_MODEL_CLASS(SilmApiABSvcModel, SILMAB_API_BI_model_id, "Silmb", 0, 0)
SILM_MODEL_CLASS(SilmBiSvcModel, SILMC_BI_model_id, "SILM-BI", 0, 2)
SILM_MODEL_CLASS(SilmCoSvcModel, CSILM_CONT_model_id, "SILM-CO", 0, 2)
SILM_MODEL_CLASS(SilmOdSvcModel, CSILM_OD_model_id, "SILM-OD", 0, 0)
SILM_MODEL_CLASS(SilmASvcModel, CSILMA_model_id, "SILM-A", 1, 0)
SILM_MODEL_CLASS(SilmBSvcModel, CSILMB_model_id, "SILM-B", 2, 0)
SILM_MODEL_CLASS(SilmSupSvcModel, CSILM_model_id, "SILMSUP", 0, 0)
#undef SILM_MODEL_CLASS

// The API monitoring conference: model 244 at priority 350, or the id and
// priority its creator gives.
class SilmApiCSvcModel : public cSilmSvcModel
{
public:
    SilmApiCSvcModel() : SilmApiCSvcModel(SILMC_API_BI_model_id, SILM_MODEL_PRIORITY) {}
    SilmApiCSvcModel(uceModelID_t id, uceModelPrio_t prio);
};

// The agent controller keeps the event it was initiated with.
class SilmAgentSvcModel : public cSilmSvcModel
{
public:
    SilmAgentSvcModel() : cSilmSvcModel(CSILMAG_model_id, SILMAGENT_SERVICE_NAME, 3, 0) {}
    int initiate(UceDistributor* distributor) override;
    const UceEvent* initiatedWith() const { return m_initEvent; }

private:
    const UceEvent* m_initEvent = nullptr;
};

// A shell: the whisper states belong to the continuous supervisor.
class SilmWhisperSvcModel : public cSilmSvcModel
{
public:
    SilmWhisperSvcModel() : cSilmSvcModel(CSILM_WHISPER_model_id, SILMWHISPER_SERVICE_NAME, 0, 2) {}
    int initiate(UceDistributor* distributor) override { return distributor != nullptr ? 0 : 3; }
    int terminate(UceDistributor*) override { return 0; }
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor*) override { return 0; }
    void handle_postprocess(uceModelID_t, eUceEventID, UceDistributor*) override {}
    void process(UceEvent*, UceDistributor*) override {}
    void reset_from_ctxt() override {}
};

// A model the agent, supervisor or API side builds in place of the default
// one: the entry creates the model of that id through the factory when one
// is set (before the entry runs; null removes it).
using tSilmModelFactory = cSilmSvcModel* (*)();
void SilmSetModelFactory(uceModelID_t id, tSilmModelFactory factory);

// The entry's steps, for the entry point and tests: creates and registers
// the ten models in their order, registers the inactivity parameter and
// seeds the pseudo-random generator.
void SilmInitService(UceFSModel* host);
// One observer registration of a monitoring model: the model observed, the
// event, after (post) or before its processing, and on the fail-over registry.
struct sSilmObservation
{
    uceModelID_t owner;
    int event;
    bool post;
    bool failover = false;
};
// Registers observer for each observation of the list (on), or takes the
// registrations back (off; nothing without a distributor).
void SilmObserve(UceDistributor* distributor, UceAbstractModel* observer, std::span<const sSilmObservation> list,
                 bool on);

}  // namespace silmService

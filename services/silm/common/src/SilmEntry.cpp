// The plug-in's entry: the engine's service host calls InitUCEService once
// after loading libquietlisten, on the engine's thread.
#include <cstdlib>
#include <ctime>
#include <memory>

#include "SilmModels.h"
#include "SilmTrace.h"
#include "UceParameterManagement.h"

namespace silmService
{
namespace
{
tSilmModelFactory gFactories[UCE_MAX_MODEL_ID + 1] = {};

// The model of that id: the factory's when one is set.
cSilmSvcModel* made(uceModelID_t id, cSilmSvcModel* fallback)
{
    const int i = static_cast<int>(id);
    if (i < 0 || i > UCE_MAX_MODEL_ID || gFactories[i] == nullptr) return fallback;
    delete fallback;
    return gFactories[i]();
}

// Registers one model: on success it gets the service host; on failure it
// is traced and used no further.
void registerModel(UceFSModel* host, cSilmSvcModel* model, const char* tag)
{
    std::unique_ptr<cSilmSvcModel> owned(model);
    if (host->register_service(model, false) == 0) {
        model->setmyFSptr(host);
        owned.release();  // the host keeps it for the life of the process
        SilmTraceWarningS("%s: successfully registered.", tag);
    } else {
        SilmTraceWarningS("%s: registration failed.", tag);
    }
}
}  // namespace

void SilmSetModelFactory(uceModelID_t id, tSilmModelFactory factory)
{
    const int i = static_cast<int>(id);
    if (i >= 0 && i <= UCE_MAX_MODEL_ID) gFactories[i] = factory;
}

void SilmInitService(UceFSModel* host)
{
    SilmTraceWarningS("SILM: SILM Services being auto-loaded by FS");
    if (host == nullptr) return;
    registerModel(host, made(SILMAB_API_BI_model_id, new SilmApiABSvcModel()), "SILMAB_API_BI");
    registerModel(host, made(SILMC_API_BI_model_id, new SilmApiCSvcModel(SILMC_API_BI_model_id, SILM_MODEL_PRIORITY)),
                  "SILMC_API_BI");
    registerModel(host, made(SILMC_BI_model_id, new SilmBiSvcModel()), "CSILM_BI");
    registerModel(host, made(CSILM_CONT_model_id, new SilmCoSvcModel()), "CSILM_CONT");
    registerModel(host, made(CSILM_OD_model_id, new SilmOdSvcModel()), "CSILM_OD");
    registerModel(host, made(CSILMAG_model_id, new SilmAgentSvcModel()), "CSILM_AG");
    registerModel(host, made(CSILMA_model_id, new SilmASvcModel()), "CSILM_A");
    registerModel(host, made(CSILMB_model_id, new SilmBSvcModel()), "CSILM_B");
    registerModel(host, made(CSILM_model_id, new SilmSupSvcModel()), "CSILM");
    registerModel(host, new SilmWhisperSvcModel(), "Whisper");

    if (UceParameterManagement != nullptr) {
        cRegisterParameter parameter;
        parameter.m_parameterString = SILM_INACTIVITY_PARAMETER;
        parameter.m_type = UCE_PARM_INTEGER;
        parameter.m_defaultIntegerValue = SILM_INACTIVITY_DEFAULT_MINUTES;
        const uint32_t index = UceParameterManagement->registerParameterString(parameter);
        SilmTraceInfoS("registerParameterString() returned index='%d' for parameter name='%s'",
                       static_cast<int>(index), SILM_INACTIVITY_PARAMETER);
    }
    // The on-demand conference ids of the shared store draw from it.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}
}  // namespace silmService

extern "C" __attribute__((visibility("default"))) void InitUCEService(UceFSModel* host)
{
    silmService::SilmInitService(host);
}

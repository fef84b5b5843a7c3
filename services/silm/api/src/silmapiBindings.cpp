// The API models bound when the module (or a test that compiles this source
// in) loads: the entry then registers them in place of the default models.
#include "silmapiConference.h"
#include "silmapiLeg.h"

namespace
{
struct sBindApiAtLoad
{
    sBindApiAtLoad()
    {
        silmService::SilmSetModelFactory(silmService::SILMAB_API_BI_model_id, silmService::SilmApiCreateLegModel);
        silmService::SilmSetModelFactory(silmService::SILMC_API_BI_model_id,
                                         silmService::SilmApiCreateConferenceModel);
        silmService::SilmApiCRegisterPendingRoutines();
    }
} gBindApiAtLoad;
}  // namespace

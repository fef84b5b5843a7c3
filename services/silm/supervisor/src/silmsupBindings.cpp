// The supervisor side's models bound when the module (or a test that
// compiles this source in) loads: the entry then registers them in place of
// the default models.
#include "silmsupBargeInModel.h"
#include "silmsupModel.h"

namespace
{
struct sBindAtLoad
{
    sBindAtLoad()
    {
        silmService::SilmSupBindModels();
        silmService::SilmSetModelFactory(silmService::SILMC_BI_model_id, silmService::SilmSupCreateBargeInModel);
    }
} gBindAtLoad;
}  // namespace

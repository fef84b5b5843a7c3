// The plug-in's entry: the engine calls it once after loading libhotseat.
// It registers the log-on, log-off and hot-desking call models, in this
// order; a model whose registration fails takes no part in calls.
#include "AhdSvcModel.h"
#include "HdSvcModel.h"

namespace
{
template <typename tModel>
void registerModel(UceFSModel* host, const char* trace)
{
    AHD_TRACE(4, "%s", trace);
    auto* model = new tModel();
    if (host->register_service(model, true) == 0)
        model->setmyFSptr(host);
    else
        delete model;
}
} // namespace

extern "C" __attribute__((visibility("default"))) void InitUCEService(UceFSModel* host)
{
    registerModel<AHDSVCModel>(host, "AHD: AHD SVC being auto-loaded by FS");
    registerModel<DHDSVCModel>(host, "DHD: DHD SVC being auto-loaded by FS");
    registerModel<HDSVCModel>(host, "HD: HD SVC being auto-loaded by FS");
}

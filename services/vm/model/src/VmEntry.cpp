// The plug-in's entry: the engine calls it once after loading
// libmailforward. A model whose registration fails is released; the others
// are still registered.
#include "VmCodeSvcModel.h"
#include "VmSvcModel.h"

extern "C" __attribute__((visibility("default"))) void InitUCEService(UceFSModel* host)
{
    auto* vm = new VMSVCmodel();
    if (host->register_service(vm, true) == 0)
        vm->setmyFSptr(host);
    else
        delete vm;
    for (const sVmCodeKind* kind : {&kVmActivation, &kVmDeactivation}) {
        auto* model = new VMCodeSvcModel(*kind);
        if (host->register_service(model, false) == 0)
            model->setmyFSptr(host);
        else
            delete model;
    }
}

// The plug-in's entry: the engine calls it once after loading libmailforward.
#include "VmSvcModel.h"

extern "C" __attribute__((visibility("default"))) void InitUCEService(UceFSModel* host)
{
    auto* vm = new VMSVCmodel();
    if (host->register_service(vm, true) == 0)
        vm->setmyFSptr(host);
    else
        delete vm;
}

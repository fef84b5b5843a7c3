// The plug-in's entry: the engine calls it once after loading libbridgehost.
#include "CshSvcModel.h"

extern "C" __attribute__((visibility("default"))) void InitUCEService(UceFSModel* host)
{
    CSH_TRACE("InitUCEService: Conf Shell Service being auto-loaded by FS.");
    auto* shell = new CshSvcModel();
    if (host->register_service(shell, true) == 0) {
        shell->setmyFSptr(host);
        CSH_TRACE("InitUCEService: Conf Shell Service successfully registered");
    } else {
        CSH_TRACE_ERROR("InitUCEService: Conf Shell Service Failed registration");
        delete shell;
    }
}

// provdispd: the registration dispatcher process. Its handler takes the SIP
// processes' REGISTER requests at "XdmSipAlias" (see XdmHandlerDisp.h).
//
// Exit status: 0 after the message loop ended; 1086 when the signal
// handlers cannot be installed; 2 without the message catalogue; 3 for a
// bad command line; 4 when the handler could not initialise.
#include "OpCommon.h"
#include "OpLog.h"
#include "XdmCatalog.h"
#include "XdmHandlerDisp.h"

#include <csignal>

namespace
{
constexpr int kExitSignals = 1086;
constexpr int kExitCatalogue = 2;
constexpr int kExitCommandLine = 3;
constexpr int kExitInitialization = 4;
} // namespace

int main(int argc, char** argv)
{
    XDM::XdmHandlerDisp handler;
    handler.initializeTrace();
    if (!XDM::xdmLoadCatalog())
    {
        OpLogReport("src/provdispdMain", __LINE__, 22, 1, 0x350015,
                    "Cannot start the process because XDM catalog '%s/%s' is not loaded",
                    XDM::xdmCatalogDirectory().c_str(), XDM::XdmCatalogFile);
        return kExitCatalogue;
    }
    sigset_t own;
    sigemptyset(&own);
    if (sighdl_init(own) != 0)
        return kExitSignals;
    std::signal(SIGSEGV, XDM::XdmSignalHandler);
    std::signal(SIGBUS, XDM::XdmSignalHandler);
    if (!handler.processArguments(argc, argv))
        return kExitCommandLine;
    handler.setServerControl(XDM::XDM_SERVER_CONTROL_FULL);
    if (!handler.initialize())
        return kExitInitialization;
    handler.monitorQueue();
    handler.terminate();
    return 0;
}

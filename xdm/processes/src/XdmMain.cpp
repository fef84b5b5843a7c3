// The common entry of the provisioning programs.
#include "XdmMain.h"

#include "DalNodeDb.h"
#include "OpCommon.h"
#include "OpLog.h"
#include "XdmCatalog.h"
#include "XdmServerTrace.h"

#include <csignal>
#include <string>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kMainCatalogNoSignals = static_cast<XdmCatalogEnum>(1086);
constexpr XdmCatalogEnum kMainCatalogLoopSucceeded = static_cast<XdmCatalogEnum>(1100);
constexpr XdmCatalogEnum kMainCatalogLoopFailed = static_cast<XdmCatalogEnum>(1101);
} // namespace

int xdmRunProcess(XdmHandlerBase& handler, int argc, const char* const* argv, XdmTerminateFunction terminate,
                  bool createOnly)
{
    const char* fn = "main";
    const std::string directory = xdmCatalogDirectory();
    if (!XdmCatalogList.read(directory.c_str(), XdmCatalogFile, XdmCatalogEntries))
    {
        OpLogReport("src/XdmMain", __LINE__, 22, 1, 0x350015,
                    "Cannot start the process because XDM catalog '%s/%s' is not loaded", directory.c_str(),
                    XdmCatalogFile);
        return XDM_EXIT_NO_CATALOG;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Execution is starting", fn, __LINE__);
    sigset_t none;
    sigemptyset(&none);
    if (sighdl_init(none) != 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kMainCatalogNoSignals);
        return XDM_EXIT_NO_SIGNALS;
    }
    // A fault leaves a core and the trace line before the process ends.
    std::signal(SIGSEGV, XdmSignalHandler);
    std::signal(SIGBUS, XdmSignalHandler);
    int status = XDM_EXIT_SUCCESS;
    if (!handler.processArguments(argc, argv))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Data is not correctly read from the command line", fn, __LINE__);
        status = XDM_EXIT_BAD_COMMAND_LINE;
    }
    else
    {
        // The trace file is named after the process, known only now; a
        // failure is reported by the handler and the process runs on.
        handler.initializeTrace();
        handler.setServerControl(XDM_SERVER_CONTROL_FULL);
        // A node database on a server may come up after the node has
        // started this program: it is waited for before the handler
        // registers with the node and opens it, each failed try said.
        (void)DAL::dalNodeWaitAtStart(handler.getProcess(), [](const std::string& line) {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s", "main", __LINE__, line.c_str());
        });
        if (!handler.initialize())
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Handler is not correctly initialized", fn, __LINE__);
            status = XDM_EXIT_NOT_INITIALIZED;
        }
        else
        {
            if (createOnly && handler.getCacheAction() == XDM_CACHE_CREATE)
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> XLA shared memory is created", fn, __LINE__);
            else if (handler.monitorQueue() != 0)
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kMainCatalogLoopFailed);
            else
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, kMainCatalogLoopSucceeded);
            if (terminate(handler))
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Handler is correctly terminated", fn, __LINE__);
            else
                XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Handler is not correctly terminated", fn, __LINE__);
        }
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Execution is terminating", fn, __LINE__);
    return status;
}
} // namespace XDM

// bwguard: the bandwidth and resource manager of a node. Started by the
// node manager (vytnode) with "-executable bwguard -id <name>"; serves the
// reserve, update and release requests of the node's signalling managers
// until the node stops it.
#include "IrmHandler.h"

#include "OpCommon.h"
#include "OpLog.h"

#include <pthread.h>

namespace
{
void* irmHandlerThread(void* argument)
{
    auto* handler = static_cast<IRMI::IrmHandler*>(argument);
    static int result = 0;
    result = handler->monitorQueue();
    return &result;
}

int handleThreading(IRMI::IrmHandler& handler)
{
    // The audit threads are made before the handler thread runs: only the
    // handler thread changes them afterwards (on a configuration change).
    const bool audit = IRMI::irmParam("Quv/Irm/AuditFlag") == 1;
    if (audit)
        handler.startAudits();
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, irmHandlerThread, &handler) != 0)
    {
        IRMI::IrmPlatform::trace(IRMI::AUC_HIGH, "handleThreading: Starting main thread FAILED");
        return 2;
    }
    IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "handleThreading: Starting main thread > Execution is starting");
    if (audit)
        IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "handleThreading: AUDIT FLAG = 1 > Execution is starting");
    void* out = nullptr;
    pthread_join(thread, &out);
    return out != nullptr ? *static_cast<int*>(out) : 2;
}
} // namespace

int main(int argc, char** argv)
{
    IRMI::IrmHandler handler;
    IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "main > Execution is starting");
    if (sighdl_init(nullptr) != 0)
    {
        IRMI::IrmPlatform::trace(IRMI::AUC_URGENT, "main > Cannot install signal handler");
        return 159;
    }
    if (!handler.read(argc, argv))
    {
        OpLogReport(__FILE__, __LINE__, 29, 1, 0xF0012, "Data is not correctly read from the command line");
        IRMI::IrmPlatform::traceLog("main", IRMI::AUC_HIGH, "Data is not correctly read from the command line");
        IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "main > Execution is terminating");
        // A start that fails is reported to the node manager as a failure.
        return 1;
    }
    handler.setServerControl(1);
    if (!handler.initialize())
    {
        OpLogReport(__FILE__, __LINE__, 29, 1, 0xF0011, "Handler is not correctly initialized");
        IRMI::IrmPlatform::traceLog("main", IRMI::AUC_HIGH, "Handler is not correctly initialized");
        IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "main > Execution is terminating");
        return 1;
    }
    const int loop = handleThreading(handler);
    IRMI::IrmPlatform::trace(loop == 0 ? IRMI::AUC_MEDIUM : IRMI::AUC_HIGH,
                             loop == 0 ? "main > Messages are correctly processed from queue"
                                       : "main > Messages are NOT correctly processed from queue");
    if (handler.terminate())
        IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "main > Handler is correctly terminated");
    else
        IRMI::IrmPlatform::trace(IRMI::AUC_URGENT, "main > Handler is NOT correctly terminated");
    IRMI::IrmPlatform::trace(IRMI::AUC_MEDIUM, "main > Execution is terminating");
    return 0;
}

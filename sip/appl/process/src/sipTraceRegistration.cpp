// The process's place in the platform's trace: taken under the trace file id
// early in the start, left as the last step of every way out.
#include "sipInit.h"

#include "VytTrc.h"
#include "sipTrace.h"

#include <cstdio>
#include <cstdlib>

int cSipInit::sipVytTrcAttach(const char* traceFileId)
{
    const int rc = VytTrcInit(traceFileId);
    if (rc != VytSuccess)
    {
        // The trace is not usable yet: the reason goes to standard output.
        std::printf("uagate: Failed to register with the Trace Manager: VytErrno=%d\n", ___VytErrno);
        std::fflush(stdout);
        return rc;
    }
    SIP_TRACE(SIP_TRC_INFO, "uagate: Starting...");
    return rc;
}

void cSipInit::sipTakeTraceOrExit(const char* traceFileId)
{
    if (sipVytTrcAttach(traceFileId) == VytSuccess && sipTraceId() > 0)
        return;
    // Without a trace nothing could be traced: the process does not go on.
    // The data libraries attached so far are left first.
    std::printf("uagate: Failed to register with trace Manager!!\n");
    std::fflush(stdout);
    sipDetach();
    std::fflush(stdout);
    std::exit(SIP_EXIT_TRACE);
}

int cSipInit::sipVytTrcDetach()
{
    const int rc = VytTrcDetach();
    if (rc != VytSuccess)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to detach from the Trace Manager (rc=%d)", ___VytErrno);
        return rc;
    }
    // The trace is left: what is still said goes to standard output.
    std::printf("Detached from the Trace Manager successfully\n");
    std::fflush(stdout);
    return rc;
}

// The last step of every way out of the process: it leaves the platform's
// trace.
#include "sipInit.h"

#include "VytTrc.h"
#include "sipTrace.h"

#include <cstdio>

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

// Trace writer of the token, single-sign-on and stale-contact checks.
#include "sipTokenTrace.h"

#include <cstdarg>
#include <cstdio>

#ifdef SIPCMN_HAVE_OP
#include "OpRtt.h"
#endif

void sipTokenTrace(bool callTrace, uint32_t traceCallId, unsigned flag, const char* format, ...)
{
#ifdef SIPCMN_HAVE_OP
    if (!callTrace && !OpRttTstFlag(OpRttInternalTraceTrid, flag))
        return;
    char line[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    CommonCallTrace(OpRttInternalTraceTrid, flag, callTrace ? 1 : 0, callTrace ? 1 : 0,
                    static_cast<int>(traceCallId), SIPCMN_TRACE_FACILITY, static_cast<int>(flag), "%s", line);
#else
    (void)callTrace;
    (void)traceCallId;
    (void)flag;
    (void)format;
#endif
}

// Trace line writer of the SIP common library.
#include "sipCmnTrace.h"

#include <cstdio>

#ifdef SIPCMN_HAVE_OP
#include "OpRtt.h"
#endif

// Formats a printf-style trace line and passes it to the trace facility when its flag is on;
// without SIPCMN_HAVE_OP a call does nothing.
int OpRttInternalTraceTrid = -1;

void sipCmnTrace(unsigned flag, const char* format, ...)
{
#ifdef SIPCMN_HAVE_OP
    // Testing the flag first spares the formatting when tracing is off.
    if (!OpRttTstFlag(OpRttInternalTraceTrid, flag))
        return;
    char line[2048];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 2047 characters.
    std::vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    // The finished line goes through "%s", so percent signs in it are not read as format
    // directives again.
    CommonCallTrace(OpRttInternalTraceTrid, flag, 0, 0, 0, SIPCMN_TRACE_FACILITY,
                    static_cast<int>(flag), "%s", line);
#else
    (void)flag;
    (void)format;
#endif
}

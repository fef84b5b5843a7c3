// Trace line writer of the SIP common library.
#include "sipCmnTrace.h"

#include "sipTraceMask.h"

#include <cstdio>
#include <string>

#ifdef SIPCMN_HAVE_OP
#include "OpRtt.h"
#endif

// Formats the trace lines of the SIP common library into a bounded buffer, masks secrets in them
// and hands the result to CommonCallTrace. The plain writer works on its own, while
// sipCmnCallTrace only wraps its arguments for the va_list variant. Without SIPCMN_HAVE_OP both
// paths do nothing. Lines go out under the one trace id held here, which starts at -1.
int OpRttInternalTraceTrid = -1;

void sipCmnTrace(unsigned flag, const char* format, ...)
{
#ifdef SIPCMN_HAVE_OP
    if (!sipCmnFlagOn(OpRttInternalTraceTrid, flag))
        return;
    char line[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    sipMaskSdpSecrets(line, sizeof(line));
    // Works on the text already masked in place; an empty result means no dial string was found,
    // so the line itself is written.
    const std::string shown = sipMaskDialledSecretOf(line);
    CommonCallTrace(OpRttInternalTraceTrid, flag, 0, 0, 0, SIPCMN_TRACE_FACILITY,
                    static_cast<int>(flag), "%s", shown.empty() ? line : shown.c_str());
#else
    (void)flag;
    (void)format;
#endif
}

namespace sipCmnTraceDetail
{
std::atomic<const sOpRttFlags*> gFlagsById[OP_RTT_MAX_FACILITIES + 1] = {};

const sOpRttFlags& keepFlagsOf(int traceId)
{
    const sOpRttFlags& flags = OpRttFlagsOf(traceId);
    // The id is used directly as index, hence the array's extra slot; an id out of range, such as
    // the initial -1, is looked up afresh on each call.
    if (traceId >= 1 && traceId <= OP_RTT_MAX_FACILITIES)
        gFlagsById[traceId].store(&flags, std::memory_order_relaxed);
    return flags;
}
}  // namespace sipCmnTraceDetail

void sipCmnCallTraceV(unsigned flag, bool detailed, bool callTrace, int callTraceIndex, const char* src, int line,
                      const char* format, va_list ap)
{
#ifdef SIPCMN_HAVE_OP
    // A call-trace line is passed on even when its flag is off.
    if (!callTrace && !sipCmnFlagOn(OpRttInternalTraceTrid, flag))
        return;
    thread_local char text[OP_RTT_MAX_LINE + 512];
    int used = 0;
    if (src != nullptr)
    {
        used = std::snprintf(text, sizeof(text), "[%s_%d] ", src, line);
        if (used < 0)
            used = 0;
    }
    std::vsnprintf(text + used, sizeof(text) - static_cast<std::size_t>(used), format, ap);
    // Message dumps carry whole SIP texts with their SDP.
    sipMaskSdpSecrets(text, sizeof(text));
    // So do they the request addresses with a PIN dialled behind a code.
    const std::string shown = sipMaskDialledSecretOf(text);
    // The text is an argument of "%s", so that a "%23" in a SIP address is not read as a format.
    CommonCallTrace(OpRttInternalTraceTrid, flag, detailed ? 1 : 0, callTrace ? 1 : 0, callTraceIndex,
                    SIPCMN_TRACE_FACILITY, static_cast<int>(flag), "%s", shown.empty() ? text : shown.c_str());
#else
    (void)flag;
    (void)detailed;
    (void)callTrace;
    (void)callTraceIndex;
    (void)src;
    (void)line;
    (void)format;
    (void)ap;
#endif
}

void sipCmnCallTrace(unsigned flag, bool detailed, bool callTrace, int callTraceIndex, const char* src, int line,
                     const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    sipCmnCallTraceV(flag, detailed, callTrace, callTraceIndex, src, line, format, ap);
    va_end(ap);
}

// Trace lines of the plug-in through the call engine's call trace.
#include "SilmTrace.h"

#include <cstdarg>
#include <cstdio>

#include "SilmNames.h"
#include "SilmSvcContext.h"
#include "UceEnumNames.h"
#include "UceGlobals.h"
#include "UceTrace.h"

namespace silmService
{
namespace
{
constexpr unsigned kTextSize = SILM_TRACE_MAX + 1;

// Formats the text; false when nothing came out (empty text or an error).
bool formatText(char (&text)[kTextSize], const char* format, va_list args)
{
    const int n = std::vsnprintf(text, sizeof text, format, args);
    return n > 0 && text[0] != '\0';
}

void writeLine(int level, bool prefix, const char* format, va_list args)
{
    if (!vytTraceIsOn) return;  // nothing is formatted while the trace is off
    const int trid = getRttTrid(SILM_TRC_FACILITY);
    const UCE_RTT_TRACE_FLAGS flag = getRttFlag(SILM_TRC_FACILITY, level);
    const bool on = globaldetailedTraceFlag || OpRttTstFlag(trid, flag);
    // A text that formats to nothing is reported at level 2 whatever the
    // function's own level, so the text is formatted when either is on.
    const UCE_RTT_TRACE_FLAGS errFlag = getRttFlag(SILM_TRC_FACILITY, 2);
    const bool errOn = globaldetailedTraceFlag || OpRttTstFlag(trid, errFlag);
    if (!on && !errOn) return;
    char text[kTextSize];
    if (!formatText(text, format, args)) {
        CommonCallTrace(trid, errFlag, globaldetailedTraceFlag ? 1 : 0, vytTraceIsOn, globalCallTrace_id,
                        SILM_TRC_FACILITY, 2, "%s", SILM_TRACE_FORMAT_ERROR);
        return;
    }
    if (!on) return;
    const int detailed = globaldetailedTraceFlag ? 1 : 0;
    if (prefix) {
        const char* model =
            m_gpSilmServiceContext ? SilmModelIdToString(m_gpSilmServiceContext->getmodelId()) : "SILM[?]";
        CommonCallTrace(trid, flag, detailed, vytTraceIsOn, globalCallTrace_id, SILM_TRC_FACILITY, level,
                        "%s(%s)::%s", model, ctxToStr(UceCurrCtxname), text);
    } else {
        CommonCallTrace(trid, flag, detailed, vytTraceIsOn, globalCallTrace_id, SILM_TRC_FACILITY, level, "%s",
                        text);
    }
}
}  // namespace

#define SILM_TRACE_FN(name, level, prefix)         \
    void name(const char* format, ...)             \
    {                                              \
        va_list args;                              \
        va_start(args, format);                    \
        writeLine(level, prefix, format, args);    \
        va_end(args);                              \
    }
SILM_TRACE_FN(SilmTraceError, 2, true)
SILM_TRACE_FN(SilmTraceWarning, 3, true)
SILM_TRACE_FN(SilmDebugTrace, 4, true)
SILM_TRACE_FN(SilmTraceInfo, 6, true)
SILM_TRACE_FN(SilmTraceErrorS, 2, false)
SILM_TRACE_FN(SilmTraceWarningS, 3, false)
SILM_TRACE_FN(SilmDebugTraceS, 4, false)
SILM_TRACE_FN(SilmTraceInfoS, 6, false)
#undef SILM_TRACE_FN

bool SilmFormatTraceLine(char* out, unsigned size, bool prefix, const char* format, ...)
{
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    const bool ok = formatText(text, format, args);
    va_end(args);
    if (!ok) {
        std::snprintf(out, size, "%s", SILM_TRACE_FORMAT_ERROR);
        return false;
    }
    if (prefix) {
        const char* model =
            m_gpSilmServiceContext ? SilmModelIdToString(m_gpSilmServiceContext->getmodelId()) : "SILM[?]";
        std::snprintf(out, size, "%s(%s)::%s", model, ctxToStr(UceCurrCtxname), text);
    } else {
        std::snprintf(out, size, "%s", text);
    }
    return true;
}
}  // namespace silmService

// Trace lines of the SIP signalling manager.
#include "sipTrace.h"

#include "OpRtt.h"

#include <cstdarg>
#include <cstdio>

namespace
{
constexpr int SIP_TRACE_FACILITY = 3300;

const char* levelWord(unsigned level)
{
    switch (level)
    {
    case SIP_TRC_ERROR: return "ERROR";
    case SIP_TRC_INFO: return "INFO";
    case SIP_TRC_ENTRY_EXIT: return "ENTER_EXIT";
    case SIP_TRC_DLG: return "DLG";
    case SIP_TRC_MEM_MGT: return "SIP_MEM_MGT";
    case SIP_TRC_DETAIL: return "IN_DETAIL";
    default: return "TRACE";
    }
}
} // namespace

int sipTraceId()
{
    static const int id = [] {
        int trid = -1;
        OpRttRegFacility(&trid, "UAGATE");
        if (trid > 0)
        {
            OpRttRegFlag(trid, SIP_TRC_ERROR, "ERROR");
            OpRttRegFlag(trid, SIP_TRC_INFO, "INFO");
            OpRttRegFlag(trid, SIP_TRC_ENTRY_EXIT, "ENTER_EXIT");
            OpRttRegFlag(trid, SIP_TRC_DLG, "DLG");
            OpRttRegFlag(trid, SIP_TRC_MEM_MGT, "SIP_MEM_MGT");
            OpRttRegFlag(trid, SIP_TRC_DETAIL, "IN_DETAIL");
        }
        return trid;
    }();
    return id;
}

bool sipTraceOn(unsigned level, bool callTraced)
{
    return callTraced || OpRttTstFlag(sipTraceId(), level) != 0;
}

void sipTraceLine(unsigned level, bool callTraced, uint32_t callTraceId, const char* file, int line,
                  const char* format, ...)
{
    if (!sipTraceOn(level, callTraced))
        return;
    thread_local char text[OP_RTT_MAX_LINE];
    int used = std::snprintf(text, sizeof(text), "[%s: %s_%d] ", levelWord(level), file, line);
    if (used < 0 || static_cast<std::size_t>(used) >= sizeof(text))
        used = 0;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text + used, sizeof(text) - static_cast<std::size_t>(used), format, ap);
    va_end(ap);
    CommonCallTrace(sipTraceId(), level, callTraced ? 1 : 0, callTraced ? 1 : 0, static_cast<int>(callTraceId),
                    SIP_TRACE_FACILITY, static_cast<int>(level), "%s", text);
}

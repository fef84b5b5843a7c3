// Trace helpers of the call engine: facility and level to trace id and flag.
#include "UceTrace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

int OpRttUCETrid = -1;
int OpRttUCESVCTrid = -1;
unsigned char globaldetailedTraceFlag = 0;
int globalCallTrace_id = 0;
unsigned char vytTraceIsOn = 1;

namespace {
bool isServiceFacility(int facility)
{
    return facility >= UCE_TRC_SVC_FIRST && facility <= UCE_TRC_SVC_LAST;
}

// Critical, error and warning flags, shared by every engine facility.
bool warnErrorCritFlag(int level, UCE_RTT_TRACE_FLAGS& flag)
{
    switch (level) {
    case UCE_LVL_CRIT: flag = UCE_RTT_UCE_CRIT; return true;
    case UCE_LVL_ERROR: flag = UCE_RTT_UCE_ERROR; return true;
    case UCE_LVL_WARN: flag = UCE_RTT_UCE_WARN; return true;
    default: return false;
    }
}

UCE_RTT_TRACE_FLAGS serviceFlag(int level)
{
    switch (level) {
    case 2: return UCE_RTT_CMN_DET;   // "ERROR"
    case 3: return UCE_RTT_MAIN_INF;  // "WARN"
    case 4: return UCE_RTT_MAIN_DET;  // "INFO"
    case 5: case 6: case 7: case 8: return UCE_RTT_CMN_INF;  // "HEX"
    default: return UCE_RTT_MAIN_DET;
    }
}

// Flags of the three engine facilities: detail, information.
UCE_RTT_TRACE_FLAGS engineFlag(UCE_RTT_TRACE_FLAGS detail, UCE_RTT_TRACE_FLAGS info, int level)
{
    UCE_RTT_TRACE_FLAGS flag = UCE_RTT_MAIN_INF;
    if (level == UCE_LVL_DETAIL) return detail;
    if (level == UCE_LVL_INFO) return info;
    warnErrorCritFlag(level, flag);
    return flag;
}

// The flag of a facility/level; `unknown` is the flag of facilities outside
// the table.
UCE_RTT_TRACE_FLAGS flagOf(int facility, int level, UCE_RTT_TRACE_FLAGS unknown)
{
    switch (facility) {
    case UCE_TRC_MAIN: return engineFlag(UCE_RTT_MAIN_DET, UCE_RTT_MAIN_INF, level);
    case UCE_TRC_COMMON: return engineFlag(UCE_RTT_CMN_DET, UCE_RTT_CMN_INF, level);
    case UCE_TRC_OTHER: return engineFlag(UCE_RTT_OTHER_DET, UCE_RTT_OTHER_INF, level);
    case UCE_TRC_COMPACT:
    case UCE_TRC_COMPACT_ALT: return UCE_RTT_COMPACT;
    default: break;
    }
    if (isServiceFacility(facility)) return serviceFlag(level);
    return unknown;
}
}  // namespace

int getRttTrid(int facility)
{
    return isServiceFacility(facility) ? OpRttUCESVCTrid : OpRttUCETrid;
}

UCE_RTT_TRACE_FLAGS getRttFlag(int facility, int level)
{
    return flagOf(facility, level, UCE_RTT_UCE_CRIT);
}

void setWarnErrorCritRttFlag(int level, UCE_RTT_TRACE_FLAGS& flag)
{
    warnErrorCritFlag(level, flag);
}

int traceToSystem(int facility, int level, const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // longer texts are cut
    va_end(args);
    CommonCallTrace(getRttTrid(facility), flagOf(facility, level, UCE_RTT_MAIN_INF),
                    globaldetailedTraceFlag, vytTraceIsOn, globalCallTrace_id, facility,
                    level, "%s", text);
    return 0;
}

int traceToScreen(int a, int b, const char* format, ...)
{
    static char timeText[32];
    struct timeval now {};
    gettimeofday(&now, nullptr);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    std::snprintf(timeText, sizeof timeText, "%02d:%02d:%02d.%06lu", local.tm_hour % 100,
                  local.tm_min % 100, local.tm_sec % 100,
                  static_cast<unsigned long>(now.tv_usec) % 1000000UL);
    std::fprintf(stderr, "UCE TRACE: %d/%d:<%s>:", a, b, timeText);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 0;
}

int uceRegisterTraceFacilities()
{
    static const char* const uceFlags[] = {"MAIN_DET", "MAIN_INF",  "CMN_DET",  "CMN_INF",
                                           "OTHER_DET", "OTHER_INF", "UCE_WARN", "UCE_ERROR",
                                           "UCE_CRIT", "COMPACT"};
    static const char* const svcFlags[] = {"INFO", "WARN", "ERROR", "HEX"};
    int rc = OpRttRegFacility(&OpRttUCETrid, "UCE");
    for (unsigned i = 0; rc == 0 && i < sizeof uceFlags / sizeof *uceFlags; ++i)
        rc = OpRttRegFlag(OpRttUCETrid, 1u << i, uceFlags[i]);
    if (rc == 0) rc = OpRttRegFacility(&OpRttUCESVCTrid, "SVC");
    for (unsigned i = 0; rc == 0 && i < sizeof svcFlags / sizeof *svcFlags; ++i)
        rc = OpRttRegFlag(OpRttUCESVCTrid, 1u << i, svcFlags[i]);
    return rc;
}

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

std::atomic<const sOpRttFlags*> gUceRttFlagsById[OP_RTT_MAX_FACILITIES + 1] = {};

const sOpRttFlags& uceRttFlagsOf(int trid)
{
    const sOpRttFlags& flags = OpRttFlagsOf(trid);
    if (trid >= 1 && trid <= OP_RTT_MAX_FACILITIES)
        gUceRttFlagsById[trid].store(&flags, std::memory_order_relaxed);
    return flags;
}

int getRttTrid(int facility)
{
    return uceRttTrid(facility);
}

UCE_RTT_TRACE_FLAGS getRttFlag(int facility, int level)
{
    return uceRttFlagOf(facility, level, UCE_RTT_UCE_CRIT);
}

void setWarnErrorCritRttFlag(int level, UCE_RTT_TRACE_FLAGS& flag)
{
    uceWarnErrorCritFlag(level, flag);
}

int traceToSystem(int facility, int level, const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);  // longer texts are cut
    va_end(args);
    CommonCallTrace(getRttTrid(facility), uceRttFlagOf(facility, level, UCE_RTT_MAIN_INF),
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

int uceRegisterUceFacility()
{
    static const char* const uceFlags[] = {"MAIN_DET", "MAIN_INF",  "CMN_DET",  "CMN_INF",
                                           "OTHER_DET", "OTHER_INF", "UCE_WARN", "UCE_ERROR",
                                           "UCE_CRIT", "COMPACT"};
    int rc = OpRttRegFacility(&OpRttUCETrid, "UCE");
    for (unsigned i = 0; rc == 0 && i < sizeof uceFlags / sizeof *uceFlags; ++i)
        rc = OpRttRegFlag(OpRttUCETrid, 1u << i, uceFlags[i]);
    return rc;
}

int uceRegisterSvcFacility()
{
    static const char* const svcFlags[] = {"INFO", "WARN", "ERROR", "HEX"};
    int rc = OpRttRegFacility(&OpRttUCESVCTrid, "SVC");
    for (unsigned i = 0; rc == 0 && i < sizeof svcFlags / sizeof *svcFlags; ++i)
        rc = OpRttRegFlag(OpRttUCESVCTrid, 1u << i, svcFlags[i]);
    return rc;
}

int uceRegisterTraceFacilities()
{
    const int uce = uceRegisterUceFacility();
    const int svc = uceRegisterSvcFacility();
    return uce != 0 ? uce : svc;
}

void uceTraceHex(int facility, int level, const void* bytes, uint32_t length)
{
    if (bytes == nullptr || !uceTraceWanted(facility, level)) return;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (uint32_t offset = 0; offset < length; offset += 16) {
        char line[16 * 3 + 1];
        int used = 0;
        for (uint32_t i = offset; i < length && i < offset + 16; ++i)
            used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%02x ", data[i]);
        line[used] = '\0';
        UCE_TRACE(facility, level, "%04x  %s", static_cast<unsigned>(offset), line);
    }
}

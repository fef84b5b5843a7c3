// Trace helpers of the call engine, exported to the service plug-ins.
//
// A trace line of the engine is placed by two coordinates: a facility number
// (0 main call processing, 1 common code, 2 other code, 3 and 4500 compact
// traces, 2700-2703 the services) and a level (1 critical, 2 error, 3 warning,
// 4 information, 5 detail; the services use 6-8 for detail too). These helpers
// turn them into the platform's trace id and flag. Every caller follows one
// pattern, which UCE_TRACE below spells out.
#pragma once

#include "OpRtt.h"

// Flag bits registered with the platform ("UCE" names / "SVC" names).
enum UCE_RTT_TRACE_FLAGS : unsigned int
{
    UCE_RTT_MAIN_DET = 1,    // "MAIN_DET" / "INFO"
    UCE_RTT_MAIN_INF = 2,    // "MAIN_INF" / "WARN"
    UCE_RTT_CMN_DET = 4,     // "CMN_DET"  / "ERROR"
    UCE_RTT_CMN_INF = 8,     // "CMN_INF"  / "HEX"
    UCE_RTT_OTHER_DET = 16,  // "OTHER_DET"
    UCE_RTT_OTHER_INF = 32,  // "OTHER_INF"
    UCE_RTT_UCE_WARN = 64,   // "UCE_WARN"
    UCE_RTT_UCE_ERROR = 128, // "UCE_ERROR"
    UCE_RTT_UCE_CRIT = 256,  // "UCE_CRIT"
    UCE_RTT_COMPACT = 512,   // "COMPACT"
};

// Facility numbers.
constexpr int UCE_TRC_MAIN = 0;
constexpr int UCE_TRC_COMMON = 1;
constexpr int UCE_TRC_OTHER = 2;
constexpr int UCE_TRC_COMPACT = 3;
constexpr int UCE_TRC_COMPACT_ALT = 4500;
constexpr int UCE_TRC_SVC_FIRST = 2700;
constexpr int UCE_TRC_SVC_LAST = 2703;

// Levels.
constexpr int UCE_LVL_CRIT = 1;
constexpr int UCE_LVL_ERROR = 2;
constexpr int UCE_LVL_WARN = 3;
constexpr int UCE_LVL_INFO = 4;
constexpr int UCE_LVL_DETAIL = 5;

// Trace ids of the facilities "UCE" and "SVC" (-1 until registered).
extern int OpRttUCETrid;
extern int OpRttUCESVCTrid;

// Trace state of the message being processed.
extern unsigned char globaldetailedTraceFlag;  // the call is under detailed trace
extern int globalCallTrace_id;                 // the call's trace id
extern unsigned char vytTraceIsOn;             // the platform trace is on

int getRttTrid(int facility);
UCE_RTT_TRACE_FLAGS getRttFlag(int facility, int level);
void setWarnErrorCritRttFlag(int level, UCE_RTT_TRACE_FLAGS& flag);

// One line through the platform, without testing the flag first.
int traceToSystem(int facility, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// One line on the standard error stream, with the local time.
int traceToScreen(int a, int b, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Registers the facilities "UCE" and "SVC" and their flags with the platform
// and fills OpRttUCETrid / OpRttUCESVCTrid. 0 on success.
int uceRegisterTraceFacilities();

// Whether a line of the facility at that level would be written: a detailed
// call is always traced, otherwise only when the facility flag is on. Text
// that only such a line needs is built after asking this.
inline bool uceTraceWanted(int facility, int level)
{
    return globaldetailedTraceFlag || OpRttTstFlag(getRttTrid(facility), getRttFlag(facility, level));
}

// The common trace pattern: a detailed call is always traced, otherwise only
// when the facility flag is on.
#define UCE_TRACE(facility, level, ...)                                                      \
    do {                                                                                     \
        const int uceTrid_ = getRttTrid(facility);                                           \
        const UCE_RTT_TRACE_FLAGS uceFlag_ = getRttFlag(facility, level);                    \
        if (globaldetailedTraceFlag)                                                         \
            CommonCallTrace(uceTrid_, uceFlag_, 1, vytTraceIsOn, globalCallTrace_id,         \
                            facility, level, __VA_ARGS__);                                   \
        else if (OpRttTstFlag(uceTrid_, uceFlag_))                                           \
            CommonCallTrace(uceTrid_, uceFlag_, 0, vytTraceIsOn, globalCallTrace_id,         \
                            facility, level, __VA_ARGS__);                                   \
    } while (0)

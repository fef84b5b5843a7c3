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

#include <atomic>
#include <cstdint>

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

// The facility/level to trace id and flag, inline: with a constant facility
// and level (every UCE_TRACE) the flag is a constant and the trace id one
// load. getRttTrid and getRttFlag give the same answers.
inline bool uceIsServiceFacility(int facility)
{
    return facility >= UCE_TRC_SVC_FIRST && facility <= UCE_TRC_SVC_LAST;
}

inline int uceRttTrid(int facility)
{
    return uceIsServiceFacility(facility) ? OpRttUCESVCTrid : OpRttUCETrid;
}

// Critical, error and warning flags, shared by every engine facility.
constexpr bool uceWarnErrorCritFlag(int level, UCE_RTT_TRACE_FLAGS& flag)
{
    switch (level) {
    case UCE_LVL_CRIT: flag = UCE_RTT_UCE_CRIT; return true;
    case UCE_LVL_ERROR: flag = UCE_RTT_UCE_ERROR; return true;
    case UCE_LVL_WARN: flag = UCE_RTT_UCE_WARN; return true;
    default: return false;
    }
}

constexpr UCE_RTT_TRACE_FLAGS uceServiceRttFlag(int level)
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
constexpr UCE_RTT_TRACE_FLAGS uceEngineRttFlag(UCE_RTT_TRACE_FLAGS detail, UCE_RTT_TRACE_FLAGS info, int level)
{
    UCE_RTT_TRACE_FLAGS flag = UCE_RTT_MAIN_INF;
    if (level == UCE_LVL_DETAIL) return detail;
    if (level == UCE_LVL_INFO) return info;
    uceWarnErrorCritFlag(level, flag);
    return flag;
}

// The flag of a facility/level; `unknown` is the flag of facilities outside
// the table.
constexpr UCE_RTT_TRACE_FLAGS uceRttFlagOf(int facility, int level, UCE_RTT_TRACE_FLAGS unknown)
{
    switch (facility) {
    case UCE_TRC_MAIN: return uceEngineRttFlag(UCE_RTT_MAIN_DET, UCE_RTT_MAIN_INF, level);
    case UCE_TRC_COMMON: return uceEngineRttFlag(UCE_RTT_CMN_DET, UCE_RTT_CMN_INF, level);
    case UCE_TRC_OTHER: return uceEngineRttFlag(UCE_RTT_OTHER_DET, UCE_RTT_OTHER_INF, level);
    case UCE_TRC_COMPACT:
    case UCE_TRC_COMPACT_ALT: return UCE_RTT_COMPACT;
    default: break;
    }
    if (facility >= UCE_TRC_SVC_FIRST && facility <= UCE_TRC_SVC_LAST) return uceServiceRttFlag(level);
    return unknown;
}

// The platform's flags of each trace id, found once per id (they live as
// long as the process), so that the test of a trace line that is off costs
// two loads and no call into the platform. Entries are set by uceRttFlagsOf
// on first use; any thread may set one, always to the same value.
extern std::atomic<const sOpRttFlags*> gUceRttFlagsById[OP_RTT_MAX_FACILITIES + 1];
const sOpRttFlags& uceRttFlagsOf(int trid);

// OpRttTstFlag(trid, flag) != 0, without the call when the id was seen.
inline bool uceRttFlagOn(int trid, unsigned int flag)
{
    if (trid < 1 || trid > OP_RTT_MAX_FACILITIES) return false;
    const sOpRttFlags* flags = gUceRttFlagsById[trid].load(std::memory_order_relaxed);
    return OpRttTstFlags(flags != nullptr ? *flags : uceRttFlagsOf(trid), flag) != 0;
}
void setWarnErrorCritRttFlag(int level, UCE_RTT_TRACE_FLAGS& flag);

// One line through the platform, without testing the flag first.
int traceToSystem(int facility, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// One line on the standard error stream, with the local time.
int traceToScreen(int a, int b, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Registers the facility "UCE" and its flags (fills OpRttUCETrid), the
// facility "SVC" and its flags (fills OpRttUCESVCTrid); 0 on success.
int uceRegisterUceFacility();
int uceRegisterSvcFacility();
// Both of them, the second also when the first failed. 0 on success.
int uceRegisterTraceFacilities();

// Whether a line of the facility at that level would be written: a detailed
// call is always traced, otherwise only when the facility flag is on. Text
// that only such a line needs is built after asking this.
inline bool uceTraceWanted(int facility, int level)
{
    return globaldetailedTraceFlag ||
           uceRttFlagOn(uceRttTrid(facility), uceRttFlagOf(facility, level, UCE_RTT_UCE_CRIT));
}

// Bytes written to the trace of the facility as hex, 16 a line, each line
// led by the offset of its first byte; nothing is formatted unless the line
// would be written.
void uceTraceHex(int facility, int level, const void* bytes, uint32_t length);

// The common trace pattern: a detailed call is always traced, otherwise only
// when the facility flag is on.
#define UCE_TRACE(facility, level, ...)                                                      \
    do {                                                                                     \
        const int uceTrid_ = uceRttTrid(facility);                                           \
        const UCE_RTT_TRACE_FLAGS uceFlag_ = uceRttFlagOf(facility, level, UCE_RTT_UCE_CRIT);\
        if (globaldetailedTraceFlag)                                                         \
            CommonCallTrace(uceTrid_, uceFlag_, 1, vytTraceIsOn, globalCallTrace_id,         \
                            facility, level, __VA_ARGS__);                                   \
        else if (uceRttFlagOn(uceTrid_, uceFlag_))                                           \
            CommonCallTrace(uceTrid_, uceFlag_, 0, vytTraceIsOn, globalCallTrace_id,         \
                            facility, level, __VA_ARGS__);                                   \
    } while (0)

// ctigate's trace lines: "CTIGATE [LVL] file:line: LVL1: text", written when
// the level's flag of the facility "CSTA_TRACE" is on (or forced by the
// extra mask of the message in hand).
#pragma once

#include "OpRtt.h"

// Facility ids of ctigate's traces; -1 until registered.
extern int OpRttCstaTrid;   // "CSTA_TRACE"
extern int OpRttCstaTrid2;  // "CSTA_TRACE_XTRA"

// Flags of "CSTA_TRACE".
constexpr unsigned CSTA_TRC_ERR = 1;
constexpr unsigned CSTA_TRC_WRN = 2;
constexpr unsigned CSTA_TRC_INF = 4;
constexpr unsigned CSTA_TRC_DET = 8;
constexpr unsigned CSTA_TRC_FCT = 16;
constexpr unsigned CSTA_TRC_INT = 32;
// Flags of "CSTA_TRACE_XTRA".
constexpr unsigned CSTA_TRX_AUDIT = 32;
constexpr unsigned CSTA_TRX_SYS_STAT = 64;
constexpr unsigned CSTA_TRX_GNF_SFR = 128;
constexpr unsigned CSTA_TRX_PERFORMANCE = 256;
// Extra mask value, not a flag: while OpRttXtraMask is exactly this, the
// text in hand was already traced in full and each further copy sent out is
// traced in one short "Duplicate from above" line.
constexpr unsigned CSTA_TRX_DUPLICATE = 0x8000;

// Registers both facilities and their flags (once per process).
void cstaInitOpRtt();

// Whether a line of the level is written: its flag is on, or the message in
// hand belongs to a subscriber whose call trace asks for detailed lines
// (OpRttDetailedTraceFlag, set per message with OpRttCstaCallTrid).
inline bool CstaTraceOn(unsigned flag)
{
    return OpRttDetailedTraceFlag || OpRttTstFlag(OpRttCstaTrid, flag) != 0;
}

// Every line goes to the platform's call trace with the message's call-trace
// id and detailed flag.
#define CSTA_TRACE_AT(flag, word, fmt, ...)                                                                   \
    do                                                                                                        \
    {                                                                                                         \
        if (CstaTraceOn(flag))                                                                                \
            CommonCallTrace(OpRttCstaTrid, (flag), OpRttDetailedTraceFlag ? 1 : 0, 1, OpRttCstaCallTrid, 0, 0, \
                            "CTIGATE [" word "] %s:%05d: LVL1: " fmt, __FILE__, __LINE__, ##__VA_ARGS__);    \
    } while (0)

#define CSTA_ERR(fmt, ...) CSTA_TRACE_AT(CSTA_TRC_ERR, "ERR", fmt, ##__VA_ARGS__)
#define CSTA_WRN(fmt, ...) CSTA_TRACE_AT(CSTA_TRC_WRN, "WRN", fmt, ##__VA_ARGS__)
#define CSTA_INF(fmt, ...) CSTA_TRACE_AT(CSTA_TRC_INF, "INF", fmt, ##__VA_ARGS__)
#define CSTA_DET(fmt, ...) CSTA_TRACE_AT(CSTA_TRC_DET, "DET", fmt, ##__VA_ARGS__)

// Lines of the extra category GNF_SFR (number conversions),
// written while flag GNF_SFR of "CSTA_TRACE_XTRA" is on or the message in
// hand is under a detailed call trace (as every line of CSTA_TRACE).
#define CSTA_GNF(fmt, ...)                                                                                      \
    do                                                                                                          \
    {                                                                                                           \
        if (OpRttDetailedTraceFlag || OpRttTstFlag(OpRttCstaTrid2, CSTA_TRX_GNF_SFR))                           \
            CommonCallTrace(OpRttCstaTrid2, CSTA_TRX_GNF_SFR, OpRttDetailedTraceFlag ? 1 : 0, 1, OpRttCstaCallTrid, \
                            0, 0, "CTIGATE [GNF_SFR] %s:%05d: LVL1: " fmt, __FILE__, __LINE__, ##__VA_ARGS__);   \
    } while (0)

// Entry and exit lines of an operation at FCT, for the scope of the object;
// both name the place where the object is made.
class cCstaFctTrace
{
public:
    explicit cCstaFctTrace(const char* name, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
    ~cCstaFctTrace();
    cCstaFctTrace(const cCstaFctTrace&) = delete;
    cCstaFctTrace& operator=(const cCstaFctTrace&) = delete;

private:
    const char* m_name;
    const char* m_file;
    unsigned m_line;
};

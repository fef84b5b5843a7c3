// Events and alarms (VytEvt*): the platform's event service.
//
// VytEvtSendEventExt reports an event of an event set. Events that raise an
// alarm enter the node's active-alarm table (<run dir>/vytarm.alarms, read
// with VytArmGetAlarm/VytArmGetNextAlarm, VytArm.h); events that clear one
// remove the matching active alarms. Every raise and clear is also written to
// the operator log (<log dir>/operator.log, facility 28, severity 5).
// Events that neither raise nor clear are written to the operator log only.
//
// Numbering: the event set comes first, then the event number within it
// (event set 217, event number 5 is the start-up event).
//
// Raising and clearing events (others are plain events):
//   217:  2 raise (loss of communication)      4 clears 2
//         6, 7, 8 raise (process failures)      5 clears 6, 7 and 8
//         14 raise (function unavailable)       16 clears 14
//         17 raise (queue fill high)            20 clears 17
//   236: 14 raise                              15 clears 14
//   230:  4 raise                               5 clears 4
// An alarm is identified by its event set, event number and faulty object;
// raising it again while it is active refreshes it (time, text, process).
// A clear removes the active alarms of its set whose number it clears and
// whose faulty object equals its own; a part "*" in the clear's object
// matches any part.
//
// Faulty object: three consecutive NUL-terminated parts (object class or host
// text, name part, address part), each at most VYT_EVT_PART_MAX - 1
// characters (longer parts are cut).
//
// Results: 0 (VytSuccess) or 1 (VytFailure) with ___VytErrno:
//   VYT_EINVAL  null faulty object or format, a "%n" in the format
//   VYT_EQFULL  the alarm table holds VYT_ARM_MAX_ALARMS active alarms
//   VYT_EBUSY   the alarm table cannot be opened
#pragma once

#include "VytTypes.h"

#include <cstdint>

constexpr int VYT_EVT_PART_MAX = 64;
constexpr int VYT_EVT_OBJECT_SIZE = 3 * VYT_EVT_PART_MAX;
constexpr int VYT_EVT_TEXT_MAX = 536;
constexpr int VYT_ARM_MAX_ALARMS = 512;

// Severity of an alarm in the table.
constexpr std::int32_t VYT_EVT_SEVERITY_ACTIVE = 2;

// One active alarm as the alarm manager reports it.
struct VytEvtAttr
{
    long logId;                               // unique per node, rising
    std::int32_t eventSet;
    std::int32_t eventNumber;
    std::int32_t severity;                    // VYT_EVT_SEVERITY_ACTIVE
    std::int32_t reserved;
    std::int64_t raisedAt;                    // seconds since the epoch
    char originatingProcess[64];              // logical name of the raising process
    char faultyObject[VYT_EVT_OBJECT_SIZE];   // three consecutive NUL-terminated parts
    char text[VYT_EVT_TEXT_MAX];              // operator text with its arguments filled in
};

extern "C" {

// Reports event eventNumber of eventSet for faultyObject. format is the
// operator text; its printf conversions take the arguments that follow (the
// callers pass the argument texts, and numbers where the format asks so).
VytResult_t VytEvtSendEventExt(int eventSet, int eventNumber, const char* faultyObject, const char* format, ...);

} // extern "C"

namespace vyt::arm
{
// Where the event service's operator-log lines go when set (the operator
// log's library sets it in every program that links it): program is the
// process's logical name, identity what tells the event from others of its
// kind ("Alarm raised 217-14 "), text the line after its head "src/arm:0
// fac=28 sev=5 evt=0x0". false: not written, the event service writes the
// line itself.
using tOperatorLogWriter = bool (*)(const char* program, const char* identity, const char* text);
void setOperatorLogWriter(tOperatorLogWriter writer);
} // namespace vyt::arm

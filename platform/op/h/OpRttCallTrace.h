// Call trace: operators put users (calling or called numbers) under trace and
// every message of their calls is then traced under a call-trace id, whatever
// the facility flags say. Also the criteria (a named action with values, such
// as the stop-trace feature code), user-initiated trace identifiers and the
// combined trace id that messages carry.
//
// Users under trace and criterion values are set through this interface
// (OpRttSetCallTraceUser, OpRttSetCriteriaValue); the trace service holds
// them per process. All functions are thread-safe; 0 is success.
#pragma once

// ---- users under call trace ----------------------------------------------------

// Puts a user under call trace with a trace id (1..0x3FFFFFFF) and whether
// detailed lines are wanted. Returns 1 for a bad user or id.
int OpRttSetCallTraceUser(const char* user, int traceId, bool detailed);
// Takes a user off call trace; 1 when the user was not traced.
int OpRttRemoveCallTraceUser(const char* user);

// *active := whether any user is under call trace.
int OpRttCallTraceReadActiveState(int* active);
int OpRttCallTraceReadActiveState(bool* active);

// When user is under call trace: *traceId, *detailed := its trace id and
// detailed flag, result 0. Otherwise result 1 and the outputs are untouched.
// mode is 0 for every caller.
int OpRttCallTrace(int mode, const char* user, int* traceId, int* detailed);
int OpRttCallTrace(int mode, const char* user, int* traceId, bool* detailed);

// Stops every trace of the process: all facility masks, OpRttXtraMask and
// every user under call trace.
int OpRttClearAllTraceFlags();
// Tests of the stand-in: the next OpRttClearAllTraceFlags clears nothing and
// answers status (a status of 0 takes the fault back).
void OpRttFailNextClearAllTraceFlags(int status);

// ---- criteria --------------------------------------------------------------------

// Registers a named criterion (registering a name again gives the same id);
// *actionId := its id (>= 0), or -1 on failure.
int OpRttRegCriteria(const char* name, const char* description, int* actionId);
// Adds a value to a criterion (e.g. the stop-trace feature code).
int OpRttSetCriteriaValue(int actionId, const char* value);
// OP_RTT_CRITERIA_MATCH (42) when text equals one of the criterion's values;
// 0 when it does not; -1 for an unknown action id or a null text.
int OpRttCheckCriteria(int actionId, const char* text);

// ---- user-initiated trace identifiers ----------------------------------------

// mode 1 starts, mode 2 ends the user-initiated trace with this identifier
// (a non-empty text of at most 255 characters). 0 when accepted.
int OpRttCheckUserInitiatedTrace(int mode, const char* traceIdentifier);
// Reference count of an identifier (one per call that carries it). Decrement
// of an unknown identifier fails (1). The process id is informational.
int OpRttIncUitRefCounter(const char* traceIdentifier, int pid = 0);
int OpRttDecUitRefCounter(const char* traceIdentifier, int pid = 0);
// Current count of an identifier (0 when unknown).
int OpRttUitRefCount(const char* traceIdentifier);

// ---- combined trace id ---------------------------------------------------------

// A combined trace id carries a call-trace id (low 30 bits) and the detailed
// flag (bit 30); it stays positive, and 0 means "not traced".
constexpr int OP_RTT_COMBINED_DETAILED = 0x40000000;
constexpr int OP_RTT_COMBINED_ID_MASK = 0x3FFFFFFF;

int setCombinedTrcId(int traceId, int detailed);
// Splits a combined trace id. A value <= 0 gives trace id 0, not detailed.
void getCombinedTrcId(int combined, int* traceId, int* detailed);
void getCombinedTrcId(int combined, int* traceId, bool* detailed);

// Response-time overload control of one process.
//
// The process notes when a request leaves (OpOvl_note_begin_event) and when
// its answer arrives (OpOvl_note_end_event) under the same context name. The
// service keeps a smoothed response time (exponential average, weight 1/8 for
// each new sample). The process enters overload when the average rises above
// the high threshold and leaves it when it falls below the low threshold
// (defaults 2000 ms and 1000 ms). While in overload OpOvl_reject_new_call
// refuses three of every four new calls; the fourth goes through so that
// the average keeps being measured and overload can end.
//
// At most OP_OVL_MAX_PENDING begun events are remembered; when full, the
// oldest is forgotten. A begin of a context that is already pending restarts
// its time. An end without a begin is ignored. A begun event not ended within
// OP_OVL_ANSWER_TIMEOUT_S is dropped without a sample, and so is one the
// process forgets (OpOvl_forget_event: the context was given to another call,
// whose first message must not end the old call's event). When no sample
// came for OP_OVL_QUIET_S the average is forgotten: nothing shows the process
// is slow any more, so overload ends and new calls are taken again.
//
// Counters 1..OP_OVL_MAX_COUNTERS are plain event counts the program defines
// and increments (uagate: 1 "invites rejected ...", 2 "msgs dropped ...").
//
// Thread-safe. A context name is the 16-byte name field of a context id and
// is compared whole (binary ids may hold zero bytes); a caller with a text
// passes it in a zero-filled 16-byte buffer.
#pragma once

#include <cstdint>

constexpr int OP_OVL_CONTEXT_NAME_SIZE = 16;
constexpr int OP_OVL_MAX_PENDING = 65536;
constexpr int OP_OVL_ANSWER_TIMEOUT_S = 32;
constexpr int OP_OVL_QUIET_S = 8;
constexpr int OP_OVL_MAX_COUNTERS = 16;

// Starts (or restarts) the service for the named program. kind is the
// caller's overload class (uagate 4, ctigate 8), kept for reporting. 0 ok.
int OpOvl_initialize(const char* programName, int kind);

int OpOvl_note_begin_event(int eventType, const char* contextName, int overloadValue);
int OpOvl_note_end_event(int eventType, const char* contextName);
// Drops the begun event of a context, if any (no sample); 0 ok, 1 null name.
int OpOvl_forget_event(const char* contextName);

// > 0 while the process is in response-time overload, 0 otherwise.
int OpOvl_get_ovl_state();

// Non-zero: refuse this new call.
int OpOvl_reject_new_call();

// Names a counter (1..OP_OVL_MAX_COUNTERS); 0 ok, 1 bad number.
int OpOvl_define_counter(int counter, const char* text);
// Adds one to a counter; 0 ok, 1 bad number.
int OpOvl_increment_count(int counter);
// Current value of a counter (0 for a bad number).
std::uint64_t OpOvl_get_count(int counter);

// Thresholds in microseconds (high > low > 0); 0 ok, 1 refused.
int OpOvl_set_thresholds(std::int64_t highUs, std::int64_t lowUs);
// Current smoothed response time in microseconds.
std::int64_t OpOvl_get_response_time_us();

// Clock of the service in nanoseconds (default gethrtime plus the node's
// moved-clock offset, which only moves forward); tests install a clock they
// move by hand. nullptr restores the default.
using OpOvlClock_t = std::int64_t (*)();
void OpOvl_set_clock(OpOvlClock_t clock);

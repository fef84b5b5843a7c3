// Run-time trace: facilities, trace flags and the trace file of a process.
//
// A process registers named facilities (OpRttRegFacility), each with up to 32
// named flag bits (OpRttRegFlag). Whether a flag is on comes from the
// configuration store: the key "Vyt/Trace/<facility name>" holds the mask of
// the facility (decimal or 0x hex). The mask is read when the facility is
// registered and again when the program calls OpRttReloadFlags, which it does
// on the configuration-change message 0x90000. Without a key every flag is
// off. Tests and tools may set a mask directly with OpRttSetFacilityMask.
//
// Lines go to one trace file per program, <log dir>/<name>.trc, where the name
// is the one given to OpRttInit (or VytTrcInit), else the logical name the
// node gave the process, else the program name. Each line is written by one
// write() under a lock, prefixed with a time stamp "YYYY-MM-DD hh:mm:ss.uuuuuu ";
// the rest of the line is exactly what the caller formatted. A line is cut at
// OP_RTT_MAX_LINE bytes; a trailing line end of the caller's text is dropped
// and exactly one is added.
//
// Secrets: the trace layer cannot know which texts are secret. Callers must
// never pass passwords, digests, tokens or keys to any function of this file.
//
// Every function is safe to call from several threads at once. Results follow
// the trace service's rule: 0 is success unless a function says otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Longest trace line written, time stamp included; longer lines are cut.
constexpr std::size_t OP_RTT_MAX_LINE = 32768;
// Most facilities a process may register.
constexpr int OP_RTT_MAX_FACILITIES = 128;
// Longest facility, flag or criterion name kept.
constexpr std::size_t OP_RTT_MAX_NAME = 63;

// Result codes of the registration calls (OpRttStatus turns them into text).
enum eOpRttStatus : int
{
    OP_RTT_OK = 0,
    OP_RTT_ERR_PARAM = 1,      // null or empty name, bad flag, bad id
    OP_RTT_ERR_FULL = 2,       // no room for another facility or criterion
    OP_RTT_ERR_UNKNOWN = 3,    // no facility / criterion / identifier with that id
    OP_RTT_ERR_NOT_INIT = 4,   // reserved: the service needs no initialisation here
};

// OpRttCheckCriteria answers this when the text matches the criterion.
constexpr int OP_RTT_CRITERIA_MATCH = 42;

// ---- process-wide trace settings read and written by the programs ----------

// Extra mask ORed into every flag test of the process (ctigate sets 0x20 to
// force the audit lines of one message and clears it before the next).
extern int OpRttXtraMask;
// Call-trace state of the message in hand, kept by the CSTA signalling manager.
extern bool OpRttDetailedTraceFlag;
extern int OpRttCstaCallTrid;
// Action id of the registered stop-trace criterion; -1 when none.
extern int OpRttStopActionId;
// Facility "OP_RTT_MSG" of message traces; -1 until a program registers it.
extern int OpRttMsgTrid;

// ---- initialisation and registration -----------------------------------------

// Starts tracing for this process. nodeId is informational (-1 when not
// known); name, when not null or empty, names the trace file (at most 31
// characters are used; characters other than letters, digits, '_', '-' and '.'
// become '_').
int OpRttInit(int nodeId, const char* name);

// Registers a facility by name and stores its id (>= 1) in *traceId.
// Registering a name twice gives the same id. On failure *traceId is -1.
int OpRttRegFacility(int* traceId, const char* facilityName);

// Registers a named flag bit of a facility (the name is the level word of the
// lines of that flag). flag must be non-zero.
int OpRttRegFlag(int traceId, unsigned int flag, const char* flagName);

// Removes one facility; 0 removes every facility of the process.
int OpRttDeRegFacility(int traceId);

// Text of a result code of this file; never null.
const char* OpRttStatus(int status);

// Non-zero when any bit of flag is on for the facility (or in OpRttXtraMask).
// An unknown or unregistered id (-1) gives 0.
int OpRttTstFlag(int traceId, unsigned int flag);

// The flags of one facility as the flag tests read them, in one word: bit 32
// set while the facility is registered, the low 32 bits its mask (zero
// while it is not registered). One load tells a flag test everything.
struct sOpRttFlags
{
    static constexpr uint64_t kUsed = uint64_t{1} << 32;
    std::atomic<uint64_t> word{0};

    bool used() const { return (word.load(std::memory_order_relaxed) & kUsed) != 0; }
    unsigned int mask() const { return static_cast<unsigned int>(word.load(std::memory_order_relaxed)); }
};

// The flags of a facility id, for flag tests inline on hot paths; an id
// outside the facilities gives flags that are never on. They live as long
// as the process (a facility registered again later uses them again).
const sOpRttFlags& OpRttFlagsOf(int traceId);

// OpRttTstFlag on the flags of OpRttFlagsOf: the same answer, no call and
// no branch (OpRttXtraMask counts only for a registered facility).
inline int OpRttTstFlags(const sOpRttFlags& flags, unsigned int flag)
{
    const uint64_t word = flags.word.load(std::memory_order_relaxed);
    const unsigned int registered = 0U - static_cast<unsigned int>(word >> 32);  // all ones or zero
    const unsigned int on = static_cast<unsigned int>(word) | (static_cast<unsigned int>(OpRttXtraMask) & registered);
    return (on & flag) != 0 ? 1 : 0;
}

// Re-reads every facility's mask from the configuration store. A program
// calls it when it receives the configuration-change message 0x90000.
int OpRttReloadFlags();

// Registers `name` (the process's logical name or alias, as it registers its
// own configuration keys) for changes of "Vyt/Trace/*", so that a changed
// mask reaches the process as 0x90000 and it can call OpRttReloadFlags.
// 0 when registered, 1 when the configuration store refused it.
int OpRttRegisterForFlagChanges(const char* name);

// True when key is a trace-flag key ("Vyt/Trace/<facility>").
bool OpRttIsFlagKey(const char* key);

// What a program does with the key of a configuration-change message
// (0x90000): a trace-flag key re-reads every facility's mask (true), any
// other key changes nothing here (false) and is the program's own.
bool OpRttOnConfigChange(const char* key);

// Sets a facility's mask directly (tests, tools). Returns OP_RTT_ERR_UNKNOWN
// for an id that is not registered.
int OpRttSetFacilityMask(int traceId, unsigned int mask);

// Parses a mask text: decimal or 0x hex, blanks around allowed. False for
// anything else (the mask is then left as it was).
bool OpRttParseMask(const char* text, unsigned int* mask);

// Name of a process, from its process id (at most 31 characters), or "" when
// it cannot be read. Never null; the text lives until the next call in the
// same thread.
const char* OpRttGetProcessName(int pid);

// Closes the trace file so that the next line opens it again (after the log
// directory changed or the file was rotated).
void OpRttReopen();

// Path of the trace file lines go to now.
const char* OpRttTraceFilePath();

// ---- writing lines -----------------------------------------------------------

// Writes one formatted line to the trace file (the caller tests the flag).
int OpRttPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one call-trace line. The line is written when `detailed` is set
// (the call is under call trace) or when OpRttTstFlag(traceId, flag) is on;
// otherwise nothing is written. traceIsOn, callTraceId, facility and level are
// the caller's trace coordinates; the line itself is what the format gives.
int CommonCallTrace(int traceId, unsigned int flag, int detailed, int traceIsOn, int callTraceId,
                    int facility, int level, const char* format, ...)
    __attribute__((format(printf, 8, 9)));

// Tests of the stand-in: an observer that is told the facility and the text
// of every call-trace line written (null: none). The trace service itself
// keeps no facility in its file.
using tOpRttCallTraceObserver = void (*)(int facility, const char* text);
void OpRttSetCallTraceObserver(tOpRttCallTraceObserver observer);

// Writes one call-trace line unconditionally (call association lines).
int OpRttCallTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The maker's trace helpers. quvTraceRttInit prepares the trace service for a
// library; with a facility id it leaves the id untouched and returns 0, so the
// caller registers its own facility.
int quvTraceRttInit();
int quvTraceRttInit(int* facilityId);

// Writes one formatted line; the caller has already decided to trace (the
// flag is not tested again). component is the caller's component number.
int quvTraceRtt(int traceId, unsigned int flag, int component, int level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Writes a title line "HEX DUMP <n> bytes" and a hex dump of data (16 bytes a
// line: offset, hex, printable text); the caller has already decided to trace.
int quvTraceHexRtt(int traceId, unsigned int flag, int component, int level, const void* data,
                   std::size_t length);

// Writes the start-up banner to the trace file and standard output.
int quvPrintStartupInfo(const char* name, const char* banner);

// One block of a raw dump.
struct sOpRttRawBlock
{
    const void* data;
    std::size_t length;
};

// Writes a hex dump of each block when any bit of flags is on for the facility.
int OpRttRawList(int traceId, unsigned int flags, const sOpRttRawBlock* blocks, int count);

// Reports a named integer value of the process (e.g. 32, "ACTIVE_REGISTRATIONS",
// n) as a trace line "RESVAL <kind> <name>=<value>".
int OpRttResValIntReport(int kind, const char* name, int value);

// Start-up of the SIP signalling manager: the command line, the start-up
// steps that register the process with the platform, the start-up alarm and
// the exit statuses of the steps that fail.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class cSHM;
struct sSipShmConfig;

// Exit values of failing start-up steps (the parent sees the low byte).
enum eSipExitCode : int
{
    SIP_EXIT_XDM_CLIENT = -83,
    SIP_EXIT_RSS = -83,
    SIP_EXIT_ARGUMENTS = -100,
    SIP_EXIT_TRACE = -98,
    SIP_EXIT_MESSAGING = -96,
    SIP_EXIT_TIMERS = -95,
    SIP_EXIT_SHARED_MEMORY = -94,
    SIP_EXIT_CONFIGURATION = -93,
    SIP_EXIT_OTHER_CONFIGURATION = -92,
    SIP_EXIT_CONFIG_REGISTRATION = -90,
    SIP_EXIT_READY = -89,
    SIP_EXIT_TRANSPORT = -88,
    SIP_EXIT_THREADS = -78,
};

// Instance key of the dump mode.
constexpr int32_t SIP_DUMP_MODE_KEY = 33;

// What the command line gives.
struct sSipArgs
{
    bool dumpMode = false;          // "-p" first
    bool handStarted = false;       // "-d": not started by the node manager
    bool standbyOption = false;     // "-s"
    int32_t instanceKey = 0;        // "-i"
    std::string alias = "uagate";   // "-a" own alias
    std::string uceRoundRobin = "ucerr";  // "-r"
    int32_t contextType = 0;        // "-t" (only 79; 0 when not given)
    std::string traceFileId = "uagate";   // "-f", the instance key appended
    std::string logicalName;        // "-l"
    int32_t nodeId = 0;             // "-n"
};

class cSipInit
{
public:
    // Reads "[-p] [-d] [-s] [-i <InstanceId>] [-a <myAlias>] [-r <UceRoundRobin>]
    // [-t <ctxType>] [-f <TraceFileId>] [-l <myLogicalName>] [-n <node id>]";
    // "-p" first is the dump mode and ends the parse. Every fault of the line
    // is reported (a value too long, a context type other than 79, -l
    // without -d before it, a node other than 1 or 2, -p not first, an
    // unknown option, a missing value, an argument that is no option, -i
    // missing, and with -d also -a or -r missing): 0 when valid, else 1.
    // messages gets the lines to show, one per line, the usage text where
    // a fault asks for it.
    static int parseProcArguments(int argc, char** argv, sSipArgs& out, std::string& messages);
    // Hands what the command line gave to its owners: the instance key and
    // the starting role, the own alias, the call engine's round-robin alias
    // and the debug switch of a process the node manager did not start
    // (-d, and the dump mode), which turns the extra traces on.
    static void sipTakeProcArguments(const sSipArgs& args);

    // Transaction ids start just above the highest call index ("Quv/Sip/
    // sip_max_calls" + 1): an id the transport process hands back (its error
    // and connection-handle answers) names a transaction when it is above the
    // call range and a call otherwise.
    static void sipStartTransactionIds();

    // True when the key starts as the active instance of its pair.
    static bool isActiveKey(int32_t key);
    // True for the keys of the instances (11, 12, 21, 22) and of the dump
    // mode (33); any other key runs active, without a partner link and
    // without a status record in the node's segment.
    static bool isKnownKey(int32_t key);

    // Platform registrations (1 register, 0 undo): 0 on success.
    static int sipVytComRegister(int reg, const sSipArgs& args);
    static int sipVytTmInit();
    // The keys whose changes the process is told of, in the order they are
    // registered ("area/*" covers the area); registered under the logical
    // name cut to 16 characters.
    static const std::array<const char*, 19> kChangeKeys;
    static int sipVytCfgRegister(int reg);
    static int sipVytNmReady();
    // The process-local tables: the transaction store (pSipTimerTxData),
    // the CSTA-over-SIP and emergency-call manager tables and the
    // authentication-info table, sized by the settings read before.
    static void sipHeapInit();
    // Takes the platform's trace under the trace file id (the name of the
    // process's trace file): the platform's result; a failure is said on
    // standard output, a success traced "uagate: Starting...".
    static int sipVytTrcAttach(const char* traceFileId);
    // Takes the trace as sipVytTrcAttach does; when it cannot be had (or the
    // process's facility has no id) says so on standard output, leaves the
    // data libraries (sipDetach) and ends the process with SIP_EXIT_TRACE.
    static void sipTakeTraceOrExit(const char* traceFileId);
    // Leaves the platform's trace (the last step of every exit after the
    // start-up registered): the platform's result.
    static int sipVytTrcDetach();

    // ---- The node's segment shared by the two instances of a pair ----------
    // Attaches the segment when it exists (first step of the start): 0
    // attached or already attached, 1 not (the set-up then creates it).
    static int sipAttachShm();
    // Creates or attaches the segment, builds the process's pools over the
    // store (pSipDynShmData) for the table counts of config and decides with
    // the sibling instance who initialises the call tables: 0 ready, 1 failed,
    // SIP_SHM_SETUP_STOPPED when the node manager asked the process to stop
    // while it waited as standby for its sibling (nothing was initialised).
    static constexpr int SIP_SHM_SETUP_STOPPED = 2;
    static int sipSetupShm(int32_t instanceKey, bool dumpMode, const sSipShmConfig& config);
    // One step of the standby's wait for its sibling: waits up to waitMs for
    // the node manager's shut-down request, which it takes from the queue
    // (other messages stay queued): true when it came. Without a platform
    // queue it only sleeps.
    static bool sipStandbyStopRequested(int32_t waitMs);
    // Creates the key and init files when missing and locks the init file:
    // 0 with its descriptor in fd, 1 failed.
    static int sipCreateShmPaths(int& fd);
    // 0 when the segment object is usable; else 1 (init file unlocked and
    // closed, the object dropped).
    static int sipCheckShmResult(int& fd);
    // Asks for bulk synchronisation when the partner instance on the other
    // node is primary in the own alias: the platform's result of the query.
    static int sipSetupBulkSyncIfNeeded(const std::string& alias);
    // Orderly stop: the segment is marked for removal when no other process
    // has it mapped (it goes when this process ends), so that the next start
    // on the node builds it anew; with others attached it stays. The mapping
    // itself is kept: threads that have not ended yet may still read it.
    static void sipReleaseShmAtStop();
    // Orderly stop asked by the node: the init file is emptied, so that the
    // next start of the active instance initialises the call tables afresh;
    // while the sibling instance still shows life on the segment the file
    // stays as it is (a restart would otherwise initialise the tables under
    // the sibling that serves them). A missing file is not created.
    static void sipEmptyInitFileAtStop();
    // Drops this process's mapping of the segment (the dump mode before the
    // instances are restarted: a mapping of its own would keep the old segment).
    static void sipDetachShm();
    // Longest wait of a standby for its active sibling, seconds (192).
    static int32_t s_standbyWaitSec;
};

// One instance's status record in the node's segment (32 bytes).
struct sSipProcStatus
{
    int32_t state;        // 0 never set, 1 initialising, 3 set up, 4 standby created the segment,
                          // 5 synchronised active, 8 synchronised standby, 10 reset
    int32_t subState;     // 0 initialising, 2 set up or bulk sync requested, 3 synchronised, 4 reset
    int32_t accessSec;    // the owner's last sign of life
    int32_t accessUsec;
    int32_t word16;
    int32_t word20;
    int32_t pid;          // the owner's process id
    int32_t normalMode;   // 0 active, 1 standby, 2 standby that created the segment
};
static_assert(sizeof(sSipProcStatus) == 32);

// The start of the node's segment: the address it was first mapped at and
// the two status records (the active instance's first).
struct sSipShmHeader
{
    uint64_t baseAddress;
    sSipProcStatus status[2];
    // The node whose instances use the segment (sipNodeStamp); 0 in a
    // segment that no instance stamped yet.
    uint64_t nodeStamp;
};

extern cSHM* pSipShm;
extern sSipShmHeader* pSipShmHeader;
extern char* gStaticShmStart;
extern char* gStaticShmEnd;
extern sSipProcStatus* gpOwnStatus;
extern sSipProcStatus* gpOtherStatus;

// Paths of the segment's key file and of the init file that serialises the
// set-up of the two instances (under the node's directory).
std::string sipShmKeyFilePath();
std::string sipShmInitFilePath();
// Sets the IPC key base of the process: "Quv/Sip/ShmKeyBase" of the node's
// configuration when set, else the base of the node's directory and id
// (sipShmKeyBaseOfNode), so that nodes of one machine keep apart. False when
// the configured value is not a usable base.
bool sipSetShmKeyBaseForNode(int32_t node);
// The key base of a node without a configured one: 0xC0000000, 10 bits of a
// hash of the node directory's canonical path at bits 20-29, and bit 19 set
// for node 2.
uint32_t sipShmKeyBaseOfNode(const std::string& nodeDir, int32_t node);
// The stamp of the node in the segment's header: a 64-bit hash of the node
// directory's canonical path (never 0; one directory is one node, whatever
// node id a reader such as the dump mode assumes). An instance refuses a
// segment stamped by another node (two directories whose key bases meet).
uint64_t sipNodeStamp(const std::string& nodeDir);

// Whether the sibling still shows life: its process exists and, once its
// tables are set up, it stamped its record within the last 180 seconds.
bool sipSiblingShowsLife(const sSipProcStatus& other, int32_t nowSec);
// The active instance's decision on an initialised-looking segment: true
// when the tables are to be initialised.
bool sipActiveMustInitShm(const char* initFileText, bool created, bool cluster, int32_t nowSec,
                          const sSipProcStatus& other);
// Stamps the own status record with the time of day (the thread monitor's
// beat); nothing before the set-up.
void sipStampOwnStatus();
// Marks the own record synchronised (5 active, 8 standby) once the state
// with the partner node is known.
void sipMarkOwnStatusSynchronised();

// Raises the alarm of event set 217 (event 6 failure, 5 start-up complete)
// with the host text and the logical name, and records it in the operator log.
void sipStartupAlarm(int eventNumber, const char* text);
// Raises an alarm of the event set: the object and operator text built from
// the host text, component and logical name; sent, and recorded in the
// operator log.
void sipRaiseAlarm(int eventSet, int eventNumber, const char* hostText, const char* component,
                   const char* logicalName, const char* text);

// Sends the switch-over registrations (kind 4, then kind 12 twice) to the
// switch-over manager; a failed send is only traced.
void VytASWOregistration(const char* logicalName);
void sipSplitNodeVytASWORegistration(const char* logicalName);
// Asks the own main loop to send the start-up subscriptions.
void sipInitializeSubscribeEventPackage(const char* logicalName);
// Detaches the data libraries (every exit path after they were attached).
void sipDetach();

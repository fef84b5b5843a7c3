// Start-up of the SIP signalling manager: the command line, the start-up
// steps that register the process with the platform, the start-up alarm and
// the exit statuses of the steps that fail.
#pragma once

#include <cstdint>
#include <string>

// Exit values of failing start-up steps (the parent sees the low byte).
enum eSipExitCode : int
{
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
    std::string alias;              // "-a" own alias
    std::string uceRoundRobin = "ucerr";  // "-r"
    int32_t contextType = 0;        // "-t"
    int32_t traceFileId = 0;        // "-f"
    std::string logicalName;        // "-l"
    int32_t nodeId = 0;             // "-n"
};

class cSipInit
{
public:
    // Reads "[-p] [-d] [-s] [-i <InstanceId>] [-a <myAlias>] [-r <UceRoundRobin>]
    // [-t <ctxType>] [-f <TraceFileId>] [-l <myLogicalName>] [-n <node id>]".
    // 0 when valid; otherwise non-zero with one line per fault in errors
    // (unknown option, missing or bad value, missing -i, -a or -r with -d,
    // an instance key other than 11, 12, 21, 22, an alias longer than 15).
    static int parseProcArguments(int argc, char** argv, sSipArgs& out, std::string& errors);

    // True when the key starts as the active instance of its pair.
    static bool isActiveKey(int32_t key);

    // Platform registrations (1 register, 0 undo): 0 on success.
    static int sipVytComRegister(int reg, const sSipArgs& args);
    static int sipVytTmInit();
    static int sipVytCfgRegister(int reg);
    static int sipVytNmReady();
};

// Raises the alarm of event set 217 (event 6 failure, 5 start-up complete)
// with the host text and the logical name, and records it in the operator log.
void sipStartupAlarm(int eventNumber, const char* text);

// Sends the switch-over registrations (kind 4, then kind 12 twice) to the
// switch-over manager; a failed send is only traced.
void VytASWOregistration(const char* logicalName);
void sipSplitNodeVytASWORegistration(const char* logicalName);
// Asks the own main loop to send the start-up subscriptions.
void sipInitializeSubscribeEventPackage(const char* logicalName);
// Detaches the data libraries (every exit path after they were attached).
void sipDetach();

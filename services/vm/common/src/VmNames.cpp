// Trace names of the voice-mail service and its failure counts.
#include "VmDefs.h"

// Counters shared by the whole service: the code that sees a step fail adds to one of them, and
// the call usually goes on.
sVmFailureCounts gVmFailures;

const char* vmStateName(int state)
{
    // The position in the table is the state number, so names and states must keep the same order.
    static const char* const kNames[VM_STATE_COUNT] = {"VMIdle", "VMWaitForEvent", "VMWaitAddrCompl",
                                                       "VMWaitTimerExpire"};
    // Both bounds are tested because the state is a signed int: -1 and VM_STATE_COUNT both give
    // "Unknown state".
    return state >= 0 && state < VM_STATE_COUNT ? kNames[state] : "Unknown state";
}

const char* vmEventName(int event)
{
    static const char* const kNames[VM_EVENT_COUNT] = {
        "EvVMNull",           "EvVMTimerExpires",      "EvVMAnswer",      "EvVMAddrCompl",
        "EvVMRelease",        "EvVMSetup",             "EvVMReleaseBusy", "EvVMReleaseFailure",
        "EvVMTimerExpiresNoRel", "EvVMFwdOnReject",   "EvVMFwdOnDND",    "EvVMUnexpected"};
    return event >= 0 && event < VM_EVENT_COUNT ? kNames[event] : "Unknown Event ID";
}

__attribute__((visibility("default"))) int vm_setup_event_id = 0;

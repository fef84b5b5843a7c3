// The forwarding-to-voice-mail service (model 84) of the plug-in
// libmailforward: its ids, states, local events and trace lines.
#pragma once

#include <cstdint>

#include "UceGlobals.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

constexpr uceModelID_t VM_SVC_ID = 84;
constexpr uceModelPrio_t VM_SVC_PRIORITY = 207;
constexpr uceModelID_t VM_ACFVM_SVC_ID = 215;
constexpr uceModelID_t VM_DCFVM_SVC_ID = 216;
constexpr uceModelPrio_t VM_CODE_SVC_PRIORITY = 310;

// Other services the forwarding looks at.
constexpr uceModelID_t VM_SVC_CFDA = 13;
constexpr uceModelID_t VM_SVC_CFBL = 14;
constexpr uceModelID_t VM_SVC_RICC = 135;
constexpr uceModelID_t VM_SVC_SRS = 104;
constexpr uceModelID_t VM_SVC_SRS2 = 168;
constexpr uceModelID_t VM_SVC_MLHG_TSMB = 114;
constexpr uceModelID_t VM_SVC_PNP = 257;

// Half calls.
constexpr uceModelID_t VM_ITS = 1;
constexpr uceModelID_t VM_OTS = 2;
constexpr uceModelID_t VM_AS = 3;

// Service states.
enum eVmState : int16_t
{
    VMIdle = 0,
    VMWaitForEvent = 1,
    VMWaitAddrCompl = 2,
    VMWaitTimerExpire = 3,
};
constexpr int VM_STATE_COUNT = 4;

// Local events of the service's machine.
enum eVmEvent : int32_t
{
    EvVMNull = 0,
    EvVMTimerExpires = 1,
    EvVMAnswer = 2,
    EvVMAddrCompl = 3,
    EvVMRelease = 4,
    EvVMSetup = 5,
    EvVMReleaseBusy = 6,
    EvVMReleaseFailure = 7,
    EvVMTimerExpiresNoRel = 8,
    EvVMFwdOnReject = 9,
    EvVMFwdOnDND = 10,
    EvVMUnexpected = 11,
};
constexpr int VM_EVENT_COUNT = 12;

// Marks of the call context.
constexpr uint64_t VM_IND1_CAC_REROUTE = 0x400000000000ull;  // set 1: a watched call is rerouted for bandwidth
constexpr uint64_t VM_FWD_INDICATION = 0x40;  // the forwarding indication word: forwarded to voice mail
constexpr uint64_t VM_IND2_TANDEM_SVC = 0x20;                // set 2: services run in a tandem call too
constexpr uint64_t VM_IND2_CLEARED_ON_FWD = 0x100;           // set 2: cleared when the call is forwarded
constexpr uint64_t UCE_IND3_CF_PROGRESS_NEEDED = 0x100;      // set 3: a progress with the first called number
constexpr uint64_t UCE_IND3_SUB_UNREGISTERED = 0x800;        // set 3: the called subscriber is not registered
constexpr uint64_t VM_IND3_FWD_REFUSED = 0x1000000;          // set 3: forwarding was refused
constexpr uint64_t VM_IND3_NO_HANDOVER_CHECK = 0x4000000;    // set 3: the hand-over test does not apply
constexpr uint32_t SVC_CFBusy_ACTIVE = 0x2000;               // common per-call flags: the service started

// Release reasons and causes written or compared.
constexpr int32_t VM_REASON_NO_ANSWER_WAIT = 4;
constexpr int32_t VM_REASON_BUSY = 5;
constexpr int32_t VM_REASON_REROUTE = 7;
constexpr int32_t VM_REASON_FWD_BUSY = 9;
constexpr int32_t VM_REASON_REDIRECTION = 10;
constexpr int32_t VM_REASON_DEFAULT = 18;
constexpr int32_t VM_REASON_DND = 37;
constexpr int32_t VM_REASON_MLHG_QUEUE = 38;
constexpr int32_t VM_REASON_CAC_REROUTE_FAILED = 53;
constexpr int32_t VM_REASON_FWD_REFUSED = 76;

// Trace lines of the plug-in: facility 2703; level 2/3 failures, 4 the
// flow, 6 details.
constexpr int VM_TRC_FACILITY = 2703;
#define VM_TRACE(level, ...) UCE_TRACE(VM_TRC_FACILITY, level, __VA_ARGS__)

// Trace names.
const char* vmStateName(int state);
const char* vmEventName(int event);

// Process-wide counts of what the service could not do (read by tests and
// the node's statistics): a per-call data write, a call-record update, a
// subscriber-data write that failed, and events that could not be raised.
struct sVmFailureCounts
{
    uint64_t dataWrites = 0;
    uint64_t recordUpdates = 0;
    uint64_t sdalWrites = 0;
    uint64_t raises = 0;
};
extern sVmFailureCounts gVmFailures;

// The setup type of the last SETUP the service held back; read when the
// machine passes that SETUP on within the same message.
extern "C" int vm_setup_event_id;

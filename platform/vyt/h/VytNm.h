// Node manager client (VytNm*) and the messages the node daemon sends.
//
// The node daemon (vytnode) starts the programs of the node file, restarts one
// that ends (unless it ended cleanly after registering with VYT_COM_DENY_RESTART), tells the members
// of backup aliases their roles, reports process status to observers and asks
// every program to stop when the node stops. These calls tell it about this
// process. When no node daemon runs (a program started by hand for a test),
// VytNmAttach, VytNmReady, VytNmDetach and VytNmChangeAliasMembership still
// succeed and act locally; VytNmObserveProcess fails with VYT_EUNAVAIL.
#pragma once

#include "VytTypes.h"

#include <cstddef>
#include <cstdint>

// Attach record: for a process that the node daemon did not start. 676 bytes.
// Only name is used (it becomes the logical name when the environment gives
// none); the other fields are accepted as callers fill them and ignored.
// (Callers that lay the record out as 65/65/65 bytes with the arguments at 387
// write into path and args; every caller's integers land at 644.)
struct VytNmAttachInfo_t
{
    char name[65];           //   0 logical name of the process
    char className[65];      //  65 component class ("CE_01")
    char path[257];          // 130 program path
    char args[257];          // 387 argument text
    int32_t values[8];       // 644 resource figures, not used
};
static_assert(sizeof(VytNmAttachInfo_t) == 676);
static_assert(offsetof(VytNmAttachInfo_t, values) == 644);

// Messages from the node daemon.
// Shutdown request: stop within the time-out (body VytNmShutdownMsg_t). What is
// left after the time-out is killed.
constexpr int32_t VYT_MSG_NM_SHUTDOWNREQUEST = 0x10001;
// Status of a process this process observes (body VytNmProcessStatusMsg_t).
constexpr int32_t VYT_MSG_NM_PROCESSSTATUS = 0x10002;
// Restart request: end so that the platform starts the process again (body VytNmRestartMsg_t).
constexpr int32_t VYT_MSG_UPD_RESTART = 0x16000A;

struct VytNmShutdownMsg_t
{
    int32_t timeoutMs;       // 0 milliseconds until the daemon kills what is left
};
static_assert(sizeof(VytNmShutdownMsg_t) == 4);

struct VytNmRestartMsg_t
{
    int32_t reason;          // 0
    int32_t timeoutMs;       // 4
};
static_assert(sizeof(VytNmRestartMsg_t) == 8);

struct VytNmProcessStatusMsg_t
{
    char name[68];           //  0 logical name of the observed process
    int32_t status;          // 68 eVytNmProcessStatus
};
static_assert(sizeof(VytNmProcessStatusMsg_t) == 72);

enum eVytNmProcessStatus : int32_t
{
    VYT_NM_PROCESS_NOT_RUNNING = 1,    // not started, ended, or unregistered
    VYT_NM_PROCESS_STARTED = 2,        // registered for messages, not yet ready
    VYT_NM_PROCESS_RUNNING = 4,        // registered and ready ("fully running")
};

// Argument of VytNmChangeAliasMembership.
//   0                         (re)join every alias the node file lists this process in
//   VYT_NM_ALIAS_LEAVE (1)    leave them all: messages to those aliases go to the other members
//   VYT_NM_ALIAS_RELEASE (2)  the same (both values are in use to leave the aliases)
constexpr int VYT_NM_ALIAS_JOIN = 0;
constexpr int VYT_NM_ALIAS_LEAVE = 1;
constexpr int VYT_NM_ALIAS_RELEASE = 2;

extern "C" {

// Announces a process that the node daemon did not start; its name becomes the
// logical name for VytComRegister. Errors: VYT_EINVAL (null or bad name).
VytResult_t VytNmAttach(VytNmAttachInfo_t* info);

// Undoes VytNmAttach. The argument is not used.
VytResult_t VytNmDetach(int how);

// Declares this process ready: its queue turns "fully available" and its
// observers get status VYT_NM_PROCESS_RUNNING. Errors: VYT_ENOTREG (not registered).
VytResult_t VytNmReady(void);

// Node id of this node, 1 or 2. Errors: VYT_EINVAL (null).
VytResult_t VytNmGetOwnNodeId(int32_t* nodeId);

// Leaves (1 or 2) or rejoins (0) the aliases of this process. Errors:
// VYT_EINVAL (other value), VYT_ENOTREG (not registered).
VytResult_t VytNmChangeAliasMembership(int mode);

// Asks for VYT_MSG_NM_PROCESSSTATUS messages about the named process: one with
// its present status at once, then one on every change. Errors: VYT_EINVAL,
// VYT_ENOTREG (this process is not registered), VYT_EUNAVAIL (no node daemon).
VytResult_t VytNmObserveProcess(const char* name);

} // extern "C"

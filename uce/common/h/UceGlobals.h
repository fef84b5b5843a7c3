// Process-wide data of the call engine that the engine's own code and the
// service plug-ins share: who this process is and which call and message are
// being processed. Everything here is used on the engine's one thread.
#pragma once

#include <cstdint>

#include "UceBaseMsg.h"

// This process: its id, its node, its alias with backup (the sender of every
// message and the receiver of every timer), its logical name.
extern int my_pid;
extern int32_t myNodeId;
extern char My_alias_with_backup[16];
extern const char* my_logical_name;

// Set by the engine's debug options (-d, -l): start-up and shut-down details
// that are traced only then.
extern uint8_t uce_debug_flag;

// The call-engine message being processed (an empty header between messages)
// and its length.
extern cUceBaseMsg* UceCurrentMsg;
extern uint32_t UceCurrentMsglen;

// Store name of the current call's record (type 55).
extern sCommonContextId UceCurrCtxname;

// Refreshes my_pid (at start and after a fork).
void uceRefreshPid();

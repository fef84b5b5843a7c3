// The common entry of the provisioning programs (provregd, provdispd,
// provdbsyncd, provisiond). Each program's main unit constructs its own
// handler and hands it to xdmRunProcess with the termination it uses; the
// handler decides everything that differs. The handler lives for the whole
// run and is destroyed by the caller when this returns.
//
// Order: the message catalogue (one operator-log report 0x350015 when it
// cannot be read), the signal handlers, the command line, tracing (named
// after the process's id, so only once the command line is read), server
// control 1, the wait for a node database server that is not up yet
// (DalNodeDb.h: dalNodeWaitAtStart, named after the process's id), the
// handler's initialize, then (unless the run only creates
// the translation data: createOnly and cache action "create") the main loop
// until terminate, and the termination.
#pragma once

#include "XdmHandlerBase.h"

namespace XDM
{
// Exit statuses of a provisioning program.
constexpr int XDM_EXIT_SUCCESS = 0;
constexpr int XDM_EXIT_NO_CATALOG = 2;        // the message catalogue cannot be read
constexpr int XDM_EXIT_BAD_COMMAND_LINE = 3;  // an unknown option, no executable or no id
constexpr int XDM_EXIT_NOT_INITIALIZED = 4;   // the handler's initialize failed
constexpr int XDM_EXIT_NO_SIGNALS = 1086;     // the signal handlers cannot be installed

// The handler's termination: XdmHandlerBase::terminate or the handler's own.
using XdmTerminateFunction = bool (*)(XdmHandlerBase& handler);

// createOnly: the program (provisiond) ends after initialize when its cache
// action is "create" (0), without reading a message.
int xdmRunProcess(XdmHandlerBase& handler, int argc, const char* const* argv, XdmTerminateFunction terminate,
                  bool createOnly);
} // namespace XDM

// The start and the message loop every small program of a node shares: it
// registers under the logical name the node gives it, tells the node it is
// ready, and takes messages until the node asks it to stop.
#pragma once

#include "VytCom.h"

#include <functional>

// Registers the program as the node's programs do (options 0x202); false,
// said on stderr under `program`, when it was not started by the node.
bool VytProgramRegister(const char* program, VytComRegInfo_t* record = nullptr);

// Tells the node the program is ready, then hands every message but the
// node's shutdown request to `handle`, freeing its data afterwards. 0 after
// the shutdown request; 1 when receiving failed other than by a cancel (said
// on stderr under `program`).
int VytProgramServe(const char* program,
                    const std::function<void(const VytComMsg_t&, const VytComMsgInfo_t&)>& handle);

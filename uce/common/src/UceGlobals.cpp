// Process-wide data of the call engine.
#include "UceGlobals.h"

#include <unistd.h>

// Holds the process identity and the message and context being handled; UceCurrentMsg starts at an
// empty header, so early readers find no null.
int my_pid = static_cast<int>(getpid());
int32_t myNodeId = 0;
uint8_t uce_debug_flag = 0;
char My_alias_with_backup[16] = "uce1";
const char* my_logical_name = "uce1";

namespace {
cUceBaseMsg gEmptyHeader{};
}
cUceBaseMsg* UceCurrentMsg = &gEmptyHeader;
uint32_t UceCurrentMsglen = 0;
sCommonContextId UceCurrCtxname{};

// After a fork the child still has the parent's value in my_pid until this runs.
void uceRefreshPid() { my_pid = static_cast<int>(getpid()); }

// The operator-log lines of a run directory whose file system has no room
// for the context store's records (VytCtx.h, setRoomObserver): one when the
// first write fails for it, one when writes find room again. The platform
// raises and clears the alarm beside them.
#include "OpLog.h"
#include "VytCtx.h"

namespace
{
constexpr unsigned int kEventRunDirectoryFull = 0x360010;
constexpr unsigned int kEventRunDirectoryRoom = 0x360011;

void sayRoom(bool full, const char* runDir)
{
    if (full)
        OpLogReport("src/OpCtxRoom", __LINE__, 29, 1, kEventRunDirectoryFull,
                    "No space left in the run directory %s: context records cannot be written, calls that need one "
                    "are refused (503) until there is room (alarm 217/14)",
                    runDir);
    else
        OpLogReport("src/OpCtxRoom", __LINE__, 29, 4, kEventRunDirectoryRoom,
                    "Room again in the run directory %s: context records are written (alarm 217/14 cleared)", runDir);
}

// Set when the library is loaded: every program that links it says so.
[[maybe_unused]] const bool g_roomObserver = [] {
    vyt::ctx::setRoomObserver(&sayRoom);
    return true;
}();
} // namespace

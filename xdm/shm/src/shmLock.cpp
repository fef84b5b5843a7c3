#include "ShmLock.h"

#include "OpLog.h"

namespace XDMI
{
SYNC::Rwlock* shmLock = nullptr;
SYNC::Rwlock* shmDbLock = nullptr;
SYNC::Rwlock* shmEncryptLock = nullptr;
} // namespace XDMI

void XdmLogShmException(const char* file, int line, const char* typeName, const char* text)
{
    if (typeName != nullptr)
        OpLogReport(file, line, 0, 1, 0x35002C, "Xdm Shared Memory Exception %s at %s[%d]: %s", typeName, file, line,
                    text != nullptr ? text : "");
    else
        OpLogReport(file, line, 0, 1, 0x35002D, "Unknown Xdm Shared Memory Exception at %s[%d]", file, line);
}

// The three locks of the shared tables and the report of a caught exception.
#pragma once

#include "SyncRwlock.h"

namespace XDMI
{
// SIP-process, contact, associated-endpoint and access-token tables.
extern SYNC::Rwlock* shmLock;
// The database-update queue.
extern SYNC::Rwlock* shmDbLock;
// The endpoint-encryption table.
extern SYNC::Rwlock* shmEncryptLock;
} // namespace XDMI

// One operator-log report of an exception caught at file:line: with a type
// name "Xdm Shared Memory Exception <type> at <file>[<line>]: <text>" (event
// 0x35002C), without one "Unknown Xdm Shared Memory Exception at ..." (0x35002D).
void XdmLogShmException(const char* file, int line, const char* typeName, const char* text);

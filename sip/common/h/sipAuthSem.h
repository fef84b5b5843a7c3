// Lock of the authentication-info table: the library's cross-process
// semaphore object (sem_attach, writeLock, writeUnlock, sem_close; negative
// results on failure). A lock that cannot be taken makes a table operation
// fail closed (look-ups find nothing, inserts are refused).
#pragma once

#include "sipSem.h"

using tSipAuthTableSem = cSemaphore;

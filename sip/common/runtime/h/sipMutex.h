// Cross-process mutexes of the shared-memory code: a cSemaphore attached by
// key or by key-file name and index, taken and released with a trace and an
// operator-log entry on failure.
#pragma once

class cSemaphore;

// Attaches the semaphore of an IPC key: the attach result (set id or -1).
int shm_mutex_init(cSemaphore* sem, int key);
// Attaches the semaphore named by the key file <semaphore directory>/<name>
// and the index: 0, or -1 for a missing name or a failed attach.
int shm_mutex_init(cSemaphore* sem, const char* name, int id);
// Take and release: 0, or -1 (traced and written to the operator log). The
// line number is the caller's and is not used.
int shm_mutex_lock(cSemaphore* sem, int line);
int shm_mutex_unlock(cSemaphore* sem, int line);

// cSemaphore: the cross-process lock of the SIP libraries, shared by every
// thread and process that attaches the same key. The object is plain data of
// a fixed size (532 bytes) so that it may lie inside a shared-memory segment
// (a free list keeps its lock in its own segment); an all-zero object is a
// valid "not attached" object, and the object that opened a set closes it
// when it is destroyed.
//
// A key names two things:
// - a System V set of three semaphores:
//     0  value; the lock waits until it is 0 (it stays 0 unless sem_op
//        raises it)
//     1  process count: 10000 while no process has the set open, minus one
//        for each process that has it open
//     2  set-up lock: taken while a process opens or closes the set
//   Every change of the count or the set-up lock carries undo, so a process
//   that dies gives back its count.
// - a lock page: a small shared-memory object holding a robust
//   process-shared mutex, the lock itself. Taking and releasing it costs no
//   system call while nobody waits; when a holder dies, the next taker gets
//   the lock (as undo released it before).
//
// A semaphore is named by a key file and a small index; the IPC key is
// sipGetShmKey(index), the key file only names it and is created empty when
// missing. A bare file name is taken inside the semaphore directory, which
// is the node's "<node>/etc/.semaphores/" unless set with sipSetSemDirPath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cSemaphore
{
public:
    // Closes the set when this object opened it in this process (see
    // sem_close); the set goes when no other process has it open.
    ~cSemaphore();

    // Creates or attaches the set of sipGetShmKey(index), making sure the key
    // file exists: 0, or -1 (reason in m_reason).
    int sem_attach(const char* path, int index);
    // The same for a key given directly: the set id, or -1.
    int sem_attach(int key);
    // Creates or opens the set of a key; a new set gets the initial value in
    // semaphore 0. The set id or -1.
    int sem_create(int key, int initialValue);
    // Opens the set of the object's key: the set id or -1.
    int sem_open();
    // Closes the set for this process and removes it when no other process
    // has it open; the outcome is in m_result.
    void sem_close();
    // Removes the set and its lock page (a process that still uses the lock
    // attaches afresh at its next lock); the outcome is in m_result.
    void sem_rm();
    // Take and release the lock: 0 or -1. A lock left by a holder that
    // ended is taken over.
    int writeLock();
    int writeUnlock();
    // Adds value to semaphore 0 (with undo): the semop result; 0 is refused
    // and every failure gives -1 with the reason set.
    int sem_op(int id, int value);
    // Text of errno after a failed semaphore operation.
    static const char* semopErrText();
    static const char* semopErrText(int err);
    // Trace (flag 1) and operator log (0x27003D) of a failed operation.
    static void logSemOpFailure(const char* name, int line, int attempt, int key, int id, int err, const char* text);
    // Prints the object to standard output.
    void trace() const;

    int32_t key() const { return m_key; }
    int32_t id() const { return m_id; }
    int32_t result() const { return m_result; }
    const char* reason() const { return m_reason; }

    int32_t m_key;        // IPC key; 0 and -1 are not valid keys
    int32_t m_id;         // set id
    int32_t m_ftokId;     // index the key was made from
    char m_path[256];     // key-file path the caller passed
    int32_t m_result;     // 0, or -1 after the last failed operation
    char m_reason[256];   // text of the last failure
    int32_t m_attempt;    // consecutive failures of writeLock

private:
    // Five lock failures in a row: operator log and, with automatic
    // recovery on, the process ends so that the platform restarts it.
    void severeFailure();
    void setReason(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

static_assert(sizeof(cSemaphore) == 532, "cSemaphore lies in shared memory with a fixed size");

// The system call behind every semaphore operation; tests put a failing
// one in its place (null restores semop).
struct sembuf;
using tSipSemopFn = int (*)(int id, struct sembuf* ops, std::size_t count);
void sipSetSemopFn(tSipSemopFn fn);

// Tests make the lock fail: the function returns 0 to take the lock as
// usual, or the error number the lock then reports (null restores it).
using tSipLockFaultFn = int (*)();
void sipSetLockFaultFn(tSipLockFaultFn fn);
// State of the lock of a key as this process sees it: 1 taken, 0 free, -1
// not attached here.
int sipSemLockState(int key);
// Removes the lock page of a key (the set itself goes with semctl IPC_RMID).
void sipSemRemoveLockPage(int key);

// Directory of the semaphore key files, ending with '/'.
std::string sipSemDirPath();
// Sets the directory (a '/' is added when missing); empty restores the
// node's default.
void sipSetSemDirPath(const std::string& dir);

// SYNC::Rwlock and its two kinds: a lock over the processes of a node kept in
// a lock file (vyt::shm::cVytShmFile's robust process-shared mutex), and, for
// the threaded kind, an in-process reader-writer lock in front of it.
//
// Readers and writers of different processes exclude each other alike (the
// tables keep each hold short); the threaded kind lets readers of one process
// share its in-process lock.
//
// When the holder of the process lock died while holding it, the next locker
// runs the recover hook before it gets the lock: the owner of what the lock
// guards checks and repairs it there.
//
// The lock file is made 0660.
#pragma once

#include "VytShmFile.h"

#include <functional>
#include <shared_mutex>
#include <string>

namespace SYNC
{
class Rwlock
{
public:
    using tRecover = std::function<void()>;

    virtual ~Rwlock() = default;
    Rwlock(const Rwlock&) = delete;
    Rwlock& operator=(const Rwlock&) = delete;

    // False when the lock file could not be opened (every lock call then fails).
    bool isOpen() const { return m_file.isOpen(); }
    // Runs in the next locker after a holder died, before the lock is handed over.
    void setRecover(tRecover recover) { m_recover = std::move(recover); }
    // Times a dead holder's lock was taken over, over all processes.
    std::uint64_t recoveries() const;

    // Each throws std::runtime_error when the lock cannot be taken.
    virtual void readLock() = 0;
    virtual void readUnlock() = 0;
    virtual void writeLock() = 0;
    virtual void writeUnlock() = 0;

protected:
    // path: the lock file; create (0 create, 1 attach) and unconditional are
    // kept for callers: a lock file is laid out when it is new or damaged.
    Rwlock(const char* path, int mode, bool unconditional);
    void processLock();
    void processUnlock();

private:
    vyt::shm::cVytShmFile m_file;
    tRecover m_recover;
};

// Excludes other processes (single-threaded users).
class RwlockProcess : public Rwlock
{
public:
    RwlockProcess(const char* path, int mode, bool unconditional) : Rwlock(path, mode, unconditional) {}
    void readLock() override { processLock(); }
    void readUnlock() override { processUnlock(); }
    void writeLock() override { processLock(); }
    void writeUnlock() override { processUnlock(); }
};

// Excludes the threads of this process as well as other processes.
class RwlockThrProcess : public Rwlock
{
public:
    RwlockThrProcess(const char* path, int mode, bool unconditional) : Rwlock(path, mode, unconditional) {}
    void readLock() override;
    void readUnlock() override;
    void writeLock() override;
    void writeUnlock() override;

private:
    // The in-process lock, then the process lock (the first given back when
    // the second cannot be taken).
    template <class Lock, class Unlock>
    void lockBoth(Lock lock, Unlock unlock);

    std::shared_mutex m_threads;
};

// Scoped guards.
class getReadLock
{
public:
    explicit getReadLock(Rwlock& lock) : m_lock(lock) { m_lock.readLock(); }
    ~getReadLock() { m_lock.readUnlock(); }
    getReadLock(const getReadLock&) = delete;
    getReadLock& operator=(const getReadLock&) = delete;

private:
    Rwlock& m_lock;
};

class getWriteLock
{
public:
    explicit getWriteLock(Rwlock& lock) : m_lock(lock) { m_lock.writeLock(); }
    ~getWriteLock() { m_lock.writeUnlock(); }
    getWriteLock(const getWriteLock&) = delete;
    getWriteLock& operator=(const getWriteLock&) = delete;

private:
    Rwlock& m_lock;
};
} // namespace SYNC

/*
 * Builds the locks on the mutex of a mapped lock file, with failure to take it turned into an
 * exception. The threaded kind takes its in-process lock first and the process lock second, and
 * releases them in reverse.
 */
#include "SyncRwlock.h"

#include <sys/stat.h>

#include <stdexcept>

namespace SYNC
{
namespace
{
constexpr std::uint64_t kLockMagic = 0x4b434f4c434e5953ull;
constexpr std::uint32_t kLockVersion = 1;
} // namespace

Rwlock::Rwlock(const char* path, int /*mode*/, bool /*unconditional*/)
{
    if (path == nullptr || *path == '\0')
        return;
    // The hook looks at m_recover when it runs, so setRecover() may come after the file is open;
    // with none set, it does nothing.
    if (m_file.open(path, kLockMagic, kLockVersion, 64, nullptr, [this](void*, std::size_t) {
            if (m_recover)
                m_recover();
        }))
        ::chmod(path, 0660);
}

std::uint64_t Rwlock::recoveries() const { return m_file.isOpen() ? m_file.header()->m_recoveries : 0; }

void Rwlock::processLock()
{
    if (!m_file.lock())
        throw std::runtime_error("process lock cannot be taken");
}

void Rwlock::processUnlock() { m_file.unlock(); }

template <class Lock, class Unlock>
void RwlockThrProcess::lockBoth(Lock lock, Unlock unlock)
{
    lock();
    try
    {
        processLock();
    }
    catch (...)
    {
        // No guard exists yet to release the in-process lock, so leaving it held would block the
        // other threads.
        unlock();
        throw;
    }
}

void RwlockThrProcess::readLock()
{
    lockBoth([this] { m_threads.lock_shared(); }, [this] { m_threads.unlock_shared(); });
}

void RwlockThrProcess::readUnlock()
{
    processUnlock();
    m_threads.unlock_shared();
}

void RwlockThrProcess::writeLock()
{
    lockBoth([this] { m_threads.lock(); }, [this] { m_threads.unlock(); });
}

void RwlockThrProcess::writeUnlock()
{
    processUnlock();
    m_threads.unlock();
}
} // namespace SYNC

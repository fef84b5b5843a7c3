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

void RwlockThrProcess::readLock()
{
    m_threads.lock_shared();
    try
    {
        processLock();
    }
    catch (...)
    {
        m_threads.unlock_shared();
        throw;
    }
}

void RwlockThrProcess::readUnlock()
{
    processUnlock();
    m_threads.unlock_shared();
}

void RwlockThrProcess::writeLock()
{
    m_threads.lock();
    try
    {
        processLock();
    }
    catch (...)
    {
        m_threads.unlock();
        throw;
    }
}

void RwlockThrProcess::writeUnlock()
{
    processUnlock();
    m_threads.unlock();
}
} // namespace SYNC

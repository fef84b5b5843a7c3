// Locks that threads running at once hold for a short while (a table look-up,
// a counter update): a taker that finds the lock held tries again a few times,
// with a processor pause between, before it sleeps in the kernel. An
// uncontended or briefly contended lock then makes no system call, neither
// for the taker nor for the holder (who wakes a sleeper on its release).
#pragma once

#include <mutex>

constexpr int OP_SPIN_TRIES = 100;

inline void opCpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Calls tryOnce (true: taken) up to OP_SPIN_TRIES times with a pause between;
// false when the lock is still held, the caller then blocks.
template <class tTry>
bool opSpinTry(tTry&& tryOnce)
{
    for (int i = 0; i < OP_SPIN_TRIES; ++i)
    {
        if (tryOnce())
            return true;
        opCpuRelax();
    }
    return false;
}

// A std::mutex taken by opSpinTry before it blocks (BasicLockable, Lockable).
class cOpSpinMutex
{
public:
    void lock()
    {
        if (!opSpinTry([this] { return m_mutex.try_lock(); }))
            m_mutex.lock();
    }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

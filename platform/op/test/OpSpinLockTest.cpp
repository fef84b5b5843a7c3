// The spinning lock excludes like the mutex it wraps, also when the takers
// meet all the time.
#include "OpSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(OpSpinLock, TakersThatMeetAllTheTimeStillExcludeEachOther)
{
    cOpSpinMutex mutex;
    long counter = 0;   // a plain word: a lost update shows a hole in the lock
    constexpr int kThreads = 4;
    constexpr int kRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                std::lock_guard<cOpSpinMutex> lock(mutex);
                const long seen = counter;
                opCpuRelax();
                counter = seen + 1;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
}

TEST(OpSpinLock, ATakerWaitsPastTheTriesUntilTheHolderReleases)
{
    cOpSpinMutex mutex;
    mutex.lock();
    std::atomic<bool> taken{false};
    std::thread taker([&] {
        std::lock_guard<cOpSpinMutex> lock(mutex);
        taken = true;
    });
    // whether the taker still spins or already sleeps, the lock stays ours
    bool triedWhileHeld = true;
    std::thread([&] { triedWhileHeld = mutex.try_lock(); }).join();
    EXPECT_FALSE(triedWhileHeld);
    EXPECT_FALSE(taken.load());
    mutex.unlock();
    taker.join();
    EXPECT_TRUE(taken.load());
    bool triedAfter = false;
    std::thread([&] {
        triedAfter = mutex.try_lock();
        if (triedAfter)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(triedAfter);
}

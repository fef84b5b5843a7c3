// The data layer's wait for a lock another connection holds (DalBusyWait.h).
#include "DalBusyWait.h"

#include <sqlite3.h>

#include <cstdint>
#include <time.h>

namespace DAL
{
namespace
{
// Sets a SQLite busy handler that sleeps in growing, then constant pauses between tries for a
// lock, until the next pause would exceed the connection's wait.
constexpr int kFirstPauseUs = 50;
constexpr int kStepsDoubling = 5;  // 50, 100, 200, 400, 800
constexpr int kLaterPauseUs = 2000;

// The pauses before try number tries, summed (microseconds).
int64_t pausedBefore(int tries)
{
    int64_t sum = 0;
    for (int i = 0; i < tries && i < kStepsDoubling; ++i)
        sum += dalBusyPauseUs(i);
    if (tries > kStepsDoubling)
        sum += static_cast<int64_t>(tries - kStepsDoubling) * kLaterPauseUs;
    return sum;
}

int busyWait(void* arg, int tries)
{
    // The argument is the wait in milliseconds itself, cast to a pointer, so nothing is owned or
    // freed.
    const int64_t waitUs = static_cast<int64_t>(reinterpret_cast<intptr_t>(arg)) * 1000;
    const int pause = dalBusyPauseUs(tries);
    // Sums nominal pauses, not elapsed time: with 10 ms, try 8 ends at 9550 us and sleeps; try 9
    // would reach 11550, so 0 ends the waiting.
    if (pausedBefore(tries) + pause > waitUs)
        return 0;
    timespec ts{0, static_cast<long>(pause) * 1000L};
    // A signal leaves the unslept remainder in ts, and the loop sleeps that.
    while (::nanosleep(&ts, &ts) != 0)
    {
    }
    return 1;
}
} // namespace

int dalBusyPauseUs(int tries)
{
    if (tries < 0)
        return kFirstPauseUs;
    return tries < kStepsDoubling ? kFirstPauseUs << tries : kLaterPauseUs;
}

void dalSetBusyWait(sqlite3* db, int waitMs)
{
    if (db == nullptr)
        return;
    if (waitMs <= 0)
    {
        // Without a handler, a held lock fails at once with SQLITE_BUSY.
        sqlite3_busy_handler(db, nullptr, nullptr);
        return;
    }
    sqlite3_busy_handler(db, busyWait, reinterpret_cast<void*>(static_cast<intptr_t>(waitMs)));
}
} // namespace DAL

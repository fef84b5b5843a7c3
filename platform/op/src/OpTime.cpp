// Time helpers of the common library.
#include "OpTime.h"
#include "VytClock.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<std::uint32_t> s_testSeconds{0};
} // namespace

void wibTimeSetTestClock(std::uint32_t seconds)
{
    s_testSeconds.store(seconds);
}

hrtime_t gethrtime()
{
    struct timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<hrtime_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::uint32_t wibTime(std::uint32_t* out)
{
    const std::uint32_t held = s_testSeconds.load();
    const std::uint32_t now =
        held != 0 ? held
                  : static_cast<std::uint32_t>(::time(nullptr) + vyt::movedClockOffsetNs() / 1000000000LL);
    if (out != nullptr)
        *out = now;
    return now;
}

int wibGettimeofday(struct timeval* tv, void* /*tz*/)
{
    if (tv == nullptr)
        return -1;
    if (::gettimeofday(tv, nullptr) != 0)
        return -1;
    if (const std::int64_t offsetUs = vyt::movedClockOffsetNs() / 1000; offsetUs != 0)
    {
        const std::int64_t us = std::int64_t(tv->tv_sec) * 1000000 + tv->tv_usec + offsetUs;
        tv->tv_sec = static_cast<time_t>(us / 1000000);
        tv->tv_usec = static_cast<suseconds_t>(us % 1000000);
    }
    return 0;
}

const char* wibCtime(const std::time_t* t)
{
    thread_local char s_text[64];
    struct tm tmv{};
    if (t == nullptr || ::localtime_r(t, &tmv) == nullptr || ::asctime_r(&tmv, s_text) == nullptr)
        std::strcpy(s_text, "?\n");
    return s_text;
}

const char* wibCtime(std::time_t t) { return wibCtime(&t); }

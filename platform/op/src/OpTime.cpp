// Time helpers of the common library.
#include "OpTime.h"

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
    const std::uint32_t now = held != 0 ? held : static_cast<std::uint32_t>(::time(nullptr));
    if (out != nullptr)
        *out = now;
    return now;
}

int wibGettimeofday(struct timeval* tv, void* /*tz*/)
{
    if (tv == nullptr)
        return -1;
    return ::gettimeofday(tv, nullptr);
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

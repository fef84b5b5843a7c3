// sipJitter: the one generator of the random delays uagate adds to its
// timers (Retry-After values, the 491 glare retry, the refresh restarted
// after a switch-over), one per thread. These values only spread load and
// need not be unguessable (Call-IDs, tags and branches use the
// cryptographic source); tests seed it to make a run repeatable.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>

// The calling thread's generator, seeded once from the clock.
inline std::mt19937& sipJitterGenerator()
{
    thread_local std::mt19937 generator{
        static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return generator;
}

// A uniform whole number in lo .. hi.
inline int sipJitterBetween(int lo, int hi)
{
    std::uniform_int_distribution<int> draw(lo, hi);
    return draw(sipJitterGenerator());
}

// Calls whose context ctigate ended on its own (a request the call engine did
// not answer in time): the applications were told the connection is cleared
// while the engine may still hold the call. The engine's late events of such
// a call are not a new call of the device and are not reported again.
#pragma once

#include <cstdint>
#include <string>

namespace forcedout
{
// How long a call is remembered, and how many at most (the oldest go first).
constexpr int64_t kKeepMs = 120000;
constexpr std::size_t kMaxCalls = 4096;

// The device's connection to the engine's call was ended by ctigate at nowMs.
void note(const std::string& device, const std::string& engineCall, int64_t nowMs);
// Whether an event of that call for that device follows such an end.
bool isForcedOut(const std::string& device, const std::string& engineCall, int64_t nowMs);
// The engine has ended the connection too: nothing more is awaited.
void forget(const std::string& device, const std::string& engineCall);
std::size_t count();

// A make call of the device that ctigate gave up (the request timer ended,
// the application was refused, the context went) before the engine answered:
// the engine may still place the call, and its late answer must end it.
void noteGivenUp(const std::string& cstaCtx, const std::string& device, int64_t nowMs);
// Takes the given-up request of that context: its device, empty when none.
std::string takeGivenUp(const std::string& cstaCtx, int64_t nowMs);
std::size_t givenUpCount();

// Forgets every call and given-up request.
void clear();
// Milliseconds of the steady clock.
int64_t nowMs();
} // namespace forcedout

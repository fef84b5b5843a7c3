// How long the daemon waits before it starts a failing program again.
#pragma once

#include <chrono>

namespace vyt::node
{
// Delay before the next start of a program that ended quickly n times in a
// row: at once the first time, then 200 ms doubling up to 10 s, so that a
// program that fails at start does not make the node spin.
std::chrono::milliseconds restartDelay(int quickDeaths);
} // namespace vyt::node

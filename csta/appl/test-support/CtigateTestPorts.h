// Shared by the tests of the areas of ctigate (csta/appl).
// A free TCP port on loopback for the node tests' listeners and daemons:
// below the kernel's ephemeral range and kept for this test process, so no
// other test's connection takes it before the program under test binds it.
#pragma once

#include "VytTestPorts.h"

#include <cstdint>

inline uint16_t freeLoopbackPort()
{
    return vyttest::reservedPort();
}

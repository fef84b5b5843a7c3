// Temporary directories of the data layer's tests in memory: a test that
// makes files by the hundred (a database server's cluster, a node's SQLite
// file and its journals for every test) spends much of its system time
// making and removing them on a disk's file system. The platform's test
// directories are made there already (vyttest::tempRoot()): these names
// stay for the data layer's fixtures.
#pragma once

#include "VytTestDirs.h"

#include <string>

namespace daltest
{
// A fresh directory "<tempRoot>/<prefix><pid>-XXXXXX" (/dev/shm where the
// machine has it); "" when none can be made.
inline std::string makeMemoryTempDir(const std::string& prefix) { return vyttest::makeTempDir(prefix); }

// The same, removed when the test process ends; "/tmp" when none can be made.
inline std::string makeMemoryTempDirForProcess(const std::string& prefix)
{
    return vyttest::makeTempDirForProcess(prefix);
}
} // namespace daltest

// Helpers shared by the configuration store's sources.
#pragma once

#include <string>
#include <sys/types.h>

namespace vyt
{
// Replaces path by content through a hidden temporary file in the same
// directory (".<name>.tmp.<pid>") and rename. A durable write (the
// configuration itself) waits until the data is on disk before the rename;
// a file of the run directory, which its processes write anew at every
// start, needs the rename alone (a reader sees the old or the new file,
// never a part).
bool writeFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         std::string* error, bool durable = true);

// Holds an exclusive lock (flock) on the file lockPath while it lives, so
// that two writers of one file (two `vytcfg set`, two processes registering)
// never interleave their read-modify-write.
class cFileLock
{
public:
    explicit cFileLock(const std::string& lockPath);
    ~cFileLock();
    cFileLock(const cFileLock&) = delete;
    cFileLock& operator=(const cFileLock&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
} // namespace vyt

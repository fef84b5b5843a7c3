// Where the shared tables' files live: "<QUV_HOME>/callp/etc/xdm" (made 0770
// when missing: the tables hold tokens and key texts), with the arena,
// address, lock and print files named below it.
#pragma once

#include <cstddef>

namespace XDMI
{
class ShmRuntimeFileName
{
public:
    static constexpr std::size_t SIZE = 201;

    // "<directory>/<shortName>" cut to 200 characters; empty when the
    // directory cannot be established.
    explicit ShmRuntimeFileName(const char* shortName);
    // The same name, left empty until rebuild: the process-wide names below
    // are made when the tables are first used, not when the program loads
    // (a program that never uses them, or runs without QUV_HOME, reports
    // nothing).
    struct sDeferred
    {
    };
    ShmRuntimeFileName(const char* shortName, sDeferred);
    const char* c_str() const { return m_name; }
    bool empty() const { return m_name[0] == '\0'; }
    // Builds the name again from the current directory.
    void rebuild();

    // Establishes the directory (once per process when it succeeds): reads
    // QUV_HOME and creates the directory. Reported to the operator log when
    // it fails.
    static bool getShmDir();
    // Forgets the directory so that the next getShmDir reads QUV_HOME again
    // (a process that moves to another node, tests).
    static void forgetShmDir();

    static char m_shmDir[SIZE];
    static bool m_gotShmDir;

private:
    const char* m_short;
    char m_name[SIZE];
};

extern ShmRuntimeFileName shmLockFile;
extern ShmRuntimeFileName shmDbLockFile;
extern ShmRuntimeFileName shmEncryptLockFile;
extern ShmRuntimeFileName g_shmOutFileName;
} // namespace XDMI

#include "ShmRuntimeFiles.h"

#include "OpLog.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace XDMI
{
char ShmRuntimeFileName::m_shmDir[ShmRuntimeFileName::SIZE] = {};
bool ShmRuntimeFileName::m_gotShmDir = false;

ShmRuntimeFileName shmLockFile("shmLockFile", ShmRuntimeFileName::sDeferred{});
ShmRuntimeFileName shmDbLockFile("shmDbLockFile", ShmRuntimeFileName::sDeferred{});
ShmRuntimeFileName shmEncryptLockFile("shmEpEncryptLockFile", ShmRuntimeFileName::sDeferred{});
ShmRuntimeFileName g_shmOutFileName("XdmShmInit.result.txt", ShmRuntimeFileName::sDeferred{});

bool ShmRuntimeFileName::getShmDir()
{
    if (m_gotShmDir)
        return true;
    const char* home = std::getenv("QUV_HOME");
    if (home == nullptr)
    {
        OpLogReport(__FILE__, __LINE__, 21, 1, 0x350031,
                    "Cannot create XDM shared memory directory. QUV_HOME environment not set");
        return false;
    }
    std::snprintf(m_shmDir, sizeof(m_shmDir), "%s/callp/etc/xdm", home);
    // Each level in turn; only the last is the tables' own (0770: they hold
    // tokens and key texts).
    char path[SIZE];
    std::snprintf(path, sizeof(path), "%s", m_shmDir);
    for (char* p = path + 1; *p != '\0'; ++p)
        if (*p == '/')
        {
            *p = '\0';
            ::mkdir(path, 0775);
            *p = '/';
        }
    if (::mkdir(m_shmDir, 0770) != 0 && errno != EEXIST)
    {
        OpLogReport(__FILE__, __LINE__, 21, 1, 0x350030, "Cannot create XDM shared memory directory %s. Error: %d",
                    m_shmDir, errno);
        return false;
    }
    ::chmod(m_shmDir, 0770);
    m_gotShmDir = true;
    return true;
}

void ShmRuntimeFileName::forgetShmDir()
{
    m_gotShmDir = false;
    std::memset(m_shmDir, 0, sizeof(m_shmDir));
}

ShmRuntimeFileName::ShmRuntimeFileName(const char* shortName) : m_short(shortName) { rebuild(); }

ShmRuntimeFileName::ShmRuntimeFileName(const char* shortName, sDeferred) : m_short(shortName), m_name{} {}

void ShmRuntimeFileName::rebuild()
{
    std::memset(m_name, 0, sizeof(m_name));
    if (!getShmDir())
        return;
    // Cut to 200 characters, as the buffer holds.
    std::string name = std::string(m_shmDir) + "/" + m_short;
    name.resize(std::min(name.size(), SIZE - 1));
    std::memcpy(m_name, name.data(), name.size());
}
} // namespace XDMI

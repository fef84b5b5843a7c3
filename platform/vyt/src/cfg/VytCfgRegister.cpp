// Change registrations: one file of keys and patterns per registered name
// under <run dir>/cfg-listeners.
#include "VytCfg.h"
#include "VytCfgInternal.h"
#include "VytLineFile.h"
#include "VytPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace
{
std::mutex g_writeMutex;   // one writer of this process at a time

// The entries of the registration files this process read or wrote last,
// with the identity of that file (a rewrite is a new file, so another
// writer's change shows as another inode): a file still the same is not
// read again. A program registers its keys one by one, and reading back and
// checking every entry of its file for each key cost an instrumented
// program's start a tenth of a CPU second.
struct sWritten
{
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    std::vector<std::string> entries;
};
std::map<std::string, sWritten> g_written;   // by path, under g_writeMutex

bool sameFile(const struct stat& st, const sWritten& w)
{
    return st.st_dev == w.dev && st.st_ino == w.ino && st.st_size == w.size && st.st_mtim.tv_sec == w.mtime.tv_sec &&
           st.st_mtim.tv_nsec == w.mtime.tv_nsec;
}

std::vector<std::string> readEntries(const std::string& path)
{
    std::vector<std::string> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::string why;
        if (!line.empty() && vyt::cfgValidPattern(line, &why))
            entries.push_back(line);
    }
    return entries;
}

// Adds (add = true) or removes an entry of a name's registration file.
VytResult_t change(const char* name, const char* keyOrPattern, bool add)
{
    if (name == nullptr || keyOrPattern == nullptr)
        return vytFail(VYT_EINVAL);
    const std::string n(name, strnlen(name, VYT_CFG_MAX_NAME + 1));
    const std::string k(keyOrPattern, strnlen(keyOrPattern, VYT_CFG_MAX_KEY + 3));
    std::string why;
    if (!vyt::cfgValidName(n, &why) || !vyt::cfgValidPattern(k, &why))
        return vytFail(VYT_EINVAL);

    const std::string dir = vyt::cfgListenerDir();
    std::lock_guard<std::mutex> lock(g_writeMutex);
    if (!vyt::makeDirs(dir))
        return vytFail(VYT_ENOENT);
    const std::string path = dir + "/" + n;
    vyt::cFileLock fileLock(dir + "/.lock");
    if (!fileLock.locked())
        return vytFail(VYT_ENOENT);
    struct stat st = {};
    sWritten& written = g_written[path];
    if (::stat(path.c_str(), &st) != 0)
    {
        written = {};
    }
    else if (!sameFile(st, written))
    {
        written = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, readEntries(path)};
    }
    std::vector<std::string>& entries = written.entries;
    bool present = false;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i] == k)
        {
            present = true;
            if (!add)
                entries.erase(entries.begin() + static_cast<long>(i));
            break;
        }
    }
    if (add && present)
        return VytSuccess;
    if (!add && !present)
        return vytFail(VYT_ENOENT);
    if (add)
        entries.push_back(k);
    std::size_t bytes = 0;
    for (const std::string& e : entries)
        bytes += e.size() + 1;
    std::string content;
    content.reserve(bytes);
    for (const std::string& e : entries)
        content.append(e).push_back('\n');
    // Not flushed to disk: every process registers its keys anew when it
    // starts, and a program registers dozens of keys one by one under the
    // directory's lock, so a flush each would make the start of every
    // program of the node wait for a busy disk.
    std::string error;
    if (!vyt::writeFileAtomically(path, content, 0640, &error, false))
    {
        g_written.erase(path);
        return vytFail(VYT_ENOENT);
    }
    if (::stat(path.c_str(), &st) == 0)
    {
        written.dev = st.st_dev;
        written.ino = st.st_ino;
        written.size = st.st_size;
        written.mtime = st.st_mtim;
    }
    else
    {
        g_written.erase(path);
    }
    return VytSuccess;
}
} // namespace

namespace vyt
{
std::string cfgListenerDir() { return runDir() + "/cfg-listeners"; }

std::vector<std::string> cfgListenersFor(const std::string& key)
{
    std::vector<std::string> names;
    const std::string dir = cfgListenerDir();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (const struct dirent* e = ::readdir(d))
    {
        const std::string name = e->d_name;
        std::string why;
        // Names never start with '.', so this skips ".", "..", the lock
        // file and the temporary files of a rewrite.
        if (!cfgValidName(name, &why))
            continue;
        for (const std::string& pattern : readEntries(dir + "/" + name))
        {
            if (cfgKeyMatches(pattern, key))
            {
                names.push_back(name);
                break;
            }
        }
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace vyt

VytResult_t VytCfgBeginRegister() { return VytSuccess; }
VytResult_t VytCfgEndRegister() { return VytSuccess; }

VytResult_t VytCfgInsertRegister(const char* name, const char* keyOrPattern)
{
    return change(name, keyOrPattern, true);
}

VytResult_t VytCfgDeleteRegister(const char* name, const char* keyOrPattern)
{
    return change(name, keyOrPattern, false);
}

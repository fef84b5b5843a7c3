// The store directory, file names and the crash flag.
#include "CstaStoreFiles.h"

#include "VytPaths.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex gDirMutex;
std::string gStoreDir;

// True for "<letters><instance>_<digits>" beginning with "quv", and for
// such a file still being written ("<...>.new", left by a stop meanwhile).
bool isInstanceStoreFile(std::string name, int instance)
{
    const std::string partial = ".new";
    if (name.size() > partial.size() && name.compare(name.size() - partial.size(), partial.size(), partial) == 0)
        name.resize(name.size() - partial.size());
    if (name.rfind("quv", 0) != 0)
        return false;
    const std::size_t sep = name.rfind('_');
    if (sep == std::string::npos || sep + 1 >= name.size())
        return false;
    for (std::size_t i = sep + 1; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    const std::string inst = std::to_string(instance);
    if (sep < inst.size() + 1 || name.compare(sep - inst.size(), inst.size(), inst) != 0)
        return false;
    return std::isalpha(static_cast<unsigned char>(name[sep - inst.size() - 1])) != 0;
}
} // namespace

std::string CstaStoreDir()
{
    std::lock_guard<std::mutex> lock(gDirMutex);
    if (gStoreDir.empty())
        gStoreDir = vyt::runDir() + "/ctigate";
    ::mkdir(gStoreDir.c_str(), 0700);
    return gStoreDir;
}

void SetCstaStoreDir(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(gDirMutex);
    gStoreDir = dir;
}

std::string CstaStoreFileName(const std::string& baseName, int instance, int index)
{
    return CstaStoreDir() + "/" + baseName + std::to_string(instance) + "_" + std::to_string(index);
}

std::string CstaCrashFlagName(int instance)
{
    return CstaStoreDir() + "/ctigate" + std::to_string(instance) + ".crash";
}

bool CstaCrashFlagPresent(int instance)
{
    struct stat st{};
    return ::lstat(CstaCrashFlagName(instance).c_str(), &st) == 0;
}

bool CstaCreateCrashFlag(int instance)
{
    const int fd = ::open(CstaCrashFlagName(instance).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool CstaRemoveCrashFlag(int instance)
{
    return ::unlink(CstaCrashFlagName(instance).c_str()) == 0 || errno == ENOENT;
}

int CstaRemoveInstanceStoreFiles(int instance, int* failed)
{
    if (failed != nullptr)
        *failed = 0;
    const std::string dir = CstaStoreDir();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d))
    {
        const std::string name = e->d_name;
        if (!isInstanceStoreFile(name, instance))
            continue;
        if (::unlink((dir + "/" + name).c_str()) == 0)
            ++removed;
        else if (failed != nullptr)
            ++*failed;
    }
    ::closedir(d);
    return removed;
}

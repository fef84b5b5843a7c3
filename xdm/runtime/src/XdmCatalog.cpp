// The provisioning message catalogue and where it is found.
#include "XdmCatalog.h"

#include "VytCfg.h"

#include <cstdlib>
#include <unistd.h>

namespace XDM
{
AucCatalogServer XdmCatalogList;

namespace
{
std::string installRoot()
{
    if (const char* home = std::getenv("VYT_HOME"); home != nullptr && *home != '\0')
        return home;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    self[n] = '\0';
    std::string root(self);
    for (int up = 0; up < 2; ++up)
    {
        const std::size_t slash = root.find_last_of('/');
        root = slash == std::string::npos ? std::string() : root.substr(0, slash);
    }
    return root.empty() ? "/" : root;
}
} // namespace

std::string xdmCatalogDirectory()
{
    char value[1024] = {};
    if (VytCfgGetParamString("Quv/Xdm/CatalogDirectory", value, sizeof value, "") == VytSuccess && value[0] != '\0')
        return value;
    return installRoot() + "/share/xdm";
}

bool xdmLoadCatalog()
{
    const std::string dir = xdmCatalogDirectory();
    return XdmCatalogList.read(dir.c_str(), XdmCatalogFile, XdmCatalogEntries);
}
} // namespace XDM

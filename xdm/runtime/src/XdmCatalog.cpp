// The provisioning message catalogue and where it is found.
#include "XdmCatalog.h"

#include "VytCfg.h"

#include <cstdlib>
#include <cstring>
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

std::string xdmCatalogPlain(int number)
{
    if (number < 0 || number >= XdmCatalogEntries)
        return "";
    const char* text = XdmCatalogList[static_cast<int16_t>(number)];
    std::string plain;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            plain += *p;
            continue;
        }
        if (p[1] == '%')
        {
            plain += '%';
            ++p;
            continue;
        }
        // Flags, width, precision and length up to the conversion letter.
        const char* end = p + 1;
        while (*end != '\0' && std::strchr("-+ #0123456789.*hlLqjzt", *end) != nullptr)
            ++end;
        plain += '?';
        if (*end == '\0')
            break;
        p = end;
    }
    return plain;
}
} // namespace XDM
